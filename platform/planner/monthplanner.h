#pragma once
// Month planner: a title with the month in Roman numerals and its own previous/next arrows, a row
// of day names, and six weeks of seven days starting on Monday with the ISO week number in a
// column on the left. Items are read-only bars from the day of their start to their last shown
// day; a day with more items than fit (or than the set limit) shows a +n mark.
#include "planneritem.h"

#include <QDate>
#include <QList>
#include <QStringList>
#include <QWidget>

namespace beacon::planner {

class MonthPlanner : public QWidget
{
    Q_OBJECT

public:
    explicit MonthPlanner(QWidget* parent = nullptr);

    int year() const { return m_year; }
    int month() const { return m_month; }
    // Moves to that month; the selection stays when it is still on the grid, else it becomes the
    // first of the month.
    void setYearMonth(int year, int month);
    // Shows the month of `date` and selects that day.
    void setDate(const QDate& date);
    void showPreviousMonth();
    void showNextMonth();

    QDate firstShownDate() const { return dateOfDay(firstShownDay()); }
    QDate lastShownDate() const { return dateOfDay(firstShownDay() + MonthCells - 1); }
    qint64 firstShownDay() const { return firstShownDayOfMonth(m_year, m_month); }

    void setDayNames(const QStringList& mondayFirst);
    void setWeekCaption(const QString& caption);

    // At most this many bars per day (fewer when the cell is too small); <= 0: as many as fit.
    void setMaxItemsPerDay(int count);
    int maxItemsPerDay() const { return m_maxItemsPerDay; }
    void setItemHeight(int pixels);
    int itemHeight() const { return m_itemHeight; }

    void setItems(const QList<PlannerItem>& items);
    int addItem(const PlannerItem& item);
    void clearItems();
    const QList<PlannerItem>& items() const { return m_items; }

    DaySelection selection() const { return m_selection; }
    void setSelection(const DaySelection& selection);
    QDate selectedFirstDate() const { return dateOfDay(m_selection.firstDay()); }
    QDate selectedLastDate() const { return dateOfDay(m_selection.lastDay()); }
    int selectedItem() const { return m_selectedItem; }
    void setSelectedItem(int index);

    void setItemDrawHook(ItemDrawHook hook);

    using QWidget::render;
    void render(QPainter* painter, const QRect& target);

    // Geometry in widget coordinates.
    QRect dayRect(const QDate& date) const;
    QList<QRect> itemRects(int index) const;
    QRect previousArrowRect() const;
    QRect nextArrowRect() const;
    // The layout as last drawn on the widget (its bar limit depends on the widget's size).
    MonthLayout currentLayout() const;

signals:
    void monthChanged(int year, int month);
    void itemDoubleClicked(int index);
    void itemContextMenu(int index, const QPoint& globalPos);
    void insertRequested();
    void deleteRequested(int index);
    void itemHovered(int index);
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Geometry
    {
        QRect area;
        int title = 24;
        int dayNames = 18;
        int weekColumn = 30;
        int dayNumber = 15;
        int barHeight = 16;
        int limit = 0;
        int gridTop() const { return area.top() + title + dayNames; }
        int columnLeft(int column) const;
        int weekTop(int week) const;
        QRect cell(int week, int column) const;
    };
    enum class HitKind { None, Previous, Next, Cell, Item };
    struct Hit
    {
        HitKind kind = HitKind::None;
        qint64 day = 0;
        int item = -1;
    };

    Geometry geometryFor(const QRect& area) const;
    const MonthLayout& layoutFor(int limit) const;
    QRect barRect(const MonthBar& bar, const Geometry& g) const;
    Hit hitTest(const QPoint& point) const;
    void paintMonth(QPainter& painter, const Geometry& g) const;
    void relayout();
    void changeSelection(const DaySelection& selection);
    void setHovered(int index);

    int m_year;
    int m_month;
    QStringList m_dayNames;
    QString m_weekCaption = QStringLiteral("týd.");
    int m_maxItemsPerDay = 0;
    int m_itemHeight = 16;
    QList<PlannerItem> m_items;
    DaySelection m_selection;
    int m_selectedItem = -1;
    int m_hoveredItem = -1;
    bool m_dragging = false;
    ItemDrawHook m_drawHook;
    mutable MonthLayout m_layout;
    mutable int m_layoutLimit = -2;
};

} // namespace beacon::planner
