// The log file: records compared byte by byte, appending, and records from several threads that
// must never interleave.
#include "base/applog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace beacon;

namespace {

// A fixed moment with a non-zero millisecond, so the three-digit millisecond part of the stamp is
// checked too ("042").
const QDateTime kWhen(QDate(2024, 3, 31), QTime(9, 5, 7, 42));
const QByteArray kStamp = "31.03.2024 09:05.07.042 "; // 23 characters and the padding blank
// Each line of a record after the first starts with these 21 blanks instead of a stamp, as every
// expectation below shows.
const QByteArray kIndent(21, ' ');

// The folder named by BEACON_TEST_TMP is made first so that the temporary folder can be created
// inside it. The caller holds the QTemporaryDir, which removes the folder and its files when it is
// destroyed.
std::unique_ptr<QTemporaryDir> ScratchDir()
{
    QDir().mkpath(qEnvironmentVariable("BEACON_TEST_TMP"));
    return std::make_unique<QTemporaryDir>(qEnvironmentVariable("BEACON_TEST_TMP") + QStringLiteral("/applog-XXXXXX"));
}

// An unreadable or missing file reads as empty, so a test compares bytes instead of failing on the
// open.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// what names the case in the failure message; expected is the exact byte sequence, stamp included.
struct RecordCase
{
    const char* what;
    QString message;
    QByteArray expected;
};

// Records end each line with a lone CR; LF and other control characters are dropped, and a message
// with nothing left to write yields no bytes at all.
TEST(AppLog, RecordBytes)
{
    // Every expectation is built on this stamp, so its length is pinned first.
    ASSERT_EQ(kStamp.size(), 24);
    const RecordCase cases[] = {
        {"one line", QStringLiteral("Připojeno"), kStamp + QStringLiteral("Připojeno").toUtf8() + "\r"},
        {"CR LF splits and the LF is dropped", QStringLiteral("A\r\nB"), kStamp + "A\r" + kIndent + "B\r"},
        {"a lone CR is one stamp line", QStringLiteral("\r"), kStamp + "\r"},
        {"empty message writes nothing", QString(), QByteArray()},
        {"ending with CR adds no line", QStringLiteral("A\r"), kStamp + "A\r"},
        {"an empty middle line is kept", QStringLiteral("A\r\rB"), kStamp + "A\r" + kIndent + "\r" + kIndent + "B\r"},
        {"control characters dropped", QStringLiteral("x\ty\x01z\x1f!"), kStamp + "xyz!\r"},
        {"LF alone leaves nothing to write", QStringLiteral("\n"), QByteArray()},
        {"three lines", QStringLiteral("SQL:\r\nSELECT 1\r\nERROR"),
         kStamp + "SQL:\r" + kIndent + "SELECT 1\r" + kIndent + "ERROR\r"},
    };
    // Each case goes through the same fixed moment, so only the message part differs between
    // cases.
    for (const RecordCase& c : cases)
        EXPECT_EQ(FormatLogRecord(kWhen, c.message), c.expected) << c.what;
}

// A log without a file name refuses to write; once named, it appends after what the file already
// held.
TEST(AppLog, AppendsOnlyOnceReadyAndKeepsWhatWasThere)
{
    auto dir = ScratchDir();
    const QString path = dir->path() + QStringLiteral("/beacon.log");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier run\r");
    }
    AppLog log;
    // The clock is replaced so that every stamp is kStamp and the file can be compared byte for
    // byte.
    log.Clock = [] { return kWhen; };
    EXPECT_FALSE(log.WriteLog(QStringLiteral("before the file is known")));
    log.SetFileName(path);
    EXPECT_TRUE(log.WriteLog(QStringLiteral("first")));
    // An empty message counts as written but adds nothing, as the final file content shows.
    EXPECT_TRUE(log.WriteLog(QString()));
    EXPECT_TRUE(log.WriteLog(QStringLiteral("second\r\nline")));
    EXPECT_EQ(ReadAll(path), QByteArray("earlier run\r") + kStamp + "first\r" + kStamp + "second\r" + kIndent + "line\r");
}

TEST(AppLog, UnwritableLogDoesNotFail)
{
    auto dir = ScratchDir();
    AppLog log;
    // A folder stands where the file should be: the record cannot be written, and says so.
    log.SetFileName(dir->path());
    EXPECT_FALSE(log.WriteLog(QStringLiteral("lost")));
}

// Eight threads each write 400 two-line records into one log at the same time.
TEST(AppLog, ConcurrentWritersNeverInterleave)
{
    auto dir = ScratchDir();
    const QString path = dir->path() + QStringLiteral("/beacon.log");
    AppLog log;
    log.SetFileName(path);
    constexpr int kThreads = 8;
    constexpr int kMessages = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kMessages; ++i)
                log.WriteLog(QStringLiteral("T%1-%2\r\ncontinued T%1-%2").arg(t).arg(i));
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    const QByteArray bytes = ReadAll(path);
    // The file must end on a record's CR; cutting that last CR keeps split from yielding an empty
    // trailing piece.
    ASSERT_TRUE(bytes.endsWith('\r'));
    EXPECT_FALSE(bytes.contains('\n'));
    const QList<QByteArray> lines = bytes.left(bytes.size() - 1).split('\r');
    // Two lines per record: 2 × 8 × 400 = 6400.
    ASSERT_EQ(lines.size(), 2 * kThreads * kMessages);
    // A record's first line is its stamp and its id, such as "T3-17"; the id is captured to check
    // the line after it.
    static const QRegularExpression first(
        QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d\\.\\d\\d\\.\\d{3} (T\\d+-\\d+)$"));
    std::vector<int> next(kThreads, 0); // each thread's messages arrive in its own order
    // Stepping by two pairs each stamp line with the line after it; a record split by another
    // thread's write would put a foreign line there.
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        const auto match = first.match(QString::fromUtf8(lines[i]));
        ASSERT_TRUE(match.hasMatch()) << lines[i].constData();
        const QString id = match.captured(1);
        EXPECT_EQ(lines[i + 1], kIndent + "continued " + id.toUtf8());
        // "T3-17" becomes "3-17" after mid(1), then the parts "3" and "17": thread 3, message 17.
        const QStringList parts = id.mid(1).split(QLatin1Char('-'));
        const int t = parts[0].toInt();
        // Within one thread the messages must appear in the order written: 0, 1, 2 and so on.
        EXPECT_EQ(parts[1].toInt(), next[t]++);
    }
}

} // namespace
