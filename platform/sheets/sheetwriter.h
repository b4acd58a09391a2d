#pragma once
// Writing a workbook of one sheet whose cells hold text, saved as .xlsx. Cells count from 0 and
// may be set in any order; setting a cell again replaces its text. Nothing touches the disk
// before saveAs(), which writes the workbook into a file without a name in the target's folder
// and gives it the target's name only when the whole workbook was written, so neither a failure
// nor a killed program leaves a half-written file under the chosen name or a temporary file
// beside it. (Where the file system cannot make unnamed files, a named temporary file takes its
// place and is removed on failure.) Texts are always stored as text, as they stand: a text
// starting with "=" is not a formula, and a text that looks like the format's escape of a
// character (_x0041_) reads back as itself. The sheet's name and the workbook's title are
// optional; without a name the sheet gets the writer library's default one.
#include "sheeterror.h"

#include <QString>
#include <vector>

namespace beacon::sheets {

class SheetWriter
{
public:
    // The size of a sheet in this format; cells beyond it are refused when saving.
    static constexpr int MaxRows = 1048576;
    static constexpr int MaxColumns = 16384;

    void setText(int column, int row, const QString& text);
    // The name is checked when saving: at most 31 characters, none of []:*?/\, not starting or
    // ending with an apostrophe.
    void setSheetName(const QString& name) { m_sheetName = name; }
    // Stored as the workbook's document title.
    void setTitle(const QString& title) { m_title = title; }
    // Writes every cell set so far; raises SheetError naming the file (and the cell, when one
    // was refused, e.g. a text longer than the format allows).
    void saveAs(const QString& path) const;

private:
    struct Entry
    {
        int row;
        int column;
        QString text;
    };
    std::vector<Entry> m_cells;
    QString m_sheetName;
    QString m_title;
};

} // namespace beacon::sheets
