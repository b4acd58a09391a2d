// Speed of the bank statement import: a "ČSOB txt" statement of N payments read from its bytes
// (decoded and parsed) and imported into an empty cash book on an embedded database, then the same
// statement imported again, so that every payment is matched to the document the first import made
// and updated. A tenth of the payments look like another (same day, amount and direction, no
// variable symbol), the rest carry symbols; they spread over a year.
//
// The goal is time in proportion to the payments: the time per payment of 10,000 payments within
// 1.5× that of 1,000, for the first import and for the import again, in wall and CPU time. A cost
// per payment that grows with the statement (a look-up of the documents per payment, a walk of the
// list per payment) shows as a ratio near 10 between the sizes.
//
// Usage: modules_statementimport_bench [payments] [rounds] (default 10000 and 3: the sizes 1,000,
// 2,000, 5,000 and the given one, each imported in `rounds` fresh databases, the medians counting).
// Put the database on a memory file system to time the work rather than the disk:
// BEACON_TEST_TMP=/dev/shm/<folder>.
#include "modules/invoices/records/bankstatement.h"
#include "modules/invoices/records/cashbook.h"

#include "benchturns.h"
#include "db/connectiontypes.h"
#include "db/firebird/firebirdmodel.h"
#include "fbtestdb.h"
#include "testing/schemadatabase.h"
#include "testing/testcontext.h"

#include <QCoreApplication>
#include <QDate>
#include <QStringEncoder>

#include <cstdio>
#include <vector>

using namespace beacon;

namespace {

constexpr double kGoal = 1.5;

// The statement's bytes in windows-1250, as the bank writes them.
QByteArray Statement(int payments)
{
    QString text = QStringLiteral("Výpis z účtu 123456789/0300 za období 01.01.2024-31.12.2024\r\n");
    const QDate start(2024, 1, 1);
    for (int i = 0; i < payments; ++i) {
        // Every tenth payment is the one before it again, without a symbol.
        const int like = i % 10 == 9 ? i - 1 : i;
        const QDate day = start.addDays(like % 366);
        const int crowns = 100 + like % 997;
        const bool income = like % 2 == 0;
        text += QStringLiteral("Datum zaúčtování: %1\r\n").arg(day.toString(QStringLiteral("dd.MM.yyyy")));
        text += QStringLiteral("Částka:           %1%2.%3\r\n").arg(income ? QString() : QStringLiteral("-")).arg(crowns).arg(like % 100, 2, 10, QLatin1Char('0'));
        if (like % 10 != 8)
            text += QStringLiteral("VS:               %1\r\n").arg(2024000000 + like);
        text += QStringLiteral("KS:               0308\r\n");
        text += QStringLiteral("Označení operace: %1\r\n").arg(income ? QStringLiteral("Příchozí platba") : QStringLiteral("Platba převodem"));
        text += QStringLiteral("Protiúčet:        19-%1/0800\r\n").arg(2000145399 + like);
        text += QStringLiteral("Název protiúčtu:  Obchodník č. %1 s.r.o.\r\n").arg(like % 500);
        text += QStringLiteral("Poznámka:         úhrada faktury %1\r\n\r\n").arg(like);
    }
    QStringEncoder cp1250("windows-1250");
    return cp1250.encode(text);
}

struct Round
{
    bench::Timed first, again;
};

// One size in a fresh database: the first import and the import again, each from the bytes.
Round Measure(const QByteArray& bytes, int payments)
{
    fbtest::TestDatabase db(coretest::SchemaTemplate());
    auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
    coretest::TestContext context;
    context.user = 7;
    context.connection = model.get();
    AppContextScope scope(&context);
    Round round;
    for (bench::Timed* timing : {&round.first, &round.again}) {
        auto list = NewSQLObject<TQDMpendenList>();
        list->SetModel(model.get());
        StatementImportResult result;
        *timing = bench::timed([&] {
            result = ImportStatement(*list, ParseStatement(StatementFormat::CsobText, DecodeStatement(bytes)));
        });
        const bool expected = timing == &round.first ? result.added == payments : result.updated == payments;
        if (!expected) {
            std::fprintf(stderr, "%d payments: %d added, %d updated\n", payments, result.added, result.updated);
            std::exit(1);
        }
    }
    return round;
}

struct Figures
{
    int payments = 0;
    std::vector<double> firstWall, firstCpu, againWall, againCpu;
    double PerPayment(const std::vector<double>& series) const { return bench::median(series) / payments; }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    RegisterNativeInterbase();
    const int largest = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    std::vector<Figures> sizes;
    for (const int payments : {1000, 2000, 5000, largest}) {
        if (payments > largest || (!sizes.empty() && sizes.back().payments == payments))
            continue;
        const QByteArray bytes = Statement(payments);
        Figures figures;
        figures.payments = payments;
        for (int r = 0; r < rounds; ++r) {
            const Round round = Measure(bytes, payments);
            figures.firstWall.push_back(round.first.wall);
            figures.firstCpu.push_back(round.first.cpu);
            figures.againWall.push_back(round.again.wall);
            figures.againCpu.push_back(round.again.cpu);
        }
        std::printf("%6d payments: first import %s ms wall, %s ms CPU; again %s ms wall, %s ms CPU; "
                    "per payment %.3f / %.3f ms wall\n",
                    payments, qPrintable(bench::spread(figures.firstWall, 0)), qPrintable(bench::spread(figures.firstCpu, 0)),
                    qPrintable(bench::spread(figures.againWall, 0)), qPrintable(bench::spread(figures.againCpu, 0)),
                    figures.PerPayment(figures.firstWall), figures.PerPayment(figures.againWall));
        std::fflush(stdout);
        sizes.push_back(std::move(figures));
    }
    const Figures& small = sizes.front();
    const Figures& large = sizes.back();
    bool met = true;
    const auto ratio = [&](const char* what, const std::vector<double>& smallSeries, const std::vector<double>& largeSeries) {
        const double value = large.PerPayment(largeSeries) / small.PerPayment(smallSeries);
        met = met && value <= kGoal;
        std::printf("  %-22s per payment at %d / at %d: %.2f (goal <= %.1f)\n", what, large.payments, small.payments, value, kGoal);
    };
    ratio("first import, wall", small.firstWall, large.firstWall);
    ratio("first import, CPU", small.firstCpu, large.firstCpu);
    ratio("import again, wall", small.againWall, large.againWall);
    ratio("import again, CPU", small.againCpu, large.againCpu);
    std::printf("%s\n", met ? "goal met" : "goal not met");
    return 0;
}
