#pragma once
// Reading the first sheet of a workbook. open() looks at the file's first bytes, not its name:
// an OLE2 compound file is read as .xls (BIFF), a zip container as .xlsx. Rows and
// columns count from 0. The whole first sheet is available after open(); a file that cannot be read
// raises SheetError and yields no reader at all, also when reading it runs out of memory.
#include "sheetcell.h"
#include "sheeterror.h"

#include <QString>
#include <memory>

namespace beacon::sheets {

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
};

} // namespace beacon::sheets
