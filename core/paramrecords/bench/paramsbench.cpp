// Speed of a list of parameter-driven records on an embedded database: N orders with 10
// parameters each, every one with a value, loaded as a list (the list's query, then the values of
// all its records) whose every parameter is read as the user sees it, against a raw typed fetch
// of the same two selects through the client library directly, which reads every value it
// fetched.
//
// Why the comparison is fair: the raw side runs the two statements the list runs (the list's query
// with the read-rights condition the list adds to it, and the values of the list's records by
// their idents), keeps every row's message buffer as the engine filled it (the least a program can
// do that keeps the rows, as the list keeps its records) and then reads every value of every row
// where it lies: numbers and dates typed, texts decoded from the connection's character set. The
// list does more than that by design (records, parameters, texts for the user); the goal is what
// that may cost. Neither side's freeing of its rows is timed.
//
// Each size is measured twice: warm, the sides taking turns in this process five times, each
// side's best wall time and best CPU time counting; and as the first list of a fresh process,
// each side alone in a process of its own (its first-use costs: the definitions, the code lists,
// the statements' first preparation), the sides in turns three times, the medians counting. CPU
// time is the process's (the embedded engine works in the process). Counts the statements the
// list ran from the statement log. The goal: the list within 2 times the raw fetch in wall and
// in CPU time, at 1,000 records as at 10,000.
// Usage: beacon_params_bench [records ...]   (default 1000 10000). Put the database on a memory
// file system to time the work rather than the disk: BEACON_TEST_TMP=/dev/shm/<folder>.
#include "benchturns.h"
#include "fbrawfetch.h"
#include "paramrecords/paramrecord.h"
#include "testing/parambenchdata.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <string_view>
#include <vector>

using namespace beacon;
using bench::Timed;
using fbtest::Reading;

namespace {

constexpr double kGoal = 2.0;
constexpr int kRounds = 5;
constexpr int kFreshTurns = 3;
constexpr int kOrdersTableCode = 5; // the table code of the orders' records

// ------------------------------------------------------------------------------------------------
// The raw side

// The two statements of the list, as it runs them for a list of records 1..records.
std::vector<QByteArray> StatementsOfTheList(TZelDBModel& model, int records)
{
    auto list = NewSQLObject<benchdata::TBenchList>();
    list->SetModel(&model);
    return benchdata::ListStatements(*list, QStringLiteral("SELECT * FROM zakazk"), kOrdersTableCode, records);
}

// ------------------------------------------------------------------------------------------------
// The list

// The list loaded and every parameter of every record read as the user sees it. The list is
// handed out so that its freeing is not timed.
std::unique_ptr<benchdata::TBenchList> ListSide(TZelDBModel& model, Reading& reading)
{
    auto list = NewSQLObject<benchdata::TBenchList>();
    list->SetModel(&model);
    list->LoadSQL(QStringLiteral("SELECT * FROM zakazk"));
    list->LoadAllParams();
    reading = {};
    reading.rows = list->Count();
    for (int i = 0; i < list->Count(); ++i) {
        TQDMparamsList& p = list->GetParamItem(i)->GetParams();
        reading.rows += p.Count();
        for (int j = 0; j < p.Count(); ++j) {
            const QString text = p.GetParam(j)->GetText();
            reading.values += !text.isEmpty();
            reading.characters += text.size();
        }
    }
    return list;
}

// ------------------------------------------------------------------------------------------------
// First use in a fresh process

// A side alone in this fresh process on an existing database: prints "<wall ms> <cpu ms>".
int FreshSide(std::string_view side, const QString& path, int records)
{
    benchdata::PrepareEngine();
    coretest::TestContext context;
    context.user = 3;
    AppContextScope scope{&context};
    auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), path, QString(), QString());
    Reading reading;
    Timed cost;
    if (side == "list") {
        std::unique_ptr<benchdata::TBenchList> list;
        cost = bench::timed([&] { list = ListSide(*model, reading); });
    } else {
        const std::vector<QByteArray> statements = StatementsOfTheList(*model, records);
        fb::ConnectParams params;
        params.database = path;
        fbtest::RawFetch fetched;
        // Attached before the clock starts, as the list side's model is: the first use timed is
        // that of the statements and their rows, on both sides.
        const fb::Attachment att = fb::Attachment::attach(params);
        cost = bench::timed([&] { fetched = fbtest::FetchAndReadAll(att, statements); });
    }
    std::printf("%.3f %.3f\n", cost.wall, cost.cpu);
    return 0;
}

// ------------------------------------------------------------------------------------------------

void PrintRatio(const char* what, const Timed& list, const Timed& raw)
{
    std::printf("  %-30s list %8.1f ms wall %8.1f ms CPU; raw %8.1f ms wall %8.1f ms CPU; "
                "ratio %.2f wall, %.2f CPU (goal <= %.1f)\n",
                what, list.wall, list.cpu, raw.wall, raw.cpu, list.wall / raw.wall, list.cpu / raw.cpu, kGoal);
}

// Measures one size; false when a side did not read every record and value.
bool Run(int records)
{
    benchdata::OrdersDatabase orders(records);
    std::printf("%d records with 10 parameters each\n", records);
    const QString path = orders.db.path();
    orders.model.reset(); // the fresh processes open the database alone
    const QString count = QString::number(records);
    const std::vector<bench::Series> fresh =
        bench::freshTurns({{QStringLiteral("--fresh"), QStringLiteral("raw"), path, count},
                           {QStringLiteral("--fresh"), QStringLiteral("list"), path, count}},
                          kFreshTurns);
    orders.model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), path, QString(), QString());
    TZelDBModel* model = orders.model.get();

    const std::vector<QByteArray> statements = StatementsOfTheList(*model, records);
    fb::ConnectParams params;
    params.database = path;
    fb::Attachment att = fb::Attachment::attach(params);
    fbtest::FetchAndReadAll(att, statements); // the first use of this attachment is not the warm figure

    bench::Series raw, list;
    Reading rawReading;
    Reading listReading;
    int statementCount = 0;
    QTemporaryDir tmp;
    for (int round = 0; round < kRounds; ++round) {
        fbtest::RawFetch fetched;
        raw.add(bench::timed([&] { fetched = fbtest::FetchAndReadAll(att, statements); }));
        rawReading = fetched.reading;

        std::unique_ptr<benchdata::TBenchList> loaded;
        const benchdata::LoggedWork l = benchdata::TimedAndLogged(
            *model, tmp.filePath(QStringLiteral("statements%1.log").arg(round)),
            [&] { loaded = ListSide(*model, listReading); });
        list.add(l.cost);
        statementCount = l.statements;
    }
    att.detach();
    PrintRatio("warm (best of 5, in turns)", list.best(), raw.best());
    PrintRatio("first of a fresh process", fresh[1].medians(), fresh[0].medians());
    std::printf("  statements run by the list: %d; values read: list %lld (those it shows), raw %lld (every"
                " column)\n",
                statementCount, listReading.values, rawReading.values);
    // Both sides read a row per record and a row per value.
    const qint64 expectedRows = qint64(records) * 11;
    if (listReading.rows != expectedRows || rawReading.rows != expectedRows) {
        std::fprintf(stderr, "rows read: list %lld, raw %lld, expected %lld\n", listReading.rows, rawReading.rows,
                     expectedRows);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        if (argc == 5 && argv[1] == std::string_view("--fresh"))
            return FreshSide(argv[2], QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));
        std::vector<int> sizes;
        for (int i = 1; i < argc; ++i)
            sizes.push_back(QString::fromLocal8Bit(argv[i]).toInt());
        if (sizes.empty())
            sizes = {1000, 10000};
        for (int records : sizes) {
            if (!Run(records))
                return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
