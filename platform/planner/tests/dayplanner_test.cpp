// The day/week planner widget under real mouse and key events (offscreen): selection, header
// clicks, the request signals, hover and tooltips, visible hours, the owner-draw hook and render().
#include "dayplanner.h"
#include "plannertesthelpers.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPicture>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace beacon::planner;
using plannertest::at;

namespace {

// Builds an item from times, caption, text and fill colour; the other PlannerItem fields keep
// their defaults, so a test that needs a font colour sets it afterwards.
PlannerItem item(WallTime from, WallTime to, const QString& caption, const QString& text = {},
                 QColor color = QColor(200, 220, 255))
{
    PlannerItem it;
    it.from = from;
    it.to = to;
    it.caption = caption;
    it.text = text;
    it.color = color;
    return it;
}

// A week from Monday 7 December 2026, hours 07:30 to 16:00, rows of 25 pixels: everything fits
// without scrolling.
struct PlannerWeekView : ::testing::Test
{
    DayPlanner planner;
    void SetUp() override
    {
        // 900 by 600 holds the 42-pixel header plus rows 15 to 31 at 25 pixels (425 pixels), so
        // cell rectangles never shift by scrolling.
        planner.resize(900, 600);
        planner.setStartDate(QDate(2026, 12, 7));
        planner.setPositions(7);
        planner.setRowHeight(25);
        // Half-open: row 15 starts 15 × 1800 = 27,000 seconds after midnight, and row 31 is the
        // last row shown.
        planner.setVisibleRows(15, 32);
        planner.show();
    }
};

} // namespace

TEST_F(PlannerWeekView, GeometryFollowsTheSideBarHeaderAndRowSizes)
{
    EXPECT_EQ(planner.headerHeight(), 42); // caption strip 40 + border, no whole-day items
    // The first visible row begins right under the header at y 42; position 0 begins at x 35,
    // after the side bar.
    EXPECT_EQ(planner.cellRect(0, 15).topLeft(), QPoint(35, 42));
    EXPECT_EQ(planner.cellRect(0, 18).top(), 42 + 3 * 25);
    // The last position's cells end on the widget's last pixel column, 899 of 900.
    EXPECT_EQ(planner.cellRect(6, 31).right(), 899);
    planner.addItem(item(at(2026, 12, 9), at(2026, 12, 10), "Celý den"));
    EXPECT_EQ(planner.headerHeight(), 62); // one lane of 20 pixels more
    planner.setHeaderTextHeight(60);
    planner.setHeaderItemHeight(50);
    // 40 + 20 + 2 made 62; now 60 of header text, one 50-pixel lane and the same 2-pixel border
    // make 112.
    EXPECT_EQ(planner.headerHeight(), 112);
}

TEST_F(PlannerWeekView, DraggingSelectsRowsWithAnExclusiveEnd)
{
    QSignalSpy clicked(&planner, &DayPlanner::positionClicked);
    QSignalSpy changed(&planner, &DayPlanner::selectionChanged);
    // Rows 3 to 5 counted from 07:30 on Wednesday: 09:00 to 10:00.
    QTest::mousePress(&planner, Qt::LeftButton, {}, planner.cellRect(2, 18).center());
    // dragTo moves with the button held, so the cursor row follows while the anchor stays at row
    // 18.
    plannertest::dragTo(&planner, planner.cellRect(2, 19).center());
    QTest::mouseRelease(&planner, Qt::LeftButton, {}, planner.cellRect(2, 19).center());

    EXPECT_EQ(planner.selection().position, 2);
    EXPECT_EQ(planner.selection().beginRow(), 18);
    // endRow is one past the cursor row 19, so the span ends at row 20 × 1800 s, 10:00, not 09:30.
    EXPECT_EQ(planner.selection().endRow(), 20);
    EXPECT_EQ(planner.selectionSpan().from, at(2026, 12, 9, 9));
    EXPECT_EQ(planner.selectionSpan().to, at(2026, 12, 9, 10));
    // A press and drag counts as one click on the position where it began.
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 2);
    // The press and the drag each change the selection; the exact number of emissions is left
    // open.
    EXPECT_GE(changed.count(), 2);

    // Dragging upwards past the anchor still gives a half-open range, kept inside the shown rows.
    QTest::mousePress(&planner, Qt::LeftButton, {}, planner.cellRect(2, 20).center());
    // Anchor 20, cursor 16: beginRow takes the smaller, endRow the larger plus one, giving 16 to
    // 21.
    plannertest::dragTo(&planner, planner.cellRect(2, 16).center());
    EXPECT_EQ(planner.selection().beginRow(), 16);
    EXPECT_EQ(planner.selection().endRow(), 21);
    // y 590 lies below the last row, which ends at 42 + 17 × 25 = 467; the cursor is held at row
    // 31, so the end is 32.
    plannertest::dragTo(&planner, QPoint(planner.cellRect(2, 16).center().x(), 590));
    EXPECT_EQ(planner.selection().endRow(), 32);
    QTest::mouseRelease(&planner, Qt::LeftButton, {}, planner.cellRect(2, 16).center());

    // Shift with a click extends from the anchor.
    QTest::mouseClick(&planner, Qt::LeftButton, {}, planner.cellRect(4, 20).center());
    // The plain click made row 20 the anchor; Shift moves only the cursor, to 23, giving rows 20
    // to 24.
    QTest::mouseClick(&planner, Qt::LeftButton, Qt::ShiftModifier, planner.cellRect(4, 23).center());
    EXPECT_EQ(planner.selection(), RowSelection::rows(4, 20, 24));
}

TEST_F(PlannerWeekView, AHeaderClickSelectsTheWholeDay)
{
    // y 10 is inside the header strip; x lies in position 4's column, the Friday of this week.
    QTest::mouseClick(&planner, Qt::LeftButton, {}, QPoint(planner.cellRect(4, 20).center().x(), 10));
    // A header click takes every row of the day, not only the visible 15 to 32, so the span runs
    // midnight to midnight.
    EXPECT_EQ(planner.selection(), RowSelection::rows(4, 0, RowsPerDay));
    EXPECT_EQ(planner.selectionSpan().from, at(2026, 12, 11));
    EXPECT_EQ(planner.selectionSpan().to, at(2026, 12, 12));
}

TEST_F(PlannerWeekView, KeysMoveAndExtendTheSelectionAndRequestInsertAndDelete)
{
    QSignalSpy inserts(&planner, &DayPlanner::insertRequested);
    QSignalSpy deletes(&planner, &DayPlanner::deleteRequested);
    const int meeting = planner.addItem(item(at(2026, 12, 8, 10), at(2026, 12, 8, 12), "Porada"));

    QTest::mouseClick(&planner, Qt::LeftButton, {}, planner.cellRect(0, 20).center());
    // Shift keeps the anchor at 20 and moves the cursor down two rows, to 22.
    QTest::keyClick(&planner, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&planner, Qt::Key_Down, Qt::ShiftModifier);
    // Right changes the position and, as the next check shows, keeps both rows.
    QTest::keyClick(&planner, Qt::Key_Right);
    EXPECT_EQ(planner.selection(), RowSelection::rows(1, 20, 23));
    // Up without Shift moves the cursor from 22 to 21 and brings the anchor along, leaving one
    // row.
    QTest::keyClick(&planner, Qt::Key_Up);
    EXPECT_EQ(planner.selection(), RowSelection::rows(1, 21, 22));

    QTest::keyClick(&planner, Qt::Key_Insert);
    EXPECT_EQ(inserts.count(), 1);
    QTest::keyClick(&planner, Qt::Key_Delete); // no item chosen: nothing to delete
    EXPECT_EQ(deletes.count(), 0);

    // value(0) yields an empty QRect when the item has no rectangle, so a bad layout fails the
    // selection check below instead of crashing.
    const QRect rect = planner.itemRects(meeting).value(0);
    QTest::mouseClick(&planner, Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(planner.selectedItem(), meeting);
    QTest::keyClick(&planner, Qt::Key_Delete);
    ASSERT_EQ(deletes.count(), 1);
    EXPECT_EQ(deletes.at(0).at(0).toInt(), meeting);
}

TEST_F(PlannerWeekView, ItemsReportDoubleClicksContextMenusHoverAndTooltips)
{
    QSignalSpy doubles(&planner, &DayPlanner::itemDoubleClicked);
    QSignalSpy menus(&planner, &DayPlanner::itemContextMenu);
    QSignalSpy inserts(&planner, &DayPlanner::insertRequested);
    planner.addItem(item(at(2026, 12, 7, 8), at(2026, 12, 7, 9), "Ranní"));
    // The caption holds angle brackets and the text a line break; the tooltip must turn both into
    // HTML.
    const int visit = planner.addItem(item(at(2026, 12, 10, 13), at(2026, 12, 10, 14, 30), "Návštěva <Novák>",
                                           "Jednání o smlouvě\nsál 2"));
    const QPoint onVisit = planner.itemRects(visit).value(0).center();

    // A double click on an item reports that item and must not also ask for an insert.
    QTest::mouseDClick(&planner, Qt::LeftButton, {}, onVisit);
    ASSERT_EQ(doubles.count(), 1);
    EXPECT_EQ(doubles.at(0).at(0).toInt(), visit);
    EXPECT_EQ(inserts.count(), 0);

    // Row 25 on Saturday holds no item, so the double click becomes an insert request.
    QTest::mouseDClick(&planner, Qt::LeftButton, {}, planner.cellRect(5, 25).center());
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(doubles.count(), 1);

    plannertest::contextMenuAt(&planner, onVisit);
    ASSERT_EQ(menus.count(), 1);
    EXPECT_EQ(menus.at(0).at(0).toInt(), visit);
    // Reported in global coordinates, as contextMenuEvent passes the event's global position on.
    EXPECT_EQ(menus.at(0).at(1).toPoint(), planner.mapToGlobal(onVisit));
    EXPECT_EQ(planner.selectedItem(), visit);
    plannertest::contextMenuAt(&planner, planner.cellRect(5, 25).center()); // empty cell: no item menu
    EXPECT_EQ(menus.count(), 1);

    // Hover an empty cell before the spy exists, so the hovered index is already -1 and only the
    // changes below are seen.
    plannertest::hoverTo(&planner, planner.cellRect(5, 25).center());
    QSignalSpy hovers(&planner, &DayPlanner::itemHovered);
    plannertest::hoverTo(&planner, onVisit);
    // One pixel further is still the same item; setHovered emits nothing when the index is
    // unchanged.
    plannertest::hoverTo(&planner, onVisit + QPoint(1, 1));
    plannertest::hoverTo(&planner, planner.cellRect(5, 25).center());
    // Two emissions: entering the item, and leaving it for the empty cell.
    ASSERT_EQ(hovers.count(), 2);
    EXPECT_EQ(hovers.at(0).at(0).toInt(), visit);
    EXPECT_EQ(hovers.at(1).at(0).toInt(), -1);

    plannertest::toolTipAt(&planner, onVisit);
    const QString tip = QToolTip::text();
    // The caption is bold, with its angle brackets escaped as entities.
    EXPECT_TRUE(tip.contains(QStringLiteral("<b>Návštěva &lt;Novák&gt;</b>"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("Jednání o smlouvě<br>sál 2"))) << tip.toStdString();
    QToolTip::hideText();
}

TEST_F(PlannerWeekView, PiecesFollowTheVisibleHoursOverlapsAndMidnight)
{
    const int early = planner.addItem(item(at(2026, 12, 7, 6), at(2026, 12, 7, 9), "Od šesti"));
    const int a = planner.addItem(item(at(2026, 12, 8, 10), at(2026, 12, 8, 12), "A"));
    const int b = planner.addItem(item(at(2026, 12, 8, 11), at(2026, 12, 8, 13), "B"));
    const int night = planner.addItem(item(at(2026, 12, 9, 15), at(2026, 12, 10, 8), "Přes půlnoc"));

    // 06:00 to 09:00 starts at the first visible row (07:30) and ends at 09:00.
    const QRect earlyRect = planner.itemRects(early).value(0);
    // The item starts at 06:00, before row 15, so its piece is clipped to the first visible row;
    // the rect sits one pixel inside the cell lines.
    EXPECT_EQ(earlyRect.top(), planner.cellRect(0, 15).top() + 1);
    EXPECT_EQ(earlyRect.bottom(), planner.cellRect(0, 18).top() - 1);

    const QRect ra = planner.itemRects(a).value(0);
    const QRect rb = planner.itemRects(b).value(0);
    // 10:00–12:00 and 11:00–13:00 overlap, so they form one cluster of two side-by-side columns
    // inside Tuesday's cell.
    EXPECT_FALSE(ra.intersects(rb));
    EXPECT_LT(ra.left(), rb.left());
    EXPECT_GE(ra.left(), planner.cellRect(1, 20).left());
    EXPECT_LE(rb.right(), planner.cellRect(1, 20).right());

    const QList<QRect> nightRects = planner.itemRects(night);
    // The end at 08:00 is 8 hours after midnight, far beyond the 14 minutes 24 seconds
    // lastShownDay leaves on the day before, so each day gets a piece.
    ASSERT_EQ(nightRects.size(), 2);
    // The first piece runs to Wednesday's last visible row; the second, rows 0 to 16 on Thursday,
    // is clipped to 15 to 16.
    EXPECT_TRUE(planner.cellRect(2, 31).intersects(nightRects[0]));
    EXPECT_TRUE(planner.cellRect(3, 15).intersects(nightRects[1]));
}

TEST_F(PlannerWeekView, ManyOverlappingItemsCollapseIntoAMarkToHoverAndOpen)
{
    QSignalSpy doubles(&planner, &DayPlanner::itemDoubleClicked);
    QList<PlannerItem> items;
    // 500 items in the same hour on Tuesday would need 500 columns, far more than the cell can
    // hold.
    for (int i = 0; i < 500; ++i)
        items.append(item(at(2026, 12, 8, 10), at(2026, 12, 8, 11), QStringLiteral("Hovor %1").arg(i)));
    // A lone item on Wednesday shows that collapsing one cluster leaves the other positions alone.
    items.append(item(at(2026, 12, 9, 10), at(2026, 12, 9, 11), "Sama"));
    planner.setItems(items);

    // Every item shown is at least as wide as the minimum, and readable.
    int shown = 0;
    for (int i = 0; i < 500; ++i) {
        for (const QRect& rect : planner.itemRects(i)) {
            ++shown;
            EXPECT_GE(rect.width(), planner.minimumItemWidth() - 1) << i;
        }
    }
    // The slots that fit are the cell width less 6 pixels, divided by the minimum item width;
    // collapseColumns keeps slots − 1 columns of items and gives the last slot to the mark.
    const int columns = (planner.cellRect(1, 20).width() - 6) / planner.minimumItemWidth();
    // So exactly columns − 1 of the 500 items get a rect, one each.
    EXPECT_EQ(shown, columns - 1);
    ASSERT_EQ(planner.overflowRects().size(), 1);
    const QRect mark = planner.overflowRects()[0];
    EXPECT_TRUE(planner.cellRect(1, 20).intersects(mark));
    EXPECT_EQ(planner.layout().overflows[0].items.size(), size_t(500 - shown));
    EXPECT_EQ(planner.itemRects(500).value(0).width(), planner.cellRect(2, 20).width() - 6)
        << "an item alone keeps its whole column";

    plannertest::toolTipAt(&planner, mark.center());
    const QString tip = QToolTip::text();
    // The tooltip counts the hidden items and lists them with their start times; the first hidden
    // one is index shown, since the visible columns took items 0 to shown − 1.
    EXPECT_TRUE(tip.contains(QStringLiteral("Další položky: %1").arg(500 - shown))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("10:00 Hovor %1").arg(shown))) << tip.toStdString();
    QToolTip::hideText();

    // A click on the mark offers the hidden items; choosing one opens it as a double click would.
    QTest::mouseClick(&planner, Qt::LeftButton, {}, mark.center());
    // QMenu::popup does not block, so the menu is found as the active popup.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    // One action per hidden item; offerHiddenItems skips only indices outside the item list.
    ASSERT_EQ(menu->actions().size(), 500 - shown);
    // The actions follow the overflow's item order, so the fourth action is the fourth listed
    // item.
    const int chosen = planner.layout().overflows[0].items[3];
    EXPECT_EQ(menu->actions()[3]->text(), QStringLiteral("10:00 Hovor %1").arg(chosen));
    // Triggering runs the lambda from offerHiddenItems: setSelectedItem, then itemDoubleClicked.
    menu->actions()[3]->trigger();
    // The menu has WA_DeleteOnClose, so closing it also deletes it.
    menu->close();
    ASSERT_EQ(doubles.count(), 1);
    EXPECT_EQ(doubles.at(0).at(0).toInt(), chosen);
    EXPECT_EQ(planner.selectedItem(), chosen);

    // Narrow enough for no column at all: the mark alone.
    planner.setMinimumItemWidth(500);
    EXPECT_TRUE(planner.itemRects(0).isEmpty());
    EXPECT_EQ(planner.overflowRects().size(), 1);
    EXPECT_EQ(planner.layout().overflows[0].items.size(), 500u);
}

TEST(PlannerDayView, ScrollToTimeBringsThatRowToTheTop)
{
    DayPlanner planner;
    planner.resize(400, 300);
    planner.setPositions(1);
    // No header text and no whole-day item leave a header of 0, so row tops are measured from y 0.
    planner.setHeaderTextHeight(0);
    planner.setRowHeight(30);
    planner.show();
    EXPECT_EQ(planner.headerHeight(), 0);
    // 08:00 is row 16 (8 × 2); scrolling puts its top at the widget's top.
    planner.scrollToTime(QTime(8, 0));
    EXPECT_EQ(planner.cellRect(0, 16).top(), 0);
    // 300 / 30 = 10 rows fit, so scrolling stops with rows 38 to 47 shown and row 47 ending on
    // pixel 299.
    planner.scrollToTime(QTime(23, 50)); // as far as the rows go
    EXPECT_EQ(planner.cellRect(0, 47).bottom(), 299);
    // The keyboard keeps the cursor row in view.
    QTest::mouseClick(&planner, Qt::LeftButton, {}, planner.cellRect(0, 47).center());
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(&planner, Qt::Key_Up);
    EXPECT_EQ(planner.selection().beginRow(), 27);
    EXPECT_EQ(planner.cellRect(0, 27).top(), 0);
}

TEST(PlannerDayView, RenderDrawsCellColoursAndEveryItemThroughTheHook)
{
    DayPlanner planner;
    planner.resize(500, 300);
    planner.setStartDate(QDate(2026, 12, 9));
    planner.setPositions(1);
    // Rows 14 to 38: 24 rows, 07:00 to 19:00.
    planner.setVisibleRows(14, 38);
    planner.setHeaderTextHeight(0);
    planner.addItem(item(at(2026, 12, 9), at(2026, 12, 10), "Dovolená"));
    planner.addItem(item(at(2026, 12, 9, 9), at(2026, 12, 9, 11), "Úkol"));
    // Overlaps the previous item from 10:00 to 11:00, so the two take two columns.
    planner.addItem(item(at(2026, 12, 9, 10), at(2026, 12, 9, 12), "Schůzka"));
    for (int row = 28; row < 32; ++row)
        planner.setCellColor(0, row, QColor(255, 200, 120));

    std::vector<std::pair<QString, ItemPlace>> drawn;
    // The hook replaces the standard look: it records each call's caption and place and fills the
    // rect in a flat colour so pixels can be checked.
    planner.setItemDrawHook([&](QPainter& painter, const PlannerItem& it, const ItemDrawContext& context) {
        drawn.emplace_back(it.caption, context.place);
        painter.fillRect(context.rect, it.caption == QStringLiteral("Úkol") ? Qt::red : Qt::darkGreen);
    });

    // Printing size: the rows share the height below the header.
    QImage image(750, 700, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        planner.render(&painter, image.rect());
    }
    // One call per item: the two timed pieces first, the header bar last.
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].second, ItemPlace::Rows);
    EXPECT_EQ(drawn[2], std::make_pair(QStringLiteral("Dovolená"), ItemPlace::Header));

    const int header = planner.headerHeight(); // one lane of 20 + 2
    const int rowHeight = (700 - header) / 24;
    // rowY takes the centre of a row, so a pixel of rounding either way still lands inside it.
    auto rowY = [&](int row) { return header + (row - 14) * rowHeight + rowHeight / 2; };
    EXPECT_EQ(image.pixelColor(60, rowY(19)), QColor(Qt::red));        // 09:30, left column of the pair
    EXPECT_EQ(image.pixelColor(700, rowY(23)), QColor(Qt::darkGreen)); // 11:30, right column
    EXPECT_EQ(image.pixelColor(400, rowY(29)), QColor(255, 200, 120)); // the coloured cells
    // Row 33 has no colour and no item, so it keeps the white cell background.
    EXPECT_EQ(image.pixelColor(400, rowY(33)), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(400, header / 2), QColor(Qt::darkGreen)); // the whole-day item

    // Printing goes through a recorded picture that is played back on the page: same drawing.
    QPicture picture;
    {
        QPainter painter(&picture);
        planner.render(&painter, QRect(0, 0, 750, 700));
    }
    // The recorded drawing stays inside the target rectangle.
    EXPECT_TRUE(QRect(0, 0, 750, 700).contains(picture.boundingRect()));
    QImage played(750, 700, QImage::Format_RGB32);
    played.fill(Qt::black);
    {
        QPainter painter(&played);
        picture.play(&painter);
    }
    // The picture played back must match the direct rendering at the same four points.
    for (const QPoint& point : {QPoint(60, rowY(19)), QPoint(700, rowY(23)), QPoint(400, rowY(29)), QPoint(400, header / 2)})
        EXPECT_EQ(played.pixelColor(point), image.pixelColor(point)) << point.x() << "," << point.y();
}

TEST(PlannerDayView, PicturesOfTheWeekAndDayViews)
{
    const QDate monday(2026, 12, 7);
    QList<PlannerItem> items = {
        item(at(2026, 12, 7, 8), at(2026, 12, 7, 9, 30), "Porada", "Týdenní porada vedení", QColor(255, 235, 160)),
        item(at(2026, 12, 7, 9), at(2026, 12, 7, 11), "Novák s.r.o.", "Smlouva o dílo, revize", QColor(190, 230, 190)),
        item(at(2026, 12, 7, 10), at(2026, 12, 7, 10, 30), "Telefon", "Zavolat dodavateli"),
        item(at(2026, 12, 8), at(2026, 12, 10), "Školení", "Celodenní školení", QColor(230, 200, 255)),
        item(at(2026, 12, 9, 14), at(2026, 12, 9, 15), "Servis", "Výměna tiskárny"),
        item(at(2026, 12, 10, 15), at(2026, 12, 11, 9), "Inventura", "Přes noc", QColor(255, 200, 200)),
        item(at(2026, 12, 11), at(2026, 12, 12), "Státní svátek", {}, QColor(255, 220, 220)),
        item(at(2026, 12, 11, 12), at(2026, 12, 11, 13, 30), "Oběd s klientem", "Restaurace U Zlatého klasu"),
    };
    // A re-planned task: red with white text, as the calendar shows it.
    PlannerItem replanned = item(at(2026, 12, 9, 9, 30), at(2026, 12, 9, 11), "Úkol přeplánován", "Faktury", Qt::red);
    replanned.fontColor = Qt::white;
    items.append(replanned);

    // Twelve items in the same 90 minutes on Thursday overflow the columns, so the picture also
    // shows a +n mark.
    for (int i = 0; i < 12; ++i) // a crowded morning: more than fit side by side
        items.append(item(at(2026, 12, 10, 9), at(2026, 12, 10, 10, 30), QStringLiteral("Hovor %1").arg(i + 1)));
    DayPlanner week;
    week.resize(1100, 700);
    week.setStartDate(monday);
    week.setPositions(7);
    week.setVisibleRows(14, 38);
    week.setItems(items);
    for (int row = 26; row < 30; ++row) // a busy band on Tuesday afternoon
        week.setCellColor(1, row, QColor(255, 186, 186).lighter(115));
    week.setSelection(RowSelection::rows(3, 20, 23));
    QImage weekImage(1100, 700, QImage::Format_RGB32);
    {
        QPainter painter(&weekImage);
        week.render(&painter, weekImage.rect());
    }
    // Only a non-empty result from saveArtefact is checked; the image contents are not compared.
    EXPECT_FALSE(plannertest::saveArtefact(weekImage, QStringLiteral("week.png")).isEmpty());

    DayPlanner day;
    day.resize(600, 900);
    day.setStartDate(monday);
    day.setPositions(1);
    day.setRowHeight(30);
    day.setHeaderTextHeight(0);
    day.setVisibleRows(14, 38);
    day.setItems(items);
    // The image is 800 high while the widget is 900; render lays out for the image rectangle.
    QImage dayImage(600, 800, QImage::Format_RGB32);
    {
        QPainter painter(&dayImage);
        day.render(&painter, dayImage.rect());
    }
    EXPECT_FALSE(plannertest::saveArtefact(dayImage, QStringLiteral("day.png")).isEmpty());
}

TEST(PlannerDayView, PrintingLeavesOutTheSelectionAndKeepsCaptionsWhole)
{
    DayPlanner planner;
    planner.resize(800, 600);
    planner.setStartDate(QDate(2026, 12, 7));
    planner.setPositions(7);
    // All 48 rows of each day, more than fit on one page at a readable row height.
    planner.setVisibleRows(0, 48);
    planner.setItems({item(at(2026, 12, 8, 10), at(2026, 12, 8, 10, 30), "Půlhodina"),
                      item(at(2026, 12, 10, 15), at(2026, 12, 10, 15, 30), "Telefon")});
    // A selected row range and a selected item, both of which printing must leave out.
    planner.setSelection(RowSelection::rows(3, 20, 30));
    planner.setSelectedItem(0);

    // A week of 48 rows on a page at 150 dpi (A4 landscape): fitted into the page, a row is lower
    // than a caption; the print mode keeps rows readable and goes over several pages.
    QImage page(1754, 1240, QImage::Format_RGB32);
    // 5906 dots per metre is about 150 dots per inch, so font metrics and printRowHeight work at
    // the page's resolution.
    page.setDotsPerMeterX(5906); // 150 dpi
    page.setDotsPerMeterY(5906);
    QFont caption;
    caption.setPointSize(8);
    caption.setBold(true);
    const int captionHeight = QFontMetrics(caption, &page).height();
    QPainter painter(&page);
    const int pages = planner.printPageCount(&painter, page.rect());
    EXPECT_GE(pages, 2);
    // printRowHeight is static and takes the device, so the row height follows its resolution, not
    // the widget.
    EXPECT_GE(DayPlanner::printRowHeight(&page), captionHeight + 8);
    QStringList drawn;
    QList<int> heights;
    planner.setItemDrawHook([&](QPainter& p, const PlannerItem& it, const ItemDrawContext& context) {
        drawn << it.caption;
        heights << context.rect.height();
        // Item 0 is selected, yet the context passed while printing must say it is not.
        EXPECT_FALSE(context.selected) << "no selection on paper";
        drawItemDefault(p, it, context);
    });
    for (int i = 0; i < pages; ++i) {
        // Black first, so any part renderPrintPage leaves unpainted would show.
        page.fill(Qt::black);
        planner.renderPrintPage(&painter, page.rect(), i);
        // The bottom-left corner must be painted, so the page is filled to its edges.
        EXPECT_NE(page.pixelColor(2, page.height() - 2), QColor(Qt::black)) << "the page is painted " << i;
        // Every seventh pixel each way; none may equal the selection tint, compared without the
        // alpha byte.
        for (int y = 0; y < page.height(); y += 7)
            for (int x = 0; x < page.width(); x += 7)
                ASSERT_NE(page.pixel(x, y) & 0xFFFFFF, plannertest::selectionTint())
                    << "the selection colour at " << x << "," << y << " of page " << i;
        if (i == 0)
            plannertest::saveArtefact(page, QStringLiteral("week-print-1.png"));
    }
    painter.end();
    // Each item is drawn exactly once across all pages, in item order.
    EXPECT_EQ(drawn, (QStringList{QStringLiteral("Půlhodina"), QStringLiteral("Telefon")}));
    // A half-hour item covers one row, yet each drawn rect is at least a caption plus 6 pixels
    // high.
    for (const int height : heights)
        EXPECT_GE(height, captionHeight + 6) << "a half-hour item shows its caption whole";
}

