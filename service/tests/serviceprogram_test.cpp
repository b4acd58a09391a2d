// The service program as systemd runs it: on a scratch folder against the loopback Firebird
// server, dovecot and the SMTP sink it imports a mailbox into correspondence and sends the queue,
// then stops on SIGTERM with its log lines and exit code 0; killed in the middle of an import and
// started again it stores every message once; an unreachable database ends it with the three log
// lines and a non-zero exit code. The unit file INSTALL writes passes systemd's own check.
#include "modules/mail/records/tests/mailfixture.h"

#include "service/systemdunit.h"

#include "fbtestdb.h"

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

using namespace beacon;
using namespace beacon::mailtest;

namespace {

const QString kProgram = QStringLiteral(BEACON_SERVICE_PROGRAM);

class ServiceProgramTest : public MailFixture
{
protected:
    void SetUp() override
    {
        MailFixture::SetUp();
        m_server = fbtest::loopbackServer();
        if (!m_server)
            GTEST_SKIP() << fbtest::kNoServerReason;
        m_folder = ScratchPath() + QStringLiteral("/svc");
        QDir().mkpath(m_folder);
    }

    void WriteSettings(int refresh, const QString& connection) const
    {
        QFile file(m_folder + QStringLiteral("/beacon.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[setting]\nconnection-type=NATIVE-INTERBASE\nconnection-string=%1\nconnection-login=%2\n"
                                  "connection-passwd=%3\nmail-refresh=%4\n")
                       .arg(connection, m_server->user, m_server->password)
                       .arg(refresh)
                       .toUtf8());
        file.close();
        QFile::setPermissions(file.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // From here on only the server opens the database: the test's embedded connection goes.
    QString HandOverToServer()
    {
        m_model.reset();
        return m_server->databaseString(m_db->path());
    }

    std::unique_ptr<TZelDBModel> OpenThroughServer() const
    {
        return OpenModel(QStringLiteral("NATIVE-INTERBASE"), m_server->databaseString(m_db->path()), m_server->user,
                         m_server->password);
    }

    int ServerCount(const QString& sql) const
    {
        auto model = OpenThroughServer();
        const QStringList rows = dbtest::QueryRows(model.get(), sql);
        return rows.isEmpty() ? -1 : rows.front().toInt();
    }

    QStringList ServiceLog() const
    {
        QFile file(m_folder + QStringLiteral("/beacon.log"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\r', Qt::SkipEmptyParts))
            lines << line.mid(21);
        return lines;
    }

    bool WaitForLog(const QString& text, int timeoutMs = 120000) const
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            if (!ServiceLog().filter(text).isEmpty())
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    // The messages the SMTP sink has taken for the address (the sink is shared by every test).
    static int SpooledFor(const QString& address)
    {
        int count = 0;
        QDirIterator it(Env("BEACON_SMTP_SPOOL") + u'/' + address, {QStringLiteral("*.eml")}, QDir::Files);
        while (it.hasNext()) {
            it.next();
            ++count;
        }
        return count;
    }

    std::optional<fbtest::LoopbackServer> m_server;
    QString m_folder;
};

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
    service.start(kProgram, {QStringLiteral("--folder"), m_folder});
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
    first.start(kProgram, {QStringLiteral("--folder"), m_folder});
    ASSERT_TRUE(first.waitForStarted());
    // Killed once some messages are in, wherever the import is.
    QElapsedTimer timer;
    timer.start();
    while (ServerCount(QStringLiteral("SELECT COUNT(*) FROM evipos")) < 3 && timer.elapsed() < 120000)
        QThread::msleep(50);
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    first.waitForFinished(30000);
    const int before = ServerCount(QStringLiteral("SELECT COUNT(*) FROM evipos"));
    EXPECT_GE(before, 3);

    QProcess second;
    second.start(kProgram, {QStringLiteral("--folder"), m_folder});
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

TEST_F(ServiceProgramTest, AnUnreachableDatabaseEndsTheStartWithItsReason)
{
    WriteSettings(1000, QStringLiteral("localhost/%1:%2/nowhere/beacon.fdb").arg(m_server->port).arg(m_folder));
    const auto run = coretest::RunProgram(kProgram, {QStringLiteral("--folder"), m_folder}, 120000);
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
        const auto run = coretest::RunProgram(kProgram, {QStringLiteral("--folder"), m_folder}, 120000);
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
        const auto refused = coretest::RunProgram(kProgram, {QStringLiteral("/install"), QStringLiteral("--folder"), folder}, 60000);
        EXPECT_EQ(refused.exitCode, 1) << refused.output.toStdString();
        EXPECT_TRUE(refused.output.contains(QStringLiteral("root")));
        // An account of the system's own that is neither root nor "nobody".
        const passwd* account = ::getpwnam("daemon");
        ASSERT_NE(account, nullptr);
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), account->pw_uid, account->pw_gid), 0);
    }
    const auto install = coretest::RunProgram(kProgram, {QStringLiteral("-Install"), QStringLiteral("SILENT"), QStringLiteral("--folder"), folder}, 60000);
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
    }
    const auto uninstall = coretest::RunProgram(kProgram, {QStringLiteral("UNINSTALL")}, 60000);
    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(unit));
    qunsetenv("BEACON_SYSTEMD_UNIT_DIR");
}

} // namespace
