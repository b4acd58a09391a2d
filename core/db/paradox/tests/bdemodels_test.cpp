// The "BDE" and "BDE-PDX" models: folders of Paradox tables (checked with pxlib's own reader,
// pxtool, in a separate process) and aliases that are ODBC data sources (SQLite and PostgreSQL).
#include "db/paradox/bdemodels.h"

#include "db/connectiontypes.h"
#include "db/tabledefinitions.h"
#include "odbctesting.h"
#include "testing/dbtestutil.h"
#include "testing/failures.h"
#include "qstringprint.h"
#include "testfiles.h"

#include "pxtoolrunner.h"

#include <QProcess>
#include <QStringEncoder>
#include <QThread>
#include <gtest/gtest.h>

using namespace beacon;
using beacon::paradox::pxtest::PxTool;

namespace {

// Encodes the text in windows-1250 and gives the bytes as lower-case hex, the form in which
// pxtool's dump prints texts; for example "ab" becomes "6162", one byte per letter.
QString Cp1250Hex(const QString& text)
{
    QStringEncoder encoder("windows-1250");
    return QString::fromLatin1(QByteArray(encoder.encode(text)).toHex());
}

// Ž, ť and ů lie outside Latin-1 but inside code page 1250, so storing this name and reading it
// back checks that the table's own code page is used.
const QString kName = QStringLiteral("Žluťoučký kůň");

// Each test gets a new scratch folder holding one empty table, firma, made through the model
// itself, so every file the tests inspect was written by the Paradox dialect.
class ParadoxFolderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Registered before the first OpenModel call, so that the type names "BDE" and "BDE-PDX"
        // can be opened.
        RegisterBdeModels();
        // The QTemporaryDir removes the folder, and every table file in it, when the fixture is
        // destroyed.
        m_dir = testfiles::ScratchDir(QStringLiteral("pdx"));
        m_model = Open();
        // The table as the Paradox dialect makes it.
        auto properties = CreateModelTableProperties(*m_model);
        properties->SetTableName(QStringLiteral("firma"));
        // The key column is an autoinc field; Insert fills it in itself and reports it through
        // LastId.
        properties->Columns.AddTableField(QStringLiteral("ident"), zft_autoinc, 0, 0)->SetNotNull(true);
        properties->Columns.AddTableField(QStringLiteral("nazev"), zft_string, 0, 40);
        // A width of 15 with 2 decimals, yet the dump in
        // RecordsGetTheTablesKeysAndPxlibReadsTheFile lists castka as 8 bytes, so the file keeps a
        // binary number, not a text of this width.
        properties->Columns.AddTableField(QStringLiteral("castka"), zft_float, 2, 15);
        properties->Columns.AddTableField(QStringLiteral("datum"), zft_date, 0, 0);
        properties->Columns.AddTableField(QStringLiteral("zmena"), zft_datetime, 0, 0);
        properties->Columns.AddTableField(QStringLiteral("poznam"), zft_memo, 0, 0);
        // Although a primary index is requested, that dump expects "keys=0". The file is therefore
        // not keyed, which matters because keyed tables are refused for writing
        // (AKeyedTableOfAnotherProgramIsReadButNotWritten).
        auto primary = std::make_unique<TZelIndexFields>();
        primary->IndexName = QStringLiteral("pk_firma");
        primary->Options = zio_primary;
        primary->AddIndexField(QStringLiteral("ident"));
        properties->IndexRows.AddIndex(std::move(primary));
        // Writes firma.db into the scratch folder; every PxTool dump below reads that file.
        properties->CreateTable();
    }

    // Each call makes a separate model on the same folder, with an empty user and password. Tests
    // use a second model to act as another program working on the same files.
    std::unique_ptr<TZelDBModel> Open(const QString& type = QStringLiteral("BDE-PDX"))
    {
        return OpenModel(type, m_dir->path(), QString(), QString());
    }
    // Only the .db file is named here; the .MB memo files are reached through m_dir->filePath.
    QString File(const QString& name = QStringLiteral("firma")) const { return m_dir->filePath(name + QStringLiteral(".db")); }

    // A row as a new record passes it: the key 0, of kind 5.
    static std::unique_ptr<TZelFields> Row(const QString& name, const QString& amount)
    {
        auto row = std::make_unique<TZelFields>();
        row->AddField(QStringLiteral("ident"), zft_autoinc, QStringLiteral("0"));
        row->AddField(QStringLiteral("nazev"), zft_string, name);
        // Amounts are passed as text with a decimal comma, for example "1234,5", the same form in
        // which they are read back.
        row->AddField(QStringLiteral("castka"), zft_float, amount);
        return row;
    }
    void Insert(TZelDBModel& model, const QString& name, const QString& amount = QStringLiteral("1"))
    {
        // The row lives until the end of this helper and is passed by reference, so Insert may
        // remove its key field without any effect on the caller.
        auto row = Row(name, amount);
        model.Insert(*row, QStringLiteral("firma"));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TZelDBModel> m_model;
};

} // namespace

TEST(BdeModel, FolderOrAlias)
{
    struct Case
    {
        const char* database;
        bool folder;
    };
    // A drive path with backslashes and a path ending in a slash are folders. A bare name, a
    // "DSN=" string and a bare drive "C:" are treated as aliases.
    for (const Case& c : {Case{"C:\\data\\pdx", true}, Case{"/srv/pdx/", true}, Case{"firma", false},
                          Case{"DSN=firma", false}, Case{"C:", false}}) {
        // The database string is streamed so that a failing case names itself.
        EXPECT_EQ(TZelBdeModel::IsFolderPath(QLatin1String(c.database)), c.folder) << c.database;
    }
}

TEST_F(ParadoxFolderTest, AFolderIsNamedAfterItsLastNameWithARunningNumber)
{
    // The last part of the scratch path; it becomes both the model's Database and the start of its
    // DatabaseName.
    const QString folder = QFileInfo(m_dir->path()).fileName();
    auto* first = dynamic_cast<TZelBdeModel*>(m_model.get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Database, folder);
    EXPECT_EQ(first->Directory, m_dir->path());
    // DatabaseName is the folder name, an underscore and a number, so two models on one folder are
    // told apart, as the next check requires.
    EXPECT_TRUE(first->DatabaseName.startsWith(folder + u'_')) << first->DatabaseName.toStdString();
    auto second = Open(QStringLiteral("BDE"));
    // Opening the same folder again, even with the plain "BDE" type, must give a different number.
    EXPECT_NE(dynamic_cast<TZelBdeModel*>(second.get())->DatabaseName, first->DatabaseName);
    // Reconnecting finds the folder again although the database string is now its name.
    first->Disconnect();
    // After the first connect, Database holds only the folder name. Reconnecting must still find
    // the folder (through Directory, as checked above), and the empty table answers a count of
    // "0".
    first->Connect();
    EXPECT_EQ(dbtest::QueryRows(first, QStringLiteral("SELECT COUNT(*) FROM firma")), QStringList{"0"});
}

TEST_F(ParadoxFolderTest, RecordsGetTheTablesKeysAndPxlibReadsTheFile)
{
    // kName in code page 1250 and an amount with a decimal comma; the dump must show it as
    // 1234.5000.
    auto row = Row(kName, QStringLiteral("1234,5"));
    // 29 February 2024 is a leap day, so the date really has to pass through the date conversion;
    // the time in the next line has seconds, which must survive too.
    row->AddField(QStringLiteral("datum"), zft_date)->SetText(QStringLiteral("29.2.2024"));
    row->AddField(QStringLiteral("zmena"), zft_datetime)->SetText(QStringLiteral("31.3.2024 2:30:15"));
    // 200 characters, and ř is a single byte in code page 1250. That is short enough to be kept in
    // the record, whereas the 300-character memo in WhatPxlibCannotDoFailsAndLeavesTheFileAsItWas
    // fails because it would need a .MB file.
    row->AddField(QStringLiteral("poznam"), zft_memo, QString(200, u'ř'));
    m_model->Insert(*row, QStringLiteral("firma"));
    // The first record gets key 1, the second key 2, counted from the table's autoinc value and
    // not from the 0 passed in the row.
    EXPECT_EQ(m_model->LastId, 1);
    EXPECT_EQ(row->FindField(QStringLiteral("ident")), nullptr) << "the key field left the caller's row";
    Insert(*m_model, QStringLiteral("druhá"), QStringLiteral("10"));
    EXPECT_EQ(m_model->LastId, 2);

    // pxtool runs in its own process, so these lines show what pxlib reads from the file and not
    // what the model remembers.
    const QStringList dump = PxTool(QStringLiteral("dump"), File());
    // The four lines are a header, the field list, and one line per record.
    ASSERT_EQ(dump.size(), 4);
    EXPECT_EQ(dump[0], QStringLiteral("codepage=1250 autoinc=2 keys=0 records=2"));
    // Each entry is name:type:size; the type numbers are pxlib's, and 12 is the memo type that
    // CzechFieldNamesAndValuesOfTheMemoFile changes.
    EXPECT_EQ(dump[1], QStringLiteral("ident:22:4 nazev:1:40 castka:6:8 datum:2:4 zmena:21:8 poznam:12:240"));
    // Texts appear as code-page hex, numbers with four decimals, and dates and times in ISO form.
    EXPECT_EQ(dump[2], QStringLiteral("1|%1|1234.5000|2024-02-29|2024-03-31 02:30:15|%2")
                           .arg(Cp1250Hex(kName), Cp1250Hex(QString(200, u'ř'))));
    // pxlib's reader reads NULL dates as zeros; the texts tell NULL apart.
    EXPECT_TRUE(dump[3].startsWith(QStringLiteral("2|%1|10.0000|").arg(Cp1250Hex(QStringLiteral("druhá")))))
        << dump[3].toStdString();
    // The second record has no memo, and its NULL memo appears as "-".
    EXPECT_TRUE(dump[3].endsWith(u"|-")) << dump[3].toStdString();

    // Read back through own SQL with a typed parameter, and a new model on the same folder.
    auto other = Open();
    TZelSelector s(other.get());
    s.SQL << QStringLiteral("SELECT * FROM firma WHERE castka > :c ORDER BY ident");
    // A parameter of float kind with the text "100": only the first record (1234.5) passes, so
    // exactly one row comes back.
    s.GetParams().AddField(QStringLiteral("c"), zft_float)->SetText(QStringLiteral("100"));
    s.Execute();
    ASSERT_EQ(s.Rows.Count(), 1);
    const TZelFields& first = *s.Rows.GetRow(0);
    EXPECT_EQ(first.FindField(QStringLiteral("ident"))->Kind(), zft_autoinc);
    EXPECT_EQ(first.FindField(QStringLiteral("nazev"))->GetText(), kName);
    // Read back with a decimal comma and without the trailing zeros that the file's dump shows.
    EXPECT_EQ(first.FindField(QStringLiteral("castka"))->GetText(), QStringLiteral("1234,5"));
    EXPECT_EQ(first.FindField(QStringLiteral("datum"))->GetText(), QStringLiteral("29.2.2024"));
    EXPECT_EQ(first.FindField(QStringLiteral("zmena"))->GetText(), QStringLiteral("31.3.2024 2:30:15"));
    EXPECT_EQ(first.FindField(QStringLiteral("poznam"))->Kind(), zft_memo);
    EXPECT_EQ(s.RecordCount, 1);
}

TEST_F(ParadoxFolderTest, TheBracketIsATransactionOfTheFiles)
{
    // The dump of the empty table, two lines, taken as the reference for "nothing written".
    const QStringList empty = PxTool(QStringLiteral("dump"), File());
    m_model->BeginWork();
    Insert(*m_model, QStringLiteral("zrušená"));
    // Inside the bracket the model's own reads already see the new row, while the file still has
    // none.
    EXPECT_EQ(dbtest::QueryRows(m_model.get(), QStringLiteral("SELECT nazev FROM firma")), QStringList{QStringLiteral("zrušená")});
    EXPECT_EQ(PxTool(QStringLiteral("dump"), File()), empty) << "nothing reaches the file before the commit";
    // Rolling back discards the row entirely: it is neither read nor written.
    m_model->RollbackWork();
    EXPECT_TRUE(dbtest::QueryRows(m_model.get(), QStringLiteral("SELECT nazev FROM firma")).isEmpty());

    m_model->BeginWork();
    Insert(*m_model, QStringLiteral("uložená"));
    m_model->CommitWork();
    // Three lines: the header, the fields, and the one committed record.
    EXPECT_EQ(PxTool(QStringLiteral("dump"), File()).size(), 3);

    m_model->BeginWork();
    Insert(*m_model, QStringLiteral("ztracená"));
    try {
        // A second BeginWork while a bracket is open is refused with this exact message.
        m_model->BeginWork();
        ADD_FAILURE() << "a second begin succeeded";
    } catch (const AbortError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Dalsi BEGINWORK"));
    }
    // The refused second begin has ended the open bracket too: the uncommitted "ztracená" is gone,
    // and the following commit fails because no bracket is left open.
    EXPECT_EQ(dbtest::QueryRows(m_model.get(), QStringLiteral("SELECT nazev FROM firma")), QStringList{QStringLiteral("uložená")});
    EXPECT_THROW(m_model->CommitWork(), AbortError);
}

TEST_F(ParadoxFolderTest, UpdateWritesModifiedFieldsButNeverTheKey)
{
    auto row = Row(QStringLiteral("stará"), QStringLiteral("5"));
    row->AddField(QStringLiteral("datum"), zft_date)->SetText(QStringLiteral("1.2.2024"));
    m_model->Insert(*row, QStringLiteral("firma"));
    TZelFields where;
    where.AddField(QStringLiteral("ident"), zft_integer, QStringLiteral("1"));
    TZelFields changes;
    // A value for the key is offered, but the record keeps key 1, as the dump and the read-back
    // both check.
    changes.AddField(QStringLiteral("ident"), zft_autoinc)->SetText(QStringLiteral("99")); // never written here
    changes.AddField(QStringLiteral("nazev"), zft_string)->SetText(QStringLiteral("nová"));
    changes.AddField(QStringLiteral("datum"), zft_date)->SetText(QStringLiteral("1.2.2024"));
    // Setting the date and then clearing it leaves the field modified and empty, which is written
    // as NULL; the read-back checks "datum IS NULL" as 1.
    changes.FindField(QStringLiteral("datum"))->SetText(QString());
    // Given only as an initial value, never flagged modified, so the record keeps its amount of 5.
    changes.AddField(QStringLiteral("castka"), zft_float, QStringLiteral("7")); // not flagged modified
    m_model->Update(changes, &where, QStringLiteral("firma"));
    EXPECT_TRUE(PxTool(QStringLiteral("dump"), File()).at(2).startsWith(
        QStringLiteral("1|%1|5.0000|").arg(Cp1250Hex(QStringLiteral("nová")))));
    // A fresh model reads the file itself, not the first model's memory.
    EXPECT_EQ(dbtest::QueryRows(Open().get(), QStringLiteral("SELECT ident, nazev, datum IS NULL FROM firma")),
              QStringList{QStringLiteral("1|nová|1")});

    m_model->Delete(&where, QStringLiteral("firma"));
    // Two lines are left, the header and the fields: no records remain.
    EXPECT_EQ(PxTool(QStringLiteral("dump"), File()).size(), 2);
    // Emptying a whole table reaches the file too.
    Insert(*m_model, QStringLiteral("a"));
    Insert(*m_model, QStringLiteral("b"));
    // A null where list deletes every row, and this too must reach the file.
    m_model->Delete(nullptr, QStringLiteral("firma"));
    EXPECT_EQ(PxTool(QStringLiteral("dump"), File()).size(), 2);
}

TEST_F(ParadoxFolderTest, AnotherProgramsChangesAreReadAndNeverOverwritten)
{
    auto other = Open();
    EXPECT_TRUE(dbtest::QueryRows(other.get(), QStringLiteral("SELECT nazev FROM firma")).isEmpty());
    QThread::msleep(20); // a new modification time for the file
    Insert(*m_model, QStringLiteral("první"));
    // The other model notices the newer file and reads it again instead of serving its earlier,
    // empty result.
    EXPECT_EQ(dbtest::QueryRows(other.get(), QStringLiteral("SELECT nazev FROM firma")), QStringList{QStringLiteral("první")});

    other->BeginWork();
    Insert(*other, QStringLiteral("druhá"));
    QThread::msleep(20);
    // The first model writes the file while the other model's bracket is still open.
    Insert(*m_model, QStringLiteral("třetí"));
    try {
        other->CommitWork();
        ADD_FAILURE() << "a commit overwrote another program's change";
    } catch (const AbortError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("changed by another program"))) << e.message().toStdString();
    }
    // The rows show the file's first and third records; the pending "druhá" of the refused commit
    // is not among them.
    EXPECT_EQ(dbtest::QueryRows(other.get(), QStringLiteral("SELECT nazev FROM firma ORDER BY ident")),
              QStringList({QStringLiteral("první"), QStringLiteral("třetí")}));
}

TEST_F(ParadoxFolderTest, WhatPxlibCannotDoFailsAndLeavesTheFileAsItWas)
{
    Insert(*m_model, QStringLiteral("první"));
    // The reference dump: after all the refused actions below, the file must be byte for byte what
    // pxlib read here.
    const QStringList before = PxTool(QStringLiteral("dump"), File());
    struct Case
    {
        std::function<void()> action;
        const char* messagePart;
    };
    const Case cases[] = {
        {[&] {
             auto row = Row(QStringLiteral("dlouhá"), QStringLiteral("1"));
             row->AddField(QStringLiteral("poznam"), zft_memo, QString(300, u'x'));
             // A 300-character memo no longer fits inside the record, and .MB files cannot be
             // written.
             m_model->Insert(*row, QStringLiteral("firma"));
         },
         ".MB file"},
        {[&] { Insert(*m_model, QStringLiteral("Жук")); }, "code page 1250 cannot hold"},
        {[&] { m_model->ExecSQL({QStringLiteral("CREATE INDEX firma_nazev ON firma (nazev)")}); }, "index files"},
        {[&] { m_model->ExecSQL({QStringLiteral("-- nový index\n/* */ create unique index firma_nazev ON firma (nazev)")}); },
         "index files"},
        {[&] { m_model->ExecSQL({QStringLiteral("ALTER TABLE firma ADD COLUMN x INTEGER")}); }, "ALTER TABLE"},
        {[&] { m_model->ExecSQL({QStringLiteral("DROP TABLE firma; DELETE FROM jina")}); }, "DROP TABLE"},
        // SQLite would run the first statement and leave the second out.
        {[&] { m_model->ExecSQL({QStringLiteral("DELETE FROM firma; -- ;"), QStringLiteral("DELETE FROM firma")}); },
         "one statement"},
        {[&] { m_model->ExecSQL({QStringLiteral("CREATE TABLE firma (a INTEGER)")}); }, "already exists"},
        {[&] { m_model->ExecSQL({QStringLiteral("CREATE TABLE jina (a BIT)")}); }, "cannot be made in a Paradox table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.messagePart);
        try {
            c.action();
            ADD_FAILURE() << "no failure";
        } catch (const AbortError& e) {
            // Each case must fail with an AbortError whose message contains its part; any other
            // exception ends the test.
            EXPECT_TRUE(e.message().contains(QLatin1String(c.messagePart))) << e.message().toStdString();
        }
    }
    EXPECT_EQ(PxTool(QStringLiteral("dump"), File()), before);
    Insert(*m_model, QStringLiteral("druhá")); // still usable
    // LastId 2 shows that none of the failed inserts used up a key value.
    EXPECT_EQ(m_model->LastId, 2);
}

TEST_F(ParadoxFolderTest, AKeyedTableOfAnotherProgramIsReadButNotWritten)
{
    // pxtool writes a keyed table klic with two records, the kind of file another program would
    // leave.
    PxTool(QStringLiteral("make"), File(QStringLiteral("klic")));
    // A file made outside the model appears in TableNames only after a refresh.
    m_model->RefreshTableNames();
    EXPECT_EQ(m_model->TableNames, QStringList({QStringLiteral("firma"), QStringLiteral("klic")}));
    EXPECT_EQ(dbtest::QueryRows(m_model.get(), QStringLiteral("SELECT ident, nazev FROM klic ORDER BY ident")),
              QStringList({QStringLiteral("1|ač"), QStringLiteral("2|b")}));
    try {
        m_model->ExecSQL({QStringLiteral("DELETE FROM klic")});
        ADD_FAILURE() << "a keyed table was written";
    } catch (const AbortError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("keyed"))) << e.message().toStdString();
    }
    // Still four lines, so the refused DELETE left both records in the file.
    EXPECT_EQ(PxTool(QStringLiteral("dump"), File(QStringLiteral("klic"))).size(), 4);

    auto properties = CreateModelTableProperties(*m_model);
    m_model->GetTableStructure(QStringLiteral("klic"), *properties);
    // The file's key is reported as a primary index on ident, and its field as not null.
    ASSERT_NE(properties->IndexRows.FindPrimaryIndex(), nullptr);
    EXPECT_EQ(properties->IndexRows.FindPrimaryIndex()->ColumnsText(), QStringLiteral("ident"));
    ASSERT_EQ(properties->Columns.Count(), 2);
    EXPECT_TRUE(properties->Columns.GetColumn(0)->NotNull());
    EXPECT_EQ(properties->Columns.GetColumn(1)->Kind(), zft_string);
    EXPECT_EQ(properties->Columns.GetColumn(1)->Length, 20);

    const auto fields = m_model->GetTableFields(QStringLiteral("firma"));
    QStringList kinds;
    for (const auto& f : *fields)
        kinds << QStringLiteral("%1=%2").arg(f->Name()).arg(f->Kind());
    // Kinds as numbers in column order: the autoinc key 5, string 1, float 4, date 2, datetime 3
    // and memo 6.
    EXPECT_EQ(kinds, QStringList({"ident=5", "nazev=1", "castka=4", "datum=2", "zmena=3", "poznam=6"}));
    EXPECT_NO_THROW(m_model->SetFieldsInteger(*fields, QStringLiteral("firma")));
    TZelFields missing;
    missing.AddField(QStringLiteral("neni"), zft_integer);
    // A field that is not a column of the table makes SetFieldsInteger fail.
    EXPECT_THROW(m_model->SetFieldsInteger(missing, QStringLiteral("firma")), AbortError);

    // Dropping removes the table's files.
    m_model->ExecSQL({QStringLiteral("DROP TABLE klic")});
    // The .db file is removed, not just emptied.
    EXPECT_FALSE(QFile::exists(File(QStringLiteral("klic"))));
}

TEST_F(ParadoxFolderTest, AFailedStatementNamesItsFieldsWithPasswordsMasked)
{
    auto row = Row(QStringLiteral("x"), QStringLiteral("1"));
    // usrpwd is no column of firma, so the insert must fail; the field's name marks it as a
    // password.
    row->AddField(QStringLiteral("usrpwd"), zft_string, QStringLiteral("tajne"));
    try {
        m_model->Insert(*row, QStringLiteral("firma"));
        ADD_FAILURE() << "an insert into a missing column succeeded";
    } catch (const AbortError& e) {
        // The key field is already out of the list, so only three columns are named; note the two
        // blanks before the values and the CRLF before the value list.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("INSERT INTO firma (nazev, castka, usrpwd) VALUES  (:nazev, :castka, :usrpwd) \r\n")))
            << e.message().toStdString();
        // Each value follows as name=value; the password field shows **** in place of its value.
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("\r\nnazev=x;castka=1;usrpwd=****;"))) << e.message().toStdString();
    }
}

// ------------------------------------------------------------------------------------------------
// Aliases: ODBC data sources of the private registry.

namespace {

enum class AliasEngine { SQLite, PostgreSQL };

// Runs each alias test once per engine; PostgreSQL runs are skipped when no server is available.
class BdeAliasTest : public testing::TestWithParam<AliasEngine>
{
protected:
    void SetUp() override
    {
        RegisterBdeModels();
        // Sets up the ODBC driver registry that the aliases "beacon_sqlite" and "beacon_pg" are
        // resolved through.
        odbctesting::SetUpDriverRegistry();
        QString alias = QStringLiteral("beacon_sqlite");
        QString key = QStringLiteral("ident INTEGER PRIMARY KEY");
        if (GetParam() == AliasEngine::PostgreSQL) {
            QString reason;
            if (!odbctesting::PostgresAvailable(&reason))
                GTEST_SKIP() << reason.toStdString();
            // The schema object lives as long as the fixture, so every table the test makes stays
            // inside it.
            m_schema = std::make_unique<odbctesting::PostgresSchema>(odbctesting::PostgresAliasSchema());
            alias = QStringLiteral("beacon_pg");
            // PostgreSQL has no INTEGER PRIMARY KEY that numbers itself the way SQLite's does, so
            // a SERIAL key is used; both start counting at 1.
            key = QStringLiteral("ident SERIAL PRIMARY KEY");
            m_user = odbctesting::PostgresUser();
            m_password = odbctesting::PostgresPassword();
        }
        m_alias = alias;
        m_model = OpenModel(QStringLiteral("BDE"), alias, m_user, m_password);
        // The table is made as "Firma" but used as "firma". Unquoted names are matched without
        // case in SQLite, and PostgreSQL folds them to lower case.
        m_model->ExecSQL({QStringLiteral("CREATE TABLE Firma (%1, nazev VARCHAR(40), datum DATE)").arg(key)});
    }

    std::unique_ptr<odbctesting::PostgresSchema> m_schema;
    QString m_alias;
    QString m_user;
    QString m_password;
    std::unique_ptr<TZelDBModel> m_model;
};

std::string AliasName(const testing::TestParamInfo<AliasEngine>& info)
{
    // These names become the suffixes of the test names.
    return info.param == AliasEngine::SQLite ? "SQLite" : "PostgreSQL";
}

} // namespace

TEST_P(BdeAliasTest, InsertTakesTheKeyOutAndReadsItBackInItsTransaction)
{
    auto* bde = dynamic_cast<TZelBdeModel*>(m_model.get());
    ASSERT_NE(bde, nullptr);
    // For an alias, DatabaseName starts with the alias name itself, not with a folder name.
    EXPECT_TRUE(bde->DatabaseName.startsWith(m_alias)) << bde->DatabaseName.toStdString();
    for (const char* name : {"první", "druhá"}) {
        TZelFields row;
        row.AddField(QStringLiteral("ident"), zft_autoinc, QStringLiteral("0"));
        row.AddField(QStringLiteral("nazev"), zft_string, QString::fromUtf8(name));
        row.AddField(QStringLiteral("datum"), zft_date)->SetText(QStringLiteral("5.1.2024"));
        m_model->Insert(row, QStringLiteral("firma"));
        // After each insert the model has found the table's key column, whose value it took out of
        // the row and reads back.
        EXPECT_EQ(bde->KeyColumn, QStringLiteral("ident"));
    }
    EXPECT_EQ(m_model->LastId, 2);
    // Dates come back in the d.m.yyyy form in which they were given.
    EXPECT_EQ(dbtest::QueryRows(m_model.get(), QStringLiteral("SELECT ident, nazev, datum FROM firma ORDER BY ident")),
              QStringList({QStringLiteral("1|první|5.1.2024"), QStringLiteral("2|druhá|5.1.2024")}));

    // A real transaction: rolled back, the row is gone.
    m_model->BeginWork();
    TZelFields row;
    row.AddField(QStringLiteral("ident"), zft_autoinc, QStringLiteral("0"));
    row.AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("zrušená"));
    m_model->Insert(row, QStringLiteral("firma"));
    // The key is read back inside the open transaction, so LastId is already 3 before the
    // rollback.
    EXPECT_EQ(m_model->LastId, 3);
    m_model->RollbackWork();
    // The rollback undoes the row on the server, leaving the two committed rows.
    EXPECT_EQ(dbtest::QueryRows(m_model.get(), QStringLiteral("SELECT COUNT(*) FROM firma")), QStringList{"2"});

    m_model->RefreshTableNames();
    EXPECT_TRUE(m_model->TableNames.contains(QStringLiteral("firma"))) << m_model->TableNames.join(u' ').toStdString();
    auto properties = CreateModelTableProperties(*m_model);
    m_model->GetTableStructure(QStringLiteral("firma"), *properties);
    ASSERT_EQ(properties->Columns.Count(), 3);
    // The third column, datum, is reported with the date kind on both engines.
    EXPECT_EQ(properties->Columns.GetColumn(2)->Kind(), zft_date);
}

INSTANTIATE_TEST_SUITE_P(Engines, BdeAliasTest, testing::Values(AliasEngine::SQLite, AliasEngine::PostgreSQL), AliasName);

TEST_F(ParadoxFolderTest, DatesBefore1900AreStored)
{
    auto row = Row(QStringLiteral("stará"), QStringLiteral("1"));
    // Both dates fall before 1900; 30.12.1899 is given without a time, and the dump must show it
    // as midnight.
    row->AddField(QStringLiteral("datum"), zft_date)->SetText(QStringLiteral("1.1.1850"));
    row->AddField(QStringLiteral("zmena"), zft_datetime)->SetText(QStringLiteral("30.12.1899"));
    m_model->Insert(*row, QStringLiteral("firma"));
    const QStringList lines = PxTool(QStringLiteral("dump"), File());
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].contains(QStringLiteral("|1850-01-01|1899-12-30 00:00:00|"))) << lines[2].toStdString();
}

TEST_F(ParadoxFolderTest, ADamagedTableGivesAClearErrorAndIsNeverWritten)
{
    Insert(*m_model, QStringLiteral("první"));
    QByteArray bytes = testfiles::ReadBytes(File());
    // Read little-endian, the bytes at offsets 6 to 9 give 0x7FFFFFFF, the count that the expected
    // message names.
    bytes[0x06] = bytes[0x07] = bytes[0x08] = char(0xff), bytes[0x09] = 0x7f; // 2^31-1 records
    testfiles::WriteBytes(File(), bytes);
    // A model opened after the damage, so that nothing it read earlier can hide the damage.
    auto fresh = Open();
    // Asked twice: the second attempt must meet the same error, not a result kept from the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString message = coretest::MessageOf([&] { dbtest::QueryRows(fresh.get(), QStringLiteral("SELECT * FROM firma")); });
        EXPECT_TRUE(message.contains(QStringLiteral("is damaged: it declares 2147483647 records"))) << message.toStdString();
        const QString insert = coretest::MessageOf([&] { Insert(*fresh, QStringLiteral("druhá")); });
        EXPECT_TRUE(insert.contains(QStringLiteral("is damaged"))) << insert.toStdString();
    }
    // Neither the reads nor the refused inserts have written a byte.
    EXPECT_EQ(testfiles::ReadBytes(File()), bytes);
}

TEST_F(ParadoxFolderTest, AFailedCommitLeavesTheBracketToTheCallersRollback)
{
    m_model->BeginWork();
    Insert(*m_model, QStringLiteral("čekající"));
    // Another program writes the table meanwhile: the commit must not overwrite it.
    auto other = Open();
    // A second model writes the file while the first model's bracket is still open.
    Insert(*other, QStringLiteral("cizí"));
    const auto written = testfiles::ReadBytes(File());
    const QString message = coretest::MessageOf([&] { m_model->CommitWork(); });
    EXPECT_TRUE(message.contains(QStringLiteral("changed by another program"))) << message.toStdString();
    // The failed commit leaves the bracket open, so the caller decides what to do and must roll
    // back.
    EXPECT_TRUE(m_model->InTransaction());
    EXPECT_NO_THROW(m_model->RollbackWork());
    EXPECT_EQ(testfiles::ReadBytes(File()), written);
    // After the rollback, only the other program's row remains.
    EXPECT_EQ(dbtest::QueryRows(m_model.get(), QStringLiteral("SELECT nazev FROM firma")), QStringList{QStringLiteral("cizí")});
}

namespace {

// Selects through a field list, not through SQL text. The names contain a blank and Czech letters,
// and "Množství" is capitalised differently from the table's "množství"; the rows are then looked
// up with the lower-case name.
std::unique_ptr<TZelSelector> SelectPrices(TZelDBModel& model, const QString& table)
{
    auto selector = std::make_unique<TZelSelector>(&model);
    selector->SelectFields.AddField(QStringLiteral("ident"), zft_integer);
    selector->SelectFields.AddField(QStringLiteral("cena celkem"), zft_float);
    selector->SelectFields.AddField(QStringLiteral("Množství"), zft_integer);
    selector->SelectFields.AddField(QStringLiteral("poznámka"), zft_memo);
    selector->FromTables.AddField(table, zft_string);
    return selector;
}

} // namespace

// A table another program made (pxlib's own writer, pxtool): field names with a blank and Czech
// letters are read in the table's code page and selected through a field list; a memo kept in the
// .MB file reads whole, and one inside the record too; the table is not written (the .MB file
// cannot be); a binary value in the .MB file reads as its bytes; a date beyond the year 9999 stops
// the reading with the table, the field and the record.
TEST_F(ParadoxFolderTest, CzechFieldNamesAndValuesOfTheMemoFile)
{
    // pxtool makes ceny together with its .MB file, which holds the long memo.
    PxTool(QStringLiteral("names"), File(QStringLiteral("ceny")));
    QString memo = QStringLiteral("ž");
    // "ž" followed by 299 letters, 300 characters in all: i = 1 gives 'b', i = 25 'z', i = 26 'a'.
    // Such a memo is too long for the record, so it is kept in the .MB file.
    for (int i = 1; i < 300; ++i)
        memo += QChar(u'a' + i % 26);

    const auto fields = m_model->GetTableFields(QStringLiteral("ceny"));
    QStringList names;
    for (const auto& f : *fields)
        names << QStringLiteral("%1=%2").arg(f->Name()).arg(f->Kind());
    // ident and množství come back with kind 0, not 5 as firma's key does; the names are decoded
    // from the table's code page.
    EXPECT_EQ(names, QStringList({"ident=0", "cena celkem=4", "množství=0", "poznámka=6", "narozen=2"}));

    auto all = SelectPrices(*m_model, QStringLiteral("ceny"));
    all->OrderFields.AddField(QStringLiteral("cena celkem"), zft_integer, QStringLiteral("1")); // descending
    all->Execute();
    ASSERT_EQ(all->Rows.Count(), 2);
    // The row with the higher price holds the memo kept in the .MB file, read whole.
    EXPECT_EQ(all->Rows.GetRow(0)->FindField(QStringLiteral("poznámka"))->GetText(), memo);
    EXPECT_EQ(all->Rows.GetRow(0)->FindField(QStringLiteral("množství"))->GetText(), QStringLiteral("3"));
    EXPECT_EQ(all->Rows.GetRow(1)->FindField(QStringLiteral("poznámka"))->GetText(), QStringLiteral("krátk"));

    auto one = SelectPrices(*m_model, QStringLiteral("ceny"));
    // A where value with a decimal comma: only the record with price 7.25, key 2, matches.
    one->WhereFields.AddField(QStringLiteral("cena celkem"), zft_float, QStringLiteral("7,25"));
    one->Execute();
    ASSERT_EQ(one->Rows.Count(), 1);
    EXPECT_EQ(one->Rows.GetRow(0)->FindField(QStringLiteral("ident"))->GetText(), QStringLiteral("2"));

    TZelFields change;
    change.AddField(QStringLiteral("Množství"), zft_integer, QStringLiteral("9"))->SetModified(true);
    TZelFields where;
    where.AddField(QStringLiteral("ident"), zft_integer, QStringLiteral("2"));
    const QByteArray before = testfiles::ReadBytes(File(QStringLiteral("ceny")));
    const QString refusal = coretest::MessageOf([&] { m_model->Update(change, &where, QStringLiteral("ceny")); });
    // Writing the table would mean writing its .MB file, which is refused before anything changes.
    EXPECT_TRUE(refusal.contains(QStringLiteral(".MB file"))) << refusal.toStdString();
    EXPECT_EQ(testfiles::ReadBytes(File(QStringLiteral("ceny"))), before);

    // The same file with the memo field's type byte made that of a binary field.
    QByteArray table = testfiles::ReadBytes(File(QStringLiteral("ceny")));
    // The header byte at 0x39 decides where the field list starts, as the test reads the header.
    const int fieldInfo = static_cast<unsigned char>(table[0x39]) >= 5 ? 0x78 : 0x58;
    // Two bytes per field, type and size, so index 3 is the fourth field, poznámka; 0x0C is 12,
    // the memo type the firma dump shows.
    ASSERT_EQ(table[fieldInfo + 2 * 3], char(0x0C));
    table[fieldInfo + 2 * 3] = char(0x0D);
    testfiles::WriteBytes(File(QStringLiteral("binar")), table);
    // The copied table needs its own .MB file next to it, under its own name.
    testfiles::WriteBytes(m_dir->filePath(QStringLiteral("binar.MB")), testfiles::ReadBytes(m_dir->filePath(QStringLiteral("ceny.MB"))));
    TZelSelector bytes(m_model.get());
    bytes.SQL << QStringLiteral("SELECT \"poznámka\" FROM binar WHERE ident = 1");
    bytes.Execute();
    ASSERT_EQ(bytes.Rows.Count(), 1);
    const auto* stream = dynamic_cast<const TZelStreamField*>(bytes.Rows.GetRow(0)->GetField(0));
    ASSERT_NE(stream, nullptr);
    QStringEncoder encoder("windows-1250");
    // A binary field reads as the stored bytes, which are the memo's code-page-1250 encoding, not
    // a decoded text.
    EXPECT_EQ(stream->GetStream(), QByteArray(encoder.encode(memo)));

    PxTool(QStringLiteral("names"), File(QStringLiteral("far")));
    const QString message = coretest::MessageOf([&] { SelectPrices(*m_model, QStringLiteral("far"))->Execute(); });
    // The message names the table, the field and the record number.
    EXPECT_TRUE(message.contains(QStringLiteral("The table far cannot be read: the date of narozen in record 2 lies outside "
                                                "the years 1 to 9999")))
        << message.toStdString();
}

// A damaged .MB file: a pointer that leads outside it, or to a block that does not hold the value
// the record names, fails the reading with the record and the field.
TEST_F(ParadoxFolderTest, ADamagedMemoFileGivesTheRecordAndTheField)
{
    PxTool(QStringLiteral("names"), File(QStringLiteral("ceny")));
    const QString memoFile = m_dir->filePath(QStringLiteral("ceny.MB"));
    const QByteArray good = testfiles::ReadBytes(memoFile);
    struct Case
    {
        const char* what;
        std::function<QByteArray(QByteArray)> damage;
        const char* message;
    };
    const Case cases[] = {
        {"cut", [](QByteArray b) { return b.left(4096); }, "no value block of the file"},
        {"wrong block type", [](QByteArray b) { b[4096] = 5; return b; }, "(type 5)"},
        {"missing", [](QByteArray) { return QByteArray(); }, "which is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh model for each case, so no value read from an earlier, different .MB file is
        // used again.
        m_model = Open();
        // An empty result means the .MB file is deleted instead of written.
        if (QByteArray damaged = c.damage(good); damaged.isEmpty())
            QFile::remove(memoFile);
        else
            testfiles::WriteBytes(memoFile, damaged);
        const QString message = coretest::MessageOf([&] { SelectPrices(*m_model, QStringLiteral("ceny"))->Execute(); });
        // Every case must name the record and the field, whatever the damage.
        EXPECT_TRUE(message.contains(QStringLiteral("Record 1 of"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("field poznámka"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String(c.message))) << message.toStdString();
    }
}
