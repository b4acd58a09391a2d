// Speed of a list window of parameter-driven records on an embedded database in this process:
// N orders with 10 parameters each, every one with a value, loaded as a list whose every parameter
// is read, against fetching the same rows and values with two plain selects. Counts the statements
// the list ran from the statement log. The goal: the list within 2 times the two selects, at 1,000
// records as at 10,000.
// Usage: beacon_params_bench [records ...]   (default 1000 10000). Put the database on a memory
// file system to time the work rather than the disk: BEACON_TEST_TMP=/dev/shm/<folder>.
#include "testing/parambenchdata.h"
#include "db/statementlog.h"
#include "paramrecords/paramrecord.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace beacon;
using benchdata::Millis;
using benchdata::StatementsIn;

namespace {

constexpr double kGoal = 2.0;

// Times one size; false when the list did not hold every record.
bool Run(int records)
{
    benchdata::OrdersDatabase orders(records);
    TZelDBModel* model = orders.model.get();
    std::printf("%d records with 10 parameters each\n", records);

    // The two sides take turns, five times; the best time of each counts (the machine is shared).
    double plainMs = 1e300;
    double loadMs = 0;
    double paramsMs = 0;
    double listMs = 1e300;
    int statements = 0;
    qint64 characters = 0;
    int loaded = 0;
    QTemporaryDir tmp;
    for (int round = 0; round < 5; ++round) {
        plainMs = std::min(plainMs, orders.PlainSelectsMs());

        TZelStatementLog log(tmp.filePath(QStringLiteral("statements%1.log").arg(round)));
        model->StatementLog = &log;
        QElapsedTimer timer;
        timer.start();
        auto list = NewSQLObject<benchdata::TBenchList>();
        list->SetModel(model);
        list->LoadSQL(QStringLiteral("SELECT * FROM zakazk"));
        const double load = Millis(timer);
        list->LoadAllParams();
        const double params = Millis(timer);
        characters = 0;
        for (int i = 0; i < list->Count(); ++i) {
            TQDMparamsList& p = list->GetParamItem(i)->GetParams();
            for (int j = 0; j < p.Count(); ++j)
                characters += p.GetParam(j)->GetText().size();
        }
        const double all = Millis(timer);
        model->StatementLog = nullptr;
        loaded = list->Count();
        if (all < listMs) {
            listMs = all;
            loadMs = load;
            paramsMs = params;
        }
        statements = StatementsIn(log.FileName());
    }
    std::printf("  %-52s %10.1f ms\n", "two plain selects (records, values)", plainMs);
    std::printf("  %-52s %10.1f ms\n", "list query (records only)", loadMs);
    std::printf("  %-52s %10.1f ms\n", "list with the parameters of every record", paramsMs);
    std::printf("  %-52s %10.1f ms (%lld characters shown)\n", "list with every parameter read", listMs, characters);
    std::printf("  statements run by the list: %d\n", statements);
    std::printf("  list / plain selects: ratio %.2f (goal <= %.1f)\n", listMs / plainMs, kGoal);
    if (loaded != records) {
        std::fprintf(stderr, "loaded %d records instead of %d\n", loaded, records);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(QString::fromLocal8Bit(argv[i]).toInt());
    if (sizes.empty())
        sizes = {1000, 10000};
    for (int records : sizes) {
        if (!Run(records))
            return 1;
    }
    return 0;
}
