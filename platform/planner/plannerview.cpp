/*
 * Implements the shared base of the day/week and month views: it holds the item list and the
 * selected and hovered indices, and turns Qt events into the view's signals. setItems and addItem
 * end in the subclass's relayout, so its layout follows m_items; setItems also resets both
 * indices, because they are positions in the old list. Items are painted through drawItem, which
 * clips to the item's rect and uses the hook when one is set. Tooltips and the context menu ask
 * the subclass's itemAt and hiddenItemsAt what lies under the pointer.
 */
#include "plannerview.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QToolTip>

namespace beacon::planner {

PlannerView::PlannerView(QWidget* parent)
    : QWidget(parent)
    , m_dayNames(defaultDayNames())
{
    // StrongFocus lets the keys reach the views and handleRequestKey; mouse tracking delivers
    // moves without a pressed button, which hover needs.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Qt does not clear the background before a paint event, so each view must paint its whole
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlannerView::setDayNames(const QStringList& mondayFirst)
{
    // A list of any other length is ignored and the previous names stay; the repaint happens
    // either way.
    if (mondayFirst.size() == 7)
        m_dayNames = mondayFirst;
    update();
}

void PlannerView::setItems(const QList<PlannerItem>& items)
{
    m_items = items;
    m_selectedItem = -1;
    m_hoveredItem = -1;
    relayout();
}

int PlannerView::addItem(const PlannerItem& item)
{
    m_items.append(item);
    relayout();
    // The new item is the last one, already laid out by relayout.
    return int(m_items.size()) - 1;
}

void PlannerView::clearItems()
{
    setItems({});
}

void PlannerView::setSelectedItem(int index)
{
    // An out-of-range index clears the selection to -1 instead of keeping a stale one.
    m_selectedItem = (index >= 0 && index < m_items.size()) ? index : -1;
    update();
}

void PlannerView::setItemDrawHook(ItemDrawHook hook)
{
    m_drawHook = std::move(hook);
    update();
}

void PlannerView::drawItem(QPainter& painter, int index, const ItemDrawContext& context) const
{
    painter.save();
    // IntersectClip between save and restore keeps the hook inside the rect, and ends every clip,
    // pen or brush change it makes.
    painter.setClipRect(context.rect, Qt::IntersectClip);
    const PlannerItem& item = m_items[index];
    if (m_drawHook)
        m_drawHook(painter, item, context);
    else
        drawItemDefault(painter, item, context);
    painter.restore();
}

void PlannerView::paintFocusFrame(QPainter& painter) const
{
    if (!hasFocus())
        return;
    painter.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void PlannerView::offerHiddenItems(const QList<int>& items, const QPoint& globalPos)
{
    auto* menu = new QMenu(this);
    // Each call builds a new menu, which deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const int index : items) {
        if (index < 0 || index >= m_items.size())
            continue;
        const PlannerItem& item = m_items[index];
        const QString from = dateTimeFromWallTime(item.from).toString(QStringLiteral("H:mm"));
        const QString caption = item.caption.isEmpty() ? QStringLiteral("(bez názvu)") : item.caption;
        QAction* action = menu->addAction(from + QLatin1Char(' ') + caption);
        connect(action, &QAction::triggered, this, [this, index] {
            setSelectedItem(index);
            emit itemDoubleClicked(index);
        });
    }
    menu->popup(globalPos);
}

bool PlannerView::handleRequestKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Insert:
        emit insertRequested();
        return true;
    case Qt::Key_Delete:
        // Delete is consumed even with nothing selected, so it is never passed on.
        if (m_selectedItem >= 0)
            emit deleteRequested(m_selectedItem);
        return true;
    default:
        return false;
    }
}

void PlannerView::setHovered(int index)
{
    // Emitting only on a change keeps moves within one item silent.
    if (index == m_hoveredItem)
        return;
    m_hoveredItem = index;
    emit itemHovered(index);
}

void PlannerView::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}

void PlannerView::contextMenuEvent(QContextMenuEvent* event)
{
    const int item = itemAt(event->pos());
    if (item < 0)
        return;
    m_selectedItem = item;
    update();
    emit itemContextMenu(item, event->globalPos());
}

void PlannerView::leaveEvent(QEvent*)
{
    setHovered(-1);
}

bool PlannerView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int item = itemAt(help->pos());
        // The +n mark is looked up only where no item is hit, so an item wins over a mark.
        const QList<int> hidden = item < 0 ? hiddenItemsAt(help->pos()) : QList<int>();
        if (item >= 0) {
            QToolTip::showText(help->globalPos(), itemToolTip(m_items[item]), this);
        } else if (!hidden.isEmpty()) {
            QList<PlannerItem> listed;
            for (const int index : hidden)
                listed.append(m_items.value(index));
            QToolTip::showText(help->globalPos(), hiddenItemsToolTip(listed), this);
        } else {
            QToolTip::hideText();
        }
        // Every tooltip event is handled here, so QWidget's own tooltip handling never runs.
        return true;
    }
    return QWidget::event(event);
}

} // namespace beacon::planner
