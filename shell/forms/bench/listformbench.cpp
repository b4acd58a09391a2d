// Speed of the list window of parameter records on an embedded database in this process: N orders
// with 10 parameters each, opened as the window opens them (the list query, the bulk load of the
// values, the window with ten columns and its first picture), then scrolled to the last row,
// against fetching the same rows and values with two plain selects. Counts the statements the
// window ran (they must not grow with the records), and the heap the open window holds per
// parameter value above what a window without records holds (both measured after a window was
// opened once, so neither pays the first-use caches of the window's classes). Goals: opening at
// most 2.5x the plain selects; at most 500 bytes of heap per parameter value above the window
// without records.
// Usage: QT_QPA_PLATFORM=offscreen beacon_listform_bench [records]   (default 10000).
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

    // Each side runs three times in turns; the best time of each counts (the machine is shared).
    double plainMs = 1e300;
    double openMs = 1e300;
    double scrollMs = 1e300;
    double loadMs = 1e300;
    int statements = 0;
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
    for (int round = 0; round < 3; ++round) {
        const std::size_t heapBefore = HeapInUse();
        plainMs = std::min(plainMs, orders.PlainSelectsMs());

        std::unique_ptr<benchdata::TBenchList> list;
        std::unique_ptr<TFrmlParams> window;
        const benchdata::LoggedWork opened =
            benchdata::TimedAndLogged(*model, tmp.filePath(QStringLiteral("open%1.log").arg(round)), [&] {
                QElapsedTimer timer;
                timer.start();
                list = NewSQLObject<benchdata::TBenchList>();
                list->SetModel(model);
                list->LoadSQL(QStringLiteral("SELECT * FROM zakazk WHERE 1=1"));
                loadMs = std::min(loadMs, Millis(timer));
                window = std::make_unique<TFrmlParams>();
                OpenWindow(*window, *list);
            });
        TFrmlParams& form = *window;
        openMs = std::min(openMs, opened.cost.wall);
        if (round == 0)
            heldBytes = HeapInUse() - heapBefore;
        statements = opened.statements;

        const benchdata::LoggedWork scrolled =
            benchdata::TimedAndLogged(*model, tmp.filePath(QStringLiteral("scroll%1.log").arg(round)), [&] {
                form.GrdMain->scrollToBottom();
                form.GrdMain->viewport()->repaint();
            });
        scrollMs = std::min(scrollMs, scrolled.cost.wall);
        scrollStatements = scrolled.statements;
        if (form.GrdMain->model()->rowCount() != records) {
            std::fprintf(stderr, "the window shows %d rows instead of %d\n", form.GrdMain->model()->rowCount(), records);
            return 1;
        }
    }
    std::printf("%-52s %10.1f ms\n", "two plain selects (records, values)", plainMs);
    std::printf("%-52s %10.1f ms\n", "list window opened with its first picture", openMs);
    std::printf("%-52s %10.1f ms\n", "  of which the list's load (records and values)", loadMs);
    std::printf("%-52s %10.1f ms\n", "scrolled to the last row", scrollMs);
    std::printf("statements run by the window: %d to open, %d to scroll\n", statements, scrollStatements);
    std::printf("window / plain selects: %.2f (goal <= 2.5)\n", openMs / plainMs);
    // The window's own share (its widgets, the first picture's caches) counts too: with few records
    // it is what an empty window holds.
    std::printf("heap held by the open window: %.1f MB, %.0f bytes per parameter value; an empty window %.1f MB\n",
                heldBytes / 1e6, records > 0 ? double(heldBytes) / (records * 10.0) : 0.0, emptyBytes / 1e6);
    std::printf("heap per parameter value above an empty window: %.0f bytes (goal <= 500)\n",
                records > 0 ? (double(heldBytes) - double(emptyBytes)) / (records * 10.0) : 0.0);
    return 0;
}
