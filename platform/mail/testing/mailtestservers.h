#pragma once
// What the mail suites and the import benchmark share about the test services' mail servers
// (scripts/services.d/mail.sh): their variables, a mailbox of a test's own on dovecot (a maildir
// the test fills, owned by the mail server's user when the tests run as root) and a proxy that
// cuts the first connection through it in the middle of a reply. Never linked into a program.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QUuid>

#include <stdexcept>
#include <string>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace beacon::mailtest {

// How long a test waits for a helper server it starts (a Python script) to say it listens, or
// to answer: the wait ends as soon as it has; the start took more than 10 s on a machine loaded
// far beyond its cores.
constexpr int kHelperServerWait = 120000;

// A variable the mail service script wrote; throws when the services were not started.
inline QString ServiceVariable(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        throw std::runtime_error(std::string(name) + " is not set: start the test services (scripts/services.sh start BUILD)"
                                                     " and load BUILD/services.env");
    return value;
}

// A mailbox of a user of its own (a new name each time) on the test services' dovecot.
class TestMailbox
{
public:
    explicit TestMailbox(const QString& prefix)
        : m_user(prefix + QUuid::createUuid().toString(QUuid::Id128).left(12))
        , m_root(ServiceVariable("BEACON_POP3_MAILROOT"))
    {
        for (const char* sub : {"", "/Maildir", "/Maildir/new", "/Maildir/cur", "/Maildir/tmp"}) {
            const QString path = Home() + QLatin1String(sub);
            if (!QDir().mkpath(path))
                throw std::runtime_error("cannot make the maildir folder " + path.toStdString());
            GiveToMailServer(path, 0777);
        }
    }

    const QString& User() const { return m_user; }

    // Puts a message into the mailbox as a new message under the file name.
    void Deliver(const QString& name, const QByteArray& message) const
    {
        const QString path = Folder("new") + u'/' + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(message) != message.size())
            throw std::runtime_error("cannot write the message " + path.toStdString());
        file.close();
        GiveToMailServer(path, 0666);
    }

    // Messages left in the mailbox (new and seen).
    int Count() const
    {
        return static_cast<int>(QDir(Folder("new")).entryList(QDir::Files).size() + QDir(Folder("cur")).entryList(QDir::Files).size());
    }

    void Remove() const { QDir(Home()).removeRecursively(); }

private:
    QString Home() const { return m_root + u'/' + m_user; }
    QString Folder(const char* sub) const { return Home() + QStringLiteral("/Maildir/") + QLatin1String(sub); }

    // The mail server runs as another user when the tests run as root.
    static void GiveToMailServer(const QString& path, mode_t mode)
    {
        ::chmod(path.toLocal8Bit().constData(), mode);
        const uid_t uid = static_cast<uid_t>(qEnvironmentVariableIntValue("BEACON_POP3_MAILUID"));
        if (::geteuid() == 0 && uid > 0)
            [[maybe_unused]] const int ignored = ::chown(path.toLocal8Bit().constData(), uid, uid);
    }

    QString m_user;
    QString m_root;
};

// A proxy on a free loopback port to the local port `target` that closes the first connection
// once the server has sent `bytes` bytes through it (0: none by count), and every connection open
// when CutNow is called; later connections pass untouched. Ends with the object.
class CutProxy
{
public:
    CutProxy(const QString& target, qint64 bytes)
    {
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(BEACON_MAIL_CUT_PROXY), target, QString::number(bytes)});
        if (!m_process.waitForReadyRead(kHelperServerWait))
            throw std::runtime_error("the cutting proxy did not start: " + m_process.readAllStandardError().toStdString());
        m_port = QString::fromLatin1(m_process.readLine()).trimmed();
    }
    ~CutProxy()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    CutProxy(const CutProxy&) = delete;
    CutProxy& operator=(const CutProxy&) = delete;

    const QString& Port() const { return m_port; }

    // Closes every connection open through the proxy now, as a network cut would; returns how many.
    int CutNow()
    {
        ::kill(static_cast<pid_t>(m_process.processId()), SIGUSR1);
        // The proxy answers "cut N of M" on a line of its own.
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(kHelperServerWait))
                throw std::runtime_error("the cutting proxy did not answer");
        return QString::fromLatin1(m_process.readLine()).section(u' ', 1, 1).toInt();
    }

private:
    QProcess m_process;
    QString m_port;
};

} // namespace beacon::mailtest
