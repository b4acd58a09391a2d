#pragma once
// The job spooler: jobs of the calendar (the due-alert check, task re-planning, imports) run
// either at once on the calling thread or, when the setting "threaded" is "true", in the order of
// their arrival on one worker thread, each followed by its completion.
//
// The spool holder (TSpoolThread) owns the queue, the one lock that guards it and the worker. The
// worker is started by the first job queued while none runs and ends when it finds the queue
// empty; appending an entry, taking the first one and the worker's decision to end all happen
// under the lock, so no entry is ever appended to a worker that is ending. A failing job is
// logged and its completion still runs, then the next job. Destroying the holder (at the end of
// the program) lets the running job finish, drops the entries still queued and joins the worker.
//
// Jobs and completions on the worker must not touch widgets, the tray icon or the main
// connection: a job opens its own connection (AppContext::NewConnection) and closes it, and a
// completion hands what it shows to the GUI thread (PostToGui; ShowBalloon and WaitProgress do
// that themselves).
#include <QObject>
#include <QPointer>

#include <any>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace beacon {

class TSpooledThread;

// A job receives the record it was queued with (an empty one in mode 0).
using SpoolJobProc = std::function<void(std::any& record)>;
// A completion receives the finished entry, or nullptr when the job ran at once.
using SpoolCompletion = std::function<void(TSpooledThread* entry)>;

// One queued job: the record handed to the job, the job and its completion.
class TSpooledThread
{
public:
    std::any Record;
    SpoolJobProc Job;
    SpoolCompletion Completion;
    // The holder's running number of the entry (from 1).
    int Number = 0;
};

class TSpoolThread
{
public:
    // The status callback receives, on the GUI thread, 1 + the number of jobs queued or running
    // whenever that number changes (1 again when the worker has nothing left); it belongs to the
    // owner (when one is given) and is dropped once the owner is gone.
    using StatusCallback = std::function<void(int count)>;

    // Made on the GUI thread.
    explicit TSpoolThread(QObject* owner = nullptr, StatusCallback status = {});
    ~TSpoolThread();
    TSpoolThread(const TSpoolThread&) = delete;
    TSpoolThread& operator=(const TSpoolThread&) = delete;

    // Mode 0: job(nothing) at once, then completion(nullptr). Modes 1 and 2 without threading:
    // job(record) at once, then completion(nullptr); a failure of the job goes to the caller, as
    // the job's own would. Modes 1 and 2 with threading: the entry is queued for the worker; mode
    // 2 puts it at the head when this call starts the worker.
    void SpoolJob(int mode, std::any record, SpoolJobProc job, SpoolCompletion completion = {});

    // Whether queued modes run on the worker: by default the setting "threaded" of the running
    // program is "true" (read on the calling thread).
    std::function<bool()> IsThreaded;

    // Jobs queued or running now.
    int PendingCount() const;
    // Whether a worker exists (runs a job or is about to look at the queue).
    bool WorkerRunning() const;

private:
    void WorkerLoop();
    void ReportStatus(int pending);

    mutable std::mutex m_mutex; // the queue, the worker flags and the number
    std::deque<std::unique_ptr<TSpooledThread>> m_queue;
    std::thread m_worker;
    bool m_workerRunning = false;
    bool m_terminate = false;
    int m_running = 0;
    int m_nextNumber = 1;

    std::unique_ptr<QObject> m_receiver; // the GUI-thread context of the status calls
    bool m_ownerGiven;
    QPointer<QObject> m_owner;
    StatusCallback m_status;
};

// The spool holder of the process, or nullptr. The main window creates one at start-up.
TSpoolThread* SpoolHolder();
// Sets the spool holder of the process (nullptr clears it) and returns the previous one; the
// caller keeps ownership. GUI thread, before any job is spooled.
TSpoolThread* SetSpoolHolder(TSpoolThread* holder);
// SpoolJob on the spool holder of the process; std::logic_error when there is none.
void SpoolJob(int mode, std::any record, SpoolJobProc job, SpoolCompletion completion = {});

} // namespace beacon
