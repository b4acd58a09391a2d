// The job spooler: at once or queued by the setting "threaded", arrival order on one worker,
// failures logged without stopping the queue, the worker's end decided under the lock, the join at
// exit and the running count for the status bar.
#include "shell/jobs/jobspooler.h"

#include "testing/testcontext.h"
#include "testing/eventloop.h"

#include <QObject>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace beacon {
namespace {

using test::ProcessEventsUntil;
using coretest::TestContext;

// A gate a job waits at until the test opens it.
class Gate
{
public:
    // Marks the gate reached and wakes WaitUntilReached before blocking. The test then knows the
    // job is running and occupies the worker before it queues more. The predicate wait also lets
    // the job pass at once if Open came first.
    void Wait()
    {
        std::unique_lock lock(m_mutex);
        m_reached = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    // Returns at once if the job has already reached the gate. The predicate also guards against a
    // notify that came before this wait and against spurious wake-ups.
    void WaitUntilReached()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_reached; });
    }
    // Once open, the gate stays open: any later Wait passes straight through.
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    // One mutex guards both flags and one condition variable serves both waits. notify_all is
    // needed because the job and the test may both be waiting on it at once.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_open = false;
};

// Each case gets its own context and spooler, so IsThreaded reads the setting that case sets. Mode
// 0 runs at once even with "true". Modes 1 and 2 run at once with "false" and with an empty
// setting, since only "true" turns threading on.
TEST(JobSpooler, RunsAtOnceInTheCallerUnlessQueuedAndThreaded)
{
    struct Case
    {
        int mode;
        const char* threaded;
        bool recordReachesJob;
    };
    const Case cases[] = {{0, "true", false}, {0, "false", false}, {1, "false", true}, {2, "false", true}, {1, "", true}};
    for (const Case& c : cases) {
        TestContext context;
        AppContextScope contextScope(&context);
        context.settings["threaded"] = QString::fromLatin1(c.threaded);
        TSpoolThread spooler;
        std::thread::id jobThread;
        int seen = -1;
        bool completed = false;
        // Starts non-null, so the nullptr check below fails if the completion never assigned it.
        TSpooledThread* entry = reinterpret_cast<TSpooledThread*>(1);
        spooler.SpoolJob(
            c.mode, std::any(42),
            [&](std::any& record) {
                jobThread = std::this_thread::get_id();
                // In mode 0 the job gets an empty record, so seen becomes 0. In modes 1 and 2 it
                // gets the queued 42.
                seen = record.has_value() ? std::any_cast<int>(record) : 0;
            },
            [&](TSpooledThread* finished) {
                completed = true;
                entry = finished;
            });
        EXPECT_EQ(jobThread, std::this_thread::get_id()) << c.mode << " " << c.threaded;
        EXPECT_EQ(seen, c.recordReachesJob ? 42 : 0) << c.mode << " " << c.threaded;
        EXPECT_TRUE(completed);
        EXPECT_EQ(entry, nullptr) << "a job run at once completes with nothing";
        // Nothing was queued, so no worker was ever started.
        EXPECT_FALSE(spooler.WorkerRunning());
    }
}

TEST(JobSpooler, AFailureOfAJobRunAtOnceGoesToTheCaller)
{
    TestContext context;
    AppContextScope contextScope(&context);
    context.settings["threaded"] = QStringLiteral("false");
    TSpoolThread spooler;
    bool completed = false;
    // The exception leaves SpoolJob before the completion is reached, so completed stays false.
    EXPECT_THROW(spooler.SpoolJob(
                     1, {}, [](std::any&) { throw AbortError(QStringLiteral("import selhal")); },
                     [&](TSpooledThread*) { completed = true; }),
                 AbortError);
    EXPECT_FALSE(completed);
}

TEST(JobSpooler, QueuedJobsRunInArrivalOrderOnOneWorkerWithTheirCompletions)
{
    TestContext context;
    AppContextScope contextScope(&context);
    context.settings["threaded"] = QStringLiteral("true");
    TSpoolThread spooler;
    Gate gate;
    std::mutex mutex;
    std::vector<int> order;
    std::vector<int> completions;
    std::vector<std::thread::id> threads;
    // The first job holds the worker at the gate, so the twenty that follow all wait in the queue
    // behind it instead of being taken one by one.
    spooler.SpoolJob(1, std::any(0), [&](std::any&) { gate.Wait(); });
    gate.WaitUntilReached();
    for (int i = 1; i <= 20; ++i) {
        // Odd i use mode 1 and even i use mode 2. The worker already runs, so mode 2 does not jump
        // ahead, and the expected order is plainly 1 to 20.
        spooler.SpoolJob(
            i % 2 ? 1 : 2, std::any(i),
            [&](std::any& record) {
                // The lock keeps the two vectors' pushes together and ordered against the test's
                // later reads.
                std::lock_guard lock(mutex);
                order.push_back(std::any_cast<int>(record));
                threads.push_back(std::this_thread::get_id());
            },
            [&](TSpooledThread* entry) {
                ASSERT_NE(entry, nullptr);
                std::lock_guard lock(mutex);
                completions.push_back(std::any_cast<int>(entry->Record));
            });
    }
    // 21 is the gated job, which counts as running, plus the twenty queued behind it.
    EXPECT_EQ(spooler.PendingCount(), 21) << "mode 2 on a running worker queues at the end like mode 1";
    gate.Open();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !spooler.WorkerRunning(); }));
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i)
        expected[i] = i + 1;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(completions, expected);
    ASSERT_EQ(threads.size(), 20u);
    // All twenty ran on the same thread, and none ran on the test thread.
    for (const auto& id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST(JobSpooler, AFailingJobIsLoggedItsCompletionRunsAndTheNextJobFollows)
{
    TestContext context;
    AppContextScope contextScope(&context);
    context.settings["threaded"] = QStringLiteral("true");
    TSpoolThread spooler;
    std::atomic_int completions = 0;
    std::atomic_bool nextRan = false;
    // The first job fails with AbortError and the second with std::runtime_error. Both completions
    // still run, and the third job, which has no completion, runs after them.
    spooler.SpoolJob(
        1, {}, [](std::any&) { throw AbortError(QStringLiteral("Kalendář nelze načíst")); },
        [&](TSpooledThread*) { ++completions; });
    spooler.SpoolJob(
        1, {}, [](std::any&) { throw std::runtime_error("bad index"); }, [&](TSpooledThread*) { ++completions; });
    spooler.SpoolJob(1, {}, [&](std::any&) { nextRan = true; });
    ASSERT_TRUE(ProcessEventsUntil([&] { return !spooler.WorkerRunning(); }));
    EXPECT_EQ(completions, 2);
    EXPECT_TRUE(nextRan);
    const QStringList log = context.log;
    // There is one log line per failure, carrying the holder's running entry number; the failing
    // entries are 1 and 2.
    ASSERT_EQ(log.size(), 2) << log.join(u'\n').toStdString();
    EXPECT_EQ(log[0], QStringLiteral("Except spooled job 1: Kalendář nelze načíst"));
    EXPECT_EQ(log[1], QStringLiteral("Except spooled job 2: bad index"));
}

TEST(JobSpooler, ModeTwoGoesFirstOnlyWhenItStartsTheWorker)
{
    TestContext context;
    AppContextScope contextScope(&context);
    context.settings["threaded"] = QStringLiteral("true");
    TSpoolThread spooler;
    std::mutex mutex;
    std::vector<QString> order;
    const auto job = [&](const char* name) {
        return [&, name](std::any&) {
            std::lock_guard lock(mutex);
            order.push_back(QString::fromLatin1(name));
        };
    };
    // Mode 2 on an idle spooler starts the worker and goes first. The test waits for that worker
    // to end, so the gated job starts a fresh one.
    spooler.SpoolJob(2, {}, job("first"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !spooler.WorkerRunning(); }));
    Gate gate;
    spooler.SpoolJob(1, {}, [&](std::any&) { gate.Wait(); });
    gate.WaitUntilReached();
    spooler.SpoolJob(1, {}, job("queued"));
    // Queued while the gated job runs, mode 2 starts no worker and lands after "queued".
    spooler.SpoolJob(2, {}, job("late mode 2"));
    gate.Open();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !spooler.WorkerRunning(); }));
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("first"), QStringLiteral("queued"), QStringLiteral("late mode 2")}));
}

TEST(JobSpooler, NoEntryIsLostWhileWorkersEndAndStart)
{
    TestContext context;
    AppContextScope contextScope(&context);
    context.settings["threaded"] = QStringLiteral("true");
    TSpoolThread spooler;
    std::atomic_int ran = 0;
    int queued = 0;
    // Tiny jobs queued in bursts, so the worker often finds the queue empty and ends just as the
    // next burst arrives.
    for (int round = 0; round < 300; ++round) {
        // 300 rounds of 10 make 3000 jobs. The yield every third round gives the worker a chance
        // to drain the queue and end between bursts.
        for (int i = 0; i < 10; ++i) {
            spooler.SpoolJob(1, {}, [&](std::any&) { ++ran; });
            ++queued;
        }
        if (round % 3 == 0)
            std::this_thread::yield();
    }
    // If an entry had been appended to a worker that was ending, ran would stay below queued and
    // this wait would fail.
    ASSERT_TRUE(ProcessEventsUntil([&] { return ran == queued && !spooler.WorkerRunning(); }));
    EXPECT_EQ(ran, queued);
    EXPECT_EQ(spooler.PendingCount(), 0);
}

TEST(JobSpooler, TheEndLetsTheRunningJobFinishDropsTheQueuedOnesAndJoins)
{
    TestContext context;
    AppContextScope contextScope(&context);
    context.settings["threaded"] = QStringLiteral("true");
    Gate gate;
    std::atomic_bool firstFinished = false;
    std::atomic_int laterRan = 0;
    std::atomic_int laterCompleted = 0;
    // The gate has to be opened from another thread after 50 ms. The test thread itself is blocked
    // in the spooler's destructor, joining the worker.
    std::thread opener;
    {
        TSpoolThread spooler;
        spooler.SpoolJob(1, {}, [&](std::any&) {
            gate.Wait();
            firstFinished = true;
        });
        gate.WaitUntilReached();
        // Five entries queue behind the gated job. The destructor drops them, so neither their
        // jobs nor their completions run.
        for (int i = 0; i < 5; ++i)
            spooler.SpoolJob(1, {}, [&](std::any&) { ++laterRan; }, [&](TSpooledThread*) { ++laterCompleted; });
        opener = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            gate.Open();
        });
    } // the destructor joins the worker
    opener.join();
    EXPECT_TRUE(firstFinished) << "the running job ends before the spooler is gone";
    EXPECT_EQ(laterRan, 0);
    EXPECT_EQ(laterCompleted, 0);
    // The drop is logged with the number of entries dropped, five here.
    EXPECT_TRUE(context.log.contains(QStringLiteral("TSpoolThread: 5 queued jobs dropped at exit"))) << context.log.join(u'\n').toStdString();
}

TEST(JobSpooler, TheStatusCallbackGetsTheRunningCountOnTheGuiThread)
{
    TestContext context;
    AppContextScope contextScope(&context);
    context.settings["threaded"] = QStringLiteral("true");
    // The callback compares its thread with owner.thread(), so any status call made on the worker
    // sets offGui.
    QObject owner;
    std::vector<int> counts;
    bool offGui = false;
    TSpoolThread spooler(&owner, [&](int count) {
        counts.push_back(count);
        offGui = offGui || QThread::currentThread() != owner.thread();
    });
    Gate gate;
    spooler.SpoolJob(1, {}, [&](std::any&) { gate.Wait(); });
    gate.WaitUntilReached();
    spooler.SpoolJob(1, {}, [](std::any&) {});
    gate.Open();
    // Status counts reach the callback through the GUI event loop after the worker changes them.
    // The test therefore waits for both the worker's end and a last count of 1.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !spooler.WorkerRunning() && !counts.empty() && counts.back() == 1; }));
    EXPECT_FALSE(offGui);
    ASSERT_GE(counts.size(), 3u);
    // 3 is 1 for the main thread plus the gated job plus the one queued behind it.
    EXPECT_EQ(*std::max_element(counts.begin(), counts.end()), 3) << "the main thread and two jobs";
    EXPECT_EQ(counts.back(), 1) << "nothing left: the status bar is cleared";
}

TEST(JobSpooler, TheProcessWideSpoolJobNeedsAHolder)
{
    // The process-wide holder starts unset, so the free SpoolJob has nothing to call on and throws
    // std::logic_error.
    ASSERT_EQ(SpoolHolder(), nullptr);
    EXPECT_THROW(SpoolJob(0, {}, [](std::any&) {}), std::logic_error);
    TestContext context;
    AppContextScope contextScope(&context);
    TSpoolThread spooler;
    SetSpoolHolder(&spooler);
    bool ran = false;
    SpoolJob(0, {}, [&](std::any&) { ran = true; });
    EXPECT_TRUE(ran);
    // Clears the holder before the local spooler is destroyed, so no later test finds a pointer to
    // it.
    SetSpoolHolder(nullptr);
}

} // namespace
} // namespace beacon
