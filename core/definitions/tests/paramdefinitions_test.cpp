// Object types and their parameter definitions on embedded Firebird: definitions by type, the
// value column of each kind, code-list and pick-list values, and the change records the
// administrator's edits leave (statements that really repeat the change, quotes included).
#include "testing/runningclient.h"

#include "definitions/codelists.h"
#include "definitions/paramdefinitions.h"

using namespace beacon;
using namespace beacon::rightstest;

namespace {

// Fixture data: code list 7 holds object types 4, 5 and 6 and code list 25 holds the units "ks"
// and "m". Type 4 gets three definitions, type 5 gets one and type 6 gets none. There are also two
// users: ident 3, named administrator, and ident 7.
class RightsDefinitions : public RightsFixture
{
protected:
    void SetUp() override
    {
        RightsFixture::SetUp();
        // The definitions are inserted 11 before 10, so the ident order checked below differs from
        // insertion order. In the extsql literal the quote is doubled (''m''), so that pick
        // statement returns only "ks" from list 25.
        Exec(QStringLiteral(
            "INSERT INTO cislst (ident, cisnam, sysgrp) VALUES (7, 'Typy objektů', 0);\n"
            "INSERT INTO cislst (ident, cisnam, sysgrp) VALUES (25, 'Jednotky', 0);\n"
            "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp) VALUES (1, 7, 4, 'Zakázky', 40, 0);\n"
            "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp) VALUES (2, 7, 5, 'Pohledávky', 50, 0);\n"
            "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp) VALUES (3, 7, 6, 'Prázdný', 60, 0);\n"
            "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp) VALUES (4, 25, 1, 'ks', 10, 0);\n"
            "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp) VALUES (5, 25, 2, 'm', 20, 0);\n"
            "INSERT INTO syspar (ident, typobj, nazpar, typpar, glopar, cappar) VALUES (11, 4, 'termin', 3, 0, 'Termín');\n"
            "INSERT INTO syspar (ident, typobj, nazpar, typpar, glopar, cappar) VALUES (10, 4, 'nazzak', 1, 0, 'Název');\n"
            "INSERT INTO syspar (ident, typobj, nazpar, typpar, glopar, cappar) VALUES (12, 4, 'jednot', 5, 25, 'Jednotka');\n"
            "INSERT INTO syspar (ident, typobj, nazpar, typpar, glopar, cappar, extsql) VALUES (20, 5, 'vyber', 5, 0, 'Výběr',\n"
            "  'SELECT cisval, ciscap FROM cisval WHERE cislst=25 AND ciscap <> ''m'' ORDER BY cisord');\n"
            "INSERT INTO usride (ident, ncknam, realna) VALUES (3, 'administrator', 'Správce');\n"
            "INSERT INTO usride (ident, ncknam, realna) VALUES (7, 'jan', 'Jan');\n"));
    }

    // Collects each definition's Name in list order, so a whole list compares with one
    // QStringList.
    static QStringList Names(const TQDMsysparList& list)
    {
        QStringList names;
        for (int i = 0; i < list.Count(); ++i)
            names << list.GetDefinition(i)->Name();
        return names;
    }

    // Changes one column inside an edit bracket, so the change is in place before a later Save or
    // Validate.
    void Edit(TQDMsysparItem& item, const char* column, const QString& text)
    {
        item.BeginEdit();
        item.FieldByName(QLatin1String(column))->SetAsString(text);
        item.EndEdit();
    }
};

// Type 4 comes back by ident (nazzak 10, termin 11, jednot 12), not in insertion order. Type 6 is
// a value of list 7 without definitions, so it gives an empty list rather than nullptr. FindByName
// ignores letter case.
TEST_F(RightsDefinitions, EachObjectTypeHasItsOwnDefinitionsInIdentOrder)
{
    TQDMProduktList& types = GetApplications(*global);
    ASSERT_NE(types.GetDefinitions(4), nullptr);
    EXPECT_EQ(Names(*types.GetDefinitions(4)),
              QStringList({QStringLiteral("nazzak"), QStringLiteral("termin"), QStringLiteral("jednot")}));
    EXPECT_EQ(Names(*types.GetDefinitions(5)), QStringList({QStringLiteral("vyber")}));
    EXPECT_EQ(Names(*types.GetDefinitions(6)), QStringList());
    EXPECT_EQ(types.GetDefinitions(99), nullptr); // not a value of code list 7
    EXPECT_EQ(types.GetDefinitions(4)->FindByName(QStringLiteral("TERMIN"))->Ident(), 11);
}

TEST_F(RightsDefinitions, ValueColumnByKind)
{
    // Kind 5, a code-list value, shares valnum with kind 2. Kinds 7 and 0 have no column.
    const struct
    {
        int kind;
        const char* column;
    } cases[] = {{1, "valstr"}, {2, "valnum"}, {3, "valdat"}, {4, "valtxt"}, {5, "valnum"}, {7, "unchanged"}, {0, "unchanged"}};
    // The kind is set directly on a cached definition, without an edit bracket; only
    // GetValueColumn reads it here.
    TQDMsysparItem* item = GetApplications(*global).GetDefinitions(4)->GetDefinition(0);
    for (const auto& c : cases) {
        item->FieldByName(QStringLiteral("typpar"))->SetAsInteger(c.kind);
        // The text is preset on every round, so a kind without a column shows up as the text left
        // untouched.
        QString column = QStringLiteral("unchanged");
        item->GetValueColumn(column);
        EXPECT_EQ(column, QLatin1String(c.column)) << "kind " << c.kind;
    }
}

TEST_F(RightsDefinitions, ValuesComeFromTheCodeListOrFromThePickListStatement)
{
    TQDMProduktList& types = GetApplications(*global);
    // jednot has glopar 25, so its values are the shared object of code list 25, with two rows.
    TSQLListObject* units = types.GetDefinitions(4)->FindByName(QStringLiteral("jednot"))->GetValueList();
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units, GetCodeLists(*global).GetValues(25)); // the shared code list
    EXPECT_EQ(units->Count(), 2);

    // The pick statement excludes 'm', so it gives the single row "ks". The list is kept between
    // calls, so the inserted "kg" appears only after ReloadValueList runs the statement again (ks,
    // kg).
    TQDMsysparItem* pick = types.GetDefinitions(5)->GetDefinition(0);
    TSQLListObject* rows = pick->GetValueList();
    ASSERT_EQ(rows->Count(), 1);
    EXPECT_EQ(rows->GetItem(0)->FieldByName(QStringLiteral("ciscap"))->GetText(), QStringLiteral("ks"));
    EXPECT_EQ(pick->GetValueList(), rows); // kept
    Exec(QStringLiteral("INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp) VALUES (6, 25, 3, 'kg', 30, 0);"));
    EXPECT_EQ(pick->ReloadValueList()->Count(), 2);

    // A definition whose code list does not exist offers nothing.
    TQDMsysparItem* name = types.GetDefinitions(4)->FindByName(QStringLiteral("nazzak"));
    // nazzak has glopar 0 and no extsql, so it offers no list at all.
    EXPECT_EQ(name->GetValueList(), nullptr);
}

TEST_F(RightsDefinitions, OnlyTheAdministratorsChangesLeaveChangeRecords)
{
    TQDMsysparList& definitions = *GetApplications(*global).GetDefinitions(4);
    TQDMsysparItem* item = definitions.FindByName(QStringLiteral("nazzak"));

    // Another user's change: saved, no change record.
    global->SetCurrentUser(7, QStringLiteral("jan"), 0);
    // User 7, whose rights are 0, edits the caption. The row is written, but no sysupg row
    // follows.
    Edit(*item, "cappar", QStringLiteral("Název zakázky"));
    definitions.Save();
    EXPECT_EQ(Value(QStringLiteral("SELECT cappar FROM syspar WHERE ident = 10")), QStringLiteral("Název zakázky"));
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM sysupg")), QStringLiteral("0"));

    // The administrator: an unchanged definition leaves nothing, a changed one its UPDATE.
    global->SetCurrentUser(3, QStringLiteral("administrator"), 24);
    // The build number 152 becomes cisver in the change record, and 10 in that record is the row's
    // ident.
    global->SetBuildNumber(152);
    // Neither the list's save nor the row's own save of an unchanged definition writes a record.
    definitions.Save();
    item->Save(); // even a save of the unchanged row itself
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM sysupg")), QStringLiteral("0"));
    // The caption holds quotes and "%2". The stored UPDATE must double the quotes and keep "%2" as
    // literal text, which the replay below proves.
    Edit(*item, "cappar", QStringLiteral("Zakázka 'hlavní' %2"));
    definitions.Save();
    const QStringList rows = Rows(QStringLiteral("SELECT cisver, skuide, tblnam, isexcp, tblide, comsql FROM sysupg"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("152:2:syspar:1:10:UPDATE syspar SET typobj=4, nazpar='nazzak', typpar=1, ")))
        << qPrintable(rows[0]);

    // The change records repeat the change: run on another database state they give the same row.
    const QString update = Value(QStringLiteral("SELECT comsql FROM sysupg"));
    // The caption is first moved to another value, so only the replayed record can restore the
    // expected text.
    Exec(QStringLiteral("UPDATE syspar SET cappar = 'jiný' WHERE ident = 10;"));
    Exec(update + QLatin1Char(';'));
    EXPECT_EQ(Value(QStringLiteral("SELECT cappar FROM syspar WHERE ident = 10")), QStringLiteral("Zakázka 'hlavní' %2"));

    // A new definition leaves its INSERT, a deleted one its DELETE.
    Exec(QStringLiteral("DELETE FROM sysupg;"));
    TSQLItemObject* added = definitions.NewItem();
    added->SetModel(definitions.Connection());
    added->InitNew();
    added->SetNew(true);
    added->BeginEdit();
    added->FieldByName(QStringLiteral("nazpar"))->SetText(QStringLiteral("cena"));
    added->FieldByName(QStringLiteral("typpar"))->SetAsInteger(2);
    added->FieldByName(QStringLiteral("cappar"))->SetText(QStringLiteral("Cena"));
    added->EndEdit();
    definitions.Save();
    EXPECT_EQ(Value(QStringLiteral("SELECT typobj FROM syspar WHERE nazpar = 'cena'")), QStringLiteral("4"));
    const QString insert = Value(QStringLiteral("SELECT comsql FROM sysupg"));
    // The INSERT names every column in this fixed order and carries the ident the row was given.
    EXPECT_TRUE(insert.startsWith(QStringLiteral("INSERT INTO syspar (ident, typobj, nazpar, typpar, defval, glopar, cappar, "
                                                 "hlpint, reftrg, stdusr, extsql) VALUES (%1, 4, 'cena', 2, ")
                                      .arg(added->Ident())))
        << qPrintable(insert);
    Exec(QStringLiteral("DELETE FROM sysupg;"));
    definitions.DeleteItem(definitions.IndexOf(added));
    definitions.Save();
    // A delete is recorded as a DELETE by ident alone.
    EXPECT_EQ(Value(QStringLiteral("SELECT comsql FROM sysupg")), QStringLiteral("DELETE FROM syspar WHERE ident=%1").arg(added->Ident()));
    // Running the recorded INSERT after the DELETE brings the row back with the same name, kind
    // and caption.
    Exec(insert + QLatin1Char(';')); // the INSERT brings the row back as it was
    EXPECT_EQ(Value(QStringLiteral("SELECT nazpar || ':' || typpar || ':' || cappar FROM syspar WHERE ident = %1").arg(added->Ident())),
              QStringLiteral("cena:2:Cena"));
}

TEST_F(RightsDefinitions, StoredPickListStatementsAreTheAdministratorsAndOneSelect)
{
    TQDMsysparItem* item = GetApplications(*global).GetDefinitions(4)->FindByName(QStringLiteral("nazzak"));
    const QString select = QStringLiteral("SELECT cisval, ciscap FROM cisval WHERE cislst=25");

    // Rights 8 let this user change prices but not administer, so saving extsql is refused and the
    // stored column stays NULL.
    global->SetCurrentUser(7, QStringLiteral("jan"), 8); // prices, no administration
    Edit(*item, "extsql", select);
    EXPECT_EQ(MessageOf([&] { item->Save(); }), QStringLiteral("Výběr hodnot parametru smí měnit jen správce."));
    EXPECT_EQ(Value(QStringLiteral("SELECT COALESCE(extsql, '') FROM syspar WHERE ident = 10")), QString());

    global->SetCurrentUser(3, QStringLiteral("administrator"), 24);
    // The refused texts are a non-SELECT, two statements, a trailing comment and an unclosed
    // quote. Save and Validate must each refuse every one of them.
    for (const QString& bad : {QStringLiteral("DELETE FROM usride"), QStringLiteral("SELECT 1 FROM rdb$database; DELETE FROM usride"),
                               QStringLiteral("SELECT 1 FROM rdb$database -- x"), QStringLiteral("SELECT 'a FROM x")}) {
        Edit(*item, "extsql", bad);
        EXPECT_FALSE(MessageOf([&] { item->Save(); }).isEmpty()) << qPrintable(bad);
        EXPECT_FALSE(MessageOf([&] { item->Validate(); }).isEmpty()) << qPrintable(bad);
    }
    // A semicolon inside a quoted literal is accepted. The statement then gives "ks" and "m", a
    // count of 2.
    Edit(*item, "extsql", select + QStringLiteral(" AND ciscap <> ';'"));
    item->Save();
    EXPECT_EQ(item->GetValueList()->Count(), 2);

    // A non-administrator may still change other columns of a definition with stored SQL.
    global->SetCurrentUser(7, QStringLiteral("jan"), 0);
    // The extsql already stored is unchanged, so the administration right is not needed for this
    // caption change.
    Edit(*item, "cappar", QStringLiteral("Jiný"));
    item->Save();
    EXPECT_EQ(Value(QStringLiteral("SELECT cappar FROM syspar WHERE ident = 10")), QStringLiteral("Jiný"));
}

TEST_F(RightsDefinitions, NamesAreIdentifiersUniqueWithinTheType)
{
    TQDMsysparList& definitions = *GetApplications(*global).GetDefinitions(4);
    TQDMsysparItem* item = definitions.FindByName(QStringLiteral("nazzak"));
    const struct
    {
        const char* name;
        bool ok;
    } cases[] = {{"nazzak", true}, {"abc_12", true}, {"TERMIN", false}, {"1abc", false}, {"a b", false}, {"i'x", false}, {"", false}};
    for (const auto& c : cases) {
        // The name is set outside an edit bracket, and only Validate runs, so nothing is written.
        item->FieldByName(QStringLiteral("nazpar"))->SetAsString(QString::fromUtf8(c.name));
        EXPECT_EQ(MessageOf([&] { item->Validate(); }).isEmpty(), c.ok) << c.name;
    }
}

} // namespace
