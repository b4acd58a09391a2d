#include "modules/mail/records/mailrunner.h"

#include "modules/mail/records/mailconnectors.h"
#include "modules/mail/records/mailimport.h"
#include "modules/mail/records/mailsend.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "db/dbmodel.h"

namespace beacon {

TMailConnectorRunner::TMailConnectorRunner(int connector, bool active,
                                           std::function<std::unique_ptr<TZelDBModel>()> newConnection)
    : m_connector(connector)
    , m_active(active)
    , m_newConnection(std::move(newConnection))
{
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
    if (!m_active)
        return;
    std::lock_guard lock(m_mutex);
    if (m_running[slot])
        return;
    // A thread that ended earlier is joined before its slot takes a new one.
    if (m_threads[slot].joinable())
        m_threads[slot].join();
    m_running[slot] = true;
    m_threads[slot] = std::thread([this, slot, pop3AfterLogin] { Body(slot, pop3AfterLogin); });
}

void TMailConnectorRunner::Body(Slot slot, bool pop3AfterLogin)
{
    AppContext& app = App();
    // The POP3 thread follows the SMTP login once, whether the login worked, failed or never came.
    bool pop3Started = !pop3AfterLogin;
    const auto startPop3 = [this, &pop3Started] {
        if (!pop3Started) {
            pop3Started = true;
            if (!m_terminate)
                Start(Pop3);
        }
    };
    try {
        std::unique_ptr<TZelDBModel> connection = m_newConnection();
        auto connector = NewSQLObject<TQDMconpopItem>();
        connector->SetModel(connection.get());
        connector->LoadById(m_connector);
        const auto log = [&app](const QString& line) { app.WriteLog(line); };
        if (slot == Pop3) {
            TMailImport import(*connector, *connection);
            import.Log = log;
            import.Terminate = &m_terminate;
            import.Run();
        } else {
            TMailSend send(*connector, *connection);
            send.Log = log;
            send.LoggedIn = startPop3;
            send.Terminate = &m_terminate;
            send.Run();
        }
    } catch (const std::exception& e) {
        app.WriteLog(MailLogLine((slot == Pop3 ? QStringLiteral("***POP3*** ERROR: ") : QStringLiteral("***SMTP*** ERROR: ")) + ErrorText(e)));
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
