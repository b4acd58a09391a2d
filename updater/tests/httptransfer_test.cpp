// Downloads over loopback: a whole file with its digest arrives; a wrong digest, a cut download,
// a file over the limit, an error status, a cancel and an address that is not http leave nothing.
#include "updater/httptransfer.h"
#include "updater/tests/updaterfixtures.h"

#include "qstringprint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace beacon {
namespace {

using updatertest::HttpAnswer;
using updatertest::Sha256Hex;
using updatertest::TestHttpServer;

TEST(HttpTransfer, DownloadsArriveWholeOrNotAtAll)
{
    TestHttpServer server;
    QByteArray body(300 * 1024, 'x');
    // Each byte is i*7 cut to a char, so the body is not one repeated byte, and a misplaced or
    // missing chunk would change both the comparison and the digest.
    for (int i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 7);
    server.Serve(QStringLiteral("/p.zip"), body);
    server.Serve(QStringLiteral("/cut.zip"), HttpAnswer{200, body, "application/zip", 1000});
    server.Serve(QStringLiteral("/gone.zip"), HttpAnswer{500, "broken", "text/plain"});
    QTemporaryDir folder;
    const QString target = folder.path() + QStringLiteral("/p.zip");

    // ok says whether the download must succeed, and errorPart is a piece the error message must
    // contain.
    struct Case
    {
        const char* name;
        QString address;
        QString sha256;
        qint64 limit;
        bool cancel;
        bool ok;
        QString errorPart;
    };
    const QString good = Sha256Hex(body);
    // Every case but one allows 1 << 20 = 1048576 bytes, well over the 307200-byte body; "over the
    // limit" allows 102400, so the body cannot fit. "missing" asks for a path the server was never
    // given.
    const Case cases[] = {
        {"whole with digest", server.Url(QStringLiteral("/p.zip")), good, 1 << 20, false, true, {}},
        {"whole without digest", server.Url(QStringLiteral("/p.zip")), {}, 1 << 20, false, true, {}},
        {"wrong digest", server.Url(QStringLiteral("/p.zip")), Sha256Hex("other"), 1 << 20, false, false, QStringLiteral("SHA-256")},
        {"digest not hex", server.Url(QStringLiteral("/p.zip")), QStringLiteral("xyz"), 1 << 20, false, false, QStringLiteral("SHA-256")},
        {"cut short", server.Url(QStringLiteral("/cut.zip")), {}, 1 << 20, false, false, QString()},
        {"over the limit", server.Url(QStringLiteral("/p.zip")), {}, 100 * 1024, false, false, QStringLiteral("povolených")},
        {"error status", server.Url(QStringLiteral("/gone.zip")), {}, 1 << 20, false, false, QStringLiteral("500")},
        {"missing", server.Url(QStringLiteral("/none.zip")), {}, 1 << 20, false, false, QString()},
        {"cancelled", server.Url(QStringLiteral("/p.zip")), {}, 1 << 20, true, false, QStringLiteral("přerušeno")},
        {"not http", QStringLiteral("file:///etc/passwd"), {}, 1 << 20, false, false, QStringLiteral("http")},
    };
    for (const Case& c : cases) {
        // The target is removed first, so the existence checks below see only what this case left
        // behind.
        QFile::remove(target);
        TTransferLimits limits;
        limits.maxPackageBytes = c.limit;
        limits.timeoutMs = 5000;
        THttpTransfer transfer(limits);
        qint64 seen = 0;
        // The callback returns false in the cancel case, which is how that case cancels; seen
        // keeps the last byte count reported.
        const TTransferResult result = transfer.Download(c.address, target, c.sha256, [&](qint64 received, qint64) {
            seen = received;
            return !c.cancel;
        });
        EXPECT_EQ(result.ok, c.ok) << c.name << ": " << result.error.toStdString();
        EXPECT_EQ(result.cancelled, c.cancel) << c.name;
        // An empty errorPart skips the message check, as for "cut short" and "missing", whose
        // wording the test does not fix.
        if (!c.errorPart.isEmpty())
            EXPECT_TRUE(result.error.contains(c.errorPart)) << c.name << ": " << result.error.toStdString();
        // A target exists exactly when the case succeeds, and no ".part" file remains in any case.
        EXPECT_EQ(QFile::exists(target), c.ok) << c.name;
        EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part"))) << c.name;
        if (c.ok) {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), body) << c.name;
            // Progress must have reported all 307200 bytes.
            EXPECT_EQ(seen, body.size()) << c.name;
        }
    }
}

TEST(HttpTransfer, GetKeepsTheBodyAndRefusesAnOversizedOne)
{
    TestHttpServer server;
    server.Serve(QStringLiteral("/list"), QByteArray("<reply/>"));
    server.Serve(QStringLiteral("/big"), QByteArray(2000, 'a'));
    TTransferLimits limits;
    // 1000 bytes lets the 8-byte "<reply/>" through and refuses the 2000-byte /big.
    limits.maxListBytes = 1000;
    THttpTransfer transfer(limits);
    const TTransferResult list = transfer.Get(server.Url(QStringLiteral("/list?a=1")));
    EXPECT_TRUE(list.ok) << list.error.toStdString();
    EXPECT_EQ(list.body, QByteArray("<reply/>"));
    // The query string reaches the server unchanged, and exactly one request was made.
    EXPECT_EQ(server.requests, QStringList{QStringLiteral("/list?a=1")});
    const TTransferResult big = transfer.Get(server.Url(QStringLiteral("/big")));
    EXPECT_FALSE(big.ok);
    // A refused Get carries no partial body.
    EXPECT_TRUE(big.body.isEmpty());
}

} // namespace
} // namespace beacon

namespace beacon {
namespace {

using updatertest::HttpAnswer;
using updatertest::TestHttpServer;

// A list or package comes only from the server it was asked of: a redirect within that server is
// followed, one to another host or port (or from https to http) is refused, and the other server
// is never asked.
TEST(HttpTransfer, RedirectsStayOnTheServerAskedOf)
{
    TestHttpServer server;
    TestHttpServer other;
    const QByteArray body = "<reply><files/></reply>";
    server.Serve(QStringLiteral("/list"), body);
    other.Serve(QStringLiteral("/list"), body);
    // otherPort names the second server, on the same host but on another port.
    const QByteArray otherPort = other.Url(QStringLiteral("/list")).toLatin1();
    // otherHost keeps the port but writes the host as "localhost"; the expected refusal shows that
    // a different host name counts as another server even when it reaches the same machine.
    const QByteArray otherHost = server.Url(QStringLiteral("/list")).replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost")).toLatin1();
    struct Case
    {
        const char* name;
        QByteArray location;
        int status;
        bool ok;
        QString errorPart;
    };
    const QString elsewhere = QStringLiteral("přesměroval na jiný server");
    const Case cases[] = {
        {"a path on the same server", "/list", 302, true, {}},
        {"the same server written whole", server.Url(QStringLiteral("/list")).toLatin1(), 301, true, {}},
        {"another port", otherPort, 302, false, elsewhere},
        {"another host name", otherHost, 307, false, elsewhere},
        {"another scheme to another host", "https://updates.example.invalid/list", 308, false, elsewhere},
        // Not followed at all: the redirect's own status is the answer.
        {"a file", "file:///etc/passwd", 302, false, QStringLiteral("stavem 302")},
    };
    QTemporaryDir folder;
    const QString target = folder.path() + QStringLiteral("/p.zip");
    for (const Case& c : cases) {
        // /moved is served anew for each case, with that case's status and location.
        server.Serve(QStringLiteral("/moved"), HttpAnswer{c.status, "moved", "text/plain", -1, c.location});
        THttpTransfer transfer;
        const TTransferResult got = transfer.Get(server.Url(QStringLiteral("/moved")));
        EXPECT_EQ(got.ok, c.ok) << c.name << ": " << got.error.toStdString();
        EXPECT_EQ(got.body, c.ok ? body : QByteArray()) << c.name;
        // The same redirect is tried through Download, so both calls must follow the same rule.
        const TTransferResult downloaded = transfer.Download(server.Url(QStringLiteral("/moved")), target, {});
        EXPECT_EQ(downloaded.ok, c.ok) << c.name << ": " << downloaded.error.toStdString();
        EXPECT_EQ(QFile::exists(target), c.ok) << c.name;
        // For the successful cases errorPart is empty, and QString::contains of an empty string is
        // true, so these checks pass.
        EXPECT_TRUE(got.error.contains(c.errorPart)) << c.name << ": " << got.error.toStdString();
        EXPECT_TRUE(downloaded.error.contains(c.errorPart)) << c.name << ": " << downloaded.error.toStdString();
        QFile::remove(target);
    }
    // Checked after all cases: no redirect made the second server receive a request.
    EXPECT_TRUE(other.requests.isEmpty()) << other.requests.join(u' ').toStdString();
}

// A server that stops sending, sends a byte now and then, or sends without end ends the request
// with the reason; a cancel works while nothing arrives. (The limits are small here; none of the
// checks measures time.)
TEST(HttpTransfer, StalledSlowAndEndlessRepliesEndWithTheReason)
{
    TestHttpServer server;
    // /stalled must end by the no-data timeout, /dripping by the request deadline because some
    // bytes keep coming, and /endless by the list size limit, as the reasons below expect.
    server.Serve(QStringLiteral("/stalled"), HttpAnswer{200, "<reply><files>", "text/xml", 5, {}, true});
    server.Serve(QStringLiteral("/dripping"), HttpAnswer{200, {}, "text/xml", -1, {}, false, false, 100});
    server.Serve(QStringLiteral("/endless"), HttpAnswer{200, QByteArray(64 * 1024, 'x'), "text/xml", -1, {}, false, false, 1});
    TTransferLimits limits;
    // 700 ms and 1500 ms appear in the messages as "0.7 s" and "1.5 s", and maxListBytes of 1024 *
    // 1024 appears as 1048576 bytes.
    limits.timeoutMs = 700;
    limits.requestDeadlineMs = 1500;
    limits.maxListBytes = 1024 * 1024;
    struct Case
    {
        const char* path;
        QString reason;
    };
    const Case cases[] = {
        {"/stalled", QStringLiteral("neposlal žádná data 0.7 s")},
        {"/dripping", QStringLiteral("neposlal celou odpověď do 1.5 s")},
        {"/endless", QStringLiteral("je větší než povolených 1048576 bajtů")},
    };
    for (const Case& c : cases) {
        const TTransferResult result = THttpTransfer(limits).Get(server.Url(QString::fromLatin1(c.path)));
        EXPECT_FALSE(result.ok) << c.path;
        EXPECT_TRUE(result.error.contains(c.reason)) << c.path << ": " << result.error.toStdString();
    }

    // A cancel during a stall: the download ends at once, cancelled, and leaves nothing.
    limits.timeoutMs = 600000;
    THttpTransfer transfer(limits);
    bool cancel = false;
    transfer.SetCancelCheck([&] { return cancel; });
    // The timer fires inside the local event loop that Download waits in, about 300 ms in, and the
    // cancel check, asked repeatedly, then ends the transfer.
    QTimer::singleShot(300, [&] { cancel = true; });
    QTemporaryDir folder;
    const QString target = folder.path() + QStringLiteral("/p.zip");
    const TTransferResult result = transfer.Download(server.Url(QStringLiteral("/stalled")), target, {});
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(result.error.contains(QStringLiteral("přerušeno"))) << result.error.toStdString();
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
}

} // namespace
} // namespace beacon
