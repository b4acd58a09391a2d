#pragma once
// The event grid: a table whose window answers for every cell through events instead of holding
// the data. The columns come from a header list (gridheaders.h); drawing a cell asks the cell
// properties (brush, font, alignment) and the cell data (the handler writes the header's Value).
// Only the cells on screen are asked, so a grid of 100,000 rows opens and scrolls as fast as one
// of ten. Rows and the active row are 1-based at the API (row 1 is the first data row, as the
// windows count "active row - 1" for the item index); columns are 0-based.
//
// A click on a header with Sorted on cycles its mark none -> ascending -> descending -> none and,
// without Ctrl, clears the other headers' marks; the window sorts its data in OnChangeSort by
// SortedHeaders, whose priority follows the order in which the headers were marked. The header row
// draws captions in bold with an arrow for each sorted column.
//
// In-place editing of cells is left out: every grid of the program is read-only.
#include "shell/controls/gridheaders.h"

#include <QBrush>
#include <QFont>
#include <QStyle>
#include <QTableView>

#include <functional>

class QPainter;

namespace beacon {

class TEventGridModel;

class TTvEventGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TTvEventGrid(QWidget* parent = nullptr);
    ~TTvEventGrid() override;

    // --- events ------------------------------------------------------------------------------
    std::function<void(int col, int row, TTvGrdHdr& header)> OnGetCellData;
    // The cell's brush, font, text colour (the font's colour; invalid: the palette's) and alignment.
    std::function<void(int col, int row, TTvGrdHdr& header, QBrush& brush, QFont& font, QColor& textColour,
                       TCellAlignment& alignment)>
        OnGetCellProp;
    // A click on the header row (row 0).
    std::function<void(int col, int row, TTvGrdHdr& header)> OnFixedCellClick;
    std::function<void(TTvGrdHdr& header)> OnChangeSort;
    std::function<void(int oldCol, int newCol)> OnChangeCol;
    std::function<void(int oldRow, int newRow)> OnChangeRow;
    // Draws a data cell itself when it sets handled (rows within RowLimit only).
    std::function<void(QPainter& painter, int col, int row, const QRect& rect, QStyle::State state, bool& handled)>
        OnCustomDraw;
    // A double click on a data row.
    std::function<void(int row)> OnDblClick;

    // --- properties --------------------------------------------------------------------------
    TTvGrdHdrList* Header() const { return m_header; }
    // Also makes the grid the list's grid and arranges the columns.
    void SetHeader(TTvGrdHdrList* header);
    // The number of data rows; 0 or below shows the header row only.
    int RowLimit() const { return m_rowLimit; }
    void SetRowLimit(int rows);
    // 1-based; 0 when there is no data row.
    int ActiveRow() const;
    // Ignored for the active row and for rows outside 1 .. RowLimit; else moves and fires
    // OnChangeRow.
    void SetActiveRow(int row);
    int ActiveCol() const;
    void SetActiveCol(int col);
    // The selected data rows, 1-based, ascending (ranges with Shift, single rows with Ctrl).
    std::vector<int> SelectedRows() const;
    // The headers with a sort mark by priority: in the order the user marked them (a header that
    // only turned from ascending to descending keeps its place).
    std::vector<TTvGrdHdr*> SortedHeaders() const;

    // Draws every cell again (the data behind them changed).
    void Repaint();
    // Sets the column widths from the headers (ArrangeColumns).
    void ArrangeColumns();
    // What a click on the header of the column does (also the header view's mouse).
    void HeaderClicked(int col, Qt::KeyboardModifiers modifiers);
    // Called by a header whose sort mark was set.
    void ChangeSort(TTvGrdHdr& header);
    // Called by the header list when headers come or go.
    void HeadersChanged();

    // The model's view of one cell (for the model and the delegate).
    struct Cell
    {
        QString text;
        QBrush brush;
        QFont font;
        QColor textColour;
        TCellAlignment alignment = caTopLeft;
    };
    // The background of a selected row; no brush: the palette's highlight.
    virtual QBrush SelectedBrush(int row) const;
    const Cell& CellAt(int col, int row);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TTvGrdHdrList* m_header = nullptr;
    TEventGridModel* m_model;
    int m_rowLimit = 4;
    bool m_moving = false;
    // The cell asked last: the view asks several roles of one cell in a row.
    Cell m_cell;
    int m_cellCol = -1;
    int m_cellRow = -1;
};

} // namespace beacon
