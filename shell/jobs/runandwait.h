#pragma once
// Run-and-wait: a long job (the wait for the database server at start-up, the update scripts,
// backup and restore) runs on a thread of its own while the calling GUI thread keeps serving its
// events: windows repaint, timers fire and the job's queued calls (progress for the wait window)
// arrive. User input is held off meanwhile by the application-modal wait window, which the call
// opens when none is open, so the user cannot start a second restore or close the main window
// under the job.
//
// The job must not touch widgets or the main connection. It opens a connection of its own with
// AppContext::NewConnection and closes it before it returns, and hands whatever it wants shown to
// the GUI thread (PostToGui, WaitProgress). A failure of the job reaches the caller: RunAndWait
// raises it again once the job's thread has ended; each caller decides what a failure means.
#include <atomic>
#include <functional>

namespace beacon {

// The thread of one run-and-wait job as the job sees it: the value it was given and the abort
// flag that ends the waiting call without a message.
class TWaitThread
{
public:
    explicit TWaitThread(int value) : m_value(value) {}
    int Value() const { return m_value; }
    // Makes RunAndWait raise SilentAbort once the job has returned.
    void Abort() { m_abort = true; }
    bool Aborted() const { return m_abort; }

private:
    int m_value;
    std::atomic_bool m_abort{false};
};

using WaitJob = std::function<void(TWaitThread& thread)>;

// Runs job(thread with the value) on a new thread and returns when it has ended. On the GUI thread
// the wait window is held open and application-modal meanwhile (WaitWindowHold); on another thread
// the call only waits. Raises the job's own failure, else SilentAbort when the job set the abort
// flag.
void RunAndWait(int value, const WaitJob& job);
void RunAndWait(const std::function<void()>& job);

// How many run-and-wait calls wait on the GUI thread now (nested calls count each). The main
// window ignores close requests while it is above 0.
int RunAndWaitDepth();

} // namespace beacon
