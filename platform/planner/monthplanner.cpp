/*
 * Draws and drives the month grid view. Geometry is computed fresh from a rectangle each time it
 * is needed: the widget's rect, or a print target. The bar layout from layoutMonth is cached and
 * rebuilt only when the bar limit or the grid's first day differs from the cached one. Painting,
 * hit testing and item rects all take geometryFor, then layoutFor with that geometry's limit, so
 * they agree on where bars lie. Mouse and key handlers change the day selection through
 * changeSelection. relayout only invalidates the cache and repaints.
 */
#include "monthplanner.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <limits>

namespace beacon::planner {

namespace {

const QColor kHeaderColor(236, 236, 236);
const QColor kOtherMonthColor(246, 246, 246);
const QColor kLineColor(170, 170, 170);
const QColor kSelectionColor(51, 153, 255, 90);
const QColor kOverflowColor(170, 0, 0);

} // namespace

int MonthPlanner::Geometry::columnLeft(int column) const
{
    // The width right of the week column is split into seven with integer division, so column 7
    // gives the right edge plus one. Example: left 0, width 730, weekColumn 30: column 1 starts at
    // 30 + 700 * 1 / 7 = 130, and column 7 gives 730.
    return area.left() + weekColumn + (area.width() - weekColumn) * column / 7;
}

int MonthPlanner::Geometry::weekTop(int week) const
{
    // Same integer split for the weeks between gridTop and the bottom edge plus one. Week heights
    // therefore differ by at most one pixel, and week MonthWeeks gives the bottom edge plus one.
    return gridTop() + (area.bottom() + 1 - gridTop()) * week / MonthWeeks;
}

QRect MonthPlanner::Geometry::cell(int week, int column) const
{
    // Each corner is taken one pixel before the next column and week start, so neighbouring cells
    // never overlap.
    return QRect(QPoint(columnLeft(column), weekTop(week)), QPoint(columnLeft(column + 1) - 1, weekTop(week + 1) - 1));
}

MonthPlanner::MonthPlanner(QWidget* parent)
    : PlannerView(parent)
{
    // Starts on the current month with today as both anchor and cursor.
    const QDate today = QDate::currentDate();
    m_year = today.year();
    m_month = today.month();
    m_selection.anchorDay = m_selection.cursorDay = dayOfDate(today);
}

void MonthPlanner::setYearMonth(int year, int month)
{
    // An invalid month is ignored silently, with no signal.
    if (month < 1 || month > 12 || !QDate(year, month, 1).isValid())
        return;
    // The same month returns early: no relayout and no monthChanged.
    if (year == m_year && month == m_month)
        return;
    m_year = year;
    m_month = month;
    const qint64 first = firstShownDay();
    // The selection is kept only if both its ends lie on the new grid, which includes days of the
    // neighbouring months. Otherwise it becomes the first of the month, and the item selection is
    // cleared.
    if (m_selection.firstDay() < first || m_selection.lastDay() > first + MonthCells - 1) {
        const qint64 day = dayOfDate(QDate(year, month, 1));
        m_selection = {day, day};
        m_selectedItem = -1;
        emit selectionChanged();
    }
    relayout();
    emit monthChanged(m_year, m_month);
}

void MonthPlanner::setDate(const QDate& date)
{
    if (!date.isValid())
        return;
    // This may already reset the selection to the first of the month; changeSelection then moves
    // it to the date, so selectionChanged can fire twice.
    setYearMonth(date.year(), date.month());
    const qint64 day = dayOfDate(date);
    changeSelection({day, day});
}

void MonthPlanner::showPreviousMonth()
{
    // Months are counted as year * 12 plus the zero-based month. Example: January 2024 gives
    // 24287, so 24287 / 12 = 2023 and 24287 % 12 + 1 = 12, which is December 2023.
    const int index = m_year * 12 + (m_month - 1) - 1;
    setYearMonth(index / 12, index % 12 + 1);
}

void MonthPlanner::showNextMonth()
{
    const int index = m_year * 12 + (m_month - 1) + 1;
    setYearMonth(index / 12, index % 12 + 1);
}

void MonthPlanner::setWeekCaption(const QString& caption)
{
    m_weekCaption = caption;
    update();
}

void MonthPlanner::setMaxItemsPerDay(int count)
{
    m_maxItemsPerDay = count;
    relayout();
}

void MonthPlanner::setItemHeight(int pixels)
{
    // Heights below 8 pixels are raised to 8, which also keeps the division in geometryFor away
    // from zero.
    m_itemHeight = std::max(8, pixels);
    relayout();
}

void MonthPlanner::setSelection(const DaySelection& selection)
{
    const qint64 first = firstShownDay();
    DaySelection clamped;
    // Each end is clamped on its own, so a selection reaching past the grid is cut at the grid's
    // first or last day.
    clamped.anchorDay = std::clamp(selection.anchorDay, first, first + MonthCells - 1);
    clamped.cursorDay = std::clamp(selection.cursorDay, first, first + MonthCells - 1);
    changeSelection(clamped);
}

void MonthPlanner::render(QPainter* painter, const QRect& target)
{
    // Save and restore keep the caller's clip and pen unchanged.
    painter->save();
    painter->setClipRect(target);
    Geometry g = geometryFor(target);
    // The printing flag hides the arrows, the day selection and the item highlight.
    g.printing = true;
    paintMonth(*painter, g);
    painter->restore();
}

MonthPlanner::Geometry MonthPlanner::geometryFor(const QRect& area) const
{
    Geometry g;
    g.area = area;
    int smallest = std::numeric_limits<int>::max();
    for (int week = 0; week < MonthWeeks; ++week)
        smallest = std::min(smallest, g.weekTop(week + 1) - g.weekTop(week));
    // This is the space below the day number strip, less a 2-pixel margin, and never negative.
    const int available = std::max(0, smallest - g.dayNumber - 2);
    g.barHeight = m_itemHeight;
    // A set limit that does not fit at the normal height squeezes the bars before it drops any.
    if (m_maxItemsPerDay > 0 && m_maxItemsPerDay * g.barHeight > available)
        g.barHeight = std::max(10, available / m_maxItemsPerDay);
    // Example: available 70 and height 16 with no limit give 4 lanes. With a limit of 5, 80 > 70
    // squeezes the bars to 14, giving 5 lanes. The floor of 10 can still cut lanes: available 40
    // and limit 5 give height 10 and 4 lanes.
    g.limit = available / g.barHeight;
    if (m_maxItemsPerDay > 0)
        g.limit = std::min(g.limit, m_maxItemsPerDay);
    return g;
}

const MonthLayout& MonthPlanner::layoutFor(int limit) const
{
    // Rebuilt when the limit differs or the grid's first day has moved, as it does after a month
    // change.
    if (limit != m_layoutLimit || m_layout.firstShownDay != firstShownDay()) {
        std::vector<TimeSpan> spans;
        spans.reserve(size_t(m_items.size()));
        // Only each item's from and to reach the layout, in m_items order.
        for (const PlannerItem& item : m_items)
            spans.push_back({item.from, item.to});
        m_layout = layoutMonth(m_year, m_month, spans, limit);
        m_layoutLimit = limit;
    }
    return m_layout;
}

MonthLayout MonthPlanner::currentLayout() const
{
    // This returns a copy and also refills the cache for the widget's current size.
    return layoutFor(geometryFor(rect()).limit);
}

void MonthPlanner::relayout()
{
    // A computed limit is never negative, so -2 forces the next layoutFor to rebuild.
    m_layoutLimit = -2;
    update();
}

QRect MonthPlanner::barRect(const MonthBar& bar, const Geometry& g) const
{
    // Bars stack lane by lane under the day number strip. Example: week top 100, lane 2, height 16
    // give top 147, and the bar spans 148 to 162.
    const int top = g.weekTop(bar.week) + g.dayNumber + bar.lane * g.barHeight;
    // A bar continuing from the previous week starts flush on the line; otherwise it is inset 2
    // pixels. Its right end works the same way with 1 or 3 pixels.
    const int left = g.columnLeft(bar.firstColumn) + (bar.continuesBefore ? 0 : 2);
    const int right = g.columnLeft(bar.lastColumn + 1) - (bar.continuesAfter ? 1 : 3);
    return QRect(QPoint(left, top + 1), QPoint(right, top + g.barHeight - 1));
}

QRect MonthPlanner::dayRect(const QDate& date) const
{
    const qint64 index = dayOfDate(date) - firstShownDay();
    // A date off the grid gives a null rect.
    if (index < 0 || index >= MonthCells)
        return QRect();
    // Example: index 9 gives week 1, column 2.
    return geometryFor(rect()).cell(int(index / 7), int(index % 7));
}

QList<QRect> MonthPlanner::itemRects(int index) const
{
    const Geometry g = geometryFor(rect());
    QList<QRect> rects;
    // An item split over several weeks gives one rect per bar; an item without a bar gives an
    // empty list.
    for (const MonthBar& bar : layoutFor(g.limit).bars)
        if (bar.item == index)
            rects.append(barRect(bar, g));
    return rects;
}

QRect MonthPlanner::previousArrowRect() const
{
    const Geometry g = geometryFor(rect());
    return QRect(g.area.left(), g.area.top(), g.title, g.title);
}

QRect MonthPlanner::nextArrowRect() const
{
    const Geometry g = geometryFor(rect());
    return QRect(g.area.right() + 1 - g.title, g.area.top(), g.title, g.title);
}

MonthPlanner::Hit MonthPlanner::hitTest(const QPoint& point) const
{
    const Geometry g = geometryFor(rect());
    Hit hit;
    // The arrows are tested first because they lie in the title strip, which the grid test below
    // rejects.
    if (previousArrowRect().contains(point)) {
        hit.kind = HitKind::Previous;
        return hit;
    }
    if (nextArrowRect().contains(point)) {
        hit.kind = HitKind::Next;
        return hit;
    }
    // Title, day names, the week column and points outside give a None hit.
    if (point.y() < g.gridTop() || point.x() < g.columnLeft(0) || !g.area.contains(point))
        return hit;
    int week = MonthWeeks - 1;
    // Scans up from the last week to the first whose top is at or above the point.
    while (week > 0 && point.y() < g.weekTop(week))
        --week;
    int column = 6;
    while (column > 0 && point.x() < g.columnLeft(column))
        --column;
    hit.kind = HitKind::Cell;
    hit.day = firstShownDay() + week * 7 + column;
    // There is no break, so where bar rects overlap, the last bar in layout order wins. An item
    // hit keeps the day of the cell underneath.
    for (const MonthBar& bar : layoutFor(g.limit).bars)
        if (barRect(bar, g).contains(point)) {
            hit.kind = HitKind::Item;
            hit.item = bar.item;
        }
    return hit;
}

void MonthPlanner::paintMonth(QPainter& painter, const Geometry& g) const
{
    // A print target of another size swaps the cache to its own limit; the widget's next paint
    // rebuilds it.
    const MonthLayout& lay = layoutFor(g.limit);
    painter.fillRect(g.area, Qt::white);
    QFont font = painter.font();
    font.setPointSize(8);
    font.setBold(false);
    painter.setFont(font);

    // Title with the arrows of the view's own navigation.
    const QRect title(g.area.left(), g.area.top(), g.area.width(), g.title);
    painter.fillRect(title, kHeaderColor);
    painter.setPen(Qt::black);
    QFont bold = font;
    bold.setBold(true);
    bold.setPointSize(10);
    painter.setFont(bold);
    painter.drawText(title, Qt::AlignCenter, romanMonthCaption(m_year, m_month));
    // The arrows are squares of title height at both ends, the same rects that previousArrowRect
    // and nextArrowRect return.
    if (!g.printing) {
        painter.drawText(QRect(title.left(), title.top(), g.title, g.title), Qt::AlignCenter, QStringLiteral("◀"));
        painter.drawText(QRect(title.right() + 1 - g.title, title.top(), g.title, g.title), Qt::AlignCenter,
                         QStringLiteral("▶"));
    }
    painter.setFont(font);

    // Day names and the week column caption.
    const int namesTop = g.area.top() + g.title;
    painter.fillRect(QRect(g.area.left(), namesTop, g.area.width(), g.dayNames), kHeaderColor);
    painter.drawText(QRect(g.area.left(), namesTop, g.weekColumn, g.dayNames), Qt::AlignCenter, m_weekCaption);
    for (int column = 0; column < 7; ++column)
        painter.drawText(QRect(g.columnLeft(column), namesTop, g.columnLeft(column + 1) - g.columnLeft(column), g.dayNames),
                         Qt::AlignCenter, m_dayNames.value(column));

    // Days: background, selection, week numbers, day numbers and +n marks.
    const QRect grid(QPoint(g.area.left(), g.gridTop()), g.area.bottomRight());
    painter.save();
    // Clipped to the grid so day text and bars never spill into the header.
    painter.setClipRect(grid, Qt::IntersectClip);
    for (int week = 0; week < MonthWeeks; ++week) {
        const QRect weekCell(QPoint(g.area.left(), g.weekTop(week)), QPoint(g.columnLeft(0) - 1, g.weekTop(week + 1) - 1));
        painter.fillRect(weekCell, kHeaderColor);
        painter.setPen(Qt::black);
        painter.drawText(weekCell, Qt::AlignCenter, QString::number(lay.weekNumbers[size_t(week)]));
        for (int column = 0; column < 7; ++column) {
            const qint64 day = lay.firstShownDay + week * 7 + column;
            const QDate date = dateOfDay(day);
            const QRect cell = g.cell(week, column);
            // Days of the neighbouring months get a grey background and grey numbers.
            painter.fillRect(cell, date.month() == m_month ? QColor(Qt::white) : kOtherMonthColor);
            // The translucent selection is laid over the background before the text.
            if (!g.printing && day >= m_selection.firstDay() && day <= m_selection.lastDay())
                painter.fillRect(cell, kSelectionColor);
            painter.setPen(date.month() == m_month ? QColor(Qt::black) : QColor(150, 150, 150));
            painter.drawText(cell.adjusted(2, 1, -3, 0), Qt::AlignRight | Qt::AlignTop, QString::number(date.day()));
            // Hidden counts are indexed by cell, week * 7 + column. The +n mark sits top left in
            // bold, opposite the day number at the top right.
            const int hidden = lay.hiddenItems[size_t(week * 7 + column)];
            if (hidden > 0) {
                painter.setPen(kOverflowColor);
                painter.setFont(bold);
                painter.drawText(cell.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                                 QStringLiteral("+%1").arg(hidden));
                painter.setFont(font);
            }
        }
    }
    painter.setPen(kLineColor);
    for (int week = 0; week <= MonthWeeks; ++week) {
        // The last line would fall at bottom + 1, outside the area, so it is clamped onto the
        // bottom edge; columns are clamped the same way.
        const int y = std::min(g.weekTop(week), g.area.bottom());
        painter.drawLine(g.area.left(), y, g.area.right(), y);
    }
    for (int column = 0; column <= 7; ++column) {
        const int x = std::min(g.columnLeft(column), g.area.right());
        painter.drawLine(x, grid.top(), x, grid.bottom());
    }

    // Bars on top.
    for (const MonthBar& bar : lay.bars) {
        ItemDrawContext context;
        context.rect = barRect(bar, g);
        context.place = ItemPlace::MonthBar;
        context.selected = !g.printing && bar.item == m_selectedItem;
        context.continuesBefore = bar.continuesBefore;
        context.continuesAfter = bar.continuesAfter;
        // Bars are drawn last, after the grid lines, with continuation flags so split bars can
        // show open ends.
        drawItem(painter, bar.item, context);
    }
    painter.restore();
}

void MonthPlanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintMonth(painter, geometryFor(rect()));
    paintFocusFrame(painter);
}

void MonthPlanner::changeSelection(const DaySelection& selection)
{
    // An equal selection neither repaints nor emits a signal.
    if (selection == m_selection)
        return;
    m_selection = selection;
    update();
    emit selectionChanged();
}

void MonthPlanner::mousePressEvent(QMouseEvent* event)
{
    const Hit hit = hitTest(event->position().toPoint());
    if (event->button() == Qt::LeftButton && hit.kind == HitKind::Previous) {
        showPreviousMonth();
        return;
    }
    if (event->button() == Qt::LeftButton && hit.kind == HitKind::Next) {
        showNextMonth();
        return;
    }
    // Header and week column hits leave the item selection as it was.
    if (hit.kind != HitKind::Cell && hit.kind != HitKind::Item)
        return;
    // A click on an empty cell gives -1, which clears the item selection.
    m_selectedItem = hit.item;
    const bool inside = hit.day >= m_selection.firstDay() && hit.day <= m_selection.lastDay();
    // A non-left click inside the current selection keeps a multi-day range.
    if (event->button() == Qt::LeftButton || !inside) {
        DaySelection next = m_selection;
        next.cursorDay = hit.day;
        // With Shift, the old anchor stays and the range extends to the clicked day.
        if (!(event->modifiers() & Qt::ShiftModifier))
            next.anchorDay = hit.day;
        changeSelection(next);
    }
    // Only a left press starts a drag; mouseMoveEvent also checks that the button is still held.
    m_dragging = event->button() == Qt::LeftButton;
    update();
}

void MonthPlanner::mouseMoveEvent(QMouseEvent* event)
{
    const Hit hit = hitTest(event->position().toPoint());
    setHovered(hit.item);
    // A drag moves only the cursor, so the range grows from the anchor fixed at the press.
    if (m_dragging && (event->buttons() & Qt::LeftButton) && (hit.kind == HitKind::Cell || hit.kind == HitKind::Item)) {
        DaySelection next = m_selection;
        next.cursorDay = hit.day;
        changeSelection(next);
    }
}

void MonthPlanner::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Hit hit = hitTest(event->position().toPoint());
    if (hit.kind == HitKind::Cell || hit.kind == HitKind::Item) {
        // The click before normally chose this already; make sure the request acts on what was hit.
        m_selectedItem = hit.item;
        // The selection moves only if the hit day is outside it, so a range survives a double
        // click inside it.
        if (hit.day < m_selection.firstDay() || hit.day > m_selection.lastDay())
            changeSelection({hit.day, hit.day});
        update();
    }
    if (hit.kind == HitKind::Item)
        emit itemDoubleClicked(hit.item);
    else if (hit.kind == HitKind::Cell)
        emit insertRequested();
    else if (hit.kind == HitKind::Previous || hit.kind == HitKind::Next)
        mousePressEvent(event); // a fast second click on an arrow moves another month
}

void MonthPlanner::keyPressEvent(QKeyEvent* event)
{
    // The base class gets the request keys first.
    if (handleRequestKey(event))
        return;
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    qint64 step = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        step = -1;
        break;
    case Qt::Key_Right:
        step = 1;
        break;
    case Qt::Key_Up:
        step = -7;
        break;
    case Qt::Key_Down:
        step = 7;
        break;
    default:
        // Other keys go on to QWidget unhandled.
        QWidget::keyPressEvent(event);
        return;
    }
    m_selectedItem = -1;
    const qint64 first = firstShownDay();
    // moved gets the grid's first and last days as bounds, so the arrow keys never change the
    // month.
    changeSelection(m_selection.moved(step, extend, first, first + MonthCells - 1));
    update();
}

int MonthPlanner::itemAt(const QPoint& point) const
{
    // Gives -1 when the point is not on a bar.
    return hitTest(point).item;
}

} // namespace beacon::planner
