#pragma once
// What the day/week and month views have in common: the read-only items, the selected and the
// hovered item, day names, the owner-draw hook, the tooltip, the context menu and the request
// signals. Each view adds its own grid, selection and hit test.
#include "planneritem.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QKeyEvent;

namespace beacon::planner {

class PlannerView : public QWidget
{
    Q_OBJECT

public:
    explicit PlannerView(QWidget* parent = nullptr);

    void setDayNames(const QStringList& mondayFirst);

    void setItems(const QList<PlannerItem>& items);
    int addItem(const PlannerItem& item);
    void clearItems();
    const QList<PlannerItem>& items() const { return m_items; }

    int selectedItem() const { return m_selectedItem; }
    void setSelectedItem(int index);

    void setItemDrawHook(ItemDrawHook hook);

signals:
    void itemDoubleClicked(int index);
    void itemContextMenu(int index, const QPoint& globalPos);
    void insertRequested();
    void deleteRequested(int index);
    void itemHovered(int index); // -1 when the pointer leaves the items
    void selectionChanged();

protected:
    // The item under a point in widget coordinates, or -1.
    virtual int itemAt(const QPoint& point) const = 0;
    // The items collapsed into the +n mark under a point (none when there is no mark).
    virtual QList<int> hiddenItemsAt(const QPoint& point) const { return {}; }
    // The items or what they are laid out on changed.
    virtual void relayout() = 0;

    // Paints one item through the hook (or the standard look), clipped to its rect.
    void drawItem(QPainter& painter, int index, const ItemDrawContext& context) const;
    // A menu of collapsed items at `globalPos`; choosing one selects it and announces it as a
    // double click on it would.
    void offerHiddenItems(const QList<int>& items, const QPoint& globalPos);
    // Insert and Delete ask the owner; returns whether the key was one of them.
    bool handleRequestKey(QKeyEvent* event);
    void setHovered(int index);
    // The dotted frame that shows the keyboard focus.
    void paintFocusFrame(QPainter& painter) const;

    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

    QStringList m_dayNames;
    QList<PlannerItem> m_items;
    int m_selectedItem = -1;
    int m_hoveredItem = -1;
    bool m_dragging = false;

private:
    ItemDrawHook m_drawHook;
};

} // namespace beacon::planner
