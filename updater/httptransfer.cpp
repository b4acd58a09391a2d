/*
 * THttpTransfer fetches an http or https address either into memory (Get, for lists, under the
 * list size limit and a whole-request deadline) or into a file (Download, for packages, under the
 * package size limit with an optional SHA-256 check). Both go through Run, which drives one
 * QNetworkReply in a local event loop and passes every chunk through a single size check into the
 * sink and a running digest. Run stops the transfer on oversize, cancel, a redirect to another
 * server, the deadline or silence, then folds the reply's state into one error message, keeping
 * the first failure found.
 */
#include "updater/httptransfer.h"
#include "updater/updatelist.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace beacon {

namespace {

QString Size(qint64 bytes)
{
    return QString::number(bytes);
}

// Whole seconds are not rounded: 1500 ms gives "1.5".
QString Seconds(int milliseconds)
{
    return QString::number(milliseconds / 1000.0);
}

int EffectivePort(const QUrl& url)
{
    return url.port(url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80);
}

// Whether a redirect from the address asked for to the target stays on its server: the same host
// and port, or the same host moving from http to https.
bool SameServer(const QUrl& asked, const QUrl& target)
{
    if (!IsWebAddress(target) || asked.host().compare(target.host(), Qt::CaseInsensitive) != 0)
        return false;
    const QString from = asked.scheme().toLower();
    const QString to = target.scheme().toLower();
    if (from == to)
        return EffectivePort(asked) == EffectivePort(target);
    return from == u"http" && to == u"https";
}

} // namespace

TTransferResult THttpTransfer::Get(const QString& address)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // On failure the body stays unset, so callers must check ok first.
    TTransferResult result = Run(address, m_limits.maxListBytes, m_limits.requestDeadlineMs, &buffer, QString(), {});
    if (result.ok)
        result.body = buffer.data();
    return result;
}

TTransferResult THttpTransfer::Download(const QString& address, const QString& target, const QString& sha256,
                                        const TTransferProgress& progress)
{
    TTransferResult result;
    // An empty digest means no check. Otherwise the digest must be exactly 64 lowercase hex
    // characters, so an uppercase digest is refused before anything is fetched.
    static const QRegularExpression kDigest(QStringLiteral("^[0-9a-f]{64}$"));
    if (!sha256.isEmpty() && !kDigest.match(sha256).hasMatch()) {
        result.error = QStringLiteral("Kontrolní součet SHA-256 balíčku %1 není platný: %2").arg(address, sha256);
        return result;
    }
    const QString partial = target + QStringLiteral(".part");
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        result.error = QStringLiteral("Soubor %1 nelze zapsat: %2").arg(partial, file.errorString());
        return result;
    }
    // A deadline of 0 turns off the whole-request limit, so a large package is bounded only by
    // size and by the time without data.
    result = Run(address, m_limits.maxPackageBytes, 0, &file, sha256, progress);
    file.close();
    if (result.ok) {
        // QFile::rename does not overwrite an existing file, so the old target goes first.
        QFile::remove(target);
        if (!QFile::rename(partial, target)) {
            result.ok = false;
            result.error = QStringLiteral("Soubor %1 nelze přejmenovat na %2").arg(partial, target);
        }
    }
    // After a failed run or rename, no half-written file is left beside the target.
    if (!result.ok)
        QFile::remove(partial);
    return result;
}

TTransferResult THttpTransfer::Run(const QString& address, qint64 limit, int deadlineMs, QIODevice* sink,
                                   const QString& sha256, const TTransferProgress& progress)
{
    TTransferResult result;
    const QUrl url(address, QUrl::TolerantMode);
    if (!IsWebAddress(url)) {
        result.error = QStringLiteral("Adresa %1 není adresa http ani https").arg(address);
        return result;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // Each redirect waits for redirectAllowed, which the redirected handler below emits only for
    // the same server. At most five redirects are allowed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QElapsedTimer sinceStart;
    sinceStart.start();
    QNetworkReply* reply = manager.get(request);
    QCryptographicHash digest(QCryptographicHash::Sha256);
    qint64 received = 0;
    QString failure;
    bool cancelled = false;
    QEventLoop loop;
    // Only the first reason is kept. abort() ends the reply, whose finished signal quits the loop.
    const auto stop = [&](const QString& why) {
        if (failure.isEmpty())
            failure = why;
        reply->abort();
    };
    const QString tooLarge = QStringLiteral("Soubor %1 je větší než povolených %2 bajtů").arg(address, Size(limit));
    // Every chunk, whether it arrives while the loop runs or is left over at the end, passes the
    // same size limit before it reaches the sink and the digest.
    const auto take = [&](const QByteArray& chunk) -> QString {
        // The count grows before the check. With a limit of 100, chunks of 60 and then 50 bring it
        // to 110, so the second chunk is refused unwritten and the sink holds only 60 bytes.
        received += chunk.size();
        if (received > limit)
            return tooLarge;
        if (sink->write(chunk) != chunk.size())
            return QStringLiteral("Stažená data nelze zapsat: %1").arg(sink->errorString());
        digest.addData(chunk);
        return {};
    };
    QElapsedTimer sinceData;
    sinceData.start();
    // Any readyRead counts as activity for the silence timer. After a failure, chunks are still
    // read off but dropped.
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        sinceData.restart();
        const QByteArray chunk = reply->readAll();
        if (!failure.isEmpty() || chunk.isEmpty())
            return;
        if (const QString why = take(chunk); !why.isEmpty())
            stop(why);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 done, qint64 total) {
        // An announced size over the limit stops the download before the body arrives. An unknown
        // total of -1 never trips this.
        if (total > limit) {
            stop(tooLarge);
            return;
        }
        if (progress && failure.isEmpty() && !progress(done, total)) {
            cancelled = true;
            stop(QStringLiteral("Stahování souboru %1 bylo přerušeno").arg(address));
        }
    });
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl& target) {
        if (SameServer(url, target))
            emit reply->redirectAllowed();
        else
            stop(QStringLiteral("Server %1 přesměroval na jiný server (%2): z jiného serveru se nic nestahuje")
                     .arg(address, target.toDisplayString(QUrl::RemoveUserInfo)));
    });
    // A cancel, the whole request's deadline and the time without data are looked at while nothing
    // arrives as well.
    QTimer watch;
    // This runs every 100 ms. A cancel wins over the deadline, and the deadline wins over silence.
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (m_cancelled && m_cancelled()) {
            cancelled = true;
            stop(QStringLiteral("Stahování souboru %1 bylo přerušeno").arg(address));
        } else if (deadlineMs > 0 && sinceStart.hasExpired(deadlineMs)) {
            stop(QStringLiteral("Server %1 neposlal celou odpověď do %2 s").arg(address, Seconds(deadlineMs)));
        } else if (sinceData.hasExpired(m_limits.timeoutMs)) {
            stop(QStringLiteral("Server %1 neposlal žádná data %2 s").arg(address, Seconds(m_limits.timeoutMs)));
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop runs only for a reply not yet finished; otherwise the quit signal would never come
    // and exec would block.
    if (!reply->isFinished()) {
        watch.start(100);
        loop.exec();
        watch.stop();
    }
    // Data left unread when the reply finished goes through the same limit, sink and digest.
    if (failure.isEmpty() && reply->bytesAvailable() > 0)
        failure = take(reply->readAll());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // Status 0 is skipped here so that a network error reports its own text. A status of 0 with no
    // error falls to the "did not answer" message below.
    if (failure.isEmpty() && status != 0 && status != 200)
        failure = QStringLiteral("Server odpověděl na %1 stavem %2").arg(address).arg(status);
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError)
        failure = QStringLiteral("Stahování %1 selhalo: %2").arg(address, reply->errorString());
    if (failure.isEmpty() && status != 200)
        failure = QStringLiteral("Server na %1 neodpověděl").arg(address);
    // A Content-Length that differs from the bytes taken marks a truncated body.
    if (failure.isEmpty() && announced.isValid() && announced.toLongLong() != received)
        failure = QStringLiteral("Soubor %1 nebyl stažen celý (%2 z %3 bajtů)")
                      .arg(address, Size(received), Size(announced.toLongLong()));
    if (failure.isEmpty() && !sha256.isEmpty() && QString::fromLatin1(digest.result().toHex()) != sha256)
        failure = QStringLiteral("Kontrolní součet SHA-256 souboru %1 nesouhlasí").arg(address);
    reply->deleteLater();
    result.ok = failure.isEmpty();
    result.cancelled = cancelled;
    result.error = failure;
    return result;
}

} // namespace beacon
