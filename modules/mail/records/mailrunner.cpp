#include "modules/mail/records/mailrunner.h"

#include "modules/mail/records/mailconnectors.h"
#include "modules/mail/records/mailimport.h"
#include "modules/mail/records/mailsend.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "db/dbmodel.h"
#include "paramrecords/paramservices.h"

namespace beacon {

TMailConnectorRunner::TMailConnectorRunner(int connector, bool active,
                                           std::function<std::unique_ptr<TZelDBModel>()> newConnection)
    : m_connector(connector)
    , m_active(active)
    , m_newConnection(std::move(newConnection))
{
    MakeThread = [](std::function<void()> body) { return std::thread(std::move(body)); };
}

TMailConnectorRunner::~TMailConnectorRunner()
{
    m_terminate = true;
    Wait();
}

void TMailConnectorRunner::StartPop3Thread()
{
    Start(Pop3);
}

void TMailConnectorRunner::StartSmtpThread()
{
    Start(Smtp);
}

void TMailConnectorRunner::StartCycleThreads()
{
    Start(Smtp, true);
}

void TMailConnectorRunner::BeginCycle()
{
    std::lock_guard lock(m_mutex);
    m_busy = true;
}

void TMailConnectorRunner::FinishCycle()
{
    bool idle = false;
    {
        std::lock_guard lock(m_mutex);
        m_busy = false;
        idle = !m_running[Pop3] && !m_running[Smtp];
    }
    // Threads that ended while the cycle was busy left the re-arming to the cycle.
    if (idle && m_active && ResumeTimer)
        ResumeTimer();
}

void TMailConnectorRunner::Start(Slot slot, bool pop3AfterLogin)
{
    if (!m_active || m_terminate)
        return;
    std::lock_guard lock(m_mutex);
    if (m_running[slot])
        return;
    // A thread that ended earlier is joined before its slot takes a new one.
    if (m_threads[slot].joinable())
        m_threads[slot].join();
    // Taken before the thread exists, so a thread that ends at once finds its slot taken (it
    // waits for this lock to clear it); free again when the thread cannot be made.
    m_running[slot] = true;
    try {
        m_threads[slot] = MakeThread([this, slot, pop3AfterLogin] { Body(slot, pop3AfterLogin); });
    } catch (...) {
        m_running[slot] = false;
        throw;
    }
}

void TMailConnectorRunner::Body(Slot slot, bool pop3AfterLogin)
{
    const QString prefix = slot == Pop3 ? QStringLiteral("***POP3*** ERROR: ") : QStringLiteral("***SMTP*** ERROR: ");
    // The POP3 thread follows the SMTP login once, whether the login worked, failed or never came.
    bool pop3Started = !pop3AfterLogin;
    const auto startPop3 = [this, &pop3Started] {
        if (pop3Started)
            return;
        pop3Started = true;
        try {
            Start(Pop3);
        } catch (const std::exception& e) {
            // The next cycle starts it again.
            WriteLog(MailLogLine(QStringLiteral("***POP3*** ERROR: vlákno příjmu nelze spustit: ") + ErrorText(e)));
        }
    };
    try {
        AppContext& app = App();
        std::unique_ptr<TZelDBModel> connection = m_newConnection();
        // Definitions and code lists of this thread's own, on its connection; gone before it closes.
        const TThreadParamServices services;
        auto connector = NewSQLObject<TQDMconpopItem>();
        connector->SetModel(connection.get());
        connector->LoadById(m_connector);
        const auto log = [&app](const QString& line) { app.WriteLog(line); };
        if (slot == Pop3) {
            TKOBPopThread import(*connector, *connection);
            import.Log = log;
            import.Terminate = &m_terminate;
            import.Execute();
        } else {
            TKOBSmtpThread send(*connector, *connection);
            send.Log = log;
            send.LoggedIn = startPop3;
            send.Terminate = &m_terminate;
            send.Execute();
        }
    } catch (const std::exception& e) {
        WriteLog(MailLogLine(prefix + ErrorText(e)));
    }
    startPop3();
    ThreadFinished(slot);
}

void TMailConnectorRunner::ThreadFinished(Slot slot)
{
    bool resume = false;
    {
        std::lock_guard lock(m_mutex);
        m_running[slot] = false;
        resume = !m_busy && !m_running[Pop3] && !m_running[Smtp];
    }
    m_ended.notify_all();
    if (OnThreadFinished)
        OnThreadFinished(*this);
    if (resume && ResumeTimer)
        ResumeTimer();
}

bool TMailConnectorRunner::Pop3Running() const
{
    std::lock_guard lock(m_mutex);
    return m_running[Pop3];
}

bool TMailConnectorRunner::SmtpRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running[Smtp];
}

bool TMailConnectorRunner::WaitFor(std::chrono::milliseconds timeout)
{
    {
        std::unique_lock lock(m_mutex);
        if (!m_ended.wait_for(lock, timeout, [this] { return !m_running[Pop3] && !m_running[Smtp]; }))
            return false;
    }
    // Both have left their bodies; what is left of each is returning from its function.
    Wait();
    return true;
}

void TMailConnectorRunner::Wait()
{
    // Joined outside the lock (the ending thread takes it in ThreadFinished), and again until no
    // slot holds a thread: the SMTP thread may start the POP3 thread while we wait for it.
    for (;;) {
        std::thread ending;
        {
            std::lock_guard lock(m_mutex);
            for (std::thread& thread : m_threads) {
                if (thread.joinable()) {
                    ending = std::move(thread);
                    break;
                }
            }
        }
        if (!ending.joinable())
            return;
        ending.join();
    }
}

} // namespace beacon
