#pragma once
// A stand-in for the location page of the system's web server, on loopback, for the map-page
// tests and scene: an HTTP server in the test's own event loop that answers
// "/gps/get_gps.asp" with a drawn map (sized by the query keys w and h, captioned with q) and
// the form "form" with the inputs egpssox and egpssoy. The page asks the server for the
// position every few milliseconds and writes it into the inputs, so a test moves the map by
// setting the position here. While the page's picture is held (HoldPicture) the page stays
// loading: its text and form are there, but the load has not finished.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QTcpServer>

#include <utility>

class QTcpSocket;

namespace beacon::gpstest {

// How long a test or a scene waits for the web engine to load or answer: the wait ends as soon as
// it has, and a run of many tests at once, or one under the sanitizers, can hold an engine up for
// well over half a minute.
constexpr int kEngineWait = 90000;

class MapPageServer : public QTcpServer
{
public:
    // Listens on 127.0.0.1 at a free port; std::runtime_error when it cannot.
    explicit MapPageServer(QObject* parent = nullptr);

    // "http://127.0.0.1:<port>": the setting "web-server" for the browser.
    QString Address() const;

    // The texts the page writes into egpssox and egpssoy from now on.
    void SetPosition(const QString& x, const QString& y);
    // The page's picture is not answered until ReleasePicture.
    void HoldPicture();
    void ReleasePicture();

    // The request targets (path and query, as sent) of the location pages asked for.
    const QList<QByteArray>& PageRequests() const { return m_pageRequests; }

private:
    void Serve(QTcpSocket* socket);
    void Answer(QTcpSocket* socket, const QByteArray& status, const QByteArray& type, const QByteArray& body);
    void AnswerPicture(QTcpSocket* socket);
    QByteArray Page(const QByteArray& query) const;

    std::pair<QString, QString> m_position{QStringLiteral("49.195"), QStringLiteral("16.608")};
    bool m_holdPicture = false;
    QList<QTcpSocket*> m_heldPictures;
    QList<QByteArray> m_pageRequests;
};

} // namespace beacon::gpstest
