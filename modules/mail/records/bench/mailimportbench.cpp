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

#include "mailbenchsides.h"

using namespace beacon;

namespace {

QString Env(const char* name)
{
    return mailtest::ServiceVariable(name);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// fetchmail into one BSMTP file; the number of messages it wrote is checked.
bool FetchmailSide(const mailtest::TestMailbox& mailbox, int count, mailbench::Timed& timed)
{
    QTemporaryDir work;
    const QString bsmtp = work.filePath(QStringLiteral("fetched.bsmtp"));
    QByteArray output;
    timed = mailbench::RunFetchmail(mailbox, QStringLiteral("bsmtp \"%1\"").arg(bsmtp), work.path(), &output);
    QFile fetched(bsmtp);
    int delivered = 0;
    if (fetched.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : fetched.readAll().split('\n'))
            delivered += line.trimmed() == "DATA";
    }
    if (delivered != count)
        std::fprintf(stderr, "fetchmail wrote %d of %d messages:\n%s\n", delivered, count, output.constData());
    return delivered == count;
}

// The import of the whole mailbox into a fresh database.
bool ImportSide(const mailtest::TestMailbox& mailbox, int count, mailbench::Timed& timed, double& threadCpu)
{
    mailbench::ImportDatabase database;
    TZelDBModel* model = database.model.get();
    TSqlParamServices services;
    TParamServices* previous = SetParamServices(&services);
    auto connector = NewRecordOn<TQDMconpopItem>(*model);
    connector->BeginEdit();
    const std::vector<std::pair<const char*, QString>> values = {
        {"nazcon", QStringLiteral("bench")}, {"srvnam", QStringLiteral("127.0.0.1")}, {"srvprt", Env("BEACON_POP3_PORT")},
        {"usrnam", mailbox.User()}, {"passwd", Env("BEACON_POP3_PASSWORD")}, {"selfsg", QStringLiteral("ano")}};
    for (const auto& [name, text] : values)
        connector->ParamByName(QLatin1String(name))->SetText(text);
    connector->EndEdit();
    connector->Save();
    TMailImport import(*connector, *model);
    const double cpuBefore = mailbench::CpuSeconds(RUSAGE_SELF);
    const double threadBefore = mailbench::CpuSeconds(RUSAGE_THREAD);
    QElapsedTimer timer;
    timer.start();
    const TMailImportResult result = import.Run();
    timed = {timer.nsecsElapsed() / 1e9, mailbench::CpuSeconds(RUSAGE_SELF) - cpuBefore};
    threadCpu = mailbench::CpuSeconds(RUSAGE_THREAD) - threadBefore;
    SetParamServices(previous);
    if (result.Imported != count)
        std::fprintf(stderr, "imported %d of %d: %s\n", result.Imported, count, qPrintable(result.Error));
    return result.Imported == count;
}

// The rounds, each side once a round, the first side changing; prints the figures. 0 when every
// side took every message.
int Measure(const mailtest::TestMailbox& mailbox, int count, int rounds)
{
    std::vector<double> wallRatios;
    std::vector<double> cpuRatios;
    for (int round = 0; round < rounds; ++round) {
        mailbench::Timed fetchmail;
        mailbench::Timed import;
        double importThread = 0;
        const bool importFirst = round % 2 == 1;
        if (importFirst && !ImportSide(mailbox, count, import, importThread))
            return 1;
        if (!FetchmailSide(mailbox, count, fetchmail))
            return 1;
        if (!importFirst && !ImportSide(mailbox, count, import, importThread))
            return 1;
        std::printf("round %d (%s first): fetchmail %.2f s wall (%.1f messages/s), %.2f s CPU; "
                    "import %.2f s wall (%.1f messages/s), %.2f s CPU (its thread %.2f s); ratio import/fetchmail %.2f wall, %.2f CPU\n",
                    round + 1, importFirst ? "import" : "fetchmail", fetchmail.wall, count / fetchmail.wall, fetchmail.cpu,
                    import.wall, count / import.wall, import.cpu, importThread, fetchmail.wall / import.wall, fetchmail.cpu / import.cpu);
        std::fflush(stdout);
        wallRatios.push_back(fetchmail.wall / import.wall);
        cpuRatios.push_back(fetchmail.cpu / import.cpu);
    }
    std::printf("%d messages, %d rounds: ratio import/fetchmail (rates) median %.2f wall (%.2f-%.2f), %.2f CPU (%.2f-%.2f)\n",
                count, rounds, Median(wallRatios), *std::min_element(wallRatios.begin(), wallRatios.end()),
                *std::max_element(wallRatios.begin(), wallRatios.end()), Median(cpuRatios),
                *std::min_element(cpuRatios.begin(), cpuRatios.end()), *std::max_element(cpuRatios.begin(), cpuRatios.end()));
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
