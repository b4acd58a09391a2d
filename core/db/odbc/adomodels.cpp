/*
 * Implements the ODBC connection types by handing statements, transactions, inserts and table
 * queries to the one OdbcConnection each model owns, after checking that it is open. The base
 * TZelDBModel keeps the bracket flag: BeginWork, CommitWork and RollbackWork call it first and
 * then the connection. When the connection step throws, SetInBracket puts the flag back so it
 * matches the database. Inserts pass a list of the written fields to RunInsert and then read the
 * new key, either from the connection's generated-key support or, for the SQL Server and Access
 * models, with SELECT @@IDENTITY. RegisterAdoModels binds the three type names to factories.
 */
#include "db/odbc/adomodels.h"

#include "db/connectiontypes.h"
#include "db/odbc/connectionstrings.h"
#include "db/odbc/odbcstructure.h"

#include <limits>

namespace beacon {

TZelAdoModel::TZelAdoModel() = default;

// A running fetch is cancelled before the connection closes, in the same order Disconnect uses.
TZelAdoModel::~TZelAdoModel()
{
    CancelFetch();
    m_connection.Close(); // rolls an open bracket back
}

void TZelAdoModel::CheckConnected() const
{
    if (!m_connection.IsOpen())
        throw AbortError(QStringLiteral("The database is not connected"));
}

void TZelAdoModel::Connect()
{
    m_connection.Open(OdbcConnectionString(GetDatabase(), User, Password));
    // Field lists cached from an earlier connection are dropped, so GetTableFields reads them
    // again from this database.
    ClearFieldCache();
}

void TZelAdoModel::Disconnect()
{
    CancelFetch();
    m_connection.Close();
    // The flag is cleared because closing ends any open transaction.
    SetInBracket(false);
}

void TZelAdoModel::BeginWork()
{
    CheckNotFetching();
    TZelDBModel::BeginWork(); // a second begin rolls back and fails
    // The base call has already marked the bracket open. If the database is not connected or Begin
    // throws, the flag is cleared again so no later commit or rollback assumes a transaction
    // exists.
    try {
        CheckConnected();
        m_connection.Begin();
    } catch (...) {
        SetInBracket(false);
        throw;
    }
}

void TZelAdoModel::CommitWork()
{
    TZelDBModel::CommitWork();
    try {
        m_connection.Commit();
    } catch (...) {
        // A failed commit leaves the bracket to the caller's roll back.
        SetInBracket(true);
        throw;
    }
}

void TZelAdoModel::RollbackWork()
{
    // The base call comes first, so a rollback without a bracket fails before the fetch or the
    // database is touched.
    TZelDBModel::RollbackWork();
    CancelFetch();
    m_connection.Rollback();
}

void TZelAdoModel::ExecSQL(const QStringList& lines)
{
    CheckNotFetching();
    CheckConnected();
    // The lines are joined with newlines and the text ends in one: {"SELECT 1", "FROM t"} is sent
    // as "SELECT 1\nFROM t\n".
    m_connection.ExecuteText(lines.join(u'\n') + u'\n');
}

int TZelAdoModel::NextId(const QString&)
{
    return 0;
}

void TZelAdoModel::RunInsert(const TZelFields& fields, const QString& table, bool leaveKeysOut)
{
    TZelFields written;
    // Empty fields and fields of kind zft_none or above are left out of the column list. With
    // leaveKeysOut the autoinc field is skipped even when it holds a value.
    for (const auto& field : fields) {
        if (leaveKeysOut && field->Kind() == zft_autoinc)
            continue;
        if (field->Kind() < zft_none && !field->IsEmpty())
            AddParameterCopy(written, field->Name(), *field, field->Kind());
    }
    RunStatement(zsk_insert, MakeInsertStatement(written, table));
}

void TZelAdoModel::Insert(TZelFields& fields, const QString& table)
{
    CheckConnected();
    LastId = 0;
    // A key the caller gave is written and is the new row's key; an empty one is the engine's to
    // fill, and the engine tells it afterwards.
    const TZelField* givenKey = nullptr;
    const TZelField* emptyKey = nullptr;
    // With several key fields, the last given one and the last empty one are the ones kept.
    for (const auto& field : fields) {
        if (field->Kind() != zft_autoinc)
            continue;
        if (field->IsEmpty())
            emptyKey = field.get();
        else
            givenKey = field.get();
    }
    // A key the engine makes must be readable afterwards: otherwise the row would be stored and
    // the insert still fail (and a retry store it twice).
    if (!givenKey && emptyKey && !m_connection.TellsGeneratedKeys())
        throw AbortError(QStringLiteral("The key of a new row of %1 cannot be read from a %2 database; nothing was stored")
                             .arg(table, m_connection.DbmsName().isEmpty() ? QStringLiteral("(unknown)") : m_connection.DbmsName()));
    RunInsert(fields, table, false);
    // A given key is taken from the field itself; the engine is not asked.
    if (givenKey)
        LastId = givenKey->GetAsInteger();
    else if (emptyKey) {
        const qint64 key = m_connection.GeneratedKey(table, emptyKey->Name());
        // LastId is an int, so a key such as 3000000000 is refused instead of wrapping. The row is
        // already stored by then.
        if (key > std::numeric_limits<int>::max() || key < std::numeric_limits<int>::min())
            throw AbortError(QStringLiteral("The key %1 of the new row of %2 is beyond the range of a key").arg(key).arg(table));
        LastId = int(key);
    }
}

void TZelAdoModel::Update(const TZelFields& fields, const TZelFields* where, const QString& table)
{
    CheckConnected();
    TZelFields assigned;
    for (const auto& field : fields) {
        if (!field->Modified() || field->Kind() >= zft_none)
            continue;
        // The key column is assigned like any other column here.
        const int kind = field->Kind() == zft_autoinc ? int(zft_integer) : field->Kind();
        AddParameterCopy(assigned, field->Name(), *field, kind);
    }
    // An UPDATE with an empty SET list never reaches the database.
    if (assigned.Count() == 0)
        return;
    UpdateSQL(assigned, where, table);
}

void TZelAdoModel::Delete(const TZelFields* where, const QString& table)
{
    CheckConnected();
    DeleteSQL(where, table, true);
}

void TZelAdoModel::Select(TZelSelector& selector)
{
    CheckConnected();
    SelectSQL(selector, TemplateRule::OwnSQLOnly, CountRule::FromQueryThenOnDone);
}

std::unique_ptr<TZelFields> TZelAdoModel::GetTableFields(const QString& table)
{
    // A cached list returns even while disconnected, because the connection is checked only after
    // the cache.
    if (auto cached = GetCachedFields(table))
        return cached;
    CheckConnected();
    CheckIdentifier(table);
    // The name is checked before it is pasted into the text. WHERE 0=1 makes the probe yield the
    // columns without any row.
    const TZelStatement probe(QStringList{QStringLiteral("SELECT * FROM ") + table, QStringLiteral("WHERE 0=1")});
    auto fields = std::make_unique<TZelFields>();
    try {
        for (const OdbcColumn& column : m_connection.Columns(probe)) {
            const int kind = OdbcColumnKind(column.SqlType, column.AutoValue, OdbcTypeRule::AdoTable);
            // Columns whose type maps to no kind (a negative result) get no field.
            if (kind >= 0)
                fields->AddField(column.Name, kind);
        }
    } catch (const AbortError& e) {
        // The probe's SQL goes in front of the driver's message. Nothing is cached on failure.
        throw AbortError(probe.Text() + QStringLiteral("\r\n") + e.message());
    }
    CacheFields(table, *fields);
    return fields;
}

void TZelAdoModel::GetTableStructure(const QString& table, TZelTableProperties& properties)
{
    CheckConnected();
    ReadOdbcTableStructure(m_connection, table, properties, OdbcStructureRule::Ado);
}

void TZelAdoModel::RefreshTableNames()
{
    CheckConnected();
    QStringList names = m_connection.TableNames();
    names.sort();
    TableNames = names;
}

void TZelAdoModel::ExecuteStatement(const TZelStatement& statement)
{
    CheckConnected();
    m_connection.Execute(statement);
}

std::unique_ptr<TZelDataSet> TZelAdoModel::OpenStatement(const TZelStatement& statement)
{
    CheckConnected();
    return m_connection.Query(statement, OdbcTypeRule::AdoResult);
}

void TZelAdoMSSQLModel::Insert(TZelFields& fields, const QString& table)
{
    CheckConnected();
    LastId = 0;
    // The key column is always left out. The identity is read by a second statement through a
    // selector bound to this model, so it runs on the same connection.
    RunInsert(fields, table, true);
    TZelSelector identity(this);
    identity.SQL << QStringLiteral("SELECT @@IDENTITY AS ident");
    identity.Execute();
    // An empty result is refused rather than leaving LastId at 0 as if a key had been read.
    if (identity.Rows.IsEmpty() || identity.Rows.GetRow(0)->Count() < 1)
        throw AbortError(QStringLiteral("The database gave no key for the new row of %1").arg(table));
    LastId = identity.Rows.GetRow(0)->GetField(0)->GetAsInteger();
}

void RegisterAdoModels()
{
    RegisterModelFactory(QStringLiteral("ADO"), [] { return std::make_unique<TZelAdoModel>(); });
    RegisterModelFactory(QStringLiteral("ADO-MSSQL"), [] { return std::make_unique<TZelAdoMSSQLModel>(); });
    RegisterModelFactory(QStringLiteral("ADO-MSACCESS"), [] { return std::make_unique<TZelAdoMSAccessModel>(); });
}

} // namespace beacon
