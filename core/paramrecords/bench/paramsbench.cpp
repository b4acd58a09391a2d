// Speed of a list window of parameter-driven records on an embedded database in this process:
// N orders with 10 parameters each, every one with a value, loaded as a list whose every parameter
// is read, against fetching the same rows and values with two plain selects. Counts the statements
// the list ran from the statement log.
// Usage: beacon_params_bench [records]   (default 10000).
#include "testing/parambenchdata.h"
#include "db/statementlog.h"
#include "paramrecords/paramrecord.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace beacon;
using benchdata::Millis;
using benchdata::StatementsIn;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    benchdata::OrdersDatabase orders(records);
    TZelDBModel* model = orders.model.get();
    std::printf("%d records with 10 parameters each\n", records);

    // Each side runs three times in turns; the best time of each counts (the machine is shared).
    double plainMs = 1e300;
    double loadMs = 0;
    double paramsMs = 0;
    double listMs = 1e300;
    int statements = 0;
    qint64 characters = 0;
    int loaded = 0;
    QTemporaryDir tmp;
    for (int round = 0; round < 3; ++round) {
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
    std::printf("%-52s %10.1f ms\n", "two plain selects (records, values)", plainMs);
    std::printf("%-52s %10.1f ms\n", "list query (records only)", loadMs);
    std::printf("%-52s %10.1f ms\n", "list with the parameters of every record", paramsMs);
    std::printf("%-52s %10.1f ms (%lld characters shown)\n", "list with every parameter read", listMs, characters);
    std::printf("statements run by the list: %d\n", statements);
    std::printf("list / plain selects: %.2f\n", listMs / plainMs);
    if (loaded != records) {
        std::fprintf(stderr, "loaded %d records instead of %d\n", loaded, records);
        return 1;
    }
    return 0;
}
