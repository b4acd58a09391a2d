#pragma once
// POP3 and SMTP sessions over libcurl: the commands the mail import and the send queue need
// (UIDL, LIST, TOP, RETR and DELE; NOOP and one message per transaction), each session on one kept
// connection. TLS from the first byte or, on a plain port, STLS/STARTTLS whenever the server
// offers it; certificates and host names verified unless the mailbox's setting allows a
// self-signed server; time-outs on connecting and on a stalled transfer; a bandwidth limit.
//
// A failure throws MailError with libcurl's reason and the server's last reply (never a command
// we sent, so no password reaches a message). POP3 deletions take effect when the session ends
// with QUIT (Close or the destructor); a connection that breaks before that deletes nothing, and
// every later command of that session throws rather than run on a new connection, where message
// numbers may name other messages and earlier deletions are forgotten.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace beacon::mail {

struct MailServer
{
    QString host;
    int port = 0;
    QString user;
    QString password;
    bool implicitTls = false;     // TLS from the first byte (POP3S, SMTPS)
    bool allowSelfSigned = false; // accept a certificate no known authority signed
    QString caFile;               // an extra trusted authority (PEM), empty for the system's
    qint64 bytesPerSecond = 0;    // 0: no limit
    int timeoutSeconds = 60;
    qint64 maxMessageBytes = 100LL * 1024 * 1024;
    // Set from another thread to end the current command; it fails with MailError.
    const std::atomic<bool>* cancel = nullptr;
};

class MailError : public std::runtime_error
{
public:
    MailError(const QString& reason, const QString& serverReply, bool tooLarge = false);
    const QString& Reason() const { return m_reason; }
    // The reply was longer than the session's maxMessageBytes (the session has ended).
    bool TooLarge() const { return m_tooLarge; }
    // The server's last reply (all lines of it), empty when it gave none.
    const QString& ServerReply() const { return m_reply; }
    // Reason and reply in one line for the log.
    QString Text() const;

private:
    QString m_reason;
    QString m_reply;
    bool m_tooLarge = false;
};

struct Pop3Message
{
    int number = 0;
    QByteArray uid;   // UIDL of the message
    qint64 size = -1; // in octets as the server lists it, -1 when it lists none
};

// The messages of a UIDL reply's lines ("number uid", the terminating line taken off; blanks
// between them count as one): a line without both, or whose number is not a positive whole
// number, is skipped.
QList<Pop3Message> ParseUidlListing(const QByteArray& listing);

class Pop3Session
{
public:
    explicit Pop3Session(const MailServer& server);
    ~Pop3Session(); // QUIT when connected
    Pop3Session(const Pop3Session&) = delete;
    Pop3Session& operator=(const Pop3Session&) = delete;

    // Connects and logs in: SASL when the server offers it, else USER/PASS (a NOOP proves the
    // session).
    void Login();
    // The messages with their unique ids and sizes (UIDL, LIST), in the server's order.
    QList<Pop3Message> List();
    // The headers of message n (TOP n 0).
    QByteArray Headers(int number);
    // The whole message n (RETR n), lines ending with CR LF. A connection that ends before the
    // message's terminating line throws: a cut message is never returned as a whole one.
    QByteArray Retrieve(int number);
    // Marks message n for deletion at the end of the session.
    void Delete(int number);
    // QUIT: deletions take effect. libcurl does not report the server's answer: when the QUIT
    // fails the messages stay, and the import deletes them as known ones on its next run.
    void Close();
    // The server's last reply.
    QString LastReply() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

class SmtpSession
{
public:
    explicit SmtpSession(const MailServer& server);
    ~SmtpSession(); // QUIT when connected
    SmtpSession(const SmtpSession&) = delete;
    SmtpSession& operator=(const SmtpSession&) = delete;

    // Connects, greets and authenticates when a user is set (a NOOP proves the session).
    void Login();
    // NOOP answered with 250.
    bool Alive();
    // One transaction: MAIL FROM (with SIZE when offered), RCPT TO for each recipient, DATA.
    // Addresses are bare ("jan@firma.cz"). Throws MailError when the server refuses any step.
    void Send(const QString& sender, const QStringList& recipients, const QByteArray& message);
    QString LastReply() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace beacon::mail
