#pragma once
// The worker threads of one mail connector, as the service's refresh cycle starts them: a thread
// that runs TKOBPopThread (the import of the mailbox) and one that runs TKOBSmtpThread (the send
// queue), at most one of each. Each thread opens its own database connection (the main thread's is
// never shared) with parameter services of its own on it (TThreadParamServices), loads the
// connector on it, runs, closes the connection and ends. A slot counts as taken from the moment
// its thread is asked for until the thread has ended; when the thread cannot be made, the slot is
// free again and the failure goes to the caller, so the next cycle tries again. The last thread to
// end calls ResumeTimer, unless the cycle is still busy starting them, in which case the cycle's
// FinishCycle does. Log lines go to the application's log.
//
// StartCycleThreads starts the SMTP thread and lets it start the POP3 thread once it has logged in
// to its server (or failed to), so the send session is always opened before the receive session,
// as the service's cycle wants it, without the caller waiting on a server.
//
// RequestStop ends the threads within about a second wherever they are: the flag cancels the
// mail server command in progress (a message half fetched or half sent is left for the next run,
// nothing of it stored or marked) and the runs end before their next message.
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace beacon {

class TZelDBModel;

class TMailConnectorRunner
{
public:
    // The connector's ident and its `active` switch as the service loaded them; the connection
    // factory gives each thread its own connection.
    TMailConnectorRunner(int connector, bool active, std::function<std::unique_ptr<TZelDBModel>()> newConnection);
    // Stops the running threads and waits for them.
    ~TMailConnectorRunner();

    // Start a thread unless the connector is inactive, that slot is taken or a stop was asked for.
    // A thread that cannot be made throws; its slot stays free.
    void StartPop3Thread();
    void StartSmtpThread();
    // The SMTP thread, which starts the POP3 thread after its login.
    void StartCycleThreads();

    // The cycle sets Busy while it starts the threads and calls FinishCycle after.
    void BeginCycle();
    void FinishCycle();

    // Called on the ending thread after its slot was cleared: OnThreadFinished always, ResumeTimer
    // when both slots are empty and no cycle is starting threads.
    std::function<void(TMailConnectorRunner&)> OnThreadFinished;
    std::function<void()> ResumeTimer;
    // Makes a thread that runs the function (std::thread by default; a test makes it fail).
    std::function<std::thread(std::function<void()>)> MakeThread;

    bool Pop3Running() const;
    bool SmtpRunning() const;
    // Waits until both threads have ended.
    void Wait();
    // Asks running threads to end: the command in progress is cancelled.
    void RequestStop() { m_terminate = true; }
    // Waits until no thread runs, at most for the time given; false when one still runs then.
    bool WaitFor(std::chrono::milliseconds timeout);

private:
    enum Slot { Pop3 = 0, Smtp = 1 };
    void Start(Slot slot, bool pop3AfterLogin = false);
    void Body(Slot slot, bool pop3AfterLogin);
    void ThreadFinished(Slot slot);

    const int m_connector;
    const bool m_active;
    std::function<std::unique_ptr<TZelDBModel>()> m_newConnection;
    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    std::thread m_threads[2];
    bool m_running[2] = {false, false};
    bool m_busy = false;
    std::atomic<bool> m_terminate{false};
};

} // namespace beacon
