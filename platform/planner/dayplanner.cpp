/*
 * Draws a day or week planner with one column per position (days from m_firstDay, 1 to 7 of them)
 * and one row per part of the day, with whole-day items in lanes of a header above. Every setter
 * that changes the rows, positions or items calls relayout, which marks the layout dirty;
 * baseLayout rebuilds it from m_items with layoutDays, and layoutFor collapses it with
 * collapseColumns to as many columns as fit. Painting, hit testing and item rectangles all work
 * from one Geometry: widgetGeometry for the screen, and renderGeometry or renderPrintPage for
 * rendering and printing, which fit the rows to a target instead of scrolling.
 */
#include "dayplanner.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace beacon::planner {

namespace {

const QColor kHeaderColor(236, 236, 236);
const QColor kLineColor(210, 210, 210);
const QColor kHourLineColor(160, 160, 160);
// The selection colour is half transparent and is painted over the cell colour, so the cell's own
// colour still shows beneath it.
const QColor kSelectionColor(51, 153, 255, 90);
const QColor kOverflowColor(170, 0, 0);
const QColor kOverflowFill(255, 244, 214);
// A strip on the right of every column stays free, so an empty cell can always be clicked.
constexpr int kFreeStrip = 6;

} // namespace

// Spreads the width left of the sidebar over the positions with integer division, so rounding is
// shared out: with a width of 710, sidebar 50 and 7 positions, position 1 starts at 50 + 660 * 1 /
// 7 = 144 from the left, and position 7 ends exactly at the area's right end + 1.
int DayPlanner::Geometry::columnLeft(int position) const
{
    const int width = area.width() - sidebar;
    return area.left() + sidebar + width * position / positions;
}

// Rows above firstRow get tops above the body, and the scroll offset moves every row up: header
// 40, rowHeight 20, firstRow 14, row 16 and yOffset 10 give a top 70 pixels below the area's top.
int DayPlanner::Geometry::rowTop(int row) const
{
    return area.top() + header + (row - firstRow) * rowHeight - yOffset;
}

QRect DayPlanner::Geometry::body() const
{
    return QRect(area.left(), area.top() + header, area.width(), area.height() - header);
}

// The scroll bar repaints the widget whenever it moves, and it stays hidden until updateScrollBar
// finds more rows than fit.
DayPlanner::DayPlanner(QWidget* parent)
    : PlannerView(parent)
    , m_firstDay(dayOfDate(QDate::currentDate()))
    , m_scrollBar(new QScrollBar(Qt::Vertical, this))
{
    m_cells.assign(size_t(m_positions * RowsPerDay), QColor(Qt::white));
    m_scrollBar->setSingleStep(m_rowHeight);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    m_scrollBar->hide();
}

// The first day decides which items fall on which position, so the layout is rebuilt.
void DayPlanner::setStartDate(const QDate& date)
{
    m_firstDay = dayOfDate(date);
    relayout();
}

// Resetting the cells drops every colour set before; the captions and the selection are cut to the
// new count so no index points past the last position.
void DayPlanner::setPositions(int positions)
{
    m_positions = std::clamp(positions, 1, 7);
    m_cells.assign(size_t(m_positions * RowsPerDay), QColor(Qt::white));
    m_captions = m_captions.mid(0, m_positions);
    if (m_selection.position >= m_positions)
        m_selection.position = m_positions - 1;
    relayout();
}

// The last row is kept at least one row past the first, so the row count is never zero;
// renderGeometry and the print paging divide by it. setVisibleRows(14, 10) gives rows 14 up to 15.
void DayPlanner::setVisibleRows(int firstRow, int lastRow)
{
    m_firstRow = std::clamp(firstRow, 0, RowsPerDay - 1);
    m_lastRow = std::clamp(lastRow, m_firstRow + 1, RowsPerDay);
    relayout();
}

// At least 1, as widgetGeometry divides by it; no relayout is needed because layoutFor collapses
// again whenever the fitting column count changes.
void DayPlanner::setMinimumItemWidth(int pixels)
{
    m_minimumItemWidth = std::max(1, pixels);
    update();
}

// One step of the scroll bar is one row.
void DayPlanner::setRowHeight(int pixels)
{
    m_rowHeight = std::max(4, pixels);
    m_scrollBar->setSingleStep(m_rowHeight);
    relayout();
}

// The sidebar only moves the columns, not the layout, so a repaint suffices.
void DayPlanner::setSidebarWidth(int pixels)
{
    m_sidebarWidth = std::max(0, pixels);
    update();
}

// The header height changes the height left for rows, hence the scroll range, so this relayouts.
void DayPlanner::setHeaderTextHeight(int pixels)
{
    m_headerTextHeight = std::max(0, pixels);
    relayout();
}

void DayPlanner::setHeaderItemHeight(int pixels)
{
    m_headerItemHeight = std::max(4, pixels);
    relayout();
}

// Asks baseLayout for the lane count, which may rebuild the layout. No caption and no whole-day
// items give no header at all; otherwise text 30, 2 lanes of 18 give 30 + 36 + 2 = 68 pixels.
int DayPlanner::headerHeight() const
{
    const int lanes = baseLayout().headerLanes;
    if (m_headerTextHeight == 0 && lanes == 0)
        return 0;
    return m_headerTextHeight + lanes * m_headerItemHeight + 2;
}

// The caption list is filled with empty strings up to the position; an empty caption falls back to
// the date in positionCaption.
void DayPlanner::setPositionCaption(int position, const QString& caption)
{
    if (position < 0 || position >= m_positions)
        return;
    while (m_captions.size() <= position)
        m_captions.append(QString());
    m_captions[position] = caption;
    update();
}

// The fallback is the day name from m_dayNames, with Monday at index 0, then the date on a second
// line; a list too short gives an empty name.
QString DayPlanner::positionCaption(int position) const
{
    if (position < m_captions.size() && !m_captions[position].isEmpty())
        return m_captions[position];
    const QDate date = dateOfDay(m_firstDay + position);
    return m_dayNames.value(date.dayOfWeek() - 1) + QLatin1Char('\n') + date.toString(QStringLiteral("d.M.yyyy"));
}

// Cells are stored position by position, RowsPerDay entries each; indexes outside the grid are
// ignored.
void DayPlanner::setCellColor(int position, int row, const QColor& color)
{
    if (position < 0 || position >= m_positions || row < 0 || row >= RowsPerDay)
        return;
    m_cells[size_t(position * RowsPerDay + row)] = color;
    update();
}

// Outside the grid an invalid colour is returned.
QColor DayPlanner::cellColor(int position, int row) const
{
    if (position < 0 || position >= m_positions || row < 0 || row >= RowsPerDay)
        return QColor();
    return m_cells[size_t(position * RowsPerDay + row)];
}

void DayPlanner::clearCellColors(const QColor& color)
{
    std::fill(m_cells.begin(), m_cells.end(), color);
    update();
}

// Each part is clamped into the grid before changeSelection, which signals only when the result
// differs.
void DayPlanner::setSelection(const RowSelection& selection)
{
    RowSelection clamped = selection;
    clamped.position = std::clamp(selection.position, 0, m_positions - 1);
    clamped.anchorRow = std::clamp(selection.anchorRow, 0, RowsPerDay - 1);
    clamped.cursorRow = std::clamp(selection.cursorRow, 0, RowsPerDay - 1);
    changeSelection(clamped);
}

// Gives the pixel offset of the time below the first visible row, in 64-bit arithmetic so seconds
// times row height cannot overflow: the start of row firstRow + 3 scrolls to 3 * rowHeight.
// Earlier times, and an invalid time (taken as midnight), scroll to the top.
void DayPlanner::scrollToTime(const QTime& time)
{
    const int seconds = time.isValid() ? time.msecsSinceStartOfDay() / 1000 : 0;
    const qint64 offset = (qint64(seconds) - qint64(m_firstRow) * SecondsPerRow) * m_rowHeight / SecondsPerRow;
    m_scrollBar->setValue(int(std::clamp<qint64>(offset, 0, m_scrollBar->maximum())));
}

// Draws every visible row into the target, stretched to fit, without scrolling or selection.
void DayPlanner::render(QPainter* painter, const QRect& target)
{
    painter->save();
    painter->setClipRect(target);
    paintPlanner(*painter, renderGeometry(target));
    painter->restore();
}

// Measured on the target device so a printer's resolution gives the row its real height, plus 10
// pixels for the frame and margins.
int DayPlanner::printRowHeight(const QPaintDevice* device)
{
    // A line of the caption in the standard look (bold 8 point) with the band above it and the
    // item's frame and margins around it.
    QFont caption;
    caption.setPointSize(8);
    caption.setBold(true);
    return QFontMetrics(caption, device).height() + 10;
}

// At least one row per page even when the target leaves no room below the header.
int DayPlanner::rowsPerPrintPage(QPainter* painter, const QRect& target) const
{
    const int available = target.height() - headerHeight();
    return std::max(1, available / printRowHeight(painter->device()));
}

// Rounds up: 24 rows at 10 per page give 3 pages.
int DayPlanner::printPageCount(QPainter* painter, const QRect& target) const
{
    const int rows = m_lastRow - m_firstRow;
    const int perPage = rowsPerPrintPage(painter, target);
    return (rows + perPage - 1) / perPage;
}

// Each page takes the next perPage rows, with the row height set as for a full page, so the last
// page may be partly empty: rows 14 to 38 at 10 per page put rows 34 to 37 on page 2. A page past
// the end is clamped to show the last row.
void DayPlanner::renderPrintPage(QPainter* painter, const QRect& target, int page)
{
    const int perPage = std::min(rowsPerPrintPage(painter, target), m_lastRow - m_firstRow);
    Geometry g = renderGeometry(target);
    g.firstRow = std::min(m_firstRow + page * perPage, m_lastRow - 1);
    g.lastRow = std::min(m_lastRow, g.firstRow + perPage);
    g.rowHeight = std::max(1, (target.height() - g.header) / perPage);
    // The hours in the side bar are drawn in points: room for them on the paper's resolution.
    QFont hours;
    hours.setPointSize(8);
    g.sidebar = std::max(g.sidebar, QFontMetrics(hours, painter->device()).horizontalAdvance(QStringLiteral("23:00")) + 6);
    painter->save();
    painter->setClipRect(target);
    paintPlanner(*painter, g);
    painter->restore();
}

// The layout collapsed for the widget as it is sized now.
const DayLayout& DayPlanner::layout() const
{
    return layoutFor(widgetGeometry().maxColumns);
}

// Keeps one collapsed layout cached by column count. baseLayout must run first, because a rebuild
// sets m_collapsedColumns to -1 and so forces a new collapse; a call with another count overwrites
// the layout that earlier references point to.
const DayLayout& DayPlanner::layoutFor(int maxColumns) const
{
    const DayLayout& base = baseLayout();
    if (maxColumns != m_collapsedColumns) {
        collapseColumns(base, maxColumns, m_collapsed);
        m_collapsedColumns = maxColumns;
    }
    return m_collapsed;
}

// Rebuilds only when marked dirty, reusing the input's buffers; items are copied in the order of
// m_items.
const DayLayout& DayPlanner::baseLayout() const
{
    if (m_layoutDirty) {
        DayLayoutInput& input = m_layoutInput;
        input.firstDay = m_firstDay;
        input.positions = m_positions;
        input.firstVisibleRow = m_firstRow;
        input.lastVisibleRow = m_lastRow;
        input.items.clear();
        for (const PlannerItem& item : m_items)
            input.items.push_back({item.from, item.to});
        layoutDays(input, m_layout);
        m_layoutDirty = false;
        m_collapsedColumns = -1;
    }
    return m_layout;
}

// updateScrollBar calls headerHeight, which calls baseLayout, so the layout is in fact rebuilt
// here rather than at the next paint.
void DayPlanner::relayout()
{
    m_layoutDirty = true;
    updateScrollBar();
    update();
}

// The shown scroll bar takes its width from the area. The column count that fits comes from a
// column's width less the free strip: width 800, sidebar 50 and 7 positions give 750 / 7 - 6 = 101
// pixels, which at a minimum item width of 20 hold 5 columns.
DayPlanner::Geometry DayPlanner::widgetGeometry() const
{
    Geometry g;
    g.area = rect();
    if (!m_scrollBar->isHidden())
        g.area.setWidth(width() - m_scrollBar->width());
    g.sidebar = m_sidebarWidth;
    g.header = headerHeight();
    g.textHeight = m_headerTextHeight;
    g.itemHeight = m_headerItemHeight;
    g.rowHeight = m_rowHeight;
    g.yOffset = !m_scrollBar->isHidden() ? m_scrollBar->value() : 0;
    g.positions = m_positions;
    g.firstRow = m_firstRow;
    g.lastRow = m_lastRow;
    const int columnWidth = (g.area.width() - g.sidebar) / std::max(1, g.positions) - kFreeStrip;
    g.maxColumns = std::max(1, columnWidth / m_minimumItemWidth);
    return g;
}

// Starts from the widget's values, then fits all visible rows into the target without scrolling;
// printing leaves out the selection and recomputes the column count for the target's width.
DayPlanner::Geometry DayPlanner::renderGeometry(const QRect& target) const
{
    Geometry g = widgetGeometry();
    g.area = target;
    g.yOffset = 0;
    g.printing = true;
    const int rows = m_lastRow - m_firstRow;
    g.rowHeight = std::max(1, (target.height() - g.header) / rows);
    const int columnWidth = (g.area.width() - g.sidebar) / std::max(1, g.positions) - kFreeStrip;
    g.maxColumns = std::max(1, columnWidth / m_minimumItemWidth);
    return g;
}

// The range is how far the rows exceed the height below the header; the bar is placed below the
// header and shown only when that is more than zero, and showing it narrows the area
// widgetGeometry uses.
void DayPlanner::updateScrollBar()
{
    const int content = (m_lastRow - m_firstRow) * m_rowHeight;
    const int view = height() - headerHeight();
    const int maximum = std::max(0, content - view);
    m_scrollBar->setRange(0, maximum);
    m_scrollBar->setPageStep(std::max(1, view));
    const int barWidth = m_scrollBar->sizeHint().width();
    m_scrollBar->setGeometry(width() - barWidth, headerHeight(), barWidth, std::max(0, view));
    m_scrollBar->setVisible(maximum > 0);
}

// Corners are inclusive, so the rectangle ends one pixel before the next column and row.
QRect DayPlanner::cellRect(int position, int row) const
{
    const Geometry g = widgetGeometry();
    return QRect(QPoint(g.columnLeft(position), g.rowTop(row)),
                 QPoint(g.columnLeft(position + 1) - 1, g.rowTop(row + 1) - 1));
}

// Splits a column, less the free strip on its right and one pixel on its left, into equal
// sub-columns: left 50 and width 107 give 101 usable pixels, and column 1 of 3 spans x 84 to 117.
// Rows are inset by one pixel above and below.
QRect DayPlanner::slotRect(int position, int beginRow, int endRow, int column, int columns, const Geometry& g) const
{
    const int left = g.columnLeft(position);
    const int width = g.columnLeft(position + 1) - left;
    const int usable = std::max(1, width - kFreeStrip);
    const int x0 = left + 1 + usable * column / columns;
    const int x1 = left + 1 + usable * (column + 1) / columns;
    return QRect(QPoint(x0, g.rowTop(beginRow) + 1), QPoint(x1 - 1, g.rowTop(endRow) - 1));
}

QRect DayPlanner::pieceRect(const DayLayout::Piece& piece, const Geometry& g) const
{
    return slotRect(piece.position, piece.beginRow, piece.endRow, piece.column, piece.columns, g);
}

QList<QRect> DayPlanner::overflowRects() const
{
    const Geometry g = widgetGeometry();
    QList<QRect> rects;
    for (const auto& mark : layoutFor(g.maxColumns).overflows)
        rects.append(slotRect(mark.position, mark.beginRow, mark.endRow, mark.column, mark.columns, g));
    return rects;
}

// Lanes are stacked under the caption text; a bar spans from its first to its last position, inset
// by a pixel on each side.
QRect DayPlanner::headerBarRect(const DayLayout::HeaderBar& bar, const Geometry& g) const
{
    const int top = g.area.top() + g.textHeight + bar.lane * g.itemHeight;
    return QRect(QPoint(g.columnLeft(bar.firstPosition) + 1, top + 1),
                 QPoint(g.columnLeft(bar.lastPosition + 1) - 2, top + g.itemHeight - 1));
}

// Header bars come from the widget's layout, pieces from the collapsed one; hidden pieces, which
// are counted in a +n mark, give no rectangle.
QList<QRect> DayPlanner::itemRects(int index) const
{
    const Geometry g = widgetGeometry();
    QList<QRect> rects;
    for (const auto& bar : layout().headerBars)
        if (bar.item == index)
            rects.append(headerBarRect(bar, g));
    for (const auto& piece : layoutFor(g.maxColumns).pieces)
        if (piece.item == index && !piece.hidden)
            rects.append(pieceRect(piece, g));
    return rects;
}

// Checks proceed outward in: outside the area, the sidebar, then a column, then header or rows. A
// hit returned before a column is found keeps the Hit's default position.
DayPlanner::Hit DayPlanner::hitTest(const QPoint& point) const
{
    const Geometry g = widgetGeometry();
    Hit hit;
    if (!g.area.contains(point))
        return hit;
    if (point.x() < g.area.left() + g.sidebar) {
        hit.kind = HitKind::Sidebar;
        return hit;
    }
    for (int p = 0; p < g.positions; ++p)
        if (point.x() >= g.columnLeft(p) && point.x() < g.columnLeft(p + 1))
            hit.position = p;
    if (hit.position < 0)
        return hit;
    if (point.y() < g.area.top() + g.header) {
        hit.kind = HitKind::HeaderEmpty;
        for (const auto& bar : layout().headerBars)
            if (headerBarRect(bar, g).contains(point)) {
                hit.kind = HitKind::HeaderItem;
                hit.item = bar.item;
            }
        return hit;
    }
    // Row from the distance below the first visible row's top, which the scroll offset already
    // moves; rows outside the visible range leave the kind unset.
    const int row = g.firstRow + (point.y() - g.rowTop(g.firstRow)) / g.rowHeight;
    if (row < g.firstRow || row >= g.lastRow)
        return hit;
    hit.row = row;
    hit.kind = HitKind::Cell;
    // Pieces are painted in layout order, so the last one under the point is the one on top.
    const DayLayout& lay = layoutFor(g.maxColumns);
    for (const auto& piece : lay.pieces)
        if (!piece.hidden && pieceRect(piece, g).contains(point)) {
            hit.kind = HitKind::Item;
            hit.item = piece.item;
        }
    // Marks are checked after the pieces, so a mark over a piece wins, and its hit names no item.
    for (size_t i = 0; i < lay.overflows.size(); ++i) {
        const auto& mark = lay.overflows[i];
        if (slotRect(mark.position, mark.beginRow, mark.endRow, mark.column, mark.columns, g).contains(point)) {
            hit.kind = HitKind::Overflow;
            hit.item = -1;
            hit.overflow = int(i);
        }
    }
    return hit;
}

// Paints the rows first, clipped to the body so scrolled rows never cover the header, then the
// pieces and +n marks, then the header last.
void DayPlanner::paintPlanner(QPainter& painter, const Geometry& g) const
{
    const DayLayout& lay = layoutFor(g.maxColumns);
    painter.fillRect(g.area, Qt::white);
    QFont font = painter.font();
    font.setPointSize(8);
    font.setBold(false);
    painter.setFont(font);

    // Rows: cell colours, the selection, grid lines and the time side bar.
    painter.save();
    painter.setClipRect(g.body(), Qt::IntersectClip);
    for (int p = 0; p < g.positions; ++p) {
        const int x0 = g.columnLeft(p);
        const int x1 = g.columnLeft(p + 1);
        for (int row = g.firstRow; row < g.lastRow; ++row) {
            const QRect cell(QPoint(x0, g.rowTop(row)), QPoint(x1 - 1, g.rowTop(row + 1) - 1));
            painter.fillRect(cell, m_cells[size_t(p * RowsPerDay + row)]);
            // The selection is left out when printing.
            if (!g.printing && p == m_selection.position && row >= m_selection.beginRow() && row < m_selection.endRow())
                painter.fillRect(cell, kSelectionColor);
        }
    }
    // Even rows get a full-width hour line and a label of row / 2 hours spanning two rows in the
    // sidebar; odd rows get a lighter line that starts after the sidebar.
    for (int row = g.firstRow; row <= g.lastRow; ++row) {
        const int y = g.rowTop(row);
        painter.setPen(row % 2 == 0 ? kHourLineColor : kLineColor);
        painter.drawLine(g.area.left() + (row % 2 == 0 ? 0 : g.sidebar), y, g.area.right(), y);
        if (row % 2 == 0 && row < g.lastRow && g.sidebar > 0) {
            painter.setPen(Qt::black);
            const QRect label(g.area.left(), y + 1, g.sidebar - 3, g.rowHeight * 2 - 2);
            painter.drawText(label, Qt::AlignRight | Qt::AlignTop, QStringLiteral("%1:00").arg(row / 2));
        }
    }
    painter.setPen(kHourLineColor);
    for (int p = 0; p <= g.positions; ++p) {
        const int x = std::min(g.columnLeft(p), g.area.right());
        painter.drawLine(x, g.body().top(), x, g.body().bottom());
    }
    // Pieces and marks are clipped to the columns, so none reaches into the sidebar.
    painter.setClipRect(QRect(QPoint(g.area.left() + g.sidebar, g.body().top()), g.body().bottomRight()),
                        Qt::IntersectClip);
    // Only what lies in the rows drawn (a printed page holds some of them).
    for (const auto& piece : lay.pieces) {
        if (piece.hidden || piece.endRow <= g.firstRow || piece.beginRow >= g.lastRow)
            continue;
        ItemDrawContext context;
        context.rect = pieceRect(piece, g);
        context.place = ItemPlace::Rows;
        // The item is told the colour of the cell where its piece begins.
        context.plannerColor = m_cells[size_t(piece.position * RowsPerDay + piece.beginRow)];
        context.selected = !g.printing && piece.item == m_selectedItem;
        context.continuesBefore = piece.startsBefore;
        context.continuesAfter = piece.endsAfter;
        drawItem(painter, piece.item, context);
    }
    // The +n marks of collapsed items.
    QFont bold = font;
    bold.setBold(true);
    painter.setFont(bold);
    for (const auto& mark : lay.overflows) {
        if (mark.endRow <= g.firstRow || mark.beginRow >= g.lastRow)
            continue;
        const QRect rect = slotRect(mark.position, mark.beginRow, mark.endRow, mark.column, mark.columns, g);
        painter.fillRect(rect, kOverflowFill);
        painter.setPen(kOverflowColor);
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        painter.drawText(rect.adjusted(1, 1, -1, -1), Qt::AlignHCenter | Qt::AlignTop,
                         QStringLiteral("+%1").arg(mark.items.size()));
    }
    painter.setFont(font);
    painter.restore();

    // Header: captions, then the whole-day items in their lanes.
    if (g.header > 0) {
        const QRect header(g.area.left(), g.area.top(), g.area.width(), g.header);
        painter.save();
        painter.setClipRect(header, Qt::IntersectClip);
        painter.fillRect(header, kHeaderColor);
        for (int p = 0; p < g.positions; ++p) {
            const QRect column(QPoint(g.columnLeft(p), header.top()), QPoint(g.columnLeft(p + 1) - 1, header.bottom()));
            // A position's header is highlighted when the selection covers its whole day, which a
            // header click selects.
            if (!g.printing && p == m_selection.position && m_selection.beginRow() == 0
                && m_selection.endRow() == RowsPerDay)
                painter.fillRect(column, kSelectionColor);
            if (g.textHeight > 0) {
                painter.setPen(Qt::black);
                painter.drawText(QRect(column.left(), header.top(), column.width(), g.textHeight),
                                 Qt::AlignCenter, positionCaption(p));
            }
            painter.setPen(kHourLineColor);
            painter.drawLine(column.left(), header.top(), column.left(), header.bottom());
        }
        for (const auto& bar : lay.headerBars) {
            ItemDrawContext context;
            context.rect = headerBarRect(bar, g);
            context.place = ItemPlace::Header;
            context.plannerColor = kHeaderColor;
            context.selected = !g.printing && bar.item == m_selectedItem;
            drawItem(painter, bar.item, context);
        }
        painter.setPen(kHourLineColor);
        painter.drawLine(header.left(), header.bottom(), header.right(), header.bottom());
        painter.restore();
    }
}

void DayPlanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintPlanner(painter, widgetGeometry());
    paintFocusFrame(painter);
}

// Only the scroll range and bar depend on the size; the column count is recomputed when painting.
void DayPlanner::resizeEvent(QResizeEvent*)
{
    updateScrollBar();
}

void DayPlanner::changeSelection(const RowSelection& selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    update();
    emit selectionChanged();
}

// Scrolls by the least amount that shows the row: with rowHeight 20, a view of 200 and the bar at
// 0, row firstRow + 12 (top 240) moves the bar to 60.
void DayPlanner::ensureRowVisible(int row)
{
    if (m_scrollBar->isHidden())
        return;
    const int top = (row - m_firstRow) * m_rowHeight;
    const int view = height() - headerHeight();
    if (top < m_scrollBar->value())
        m_scrollBar->setValue(top);
    else if (top + m_rowHeight > m_scrollBar->value() + view)
        m_scrollBar->setValue(top + m_rowHeight - view);
}

// Only left and right buttons on a column act; a left click on a +n mark offers its hidden items
// where the mouse is.
void DayPlanner::mousePressEvent(QMouseEvent* event)
{
    const Hit hit = hitTest(event->position().toPoint());
    if (hit.position < 0 || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton))
        return;
    if (hit.kind == HitKind::Overflow) {
        if (event->button() == Qt::LeftButton)
            offerHiddenItems(hiddenItemsAt(event->position().toPoint()),
                             event->globalPosition().toPoint());
        return;
    }
    if (hit.kind == HitKind::HeaderEmpty || hit.kind == HitKind::HeaderItem) {
        // A click on the header takes the whole day of that position.
        m_selectedItem = hit.item;
        changeSelection(RowSelection::rows(hit.position, 0, RowsPerDay));
    } else if (hit.kind == HitKind::Cell || hit.kind == HitKind::Item) {
        m_selectedItem = hit.item;
        RowSelection next = m_selection;
        // Shift extends from the old anchor only within the same position; otherwise anchor and
        // cursor both start at the clicked row.
        const bool extend = (event->modifiers() & Qt::ShiftModifier) && next.position == hit.position;
        next.position = hit.position;
        next.cursorRow = hit.row;
        if (!extend)
            next.anchorRow = hit.row;
        // A right click inside the selection keeps it, so its menu acts on what was chosen.
        const bool insideSelection = hit.position == m_selection.position && hit.row >= m_selection.beginRow()
                                     && hit.row < m_selection.endRow();
        if (event->button() == Qt::LeftButton || !insideSelection)
            changeSelection(next);
        // Only a left press on the rows starts dragging the cursor row in mouseMoveEvent.
        m_dragging = event->button() == Qt::LeftButton;
    }
    update();
    if (event->button() == Qt::LeftButton)
        emit positionClicked(hit.position);
}

// Hover follows every move; while dragging, the cursor row is clamped to the visible rows and
// scrolled into view.
void DayPlanner::mouseMoveEvent(QMouseEvent* event)
{
    const Hit hit = hitTest(event->position().toPoint());
    setHovered(hit.item);
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        const Geometry g = widgetGeometry();
        int row = g.firstRow + (int(event->position().y()) - g.rowTop(g.firstRow)) / g.rowHeight;
        row = std::clamp(row, m_firstRow, m_lastRow - 1);
        RowSelection next = m_selection;
        next.cursorRow = row;
        changeSelection(next);
        ensureRowVisible(row);
    }
}

// A double click first makes the selection cover what was hit, so the signals below act on it; a
// hit on an item asks to open it, an empty cell or header asks to insert.
void DayPlanner::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Hit hit = hitTest(event->position().toPoint());
    if (hit.kind == HitKind::Overflow)
        return; // the press before offered the items
    if (hit.position >= 0 && hit.kind != HitKind::None && hit.kind != HitKind::Sidebar) {
        // The click before normally chose this already; make sure the request acts on what was hit.
        m_selectedItem = hit.item;
        const bool header = hit.kind == HitKind::HeaderEmpty || hit.kind == HitKind::HeaderItem;
        const bool inside = hit.position == m_selection.position
                            && (header ? m_selection.beginRow() == 0 && m_selection.endRow() == RowsPerDay
                                       : hit.row >= m_selection.beginRow() && hit.row < m_selection.endRow());
        if (!inside)
            changeSelection(header ? RowSelection::rows(hit.position, 0, RowsPerDay)
                                   : RowSelection::rows(hit.position, hit.row, hit.row + 1));
        update();
    }
    if (hit.item >= 0)
        emit itemDoubleClicked(hit.item);
    else if (hit.kind == HitKind::Cell || hit.kind == HitKind::HeaderEmpty)
        emit insertRequested();
}

// Request keys are handled first. Up and down move the cursor row within the visible rows, left
// and right the position; any move away drops the selected item.
void DayPlanner::keyPressEvent(QKeyEvent* event)
{
    if (handleRequestKey(event))
        return;
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    RowSelection next = m_selection;
    switch (event->key()) {
    case Qt::Key_Up:
        next = m_selection.moved(-1, extend, m_firstRow, m_lastRow);
        break;
    case Qt::Key_Down:
        next = m_selection.moved(1, extend, m_firstRow, m_lastRow);
        break;
    case Qt::Key_Left:
        next.position = std::max(0, next.position - 1);
        break;
    case Qt::Key_Right:
        next.position = std::min(m_positions - 1, next.position + 1);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    if (next.position != m_selection.position || next.cursorRow != m_selection.cursorRow)
        m_selectedItem = -1;
    changeSelection(next);
    ensureRowVisible(next.cursorRow);
}

// One wheel notch of 120 scrolls one row. Without a scroll bar the event is ignored so a parent
// can scroll.
void DayPlanner::wheelEvent(QWheelEvent* event)
{
    if (m_scrollBar->isHidden()) {
        event->ignore();
        return;
    }
    m_scrollBar->setValue(m_scrollBar->value() - event->angleDelta().y() * m_rowHeight / 120);
}

// A +n mark gives -1, as its hit names no item.
int DayPlanner::itemAt(const QPoint& point) const
{
    return hitTest(point).item;
}

// The mark index from hitTest refers to the layout collapsed for the widget's geometry, the same
// one layout() returns.
QList<int> DayPlanner::hiddenItemsAt(const QPoint& point) const
{
    const Hit hit = hitTest(point);
    if (hit.kind != HitKind::Overflow)
        return {};
    const std::vector<int>& items = layout().overflows[size_t(hit.overflow)].items;
    return QList<int>(items.begin(), items.end());
}

} // namespace beacon::planner
