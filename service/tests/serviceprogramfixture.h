#pragma once
// The service program's tests: the program (BEACON_SERVICE_PROGRAM, or the program the variable
// of that name gives, such as a build with ThreadSanitizer) on a scratch folder against the
// loopback Firebird server, dovecot and the SMTP sink, with its log read back and the database
// read through the server.
#include "modules/mail/records/tests/mailfixture.h"

#include "fbtestdb.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <optional>
#include <unistd.h>

namespace beacon::servicetest {

using mailtest::Env;

// The program under test.
inline QString ServiceProgram()
{
    const QString chosen = qEnvironmentVariable("BEACON_SERVICE_PROGRAM");
    return chosen.isEmpty() ? QStringLiteral(BEACON_SERVICE_PROGRAM) : chosen;
}

class ServiceProgramTest : public mailtest::MailFixture
{
protected:
    void SetUp() override
    {
        mailtest::MailFixture::SetUp();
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

    fb::ConnectParams ServerParams() const
    {
        fb::ConnectParams params;
        params.database = m_server->databaseString(m_db->path());
        params.user = m_server->user;
        params.password = m_server->password;
        return params;
    }

    std::unique_ptr<TZelDBModel> OpenThroughServer() const
    {
        const fb::ConnectParams params = ServerParams();
        return OpenModel(QStringLiteral("NATIVE-INTERBASE"), params.database, params.user, params.password);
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

    // Waits until the count the query gives reaches `count`; false when the time ran out first.
    bool WaitForCount(const QString& sql, int count, int timeoutMs = 120000) const
    {
        QElapsedTimer timer;
        timer.start();
        while (ServerCount(sql) < count) {
            if (timer.elapsed() > timeoutMs)
                return false;
            QThread::msleep(100);
        }
        return true;
    }

    // Starts the program on the folder, its output passed on.
    void Start(QProcess& service) const
    {
        service.setProcessChannelMode(QProcess::ForwardedChannels);
        service.start(ServiceProgram(), {QStringLiteral("--folder"), m_folder});
        ASSERT_TRUE(service.waitForStarted());
    }

    // Sends SIGTERM and waits for the end: the milliseconds it took, -1 when it did not end.
    static qint64 Stop(QProcess& service, int timeoutMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        ::kill(static_cast<pid_t>(service.processId()), SIGTERM);
        if (!service.waitForFinished(timeoutMs))
            return -1;
        return timer.elapsed();
    }

    std::optional<fbtest::LoopbackServer> m_server;
    QString m_folder;
};

} // namespace beacon::servicetest
