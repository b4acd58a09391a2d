// The class registry and the object linker on an embedded database: class look-ups through
// `cfgcls`, new records with the create right judged by the group, edits with the write right,
// saves inside one bracket that a failure rolls back.
#include "linker/objectlinker.h"
#include "testing/linkerfixture.h"
#include "paramrecords/extraparams.h"
#include "paramrecords/paramrecord.h"

#include <functional>

namespace beacon::linkertest {
namespace {

// An order whose save fails after its row and values were written, as a lost connection or a
// refused value would.
class TFailingZakazkItem : public TZakazkItem
{
public:
    void Save() override
    {
        TZakazkItem::Save();
        throw AbortError(QStringLiteral("Zápis selhal"));
    }
};

// What a test record window does when it is shown, and what it saw.
struct WindowScript
{
    int result = ModalResult::Ok;
    std::function<void(TSQLItemObject&)> edit; // the user's changes
    int shown = 0;
    bool okEnabled = true;
    QStringList errors;
    TSQLItemObject* item = nullptr;
};
WindowScript g_window;

WindowScript Script(int result, std::function<void(TSQLItemObject&)> edit)
{
    WindowScript script;
    script.result = result;
    script.edit = std::move(edit);
    return script;
}

// A record window as the shell's base forms behave: OK ends the edit, Cancel cancels it.
class TFrmiTestZakazk : public TKOBItemWindow
{
public:
    void SetItem(TSQLItemObject* item) override { g_window.item = item; }
    void SetOkEnabled(bool enabled) override { g_window.okEnabled = enabled; }
    void ShowError(const QString& message) override { g_window.errors << message; }
    int ShowModal() override
    {
        ++g_window.shown;
        if (g_window.edit)
            g_window.edit(*g_window.item);
        if (g_window.result == ModalResult::Ok)
            g_window.item->EndEdit();
        else
            g_window.item->CancelEdit();
        return g_window.result;
    }
};

class TFrmlTestZakazk : public TKOBListWindow
{
public:
    void SetList(TSQLListObject*) override {}
    void ShowError(const QString&) override {}
    int ShowModal() override { return ModalResult::Ok; }
};

// A parent window that records its error boxes.
class ParentWindow : public TKOBWindow
{
public:
    QStringList errors;
    void ShowError(const QString& message) override { errors << message; }
    int ShowModal() override { return ModalResult::Ok; }
};

void RegisterTestClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterCoreClasses();
    RegisterObjectClass<TZakazkItem>(QStringLiteral("TTestZakazkItem"));
    RegisterObjectClass<TZakazkList>(QStringLiteral("TTestZakazkList"));
    RegisterObjectClass<TFailingZakazkItem>(QStringLiteral("TTestFailingItem"));
    RegisterFormClass<TFrmiTestZakazk>(QStringLiteral("TFrmiTestZakazk"));
    RegisterFormClass<TFrmlTestZakazk>(QStringLiteral("TFrmlTestZakazk"));
    // A second class under a name already taken (in another case): the first one stays.
    RegisterObjectClass<TZakazkList>(QStringLiteral("ttestzakazkITEM"));
}

// Users: 7 may read, write and create in group 40; 8 may only read; 9 may write but not create.
// Orders of type 40 use the test classes; type 41 names a window class nobody registered; type 43
// has only its list; type 44 saves with a failing record class; type 300 is shipped.
const char* kRows =
    // The shipped cash book is object type 40 too: its rows give way to the test's orders.
    "DELETE FROM syspar WHERE typobj=40;\n"
    "DELETE FROM cfgcls WHERE typobj=40;\n"
    "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (901, 40, 7, 1, 1, 0, 1);\n"
    "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (902, 40, 8, 1, 0, 0, 0);\n"
    "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (903, 40, 9, 1, 1, 0, 0);\n"
    "INSERT INTO syspar (ident, typobj, nazpar, typpar, cappar, glopar, hlpint, stdusr) VALUES (9401, 40, 'popis', 1, 'Popis', 0, 0, 0);\n"
    "INSERT INTO syspar (ident, typobj, nazpar, typpar, cappar, glopar, hlpint, stdusr) VALUES (9441, 44, 'popis', 1, 'Popis', 0, 0, 0);\n"
    "INSERT INTO cfgcls (ident, typobj, objlst, objitm, frmlst, frmitm) VALUES (901, 40, 'TTestZakazkList', 'ttestzakazkitem', 'TFrmlTestZakazk', 'TFrmiTestZakazk');\n"
    "INSERT INTO cfgcls (ident, typobj, objlst, objitm, frmlst, frmitm) VALUES (902, 41, 'TTestZakazkList', 'TTestZakazkItem', 'TFrmlTestZakazk', 'TFrmiNikdo');\n"
    "INSERT INTO cfgcls (ident, typobj, objlst, objitm, frmlst, frmitm) VALUES (903, 43, 'TTestZakazkList', NULL, NULL, NULL);\n"
    "INSERT INTO cfgcls (ident, typobj, objlst, objitm, frmlst, frmitm) VALUES (904, 44, 'TTestZakazkList', 'TTestFailingItem', NULL, 'TFrmiTestZakazk');\n"
    "INSERT INTO zakazk (ident, typobj, usride, sysgrp, sysclr, nazev) VALUES (1, 40, 1, 40, 1, 'stará');\n"
    "SET GENERATOR GEN_ZAKAZK TO 100;\n";

class LinkerTest : public DbFixture
{
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        RegisterTestClasses();
        Exec(QString::fromUtf8(kRows));
        g_window = WindowScript();
        g_window.edit = [](TSQLItemObject& item) {
            item.FieldByName(QStringLiteral("nazev"))->SetText(QStringLiteral("nová zakázka"));
            static_cast<TQDMParametryItem&>(item).ParamByName(QStringLiteral("popis"))->SetText(QStringLiteral("první"));
        };
        m_linker.Create();
    }

    int Orders() { return Committed(QStringLiteral("SELECT COUNT(*) FROM zakazk")).front().toInt(); }
    // The values of the test's orders (the shipped data has values of its own).
    int Values()
    {
        return Committed(QStringLiteral("SELECT COUNT(*) FROM parval WHERE syspar IN (SELECT ident FROM syspar WHERE typobj IN (40, 44))"))
            .front()
            .toInt();
    }

    std::unique_ptr<TZakazkItem> StoredOrder()
    {
        auto record = NewSQLObject<TZakazkItem>();
        record->SetModel(m_model.get());
        record->LoadById(1);
        return record;
    }

    TKOBTarvescoLinker m_linker;
    ParentWindow m_parent;
};

TEST(ClassRegistry, FindsClassesByNameInAnyCase)
{
    RegisterTestClasses();
    const struct
    {
        const char* name;
        const char* found; // registered name, or nullptr
    } cases[] = {
        {"tqdmeviparitem", "TQDMEviparItem"},
        {"TQDMEVIPARLIST", "TQDMEviparList"},
        {"  TFrmiTestZakazk ", "TFrmiTestZakazk"},
        {"TTestZakazkItem", "TTestZakazkItem"}, // the first of two registrations wins
        {"TQDMeviorgItem", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const TClassRef* ref = TMyClasses::Instance().FindClass(QString::fromUtf8(c.name));
        if (!c.found) {
            EXPECT_EQ(ref, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(ref, nullptr) << c.name;
        EXPECT_EQ(ref->Name, QString::fromUtf8(c.found)) << c.name;
    }
    const TClassRef& item = TMyClasses::Instance().GetClass(QStringLiteral("ttestzakazkitem"));
    EXPECT_EQ(item.Kind, TClassKind::Record);
    auto object = item.NewObject(nullptr);
    EXPECT_NE(dynamic_cast<TZakazkItem*>(object.get()), nullptr);

    try {
        TMyClasses::Instance().GetClass(QStringLiteral("TFrmNeznama"));
        FAIL() << "an unknown class name must fail";
    } catch (const AbortError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("TFrmNeznama"))) << e.message().toStdString();
    }
}

TEST_F(LinkerTest, ResolvesTheClassesOfAnObjectTypeThroughCfgcls)
{
    EXPECT_EQ(m_linker.GetItemClass(40).Name, QStringLiteral("TTestZakazkItem"));
    EXPECT_EQ(m_linker.GetListClass(40).Name, QStringLiteral("TTestZakazkList"));
    EXPECT_EQ(m_linker.GetItemFormClass(40).Name, QStringLiteral("TFrmiTestZakazk"));
    EXPECT_EQ(m_linker.GetListFormClass(40).Name, QStringLiteral("TFrmlTestZakazk"));
    EXPECT_EQ(m_linker.GetItemClass(300).Name, QStringLiteral("TQDMEviparItem"));

    const struct
    {
        std::function<void()> lookUp;
        const char* message;
    } failures[] = {
        {[&] { m_linker.GetItemClass(999); }, "Nelze najít třídu 999"},
        {[&] { m_linker.GetItemFormClass(41); }, "TFrmiNikdo"},
        {[&] { m_linker.GetItemClass(43); }, "Nelze najít třídu 43"},
        // Type 300 names its record window, whose class the windows of orders register.
        {[&] { m_linker.GetListClass(300 /* a list class */); m_linker.GetItemFormClass(300); }, "TFrmiEviparItem"},
    };
    for (const auto& f : failures) {
        try {
            f.lookUp();
            ADD_FAILURE() << "no failure for " << f.message;
        } catch (const AbortError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(f.message))) << e.message().toStdString();
        }
    }

    // A record made for a list takes the list's table.
    auto extras = NewSQLObject<TQDMEviparList>();
    extras->SetModel(m_model.get());
    TQDMParametryItem* extra = m_linker.NewItemInList(300, *extras);
    EXPECT_NE(dynamic_cast<TQDMEviparItem*>(extra), nullptr);
    EXPECT_TRUE(extra->IsNew());
    EXPECT_EQ(extra->ObjectType(), 300);
    EXPECT_EQ(extras->IndexOf(extra), 0);
    auto order = m_linker.NewItemInList(40);
    EXPECT_TRUE(order->IsNew());
    EXPECT_NE(order->FieldByName(QStringLiteral("nazev")), nullptr);
}

TEST_F(LinkerTest, NewRecordSavedOnOkJoinsTheListAndIsCommitted)
{
    auto list = NewSQLObject<TZakazkList>();
    list->SetModel(m_model.get());
    TQDMParametryItem* record = m_linker.NewRecord(*list, 40, &m_parent, true);
    ASSERT_NE(record, nullptr) << m_parent.errors.join(u';').toStdString();
    EXPECT_EQ(g_window.shown, 1);
    EXPECT_TRUE(g_window.okEnabled);
    EXPECT_FALSE(record->IsNew());
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(list->GetItem(0), record);
    EXPECT_FALSE(m_model->InBracket());
    // The owner is the current user again after the right was judged by the group alone.
    EXPECT_EQ(Committed(QStringLiteral("SELECT typobj, usride, sysgrp, nazev FROM zakazk WHERE ident=%1").arg(record->Ident())),
              QStringList{QStringLiteral("40|7|40|nová zakázka")});
    EXPECT_EQ(Committed(QStringLiteral("SELECT reftbl, valstr FROM parval WHERE refeid=%1").arg(record->Ident())),
              QStringList{QStringLiteral("5|první")});
    EXPECT_TRUE(m_parent.errors.isEmpty());

    // A cancelled record leaves the list as it was.
    g_window.result = ModalResult::Cancel;
    EXPECT_EQ(m_linker.NewRecord(*list, 40, &m_parent, true), nullptr);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(*) FROM zakazk")), QStringList{QStringLiteral("2")});
}

TEST_F(LinkerTest, NewRecordOutcomes)
{
    enum class Expect { Record, None };
    const struct
    {
        const char* name;
        int user;
        int type;
        int windowResult;
        bool save;
        Expect outcome;
        int shown;
        const char* parentError; // "" for none
        const char* errorWindow; // "" for none
    } cases[] = {
        {"not saved", 7, 40, ModalResult::Ok, false, Expect::Record, 1, "", ""},
        {"cancelled", 7, 40, ModalResult::Cancel, true, Expect::None, 1, "", ""},
        {"no create right", 8, 40, ModalResult::Ok, true, Expect::None, 0,
         "Nemáte oprávnění pro vkládání nových záznamů", ""},
        {"save fails", 7, 44, ModalResult::Ok, true, Expect::None, 1, "Zápis selhal", ""},
        {"no cfgcls row", 7, 999, ModalResult::Ok, true, Expect::None, 0, "", "Nelze najít třídu 999"},
        {"window class not registered", 7, 41, ModalResult::Ok, true, Expect::None, 0, "", "TFrmiNikdo"},
    };
    // The failing type has its own group right.
    Exec(QStringLiteral("INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (910, 44, 7, 1, 1, 1, 1);"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_window = Script(c.windowResult, g_window.edit);
        m_parent.errors.clear();
        QString errorWindow;
        m_linker.ErrorWindow = [&](const QString& message) { errorWindow = message; };
        m_context.user = c.user;
        std::unique_ptr<TQDMParametryItem> record = m_linker.NewRecord(c.type, &m_parent, c.save);
        EXPECT_EQ(record != nullptr, c.outcome == Expect::Record);
        EXPECT_EQ(g_window.shown, c.shown);
        EXPECT_EQ(m_parent.errors.join(u';'), QString::fromUtf8(c.parentError));
        EXPECT_TRUE(QString::fromUtf8(c.errorWindow).isEmpty() ? errorWindow.isEmpty()
                                                                : errorWindow.contains(QString::fromUtf8(c.errorWindow)))
            << errorWindow.toStdString();
        if (record) {
            EXPECT_TRUE(record->IsNew());
            EXPECT_EQ(record->FieldByName(QStringLiteral("nazev"))->GetText(), QStringLiteral("nová zakázka"));
            EXPECT_EQ(record->FieldByName(QStringLiteral("usride"))->GetAsInteger(), 7);
        }
        // Nothing reached the table: the failing save's row and value were rolled back.
        EXPECT_EQ(Orders(), 1);
        EXPECT_EQ(Values(), 0);
        EXPECT_FALSE(m_model->InBracket());
    }
    // After the rolled-back bracket the connection takes the next one.
    m_context.user = 7;
    g_window = Script(ModalResult::Ok, g_window.edit);
    EXPECT_NE(m_linker.NewRecord(40, &m_parent, true), nullptr);
    EXPECT_EQ(Orders(), 2);
}

TEST_F(LinkerTest, EditRecordChecksTheRightOfNewAndStoredRecords)
{
    const struct
    {
        const char* name;
        int user;
        bool newRecord;
        bool okEnabled;
        int result;
    } cases[] = {
        {"stored, may write", 7, false, true, ModalResult::Ok},
        {"stored, read only", 8, false, false, ModalResult::Abort},
        {"stored, may write but not create", 9, false, true, ModalResult::Ok},
        {"new, may write but not create", 9, true, false, ModalResult::Abort},
        {"new, may create", 7, true, true, ModalResult::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_context.user = c.user;
        g_window = Script(ModalResult::Ok, [](TSQLItemObject& item) {
                                    item.FieldByName(QStringLiteral("nazev"))->SetText(QStringLiteral("upraveno"));
                                });
        Exec(QStringLiteral("UPDATE zakazk SET nazev='stará' WHERE ident=1;\nDELETE FROM zakazk WHERE ident<>1;"));
        std::unique_ptr<TZakazkItem> record;
        if (c.newRecord) {
            record = NewSQLObject<TZakazkItem>();
            record->SetModel(m_model.get());
            record->InitNew();
            record->FieldByName(QStringLiteral("usride"))->SetAsInteger(1); // owned by someone else
            record->SetNew(true);
        } else {
            record = StoredOrder();
        }
        const int result = m_linker.EditRecord(*record, nullptr, true);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(g_window.okEnabled, c.okEnabled);
        EXPECT_EQ(g_window.errors.join(u';'),
                  c.okEnabled ? QString() : QStringLiteral("Nemáte dostatečná oprávnění pro zápis údajů"));
        const QString sql = c.newRecord ? QStringLiteral("SELECT COUNT(*) FROM zakazk WHERE nazev='upraveno'")
                                        : QStringLiteral("SELECT COUNT(*) FROM zakazk WHERE ident=1 AND nazev='upraveno'");
        EXPECT_EQ(Committed(sql).front().toInt(), c.okEnabled ? 1 : 0);
        EXPECT_FALSE(m_model->InBracket());
    }
}

TEST_F(LinkerTest, EditRecordWithoutSavingWritesNothingAndCancelKeepsTheValues)
{
    auto record = StoredOrder();
    g_window = Script(ModalResult::Ok, [](TSQLItemObject& item) {
                                item.FieldByName(QStringLiteral("nazev"))->SetText(QStringLiteral("jen v paměti"));
                            });
    EXPECT_EQ(m_linker.EditRecord(*record, &m_parent, false), ModalResult::Ok);
    EXPECT_EQ(record->FieldByName(QStringLiteral("nazev"))->GetText(), QStringLiteral("jen v paměti"));
    EXPECT_EQ(Committed(QStringLiteral("SELECT nazev FROM zakazk WHERE ident=1")), QStringList{QStringLiteral("stará")});

    g_window.result = ModalResult::Cancel;
    g_window.edit = [](TSQLItemObject& item) { item.FieldByName(QStringLiteral("nazev"))->SetText(QStringLiteral("zrušeno")); };
    EXPECT_EQ(m_linker.EditRecord(*record, &m_parent, true), ModalResult::Cancel);
    EXPECT_EQ(record->FieldByName(QStringLiteral("nazev"))->GetText(), QStringLiteral("jen v paměti"));
    EXPECT_EQ(Committed(QStringLiteral("SELECT nazev FROM zakazk WHERE ident=1")), QStringList{QStringLiteral("stará")});
}

TEST_F(LinkerTest, FailedSavesOfEditAndShowItemFormAreRolledBackAndReported)
{
    Exec(QStringLiteral("INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (910, 44, 7, 1, 1, 1, 1);"));
    auto record = NewSQLObject<TFailingZakazkItem>();
    record->SetModel(m_model.get());
    record->SetObjectType(44);
    record->InitNew();
    record->SetNew(true);

    // EditRecord: the failure reaches the caller, after the bracket was rolled back.
    try {
        m_linker.EditRecord(*record, &m_parent, true);
        FAIL() << "a failed save must reach the caller";
    } catch (const AbortError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Zápis selhal"));
    }
    EXPECT_FALSE(m_model->InBracket());
    EXPECT_EQ(Orders(), 1);
    EXPECT_EQ(Values(), 0);

    // ShowItemForm: the failure is shown in a message box and the result is not OK.
    TFrmiTestZakazk window;
    auto second = NewSQLObject<TFailingZakazkItem>();
    second->SetModel(m_model.get());
    second->InitNew();
    second->SetNew(true);
    second->BeginEdit();
    EXPECT_EQ(m_linker.ShowItemForm(*second, window), ModalResult::Abort);
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Zápis selhal")});
    EXPECT_FALSE(m_model->InBracket());
    EXPECT_EQ(Orders(), 1);

    // A save that works is committed.
    auto good = NewSQLObject<TZakazkItem>();
    good->SetModel(m_model.get());
    good->InitNew();
    good->SetNew(true);
    good->BeginEdit();
    EXPECT_EQ(m_linker.ShowItemForm(*good, window), ModalResult::Ok);
    EXPECT_EQ(Orders(), 2);
}

} // namespace
} // namespace beacon::linkertest
