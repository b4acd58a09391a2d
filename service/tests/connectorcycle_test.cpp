// The refresh cycle against POP3 and SMTP servers of the test's own that record when sessions
// began and ended: SMTP logs in before POP3 in every cycle, the next cycle comes the interval
// after the later QUIT (a slow POP3 session holds it back), an inactive connector never connects,
// a refused login still leads to the next cycle, 0 means one cycle, two connectors keep their own
// rhythm, a thread the system refuses to make is tried again at the next cycle.
#include "scriptedmailservers.h"

#include "service/connectorcycle.h"
#include "service/kobservice.h"

#include "modules/mail/records/mailconnectors.h"
#include "modules/mail/records/mailrunner.h"
#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/organisations.h"

#include "testing/embeddeddatabase.h"
#include "testing/testcontext.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <system_error>

using namespace beacon;
using namespace beacon::service;
using namespace beacon::servicetest;

namespace {

class ConnectorCycleTest : public coretest::EmbeddedDatabaseTest
{
protected:
    void SetUp() override
    {
        EmbeddedDatabaseTest::SetUp();
        m_context.connection = m_model.get();
        m_context.user = 0;
        m_context.newConnection = [this] { return Open(); };
        m_previousServices = SetParamServices(&m_services);
        auto own = NewRecordOn<TQDMeviorgItem>(*m_model);
        own->BeginEdit();
        own->ParamByName(QStringLiteral("nazfir"))->SetText(QStringLiteral("Beacon Demo s.r.o."));
        own->EndEdit();
        SaveInBracket(*m_model, *own);
        auto contact = NewRecordOn<TQDMevikonItem>(*m_model);
        contact->FieldByName(QStringLiteral("eviorg"))->SetAsInteger(own->Ident());
        contact->BeginEdit();
        contact->ParamByName(QStringLiteral("jmepri"))->SetText(QStringLiteral("Jana"));
        contact->ParamByName(QStringLiteral("firema"))->SetText(QStringLiteral("jana@beacon-demo.example"));
        contact->EndEdit();
        SaveInBracket(*m_model, *contact);
        m_staff = contact->Ident();
        m_connectors = NewSQLObject<TQDMconpopList>();
        m_connectors->SetModel(m_model.get());
    }

    void TearDown() override
    {
        if (m_cycles)
            EXPECT_TRUE(StopCycles());
        m_cycles.reset();
        SetParamServices(m_previousServices);
    }

    // A connector on the two servers, added to the list the cycles start from.
    void AddConnector(const ScriptedMailServer& pop3, const ScriptedMailServer& smtp, bool active)
    {
        auto connector = NewRecordOn<TQDMconpopItem>(*m_model);
        connector->BeginEdit();
        connector->ParamByName(QStringLiteral("evikon"))->GetValueField()->SetAsInteger(m_staff);
        const std::pair<const char*, QString> values[] = {
            {"nazcon", QStringLiteral("Pošta")},
            {"srvnam", QStringLiteral("127.0.0.1")},
            {"srvprt", QString::number(pop3.Port())},
            {"usrnam", QStringLiteral("jana")},
            {"passwd", QStringLiteral("heslo")},
            {"smtsrv", QStringLiteral("127.0.0.1")},
            {"smtprt", QString::number(smtp.Port())},
            {"active", active ? QStringLiteral("ano") : QStringLiteral("ne")},
        };
        for (const auto& [name, text] : values)
            connector->ParamByName(QLatin1String(name))->SetText(text);
        connector->EndEdit();
        SaveInBracket(*m_model, *connector);
        m_connectors->LoadSQL(QStringLiteral("SELECT * FROM conpop WHERE ident=%1").arg(connector->Ident()));
    }

    void Start(int interval)
    {
        m_cycles = std::make_unique<TConnectorCycles>();
        m_cycles->StartAll(*m_connectors, [this] { return Open(); }, [interval] { return interval; }, m_context);
    }

    // The scripted servers answer on this thread, so a stop waits with the event loop turning: a
    // session still open when the stop comes ends only when its server has answered.
    bool StopCycles()
    {
        return WaitUntil([this] { return m_cycles->Stop(std::chrono::milliseconds(0)); });
    }

    // Runs the event loop until the condition holds or the time is up.
    static bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    std::vector<qint64> Times(const QString& server, const QString& kind, const ScriptedClock& clock) const
    {
        std::vector<qint64> times;
        for (const SessionEvent& e : clock.events) {
            if (e.server == server && e.kind == kind)
                times.push_back(e.at);
        }
        return times;
    }

    // What happened, for a failure's message.
    QString Describe(const ScriptedClock& clock) const
    {
        QStringList lines;
        for (const SessionEvent& e : clock.events)
            lines << QStringLiteral("%1 %2 %3").arg(e.at).arg(e.server, e.kind);
        return (lines + m_context.log).join(u'\n');
    }

    coretest::TestContext m_context;
    AppContextScope m_scope{&m_context};
    TServiceParamServices m_services;
    TParamServices* m_previousServices = nullptr;
    int m_staff = 0;
    std::unique_ptr<TQDMconpopList> m_connectors;
    std::unique_ptr<TConnectorCycles> m_cycles;
};

TEST_F(ConnectorCycleTest, SmtpComesFirstAndTheNextCycleWaitsForTheLaterQuit)
{
    constexpr int kInterval = 300;
    ScriptedClock clock;
    ScriptedMailServer pop3(true, clock);
    ScriptedMailServer smtp(false, clock);
    pop3.passwordDelayMs = 700; // the POP3 session ends well after the SMTP session
    AddConnector(pop3, smtp, true);
    Start(kInterval);
    ASSERT_TRUE(WaitUntil([&] { return Times(QStringLiteral("smtp"), QStringLiteral("connect"), clock).size() >= 3; }))
        << Describe(clock).toStdString();
    const auto smtpConnects = Times(QStringLiteral("smtp"), QStringLiteral("connect"), clock);
    const auto pop3Connects = Times(QStringLiteral("pop3"), QStringLiteral("connect"), clock);
    const auto smtpQuits = Times(QStringLiteral("smtp"), QStringLiteral("quit"), clock);
    const auto pop3Quits = Times(QStringLiteral("pop3"), QStringLiteral("quit"), clock);
    ASSERT_GE(pop3Connects.size(), 2u);
    ASSERT_GE(smtpQuits.size(), 2u);
    ASSERT_GE(pop3Quits.size(), 2u);
    for (size_t k = 0; k + 1 < smtpConnects.size() && k < pop3Quits.size(); ++k) {
        EXPECT_LE(smtpConnects[k], pop3Connects[k]) << "cycle " << k;
        const qint64 later = std::max(smtpQuits[k], pop3Quits[k]);
        EXPECT_GT(pop3Quits[k], smtpQuits[k]) << "the slow POP3 session ends last";
        EXPECT_GE(smtpConnects[k + 1], later + kInterval) << "cycle " << k;
    }
    EXPECT_EQ(m_cycles->Cycle(0).Cycles(), static_cast<int>(smtpConnects.size()));
}

TEST_F(ConnectorCycleTest, AnInactiveConnectorNeverConnectsAndARefusedLoginStillGoesOn)
{
    ScriptedClock clock;
    ScriptedMailServer pop3(true, clock);
    ScriptedMailServer smtp(false, clock);
    pop3.refusePassword = true;
    ScriptedClock idleClock;
    ScriptedMailServer idlePop3(true, idleClock);
    ScriptedMailServer idleSmtp(false, idleClock);
    AddConnector(pop3, smtp, true);
    AddConnector(idlePop3, idleSmtp, false);
    Start(200);
    ASSERT_TRUE(WaitUntil([&] { return Times(QStringLiteral("pop3"), QStringLiteral("connect"), clock).size() >= 3; }))
        << Describe(clock).toStdString();
    EXPECT_TRUE(idleClock.events.empty());
    EXPECT_FALSE(m_cycles->Cycle(1).Armed());
    EXPECT_FALSE(m_context.log.filter(QStringLiteral("***POP3***")).isEmpty());
}

TEST_F(ConnectorCycleTest, AnIntervalOfZeroRunsOneCycleAndTwoConnectorsKeepTheirOwnRhythm)
{
    {
        ScriptedClock clock;
        ScriptedMailServer pop3(true, clock);
        ScriptedMailServer smtp(false, clock);
        AddConnector(pop3, smtp, true);
        Start(0);
        ASSERT_TRUE(WaitUntil([&] { return Times(QStringLiteral("pop3"), QStringLiteral("quit"), clock).size() == 1; }));
        WaitUntil([] { return false; }, 1500);
        EXPECT_EQ(Times(QStringLiteral("smtp"), QStringLiteral("connect"), clock).size(), 1u);
        EXPECT_EQ(Times(QStringLiteral("pop3"), QStringLiteral("connect"), clock).size(), 1u);
        EXPECT_TRUE(StopCycles());
        m_cycles.reset();
    }
    m_connectors->ClearItems();
    ScriptedClock fastClock;
    ScriptedMailServer fastPop3(true, fastClock);
    ScriptedMailServer fastSmtp(false, fastClock);
    ScriptedClock slowClock;
    ScriptedMailServer slowPop3(true, slowClock);
    ScriptedMailServer slowSmtp(false, slowClock);
    slowPop3.passwordDelayMs = 6000;
    AddConnector(slowPop3, slowSmtp, true);
    AddConnector(fastPop3, fastSmtp, true);
    Start(100);
    ASSERT_TRUE(WaitUntil([&] { return Times(QStringLiteral("smtp"), QStringLiteral("connect"), fastClock).size() >= 4; }));
    // The slow connector's first POP3 session still holds its second cycle back.
    EXPECT_EQ(Times(QStringLiteral("smtp"), QStringLiteral("connect"), slowClock).size(), 1u);
}

// A thread the system refuses to make leaves its slot free: the refusal is logged, the cycle is
// armed all the same, the next cycle starts the threads again, and a stop waits for none that
// does not exist. Here the first cycle's SMTP thread and the second cycle's POP3 thread (which
// the SMTP thread starts after its login) are refused; the third cycle runs both.
TEST_F(ConnectorCycleTest, AThreadThatFailsToStartIsRetriedAtTheNextCycle)
{
    ScriptedClock clock;
    ScriptedMailServer pop3(true, clock);
    ScriptedMailServer smtp(false, clock);
    AddConnector(pop3, smtp, true);
    const int ident = m_connectors->GetConnector(0)->Ident();
    auto runner = std::make_unique<TMailConnectorRunner>(ident, true, [this] { return Open(); });
    std::atomic<int> made{0};
    runner->MakeThread = [&made](std::function<void()> body) {
        const int n = ++made;
        if (n == 1 || n == 3)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
    };
    // Cycles follow each other quickly until the third has run; then the rest is an hour, so a
    // slow machine cannot slip a fourth SMTP session in before the counts are read.
    const TConnectorCycle* running = nullptr;
    TConnectorCycle cycle(ident, std::move(runner),
                          [&running] { return running && running->Cycles() >= 3 ? 3'600'000 : 150; }, m_context);
    running = &cycle;
    cycle.RunCycle();
    ASSERT_TRUE(WaitUntil([&] { return !Times(QStringLiteral("pop3"), QStringLiteral("connect"), clock).empty(); }))
        << Describe(clock).toStdString();
    EXPECT_EQ(Times(QStringLiteral("smtp"), QStringLiteral("connect"), clock).size(), 2u) << Describe(clock).toStdString();
    EXPECT_EQ(cycle.Cycles(), 3);
    EXPECT_EQ(m_context.log.filter(QStringLiteral("se nepodařilo spustit")).size(), 1) << Describe(clock).toStdString();
    EXPECT_EQ(m_context.log.filter(QStringLiteral("***POP3*** ERROR: vlákno příjmu nelze spustit")).size(), 1);
    cycle.RequestStop();
    EXPECT_TRUE(WaitUntil([&cycle] { return cycle.WaitFor(std::chrono::milliseconds(0)); }));
}

} // namespace
