/*
 * Runs spooled jobs in one of two ways. Jobs run at once on the caller's thread for mode 0, or
 * whenever the "threaded" setting is not "true". Otherwise they are queued for a single worker
 * thread that SpoolJob starts on demand and that ends itself once the queue is empty. One mutex
 * guards the queue, the running count, the worker flag and the terminate flag. Status counts are
 * posted to the GUI thread. The global holder lets the free SpoolJob reach one instance.
 */
#include "shell/jobs/jobspooler.h"

#include "base/appcontext.h"
#include "shell/base/exceptiontext.h"
#include "shell/base/guithread.h"

#include <stdexcept>

namespace beacon {

namespace {

// Set and read without a lock; the destructor of the instance it points to clears it.
TSpoolThread* g_holder = nullptr;

} // namespace

// The setting is read again on each SpoolJob call, so a change applies to the next job.
TSpoolThread::TSpoolThread(QObject* owner, StatusCallback status)
    : IsThreaded([] { return App().GetSetting(QStringLiteral("threaded")) == QLatin1String("true"); })
    , m_receiver(std::make_unique<QObject>())
    , m_ownerGiven(owner != nullptr)
    , m_owner(owner)
    , m_status(std::move(status))
{
}

TSpoolThread::~TSpoolThread()
{
    {
        std::lock_guard lock(m_mutex);
        // Setting the flag under the lock makes the worker stop at its next check. The join then
        // waits only for the job already running.
        m_terminate = true;
    }
    if (m_worker.joinable())
        m_worker.join();
    if (!m_queue.empty())
        WriteLog(QStringLiteral("TSpoolThread: %1 queued jobs dropped at exit").arg(m_queue.size()));
    m_queue.clear();
    if (g_holder == this)
        g_holder = nullptr;
}

void TSpoolThread::SpoolJob(int mode, std::any record, SpoolJobProc job, SpoolCompletion completion)
{
    if (!job)
        throw std::logic_error("SpoolJob without a job");
    // Mode 0 passes an empty std::any, not the record. The completion receives nullptr on both
    // immediate paths.
    if (mode == 0) {
        std::any nothing;
        job(nothing);
        if (completion)
            completion(nullptr);
        return;
    }
    if (!IsThreaded()) {
        job(record);
        if (completion)
            completion(nullptr);
        return;
    }

    auto entry = std::make_unique<TSpooledThread>();
    entry->Record = std::move(record);
    entry->Job = std::move(job);
    entry->Completion = std::move(completion);
    int pending = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_terminate)
            throw std::logic_error("SpoolJob while the spooler ends");
        entry->Number = m_nextNumber++;
        if (m_workerRunning) {
            m_queue.push_back(std::move(entry));
        } else {
            // The previous worker has decided to end under the lock and only returns now.
            if (m_worker.joinable())
                m_worker.join();
            // Mode 2 goes to the front only when a new worker starts; while a worker runs, every
            // entry is appended.
            if (mode == 2)
                m_queue.push_front(std::move(entry));
            else
                m_queue.push_back(std::move(entry));
            m_workerRunning = true;
            m_worker = std::thread(&TSpoolThread::WorkerLoop, this);
        }
        // For example, 2 queued jobs plus 1 running gives 3.
        pending = static_cast<int>(m_queue.size()) + m_running;
    }
    ReportStatus(pending);
}

void TSpoolThread::WorkerLoop()
{
    for (;;) {
        std::unique_ptr<TSpooledThread> entry;
        int pending = 0;
        {
            std::lock_guard lock(m_mutex);
            if (m_terminate || m_queue.empty()) {
                m_workerRunning = false;
                return;
            }
            entry = std::move(m_queue.front());
            m_queue.pop_front();
            m_running = 1;
            pending = static_cast<int>(m_queue.size()) + m_running;
        }
        ReportStatus(pending);
        // Exceptions from the job or its completion are logged with the job number, so the loop
        // goes on to the next entry.
        try {
            entry->Job(entry->Record);
        } catch (...) {
            WriteLog(QStringLiteral("Except spooled job %1: %2").arg(entry->Number).arg(ExceptionText(std::current_exception())));
        }
        try {
            if (entry->Completion)
                entry->Completion(entry.get());
        } catch (...) {
            WriteLog(QStringLiteral("Except completion of spooled job %1: %2")
                         .arg(entry->Number)
                         .arg(ExceptionText(std::current_exception())));
        }
        // The entry and its record are destroyed before the running count drops, so a count of 0
        // means they are gone.
        entry.reset();
        {
            std::lock_guard lock(m_mutex);
            m_running = 0;
            pending = static_cast<int>(m_queue.size());
        }
        ReportStatus(pending);
    }
}

void TSpoolThread::ReportStatus(int pending)
{
    if (!m_status)
        return;
    // The receiver lives until the worker is joined; the owner is looked at on the GUI thread.
    PostToGui(
        [owned = m_ownerGiven, owner = m_owner, status = m_status, count = pending + 1] {
            if (!owned || owner)
                status(count);
        },
        m_receiver.get());
}

int TSpoolThread::PendingCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_queue.size()) + m_running;
}

bool TSpoolThread::WorkerRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_workerRunning;
}

TSpoolThread* SpoolHolder()
{
    return g_holder;
}

TSpoolThread* SetSpoolHolder(TSpoolThread* holder)
{
    // Returning the previous holder lets the caller restore it later.
    TSpoolThread* previous = g_holder;
    g_holder = holder;
    return previous;
}

void SpoolJob(int mode, std::any record, SpoolJobProc job, SpoolCompletion completion)
{
    if (!g_holder)
        throw std::logic_error("SpoolJob without a spool holder");
    g_holder->SpoolJob(mode, std::move(record), std::move(job), std::move(completion));
}

} // namespace beacon
