// Records and record lists against an embedded Firebird database: the row operations, list loads,
// the edit bracket, validation, XML, assignment, sorting and finding. A second connection is the
// independent observer of what reached the table; the statement log tells which statements ran.
#include "testing/failures.h"
#include "testing/dbtestutil.h"
#include "fbtestdb.h"
#include "testing/schemadatabase.h"
#include "db/statementlog.h"
#include "records/recordbase.h"
#include "xml/xmldocument.h"
#include "db/firebird/firebirdmodel.h"

#include "qstringprint.h"
#include "db/connectiontypes.h"

#include <QDir>
#include <QHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <typeinfo>

using namespace beacon;
using coretest::MessageOf;

namespace {

// ------------------------------------------------------------------------------------------------
// An example record class, written the way business records derive from the base: its table, its
// defaults, its checks and its XML form. Nothing else is needed to load, edit and save it.

class TPartneItem : public TSQLItemObject
{
public:
    QString GetTableName() const override { return QStringLiteral("partne"); }

    void InitNew() override
    {
        TSQLItemObject::InitNew();
        FieldByName(QStringLiteral("typpro"))->SetAsInteger(1);
    }

    void ValidateField(TZelField& field) override
    {
        if (field.Name() == u"nazpar" && field.IsEmpty())
            throw AbortError(QStringLiteral("Název partnera musí být vyplněn."));
        if (field.Name() == u"castka" && field.GetAsFloat() < 0)
            throw AbortError(QStringLiteral("Částka nesmí být záporná."));
    }

    // <partner><ident>..</ident><nazpar>..</nazpar>...</partner>
    void WriteXML(TWRXMLList& xmlList, int) override
    {
        TWRXMLItem* node = xmlList.AddNode(QStringLiteral("partner"), XMLNodeElement);
        for (const auto& field : GetFields())
            node->GetChildren().AddNode(field->Name(), XMLNodeElement)->SetText(field->GetDisplayText());
    }

    void ReadXML(TWRXMLItem& xmlItem, int) override
    {
        TWRXMLList& children = xmlItem.GetChildren();
        for (int i = 0; i < children.Count(); ++i) {
            TWRXMLItem* child = children.GetItem(i);
            TZelField* field = FieldByName(child->GetNodeName());
            if (field && field->Name() != u"ident")
                field->SetText(child->GetText());
        }
    }
};

class TPartneList : public TSQLListObject
{
public:
    TPartneList()
    {
        SetTableName(QStringLiteral("partne"));
        SetItemClass<TPartneItem>();
    }

    // An XML node with the ident of a record in the list stands for that record.
    TSQLItemObject* FindXMLItem(TWRXMLItem& xmlItem, int) override
    {
        TWRXMLItem* ident = xmlItem.GetChildren().FindPath(QStringLiteral("ident"), false);
        const int value = ident ? ident->GetText().toInt() : 0;
        return value > 0 ? FindById(value) : nullptr;
    }
};

QString Text(const TSQLItemObject& item, const char* column)
{
    const TZelField* field = item.FieldByName(QLatin1String(column));
    return field ? field->GetDisplayText() : QStringLiteral("<none>");
}

void Set(TSQLItemObject& item, const char* column, const QString& text)
{
    TZelField* field = item.FieldByName(QLatin1String(column));
    ASSERT_NE(field, nullptr) << column;
    field->SetText(text);
}

QList<int> Idents(const TSQLListObject& list)
{
    QList<int> idents;
    for (int i = 0; i < list.Count(); ++i)
        idents << list.GetItem(i)->Ident();
    return idents;
}

class SqlRecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterNativeInterbase();
        m_db = std::make_unique<fbtest::TestDatabase>(coretest::SchemaTemplate());
        m_model = Open();
        m_model->ExecScriptText(QStringLiteral(
            "CREATE TABLE partne (ident INTEGER NOT NULL PRIMARY KEY, nazpar VARCHAR(60), typpro INTEGER,\n"
            "  cisnam INTEGER, datum DATE, castka DOUBLE PRECISION);\n"
            "CREATE GENERATOR GEN_PARTNE;\n"
            "INSERT INTO partne VALUES (1, 'Alfa', 2, 10, '2024-01-05', 1.5);\n"
            "INSERT INTO partne VALUES (2, 'beta', 1, 20, NULL, NULL);\n"
            "INSERT INTO partne VALUES (3, 'Škoda', 2, 5, NULL, 7);\n"
            "INSERT INTO partne VALUES (4, 'Hradec', 1, 20, NULL, NULL);\n"
            "INSERT INTO partne VALUES (5, 'Chrudim', 1, 10, NULL, NULL);\n"
            "SET GENERATOR GEN_PARTNE TO 5;\n"));
        ASSERT_TRUE(m_tmp.isValid());
        m_log = std::make_unique<TZelStatementLog>(m_tmp.filePath(QStringLiteral("statements.log")));
        m_model->StatementLog = m_log.get();
        m_counter = dbtest::StatementCounter(m_log.get());
    }

    std::unique_ptr<TZelDBModel> Open() const
    {
        return OpenModel(QStringLiteral("NATIVE-INTERBASE"), m_db->path(), QString(), QString());
    }

    // What another connection sees: "ident:nazpar:typpro:cisnam" per row, by ident (NULL empty).
    QStringList Committed() const
    {
        auto observer = Open();
        return dbtest::QueryRows(observer.get(),
                                 QStringLiteral("SELECT ident, nazpar, COALESCE(CAST(typpro AS VARCHAR(11)), '') AS typpro,\n"
                                                "  COALESCE(CAST(cisnam AS VARCHAR(11)), '') AS cisnam FROM partne ORDER BY ident"),
                                 u':');
    }

    // The kinds of the statements logged since the last call, counted.
    std::map<QString, int> NewStatements() { return m_counter.NewStatements(); }

    // A list of the example class on the test connection, loaded in ident order.
    std::unique_ptr<TPartneList> LoadedList()
    {
        auto list = NewSQLObject<TPartneList>();
        list->SetModel(m_model.get());
        list->LoadSQL(QStringLiteral("SELECT * FROM partne ORDER BY ident"));
        return list;
    }

    // A new record appended to the list as a window does it.
    static TSQLItemObject* AddNew(TSQLListObject& list, const QString& nazpar)
    {
        TSQLItemObject* item = list.NewItem();
        item->SetModel(list.Connection());
        item->InitNew();
        item->SetNew(true);
        item->BeginEdit();
        item->FieldByName(QStringLiteral("nazpar"))->SetText(nazpar);
        item->EndEdit();
        return item;
    }

    std::unique_ptr<fbtest::TestDatabase> m_db;
    std::unique_ptr<TZelDBModel> m_model;
    QTemporaryDir m_tmp{QDir(qEnvironmentVariable("BEACON_TEST_TMP")).filePath(QStringLiteral("record-XXXXXX"))};
    std::unique_ptr<TZelStatementLog> m_log;
    dbtest::StatementCounter m_counter{nullptr};
};

} // namespace

// ------------------------------------------------------------------------------------------------
// One record

TEST_F(SqlRecordTest, NewRecordIsInsertedWithTheGeneratedKeyThenUpdatedThenDeleted)
{
    auto record = NewSQLObject<TPartneItem>();
    record->SetModel(m_model.get());
    record->InitNew();
    record->SetNew(true);
    EXPECT_EQ(Text(*record, "typpro"), QStringLiteral("1")) << "the class's default";
    Set(*record, "nazpar", QStringLiteral("Žluťoučký kůň"));
    Set(*record, "castka", QStringLiteral("12,5"));
    EXPECT_TRUE(record->IsModified());
    NewStatements();

    record->Save();
    EXPECT_EQ(record->Ident(), 6);
    EXPECT_EQ(Text(*record, "ident"), QStringLiteral("6"));
    EXPECT_FALSE(record->IsNew());
    EXPECT_FALSE(record->IsModified());
    EXPECT_EQ(NewStatements(), (std::map<QString, int>{{QStringLiteral("INSERT"), 1}}));
    EXPECT_EQ(Committed().last(), QStringLiteral("6:Žluťoučký kůň:1:"));

    Set(*record, "cisnam", QStringLiteral("42"));
    record->Save();
    EXPECT_EQ(NewStatements(), (std::map<QString, int>{{QStringLiteral("UPDATE"), 1}}));
    EXPECT_EQ(Committed().last(), QStringLiteral("6:Žluťoučký kůň:1:42"));
    EXPECT_EQ(record->Ident(), 6);

    // Read back by a record of its own: every column as saved.
    auto reread = NewSQLObject<TPartneItem>();
    reread->SetModel(m_model.get());
    reread->LoadById(6);
    EXPECT_EQ(Text(*reread, "castka"), QStringLiteral("12,5"));
    EXPECT_EQ(Text(*reread, "nazpar"), QStringLiteral("Žluťoučký kůň"));

    NewStatements();
    record->Delete();
    EXPECT_EQ(NewStatements(), (std::map<QString, int>{{QStringLiteral("DELETE"), 1}}));
    EXPECT_EQ(Committed().size(), 5);
}

TEST_F(SqlRecordTest, ReloadRestoresTheStoredRowAndAMissingRowFailsWithTheStatement)
{
    auto record = NewSQLObject<TPartneItem>();
    record->SetModel(m_model.get());
    record->LoadById(3);
    EXPECT_EQ(record->Ident(), 3);
    EXPECT_EQ(Text(*record, "nazpar"), QStringLiteral("Škoda"));
    EXPECT_FALSE(record->IsModified());

    Set(*record, "nazpar", QStringLiteral("jiný"));
    EXPECT_TRUE(record->IsModified());
    record->LoadById(3);
    EXPECT_EQ(Text(*record, "nazpar"), QStringLiteral("Škoda"));
    // Reloaded fields are hooked: a change still reaches the record.
    QStringList changed;
    record->SetOnFieldChange([&](TZelField& f) { changed << f.Name(); });
    Set(*record, "cisnam", QStringLiteral("6"));
    EXPECT_EQ(changed, QStringList{QStringLiteral("cisnam")});

    const struct
    {
        const char* sql;
        bool byId;
        int ident;
    } cases[] = {
        {"SELECT * FROM partne WHERE ident=99", true, 99},
        {"SELECT * FROM partne WHERE typpro = 1", false, 0}, // three rows
        {"SELECT * FROM partne WHERE 1=0", false, 0},
    };
    for (const auto& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        const QString message = MessageOf([&] { c.byId ? record->LoadById(c.ident) : record->LoadSQL(sql); });
        EXPECT_EQ(message, QStringLiteral("Nebyl nalezen záznam \r\n") + sql);
        EXPECT_EQ(record->GetFields().Count(), 0) << c.sql;
        EXPECT_EQ(record->Ident(), 0) << c.sql;
    }
}

TEST_F(SqlRecordTest, AFailedSaveKeepsTheNewAndModifiedFlagsAndTheKeyThenSavesOnce)
{
    // A new record is inserted from its own fields: a failure, whether the engine refuses the row
    // or the value cannot even be bound (the key drawn beforehand), leaves the record as it was.
    const struct
    {
        const char* column;
        QString bad;
        QString good;
    } cases[] = {
        {"nazpar", QString(61, u'x'), QStringLiteral("Opraveno")}, // one more than the column holds
        {"cisnam", QStringLiteral("dvanáct"), QStringLiteral("12")},
    };
    int rows = 5;
    for (const auto& c : cases) {
        auto record = NewSQLObject<TPartneItem>();
        record->SetModel(m_model.get());
        record->InitNew();
        record->SetNew(true);
        Set(*record, "nazpar", QStringLiteral("Nový"));
        Set(*record, c.column, c.bad);
        EXPECT_THROW(record->Save(), AbortError) << c.column;
        EXPECT_TRUE(record->IsNew()) << c.column;
        EXPECT_TRUE(record->IsModified()) << c.column;
        EXPECT_EQ(Text(*record, "ident"), QString()) << c.column;
        EXPECT_EQ(record->Ident(), 0) << c.column;
        EXPECT_EQ(Committed().size(), rows) << c.column;

        Set(*record, c.column, c.good);
        record->Save();
        ++rows;
        EXPECT_FALSE(record->IsNew()) << c.column;
        EXPECT_FALSE(record->IsModified()) << c.column;
        EXPECT_GT(record->Ident(), 5) << c.column;
        EXPECT_EQ(Text(*record, "ident"), QString::number(record->Ident())) << c.column;
        const QStringList committed = Committed();
        ASSERT_EQ(committed.size(), rows) << c.column;
        EXPECT_TRUE(committed.last().startsWith(QString::number(record->Ident()) + u':')) << c.column;
        EXPECT_TRUE(committed.last().contains(c.good)) << c.column;
    }
}

TEST_F(SqlRecordTest, ValidationFailuresCarryTheirMessage)
{
    const struct
    {
        const char* nazpar;
        const char* castka;
        const char* message;
    } cases[] = {
        {"", "1", "Název partnera musí být vyplněn."},
        {"Beta", "-0,5", "Částka nesmí být záporná."},
        {"Beta", "2,5", ""},
        {"Beta", "", ""},
    };
    for (const auto& c : cases) {
        auto record = NewSQLObject<TPartneItem>();
        record->SetModel(m_model.get());
        record->InitNew();
        Set(*record, "nazpar", QString::fromUtf8(c.nazpar));
        Set(*record, "castka", QString::fromUtf8(c.castka));
        EXPECT_EQ(MessageOf([&] { record->Validate(); }), QString::fromUtf8(c.message)) << c.nazpar << c.castka;
    }
}

TEST_F(SqlRecordTest, CancelEditRestoresEveryChangedFieldAndKeepsTheHooks)
{
    auto list = LoadedList();
    TSQLItemObject* item = list->FindById(1);
    ASSERT_NE(item, nullptr);
    item->BeginEdit();
    Set(*item, "nazpar", QStringLiteral("změněno"));
    Set(*item, "cisnam", QStringLiteral("99"));
    item->CancelEdit();
    EXPECT_EQ(Text(*item, "nazpar"), QStringLiteral("Alfa"));
    EXPECT_EQ(Text(*item, "cisnam"), QStringLiteral("10"));
    EXPECT_EQ(item->Snapshot(), nullptr);

    item->SetModified(false);
    list->SetModified(false);
    QStringList changed;
    item->SetOnFieldChange([&](TZelField& f) { changed << f.Name(); });
    Set(*item, "typpro", QStringLiteral("3"));
    EXPECT_EQ(changed, QStringList{QStringLiteral("typpro")});
    EXPECT_TRUE(item->IsModified());
    EXPECT_TRUE(list->IsModified()) << "a changed record marks its list";
}

// New records of a list are copies of one prototype of its column template: each has fields of
// its own, every field (also one added later) reports its change to its record alone, and a
// change made to the template is taken by the records made after it.
TEST_F(SqlRecordTest, NewRecordsOfAListHaveFieldsOfTheirOwnThatReportEveryChange)
{
    auto list = LoadedList();
    TSQLItemObject* first = AddNew(*list, QStringLiteral("první"));
    TSQLItemObject* second = AddNew(*list, QStringLiteral("druhý"));
    first->SetModified(false);
    second->SetModified(false);
    list->SetModified(false);
    first->GetFields().AddField(QStringLiteral("pozdni"), zft_string);
    QStringList heard;
    first->SetOnFieldChange([&](TZelField& f) { heard << f.Name(); });
    second->SetOnFieldChange([&](TZelField& f) { heard << QStringLiteral("second:") + f.Name(); });
    const struct
    {
        const char* column;
        const char* text;
    } cases[] = {{"nazpar", "jiný"}, {"typpro", "7"}, {"cisnam", "3"}, {"datum", "2.3.2024"}, {"castka", "2,5"},
                 {"pozdni", "přidané pole"}};
    QStringList expected;
    for (const auto& c : cases) {
        Set(*first, c.column, QString::fromUtf8(c.text));
        expected << QLatin1String(c.column);
        EXPECT_EQ(Text(*first, c.column), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(heard, expected) << "one event per change, from the record that changed";
    EXPECT_TRUE(first->IsModified());
    EXPECT_FALSE(second->IsModified());
    EXPECT_EQ(Text(*second, "nazpar"), QStringLiteral("druhý"));
    EXPECT_EQ(Text(*second, "typpro"), QStringLiteral("1")) << "the default of the class's InitNew";
    EXPECT_EQ(Text(*second, "pozdni"), QStringLiteral("<none>"));
    for (const auto& field : second->GetFields())
        EXPECT_NE(field.get(), first->FieldByName(field->Name()));

    // A field taken out of its record no longer reports to it.
    std::unique_ptr<TZelField> taken = first->FieldByName(QStringLiteral("cisnam"))->RemoveFromOwner();
    heard.clear();
    taken->SetText(QStringLiteral("99"));
    EXPECT_TRUE(heard.isEmpty());

    list->GetFields().FindField(QStringLiteral("cisnam"))->SetText(QStringLiteral("42"));
    TSQLItemObject* third = AddNew(*list, QStringLiteral("třetí"));
    EXPECT_EQ(Text(*third, "cisnam"), QStringLiteral("42")) << "made after the template changed";
    EXPECT_EQ(Text(*second, "cisnam"), QString());
}

TEST_F(SqlRecordTest, EndEditMarksTheRecordModifiedOnlyForADifferenceWhileTracking)
{
    const struct
    {
        bool tracking;
        const char* newName; // nullptr: nothing changed
        bool modified;
    } cases[] = {
        {true, "Jiný název", true},
        {true, nullptr, false},
        {false, "Jiný název", false},
        {true, "Alfa", false}, // the same text again is no difference
    };
    for (const auto& c : cases) {
        auto list = LoadedList();
        TSQLItemObject* item = list->FindById(1);
        item->SetTracking(c.tracking);
        item->BeginEdit();
        if (c.newName)
            Set(*item, "nazpar", QString::fromUtf8(c.newName));
        EXPECT_TRUE(item->EndEdit());
        EXPECT_EQ(item->IsModified(), c.modified) << c.tracking << (c.newName ? c.newName : "-");
        EXPECT_EQ(list->Count(), 5) << "a record already in the list is not added again";
    }
}

TEST_F(SqlRecordTest, RemoveMovesAListedRecordToTheDeletedOnesAndLeavesAnUnlistedOneToItsOwner)
{
    auto list = LoadedList();
    QList<int> deleted;
    list->OnDelete = [&](TSQLItemObject& item) { deleted << item.Ident(); };
    TSQLItemObject* item = list->FindById(2);
    EXPECT_TRUE(item->Remove());
    EXPECT_EQ(Idents(*list), (QList<int>{1, 3, 4, 5}));
    EXPECT_EQ(list->DeletedCount(), 1);
    EXPECT_EQ(list->GetDeletedItem(0), item);
    EXPECT_EQ(deleted, QList<int>{2});
    EXPECT_TRUE(list->IsModified());
    EXPECT_EQ(Committed().size(), 5) << "the row waits for the list's save";

    auto alone = NewSQLObject<TPartneItem>();
    alone->SetModel(m_model.get());
    alone->LoadById(3);
    EXPECT_FALSE(alone->Remove());
    EXPECT_EQ(alone->Ident(), 3);
    EXPECT_EQ(Committed().size(), 5);
}

// ------------------------------------------------------------------------------------------------
// Loading lists

TEST_F(SqlRecordTest, ListLoadAppendsRowsAsUnmodifiedExistingRecords)
{
    auto list = LoadedList();
    EXPECT_EQ(Idents(*list), (QList<int>{1, 2, 3, 4, 5}));
    for (int i = 0; i < list->Count(); ++i) {
        const TSQLItemObject* item = list->GetItem(i);
        EXPECT_FALSE(item->IsNew());
        EXPECT_FALSE(item->IsModified());
        EXPECT_EQ(item->OwnerList(), list.get());
        EXPECT_EQ(dynamic_cast<const TPartneItem*>(item) != nullptr, true) << "made of the list's item class";
    }
    EXPECT_FALSE(list->IsModified());
    EXPECT_FALSE(list->Loading());
    EXPECT_EQ(Text(*list->GetItem(0), "datum"), QStringLiteral("5.1.2024"));

    // The same SQL once more: every row twice.
    list->LoadSQL(QStringLiteral("SELECT * FROM partne ORDER BY ident"));
    EXPECT_EQ(Idents(*list), (QList<int>{1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));
}

// A list load keeps each selected row as its record's fields instead of copying it: the record must
// answer exactly as a copy of the row would (texts, display texts, old texts, flags, classes), also
// for a midnight timestamp, a date before 1899 (which has no display text), NULLs and a number
// beyond 32 bits, and it must report its changes and save them as any record does.
TEST_F(SqlRecordTest, ALoadedRecordAnswersAsACopyOfItsRowWouldAndSavesItsChanges)
{
    m_model->ExecScriptText(QStringLiteral(
        "CREATE TABLE udalost (ident INTEGER NOT NULL PRIMARY KEY, nazev VARCHAR(30), zacatek TIMESTAMP,\n"
        "  den DATE, castka NUMERIC(15,2), podil DOUBLE PRECISION, velke BIGINT);\n"
        "INSERT INTO udalost VALUES (1, '  Porada ', '2024-01-15 00:00:00', '2024-01-15', 1234.5, 0.1, 5000000000);\n"
        "INSERT INTO udalost VALUES (2, 'Oběd', '2024-01-15 12:30:15', '1800-01-01', -0.25, 1e300, -3);\n"
        "INSERT INTO udalost (ident) VALUES (3);\n"
        "INSERT INTO udalost VALUES (4, '', '1899-12-29 06:00:00', '1899-12-30', 0, -0.0, 0);\n"));
    const QString sql = QStringLiteral("SELECT * FROM udalost ORDER BY ident");
    const auto describe = [](const TZelFields& fields) {
        QStringList parts;
        for (const auto& f : fields) {
            QString number;
            try {
                number = QString::number(f->GetAsFloat(), 'g', 17);
            } catch (const ConvertError&) {
                number = QStringLiteral("!");
            }
            parts << f->Name() + u'(' + QString::fromLatin1(typeid(*f).name()) + u')' + u'=' + f->GetText() + u'/'
                         + f->GetDisplayText() + u'/' + f->OldText() + u'/' + number + (f->Modified() ? u'*' : u'-')
                         + (f->Owner() == &fields ? u'o' : u'x');
        }
        return parts.join(u' ') + (fields.Modified() ? u'*' : u'-');
    };
    TZelSelector selector(m_model.get());
    selector.SQL << sql;
    selector.Execute();
    QStringList copies;
    for (const auto& row : selector.Rows) {
        TZelFields copy;
        copy.Assign(*row);
        copies << describe(copy);
    }
    ASSERT_EQ(copies.size(), 4);

    TSQLListObject list;
    list.Create(nullptr);
    list.SetTableName(QStringLiteral("udalost"));
    list.SetModel(m_model.get());
    list.LoadSQL(sql);
    ASSERT_EQ(list.Count(), 4);
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(describe(list.GetItem(i)->GetFields()), copies[i]) << i;
    EXPECT_EQ(Text(*list.GetItem(0), "zacatek"), QStringLiteral("15.1.2024"));
    EXPECT_EQ(Text(*list.GetItem(1), "zacatek"), QStringLiteral("15.1.2024 12:30:15"));
    EXPECT_EQ(Text(*list.GetItem(1), "den"), QString()) << "before 30.12.1899 a date shows nothing";
    EXPECT_EQ(Text(*list.GetItem(2), "castka"), QString());
    EXPECT_EQ(IntegerOrZero(*list.GetItem(2), QStringLiteral("velke")), 0);
    EXPECT_EQ(Text(*list.GetItem(0), "nazev"), QStringLiteral("Porada"));

    // The loaded record reports its changes and saves them.
    TSQLItemObject& item = *list.GetItem(1);
    EXPECT_FALSE(item.IsModified());
    item.BeginEdit();
    item.FieldByName(QStringLiteral("castka"))->SetAsFloat(99.5);
    item.FieldByName(QStringLiteral("zacatek"))->SetAsDateTime(45307.25);
    EXPECT_TRUE(item.EndEdit());
    EXPECT_TRUE(item.IsModified());
    EXPECT_TRUE(list.IsModified());
    SaveInBracket(*m_model, list);
    auto observer = Open();
    EXPECT_EQ(dbtest::QueryRows(observer.get(),
                                QStringLiteral("SELECT ident, nazev, CAST(castka AS VARCHAR(20)), "
                                               "CAST(zacatek AS VARCHAR(30)) FROM udalost WHERE ident = 2"),
                                u':'),
              QStringList{QStringLiteral("2:Oběd:99.50:2024-01-16 06:00:00.0000")});
}

TEST_F(SqlRecordTest, ListLoadTakesParametersAndTheFilterAndSkipsRowsThatFailToBeAccepted)
{
    auto list = NewSQLObject<TPartneList>();
    list->SetModel(m_model.get());
    list->GetParamFields().AddField(QStringLiteral("typ"), zft_integer)->SetAsInteger(1);
    list->LoadSQL(QStringLiteral("SELECT * FROM partne WHERE typpro = :typ ORDER BY ident"));
    EXPECT_EQ(Idents(*list), (QList<int>{2, 4, 5}));

    auto filtered = NewSQLObject<TPartneList>();
    filtered->SetModel(m_model.get());
    QList<int> added;
    filtered->OnAdd = [&](TSQLItemObject& item) { added << item.Ident(); };
    filtered->OnFilter = [](TSQLItemObject& item) {
        if (item.Ident() == 3)
            throw AbortError(QStringLiteral("vadný řádek"));
        return item.Ident() != 5;
    };
    filtered->LoadAll();
    filtered->GetSortFields().AddField(QStringLiteral("ident"), zft_integer, QStringLiteral("-1"));
    filtered->Sort();
    EXPECT_EQ(Idents(*filtered), (QList<int>{1, 2, 4}));
    EXPECT_EQ(added.size(), 3);
}

TEST_F(SqlRecordTest, AFailingListLoadRaisesAndLeavesTheLoadingState)
{
    auto list = LoadedList();
    const QString message = MessageOf([&] { list->LoadSQL(QStringLiteral("SELECT * FROM neniani")); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("SELECT * FROM neniani"))) << message.toStdString();
    EXPECT_FALSE(list->Loading());
    EXPECT_EQ(list->Count(), 5) << "records loaded before stay";

    auto unconnected = NewSQLObject<TPartneList>();
    EXPECT_THROW(unconnected->LoadAll(), std::logic_error) << "a list without a connection is a programmer's error";
    EXPECT_FALSE(unconnected->Loading());
}

// ------------------------------------------------------------------------------------------------
// Saving lists

TEST_F(SqlRecordTest, ListSaveWritesOnlyNewModifiedAndDeletedRecords)
{
    auto list = LoadedList();
    Set(*list->FindById(2), "nazpar", QStringLiteral("Beta s.r.o."));
    list->FindById(4)->Remove();
    AddNew(*list, QStringLiteral("Nový"));
    // A record added and removed again before the save was never in the table.
    AddNew(*list, QStringLiteral("Pomíjivý"))->Remove();
    EXPECT_EQ(list->DeletedCount(), 2);
    NewStatements();

    list->Save();
    EXPECT_EQ(NewStatements(), (std::map<QString, int>{{QStringLiteral("DELETE"), 1},
                                                       {QStringLiteral("UPDATE"), 1},
                                                       {QStringLiteral("INSERT"), 1}}));
    EXPECT_EQ(Committed(), (QStringList{QStringLiteral("1:Alfa:2:10"), QStringLiteral("2:Beta s.r.o.:1:20"),
                                        QStringLiteral("3:Škoda:2:5"), QStringLiteral("5:Chrudim:1:10"),
                                        QStringLiteral("6:Nový:1:")}));
    EXPECT_FALSE(list->IsModified());
    EXPECT_EQ(list->DeletedCount(), 2) << "deleted records stay until ClearDeleted";
    EXPECT_EQ(list->FindById(6)->IsNew(), false);

    // Nothing changed since: a second save writes nothing, and deleted rows are not deleted twice.
    list->Save();
    EXPECT_TRUE(NewStatements().empty());
}

TEST_F(SqlRecordTest, AFailedBracketPutsTheMarksBackSoTheNextSaveWritesEverythingAgain)
{
    // A row with a detail row cannot be deleted; a name longer than the column cannot be written.
    m_model->ExecScriptText(QStringLiteral("CREATE TABLE partdet (ident INTEGER NOT NULL PRIMARY KEY,\n"
                                           "  partne INTEGER REFERENCES partne(ident));\n"));
    const QString tooLong(61, u'x');
    enum class Change { New, Modified, Deleted };
    // The list writes deletions first and then its records from the last: the failing change is
    // the first, the middle or the last of the three to be written.
    const struct
    {
        Change change;
        int failing; // which of the three (in list order) fails: 2 is written first, 0 last
        QStringList afterRetry; // of modified rows; new rows are listed by their keys
    } cases[] = {
        {Change::New, 2, {}},
        {Change::New, 1, {}},
        {Change::New, 0, {}},
        {Change::Modified, 2, {"1:jiný 0:2:10", "2:jiný 1:1:20", "3:jiný 2:2:5"}},
        {Change::Modified, 1, {"1:jiný 0:2:10", "2:jiný 1:1:20", "3:jiný 2:2:5"}},
        {Change::Modified, 0, {"1:jiný 0:2:10", "2:jiný 1:1:20", "3:jiný 2:2:5"}},
        {Change::Deleted, 2, {}},
        {Change::Deleted, 1, {}},
        {Change::Deleted, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "change " << int(c.change) << ", failing " << c.failing);
        m_model->ExecScriptText(QStringLiteral("DELETE FROM partdet;\nDELETE FROM partne;\n"));
        m_model->ExecScriptText(QStringLiteral(
            "INSERT INTO partne (ident, nazpar, typpro, cisnam) VALUES (1, 'Alfa', 2, 10);\n"
            "INSERT INTO partne (ident, nazpar, typpro, cisnam) VALUES (2, 'beta', 1, 20);\n"
            "INSERT INTO partne (ident, nazpar, typpro, cisnam) VALUES (3, 'Škoda', 2, 5);\n"
            "SET GENERATOR GEN_PARTNE TO 5;\n"));
        const QStringList before = Committed();
        auto list = LoadedList();
        std::vector<TSQLItemObject*> changed;
        QStringList identTexts;
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("jiný %1").arg(i);
            if (c.change == Change::New) {
                changed.push_back(AddNew(*list, QStringLiteral("nový %1").arg(i)));
            } else {
                changed.push_back(list->FindById(i + 1));
                if (c.change == Change::Modified)
                    Set(*changed.back(), "nazpar", name);
                else
                    changed.back()->Remove();
            }
            identTexts << Text(*changed.back(), "ident");
        }
        TSQLItemObject* failing = changed[c.failing];
        const QString goodName = Text(*failing, "nazpar");
        if (c.change == Change::Deleted)
            m_model->ExecScriptText(QStringLiteral("INSERT INTO partdet VALUES (1, %1);\n").arg(failing->Ident()));
        else
            Set(*failing, "nazpar", tooLong);

        EXPECT_FALSE(MessageOf([&] { SaveInBracket(*m_model, *list); }).isEmpty());
        EXPECT_EQ(Committed(), before) << "the rollback takes back what was written";
        EXPECT_TRUE(list->IsModified());
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(changed[i]->IsNew(), c.change == Change::New);
            EXPECT_EQ(changed[i]->IsModified(), c.change != Change::Deleted);
            EXPECT_EQ(Text(*changed[i], "ident"), identTexts[i]);
            if (c.change == Change::New)
                EXPECT_EQ(changed[i]->Ident(), 0);
        }

        // Mended, the next save writes every change again, the deletions included.
        if (c.change == Change::Deleted)
            m_model->ExecScriptText(QStringLiteral("DELETE FROM partdet;\n"));
        else
            Set(*failing, "nazpar", goodName);
        SaveInBracket(*m_model, *list);
        QStringList expected = c.afterRetry;
        if (c.change == Change::New) {
            // The generator is not rolled back: the rows take keys after the lost ones, the last
            // record (written first) the lowest.
            expected = before;
            for (int i = 2; i >= 0; --i)
                expected << QStringLiteral("%1:nový %2:1:").arg(changed[i]->Ident()).arg(i);
        }
        EXPECT_EQ(Committed(), expected);
        EXPECT_FALSE(list->IsModified());
    }
}

// A record class that writes its row by itself instead of through the base's Save, clearing its
// marks as a save does.
class TOwnWriteItem : public TPartneItem
{
public:
    void Save() override
    {
        TZelFields values;
        values.AddField(QStringLiteral("nazpar"), zft_string)->SetAsString(Text(*this, "nazpar"));
        TZelFields where;
        where.AddField(QStringLiteral("ident"), zft_integer)->SetAsInteger(Ident());
        Connection()->Update(values, &where, GetTableName());
        GetFields().SetModified(false);
        SetModified(false);
    }
};

class TOwnWriteList : public TPartneList
{
public:
    TOwnWriteList() { SetItemClass<TOwnWriteItem>(); }
};

// Its marks come back after a rollback too: the list notes each record before saving it, so the
// record written before the failing one is written again by the next save.
TEST_F(SqlRecordTest, ARecordWithItsOwnSaveGetsItsMarksBackAfterARollback)
{
    auto list = NewSQLObject<TOwnWriteList>();
    list->SetModel(m_model.get());
    list->LoadSQL(QStringLiteral("SELECT * FROM partne ORDER BY ident"));
    const QStringList before = Committed();
    // The list writes from the last record: the third first, then the first, which fails.
    TSQLItemObject* first = list->FindById(1);
    TSQLItemObject* third = list->FindById(3);
    Set(*third, "nazpar", QStringLiteral("Škoda a.s."));
    Set(*first, "nazpar", QString(61, u'x'));
    EXPECT_FALSE(MessageOf([&] { SaveInBracket(*m_model, *list); }).isEmpty());
    EXPECT_EQ(Committed(), before);
    EXPECT_TRUE(third->IsModified());
    EXPECT_TRUE(third->FieldByName(QStringLiteral("nazpar"))->Modified());

    Set(*first, "nazpar", QStringLiteral("Alfa"));
    SaveInBracket(*m_model, *list);
    EXPECT_EQ(Committed().at(2), QStringLiteral("3:Škoda a.s.:2:5"));
}

// A record saved in a failing bracket and freed before the rollback is forgotten, not touched.
TEST_F(SqlRecordTest, ARecordFreedInsideAFailingBracketIsForgotten)
{
    auto list = LoadedList();
    Set(*list->FindById(2), "nazpar", QStringLiteral("Beta"));
    const QString message = MessageOf([&] {
        RunInBracket(*m_model, [&] {
            auto record = NewRecordOn<TPartneItem>(*m_model);
            Set(*record, "nazpar", QStringLiteral("dočasný"));
            record->Save();
            record.reset();
            list->Save();
            throw AbortError(QStringLiteral("přerušeno"));
        });
    });
    EXPECT_EQ(message, QStringLiteral("přerušeno"));
    EXPECT_TRUE(list->FindById(2)->IsModified());
    EXPECT_EQ(Committed().size(), 5);
}

TEST_F(SqlRecordTest, ClearAllDeletesNothingAndDeleteAllDeletesEveryRow)
{
    const struct
    {
        bool deleteAll;
        int deletes;
        qsizetype rowsLeft;
    } cases[] = {{false, 0, 5}, {true, 5, 0}};
    for (const auto& c : cases) {
        auto list = LoadedList();
        c.deleteAll ? list->DeleteAll() : list->ClearAll();
        EXPECT_EQ(list->Count(), 0);
        NewStatements();
        list->Save();
        EXPECT_EQ(NewStatements()[QStringLiteral("DELETE")], c.deletes) << c.deleteAll;
        EXPECT_EQ(Committed().size(), c.rowsLeft) << c.deleteAll;
    }
}

TEST_F(SqlRecordTest, AChangedChildListMarksItsRecord)
{
    auto owner = NewSQLObject<TPartneItem>();
    owner->SetModel(m_model.get());
    owner->LoadById(1);
    auto children = NewSQLObject<TPartneList>(owner.get());
    children->SetModel(m_model.get());
    children->LoadAll();
    EXPECT_FALSE(owner->IsModified());
    Set(*children->GetItem(0), "cisnam", QStringLiteral("1"));
    EXPECT_TRUE(children->IsModified());
    EXPECT_TRUE(owner->IsModified());

    // Saving leaves nothing marked: the generated key of a new child is no change.
    TSQLItemObject* added = AddNew(*children, QStringLiteral("Pobočka"));
    added->SetModified(false);
    owner->Save();
    children->Save();
    EXPECT_EQ(added->Ident(), 6);
    EXPECT_FALSE(added->IsModified());
    EXPECT_FALSE(children->IsModified());
    EXPECT_FALSE(owner->IsModified());
}

TEST_F(SqlRecordTest, ARecordMadeOutsideItsListIsAdoptedNeverSharedSilently)
{
    auto list = LoadedList();
    QList<int> added;
    list->OnAdd = [&](TSQLItemObject& item) { added << item.Ident(); };

    auto record = NewSQLObject<TPartneItem>();
    record->SetModel(m_model.get());
    record->LoadById(3);
    TSQLItemObject* adopted = list->AdoptItem(std::move(record));
    EXPECT_EQ(adopted->OwnerList(), list.get());
    EXPECT_EQ(Idents(*list), (QList<int>{1, 2, 3, 4, 5, 3}));
    EXPECT_EQ(added, QList<int>{3});
    EXPECT_TRUE(adopted->Remove());

    // A record that names the list as owner but belongs to the caller is refused, not added.
    auto stray = NewSQLObject<TPartneItem>(list.get());
    stray->SetModel(m_model.get());
    stray->InitNew();
    stray->BeginEdit();
    // Such misuse is a programmer's error, never a message for the user.
    EXPECT_THROW(stray->EndEdit(), std::logic_error);
    EXPECT_THROW(list->AddItem(stray.get()), std::logic_error);
    EXPECT_EQ(list->Count(), 5);

    // A record made by the list and never added is freed by the list on request.
    TSQLItemObject* draft = list->NewItem();
    list->FreeItem(draft);
    EXPECT_EQ(list->Count(), 5);
    EXPECT_FALSE(MessageOf([&] { list->Assign(*stray, 0); }).isEmpty()) << "a list takes records only from a list";
}

// ------------------------------------------------------------------------------------------------
// XML

TEST_F(SqlRecordTest, XmlWriteAndReadRoundTripThroughAFile)
{
    auto list = LoadedList();
    TWRMainXML out;
    out.New(QStringLiteral("partneri"));
    list->WriteXML(out.GetItems(), 0);
    out.SetFileName(m_tmp.filePath(QStringLiteral("partneri.xml")));
    out.Save();

    TWRMainXML in;
    in.LoadFrom(out.FileName());
    ASSERT_EQ(in.GetItems().Count(), 5);

    // Into an empty list: five new records with the same values, inserted by the save.
    auto copy = NewSQLObject<TPartneList>();
    copy->SetModel(m_model.get());
    copy->ReadXML(in.GetItems(), 0);
    ASSERT_EQ(copy->Count(), 5);
    for (int i = 0; i < 5; ++i) {
        const TSQLItemObject& a = *list->GetItem(i);
        const TSQLItemObject& b = *copy->GetItem(i);
        EXPECT_TRUE(b.IsNew());
        for (const char* column : {"nazpar", "typpro", "cisnam", "datum", "castka"})
            EXPECT_EQ(Text(b, column), Text(a, column)) << column << " of " << a.Ident();
    }
    copy->Save(); // from the last record to the first
    EXPECT_EQ(Committed().mid(5).join(u'|'), QStringLiteral("6:Chrudim:1:10|7:Hradec:1:20|8:Škoda:2:5|9:beta:1:20|"
                                                             "10:Alfa:2:10"));

    // Into the list the file came from: the node of record 3 stands for it and changes it.
    in.GetItems().GetItem(2)->GetChildren().FindPath(QStringLiteral("nazpar"), false)->SetText(QStringLiteral("Škodovka"));
    list->ReadXML(in.GetItems(), 0);
    EXPECT_EQ(list->Count(), 5);
    EXPECT_EQ(Text(*list->FindById(3), "nazpar"), QStringLiteral("Škodovka"));
    EXPECT_TRUE(list->FindById(3)->IsModified());
    EXPECT_FALSE(list->FindById(2)->IsModified());
}

// ------------------------------------------------------------------------------------------------
// Assignment

TEST_F(SqlRecordTest, ReplaceAssignCopiesEveryRecordAsANewRow)
{
    auto source = LoadedList();
    auto target = LoadedList();
    target->FindById(1)->Remove();
    target->Assign(*source, 0);
    EXPECT_EQ(target->DeletedCount(), 0);
    ASSERT_EQ(target->Count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(target->GetItem(i)->IsNew());
        EXPECT_EQ(target->GetItem(i)->Ident(), 0);
        EXPECT_EQ(Text(*target->GetItem(i), "nazpar"), Text(*source->GetItem(i), "nazpar"));
    }
    target->Save();
    EXPECT_EQ(Committed().size(), 10);
}

TEST_F(SqlRecordTest, MergeAssignUpdatesByIdentAddsNewOnesAndRemovesTheMissing)
{
    auto source = LoadedList();
    Set(*source->FindById(1), "nazpar", QStringLiteral("Alfa nová"));
    source->FindById(5)->Remove();
    AddNew(*source, QStringLiteral("Ze zdroje"));

    auto target = LoadedList();
    AddNew(*target, QStringLiteral("V cíli"));
    target->Assign(*source, 1);

    // 5 is gone (deleted at the next save); the target's own new record stays, and the source's
    // new record is added beside it instead of overwriting it.
    EXPECT_EQ(Idents(*target), (QList<int>{1, 2, 3, 4, 0, 0}));
    EXPECT_EQ(target->DeletedCount(), 1);
    EXPECT_EQ(target->GetDeletedItem(0)->Ident(), 5);
    EXPECT_EQ(Text(*target->GetItem(4), "nazpar"), QStringLiteral("V cíli"));
    EXPECT_EQ(Text(*target->GetItem(5), "nazpar"), QStringLiteral("Ze zdroje"));
    EXPECT_EQ(Text(*target->FindById(1), "nazpar"), QStringLiteral("Alfa nová"));

    NewStatements();
    target->Save();
    EXPECT_EQ(NewStatements(), (std::map<QString, int>{{QStringLiteral("DELETE"), 1},
                                                       {QStringLiteral("UPDATE"), 1},
                                                       {QStringLiteral("INSERT"), 2}}));
    EXPECT_EQ(Committed(), (QStringList{QStringLiteral("1:Alfa nová:2:10"), QStringLiteral("2:beta:1:20"),
                                        QStringLiteral("3:Škoda:2:5"), QStringLiteral("4:Hradec:1:20"),
                                        QStringLiteral("6:Ze zdroje:1:"), QStringLiteral("7:V cíli:1:")}));
}

// ------------------------------------------------------------------------------------------------
// Sorting, finding, checked records

TEST_F(SqlRecordTest, SortOrdersByEachKeyInTurnAscendingOrDescending)
{
    const struct
    {
        std::vector<std::pair<const char*, int>> keys;
        QList<int> order;
    } cases[] = {
        {{{"typpro", -1}, {"cisnam", -1}}, {5, 2, 4, 3, 1}}, // ties (2 and 4) keep their order
        {{{"typpro", 1}, {"cisnam", 1}}, {1, 3, 2, 4, 5}},
        {{{"typpro", -1}, {"cisnam", 1}}, {2, 4, 5, 1, 3}},
        {{{"nazpar", -1}}, {1, 2, 4, 5, 3}}, // Czech order, case-insensitive: h < ch < š
        {{}, {1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        auto list = LoadedList();
        for (const auto& [column, direction] : c.keys)
            list->GetSortFields().AddField(QLatin1String(column), zft_integer, QString::number(direction));
        list->Sort();
        EXPECT_EQ(Idents(*list), c.order) << (c.keys.empty() ? "no keys" : c.keys.front().first);
    }
}

TEST_F(SqlRecordTest, SortFindsTheKeyInRecordsOfAnotherFieldLayout)
{
    // A key column is looked up once per sort at its place in the records; a record that holds
    // it elsewhere (here moved to the end), or holds a second field of the name after it, still
    // sorts by its first field of that name.
    const struct
    {
        const char* change;
        QList<int> order;
    } cases[] = {
        {"moved", {3, 1, 5, 2, 4}},
        {"duplicate after", {3, 1, 5, 2, 4}},
    };
    for (const auto& c : cases) {
        auto list = LoadedList();
        TSQLItemObject* record = list->FindById(3);
        ASSERT_NE(record, nullptr);
        TZelFields& fields = record->GetFields();
        const QString text = fields.FindField(QStringLiteral("cisnam"))->GetText();
        if (QLatin1String(c.change) == QLatin1String("moved")) {
            fields.RemoveField(QStringLiteral("cisnam"));
            fields.AddField(QStringLiteral("cisnam"), zft_integer, text);
        } else {
            fields.AddField(QStringLiteral("cisnam"), zft_integer, QStringLiteral("100"));
        }
        list->GetSortFields().AddField(QStringLiteral("cisnam"), zft_integer, QStringLiteral("-1"));
        list->Sort();
        EXPECT_EQ(Idents(*list), c.order) << c.change;
    }
}

// Rows for the orderings below: Czech letters (c < č, h < ch < i, r < ř, s < š, z < ž; á and ď
// differ from a and d only where all else is equal), case, negative numbers, and empty texts,
// numbers and dates (NULL columns).
const char* const kOrderingRows =
    "DELETE FROM partne;\n"
    "INSERT INTO partne VALUES (1, 'Chrudim', 3, 10, '2024-03-01', 2.5);\n"
    "INSERT INTO partne VALUES (2, 'hrad', 1, -5, NULL, NULL);\n"
    "INSERT INTO partne VALUES (3, 'Čáslav', 2, 0, '2023-12-31', -1);\n"
    "INSERT INTO partne VALUES (4, 'cukr', 1, NULL, '2024-01-15', 10);\n"
    "INSERT INTO partne VALUES (5, 'Ivančice', 3, 7, NULL, 0.5);\n"
    "INSERT INTO partne VALUES (6, 'Řevnice', 2, 10, '2024-03-01', NULL);\n"
    "INSERT INTO partne VALUES (7, 'rak', NULL, 3, '2022-06-30', 2.5);\n"
    "INSERT INTO partne VALUES (8, NULL, 1, 7, '2024-01-15', -3);\n"
    "INSERT INTO partne VALUES (9, 'Žatec', 2, -5, NULL, 1);\n"
    "INSERT INTO partne VALUES (10, 'zámek', 3, 0, '2023-12-31', 2.5);\n"
    "INSERT INTO partne VALUES (11, 'Zámek', 1, 3, NULL, NULL);\n"
    "INSERT INTO partne VALUES (12, 'Dub', 2, -20, '2024-01-15', 0.25);\n"
    "INSERT INTO partne VALUES (13, 'Ďáblice', NULL, 10, '2021-01-01', -1);\n"
    "INSERT INTO partne VALUES (14, 'Sedlec', 3, NULL, NULL, NULL);\n"
    "INSERT INTO partne VALUES (15, 'Šumava', 1, 0, '2024-03-01', 7);\n";

TEST_F(SqlRecordTest, SortOrdersCzechTextsNumbersDatesAndEmptyValuesEitherWay)
{
    m_model->ExecScriptText(QString::fromUtf8(kOrderingRows));
    const struct
    {
        std::vector<std::pair<const char*, int>> keys;
        QList<int> order;
    } cases[] = {
        // Empty first; ch after h; zámek and Zámek equal, so in their loaded order.
        {{{"nazpar", -1}}, {8, 4, 3, 13, 12, 2, 1, 5, 7, 6, 14, 15, 10, 11, 9}},
        {{{"nazpar", 1}}, {9, 10, 11, 15, 14, 6, 7, 5, 1, 2, 12, 13, 3, 4, 8}},
        // An empty number counts as 0.
        {{{"typpro", -1}, {"nazpar", -1}}, {13, 7, 8, 4, 2, 15, 11, 3, 12, 6, 9, 1, 5, 14, 10}},
        // An empty date comes before every date.
        {{{"cisnam", 1}, {"datum", -1}}, {13, 1, 6, 5, 8, 11, 7, 14, 3, 10, 4, 15, 2, 9, 12}},
        {{{"datum", 1}, {"castka", -1}}, {6, 1, 15, 8, 12, 4, 3, 10, 7, 13, 2, 11, 14, 5, 9}},
        {{{"castka", 1}}, {4, 15, 1, 7, 10, 9, 5, 12, 2, 6, 11, 14, 3, 13, 8}},
        // A key no record has is passed over.
        {{{"neni", 1}, {"nazpar", -1}}, {8, 4, 3, 13, 12, 2, 1, 5, 7, 6, 14, 15, 10, 11, 9}},
    };
    for (const auto& c : cases) {
        auto list = LoadedList();
        for (const auto& [column, direction] : c.keys)
            list->GetSortFields().AddField(QLatin1String(column), zft_integer, QString::number(direction));
        list->Sort();
        EXPECT_EQ(Idents(*list), c.order) << c.keys.front().first << " " << c.keys.front().second;
    }
}

TEST_F(SqlRecordTest, SortAgainFollowsTextsChangedAndRecordsReplacedSinceTheLastSort)
{
    // One list sorted again and again, by other columns in between, as a window's column headers
    // do it: each sort orders by the texts the records hold at that moment, also a text a loader
    // stored without a change signal and the text of a record made where a freed one was.
    m_model->ExecScriptText(QString::fromUtf8(kOrderingRows));
    auto list = LoadedList();
    const auto sortBy = [&](const char* column, int direction) {
        list->GetSortFields().Clear();
        list->GetSortFields().AddField(QLatin1String(column), zft_integer, QString::number(direction));
        list->Sort();
        return Idents(*list);
    };
    ASSERT_EQ(sortBy("nazpar", -1), (QList<int>{8, 4, 3, 13, 12, 2, 1, 5, 7, 6, 14, 15, 10, 11, 9}));
    sortBy("typpro", 1);
    Set(*list->FindById(2), "nazpar", QStringLiteral("Ústí"));
    Set(*list->FindById(8), "nazpar", QStringLiteral("Abeceda"));
    list->FindById(7)->FieldByName(QStringLiteral("nazpar"))->SetRawText(QStringLiteral("Zlín"));
    list->FreeItem(list->FindById(9));
    AddNew(*list, QStringLiteral("Brno"))->SetIdent(16);
    EXPECT_EQ(sortBy("nazpar", -1), (QList<int>{8, 16, 4, 3, 13, 12, 1, 5, 6, 14, 15, 2, 10, 11, 7}));
    EXPECT_EQ(sortBy("nazpar", 1), (QList<int>{7, 10, 11, 2, 15, 14, 6, 5, 1, 12, 13, 3, 4, 16, 8}));
    list->ClearItems();
    list->LoadSQL(QStringLiteral("SELECT * FROM partne WHERE ident < 4 ORDER BY ident"));
    EXPECT_EQ(sortBy("nazpar", -1), (QList<int>{3, 2, 1}));
}

namespace {

// The places of the records by ident, taken before a sort.
QHash<int, int> PlacesByIdent(const TSQLListObject& list)
{
    QHash<int, int> places;
    for (int i = 0; i < list.Count(); ++i)
        places.insert(list.GetItem(i)->Ident(), i);
    return places;
}

// Neighbours among the records first..last that do not compare by nazpar as the direction says
// (-1 the smaller first), or that compare equal and no longer stand in the order they had (places
// before the sort): how many, with a few of them; empty when there are none.
QString MisorderedByText(const TSQLListObject& list, int direction, const QHash<int, int>& placesBefore, int first, int last)
{
    int wrong = 0;
    QString examples;
    for (int i = first + 1; i <= last; ++i) {
        const TSQLItemObject& before = *list.GetItem(i - 1);
        const TSQLItemObject& after = *list.GetItem(i);
        const int order = before.FieldByName(QStringLiteral("nazpar"))->Compare(*after.FieldByName(QStringLiteral("nazpar")));
        if (order == direction || (order == 0 && placesBefore[before.Ident()] < placesBefore[after.Ident()]))
            continue;
        if (++wrong <= 5)
            examples += QStringLiteral(" [%1 \"%2\" before %3 \"%4\"]")
                            .arg(before.Ident())
                            .arg(Text(before, "nazpar"))
                            .arg(after.Ident())
                            .arg(Text(after, "nazpar"));
    }
    return wrong == 0 ? QString() : QString::number(wrong) + QStringLiteral(" misplaced:") + examples;
}

// Random texts of Czech letters (some as a letter and its combining accent), digraphs, digits,
// punctuation and spaces, the empty text among them.
QString RandomText(std::mt19937& random)
{
    static const QStringList pieces = QString::fromUtf8("a|á|A|b|c|č|C|Č|ch|Ch|CH|d|ď|e|é|ě|h|H|i|í|n|ň|o|ó|r|ř|R|Ř|s|š|S|Š|"
                                                        "t|ť|u|ú|ů|y|ý|z|ž|Z|Ž|0|1|2|9|10| |  |-|.|,|/|(|)|&|'|c\u030C|E\u0301")
                                          .split(QLatin1Char('|'));
    QString text;
    for (auto n = random() % 9; n > 0; --n)
        text += pieces[qsizetype(random() % std::uint32_t(pieces.size()))];
    return text;
}

} // namespace

TEST_F(SqlRecordTest, SortByATextColumnOrdersAsTheTextsCompareAndKeepsEqualTextsInTheirOrder)
{
    // Texts read from the database (Czech letters, ch, case, digits, punctuation, spaces, NULL),
    // then thousands of random texts added as new records, repeats among them (so that their keys
    // are made on several threads): after each sort every neighbouring pair must compare as the
    // direction says, and equal texts must stand in the order they had before the sort.
    m_model->ExecScriptText(QString::fromUtf8(
        "DELETE FROM partne;\n"
        "INSERT INTO partne VALUES (1, 'chata', 1, 0, NULL, NULL);\n"
        "INSERT INTO partne VALUES (2, 'Hrad', 1, 0, NULL, NULL);\n"
        "INSERT INTO partne VALUES (3, 'CH', 1, 0, NULL, NULL);\n"
        "INSERT INTO partne VALUES (4, 'cukr', 1, 0, NULL, NULL);\n"
        "INSERT INTO partne VALUES (5, 'čaj', 1, 0, NULL, NULL);\n"
        "INSERT INTO partne VALUES (6, 'Ďáblice', 1, 0, NULL, NULL);\n"
        "INSERT INTO partne VALUES (7, 'dablice', 1, 0, NULL, NULL);\n"
        "INSERT INTO partne VALUES (8, 'řeka', 1, 0, NULL, NULL);\n"
        "INSERT INTO partne VALUES (9, 'Reka', 1, 0, NULL, NULL);\n"
        "INSERT INTO partne VALUES (10, 'a10', 1, 0, NULL, NULL);\n"
        "INSERT INTO partne VALUES (11, 'a9', 1, 0, NULL, NULL);\n"
        "INSERT INTO partne VALUES (12, 'a 9', 1, 0, NULL, NULL);\n"
        "INSERT INTO partne VALUES (13, 'a-9', 1, 0, NULL, NULL);\n"
        "INSERT INTO partne VALUES (14, '  ', 1, 0, NULL, NULL);\n"
        "INSERT INTO partne VALUES (15, NULL, 1, 0, NULL, NULL);\n"
        "INSERT INTO partne VALUES (16, '', 1, 0, NULL, NULL);\n"
        "INSERT INTO partne VALUES (17, 'Žďár n. S.', 1, 0, NULL, NULL);\n"
        "INSERT INTO partne VALUES (18, 'zdar', 1, 0, NULL, NULL);\n"
        "INSERT INTO partne VALUES (19, 'HRAD', 1, 0, NULL, NULL);\n"
        "INSERT INTO partne VALUES (20, '(Hrad)', 1, 0, NULL, NULL);\n"));
    auto list = LoadedList();
    ASSERT_EQ(list->Count(), 20);
    // Added texts: the collator ignores the first two whole (they must still follow the empty
    // text), then random ones, some of them repeats of texts added before.
    QStringList added{QStringLiteral("\u200B"), QStringLiteral("\u00AD"), QStringLiteral("Ch"), QString()};
    std::mt19937 random(24);
    while (added.size() < 6000)
        added << (random() % 8 == 0 ? added[qsizetype(random() % std::uint32_t(added.size()))] : RandomText(random));
    for (qsizetype i = 0; i < added.size(); ++i)
        AddNew(*list, added[i])->SetIdent(int(100 + i));

    for (const int direction : {-1, 1, -1}) {
        const QHash<int, int> places = PlacesByIdent(*list);
        list->GetSortFields().Clear();
        list->GetSortFields().AddField(QStringLiteral("nazpar"), zft_integer, QString::number(direction));
        list->Sort();
        ASSERT_EQ(list->Count(), 20 + added.size());
        EXPECT_EQ(MisorderedByText(*list, direction, places, 0, list->Count() - 1), QString()) << "direction " << direction;
    }
}

TEST_F(SqlRecordTest, SortingPartOfAListAgainAndAgainFollowsEveryTextChanged)
{
    // Thousands of texts changed between sorts (all of them, or every other one): the keys kept
    // for unchanged texts are taken again, the others made anew, and the bytes of keys no longer
    // used are given up on the way. Only the records between first and last move.
    auto list = LoadedList();
    std::mt19937 random(7);
    for (int i = 0; i < 3000; ++i)
        AddNew(*list, RandomText(random))->SetIdent(100 + i);
    const int first = 3;
    const int last = list->Count() - 4;
    for (int round = 0; round < 6; ++round) {
        for (int i = first; i <= last; i += round == 2 ? 2 : 1)
            Set(*list->GetItem(i), "nazpar", RandomText(random));
        QList<int> outside;
        for (const int i : {0, 1, 2, last + 1, last + 2, last + 3})
            outside << list->GetItem(i)->Ident();
        const QHash<int, int> places = PlacesByIdent(*list);
        const int direction = round % 2 == 0 ? -1 : 1;
        TZelFields keys;
        keys.AddField(QStringLiteral("nazpar"), zft_integer, QString::number(direction));
        list->QuickSort(keys, first, last);
        EXPECT_EQ(MisorderedByText(*list, direction, places, first, last), QString()) << "round " << round;
        QList<int> outsideAfter;
        for (const int i : {0, 1, 2, last + 1, last + 2, last + 3})
            outsideAfter << list->GetItem(i)->Ident();
        EXPECT_EQ(outsideAfter, outside) << "round " << round;
    }
}

TEST_F(SqlRecordTest, FindByFieldValueComparesTheDisplayTextCaseInsensitively)
{
    auto list = LoadedList();
    const struct
    {
        const char* column;
        const char* value;
        int ident; // 0: none
    } cases[] = {
        {"nazpar", "ALFA", 1},  {"NAZPAR", "beta", 2}, {"nazpar", "ŠKODA", 3},  {"cisnam", "20", 2},
        {"datum", "5.1.2024", 1}, {"nazpar", "Alf", 0}, {"neni", "Alfa", 0},
    };
    for (const auto& c : cases) {
        const TSQLItemObject* found = list->FindByFieldValue(QLatin1String(c.column), QString::fromUtf8(c.value));
        EXPECT_EQ(found ? found->Ident() : 0, c.ident) << c.column << "=" << c.value;
    }
    EXPECT_EQ(list->FindById(4)->Ident(), 4);
    EXPECT_EQ(list->FindById(42), nullptr);
}

TEST_F(SqlRecordTest, FindByIdFollowsEveryChangeOfTheRecords)
{
    auto list = LoadedList();
    TSQLItemObject* three = list->FindById(3);
    ASSERT_NE(three, nullptr);
    list->GetSortFields().AddField(QStringLiteral("cisnam"), zft_integer, QStringLiteral("1"));
    list->Sort();
    EXPECT_EQ(list->FindById(3), three);

    // A new record gets its ident when it is saved; until then it shares ident 0.
    TSQLItemObject* added = AddNew(*list, QStringLiteral("Nová"));
    TSQLItemObject* second = AddNew(*list, QStringLiteral("Druhá"));
    EXPECT_EQ(list->FindById(0), added) << "the first record of an ident";
    added->Save();
    EXPECT_EQ(list->FindById(added->Ident()), added);
    EXPECT_EQ(list->FindById(0), second);

    // Changing an ident moves the record in the index; the first record of an ident wins.
    second->SetIdent(3);
    EXPECT_EQ(list->FindById(3), three);
    three->SetIdent(33);
    EXPECT_EQ(list->FindById(3), second);
    EXPECT_EQ(list->FindById(33), three);
    EXPECT_EQ(list->FindById(0), nullptr);

    three->Remove();
    EXPECT_EQ(list->FindById(33), nullptr);
    list->FreeItem(second);
    EXPECT_EQ(list->FindById(3), nullptr);
    list->ClearItems();
    EXPECT_EQ(list->FindById(1), nullptr);
}

TEST_F(SqlRecordTest, CheckedRecordsAreCountedAndReachedInListOrder)
{
    auto list = LoadedList();
    list->FindById(4)->SetChecked(true);
    list->FindById(2)->SetChecked(true);
    EXPECT_EQ(list->CheckedCount(), 2);
    EXPECT_EQ(list->CountChecked(), 2);
    EXPECT_EQ(list->GetCheckedItem(0)->Ident(), 2);
    EXPECT_EQ(list->GetCheckedItem(1)->Ident(), 4);
    EXPECT_EQ(list->GetCheckedItem(2), nullptr);
}
