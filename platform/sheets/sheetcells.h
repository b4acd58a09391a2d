#pragma once
// The cells of a sheet as both readers collect them: only cells that hold something are kept, in
// one list sorted by row and column, so a sheet of empty rows or a far-away cell costs nothing.
// Internal to the layer.
#include "sheetcell.h"

#include <vector>

namespace beacon::sheets {

class SheetCells
{
public:
    // The most cells a sheet may hold; a reader refuses a sheet with more.
    static constexpr qint64 maxCells = 5'000'000;

    // Keeps a cell (an empty one is dropped). Returns false when the sheet already holds maxCells.
    bool add(int row, int column, Cell cell);
    // Sorts what was added; a later cell of the same place wins, as it would when the file was
    // written cell by cell.
    void finish();

    int rowCount() const { return m_rowCount; }
    int columnCount() const { return m_columnCount; }
    // Any coordinates; empty outside what was added. Only after finish().
    Cell cell(int row, int column) const;

private:
    struct Entry
    {
        int row;
        int column;
        Cell cell;
    };
    std::vector<Entry> m_cells;
    int m_rowCount = 0;
    int m_columnCount = 0;
};

} // namespace beacon::sheets
