#pragma once
// .xlsx (Office Open XML) read with QuaZip, QXmlStreamReader for the small parts and our own XML
// scanner (xmlscanner.h) for the shared strings and the sheet: the first sheet of the workbook,
// shared and inline strings, numbers, dates recognised by their cell style (built-in and custom
// number formats), booleans, error values, and formulas by the result the file stores.
//
// The file comes from outside, so it is read defensively: every part name in the archive is
// checked (no absolute or backslash names, no "..", no control characters, no two parts of the
// same name), no part may unpack to more than maxPartBytes, the sheet may hold at most maxCells
// cells and the workbook at most as many shared strings, the sheet no more row elements than it
// has rows, and documents with a DTD are refused.
// So a small hostile file cannot make the reader take gigabytes of memory.
#include "sheetcells.h"
#include "sheetreader.h"

namespace beacon::sheets {

class XlsxReader : public SheetReader
{
public:
    static constexpr qint64 maxPartBytes = qint64(256) * 1024 * 1024;
    static constexpr qint64 maxCells = SheetCells::maxCells;

    explicit XlsxReader(const QString& path);
    // The workbook from bytes in memory; `name` stands for the file in messages.
    XlsxReader(const QByteArray& data, const QString& name);

    int rowCount() const override { return m_cells.rowCount(); }
    int columnCount() const override { return m_cells.columnCount(); }
    Cell cell(int row, int column) const override { return m_cells.cell(row, column); }

    // The first sheet row by row (SheetReader::readRows).
    static void readRows(const QString& path, const SheetRowVisitor& visit, const SheetReadPause& pause = {});

private:
    XlsxReader() = default;
    friend class XlsxLoader;
    SheetCells m_cells;
};

} // namespace beacon::sheets
