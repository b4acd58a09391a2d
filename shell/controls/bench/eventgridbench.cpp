// Speed of the event grid over 100,000 rows x 10 columns against a plain QTableView over a minimal
// QAbstractTableModel of the same data: opening (the view made, shown and its first picture),
// scrolling (a picture at each of evenly spread places from the top to the end), and sorting by
// one column (the header click with the window's sort handler and the new picture, against
// std::stable_sort of the same keys alone, in the grid's process, alternating, the median of
// several). Each side runs in a fresh process of its own, so each pays Qt's first use of widgets,
// fonts and styles itself; the sides take turns over several rounds, starting alternately. Wall
// and CPU time are printed side by side.
// Goals: opening and scrolling at most 1.5x the plain view, sorting at most 2x std::stable_sort.
//
//     QT_QPA_PLATFORM=offscreen beacon_eventgrid_bench [rows] [rounds] [pictures]
#include "shell/controls/eventgrid.h"

#include "benchturns.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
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

// A picture at each of `pictures` places spread evenly from the top to the end.
void Scroll(QTableView& view, int pictures)
{
    QScrollBar& bar = *view.verticalScrollBar();
    for (int i = 1; i <= pictures; ++i) {
        bar.setValue(int(qint64(bar.maximum()) * i / pictures));
        view.viewport()->repaint();
    }
}

void SortByKeys(std::vector<int>& order, const std::vector<int>& keys)
{
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
        return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)];
    });
}

// The plain view in this process: prints the wall and CPU milliseconds of opening and scrolling.
int RunPlain(int rows, int pictures)
{
    Table table = MakeTable(rows);
    std::unique_ptr<PlainModel> model;
    std::unique_ptr<QTableView> plain;
    const bench::Timed open = bench::timed([&] {
        model = std::make_unique<PlainModel>(table);
        plain = std::make_unique<QTableView>();
        plain->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        plain->verticalHeader()->setDefaultSectionSize(18);
        plain->verticalHeader()->hide();
        plain->setModel(model.get());
        Show(*plain);
    });
    const bench::Timed scroll = bench::timed([&] { Scroll(*plain, pictures); });
    std::printf("%f %f %f %f\n", open.wall, open.cpu, scroll.wall, scroll.cpu);
    return 0;
}

// The event grid in this process: prints the wall and CPU milliseconds of opening and scrolling,
// then the medians of sorting by the grid and by std::stable_sort alone.
int RunGrid(int rows, int pictures)
{
    Table table = MakeTable(rows);
    TTvGrdHdrList headers;
    std::unique_ptr<TTvEventGrid> made;
    const bench::Timed open = bench::timed([&] {
        made = std::make_unique<TTvEventGrid>();
        for (int c = 0; c < kColumns; ++c) {
            auto* header =
                headers.Add<TTvGrdStrHdr>(QStringLiteral("sloupec%1").arg(c), QStringLiteral("Sloupec %1").arg(c));
            header->Sorted = true;
            header->WidthStyle = wsSpace;
        }
        TTvEventGrid& grid = *made;
        grid.SetHeader(&headers);
        grid.OnGetCellData = [&table](int col, int row, TTvGrdHdr& header) {
            static_cast<TTvGrdStrHdr&>(header).Value =
                table.texts[static_cast<std::size_t>(table.order[static_cast<std::size_t>(row - 1)])]
                           [static_cast<std::size_t>(col)];
        };
        grid.OnChangeSort = [&table](TTvGrdHdr&) { SortByKeys(table.order, table.keys); };
        grid.SetRowLimit(rows);
        Show(grid);
    });
    TTvEventGrid& grid = *made;
    const bench::Timed scroll = bench::timed([&] { Scroll(grid, pictures); });

    // Sorting: the header click with its sort and the new picture, against the sort alone, taken
    // in turns several times; the medians count.
    constexpr int kSortRuns = 7;
    std::vector<double> gridWall, gridCpu, plainWall, plainCpu;
    std::vector<int> reference(table.order.size());
    for (int run = 0; run < kSortRuns; ++run) {
        std::iota(table.order.begin(), table.order.end(), 0);
        headers.At(3)->ResetSort();
        const bench::Timed mine = bench::timed([&] {
            grid.HeaderClicked(3, Qt::NoModifier);
            grid.viewport()->repaint();
        });
        gridWall.push_back(mine.wall);
        gridCpu.push_back(mine.cpu);

        std::iota(reference.begin(), reference.end(), 0);
        const bench::Timed theirs = bench::timed([&] { SortByKeys(reference, table.keys); });
        plainWall.push_back(theirs.wall);
        plainCpu.push_back(theirs.cpu);
        if (reference != table.order) {
            std::fprintf(stderr, "the grid's order differs from the reference sort\n");
            return 1;
        }
    }
    std::printf("%f %f %f %f %f %f %f %f\n", open.wall, open.cpu, scroll.wall, scroll.cpu, bench::median(gridWall),
                bench::median(gridCpu), bench::median(plainWall), bench::median(plainCpu));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--side") == 0) {
        const int rows = std::max(1, std::atoi(argv[3]));
        const int pictures = std::max(1, std::atoi(argv[4]));
        return std::strcmp(argv[2], "grid") == 0 ? RunGrid(rows, pictures) : RunPlain(rows, pictures);
    }
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const int pictures = argc > 3 ? std::max(1, std::atoi(argv[3])) : 500;
    std::printf("event grid, %d rows x %d columns, %d pictures scrolling; each side in a fresh process, %d rounds, "
                "the sides in turns; ms wall / CPU\n",
                rows, kColumns, pictures, rounds);
    // Ratios grid / reference of open, scroll and sort, wall and CPU.
    std::vector<double> ratios[3][2];
    for (int round = 0; round < rounds; ++round) {
        const bool gridFirst = round % 2 == 0;
        std::vector<double> grid, plain;
        for (int turn = 0; turn < 2; ++turn) {
            const bool isGrid = (turn == 0) == gridFirst;
            (isGrid ? grid : plain) = bench::runSelf({QStringLiteral("--side"),
                                                      isGrid ? QStringLiteral("grid") : QStringLiteral("plain"),
                                                      QString::number(rows), QString::number(pictures)});
        }
        if (grid.size() != 8 || plain.size() != 4)
            return 1;
        std::printf("round %d (%s first): open grid %.1f / %.1f, plain %.1f / %.1f; scroll grid %.1f / %.1f, "
                    "plain %.1f / %.1f; sort grid %.1f / %.1f, std::stable_sort %.1f / %.1f\n",
                    round + 1, gridFirst ? "grid" : "plain", grid[0], grid[1], plain[0], plain[1], grid[2], grid[3],
                    plain[2], plain[3], grid[4], grid[5], grid[6], grid[7]);
        for (int c = 0; c < 2; ++c) {
            ratios[0][c].push_back(grid[size_t(c)] / plain[size_t(c)]);
            ratios[1][c].push_back(grid[size_t(2 + c)] / plain[size_t(2 + c)]);
            ratios[2][c].push_back(grid[size_t(4 + c)] / grid[size_t(6 + c)]);
        }
    }
    const char* what[] = {"open    (plain QTableView)  ", "scroll  (plain QTableView)  ", "sort    (std::stable_sort)  "};
    const char* goal[] = {"goal <= 1.5", "goal <= 1.5", "goal <= 2"};
    std::printf("ratio event grid / reference, median (min-max) of the rounds:\n");
    for (int k = 0; k < 3; ++k)
        std::printf("  %s wall %s  CPU %s  %s\n", what[k], qPrintable(bench::spread(ratios[k][0])),
                    qPrintable(bench::spread(ratios[k][1])), goal[k]);
    return 0;
}
