#include "db/odbc/odbcconnection.h"

#include "base/asciitext.h"
#include "base/formatsettings.h"
#include "db/odbc/connectionstrings.h"
#include "db/odbc/variantdataset.h"
#include "positionalsql.h"

#include <QAtomicInteger>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimeZone>

#include <sql.h>
#include <sqlext.h>

namespace beacon {

namespace {

QString DriverMessage(const QSqlError& error)
{
    QString text = error.databaseText().trimmed();
    const QString driver = error.driverText().trimmed();
    if (text.isEmpty())
        text = driver;
    else if (!driver.isEmpty() && !text.contains(driver))
        text = driver + QStringLiteral(": ") + text;
    return text;
}

// A NULL of the parameter's type, so the driver binds the column type it expects (a binary
// column refuses a NULL text on some engines).
QVariant TypedNull(int kind)
{
    switch (kind) {
    case zft_integer:
    case zft_autoinc:
    case zft_smallint: return QVariant(QMetaType::fromType<int>());
    case zft_float: return QVariant(QMetaType::fromType<double>());
    case zft_date: return QVariant(QDate());
    case zft_datetime: return QVariant(QDateTime());
    case zft_boolean: return QVariant(QMetaType::fromType<bool>());
    case zft_stream: return QVariant(QByteArray());
    default: return QVariant(QString());
    }
}

// The bound value of a parameter field by its kind: numbers as numbers, dates as dates, never as
// a locale's text; an empty text is NULL, a stream its bytes.
QVariant BoundValue(const TZelField* field)
{
    if (!field)
        return TypedNull(zft_string);
    const int kind = field->Kind();
    if (kind == zft_stream) {
        if (const auto* stream = dynamic_cast<const TZelStreamField*>(field))
            return QVariant(stream->GetStream());
        return TypedNull(zft_stream);
    }
    if (field->IsEmpty())
        return TypedNull(kind);
    switch (kind) {
    case zft_integer:
    case zft_autoinc:
    case zft_smallint: return QVariant(field->GetAsInteger());
    case zft_float: return QVariant(field->GetAsFloat());
    case zft_date: {
        // Every day number is a date, those before 30.12.1899 (0 and below) too.
        return QVariant(FormatSettings::ToQDate(field->GetAsDate()));
    }
    case zft_datetime: {
        const double days = field->GetAsDateTime();
        // Wall-clock values in a zone without daylight-saving gaps: the driver takes the date and
        // the time of day as they stand.
        return QVariant(QDateTime(FormatSettings::ToQDate(days), FormatSettings::ToQTime(days), QTimeZone::utc()));
    }
    case zft_boolean: return QVariant(field->GetText() == QLatin1String("1"));
    default: return QVariant(field->GetDisplayText());
    }
}

QAtomicInteger<int> g_connectionNumber;

std::vector<OdbcColumn> ColumnsOf(const QSqlRecord& record)
{
    std::vector<OdbcColumn> columns;
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        OdbcColumn column;
        column.Name = field.name();
        column.SqlType = field.typeID();
        column.AutoValue = field.isAutoValue();
        column.Size = std::max(0, field.length());
        column.Digits = std::max(0, field.precision());
        column.Required = field.requiredStatus() == QSqlField::Required;
        columns.push_back(column);
    }
    return columns;
}

// Reads a text column of a catalogue function's row.
QString CatalogText(SQLHSTMT statement, SQLUSMALLINT column)
{
    char buffer[512];
    SQLLEN length = 0;
    const SQLRETURN rc = SQLGetData(statement, column, SQL_C_CHAR, buffer, sizeof buffer, &length);
    if (!SQL_SUCCEEDED(rc) || length == SQL_NULL_DATA)
        return QString();
    return QString::fromUtf8(buffer, qsizetype(std::min<SQLLEN>(length, sizeof buffer - 1)));
}

int CatalogNumber(SQLHSTMT statement, SQLUSMALLINT column, bool& isNull)
{
    SQLINTEGER value = 0;
    SQLLEN length = 0;
    const SQLRETURN rc = SQLGetData(statement, column, SQL_C_SLONG, &value, sizeof value, &length);
    isNull = !SQL_SUCCEEDED(rc) || length == SQL_NULL_DATA;
    return isNull ? 0 : int(value);
}

// Frees a statement handle of a catalogue function when it goes out of scope.
struct StatementHandle
{
    SQLHSTMT handle;
    ~StatementHandle() { SQLFreeHandle(SQL_HANDLE_STMT, handle); }
};

QString HandleMessage(SQLSMALLINT type, SQLHANDLE handle)
{
    SQLCHAR state[6];
    SQLINTEGER native = 0;
    SQLCHAR text[1024];
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length)))
        return QString::fromUtf8(reinterpret_cast<const char*>(text), std::min<int>(length, sizeof text - 1));
    return QStringLiteral("(no message)");
}

} // namespace

int OdbcColumnKind(int sqlType, bool autoValue, OdbcTypeRule rule)
{
    const bool table = rule == OdbcTypeRule::AdoTable || rule == OdbcTypeRule::BdeTable;
    const int leftOut = table ? -1 : int(zft_none);
    if (autoValue)
        return zft_autoinc;
    switch (sqlType) {
    case SQL_UNKNOWN_TYPE: return table ? int(zft_none) : int(zft_string); // untyped
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR: return zft_string;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR: return zft_memo;
    case SQL_SMALLINT:
    case SQL_TINYINT: return rule == OdbcTypeRule::BdeTable ? int(zft_integer) : int(zft_smallint);
    case SQL_INTEGER: return zft_integer;
    case SQL_BIGINT: return rule == OdbcTypeRule::BdeTable ? leftOut : int(zft_integer);
    case SQL_BIT: return zft_boolean;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_DECIMAL:
    case SQL_NUMERIC: return zft_float;
    case SQL_TYPE_DATE:
    case SQL_DATE: return zft_date;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return zft_datetime;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return zft_stream;
    default:
        // Structure reading keeps every other column as a text (fixed char, wide string and the rest).
        if (rule == OdbcTypeRule::AdoStructure)
            return zft_string;
        return leftOut;
    }
}

OdbcConnection::OdbcConnection()
    : m_name(QStringLiteral("beacon-odbc-%1").arg(g_connectionNumber.fetchAndAddRelaxed(1) + 1))
{
}

OdbcConnection::~OdbcConnection()
{
    Close();
    m_db = QSqlDatabase();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

void OdbcConnection::Fail(const QString& driverText) const
{
    throw AbortError(driverText.isEmpty() ? QStringLiteral("The ODBC driver reported a failure without a message")
                                          : driverText);
}

void OdbcConnection::Open(const QString& odbcConnectionString)
{
    Close();
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
        throw AbortError(QStringLiteral("The ODBC driver of QtSql is not installed (package libqt6sql6-odbc)"));
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
    const QtOdbcOpenArguments arguments = QtOdbcArguments(odbcConnectionString);
    m_db.setDatabaseName(arguments.DatabaseName);
    m_db.setUserName(arguments.UserName);
    m_db.setPassword(arguments.Password);
    if (!m_db.open())
        Fail(DriverMessage(m_db.lastError()));
    m_inTransaction = false;
    m_dbmsName.clear();
    if (void* handle = ConnectionHandle()) {
        SQLCHAR name[256];
        SQLSMALLINT length = 0;
        if (SQL_SUCCEEDED(SQLGetInfo(static_cast<SQLHDBC>(handle), SQL_DBMS_NAME, name, sizeof name, &length)))
            m_dbmsName = QString::fromUtf8(reinterpret_cast<const char*>(name), std::min<int>(length, sizeof name - 1));
    }
}

void OdbcConnection::Close()
{
    if (m_db.isOpen()) {
        if (m_inTransaction)
            m_db.rollback(); // half-done work is never committed by closing
        m_db.close();
    }
    m_inTransaction = false;
}

bool OdbcConnection::IsOpen() const
{
    return m_db.isOpen();
}

void* OdbcConnection::ConnectionHandle() const
{
    if (!m_db.isOpen() || !m_db.driver())
        return nullptr;
    const QVariant handle = m_db.driver()->handle();
    if (!handle.isValid() || handle.metaType().sizeOf() != int(sizeof(void*)))
        return nullptr;
    return *static_cast<void* const*>(handle.constData());
}

void OdbcConnection::Run(QSqlQuery& query, const TZelStatement& statement) const
{
    // The driver knows only positional markers: each ":name" becomes "?" bound from its field.
    const sql::PositionalSql positional = sql::ToPositional(statement.DriverText());
    if (!query.prepare(positional.sql))
        Fail(DriverMessage(query.lastError()));
    for (const QString& name : positional.names)
        query.addBindValue(BoundValue(name.isEmpty() || !statement.Params ? nullptr : statement.Params->FindField(name)));
    if (!query.exec())
        Fail(DriverMessage(query.lastError()));
}

int OdbcConnection::Execute(const TZelStatement& statement)
{
    QSqlQuery query(m_db);
    Run(query, statement);
    return query.numRowsAffected();
}

void OdbcConnection::ExecuteText(const QString& text)
{
    QSqlQuery query(m_db);
    if (!query.exec(text))
        Fail(DriverMessage(query.lastError()));
}

std::unique_ptr<TZelDataSet> OdbcConnection::Query(const TZelStatement& statement, OdbcTypeRule rule)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    Run(query, statement);
    if (!query.isSelect())
        throw AbortError(QStringLiteral("The statement gives no rows"));
    const QSqlRecord record = query.record();
    std::vector<TZelVariantDataSet::Column> columns;
    columns.reserve(size_t(record.count()));
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        columns.push_back({field.name(), OdbcColumnKind(field.typeID(), field.isAutoValue(), rule)});
    }
    std::vector<QVariantList> rows;
    const int count = record.count();
    while (query.next()) {
        QVariantList row;
        row.reserve(count);
        for (int i = 0; i < count; ++i)
            row.append(query.value(i));
        rows.push_back(std::move(row));
    }
    if (query.lastError().isValid())
        Fail(DriverMessage(query.lastError()));
    return std::make_unique<TZelVariantDataSet>(std::move(columns), std::move(rows));
}

std::vector<OdbcColumn> OdbcConnection::Columns(const TZelStatement& statement)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    Run(query, statement);
    return ColumnsOf(query.record());
}

void OdbcConnection::Begin()
{
    if (m_inTransaction)
        throw std::logic_error("OdbcConnection::Begin: a transaction is open");
    if (!m_db.transaction())
        Fail(DriverMessage(m_db.lastError()));
    m_inTransaction = true;
}

void OdbcConnection::Commit()
{
    if (!m_inTransaction)
        return;
    if (!m_db.commit())
        Fail(DriverMessage(m_db.lastError()));
    m_inTransaction = false;
}

void OdbcConnection::Rollback()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    if (!m_db.rollback())
        Fail(DriverMessage(m_db.lastError()));
}

void OdbcConnection::SetIsolation(int level)
{
    static const SQLULEN levels[] = {SQL_TXN_READ_UNCOMMITTED, SQL_TXN_READ_COMMITTED, SQL_TXN_REPEATABLE_READ,
                                     SQL_TXN_SERIALIZABLE};
    if (level < 0 || level > 3)
        throw std::logic_error("OdbcConnection::SetIsolation: level out of range");
    void* handle = ConnectionHandle();
    if (!handle)
        throw AbortError(QStringLiteral("The database is not connected"));
    const SQLRETURN rc = SQLSetConnectAttr(static_cast<SQLHDBC>(handle), SQL_ATTR_TXN_ISOLATION,
                                           reinterpret_cast<SQLPOINTER>(levels[level]), 0);
    if (!SQL_SUCCEEDED(rc))
        throw AbortError(HandleMessage(SQL_HANDLE_DBC, handle));
}

QString OdbcConnection::CurrentSchema()
{
    const QString engine = m_dbmsName.toLower();
    QString query;
    if (engine.contains(QLatin1String("postgres")))
        query = QStringLiteral("SELECT current_schema()");
    else if (engine.contains(QLatin1String("sql server")))
        query = QStringLiteral("SELECT SCHEMA_NAME()");
    else
        return QString(); // an engine without schemas (SQLite, Access)
    std::unique_ptr<TZelDataSet> rows = Query(TZelStatement(QStringList{query}), OdbcTypeRule::AdoResult);
    return rows->Eof() || rows->IsNull(0) ? QString() : rows->AsText(0);
}

QStringList OdbcConnection::TableNames()
{
    // The driver lists the tables of every schema the login may see; the model's names are those
    // its statements reach without a schema, the tables of the connection's own schema.
    const QString schema = CurrentSchema();
    void* handle = ConnectionHandle();
    if (!handle)
        throw AbortError(QStringLiteral("The database is not connected"));
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(handle), &statement)))
        throw AbortError(HandleMessage(SQL_HANDLE_DBC, handle));
    const StatementHandle guard{statement};
    QByteArray types("TABLE");
    SQLRETURN rc = SQLTables(statement, nullptr, 0, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(types.data()),
                             SQLSMALLINT(types.size()));
    if (!SQL_SUCCEEDED(rc))
        throw AbortError(HandleMessage(SQL_HANDLE_STMT, statement));
    QStringList names;
    while (SQL_SUCCEEDED(rc = SQLFetch(statement))) {
        if (!schema.isEmpty() && CatalogText(statement, 2) != schema)
            continue;
        const QString name = CatalogText(statement, 3);
        if (!name.isEmpty())
            names << name;
    }
    if (rc != SQL_NO_DATA)
        throw AbortError(HandleMessage(SQL_HANDLE_STMT, statement));
    return names;
}

OdbcIndex OdbcConnection::PrimaryKey(const QString& table) const
{
    const QSqlIndex primary = m_db.primaryIndex(table);
    OdbcIndex index;
    index.Name = primary.name();
    index.Unique = true;
    for (int i = 0; i < primary.count(); ++i)
        index.Columns << primary.fieldName(i);
    return index;
}

std::vector<OdbcIndex> OdbcConnection::Indexes(const QString& table) const
{
    void* handle = ConnectionHandle();
    if (!handle)
        throw AbortError(QStringLiteral("The database is not connected"));
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(handle), &statement)))
        throw AbortError(HandleMessage(SQL_HANDLE_DBC, handle));
    const StatementHandle guard{statement};

    QByteArray name = table.toUtf8();
    SQLRETURN rc = SQLStatistics(statement, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(name.data()),
                                 SQLSMALLINT(name.size()), SQL_INDEX_ALL, SQL_QUICK);
    if (!SQL_SUCCEEDED(rc))
        throw AbortError(HandleMessage(SQL_HANDLE_STMT, statement));
    std::vector<OdbcIndex> indexes;
    while (SQL_SUCCEEDED(rc = SQLFetch(statement))) {
        bool isNull = false;
        const int nonUnique = CatalogNumber(statement, 4, isNull);
        const QString indexName = CatalogText(statement, 6);
        const int type = CatalogNumber(statement, 7, isNull);
        if (type == SQL_TABLE_STAT || indexName.isEmpty())
            continue;
        const QString column = CatalogText(statement, 9);
        const QString order = CatalogText(statement, 10);
        auto it = std::find_if(indexes.begin(), indexes.end(), [&](const OdbcIndex& i) { return i.Name == indexName; });
        if (it == indexes.end()) {
            OdbcIndex index;
            index.Name = indexName;
            index.Unique = nonUnique == 0;
            indexes.push_back(index);
            it = indexes.end() - 1;
        }
        it->Columns << column;
        if (order == u"D")
            it->Descending = true;
    }
    if (rc != SQL_NO_DATA)
        throw AbortError(HandleMessage(SQL_HANDLE_STMT, statement));
    return indexes;
}

qint64 OdbcConnection::GeneratedKey(const QString& table, const QString& keyColumn)
{
    const QString engine = m_dbmsName.toLower();
    TZelStatement statement;
    if (engine.contains(QLatin1String("sqlite"))) {
        statement.Lines << QStringLiteral("SELECT last_insert_rowid()");
    } else if (engine.contains(QLatin1String("postgres"))) {
        // The sequence behind the key column, as this session last drew from it.
        statement.Lines << QStringLiteral("SELECT currval(pg_get_serial_sequence(:t, :c))");
        statement.Params->AddField(QStringLiteral("t"), zft_string, AsciiLower(table));
        statement.Params->AddField(QStringLiteral("c"), zft_string, AsciiLower(keyColumn));
    } else if (engine.contains(QLatin1String("sql server")) || engine.contains(QLatin1String("access"))
               || engine.contains(QLatin1String("sybase"))) {
        statement.Lines << QStringLiteral("SELECT @@IDENTITY AS ident");
    } else if (engine.contains(QLatin1String("mysql")) || engine.contains(QLatin1String("mariadb"))) {
        statement.Lines << QStringLiteral("SELECT LAST_INSERT_ID()");
    } else {
        throw AbortError(QStringLiteral("The key of a new row of %1 cannot be read from a %2 database")
                             .arg(table, m_dbmsName.isEmpty() ? QStringLiteral("(unknown)") : m_dbmsName));
    }
    std::unique_ptr<TZelDataSet> rows = Query(statement, OdbcTypeRule::AdoResult);
    if (rows->Eof() || rows->ColumnCount() < 1 || rows->IsNull(0))
        throw AbortError(QStringLiteral("The database gave no key for the new row of %1").arg(table));
    return rows->AsInteger(0);
}

} // namespace beacon
