#pragma once
// The worker threads of one mail connector, as the service's refresh cycle starts them: a POP3
// thread that imports the mailbox and an SMTP thread that sends the queue, at most one of each.
// Each thread opens its own database connection (the main thread's is never shared), loads the
// connector on it, runs, closes the connection and ends; its slot is filled before it can end.
// The last thread to end calls ResumeTimer, unless the cycle is still busy starting them, in which
// case the cycle's FinishCycle does. Log lines go to the application's log.
//
// StartCycleThreads starts the SMTP thread and lets it start the POP3 thread once it has logged in
// to its server (or failed to), so the send session is always opened before the receive session,
// as the service's cycle wants it, without the caller waiting on a server.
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
    // Asks running threads to end after their current message and waits for them.
    ~TMailConnectorRunner();

    // Start a thread unless the connector is inactive or that slot is taken.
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

    bool Pop3Running() const;
    bool SmtpRunning() const;
    // Waits until both threads have ended.
    void Wait();
    // Asks running threads to end after their current message.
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
