// Speed of record lists on an embedded database in this process: loading N rows as records,
// sorting them by two keys (against std::stable_sort of the same keys prepared beforehand),
// finding records by ident (the index made apart from the look-ups, at three sizes), editing every record in an edit bracket, a save with nothing changed
// and a save of every record inside one bracket.
// Usage: beacon_record_bench [rows]   (default 50000). Prints the time of each step.
#include "benchturns.h"
#include "fbtestdb.h"
#include "testing/schemadatabase.h"
#include "records/recordbase.h"
#include "db/firebird/firebirdmodel.h"
#include "db/connectiontypes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace beacon;

namespace {

class TBenchList : public TSQLListObject
{
public:
    TBenchList() { SetTableName(QStringLiteral("partne")); }
};

template <typename F>
void Step(const char* name, F&& run)
{
    QElapsedTimer t;
    t.start();
    run();
    std::printf("%-40s %10.1f ms\n", name, t.nsecsElapsed() / 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50000;
    fbtest::ensurePrivateEngineEnvironment();
    RegisterNativeInterbase();
    fbtest::TestDatabase db{coretest::SchemaTemplate()};
    auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
    model->ExecScriptText(QStringLiteral(
        "CREATE TABLE partne (ident INTEGER NOT NULL PRIMARY KEY, nazpar VARCHAR(60), typpro INTEGER,\n"
        "  cisnam INTEGER, datum DATE, castka DOUBLE PRECISION);\n"
        "CREATE GENERATOR GEN_PARTNE;\n"));
    model->ExecSQL(QStringList{QStringLiteral(
        "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= %1) DO BEGIN "
        "INSERT INTO partne VALUES (:i, 'Partner ' || :i, MOD(:i, 7), MOD(:i * 31, 1000), DATE '2024-01-01' + MOD(:i, 365), :i * 0.5); "
        "i = i + 1; END END").arg(rows)});
    std::printf("%d rows\n", rows);

    Step("Select only (rows without records)", [&] {
        TZelSelector selector(model.get());
        selector.SQL << QStringLiteral("SELECT * FROM partne");
        selector.Execute();
    });
    auto list = NewSQLObject<TBenchList>();
    list->SetModel(model.get());
    Step("LoadAll", [&] { list->LoadAll(); });
    if (list->Count() != rows) {
        std::fprintf(stderr, "loaded %d rows instead of %d\n", list->Count(), rows);
        return 1;
    }
    // Sorting 2 keys, side by side in turns (best of 5): the list's Sort; std::stable_sort of the
    // same keys read into a plain array beforehand (the yardstick: Sort within 2x of it); and a
    // stable sort by CompareItems, which looks the keys up and converts them in every comparison.
    // Every sort starts from the load order. The list's first sort by a text column also makes the
    // texts' collation keys, which later sorts reuse while the texts stay: it is timed on its own
    // and left out of the best.
    const auto restoreLoadOrder = [&] {
        list->GetSortFields().Clear();
        list->GetSortFields().AddField(QStringLiteral("ident"), zft_integer, QStringLiteral("-1"));
        list->Sort();
    };
    const auto useKeys = [&](const char* first, int firstDirection, const char* second, int secondDirection) {
        list->GetSortFields().Clear();
        list->GetSortFields().AddField(QLatin1String(first), zft_integer, QString::number(firstDirection));
        list->GetSortFields().AddField(QLatin1String(second), zft_integer, QString::number(secondDirection));
    };
    const auto timed = [](const std::function<void()>& run) {
        QElapsedTimer t;
        t.start();
        run();
        return t.nsecsElapsed() / 1e6;
    };
    const auto compareSorts = [&](const char* title, const char* first, int firstDirection, const char* second,
                                  int secondDirection, const auto& keyOf) {
        using Key = std::decay_t<decltype(keyOf(*list->GetItem(0), first))>;
        struct Prepared
        {
            Key a;
            Key b;
            int index;
        };
        double sort = 1e300, prepared = 1e300, byCompareItems = 1e300, firstSort = 0;
        for (int run = 0; run < 6; ++run) {
            restoreLoadOrder();
            useKeys(first, firstDirection, second, secondDirection);
            const double time = timed([&] { list->Sort(); });
            if (run == 0)
                firstSort = time;
            else
                sort = std::min(sort, time);
            restoreLoadOrder();
            std::vector<Prepared> keys;
            keys.reserve(std::size_t(list->Count()));
            for (int i = 0; i < list->Count(); ++i)
                keys.push_back(Prepared{keyOf(*list->GetItem(i), first), keyOf(*list->GetItem(i), second), i});
            prepared = std::min(prepared, timed([&] {
                std::stable_sort(keys.begin(), keys.end(), [&](const Prepared& x, const Prepared& y) {
                    if (const int c = CompareSortKeys(x.a, y.a))
                        return c == firstDirection;
                    if (const int c = CompareSortKeys(x.b, y.b))
                        return c == secondDirection;
                    return false;
                });
            }));
            useKeys(first, firstDirection, second, secondDirection);
            std::vector<TSQLItemObject*> items;
            for (int i = 0; i < list->Count(); ++i)
                items.push_back(list->GetItem(i));
            byCompareItems = std::min(byCompareItems, timed([&] {
                std::stable_sort(items.begin(), items.end(), [&](const TSQLItemObject* x, const TSQLItemObject* y) {
                    return list->CompareItems(list->GetSortFields(), *x, *y);
                });
            }));
        }
        std::printf("%-40s %10.1f ms  (prepared keys %.1f ms, ratio %.2f, goal <= 2; first sort %.1f ms, ratio %.2f; "
                    "by CompareItems %.1f ms)\n",
                    title, sort, prepared, sort / prepared, firstSort, firstSort / prepared, byCompareItems);
        return prepared;
    };
    const auto fieldKey = [](const TSQLItemObject& item, const char* column) {
        return item.FieldByName(QLatin1String(column))->SortKey();
    };
    compareSorts("Sort (typpro asc, cisnam desc)", "typpro", -1, "cisnam", 1, fieldKey);
    const double preparedWithText = compareSorts("Sort (nazpar asc, typpro asc)", "nazpar", -1, "typpro", -1, fieldKey);

    // The first sort by the text column of freshly loaded lists, where every text's collation key
    // is made (the list above made its keys in its first sort): five lists, the median, against
    // the prepared keys above. The first of the process is part of them; it also pays for fresh
    // memory and the collator's first use.
    {
        std::vector<double> firstSorts;
        for (int run = 0; run < 5; ++run) {
            auto fresh = NewSQLObject<TBenchList>();
            fresh->SetModel(model.get());
            fresh->LoadAll();
            fresh->GetSortFields().AddField(QStringLiteral("nazpar"), zft_integer, QStringLiteral("-1"));
            fresh->GetSortFields().AddField(QStringLiteral("typpro"), zft_integer, QStringLiteral("-1"));
            firstSorts.push_back(timed([&] { fresh->Sort(); }));
        }
        std::vector<double> sorted = firstSorts;
        std::sort(sorted.begin(), sorted.end());
        std::printf("%-40s %10.1f ms  (ratio %.2f to the prepared keys; runs", "First sort of fresh lists (nazpar, typpro)",
                    sorted[sorted.size() / 2], sorted[sorted.size() / 2] / preparedWithText);
        for (const double time : firstSorts)
            std::printf(" %.1f", time);
        std::printf("; %d threads at most)\n", QThread::idealThreadCount());
    }

    // Finding by ident: the list's index is made at the first look-up after a change of the list
    // (here the sorts), which is timed on its own; then 200,000 look-ups through the made index,
    // at three sizes of list (a fifth and a twenty-fifth of the rows loaded into lists of their
    // own), so that a constant time shows as the same time a look-up at every size. CPU time of
    // the process beside wall time; the walk through the records a plain search does, 1000 times,
    // for comparison.
    {
        constexpr int kLookups = 200000;
        const auto lookups = [&](TSQLListObject& in, int count) {
            int found = 0;
            const bench::Timed indexMade = bench::timed([&] { found += in.FindById(1) != nullptr; });
            const bench::Timed looked = bench::timed([&] {
                unsigned step = 0;
                for (int i = 0; i < kLookups; ++i) {
                    step = step * 1103515245u + 12345u; // idents spread over the list
                    found += in.FindById(1 + int(step % unsigned(count))) != nullptr;
                }
            });
            std::printf("FindById in %6d records: index made %7.2f ms (CPU %7.2f ms); a look-up %7.1f ns wall, "
                        "%7.1f ns CPU (%d of %d found)\n",
                        count, indexMade.wall, indexMade.cpu, looked.wall * 1e6 / kLookups,
                        looked.cpu * 1e6 / kLookups, found - 1, kLookups);
        };
        for (const int size : {rows / 25, rows / 5}) {
            if (size < 1)
                continue;
            auto part = NewSQLObject<TBenchList>();
            part->SetModel(model.get());
            part->LoadSQL(QStringLiteral("SELECT * FROM partne WHERE ident <= %1").arg(size));
            lookups(*part, size);
        }
        lookups(*list, rows);
        std::vector<int> wanted;
        for (int i = 1; i <= 1000; ++i)
            wanted.push_back(i * (rows / 1000 > 0 ? rows / 1000 : 1));
        int found = 0;
        const bench::Timed byWalk = bench::timed([&] {
            for (const int ident : wanted) {
                for (int i = 0; i < list->Count(); ++i) {
                    if (list->GetItem(i)->Ident() == ident) {
                        ++found;
                        break;
                    }
                }
            }
        });
        std::printf("walking the %d records for 1000 idents: %.4f ms a look-up wall, %.4f ms CPU (%d found)\n", rows,
                    byWalk.wall / 1000, byWalk.cpu / 1000, found);
    }
    Step("Save with nothing changed", [&] { list->Save(); });
    Step("Edit bracket on every record", [&] {
        for (int i = 0; i < list->Count(); ++i) {
            TSQLItemObject* item = list->GetItem(i);
            item->BeginEdit();
            item->FieldByName(QStringLiteral("cisnam"))->SetAsInteger(i);
            item->EndEdit();
        }
    });
    Step("Save of every record in one bracket", [&] {
        model->BeginWork();
        list->Save();
        model->CommitWork();
    });
    Step("DeleteAll + Save in one bracket", [&] {
        list->DeleteAll();
        model->BeginWork();
        list->Save();
        model->CommitWork();
    });
    return 0;
}
