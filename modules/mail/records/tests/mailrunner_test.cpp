// The worker threads of a connector: both run on connections of their own, and the timer is
// re-armed once, after the later of the two ended; an inactive connector starts nothing.
#include "mailfixture.h"

#include "modules/mail/records/mailrunner.h"

#include <condition_variable>
#include <mutex>

using namespace beacon;
using namespace beacon::mailtest;

namespace {

class MailRunnerTest : public MailFixture
{
};

TEST_F(MailRunnerTest, BothThreadsRunAndTheLastOneRearmsTheTimer)
{
    Deliver(QStringLiteral("1.eml"), "From: a@b.test\r\nTo: jana.dvorakova@beacon-demo.example\r\nSubject: in\r\n\r\nText\r\n");
    auto connector = SaveConnector({{QStringLiteral("active"), QStringLiteral("ano")}, {QStringLiteral("recdel"), QStringLiteral("ano")}});

    std::mutex mutex;
    std::condition_variable changed;
    int rearmed = 0;
    int finished = 0;
    // The second argument is true here and false in the inactive-connector test below, and the
    // lambda gives the runner a way to open database connections.
    TMailConnectorRunner runner(connector->Ident(), true, [this] { return Open(); });
    // The counters change under the mutex because the callbacks may run on the worker threads
    // while the test thread waits on them.
    runner.OnThreadFinished = [&](TMailConnectorRunner&) {
        std::lock_guard lock(mutex);
        ++finished;
    };
    runner.ResumeTimer = [&] {
        std::lock_guard lock(mutex);
        ++rearmed;
        changed.notify_all();
    };
    // The starts sit between BeginCycle and FinishCycle, and the timer is expected to be re-armed
    // once, after both threads end.
    runner.BeginCycle();
    runner.StartSmtpThread();
    runner.StartPop3Thread();
    runner.StartPop3Thread(); // the slot is taken: no second thread
    runner.FinishCycle();
    {
        std::unique_lock lock(mutex);
        // The predicate covers spurious wakeups and a notify sent before the wait began; the test
        // fails after 60 seconds.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return rearmed > 0; }));
    }
    // Once Wait returns, the counters are read without the lock.
    runner.Wait();
    EXPECT_EQ(rearmed, 1);
    EXPECT_EQ(finished, 2);
    // The one delivered message has left the mailbox and one evipos row exists.
    EXPECT_EQ(MailboxCount(), 0);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM evipos")), 1);
    EXPECT_FALSE(LogLines().filter(QStringLiteral("***SMTP*** k odeslání z Pošta Jany celkem 0 eMailů")).isEmpty())
        << LogLines().join(u'\n').toStdString();
    EXPECT_FALSE(LogLines().filter(QStringLiteral("***POP3*** Dokončeno stahování z Pošta Jany")).isEmpty());
}

TEST_F(MailRunnerTest, AnInactiveConnectorStartsNothing)
{
    Deliver(QStringLiteral("1.eml"), "From: a@b.test\r\nTo: c@d.test\r\nSubject: in\r\n\r\nText\r\n");
    auto connector = SaveConnector();
    int rearmed = 0;
    // With false, none of the calls below starts a thread and the timer is never re-armed.
    TMailConnectorRunner runner(connector->Ident(), false, [this] { return Open(); });
    runner.ResumeTimer = [&] { ++rearmed; };
    runner.BeginCycle();
    runner.StartSmtpThread();
    runner.StartPop3Thread();
    runner.FinishCycle();
    EXPECT_FALSE(runner.Pop3Running());
    EXPECT_FALSE(runner.SmtpRunning());
    runner.Wait();
    EXPECT_EQ(rearmed, 0);
    // The delivered message stays in the mailbox.
    EXPECT_EQ(MailboxCount(), 1);
}

} // namespace
