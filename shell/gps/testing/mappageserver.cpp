/*
 * Serves a small HTTP endpoint on loopback inside the owning thread's event loop. Each accepted
 * socket collects its bytes in a dynamic property until the request head is complete. Serve then
 * routes by path to one of four answers: the drawn map page, the current position as two lines of
 * text, the picture, or an error. Answer writes one complete response and closes the connection.
 * The page answer and the position answer both read m_position. While the hold flag is set,
 * picture requests wait in m_heldPictures until ReleasePicture answers them.
 */
#include "shell/gps/testing/mappageserver.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUrlQuery>

#include <stdexcept>

namespace beacon::gpstest {

namespace {

// A white pixel: the page's picture, whose answer the server can hold back.
const QByteArray kPicture = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");

// The map: a few streets, a river and a pin on a plain ground, the location as its caption, and
// the form the browser reads. The script asks for the position and writes both inputs at once; it
// asks again only after the last answer, so a slow test process never has a pile of requests
// waiting on it (a fixed interval queued them faster than a sanitizer build answered them).
const char* const kPageTemplate = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Mapa</title>
<style>
body { margin: 0; font-family: "DejaVu Sans", sans-serif; background: #f4f1e8; }
#map { position: relative; width: %1px; height: %2px; overflow: hidden; background: #e3ecd2; }
.street { position: absolute; background: #fffdf5; border: 1px solid #c8bf9f; }
.river { position: absolute; background: #a9cfe8; transform: rotate(-18deg); }
.park { position: absolute; background: #c5dea8; border-radius: 6px; }
.pin { position: absolute; left: 50%; top: 50%; width: 16px; height: 16px; margin: -22px 0 0 -9px;
       background: #d8362b; border: 2px solid #8c1c14; border-radius: 50% 50% 50% 0; transform: rotate(-45deg); }
#caption { position: absolute; left: 8px; top: 8px; padding: 3px 7px; background: rgba(255,255,255,0.9);
           border: 1px solid #b8b8b8; border-radius: 3px; font-size: 13px; }
form { position: absolute; left: 8px; bottom: 8px; margin: 0; padding: 3px 7px; font-size: 12px;
       background: rgba(255,255,255,0.9); border: 1px solid #b8b8b8; border-radius: 3px; }
input { width: 72px; font-size: 12px; }
</style></head>
<body><div id="map">
<div class="park" style="left: 8%; top: 52%; width: 22%; height: 26%"></div>
<div class="river" style="left: -10%; top: 70%; width: 130%; height: 18px"></div>
<div class="street" style="left: 0; top: 38%; width: 100%; height: 9px"></div>
<div class="street" style="left: 0; top: 18%; width: 100%; height: 6px"></div>
<div class="street" style="left: 34%; top: 0; width: 9px; height: 100%"></div>
<div class="street" style="left: 71%; top: 0; width: 6px; height: 100%"></div>
<div class="pin"></div>
<div id="caption">%3</div>
<img src="/picture.gif" width="1" height="1" alt="">
<form name="form">X <input name="egpssox" value="%4"> Y <input name="egpssoy" value="%5"></form>
</div>
<script>
(function poll() {
  fetch('/position').then(function (r) { return r.text(); }).then(function (t) {
    var p = t.split('\n'), f = document.forms['form'];
    if (!f) return;
    f.egpssox.value = p[0];
    f.egpssoy.value = p[1];
  }).catch(function () {}).then(function () { setTimeout(poll, 25); });
})();
</script>
</body></html>
)";

} // namespace

MapPageServer::MapPageServer(QObject* parent) : QTcpServer(parent)
{
    // Port 0 lets the system pick a free port; Address reads it back through serverPort.
    if (!listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the map page server cannot listen on loopback");
    // One signal can stand for several pending connections, so the loop drains them all.
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection()) {
            // readyRead can fire more than once for the same request, and Serve adds each piece to
            // what it has stored.
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
            // Every answer ends with disconnectFromHost, so a socket is freed once its answer has
            // gone out.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString MapPageServer::Address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(serverPort());
}

void MapPageServer::SetPosition(const QString& x, const QString& y)
{
    m_position = {x, y};
}

void MapPageServer::HoldPicture()
{
    m_holdPicture = true;
}

void MapPageServer::ReleasePicture()
{
    m_holdPicture = false;
    // The list is emptied before answering, and only sockets still connected get the picture; the
    // others are passed over.
    for (QTcpSocket* socket : std::exchange(m_heldPictures, {})) {
        if (socket->state() == QAbstractSocket::ConnectedState)
            AnswerPicture(socket);
    }
}

void MapPageServer::Serve(QTcpSocket* socket)
{
    // Requests are small; wait for the whole head.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    socket->setProperty("head", head);
    // Without the blank line that ends the head, the bytes stay stored in the property and the
    // next readyRead continues from there. Any request body is ignored.
    if (!head.contains("\r\n\r\n"))
        return;
    // For "GET /gps/get_gps.asp?q=Brno&w=350 HTTP/1.1", part 0 is "GET" and part 1 is the target.
    // value() yields an empty array for a missing part, so a malformed line ends in 405 or 404.
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QByteArray target = requestLine.value(1);
    const qsizetype mark = target.indexOf('?');
    // For example, "/gps/get_gps.asp?q=Brno&h=260" splits into the path "/gps/get_gps.asp" and the
    // query "q=Brno&h=260".
    const QByteArray path = mark < 0 ? target : target.left(mark);
    const QByteArray query = mark < 0 ? QByteArray() : target.mid(mark + 1);
    if (requestLine.value(0) != "GET") {
        Answer(socket, "405 Method Not Allowed", "text/plain", "GET only\n");
    } else if (path == "/gps/get_gps.asp") {
        // The target is stored still percent-encoded, exactly as sent.
        m_pageRequests << target;
        Answer(socket, "200 OK", "text/html; charset=utf-8", Page(query));
    } else if (path == "/position") {
        // The page script splits this body at '\n' into the x and y inputs.
        Answer(socket, "200 OK", "text/plain; charset=utf-8", (m_position.first + u'\n' + m_position.second).toUtf8());
    } else if (path == "/picture.gif") {
        // A held socket gets no answer, so the page's load cannot finish.
        if (m_holdPicture)
            m_heldPictures << socket;
        else
            AnswerPicture(socket);
    } else {
        Answer(socket, "404 Not Found", "text/plain", "not here\n");
    }
}

void MapPageServer::Answer(QTcpSocket* socket, const QByteArray& status, const QByteArray& type, const QByteArray& body)
{
    // Content-Length together with Connection: close lets the client take the body as complete
    // before the socket closes.
    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: "
                  + QByteArray::number(body.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

void MapPageServer::AnswerPicture(QTcpSocket* socket)
{
    Answer(socket, "200 OK", "image/gif", kPicture);
}

QByteArray MapPageServer::Page(const QByteArray& query) const
{
    const QUrlQuery keys(QString::fromLatin1(query));
    // Missing or non-numeric keys give 0 and are raised to 50. For example, w=5000 becomes 2000
    // and w=350 stays 350.
    const int width = qBound(50, keys.queryItemValue(QStringLiteral("w")).toInt(), 2000);
    const int height = qBound(50, keys.queryItemValue(QStringLiteral("h")).toInt(), 2000);
    // FullyDecoded turns "N%C3%A1m" back into "Nám" before escaping.
    const QString location = keys.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
    return QString::fromUtf8(kPageTemplate)
        .arg(width)
        .arg(height)
        .arg(location.toHtmlEscaped(), m_position.first.toHtmlEscaped(), m_position.second.toHtmlEscaped())
        .toUtf8();
}

} // namespace beacon::gpstest
