#pragma once
// Day/week planner: 1 to 7 day columns (positions) of 48 half-hour rows, of which a range of rows
// is shown, a header with a caption per position and the whole-day items, a time side bar on the
// left, per-cell background colours and read-only items. Items are never dragged or resized here;
// the owner reacts to the request signals. Overlapping items share their day's column side by
// side, but never narrower than the minimum item width: those that do not fit are collapsed into
// a "+n" mark, whose tooltip lists them and whose click offers them in a menu to open (choosing
// one selects it and announces it as a double click would).
#include "plannerview.h"

#include <QDate>
#include <QList>
#include <QStringList>
#include <QTime>

#include <vector>

class QScrollBar;

namespace beacon::planner {

class DayPlanner : public PlannerView
{
    Q_OBJECT

public:
    explicit DayPlanner(QWidget* parent = nullptr);

    // The day of position 0 and the number of positions (1 for a day, 7 for a week).
    void setStartDate(const QDate& date);
    QDate startDate() const { return dateOfDay(m_firstDay); }
    qint64 firstDay() const { return m_firstDay; }
    void setPositions(int positions);
    int positions() const { return m_positions; }

    // Shown rows [first, last), 0 <= first < last <= 48 (for example 15 and 32: 07:30 to 16:00).
    void setVisibleRows(int firstRow, int lastRow);
    int firstVisibleRow() const { return m_firstRow; }
    int lastVisibleRow() const { return m_lastRow; }

    void setMinimumItemWidth(int pixels);
    int minimumItemWidth() const { return m_minimumItemWidth; }

    void setRowHeight(int pixels);
    int rowHeight() const { return m_rowHeight; }
    void setSidebarWidth(int pixels);
    int sidebarWidth() const { return m_sidebarWidth; }

    // The header: a caption strip of `textHeight` pixels, then one lane of `itemHeight` pixels per
    // stacked whole-day item. Printing uses taller values and restores them afterwards.
    void setHeaderTextHeight(int pixels);
    int headerTextHeight() const { return m_headerTextHeight; }
    void setHeaderItemHeight(int pixels);
    int headerItemHeight() const { return m_headerItemHeight; }
    int headerHeight() const;

    // Captions: a set caption wins; otherwise the day name, a line break and the date.
    void setPositionCaption(int position, const QString& caption);
    QString positionCaption(int position) const;

    void setCellColor(int position, int row, const QColor& color);
    QColor cellColor(int position, int row) const;
    void clearCellColors(const QColor& color = Qt::white);

    RowSelection selection() const { return m_selection; }
    void setSelection(const RowSelection& selection);
    TimeSpan selectionSpan() const { return m_selection.span(m_firstDay); }

    // Scrolls so that the row holding this time of day is at the top (as far as the range allows).
    void scrollToTime(const QTime& time);

    // Draws the whole planner (header and every shown row, not only the scrolled part) into
    // `target`, the rows sharing its height. For printing and pictures: without the selection.
    using QWidget::render;
    void render(QPainter* painter, const QRect& target);

    // The print mode: every row at least printRowHeight() high on the painter's device, so a
    // half-hour item shows its caption whole; the rows go over as many pages (targets) as that
    // needs, each with the header.
    static int printRowHeight(const QPaintDevice* device);
    int printPageCount(QPainter* painter, const QRect& target) const;
    void renderPrintPage(QPainter* painter, const QRect& target, int page);

    // Geometry in widget coordinates at the current scroll position.
    QRect cellRect(int position, int row) const;
    QList<QRect> itemRects(int index) const;
    // The layout as the widget draws it (collapsed to the columns its width allows).
    const DayLayout& layout() const;
    // The +n marks as drawn, in the order of layout().overflows.
    QList<QRect> overflowRects() const;

signals:
    void positionClicked(int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    int itemAt(const QPoint& point) const override;
    QList<int> hiddenItemsAt(const QPoint& point) const override;
    void relayout() override;

private:
    struct Geometry
    {
        QRect area;
        int sidebar = 0;
        int header = 0;
        int textHeight = 0;
        int itemHeight = 0;
        int rowHeight = 1;
        int yOffset = 0;
        int positions = 1;
        int firstRow = 0;
        int lastRow = RowsPerDay;
        int maxColumns = 1;   // side-by-side slots of a day column
        bool printing = false; // no selection
        int columnLeft(int position) const;
        int rowTop(int row) const;
        QRect body() const;
    };
    enum class HitKind { None, Sidebar, HeaderEmpty, HeaderItem, Cell, Item, Overflow };
    struct Hit
    {
        HitKind kind = HitKind::None;
        int position = -1;
        int row = -1;
        int item = -1;
        int overflow = -1;
    };

    Geometry widgetGeometry() const;
    Geometry renderGeometry(const QRect& target) const;
    int rowsPerPrintPage(QPainter* painter, const QRect& target) const;
    const DayLayout& baseLayout() const;
    const DayLayout& layoutFor(int maxColumns) const;
    QRect slotRect(int position, int beginRow, int endRow, int column, int columns, const Geometry& g) const;
    QRect pieceRect(const DayLayout::Piece& piece, const Geometry& g) const;
    QRect headerBarRect(const DayLayout::HeaderBar& bar, const Geometry& g) const;
    Hit hitTest(const QPoint& point) const;
    void paintPlanner(QPainter& painter, const Geometry& g) const;
    void updateScrollBar();
    void changeSelection(const RowSelection& selection);
    void ensureRowVisible(int row);

    qint64 m_firstDay;
    int m_positions = 1;
    int m_firstRow = 0;
    int m_lastRow = RowsPerDay;
    int m_rowHeight = 25;
    int m_minimumItemWidth = 30;
    int m_sidebarWidth = 35;
    int m_headerTextHeight = 40;
    int m_headerItemHeight = 20;
    QStringList m_captions;
    std::vector<QColor> m_cells;
    RowSelection m_selection;
    // The layout's input and result are made again in place on every change (no fresh buffers).
    mutable DayLayoutInput m_layoutInput;
    mutable DayLayout m_layout;          // every piece in its own column
    mutable DayLayout m_collapsed;       // the same collapsed to m_collapsedColumns slots
    mutable int m_collapsedColumns = -1;
    mutable bool m_layoutDirty = true;
    QScrollBar* m_scrollBar;
};

} // namespace beacon::planner
