// The "ADO" model against two real engines with different dialects, each through its own ODBC
// driver: SQLite (a file per test) and PostgreSQL (the private test server, a schema per test).
// Independent readers (Python's sqlite3, psql) check what reached the database.
#include "db/odbc/adomodels.h"

#include "base/formatsettings.h"
#include "db/connectiontypes.h"
#include "db/tabledefinitions.h"
#include "testing/dbtestutil.h"
#include "testing/eventloop.h"
#include "odbctesting.h"
#include "testing/failures.h"
#include "qstringprint.h"
#include "testfiles.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace beacon;
using namespace beacon::odbctesting;

namespace {

// The parameter of every TEST_P in this file; INSTANTIATE_TEST_SUITE_P at the end runs each such
// test once with SQLite and once with PostgreSQL.
enum class Engine { SQLite, PostgreSQL };

// Gives each instantiated test a readable suffix, such as ".../SQLite", instead of the parameter's
// index.
std::string EngineName(const testing::TestParamInfo<Engine>& info)
{
    // Any value other than SQLite is named PostgreSQL, which holds while the enum has two members.
    return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

// A text full of non-ASCII letters, used to show that text survives the round trip unchanged
// through both drivers and through the independent readers.
const QString kCzech = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy");

// Per test, builds a fresh database (a SQLite file or a PostgreSQL schema), opens an "ADO" model
// on it and creates table firma with a column of each kind the model maps.
class AdoModelTest : public testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        // Both registrations run before any model is opened, including the one Open makes at the
        // end of SetUp.
        RegisterAdoModels();
        SetUpDriverRegistry();
        if (GetParam() == Engine::PostgreSQL) {
            QString reason;
            // GTEST_SKIP in SetUp skips the test body, so m_model stays null for a skipped
            // PostgreSQL run.
            if (!PostgresAvailable(&reason))
                GTEST_SKIP() << reason.toStdString();
            // The schema object lives as long as the fixture, and its connection string points the
            // model at the schema.
            m_schema = std::make_unique<PostgresSchema>();
            m_connectionString = m_schema->ConnectionString();
            // SQLite needs no credentials, so m_user and m_password stay empty on that branch.
            m_user = PostgresUser();
            m_password = PostgresPassword();
        } else {
            m_sqlite = std::make_unique<SqliteDatabase>();
            m_connectionString = m_sqlite->ConnectionString();
        }
        // The statement is passed as several lines. The key column and blob type differ by engine,
        // and every other column type is accepted by both dialects.
        m_model = Open();
        m_model->ExecSQL({QStringLiteral("CREATE TABLE firma ("), KeyColumn() + QStringLiteral(","),
                          QStringLiteral("nazev VARCHAR(60), poznam TEXT, pocet INTEGER, mala SMALLINT,"),
                          QStringLiteral("castka NUMERIC(15,2), datum DATE, zmena TIMESTAMP,"),
                          QStringLiteral("aktivni BOOLEAN, obrazek ") + BlobType() + QStringLiteral(")")});
    }

    // Passes the stored credentials, which are empty for SQLite. Tests also use OpenModel directly
    // when they need a connection string other than the fixture's.
    std::unique_ptr<TZelDBModel> Open(const QString& type = QStringLiteral("ADO"))
    {
        return OpenModel(type, m_connectionString, m_user, m_password);
    }

    bool IsPostgres() const { return GetParam() == Engine::PostgreSQL; }
    // Both forms let the engine choose the key when none is written. SQLite's INTEGER PRIMARY KEY
    // aliases the rowid, and PostgreSQL's SERIAL draws from a sequence, so consecutive inserts get
    // consecutive keys (firstKey + 1 in the first test).
    QString KeyColumn() const
    {
        return IsPostgres() ? QStringLiteral("ident SERIAL PRIMARY KEY") : QStringLiteral("ident INTEGER PRIMARY KEY");
    }
    // PostgreSQL has no BLOB type; BYTEA is its byte-string column.
    QString BlobType() const { return IsPostgres() ? QStringLiteral("BYTEA") : QStringLiteral("BLOB"); }

    // A row as a new record passes it: the key column empty, of kind 5.
    std::unique_ptr<TZelFields> NewRow(const QString& name, int count)
    {
        auto row = std::make_unique<TZelFields>();
        // The key is added with no value, so the engine assigns it and the model reports it
        // through LastId.
        row->AddField(QStringLiteral("ident"), zft_autoinc);
        row->AddField(QStringLiteral("nazev"), zft_string, name);
        // Values given to AddField are loaded but not flagged modified. The Update test relies on
        // this difference from SetText.
        row->AddField(QStringLiteral("pocet"), zft_integer, QString::number(count));
        return row;
    }

    // What an independent client reads: psql, or Python's sqlite3 module.
    QStringList ReadIndependently(const QString& sql)
    {
        // psql runs as a separate process and connection, so it sees only what the model
        // committed.
        if (IsPostgres()) {
            QProcess psql;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The password goes through PGPASSWORD so psql never prompts and cannot block the
            // test.
            env.insert(QStringLiteral("PGPASSWORD"), PostgresPassword());
            psql.setProcessEnvironment(env);
            // -At prints unaligned rows without headers, separating columns with '|' as the Python
            // branch does. The search_path makes the unqualified table names resolve to this
            // test's schema.
            psql.start(QStringLiteral("psql"),
                       {QStringLiteral("-h"), qEnvironmentVariable("BEACON_PG_HOST"), QStringLiteral("-p"),
                        qEnvironmentVariable("BEACON_PG_PORT"), QStringLiteral("-U"), PostgresUser(),
                        QStringLiteral("-d"), qEnvironmentVariable("BEACON_PG_DATABASE"), QStringLiteral("-At"),
                        QStringLiteral("-c"),
                        QStringLiteral("SET search_path TO %1; %2").arg(m_schema->Name(), sql)});
            // Waits up to 30 seconds. A hang fails the expectation, but the output read so far is
            // still used.
            EXPECT_TRUE(psql.waitForFinished(30000));
            EXPECT_EQ(psql.exitCode(), 0) << psql.readAllStandardError().toStdString();
            QStringList lines = QString::fromUtf8(psql.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
            // Drops the status line that psql prints for the SET command, leaving only result
            // rows.
            lines.removeAll(QStringLiteral("SET"));
            return lines;
        }
        // Prints each row with columns joined by '|', NULL as an empty string and bytes as hex, so
        // both engines give comparable lines. SQLite booleans come out as integers ("1"),
        // PostgreSQL's as "t".
        const QByteArray out = testfiles::RunPython(
            QStringLiteral("import sqlite3, sys\n"
                           "for row in sqlite3.connect(sys.argv[1]).execute(sys.argv[2]):\n"
                           "    print('|'.join('' if v is None else (v.hex() if isinstance(v, bytes) else str(v)) for v in row))\n"),
            {m_sqlite->FileName(), sql});
        // SkipEmptyParts makes an empty result an empty list. A row whose only column is empty or
        // NULL is dropped the same way.
        return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
    }

    // Exactly one of m_sqlite and m_schema is set, depending on the engine.
    std::unique_ptr<SqliteDatabase> m_sqlite;
    std::unique_ptr<PostgresSchema> m_schema;
    QString m_connectionString;
    QString m_user;
    QString m_password;
    // Declared last, so it is destroyed first, before the file or schema it is connected to.
    std::unique_ptr<TZelDBModel> m_model;
};

} // namespace

TEST_P(AdoModelTest, InsertGivesTheEnginesKeyAndValuesTravelTyped)
{
    // Besides the non-ASCII name, a memo of more than 5000 characters with a CRLF line break
    // checks that long text and line ends survive.
    auto first = NewRow(kCzech, 7);
    first->AddField(QStringLiteral("poznam"), zft_memo, QStringLiteral("řádek 1\r\nřádek 2 ") + QString(5000, u'x'));
    first->AddField(QStringLiteral("mala"), zft_smallint, QStringLiteral("-12"));
    // The amount is given as text with a decimal comma; the independent read expects the number
    // 1234.5.
    first->AddField(QStringLiteral("castka"), zft_float, QStringLiteral("1234,5"));
    // The encoded date and time values are added to give a single date-time value.
    first->AddField(QStringLiteral("datum"), zft_date)->SetAsDate(FormatSettings::EncodeDate(2024, 1, 5));
    first->AddField(QStringLiteral("zmena"), zft_datetime)
        ->SetAsDateTime(FormatSettings::EncodeDate(2024, 3, 31) + FormatSettings::EncodeTime(2, 30, 15, 0));
    first->AddField(QStringLiteral("aktivni"), zft_boolean, QStringLiteral("1"));
    // The static_cast relies on AddField creating a stream field for zft_stream; the read-back
    // below checks the same with dynamic_cast.
    auto* picture = static_cast<TZelStreamField*>(first->AddField(QStringLiteral("obrazek"), zft_stream));
    // The explicit length 8 keeps the leading zero byte and everything after it, which a plain
    // char* constructor would cut at the NUL.
    picture->Stream() = QByteArray("\x00\xff\x01" "bytes", 8);
    m_model->Insert(*first, QStringLiteral("firma"));
    // LastId holds the key the engine gave the row just inserted.
    const int firstKey = m_model->LastId;
    EXPECT_GT(firstKey, 0);

    auto second = NewRow(QStringLiteral("druhá"), 8);
    m_model->Insert(*second, QStringLiteral("firma"));
    EXPECT_EQ(m_model->LastId, firstKey + 1);

    // A key the caller gives is written and is the row's key.
    auto given = NewRow(QStringLiteral("daná"), 9);
    // A caller-set key replaces the engine's choice, and LastId reports that key rather than a
    // generated one.
    given->FindField(QStringLiteral("ident"))->SetAsInteger(500);
    m_model->Insert(*given, QStringLiteral("firma"));
    EXPECT_EQ(m_model->LastId, 500);

    // Numbers and dates reached the engine as numbers and dates, not as Czech texts.
    const QStringList stored = ReadIndependently(
        QStringLiteral("SELECT nazev, pocet, mala, castka, datum, zmena FROM firma WHERE ident = %1").arg(firstKey));
    // The remaining checks assume exactly one row with six columns; otherwise the test stops here.
    ASSERT_EQ(stored.size(), 1);
    const QStringList values = stored.first().split(u'|');
    ASSERT_EQ(values.size(), 6);
    EXPECT_EQ(values[0], kCzech);
    EXPECT_EQ(values[1], QStringLiteral("7"));
    EXPECT_EQ(values[2], QStringLiteral("-12"));
    // The amount is compared as a double because the engines print NUMERIC(15,2) differently, for
    // example "1234.50" on PostgreSQL and "1234.5" on SQLite.
    EXPECT_EQ(values[3].toDouble(), 1234.5);
    EXPECT_EQ(values[4], QStringLiteral("2024-01-05"));
    // The prefix check lets the timestamp carry whatever fractional or zone suffix the engine
    // prints.
    EXPECT_TRUE(values[5].startsWith(QStringLiteral("2024-03-31 02:30:15"))) << values[5].toStdString();

    // Read back through the model, by kind.
    TZelSelector s(m_model.get());
    // The named parameter :id is bound from the selector's parameter fields, filled on the next
    // line.
    s.SQL << QStringLiteral("SELECT * FROM firma WHERE ident = :id");
    s.GetParams().AddField(QStringLiteral("id"), zft_integer)->SetAsInteger(firstKey);
    s.Execute();
    ASSERT_EQ(s.Rows.Count(), 1);
    const TZelFields& row = *s.Rows.GetRow(0);
    EXPECT_EQ(row.FindField(QStringLiteral("nazev"))->GetText(), kCzech);
    EXPECT_EQ(row.FindField(QStringLiteral("poznam"))->GetText(),
              QStringLiteral("řádek 1\r\nřádek 2 ") + QString(5000, u'x'));
    EXPECT_EQ(row.FindField(QStringLiteral("pocet"))->GetAsInteger(), 7);
    EXPECT_EQ(row.FindField(QStringLiteral("mala"))->GetAsInteger(), -12);
    EXPECT_EQ(row.FindField(QStringLiteral("castka"))->GetAsFloat(), 1234.5);
    // The display format has no leading zeros, so 5 January 2024 shows as "5.1.2024".
    EXPECT_EQ(row.FindField(QStringLiteral("datum"))->GetDisplayText(), QStringLiteral("5.1.2024"));
    EXPECT_EQ(row.FindField(QStringLiteral("zmena"))->GetText(), QStringLiteral("31.3.2024 2:30:15"));
    // The boolean comes back as "1" on both engines, although they store it differently.
    EXPECT_EQ(row.FindField(QStringLiteral("aktivni"))->GetText(), QStringLiteral("1"));
    const auto* bytes = dynamic_cast<const TZelStreamField*>(row.FindField(QStringLiteral("obrazek")));
    ASSERT_NE(bytes, nullptr);
    // The same eight bytes return, so neither the zero byte nor the 0xff byte was altered.
    EXPECT_EQ(bytes->GetStream(), QByteArray("\x00\xff\x01" "bytes", 8));
}

TEST_P(AdoModelTest, TemplateKindsFollowTheColumnTypes)
{
    // The table is still empty here: the result's kinds come from the column description, not from
    // any row.
    TZelSelector s(m_model.get());
    s.SQL << QStringLiteral("SELECT nazev, poznam, pocet, mala, castka, datum, zmena, aktivni, obrazek FROM firma");
    int fieldsReady = 0;
    // OnFieldsReady is counted to show it fires once per Execute, even when there are no rows.
    s.OnFieldsReady = [&](TZelFields&) { ++fieldsReady; };
    s.Execute();
    EXPECT_EQ(fieldsReady, 1);
    QStringList kinds;
    for (const auto& field : s.ResultFields)
        kinds << field->Name() + u'=' + QString::number(field->Kind());
    // The memo kind is taken from the constant, while the other kinds are given as numbers, in the
    // order of the SELECT.
    const QString memo = QString::number(zft_memo);
    EXPECT_EQ(kinds, QStringList({QStringLiteral("nazev=1"), QStringLiteral("poznam=") + memo, QStringLiteral("pocet=0"),
                                  QStringLiteral("mala=9"), QStringLiteral("castka=4"), QStringLiteral("datum=2"),
                                  QStringLiteral("zmena=3"), QStringLiteral("aktivni=8"), QStringLiteral("obrazek=7")}));
}

TEST_P(AdoModelTest, BracketIsARealTransaction)
{
    // Rolled back: the row is gone (every statement no longer commits by itself).
    m_model->BeginWork();
    auto row = NewRow(QStringLiteral("zrušená"), 1);
    m_model->Insert(*row, QStringLiteral("firma"));
    // Inside the bracket the model's own connection sees its uncommitted row.
    EXPECT_EQ(dbtest::QueryRows(m_model.get(), QStringLiteral("SELECT COUNT(*) FROM firma")), QStringList{"1"});
    m_model->RollbackWork();
    EXPECT_FALSE(m_model->InTransaction());
    EXPECT_EQ(dbtest::QueryRows(m_model.get(), QStringLiteral("SELECT COUNT(*) FROM firma")), QStringList{"0"});
    // The independent client sees an empty table after the rollback, so the insert was not
    // committed on its own.
    EXPECT_TRUE(ReadIndependently(QStringLiteral("SELECT nazev FROM firma")).isEmpty());

    // Committed: another connection sees it.
    m_model->BeginWork();
    auto kept = NewRow(QStringLiteral("uložená"), 2);
    m_model->Insert(*kept, QStringLiteral("firma"));
    m_model->CommitWork();
    // After CommitWork the row is visible to another connection.
    EXPECT_EQ(ReadIndependently(QStringLiteral("SELECT nazev FROM firma")), QStringList{QStringLiteral("uložená")});

    // A second begin rolls the first bracket back and fails.
    m_model->BeginWork();
    auto lost = NewRow(QStringLiteral("ztracená"), 3);
    m_model->Insert(*lost, QStringLiteral("firma"));
    try {
        // The second BeginWork throws, and the row inserted in the first bracket is not kept.
        m_model->BeginWork();
        ADD_FAILURE() << "a second begin succeeded";
    } catch (const AbortError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Dalsi BEGINWORK"));
    }
    // After the failed second begin, the model is no longer in a transaction.
    EXPECT_FALSE(m_model->InTransaction());
    // Only the row committed earlier remains, so the insert of the aborted bracket was rolled
    // back.
    EXPECT_EQ(ReadIndependently(QStringLiteral("SELECT nazev FROM firma")), QStringList{QStringLiteral("uložená")});

    // Each case pairs a model method with the message it must throw when no transaction is open.
    struct Case
    {
        void (TZelDBModel::*call)();
        const char* message;
    };
    for (const Case& c : {Case{&TZelDBModel::CommitWork, "COMMITWORK bez transakce"},
                          Case{&TZelDBModel::RollbackWork, "ROLLBACKWORK bez transakce"}}) {
        try {
            (m_model.get()->*c.call)();
            ADD_FAILURE() << c.message;
        } catch (const AbortError& e) {
            EXPECT_EQ(e.message(), QLatin1String(c.message));
        }
    }
}

TEST_P(AdoModelTest, UpdateWritesModifiedFieldsAndNullForEmpty)
{
    auto row = NewRow(QStringLiteral("stará"), 5);
    // SetText parses the model's date format "d.M.yyyy" into the date column.
    row->AddField(QStringLiteral("datum"), zft_date)->SetText(QStringLiteral("1.2.2024"));
    m_model->Insert(*row, QStringLiteral("firma"));
    const int key = m_model->LastId;
    // Statements are logged to a file in a scratch directory, and the counter reports the new
    // statements by verb since it was last asked.
    const auto logDir = testfiles::ScratchDir(QStringLiteral("log"));
    TZelStatementLog log(logDir->path() + QStringLiteral("/sql.log"));
    // The log is local to this test while the model belongs to the fixture, so the pointer is
    // cleared again at the end of the test.
    m_model->StatementLog = &log;
    dbtest::StatementCounter counter(&log);

    TZelFields where;
    where.AddField(QStringLiteral("ident"), zft_integer, QString::number(key));
    // Nothing flagged modified: nothing runs.
    TZelFields unchanged;
    unchanged.AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("jiná")); // loaded, not modified
    // The update has no field flagged modified, so it sends no statement at all.
    m_model->Update(unchanged, &where, QStringLiteral("firma"));
    EXPECT_TRUE(counter.NewStatements().empty());

    TZelFields changes;
    // SetText flags the field modified, so nazev is written.
    changes.AddField(QStringLiteral("nazev"), zft_string)->SetText(QStringLiteral("nová"));
    changes.AddField(QStringLiteral("datum"), zft_date)->SetText(QStringLiteral("1.2.2024"));
    // Clearing the date's text keeps it modified but empty, and the update writes NULL for it.
    changes.FindField(QStringLiteral("datum"))->SetText(QString());
    changes.AddField(QStringLiteral("pocet"), zft_integer, QStringLiteral("99")); // not flagged modified
    m_model->Update(changes, &where, QStringLiteral("firma"));
    // Exactly one UPDATE runs. pocet, loaded by AddField and not flagged, is left out of it.
    EXPECT_EQ(counter.NewStatements(), (std::map<QString, int>{{QStringLiteral("UPDATE"), 1}}));
    // pocet keeps the 5 written by the insert. The NULL test prints as "t" in psql and as "1" in
    // SQLite.
    EXPECT_EQ(ReadIndependently(QStringLiteral("SELECT nazev, pocet, datum IS NULL FROM firma")),
              QStringList{IsPostgres() ? QStringLiteral("nová|5|t") : QStringLiteral("nová|5|1")});

    // Delete by the key, lower-case verb as the ADO models write it.
    m_model->Delete(&where, QStringLiteral("firma"));
    // The row matched by the key is gone.
    EXPECT_TRUE(ReadIndependently(QStringLiteral("SELECT nazev FROM firma")).isEmpty());
    m_model->StatementLog = nullptr;
}

TEST_P(AdoModelTest, FieldListSelectCountsFirstAndEndsWithOnDone)
{
    // The three rows have pocet 10, 20 and 30.
    for (int i = 1; i <= 3; ++i) {
        auto row = NewRow(QStringLiteral("firma %1").arg(i), i * 10);
        m_model->Insert(*row, QStringLiteral("firma"));
    }
    TZelSelector s(m_model.get());
    s.SelectFields.AddField(QStringLiteral("nazev"), zft_string);
    s.SelectFields.AddField(QStringLiteral("pocet"), zft_integer);
    s.FromTables.AddField(QStringLiteral("firma"), zft_string);
    // The operator replaces the default comparison, so the condition is pocet > 10, which matches
    // the rows with 20 and 30.
    s.WhereFields.AddField(QStringLiteral("pocet"), zft_integer, QStringLiteral("10"))->SetOperator(QStringLiteral(">"));
    // The order field's value selects the direction, and the expected events show the higher pocet
    // first.
    s.OrderFields.AddField(QStringLiteral("pocet"), zft_integer, QStringLiteral("1")); // descending
    std::vector<QString> events;
    // The count is reported before any row. The row callback's bool parameter is left untouched.
    s.OnRecordCount = [&](int count) { events.push_back(QStringLiteral("count %1").arg(count)); };
    s.OnRow = [&](TZelFields& row, bool&) { events.push_back(row.FindField(QStringLiteral("nazev"))->GetText()); };
    s.OnDone = [&](TZelSelector&) { events.push_back(QStringLiteral("done")); };
    s.Execute();
    // The expected order is the count, then the rows (30 before 20), then OnDone last.
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("count 2"), QStringLiteral("firma 3"),
                                            QStringLiteral("firma 2"), QStringLiteral("done")}));
    EXPECT_EQ(s.RecordCount, 2);
    // With a field list the result fields are the selected columns, two here.
    EXPECT_EQ(s.ResultFields.Count(), 2); // the selected columns stay the template
}

TEST_P(AdoModelTest, BackgroundFetchDeliversEveryRowThenOnDone)
{
    // Five rows are inserted with pocet 1 to 5, so ordering by pocet puts "f5" last.
    for (int i = 1; i <= 5; ++i) {
        auto row = NewRow(QStringLiteral("f%1").arg(i), i);
        m_model->Insert(*row, QStringLiteral("firma"));
    }
    TZelSelector s(m_model.get());
    s.SQL << QStringLiteral("SELECT nazev FROM firma ORDER BY pocet");
    // With Background set, Execute returns before the rows are delivered, while TotalCount is
    // already known.
    s.Background = true;
    int done = 0;
    s.OnDone = [&](TZelSelector&) { ++done; };
    s.Execute();
    EXPECT_EQ(s.TotalCount, 5);
    // The DELETE is refused while the fetch runs, so all five rows are still delivered below.
    EXPECT_THROW(m_model->ExecSQL({QStringLiteral("DELETE FROM firma")}), AbortError); // busy while fetching
    // The event loop is pumped until OnDone has fired, which is how background rows arrive.
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return done > 0; }));
    // OnDone fires exactly once.
    EXPECT_EQ(done, 1);
    ASSERT_EQ(s.Rows.Count(), 5);
    EXPECT_EQ(s.Rows.GetRow(4)->GetField(0)->GetText(), QStringLiteral("f5"));
}

TEST_P(AdoModelTest, ColumnsStructureAndTableNames)
{
    // The script holds two statements and a line starting with "//", which is skipped rather than
    // sent to the engine.
    m_model->ExecScript({QStringLiteral("CREATE INDEX firma_nazev ON firma (nazev, pocet);"),
                         QStringLiteral("// a comment line is skipped"),
                         QStringLiteral("CREATE TABLE osoba (ident INTEGER NOT NULL, jmeno VARCHAR(30), PRIMARY KEY (ident));")});
    // A table of another schema is not one the model's statements reach.
    std::unique_ptr<PostgresSchema> other;
    // Only PostgreSQL has schemas. The table in the other schema must not appear among the model's
    // table names.
    if (IsPostgres()) {
        other = std::make_unique<PostgresSchema>();
        m_model->ExecSQL({QStringLiteral("CREATE TABLE %1.jinde (a INTEGER)").arg(other->Name())});
    }
    m_model->RefreshTableNames();
    // Only the two tables of this test's database or schema are listed.
    EXPECT_EQ(m_model->TableNames, QStringList({QStringLiteral("firma"), QStringLiteral("osoba")}));

    // GetTableFields returns the columns as fields; osoba has ident and jmeno at this point.
    const auto fields = m_model->GetTableFields(QStringLiteral("osoba"));
    ASSERT_EQ(fields->Count(), 2);
    EXPECT_EQ(fields->GetField(1)->Name(), QStringLiteral("jmeno"));
    EXPECT_EQ(fields->GetField(1)->Kind(), zft_string);
    // The columns are cached: a table changed later keeps its first columns for this model.
    m_model->ExecSQL({QStringLiteral("ALTER TABLE osoba ADD COLUMN vek INTEGER")});
    // The count is still two although vek now exists, because the model answers from its cache.
    EXPECT_EQ(m_model->GetTableFields(QStringLiteral("osoba"))->Count(), 2);

    // The properties object is created for this model and filled by GetTableStructure with columns
    // and indexes.
    auto properties = CreateModelTableProperties(*m_model);
    m_model->GetTableStructure(QStringLiteral("firma"), *properties);
    QStringList columns;
    for (int i = 0; i < properties->Columns.Count(); ++i) {
        const TZelTableField* c = properties->Columns.GetColumn(i);
        // Each column becomes "name:kind:length:scale:notnull"; for example VARCHAR(60) nullable
        // gives "nazev:1:60:0:0".
        columns << QStringLiteral("%1:%2:%3:%4:%5").arg(c->Name()).arg(c->Kind()).arg(c->Length).arg(c->Scale).arg(c->NotNull());
    }
    EXPECT_TRUE(columns.contains(QStringLiteral("nazev:1:60:0:0"))) << columns.join(u' ').toStdString();
    // The SQLite driver describes a numeric column without its decimal places.
    EXPECT_TRUE(columns.contains(IsPostgres() ? QStringLiteral("castka:4:15:2:0") : QStringLiteral("castka:4:15:0:0")))
        << columns.join(u' ').toStdString();
    // The key column comes first. Its kind differs by engine, so only its name and its not-null
    // flag are checked.
    EXPECT_TRUE(columns.first().startsWith(QStringLiteral("ident:"))) << columns.join(u' ').toStdString();
    EXPECT_TRUE(columns.first().endsWith(QStringLiteral(":1"))) << "a primary-key column is not-null";
    // The primary index is found among the index rows even though the table was created with an
    // inline PRIMARY KEY.
    const TZelIndexFields* primary = properties->IndexRows.FindPrimaryIndex();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->ColumnsText(), QStringLiteral("ident"));
    bool found = false;
    // GetIndex may return null, so each entry is checked before its name is compared.
    for (int i = 0; i < properties->IndexRows.Count(); ++i) {
        const TZelIndexFields* index = properties->IndexRows.GetIndex(i);
        if (index && index->IndexName == u"firma_nazev") {
            found = true;
            EXPECT_EQ(index->ColumnsText(), QStringLiteral("nazev, pocet"));
            EXPECT_FALSE(index->IsPrimary());
        }
    }
    // The index created by the script was read back under its own name.
    EXPECT_TRUE(found);
}

TEST_P(AdoModelTest, FailuresNameTheStatementAndHideThePassword)
{
    // The insert names a column that firma lacks, so the engine rejects it.
    try {
        auto row = NewRow(QStringLiteral("x"), 1);
        row->AddField(QStringLiteral("neni"), zft_string, QStringLiteral("y"));
        m_model->Insert(*row, QStringLiteral("firma"));
        ADD_FAILURE() << "an insert into a missing column succeeded";
    } catch (const AbortError& e) {
        // The message starts with the statement the model sent, with named markers, and continues
        // after a CRLF. The empty autoinc key does not appear in the column list.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("INSERT INTO firma (nazev, pocet, neni) VALUES  (:nazev, :pocet, :neni) \r\n")))
            << e.message().toStdString();
    }
    // The model stays usable after a failed statement.
    auto row = NewRow(QStringLiteral("po chybě"), 1);
    // A later insert on the same model still works and gets a key.
    m_model->Insert(*row, QStringLiteral("firma"));
    EXPECT_GT(m_model->LastId, 0);

    // The secret holds a semicolon, so it is braced in the connection string.
    const QString secret = QStringLiteral("Tajne;Heslo");
    try {
        OpenModel(QStringLiteral("ADO"), QStringLiteral("DSN=neexistuje;PWD={%1}").arg(secret), QStringLiteral("jan"), secret);
        ADD_FAILURE() << "a missing data source opened";
    } catch (const AbortError& e) {
        // The failure names the connection string with its password value replaced by "****".
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot open database DSN=neexistuje;PWD=****"))) << e.message().toStdString();
        // No part of the password may appear anywhere in the message.
        EXPECT_FALSE(e.message().contains(QStringLiteral("Tajne"))) << e.message().toStdString();
    }
}

// Runs every TEST_P of AdoModelTest for both engines, using EngineName for the test names.
INSTANTIATE_TEST_SUITE_P(Engines, AdoModelTest, testing::Values(Engine::SQLite, Engine::PostgreSQL), EngineName);

// The tables the default dialect of the ADO types creates work on an engine reached through ODBC.
TEST(AdoDialect, CreatesTableAndIndexesThroughTheModel)
{
    // This test uses only SQLite, with no credentials, so it needs no PostgreSQL server.
    RegisterAdoModels();
    SqliteDatabase db;
    auto model = OpenModel(QStringLiteral("ADO"), db.ConnectionString(), QString(), QString());
    auto properties = CreateModelTableProperties(*model);
    properties->SetTableName(QStringLiteral("kontakt"));
    // The two numbers are decimal places, then length: jmeno is (0, 40) and castka is (2, 15).
    properties->Columns.AddTableField(QStringLiteral("ident"), zft_autoinc, 0, 0)->SetNotNull(true);
    properties->Columns.AddTableField(QStringLiteral("jmeno"), zft_string, 0, 40);
    properties->Columns.AddTableField(QStringLiteral("castka"), zft_float, 2, 15);
    properties->Columns.AddTableField(QStringLiteral("narozen"), zft_date, 0, 0);
    auto primary = std::make_unique<TZelIndexFields>();
    primary->IndexName = QStringLiteral("pk_kontakt");
    // The zio_primary option marks this index as the table's primary key.
    primary->Options = zio_primary;
    primary->AddIndexField(QStringLiteral("ident"));
    properties->IndexRows.AddIndex(std::move(primary));
    auto byName = std::make_unique<TZelIndexFields>();
    byName->IndexName = QStringLiteral("kontakt_jmeno");
    byName->AddIndexField(QStringLiteral("jmeno"));
    properties->IndexRows.AddIndex(std::move(byName));
    // The table must exist before its indexes are created on it.
    properties->CreateTable();
    properties->CreateIndexes();

    auto row = std::make_unique<TZelFields>();
    row->AddField(QStringLiteral("ident"), zft_autoinc);
    row->AddField(QStringLiteral("jmeno"), zft_string, QStringLiteral("Jana"));
    row->AddField(QStringLiteral("castka"), zft_float, QStringLiteral("10,25"));
    row->AddField(QStringLiteral("narozen"), zft_date)->SetText(QStringLiteral("29.2.2000"));
    model->Insert(*row, QStringLiteral("kontakt"));
    // The first row of a new table gets key 1.
    EXPECT_EQ(model->LastId, 1);
    // Read through the model, the values come back in its own formats: a decimal comma and a date
    // without leading zeros, here the leap day 29.2.2000.
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT jmeno, castka, narozen FROM kontakt")),
              QStringList{QStringLiteral("Jana|10,25|29.2.2000")});

    auto read = CreateModelTableProperties(*model);
    model->GetTableStructure(QStringLiteral("kontakt"), *read);
    // The primary index created through the dialect is found again when the structure is read
    // back.
    ASSERT_NE(read->IndexRows.FindPrimaryIndex(), nullptr);
    // Both indexes were created, the primary one and kontakt_jmeno.
    EXPECT_EQ(read->IndexRows.Count(), 2);
}

TEST_P(AdoModelTest, DatesBefore1900ReachTheEngine)
{
    auto row = NewRow(QStringLiteral("stará"), 1);
    // Both values lie before 1900 and are given only as dates; the datetime column gets midnight.
    row->AddField(QStringLiteral("datum"), zft_date)->SetText(QStringLiteral("1.1.1850"));
    row->AddField(QStringLiteral("zmena"), zft_datetime)->SetText(QStringLiteral("30.12.1899"));
    m_model->Insert(*row, QStringLiteral("firma"));
    const QStringList stored =
        ReadIndependently(QStringLiteral("SELECT datum, zmena FROM firma WHERE ident = %1").arg(m_model->LastId));
    ASSERT_EQ(stored.size(), 1);
    // The prefix check allows the time part and any suffix each engine prints after the dates.
    EXPECT_TRUE(stored.first().startsWith(QStringLiteral("1850-01-01|1899-12-30"))) << stored.first().toStdString();
}

// A row with every field empty takes the columns' defaults, and its key is read back.
TEST_P(AdoModelTest, AnInsertWithEveryFieldEmptyStoresARow)
{
    TZelFields row;
    // Both fields are empty: the key comes from the engine and nazev is stored as NULL.
    row.AddField(QStringLiteral("ident"), zft_autoinc, QString());
    row.AddField(QStringLiteral("nazev"), zft_string, QString());
    m_model->Insert(row, QStringLiteral("firma"));
    EXPECT_GT(m_model->LastId, 0);
    // The empty nazev shows as an empty column after the '|' in both readers' output, giving
    // "key|".
    EXPECT_EQ(ReadIndependently(QStringLiteral("SELECT ident, nazev FROM firma")),
              QStringList{QStringLiteral("%1|").arg(m_model->LastId)});
}

// How each engine tells the key of a new row; an engine whose way is not known is refused before
// the row is written (see TZelAdoModel::Insert), never after.
TEST(GeneratedKeys, TheQueryOfEachEngine)
{
    // A null query means the engine has no known way to report a new key, which also holds for an
    // empty engine name.
    const std::pair<const char*, const char*> cases[] = {
        {"SQLite", "SELECT last_insert_rowid()"},
        {"PostgreSQL", "SELECT currval(pg_get_serial_sequence(:t, :c))"},
        {"Microsoft SQL Server", "SELECT @@IDENTITY AS ident"},
        {"ACCESS", "SELECT @@IDENTITY AS ident"},
        {"MariaDB", "SELECT LAST_INSERT_ID()"},
        {"Informix", nullptr},
        {"", nullptr},
    };
    for (const auto& [engine, query] : cases) {
        SCOPED_TRACE(engine);
        // Only the text is checked. The PostgreSQL form leaves the table and column as named
        // parameters :t and :c.
        const std::optional<TZelStatement> statement =
            GeneratedKeyQuery(QString::fromLatin1(engine), QStringLiteral("firma"), QStringLiteral("ident"));
        // ASSERT stops the loop at the first engine whose presence of a query is wrong.
        ASSERT_EQ(statement.has_value(), query != nullptr);
        if (query) {
            EXPECT_EQ(statement->Text(), QString::fromLatin1(query));
        }
    }
}

TEST(AccessFiles, TheTranslatedStringReachesTheMDBToolsDriversFileStep)
{
    // No program here writes an Access file, so the driver is given files it cannot open: with the
    // translated string it looks for the file itself, where the key it does not read makes it
    // refuse the string before any file is looked at.
    RegisterAdoModels();
    SetUpDriverRegistry();
    // The directory and the junk file are removed when the test ends.
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("firma.mdb"));
    testfiles::WriteBytes(junk, QByteArray("not an Access file"));
    const QString refusal = QStringLiteral("Could not find DSN nor DBQ");
    // Both a file with wrong content and a file that does not exist must fail after the
    // translation, not at the string.
    for (const QString& file : {junk, dir.filePath(QStringLiteral("chybi.mdb"))}) {
        // MessageOf runs the call and returns the message of the failure it throws.
        const QString translated = coretest::MessageOf([&] {
            OpenModel(QStringLiteral("ADO-MSACCESS"), QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file,
                      QString(), QString());
        });
        EXPECT_TRUE(translated.startsWith(QStringLiteral("Cannot open database"))) << translated.toStdString();
        // The translated string passed the driver's string check, so the failure came from the
        // file step.
        EXPECT_FALSE(translated.contains(refusal)) << translated.toStdString();
    }
    // The untranslated form is refused before any file is looked at, as the comment at the top of
    // this test describes.
    const QString old = coretest::MessageOf([&] {
        OpenModel(QStringLiteral("ADO-MSACCESS"), QStringLiteral("DRIVER=MDBTools;Database=") + junk, QString(), QString());
    });
    EXPECT_TRUE(old.contains(refusal)) << old.toStdString();
}

namespace {

// A copy of the real Access file of tests/data (its README says where it comes from) in a folder
// whose name has a blank.
QString CopyOfTheAccessFile(const QTemporaryDir& dir)
{
    // The copy goes into a folder whose name contains a blank.
    const QString file = dir.filePath(QStringLiteral("Moje data/firma.mdb"));
    // The source file comes from the directory named by ODBC_TEST_DATA.
    testfiles::WriteBytes(file, testfiles::ReadBytes(qEnvironmentVariable("ODBC_TEST_DATA") + QStringLiteral("/users.mdb")));
    return file;
}

// The rows as "id|name|sex|yyyy-MM-dd HH:mm:ss|married", as the model gives them.
QStringList UserRows(const TZelRows& rows)
{
    QStringList lines;
    for (int r = 0; r < rows.Count(); ++r) {
        const TZelFields& row = *rows.GetRow(r);
        // The birthday is split into its date and time parts so it can be printed in the same form
        // that mdb-export is given with -T.
        const QDateTime born(FormatSettings::ToQDate(row.FindField(QStringLiteral("UserBirthday"))->GetAsDateTime()),
                             FormatSettings::ToQTime(row.FindField(QStringLiteral("UserBirthday"))->GetAsDateTime()));
        lines << QStringList{row.FindField(QStringLiteral("UserId"))->GetText(),
                             row.FindField(QStringLiteral("UserName"))->GetText(),
                             row.FindField(QStringLiteral("UserSex"))->GetText(),
                             born.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                             row.FindField(QStringLiteral("UserMarried"))->GetText()}
                     .join(u'|');
    }
    return lines;
}

std::unique_ptr<TZelSelector> SelectUsers(TZelDBModel& model)
{
    // Every column is selected as a string field from Users. Callers add conditions before
    // Execute.
    auto selector = std::make_unique<TZelSelector>(&model);
    for (const char* name : {"UserId", "UserName", "UserSex", "UserBirthday", "UserMarried"})
        selector->SelectFields.AddField(QLatin1String(name), zft_string);
    selector->FromTables.AddField(QStringLiteral("Users"), zft_string);
    return selector;
}

} // namespace

// The MDBTools driver takes no statement attribute QtSql sets and no parameter markers: the
// model reads the file forward only with the values as literals, lists no system table, and gives
// the rows mdb-export gives.
TEST(AccessFiles, ARealFileReadsAsMdbExportReadsIt)
{
    RegisterAdoModels();
    SetUpDriverRegistry();
    const auto dir = testfiles::ScratchDir(QStringLiteral("access"));
    const QString file = CopyOfTheAccessFile(*dir);
    std::unique_ptr<TZelDBModel> model =
        OpenModel(QStringLiteral("ADO-MSACCESS"), QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file,
                  QString(), QString());

    model->RefreshTableNames();
    // Only the user table is listed.
    EXPECT_EQ(model->TableNames, QStringList{QStringLiteral("Users")});

    const std::unique_ptr<TZelFields> fields = model->GetTableFields(QStringLiteral("Users"));
    QStringList columns;
    for (const auto& field : *fields)
        columns << QStringLiteral("%1:%2").arg(field->Name()).arg(field->Kind());
    // The column names come back in lower case, although the table was asked for by its mixed-case
    // name.
    EXPECT_EQ(columns, (QStringList{QStringLiteral("userid:0"), QStringLiteral("username:1"), QStringLiteral("usersex:1"),
                                    QStringLiteral("userbirthday:3"), QStringLiteral("usermarried:8")}));

    auto structure = CreateModelTableProperties(*model);
    model->GetTableStructure(QStringLiteral("Users"), *structure);
    EXPECT_EQ(structure->Columns.Count(), 5);

    QProcess exporter;
    // -Q drops quotes, -H drops the header, -d sets '|' as separator and -T sets the date format,
    // so each line matches what UserRows builds.
    exporter.start(QStringLiteral("mdb-export"), {QStringLiteral("-Q"), QStringLiteral("-H"), QStringLiteral("-d"),
                                                  QStringLiteral("|"), QStringLiteral("-T"),
                                                  QStringLiteral("%Y-%m-%d %H:%M:%S"), file, QStringLiteral("Users")});
    // A missing mdb-export makes the wait fail, which stops the test here.
    ASSERT_TRUE(exporter.waitForFinished(60000)) << "mdb-export (package mdbtools) did not run";
    ASSERT_EQ(exporter.exitCode(), 0) << exporter.readAllStandardError().toStdString();
    const QStringList exported = QString::fromUtf8(exporter.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // The file holds three rows, and the row indexes in the cases below refer to this list.
    ASSERT_EQ(exported.size(), 3);

    auto all = SelectUsers(*model);
    all->Execute();
    EXPECT_EQ(UserRows(all->Rows), exported);

    // WHERE values reach the driver as literals, a text outside the Czech code page too.
    struct Case
    {
        const char* column;
        int kind;
        QString value;
        int expectedRow; // of the exported rows
    };
    // Each case selects one exported row: id 2 and married 0 give row 1, the non-Latin name gives
    // row 2.
    const Case cases[] = {
        {"UserId", zft_integer, QStringLiteral("2"), 1},
        {"UserName", zft_string, QStringLiteral("张三"), 2},
        {"UserMarried", zft_integer, QStringLiteral("0"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        auto one = SelectUsers(*model);
        one->WhereFields.AddField(QLatin1String(c.column), c.kind, c.value);
        one->Execute();
        // Each condition must select exactly the one expected row.
        EXPECT_EQ(UserRows(one->Rows), QStringList{exported[c.expectedRow]});
    }

    // Own SQL with a parameter; a text holding a quote cannot be written as this driver's literal.
    TZelSelector own(model.get());
    own.SQL << QStringLiteral("SELECT UserName FROM Users WHERE UserSex = :sex");
    // The parameter is flagged modified explicitly, because a value given to AddField is only
    // loaded.
    own.GetParams().AddField(QStringLiteral("sex"), zft_string, QStringLiteral("Female"))->SetModified(true);
    own.Execute();
    ASSERT_EQ(own.Rows.Count(), 1);
    EXPECT_EQ(own.Rows.GetRow(0)->GetField(0)->GetText(), QStringLiteral("Angela"));
    // The new value holds a quote; the model refuses it with a message instead of sending it as a
    // literal.
    own.GetParams().FindField(QStringLiteral("sex"))->SetText(QStringLiteral("O'Neil"));
    own.GetParams().FindField(QStringLiteral("sex"))->SetModified(true);
    EXPECT_TRUE(coretest::MessageOf([&] { own.Execute(); }).contains(QStringLiteral("holds a quote")));
}

// The MDBTools driver takes no braces off a file's name: a folder with a blank goes bare, and one
// with a ";" cannot be named to it.
TEST(AccessFiles, FileNamesReachTheDriverBare)
{
    SetUpDriverRegistry();
    // The Jet-style string becomes the MDBTools driver's form, and the path with a blank is passed
    // bare in DBQ.
    const QString odbc = OdbcConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/Moje data/firma.mdb"),
                                              QString(), QString());
    EXPECT_EQ(QtOdbcArguments(odbc, DriverSyntaxOf(odbc)).DatabaseName,
              QStringLiteral("DRIVER=MDBTools;DBQ=/data/Moje data/firma.mdb"));
    // The braced path contains a ";" that cannot be passed bare, so building the arguments fails
    // with a message naming the value.
    const QString semicolon = OdbcConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source={/data/a;b/firma.mdb}"),
                                                   QString(), QString());
    EXPECT_TRUE(coretest::MessageOf([&] { QtOdbcArguments(semicolon, DriverSyntaxOf(semicolon)); })
                    .contains(QStringLiteral("The MDBTools ODBC driver cannot be given the value \"/data/a;b/firma.mdb\" of DBQ")));
}
