#pragma once
// .xls (BIFF2 to BIFF8) through FreeXL, with the results of formula cells, which FreeXL skips,
// read by xlsformulas.h.
#include "sheetreader.h"

#include <QHash>

namespace beacon::sheets {

class XlsReader : public SheetReader
{
public:
    explicit XlsReader(const QString& path);
    ~XlsReader() override;
    XlsReader(const XlsReader&) = delete;
    XlsReader& operator=(const XlsReader&) = delete;

    int rowCount() const override { return m_rows; }
    int columnCount() const override { return m_columns; }
    Cell cell(int row, int column) const override;

private:
    QString m_path;
    const void* m_handle = nullptr;
    int m_rows = 0;
    int m_columns = 0;
    int m_freexlRows = 0; // what FreeXL holds; formula results may reach further
    int m_freexlColumns = 0;
    QHash<quint32, Cell> m_formulas; // row << 16 | column
};

} // namespace beacon::sheets
