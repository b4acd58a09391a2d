// The shipped server update scripts survive a kill at any moment: a child process runs them on a
// new database and is killed (SIGKILL) at a random moment; the next start must complete, with each
// build and each script recorded once, and leave the very tables, columns, indexes, generators and
// rows a run never interrupted leaves. On the embedded engine and on the loopback server.
//
// BEACON_KILL_RUNS sets the number of kills per engine (default 50), BEACON_KILL_SEED replays a
// run (the seed is printed). The embedded copies run without forced writes, which only saves
// time; BEACON_KILL_FORCED_WRITES=1 keeps them on, as a new database has them: each commit then
// takes long enough that a kill often lands in one, where the engine leaves the pages of new
// tables behind (the restarts that cleared them are counted).
#include "fbtestdb.h"

#include "db/connectiontypes.h"
#include "db/dbmodel.h"
#include "db/firebird/firebirdmodel.h"
#include "db/updatescripts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <thread>

using namespace beacon;

namespace {

// The children are killed at any moment, also while one holds a mutex of the engine's shared
// memory (its lock table, its trace area); those mutexes do not survive their owner, so whoever
// opens that memory next waits for ever. In the lock folder every other embedded test program of
// the build shares, such a kill left other programs hanging in the engine's shutdown; in a folder
// the children shared, it left the next children hanging in their attach (seen: two restarts
// waiting on the trace area's mutex of a killed run). So this program keeps the engine's files in
// folders of its own, set before anything opens the engine, and each child gets folders of its
// own, removed once it has ended: nothing a killed child held is opened again. (No two processes
// use one database at once: a restart begins after the killed run has gone.)
QString EngineFoldersRoot()
{
    return QDir(qEnvironmentVariable("BEACON_TEST_TMP", QDir::tempPath()))
        .filePath(QStringLiteral("killtest-engine-%1").arg(QCoreApplication::applicationPid()));
}

// Makes the engine's lock and scratch folders under the folder given and names them in the
// environment.
void UseEngineFolders(const QString& root, QProcessEnvironment& environment)
{
    for (const char* name : {"FIREBIRD_LOCK", "FIREBIRD_TMP"}) {
        const QString folder = root + u'/' + QString::fromLatin1(name).mid(9).toLower();
        QDir().mkpath(folder);
        environment.insert(QString::fromLatin1(name), folder);
    }
}

class OwnEngineFolders : public ::testing::Environment
{
public:
    void SetUp() override
    {
        QProcessEnvironment environment;
        UseEngineFolders(EngineFoldersRoot() + QStringLiteral("/test"), environment);
        for (const QString& name : environment.keys())
            qputenv(name.toLatin1().constData(), environment.value(name).toLocal8Bit());
    }
};
const auto* const kOwnEngineFolders = ::testing::AddGlobalTestEnvironment(new OwnEngineFolders);

enum class Place { Embedded, Server };

// A new empty database, embedded (a copy of the empty template) or on the loopback server.
class NewDatabase
{
public:
    explicit NewDatabase(Place place)
    {
        if (place == Place::Embedded) {
            m_local = std::make_unique<fbtest::TestDatabase>(Template());
            m_params = m_local->params();
            return;
        }
        static std::atomic<int> count{0};
        const auto server = fbtest::loopbackServer();
        m_params.database = server->databaseString(
            server->dir + QStringLiteral("/killrun-%1-%2.fdb").arg(QCoreApplication::applicationPid()).arg(++count));
        m_params.user = server->user;
        m_params.password = server->password;
        m_params.forcedWrites = false; // a flush at every commit only costs time here
        fb::Attachment::create(m_params).detach();
    }
    ~NewDatabase()
    {
        if (m_local)
            return;
        try {
            fb::Attachment::attach(m_params).dropDatabase();
        } catch (const std::exception&) {
        }
    }
    const fb::ConnectParams& params() const { return m_params; }

private:
    // The empty template without forced writes, made once: a flush at every commit only costs
    // time, as a killed process loses what the engine held in its own memory either way. (The
    // children open the copies: this process never attaches one before they ran, as an embedded
    // engine holds the file for itself.)
    static QString Template()
    {
        static const QString path = [] {
            static fbtest::TestDatabase empty;
            fb::ConnectParams params = empty.params();
            params.forcedWrites = qEnvironmentVariable("BEACON_KILL_FORCED_WRITES") == QLatin1String("1");
            fb::Attachment::attach(params).detach();
            return empty.path();
        }();
        return path;
    }

    std::unique_ptr<fbtest::TestDatabase> m_local;
    fb::ConnectParams m_params;
};

struct ChildRun
{
    bool killed = false;
    int exitCode = -1;
    QString errors;
    QString log; // what the run logged
};

// Runs the update child on the database; with a delay, kills it that many milliseconds after its
// start unless it ended before.
ChildRun RunChild(const fb::ConnectParams& db, int killAfterMs = -1)
{
    static std::atomic<int> children{0};
    const QString folders = EngineFoldersRoot() + QStringLiteral("/child-%1").arg(++children);
    const auto removeFolders = qScopeGuard([&folders] { QDir(folders).removeRecursively(); });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    UseEngineFolders(folders, environment);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProgram(QStringLiteral(BEACON_UPDATERUN_CHILD));
    child.setArguments({db.database, db.user, db.password, QStringLiteral(BEACON_SERVER_SCRIPTS_DIR)});
    child.start();
    ChildRun run;
    if (!child.waitForStarted()) {
        run.errors = child.errorString();
        return run;
    }
    if (killAfterMs >= 0 && !child.waitForFinished(killAfterMs)) {
        child.kill(); // SIGKILL
        child.waitForFinished(-1);
        run.killed = true;
        return run;
    }
    child.waitForFinished(-1);
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    // The lines that name an error first (the engine's reason comes long before the end of a
    // script's echo), then the end of the output.
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    QStringList named;
    for (const QString& line : errors.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("ERROR"), Qt::CaseInsensitive) || line.contains(QLatin1String("failed")))
            named << line.left(600);
    }
    run.errors = named.join(QLatin1Char('\n')) + QStringLiteral("\n...\n") + errors.right(2000);
    run.log = QString::fromLocal8Bit(child.readAllStandardOutput());
    return run;
}

QStringList Column(TZelDBModel& model, const QString& sql)
{
    TZelSelector selector(&model);
    selector.SQL = QStringList{sql};
    selector.Execute();
    QStringList values;
    for (const auto& row : selector.Rows)
        values << row->GetField(0)->GetText().trimmed();
    return values;
}

// What a run leaves: the user tables with their columns and row counts, the named indexes, the
// generators, the builds and the script records.
QString Shape(TZelDBModel& model)
{
    QStringList shape;
    const QStringList tables = Column(model, QStringLiteral(
        "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"));
    for (const QString& table : tables) {
        const QStringList columns = Column(model, QStringLiteral(
            "SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '%1' ORDER BY 1").arg(table));
        const QString rows = Column(model, QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)).value(0);
        shape << QStringLiteral("table %1 (%2) rows %3").arg(table, columns.join(u','), rows);
    }
    shape << QStringLiteral("indexes ") + Column(model, QStringLiteral(
        "SELECT RDB$INDEX_NAME || ' ' || RDB$RELATION_NAME || ' ' || COALESCE(RDB$UNIQUE_FLAG, 0) FROM RDB$INDICES "
        "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$INDEX_NAME NOT STARTING WITH 'RDB$' ORDER BY 1")).join(u',');
    shape << QStringLiteral("keys ") + Column(model, QStringLiteral(
        "SELECT RDB$RELATION_NAME || ' ' || RDB$CONSTRAINT_TYPE FROM RDB$RELATION_CONSTRAINTS "
        "WHERE RDB$RELATION_NAME NOT STARTING WITH 'RDB$' AND RDB$RELATION_NAME NOT STARTING WITH 'MON$' "
        "AND RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'UNIQUE') ORDER BY 1")).join(u',');
    shape << QStringLiteral("generators ") + Column(model, QStringLiteral(
        "SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1")).join(u',');
    shape << QStringLiteral("builds ") + Column(model, QStringLiteral("SELECT cbuild FROM cisver ORDER BY cbuild")).join(u',');
    shape << QStringLiteral("records ") + Column(model, QStringLiteral("SELECT filena FROM srvupd ORDER BY filena")).join(u',');
    return shape.join(u'\n');
}

std::unique_ptr<TZelDBModel> Open(const fb::ConnectParams& db)
{
    return OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.database, db.user, db.password);
}

// A table with a primary key can still be made and dropped (what a damaged index catalogue
// refuses).
QString CanMakeKeyedTable(TZelDBModel& model)
{
    try {
        model.ExecScriptText(QStringLiteral("CREATE TABLE killprobe (id INTEGER NOT NULL PRIMARY KEY)"));
        model.ExecScriptText(QStringLiteral("DROP TABLE killprobe"));
        return QString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

int EnvInt(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

class KilledUpdateRun : public ::testing::TestWithParam<Place>
{
protected:
    void SetUp() override
    {
        RegisterNativeInterbase();
        if (GetParam() == Place::Server && !fbtest::loopbackServer())
            GTEST_SKIP() << fbtest::kNoServerReason;
    }
};

} // namespace

TEST_P(KilledUpdateRun, EveryStartAfterAKillCompletesAndRecordsEachBuildOnce)
{
    const int runs = EnvInt("BEACON_KILL_RUNS", 50);
    const unsigned seed = unsigned(EnvInt("BEACON_KILL_SEED", int(std::random_device{}() & 0x7fffffff)));
    std::printf("kill runs %d, seed %u\n", runs, seed);

    // A run never interrupted: what every run after a kill must leave, and how long a run takes.
    QString reference;
    qint64 fullRunMs = 0;
    {
        NewDatabase db(GetParam());
        QElapsedTimer timer;
        timer.start();
        const ChildRun run = RunChild(db.params());
        fullRunMs = timer.elapsed();
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        auto model = Open(db.params());
        reference = Shape(*model);
        model->Disconnect();
    }
    ASSERT_TRUE(reference.contains(QStringLiteral("\nbuilds 1,2,3,4,5\n"))) << reference.toStdString();
    ASSERT_FALSE(reference.contains(u'/')) << "task records left:\n" << reference.toStdString();

    // Each kill on a new database; a few run side by side to keep the whole test short. A kill
    // comes at a random share of a full run's time. When the run ended before it (the machine got
    // faster than when the full run was timed), that run is the full run as the machine goes now:
    // the kill is tried again on a new database at the same share of its time, up to three tries.
    std::mt19937 random(seed);
    std::vector<double> shares;
    for (int i = 0; i < runs; ++i)
        shares.push_back(std::uniform_real_distribution<double>(0.0, 1.0)(random));
    std::atomic<int> next{0};
    std::atomic<int> killedBeforeEnd{0};
    std::atomic<int> pagesCleared{0};
    std::mutex failuresLock;
    QStringList failures;
    enum class Outcome { Killed, EndedFirst, Failed };
    // A run on a new database killed after the delay, then the next start and what it left.
    // Ended first: `ranMs` is the time the run took to its end.
    const auto killAndRestart = [&](qint64 delay, qint64& ranMs, const auto& fail) {
        NewDatabase db(GetParam());
        QElapsedTimer timer;
        timer.start();
        const ChildRun run = RunChild(db.params(), int(delay));
        if (!run.killed) {
            ranMs = timer.elapsed();
            if (run.exitCode == 0)
                return Outcome::EndedFirst;
            fail(QStringLiteral("a run that ended before its kill failed:\n") + run.errors);
            return Outcome::Failed;
        }
        if (GetParam() == Place::Server) {
            // As a program started again after a kill, the restart comes after the server has let
            // go of the killed run (fbtestdb.h).
            const QString held = fbtest::waitUntilOthersDetached(db.params());
            if (!held.isEmpty()) {
                fail(held);
                return Outcome::Killed;
            }
        }
        const ChildRun restart = RunChild(db.params());
        if (restart.log.contains(QStringLiteral("Pages without a table")))
            ++pagesCleared;
        if (restart.exitCode != 0) {
            fail(QStringLiteral("the next start failed:\n") + restart.errors);
            return Outcome::Killed;
        }
        auto model = Open(db.params());
        const QString shape = Shape(*model);
        if (shape != reference)
            fail(QStringLiteral("the database differs from an uninterrupted run:\n%1\n--- expected:\n%2").arg(shape, reference));
        const QString probe = CanMakeKeyedTable(*model);
        if (!probe.isEmpty())
            fail(QStringLiteral("no keyed table can be made: ") + probe);
        model->Disconnect();
        return Outcome::Killed;
    };
    const auto worker = [&] {
        for (int i = next++; i < runs; i = next++) {
            qint64 delay = 0;
            const auto fail = [&](const QString& what) {
                const std::lock_guard lock(failuresLock);
                failures << QStringLiteral("kill %1 after %2 ms: %3").arg(i).arg(delay).arg(what);
            };
            try {
                qint64 fullMs = fullRunMs;
                Outcome outcome = Outcome::EndedFirst;
                for (int attempt = 0; attempt < 3 && outcome == Outcome::EndedFirst; ++attempt) {
                    delay = qint64(shares[size_t(i)] * double(fullMs));
                    outcome = killAndRestart(delay, fullMs, fail);
                }
                if (outcome == Outcome::Killed)
                    ++killedBeforeEnd;
            } catch (const std::exception& e) {
                fail(QString::fromUtf8(e.what()));
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(worker);
    for (auto& thread : threads)
        thread.join();
    std::printf("full run %lld ms, %d of %d runs killed before their end, %d restarts cleared pages left without a table\n",
                fullRunMs, killedBeforeEnd.load(), runs, pagesCleared.load());
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failed (seed " << seed << "):\n"
                                    << failures.join(QStringLiteral("\n\n")).toStdString();
    // Most kills must hit a run under way, or the test shows nothing.
    EXPECT_GE(killedBeforeEnd.load(), runs / 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, KilledUpdateRun, ::testing::Values(Place::Embedded, Place::Server),
                         [](const auto& info) { return info.param == Place::Embedded ? "Embedded" : "LoopbackServer"; });

// An embedded database whose process was killed while it committed three new tables with primary
// keys (isql under SIGKILL on Firebird 3.0.11; the file compressed with qCompress): the pages of
// the dead tables stay listed under the numbers the next tables get, and no table with a primary
// key can be made until they are cleared.
TEST(LeftoverTablePages, AreClearedSoThatKeyedTablesCanBeMadeAgain)
{
    RegisterNativeInterbase();
    QFile fixture(qEnvironmentVariable("BEACON_TEST_DATA") + QStringLiteral("/killed-in-commit.fdb.qz"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly)) << fixture.fileName().toStdString();
    const QByteArray bytes = qUncompress(fixture.readAll());
    ASSERT_FALSE(bytes.isEmpty());
    const auto copy = [&] {
        const QString path = fbtest::scratchPath(QStringLiteral("killed-in-commit.fdb"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };

    // The fault as the engine leaves it.
    const QString damaged = copy();
    {
        auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), damaged, QString(), QString());
        EXPECT_TRUE(CanMakeKeyedTable(*model).contains(QStringLiteral("cannot create index"))) << CanMakeKeyedTable(*model).toStdString();
        model->Disconnect();
    }
    QFile::remove(damaged);

    const QString path = copy();
    auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), path, QString(), QString());
    QStringList log;
    EXPECT_EQ(ClearLeftoverTablePages(*model, [&](const QString& line) { log << line; }), QString());
    EXPECT_EQ(log.filter(QStringLiteral("Pages without a table")).size(), 3) << log.join(u'\n').toStdString();
    EXPECT_EQ(CanMakeKeyedTable(*model), QString());
    // Nothing is left to clear, and no table of the repair stays.
    log.clear();
    EXPECT_EQ(ClearLeftoverTablePages(*model, [&](const QString& line) { log << line; }), QString());
    EXPECT_TRUE(log.isEmpty()) << log.join(u'\n').toStdString();
    EXPECT_TRUE(Column(*model, QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0")).isEmpty());
    model->Disconnect();
    QFile::remove(path);
}

// Where the pages cannot be cleared (here: the database is read-only), the server run stops before
// any script and says how to get a sound database back.
TEST(LeftoverTablePages, ThatCannotBeClearedStopTheRunWithTheWayToRestore)
{
    RegisterNativeInterbase();
    QFile fixture(qEnvironmentVariable("BEACON_TEST_DATA") + QStringLiteral("/killed-in-commit.fdb.qz"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QString path = fbtest::scratchPath(QStringLiteral("killed-read-only.fdb"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(qUncompress(fixture.readAll()));
    }
    QProcess gfix;
    gfix.start(QStringLiteral("gfix"), {QStringLiteral("-mode"), QStringLiteral("read_only"), QStringLiteral("-user"),
                                        QStringLiteral("SYSDBA"), path});
    ASSERT_TRUE(gfix.waitForFinished(60000) && gfix.exitCode() == 0) << gfix.readAllStandardError().toStdString();

    auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), path, QString(), QString());
    const QString scripts = fbtest::scratchPath(QStringLiteral("scripts"));
    QDir().mkpath(scripts);
    TKobUpdateXMLList list(scripts);
    list.AllowedRoots = {scripts};
    list.Connection = model.get();
    QStringList log;
    list.Log = [&](const QString& line) { log << line; };
    list.LoadFolder();
    std::vector<int> stored;
    const TKobUpdateRunResult result = RunServerScripts(list, 1, 1, [&](int build) { stored.push_back(build); });
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.FailedBuild, 1);
    EXPECT_TRUE(stored.empty());
    ASSERT_EQ(result.Errors.size(), 1);
    EXPECT_TRUE(result.Errors[0].contains(QStringLiteral("Obnovte ji ze zálohy, kterou program nabídl před aktualizací")))
        << result.Errors[0].toStdString();
    EXPECT_FALSE(log.filter(QStringLiteral("!!!ERROR!!! Databáze nese stopy")).isEmpty()) << log.join(u'\n').toStdString();
    model->Disconnect();
    QFile::remove(path);
}
