#include "service/connectorcycle.h"

#include "modules/mail/records/mailconnectors.h"
#include "modules/mail/records/mailrunner.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "db/dbmodel.h"

#include <QMetaObject>
#include <QPointer>

namespace beacon::service {

TConnectorCycle::TConnectorCycle(int connector, std::unique_ptr<TMailConnectorRunner> runner,
                                 std::function<int()> interval, AppContext& app)
    : m_connector(connector)
    , m_runner(std::move(runner))
    , m_interval(std::move(interval))
    , m_app(app)
{
    m_timer.setSingleShot(true);
    // A coarse timer may fire a little early; the interval is a promise of rest to the servers.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TConnectorCycle::RunCycleTimer);
    // The thread that ends last asks for the next cycle; the timer belongs to this object's thread.
    m_runner->ResumeTimer = [this] {
        QMetaObject::invokeMethod(this, [this] { Arm(); }, Qt::QueuedConnection);
    };
}

TConnectorCycle::~TConnectorCycle()
{
    m_stopping = true;
    m_timer.stop();
    // The runner's threads end before the object their completion calls into goes.
    m_runner.reset();
}

void TConnectorCycle::RunCycle()
{
    if (m_stopping)
        return;
    ++m_cycles;
    m_timer.stop();
    m_runner->BeginCycle();
    try {
        m_runner->StartCycleThreads();
    } catch (const std::exception& e) {
        // The connector is retried at its next cycle; the other connectors go on.
        m_app.WriteLog(QStringLiteral("Konektor %1 se nepodařilo spustit: %2").arg(m_connector).arg(ErrorText(e)));
        m_runner->FinishCycle();
        Arm();
        return;
    }
    m_runner->FinishCycle();
}

void TConnectorCycle::Arm()
{
    if (m_stopping)
        return;
    const int interval = m_interval ? m_interval() : 0;
    // A QTimer of 0 ms would fire at once and for ever: 0 or less means one cycle only.
    if (interval <= 0)
        return;
    m_timer.start(interval);
}

void TConnectorCycle::RequestStop()
{
    m_stopping = true;
    m_timer.stop();
    m_runner->RequestStop();
}

bool TConnectorCycle::WaitFor(std::chrono::milliseconds timeout)
{
    return m_runner->WaitFor(timeout);
}

TConnectorCycles::~TConnectorCycles() = default;

void TConnectorCycles::StartAll(TQDMconpopList& connectors, std::function<std::unique_ptr<TZelDBModel>()> newConnection,
                                std::function<int()> interval, AppContext& app)
{
    for (int i = 0; i < connectors.Count(); ++i) {
        TQDMconpopItem* connector = connectors.GetConnector(i);
        bool active = false;
        try {
            active = connector->Switch(QStringLiteral("active"));
        } catch (const std::exception& e) {
            app.WriteLog(QStringLiteral("Konektor %1: %2").arg(connector->Ident()).arg(ErrorText(e)));
        }
        auto runner = std::make_unique<TMailConnectorRunner>(connector->Ident(), active, newConnection);
        m_cycles.push_back(std::make_unique<TConnectorCycle>(connector->Ident(), std::move(runner), interval, app));
    }
    for (auto& cycle : m_cycles)
        cycle->RunCycle();
}

bool TConnectorCycles::Stop(std::chrono::milliseconds timeout)
{
    for (auto& cycle : m_cycles)
        cycle->RequestStop();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool ended = true;
    for (auto& cycle : m_cycles) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        ended = cycle->WaitFor(std::max(left, std::chrono::milliseconds(0))) && ended;
    }
    return ended;
}

} // namespace beacon::service
