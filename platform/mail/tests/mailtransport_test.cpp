// POP3 and SMTP sessions against dovecot and aiosmtpd on loopback (scripts/services.d/mail.sh):
// the commands the import and the send queue use, TLS with and without verification, refusals
// with the server's reply, and deletions that take effect only when the session ends.
#include "mailtransport.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace beacon::mail;

namespace {

QString Env(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        ADD_FAILURE() << name << " is not set: start the test services (scripts/services.sh start BUILD)";
    return value;
}

// A mailbox of the test's own on the dovecot of the test services.
class Mailbox
{
public:
    Mailbox() : user(QStringLiteral("p") + QUuid::createUuid().toString(QUuid::Id128).left(12))
    {
        const QString root = Env("BEACON_POP3_MAILROOT");
        for (const char* sub : {"", "/Maildir", "/Maildir/new", "/Maildir/cur", "/Maildir/tmp"}) {
            const QString path = root + u'/' + user + QLatin1String(sub);
            QDir().mkpath(path);
            Own(path, 0777);
        }
    }
    void Deliver(const QString& name, const QByteArray& bytes) const
    {
        const QString path = Folder("new") + u'/' + name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        Own(path, 0666);
    }
    int Count() const
    {
        return static_cast<int>(QDir(Folder("new")).entryList(QDir::Files).size() + QDir(Folder("cur")).entryList(QDir::Files).size());
    }
    MailServer Server(bool tls = false) const
    {
        MailServer server;
        server.host = QStringLiteral("127.0.0.1");
        server.port = Env(tls ? "BEACON_POP3_TLS_PORT" : "BEACON_POP3_PORT").toInt();
        server.user = user;
        server.password = Env("BEACON_POP3_PASSWORD");
        server.implicitTls = tls;
        server.caFile = Env("BEACON_MAIL_CA");
        server.timeoutSeconds = 20;
        return server;
    }
    const QString user;

private:
    QString Folder(const char* sub) const { return Env("BEACON_POP3_MAILROOT") + u'/' + user + QStringLiteral("/Maildir/") + QLatin1String(sub); }
    static void Own(const QString& path, mode_t mode)
    {
        ::chmod(path.toLocal8Bit().constData(), mode);
        const uid_t uid = static_cast<uid_t>(qEnvironmentVariableIntValue("BEACON_POP3_MAILUID"));
        if (::geteuid() == 0 && uid > 0)
            [[maybe_unused]] const int ignored = ::chown(path.toLocal8Bit().constData(), uid, uid);
    }
};

MailServer Smtp(bool tls = false)
{
    MailServer server;
    server.host = QStringLiteral("127.0.0.1");
    server.port = Env(tls ? "BEACON_SMTP_TLS_PORT" : "BEACON_SMTP_PORT").toInt();
    server.user = Env("BEACON_SMTP_USER");
    server.password = Env("BEACON_SMTP_PASSWORD");
    server.implicitTls = tls;
    server.caFile = Env("BEACON_MAIL_CA");
    server.timeoutSeconds = 20;
    return server;
}

} // namespace

TEST(Pop3Session, ListsRetrievesAndDeletesAtTheEndOfTheSession)
{
    Mailbox box;
    const QByteArray first = "From: a@b.test\r\nSubject: one\r\n\r\n.starts with a dot\r\nline\r\n";
    const QByteArray second = "From: a@b.test\r\nSubject: two\r\n\r\n" + QByteArray(100000, 'y') + "\r\n";
    box.Deliver(QStringLiteral("1.eml"), first);
    box.Deliver(QStringLiteral("2.eml"), second);
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "POP3S" : "POP3 with STLS");
        Pop3Session pop3(box.Server(tls));
        pop3.Login();
        const QList<Pop3Message> messages = pop3.List();
        ASSERT_EQ(messages.size(), 2);
        EXPECT_NE(messages[0].uid, messages[1].uid);
        EXPECT_EQ(pop3.Retrieve(messages[0].number), first);
        EXPECT_EQ(pop3.Retrieve(messages[1].number), second);
        const QByteArray headers = pop3.Headers(messages[1].number);
        EXPECT_TRUE(headers.contains("Subject: two"));
        EXPECT_FALSE(headers.contains("yyyy"));
    }
    {
        Pop3Session pop3(box.Server());
        pop3.Login();
        pop3.Delete(1);
        EXPECT_EQ(box.Count(), 2); // not before QUIT
        pop3.Close();
    }
    EXPECT_EQ(box.Count(), 1);
}

TEST(Pop3Session, FailuresCarryTheReason)
{
    Mailbox box;
    MailServer wrong = box.Server();
    wrong.password = QStringLiteral("not-the-password");
    Pop3Session pop3(wrong);
    try {
        pop3.Login();
        FAIL() << "a wrong password logged in";
    } catch (const MailError& e) {
        EXPECT_FALSE(e.Text().contains(QStringLiteral("not-the-password")));
        EXPECT_FALSE(e.Reason().isEmpty());
    }
    MailServer unverified = box.Server(true);
    unverified.caFile.clear(); // the test certificate is signed by nobody the system trusts
    EXPECT_THROW(Pop3Session(unverified).Login(), MailError);
    unverified.allowSelfSigned = true;
    EXPECT_NO_THROW(Pop3Session(unverified).Login());
    MailServer strange = box.Server();
    strange.host = QStringLiteral("127.0.0.1/../x");
    EXPECT_THROW(Pop3Session{strange}, MailError);
}

TEST(SmtpSession, SendsAndReportsRefusalsWithTheServersReply)
{
    const QString recipient = QStringLiteral("r%1@example.test").arg(QUuid::createUuid().toString(QUuid::Id128).left(10));
    const QByteArray message = "From: a@b.test\r\nTo: " + recipient.toUtf8() + "\r\nSubject: s\r\n\r\n.dot line\r\nbody\r\n";
    for (const bool tls : {false, true}) {
        SmtpSession smtp(Smtp(tls));
        smtp.Login();
        EXPECT_TRUE(smtp.Alive());
        smtp.Send(QStringLiteral("a@b.test"), {recipient}, message);
    }
    const QString box = Env("BEACON_SMTP_SPOOL") + u'/' + recipient.toLower();
    const QStringList received = QDir(box).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    ASSERT_EQ(received.size(), 2);
    QFile file(box + u'/' + received.front());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), message);

    SmtpSession smtp(Smtp());
    try {
        smtp.Send(QStringLiteral("a@b.test"), {QStringLiteral("x@refuse.test")}, message);
        FAIL() << "a refused recipient was sent to";
    } catch (const MailError& e) {
        EXPECT_TRUE(e.ServerReply().startsWith(QLatin1String("550"))) << e.Text().toStdString();
    }
    EXPECT_THROW(smtp.Send(QStringLiteral("a@b.test>\r\nRCPT TO:<x@y.test"), {recipient}, message), MailError);
}
