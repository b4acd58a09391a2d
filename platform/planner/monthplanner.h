#pragma once
// Month planner: a title with the month in Roman numerals and its own previous/next arrows, a row
// of day names, and six weeks of seven days starting on Monday with the ISO week number in a
// column on the left. Items are read-only bars from the day of their start to their last shown
// day; a day with more items than fit (or than the set limit) shows a +n mark.
#include "plannerview.h"

#include <QDate>
#include <QList>
#include <QStringList>

namespace beacon::planner {

class MonthPlanner : public PlannerView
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

    void setWeekCaption(const QString& caption);

    // At most this many bars per day (fewer when the cell is too small); <= 0: as many as fit.
    void setMaxItemsPerDay(int count);
    int maxItemsPerDay() const { return m_maxItemsPerDay; }
    void setItemHeight(int pixels);
    int itemHeight() const { return m_itemHeight; }

    DaySelection selection() const { return m_selection; }
    void setSelection(const DaySelection& selection);
    QDate selectedFirstDate() const { return dateOfDay(m_selection.firstDay()); }
    QDate selectedLastDate() const { return dateOfDay(m_selection.lastDay()); }

    // Draws the month into `target` for printing: without the navigation arrows and the selection.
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    int itemAt(const QPoint& point) const override;
    void relayout() override;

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
        bool printing = false; // no arrows, no selection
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
    void changeSelection(const DaySelection& selection);

    int m_year;
    int m_month;
    QString m_weekCaption = QStringLiteral("týd.");
    int m_maxItemsPerDay = 0;
    int m_itemHeight = 16;
    DaySelection m_selection;
    mutable MonthLayout m_layout;
    mutable int m_layoutLimit = -2;
};

} // namespace beacon::planner
