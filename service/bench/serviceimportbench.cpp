// Speed of the mail service's import against fetchmail on the same mailbox (a benchmark, never a
// test; the test services must run and their variables be set): N messages are put in a fresh
// maildir on dovecot; fetchmail fetches them all into one BSMTP file (its own delivery, no process
// per message: the rate of fetching itself), then the service runs one refresh cycle of a
// connector on that mailbox and the SMTP sink, as its event loop does (the SMTP thread, then the
// POP3 thread that imports every message into an embedded database with a connection of its own,
// one transaction per message, a fresh database each round). Both keep the messages on the server
// and talk TLS (STLS). The sides take turns over several rounds, the side going first changing
// from round to round (fetchmail waits for the server after every command, so its rate moves with
// the machine's load); each round prints each side's wall-clock and CPU time (fetchmail's own CPU,
// the service process's threads), the end the medians of the ratios of the rates. The goal (the
// service at least 0.7× fetchmail's rate) is judged only when the load stays at 2 or below. The
// database is made under BEACON_TEST_TMP, a memory file system when unset.
// Usage: beacon_service_import_bench [messages] [rounds]   (default 1000 and 3).
#include "service/connectorcycle.h"
#include "service/kobservice.h"

#include "modules/mail/records/bench/mailbenchsides.h"
#include "modules/mail/records/mailconnectors.h"
#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/organisations.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "db/connectiontypes.h"
#include "db/dbmodel.h"
#include "db/firebird/firebirdmodel.h"
#include "fbtestdb.h"
#include "testing/dbtestutil.h"
#include "testing/schemadatabase.h"
#include "testing/testcontext.h"

#include "benchturns.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace beacon;

namespace {

constexpr double kRateGoal = 0.7;

QString Env(const char* name)
{
    return mailtest::ServiceVariable(name);
}

// The own organisation with a staff contact, and a connector on the test services for that contact.
QString MakeConnector(TZelDBModel& model, const mailtest::TestMailbox& mailbox)
{
    auto own = NewRecordOn<TQDMeviorgItem>(model);
    own->BeginEdit();
    own->ParamByName(QStringLiteral("nazfir"))->SetText(QStringLiteral("Beacon Demo s.r.o."));
    own->EndEdit();
    SaveInBracket(model, *own);
    auto contact = NewRecordOn<TQDMevikonItem>(model);
    contact->FieldByName(QStringLiteral("eviorg"))->SetAsInteger(own->Ident());
    contact->BeginEdit();
    contact->ParamByName(QStringLiteral("jmepri"))->SetText(QStringLiteral("Jana"));
    contact->ParamByName(QStringLiteral("firema"))->SetText(QStringLiteral("jana@firma.test"));
    contact->EndEdit();
    SaveInBracket(model, *contact);

    auto connector = NewRecordOn<TQDMconpopItem>(model);
    connector->BeginEdit();
    connector->ParamByName(QStringLiteral("evikon"))->GetValueField()->SetAsInteger(contact->Ident());
    const std::pair<const char*, QString> values[] = {
        {"nazcon", QStringLiteral("bench")},         {"srvnam", QStringLiteral("127.0.0.1")},
        {"srvprt", Env("BEACON_POP3_PORT")},         {"usrnam", mailbox.User()},
        {"passwd", Env("BEACON_POP3_PASSWORD")},     {"smtsrv", QStringLiteral("127.0.0.1")},
        {"smtprt", Env("BEACON_SMTP_PORT")},         {"smtlog", Env("BEACON_SMTP_USER")},
        {"smtpwd", Env("BEACON_SMTP_PASSWORD")},     {"selfsg", QStringLiteral("ano")},
        {"active", QStringLiteral("ano")},
    };
    for (const auto& [name, text] : values)
        connector->ParamByName(QLatin1String(name))->SetText(text);
    connector->EndEdit();
    SaveInBracket(model, *connector);
    return QString::number(connector->Ident());
}

// The service's side: one refresh cycle of a connector on the mailbox into a fresh database; false
// unless it imported every message.
bool ServiceSide(const mailtest::TestMailbox& mailbox, int count, mailbench::Timed& timed)
{
    mailbench::ImportDatabase database;
    TZelDBModel* model = database.model.get();
    coretest::TestContext& context = database.context;
    const auto open = [&] { return database.Open(); };
    context.newConnection = open;
    service::TServiceParamServices services;
    TParamServices* previous = SetParamServices(&services);
    const QString connector = MakeConnector(*model, mailbox);
    auto connectors = NewSQLObject<TQDMconpopList>();
    connectors->SetModel(model);
    connectors->LoadSQL(QStringLiteral("SELECT * FROM conpop WHERE ident=") + connector);

    const double cpuBefore = mailbench::CpuSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    service::TConnectorCycles cycles;
    cycles.StartAll(*connectors, open, [] { return 0; }, context);
    cycles.Cycle(0).WaitFor(std::chrono::hours(2));
    QCoreApplication::processEvents();
    timed = {timer.nsecsElapsed() / 1e9, mailbench::CpuSeconds(RUSAGE_SELF) - cpuBefore};
    SetParamServices(previous);

    // The UIDLs the connector remembered (the table also holds the senders' lock row).
    const int imported =
        dbtest::QueryRows(model, QStringLiteral("SELECT COUNT(*) FROM popuid WHERE conpop=") + connector).value(0).toInt();
    if (imported != count)
        std::fprintf(stderr, "the service imported %d of %d:\n%s\n", imported, count, qPrintable(context.log.join(u'\n')));
    return imported == count;
}

// The rounds, each side once a round, the side going first changing; prints the figures. 0 when
// every side took every message.
int Measure(const mailtest::TestMailbox& mailbox, int count, int rounds)
{
    std::vector<double> wallRatios;
    std::vector<double> cpuRatios;
    bench::LoadGate load;
    for (int round = 0; round < rounds; ++round) {
        mailbench::Timed fetchmail;
        mailbench::Timed service;
        if (!mailbench::RoundInTurns(round, mailbox, count, fetchmail, [&] { return ServiceSide(mailbox, count, service); }))
            return 1;
        load.sample();
        std::printf("round %d (%s first): fetchmail %.2f s wall (%.1f messages/s), %.2f s CPU; "
                    "service %.2f s wall (%.1f messages/s), %.2f s CPU; ratio service/fetchmail %.2f wall, %.2f CPU\n",
                    round + 1, round % 2 == 1 ? "service" : "fetchmail", fetchmail.wall, count / fetchmail.wall, fetchmail.cpu,
                    service.wall, count / service.wall, service.cpu, fetchmail.wall / service.wall, fetchmail.cpu / service.cpu);
        std::fflush(stdout);
        wallRatios.push_back(fetchmail.wall / service.wall);
        cpuRatios.push_back(fetchmail.cpu / service.cpu);
    }
    const double rate = bench::median(wallRatios);
    std::printf("%d messages, %d rounds: ratio service/fetchmail (rates) median %s wall, %s CPU\n", count, rounds,
                qPrintable(bench::spread(wallRatios)), qPrintable(bench::spread(cpuRatios)));
    std::printf("goal, %s: the service at least %.1f× fetchmail's rate: %.2f%s\n", qPrintable(load.text()), kRateGoal, rate,
                load.judged() ? (rate >= kRateGoal ? " met" : " not met") : "");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    const int rounds = std::max(1, argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 3);
    QTemporaryDir memory(QStringLiteral("/dev/shm/beacon-bench-XXXXXX"));
    if (qEnvironmentVariableIsEmpty("BEACON_TEST_TMP") && memory.isValid())
        qputenv("BEACON_TEST_TMP", memory.path().toLocal8Bit());
    try {
        mailtest::TestMailbox mailbox(QStringLiteral("servicebench"));
        for (int i = 0; i < count; ++i)
            mailbox.Deliver(QStringLiteral("%1.eml").arg(i, 6, 10, QLatin1Char('0')), mailbench::Message(i));
        const int status = Measure(mailbox, count, rounds);
        mailbox.Remove();
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(ErrorText(e)));
        return 2;
    }
}
