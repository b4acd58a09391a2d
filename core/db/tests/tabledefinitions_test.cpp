// Table definitions and their DDL as text: column templates of every dialect, the create, index
// and drop scripts, the order the scripts reach a model in, refused names, copying definitions and
// the file dialects' field definitions. Real Firebird runs these scripts in the back-end's tests.
#include "testing/failures.h"
#include "db/tests/memorymodel.h"
#include "qstringprint.h"
#include "db/tabledefinitions.h"
#include "db/connectiontypes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace beacon;
using coretest::MessageOf;
using beacon::test::MemoryModel;

namespace {

// Creates a table definition by its class name. With no model the dialect is used only as a text
// builder, as the script tests below do.
std::unique_ptr<TZelTableProperties> Dialect(const char* className, TZelDBModel* model = nullptr)
{
    return CreateTableProperties(QLatin1String(className), model);
}

// Reaches the script builders of the generic SQL dialect. A dynamic_cast on a reference throws
// std::bad_cast, failing the test, if the object does not derive from TZelDefaultProperties.
TZelDefaultProperties& Sql(std::unique_ptr<TZelTableProperties>& p)
{
    return dynamic_cast<TZelDefaultProperties&>(*p);
}

// kontakt: ident (key), nazev CHAR(60) not null, cena NUMERIC(15, 2); primary index on ident and
// an index over ident and typobj.
void FillKontakt(TZelTableProperties& p, bool withPrimary)
{
    p.SetTableName(QStringLiteral("kontakt"));
    // AddTableField takes the scale before the length, so zft_float with 2, 15 renders NUMERIC(15,
    // 2) in the generic templates.
    p.Columns.AddTableField(QStringLiteral("ident"), zft_autoinc, 0, 0)->SetNotNull(true);
    p.Columns.AddTableField(QStringLiteral("nazev"), zft_string, 0, 60)->SetNotNull(true);
    p.Columns.AddTableField(QStringLiteral("cena"), zft_float, 2, 15);
    if (withPrimary) {
        auto primary = std::make_unique<TZelIndexFields>();
        primary->IndexName = QStringLiteral("pk_kontakt");
        // Both option flags are set together. IndexesAndTheirCopies checks that a copy keeps this
        // exact combined value.
        primary->Options = zio_primary | zio_unique;
        primary->AddIndexField(QStringLiteral("ident"));
        p.IndexRows.AddIndex(std::move(primary));
    }
    // Added after the primary index, so the tests reach it as GetIndex(1). Its second column,
    // typobj, is not a column of this table, and the index text uses the names as given.
    auto index = std::make_unique<TZelIndexFields>();
    index->IndexName = QStringLiteral("kontakt_typ");
    index->AddIndexField(QStringLiteral("ident"));
    index->AddIndexField(QStringLiteral("typobj"));
    p.IndexRows.AddIndex(std::move(index));
}

// One column handed to a dialect, and the text it must render to.
struct ColumnCase
{
    const char* connectionType; // the model's type; decides the class and, for ADO, the variant
    int kind;
    // The length comes before the scale here. The test passes the two to AddTableField in its
    // scale-first order.
    int length;
    int scale;
    bool notNull;
    // Empty where the dialect has no template for the kind.
    const char* ddl;
};

// A value-parameterised fixture: every ColumnCase listed in the instantiation below runs as its
// own test.
class ColumnDDL : public ::testing::TestWithParam<ColumnCase>
{
};

// CreateModelTableProperties picks the dialect from model.ConnectionType. The column takes the
// dialect's template for its kind and reports the caption "Table". In every row the rendered name
// is lower case. For BDE with zft_string, length 60 and not null, the result is "sloupec CHAR(60)
// NOT NULL"; nullable, it is "sloupec CHAR(60) " with the blank left before the empty %NULL%.
TEST_P(ColumnDDL, RendersTheDialectTemplate)
{
    const ColumnCase& c = GetParam();
    MemoryModel model;
    model.ConnectionType = QLatin1String(c.connectionType);
    auto p = CreateModelTableProperties(model);
    TZelTableField* column = p->Columns.AddTableField(QStringLiteral("Sloupec"), c.kind, c.scale, c.length);
    column->SetNotNull(c.notNull);
    EXPECT_EQ(column->GetDisplayText(), QString::fromUtf8(c.ddl));
    EXPECT_EQ(column->TypeTemplate, p->TypeTemplate(c.kind));
    EXPECT_EQ(column->KindCaption(), QStringLiteral("Table"));
}

// Kinds a dialect has no template for render to the empty text, as ADO's smallint and boolean rows
// do. The NATIVE-DBF and NATIVE-XML rows render "Not Suported SQL commands" for some kinds and the
// empty text for others.
INSTANTIATE_TEST_SUITE_P(
    Dialects, ColumnDDL,
    ::testing::Values(
        // The generic SQL templates: a not-null column ends with NOT NULL, a nullable one with the
        // blank before the empty placeholder.
        ColumnCase{"BDE", zft_string, 60, 0, true, "sloupec CHAR(60) NOT NULL"},
        ColumnCase{"BDE", zft_string, 60, 0, false, "sloupec CHAR(60) "},
        ColumnCase{"ADO", zft_float, 15, 2, false, "sloupec NUMERIC(15, 2) "},
        ColumnCase{"ADO", zft_memo, 0, 0, false, "sloupec BLOB(1, 1) "},
        ColumnCase{"ADO", zft_stream, 0, 0, false, "sloupec BLOB(1, 2) "},
        ColumnCase{"ADO", zft_datetime, 0, 0, true, "sloupec DATETIME NOT NULL"},
        ColumnCase{"ADO", zft_autoinc, 0, 0, true, "sloupec INTEGER NOT NULL"},
        ColumnCase{"ADO", zft_date, 0, 0, false, "sloupec DATE "},
        ColumnCase{"ADO", zft_smallint, 0, 0, false, ""},
        ColumnCase{"ADO", zft_boolean, 0, 0, false, ""},
        // SQL Server and Access: types those engines have.
        ColumnCase{"ADO-MSSQL", zft_memo, 0, 0, false, "sloupec VARCHAR(MAX) "},
        ColumnCase{"ADO-MSSQL", zft_stream, 0, 0, false, "sloupec VARBINARY(MAX) "},
        ColumnCase{"ADO-MSSQL", zft_autoinc, 0, 0, true, "sloupec INT IDENTITY(1,1) NOT NULL"},
        ColumnCase{"ADO-MSSQL", zft_string, 20, 0, false, "sloupec CHAR(20) "},
        ColumnCase{"ADO-MSACCESS", zft_memo, 0, 0, false, "sloupec MEMO "},
        ColumnCase{"ADO-MSACCESS", zft_stream, 0, 0, false, "sloupec LONGBINARY "},
        ColumnCase{"ADO-MSACCESS", zft_autoinc, 0, 0, true, "sloupec COUNTER NOT NULL"},
        // Paradox.
        ColumnCase{"BDE-PDX", zft_float, 15, 2, false, "sloupec DECIMAL(15, 2) "},
        ColumnCase{"BDE-PDX", zft_autoinc, 0, 0, true, "sloupec AUTOINC NOT NULL"},
        ColumnCase{"BDE-PDX", zft_memo, 0, 0, false, "sloupec BLOB(1, 1) "},
        // Firebird: the forms Firebird 3 accepts.
        ColumnCase{"NATIVE-INTERBASE", zft_datetime, 0, 0, false, "sloupec TIMESTAMP "},
        ColumnCase{"NATIVE-INTERBASE", zft_memo, 0, 0, false, "sloupec BLOB SUB_TYPE 1 "},
        ColumnCase{"NATIVE-INTERBASE", zft_stream, 0, 0, true, "sloupec BLOB SUB_TYPE 0 NOT NULL"},
        ColumnCase{"NATIVE-INTERBASE", zft_smallint, 0, 0, false, "sloupec INTEGER "},
        ColumnCase{"NATIVE-INTERBASE", zft_boolean, 0, 0, true, "sloupec INTEGER NOT NULL"},
        ColumnCase{"NATIVE-INTERBASE", zft_float, 15, 2, true, "sloupec NUMERIC(15, 2) NOT NULL"},
        // File back-ends: no SQL.
        ColumnCase{"NATIVE-DBF", zft_string, 10, 0, false, "Not Suported SQL commands"},
        ColumnCase{"NATIVE-DBF", zft_datetime, 0, 0, false, ""},
        ColumnCase{"NATIVE-XML", zft_stream, 0, 0, false, "Not Suported SQL commands"},
        ColumnCase{"NATIVE-XML", zft_boolean, 0, 0, false, ""}));

// Each column line ends with a comma. With a primary key, a last line "PRIMARY KEY (ident));"
// closes the statement; without one, the last column line itself ends with ");". The autoinc
// column renders as INTEGER in the generic dialect and as AUTOINC in TZelParadoxProperties. A
// nullable column keeps the blank before its comma.
TEST(TableScripts, CreateTableWithAndWithoutPrimaryKey)
{
    auto p = Dialect("TZelDefaultProperties");
    FillKontakt(*p, true);
    EXPECT_EQ(Sql(p).CreateTableScript(), (QStringList{QStringLiteral("CREATE TABLE kontakt ("),
                                                       QStringLiteral("ident INTEGER NOT NULL,"),
                                                       QStringLiteral("nazev CHAR(60) NOT NULL,"),
                                                       QStringLiteral("cena NUMERIC(15, 2) ,"),
                                                       QStringLiteral("PRIMARY KEY (ident));")}));

    auto q = Dialect("TZelParadoxProperties");
    FillKontakt(*q, false);
    EXPECT_EQ(Sql(q).CreateTableScript(), (QStringList{QStringLiteral("CREATE TABLE kontakt ("),
                                                       QStringLiteral("ident AUTOINC NOT NULL,"),
                                                       QStringLiteral("nazev CHAR(60) NOT NULL,"),
                                                       QStringLiteral("cena DECIMAL(15, 2) );")}));
}

// IndexDDL ends with ";" while DropIndexScript does not. The generator and procedure names take
// the table name in upper case: kontakt gives GEN_KONTAKT, SERIAL_KONTAKT and ID_KONTAKT.
TEST(TableScripts, IndexAndDropLines)
{
    auto p = Dialect("TZelInterbaseProperties");
    FillKontakt(*p, true);
    auto& sql = Sql(p);
    EXPECT_EQ(sql.IndexDDL(*p->IndexRows.GetIndex(1)), QStringLiteral("CREATE INDEX kontakt_typ ON kontakt(ident, typobj);"));
    EXPECT_EQ(sql.DropIndexScript(*p->IndexRows.GetIndex(1)), QStringLiteral("DROP INDEX kontakt_typ"));
    EXPECT_EQ(sql.DropTableScript(), QStringList{QStringLiteral("DROP TABLE kontakt")});
    auto& ib = dynamic_cast<TZelInterbaseProperties&>(*p);
    EXPECT_EQ(ib.GeneratorScript(), QStringList{QStringLiteral("CREATE GENERATOR GEN_KONTAKT")});
    EXPECT_EQ(ib.SerialProcedureScript(),
              (QStringList{QStringLiteral("CREATE PROCEDURE SERIAL_KONTAKT  RETURNS ("), QStringLiteral("  ID_KONTAKT INTEGER"),
                           QStringLiteral(") AS"),
                           QStringLiteral("begin id_KONTAKT = gen_id(GEN_KONTAKT,1); suspend; end")}));
    EXPECT_EQ(ib.DropSerialProcedureScript(), QStringList{QStringLiteral("DROP PROCEDURE SERIAL_KONTAKT")});
    EXPECT_EQ(ib.DropGeneratorScript(), QStringList{QStringLiteral("DROP GENERATOR GEN_KONTAKT")});
}

// The statements as the model receives them from the script runner.
TEST(TableScripts, StatementsReachTheModelInOrder)
{
    MemoryModel model;
    model.ConnectionType = QStringLiteral("NATIVE-INTERBASE");
    auto p = CreateModelTableProperties(model);
    FillKontakt(*p, true);
    // CreateTable sends three statements: the table, the generator, then the serial procedure.
    // CreateIndexes sends only the secondary index, since the primary key is already part of
    // CREATE TABLE. DropTable works in reverse: table, procedure, generator.
    p->CreateTable();
    p->CreateIndexes();
    p->DropTable();
    // Unlike the script texts above, the received statements lose their trailing ";". The
    // procedure line "  ID_KONTAKT INTEGER" also arrives without its leading blanks.
    const std::vector<QStringList> expected = {
        {QStringLiteral("CREATE TABLE kontakt ("), QStringLiteral("ident INTEGER NOT NULL,"),
         QStringLiteral("nazev CHAR(60) NOT NULL,"), QStringLiteral("cena NUMERIC(15, 2) ,"),
         QStringLiteral("PRIMARY KEY (ident))")},
        {QStringLiteral("CREATE GENERATOR GEN_KONTAKT")},
        {QStringLiteral("CREATE PROCEDURE SERIAL_KONTAKT  RETURNS ("), QStringLiteral("ID_KONTAKT INTEGER"),
         QStringLiteral(") AS"), QStringLiteral("begin id_KONTAKT = gen_id(GEN_KONTAKT,1); suspend; end")},
        {QStringLiteral("CREATE INDEX kontakt_typ ON kontakt(ident, typobj)")},
        {QStringLiteral("DROP TABLE kontakt")},
        {QStringLiteral("DROP PROCEDURE SERIAL_KONTAKT")},
        {QStringLiteral("DROP GENERATOR GEN_KONTAKT")},
    };
    EXPECT_EQ(model.executedSQL, expected);
}

// Each case makes one drop statement fail. A failing table drop stops everything and reports. A
// failing procedure drop is passed over: no error, and the table and generator drops both arrive.
// A failing generator drop reports after the table and procedure drops arrived. A reported message
// ends with CR LF and the driver's text.
TEST(TableScripts, FailuresOfTheDropSteps)
{
    struct Case
    {
        int failAt; // statement number: 0 table, 1 procedure, 2 generator
        bool dropFails;
        // A failing ExecSQL throws before it records, so the failed statement is not counted here.
        size_t executed;
    };
    for (const Case c : {Case{0, true, 0}, Case{1, false, 2}, Case{2, true, 2}}) {
        SCOPED_TRACE(c.failAt);
        MemoryModel model;
        model.ConnectionType = QStringLiteral("NATIVE-INTERBASE");
        model.failAt = c.failAt;
        auto p = CreateModelTableProperties(model);
        FillKontakt(*p, true);
        // MessageOf yields the text of the error the lambda throws. The text is empty when the
        // lambda throws none, which is what dropFails is compared against.
        const QString message = MessageOf([&] { p->DropTable(); });
        EXPECT_EQ(!message.isEmpty(), c.dropFails) << message.toStdString();
        if (c.dropFails) {
            EXPECT_TRUE(message.endsWith(QStringLiteral("\r\ndriver failure"))) << message.toStdString();
        }
        EXPECT_EQ(model.executedSQL.size(), c.executed);
    }
}

// With one column and no index at all, CreateIndexes sends nothing.
TEST(TableScripts, NoIndexScriptWithoutSecondaryIndexes)
{
    MemoryModel model;
    model.ConnectionType = QStringLiteral("ADO");
    auto p = CreateModelTableProperties(model);
    p->SetTableName(QStringLiteral("t"));
    p->Columns.AddTableField(QStringLiteral("a"), zft_integer, 0, 0);
    p->CreateIndexes();
    EXPECT_TRUE(model.executedSQL.empty());
}

// Every name that goes into DDL is a plain identifier; nothing runs when one is not.
TEST(TableScripts, NamesThatAreNotIdentifiersAreRefused)
{
    // what labels the trace. spoil breaks one name in an otherwise valid kontakt definition. act
    // runs the script that uses that name.
    struct Case
    {
        const char* what;
        std::function<void(TZelTableProperties&)> spoil;
        std::function<void(TZelTableProperties&)> act;
    };
    const auto create = [](TZelTableProperties& p) { p.CreateTable(); };
    const auto indexes = [](TZelTableProperties& p) { p.CreateIndexes(); };
    const auto drop = [](TZelTableProperties& p) { p.DropTable(); };
    // The bad names cover a semicolon with a second statement, a blank, a leading digit, a comma
    // list, double quotes, a parenthesis with dashes, a hyphen, an empty index column and an empty
    // table name.
    const std::vector<Case> cases = {
        {"table", [](TZelTableProperties& p) { p.SetTableName(QStringLiteral("kontakt; DROP TABLE usride")); }, create},
        {"table on drop", [](TZelTableProperties& p) { p.SetTableName(QStringLiteral("a b")); }, drop},
        {"table of index", [](TZelTableProperties& p) { p.SetTableName(QStringLiteral("1kontakt")); }, indexes},
        {"column",
         [](TZelTableProperties& p) { p.Columns.AddTableField(QStringLiteral("x INTEGER, y"), zft_integer, 0, 0); },
         create},
        {"column with quote", [](TZelTableProperties& p) { p.Columns.AddTableField(QStringLiteral("\"x\""), zft_integer, 0, 0); },
         create},
        {"primary key column",
         [](TZelTableProperties& p) { p.IndexRows.FindPrimaryIndex()->AddIndexField(QStringLiteral("a)--")); }, create},
        {"index name", [](TZelTableProperties& p) { p.IndexRows.GetIndex(1)->IndexName = QStringLiteral("ix-1"); }, indexes},
        {"index column", [](TZelTableProperties& p) { p.IndexRows.GetIndex(1)->AddIndexField(QStringLiteral("")); }, indexes},
        {"empty table", [](TZelTableProperties& p) { p.SetTableName(QString()); }, create},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryModel model;
        model.ConnectionType = QStringLiteral("NATIVE-INTERBASE");
        auto p = CreateModelTableProperties(model);
        FillKontakt(*p, true);
        c.spoil(*p);
        EXPECT_THROW(c.act(*p), AbortError);
        // Names are checked before anything is sent, so a refused name leaves executedSQL empty
        // for all three scripts.
        EXPECT_TRUE(model.executedSQL.empty());
    }
    // The file dialects build paths from the table name.
    MemoryModel files;
    files.ConnectionType = QStringLiteral("NATIVE-XML");
    files.Directory = QStringLiteral("/tmp");
    auto x = CreateModelTableProperties(files);
    x->SetTableName(QStringLiteral("../etc/passwd"));
    EXPECT_THROW(x->DropTable(), AbortError);
}

// Column a alone would render, but b is zft_boolean, which has no ADO template. CreateTable throws
// with the column, table and kind named, and sends nothing, not even a partial CREATE TABLE.
TEST(TableScripts, ColumnOfAKindTheDialectCannotCreateIsRefused)
{
    MemoryModel model;
    model.ConnectionType = QStringLiteral("ADO");
    auto p = CreateModelTableProperties(model);
    p->SetTableName(QStringLiteral("t"));
    p->Columns.AddTableField(QStringLiteral("a"), zft_integer, 0, 0);
    p->Columns.AddTableField(QStringLiteral("b"), zft_boolean, 0, 0);
    EXPECT_EQ(MessageOf([&] { p->CreateTable(); }),
              QStringLiteral("The column b of the table t has the kind zft_boolean, which this database cannot create"));
    EXPECT_TRUE(model.executedSQL.empty());
}

// Columns keep the order they were added in, so GetField(1) is ident, the second added. Assign
// into TZelParadoxProperties copies name, kind, length, scale and not-null, then renders with the
// target's templates. ident shows "AUTOINC " without NOT NULL because not-null was never set on it
// here.
TEST(TableDefinition, ColumnsKeepTableOrderAndCopyWhole)
{
    auto p = Dialect("TZelInterbaseProperties");
    p->Columns.AddTableField(QStringLiteral("nazev"), zft_string, 0, 60)->SetNotNull(true);
    p->Columns.AddTableField(QStringLiteral("ident"), zft_autoinc, 0, 0);
    p->Columns.AddTableField(QStringLiteral("cena"), zft_float, 2, 15);
    // ASSERT_EQ ends the test on a wrong count, so GetField(1) and the loop below never reach past
    // the end.
    ASSERT_EQ(p->Columns.Count(), 3);
    EXPECT_EQ(p->Columns.GetField(1)->Name(), QStringLiteral("ident"));
    EXPECT_EQ(p->Columns.GetField(1)->Kind(), zft_autoinc);

    // Into another dialect: the columns render with the new dialect's templates.
    auto q = Dialect("TZelParadoxProperties");
    q->Columns.Assign(p->Columns);
    ASSERT_EQ(q->Columns.Count(), 3);
    const QStringList names{QStringLiteral("nazev"), QStringLiteral("ident"), QStringLiteral("cena")};
    const QStringList ddl{QStringLiteral("nazev CHAR(60) NOT NULL"), QStringLiteral("ident AUTOINC "),
                          QStringLiteral("cena DECIMAL(15, 2) ")};
    for (int i = 0; i < 3; ++i) {
        const TZelTableField* src = p->Columns.GetColumn(i);
        const TZelTableField* copy = q->Columns.GetColumn(i);
        EXPECT_EQ(copy->Name(), names[i]);
        EXPECT_EQ(copy->Kind(), src->Kind());
        EXPECT_EQ(copy->Length, src->Length);
        EXPECT_EQ(copy->Scale, src->Scale);
        EXPECT_EQ(copy->NotNull(), src->NotNull());
        EXPECT_EQ(copy->NullText(), src->NullText());
        EXPECT_EQ(copy->GetDisplayText(), ddl[i]);
    }

    // A column that belongs to no dialect renders its own template.
    TZelTableField loose(QStringLiteral("x"), true, 0, 5, zft_string);
    // %LENGTH% takes the length, and %NULL% renders "NOT NULL" while the column is not-null. Once
    // not-null is cleared, NullText is empty.
    loose.TypeTemplate = QStringLiteral("%FIELDNAME% VARCHAR(%LENGTH%) %NULL%");
    EXPECT_EQ(loose.GetDisplayText(), QStringLiteral("x VARCHAR(5) NOT NULL"));
    loose.SetNotNull(false);
    EXPECT_EQ(loose.NullText(), QString());
}

// FindPrimaryIndex returns nullptr until an index with the primary option exists. ColumnsText
// joins the names with ", ". Index fields carry the kind zft_index. Assign into a free-standing
// TZelIndexRows copies both indexes with their names, options and columns.
TEST(TableDefinition, IndexesAndTheirCopies)
{
    auto p = Dialect("TZelDefaultProperties");
    EXPECT_EQ(p->IndexRows.FindPrimaryIndex(), nullptr);
    FillKontakt(*p, true);
    const TZelIndexFields* primary = p->IndexRows.FindPrimaryIndex();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->IndexName, QStringLiteral("pk_kontakt"));
    EXPECT_EQ(p->IndexRows.GetIndex(1)->ColumnsText(), QStringLiteral("ident, typobj"));
    EXPECT_EQ(p->IndexRows.GetIndex(1)->GetField(1)->Kind(), zft_index);

    TZelIndexRows copy;
    copy.Assign(p->IndexRows);
    ASSERT_EQ(copy.Count(), 2);
    ASSERT_NE(copy.FindPrimaryIndex(), nullptr);
    EXPECT_EQ(copy.FindPrimaryIndex()->Options, zio_primary | zio_unique);
    EXPECT_EQ(copy.GetIndex(1)->IndexName, QStringLiteral("kontakt_typ"));
    EXPECT_EQ(copy.GetIndex(1)->ColumnsText(), QStringLiteral("ident, typobj"));
}

// Semicolons, commas, plus signs and blanks all separate names. Each name is trimmed and
// lower-cased, so " Col1+COL_2 " gives col1 and col_2. Empty text gives an empty list.
TEST(TableDefinition, IndexColumnTextsSplitIntoLowerCaseNames)
{
    const std::vector<std::pair<const char*, QStringList>> cases = {
        {"IDENT;TYPOBJ", {QStringLiteral("ident"), QStringLiteral("typobj")}},
        {"ident, typobj", {QStringLiteral("ident"), QStringLiteral("typobj")}},
        {" Col1+COL_2 ", {QStringLiteral("col1"), QStringLiteral("col_2")}},
        {"datum", {QStringLiteral("datum")}},
        {"", {}},
    };
    for (const auto& [text, names] : cases)
        EXPECT_EQ(SplitIndexColumns(QLatin1String(text)), names) << text;
}

TEST(TableDefinition, EveryRegisteredConnectionTypeHasItsDialect)
{
    // Each registered connection type must yield a dialect bound to the model, with 10 type
    // templates running from "string" at 0 to "stream" at 9. Its column and index lists must point
    // back to it.
    for (const TZelModelCaption& row : ModelCaptions()) {
        SCOPED_TRACE(row.Name.toStdString());
        MemoryModel model;
        model.ConnectionType = row.Name;
        // Checked before CreateModelTableProperties, so that class is never requested here.
        if (row.PropertiesClass == QLatin1String("TZelTXTProperties"))
            continue; // the text-table back-end registers its own dialect with its library
        auto p = CreateModelTableProperties(model);
        EXPECT_EQ(p->Model, &model);
        EXPECT_EQ(p->TypeTemplates.Count(), 10);
        EXPECT_EQ(p->TypeTemplates.GetField(0)->Name(), QStringLiteral("string"));
        EXPECT_EQ(p->TypeTemplates.GetField(9)->Name(), QStringLiteral("stream"));
        EXPECT_EQ(p->Columns.Properties, p.get());
        EXPECT_EQ(p->IndexRows.Properties, p.get());
    }
    // An unknown class name is reported by name rather than returning nothing.
    EXPECT_EQ(MessageOf([] { CreateTableProperties(QStringLiteral("TZelNoSuchProperties"), nullptr); }),
              QStringLiteral("The table definition class TZelNoSuchProperties is not available in this build"));
}

// For the DBF dialect the name is lower-cased and the size is the column length, 9, except for
// date and datetime, which get 0. Only float carries a precision, taken from its scale, 2.
// zft_stream maps to Memo like zft_memo. Required follows not-null, which is true here for even
// kind numbers.
TEST(FileDialects, FieldDefinitionsByKind)
{
    struct Case
    {
        int kind;
        TZelFieldDefType type;
        int size;
        int precision;
    };
    const std::vector<Case> cases = {
        {zft_integer, TZelFieldDefType::Integer, 9, 0},   {zft_string, TZelFieldDefType::String, 9, 0},
        {zft_date, TZelFieldDefType::Date, 0, 0},         {zft_float, TZelFieldDefType::Float, 9, 2},
        {zft_autoinc, TZelFieldDefType::AutoInc, 9, 0},   {zft_memo, TZelFieldDefType::Memo, 9, 0},
        {zft_stream, TZelFieldDefType::Memo, 9, 0},       {zft_datetime, TZelFieldDefType::DateTime, 0, 0},
        {zft_boolean, TZelFieldDefType::Boolean, 9, 0},   {zft_smallint, TZelFieldDefType::SmallInt, 9, 0},
    };
    auto p = Dialect("TZelDBFProperties");
    auto& files = dynamic_cast<TZelFileTableProperties&>(*p);
    for (const Case& c : cases) {
        TZelTableField column(QStringLiteral("Pole"), c.kind % 2 == 0, 2, 9, c.kind);
        // AddFieldDef returns the definition and also appends it to FieldDefs, so the count below
        // equals the number of cases.
        const TZelFieldDef def = files.AddFieldDef(column);
        EXPECT_EQ(def.Name, QStringLiteral("pole"));
        EXPECT_EQ(def.DataType, c.type) << c.kind;
        EXPECT_EQ(def.Size, c.size) << c.kind;
        EXPECT_EQ(def.Precision, c.precision) << c.kind;
        EXPECT_EQ(def.Required, c.kind % 2 == 0) << c.kind;
    }
    EXPECT_EQ(files.FieldDefs.size(), cases.size());
}

// A model of a file back-end that writes what it is given into the file, so the test can see
// the dialect's hand-over.
class FileWritingModel : public MemoryModel, public TZelTableFileWriter
{
public:
    // When set, CreateTableFile fails with this text before touching the disk.
    QString failure;
    // Writes one line per field name, so the test can read back which names the dialect handed
    // over, in order.
    void CreateTableFile(const QString& fileName, const std::vector<TZelFieldDef>& defs) override
    {
        if (!failure.isEmpty())
            throw AbortError(failure);
        QFile file(fileName);
        // QFile's error text becomes the error message.
        if (!file.open(QIODevice::WriteOnly))
            throw AbortError(file.errorString());
        for (const TZelFieldDef& def : defs)
            file.write(def.Name.toUtf8() + '\n');
    }
};

// The NATIVE-XML dialect creates "<table>.xml" in model.Directory through the model's
// CreateTableFile, with the names in column order. DropTable deletes the file, and a second
// DropTable throws because there is nothing left to drop. NATIVE-DBF creates "adresa.dbf" but
// refuses DropTable and leaves the file in place.
TEST(FileDialects, CreateAndDropTableFiles)
{
    QTemporaryDir dir(qEnvironmentVariable("BEACON_TEST_TMP") + QStringLiteral("/ddl-files-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    FileWritingModel model;
    model.Directory = dir.path();

    model.ConnectionType = QStringLiteral("NATIVE-XML");
    auto xml = CreateModelTableProperties(model);
    xml->SetTableName(QStringLiteral("adresa"));
    xml->Columns.AddTableField(QStringLiteral("ident"), zft_autoinc, 0, 0);
    xml->Columns.AddTableField(QStringLiteral("ulice"), zft_string, 0, 40);
    xml->CreateTable();
    QFile written(dir.filePath(QStringLiteral("adresa.xml")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("ident\nulice\n"));
    written.close();
    xml->CreateIndexes(); // none on file tables
    xml->DropTable();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("adresa.xml"))));
    EXPECT_THROW(xml->DropTable(), AbortError); // nothing to drop is a failure, not a success

    model.ConnectionType = QStringLiteral("NATIVE-DBF");
    auto dbf = CreateModelTableProperties(model);
    dbf->SetTableName(QStringLiteral("adresa"));
    dbf->Columns.AddTableField(QStringLiteral("ulice"), zft_string, 0, 40);
    dbf->CreateTable();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("adresa.dbf"))));
    // The dBase dialect drops nothing, and says so rather than report a table gone that is there.
    EXPECT_EQ(MessageOf([&] { dbf->DropTable(); }), QStringLiteral("DropTable is not supported by NATIVE-DBF"));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("adresa.dbf"))));

    // The failure reaches CreateTable through the writer. The dialect puts "Can not create table!"
    // and CR LF in front of the writer's own message.
    model.failure = QStringLiteral("disk full");
    EXPECT_EQ(MessageOf([&] { dbf->CreateTable(); }), QStringLiteral("Can not create table!\r\ndisk full"));

    // A model that cannot write table files says so instead of pretending.
    MemoryModel plain;
    plain.ConnectionType = QStringLiteral("NATIVE-DBF");
    plain.Directory = dir.path();
    auto orphan = CreateModelTableProperties(plain);
    orphan->SetTableName(QStringLiteral("adresa2"));
    EXPECT_EQ(MessageOf([&] { orphan->CreateTable(); }),
              QStringLiteral("Can not create table!\r\nThe connection type NATIVE-DBF cannot create table files"));
}

} // namespace
