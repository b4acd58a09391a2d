// Run-and-wait: the GUI keeps serving events while the job runs, user input is held off by the
// application-modal wait window, the job's failure and its abort flag reach the caller.
#include "shell/jobs/runandwait.h"

#include "base/errors.h"
#include "shell/jobs/waitwindow.h"
#include "testing/testcontext.h"
#include "testing/eventloop.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include <atomic>

namespace beacon {
namespace {

using test::ProcessEventsUntil;

// Spins the job until the flag is set by the GUI thread, at most 20 s.
void WaitFor(const std::atomic_bool& flag)
{
    // 20000 steps of 1 ms bound the spin at about 20 s, so a test whose flag never comes fails
    // instead of hanging.
    for (int i = 0; i < 20000 && !flag; ++i)
        QThread::msleep(1);
}

// The timer can fire only if the GUI thread keeps serving its events during RunAndWait. The job
// spins until it has fired.
TEST(RunAndWait, ATimerStartedBeforeTheCallFiresDuringTheWait)
{
    std::atomic_bool fired = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { fired = true; });
    timer.start(10);
    bool jobSawIt = false;
    QThread* jobThread = nullptr;
    RunAndWait([&] {
        jobThread = QThread::currentThread();
        // WaitFor also returns after its time limit. jobSawIt records whether the flag really
        // came, so a GUI that stopped serving events fails here.
        WaitFor(fired);
        jobSawIt = fired;
    });
    EXPECT_TRUE(jobSawIt);
    EXPECT_NE(jobThread, QThread::currentThread());
    // No wait window was open before the call, so RunAndWait opened one and closes it again on
    // return.
    EXPECT_EQ(WaitWindow(), nullptr) << "the wait window this call opened is closed again";
}

TEST(RunAndWait, TheJobsFailureReachesTheCaller)
{
    try {
        RunAndWait([] { throw AbortError(QStringLiteral("Obnova databáze selhala: soubor je poškozen")); });
        FAIL() << "no failure";
    } catch (const AbortError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Obnova databáze selhala: soubor je poškozen"));
    }
    // Any exception type passes through, not only AbortError.
    EXPECT_THROW(RunAndWait([] { throw std::runtime_error("bad"); }), std::runtime_error);
    // The depth count is undone even when RunAndWait ends by throwing.
    EXPECT_EQ(RunAndWaitDepth(), 0);
}

TEST(RunAndWait, TheAbortFlagEndsTheCallSilently)
{
    int value = 0;
    EXPECT_THROW(RunAndWait(7,
                            [&](TWaitThread& thread) {
                                value = thread.Value();
                                thread.Abort();
                            }),
                 SilentAbort);
    EXPECT_EQ(value, 7);
    // A failure weighs more than the abort flag.
    EXPECT_THROW(RunAndWait(0,
                            [](TWaitThread& thread) {
                                thread.Abort();
                                throw AbortError(QStringLiteral("x"));
                            }),
                 AbortError);
    // With neither a failure nor the abort flag, the call returns normally.
    EXPECT_NO_THROW(RunAndWait(0, [](TWaitThread&) {}));
}

TEST(RunAndWait, ProgressOfTheJobReachesTheWaitWindowThroughQueuedCalls)
{
    coretest::TestContext context;
    AppContextScope contextScope(&context);
    std::atomic_bool seen = false;
    QTimer watch;
    // Polls the wait window on the GUI thread every 5 ms until it shows the progress the job
    // reported. The job keeps spinning until then.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        TFrmWait* window = WaitWindow();
        if (window && window->ProgressBar->value() == 5 && window->ProgressBar->maximum() == 10
            && window->lCpt->text() == QStringLiteral("krok 5 z 10"))
            seen = true;
    });
    watch.start(5);
    RunAndWait([&] {
        // Called on the job's thread, so the progress is handed to the GUI thread rather than set
        // on the widgets here.
        WaitProgress(5, 10, QStringLiteral("krok 5 z 10"));
        WaitFor(seen);
    });
    EXPECT_TRUE(seen);
}

TEST(RunAndWait, UserInputIsBlockedWhileTheJobRuns)
{
    QWidget main;
    auto* button = new QPushButton(QStringLiteral("Zálohovat"), &main);
    (new QVBoxLayout(&main))->addWidget(button);
    main.resize(300, 200);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    const QPoint centre = button->mapTo(&main, button->rect().center());

    std::atomic_bool checked = false;
    bool modal = false;
    bool closeRefused = false;
    int depth = 0;
    // Runs on the GUI thread 20 ms into the wait, while the held wait window is up.
    QTimer::singleShot(20, [&] {
        TFrmWait* wait = WaitWindow();
        modal = wait && QApplication::activeModalWidget() == wait && wait->isVisible();
        // A click that comes from the window system, as the user's would.
        QTest::mouseClick(main.windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
        // While the hold keeps the window, close() is refused and the same window remains.
        closeRefused = wait && !wait->close() && WaitWindow() == wait;
        depth = RunAndWaitDepth();
        checked = true;
    });
    RunAndWait([&] { WaitFor(checked); });

    EXPECT_TRUE(modal) << "the wait window is application-modal";
    EXPECT_EQ(clicks, 0) << "the click did not reach the main window";
    EXPECT_TRUE(closeRefused) << "the wait window cannot be closed while the job runs";
    // Exactly one RunAndWait is waiting on the GUI thread at that moment.
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(RunAndWaitDepth(), 0);
    EXPECT_EQ(WaitWindow(), nullptr);
    // Lets pending events settle after the window closes, before the second click.
    QApplication::processEvents();
    QTest::mouseClick(main.windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(clicks, 1) << "after the job the same click arrives";
}

TEST(RunAndWait, AWaitWindowTheCallerOpenedStaysOpen)
{
    coretest::TestContext context;
    AppContextScope contextScope(&context);
    // The caller opens the window itself before the call. RunAndWait then neither opens a second
    // one nor closes this one, and its text is left as the caller set it.
    ShowWait();
    WaitProgress(0, 1, QStringLiteral("čekání na start databázového serveru"));
    TFrmWait* opened = WaitWindow();
    ASSERT_NE(opened, nullptr);
    bool modalDuringJob = false;
    std::atomic_bool checked = false;
    QTimer::singleShot(10, [&] {
        modalDuringJob = QApplication::activeModalWidget() == opened;
        checked = true;
    });
    RunAndWait([&] { WaitFor(checked); });
    EXPECT_TRUE(modalDuringJob);
    EXPECT_EQ(WaitWindow(), opened);
    EXPECT_EQ(opened->lCpt->text(), QStringLiteral("čekání na start databázového serveru"));
    // A maximum below the position closes the window.
    WaitProgress(1, 0, QString());
    EXPECT_EQ(WaitWindow(), nullptr);
}

TEST(RunAndWait, AClosingProgressDuringTheJobClosesTheWindowWhenTheJobHasEnded)
{
    coretest::TestContext context;
    AppContextScope contextScope(&context);
    std::atomic_bool stillOpen = false;
    std::atomic_bool checked = false;
    RunAndWait([&] {
        // The close request arrives while the job still runs. The queued check then finds the
        // window open, because the hold keeps it until RunAndWait returns.
        WaitProgress(1, 0, QString());
        QMetaObject::invokeMethod(qApp, [&] {
            stillOpen = WaitWindow() != nullptr;
            checked = true;
        }, Qt::QueuedConnection);
        WaitFor(checked);
    });
    EXPECT_TRUE(stillOpen) << "input stays blocked until the job has ended";
    EXPECT_EQ(WaitWindow(), nullptr);
}

} // namespace
} // namespace beacon
