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
// Import reads the data rows from the second row on, one new record of the list per row, and stops
// at the first row whose first 51 cells are all empty; it says how many rows it read. Each value
// goes through the record's own conversion (a parameter's SetText: dates, amounts and code-list
// captions are read exactly as the user would type them). Every record is checked for the create
// right, as a new record of its type is, and validated. One failing row imports nothing: the
// records of the import leave the list again, a code-list value a row added is rolled back with
// them, and the message names the sheet row (as the spreadsheet numbers it) and the parameter.
// Running the import again replaces the records of the previous run that were not saved yet.
//
// Save writes exactly the imported records (not other pending changes of the list) in one
// bracket; a failure rolls all of them back, takes them out of the list and names the sheet row.
#include "records/recordbase.h"

#include <QString>
#include <memory>
#include <vector>

namespace beacon {

struct TParamDefinition;
class TQDMParametryItem;
class TQDMParametryList;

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

    // Opens the workbook named by `srcfil` and reads the headers of its first row (see above).
    // AbortError naming the file when it cannot be read.
    void ReadSourceColumns();
    // Imports the data rows into the list and returns how many it read. AbortError (naming the
    // sheet row) when a row cannot be imported: then nothing is.
    int Import();
    // The records of the last import that are in the list and not saved yet.
    const std::vector<TQDMParametryItem*>& ImportedRecords() const { return m_imported; }
    // Saves the imported records in one bracket (see above).
    void SaveImported();

private:
    // Takes the records of the last import out of the list again.
    void DropImported();
    // A new record of the list's class in edit state whose create right was judged by its group
    // alone; AbortError when the user may not create it.
    TQDMParametryItem* NewRecord();

    TQDMParametryList& m_list;
    TQDMParametryItem* m_sample = nullptr;
    std::unique_ptr<TKOBImprowList> m_rows;
    std::unique_ptr<TKOBImpsrcList> m_columns;
    std::vector<TQDMParametryItem*> m_imported;
    std::vector<int> m_importedRows; // the sheet row (from 0) of each imported record
};

// Writes the list's records to a workbook: row 1 the names of the parameters of the list's first
// record, then one row per record given, each parameter's text in its column, all as text.
// AbortError naming the file when it cannot be written. An empty list writes an empty sheet.
void ExportRecordsToSheet(TQDMParametryList& list, const std::vector<TQDMParametryItem*>& records,
                          const QString& path);

} // namespace beacon
