// Speed of importing a mailbox from dovecot on loopback against fetchmail fetching the same mailbox
// (a benchmark, never a test; scripts/services.d/mail.sh must run and its variables be set): N
// messages are put in a fresh maildir; fetchmail fetches them all into one BSMTP file (its own
// delivery, no process started per message: the rate of fetching itself), and the mail import
// takes the same mailbox into a fresh embedded database, one transaction per message (row, values,
// contacts, attachment, UIDL). Both keep the messages on the server and both talk TLS (STLS). The
// import runs as the programs run it: with the parameter definitions loaded once and shared by its
// records (the client's lists, the service's own), which this program installs as the service does.
// The sides take turns over several rounds, each round starting with the other side; each side's
// wall-clock and CPU time is printed (fetchmail's own CPU from its usage as a child; the import's
// as this process's, the embedded engine's threads included, and beside it the CPU of the thread
// that runs the import, apart from the thread that fetches and reads the messages ahead). The database is made under
// BEACON_TEST_TMP, a memory file system when unset (so the disk's flush at each commit stays out).
// After each round's import, the engine's floor (enginefloor.h): the rows that import wrote,
// written again in the same transactions by the client library alone into a database prepared
// as the import's was; it shows what storing those rows takes on this engine and schema before
// any work of the import's own.
// The goals (the import at least 0.7× fetchmail's rate, its thread at most 1.5× the floor's CPU,
// medians of the rounds) are judged only when the machine's load stays at 2 or below: fetchmail
// waits for the server after every command, so its rate swings with the load far more than the
// import's. Above that the figures are printed all the same, with the load and "not judged".
// Usage: beacon_mailimport_bench [messages] [rounds]   (default 1000 and 3).
#include "modules/mail/records/mailconnectors.h"
#include "modules/mail/records/mailimport.h"

#include "base/errors.h"
#include "paramrecords/paramservices.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "benchturns.h"
#include "enginefloor.h"
#include "mailbenchsides.h"

using namespace beacon;

namespace {

constexpr double kRateGoal = 0.7;
constexpr double kFloorGoal = 1.5;

QString Env(const char* name)
{
    return mailtest::ServiceVariable(name);
}

// The connector of the mailbox, saved in the database as a user saves it.
std::unique_ptr<TQDMconpopItem> SavedConnector(TZelDBModel& model, const mailtest::TestMailbox& mailbox)
{
    auto connector = NewRecordOn<TQDMconpopItem>(model);
    connector->BeginEdit();
    const std::vector<std::pair<const char*, QString>> values = {
        {"nazcon", QStringLiteral("bench")}, {"srvnam", QStringLiteral("127.0.0.1")}, {"srvprt", Env("BEACON_POP3_PORT")},
        {"usrnam", mailbox.User()}, {"passwd", Env("BEACON_POP3_PASSWORD")}, {"selfsg", QStringLiteral("ano")}};
    for (const auto& [name, text] : values)
        connector->ParamByName(QLatin1String(name))->SetText(text);
    connector->EndEdit();
    connector->Save();
    return connector;
}

// The import of the whole mailbox into a fresh database; the rows it wrote are read back into
// the floor.
bool ImportSide(const mailtest::TestMailbox& mailbox, int count, mailbench::Timed& timed, bench::Usage& thread,
                mailbench::EngineFloor& floor, QMap<QString, qint64>& stored)
{
    mailbench::ImportDatabase database;
    TZelDBModel* model = database.model.get();
    TSqlParamServices services;
    TParamServices* previous = SetParamServices(&services);
    const auto connector = SavedConnector(*model, mailbox);
    fb::Attachment reader = fb::Attachment::attach(database.db.params());
    floor.Before(reader);
    TKOBPopThread import(*connector, *model);
    const double cpuBefore = mailbench::CpuSeconds(RUSAGE_SELF);
    const bench::Usage threadBefore = bench::Usage::of(RUSAGE_THREAD);
    QElapsedTimer timer;
    timer.start();
    const TMailImportResult result = import.Execute();
    timed = {timer.nsecsElapsed() / 1e9, mailbench::CpuSeconds(RUSAGE_SELF) - cpuBefore};
    thread = bench::Usage::of(RUSAGE_THREAD).since(threadBefore);
    SetParamServices(previous);
    if (result.Imported != count)
        std::fprintf(stderr, "imported %d of %d: %s\n", result.Imported, count, qPrintable(result.Error));
    floor.Read(reader);
    stored = mailbench::EngineFloor::RowCounts(reader);
    return result.Imported == count;
}

// The engine's floor: the rows the import wrote, written again by the client library alone into
// a fresh database prepared as the import's was (its connector saved the same way). False when the
// tables do not end with the rows the import's ended with.
bool FloorSide(const mailtest::TestMailbox& mailbox, mailbench::EngineFloor& floor, const QMap<QString, qint64>& stored,
               mailbench::Timed& timed, bench::Usage& thread)
{
    mailbench::ImportDatabase database;
    {
        TSqlParamServices services;
        TParamServices* previous = SetParamServices(&services);
        SavedConnector(*database.model, mailbox);
        SetParamServices(previous);
    }
    fb::Attachment writer = fb::Attachment::attach(database.db.params());
    floor.Prepare(writer);
    const double cpuBefore = mailbench::CpuSeconds(RUSAGE_SELF);
    const bench::Usage threadBefore = bench::Usage::of(RUSAGE_THREAD);
    QElapsedTimer timer;
    timer.start();
    floor.Replay();
    timed = {timer.nsecsElapsed() / 1e9, mailbench::CpuSeconds(RUSAGE_SELF) - cpuBefore};
    thread = bench::Usage::of(RUSAGE_THREAD).since(threadBefore);
    floor.Release();
    const QMap<QString, qint64> written = mailbench::EngineFloor::RowCounts(writer);
    for (auto table = stored.begin(); table != stored.end(); ++table) {
        if (written.value(table.key()) != table.value()) {
            std::fprintf(stderr, "the floor wrote %lld rows into %s, the import %lld\n",
                         static_cast<long long>(written.value(table.key())), qPrintable(table.key()),
                         static_cast<long long>(table.value()));
            return false;
        }
    }
    return true;
}

// The rounds, each side once a round, the first side changing; prints the figures. 0 when every
// side took every message.
int Measure(const mailtest::TestMailbox& mailbox, int count, int rounds)
{
    std::vector<double> wallRatios;
    std::vector<double> cpuRatios;
    std::vector<double> floorRatios;
    std::vector<double> threadFloorRatios;
    bench::LoadGate load;
    for (int round = 0; round < rounds; ++round) {
        mailbench::Timed fetchmail;
        mailbench::Timed import;
        bench::Usage importUsage;
        mailbench::EngineFloor floor;
        QMap<QString, qint64> stored;
        if (!mailbench::RoundInTurns(round, mailbox, count, fetchmail,
                                     [&] { return ImportSide(mailbox, count, import, importUsage, floor, stored); }))
            return 1;
        mailbench::Timed floorTimed;
        bench::Usage floorUsage;
        if (!FloorSide(mailbox, floor, stored, floorTimed, floorUsage))
            return 1;
        const double importThread = importUsage.cpu();
        const double floorThread = floorUsage.cpu();
        std::printf("round %d (%s first): fetchmail %.2f s wall (%.1f messages/s), %.2f s CPU; "
                    "import %.2f s wall (%.1f messages/s), %.2f s CPU (its thread %.2f s); ratio import/fetchmail %.2f wall, %.2f CPU\n",
                    round + 1, round % 2 == 1 ? "import" : "fetchmail", fetchmail.wall, count / fetchmail.wall, fetchmail.cpu,
                    import.wall, count / import.wall, import.cpu, importThread, fetchmail.wall / import.wall, fetchmail.cpu / import.cpu);
        std::printf("  engine floor (the import's %lld rows in its %d transactions, raw): %.2f s wall, %.2f s CPU of its thread; "
                    "ratio floor/fetchmail %.2f wall; the import's thread %.2f× the floor's\n",
                    static_cast<long long>(floor.Rows()), floor.Transactions(), floorTimed.wall, floorThread,
                    fetchmail.wall / floorTimed.wall, importThread / floorThread);
        std::printf("  the threads' user / system CPU and page faults: import %.2f / %.2f s, %ld; floor %.2f / %.2f s, %ld\n",
                    importUsage.user, importUsage.system, importUsage.faults, floorUsage.user, floorUsage.system, floorUsage.faults);
        std::fflush(stdout);
        floorRatios.push_back(fetchmail.wall / floorTimed.wall);
        threadFloorRatios.push_back(importThread / floorThread);
        load.sample();
        wallRatios.push_back(fetchmail.wall / import.wall);
        cpuRatios.push_back(fetchmail.cpu / import.cpu);
    }
    std::printf("%d messages, %d rounds: ratio import/fetchmail (rates) median %s wall, %s CPU\n", count, rounds,
                qPrintable(bench::spread(wallRatios)), qPrintable(bench::spread(cpuRatios)));
    std::printf("engine floor/fetchmail (rates) median %s wall: what storing the same rows takes without any work of the import's own\n",
                qPrintable(bench::spread(floorRatios)));
    const double rate = bench::median(wallRatios);
    const double thread = bench::median(threadFloorRatios);
    std::printf("goals, %s: the import at least %.1f× fetchmail's rate: %.2f%s; its thread at most %.1f× the floor's: %.2f%s\n",
                qPrintable(load.text()), kRateGoal, rate, load.judged() ? (rate >= kRateGoal ? " met" : " not met") : "",
                kFloorGoal, thread, load.judged() ? (thread <= kFloorGoal ? " met" : " not met") : "");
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
        mailtest::TestMailbox mailbox(QStringLiteral("bench"));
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
