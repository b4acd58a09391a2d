#pragma once
// Test support of the updater's suites: an HTTP server on loopback that the test fills with
// answers and that records the requests it got, zip packages made by the test (hostile ones
// included), and a snapshot of a folder tree to show an installation unchanged byte for byte.
#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <vector>

namespace beacon::updatertest {

// One answer of the server.
struct HttpAnswer
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/octet-stream";
    // Sends the announced length of the whole body but only this many bytes, then closes.
    qint64 cutAfter = -1;
    // A "Location" header (a redirect with status 301, 302, 307 or 308).
    QByteArray location;
    // Sends the head and cutAfter bytes (none when -1), then nothing more and keeps the connection.
    bool stall = false;
    // No Content-Length: the body ends when the connection closes.
    bool withoutLength = false;
    // After the head and the body, the body again (a blank when it is empty) every this many
    // milliseconds for as long as the client stays, without a Content-Length (0: none).
    int dripMs = 0;
};

class TestHttpServer : public QObject
{
public:
    TestHttpServer();
    // The address of a path on the server: "http://127.0.0.1:<port>" + path.
    QString Url(const QString& path) const;
    // The answer for a path (the query is not part of it); unknown paths get 404.
    void Serve(const QString& path, const HttpAnswer& answer) { m_answers[path] = answer; }
    void Serve(const QString& path, const QByteArray& body) { m_answers[path] = HttpAnswer{200, body}; }
    // Every request target (path and query) in the order received.
    QStringList requests;
    // The requests whose path is the one given.
    QStringList RequestsTo(const QString& path) const;

private:
    void Accept();
    QTcpServer m_server;
    QMap<QString, HttpAnswer> m_answers;
};

// One entry of a test package.
struct ZipEntry
{
    QString name;
    QByteArray data;
    // Unix permission bits (e.g. 0755), 0: the library's default.
    unsigned mode = 0;
    bool symlink = false;           // data is the link's target
    qint64 declaredSize = -1;       // a size the entry claims instead of its real one (stored raw)
};

// Writes the package; false when the library refused.
bool MakeZip(const QString& path, const std::vector<ZipEntry>& entries);

// Every file and folder under the folder with its bytes and permission bits ("path|perm|sha256" for
// files, "path/" for folders), sorted: equal snapshots mean an unchanged tree.
QStringList TreeSnapshot(const QString& folder);

// The reply of the update server with the offers given as (caption, url, id, version, kind, sha256).
struct Offer
{
    QString caption;
    QString url;
    QString id;
    QString version;
    QString kind;
    QString sha256;
};
QByteArray UpdateReply(const std::vector<Offer>& offers, const QString& filesElement = QStringLiteral("files"));

QString Sha256Hex(const QByteArray& data);

// A file's bytes, or "<missing>" in a comparison's output when there is no file.
inline QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace beacon::updatertest
