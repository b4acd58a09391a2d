#pragma once
// POP3 and SMTP servers of the test's own on loopback, with scripted answers, that record when
// each session connected and when it said QUIT: the refresh cycle is judged by those times. They
// live on the test's thread and answer while the test waits in the event loop. A POP3 server can
// refuse the password or hold its answer to it for a while (a slow session).
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <vector>

namespace beacon::servicetest {

struct SessionEvent
{
    QString server;  // "pop3" or "smtp"
    QString kind;    // "connect" or "quit"
    qint64 at = 0;   // milliseconds on the shared clock
};

class ScriptedClock
{
public:
    ScriptedClock() { m_timer.start(); }
    qint64 Now() const { return m_timer.elapsed(); }
    std::vector<SessionEvent> events;

private:
    QElapsedTimer m_timer;
};

class ScriptedMailServer : public QObject
{
public:
    ScriptedMailServer(bool pop3, ScriptedClock& clock) : m_pop3(pop3), m_clock(clock)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                Serve(socket);
        });
    }
    int Port() const { return m_server.serverPort(); }
    // POP3: "-ERR" to PASS; a delay before the answer to PASS.
    bool refusePassword = false;
    int passwordDelayMs = 0;

private:
    QString Name() const { return m_pop3 ? QStringLiteral("pop3") : QStringLiteral("smtp"); }

    void Serve(QTcpSocket* socket)
    {
        socket->setParent(this);
        m_clock.events.push_back({Name(), QStringLiteral("connect"), m_clock.Now()});
        socket->write(m_pop3 ? "+OK ready\r\n" : "220 test ESMTP\r\n");
        auto inData = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, inData] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine();
                const QByteArray command = line.trimmed().toUpper();
                if (*inData) {
                    if (line == ".\r\n" || line == ".\n") {
                        *inData = false;
                        socket->write("250 queued\r\n");
                    }
                    continue;
                }
                if (command == "QUIT") {
                    m_clock.events.push_back({Name(), QStringLiteral("quit"), m_clock.Now()});
                    socket->write(m_pop3 ? "+OK bye\r\n" : "221 bye\r\n");
                    socket->disconnectFromHost();
                    return;
                }
                socket->write(m_pop3 ? Pop3Answer(socket, command) : SmtpAnswer(command, *inData));
            }
        });
    }

    QByteArray Pop3Answer(QTcpSocket* socket, const QByteArray& command)
    {
        if (command.startsWith("CAPA"))
            return "+OK\r\nUSER\r\nUIDL\r\nTOP\r\n.\r\n";
        if (command.startsWith("PASS")) {
            const QByteArray answer = refusePassword ? "-ERR denied\r\n" : "+OK\r\n";
            if (passwordDelayMs > 0) {
                QTimer::singleShot(passwordDelayMs, socket, [socket, answer] { socket->write(answer); });
                return QByteArray();
            }
            return answer;
        }
        if (command == "UIDL" || command == "LIST")
            return "+OK\r\n.\r\n";
        if (command.startsWith("STAT"))
            return "+OK 0 0\r\n";
        return "+OK\r\n";
    }

    static QByteArray SmtpAnswer(const QByteArray& command, bool& inData)
    {
        if (command.startsWith("EHLO"))
            return "250-test\r\n250 8BITMIME\r\n";
        if (command.startsWith("HELO"))
            return "250 test\r\n";
        if (command == "DATA") {
            inData = true;
            return "354 go on\r\n";
        }
        return "250 ok\r\n";
    }

    bool m_pop3;
    ScriptedClock& m_clock;
    QTcpServer m_server;
};

} // namespace beacon::servicetest
