// Speed of the event grid over 100,000 rows x 10 columns against a plain QTableView over a minimal
// QAbstractTableModel of the same data, in the same run: opening (first picture), scrolling page
// by page to the end, and sorting by one column (the window's sort handler plus the new picture,
// against std::stable_sort of the same keys alone; the median of several alternating runs).
// Goals: scrolling at most 1.5x the plain view, sorting at most 2x std::stable_sort.
//
//     QT_QPA_PLATFORM=offscreen beacon_eventgrid_bench [rows]
#include "shell/controls/eventgrid.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTextStream>

#include <algorithm>
#include <numeric>
#include <random>

namespace {

using namespace beacon;

constexpr int kColumns = 10;

struct Table
{
    std::vector<std::array<QString, kColumns>> texts;
    std::vector<int> keys; // column 3 as numbers
    std::vector<int> order; // the shown order of the rows
};

Table MakeTable(int rows)
{
    Table table;
    std::mt19937 random(42);
    std::uniform_int_distribution<int> number(0, 999999);
    table.texts.resize(static_cast<std::size_t>(rows));
    table.keys.resize(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        auto& row = table.texts[static_cast<std::size_t>(r)];
        table.keys[static_cast<std::size_t>(r)] = number(random);
        for (int c = 0; c < kColumns; ++c)
            row[static_cast<std::size_t>(c)] =
                c == 3 ? QString::number(table.keys[static_cast<std::size_t>(r)])
                       : QStringLiteral("Řádek %1 sloupec %2").arg(r).arg(c);
    }
    table.order.resize(static_cast<std::size_t>(rows));
    std::iota(table.order.begin(), table.order.end(), 0);
    return table;
}

class PlainModel : public QAbstractTableModel
{
public:
    explicit PlainModel(const Table& table) : m_table(table) {}
    int rowCount(const QModelIndex&) const override { return static_cast<int>(m_table.texts.size()); }
    int columnCount(const QModelIndex&) const override { return kColumns; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return m_table.texts[static_cast<std::size_t>(m_table.order[static_cast<std::size_t>(index.row())])]
                            [static_cast<std::size_t>(index.column())];
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return QStringLiteral("Sloupec %1").arg(section);
        return {};
    }

private:
    const Table& m_table;
};

void Show(QTableView& view)
{
    view.resize(1000, 600);
    view.show();
    QApplication::processEvents();
    view.viewport()->repaint();
}

// Page by page to the end, a picture per page; milliseconds.
double ScrollToEnd(QTableView& view)
{
    QElapsedTimer clock;
    clock.start();
    QScrollBar& bar = *view.verticalScrollBar();
    for (int value = 0; value < bar.maximum(); value += std::max(bar.pageStep(), 1)) {
        bar.setValue(value);
        view.viewport()->repaint();
    }
    bar.setValue(bar.maximum());
    view.viewport()->repaint();
    return clock.nsecsElapsed() / 1e6;
}

void SortByKeys(std::vector<int>& order, const std::vector<int>& keys)
{
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
        return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)];
    });
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    QTextStream out(stdout);
    Table table = MakeTable(rows);

    // The plain view.
    QElapsedTimer clock;
    clock.start();
    PlainModel plainModel(table);
    QTableView plain;
    plain.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    plain.verticalHeader()->setDefaultSectionSize(18);
    plain.verticalHeader()->hide();
    plain.setModel(&plainModel);
    Show(plain);
    const double plainOpen = clock.nsecsElapsed() / 1e6;
    const double plainScroll = ScrollToEnd(plain);

    // The event grid over the same data.
    clock.restart();
    TTvGrdHdrList headers;
    for (int c = 0; c < kColumns; ++c) {
        auto* header = headers.Add<TTvGrdStrHdr>(QStringLiteral("sloupec%1").arg(c), QStringLiteral("Sloupec %1").arg(c));
        header->Sorted = true;
        header->WidthStyle = wsSpace;
    }
    TTvEventGrid grid;
    grid.SetHeader(&headers);
    grid.OnGetCellData = [&table](int col, int row, TTvGrdHdr& header) {
        static_cast<TTvGrdStrHdr&>(header).Value =
            table.texts[static_cast<std::size_t>(table.order[static_cast<std::size_t>(row - 1)])]
                       [static_cast<std::size_t>(col)];
    };
    grid.OnChangeSort = [&table](TTvGrdHdr&) { SortByKeys(table.order, table.keys); };
    grid.SetRowLimit(rows);
    Show(grid);
    const double gridOpen = clock.nsecsElapsed() / 1e6;
    const double gridScroll = ScrollToEnd(grid);

    // Sorting: the header click with its sort and the new picture, against the sort alone. Each is
    // taken several times, alternating, and the median counts, so neither side pays alone for cold
    // caches or a busy machine.
    constexpr int kSortRuns = 7;
    std::vector<double> gridSorts;
    std::vector<double> plainSorts;
    std::vector<int> reference(table.order.size());
    for (int run = 0; run < kSortRuns; ++run) {
        std::iota(table.order.begin(), table.order.end(), 0);
        headers.At(3)->ResetSort();
        clock.restart();
        grid.HeaderClicked(3, Qt::NoModifier);
        grid.viewport()->repaint();
        gridSorts.push_back(clock.nsecsElapsed() / 1e6);

        std::iota(reference.begin(), reference.end(), 0);
        clock.restart();
        SortByKeys(reference, table.keys);
        plainSorts.push_back(clock.nsecsElapsed() / 1e6);
        if (reference != table.order) {
            out << "the grid's order differs from the reference sort\n";
            return 1;
        }
    }
    const auto median = [](std::vector<double> times) {
        std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2), times.end());
        return times[times.size() / 2];
    };
    const double gridSort = median(gridSorts);
    const double plainSort = median(plainSorts);

    out << QStringLiteral("event grid, %1 rows x %2 columns (ms)\n").arg(rows).arg(kColumns);
    out << QStringLiteral("%1 %2 %3 %4\n").arg(QStringLiteral("what"), -22).arg(QStringLiteral("event grid"), 12)
               .arg(QStringLiteral("reference"), 12).arg(QStringLiteral("ratio"), 8);
    const auto line = [&](const QString& what, double mine, double theirs, const QString& goal) {
        out << QStringLiteral("%1 %2 %3 %4  %5\n").arg(what, -22).arg(mine, 12, 'f', 1).arg(theirs, 12, 'f', 1)
                   .arg(theirs > 0 ? mine / theirs : 0.0, 8, 'f', 2).arg(goal);
    };
    line(QStringLiteral("open"), gridOpen, plainOpen, QStringLiteral("(plain QTableView)"));
    line(QStringLiteral("scroll to the end"), gridScroll, plainScroll, QStringLiteral("goal <= 1.5 (plain QTableView)"));
    line(QStringLiteral("sort one column"), gridSort, plainSort, QStringLiteral("goal <= 2 (std::stable_sort)"));
    return 0;
}
