#pragma once
// The connection types "ADO", "ADO-MSSQL" (Microsoft SQL Server) and "ADO-MSACCESS" (Access
// files): databases reached through ODBC (unixODBC with QtSql's ODBC driver). The database string
// is an OLE DB or ODBC connection string or a data source name; connectionstrings.h translates it
// for the driver manager (SQL Server through FreeTDS, Access through MDBTools, which reads Access
// files but cannot write them).
//
// The bracket is a real database transaction: BeginWork starts one, CommitWork commits and
// RollbackWork rolls back everything written inside it, so a save that fails half-way leaves
// nothing behind. Outside a bracket every statement commits by itself. A second BeginWork rolls
// the open one back and fails "Dalsi BEGINWORK"; commit and rollback without one fail.
//
// Keys: "ADO-MSSQL" and "ADO-MSACCESS" never write the key column (the engine's identity or
// counter column fills it) and read the new key with "SELECT @@IDENTITY". "ADO" writes a key the
// caller gave; an empty key is left to the engine and read back the way that engine tells it.
//
// The program registers the three types once at start-up: RegisterAdoModels().
#include "db/odbc/odbcconnection.h"

namespace beacon {

class TZelAdoModel : public TZelDBModel
{
public:
    TZelAdoModel();
    ~TZelAdoModel() override;

    // The connection, for code that needs the driver directly.
    OdbcConnection& Connection() { return m_connection; }

    void Connect() override;
    void Disconnect() override;
    void BeginWork() override;
    void CommitWork() override;
    void RollbackWork() override;
    void ExecSQL(const QStringList& lines) override;
    // Always 0: the engine makes the keys.
    int NextId(const QString& table) override;
    void Insert(TZelFields& fields, const QString& table) override;
    // Assigns the fields flagged modified (kinds 0 to 9); nothing runs when none is.
    void Update(const TZelFields& fields, const TZelFields* where, const QString& table) override;
    void Delete(const TZelFields* where, const QString& table) override;
    void Select(TZelSelector& selector) override;
    // From the cache when the table was read before.
    std::unique_ptr<TZelFields> GetTableFields(const QString& table) override;
    void GetTableStructure(const QString& table, TZelTableProperties& properties) override;
    void RefreshTableNames() override;

protected:
    void ExecuteStatement(const TZelStatement& statement) override;
    std::unique_ptr<TZelDataSet> OpenStatement(const TZelStatement& statement) override;

    void CheckConnected() const;
    // Runs the insert of the written fields; identityKeys leaves every key field out (the engine
    // fills them).
    void RunInsert(const TZelFields& fields, const QString& table, bool leaveKeysOut);

private:
    OdbcConnection m_connection;
};

// Microsoft SQL Server: the key comes from the identity column, read back with @@IDENTITY.
class TZelAdoMSSQLModel : public TZelAdoModel
{
public:
    void Insert(TZelFields& fields, const QString& table) override;
};

// Access files: as SQL Server (counter columns, @@IDENTITY).
class TZelAdoMSAccessModel : public TZelAdoMSSQLModel
{
};

// Registers the factories of "ADO", "ADO-MSSQL" and "ADO-MSACCESS".
void RegisterAdoModels();

} // namespace beacon
