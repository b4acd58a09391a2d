#pragma once
// HTTP for the updater over QNetworkAccessManager: small requests (the list, the receipts) and
// package downloads with progress, cancel, a size limit and time-outs. A download is written to
// target + ".part" and renamed to the target only when it arrived whole: status 200, as many bytes
// as the server announced, within the size limit and, when a SHA-256 is given, with that digest.
// Anything else leaves no target file behind. A redirect is followed only to the same server (the
// same host and port, or the same host from http to https), never elsewhere and never from https to
// http: a list or package must come from the server it was asked of. Only http and https addresses
// are fetched.
//
// A transfer ends with a reason when no byte comes for timeoutMs, and a small request (the list, a
// receipt) also when it has not finished after requestDeadlineMs (a server that sends a byte now and
// then would hold it forever). A cancel check, when set, is asked several times a second, so a
// cancel works while a server sends nothing.
//
// The calls wait in a local event loop, so they are made from the GUI thread (or any thread with
// an event loop) and the window stays painted while they run.
#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;

namespace beacon {

struct TTransferLimits
{
    qint64 maxListBytes = 4 * 1024 * 1024;        // the list reply and receipts
    qint64 maxPackageBytes = 512LL * 1024 * 1024; // one package
    int timeoutMs = 30000;                        // no byte for this long ends the transfer
    int requestDeadlineMs = 120000;               // the list reply and receipts: whole within this
};

struct TTransferResult
{
    bool ok = false;
    bool cancelled = false;
    QString error;   // Czech, for the wizard log and the window
    QByteArray body; // Get only
};

// Progress of a download: bytes so far and the total (-1 while unknown); false cancels it.
using TTransferProgress = std::function<bool(qint64 received, qint64 total)>;

class THttpTransfer
{
public:
    explicit THttpTransfer(TTransferLimits limits = {}) : m_limits(limits) {}

    const TTransferLimits& Limits() const { return m_limits; }
    // Asked while a transfer runs; true cancels it (the result says cancelled).
    void SetCancelCheck(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }
    // A GET whose body is kept in memory (at most maxListBytes).
    TTransferResult Get(const QString& address);
    // A package download to the target file (see above); sha256 empty: not checked.
    TTransferResult Download(const QString& address, const QString& target, const QString& sha256,
                             const TTransferProgress& progress = {});

private:
    TTransferResult Run(const QString& address, qint64 limit, int deadlineMs, QIODevice* sink, const QString& sha256,
                        const TTransferProgress& progress);

    TTransferLimits m_limits;
    std::function<bool()> m_cancelled;
};

} // namespace beacon
