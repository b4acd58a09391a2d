/*
 * Builds what the updater tests rely on: a loopback HTTP server, a zip writer, a folder-tree
 * snapshot and an update-server reply. The server looks up each request's path in a table filled
 * by Serve and records every request target. It answers once a request head has fully arrived,
 * then closes, stalls, or keeps repeating the body. The zip writer can give an entry Unix
 * permission bits, turn it into a symbolic link, or make it claim a false uncompressed size. The
 * snapshot sorts its lines, and the reply builder numbers its offer elements.
 */
#include "updater/tests/updaterfixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <zlib.h>

#include <algorithm>

namespace beacon::updatertest {

TestHttpServer::TestHttpServer()
{
    // Port 0 lets the system pick a free port, which Url reads back. The result of listen is not
    // checked.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &TestHttpServer::Accept);
}

QString TestHttpServer::Url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}

QStringList TestHttpServer::RequestsTo(const QString& path) const
{
    QStringList found;
    // Only the path is compared, so requests with different queries all match.
    for (const QString& request : requests)
        if (QUrl(request).path() == path)
            found << request;
    return found;
}

void TestHttpServer::Accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Each connection keeps its own buffer, shared with the lambda so that it lasts across
        // readyRead calls.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // Nothing is answered until the blank line ending the head has arrived. A request body
            // is never read.
            if (!buffer->contains("\r\n\r\n"))
                return;
            // From a request line such as "GET /p?q=1 HTTP/1.1", the second field is the target.
            const QList<QByteArray> line = buffer->left(buffer->indexOf("\r\n")).split(' ');
            buffer->clear();
            const QString target = line.size() > 1 ? QString::fromLatin1(line[1]) : QString();
            requests << target;
            const auto found = m_answers.find(QUrl(target).path());
            const HttpAnswer answer = found != m_answers.end() ? *found : HttpAnswer{404, "not found", "text/plain"};
            QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nContent-Type: " + answer.contentType;
            // Unless cut, withoutLength or dripping applies, the length announced is that of the
            // whole body. With cutAfter, the client therefore receives fewer bytes than announced.
            if (!answer.withoutLength && answer.dripMs == 0)
                head += "\r\nContent-Length: " + QByteArray::number(answer.body.size());
            if (!answer.location.isEmpty())
                head += "\r\nLocation: " + answer.location;
            head += "\r\nConnection: close\r\n\r\n";
            socket->write(head);
            if (answer.stall) {
                // When stalling, a cutAfter of -1 becomes 0, so nothing of the body is sent. The
                // socket is never closed.
                socket->write(answer.body.left(std::max<qint64>(answer.cutAfter, 0)));
                return;
            }
            socket->write(answer.cutAfter >= 0 ? answer.body.left(answer.cutAfter) : answer.body);
            if (answer.dripMs > 0) {
                // The timer is a child of the socket, so it is deleted with the socket after
                // disconnection.
                auto* drip = new QTimer(socket);
                // A blank is sent when the body is empty, so every tick writes at least one byte.
                const QByteArray again = answer.body.isEmpty() ? QByteArray(" ") : answer.body;
                connect(drip, &QTimer::timeout, socket, [socket, again] { socket->write(again); });
                drip->start(answer.dripMs);
                return;
            }
            socket->disconnectFromHost();
        });
    }
}

bool MakeZip(const QString& path, const std::vector<ZipEntry>& entries)
{
    QuaZip zip(path);
    // Entry names are stored as UTF-8.
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const ZipEntry& entry : entries) {
        QuaZipNewInfo info(entry.name);
        // The regular-file type bits are OR-ed with the mode and placed in the high 16 bits, as
        // zip stores Unix modes; 0755 becomes 0100755 << 16.
        if (entry.mode)
            info.externalAttr = (0100000u | entry.mode) << 16;
        // A symbolic link replaces any mode with the link type and all permission bits.
        if (entry.symlink)
            info.externalAttr = 0120777u << 16;
        QuaZipFile file(&zip);
        bool opened = false;
        if (entry.declaredSize >= 0) {
            // Deflate it ourselves and claim another size.
            QByteArray deflated(static_cast<int>(compressBound(entry.data.size())) + 64, Qt::Uninitialized);
            z_stream stream{};
            // Negative window bits give raw deflate without a zlib header, the form stored inside
            // a zip.
            deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entry.data.constData()));
            stream.avail_in = static_cast<uInt>(entry.data.size());
            stream.next_out = reinterpret_cast<Bytef*>(deflated.data());
            stream.avail_out = static_cast<uInt>(deflated.size());
            deflate(&stream, Z_FINISH);
            deflated.resize(static_cast<int>(stream.total_out));
            deflateEnd(&stream);
            info.uncompressedSize = static_cast<ulong>(entry.declaredSize);
            // The CRC is taken over the real data, so only the claimed size is false.
            const quint32 crc = static_cast<quint32>(
                crc32(0, reinterpret_cast<const Bytef*>(entry.data.constData()), static_cast<uInt>(entry.data.size())));
            // The final true opens the entry in raw mode: the bytes are written as already
            // compressed, and the given CRC and uncompressedSize go into the headers.
            opened = file.open(QIODevice::WriteOnly, info, nullptr, crc, Z_DEFLATED, Z_BEST_COMPRESSION, true);
            if (opened)
                file.write(deflated);
        } else {
            opened = file.open(QIODevice::WriteOnly, info);
            if (opened)
                file.write(entry.data);
        }
        if (!opened)
            return false;
        file.close();
        // Errors are checked after each entry, so the first failing entry ends the build.
        if (file.getZipError() != UNZ_OK)
            return false;
    }
    zip.close();
    return zip.getZipError() == UNZ_OK;
}

QString Sha256Hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QStringList TreeSnapshot(const QString& folder)
{
    QStringList entries;
    // Hidden and system entries are included, so dotfiles and leftovers show up in comparisons.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir root(folder);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString relative = root.relativeFilePath(path);
        // A symbolic link to a folder falls through and is recorded like a file, with the bytes
        // read through the link.
        if (info.isDir() && !info.isSymLink()) {
            entries << relative + u'/';
            continue;
        }
        QFile file(path);
        QByteArray bytes;
        // A file that cannot be opened is hashed as empty.
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        // The permission bits are recorded in hex, so a change of mode alone also makes snapshots
        // differ.
        entries << QStringLiteral("%1|%2|%3").arg(relative).arg(static_cast<int>(info.permissions()), 0, 16).arg(Sha256Hex(bytes));
    }
    // Sorting makes the result independent of the iterator's order.
    entries.sort();
    return entries;
}

QByteArray UpdateReply(const std::vector<Offer>& offers, const QString& filesElement)
{
    // The name of the files element is a parameter, so tests can send a different one.
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<reply><%1>\n").arg(filesElement);
    int n = 0;
    for (const Offer& offer : offers) {
        // Offers are numbered file1, file2 and so on. Caption and url are escaped, but id, version
        // and kind go in unescaped, so tests can send values that are not numbers.
        xml += QStringLiteral("<file%1><caption>%2</caption><url>%3</url><id>%4</id><version>%5</version>"
                              "<update>%6</update>")
                   .arg(++n)
                   .arg(offer.caption.toHtmlEscaped(), offer.url.toHtmlEscaped(), offer.id, offer.version, offer.kind);
        // The checksum element is written only when a checksum is given.
        if (!offer.sha256.isEmpty())
            xml += QStringLiteral("<sha256>%1</sha256>").arg(offer.sha256);
        xml += QStringLiteral("</file%1>\n").arg(n);
    }
    xml += QStringLiteral("</%1></reply>\n").arg(filesElement);
    return xml.toUtf8();
}

} // namespace beacon::updatertest
