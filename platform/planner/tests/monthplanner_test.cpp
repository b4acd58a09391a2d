// The month planner widget under real mouse and key events (offscreen): its own navigation, the
// day-range selection, bars and the overflow mark, the request signals, tooltips and render().
#include "monthplanner.h"
#include "plannertesthelpers.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace beacon::planner;
using plannertest::at;

namespace {

// Builds a one-item fixture whose text is the caption with a fixed suffix, so caption and text
// always differ; the colour is a light blue unless one is passed.
PlannerItem bar(WallTime from, WallTime to, const QString& caption, QColor color = QColor(200, 220, 255))
{
    PlannerItem it;
    it.from = from;
    it.to = to;
    it.caption = caption;
    it.text = caption + QStringLiteral(" (podrobnosti)");
    it.color = color;
    return it;
}

// January 2027 in a 700 x 600 widget: the grid starts on Monday 28 December 2026, every week row
// is 93 pixels high and holds four bars of 16 pixels under the day number.
struct PlannerMonthView : ::testing::Test
{
    // A fresh planner per test; SetUp gives it the size and month that the pixel positions in
    // every test below depend on.
    MonthPlanner planner;
    void SetUp() override
    {
        // Changing the size changes how many lanes fit in a week row, which the overflow test
        // expects to be four.
        planner.resize(700, 600);
        // Picking 13 January both shows January and selects that one day, which is where each test
        // starts from.
        planner.setDate(QDate(2027, 1, 13));
        // Shown so that the real mouse, key, hover and tooltip events reach a visible widget.
        planner.show();
    }
    // A point 6 pixels right of and 4 pixels above the cell's bottom-left corner, still inside the
    // cell but below any bar, so a click there hits the day and no item.
    QPoint emptyPartOf(const QDate& date) { return planner.dayRect(date).bottomLeft() + QPoint(6, -4); }
};

} // namespace

TEST_F(PlannerMonthView, ArrowsMoveTheMonthAndTheSelectionFollowsTheGrid)
{
    // The spy records each monthChanged as (year, month); its count is checked across all the
    // steps of the test.
    QSignalSpy months(&planner, &MonthPlanner::monthChanged);
    // Six whole weeks are shown: 28 December 2026 plus 41 days is 7 February 2027.
    EXPECT_EQ(planner.firstShownDate(), QDate(2026, 12, 28));
    EXPECT_EQ(planner.lastShownDate(), QDate(2027, 2, 7));
    EXPECT_EQ(planner.selectedFirstDate(), QDate(2027, 1, 13));

    QTest::mouseClick(&planner, Qt::LeftButton, {}, planner.nextArrowRect().center());
    ASSERT_EQ(months.count(), 1);
    EXPECT_EQ(months.at(0).at(0).toInt(), 2027);
    EXPECT_EQ(months.at(0).at(1).toInt(), 2);
    EXPECT_EQ(planner.firstShownDate(), QDate(2027, 2, 1)); // February 2027 starts on a Monday
    EXPECT_EQ(planner.selectedFirstDate(), QDate(2027, 2, 1)); // 13 January left the grid

    // Back on January, the selected 1 February stays because January's grid runs to 7 February.
    QTest::mouseClick(&planner, Qt::LeftButton, {}, planner.previousArrowRect().center());
    EXPECT_EQ(planner.selectedFirstDate(), QDate(2027, 2, 1)); // 1 February is on January's grid too
    // December's grid runs from 30 November to 10 January, so 1 February has left it and the
    // selection goes to the first day of the shown month, 1 December, not to the grid's first
    // cell.
    QTest::mouseClick(&planner, Qt::LeftButton, {}, planner.previousArrowRect().center());
    EXPECT_EQ(planner.year(), 2026);
    EXPECT_EQ(planner.month(), 12);
    EXPECT_EQ(planner.selectedFirstDate(), QDate(2026, 12, 1));

    // Three arrow clicks gave three signals.
    EXPECT_EQ(months.count(), 3);
    planner.setYearMonth(2026, 12); // no change, no signal
    EXPECT_EQ(months.count(), 3);
    // Month 13 is rejected and the shown month stays December.
    planner.setYearMonth(2026, 13);
    EXPECT_EQ(planner.month(), 12);
}

TEST_F(PlannerMonthView, ClicksShiftClicksDragsAndKeysSelectRangesOfDays)
{
    // Counts selectionChanged; each click below changes the selection once.
    QSignalSpy changed(&planner, &MonthPlanner::selectionChanged);
    // A day before the month is still selectable because it is on the grid.
    QTest::mouseClick(&planner, Qt::LeftButton, {}, planner.dayRect(QDate(2026, 12, 30)).center());
    // Shift keeps 30 December as the anchor and extends to 6 January; the span is half-open, so it
    // ends at midnight starting 7 January.
    QTest::mouseClick(&planner, Qt::LeftButton, Qt::ShiftModifier, planner.dayRect(QDate(2027, 1, 6)).center());
    EXPECT_EQ(planner.selectedFirstDate(), QDate(2026, 12, 30));
    EXPECT_EQ(planner.selectedLastDate(), QDate(2027, 1, 6));
    EXPECT_EQ(planner.selection().span().from, at(2026, 12, 30));
    EXPECT_EQ(planner.selection().span().to, at(2027, 1, 7));
    EXPECT_EQ(changed.count(), 2);

    // Pressing on the 22nd and dragging back to the 19th still gives first ≤ last: the range is
    // ordered whatever the drag direction.
    QTest::mousePress(&planner, Qt::LeftButton, {}, planner.dayRect(QDate(2027, 1, 22)).center());
    plannertest::dragTo(&planner, planner.dayRect(QDate(2027, 1, 19)).center());
    QTest::mouseRelease(&planner, Qt::LeftButton, {}, planner.dayRect(QDate(2027, 1, 19)).center());
    EXPECT_EQ(planner.selectedFirstDate(), QDate(2027, 1, 19));
    EXPECT_EQ(planner.selectedLastDate(), QDate(2027, 1, 22));

    QTest::keyClick(&planner, Qt::Key_Down); // the cursor (19th) moves a week, the range collapses
    EXPECT_EQ(planner.selectedFirstDate(), QDate(2027, 1, 26));
    EXPECT_EQ(planner.selectedLastDate(), QDate(2027, 1, 26));
    // Shift extends from the anchor, the 26th, by one day per key press: 27, then 28.
    QTest::keyClick(&planner, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&planner, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(planner.selectedLastDate(), QDate(2027, 1, 28));
    // Plain Down collapses the range each time; a week past the last row would leave the grid, so
    // the cursor is clamped to 7 February, the grid's last day.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&planner, Qt::Key_Down); // stops on the last day of the grid
    EXPECT_EQ(planner.selectedFirstDate(), QDate(2027, 2, 7));
}

TEST_F(PlannerMonthView, DaysWithMoreItemsThanFitShowAnOverflowMark)
{
    QList<PlannerItem> items;
    // Six one-hour items on 13 January, from 08:00 to 14:00; their indexes are 0 to 5 in insertion
    // order.
    for (int i = 0; i < 6; ++i)
        items.append(bar(at(2027, 1, 13, 8 + i), at(2027, 1, 13, 9 + i), QStringLiteral("Položka %1").arg(i)));
    planner.setItems(items);
    // The cell index counts days from the grid's first day: 28 December to 13 January is 16 days,
    // so week 2, column 2.
    const int cell = int(dayOfDate(QDate(2027, 1, 13)) - planner.firstShownDay());
    MonthLayout layout = planner.currentLayout();
    // Only four of the six get a bar; the other two are counted in the day's hiddenItems for the
    // overflow mark.
    EXPECT_EQ(layout.bars.size(), 4u); // four lanes fit in the cell
    EXPECT_EQ(layout.hiddenItems[size_t(cell)], 2);
    // A hidden item has no rectangles; items 0 to 3 are the ones that got lanes.
    EXPECT_TRUE(planner.itemRects(4).isEmpty());
    EXPECT_FALSE(planner.itemRects(3).isEmpty());

    // A limit below what fits wins: two bars shown, four counted as hidden.
    planner.setMaxItemsPerDay(2);
    layout = planner.currentLayout();
    EXPECT_EQ(layout.bars.size(), 2u);
    EXPECT_EQ(layout.hiddenItems[size_t(cell)], 4);

    // A limit larger than fits squeezes the bars first: nine asked, six items, all shown.
    planner.setMaxItemsPerDay(9);
    layout = planner.currentLayout();
    EXPECT_EQ(layout.bars.size(), 6u);
    EXPECT_EQ(layout.hiddenItems[size_t(cell)], 0);
    // Each squeezed bar's first rectangle still lies inside the 13 January cell.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(planner.dayRect(QDate(2027, 1, 13)).contains(planner.itemRects(i).value(0))) << i;
}

TEST_F(PlannerMonthView, BarsReportDoubleClicksMenusDeletesHoverAndTooltips)
{
    QSignalSpy doubles(&planner, &MonthPlanner::itemDoubleClicked);
    QSignalSpy menus(&planner, &MonthPlanner::itemContextMenu);
    QSignalSpy inserts(&planner, &MonthPlanner::insertRequested);
    QSignalSpy deletes(&planner, &MonthPlanner::deleteRequested);
    planner.addItem(bar(at(2027, 1, 20, 9), at(2027, 1, 20, 10), "Krátká"));
    // The trip runs from Wednesday 30 December 10:00 to Tuesday 5 January 09:00; the ampersand in
    // its caption is checked for escaping in the tooltip at the end.
    const int trip = planner.addItem(bar(at(2026, 12, 30, 10), at(2027, 1, 5, 9), "Služební cesta & jednání"));

    const QList<QRect> pieces = planner.itemRects(trip);
    // The week row changes between Sunday 3 and Monday 4 January: piece 0 covers Wednesday to
    // Sunday, piece 1 Monday and Tuesday.
    ASSERT_EQ(pieces.size(), 2); // broken at the week boundary
    EXPECT_TRUE(planner.dayRect(QDate(2026, 12, 30)).intersects(pieces[0]));
    EXPECT_TRUE(planner.dayRect(QDate(2027, 1, 3)).intersects(pieces[0]));
    EXPECT_TRUE(planner.dayRect(QDate(2027, 1, 5)).intersects(pieces[1]));
    // The trip ends at 09:00 on the 5th, so its second piece stops in that cell.
    EXPECT_FALSE(planner.dayRect(QDate(2027, 1, 6)).intersects(pieces[1]));

    const QPoint onTrip = pieces[1].center();
    // A double click on a bar reports the item, selects it, and also selects the day under the
    // pointer.
    QTest::mouseDClick(&planner, Qt::LeftButton, {}, onTrip);
    ASSERT_EQ(doubles.count(), 1);
    EXPECT_EQ(doubles.at(0).at(0).toInt(), trip);
    EXPECT_EQ(planner.selectedItem(), trip);
    // The centre of the Monday–Tuesday piece can fall in either cell, so the expected day is the
    // 4th plus one when the point lies in the 5th's cell.
    EXPECT_EQ(planner.selectedFirstDate(), QDate(2027, 1, 4 + (onTrip.x() >= planner.dayRect(QDate(2027, 1, 5)).left())));

    // Delete with an item chosen only emits deleteRequested with its index; nothing here checks
    // that the item is removed.
    QTest::keyClick(&planner, Qt::Key_Delete);
    ASSERT_EQ(deletes.count(), 1);
    EXPECT_EQ(deletes.at(0).at(0).toInt(), trip);

    // A double click on the empty part of a day asks for an insert and clears the chosen item to
    // -1.
    QTest::mouseDClick(&planner, Qt::LeftButton, {}, emptyPartOf(QDate(2027, 1, 27)));
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(planner.selectedItem(), -1);
    QTest::keyClick(&planner, Qt::Key_Delete); // no item chosen
    EXPECT_EQ(deletes.count(), 1);
    // Insert asks for an insert even with no item chosen.
    QTest::keyClick(&planner, Qt::Key_Insert);
    EXPECT_EQ(inserts.count(), 2);

    plannertest::contextMenuAt(&planner, pieces[0].center());
    ASSERT_EQ(menus.count(), 1);
    EXPECT_EQ(menus.at(0).at(0).toInt(), trip);
    // A context menu over an empty day emits no itemContextMenu.
    plannertest::contextMenuAt(&planner, emptyPartOf(QDate(2027, 1, 27)));
    EXPECT_EQ(menus.count(), 1);

    // Moving to an empty spot first means the spy, created next, starts from a no-item state and
    // sees exactly the enter and the leave.
    plannertest::hoverTo(&planner, emptyPartOf(QDate(2027, 1, 27)));
    QSignalSpy hovers(&planner, &MonthPlanner::itemHovered);
    plannertest::hoverTo(&planner, pieces[0].center());
    plannertest::hoverTo(&planner, emptyPartOf(QDate(2027, 1, 27)));
    ASSERT_EQ(hovers.count(), 2);
    EXPECT_EQ(hovers.at(0).at(0).toInt(), trip);
    EXPECT_EQ(hovers.at(1).at(0).toInt(), -1);

    // The tooltip shows the caption in bold, with the ampersand escaped as an HTML entity.
    plannertest::toolTipAt(&planner, pieces[0].center());
    const QString tip = QToolTip::text();
    EXPECT_TRUE(tip.contains(QStringLiteral("<b>Služební cesta &amp; jednání</b>"))) << tip.toStdString();
    // Hidden so the tooltip does not linger into later tests.
    QToolTip::hideText();
}

TEST(PlannerMonthPrint, RenderForPrintingDrawsBarsThroughTheHookAndWritesAPicture)
{
    // Never shown: render() is expected to work on a widget that is not on screen.
    MonthPlanner planner;
    planner.resize(500, 400);
    planner.setYearMonth(2026, 12);
    QList<PlannerItem> items = {
        bar(at(2026, 12, 1, 9), at(2026, 12, 1, 10), "Porada", QColor(255, 235, 160)),
        bar(at(2026, 12, 7), at(2026, 12, 12), "Školení v Brně", QColor(230, 200, 255)),
        bar(at(2026, 12, 10, 14), at(2026, 12, 10, 15), "Servis"),
        bar(at(2026, 12, 11, 20), at(2026, 12, 15, 8), "Inventura skladu", QColor(190, 230, 190)),
        bar(at(2026, 12, 24), at(2026, 12, 27), "Vánoce", QColor(255, 200, 200)),
        bar(at(2026, 12, 30, 10), at(2027, 1, 4, 12), "Uzávěrka roku", QColor(255, 220, 150)),
    };
    for (int i = 0; i < 11; ++i) // a busy day: more than nine
        items.append(bar(at(2026, 12, 17, 7 + i), at(2026, 12, 17, 8 + i), QStringLiteral("Schůzka %1").arg(i + 1)));
    planner.setItems(items);
    // The date stays inside December, so the shown month does not change.
    planner.setDate(QDate(2026, 12, 21));

    // The limit is raised only for printing and restored after.
    const int previous = planner.maxItemsPerDay();
    planner.setMaxItemsPerDay(9);
    // The image is bigger than the widget and filled black first, so any pixel that render()
    // leaves untouched stays black.
    QImage image(750, 700, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        planner.render(&painter, image.rect());
    }
    planner.setMaxItemsPerDay(previous);
    // saveArtefact is expected to return a non-empty result for the written picture.
    EXPECT_FALSE(plannertest::saveArtefact(image, QStringLiteral("month.png")).isEmpty());
    // Nothing black is left: the whole rectangle was painted.
    EXPECT_NE(image.pixelColor(2, 2), QColor(Qt::black));
    EXPECT_NE(image.pixelColor(748, 698), QColor(Qt::black));

    // Through the hook, the nine-a-day limit shows nine of the eleven on 17 December.
    int busyBars = 0;
    // Set again because the previous limit was restored after the first render.
    planner.setMaxItemsPerDay(9);
    // With a hook set, each bar is handed to it instead of being drawn; the hook counts the busy
    // day's meetings and fills each bar blue.
    planner.setItemDrawHook([&](QPainter& painter, const PlannerItem& it, const ItemDrawContext& context) {
        EXPECT_EQ(context.place, ItemPlace::MonthBar);
        if (it.caption.startsWith(QStringLiteral("Schůzka")))
            ++busyBars;
        painter.fillRect(context.rect, Qt::blue);
    });
    // Not filled first, because only the hook calls are checked here.
    QImage hooked(750, 700, QImage::Format_RGB32);
    {
        QPainter painter(&hooked);
        planner.render(&painter, hooked.rect());
    }
    // Exactly nine hook calls for the eleven meetings of 17 December, since the other two go to
    // the overflow mark.
    EXPECT_EQ(busyBars, 9);
}

TEST(PlannerMonthPrint, PrintingLeavesOutTheArrowsAndTheSelection)
{
    MonthPlanner planner;
    planner.resize(500, 400);
    planner.setYearMonth(2026, 12);
    // Selects Monday 14 to Friday 18 December, so a selection tint would show if printing drew
    // one.
    planner.setSelection({dayOfDate(QDate(2026, 12, 14)), dayOfDate(QDate(2026, 12, 18))});
    QImage image(750, 700, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        planner.render(&painter, image.rect());
    }
    // The title's corners, where the arrows of the view's own navigation are, hold no ink.
    for (const int left : {0, 750 - 24})
        for (int y = 0; y < 24; ++y)
            for (int x = left; x < left + 24; ++x)
                ASSERT_GT(qGray(image.pixel(x, y)), 200) << x << "," << y;
    // The selected days are white like the others.
    const qint64 first = planner.firstShownDay();
    // December's grid starts on 30 November, and 14 December is 14 days later, which is row 2 of
    // the grid.
    EXPECT_EQ(dayOfDate(QDate(2026, 12, 14)) - first, 14); // the third week's Monday
    // Every fifth pixel is compared with the tint after masking off the alpha byte, which RGB32
    // images set to 0xFF.
    for (int y = 0; y < image.height(); y += 5)
        for (int x = 0; x < image.width(); x += 5)
            ASSERT_NE(image.pixel(x, y) & 0xFFFFFF, plannertest::selectionTint()) << x << "," << y;
}

