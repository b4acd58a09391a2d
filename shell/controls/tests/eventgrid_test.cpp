// The event grid: column arrangement, the header sort cycle, cells asked of the window, row limit,
// the 1-based active row and row selection.
#include "shell/controls/eventgrid.h"

#include "qstringprint.h"

#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

namespace beacon {
namespace {

// Checks the event grid, which gets each cell through OnGetCellData: the handler fills the column
// header's Value, and rows are counted from 1. ArrangeColumns sets column widths from the headers'
// width styles. A header click cycles a column's sort from none to ascending to descending. A
// plain click clears the other columns' sorts, and Ctrl keeps them in the order they were marked.
// The fixture binds three headers, two sortable and one the cursor may not enter. This helper
// builds one header of type H with a width style, a width and a minimum.
template <class H>
std::unique_ptr<TTvGrdHdr> Header(TCellWidthStyle style, int width, int minWidth = 0)
{
    auto header = std::make_unique<H>();
    header->WidthStyle = style;
    header->SetColumnWidth(width);
    header->MinWidth = minWidth;
    return header;
}

TEST(EventGrid, ColumnsAreArrangedFixedThenByPercentThenSpace)
{
    struct Case
    {
        const char* name;
        int width;
        std::vector<std::tuple<TCellWidthStyle, int, int>> headers; // style, width, minimum
        std::vector<int> expected;
    };
    // The expected widths work from the width less 10. 510 leaves 500: the first half takes 250,
    // the second half of the 250 left, 125. 400 leaves 390: fixed 80, and the last column raised
    // from 10 to its minimum 45, leave 265. 310 leaves 300, three shares of 100. 110 leaves 100:
    // 10 % is 10, lifted to the minimum 30, and the space column gets 70.
    const std::vector<Case> cases = {
        {"two halves share what the first left", 510, {{wsByPercent, 50, 0}, {wsByPercent, 50, 0}}, {250, 125}},
        {"fixed first, then the rest fills", 400, {{wsFixed, 80, 0}, {wsSpace, 0, 0}, {wsFixed, 10, 45}},
         {80, 265, 45}},
        {"space columns share equally", 310, {{wsSpace, 0, 0}, {wsSpace, 0, 0}, {wsSpace, 0, 0}}, {100, 100, 100}},
        {"a minimum wins over a small share", 110, {{wsByPercent, 10, 30}, {wsSpace, 0, 20}}, {30, 70}},
    };
    for (const Case& c : cases) {
        // The owned headers keep alive the pointers handed to ArrangeColumns for the call.
        std::vector<std::unique_ptr<TTvGrdHdr>> owned;
        std::vector<const TTvGrdHdr*> headers;
        for (const auto& [style, width, minimum] : c.headers) {
            owned.push_back(Header<TTvGrdStrHdr>(style, width, minimum));
            headers.push_back(owned.back().get());
        }
        EXPECT_EQ(ArrangeColumns(c.width, headers), c.expected) << c.name;
    }
}

TEST(EventGrid, HeadersNameTheirFieldAndFormatTheirValue)
{
    TTvGrdHdrList list;
    TTvGrdHdr* name = list.Add(std::make_unique<TTvGrdStrHdr>());
    name->SetName(QStringLiteral("nazev"));
    EXPECT_EQ(name->FieldName(), QStringLiteral("nazev"));
    EXPECT_EQ(name->Caption(), QStringLiteral("nazev"));
    EXPECT_EQ(list.Find(QStringLiteral("nazev")), name);
    // Find compares names case-sensitively.
    EXPECT_EQ(list.Find(QStringLiteral("Nazev")), nullptr) << "field names are found as written";

    TTvGrdFloatHdr price;
    price.Value = 1234.5;
    // Without a ViewFormat the value shows three decimals with a leading space. A %.2f format is
    // used as given.
    EXPECT_EQ(price.ValueText(), QStringLiteral(" 1234.500"));
    price.ViewFormat = QStringLiteral("%.2f");
    EXPECT_EQ(price.ValueText(), QStringLiteral("1234.50"));
    price.ViewFormat = QStringLiteral("%s%s%n");
    EXPECT_EQ(price.ValueText(), QStringLiteral("1234.500")) << "no other format is read";
    TTvGrdIntHdr count;
    // An integer header aligns top right and starts 45 wide.
    EXPECT_EQ(count.Alignment, caTopRight);
    EXPECT_EQ(count.ColumnWidth(), 45);
}

struct GridFixture : ::testing::Test
{
    TTvEventGrid grid;
    TTvGrdHdrList headers;
    std::vector<QString> names{QStringLiteral("Alfa"), QStringLiteral("Beta"), QStringLiteral("Gama")};
    int asked = 0;

    void SetUp() override
    {
        auto* name = headers.Add<TTvGrdStrHdr>(QStringLiteral("nazev"), QStringLiteral("Název"));
        name->Sorted = true;
        auto* count = headers.Add<TTvGrdIntHdr>(QStringLiteral("pocet"), QStringLiteral("Počet"));
        count->Sorted = true;
        // Entered false marks a column the cursor may not stop in, which SetActiveCol exercises
        // below.
        headers.Add<TTvGrdStrHdr>(QStringLiteral("pozn"), QStringLiteral("Poznámka"))->Entered = false;
        grid.SetHeader(&headers);
        // The limit counts data rows only; the header row is not included.
        grid.SetRowLimit(static_cast<int>(names.size()));
        // The grid passes the 1-based row and the column's header, so names.at(row - 1) gives row
        // 2 the name Beta, and column 1 of row 3 reads 30.
        grid.OnGetCellData = [this](int col, int row, TTvGrdHdr& header) {
            ++asked;
            if (col == 0)
                static_cast<TTvGrdStrHdr&>(header).Value = names.at(static_cast<std::size_t>(row - 1));
            else if (col == 1)
                static_cast<TTvGrdIntHdr&>(header).Value = row * 10;
        };
        grid.resize(400, 200);
    }
    // Cell takes a 1-based row, as the grid does, and turns it into the model's 0-based row.
    QString Cell(int row, int col) { return grid.model()->index(row - 1, col).data().toString(); }
};

TEST_F(GridFixture, CellsComeFromTheWindowAndTheRowLimitCountsDataRows)
{
    EXPECT_EQ(headers.Grid(), &grid);
    EXPECT_EQ(Cell(2, 0), QStringLiteral("Beta"));
    EXPECT_EQ(Cell(3, 1), QStringLiteral("30"));
    EXPECT_EQ(Qt::Alignment(grid.model()->index(0, 1).data(Qt::TextAlignmentRole).toInt()),
              Qt::AlignRight | Qt::AlignTop);
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Počet"));
    // A limit of 0 leaves no data rows and no active row, which ActiveRow reports as 0.
    grid.SetRowLimit(0);
    EXPECT_EQ(grid.model()->rowCount(), 0) << "an empty grid shows its header only";
    EXPECT_EQ(grid.ActiveRow(), 0);
}

TEST_F(GridFixture, AHeaderClickCyclesTheSortAndCtrlKeepsTheOthers)
{
    std::vector<QString> sorted;
    grid.OnChangeSort = [&](TTvGrdHdr& header) { sorted.push_back(header.FieldName()); };
    int clicks = 0;
    // Each header click also comes as a fixed-cell click on row 0. Any other row would add 100, so
    // a total of 5 means five clicks, all on the header row.
    grid.OnFixedCellClick = [&](int, int row, TTvGrdHdr&) { clicks += row == 0 ? 1 : 100; };
    TTvGrdHdr& name = *headers.At(0);
    TTvGrdHdr& count = *headers.At(1);

    // A sortable column cycles none, ascending, descending, none, and OnChangeSort fires on each
    // step.
    grid.HeaderClicked(0, Qt::NoModifier);
    EXPECT_EQ(name.Sort(), csAcs);
    grid.HeaderClicked(1, Qt::ControlModifier);
    EXPECT_EQ(name.Sort(), csAcs) << "Ctrl keeps the first sort";
    EXPECT_EQ(count.Sort(), csAcs);
    EXPECT_EQ(grid.SortedHeaders(), (std::vector<TTvGrdHdr*>{&name, &count}));
    grid.HeaderClicked(1, Qt::NoModifier);
    EXPECT_EQ(count.Sort(), csDesc);
    EXPECT_EQ(name.Sort(), csNone) << "a plain click clears the other marks";
    grid.HeaderClicked(1, Qt::NoModifier);
    EXPECT_EQ(count.Sort(), csNone);
    grid.HeaderClicked(2, Qt::NoModifier); // not sortable: only the click event
    EXPECT_EQ(headers.At(2)->Sort(), csNone);
    // Column 2 gives no sort event, so nazev appears once and pocet three times.
    EXPECT_EQ(sorted, (std::vector<QString>{"nazev", "pocet", "pocet", "pocet"}));
    EXPECT_EQ(clicks, 5);
}

TEST_F(GridFixture, SortPriorityFollowsTheOrderTheHeadersWereMarked)
{
    TTvGrdHdr& name = *headers.At(0);
    TTvGrdHdr& count = *headers.At(1);
    struct Step
    {
        int col;
        Qt::KeyboardModifiers modifiers;
        std::vector<TTvGrdHdr*> expected;
        const char* why;
    };
    const std::vector<Step> steps = {
        {1, Qt::NoModifier, {&count}, "the right column first"},
        {0, Qt::ControlModifier, {&count, &name}, "a Ctrl+click adds a lower priority"},
        {1, Qt::ControlModifier, {&count, &name}, "turning to descending keeps the place"},
        {1, Qt::ControlModifier, {&name}, "the third click drops the mark"},
        {1, Qt::ControlModifier, {&name, &count}, "marked again, it comes last"},
        {0, Qt::NoModifier, {&name}, "a plain click leaves one column"},
    };
    // The steps share one grid, each starting from the marks left by the step before.
    for (const Step& step : steps) {
        grid.HeaderClicked(step.col, step.modifiers);
        EXPECT_EQ(grid.SortedHeaders(), step.expected) << step.why;
    }
    // Name became ascending with the Ctrl+click in step two, so the plain click in the last step
    // turned it descending.
    EXPECT_EQ(name.Sort(), csDesc);
}

TEST_F(GridFixture, TheActiveRowIsOneBasedAndRangesSelectRows)
{
    std::vector<std::pair<int, int>> rowChanges;
    std::vector<std::pair<int, int>> colChanges;
    grid.OnChangeRow = [&](int from, int to) { rowChanges.emplace_back(from, to); };
    grid.OnChangeCol = [&](int from, int to) { colChanges.emplace_back(from, to); };
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // Clearing the current index makes the first SetActiveRow start from row 0.
    grid.setCurrentIndex({}); // showing may make the first row current
    rowChanges.clear();
    colChanges.clear();
    grid.SetActiveRow(2);
    EXPECT_EQ(grid.ActiveRow(), 2);
    // Setting the same row again, or a row beyond the limit, fires no OnChangeRow, so only the
    // change from 0 to 2 is recorded.
    grid.SetActiveRow(2);
    grid.SetActiveRow(7); // beyond the data: ignored
    EXPECT_EQ(grid.ActiveRow(), 2);
    EXPECT_EQ(rowChanges, (std::vector<std::pair<int, int>>{{0, 2}}));

    grid.SetActiveCol(2); // a column the cursor may not stop in passes it on
    // Column 2 refuses the cursor, and the cursor ends in column 0.
    EXPECT_EQ(grid.ActiveCol(), 0);
    grid.SetActiveCol(1);
    EXPECT_EQ(grid.ActiveCol(), 1);
    EXPECT_EQ(colChanges.back(), (std::pair<int, int>{0, 1}));

    const QRect first = grid.visualRect(grid.model()->index(0, 0));
    const QRect third = grid.visualRect(grid.model()->index(2, 0));
    // A click on row 1 and a Shift+click on row 3 select rows 1 to 3. The Ctrl+click on row 2 then
    // takes that row out.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, third.center());
    EXPECT_EQ(grid.SelectedRows(), (std::vector<int>{1, 2, 3}));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      grid.visualRect(grid.model()->index(1, 0)).center());
    EXPECT_EQ(grid.SelectedRows(), (std::vector<int>{1, 3}));
}

TEST_F(GridFixture, OnlyTheCellsOnScreenAreAsked)
{
    // With 100000 rows, asking for every cell while painting would show at once in the count.
    names.assign(100000, QStringLiteral("řádek"));
    grid.SetRowLimit(100000);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    asked = 0;
    grid.viewport()->repaint();
    // Rows on screen are the viewport height over the row height, plus two for rows cut at the top
    // and bottom. At most that many rows times the three columns may be asked per repaint.
    const int visibleRows = grid.viewport()->height() / grid.verticalHeader()->defaultSectionSize() + 2;
    EXPECT_GT(asked, 0);
    EXPECT_LE(asked, visibleRows * headers.Count());
    // The same bound must hold at the far end of the rows.
    grid.scrollToBottom();
    asked = 0;
    grid.viewport()->repaint();
    EXPECT_LE(asked, visibleRows * headers.Count());
}

} // namespace
} // namespace beacon
