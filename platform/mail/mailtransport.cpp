#include "mailtransport.h"

#include <curl/curl.h>

#include <QHash>
#include <QRegularExpression>
#include <mutex>

#include <cerrno>
#include <sys/socket.h>

namespace beacon::mail {

MailError::MailError(const QString& reason, const QString& serverReply, bool tooLarge)
    : std::runtime_error((serverReply.isEmpty() ? reason : reason + QStringLiteral(" [") + serverReply + u']').toStdString())
    , m_reason(reason)
    , m_reply(serverReply)
    , m_tooLarge(tooLarge)
{
}

QString MailError::Text() const
{
    return QString::fromStdString(what());
}

namespace {

void EnsureCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A host name, an IPv4 address or a bracketed IPv6 address: nothing that could change the URL.
bool IsPlainHost(const QString& host)
{
    static const QRegularExpression plain(QStringLiteral("^(?:[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?|\\[[0-9A-Fa-f:.]+\\])$"));
    return plain.match(host).hasMatch();
}

// A bare mail address fit for an SMTP envelope: no spaces, brackets or line breaks.
bool IsEnvelopeAddress(const QString& address)
{
    static const QRegularExpression bare(QStringLiteral("^[^\\s<>\"\\x00-\\x1f\\x7f]+@[^\\s<>\"\\x00-\\x1f\\x7f@]+$"));
    return bare.match(address).hasMatch();
}

} // namespace

// One libcurl handle with the connection it keeps, shared by both sessions.
class CurlConnection
{
public:
    // keepSession: the commands belong to one server session whose state (POP3 deletions and
    // message numbers) dies with its connection, so a command must never run on a new connection
    // that libcurl opened in silence after the old one broke.
    CurlConnection(const MailServer& server, const char* plainScheme, const char* tlsScheme, bool keepSession)
        : m_server(server)
        , m_keepSession(keepSession)
    {
        EnsureCurl();
        if (!IsPlainHost(server.host))
            throw MailError(QStringLiteral("Neplatný název serveru \"%1\"").arg(server.host), QString());
        if (server.port <= 0 || server.port > 65535)
            throw MailError(QStringLiteral("Neplatný port %1").arg(server.port), QString());
        m_base = QStringLiteral("%1://%2:%3/")
                     .arg(QLatin1String(server.implicitTls ? tlsScheme : plainScheme), server.host)
                     .arg(server.port)
                     .toUtf8();
    }
    ~CurlConnection() { Close(); }

    // Ends the session: libcurl says QUIT on a live connection and waits for the answer.
    void Close()
    {
        if (m_curl) {
            curl_easy_cleanup(m_curl);
            m_curl = nullptr;
        }
        m_ended = m_keepSession && m_connected;
        m_connected = false;
    }

    // One command on the kept connection. The options that differ between commands are set anew.
    struct Command
    {
        QByteArray path;          // after the base URL ("3" for message 3)
        QByteArray custom;        // custom request, empty for the protocol's default
        bool noBody = false;
        // A multi-line POP3 reply (RETR, TOP, UIDL). libcurl ends it at the terminating line, but
        // also, without an error, when the server closes the connection before that line: the
        // caller must learn that the reply is cut.
        bool multiLine = false;
        const QByteArray* upload = nullptr;
        QByteArray mailFrom;
        QList<QByteArray> recipients;
    };

    QByteArray Run(const Command& command, const QString& what)
    {
        if (m_ended)
            throw MailError(what + QStringLiteral(": relace se serverem už skončila"), QString());
        CURL* curl = Handle();
        m_refusal.clear();
        m_refusalDone = false;
        m_body.clear();
        m_overflow = false;
        curl_easy_setopt(curl, CURLOPT_URL, (m_base + command.path).constData());
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, command.custom.isEmpty() ? nullptr : command.custom.constData());
        curl_easy_setopt(curl, CURLOPT_NOBODY, command.noBody ? 1L : 0L);
        curl_slist* recipients = nullptr;
        for (const QByteArray& r : command.recipients)
            recipients = curl_slist_append(recipients, r.constData());
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, command.mailFrom.isEmpty() ? nullptr : command.mailFrom.constData());
        m_upload = command.upload;
        m_uploaded = 0;
        curl_easy_setopt(curl, CURLOPT_UPLOAD, command.upload ? 1L : 0L);
        if (command.upload)
            curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(command.upload->size()));
        const CURLcode code = curl_easy_perform(curl);
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
        curl_slist_free_all(recipients);
        if (code != CURLE_OK) {
            QString reason = m_overflow ? QStringLiteral("zpráva je větší než %1 bajtů").arg(m_server.maxMessageBytes)
                                        : QString::fromUtf8(m_error[0] ? m_error : curl_easy_strerror(code));
            // libcurl may say QUIT after a refusal: the refusal is the reply that explains.
            const QString reply = m_refusal.isEmpty() ? LastReply() : QString::fromUtf8(m_refusal).trimmed();
            const bool tooLarge = m_overflow;
            // A broken session cannot be trusted for the next command: start afresh.
            Close();
            throw MailError(what + QStringLiteral(": ") + reason, reply, tooLarge);
        }
        long connects = 0;
        curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects);
        if (m_keepSession && m_connected && connects > 0) {
            Close();
            throw MailError(what + QStringLiteral(": spojení se serverem bylo přerušeno a relace skončila"), QString());
        }
        m_connected = true;
        if (command.multiLine && PeerClosed()) {
            Close();
            throw MailError(what + QStringLiteral(": server ukončil spojení uprostřed odpovědi (přišlo %1 bajtů)").arg(m_body.size()),
                            QString());
        }
        return m_body;
    }

    long ResponseCode()
    {
        long code = 0;
        if (m_curl)
            curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    QString LastReply() const { return QString::fromUtf8(m_reply).trimmed(); }

private:
    // Whether the server has closed the kept connection: libcurl no longer holds it, or reading
    // it without waiting finds its end (or an error) rather than nothing yet. A server answers
    // nothing unasked, so a live session has nothing to read here (or bytes of TLS bookkeeping).
    bool PeerClosed()
    {
        curl_socket_t socket = CURL_SOCKET_BAD;
        if (curl_easy_getinfo(m_curl, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD)
            return true;
        char byte = 0;
        const ssize_t read = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return read == 0 || (read < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }

    CURL* Handle()
    {
        if (m_curl)
            return m_curl;
        m_curl = curl_easy_init();
        if (!m_curl)
            throw MailError(QStringLiteral("libcurl nelze spustit"), QString());
        CURL* c = m_curl;
        m_error[0] = 0;
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, m_error);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "pop3,pop3s,smtp,smtps");
        // Without a user the server is used without logging in (an SMTP relay of the firm).
        if (!m_server.user.isEmpty()) {
            curl_easy_setopt(c, CURLOPT_USERNAME, m_server.user.toUtf8().constData());
            curl_easy_setopt(c, CURLOPT_PASSWORD, m_server.password.toUtf8().constData());
        }
        // On a plain port the session still turns to TLS whenever the server offers it.
        if (!m_server.implicitTls)
            curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, m_server.allowSelfSigned ? 0L : 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, m_server.allowSelfSigned ? 0L : 2L);
        if (!m_server.caFile.isEmpty())
            curl_easy_setopt(c, CURLOPT_CAINFO, m_server.caFile.toLocal8Bit().constData());
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_server.timeoutSeconds));
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_server.timeoutSeconds));
        curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(m_server.timeoutSeconds));
        if (m_server.bytesPerSecond > 0) {
            curl_easy_setopt(c, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(m_server.bytesPerSecond));
            curl_easy_setopt(c, CURLOPT_MAX_SEND_SPEED_LARGE, static_cast<curl_off_t>(m_server.bytesPerSecond));
        }
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CurlConnection::Write);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, &CurlConnection::Read);
        curl_easy_setopt(c, CURLOPT_READDATA, this);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &CurlConnection::Progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
        // The protocol conversation is watched only for the server's replies.
        curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &CurlConnection::Debug);
        curl_easy_setopt(c, CURLOPT_DEBUGDATA, this);
        return c;
    }

    static size_t Write(char* data, size_t size, size_t count, void* self)
    {
        auto* c = static_cast<CurlConnection*>(self);
        const size_t bytes = size * count;
        if (c->m_body.size() + static_cast<qint64>(bytes) > c->m_server.maxMessageBytes) {
            c->m_overflow = true;
            return 0;
        }
        c->m_body.append(data, static_cast<qsizetype>(bytes));
        return bytes;
    }

    static size_t Read(char* buffer, size_t size, size_t count, void* self)
    {
        auto* c = static_cast<CurlConnection*>(self);
        if (!c->m_upload)
            return 0;
        const qint64 left = c->m_upload->size() - c->m_uploaded;
        const qint64 n = std::min<qint64>(left, static_cast<qint64>(size * count));
        memcpy(buffer, c->m_upload->constData() + c->m_uploaded, static_cast<size_t>(n));
        c->m_uploaded += n;
        return static_cast<size_t>(n);
    }

    static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto* c = static_cast<CurlConnection*>(self);
        return c->m_server.cancel && c->m_server.cancel->load() ? 1 : 0;
    }

    // Lines the server sent as replies; a command we send starts a new reply. Our own commands
    // (with the password among them) are never kept.
    static int Debug(CURL*, curl_infotype type, char* data, size_t size, void* self)
    {
        auto* c = static_cast<CurlConnection*>(self);
        if (type == CURLINFO_HEADER_OUT || type == CURLINFO_DATA_OUT) {
            c->m_replyDone = true;
        } else if (type == CURLINFO_HEADER_IN) {
            if (c->m_replyDone) {
                c->m_reply.clear();
                c->m_replyDone = false;
            }
            if (c->m_reply.size() < 4096)
                c->m_reply.append(data, static_cast<qsizetype>(size));
            // The whole refusal: an SMTP reply goes on over lines whose code is followed by "-".
            const QByteArray line(data, static_cast<qsizetype>(size));
            if (c->m_refusal.isEmpty() && !c->m_refusalDone && (line.startsWith('4') || line.startsWith('5') || line.startsWith('-')))
                c->m_refusal = line;
            else if (!c->m_refusal.isEmpty() && !c->m_refusalDone && c->m_refusal.size() < 4096)
                c->m_refusal += line;
            if (!c->m_refusal.isEmpty())
                c->m_refusalDone = !(line.size() > 3 && line[3] == '-');
        }
        return 0;
    }

    MailServer m_server;
    QByteArray m_base;
    CURL* m_curl = nullptr;
    char m_error[CURL_ERROR_SIZE] = {};
    QByteArray m_body;
    bool m_overflow = false;
    const QByteArray* m_upload = nullptr;
    qint64 m_uploaded = 0;
    QByteArray m_reply;
    QByteArray m_refusal; // the first 4xx, 5xx or -ERR reply of the current command, all its lines
    bool m_refusalDone = false;
    bool m_replyDone = false;
    const bool m_keepSession;
    bool m_connected = false; // a command went through on the current connection
    bool m_ended = false;     // the kept session is over: its connection was closed or broke
};

// ------------------------------------------------------------------------------------------------
// POP3

struct Pop3Session::Impl
{
    // libcurl logs in with what the server offers: SASL (PLAIN, LOGIN ...) when it announces it,
    // else USER and PASS; the same user and password either way.
    explicit Impl(const MailServer& server) : connection(server, "pop3", "pop3s", true) {}
    CurlConnection connection;
};

QList<Pop3Message> ParseUidlListing(const QByteArray& listing)
{
    QList<Pop3Message> messages;
    for (const QByteArray& line : listing.split('\n')) {
        // Blanks between the fields are one separator, however many a server writes.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        bool ok = false;
        const int number = fields[0].toInt(&ok);
        if (ok && number > 0)
            messages.append({number, fields[1]});
    }
    return messages;
}

Pop3Session::Pop3Session(const MailServer& server) : m(std::make_unique<Impl>(server)) {}
Pop3Session::~Pop3Session() = default;

void Pop3Session::Login()
{
    CurlConnection::Command noop;
    noop.custom = "NOOP";
    noop.noBody = true;
    m->connection.Run(noop, QStringLiteral("Přihlášení"));
}

QList<Pop3Message> Pop3Session::List()
{
    CurlConnection::Command uidl;
    uidl.custom = "UIDL";
    uidl.multiLine = true;
    QList<Pop3Message> messages = ParseUidlListing(m->connection.Run(uidl, QStringLiteral("UIDL")));
    if (messages.isEmpty())
        return messages;
    QHash<int, qsizetype> byNumber;
    for (qsizetype i = 0; i < messages.size(); ++i)
        byNumber.insert(messages[i].number, i);
    // The sizes, so that a message over the limit is known before a byte of it is fetched.
    CurlConnection::Command list;
    list.custom = "LIST";
    list.multiLine = true;
    const QByteArray sizes = m->connection.Run(list, QStringLiteral("LIST"));
    for (const QByteArray& line : sizes.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        bool numberOk = false;
        bool sizeOk = false;
        const int number = fields[0].toInt(&numberOk);
        const qint64 size = fields[1].toLongLong(&sizeOk);
        const auto found = byNumber.constFind(number);
        if (numberOk && sizeOk && size >= 0 && found != byNumber.constEnd())
            messages[*found].size = size;
    }
    return messages;
}

QByteArray Pop3Session::Headers(int number)
{
    CurlConnection::Command top;
    top.custom = "TOP " + QByteArray::number(number) + " 0";
    top.multiLine = true;
    return m->connection.Run(top, QStringLiteral("TOP %1").arg(number));
}

QByteArray Pop3Session::Retrieve(int number)
{
    CurlConnection::Command retr;
    retr.path = QByteArray::number(number);
    retr.multiLine = true;
    return m->connection.Run(retr, QStringLiteral("RETR %1").arg(number));
}

void Pop3Session::Delete(int number)
{
    CurlConnection::Command dele;
    dele.path = QByteArray::number(number);
    dele.custom = "DELE";
    dele.noBody = true;
    m->connection.Run(dele, QStringLiteral("DELE %1").arg(number));
}

void Pop3Session::Close()
{
    m->connection.Close();
}

QString Pop3Session::LastReply() const
{
    return m->connection.LastReply();
}

// ------------------------------------------------------------------------------------------------
// SMTP

struct SmtpSession::Impl
{
    // Every message is a whole transaction: a new connection between two of them loses nothing.
    explicit Impl(const MailServer& server) : connection(server, "smtp", "smtps", false) {}
    CurlConnection connection;
};

SmtpSession::SmtpSession(const MailServer& server) : m(std::make_unique<Impl>(server)) {}
SmtpSession::~SmtpSession() = default;

void SmtpSession::Login()
{
    CurlConnection::Command noop;
    noop.custom = "NOOP";
    m->connection.Run(noop, QStringLiteral("Přihlášení"));
}

bool SmtpSession::Alive()
{
    try {
        CurlConnection::Command noop;
        noop.custom = "NOOP";
        m->connection.Run(noop, QStringLiteral("NOOP"));
        return m->connection.ResponseCode() == 250;
    } catch (const MailError&) {
        return false;
    }
}

void SmtpSession::Send(const QString& sender, const QStringList& recipients, const QByteArray& message)
{
    if (!IsEnvelopeAddress(sender))
        throw MailError(QStringLiteral("Neplatná adresa odesílatele \"%1\"").arg(sender), QString());
    if (recipients.isEmpty())
        throw MailError(QStringLiteral("Zpráva nemá příjemce"), QString());
    CurlConnection::Command send;
    send.mailFrom = '<' + sender.toUtf8() + '>';
    for (const QString& recipient : recipients) {
        if (!IsEnvelopeAddress(recipient))
            throw MailError(QStringLiteral("Neplatná adresa příjemce \"%1\"").arg(recipient), QString());
        send.recipients << '<' + recipient.toUtf8() + '>';
    }
    send.upload = &message;
    m->connection.Run(send, QStringLiteral("Odeslání"));
}

QString SmtpSession::LastReply() const
{
    return m->connection.LastReply();
}

} // namespace beacon::mail
