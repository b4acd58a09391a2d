#pragma once
// The connection type "NATIVE-DBF": a folder of dBase (or FoxPro) tables, one file per table named
// after the table with the extension ".dbf" (found in any case, as Windows finds it), read and
// written through the table layer of platform/dbf.
//
// What it offers: selects of one table by field lists, whose WHERE items keep the rows whose
// columns show exactly the items' display texts; appending rows; updating and deleting the rows
// that every WHERE item matches the same way (only "=" items joined by AND, so a condition the
// back-end cannot evaluate fails instead of touching other rows); the table names, the columns of
// a table, its structure, and new tables through its DDL dialect. It has no SQL and no bracket:
// begin, commit and roll back do nothing and every write is in the files when it returns. It
// makes no keys: NextId is 0 and LastId stays 0 (an auto-increment column of a table is numbered
// by the table itself).
//
// A field is written converted for its column's type: a date into a date column, a number into a
// numeric column rounded to the column's decimals, a logical into a logical column, text in the
// table's code page. A value that does not fit its column (too long, too large, a character the
// code page lacks, not a value of that type) fails naming the column; nothing is cut.
//
// The program registers the type once at start-up: RegisterNativeDBF().
#include "db/dbmodel.h"
#include "db/tabledefinitions.h"
#include "dbftable.h"

#include <memory>

namespace beacon {

class TZelDBFModel : public TZelDBModel, public TZelTableFileWriter
{
public:
    TZelDBFModel();
    ~TZelDBFModel() override;

    // The code page (a codec name) of new tables and of tables that record none.
    QString CodePage = QStringLiteral("windows-1250");

    // The folder must exist; no file is opened until it is needed.
    void Connect() override;
    void Disconnect() override;
    // The bracket does nothing and never fails.
    bool InTransaction() const override;
    void BeginWork() override;
    void CommitWork() override;
    void RollbackWork() override;
    int NextId(const QString& table) override;
    // A field-list query of the first table of FromTables; own SQL fails.
    void Select(TZelSelector& selector) override;
    // Appends one row; LastId is 0.
    void Insert(TZelFields& fields, const QString& table) override;
    void Update(const TZelFields& fields, const TZelFields* where, const QString& table) override;
    void Delete(const TZelFields* where, const QString& table) override;
    // One empty field per column, read every time.
    std::unique_ptr<TZelFields> GetTableFields(const QString& table) override;
    // The columns (dBase tables have no indexes the definition would take).
    void GetTableStructure(const QString& table, TZelTableProperties& properties) override;
    // Every "*.dbf" file of the folder (any case), without its extension, in name order.
    void RefreshTableNames() override;
    void CreateTableFile(const QString& fileName, const std::vector<TZelFieldDef>& fieldDefs) override;

    // The table's file in the folder; a table name that could reach outside it fails.
    QString TableFileName(const QString& table) const;

private:
    std::unique_ptr<dbf::DbfTable> OpenTable(const QString& table, bool forWriting) const;
    // Update and Delete: the rows every WHERE item matches get the change.
    int ChangeRows(const TZelFields* where, const QString& table,
                   const std::function<void(dbf::DbfTable&, dbf::DbfRecordChange&)>& change);
};

// The field kind of a dBase column; -1 for the columns that are left out.
int DBFColumnKind(const dbf::DbfField& field);

// Registers the factory of "NATIVE-DBF" in the connection-type registry.
void RegisterNativeDBF();

} // namespace beacon
