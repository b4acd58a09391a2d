// The busy cursor: shapes reach the screen, the arrow comes back 500 ms after the first release.
#include "db/busycursor.h"

#include "base/errors.h"

#include "testing/eventloop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

using namespace beacon;
using beacon::test::ProcessEventsUntil;

namespace {

class RecordingScreen : public TTvScreen
{
public:
    std::vector<int> shapes;
    void SetShape(int shape) override { shapes.push_back(shape); }
};

TEST(BusyCursor, ShowsShapesAndBringsTheArrowBackAfterTheRelease)
{
    RecordingScreen screen;
    TTvCursor cursor(&screen);
    cursor.SetCursor(crHourGlass);
    cursor.SetCursor(crSQLWait);
    EXPECT_EQ(screen.shapes, (std::vector<int>{-11, -17}));
    EXPECT_FALSE(cursor.TimerActive());

    QElapsedTimer clock;
    clock.start();
    cursor.Release();
    EXPECT_TRUE(cursor.TimerActive());
    ASSERT_TRUE(ProcessEventsUntil([&] { return screen.shapes.size() == 3; }));
    EXPECT_GE(clock.elapsed(), TTvCursor::ReleaseDelayMs - 10);
    EXPECT_EQ(screen.shapes, (std::vector<int>{-11, -17, -2}));
    EXPECT_FALSE(cursor.TimerActive());
}

TEST(BusyCursor, AFurtherReleaseDoesNotRestartTheTimer)
{
    RecordingScreen screen;
    TTvCursor cursor(&screen);
    cursor.SetCursor(crHourGlass);
    cursor.Release();
    // 300 ms pass without the event loop, so the first timer cannot have fired yet.
    QThread::msleep(300);
    cursor.SetCursor(crHourGlass);
    cursor.Release();
    ASSERT_TRUE(cursor.TimerActive());
    // A restarted timer would have about 500 ms left; the first one has about 200 (coarse timers
    // may shift it by a few percent).
    EXPECT_LT(cursor.TimerRemainingMs(), 300);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !cursor.TimerActive(); }));
    EXPECT_EQ(screen.shapes, (std::vector<int>{-11, -11, -2}));
}

TEST(BusyCursor, WithoutAScreenNothingHappens)
{
    TTvCursor cursor;
    cursor.SetCursor(crHourGlass);
    cursor.Release();
    EXPECT_FALSE(cursor.TimerActive());
    cursor.TimerTick();
    EXPECT_EQ(cursor.Screen(), nullptr);
}

TEST(BusyCursor, CallsFromAWorkerThreadAreIgnored)
{
    RecordingScreen screen;
    TTvCursor cursor(&screen);
    std::unique_ptr<QThread> worker(QThread::create([&] {
        cursor.SetCursor(crHourGlass);
        cursor.Release();
        cursor.TimerTick();
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    EXPECT_TRUE(screen.shapes.empty());
    EXPECT_FALSE(cursor.TimerActive());
}

TEST(BusyCursor, TheProcessWideCursorAndItsGuard)
{
    EXPECT_EQ(BusyCursor().Screen(), nullptr) << "headless until a screen is installed";
    RecordingScreen screen;
    SetBusyCursor(std::make_unique<TTvCursor>(&screen));
    {
        TTvCursorGuard guard;
        EXPECT_EQ(screen.shapes, std::vector<int>{crHourGlass});
        EXPECT_FALSE(BusyCursor().TimerActive());
    }
    EXPECT_TRUE(BusyCursor().TimerActive());
    BusyCursor().TimerTick();
    try {
        TTvCursorGuard guard(crSQLWait);
        throw AbortError(QStringLiteral("failed"));
    } catch (const AbortError&) {
    }
    EXPECT_TRUE(BusyCursor().TimerActive()) << "a failure passing through still releases";
    EXPECT_EQ(screen.shapes, (std::vector<int>{crHourGlass, crArrow, crSQLWait}));
    // The replaced cursor stays alive for workers that may hold it, but its pending tick never
    // reaches the screen, which may be gone.
    TTvCursor& replaced = BusyCursor();
    SetBusyCursor(nullptr);
    EXPECT_EQ(BusyCursor().Screen(), nullptr);
    EXPECT_FALSE(replaced.TimerActive());
    EXPECT_EQ(replaced.Screen(), nullptr);
}

} // namespace
