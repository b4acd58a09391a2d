// The global object's connections on embedded Firebird: the main connection from the settings
// with the build table made on first use, builds recorded and read back, connections for jobs,
// and a connection that cannot be opened (message, connection manager started once, the program
// asked to end, the password never shown).
#include "global/tests/globaltesting.h"

#include "fbtestdb.h"
#include "testing/schemadatabase.h"
#include "db/firebird/firebirdmodel.h"
#include "db/connectiontypes.h"

#include <QProcess>

#include <atomic>
#include <thread>
#include <vector>

using namespace beacon;
using namespace beacon::globaltest;

namespace {

// Fixture for tests that open real embedded databases: a test writes a settings file naming its
// database and builds the global object from that file.
class GlobalConnection : public GlobalFixture
{
protected:
    void SetUp() override
    {
        GlobalFixture::SetUp();
        // Called in SetUp, so it has run before any test of this fixture builds a global or opens
        // a model.
        RegisterNativeInterbase();
        // With UserIniFileDirectory=0 the settings file and the log sit in programDir, which is
        // where GlobalFor writes firma.ini and where LogText reads the log.
        WriteBytes(programDir + QStringLiteral("global.ini"), "[CLIENT]\nUserIniFileDirectory=0\n");
    }

    // A global object whose settings file names the database.
    TLNVGlobal& GlobalFor(const QString& database, const QString& password = QString())
    {
        // The login stays empty and the password is empty unless one is passed, so the
        // missing-database test can check that a non-empty password appears in no message and no
        // log line.
        WriteBytes(programDir + QStringLiteral("firma.ini"),
                  "[setting]\nconnection-type=NATIVE-INTERBASE\nconnection-string=" + database.toUtf8() +
                      "\nconnection-login=\nconnection-passwd=" + password.toUtf8() + "\n");
        TLNVGlobal& g = MakeGlobal({QStringLiteral("firma.ini")});
        // InitNew must come first because log lines written before it are dropped; LoadSettings
        // then reads firma.ini without connecting, since Connected() is still false afterwards.
        g.InitNew();
        g.LoadSettings();
        return g;
    }

    // Reads the log file anew on each call, so it holds every line written up to that moment.
    QString LogText() const { return QString::fromUtf8(ReadFile(global->LogFilePath())); }
};

// Counts the rows a query returns on the given model; used to see rows written through one
// connection from another.
int CountRows(TZelDBModel& model, const QString& sql)
{
    TZelSelector selector(&model);
    selector.SQL = QStringList{sql};
    selector.Execute();
    return selector.Rows.Count();
}

TEST_F(GlobalConnection, TheConnectionCharsetSettingReachesEveryConnection)
{
    fbtest::TestDatabase db{coretest::SchemaTemplate()};
    WriteBytes(programDir + QStringLiteral("firma.ini"),
               "[setting]\nconnection-type=NATIVE-INTERBASE\nconnection-string=" + db.path().toUtf8() +
                   "\nconnection-login=\nconnection-passwd=\nconnection-charset=UTF8\n");
    TLNVGlobal& g = MakeGlobal({QStringLiteral("firma.ini")});
    g.InitNew();
    g.LoadSettings();
    // The engine says which character set the attachment speaks.
    const QString sql = QStringLiteral("SELECT TRIM(rdb$character_set_name) FROM mon$attachments a JOIN rdb$character_sets c "
                                       "ON c.rdb$character_set_id = a.mon$character_set_id "
                                       "WHERE a.mon$attachment_id = CURRENT_CONNECTION");
    // Yields "<no row>" when the monitoring query does not return exactly one row, so a failure
    // shows a text instead of reading row 0 of an empty result.
    const auto charsetOf = [&](TZelDBModel& model) {
        TZelSelector s(&model);
        s.SQL << sql;
        s.Execute();
        return s.Rows.Count() == 1 ? s.Rows.GetRow(0)->GetField(0)->GetText() : QStringLiteral("<no row>");
    };
    // Both the main connection and one made later for a job must report UTF8: the charset setting
    // has to reach every connection, not only the first.
    EXPECT_EQ(charsetOf(g.GetConnection()), QStringLiteral("UTF8"));
    EXPECT_EQ(charsetOf(*g.NewConnection()), QStringLiteral("UTF8"));
}

TEST_F(GlobalConnection, OpensFromSettingsAndKeepsTheBuildTable)
{
    // The table is dropped here so that the test sees the global create it.
    fbtest::TestDatabase db{coretest::SchemaTemplate()};
    {
        // Whatever the template holds, this database starts without the build table.
        auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
        model->RefreshTableNames();
        if (model->TableNames.contains(QStringLiteral("cisver"), Qt::CaseInsensitive))
            model->ExecScriptText(QStringLiteral("DROP TABLE cisver"));
    }
    TLNVGlobal& g = GlobalFor(db.path());
    EXPECT_FALSE(g.Connected());

    TZelDBModel& model = g.GetConnection();
    // A second call returns the same model: the connection is opened on first use and kept.
    EXPECT_EQ(&g.GetConnection(), &model); // opened once
    const QString log = LogText();
    // The log holds the connecting line and, later in the file, the connected line; each log line
    // ends with \r.
    const qsizetype connecting = log.indexOf(QStringLiteral(" Připojování...\r"));
    ASSERT_GE(connecting, 0);
    EXPECT_GT(log.indexOf(QStringLiteral(" Připojeno\r")), connecting);
    EXPECT_TRUE(ui->messages.isEmpty());

    // The build table was made on first use, empty.
    model.RefreshTableNames();
    EXPECT_TRUE(model.TableNames.contains(QStringLiteral("CISVER"), Qt::CaseInsensitive));
    // Right after the table was made, reading the last build gives 0.
    g.LoadLastDbBuild();
    EXPECT_EQ(g.LastDbBuild(), 0);

    // Builds recorded (one of them twice: no failure), the highest read back.
    for (int build : {5, 7, 5})
        g.StoreDbBuild(build, model);
    g.LoadLastDbBuild();
    EXPECT_EQ(g.LastDbBuild(), 7);

    // A job's connection is a connection of its own to the same database.
    const TSavedConnection saved = SavedConnection();
    EXPECT_EQ(saved.ConnectionString, db.path());
    std::unique_ptr<TZelDBModel> job = g.NewConnection();
    ASSERT_NE(job.get(), &model);
    EXPECT_EQ(CountRows(*job, QStringLiteral("SELECT cbuild FROM cisver")), 2);
    // After storing 9 through the job's connection and dropping that connection, 9 is what
    // LoadLastDbBuild reads as the highest build.
    g.StoreDbBuild(9, *job);
    job.reset();
    g.LoadLastDbBuild();
    EXPECT_EQ(g.LastDbBuild(), 9);

    // A second run on the same database finds the table and its rows.
    g.CloseConnection();
    global.reset();
    TLNVGlobal& again = GlobalFor(db.path());
    again.LoadLastDbBuild();
    EXPECT_EQ(again.LastDbBuild(), 9);
}

TEST_F(GlobalConnection, JobsOpenTheirOwnConnectionsInWorkerThreads)
{
    fbtest::TestDatabase db{coretest::SchemaTemplate()};
    TLNVGlobal& g = GlobalFor(db.path());
    // Stored before the threads start, so each thread's own connection should count exactly one
    // 2001 row, making seen reach 3.
    g.StoreDbBuild(2001, g.GetConnection());
    std::atomic<int> seen{0};
    std::vector<std::thread> jobs;
    for (int t = 0; t < 3; ++t) {
        jobs.emplace_back([&g, &seen, t] {
            try {
                std::unique_ptr<TZelDBModel> own = g.NewConnection();
                // Threads store 3000, 3001 and 3002, so the highest build read back afterwards is
                // 3002.
                g.StoreDbBuild(3000 + t, *own);
                seen += CountRows(*own, QStringLiteral("SELECT cbuild FROM cisver WHERE cbuild = 2001"));
            } catch (const AbortError& e) {
                g.WriteLog(e.message());
            }
        });
    }
    for (std::thread& job : jobs)
        job.join();
    EXPECT_EQ(seen.load(), 3) << qPrintable(LogText());
    g.LoadLastDbBuild();
    EXPECT_EQ(g.LastDbBuild(), 3002);
}

TEST_F(GlobalConnection, CachedListsAreLoadedOnceAndAFailedLoadIsNotKept)
{
    fbtest::TestDatabase db{coretest::SchemaTemplate()};
    TLNVGlobal& g = GlobalFor(db.path());
    TZelDBModel& model = g.GetConnection();
    g.StoreDbBuild(1001, model);

    int loads = 0;
    // The factory makes an unloaded list on cisver; the loader counts its calls and reads builds
    // from 1000 up.
    auto factory = [] {
        auto list = NewSQLObject<TSQLListObject>();
        list->SetTableName(QStringLiteral("cisver"));
        return std::unique_ptr<TSQLListObject>(std::move(list));
    };
    auto loader = [&loads](TSQLListObject& list) {
        ++loads;
        list.LoadSQL(QStringLiteral("SELECT * FROM cisver WHERE cbuild >= 1000"));
    };
    TSQLListObject& first = g.CachedList(QStringLiteral("builds"), factory, loader);
    EXPECT_EQ(first.Count(), 1);
    // A cached list reads through the main connection.
    EXPECT_EQ(first.Connection(), &model);
    // Build 1002 is added after the first load; the second request must return the same object
    // still holding one row, with the loader called only once.
    g.StoreDbBuild(1002, model);
    TSQLListObject& second = g.CachedList(QStringLiteral("builds"), factory, loader);
    EXPECT_EQ(&second, &first);
    EXPECT_EQ(second.Count(), 1); // kept from the first load
    EXPECT_EQ(loads, 1);

    auto failing = [](TSQLListObject& list) { list.LoadSQL(QStringLiteral("SELECT * FROM no_such_table")); };
    // The failed load throws AbortError and nothing is kept under the name, so FindCachedList
    // finds no list.
    EXPECT_THROW(g.CachedList(QStringLiteral("broken"), factory, failing), AbortError);
    EXPECT_EQ(g.FindCachedList(QStringLiteral("broken")), nullptr);

    // A replaced list is what later requests get.
    auto replacement = factory();
    TSQLListObject* kept = replacement.get();
    // SetCachedList replaces the entry; the next CachedList returns the replacement without
    // running the loader, so loads stays 1.
    g.SetCachedList(QStringLiteral("builds"), std::move(replacement));
    EXPECT_EQ(&g.CachedList(QStringLiteral("builds"), factory, loader), kept);
    EXPECT_EQ(loads, 1);
}

TEST_F(GlobalConnection, StoringABuildFailsLoudlyWhenTheTableIsGone)
{
    fbtest::TestDatabase db{coretest::SchemaTemplate()};
    TLNVGlobal& g = GlobalFor(db.path());
    TZelDBModel& model = g.GetConnection();
    // The table is dropped after the connection was opened and the table made, so StoreDbBuild
    // meets a missing table; it must throw and log a line naming CISVER.
    model.ExecScriptText(QStringLiteral("DROP TABLE cisver"));
    EXPECT_THROW(g.StoreDbBuild(3, model), AbortError);
    EXPECT_TRUE(LogText().contains(QStringLiteral("CISVER"), Qt::CaseInsensitive));
}

TEST_F(GlobalConnection, WrongConnectionShowsTheReasonAndStartsTheManagerOnce)
{
    // The path lies under a folder that does not exist, so the engine cannot open it.
    const QString missing = root + QStringLiteral("no-such-folder/none.fdb");
    TLNVGlobal& g = GlobalFor(missing, QStringLiteral("tajne-heslo"));

    // Each attempt must throw ConnectionUnavailable, show one more message and ask the program to
    // end once more, while the program obcm in the program folder is started only on the first.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        try {
            g.GetConnection();
            FAIL() << "a connection to a missing database opened";
        } catch (const ConnectionUnavailable& e) {
            // A Czech line naming the database, why in Czech, then the engine's text.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Databázi %1 se nepodařilo otevřít.\r\nSoubor databáze nelze otevřít: "
                                                              "neexistuje, nebo k němu chybí přístup.\r\nPodrobnosti: Cannot open "
                                                              "database %1")
                                                   .arg(missing)))
                << qPrintable(e.message());
            EXPECT_FALSE(e.message().contains(QStringLiteral("tajne-heslo")));
        }
        ASSERT_EQ(ui->messages.size(), attempt);
        EXPECT_TRUE(ui->messages.last().startsWith(QStringLiteral("Databázi %1 se nepodařilo otevřít.\r\nSoubor databáze").arg(missing)));
        EXPECT_FALSE(ui->messages.last().contains(QStringLiteral("tajne-heslo")));
        EXPECT_EQ(ui->terminateRequests, attempt);
    }
    EXPECT_EQ(ui->started, QStringList{programDir + QStringLiteral("obcm")});
    // TryGetConnection gives null instead of throwing and starts nothing new.
    EXPECT_EQ(g.TryGetConnection(), nullptr);
    EXPECT_EQ(ui->started.size(), 1);
    EXPECT_FALSE(g.Connected());
    // No connected line is logged, and the password appears nowhere in the log.
    EXPECT_FALSE(LogText().contains(QStringLiteral("Připojeno")));
    EXPECT_FALSE(LogText().contains(QStringLiteral("tajne-heslo")));

    // A job's connection fails with the reason instead.
    EXPECT_THROW(g.NewConnection(), AbortError);
}

// A database file that another program holds open (a second client on an embedded database): the
// user reads why in Czech, with the engine's text as the detail.
TEST_F(GlobalConnection, ADatabaseAnotherProgramHoldsOpenIsSaidInCzech)
{
    fbtest::TestDatabase db{coretest::SchemaTemplate()};
    QProcess other;
    other.setProcessChannelMode(QProcess::MergedChannels);
    // isql-fb, run quietly, opens the same database and keeps it open while the test runs.
    other.start(QStringLiteral("isql-fb"), {QStringLiteral("-q")});
    ASSERT_TRUE(other.waitForStarted());
    // The marker is split inside the query, so only the query's result, not an echo of the typed
    // command, holds it joined.
    other.write(QStringLiteral("CONNECT '%1';\nSELECT 'drzi' || 'me' FROM RDB$DATABASE;\n").arg(db.path()).toUtf8());
    QByteArray said;
    // Output is read until the marker shows up or 20 seconds pass with nothing to read.
    while (!said.contains("drzime") && other.waitForReadyRead(20000))
        said += other.readAll();
    ASSERT_TRUE(said.contains("drzime")) << said.toStdString();

    TLNVGlobal& g = GlobalFor(db.path());
    try {
        g.GetConnection();
        FAIL() << "a database another program holds open was opened";
    } catch (const ConnectionUnavailable& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Databázi %1 se nepodařilo otevřít.\r\nDatabázi má právě otevřenou jiný "
                                                          "program.")
                                               .arg(db.path())))
            << qPrintable(e.message());
        // After the Czech lines the detail keeps the engine's own message naming the path.
        EXPECT_TRUE(e.message().contains(QStringLiteral("\r\nPodrobnosti: Cannot open database %1. ").arg(db.path())))
            << qPrintable(e.message());
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"lock\""))) << "the engine's own text stays as the detail";
    }
    // Closing isql's input lets it end, and the test waits for it to exit before finishing.
    other.closeWriteChannel();
    EXPECT_TRUE(other.waitForFinished(20000));
}

} // namespace
