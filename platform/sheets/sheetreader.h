#pragma once
// Reading the first sheet of a workbook. open() looks at the file's first bytes, not its name:
// an OLE2 compound file is read as .xls (BIFF), a zip container as .xlsx. Rows and
// columns count from 0. The whole first sheet is available after open(); a file that cannot be read
// raises SheetError and yields no reader at all, also when reading it runs out of memory.
#include "sheetcell.h"
#include "sheeterror.h"

#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace beacon::sheets {

// One row of a sheet read row by row: its number (from 0) and the cells that hold something, in
// column order.
struct SheetRow
{
    int row = -1;
    std::vector<std::pair<int, Cell>> cells;

    // Empty outside the cells kept.
    Cell cell(int column) const;
    QString text(int column) const { return cellText(cell(column)); }
    // Whether any of the columns 0 .. columns - 1 holds something.
    bool holdsBelow(int columns) const;
};

// Called with each row of the first sheet that holds a cell, in row order, and how much of the
// sheet has been read (0 to 1000); returns false to stop reading.
using SheetRowVisitor = std::function<bool(const SheetRow& row, int permille)>;
// Called while a .xlsx workbook unpacks what comes before its sheet's first row (its styles and
// shared texts, which for a large sheet take longer than a turn of an event loop may wait),
// between its pieces of 64 KB (a part of one piece makes no call); a caller on the event loop lets
// it turn there. Returns false to stop reading: no row is handed over then.
using SheetReadPause = std::function<bool()>;

class SheetReader
{
public:
    enum class Format { Unknown, Xls, Xlsx };

    virtual ~SheetReader() = default;

    // Rows and columns up to the last one that holds a cell (0 for an empty sheet).
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    // Any coordinates are allowed; outside the used range the cell is empty.
    virtual Cell cell(int row, int column) const = 0;

    // The cell as text by the one rule of sheetcell.h.
    QString text(int row, int column) const { return cellText(cell(row, column)); }

    // The format the file's first bytes announce.
    static Format detect(const QString& path);
    static std::unique_ptr<SheetReader> open(const QString& path);
    // Reads the first sheet row by row without keeping it: a .xlsx sheet is handed over while it
    // unpacks, so reading its header row reads nothing after it, and the memory taken does not
    // grow with the rows (its shared texts are kept). A .xls sheet is read whole first: the format
    // bounds it to 65,536 rows, and `pause` is not called for it. SheetError as open() raises it,
    // also for rows out of order.
    static void readRows(const QString& path, const SheetRowVisitor& visit, const SheetReadPause& pause = {});
};

} // namespace beacon::sheets
