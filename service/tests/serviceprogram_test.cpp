// The service program as systemd runs it: on a scratch folder against the loopback Firebird
// server, dovecot and the SMTP sink it imports a mailbox into correspondence and sends the queue,
// then stops on SIGTERM with its log lines and exit code 0; killed in the middle of an import and
// started again it stores every message once; an unreachable database ends it with the three log
// lines and a non-zero exit code. The unit file INSTALL writes passes systemd's own check.
#include "serviceprogramfixture.h"

#include "service/systemdunit.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>

#include <cstdio>
#include <pwd.h>

using namespace beacon;
using namespace beacon::mailtest;
using namespace beacon::servicetest;

namespace {

TEST_F(ServiceProgramTest, ImportsAndSendsThenStopsOnSigterm)
{
    Deliver(QStringLiteral("1.eml"), "From: Karel <karel@zakaznik.test>\r\nTo: jana.dvorakova@beacon-demo.example\r\n"
                                     "Subject: Objednávka\r\n\r\nDobrý den\r\n");
    Deliver(QStringLiteral("2.eml"), "From: Eva <eva@jinde.test>\r\nTo: jana.dvorakova@beacon-demo.example\r\n"
                                     "Subject: Dotaz\r\n\r\nText\r\n");
    SaveConnector({{QStringLiteral("active"), QStringLiteral("ano")}, {QStringLiteral("recdel"), QStringLiteral("ano")}});
    const int contact = AddContact(Organisation::OwnIdent, QStringLiteral("Petr"), QStringLiteral("petr@zakaznik.test"));
    auto row = QueueEmail(contact, 0, QStringLiteral("Nabídka"), QStringLiteral("V příloze"));
    const int queued = row->Ident();
    const int spooledBefore = SpooledFor(QStringLiteral("petr@zakaznik.test"));
    row.reset();
    WriteSettings(600000, HandOverToServer());

    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedChannels);
    service.start(ServiceProgram(), {QStringLiteral("--folder"), m_folder});
    ASSERT_TRUE(service.waitForStarted());
    ASSERT_TRUE(WaitForLog(QStringLiteral("***POP3*** Dokončeno stahování"))) << ServiceLog().join(u'\n').toStdString();
    ASSERT_TRUE(WaitForLog(QStringLiteral("***SMTP*** Dokončeno odesílání")));
    ::kill(static_cast<pid_t>(service.processId()), SIGTERM);
    ASSERT_TRUE(service.waitForFinished(60000));
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0);

    const QStringList log = ServiceLog();
    ASSERT_GE(log.size(), 5);
    EXPECT_EQ(log.at(0), QStringLiteral("Starting Office Beacon service..."));
    EXPECT_EQ(log.at(1), m_folder + u'/');
    EXPECT_TRUE(log.contains(QStringLiteral("Načten Ini File")));
    EXPECT_TRUE(log.contains(QStringLiteral("Připojeno")));
    EXPECT_EQ(log.back(), QStringLiteral("Stopping Office Beacon service..."));
    EXPECT_FALSE(log.join(u'\n').contains(m_server->password));
    EXPECT_EQ(MailboxCount(), 0);
    EXPECT_EQ(ServerCount(QStringLiteral("SELECT COUNT(*) FROM evipos WHERE ident <> %1").arg(queued)), 2);
    EXPECT_EQ(ServerCount(QStringLiteral("SELECT valnum FROM parval WHERE reftbl=9 AND syspar=228 AND refeid=%1").arg(queued)),
              Correspondence::LabelHandled);
    EXPECT_EQ(SpooledFor(QStringLiteral("petr@zakaznik.test")), spooledBefore + 1);
}

TEST_F(ServiceProgramTest, KilledDuringAnImportAndStartedAgainStoresEveryMessageOnce)
{
    constexpr int kMessages = 40;
    for (int i = 0; i < kMessages; ++i)
        Deliver(QStringLiteral("%1.eml").arg(i, 3, 10, QLatin1Char('0')),
                QStringLiteral("From: a%1@b.test\r\nTo: jana.dvorakova@beacon-demo.example\r\nSubject: zpráva %1\r\n\r\nText %1\r\n")
                    .arg(i)
                    .toUtf8());
    SaveConnector({{QStringLiteral("active"), QStringLiteral("ano")}});
    WriteSettings(600000, HandOverToServer());
    QProcess first;
    first.start(ServiceProgram(), {QStringLiteral("--folder"), m_folder});
    ASSERT_TRUE(first.waitForStarted());
    // Killed once some messages are in, wherever the import is.
    QElapsedTimer timer;
    timer.start();
    while (ServerCount(QStringLiteral("SELECT COUNT(*) FROM evipos")) < 3 && timer.elapsed() < 120000)
        QThread::msleep(50);
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    first.waitForFinished(30000);
    // The server holds the killed service's import until it finds the service gone (fbtestdb.h).
    ASSERT_EQ(fbtest::waitUntilOthersDetached(ServerParams()), QString());
    const int before = ServerCount(QStringLiteral("SELECT COUNT(*) FROM evipos"));
    EXPECT_GE(before, 3);

    QProcess second;
    second.start(ServiceProgram(), {QStringLiteral("--folder"), m_folder});
    ASSERT_TRUE(second.waitForStarted());
    timer.restart();
    while (ServerCount(QStringLiteral("SELECT COUNT(*) FROM evipos")) < kMessages && timer.elapsed() < 180000)
        QThread::msleep(100);
    ASSERT_TRUE(WaitForLog(QStringLiteral("***POP3*** Dokončeno stahování")));
    ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(ServerCount(QStringLiteral("SELECT COUNT(*) FROM evipos")), kMessages);
    EXPECT_EQ(ServerCount(QStringLiteral("SELECT COUNT(DISTINCT v.valstr) FROM parval v WHERE v.reftbl=9 AND v.syspar IN "
                                         "(SELECT ident FROM syspar WHERE typobj=90 AND nazpar='subjec')")),
              kMessages);
}

// A stop while a POP3 server stalls in the middle of a message, or while it sends a message of
// 50 MB, cancels the session at once: the program ends with 0 (a mail thread still running after
// the stop's wait would end it with 1), nothing of the message is stored, and the next start
// imports every message exactly once.
class ServiceStopTest : public ServiceProgramTest
{
protected:
    void StopInTheMiddleOfAMessage(const char* mode)
    {
        constexpr int kMessages = 4;
        // The server starts once the database is handed over (a child process started while
        // the test's embedded engine has the file open would keep it from the server), on a
        // port chosen now.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        const QString port = QString::number(probe.serverPort());
        probe.close();
        SaveConnector({{QStringLiteral("active"), QStringLiteral("ano")},
                       {QStringLiteral("recdel"), QStringLiteral("ano")},
                       {QStringLiteral("srvprt"), port}});
        WriteSettings(600000, HandOverToServer());
        QProcess server;
        server.start(Python(), {TestScript("stallingpop3.py"), QLatin1String(mode), QString::number(kMessages), port});
        ASSERT_TRUE(server.waitForReadyRead(kHelperServerWait)) << server.readAllStandardError().toStdString();
        ASSERT_EQ(QString::fromLatin1(server.readLine()).trimmed(), port);

        QProcess first;
        Start(first);
        QElapsedTimer waited;
        waited.start();
        while (!server.canReadLine() || !server.readLine().startsWith("MID-RETR")) {
            ASSERT_LT(waited.elapsed(), 120000) << "the service never reached message 2:\n" << ServiceLog().join(u'\n').toStdString();
            server.waitForReadyRead(200);
        }
        QThread::msleep(500); // well inside the stall or the transfer
        const qint64 took = Stop(first, 60000);
        ASSERT_GE(took, 0) << "the service did not end";
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first.exitCode(), 0);
        std::printf("[ stopped  ] %s: ended %lld ms after SIGTERM\n", mode, static_cast<long long>(took));
        EXPECT_EQ(ServerCount(QStringLiteral("SELECT COUNT(*) FROM parval WHERE reftbl=9 AND syspar=204 AND valstr='zastaveni 2'")), 0);
        EXPECT_EQ(ServerCount(QStringLiteral("SELECT COUNT(*) FROM popfai")), 0);

        QProcess second;
        Start(second);
        EXPECT_TRUE(WaitForCount(QStringLiteral("SELECT COUNT(*) FROM evipos"), kMessages));
        const QString imported = QStringLiteral("SELECT COUNT(*) FROM popuid WHERE conpop > 0");
        EXPECT_TRUE(WaitForCount(imported, kMessages));
        EXPECT_GE(Stop(second), 0);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_EQ(ServerCount(QStringLiteral("SELECT COUNT(*) FROM evipos")), kMessages);
        EXPECT_EQ(ServerCount(QStringLiteral("SELECT COUNT(DISTINCT valstr) FROM parval WHERE reftbl=9 AND syspar=204")), kMessages);
        EXPECT_EQ(ServerCount(imported), kMessages);
        EXPECT_EQ(ServerCount(QStringLiteral("SELECT COUNT(*) FROM popfai")), 0);
        server.kill();
        server.waitForFinished();
    }
};

TEST_F(ServiceStopTest, AStopEndsASessionThatStallsMidMessage)
{
    StopInTheMiddleOfAMessage("stall");
}

TEST_F(ServiceStopTest, AStopEndsASessionThatSendsAFiftyMegabyteMessage)
{
    StopInTheMiddleOfAMessage("slow");
}

// The database connections cut as a network cut would, once between two cycles (the service's
// own connection goes) and once in the middle of an import (the mail thread's goes too): no
// message is recorded as failed, each is imported once, on new connections.
TEST_F(ServiceProgramTest, ALostDatabaseConnectionGivesNoMessageUp)
{
    SaveConnector({{QStringLiteral("active"), QStringLiteral("ano")}});
    const QString path = m_db->path();
    HandOverToServer();
    mailtest::CutProxy proxy(QString::number(m_server->port), 0);
    WriteSettings(500, QStringLiteral("localhost/%1:%2").arg(proxy.Port(), path));
    QProcess service;
    Start(service);
    ASSERT_TRUE(WaitForLog(QStringLiteral("***POP3*** Dokončeno stahování"))) << ServiceLog().join(u'\n').toStdString();
    // The service's own connection goes (and a mail thread's, should a cycle have begun). How many
    // the proxy closed is printed, not checked: on a loaded machine it has been seen to find none
    // open at the moment of a cut, and the test must not depend on the moment.
    const int betweenCycles = proxy.CutNow();
    const auto deliver = [this](int from, int to) {
        for (int i = from; i < to; ++i)
            Deliver(QStringLiteral("%1.eml").arg(i, 3, 10, QLatin1Char('0')),
                    QStringLiteral("From: a%1@spojeni.test\r\nTo: jana.dvorakova@beacon-demo.example\r\nSubject: spojení %1\r\n\r\nText %1\r\n")
                        .arg(i)
                        .toUtf8());
    };
    deliver(0, 5);
    const QString rows = QStringLiteral("SELECT COUNT(*) FROM evipos");
    ASSERT_TRUE(WaitForCount(rows, 5)) << ServiceLog().join(u'\n').toStdString();
    // In the middle of an import.
    deliver(5, 45);
    ASSERT_TRUE(WaitForCount(rows, 8));
    const int midImport = proxy.CutNow();
    std::printf("[ cut      ] %d connections between cycles, %d in the middle of an import\n", betweenCycles, midImport);
    EXPECT_TRUE(WaitForCount(rows, 45)) << ServiceLog().join(u'\n').toStdString();
    EXPECT_GE(Stop(service), 0);
    EXPECT_EQ(service.exitCode(), 0);
    EXPECT_EQ(ServerCount(QStringLiteral("SELECT COUNT(*) FROM popfai")), 0) << ServiceLog().join(u'\n').toStdString();
    EXPECT_EQ(ServerCount(rows), 45);
    EXPECT_EQ(ServerCount(QStringLiteral("SELECT COUNT(DISTINCT valstr) FROM parval WHERE reftbl=9 AND syspar=204")), 45);
    EXPECT_EQ(ServerCount(QStringLiteral("SELECT COUNT(*) FROM popuid WHERE conpop > 0")), 45);
}

// The program under the confinement its unit gives it, as far as a test can build it without
// systemd (the machine need not run it): the account that owns the folder, no capabilities and no
// new privileges, every file system read-only but the folder, and a /tmp of its own, in a mount
// namespace of its own. It imports and sends as it does unconfined and ends with 0 on SIGTERM. The
// unit's system-call filter, namespaces and device rules are systemd's alone: the test of INSTALL
// checks the unit's text and systemd's rating of it.
TEST_F(ServiceProgramTest, ItRunsConfinedAsItsUnitConfinesIt)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    const passwd* account = ::getpwnam("daemon");
    if (::geteuid() != 0 || unshare.isEmpty() || setpriv.isEmpty() || !account)
        GTEST_SKIP() << "confining a program needs root, unshare, setpriv and the account daemon";
    Deliver(QStringLiteral("1.eml"), "From: Karel <karel@zavreny.test>\r\nTo: jana.dvorakova@beacon-demo.example\r\n"
                                     "Subject: v kleci\r\n\r\nText\r\n");
    SaveConnector({{QStringLiteral("active"), QStringLiteral("ano")}, {QStringLiteral("recdel"), QStringLiteral("ano")}});
    const int contact = AddContact(Organisation::OwnIdent, QStringLiteral("Petr"), QStringLiteral("petr@zavreny.test"));
    QueueEmail(contact, 0, QStringLiteral("Z klece"), QStringLiteral("Text")).reset();
    const int spooledBefore = SpooledFor(QStringLiteral("petr@zavreny.test"));
    WriteSettings(600000, HandOverToServer());
    // The folder is the account's, which can reach it.
    for (const QString& path : {m_folder, m_folder + QStringLiteral("/beacon.ini")})
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), account->pw_uid, account->pw_gid), 0);
    ASSERT_TRUE(QFile::setPermissions(ScratchPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                         | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    // Every mount read-only but the kernel's own, then the folder writable and /tmp a new one.
    const QString confine = QStringLiteral(
        "set -e\n"
        "for m in $(awk '{print $5}' /proc/self/mountinfo | sort -u); do\n"
        "  case \"$m\" in /proc|/proc/*|/sys|/sys/*|/dev|/dev/*) ;; *) mount -o remount,bind,ro \"$m\" 2>/dev/null || true ;; esac\n"
        "done\n"
        "mount --bind \"$2\" \"$2\"\n"
        "mount -o remount,bind,rw \"$2\"\n"
        "mount -t tmpfs -o mode=1777 tmpfs /tmp\n"
        "exec \"$3\" --reuid \"$4\" --regid \"$4\" --clear-groups --no-new-privs --inh-caps=-all --bounding-set=-all \"$1\" --folder \"$2\"\n");
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedChannels);
    service.start(unshare, {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("--"),
                            QStringLiteral("/bin/sh"), QStringLiteral("-c"), confine, QStringLiteral("sh"), ServiceProgram(), m_folder,
                            setpriv, QString::number(account->pw_uid)});
    ASSERT_TRUE(service.waitForStarted());
    ASSERT_TRUE(WaitForLog(QStringLiteral("***POP3*** Dokončeno stahování"))) << ServiceLog().join(u'\n').toStdString();
    ASSERT_TRUE(WaitForLog(QStringLiteral("***SMTP*** Dokončeno odesílání")));
    EXPECT_GE(Stop(service), 0);
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0);
    EXPECT_TRUE(ServiceLog().filter(QStringLiteral("ERROR")).isEmpty()) << ServiceLog().join(u'\n').toStdString();
    EXPECT_EQ(ServerCount(QStringLiteral("SELECT COUNT(*) FROM parval WHERE reftbl=9 AND syspar=204 AND valstr='v kleci'")), 1);
    EXPECT_EQ(SpooledFor(QStringLiteral("petr@zavreny.test")), spooledBefore + 1);
    EXPECT_EQ(MailboxCount(), 0);
}

TEST_F(ServiceProgramTest, AnUnreachableDatabaseEndsTheStartWithItsReason)
{
    WriteSettings(1000, QStringLiteral("localhost/%1:%2/nowhere/beacon.fdb").arg(m_server->port).arg(m_folder));
    const auto run = coretest::RunProgram(ServiceProgram(), {QStringLiteral("--folder"), m_folder}, 120000);
    EXPECT_EQ(run.exitCode, 1) << "an outage of the database is a failure that systemd retries";
    const QStringList log = ServiceLog();
    const qsizetype connecting = log.indexOf(QStringLiteral("Připojování..."));
    ASSERT_GE(connecting, 0) << log.join(u'\n').toStdString();
    ASSERT_EQ(log.size(), connecting + 3) << log.join(u'\n').toStdString();
    EXPECT_FALSE(log.at(connecting + 1).isEmpty());
    EXPECT_EQ(log.at(connecting + 2), QStringLiteral("Stopping Office Beacon service..."));
}

TEST_F(ServiceProgramTest, AStartRefusedForItsConfigurationEndsWithItsOwnExitCode)
{
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    struct Case
    {
        QString password;
        QString file; // made writable by others
        QFileDevice::Permissions mode;
        QString reason;
    };
    const Case cases[] = {
        {QString(), QString(), own, QStringLiteral("connection-passwd není nastaveno")},
        {QStringLiteral("heslo"), QStringLiteral("beacon.ini"), own | QFileDevice::WriteGroup, QStringLiteral("beacon.ini smí měnit")},
        {QStringLiteral("heslo"), QStringLiteral("beacon.upd"), own | QFileDevice::WriteOther, QStringLiteral("beacon.upd smí měnit")},
    };
    for (const Case& c : cases) {
        QFile::remove(m_folder + QStringLiteral("/beacon.log"));
        for (const auto& [name, text] : {std::pair{QStringLiteral("beacon.ini"),
                                                   QStringLiteral("[setting]\nconnection-string=localhost/%1:%2/beacon.fdb\n"
                                                                  "connection-passwd=%3\n")
                                                       .arg(m_server->port)
                                                       .arg(m_folder, c.password)},
                                         std::pair{QStringLiteral("beacon.upd"), QStringLiteral("[Build-1]\n")}}) {
            QFile file(m_folder + u'/' + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text.toUtf8());
            file.close();
            QFile::setPermissions(file.fileName(), name == c.file ? c.mode : own);
        }
        const auto run = coretest::RunProgram(ServiceProgram(), {QStringLiteral("--folder"), m_folder}, 120000);
        EXPECT_EQ(run.exitCode, service::kExitConfigurationRefused) << c.reason.toStdString() << run.output.toStdString();
        const QStringList log = ServiceLog();
        EXPECT_EQ(log.filter(c.reason).size(), 1) << log.join(u'\n').toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Připojování..."))) << "the database is not touched";
        EXPECT_EQ(log.back(), QStringLiteral("Stopping Office Beacon service..."));
    }
}

TEST_F(ServiceProgramTest, InstallWritesAUnitThatPassesSystemdsCheck)
{
    const QString units = m_folder + QStringLiteral("/units");
    qputenv("BEACON_SYSTEMD_UNIT_DIR", units.toUtf8());
    const QString folder = m_folder + QStringLiteral("/a folder with 100% \"quotes\"");
    QDir().mkpath(folder);
    if (::geteuid() == 0) {
        // A folder of root's is refused: mail from the internet is not processed as root.
        const auto refused = coretest::RunProgram(ServiceProgram(), {QStringLiteral("/install"), QStringLiteral("--folder"), folder}, 60000);
        EXPECT_EQ(refused.exitCode, 1) << refused.output.toStdString();
        EXPECT_TRUE(refused.output.contains(QStringLiteral("root")));
        // An account of the system's own that is neither root nor "nobody".
        const passwd* account = ::getpwnam("daemon");
        ASSERT_NE(account, nullptr);
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), account->pw_uid, account->pw_gid), 0);
    }
    const auto install = coretest::RunProgram(ServiceProgram(), {QStringLiteral("-Install"), QStringLiteral("SILENT"), QStringLiteral("--folder"), folder}, 60000);
    EXPECT_EQ(install.exitCode, 0) << install.output.toStdString();
    EXPECT_TRUE(install.output.isEmpty());
    const QString unit = units + QStringLiteral("/kobservice.service");
    QFile file(unit);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Type=notify")));
    // A start refused for its configuration is not restarted; any other failure is.
    EXPECT_TRUE(text.contains(QStringLiteral("Restart=on-failure\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("RestartPreventExitStatus=%1\n").arg(service::kExitConfigurationRefused)));
    EXPECT_TRUE(text.contains(QStringLiteral("User=") + QFileInfo(folder).owner()));
    EXPECT_TRUE(text.contains(QStringLiteral("100%% \\\"quotes\\\"")));

    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (!analyze.isEmpty()) {
        const auto run = coretest::RunProgram(analyze, {QStringLiteral("verify"), unit}, 60000);
        // The check also looks for the units it is ordered after, which a test machine may lack;
        // anything else it says about this unit is a fault.
        for (const QString& line : run.output.split(u'\n')) {
            if (line.contains(QStringLiteral("kobservice.service")))
                EXPECT_TRUE(line.contains(QStringLiteral("firebird")) || line.contains(QStringLiteral("network-online")))
                    << line.toStdString();
        }
        // The sandbox: systemd's own rating of the unit's exposure, "OK" or "MEDIUM" (4 or less).
        const auto rated = coretest::RunProgram(analyze, {QStringLiteral("security"), QStringLiteral("--offline=true"), unit}, 60000);
        static const QRegularExpression overall(QStringLiteral("Overall exposure level for kobservice.service: ([0-9.]+)"));
        const QRegularExpressionMatch level = overall.match(rated.output);
        ASSERT_TRUE(level.hasMatch()) << rated.output.toStdString();
        EXPECT_LE(level.captured(1).toDouble(), 4.0) << rated.output.toStdString();
        for (const char* line : {"ProtectSystem=strict", "PrivateTmp=yes", "SystemCallFilter=@system-service", "CapabilityBoundingSet=\n"})
            EXPECT_TRUE(text.contains(QLatin1String(line))) << line;
        // The folder writable, quoted as on the command line.
        const QStringList writable = text.split(u'\n').filter(QStringLiteral("ReadWritePaths="));
        ASSERT_EQ(writable.size(), 1);
        EXPECT_TRUE(writable.front().endsWith(QStringLiteral("100%% \\\"quotes\\\"\""))) << writable.front().toStdString();
    }
    const auto uninstall = coretest::RunProgram(ServiceProgram(), {QStringLiteral("UNINSTALL")}, 60000);
    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(unit));
    qunsetenv("BEACON_SYSTEMD_UNIT_DIR");
}

} // namespace
