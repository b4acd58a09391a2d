// POP3 and SMTP sessions against dovecot and aiosmtpd on loopback (scripts/services.d/mail.sh):
// the commands the import and the send queue use, TLS with and without verification, refusals
// with the server's reply, deletions that take effect only when the session ends, and a
// connection cut inside a message, which never passes for the whole message.
#include "mailtestservers.h"
#include "mailtransport.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <gtest/gtest.h>

using namespace beacon::mail;

namespace {

QString Env(const char* name)
{
    return beacon::mailtest::ServiceVariable(name);
}

// A mailbox of the test's own on the dovecot of the test services.
class Mailbox : public beacon::mailtest::TestMailbox
{
public:
    Mailbox() : TestMailbox(QStringLiteral("p")) {}

    MailServer Server(bool tls = false) const
    {
        MailServer server;
        server.host = QStringLiteral("127.0.0.1");
        server.port = Env(tls ? "BEACON_POP3_TLS_PORT" : "BEACON_POP3_PORT").toInt();
        server.user = User();
        server.password = Env("BEACON_POP3_PASSWORD");
        server.implicitTls = tls;
        server.caFile = Env("BEACON_MAIL_CA");
        server.timeoutSeconds = 20;
        return server;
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

// The server's connection ends in the middle of a long message (a proxy cuts it after so many
// bytes, whether the session went to TLS with STLS or began with it). libcurl takes the end of
// the connection for the end of the reply: the session must say that the message is cut, and no
// later command of the session may run on a new connection, where DELE would forget the earlier
// deletions and message numbers may name other messages.
TEST(Pop3Session, AConnectionCutInsideAMessageNeverPassesForTheMessage)
{
    Mailbox box;
    const QByteArray small = "From: a@b.test\r\nSubject: small\r\n\r\nText.\r\n";
    box.Deliver(QStringLiteral("1.eml"), small);
    const QByteArray big = "From: a@b.test\r\nSubject: big\r\n\r\n" + QByteArray(300000, 'x') + "\r\n";
    box.Deliver(QStringLiteral("2.eml"), big);
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "POP3S" : "POP3 with STLS");
        beacon::mailtest::CutProxy proxy(Env(tls ? "BEACON_POP3_TLS_PORT" : "BEACON_POP3_PORT"), 60000);
        MailServer server = box.Server(tls);
        server.port = proxy.Port().toInt();
        Pop3Session pop3(server);
        pop3.Login();
        ASSERT_EQ(pop3.List().size(), 2);
        EXPECT_EQ(pop3.Retrieve(1), small);
        pop3.Delete(1);
        try {
            const QByteArray cut = pop3.Retrieve(2);
            ADD_FAILURE() << "a message cut after " << cut.size() << " bytes passed for the whole one";
        } catch (const MailError& e) {
            EXPECT_TRUE(e.Reason().startsWith(QLatin1String("RETR 2:"))) << e.Text().toStdString();
        }
        EXPECT_THROW(pop3.Delete(2), MailError);
        EXPECT_THROW(pop3.Retrieve(2), MailError);
        pop3.Close();
        EXPECT_EQ(box.Count(), 2); // the broken session deleted nothing

        // The next session (the proxy passes it whole) takes the message.
        Pop3Session again(server);
        again.Login();
        EXPECT_EQ(again.Retrieve(2), big);
    }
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

// The UIDL reply as servers write it: blanks between number and id count as one separator, and a
// line that is not "number id" is skipped rather than read as a message with an empty id.
TEST(Pop3Listing, ReadsEachMessageOnce)
{
    const QList<Pop3Message> messages = ParseUidlListing("1 first\r\n2  two-blanks\r\n3\ttab\r\n 4 lead \r\n0 zero\r\n"
                                                         "-1 minus\r\nx y\r\n5\r\n6 a b\r\n2147483648 big\r\n");
    const std::vector<std::pair<int, QByteArray>> expected = {{1, "first"}, {2, "two-blanks"}, {3, "tab"}, {4, "lead"}, {6, "a"}};
    ASSERT_EQ(messages.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(messages[qsizetype(i)].number, expected[i].first);
        EXPECT_EQ(messages[qsizetype(i)].uid, expected[i].second);
    }
}
