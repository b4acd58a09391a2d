// Table definitions on real Firebird: tables of every column kind created from a definition and
// read back, the generator and SERIAL procedure that come and go with a table (seen by a second
// connection and by isql-fb), and the structure of tables written by hand in SQL.
#include "testing/failures.h"
#include "fbtestdb.h"
#include "testing/schemadatabase.h"
#include "qstringprint.h"
#include "db/firebird/firebirdmodel.h"
#include "db/tabledefinitions.h"
#include "db/connectiontypes.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace beacon;
using coretest::MessageOf;

namespace {

// One column as a definition holds it: "name kind length scale NN|null".
QStringList Describe(const TZelTableFields& columns)
{
    // Columns are listed in the order the properties hold them, so comparing with an expected list
    // also checks the column order.
    QStringList out;
    for (int i = 0; i < columns.Count(); ++i) {
        const TZelTableField* c = columns.GetColumn(i);
        // The two-string arg fills %1 and %2 at once, and each later arg takes the lowest marker
        // left, so Length lands in %3 and Scale in %4; a NUMERIC(15,2) column reads "cena float 15
        // 2 null".
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(c->Name(), ZelFieldKindWord(c->Kind()))
                   .arg(c->Length)
                   .arg(c->Scale)
                   .arg(c->NotNull() ? QStringLiteral("NN") : QStringLiteral("null"));
    }
    return out;
}

// Every index: "name options columns", the primary key's engine-given name left out.
QStringList DescribeIndexes(const TZelIndexRows& rows)
{
    QStringList out;
    for (int i = 0; i < rows.Count(); ++i) {
        const TZelIndexFields* index = rows.GetIndex(i);
        // The primary key shows as <pk> whatever its name, so a name given in a definition
        // (vzorek_pk) and one the engine picks compare alike; Options prints as its plain number,
        // and ColumnsText gives the columns comma-separated, as in "ident, typobj".
        const QString name = index->IsPrimary() ? QStringLiteral("<pk>") : index->IndexName;
        out << QStringLiteral("%1 %2 %3").arg(name).arg(index->Options).arg(index->ColumnsText());
    }
    return out;
}

// gtest makes a fresh fixture for each test, so each test works on its own database copied from
// the schema template, with its own model.
class IbTableDefs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registration comes first, because Open names the NATIVE-INTERBASE connection type.
        RegisterNativeInterbase();
        m_model = Open();
    }

    std::unique_ptr<TZelDBModel> Open() const
    {
        // User and password are empty; each call opens another model on the same file, which Count
        // and Isql rely on.
        return OpenModel(QStringLiteral("NATIVE-INTERBASE"), m_db.path(), QString(), QString());
    }

    std::unique_ptr<TZelTableProperties> Definition(const QString& table) const
    {
        // Only the table name is set; callers add columns and indexes before CreateTable and
        // CreateIndexes.
        auto p = CreateModelTableProperties(*m_model);
        p->SetTableName(table);
        return p;
    }

    std::unique_ptr<TZelTableProperties> Read(const QString& table) const
    {
        auto p = CreateModelTableProperties(*m_model);
        // Fills fresh properties from the database; for a missing table it throws AbortError after
        // clearing the columns, as UnknownTablesAndBadNamesFail shows.
        m_model->GetTableStructure(table, *p);
        return p;
    }

    // One number from a second connection of its own.
    qint64 Count(const QString& sql) const
    {
        // A separate model is opened for each count and closed on return, so what the fixture's
        // model wrote must already be visible to another connection.
        auto observer = Open();
        TZelSelector s(observer.get());
        s.SQL << sql;
        s.Execute();
        // The statement must give at least one row; the answer is the first field of the first
        // row, e.g. 1 for a COUNT(*) with one matching row.
        return s.Rows.GetRow(0)->GetField(0)->GetAsInteger();
    }

    // What isql-fb, the engine's own tool, lists. The embedded engine gives a database file to one
    // process at a time, so the model lets go of it meanwhile.
    QString Isql(const QByteArray& commands)
    {
        // Releasing the model frees the file for isql; anything still holding the old model
        // pointer, such as a definition made earlier, has to be pointed at the reopened one
        // afterwards.
        m_model.reset();
        QProcess isql;
        // The commands go in on stdin, and closing the write channel ends isql's input so that it
        // finishes within the 30 s wait.
        isql.start(QStringLiteral("/usr/bin/isql-fb"), {QStringLiteral("-q"), m_db.path()});
        EXPECT_TRUE(isql.waitForStarted());
        isql.write(commands);
        isql.closeWriteChannel();
        EXPECT_TRUE(isql.waitForFinished(30000));
        // Standard error is appended so engine errors also show in the text a test checks.
        const QString out = QString::fromLatin1(isql.readAllStandardOutput() + isql.readAllStandardError());
        m_model = Open();
        return out;
    }

    // Declared before m_model, so members are destroyed in reverse order and the model closes
    // before the test database goes.
    fbtest::TestDatabase m_db{coretest::SchemaTemplate()};
    std::unique_ptr<TZelDBModel> m_model;
};

} // namespace

TEST_F(IbTableDefs, EveryColumnKindReadsBackAsDefined)
{
    struct Column
    {
        const char* name;
        int kind;
        int length;
        int scale;
        bool notNull;
        const char* readBack; // kinds the engine stores as INTEGER read back as integers
    };
    // readBack differs from the kind where the engine stores the column as INTEGER: autoinc,
    // boolean and smallint read back as integer, and ident is NN because it is the primary key.
    const std::vector<Column> columns = {
        {"ident", zft_autoinc, 0, 0, false, "ident integer 0 0 NN"}, // primary key: not null
        {"nazev", zft_string, 60, 0, true, "nazev string 60 0 NN"},
        {"kod", zft_string, 3, 0, false, "kod string 3 0 null"},
        {"pocet", zft_integer, 0, 0, true, "pocet integer 0 0 NN"},
        {"datum", zft_date, 0, 0, false, "datum date 0 0 null"},
        {"zmena", zft_datetime, 0, 0, true, "zmena datetime 0 0 NN"},
        {"cena", zft_float, 15, 2, false, "cena float 15 2 null"},
        {"sazba", zft_float, 4, 1, false, "sazba float 4 1 null"},
        {"poznamka", zft_memo, 0, 0, false, "poznamka memo 0 0 null"},
        {"foto", zft_stream, 0, 0, false, "foto stream 0 0 null"},
        {"aktivni", zft_boolean, 0, 0, false, "aktivni integer 0 0 null"},
        {"poradi", zft_smallint, 0, 0, true, "poradi integer 0 0 NN"},
        {"typobj", zft_integer, 0, 0, false, "typobj integer 0 0 null"},
    };
    auto def = Definition(QStringLiteral("vzorek"));
    QStringList expected;
    for (const Column& c : columns) {
        // AddTableField takes the scale before the length, so the cena row passes 2 and then 15.
        def->Columns.AddTableField(QLatin1String(c.name), c.kind, c.scale, c.length)->SetNotNull(c.notNull);
        expected << QLatin1String(c.readBack);
    }
    auto primary = std::make_unique<TZelIndexFields>();
    primary->IndexName = QStringLiteral("vzorek_pk");
    // The given name vzorek_pk is not what reads back; DescribeIndexes shows the primary key as
    // <pk>.
    primary->Options = zio_primary;
    primary->AddIndexField(QStringLiteral("ident"));
    def->IndexRows.AddIndex(std::move(primary));
    auto secondary = std::make_unique<TZelIndexFields>();
    // No Options are set, so it reads back as 0, and the name comes back upper-cased as
    // VZOREK_TYP.
    secondary->IndexName = QStringLiteral("vzorek_typ");
    secondary->AddIndexField(QStringLiteral("ident"));
    secondary->AddIndexField(QStringLiteral("typobj"));
    def->IndexRows.AddIndex(std::move(secondary));
    // The indexes come after the table, since they are built on its columns.
    def->CreateTable();
    def->CreateIndexes();

    auto read = Read(QStringLiteral("vzorek"));
    // The table name reads back as it was asked for, in lower case, though index names come back
    // upper-cased.
    EXPECT_EQ(read->TableName, QStringLiteral("vzorek"));
    EXPECT_EQ(Describe(read->Columns), expected);
    EXPECT_EQ(DescribeIndexes(read->IndexRows),
              (QStringList{QStringLiteral("<pk> 3 ident"), QStringLiteral("VZOREK_TYP 0 ident, typobj")}));
    // ASSERT stops the test here, so the next line never dereferences a null primary index.
    ASSERT_NE(read->IndexRows.FindPrimaryIndex(), nullptr);
    EXPECT_EQ(read->IndexRows.FindPrimaryIndex()->TableName, QStringLiteral("vzorek"));

    // The definition read back builds the same table again, through a copy of its columns.
    auto copy = Definition(QStringLiteral("kopie"));
    copy->Columns.Assign(read->Columns);
    copy->IndexRows.Assign(read->IndexRows);
    // Index 1 is the secondary one, since the primary comes first; it is renamed because index
    // names are unique within a database and vzorek_typ already exists.
    copy->IndexRows.GetIndex(1)->IndexName = QStringLiteral("kopie_typ");
    copy->CreateTable();
    copy->CreateIndexes();
    auto again = Read(QStringLiteral("kopie"));
    EXPECT_EQ(Describe(again->Columns), expected);
    EXPECT_EQ(DescribeIndexes(again->IndexRows),
              (QStringList{QStringLiteral("<pk> 3 ident"), QStringLiteral("KOPIE_TYP 0 ident, typobj")}));

    // Values of every kind go in and come out through the model.
    TZelFields row;
    // ident gets no value: the key comes from the table's generator, and LastId reports it, 1 for
    // the first row.
    row.AddField(QStringLiteral("ident"), zft_autoinc);
    row.AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("Žluťoučký kůň"));
    row.AddField(QStringLiteral("pocet"), zft_integer, QStringLiteral("7"));
    // The datetime text is day.month.year and the float text uses a decimal comma; the count below
    // matches the same value as 12.5 in SQL.
    row.AddField(QStringLiteral("zmena"), zft_datetime)->SetText(QStringLiteral("5.1.2024 10:30:00"));
    row.AddField(QStringLiteral("cena"), zft_float, QStringLiteral("12,5"));
    row.AddField(QStringLiteral("poznamka"), zft_memo, QStringLiteral("dlouhý text"));
    row.AddField(QStringLiteral("poradi"), zft_smallint, QStringLiteral("2"));
    m_model->Insert(row, QStringLiteral("vzorek"));
    EXPECT_EQ(m_model->LastId, 1);
    // It is counted from a second connection, so the insert must be committed by the time Insert
    // returns.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM vzorek WHERE nazev = 'Žluťoučký kůň' AND cena = 12.5")), 1);
}

TEST_F(IbTableDefs, GeneratorAndProcedureComeAndGoWithTheTable)
{
    // One autoinc column makes CreateTable also create GEN_ZAZNAM and SERIAL_ZAZNAM, which the
    // counts below look up.
    auto def = Definition(QStringLiteral("zaznam"));
    def->Columns.AddTableField(QStringLiteral("ident"), zft_autoinc, 0, 0)->SetNotNull(true);
    def->Columns.AddTableField(QStringLiteral("text"), zft_memo, 0, 0);
    def->CreateTable();

    // The system tables hold the names upper-cased: GEN_ZAZNAM and SERIAL_ZAZNAM for table zaznam.
    const QString generators = QStringLiteral("SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'GEN_ZAZNAM'");
    const QString procedures = QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'SERIAL_ZAZNAM'");
    EXPECT_EQ(Count(generators), 1);
    EXPECT_EQ(Count(procedures), 1);
    // The procedure hands out the generator's values; the model's keys come from the same one.
    EXPECT_EQ(Count(QStringLiteral("SELECT ID_ZAZNAM FROM SERIAL_ZAZNAM")), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT ID_ZAZNAM FROM SERIAL_ZAZNAM")), 2);
    // After the procedure handed out 1 and 2, NextId gives 3, so it draws on the same generator.
    EXPECT_EQ(m_model->NextId(QStringLiteral("zaznam")), 3);

    // Isql reopens the fixture's model, which is why def->Model is set again below.
    const QString listed = Isql("SHOW GENERATORS;\nSHOW PROCEDURES;\n");
    EXPECT_TRUE(listed.contains(QStringLiteral("GEN_ZAZNAM"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("SERIAL_ZAZNAM"))) << listed.toStdString();

    // def was made against the model Isql released, so it is pointed at the reopened one before
    // DropTable uses it.
    def->Model = m_model.get();
    def->DropTable();
    // The drop takes the generator and the procedure along with the table.
    EXPECT_EQ(Count(generators), 0);
    EXPECT_EQ(Count(procedures), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ZAZNAM'")), 0);
    const QString after = Isql("SHOW GENERATORS;\nSHOW PROCEDURES;\n");
    EXPECT_FALSE(after.contains(QStringLiteral("GEN_ZAZNAM"))) << after.toStdString();
    EXPECT_FALSE(after.contains(QStringLiteral("SERIAL_ZAZNAM"))) << after.toStdString();

    // Dropping what is no longer there fails with the statement and the engine's message.
    def->Model = m_model.get();
    const QString again = MessageOf([&] { def->DropTable(); });
    // The message starts with the failing statement and CRLF, followed by the engine's text.
    EXPECT_TRUE(again.startsWith(QStringLiteral("DROP TABLE zaznam\r\n"))) << again.toStdString();
}

TEST_F(IbTableDefs, AMissingProcedureDoesNotStopTheDrop)
{
    // The table has a generator but no SERIAL procedure.
    m_model->ExecScriptText(QStringLiteral("CREATE TABLE stary (ident INTEGER NOT NULL);\nCREATE GENERATOR GEN_STARY;\n"));
    auto def = Definition(QStringLiteral("stary"));
    // The definition has no columns, because dropping needs only the name; the missing procedure
    // does not stop the generator and the table from going.
    def->DropTable();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'GEN_STARY'")), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'STARY'")), 0);
}

TEST_F(IbTableDefs, StructureOfATableWrittenInSql)
{
    // The domain's NOT NULL carries over to typobj, which reads back NN though its own column
    // definition does not say it.
    m_model->ExecScriptText(QStringLiteral(
        "CREATE DOMAIN povinny AS INTEGER NOT NULL;\n"
        "CREATE TABLE rucni (ident INTEGER, typobj povinny, velky BIGINT, cas TIME, kurz DOUBLE PRECISION,\n"
        "  presne NUMERIC(18,4), castka DECIMAL(9,2), ano BOOLEAN, jmeno VARCHAR(30), znak CHAR(1),\n"
        "  PRIMARY KEY (ident));\n"
        "CREATE UNIQUE DESCENDING INDEX rucni_klic ON rucni (ident, typobj);\n"
        "CREATE INDEX rucni_jmeno ON rucni (jmeno);\n"
        "ALTER INDEX rucni_jmeno INACTIVE;\n"
        "CREATE INDEX rucni_velka ON rucni COMPUTED BY (UPPER(jmeno));\n"));
    // It is asked for by the upper-case name the engine stores. The expected lists show BOOLEAN
    // reading back as string 1, DOUBLE PRECISION as float 0 0, and NUMERIC/DECIMAL as float with
    // precision and scale; the COMPUTED BY index has no column text, hence the trailing blank in
    // "RUCNI_VELKA 16 ".
    auto read = Read(QStringLiteral("RUCNI"));
    // BIGINT and TIME columns have no kind in a definition and are left out.
    EXPECT_EQ(Describe(read->Columns),
              (QStringList{QStringLiteral("ident integer 0 0 NN"), QStringLiteral("typobj integer 0 0 NN"),
                           QStringLiteral("kurz float 0 0 null"), QStringLiteral("presne float 18 4 null"),
                           QStringLiteral("castka float 9 2 null"), QStringLiteral("ano string 1 0 null"),
                           QStringLiteral("jmeno string 30 0 null"), QStringLiteral("znak string 1 0 null")}));
    // The primary index first, then the others by name.
    EXPECT_EQ(DescribeIndexes(read->IndexRows),
              (QStringList{QStringLiteral("<pk> 3 ident"), QStringLiteral("RUCNI_JMENO 32 jmeno"),
                           QStringLiteral("RUCNI_KLIC 6 ident, typobj"), QStringLiteral("RUCNI_VELKA 16 ")}));
}

TEST_F(IbTableDefs, ATableReadFromADatabaseIsMadeAgainInAnother)
{
    // FLOAT, DOUBLE PRECISION, an array and a computed column sit in one table written by hand.
    m_model->ExecScriptText(QStringLiteral(
        "CREATE TABLE cizi (ident INTEGER NOT NULL, podil FLOAT, kurz DOUBLE PRECISION, mesice INTEGER[12],\n"
        "  cena NUMERIC(15,2), dvojnasobek COMPUTED BY (cena * 2), nazev VARCHAR(20), PRIMARY KEY (ident));\n"));
    auto read = Read(QStringLiteral("cizi"));
    // The array and the computed column are no columns a definition holds.
    const QStringList expected{QStringLiteral("ident integer 0 0 NN"), QStringLiteral("podil float 0 0 null"),
                               QStringLiteral("kurz float 0 0 null"), QStringLiteral("cena float 15 2 null"),
                               QStringLiteral("nazev string 20 0 null")};
    // FLOAT and DOUBLE PRECISION both read back as float 0 0.
    EXPECT_EQ(Describe(read->Columns), expected);

    // A second database, not made from the schema template, with its own model.
    fbtest::TestDatabase other;
    auto target = OpenModel(QStringLiteral("NATIVE-INTERBASE"), other.path(), QString(), QString());
    auto copy = CreateModelTableProperties(*target);
    copy->SetTableName(QStringLiteral("cizi"));
    copy->Columns.Assign(read->Columns);
    copy->IndexRows.Assign(read->IndexRows);
    // MessageOf gives an empty text when CreateTable throws nothing.
    EXPECT_EQ(MessageOf([&] { copy->CreateTable(); }), QString());
    auto again = CreateModelTableProperties(*target);
    target->GetTableStructure(QStringLiteral("cizi"), *again);
    EXPECT_EQ(Describe(again->Columns), expected);
    // The floating-point columns hold what they held: a double, not a NUMERIC(0, 0).
    TZelFields row;
    row.AddField(QStringLiteral("ident"), zft_integer, QStringLiteral("1"));
    // The value is written with a decimal comma and must read back unchanged; a NUMERIC with scale
    // 0 would not keep the fraction.
    row.AddField(QStringLiteral("kurz"), zft_float, QStringLiteral("25,125"));
    target->Insert(row, QStringLiteral("cizi"));
    TZelSelector s(target.get());
    s.SQL << QStringLiteral("SELECT kurz FROM cizi");
    s.Execute();
    EXPECT_EQ(s.Rows.GetRow(0)->GetField(0)->GetText(), QStringLiteral("25,125"));
}

TEST_F(IbTableDefs, UnknownTablesAndBadNamesFail)
{
    // A column is added first, so the check after the failure can show that the columns were
    // cleared.
    auto p = CreateModelTableProperties(*m_model);
    p->Columns.AddTableField(QStringLiteral("stare"), zft_integer, 0, 0);
    EXPECT_EQ(MessageOf([&] { m_model->GetTableStructure(QStringLiteral("neni"), *p); }),
              QStringLiteral("The table neni does not exist in the database"));
    EXPECT_EQ(p->Columns.Count(), 0); // cleared before the failure
    // A name carrying SQL text is refused with AbortError.
    EXPECT_THROW(m_model->GetTableStructure(QStringLiteral("rdb$relations where 1=1"), *p), AbortError);

    auto bad = Definition(QStringLiteral("spatna tabulka"));
    bad->Columns.AddTableField(QStringLiteral("a"), zft_integer, 0, 0);
    // A name with a blank fails, and the count afterwards shows that no table was left behind.
    EXPECT_THROW(bad->CreateTable(), AbortError);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING WITH 'SPATNA'")), 0);
}
