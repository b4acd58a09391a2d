// Speed of the list window of parameter records on an embedded database in this process: N orders
// with 10 parameters each, opened as the window opens them (the list query, the bulk load of the
// values, the window with ten columns and its first picture), then scrolled to the last row,
// against a raw typed fetch of the window's two statements (the list's query with its read-rights
// condition, and the values of its records) through the client library directly, which keeps
// every row's message buffer and reads every value it fetched (numbers and dates typed, texts
// decoded). The sides take turns, the side going first changing, five rounds; wall and CPU time
// of the process, the medians counting. Counts the statements the window ran (they must not grow
// with the records), and the heap the open window holds per parameter value above what a window
// without records holds (both measured after a window was opened once, so neither pays the
// first-use caches of the window's classes). Goals: opening at most 2.5x the raw fetch; at most
// 500 bytes of heap per parameter value above the window without records.
// Usage: QT_QPA_PLATFORM=offscreen beacon_listform_bench [records]   (default 10000).
#include "fbrawfetch.h"
#include "shell/forms/frmlparams.h"
#include "testing/parambenchdata.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cstdio>

using namespace beacon;
using benchdata::Millis;
using benchdata::StatementsIn;

namespace {

// The heap in use: the blocks of the heap and those the allocator mapped on their own (large ones,
// such as the window's picture, which it maps or not depending on what was freed before).
std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Opens the window on the list as a list window of orders opens: ten parameter columns, shown with
// its first picture.
void OpenWindow(TFrmlParams& form, TQDMParametryList& list)
{
    for (int p = 0; p < 10; ++p)
        form.AddColumn(QStringLiteral("par%1").arg(p), QStringLiteral("Parametr %1").arg(p), wsSpace, 0, zft_string);
    form.resize(1200, 700);
    form.SetObject(&list);
    form.show();
    QApplication::processEvents();
    form.GrdMain->viewport()->repaint();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    benchdata::OrdersDatabase orders(records);
    TZelDBModel* model = orders.model.get();
    std::printf("%d records with 10 parameters each\n", records);

    // The raw side's statements: those by which the window's list reads its records and values.
    std::vector<QByteArray> statements;
    {
        auto list = NewSQLObject<benchdata::TBenchList>();
        list->SetModel(model);
        statements = benchdata::ListStatements(*list, QStringLiteral("SELECT * FROM zakazk WHERE 1=1"), 5, records);
    }
    fb::ConnectParams params;
    params.database = orders.db.path();
    fb::Attachment att = fb::Attachment::attach(params);
    fbtest::FetchAndReadAll(att, statements); // the first use of this attachment is not timed

    // The sides take turns five times, the side going first changing (the machine is shared).
    constexpr int kRounds = 5;
    bench::Series raw, open, scroll, load;
    fbtest::Reading rawReading;
    int statementCount = 0;
    int scrollStatements = 0;
    QTemporaryDir tmp;
    // The heap an open window without records holds: opened once for the first-use caches of the
    // window's classes (fonts, styles), then measured as the window of records is measured.
    const auto emptyWindowBytes = [&] {
        const std::size_t before = HeapInUse();
        auto list = NewSQLObject<benchdata::TBenchList>();
        list->SetModel(model);
        list->LoadSQL(QStringLiteral("SELECT * FROM zakazk WHERE 1=0"));
        TFrmlParams form;
        OpenWindow(form, *list);
        return HeapInUse() - before;
    };
    emptyWindowBytes();
    const std::size_t emptyBytes = emptyWindowBytes();
    std::size_t heldBytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto rawSide = [&] {
            fbtest::RawFetch fetched;
            raw.add(bench::timed([&] { fetched = fbtest::FetchAndReadAll(att, statements); }));
            rawReading = fetched.reading;
        };
        if (round % 2 == 0)
            rawSide();
        const std::size_t heapBefore = HeapInUse();

        std::unique_ptr<benchdata::TBenchList> list;
        std::unique_ptr<TFrmlParams> window;
        const benchdata::LoggedWork opened =
            benchdata::TimedAndLogged(*model, tmp.filePath(QStringLiteral("open%1.log").arg(round)), [&] {
                load.add(bench::timed([&] {
                    list = NewSQLObject<benchdata::TBenchList>();
                    list->SetModel(model);
                    list->LoadSQL(QStringLiteral("SELECT * FROM zakazk WHERE 1=1"));
                }));
                window = std::make_unique<TFrmlParams>();
                OpenWindow(*window, *list);
            });
        TFrmlParams& form = *window;
        open.add(opened.cost);
        if (round == 0)
            heldBytes = HeapInUse() - heapBefore;
        statementCount = opened.statements;

        const benchdata::LoggedWork scrolled =
            benchdata::TimedAndLogged(*model, tmp.filePath(QStringLiteral("scroll%1.log").arg(round)), [&] {
                form.GrdMain->scrollToBottom();
                form.GrdMain->viewport()->repaint();
            });
        scroll.add(scrolled.cost);
        scrollStatements = scrolled.statements;
        if (form.GrdMain->model()->rowCount() != records) {
            std::fprintf(stderr, "the window shows %d rows instead of %d\n", form.GrdMain->model()->rowCount(), records);
            return 1;
        }
        window.reset();
        list.reset();
        if (round % 2 == 1)
            rawSide();
    }
    att.detach();
    if (rawReading.rows != qint64(records) * 11) {
        std::fprintf(stderr, "the raw fetch read %lld rows instead of %d\n", rawReading.rows, records * 11);
        return 1;
    }
    std::printf("medians of %d rounds, the sides in turns:\n", kRounds);
    bench::printMedians("raw typed fetch of the two statements, every value read", raw);
    bench::printMedians("list window opened with its first picture", open);
    bench::printMedians("  of which the list's query (records; values come with the window)", load);
    bench::printMedians("scrolled to the last row", scroll);
    std::printf("statements run by the window: %d to open, %d to scroll; the raw fetch read %lld rows, %lld values\n",
                statementCount, scrollStatements, rawReading.rows, rawReading.values);
    std::printf("window / raw fetch: wall %.2f, CPU %.2f (goal <= 2.5)\n", open.medians().wall / raw.medians().wall,
                open.medians().cpu / raw.medians().cpu);
    // The window's own share (its widgets, the first picture's caches) counts too: with few records
    // it is what an empty window holds.
    std::printf("heap held by the open window: %.1f MB, %.0f bytes per parameter value; an empty window %.1f MB\n",
                heldBytes / 1e6, records > 0 ? double(heldBytes) / (records * 10.0) : 0.0, emptyBytes / 1e6);
    std::printf("heap per parameter value above an empty window: %.0f bytes (goal <= 500)\n",
                records > 0 ? (double(heldBytes) - double(emptyBytes)) / (records * 10.0) : 0.0);
    return 0;
}
