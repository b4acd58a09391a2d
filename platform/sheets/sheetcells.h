#pragma once
// The cells of a sheet as both readers collect them: only cells that hold something are kept, in
// one list sorted by row and column, so a sheet of empty rows or a far-away cell costs nothing.
// A kept cell is small (its place, its kind and a number, a moment or the index of its text), and
// texts are kept once in a table of their own, so a text that many cells share (the shared strings
// of .xlsx, the string table of .xls) is not copied for each of them. Internal to the layer.
#include "sheetcell.h"

#include <atomic>
#include <limits>
#include <vector>

namespace beacon::sheets {

class SheetCells
{
public:
    // The most cells a sheet may hold; a reader refuses a sheet with more.
    static constexpr qint64 maxCells = 5'000'000;

    // Room for about this many cells and texts, as the file lets the reader expect them (a hint:
    // at most a million cells are reserved ahead, so a false announcement costs little).
    void reserve(qint64 cells);
    // The column of a cell kept is below maxColumns (the readers refuse others first).
    static constexpr int maxColumns = 16384;
    // Keeps a cell (an empty one is dropped). Returns false when the sheet already holds maxCells.
    bool add(int row, int column, const Cell& cell);
    // The table of texts that addSharedText refers to; replaces any earlier one.
    void setSharedTexts(std::vector<QString> texts);
    qsizetype sharedTextCount() const { return m_sharedCount; }
    // Keeps a text cell whose text is entry `index` of the shared texts (which must exist).
    // Returns false when the sheet already holds maxCells.
    bool addSharedText(int row, int column, qsizetype index);
    // Sorts what was added; a later cell of the same place wins, as it would when the file was
    // written cell by cell.
    void finish();

    int rowCount() const { return m_rowCount; }
    int columnCount() const { return m_columnCount; }
    // Any coordinates; empty outside what was added. Only after finish().
    Cell cell(int row, int column) const;

private:
    // 16 bytes: a sheet of a million cells takes 16 MB here, and fresh memory is much of a
    // read's time.
    struct Entry
    {
        int row;
        qint16 column; // below maxColumns
        Cell::Kind kind : 8;
        union {
            double number; // Number, Boolean, Duration
            struct
            {
                qint32 day;   // Julian day; invalidDay for no date
                qint32 msecs; // of the day; -1 for no time
            } moment;         // DateTime, Time
            qint64 text;      // Text, Error: index into m_texts
        };
    };
    static_assert(sizeof(Entry) == 16);
    static constexpr qint32 invalidDay = std::numeric_limits<qint32>::min();

    bool full() const { return qint64(m_cells.size()) >= maxCells; }

    std::vector<Entry> m_cells;
    std::vector<QString> m_texts; // the shared texts first, then the texts of single cells
    // Where cell() looks first: after the cell it found last. Only a hint, so any value read by
    // any thread is right to use.
    mutable std::atomic<std::size_t> m_next{0};
    qsizetype m_sharedCount = 0;
    int m_rowCount = 0;
    int m_columnCount = 0;
};

} // namespace beacon::sheets
