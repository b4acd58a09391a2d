/*
 * Implements a database model that connects to either a folder of Paradox tables, served by a
 * ParadoxDatabase, or an ODBC data source, and hands each operation to whichever connection is
 * open. Connect chooses the route from the database string and names the connection using
 * process-wide counters. At most one of m_odbc and m_paradox is set, and Connected tests for
 * either. Bracket calls first update the base class's bracket state, then begin, commit or roll
 * back the driver's transaction, and repair that state if the driver fails. Insert, Update and
 * Delete build parameter lists and, on failure, rethrow with a dump of the fields appended.
 */
#include "db/paradox/bdemodels.h"

#include "base/asciitext.h"
#include "db/busycursor.h"
#include "db/connectiontypes.h"
#include "db/odbc/connectionstrings.h"
#include "db/odbc/odbcstructure.h"
#include "db/tabledefinitions.h"
#include "paradoxtable.h"

#include <QAtomicInteger>
#include <limits>

namespace beacon {

namespace {

// Process-wide counters advanced with fetchAndAddRelaxed. Each caller adds 1 to the old value, so
// the first number given out is 1 and concurrent connects get distinct numbers.
QAtomicInteger<int> g_databaseNumber;
QAtomicInteger<int> g_sessionNumber;

// The last name of a folder path ("C:\data\pdx\" and "/data/pdx" both give "pdx").
QString FolderName(QString path)
{
    // Backslashes become slashes first so Windows and POSIX paths split alike. Trailing slashes
    // are then chopped, but never the last character, so "/" stays "/" and gives an empty name
    // (lastIndexOf returns 0 and mid(1) is empty).
    path.replace(u'\\', u'/');
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The kind and size of a Paradox field as the BDE's logical field types give them.
struct ParadoxShape
{
    // kind is a zft_ field type. length and scale stay 0 unless the type needs them: Alpha and
    // Bytes carry the field's length, and Bcd carries 32 and its decimals.
    int kind;
    int length;
    int scale;
};

// Maps each Paradox field type to the logical field kind used in table structures, with several
// types sharing one kind (Number and Currency both become zft_float). An unlisted type throws an
// AbortError, which stops GetTableStructure for the whole table.
ParadoxShape ShapeOf(const paradox::Field& field)
{
    switch (field.Type) {
    case paradox::Alpha: return {zft_string, field.Length, 0};
    case paradox::Bytes: return {zft_string, field.Length, 0};
    case paradox::Date: return {zft_date, 0, 0};
    case paradox::MemoBlob:
    case paradox::FmtMemo: return {zft_memo, 0, 0};
    case paradox::Blob:
    case paradox::Graphic:
    case paradox::Ole: return {zft_stream, 0, 0};
    case paradox::Logical: return {zft_boolean, 0, 0};
    case paradox::Short: return {zft_smallint, 0, 0};
    case paradox::Long: return {zft_integer, 0, 0};
    case paradox::AutoInc: return {zft_autoinc, 0, 0};
    case paradox::Number:
    case paradox::Currency: return {zft_float, 0, 0};
    case paradox::Bcd: return {zft_float, 32, field.Decimals};
    case paradox::Time:
    case paradox::Timestamp: return {zft_datetime, 0, 0};
    default: throw AbortError(QStringLiteral("**** Neznamy typ ") + field.Name);
    }
}

} // namespace

// Builds "name=text;" for each field in list order. Fields id=5 and name=Ann give
// "id=5;name=Ann;", and an empty list gives an empty string.
QString DumpFields(const TZelFields& fields)
{
    QString dump;
    for (const auto& field : fields)
        dump += QStringLiteral("%1=%2;").arg(field->Name(), field->GetText());
    return dump;
}

TZelBdeModel::TZelBdeModel() = default;

TZelBdeModel::~TZelBdeModel()
{
    // A running fetch is stopped while the connection members still exist; they are destroyed only
    // after this body.
    CancelFetch();
}

int TZelBdeModel::NextDatabaseNumber()
{
    // fetchAndAddRelaxed returns the value before the addition, hence the +1.
    return g_databaseNumber.fetchAndAddRelaxed(1) + 1;
}

bool TZelBdeModel::IsFolderPath(const QString& database)
{
    // Only the first two characters are inspected and the disk is not consulted. "C:\pdx" and
    // "/data" count as folders, "/a" is too short, and "sales" is an alias.
    return database.size() >= 3 && (database[1] == u':' || database.startsWith(u'/'));
}

void TZelBdeModel::CheckConnected() const
{
    if (!Connected())
        throw AbortError(QStringLiteral("The database is not connected"));
}

void TZelBdeModel::Connect()
{
    // A second Connect while connected keeps the open connection, its session and its database
    // name.
    if (Connected())
        return;
    // The session name is made once and kept across disconnects, e.g. "dbsess1" for the first
    // model of the process.
    if (Session.isEmpty())
        Session = QStringLiteral("dbsess%1").arg(g_sessionNumber.fetchAndAddRelaxed(1) + 1);
    QString database = GetDatabase();
    // After a folder was connected the database string is the folder's name; the path is kept.
    if (!Directory.isEmpty() && database == FolderName(Directory))
        database = Directory;
    // The ParadoxDatabase is built before any member changes, so a missing folder throws with the
    // model's names and directory untouched. Example: "C:\data\pdx" gives Directory "C:/data/pdx",
    // Database "pdx" and a DatabaseName such as "pdx_3".
    if (IsFolderPath(database)) {
        QString path = database;
        path.replace(u'\\', u'/');
        const QString folder = FolderName(path);
        auto paradox = std::make_unique<ParadoxDatabase>(path);
        DatabaseName = folder + u'_' + QString::number(NextDatabaseNumber());
        Directory = path;
        Database = folder;
        m_paradox = std::move(paradox);
    } else {
        // The isolation level is applied only if SetTransIsolation was called earlier; otherwise
        // the driver's default stays. DatabaseName is the alias with the number appended directly,
        // e.g. "sales4".
        auto odbc = std::make_unique<OdbcConnection>();
        odbc->Open(OdbcConnectionString(database, User, Password));
        if (m_isolationSet)
            odbc->SetIsolation(TransIsolation());
        DatabaseName = database + QString::number(NextDatabaseNumber());
        m_odbc = std::move(odbc);
    }
}

void TZelBdeModel::Disconnect()
{
    // A fetch in progress reads through the connection being closed, so it is cancelled first.
    CancelFetch();
    if (m_odbc)
        m_odbc->Close(); // rolls an open bracket back
    m_odbc.reset();
    m_paradox.reset(); // forgets what was not committed
    // The base class's bracket flag is cleared because no transaction outlives the connection.
    SetInBracket(false);
}

void TZelBdeModel::BeginWork()
{
    // Refused while a fetch runs. The base call marks the bracket open before the driver is asked,
    // so any later failure, including an unconnected model, must clear the flag again in the
    // catch.
    CheckNotFetching();
    TZelDBModel::BeginWork(); // a second begin rolls back and fails
    try {
        CheckConnected();
        if (m_odbc)
            m_odbc->Begin();
        else
            m_paradox->Begin();
    } catch (...) {
        SetInBracket(false);
        throw;
    }
}

void TZelBdeModel::CommitWork()
{
    // The base call ends the bracket first; if the driver then fails, the flag is set again before
    // rethrowing. With neither connection open, only the base bracket ends.
    TZelDBModel::CommitWork();
    TTvCursorGuard busy;
    try {
        if (m_odbc)
            m_odbc->Commit();
        else if (m_paradox)
            m_paradox->Commit();
    } catch (...) {
        // A failed commit leaves the bracket to the caller's roll back.
        SetInBracket(true);
        throw;
    }
}

void TZelBdeModel::RollbackWork()
{
    // Order: base state first, then any fetch reading inside the transaction, then the driver. A
    // ParadoxDatabase without an open transaction ignores the rollback.
    TZelDBModel::RollbackWork();
    CancelFetch();
    if (m_odbc)
        m_odbc->Rollback();
    else if (m_paradox)
        m_paradox->Rollback();
}

void TZelBdeModel::SetTransIsolation(std::uint8_t level)
{
    // Levels above 3 reach ODBC as 3 (5 becomes serializable). The flag makes a later Connect
    // apply the stored level; a folder connection never uses it.
    TZelDBModel::SetTransIsolation(level);
    m_isolationSet = true;
    if (m_odbc)
        m_odbc->SetIsolation(std::min<int>(level, 3));
}

void TZelBdeModel::ExecSQL(const QStringList& lines)
{
    CheckNotFetching();
    CheckConnected();
    TTvCursorGuard busy;
    // Lines are joined with newlines and one more is appended: {"a", "b"} becomes "a\nb\n". A
    // folder connection reads the text's first words to treat CREATE TABLE and DROP TABLE
    // specially.
    const QString text = lines.join(u'\n') + u'\n';
    if (m_odbc)
        m_odbc->ExecuteText(text);
    else
        m_paradox->ExecuteText(text);
}

void TZelBdeModel::ExecuteStatement(const TZelStatement& statement)
{
    // Unlike ExecSQL, this does not check for a running fetch.
    CheckConnected();
    TTvCursorGuard busy;
    if (m_odbc)
        m_odbc->Execute(statement);
    else
        m_paradox->Execute(statement);
}

std::unique_ptr<TZelDataSet> TZelBdeModel::OpenStatement(const TZelStatement& statement)
{
    CheckConnected();
    TTvCursorGuard busy;
    // The result rule of each driver decides how result columns map to field kinds. GetTableFields
    // uses the table rules instead.
    if (m_odbc)
        return m_odbc->Query(statement, OdbcTypeRule::BdeResult);
    return m_paradox->Query(statement, ParadoxTypeRule::Result);
}

std::unique_ptr<TZelDataSet> TZelBdeModel::GetTable(const QString& table)
{
    CheckConnected();
    // The name is checked before it is pasted into the SQL text.
    CheckIdentifier(table);
    return OpenQuery(TZelStatement(QStringList{QStringLiteral("SELECT * FROM ") + table}));
}

int TZelBdeModel::NextId(const QString& table)
{
    // KeyColumn is what the last Insert took out of its row. When that insert had no such field,
    // the result is 0 without any query.
    const QString key = KeyColumn.trimmed();
    if (key.isEmpty())
        return 0;
    CheckIdentifier(table);
    // SqlColumnName gets ColumnNames(), which asks for quoting (QuoteOthers) on a folder
    // connection.
    std::unique_ptr<TZelDataSet> rows = OpenQuery(
        TZelStatement(QStringList{QStringLiteral("SELECT MAX(%1) FROM %2").arg(SqlColumnName(key, ColumnNames()), table)}));
    // An empty table yields a NULL maximum, which also gives 0.
    if (rows->Eof() || rows->IsNull(0))
        return 0;
    const qint64 value = rows->AsInteger(0);
    // The maximum arrives as 64 bits. A value such as 3000000000 does not fit an int and throws
    // rather than wrapping.
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        throw AbortError(QStringLiteral("The key %1 of %2 is beyond the range of a key").arg(value).arg(table));
    return int(value);
}

void TZelBdeModel::FailWithDump(const AbortError& failure, const TZelFields* fields) const
{
    // The dump is masked with the model's password before it joins the message. Without a field
    // list, the message just gets CRLF appended.
    const QString dump = fields ? MaskPasswords(DumpFields(*fields), Password) : QString();
    throw AbortError(failure.message() + QStringLiteral("\r\n") + dump);
}

void TZelBdeModel::Insert(TZelFields& fields, const QString& table)
{
    CheckConnected();
    TTvCursorGuard busy;
    // Reset first, so a failed insert leaves 0 rather than the previous row's key.
    LastId = 0;
    // The first key field without a value leaves the row: the database fills its column.
    KeyColumn.clear();
    // Only an autoinc field holding 0 counts, and only the first one: a second such field stays in
    // the row.
    for (const auto& field : fields) {
        if (field->Kind() == zft_autoinc && field->GetAsInteger() == 0) {
            KeyColumn = field->Name();
            break;
        }
    }
    if (!KeyColumn.isEmpty())
        fields.RemoveField(KeyColumn);
    TZelFields written;
    for (const auto& field : fields) {
        // A field is left out if its kind is zft_none or above, if it is empty (the column keeps
        // its default), or if it is autoinc and the model does not write keys. Autoinc values that
        // are written are sent as plain integers.
        if (field->Kind() >= zft_none || field->IsEmpty() || (!WritesKeys() && field->Kind() == zft_autoinc))
            continue;
        const int kind = field->Kind() == zft_autoinc ? int(zft_integer) : field->Kind();
        AddParameterCopy(written, field->Name(), *field, kind);
    }
    const TZelStatement statement = MakeInsertStatement(written, table, ColumnNames());
    // The insert and the reading of its key form one transaction: no other commit comes between.
    WithOwnBracket([&] {
        try {
            RunStatement(zsk_insert, statement);
        } catch (const AbortError& e) {
            // FailWithDump always throws, so NextId is not reached after a failed insert.
            FailWithDump(e, &fields);
        }
        // NextId runs inside the same bracket, so the maximum it reads includes the row just
        // inserted.
        LastId = NextId(table);
    });
}

void TZelBdeModel::Update(const TZelFields& fields, const TZelFields* where, const QString& table)
{
    CheckConnected();
    TTvCursorGuard busy;
    TZelFields assigned;
    for (const auto& field : fields) {
        // Only modified fields are assigned, with the same kind and key filter as Insert. Empty
        // fields are kept here, whereas Insert skips them.
        if (!field->Modified() || field->Kind() >= zft_none || (!WritesKeys() && field->Kind() == zft_autoinc))
            continue;
        const int kind = field->Kind() == zft_autoinc ? int(zft_integer) : field->Kind();
        AddParameterCopy(assigned, field->Name(), *field, kind);
    }
    // With nothing modified, no statement runs at all.
    if (assigned.Count() == 0)
        return;
    try {
        UpdateSQL(assigned, where, table);
    } catch (const AbortError& e) {
        // The dump shows all the given fields with their new values, not the where fields.
        FailWithDump(e, &fields);
    }
}

void TZelBdeModel::Delete(const TZelFields* where, const QString& table)
{
    CheckConnected();
    TTvCursorGuard busy;
    try {
        DeleteSQL(where, table);
    } catch (const AbortError& e) {
        // Here the dump shows the where fields; a null where gives a message without a dump.
        FailWithDump(e, where);
    }
}

void TZelBdeModel::Select(TZelSelector& selector)
{
    CheckConnected();
    TTvCursorGuard busy;
    SelectSQL(selector, TemplateRule::OwnSQLOnly, CountRule::FromQueryThenOnDone);
}

std::unique_ptr<TZelFields> TZelBdeModel::GetTableFields(const QString& table)
{
    CheckConnected();
    CheckIdentifier(table);
    // "WHERE 0=1" makes the query return its column list with no rows, so the table's data is
    // never read.
    const TZelStatement probe(QStringList{QStringLiteral("SELECT * FROM ") + table, QStringLiteral("WHERE 0=1")});
    std::unique_ptr<TZelDataSet> columns;
    try {
        // The table rules apply here, not the result rules, so kinds differ from those
        // OpenStatement gives (a Paradox SMALLINT becomes an integer field).
        columns = m_odbc ? m_odbc->Query(probe, OdbcTypeRule::BdeTable) : m_paradox->Query(probe, ParadoxTypeRule::Table);
    } catch (const AbortError& e) {
        // The probe's text is put in front of the driver's message.
        throw AbortError(probe.Text() + QStringLiteral("\r\n") + e.message());
    }
    auto fields = std::make_unique<TZelFields>();
    for (int i = 0; i < columns->ColumnCount(); ++i) {
        // A negative kind marks a column with no field kind (for Paradox, time, OLE and byte
        // columns); it is left out of the list.
        if (columns->ColumnKind(i) >= 0)
            fields->AddField(columns->ColumnName(i), columns->ColumnKind(i));
    }
    return fields;
}

void TZelBdeModel::GetTableStructure(const QString& table, TZelTableProperties& properties)
{
    CheckConnected();
    if (m_odbc) {
        ReadOdbcTableStructure(*m_odbc, table, properties, OdbcStructureRule::Bde);
        return;
    }
    // Both lists are cleared first, so properties reused for another table keep nothing of that
    // table.
    properties.Columns.Clear();
    properties.IndexRows.Clear();
    properties.SetTableName(table);
    CheckIdentifier(table);
    const std::vector<paradox::Field> fields = m_paradox->TableFields(table);
    const int keyFields = m_paradox->PrimaryKeyFields(table);
    TZelIndexFields* primary = nullptr;
    // A keyed table's key is its first PrimaryKeyFields fields: 2 gives an index over the first
    // two names, lower-cased. The loop also stops at the number of fields.
    if (keyFields > 0) {
        // A keyed table: its first fields are the primary index.
        auto index = std::make_unique<TZelIndexFields>();
        index->TableName = table;
        index->Options = zio_primary | zio_unique;
        for (int i = 0; i < keyFields && i < int(fields.size()); ++i)
            index->AddIndexField(AsciiLower(fields[size_t(i)].Name));
        primary = properties.IndexRows.AddIndex(std::move(index));
    }
    for (const paradox::Field& field : fields) {
        const ParadoxShape shape = ShapeOf(field);
        const QString name = AsciiLower(field.Name);
        TZelTableField* column = properties.Columns.AddTableField(name, shape.kind, shape.scale, shape.length);
        // Columns of the primary index become NOT NULL and all others allow NULL; names are
        // lower-cased on both sides.
        column->SetNotNull(primary && primary->Contains(name));
    }
}

void TZelBdeModel::RefreshTableNames()
{
    CheckConnected();
    QStringList names;
    if (m_odbc) {
        // ODBC names are lower-cased here; ParadoxDatabase::TableNames already returns
        // lower-cased, sorted names.
        for (const QString& name : m_odbc->TableNames())
            names << name.toLower();
    } else {
        names = m_paradox->TableNames();
    }
    names.sort();
    TableNames = names;
}

void TZelBdeModel::SetFieldsInteger(const TZelFields& fields, const QString& table)
{
    CheckConnected();
    CheckIdentifier(table);
    // "WHERE 1=0" returns only the column list. The first field whose name the query lacks throws.
    const std::unique_ptr<TZelDataSet> columns =
        OpenQuery(TZelStatement(QStringList{QStringLiteral("SELECT * FROM ") + table, QStringLiteral("WHERE 1=0")}));
    for (const auto& field : fields) {
        if (columns->FindColumn(field->Name()) < 0)
            throw AbortError(QStringLiteral("The table %1 has no column %2").arg(table, field->Name()));
    }
}

void RegisterBdeModels()
{
    // The two factories differ only in WritesKeys, which TZelBdePdxModel makes false.
    RegisterModelFactory(QStringLiteral("BDE"), [] { return std::make_unique<TZelBdeModel>(); });
    RegisterModelFactory(QStringLiteral("BDE-PDX"), [] { return std::make_unique<TZelBdePdxModel>(); });
}

} // namespace beacon
