#pragma once
// The connection types "BDE" and "BDE-PDX". The database string names either a folder of
// Paradox tables (an absolute path, or a Windows path with a drive letter) or an alias. A folder
// is opened through pxlib with the SQL engine of paradoxdatabase.h; an alias is an ODBC data
// source of that name (the driver manager's odbc.ini says where it leads).
//
// The bracket is the base bracket (a second begin rolls back and fails "Dalsi BEGINWORK") backed
// by a real database transaction. The key of an inserted row: the first key field whose value is
// 0 is taken out of the row before the insert (the database fills the column), and the highest
// key of the table is read afterwards inside the same transaction, so no other connection's
// commit can come between. "BDE-PDX" never writes a key field at all.
//
// The program registers the two types once at start-up: RegisterBdeModels().
#include "db/odbc/odbcconnection.h"
#include "db/paradox/paradoxdatabase.h"

#include <memory>

namespace beacon {

class TZelBdeModel : public TZelDBModel
{
public:
    TZelBdeModel();
    ~TZelBdeModel() override;

    // The name the model's database is known by: the alias or the folder's name, "_" for a folder,
    // and a number that no other connect of this process had.
    QString DatabaseName;
    // The key column the last insert took out of its row.
    QString KeyColumn;
    // The name of the model's session, made at the first connect.
    QString Session;

    // The next number of the process-wide counter of database names (from 1).
    static int NextDatabaseNumber();
    // Whether a database string names a folder rather than an alias.
    static bool IsFolderPath(const QString& database);

    void Connect() override;
    void Disconnect() override;
    void BeginWork() override;
    void CommitWork() override;
    void RollbackWork() override;
    // Stores the level; an alias's connection takes it for its next transactions (0 read
    // uncommitted ... 3 serializable). A folder has only the one level.
    void SetTransIsolation(std::uint8_t level) override;
    void ExecSQL(const QStringList& lines) override;
    // The rows of the table (all of it, read at once).
    std::unique_ptr<TZelDataSet> GetTable(const QString& table) override;
    // 0 without a key column; otherwise the highest value of the key column in the table.
    int NextId(const QString& table) override;
    void Insert(TZelFields& fields, const QString& table) override;
    void Update(const TZelFields& fields, const TZelFields* where, const QString& table) override;
    void Delete(const TZelFields* where, const QString& table) override;
    void Select(TZelSelector& selector) override;
    // Not cached: read anew every time.
    std::unique_ptr<TZelFields> GetTableFields(const QString& table) override;
    void GetTableStructure(const QString& table, TZelTableProperties& properties) override;
    // Lower-cased and sorted.
    void RefreshTableNames() override;
    // Checks that the table and each field's column exist. Column types are the database's own:
    // nothing about them changes (the engine component's field types were a client-side matter).
    void SetFieldsInteger(const TZelFields& fields, const QString& table) override;

protected:
    void ExecuteStatement(const TZelStatement& statement) override;
    std::unique_ptr<TZelDataSet> OpenStatement(const TZelStatement& statement) override;

    // Paradox field names may hold blanks and letters of the code page: they are quoted.
    SqlNames ColumnNames() const override { return m_paradox ? SqlNames::QuoteOthers : SqlNames::Plain; }
    // Paradox tables never have their key field written ("BDE-PDX").
    virtual bool WritesKeys() const { return true; }
    bool Connected() const { return m_odbc || m_paradox; }
    void CheckConnected() const;
    // A statement's failure with the field dump of the list appended (passwords masked).
    [[noreturn]] void FailWithDump(const AbortError& failure, const TZelFields* fields) const;

private:
    std::unique_ptr<OdbcConnection> m_odbc;
    std::unique_ptr<ParadoxDatabase> m_paradox;
    bool m_isolationSet = false;
};

class TZelBdePdxModel : public TZelBdeModel
{
protected:
    bool WritesKeys() const override { return false; }
};

// "%s=%s;" for each field, its name and its text.
QString DumpFields(const TZelFields& fields);

// Registers the factories of "BDE" and "BDE-PDX".
void RegisterBdeModels();

} // namespace beacon
