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
// Each text is turned into UTF-8 once, when it is set, straight into large blocks after its row
// and column (no object of its own per cell), and saving hands the kept bytes to the writer
// library, whose table of shared strings keeps each distinct text once in the file.
#include "sheeterror.h"

#include <QString>
#include <QStringEncoder>
#include <memory>
#include <vector>

namespace beacon::sheets {

class SheetWriter
{
public:
    // The size of a sheet in this format; cells beyond it are refused when saving.
    static constexpr int MaxRows = 1048576;
    static constexpr int MaxColumns = 16384;

    void setText(int column, int row, QStringView text);
    // The name is checked when saving: at most 31 characters, none of []:*?/\, not starting or
    // ending with an apostrophe.
    void setSheetName(const QString& name) { m_sheetName = name; }
    // Stored as the workbook's document title.
    void setTitle(const QString& title) { m_title = title; }
    // Writes every cell set so far; raises SheetError naming the file (and the cell, when one
    // was refused, e.g. a text longer than the format allows).
    void saveAs(const QString& path) const;

private:
    // The cells in the order set, one after another: each a head, then its text in UTF-8 ended by
    // a zero byte (the writer library's form; a text may hold a zero character of its own, so the
    // head gives the length).
    struct CellHead
    {
        int row;
        int column;
        int length; // of the text in bytes, without the closing zero
    };
    struct Block
    {
        std::unique_ptr<char[]> bytes;
        qsizetype used;
        qsizetype capacity;
    };
    std::vector<Block> m_blocks;
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    QString m_sheetName;
    QString m_title;
};

} // namespace beacon::sheets
