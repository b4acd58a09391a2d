// Downloads over loopback: a whole file with its digest arrives; a wrong digest, a cut download,
// a file over the limit, an error status, a cancel and an address that is not http leave nothing.
#include "updater/httptransfer.h"
#include "updater/tests/updaterfixtures.h"

#include "qstringprint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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
    for (int i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 7);
    server.Serve(QStringLiteral("/p.zip"), body);
    server.Serve(QStringLiteral("/cut.zip"), HttpAnswer{200, body, "application/zip", 1000});
    server.Serve(QStringLiteral("/gone.zip"), HttpAnswer{500, "broken", "text/plain"});
    QTemporaryDir folder;
    const QString target = folder.path() + QStringLiteral("/p.zip");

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
        QFile::remove(target);
        TTransferLimits limits;
        limits.maxPackageBytes = c.limit;
        limits.timeoutMs = 5000;
        THttpTransfer transfer(limits);
        qint64 seen = 0;
        const TTransferResult result = transfer.Download(c.address, target, c.sha256, [&](qint64 received, qint64) {
            seen = received;
            return !c.cancel;
        });
        EXPECT_EQ(result.ok, c.ok) << c.name << ": " << result.error.toStdString();
        EXPECT_EQ(result.cancelled, c.cancel) << c.name;
        if (!c.errorPart.isEmpty())
            EXPECT_TRUE(result.error.contains(c.errorPart)) << c.name << ": " << result.error.toStdString();
        EXPECT_EQ(QFile::exists(target), c.ok) << c.name;
        EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part"))) << c.name;
        if (c.ok) {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), body) << c.name;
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
    limits.maxListBytes = 1000;
    THttpTransfer transfer(limits);
    const TTransferResult list = transfer.Get(server.Url(QStringLiteral("/list?a=1")));
    EXPECT_TRUE(list.ok) << list.error.toStdString();
    EXPECT_EQ(list.body, QByteArray("<reply/>"));
    EXPECT_EQ(server.requests, QStringList{QStringLiteral("/list?a=1")});
    const TTransferResult big = transfer.Get(server.Url(QStringLiteral("/big")));
    EXPECT_FALSE(big.ok);
    EXPECT_TRUE(big.body.isEmpty());
}

} // namespace
} // namespace beacon
