#pragma once
// .xls (BIFF2 to BIFF8) through FreeXL. FreeXL returns no value for formula cells (it skips the
// records that hold their computed results), so in an .xls file a formula reads as an empty cell.
#include "sheetreader.h"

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
};

} // namespace beacon::sheets
