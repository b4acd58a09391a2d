// beacon-mkdb and the shipped server scripts: a database made from nothing opens and has every
// table of the record core with the rows the program relies on; the scripts run again as a
// program start would (nothing to do, nothing failing), also on a database whose build table the
// program created first; and the test template database is made the same way. A run killed at any
// moment never leaves a file under the database's name, and the next run is not stopped by what
// it left.
#include "fbtestdb.h"
#include "testing/programrun.h"
#include "testing/schemadatabase.h"
#include "db/updatescripts.h"
#include "db/dbmodel.h"
#include "db/fields.h"
#include "db/firebird/firebirdmodel.h"
#include "db/connectiontypes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using namespace beacon;

namespace {

const QStringList kTables = {
    QStringLiteral("appcfg"), QStringLiteral("cfgcls"), QStringLiteral("cislst"), QStringLiteral("cispar"),
    QStringLiteral("cisval"), QStringLiteral("cisver"), QStringLiteral("evipar"), QStringLiteral("grpqry"),
    QStringLiteral("grpusr"), QStringLiteral("parfil"), QStringLiteral("parlog"), QStringLiteral("parqry"),
    QStringLiteral("parval"), QStringLiteral("srvupd"), QStringLiteral("stodat"), QStringLiteral("storag"),
    QStringLiteral("syspar"), QStringLiteral("sysupg"), QStringLiteral("usride"), QStringLiteral("usrlst"),
    QStringLiteral("usrval"),
};

using MkdbRun = coretest::ProgramRun;

MkdbRun RunMkdb(const QStringList& arguments)
{
    return coretest::RunProgram(QStringLiteral(BEACON_MKDB), arguments);
}

QString Scalar(TZelDBModel& model, const QString& sql)
{
    TZelSelector selector(&model);
    selector.SQL = QStringList{sql};
    selector.Execute();
    return selector.Rows.IsEmpty() ? QStringLiteral("<none>") : selector.Rows.GetRow(0)->GetField(0)->GetText();
}

// How many scripts are shipped and the highest build among them.
struct Shipped
{
    int scripts = 0;
    int lastBuild = 0;
};

Shipped ShippedScripts()
{
    TKobUpdateXMLList list(QStringLiteral(BEACON_SERVER_SCRIPTS_DIR));
    list.AllowedRoots = {QStringLiteral(BEACON_SERVER_SCRIPTS_DIR)};
    list.Log = [](const QString&) {};
    list.LoadFolder();
    Shipped shipped;
    shipped.scripts = list.Count();
    for (const auto& script : list)
        shipped.lastBuild = std::max(shipped.lastBuild, script->Build);
    return shipped;
}

// The database has the record core's tables, its build and the rows the program relies on.
void ExpectSchema(TZelDBModel& model)
{
    model.RefreshTableNames();
    for (const QString& table : kTables)
        EXPECT_TRUE(model.TableNames.contains(table, Qt::CaseInsensitive))
            << table.toStdString() << " in " << model.TableNames.join(u' ').toStdString() << " of " << model.Database.toStdString();
    const Shipped shipped = ShippedScripts();
    EXPECT_EQ(Scalar(model, QStringLiteral("SELECT MAX(cbuild) FROM cisver")), QString::number(shipped.lastBuild));
    EXPECT_EQ(Scalar(model, QStringLiteral("SELECT COUNT(*) FROM srvupd")), QString::number(shipped.scripts));
    EXPECT_EQ(Scalar(model, QStringLiteral("SELECT ciscap FROM cisval WHERE cislst=59 AND cisval=1")), QStringLiteral("Koš"));
    EXPECT_EQ(Scalar(model, QStringLiteral("SELECT ciscap FROM cisval WHERE cislst=300 AND cisval=1")), QStringLiteral("standardní"));
    EXPECT_EQ(Scalar(model, QStringLiteral("SELECT valint FROM cisval WHERE cislst=32 AND cisval=2")), QStringLiteral("24"));
    EXPECT_EQ(Scalar(model, QStringLiteral("SELECT ciscap FROM cisval WHERE cislst=28 AND cisval=1")), QStringLiteral("="));
    EXPECT_EQ(Scalar(model, QStringLiteral("SELECT ciscap FROM cisval WHERE cislst=29 AND cisval=1")), QStringLiteral("AND"));
    EXPECT_EQ(Scalar(model, QStringLiteral("SELECT nazpar FROM syspar WHERE ident=394 AND typobj=300")), QStringLiteral("hodpar"));
    EXPECT_EQ(Scalar(model, QStringLiteral("SELECT nazpar FROM syspar WHERE ident=395 AND typobj=300")), QStringLiteral("nazpar"));
    EXPECT_EQ(Scalar(model, QStringLiteral("SELECT objitm FROM cfgcls WHERE typobj=300")), QStringLiteral("TQDMEviparItem"));

    // Keys come from the generators: a new code-list value, user and definition get fresh idents
    // above those the scripts use.
    TZelFields user;
    user.AddField(QStringLiteral("ident"), zft_autoinc);
    user.AddField(QStringLiteral("ncknam"), zft_string)->SetText(QStringLiteral("novák"));
    model.Insert(user, QStringLiteral("usride"));
    EXPECT_EQ(model.LastId, 3);
    const int lastDefinition = Scalar(model, QStringLiteral("SELECT MAX(ident) FROM syspar")).toInt();
    EXPECT_GE(lastDefinition, 999);
    // Keys that must not repeat: a login name in another case, a membership, a parameter's value.
    const auto refused = [&](const QString& sql) {
        try {
            model.ExecScriptText(sql);
        } catch (const AbortError&) {
            return true;
        }
        return false;
    };
    EXPECT_TRUE(refused(QStringLiteral("INSERT INTO usride (ident, ncknam) VALUES (90, ' Novák ');")));
    EXPECT_FALSE(refused(QStringLiteral("INSERT INTO grpusr (ident, sysgrp, usride) VALUES (90, 5, 3);")));
    EXPECT_TRUE(refused(QStringLiteral("INSERT INTO grpusr (ident, sysgrp, usride) VALUES (91, 5, 3);")));
    EXPECT_FALSE(refused(QStringLiteral("INSERT INTO parval (ident, reftbl, refeid, syspar) VALUES (90, 5, 1, 401);")));
    EXPECT_TRUE(refused(QStringLiteral("INSERT INTO parval (ident, reftbl, refeid, syspar) VALUES (91, 5, 1, 401);")));
    TZelFields definition;
    definition.AddField(QStringLiteral("ident"), zft_autoinc);
    definition.AddField(QStringLiteral("nazpar"), zft_string)->SetText(QStringLiteral("platod"));
    model.Insert(definition, QStringLiteral("syspar"));
    EXPECT_EQ(model.LastId, lastDefinition + 1);
    TZelFields value;
    value.AddField(QStringLiteral("ident"), zft_autoinc);
    value.AddField(QStringLiteral("cislst"), zft_integer)->SetAsInteger(59);
    model.Insert(value, QStringLiteral("cisval"));
    EXPECT_EQ(Scalar(model, QStringLiteral("SELECT COUNT(*) FROM cisval WHERE ident=%1").arg(model.LastId)), QStringLiteral("1"));
}

// The shipped scripts applied to an open database as a program start does; returns the result.
// The server run over a folder of scripts (the shipped one by default) from firstBuild to lastBuild
// (the shipped scripts' last by default).
TKobUpdateRunResult RunShippedScripts(TZelDBModel& model, int firstBuild, QStringList* log = nullptr,
                                      const QString& folder = QStringLiteral(BEACON_SERVER_SCRIPTS_DIR), int lastBuild = 0)
{
    TKobUpdateXMLList list(folder);
    list.AllowedRoots = {folder};
    list.Connection = &model;
    list.AppName = QStringLiteral("beacon.exe");
    QStringList ignored;
    QStringList& lines = log ? *log : ignored;
    list.Log = [&](const QString& line) { lines << line; };
    list.LoadFolder();
    return RunServerScripts(list, firstBuild, lastBuild > 0 ? lastBuild : ShippedScripts().lastBuild, [&](int build) {
        TZelFields row;
        row.AddField(QStringLiteral("cbuild"), zft_integer)->SetAsInteger(build);
        row.AddField(QStringLiteral("datadd"), zft_date)->SetText(QStringLiteral("13.12.2026"));
        model.Insert(row, QStringLiteral("cisver"));
    });
}

class MkdbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fbtest::ensurePrivateEngineEnvironment();
        RegisterNativeInterbase();
    }
};

} // namespace

TEST_F(MkdbTest, ADatabaseFromNothingHasTheSchema)
{
    const QString path = fbtest::scratchPath(QStringLiteral("mkdb.fdb"));
    const QString logPath = path + QStringLiteral(".log");
    const MkdbRun run = RunMkdb({QStringLiteral("--log"), logPath, path});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const Shipped shipped = ShippedScripts();
    EXPECT_TRUE(run.output.contains(QStringLiteral("%1 scripts up to build %2").arg(shipped.scripts).arg(shipped.lastBuild)))
        << run.output.toStdString();

    {
        auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), path, QString(), QString());
        ExpectSchema(*model);
        // The database's default character set is WIN1250.
        EXPECT_EQ(Scalar(*model, QStringLiteral("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE")), QStringLiteral("WIN1250"));

        // The next program start finds every once-per-database script applied: nothing fails.
        QStringList log;
        model->ExecScriptText(QStringLiteral("DELETE FROM cisver;"));
        const TKobUpdateRunResult again = RunShippedScripts(*model, 1, &log);
        EXPECT_TRUE(again.Ok) << log.join(u'\n').toStdString();
        EXPECT_TRUE(log.filter(QStringLiteral("!!!ERROR!!!")).isEmpty());
        EXPECT_TRUE(log.filter(QStringLiteral("Action: ")).isEmpty()); // no action ran
        EXPECT_EQ(Scalar(*model, QStringLiteral("SELECT COUNT(*) FROM srvupd")), QString::number(shipped.scripts));
    }
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("FINISH SRV UPDATE")));
    EXPECT_FALSE(text.contains(QStringLiteral("!!!ERROR!!!")));
    QFile::remove(path);

    // An existing file is never replaced.
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("not a database");
    existing.close();
    const MkdbRun refused = RunMkdb({path});
    EXPECT_EQ(refused.exitCode, 1);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("not a database"));
    QFile::remove(path);
}

TEST_F(MkdbTest, AFailingScriptLeavesNoDatabase)
{
    const QString scripts = fbtest::scratchPath(QStringLiteral("scripts"));
    QDir().mkpath(scripts);
    QFile script(scripts + QStringLiteral("/bad.xml"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("<u><ApplicationUpdate><build>1</build><Action>sql</Action></ApplicationUpdate>"
                 "<sql><TaskList><t><Command>CREATE TABLE broken (</Command></t></TaskList></sql></u>");
    script.close();
    const QString path = fbtest::scratchPath(QStringLiteral("bad.fdb"));
    const MkdbRun run = RunMkdb({QStringLiteral("--scripts"), scripts, path});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains(QStringLiteral("!!!ERROR!!! "))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("CREATE TABLE broken ("))) << run.output.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(MkdbTest, TheScriptsRunAfterTheProgramMadeItsBuildTable)
{
    // A program start on an empty database creates `cisver` before the server run.
    const QString path = fbtest::scratchPath(QStringLiteral("empty.fdb"));
    fb::ConnectParams params;
    params.database = path;
    fb::Attachment::create(params).detach();
    auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), path, QString(), QString());
    model->BeginWork();
    model->ExecScriptText(QStringLiteral("CREATE TABLE cisver (cbuild INTEGER NOT NULL, datadd DATE NOT NULL, PRIMARY KEY(cbuild))"));
    model->CommitWork();
    QStringList log;
    const TKobUpdateRunResult result = RunShippedScripts(*model, 1, &log);
    EXPECT_TRUE(result.Ok) << log.join(u'\n').toStdString();
    ExpectSchema(*model);
    model->Disconnect();
    QFile::remove(path);
}

// A shipped script whose last task fails half-way finishes on the next start once mended, with
// every row once; and a database made at one build is brought to the next by the server run.
TEST_F(MkdbTest, AShippedScriptMendedAfterAFailureFinishesAndOlderDatabasesCatchUp)
{
    const QString scripts = fbtest::scratchPath(QStringLiteral("shipped"));
    QDir().mkpath(scripts);
    const QDir shippedDir(QStringLiteral(BEACON_SERVER_SCRIPTS_DIR));
    for (const QString& name : shippedDir.entryList({QStringLiteral("*.xml")}, QDir::Files))
        ASSERT_TRUE(QFile::copy(shippedDir.filePath(name), scripts + u'/' + name));
    const QString codelists = scripts + QStringLiteral("/0001-020-codelists.xml");
    QFile file(codelists);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    file.close();
    // The last row of the last task goes to a table that is not there.
    QByteArray broken = original;
    const qsizetype last = broken.lastIndexOf("INSERT INTO cisval ");
    ASSERT_GT(last, 0);
    broken.replace(last, 19, "INSERT INTO cisval_chybi ");
    const auto writeScript = [&](const QByteArray& bytes) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
    };
    writeScript(broken);

    const QString path = fbtest::scratchPath(QStringLiteral("mended.fdb"));
    fb::ConnectParams params;
    params.database = path;
    fb::Attachment::create(params).detach();
    auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), path, QString(), QString());
    model->ExecScriptText(QStringLiteral("CREATE TABLE cisver (cbuild INTEGER NOT NULL, datadd DATE NOT NULL, PRIMARY KEY(cbuild))"));
    QStringList log;
    const TKobUpdateRunResult failed = RunShippedScripts(*model, 1, &log, scripts, 1);
    EXPECT_FALSE(failed.Ok);
    EXPECT_EQ(failed.FailedBuild, 1);
    EXPECT_EQ(Scalar(*model, QStringLiteral("SELECT COUNT(*) FROM cisver")), QStringLiteral("0"));

    writeScript(original);
    log.clear();
    const TKobUpdateRunResult mended = RunShippedScripts(*model, 1, &log, scripts, 1);
    EXPECT_TRUE(mended.Ok) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("!!!ERROR!!!")).isEmpty()) << log.join(u'\n').toStdString();
    EXPECT_EQ(Scalar(*model, QStringLiteral("SELECT MAX(cbuild) FROM cisver")), QStringLiteral("1"));
    EXPECT_EQ(Scalar(*model, QStringLiteral("SELECT COUNT(*) FROM cislst")), QStringLiteral("7"));
    EXPECT_EQ(Scalar(*model, QStringLiteral("SELECT COUNT(*) FROM cisval WHERE cislst = 59")), QStringLiteral("2"));
    EXPECT_EQ(Scalar(*model, QStringLiteral("SELECT COUNT(*) FROM srvupd WHERE filena CONTAINING '/'")), QStringLiteral("0"));

    // The database at build 1 is brought to the shipped scripts' last build by the next start.
    const Shipped shipped = ShippedScripts();
    ASSERT_GT(shipped.lastBuild, 1);
    log.clear();
    const TKobUpdateRunResult upgraded = RunShippedScripts(*model, 2, &log, scripts);
    EXPECT_TRUE(upgraded.Ok) << log.join(u'\n').toStdString();
    ExpectSchema(*model);
    EXPECT_TRUE(model->TableNames.contains(QStringLiteral("cispor"), Qt::CaseInsensitive)); // build 2
    model->Disconnect();
    QFile::remove(path);
}

TEST_F(MkdbTest, TheTestTemplateIsMadeFromTheShippedScripts)
{
    fbtest::TestDatabase db{coretest::SchemaTemplate()};
    auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
    ExpectSchema(*model);
}

// What a killed run leaves (a half-made temporary file and its lock) is cleared by the next run.
TEST_F(MkdbTest, WhatAKilledRunLeftNeverBlocksTheNext)
{
    const QString path = fbtest::scratchPath(QStringLiteral("leftover.fdb"));
    const auto write = [](const QString& name, const QByteArray& bytes) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    write(path + QStringLiteral(".part"), QByteArray("half a database", 15) + QByteArray(8192, '\0'));
    // The lock of a process that is gone: a pid no process has.
    write(path + QStringLiteral(".lock"), "2147483000\nbeacon-mkdb\n\n");
    const MkdbRun run = RunMkdb({path});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".part")));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".lock")));
    auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), path, QString(), QString());
    ExpectSchema(*model);
    model->Disconnect();
    QFile::remove(path);
}

// Killed at random moments, a run leaves either nothing under the database's name or the complete
// database, and the run after it makes the database.
TEST_F(MkdbTest, AKilledRunLeavesNoDatabaseUnderItsNameAndTheNextRunMakesIt)
{
    const QString timing = fbtest::scratchPath(QStringLiteral("timing.fdb"));
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(RunMkdb({timing}).exitCode, 0);
    const int fullRunMs = int(timer.elapsed());
    QFile::remove(timing);

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    const Shipped shipped = ShippedScripts();
    for (int i = 0; i < 6; ++i) {
        const int delay = std::uniform_int_distribution<int>(0, fullRunMs)(random);
        SCOPED_TRACE(QStringLiteral("kill after %1 ms of %2 (seed %3)").arg(delay).arg(fullRunMs).arg(seed).toStdString());
        const QString path = fbtest::scratchPath(QStringLiteral("killed.fdb"));
        QProcess mkdb;
        mkdb.start(QStringLiteral(BEACON_MKDB), {path});
        ASSERT_TRUE(mkdb.waitForStarted());
        const bool ended = mkdb.waitForFinished(delay);
        if (!ended) {
            mkdb.kill();
            mkdb.waitForFinished(-1);
        }
        if (QFile::exists(path)) {
            // Killed after the rename (or ended): the file is the whole database.
            auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), path, QString(), QString());
            EXPECT_EQ(Scalar(*model, QStringLiteral("SELECT MAX(cbuild) FROM cisver")), QString::number(shipped.lastBuild));
            model->Disconnect();
        } else {
            const MkdbRun again = RunMkdb({path});
            ASSERT_EQ(again.exitCode, 0) << again.output.toStdString();
            auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), path, QString(), QString());
            ExpectSchema(*model);
            model->Disconnect();
        }
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".part")));
        QFile::remove(path);
        QFile::remove(path + QStringLiteral(".lock"));
    }
}
