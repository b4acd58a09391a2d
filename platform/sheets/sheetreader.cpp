/*
 * Picks a reader by the file's leading bytes and turns running out of memory into a SheetError
 * that names the file. open() builds a reader that holds the whole sheet. readRows streams .xlsx
 * rows through XlsxReader; for .xls it loads the whole sheet and walks it row by row. The visitor
 * gets only rows that hold a cell, together with progress in per mille. SheetRow keeps its cells
 * sorted by column, and its lookup depends on that.
 */
#include "sheetreader.h"

#include "xlsreader.h"
#include "xlsxreader.h"

#include <QFile>

#include <algorithm>

namespace beacon::sheets {

SheetReader::Format SheetReader::detect(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SheetError(QStringLiteral("Soubor %1 nelze otevřít: %2").arg(path, file.errorString()));
    // A file shorter than eight bytes reads short and matches neither signature, so it is reported
    // as Unknown.
    const QByteArray head = file.read(8);
    static const QByteArray ole2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (head == ole2)
        return Format::Xls;
    // A local file header, or the end record of an empty archive (which the reader then refuses).
    if (head.startsWith(QByteArray("PK\x03\x04", 4)) || head.startsWith(QByteArray("PK\x05\x06", 4)))
        return Format::Xlsx;
    return Format::Unknown;
}

std::unique_ptr<SheetReader> SheetReader::open(const QString& path)
{
    try {
        switch (detect(path)) {
        case Format::Xls:
            return std::make_unique<XlsReader>(path);
        case Format::Xlsx:
            return std::make_unique<XlsxReader>(path);
        case Format::Unknown:
            break;
        }
    } catch (const std::bad_alloc&) {
        // Every structure is bounded, but a workbook may still be too large for this machine.
        throw SheetError(QStringLiteral("Sešit %1 nelze přečíst: nedostatek paměti.").arg(path));
    }
    // Reached only for the Unknown format; a SheetError raised by a reader passes through the try
    // unchanged.
    throw SheetError(QStringLiteral("Soubor %1 není sešit ve formátu .xls ani .xlsx.").arg(path));
}

Cell SheetRow::cell(int column) const
{
    // A binary search, valid because cells are in column order, as readRows builds them.
    const auto at = std::lower_bound(cells.begin(), cells.end(), column,
                                     [](const auto& entry, int c) { return entry.first < c; });
    return at != cells.end() && at->first == column ? at->second : Cell();
}

bool SheetRow::holdsBelow(int columns) const
{
    for (const auto& [column, cell] : cells) {
        // Cells are in column order, so the first one at or past the limit ends the search.
        if (column >= columns)
            break;
        if (!cell.isEmpty())
            return true;
    }
    return false;
}

void SheetReader::readRows(const QString& path, const SheetRowVisitor& visit, const SheetReadPause& pause)
{
    try {
        switch (detect(path)) {
        case Format::Xlsx:
            XlsxReader::readRows(path, visit, pause);
            return;
        case Format::Xls: {
            const XlsReader sheet(path);
            const int rows = sheet.rowCount();
            const int columns = sheet.columnCount();
            // One row object is reused, so its vector keeps its capacity from row to row.
            SheetRow row;
            for (int r = 0; r < rows; ++r) {
                row.row = r;
                row.cells.clear();
                for (int c = 0; c < columns; ++c) {
                    Cell cell = sheet.cell(r, c);
                    if (!cell.isEmpty())
                        row.cells.emplace_back(c, std::move(cell));
                }
                // Progress counts skipped empty rows too: row index 9 of 20 rows gives 500, and
                // the last row gives 1000. A false return stops reading without an error.
                if (!row.cells.empty() && !visit(row, int(qint64(r + 1) * 1000 / rows)))
                    return;
            }
            return;
        }
        case Format::Unknown:
            break;
        }
    } catch (const std::bad_alloc&) {
        throw SheetError(QStringLiteral("Sešit %1 nelze přečíst: nedostatek paměti.").arg(path));
    }
    throw SheetError(QStringLiteral("Soubor %1 není sešit ve formátu .xls ani .xlsx.").arg(path));
}

} // namespace beacon::sheets
