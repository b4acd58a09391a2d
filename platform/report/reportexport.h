#pragma once
// Text exports of a laid-out report. Variable values are user data, so every value is escaped for
// its format: HTML entities, CSV quoting, XLSX string cells (never formulas).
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
void exportXlsx(const ReportLayout& layout, const QString& path);

// The title as a sheet name: at most 31 characters, none of []:*?/\ , never empty.
QString sheetName(const QString& title);

} // namespace beacon::report
