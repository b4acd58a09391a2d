#pragma once
// Text exports of a laid-out report. Variable values are user data, so every value is escaped for
// its format: HTML entities, CSV quoting, XLSX string cells (never formulas). A spreadsheet program
// that opens a CSV file runs a field starting with =, +, -, @, a tab or a carriage return as a
// formula, so such a field gets an apostrophe in front ('=HYPERLINK(...), '+420), which the
// program shows as text; a negative number (-12,50) stays a number.
//
// CSV and XLSX hold the report's rows: one row per added band and per summary band, its text items
// in reading order (top to bottom, then left to right); bands without text are left out. HTML is
// one self-contained file that shows the pages as laid out, pictures embedded.
#include "reportlayout.h"

#include <QStringList>

namespace beacon::report {

std::vector<QStringList> exportRows(const ReportLayout& layout);

// Separator ";" (the decimal separator is a comma), UTF-8 with BOM, CRLF, fields quoted when
// they hold the separator, a quote or a line break.
QByteArray csvBytes(const ReportLayout& layout);
QString htmlText(const ReportLayout& layout);

void exportCsv(const ReportLayout& layout, const QString& path);
void exportHtml(const ReportLayout& layout, const QString& path);
// A cell holds at most 32,767 characters: a longer text is cut, ends with the mark
// xlsxCutMark and is named in the returned notes (Czech, one per cell); the rest is written as is.
QStringList exportXlsx(const ReportLayout& layout, const QString& path);
inline const QString xlsxCutMark = QStringLiteral("…[zkráceno]");

// The title as a sheet name: at most 31 characters, none of []:*?/\ , never empty.
QString sheetName(const QString& title);

} // namespace beacon::report
