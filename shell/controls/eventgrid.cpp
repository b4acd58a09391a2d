/*
 * Implements the event grid on a QTableView that holds no data. A model answers every role through
 * CellAt, a delegate draws cells from CellAt too, and a header view paints bold captions with sort
 * arrows and passes left clicks to HeaderClicked. CellAt keeps the last asked cell in m_cell,
 * keyed by m_cellCol and m_cellRow. Setting m_cellCol to -1 drops that cache; each paint, header
 * change, row-limit change and Repaint does so. Model rows are 0-based and become the grid's
 * 1-based rows by adding one at each call. Column widths are fixed and set by ArrangeColumns, and
 * the current-cell handler steers the cursor off columns that are not Entered before OnChangeCol
 * and OnChangeRow fire.
 */
#include "shell/controls/eventgrid.h"

#include "textfit.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

#include <algorithm>
#include <optional>
#include <set>

namespace beacon {

namespace {

// Reads the alignment's index as three horizontal choices within each of three vertical bands.
// Index 5 gives horizontal[2] | vertical[1], right and vertically centred.
Qt::Alignment QtAlignment(TCellAlignment alignment)
{
    static const Qt::Alignment horizontal[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    static const Qt::Alignment vertical[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    const int index = static_cast<int>(alignment);
    return horizontal[index % 3] | vertical[index / 3];
}

// The header row: bold captions on one line, vertically centred and inset by 2 pixels, and an
// arrow in the 16 pixels at the right edge of every sorted column.
class TEventGridHeaderView : public QHeaderView
{
public:
    explicit TEventGridHeaderView(TTvEventGrid& grid) : QHeaderView(Qt::Horizontal, &grid), m_grid(grid)
    {
        // Widths cannot be dragged by the user; they come only from ArrangeColumns.
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(true);
        setHighlightSections(false);
        setFixedHeight(20);
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        TTvGrdHdrList* list = m_grid.Header();
        // Sections past the end of the list, as while headers are being replaced, draw nothing at
        // all.
        if (!list || logicalIndex >= list->Count())
            return;
        const TTvGrdHdr* header = list->At(logicalIndex);
        painter->save();
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = rect;
        option.section = logicalIndex;
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
        QRect text = rect.adjusted(2, 0, -2, 0);
        if (header->Sort() != csNone) {
            // For a section spanning x 0..99 the arrow box covers 84..99 and the caption ends at
            // 83.
            const QRect arrow(rect.right() - 15, rect.top(), 16, rect.height());
            text.setRight(arrow.left() - 1);
            // An ascending mark draws the arrow pointing up, a descending one pointing down.
            DrawArrow(*painter, arrow, header->Sort() == csAcs);
        }
        QFont bold = font();
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(palette().color(QPalette::ButtonText));
        const QString caption = QFontMetrics(bold).elidedText(header->Caption(), Qt::ElideRight, text.width());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
        painter->restore();
    }

    // Taking the press without the base handler keeps sections from being selected or moved; the
    // click is acted on at release.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The column is taken where the button is released, not where it was pressed.
        const int col = logicalIndexAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && col >= 0)
            m_grid.HeaderClicked(col, event->modifiers());
        event->accept();
    }

private:
    // Fills a triangle 8 pixels wide and 5 high around the centre of the box, pointing up or down.
    static void DrawArrow(QPainter& painter, const QRect& box, bool up)
    {
        const QPointF centre = QRectF(box).center();
        QPainterPath path;
        if (up) {
            path.moveTo(centre.x() - 4, centre.y() + 2);
            path.lineTo(centre.x() + 4, centre.y() + 2);
            path.lineTo(centre.x(), centre.y() - 3);
        } else {
            path.moveTo(centre.x() - 4, centre.y() - 2);
            path.lineTo(centre.x() + 4, centre.y() - 2);
            path.lineTo(centre.x(), centre.y() + 3);
        }
        path.closeSubpath();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, QColor(0x40, 0x40, 0x40));
    }

    TTvEventGrid& m_grid;
};

// Draws a data cell as the grid's cells look: the window may draw it itself first; otherwise the
// cell is filled with its brush (the highlight when selected), and its value is drawn on one line,
// elided, inset by 2 pixels and aligned as the cell says. Drawing straight from the cell the grid
// asked keeps a page of a large grid as cheap as the text it shows.
class TEventGridDelegate : public QStyledItemDelegate
{
public:
    explicit TEventGridDelegate(TTvEventGrid& grid) : QStyledItemDelegate(&grid), m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Model rows start at 0, the grid's rows at 1.
        const int row = index.row() + 1;
        if (m_grid.OnCustomDraw) {
            bool handled = false;
            // Saving and restoring the painter keeps pens, fonts or clips the handler set from
            // reaching the default drawing or the next cell.
            painter->save();
            m_grid.OnCustomDraw(*painter, index.column(), row, option.rect, option.state, handled);
            painter->restore();
            if (handled)
                return;
        }
        const TTvEventGrid::Cell& cell = m_grid.CellAt(index.column(), row);
        // The group follows the widget state, so disabled and unfocused grids take the matching
        // palette colours.
        const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (option.state & QStyle::State_Active) ? QPalette::Active
                                                                                   : QPalette::Inactive;
        QColor textColour = cell.textColour.isValid() ? cell.textColour : option.palette.color(group, QPalette::Text);
        if (option.state & QStyle::State_Selected) {
            // A subclass may give selected rows its own brush; the base returns none and the
            // palette's highlight is used.
            const QBrush own = m_grid.SelectedBrush(row);
            painter->fillRect(option.rect, own.style() != Qt::NoBrush ? own : option.palette.brush(group, QPalette::Highlight));
            textColour = option.palette.color(group, QPalette::HighlightedText);
        } else if (cell.brush.style() != Qt::NoBrush) {
            painter->fillRect(option.rect, cell.brush);
        }
        // A cell without text still gets its background above.
        if (cell.text.isEmpty())
            return;
        const QRect box = option.rect.adjusted(2, 2, -2, -2);
        // The metrics and the fit check are rebuilt only when the cell's font differs from the
        // last one drawn.
        if (!m_metrics || m_font != cell.font) {
            m_font = cell.font;
            m_metrics.emplace(m_font);
            m_fit.emplace(m_font);
        }
        painter->setFont(m_font);
        painter->setPen(textColour);
        // Qt's eliding lays the text out to measure it and drawing lays it out again: the font's
        // advances elide most texts without the first.
        const std::optional<QString> quick = m_fit->QuickElidedRight(cell.text, box.width());
        // When the quick check gives no answer, QFontMetrics elides the text instead.
        painter->drawText(box, static_cast<int>(QtAlignment(cell.alignment)) | Qt::TextSingleLine,
                          quick ? *quick : m_metrics->elidedText(cell.text, Qt::ElideRight, box.width()));
    }

private:
    TTvEventGrid& m_grid;
    // The metrics of the font drawn last: every cell of a page usually shares one font.
    mutable QFont m_font;
    // Mutable because paint is const yet caches per font.
    mutable std::optional<QFontMetrics> m_metrics;
    mutable std::optional<TextFitCheck> m_fit;
};

} // namespace

// The rows the grid shows and what each cell says, asked of the grid's events when drawn.
class TEventGridModel : public QAbstractTableModel
{
public:
    explicit TEventGridModel(TTvEventGrid& grid) : QAbstractTableModel(&grid), m_grid(grid) {}

    int rowCount(const QModelIndex& parent) const override
    {
        // A RowLimit of 0 or below gives no rows, so only the header row shows.
        return parent.isValid() ? 0 : std::max(m_grid.RowLimit(), 0);
    }
    int columnCount(const QModelIndex& parent) const override
    {
        // Without a header list the model has no columns.
        return parent.isValid() || !m_grid.Header() ? 0 : m_grid.Header()->Count();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return m_grid.CellAt(index.column(), index.row() + 1).text;
        case Qt::TextAlignmentRole:
            return static_cast<int>(QtAlignment(m_grid.CellAt(index.column(), index.row() + 1).alignment));
        case Qt::BackgroundRole: {
            const QBrush& brush = m_grid.CellAt(index.column(), index.row() + 1).brush;
            // No brush yields an empty variant, so the view keeps its own background.
            return brush.style() == Qt::NoBrush ? QVariant() : QVariant(brush);
        }
        case Qt::FontRole:
            return m_grid.CellAt(index.column(), index.row() + 1).font;
        case Qt::ForegroundRole: {
            const QColor& colour = m_grid.CellAt(index.column(), index.row() + 1).textColour;
            return colour.isValid() ? QVariant(colour) : QVariant();
        }
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && m_grid.Header() &&
            section < m_grid.Header()->Count())
            return m_grid.Header()->At(section)->Caption();
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Cells can be selected but never edited.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    // An empty reset pair makes views read the row and column counts again and drop their indexes,
    // current cell and selection.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    TTvEventGrid& m_grid;
};

TTvEventGrid::TTvEventGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new TEventGridModel(*this))
{
    // The header view, the delegate and the model are all children of the grid and go with it.
    setHorizontalHeader(new TEventGridHeaderView(*this));
    setItemDelegate(new TEventGridDelegate(*this));
    setModel(m_model);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    // Rows have a fixed height of 18 pixels.
    verticalHeader()->setDefaultSectionSize(18);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setCornerButtonEnabled(false);
}

TTvEventGrid::~TTvEventGrid()
{
    // The list forgets the grid only if it still points here, so a list handed to another grid is
    // left alone.
    if (m_header && m_header->m_grid == this)
        m_header->m_grid = nullptr;
}

void TTvEventGrid::SetHeader(TTvGrdHdrList* header)
{
    // Setting the same list again neither resets the model nor rearranges the columns.
    if (m_header == header)
        return;
    TTvGrdHdrList* previous = m_header;
    m_header = header;
    // The old list is released only when it still points at this grid.
    if (previous && previous->m_grid == this)
        previous->m_grid = nullptr;
    if (header)
        header->SetGrid(this);
    HeadersChanged();
}

void TTvEventGrid::HeadersChanged()
{
    m_cellCol = -1;
    m_model->Reset();
    ArrangeColumns();
}

void TTvEventGrid::SetRowLimit(int rows)
{
    if (rows == m_rowLimit)
        return;
    m_rowLimit = rows;
    m_cellCol = -1;
    m_model->Reset();
}

int TTvEventGrid::ActiveRow() const
{
    const QModelIndex current = currentIndex();
    // Turns the 0-based model row into the grid's 1-based row; no current cell gives 0.
    return current.isValid() ? current.row() + 1 : 0;
}

void TTvEventGrid::SetActiveRow(int row)
{
    if (row == ActiveRow() || row < 1 || row > m_rowLimit)
        return;
    // The move keeps the current column.
    const int col = std::max(ActiveCol(), 0);
    setCurrentIndex(m_model->index(row - 1, col));
}

int TTvEventGrid::ActiveCol() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.column() : 0;
}

void TTvEventGrid::SetActiveCol(int col)
{
    if (col < 0 || col >= m_model->columnCount({}))
        return;
    // With no current row the first row is used; a RowLimit below 1 leaves the cursor where it is.
    const int row = std::max(ActiveRow(), 1);
    if (row > m_rowLimit)
        return;
    setCurrentIndex(m_model->index(row - 1, col));
}

std::vector<int> TTvEventGrid::SelectedRows() const
{
    std::set<int> rows;
    if (selectionModel()) {
        for (const QItemSelectionRange& range : selectionModel()->selection()) {
            // Selection ranges may overlap, and the set merges them: 0-based ranges 2..4 and 3..5
            // give rows 3, 4, 5, 6.
            for (int row = range.top(); row <= range.bottom(); ++row)
                rows.insert(row + 1);
        }
    }
    return {rows.begin(), rows.end()};
}

std::vector<TTvGrdHdr*> TTvEventGrid::SortedHeaders() const
{
    std::vector<TTvGrdHdr*> sorted;
    if (m_header) {
        for (int i = 0; i < m_header->Count(); ++i) {
            if (m_header->At(i)->Sort() != csNone)
                sorted.push_back(m_header->At(i));
        }
    }
    // Stable sorting keeps headers with equal SortOrder in column order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TTvGrdHdr* a, const TTvGrdHdr* b) { return a->SortOrder() < b->SortOrder(); });
    return sorted;
}

void TTvEventGrid::Repaint()
{
    m_cellCol = -1;
    // Both the header row and the cells are repainted.
    horizontalHeader()->viewport()->update();
    viewport()->update();
}

void TTvEventGrid::ArrangeColumns()
{
    if (!m_header)
        return;
    std::vector<const TTvGrdHdr*> headers;
    for (int i = 0; i < m_header->Count(); ++i)
        headers.push_back(m_header->At(i));
    // Widths come from the free function of the same name in gridheaders; a negative width is set
    // as 0.
    const std::vector<int> widths = beacon::ArrangeColumns(width(), headers);
    for (std::size_t i = 0; i < widths.size(); ++i)
        setColumnWidth(static_cast<int>(i), std::max(widths[i], 0));
}

void TTvEventGrid::HeaderClicked(int col, Qt::KeyboardModifiers modifiers)
{
    if (!m_header || col < 0 || col >= m_header->Count())
        return;
    TTvGrdHdr* header = m_header->At(col);
    if (header->Sorted) {
        // Steps the mark to the next of the three sort values, wrapping from the last back to the
        // first.
        const auto next = static_cast<TCellSort>((static_cast<int>(header->Sort()) + 1) % 3);
        // With Ctrl the other headers keep their marks, which builds a sort over several columns.
        if (!(modifiers & Qt::ControlModifier)) {
            for (int i = 0; i < m_header->Count(); ++i) {
                if (i != col)
                    m_header->At(i)->ResetSort();
            }
        }
        header->SetSort(next);
    }
    // Fires for every header clicked, sortable or not, with row 0 for the header row.
    if (OnFixedCellClick)
        OnFixedCellClick(col, 0, *header);
}

void TTvEventGrid::ChangeSort(TTvGrdHdr& header)
{
    // A header without Sorted gives neither the event nor a repaint.
    if (!header.Sorted)
        return;
    if (OnChangeSort)
        OnChangeSort(header);
    Repaint();
}

QBrush TTvEventGrid::SelectedBrush(int) const
{
    // No brush here makes the delegate use the palette's highlight.
    return QBrush();
}

// The view asks several roles of one cell in a row, so a repeated column and row return the cached
// cell. The reference stays valid only until CellAt is asked for another cell.
const TTvEventGrid::Cell& TTvEventGrid::CellAt(int col, int row)
{
    if (col == m_cellCol && row == m_cellRow)
        return m_cell;
    m_cellCol = col;
    m_cellRow = row;
    m_cell.text.clear();
    m_cell.brush = QBrush();
    m_cell.font = font();
    m_cell.textColour = QColor();
    // A column past the header list yields an empty cell aligned top left, and no handler is
    // called.
    if (!m_header || col >= m_header->Count()) {
        m_cell.alignment = caTopLeft;
        return m_cell;
    }
    TTvGrdHdr& header = *m_header->At(col);
    m_cell.alignment = header.Alignment;
    // The property handler starts from the grid's font, no brush, no text colour and the header's
    // alignment, and may change any of them.
    if (OnGetCellProp)
        OnGetCellProp(col, row, header, m_cell.brush, m_cell.font, m_cell.textColour, m_cell.alignment);
    // Clearing the value first means a data handler that writes nothing shows empty text instead
    // of the previous cell's value.
    header.ClearValue();
    if (OnGetCellData)
        OnGetCellData(col, row, header);
    m_cell.text = header.ValueText();
    return m_cell;
}

void TTvEventGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // Column widths depend on the grid's width, so they are arranged again after every resize.
    ArrangeColumns();
}

void TTvEventGrid::paintEvent(QPaintEvent* event)
{
    // The data may have changed since the last picture: every cell is asked again.
    m_cellCol = -1;
    QTableView::paintEvent(event);
}

void TTvEventGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // m_moving stops the nested setCurrentIndex below from running this handler again; the events
    // fire once, with the final column.
    if (m_moving || !current.isValid())
        return;
    int col = current.column();
    // A column the cursor may not stop in passes it on to the next one that may, to the right,
    // then from the first.
    if (m_header && col < m_header->Count() && !m_header->At(col)->Entered) {
        const int count = m_header->Count();
        for (int step = 1; step < count; ++step) {
            // With 5 columns and column 3 not Entered, columns 4, 0, 1 and 2 are tried in that
            // order; if none is Entered the cursor stays.
            const int candidate = (col + step) % count;
            if (m_header->At(candidate)->Entered) {
                col = candidate;
                break;
            }
        }
        if (col != current.column()) {
            m_moving = true;
            setCurrentIndex(m_model->index(current.row(), col));
            m_moving = false;
        }
    }
    // With no previous cell, the old column and the old row are both reported as 0.
    const int oldCol = previous.isValid() ? previous.column() : 0;
    const int oldRow = previous.isValid() ? previous.row() + 1 : 0;
    // OnChangeCol receives the column the cursor ended on after any skipping, not the one first
    // hit.
    if (col != oldCol && m_header && col < m_header->Count() && OnChangeCol)
        OnChangeCol(oldCol, col);
    const int row = current.row() + 1;
    // OnChangeRow fires only for rows within RowLimit.
    if (row != oldRow && row <= m_rowLimit && OnChangeRow)
        OnChangeRow(oldRow, row);
}

void TTvEventGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    // A double click outside any cell fires nothing.
    if (index.isValid() && OnDblClick)
        OnDblClick(index.row() + 1);
}

} // namespace beacon
