#pragma once
// A small HTTP server on the loopback address for the tests of on-line feeds. It lives in the
// test's thread: the feed import waits for its documents in an event loop of that thread, which
// serves the server too.
#include <QHash>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace beacon::caltest {

// Answers GET requests from a table of paths; a path not in the table gets 404, "/silent" never an
// answer.
class LoopbackServer
{
public:
    LoopbackServer()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(*socket); });
        });
    }
    QString Url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path); }
    void Serve(const QString& path, const QByteArray& body) { m_pages[path] = body; }
    QStringList requests;

private:
    void Answer(QTcpSocket& socket)
    {
        QByteArray& pending = m_pending[&socket];
        pending += socket.readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        const QString path = QString::fromLatin1(pending.split(' ').value(1));
        requests << path;
        if (path == QLatin1String("/silent"))
            return;
        const auto page = m_pages.find(path);
        const QByteArray body = page == m_pages.end() ? QByteArray("not here") : page.value();
        socket.write((page == m_pages.end() ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.1 200 OK\r\n")
                     + QByteArray("Content-Type: application/xml\r\nConnection: close\r\nContent-Length: ")
                     + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket.disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, QByteArray> m_pages;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

} // namespace beacon::caltest
