// The NATIVE-DBF connection type on real table files in a scratch folder: the registry and the
// folder, tables made through its dialect and read back, inserts and selects with their WHERE
// rules, updates and deletes by equality, values that do not fit, the background fetch, and
// python3-dbf as an independent reader of what the model wrote.
#include "db/dbase/dbasemodel.h"

#include "db/connectiontypes.h"
#include "db/tabledefinitions.h"
#include "testing/eventloop.h"
#include "testing/failures.h"
#include "testing/testcontext.h"
#include "qstringprint.h"
#include "testfiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace beacon;
using namespace beacon::testfiles;
using beacon::coretest::MessageOf;

namespace {

// Each test gets a new scratch folder and a model opened on it by its connection type, so no two
// tests share table files.
class DbfModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registration runs in every SetUp, and the model is then opened with the type name in
        // lower case.
        RegisterNativeDBF();
        m_dir = ScratchDir(QStringLiteral("dbfmodel"));
        m_model = OpenModel(QStringLiteral("native-dbf"), m_dir->path(), QString(), QString());
    }

    // A table made through the model's dialect: "name kind scale length" per column.
    void CreateTable(const QString& table, const std::vector<std::tuple<QString, int, int, int>>& columns)
    {
        // Tables are made through the model's table properties, so the tests exercise the model's
        // dialect instead of writing files themselves.
        auto properties = CreateModelTableProperties(*m_model);
        properties->SetTableName(table);
        for (const auto& [name, kind, scale, length] : columns)
            properties->Columns.AddTableField(name, kind, scale, length);
        properties->CreateTable();
    }

    // The goods table of most tests: a dBase III table.
    void CreateGoods()
    {
        // The structure test reads these back as integer of length 11, string 20, float 10 with 2
        // decimals, and unsized date, boolean and memo columns.
        CreateTable(QStringLiteral("zbozi"), {{QStringLiteral("ident"), zft_integer, 0, 0},
                                              {QStringLiteral("nazev"), zft_string, 0, 20},
                                              {QStringLiteral("cena"), zft_float, 2, 10},
                                              {QStringLiteral("datum"), zft_date, 0, 0},
                                              {QStringLiteral("platny"), zft_boolean, 0, 0},
                                              {QStringLiteral("pozn"), zft_memo, 0, 0}});
    }

    void InsertGoods(const QString& ident, const QString& name, const QString& price, const QString& date,
                     const QString& valid, const QString& memo)
    {
        // ident is sent as an autoinc field into a plain integer column. The integer path of
        // ValueForColumn writes the given number, so the rows keep 1, 2 and 3.
        TZelFields row;
        row.AddField(QStringLiteral("ident"), zft_autoinc, ident);
        row.AddField(QStringLiteral("nazev"), zft_string, name);
        row.AddField(QStringLiteral("cena"), zft_float, price);
        row.AddField(QStringLiteral("datum"), zft_date)->SetText(date);
        row.AddField(QStringLiteral("platny"), zft_boolean, valid);
        row.AddField(QStringLiteral("pozn"), zft_memo, memo);
        m_model->Insert(row, QStringLiteral("zbozi"));
    }

    // The rows of a select of every column of the table, display texts joined by "|".
    QStringList Select(const QString& table, const std::vector<std::pair<QString, QString>>& where = {},
                       const QString& op = QStringLiteral("="))
    {
        // Each WHERE item takes the kind of the selected column with the same name, or string when
        // there is none. Its display text is therefore formatted the way the row's field is, which
        // is what the comparison relies on.
        TZelSelector selector(m_model.get());
        selector.FromTables.AddField(table, zft_table);
        selector.SelectFields.Assign(*m_model->GetTableFields(table));
        for (const auto& [name, text] : where) {
            const TZelField* column = selector.SelectFields.FindField(name);
            TZelField* item = selector.WhereFields.AddField(name, column ? column->Kind() : zft_string);
            item->SetText(text);
            item->SetOperator(op);
        }
        selector.Execute();
        return Texts(selector.Rows);
    }

    // Fields are joined in their field order; a row with no fields yields an empty string.
    static QStringList Texts(const TZelRows& rows)
    {
        QStringList out;
        for (const auto& row : rows) {
            QStringList values;
            for (const auto& field : *row)
                values << field->GetDisplayText();
            out << values.join(u'|');
        }
        return out;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TZelDBModel> m_model;
};

} // namespace

TEST_F(DbfModelTest, OpensAFolderAndHasNoBracketNoKeysAndNoSql)
{
    // Opened as "native-dbf", the model still reports the registered name in upper case.
    EXPECT_EQ(m_model->ConnectionType, QStringLiteral("NATIVE-DBF"));
    // Connect copied the checked folder into Directory.
    EXPECT_EQ(m_model->Directory, m_dir->path());
    // Begin, commit and roll back never fail, in any order.
    m_model->CommitWork();
    m_model->BeginWork();
    m_model->BeginWork();
    EXPECT_FALSE(m_model->InTransaction());
    m_model->RollbackWork();
    m_model->RollbackWork();
    EXPECT_EQ(m_model->NextId(QStringLiteral("zbozi")), 0);
    // ExecSQL and DropTable fail with the model's own messages whether or not zbozi exists.
    EXPECT_EQ(MessageOf([&] { m_model->ExecSQL({QStringLiteral("DELETE FROM zbozi")}); }),
              QStringLiteral("ExecSQL is not supported by NATIVE-DBF"));
    EXPECT_EQ(MessageOf([&] { m_model->DropTable(QStringLiteral("zbozi")); }),
              QStringLiteral("DropTable is not supported by NATIVE-DBF"));

    // A missing folder fails when the model is opened, and the connection message wraps the text
    // from Connect.
    const QString missing = m_dir->filePath(QStringLiteral("nic"));
    EXPECT_EQ(MessageOf([&] { OpenModel(QStringLiteral("NATIVE-DBF"), missing, QString(), QString()); }),
              QStringLiteral("Cannot open database %1. Složka tabulek dBase %1 neexistuje.").arg(missing));
}

TEST_F(DbfModelTest, TablesMadeThroughTheDialectReadBackWithTheirKindsAndSizes)
{
    CreateGoods();
    CreateTable(QStringLiteral("udalosti"), {{QStringLiteral("ident"), zft_autoinc, 0, 0},
                                             {QStringLiteral("zacatek"), zft_datetime, 0, 0},
                                             {QStringLiteral("pocet"), zft_smallint, 0, 0},
                                             {QStringLiteral("data"), zft_stream, 0, 0}});
    // A table of another writer, named in upper case, and a file that is no table.
    WriteBytes(m_dir->filePath(QStringLiteral("CIZI.DBF")), QByteArray());
    WriteBytes(m_dir->filePath(QStringLiteral("poznamky.txt")), QByteArray("x"));
    m_model->RefreshTableNames();
    // Names sort regardless of case, and poznamky.txt is left out because only ".dbf" files count.
    EXPECT_EQ(m_model->TableNames, (QStringList{QStringLiteral("CIZI"), QStringLiteral("udalosti"), QStringLiteral("zbozi")}));

    auto properties = CreateModelTableProperties(*m_model);
    m_model->GetTableStructure(QStringLiteral("zbozi"), *properties);
    QStringList columns;
    // Each column is printed as its name, kind word, length and scale.
    for (int i = 0; i < properties->Columns.Count(); ++i) {
        const TZelTableField* c = properties->Columns.GetColumn(i);
        columns << QStringLiteral("%1 %2 %3 %4").arg(c->Name(), ZelFieldKindWord(c->Kind())).arg(c->Length).arg(c->Scale);
    }
    // Only the Character and Numeric columns carry a length and scale; date, logical and memo
    // columns report 0 and 0.
    EXPECT_EQ(columns, (QStringList{QStringLiteral("ident integer 11 0"), QStringLiteral("nazev string 20 0"),
                                    QStringLiteral("cena float 10 2"), QStringLiteral("datum date 0 0"),
                                    QStringLiteral("platny boolean 0 0"), QStringLiteral("pozn memo 0 0")}));
    EXPECT_EQ(properties->IndexRows.Count(), 0);

    // The dialect's stream column is a memo; the key column comes first in a field list.
    const auto fields = m_model->GetTableFields(QStringLiteral("udalosti"));
    QStringList kinds;
    for (const auto& field : *fields)
        kinds << field->Name() + u' ' + ZelFieldKindWord(field->Kind());
    // data reads back as memo because blobs are binary memos, and pocet reads as smallint from its
    // default length of 6.
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("ident autoinc"), QStringLiteral("zacatek datetime"),
                                  QStringLiteral("pocet smallint"), QStringLiteral("data memo")}));

    // Nothing is cut silently, nothing is replaced, and the dialect drops no file it keeps.
    EXPECT_TRUE(MessageOf([&] { CreateGoods(); }).startsWith(QStringLiteral("Can not create table!\r\n")));
    // The over-long column name is quoted in the failure.
    EXPECT_TRUE(MessageOf([&] {
        CreateTable(QStringLiteral("dlouhe"), {{QStringLiteral("prilisdlouhejmeno"), zft_string, 0, 10}});
    }).contains(QStringLiteral("„prilisdlouhejmeno“")));
    // A path-like table name fails with the dialect's own message.
    EXPECT_EQ(MessageOf([&] { CreateTable(QStringLiteral("../ven"), {{QStringLiteral("a"), zft_string, 0, 10}}); }),
              QStringLiteral("Can not create table!\r\nInvalid name in an SQL statement: \"../ven\""));
    properties->SetTableName(QStringLiteral("zbozi"));
    EXPECT_EQ(MessageOf([&] { properties->DropTable(); }), QStringLiteral("DropTable is not supported by NATIVE-DBF"));
    // The refused DropTable leaves zbozi.dbf in place.
    EXPECT_TRUE(QFile::exists(m_dir->filePath(QStringLiteral("zbozi.dbf"))));
}

TEST_F(DbfModelTest, InsertedRowsComeBackAndTheWhereItemsKeepEqualRowsWhateverTheirOperator)
{
    CreateGoods();
    // Row 1 covers accented text, a decimal comma, a leap day, true and a two-line memo.
    InsertGoods(QStringLiteral("1"), QStringLiteral("Žluťoučký kůň"), QStringLiteral("1234,5"), QStringLiteral("29.2.2024"),
                QStringLiteral("1"), QStringLiteral("Poznámka\r\nna dva řádky"));
    EXPECT_EQ(m_model->LastId, 0);
    // Row 2 puts 2,675 into a two-decimal column and has no date or memo; row 3 fills only ident
    // and date, leaving the rest null.
    InsertGoods(QStringLiteral("2"), QStringLiteral("Lev"), QStringLiteral("2,675"), QString(), QStringLiteral("0"), QString());
    InsertGoods(QStringLiteral("3"), QString(), QString(), QStringLiteral("1.1.1900"), QString(), QString());
    EXPECT_EQ(m_model->LastId, 0);

    // 2,675 comes back as 2,68 after rounding to the column's two decimals, and the nulls of row 3
    // show as empty texts.
    EXPECT_EQ(Select(QStringLiteral("zbozi")),
              (QStringList{QStringLiteral("1|Žluťoučký kůň|1234,5|29.2.2024|1|Poznámka\r\nna dva řádky"),
                           QStringLiteral("2|Lev|2,68||0|"), QStringLiteral("3|||1.1.1900||")})); // an empty number reads as an empty text
    EXPECT_EQ(Select(QStringLiteral("zbozi"), {{QStringLiteral("ident"), QStringLiteral("2")}}),
              QStringList{QStringLiteral("2|Lev|2,68||0|")});
    // The operator plays no part: the item keeps the rows equal to it.
    EXPECT_EQ(Select(QStringLiteral("zbozi"), {{QStringLiteral("ident"), QStringLiteral("2")}}, QStringLiteral("<>")),
              QStringList{QStringLiteral("2|Lev|2,68||0|")});
    // Display texts are compared as they stand.
    EXPECT_EQ(Select(QStringLiteral("zbozi"), {{QStringLiteral("cena"), QStringLiteral("1234,5")}}).size(), 1);
    // "1234,50" does not equal the row's "1234,5", because only the display texts are compared.
    EXPECT_EQ(Select(QStringLiteral("zbozi"), {{QStringLiteral("cena"), QStringLiteral("1234,50")}}).size(), 0);
    // The date item must display "29.2.2024", exactly as the row shows it, for the single match to
    // happen.
    EXPECT_EQ(Select(QStringLiteral("zbozi"), {{QStringLiteral("datum"), QStringLiteral("29.02.2024")}}).size(), 1);
    // Likewise, the boolean item "TRUE" must display as the row's "1".
    EXPECT_EQ(Select(QStringLiteral("zbozi"), {{QStringLiteral("platny"), QStringLiteral("TRUE")}}).size(), 1);
    // The comparison is case-sensitive, so "lev" does not match "Lev".
    EXPECT_EQ(Select(QStringLiteral("zbozi"), {{QStringLiteral("nazev"), QStringLiteral("lev")}}).size(), 0);
    // A WHERE item for a column the rows lack refuses every row.
    EXPECT_EQ(Select(QStringLiteral("zbozi"), {{QStringLiteral("neni"), QStringLiteral("x")}}).size(), 0);
    // All items must match, and no row has ident 1 together with nazev Lev.
    EXPECT_EQ(Select(QStringLiteral("zbozi"), {{QStringLiteral("ident"), QStringLiteral("1")},
                                               {QStringLiteral("nazev"), QStringLiteral("Lev")}})
                  .size(),
              0);
}

TEST_F(DbfModelTest, SelectsOfNoColumnsAnOwnOnRowAndTheirFailures)
{
    CreateGoods();
    for (const char* ident : {"1", "2", "3"})
        InsertGoods(QString::fromLatin1(ident), QStringLiteral("x"), QString(), QString(), QString(), QString());

    TZelSelector none(m_model.get());
    // The upper-case name finds zbozi.dbf. With no select fields each row has zero fields, yet
    // OnRecordCount and OnDone each fire once.
    none.FromTables.AddField(QStringLiteral("ZBOZI"), zft_table);
    int done = 0;
    int counted = -1;
    none.OnDone = [&](TZelSelector&) { ++done; };
    none.OnRecordCount = [&](int count) { counted = count; };
    none.Execute();
    EXPECT_EQ(none.Rows.Count(), 3);
    EXPECT_EQ(none.Rows.GetRow(0)->Count(), 0);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(counted, 3);

    // A WHERE item naming a column the selected ones lack refuses every row.
    TZelSelector narrow(m_model.get());
    narrow.FromTables.AddField(QStringLiteral("zbozi"), zft_table);
    narrow.SelectFields.AddField(QStringLiteral("nazev"), zft_string);
    narrow.WhereFields.AddField(QStringLiteral("ident"), zft_integer, QStringLiteral("2"));
    narrow.Execute();
    EXPECT_EQ(narrow.Rows.Count(), 0);

    TZelSelector picky(m_model.get());
    picky.FromTables.AddField(QStringLiteral("zbozi"), zft_table);
    picky.SelectFields.AddField(QStringLiteral("ident"), zft_integer);
    // The caller's handler runs after the WHERE check, and its refusal of ident 2 leaves rows 1
    // and 3.
    picky.OnRow = [](TZelFields& row, bool& accept) { accept = row.GetField(0)->GetText() != QLatin1String("2"); };
    picky.Execute();
    EXPECT_EQ(Texts(picky.Rows), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    EXPECT_TRUE(static_cast<bool>(picky.OnRow)); // the caller's handler is back in place

    TZelSelector sql(m_model.get());
    sql.SQL << QStringLiteral("SELECT * FROM zbozi");
    // SQL is rejected before any table is looked up.
    EXPECT_EQ(MessageOf([&] { sql.Execute(); }), QStringLiteral("Cannot using SQL for DBF model!"));
    TZelSelector missing(m_model.get());
    missing.FromTables.AddField(QStringLiteral("chybi"), zft_table);
    // A missing table fails, both in a select and in a field listing, with the open-failure prefix
    // and the table name.
    EXPECT_TRUE(MessageOf([&] { missing.Execute(); }).startsWith(QStringLiteral("nelze otevřít tabulku chybi\r\nSoubor ")));
    EXPECT_TRUE(MessageOf([&] { m_model->GetTableFields(QStringLiteral("chybi")); })
                    .startsWith(QStringLiteral("nelze otevřít tabulku chybi\r\n")));
}

TEST_F(DbfModelTest, ValuesThatDoNotFitTheirColumnsFailNamingTheColumnAndAddNothing)
{
    CreateGoods();
    // The one valid row, which must still be the only row after every failing case.
    InsertGoods(QStringLiteral("1"), QStringLiteral("a"), QString(), QString(), QString(), QString());
    struct Case
    {
        QString column;
        int kind;
        QString text;
        const char* message;
    };
    // cena as a string field reaches the numeric path and gets the full refusal text of the model.
    // datum as a datetime with a time is written as a date-time and fails below the model. chybi
    // fails in Insert itself.
    const Case cases[] = {
        {QStringLiteral("nazev"), zft_string, QString(21, u'x'), "sloupce NAZEV tabulky"},
        {QStringLiteral("nazev"), zft_string, QStringLiteral("☺"), "znak „☺“ nemá kódová stránka windows-1250"},
        {QStringLiteral("cena"), zft_float, QStringLiteral("12345678,9"), "číslo 12345678.9 se nevejde do 10 znaků"},
        {QStringLiteral("cena"), zft_string, QStringLiteral("levné"), "Hodnotu „levné“ nelze zapsat do sloupce CENA tabulky zbozi: není to číslo."},
        {QStringLiteral("datum"), zft_string, QStringLiteral("zítra"), "není to datum"},
        {QStringLiteral("datum"), zft_datetime, QStringLiteral("1.2.2024 10:30"), "pojme jen datum"},
        {QStringLiteral("platny"), zft_string, QStringLiteral("možná"), "není to logická hodnota"},
        {QStringLiteral("chybi"), zft_string, QStringLiteral("x"), "Tabulka zbozi nemá sloupec chybi."},
    };
    for (const Case& c : cases) {
        TZelFields row;
        // Each attempt also carries a valid ident, so only the case's own column can cause the
        // failure.
        row.AddField(QStringLiteral("ident"), zft_integer, QStringLiteral("9"));
        row.AddField(c.column, c.kind)->SetText(c.text);
        const QString message = MessageOf([&] { m_model->Insert(row, QStringLiteral("zbozi")); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
    }
    // None of the eight failed inserts appended anything.
    EXPECT_EQ(Select(QStringLiteral("zbozi")), QStringList{QStringLiteral("1|a||||")});
}

TEST_F(DbfModelTest, UpdatesAndDeletesChangeTheRowsEqualToEveryWhereItem)
{
    CreateGoods();
    // Three rows, named kus 1 to kus 3, all priced 1 and carrying the memo stará.
    for (const char* ident : {"1", "2", "3"})
        InsertGoods(QString::fromLatin1(ident), QStringLiteral("kus ") + QString::fromLatin1(ident), QStringLiteral("1"),
                    QString(), QString(), QStringLiteral("stará"));
    TZelFields values;
    values.AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("změněný"));
    values.AddField(QStringLiteral("pozn"), zft_memo, QStringLiteral("nová poznámka"));
    values.AddField(QStringLiteral("platny"), zft_boolean, QStringLiteral("1"));
    TZelFields where;
    where.AddField(QStringLiteral("ident"), zft_integer, QStringLiteral("2"));
    // Only row 2 changes. Its cena and datum keep their stored values, because untouched columns
    // are left as they were.
    m_model->Update(values, &where, QStringLiteral("zbozi"));
    EXPECT_EQ(Select(QStringLiteral("zbozi")),
              (QStringList{QStringLiteral("1|kus 1|1|||stará"),
                           QStringLiteral("2|změněný|1||1|nová poznámka"), QStringLiteral("3|kus 3|1|||stará")}));

    TZelFields two;
    two.AddField(QStringLiteral("cena"), zft_float, QStringLiteral("1"));
    two.AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("kus 3"));
    // Both items must match. All rows have cena 1, but only row 3 is named kus 3, so exactly one
    // row is deleted.
    m_model->Delete(&two, QStringLiteral("zbozi"));
    EXPECT_EQ(Select(QStringLiteral("zbozi"), {}).size(), 2);

    // What the back-end cannot evaluate exactly fails and changes nothing.
    TZelFields greater;
    // ">" fails the operator check before the file is opened.
    greater.AddField(QStringLiteral("ident"), zft_integer, QStringLiteral("1"))->SetOperator(QStringLiteral(">"));
    EXPECT_TRUE(MessageOf([&] { m_model->Delete(&greater, QStringLiteral("zbozi")); })
                    .contains(QStringLiteral("podmínku „ident >“ nelze použít")));
    TZelFields either;
    // OR on the first item fails the connective check; the connective of the second item, the last
    // one, is not read.
    either.AddField(QStringLiteral("ident"), zft_integer, QStringLiteral("1"))->SetConnective(QStringLiteral("OR"));
    either.AddField(QStringLiteral("ident"), zft_integer, QStringLiteral("2"));
    EXPECT_TRUE(MessageOf([&] { m_model->Update(values, &either, QStringLiteral("zbozi")); }).contains(QStringLiteral("AND")));
    TZelFields unknown;
    unknown.AddField(QStringLiteral("barva"), zft_string, QStringLiteral("modrá"));
    // The unknown column passes the operator checks and fails once the table is open.
    EXPECT_EQ(MessageOf([&] { m_model->Delete(&unknown, QStringLiteral("zbozi")); }),
              QStringLiteral("Tabulka zbozi nemá sloupec barva."));
    // The three failures changed nothing, so two rows remain.
    EXPECT_EQ(Select(QStringLiteral("zbozi"), {}).size(), 2);

    // No WHERE list: every row.
    m_model->Delete(nullptr, QStringLiteral("zbozi"));
    EXPECT_TRUE(Select(QStringLiteral("zbozi")).isEmpty());
}

TEST_F(DbfModelTest, VisualFoxProTablesNumberTheirKeysAndKeepDateTimes)
{
    CreateTable(QStringLiteral("udalosti"), {{QStringLiteral("ident"), zft_autoinc, 0, 0},
                                             {QStringLiteral("zacatek"), zft_datetime, 0, 0},
                                             {QStringLiteral("castka"), zft_float, 3, 12}});
    // One start has a time of day and the other is at midnight.
    for (const char* start : {"31.3.2024 2:30:15", "1.1.2000"}) {
        TZelFields row;
        // ident 0 is given, yet the table numbers the rows 1 and 2.
        row.AddField(QStringLiteral("ident"), zft_autoinc, QStringLiteral("0"));
        row.AddField(QStringLiteral("zacatek"), zft_datetime)->SetText(QString::fromLatin1(start));
        // -1,5E-2 is read as a decimal and stored with the column's three decimals, so it reads
        // back as -0,015.
        row.AddField(QStringLiteral("castka"), zft_float, QStringLiteral("-1,5E-2"));
        m_model->Insert(row, QStringLiteral("udalosti"));
        EXPECT_EQ(m_model->LastId, 0);
    }
    // The midnight value prints as a bare date, because a DateTime with no time reads as its date
    // number alone.
    EXPECT_EQ(Select(QStringLiteral("udalosti")),
              (QStringList{QStringLiteral("1|31.3.2024 2:30:15|-0,015"), QStringLiteral("2|1.1.2000|-0,015")}));
    // The WHERE item matches the second row by the display text "1.1.2000".
    EXPECT_EQ(Select(QStringLiteral("udalosti"), {{QStringLiteral("zacatek"), QStringLiteral("1.1.2000")}}),
              QStringList{QStringLiteral("2|1.1.2000|-0,015")});
}

TEST_F(DbfModelTest, ABackgroundFetchDeliversTheMatchingRowsThenDone)
{
    CreateGoods();
    // Fifty rows whose names alternate, so that the even idents are named sudý.
    for (int i = 1; i <= 50; ++i)
        InsertGoods(QString::number(i), i % 2 ? QStringLiteral("lichý") : QStringLiteral("sudý"), QString(), QString(),
                    QString(), QString());
    TZelSelector selector(m_model.get());
    selector.FromTables.AddField(QStringLiteral("zbozi"), zft_table);
    selector.SelectFields.AddField(QStringLiteral("ident"), zft_integer);
    selector.WhereFields.AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("sudý"));
    selector.Background = true;
    bool done = false;
    selector.OnDone = [&](TZelSelector&) { done = true; };
    // Execute returns at once, with TotalCount already holding the unfiltered 50.
    selector.Execute();
    EXPECT_EQ(selector.TotalCount, 50);
    // Rows arrive only while events are processed, and the wait ends when OnDone fires.
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return done; }));
    EXPECT_TRUE(selector.FetchError.isEmpty()) << selector.FetchError.toStdString();
    ASSERT_EQ(selector.Rows.Count(), 25);
    // The 25 rows kept are the even idents, in file order, ending with 50.
    EXPECT_EQ(selector.Rows.GetRow(24)->GetField(0)->GetText(), QStringLiteral("50"));
    // The fetch clears Background when it is done.
    EXPECT_FALSE(selector.Background);
}

TEST_F(DbfModelTest, PythonDbfReadsWhatTheModelWrote)
{
    CreateGoods();
    // The memo holds 616 characters, and 2,675 goes into a two-decimal column.
    InsertGoods(QStringLiteral("7"), QStringLiteral("Příliš žluťoučký"), QStringLiteral("2,675"), QStringLiteral("5.1.2024"),
                QStringLiteral("1"), QStringLiteral("Dlouhá poznámka ") + QString(600, u'ě'));
    InsertGoods(QStringLiteral("8"), QStringLiteral("smazat"), QString(), QString(), QStringLiteral("0"), QString());
    TZelFields where;
    where.AddField(QStringLiteral("ident"), zft_integer, QStringLiteral("8"));
    // Row 8 is deleted through the model, so the reader sees its deletion mark.
    m_model->Delete(&where, QStringLiteral("zbozi"));
    // The script prints every record, deleted ones included, as its deletion flag followed by its
    // values. Dates are in ISO form and strings have their trailing blanks removed.
    const QByteArray json = RunPython(QStringLiteral(R"(
import dbf, json, sys
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
out = []
for r in t:
    out.append([dbf.is_deleted(r)] + [None if v is None else (v.isoformat() if hasattr(v, 'isoformat') else (v.rstrip() if isinstance(v, str) else v)) for v in r])
print(json.dumps(out, ensure_ascii=False))
)"),
                                      {m_dir->filePath(QStringLiteral("zbozi.dbf"))});
    const QJsonArray rows = QJsonDocument::fromJson(json).array();
    ASSERT_EQ(rows.size(), 2);
    // Row 1 reads back with its rounded price 2.68, its ISO date, true and the whole memo.
    EXPECT_EQ(rows[0].toArray(), (QJsonArray{false, 7, QStringLiteral("Příliš žluťoučký"), 2.68, QStringLiteral("2024-01-05"), true,
                                             QStringLiteral("Dlouhá poznámka ") + QString(600, u'ě')}));
    // Row 8 is still in the file, marked as deleted.
    EXPECT_EQ(rows[1].toArray()[0], true);
}

// A memo reads back as it was written, its blanks at the end too.
TEST_F(DbfModelTest, AMemoKeepsItsTrailingBlanks)
{
    CreateGoods();
    // The memo ends in two blanks, which a select must return unchanged.
    InsertGoods(QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("1"), QString(), QString(), QStringLiteral("dvě mezery  "));
    const QStringList rows = Select(QStringLiteral("zbozi"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral("dvě mezery  "))) << rows[0].toStdString();
}

// A value without its end mark followed by another value: it stops where the next one starts
// instead of reading it in.
TEST_F(DbfModelTest, ADBase3MemoWithoutItsEndMarkStopsWhereTheNextMemoStarts)
{
    // The context collects what WriteLog writes while the scope is active, so the damage reports
    // can be counted.
    coretest::TestContext context;
    AppContextScope scope(&context);
    CreateGoods();
    const QString longMemo = QString(600, u'p'); // two blocks
    InsertGoods(QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("1"), QString(), QString(), longMemo);
    InsertGoods(QStringLiteral("2"), QStringLiteral("b"), QStringLiteral("1"), QString(), QString(), QStringLiteral("druhá"));
    const QString memoFile = m_dir->filePath(QStringLiteral("zbozi.dbt"));
    QByteArray memo = ReadBytes(memoFile);
    // The first end mark belongs to the first memo, which runs past the first 512 bytes; blanking
    // it leaves that memo unmarked.
    const qsizetype firstEnd = memo.indexOf("\x1a\x1a");
    ASSERT_GT(firstEnd, 512);
    memo.replace(firstEnd, 2, "  ");
    WriteBytes(memoFile, memo);
    // The first memo must stop where the second starts, and exactly one log line reports it.
    const QStringList rows = Select(QStringLiteral("zbozi"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].contains(longMemo)) << rows[0].toStdString();
    EXPECT_FALSE(rows[0].contains(QStringLiteral("druhá"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].contains(QStringLiteral("druhá"))) << rows[1].toStdString();
    ASSERT_EQ(context.log.size(), 1);
    EXPECT_TRUE(context.log[0].contains(QStringLiteral("kde začíná další poznámka"))) << context.log[0].toStdString();
}

TEST_F(DbfModelTest, ADBase3MemoWithoutItsEndMarkIsCutAtItsBlockAndLogged)
{
    coretest::TestContext context;
    AppContextScope scope(&context);
    CreateGoods();
    InsertGoods(QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("1"), QString(), QString(), QStringLiteral("první"));
    const QString memoFile = m_dir->filePath(QStringLiteral("zbozi.dbt"));
    QByteArray memo = ReadBytes(memoFile);
    // The single memo's end mark is blanked, then a zero block and 2000 bytes of x are appended.
    // The value must stop at its own block instead of running into them.
    ASSERT_TRUE(memo.contains("\x1a\x1a"));
    memo.replace("\x1a\x1a", "  ");
    memo.append(QByteArray(512, '\0')).append(QByteArray(2000, 'x')); // later values, unmarked too
    WriteBytes(memoFile, memo);
    const QStringList rows = Select(QStringLiteral("zbozi"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].contains(QStringLiteral("první"))) << rows[0].toStdString();
    EXPECT_FALSE(rows[0].contains(u'x')) << rows[0].toStdString();
    ASSERT_EQ(context.log.size(), 1);
    EXPECT_TRUE(context.log[0].contains(QStringLiteral("nemá koncovou značku"))) << context.log[0].toStdString();
    // The log line also names the memo file.
    EXPECT_TRUE(context.log[0].contains(memoFile)) << context.log[0].toStdString();
}
