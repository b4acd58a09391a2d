#pragma once
// Importing parameter records from a workbook (.xls or .xlsx; the file's first bytes decide), and
// writing a list's records into one (.xlsx). No widgets here: the import window (frmlimport.h)
// and the list window drive these.
//
// The import definition keeps the workbook's name, one mapping row per parameter of the target
// record type (a fixed value, or a column of the sheet) and the sheet's columns. The first row of
// the first sheet names the columns; a header named like a parameter (letter case ignored) maps
// its column to that parameter. Reading another workbook maps its columns afresh: a row mapped to
// a column of the previous file goes back to its fixed value first.
//
// Import reads the data rows from the second row on, one new record per row, and stops at the
// first row whose first 51 cells are all empty; it says how many rows it read. Each value goes
// through the record's own conversion (a parameter's SetText: dates, amounts and code-list captions
// are read exactly as the user would type them; a plain number in a date column is a spreadsheet's
// day number and reads as that day). Every record is checked for the create right, as a new record
// of its type is, and validated. One failing row imports nothing, and the message names the sheet
// row (as the spreadsheet numbers it) and the parameter.
//
// The sheet is read row by row and no record is kept: Import checks every row (a code-list value a
// row adds is rolled back afterwards), Save reads the rows again and saves each record as it is
// made, in one bracket on the list's connection; a failing or cancelled save rolls everything back,
// so a sheet of any length takes the memory of a few records, and the list window reloads its list
// afterwards. Both steps report their progress after each row, and while a large workbook opens
// before its first row, and may be cancelled there.
#include "base/errors.h"
#include "records/recordbase.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace beacon {

class CodeListValuesBefore;
struct TParamDefinition;
class TQDMParametryItem;
class TQDMParametryList;
class TZelExcelObject;

// One mapping row: the target parameter's name and caption, the source (a fixed value, or a column
// number of the sheet counted from 0) and its kind.
class TKOBImprowItem : public TSQLItemObject
{
public:
    enum SourceType { FixedValue = 0, SheetColumn = 1 };

    TKOBImprowItem();
    // The target parameter's definition (its value list offers the fixed values); may be null.
    const TParamDefinition* Definition() const { return m_definition; }
    void SetDefinition(const TParamDefinition* definition) { m_definition = definition; }

private:
    const TParamDefinition* m_definition = nullptr;
};

class TKOBImprowList : public TSQLListObject
{
public:
    TKOBImprowList();
    TKOBImprowItem* GetRow(int index) const { return static_cast<TKOBImprowItem*>(GetItem(index)); }
};

// One column of the sheet: its number (from 0) and the text of its header cell.
class TKOBImpsrcItem : public TSQLItemObject
{
public:
    TKOBImpsrcItem();
};

class TKOBImpsrcList : public TSQLListObject
{
public:
    TKOBImpsrcList();
};

// The texts of the Czech messages of the import.
extern const QString kImportNothingImported; // "Nic nebylo importováno."
extern const QString kImportCancelled;       // "Import byl přerušen, nic nebylo uloženo."

// After each row of a long step: the rows read so far and how much of the sheet (0 to 1000); also
// while the workbook is opened, before its first row (0 rows, 0). Returns false to cancel the step.
using ImportProgress = std::function<bool(int rows, int permille)>;

// A step the user cancelled: nothing of it is kept.
class ImportCancelled : public AbortError
{
public:
    ImportCancelled() : AbortError(kImportCancelled) {}
};

class TKOBImportItem : public TSQLItemObject
{
public:
    // The records go into `list` (the list window's list), of the list's object type.
    explicit TKOBImportItem(TQDMParametryList& list);
    ~TKOBImportItem() override;

    TQDMParametryList& OwnerList() const { return m_list; }
    int TargetType() const;

    // A new record of the target type (never added to the list), made on first use: its
    // parameters define the mapping.
    TQDMParametryItem& GetSampleRecord();
    // One row per parameter of the sample record, in parameter order, made on first use.
    TKOBImprowList& GetMappingRows();
    TKOBImpsrcList& GetSourceColumns();

    // Opens the workbook named by `srcfil` and reads the headers of its first row (see above); no
    // row after it is read. AbortError naming the file when it cannot be read.
    void ReadSourceColumns();
    // Reads and checks the data rows and returns how many it read; the list and the database stay
    // as they were. AbortError (naming the sheet row) when a row cannot be imported,
    // ImportCancelled when `progress` said so.
    int Import(const ImportProgress& progress = {});
    // The rows the last Import read (0 after a save or a failure).
    int ImportedCount() const { return m_checked; }
    // Reads the rows again and saves a record of each in one bracket; returns how many it saved.
    // Errors as Import; a failing save names its sheet row. Nothing is stored unless all are.
    int SaveImported(const ImportProgress& progress = {});

private:
    // Makes the record of each data row, checked and its edit ended, and hands it to `take`;
    // the record is freed afterwards. Returns the rows read.
    int ForEachRecord(const ImportProgress& progress, CodeListValuesBefore& valuesBefore,
                      const std::function<void(TQDMParametryItem&, int row)>& take);
    // Frees a record made for a row and clears the pointer.
    void DropRecord(TQDMParametryItem*& record);
    // A new record of the list's class in edit state whose create right was judged by its group
    // alone; AbortError when the user may not create it.
    TQDMParametryItem* NewRecord();

    TQDMParametryList& m_list;
    TQDMParametryItem* m_sample = nullptr;
    std::unique_ptr<TKOBImprowList> m_rows;
    std::unique_ptr<TKOBImpsrcList> m_columns;
    int m_checked = 0;
};

// Writes the list's records into the workbook and saves it under the path: row 1 the names of
// the parameters of the list's first record, then one row per record given, each parameter's text
// in its column, all as text. AbortError naming the file when it cannot be written. An empty list
// writes an empty sheet.
void ExportRecordsToSheet(TQDMParametryList& list, const std::vector<TQDMParametryItem*>& records,
                          TZelExcelObject& workbook, const QString& path);

} // namespace beacon
