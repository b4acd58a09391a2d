#pragma once
// The worker of a background fetch. The worker thread only paces the fetch: for every step it
// posts a call to the thread that owns the fetch (the thread that created this object, normally
// the GUI thread) and waits until that call has run. The dataset, the selector and the model are
// touched only there, one row per call, so rows arrive while the owning thread's event loop runs.
// When the fetch step reports that no row is left, the termination handler runs once, again on
// the owning thread.
#include <QSemaphore>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

namespace beacon {

class TPelThread : public QThread
{
    Q_OBJECT
public:
    // Reads one row; clears the flag when no row is left.
    using FetchStep = std::function<void(bool& running)>;
    using Terminated = std::function<void()>;

    TPelThread(FetchStep method, Terminated onTerminate, QObject* parent = nullptr);
    // Stops the fetch (see Stop) and waits for the worker.
    ~TPelThread() override;

    bool Running() const { return m_running.load(); }
    // True from start() until the termination handler has run or the fetch was stopped.
    bool Active() const { return m_active.load(); }
    // The message of the failure that ended the fetch; empty when it ran to the end.
    QString Error() const { return m_error; }

    // Starts the worker; call it from the owning thread.
    void start();
    // From the owning thread: ends the fetch at once. No further step runs and the termination
    // handler is not called (whoever stops the fetch is tearing it down).
    void Stop();

protected:
    void run() override;

private:
    void CallMethod(); // on the owning thread
    void Finish();     // on the owning thread, once

    FetchStep m_method;
    Terminated m_onTerminate;
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_active{false};
    QSemaphore m_stepDone;
    QString m_error;
};

} // namespace beacon
