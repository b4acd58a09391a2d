#pragma once
// The refresh cycle of the mail connectors in the service. Every connector runs a cycle of its
// own: at start and then whenever its own timer fires, it starts the connector's SMTP send thread
// and, once that thread has logged in (or given up), its POP3 receive thread, provided the
// connector is active. The timer is armed again only when both threads have ended, so a connector
// never has more than one thread of each kind, and its next cycle begins "mail-refresh"
// milliseconds after the later of its two threads ended (the interval is read anew each cycle).
// An inactive connector starts nothing and is never armed again; an interval of 0 or less means
// one cycle only. Connectors are read once at start: a connector changed in the client takes
// effect when the service starts again.
//
// Threads: the cycles, their timers and the arming live on the thread of the event loop that
// created them; a mail thread that ends hands the arming to that thread through a queued call.
// Each mail thread opens a database connection of its own. A failure while starting a connector's
// threads is logged and the connector is armed again, so it is retried and the others still run.
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace beacon {
class AppContext;
class TMailConnectorRunner;
class TQDMconpopList;
class TZelDBModel;
} // namespace beacon

namespace beacon::service {

class TConnectorCycle : public QObject
{
    Q_OBJECT
public:
    // `runner` is the connector's thread pair; `interval` gives "mail-refresh" at each cycle.
    TConnectorCycle(int connector, std::unique_ptr<TMailConnectorRunner> runner, std::function<int()> interval,
                    AppContext& app);
    ~TConnectorCycle() override;

    int Connector() const { return m_connector; }
    // One cycle: disable the timer, start the SMTP thread (the POP3 thread follows it), and arm the
    // timer when nothing was started (the threads arm it when they end).
    void RunCycle();
    // The timer's handler.
    void RunCycleTimer() { RunCycle(); }
    bool Armed() const { return m_timer.isActive(); }
    int Cycles() const { return m_cycles; }

    // Stops the timer and asks the running threads to end after their current message.
    void RequestStop();
    // Waits until both threads have ended; false when the time ran out first.
    bool WaitFor(std::chrono::milliseconds timeout);

private:
    void Arm();

    const int m_connector;
    std::unique_ptr<TMailConnectorRunner> m_runner;
    std::function<int()> m_interval;
    AppContext& m_app;
    QTimer m_timer;
    int m_cycles = 0;
    bool m_stopping = false;
};

// The cycles of every connector of the list, in list order.
class TConnectorCycles
{
public:
    TConnectorCycles() = default;
    ~TConnectorCycles();

    // Makes a cycle for every connector of the list and runs `StartAll`: the first cycle of each,
    // in list order. `newConnection` opens a connection for a mail thread.
    void StartAll(TQDMconpopList& connectors, std::function<std::unique_ptr<TZelDBModel>()> newConnection,
                  std::function<int()> interval, AppContext& app);
    int Count() const { return static_cast<int>(m_cycles.size()); }
    TConnectorCycle& Cycle(int index) { return *m_cycles.at(static_cast<size_t>(index)); }

    // Stops every timer, asks every thread to end and waits for them up to the time given; false
    // when a thread was still running then.
    bool Stop(std::chrono::milliseconds timeout);

private:
    std::vector<std::unique_ptr<TConnectorCycle>> m_cycles;
};

} // namespace beacon::service
