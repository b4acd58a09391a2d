// The wait window: opened and moved by progress reports without waiting for it, closed by a
// maximum below the position, blinking when progress stops, reachable from any thread.
#include "shell/jobs/waitwindow.h"

#include "testing/testcontext.h"
#include "testing/eventloop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace beacon {
namespace {

using test::ProcessEventsUntil;

class WaitWindowTest : public ::testing::Test
{
protected:
    // Each test ends with the window closed and the timings restored, so a test that opens the
    // window or shortens the timings leaves neither to the next.
    void TearDown() override
    {
        WaitProgress(1, 0, QString());
        SetWaitWindowTimings(5000, 1000);
        QApplication::processEvents();
    }
    coretest::TestContext context;
    AppContextScope contextScope{&context};
};

TEST_F(WaitWindowTest, ACloseRequestWithoutAWindowDoesNothing)
{
    // Position 1 with maximum 0 is a close request. With no window open, it opens none.
    WaitProgress(1, 0, QString());
    EXPECT_EQ(WaitWindow(), nullptr);
}

TEST_F(WaitWindowTest, ProgressOpensAModalWindowWithoutWaitingForIt)
{
    // This dictionary entry supplies the window title checked below.
    context.dictionary["wait_please"] = QStringLiteral("čekejte prosím");
    WaitProgress(3, 10, QStringLiteral("x")); // returns at once: no local event loop
    TFrmWait* window = WaitWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("čekejte prosím"));
    EXPECT_EQ(window->lCpt->text(), QStringLiteral("x"));
    EXPECT_EQ(window->ProgressBar->maximum(), 10);
    EXPECT_EQ(window->ProgressBar->value(), 3);
    EXPECT_TRUE(window->lCpt->font().bold());
    EXPECT_EQ(window->size(), QSize(478, 71));

    // A second report moves the same window instead of opening another, and its empty text leaves
    // the label as it was.
    WaitProgress(7, 10, QString());
    EXPECT_EQ(WaitWindow(), window) << "one wait window at a time";
    EXPECT_EQ(window->lCpt->text(), QStringLiteral("x")) << "an empty text keeps the text";
    EXPECT_EQ(window->ProgressBar->value(), 7);

    WaitProgress(1, 0, QString());
    EXPECT_EQ(WaitWindow(), nullptr);
}

TEST_F(WaitWindowTest, ShowWaitOpensItWithoutModality)
{
    ShowWait();
    TFrmWait* window = WaitWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("strpení, prosím..."));
    EXPECT_EQ(window->lCpt->text(), QStringLiteral("tato operace může chvíli trvat..."));
    EXPECT_EQ(window->windowModality(), Qt::NonModal);
    EXPECT_EQ(window->ProgressBar->maximum(), 100);
}

TEST_F(WaitWindowTest, TheBarBlinksWhenNoProgressArrivesAndStopsWithTheNext)
{
    // Short timings let the blink start and alternate quickly enough for ProcessEventsUntil to see
    // both phases.
    SetWaitWindowTimings(50, 20);
    WaitProgress(4, 10, QStringLiteral("import"));
    TFrmWait* window = WaitWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->BlinkPhase(), 0);
    std::set<int> values;
    std::set<int> phases;
    ASSERT_TRUE(ProcessEventsUntil([&] {
        values.insert(window->ProgressBar->value());
        phases.insert(window->BlinkPhase());
        // Keeps sampling until both blink phases and both ends of the bar, 0 and the maximum 10,
        // have been seen.
        return phases.count(1) && phases.count(2) && values.count(0) && values.count(10);
    })) << "the bar alternates between empty and full";
    // The bar only ever shows 0, the reported 4, or the maximum 10.
    for (int value : values)
        EXPECT_TRUE(value == 0 || value == 4 || value == 10) << value;

    // New progress ends the blink: phase 0, the new value, the blink timer stopped and the start
    // timer running again.
    WaitProgress(6, 10, QString());
    EXPECT_EQ(window->BlinkPhase(), 0);
    EXPECT_EQ(window->ProgressBar->value(), 6);
    EXPECT_FALSE(window->tmrBlink->isActive());
    EXPECT_TRUE(window->tmrStart->isActive());
}

TEST_F(WaitWindowTest, TheBlinkTimersFollowTheirPhases)
{
    // Built directly, so the timer slots can be called by hand instead of waiting for them.
    TFrmWait window(nullptr, 5000, 1000);
    window.Progress(2, 8, QString());
    // Firing the start timer begins the blink in phase 2, which fills the bar to the maximum 8.
    // Each blink tick then flips to phase 1, which empties it, and back.
    window.tmrStartTimer();
    EXPECT_EQ(window.BlinkPhase(), 2);
    EXPECT_EQ(window.ProgressBar->value(), 8);
    EXPECT_TRUE(window.tmrBlink->isActive());
    EXPECT_FALSE(window.tmrStart->isActive());
    window.tmrBlinkTimer();
    EXPECT_EQ(window.BlinkPhase(), 1);
    EXPECT_EQ(window.ProgressBar->value(), 0);
    window.tmrBlinkTimer();
    EXPECT_EQ(window.BlinkPhase(), 2);
    EXPECT_EQ(window.ProgressBar->value(), 8);
}

TEST_F(WaitWindowTest, ProgressFromAWorkerThreadIsHandedToTheGuiThread)
{
    // Both calls come from a thread other than the GUI thread, so they only post to it. No window
    // exists until the test processes events.
    std::thread worker([] {
        WaitProgress(2, 5, QStringLiteral("importují se události ..."));
        ShowWait();
    });
    worker.join();
    EXPECT_EQ(WaitWindow(), nullptr) << "nothing touched widgets off the GUI thread";
    ASSERT_TRUE(ProcessEventsUntil([] { return WaitWindow() && WaitWindow()->ProgressBar->value() == 2; }));
    EXPECT_EQ(WaitWindow()->lCpt->text(), QStringLiteral("importují se události ..."));
    // A close request from another thread is handed over as well, and takes effect once events are
    // processed.
    std::thread closer([] { WaitProgress(1, 0, QString()); });
    closer.join();
    ASSERT_TRUE(ProcessEventsUntil([] { return WaitWindow() == nullptr; }));
}

TEST_F(WaitWindowTest, TheUserMayCloseItWhenNoJobHoldsIt)
{
    WaitProgress(1, 3, QStringLiteral("import"));
    TFrmWait* window = WaitWindow();
    ASSERT_NE(window, nullptr);
    // With no hold, the user's close succeeds and the window is gone.
    EXPECT_TRUE(window->close());
    EXPECT_EQ(WaitWindow(), nullptr);
    WaitProgress(1, 0, QString()); // the job's later close finds no window
    EXPECT_EQ(WaitWindow(), nullptr);
    // Position 2 with maximum 3 is an ordinary report, so it opens a fresh window.
    WaitProgress(2, 3, QString());
    ASSERT_NE(WaitWindow(), nullptr) << "the next progress opens a new one";
}

TEST_F(WaitWindowTest, AHoldKeepsTheWindowAndClosesOneItOpened)
{
    {
        // A hold opens the window when none is open, and a nested hold shares it. The window
        // closes only when the outer hold, which opened it, ends.
        WaitWindowHold outer;
        TFrmWait* window = WaitWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(WaitWindowHeld());
        {
            WaitWindowHold inner;
            EXPECT_EQ(WaitWindow(), window);
        }
        EXPECT_EQ(WaitWindow(), window) << "the outer hold still keeps it";
        // While a hold remains, close() is refused.
        EXPECT_FALSE(window->close());
    }
    EXPECT_FALSE(WaitWindowHeld());
    EXPECT_EQ(WaitWindow(), nullptr);
}

TEST_F(WaitWindowTest, PrerusitOrTheCloseButtonAsksHeldWorkToStop)
{
    // Cancels once with the button and once with the window's close.
    for (const bool byButton : {true, false}) {
        SCOPED_TRACE(byButton ? "Přerušit" : "close button");
        {
            WaitWindowHold hold;
            ASSERT_TRUE(WaitWindow());
            EXPECT_TRUE(WaitWindow()->bCancel->isHidden()) << "work that cannot stop offers no button";
            // The button is shown only while an offer exists. Either way of cancelling sets the
            // offer's flag but leaves the window open under the hold.
            WaitCancelOffer offer;
            EXPECT_FALSE(WaitWindow()->bCancel->isHidden());
            EXPECT_EQ(WaitWindow()->bCancel->text(), QStringLiteral("Přerušit"));
            EXPECT_FALSE(offer.Cancelled());
            if (byButton)
                WaitWindow()->bCancel->click();
            else
                WaitWindow()->close();
            EXPECT_TRUE(offer.Cancelled());
            EXPECT_TRUE(WaitWindow() && WaitWindow()->isVisible()) << "the window stays until the work ends";
        }
        EXPECT_FALSE(WaitWindow());
        WaitCancelOffer later;
        // The cancelled state belongs to each offer, so a new offer starts uncancelled.
        EXPECT_FALSE(later.Cancelled()) << "a new offer starts afresh";
    }
}

TEST_F(WaitWindowTest, KeepAnsweringProcessesEventsAFewTimesASecond)
{
    int fired = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
    // A zero-interval timer fires once per event-loop turn, so fired counts how often
    // KeepAnswering let the loop run.
    timer.start(0);
    // At least 300 ms, and on a machine too busy to give the loop its turns in that time, until it
    // has had a few.
    while (clock.elapsed() < 300 || (fired < 3 && clock.elapsed() < 20000))
        KeepAnswering();
    const qint64 elapsed = clock.elapsed();
    // Every 40 ms at most, and not never.
    EXPECT_GE(fired, 3);
    // There is at most one turn per 40 ms elapsed, with 2 of slack for the turns at the start and
    // end.
    EXPECT_LE(fired, elapsed / 40 + 2);
}

} // namespace
} // namespace beacon
