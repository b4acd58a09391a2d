#pragma once
// The results stored with the formula cells of an .xls workbook. FreeXL skips formula records
// altogether, so without this every formula in an .xls file would read as an empty cell and an
// import would lose its values without a word. This reads the compound file and the first
// worksheet's records just far enough to collect each formula's stored result: a number (a date
// or time when the cell's format says so), text, a truth value or an error value. Text results
// are read from BIFF8 files (Excel 97 and later); in older files a text result reads as a
// formula without a result. Internal to the layer.
#include "sheetcell.h"

#include <QHash>
#include <QString>

namespace beacon::sheets {

// Key: row << 16 | column. Raises SheetError naming the file when its structure is damaged.
QHash<quint32, Cell> readXlsFormulaResults(const QString& path);

// Whether the compound file is a password-protected .xlsx (the zip package encrypted inside an
// OLE2 container, which therefore starts like an .xls).
bool isEncryptedPackage(const QString& path);

} // namespace beacon::sheets
