#pragma once
// .xls: the binary workbook format of Excel 97 and later (BIFF8), and of Excel 5 and 95 (BIFF5,
// texts in the workbook's code page), read by our own reader. The workbook stream is taken out of
// its compound file (compoundfile.h); of it the reader takes the globals it needs (shared strings,
// number formats, cell formats, the date system, the code page, where the first sheet starts) and
// the first sheet's cells: shared and inline texts, numbers (a date, time or duration when the
// cell's format says so), truth values, error values, and formulas by the result the file stores.
//
// The file comes from outside: every length, offset and index in it is checked before it is used,
// and a damaged file raises SheetError naming it, never reads past its data. A workbook saved with
// a password is refused with a message that says so.
#include "sheetcells.h"
#include "sheetreader.h"

namespace beacon::sheets {

class XlsReader : public SheetReader
{
public:
    // Files larger than this are refused before they are read.
    static constexpr qint64 maxFileBytes = qint64(256) * 1024 * 1024;

    explicit XlsReader(const QString& path);
    // The workbook from bytes in memory; `name` stands for the file in messages.
    XlsReader(const QByteArray& data, const QString& name);

    int rowCount() const override { return m_cells.rowCount(); }
    int columnCount() const override { return m_cells.columnCount(); }
    Cell cell(int row, int column) const override;

private:
    SheetCells m_cells;
};

} // namespace beacon::sheets
