#pragma once
// The workbook a list's export fills: texts in the cells of its one sheet, addressed as the user
// counts them (column and row from 1) through one cell cursor, written by SaveAs and opened with
// the desktop's program for the file by OpenInShell.
#include "sheetwriter.h"

#include <QString>
#include <QStringView>

namespace beacon {

class TZelExcelObject;

// The cursor of a workbook: a column and a row (from 1) of its sheet.
class TZelExcelCell
{
public:
    // Writes the text into the sheet at the cursor; SheetError for a column or row below 1.
    void SetText(QStringView text);

private:
    friend class TZelExcelObject;
    explicit TZelExcelCell(TZelExcelObject& owner) : m_owner(owner) {}

    TZelExcelObject& m_owner;
    int m_column = 1;
    int m_row = 1;
};

class TZelExcelObject
{
public:
    TZelExcelObject() = default;
    TZelExcelObject(const TZelExcelObject&) = delete;
    TZelExcelObject& operator=(const TZelExcelObject&) = delete;

    // Moves the one cursor and gives it; every call gives the same cursor.
    TZelExcelCell& Cells(int column, int row);
    // Writes the workbook under the name; SheetError naming the file when it cannot.
    void SaveAs(const QString& file);
    // Opens the file last written with the desktop's program for it; a failure is ignored.
    void OpenInShell() const;

private:
    friend class TZelExcelCell;

    sheets::SheetWriter m_workbook;
    TZelExcelCell m_cursor{*this};
    QString m_fileName;
};

inline TZelExcelCell& TZelExcelObject::Cells(int column, int row)
{
    m_cursor.m_column = column;
    m_cursor.m_row = row;
    return m_cursor;
}

inline void TZelExcelCell::SetText(QStringView text)
{
    m_owner.m_workbook.setText(m_column - 1, m_row - 1, text);
}

} // namespace beacon
