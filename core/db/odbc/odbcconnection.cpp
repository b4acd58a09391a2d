/*
 * Opens databases through QtSql's ODBC driver and runs statements, reads results and reads the
 * catalogue on them. Open turns an ODBC connection string into the driver's open arguments, reads
 * the engine's name and tests whether the driver takes QtSql's wide cursor call; the result,
 * m_plainStatements, then decides in Execute, ExecuteText, Query and Columns between a QSqlQuery
 * with bound parameters and the plain SQLExecDirect path with the parameters written into the text
 * as literals. Both paths read the whole result into a TZelVariantDataSet, whose column kinds come
 * from OdbcColumnKind. Table and index lists use ODBC catalogue functions on the raw connection
 * handle. The engine's name also chooses the schema query and the query that reads a new row's
 * generated key.
 */
#include "db/odbc/odbcconnection.h"

#include "base/asciitext.h"
#include "base/formatsettings.h"
#include "db/odbc/connectionstrings.h"
#include "db/odbc/variantdataset.h"
#include "positionalsql.h"
#include "sqlscanner.h"

#include <QAtomicInteger>
#include <limits>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimeZone>

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

namespace beacon {

namespace {

// Joins the two texts of a QtSql error: the database's text alone when it already holds the
// driver's, else "driver: database", e.g. "Unable to execute statement: syntax error". When both
// are empty the result is empty, and Fail then gives its own message.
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
    // A variant that carries the type and no value, so the driver binds a typed NULL.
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
    // No field, for a marker that names no parameter or a statement without parameters, binds a
    // NULL text.
    if (!field)
        return TypedNull(zft_string);
    const int kind = field->Kind();
    // Streams are handled before the empty check, so a stream is bound as its bytes; only a field
    // of stream kind that is not a TZelStreamField binds NULL.
    if (kind == zft_stream) {
        if (const auto* stream = dynamic_cast<const TZelStreamField*>(field))
            return QVariant(stream->GetStream());
        return TypedNull(zft_stream);
    }
    // Any other empty field becomes a NULL of its own kind, e.g. an empty integer binds an
    // int-typed NULL rather than a NULL text.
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
        // The date and time parts are split out of the day count with its fraction.
        const double days = field->GetAsDateTime();
        // Wall-clock values in a zone without daylight-saving gaps: the driver takes the date and
        // the time of day as they stand.
        return QVariant(QDateTime(FormatSettings::ToQDate(days), FormatSettings::ToQTime(days), QTimeZone::utc()));
    }
    // Only the text "1" is true; "0", "True" or any other text binds false.
    case zft_boolean: return QVariant(field->GetText() == QLatin1String("1"));
    default: return QVariant(field->GetDisplayText());
    }
}

// Numbers the connections so that each registers with QtSql under its own name; atomic so
// connections made on different threads still get different numbers.
QAtomicInteger<int> g_connectionNumber;

// Column descriptions from a QtSql record; QSqlField gives -1 for an unknown length or precision,
// which is kept as 0.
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
    // A name longer than the buffer is cut: the driver leaves the last byte for the end mark, so a
    // length of 600 yields the first 511 bytes.
    char buffer[512];
    SQLLEN length = 0;
    const SQLRETURN rc = SQLGetData(statement, column, SQL_C_CHAR, buffer, sizeof buffer, &length);
    if (!SQL_SUCCEEDED(rc) || length == SQL_NULL_DATA)
        return QString();
    // The reported length can exceed what was written, hence the bound by the buffer less its end
    // mark.
    return QString::fromUtf8(buffer, qsizetype(std::min<SQLLEN>(length, sizeof buffer - 1)));
}

// Read as text: a driver of ODBC 2 (MDBTools) writes its text into any buffer, whatever C type
// was asked for, and would write past a number's four bytes.
int CatalogNumber(SQLHSTMT statement, SQLUSMALLINT column, bool& isNull)
{
    // A text that does not parse as a whole number, an empty one included, gives 0 with isNull
    // set.
    const QString text = CatalogText(statement, column).trimmed();
    bool ok = false;
    const int value = text.toInt(&ok);
    isNull = !ok;
    return ok ? value : 0;
}

// Frees a statement handle of a catalogue function when it goes out of scope.
struct StatementHandle
{
    // The destructor frees the handle unconditionally, so the guard is made only after the
    // allocation has succeeded.
    SQLHSTMT handle;
    ~StatementHandle() { SQLFreeHandle(SQL_HANDLE_STMT, handle); }
};

// Only the first diagnostic record is read; its text is cut to 1023 bytes. The state buffer holds
// the five characters of an SQLSTATE and the end mark.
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

// A registered value of odbc.ini or odbcinst.ini (the driver manager's own search: the user's
// and the system's files, ODBCSYSINI and ODBCINI honoured).
QString ProfileValue(const QString& section, const char* entry, const char* file)
{
    // The empty default makes an absent section or entry give length 0 and so an empty text.
    char buffer[1024] = {};
    const QByteArray name = section.toUtf8();
    const int length = SQLGetPrivateProfileString(name.constData(), entry, "", buffer, int(sizeof buffer), file);
    return length > 0 ? QString::fromUtf8(buffer, std::min<int>(length, int(sizeof buffer) - 1)).trimmed() : QString();
}

// The columns of a plain statement's result as the driver describes them.
std::vector<OdbcColumn> PlainColumns(SQLHSTMT statement)
{
    // A negative column count is read as no columns; any describe failure aborts with the
    // statement's message.
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(statement, &count)))
        throw AbortError(HandleMessage(SQL_HANDLE_STMT, statement));
    std::vector<OdbcColumn> columns;
    for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(std::max<SQLSMALLINT>(count, 0)); ++i) {
        SQLCHAR name[512];
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
        if (!SQL_SUCCEEDED(SQLDescribeCol(statement, i, name, sizeof name, &nameLength, &type, &size, &digits, &nullable)))
            throw AbortError(HandleMessage(SQL_HANDLE_STMT, statement));
        OdbcColumn column;
        column.Name = QString::fromUtf8(reinterpret_cast<const char*>(name), std::min<int>(nameLength, sizeof name - 1));
        column.SqlType = type;
        // A driver may report a size beyond int for a long column; it is kept as the largest int.
        column.Size = int(std::min<SQLULEN>(size, SQLULEN(std::numeric_limits<int>::max())));
        column.Digits = std::max<int>(digits, 0);
        column.Required = nullable == SQL_NO_NULLS;
        SQLLEN autoValue = SQL_FALSE;
        // A driver that cannot answer the attribute leaves the column as not automatic.
        column.AutoValue = SQL_SUCCEEDED(SQLColAttribute(statement, i, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &autoValue))
                        && autoValue == SQL_TRUE;
        columns.push_back(column);
    }
    return columns;
}

// Reads a column of the current row of a plain statement as text (bytes for a binary column),
// piece by piece: a driver gives a long value in parts.
bool ReadPlainValue(SQLHSTMT statement, SQLUSMALLINT column, bool binary, QByteArray& value)
{
    // Returns false for NULL and true with the bytes otherwise. SQL_SUCCESS_WITH_INFO means the
    // value was cut and more pieces follow; e.g. a 5000-byte text gives 4095 bytes with that code,
    // then 905 with SQL_SUCCESS. A first SQL_NO_DATA gives an empty, non-NULL value.
    value.clear();
    char buffer[4096];
    const SQLSMALLINT type = binary ? SQL_C_BINARY : SQL_C_CHAR;
    for (;;) {
        SQLLEN length = 0;
        const SQLRETURN rc = SQLGetData(statement, column, type, buffer, sizeof buffer, &length);
        if (rc == SQL_NO_DATA)
            return true;
        if (!SQL_SUCCEEDED(rc))
            throw AbortError(HandleMessage(SQL_HANDLE_STMT, statement));
        if (length == SQL_NULL_DATA)
            return false;
        // What this piece holds: all that is left when it fits, else the buffer less the end mark.
        const qsizetype room = binary ? qsizetype(sizeof buffer) : qsizetype(sizeof buffer) - 1;
        const qsizetype piece = length == SQL_NO_TOTAL || length > room ? room : qsizetype(length);
        value.append(buffer, piece);
        if (rc == SQL_SUCCESS)
            return true;
    }
}

// A value of a plain statement by the column's SQL type, from the text the driver gave.
QVariant PlainVariant(int sqlType, const QByteArray& text)
{
    // Every text that does not parse under its column's type is kept as the text itself, so no
    // value is lost or turned into 0.
    const QString value = QString::fromUtf8(text);
    switch (sqlType) {
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_INTEGER:
    case SQL_BIGINT: {
        bool ok = false;
        const qint64 number = value.trimmed().toLongLong(&ok);
        return ok ? QVariant(number) : QVariant(value);
    }
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_DECIMAL:
    case SQL_NUMERIC: {
        bool ok = false;
        const double number = value.trimmed().toDouble(&ok); // the C form: a dot before the decimals
        return ok ? QVariant(number) : QVariant(value);
    }
    // "0" and an empty text are false; any other text, "1" or "t", is true.
    case SQL_BIT: return QVariant(value.trimmed() != u"0" && !value.trimmed().isEmpty());
    case SQL_TYPE_DATE:
    case SQL_DATE:
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: {
        const QString trimmed = value.trimmed();
        // Tried in turn: the space-separated form with seconds, then ISO with milliseconds, then a
        // date alone; a date alone also reaches the last step for a timestamp column.
        QDateTime dt = QDateTime::fromString(trimmed, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
        if (!dt.isValid()) {
            const QDate date = QDate::fromString(trimmed, Qt::ISODate);
            return date.isValid() ? QVariant(date) : QVariant(value);
        }
        dt.setTimeZone(QTimeZone::utc()); // wall-clock values as the driver gave them
        // A date column gives only the date part, even when the driver wrote a time of day too.
        if (sqlType == SQL_TYPE_DATE || sqlType == SQL_DATE)
            return QVariant(dt.date());
        return QVariant(dt);
    }
    default: return QVariant(value);
    }
}

// Only these types are read as raw bytes; every other type is read as text and converted by
// PlainVariant.
bool IsBinaryType(int sqlType)
{
    return sqlType == SQL_BINARY || sqlType == SQL_VARBINARY || sqlType == SQL_LONGVARBINARY;
}

// A parameter's value written as an SQL literal, for a driver that takes no parameter markers.
QString Literal(const TZelField* field)
{
    // No field writes NULL; a stream field aborts, as binary data has no literal form here.
    if (!field || field->Kind() == zft_stream) {
        if (field)
            throw AbortError(QStringLiteral("Binary values cannot be given to this ODBC driver (%1)").arg(field->Name()));
        return QStringLiteral("NULL");
    }
    if (field->IsEmpty())
        return QStringLiteral("NULL");
    switch (field->Kind()) {
    case zft_integer:
    case zft_autoinc:
    case zft_smallint: return QString::number(field->GetAsInteger());
    // Seventeen significant digits give back the same double when read; QString::number always
    // writes a dot before the decimals.
    case zft_float: return QString::number(field->GetAsFloat(), 'g', 17);
    // Same rule as the bound value: only the text "1" writes 1.
    case zft_boolean: return field->GetText() == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0");
    // A date is written as a timestamp at midnight, in the same form as a date-time literal.
    case zft_date: return u'\'' + FormatSettings::ToQDate(field->GetAsDate()).toString(Qt::ISODate) + QStringLiteral(" 00:00:00'");
    case zft_datetime: {
        const double days = field->GetAsDateTime();
        return u'\'' + FormatSettings::ToQDate(days).toString(Qt::ISODate) + u' '
             + FormatSettings::ToQTime(days).toString(QStringLiteral("HH:mm:ss")) + u'\'';
    }
    default: {
        const QString text = field->GetDisplayText();
        // The driver reads no doubled quote inside a literal: such a text cannot be given.
        if (text.contains(u'\''))
            throw AbortError(QStringLiteral("The value of %1 holds a quote, which this ODBC driver cannot be given")
                                 .arg(field->Name()));
        return u'\'' + text + u'\'';
    }
    }
}

} // namespace

// Finds the driver library that will read the string: the DRIVER value, else the Driver entry of
// the DSN's section in odbc.ini. A driver value holding "/" is taken as the library's path; any
// other is a registered name, whose library odbcinst.ini gives. With no DRIVER and no DSN, or no
// driver found, the ODBC rule is assumed.
OdbcDriverSyntax DriverSyntaxOf(const QString& odbcConnectionString)
{
    const ConnectionPairs pairs = ParseConnectionString(odbcConnectionString);
    QString driver = ConnectionValue(pairs, QStringLiteral("DRIVER")).trimmed();
    if (driver.isEmpty()) {
        const QString source = ConnectionValue(pairs, QStringLiteral("DSN")).trimmed();
        if (source.isEmpty())
            return OdbcDriverSyntax::Standard;
        driver = ProfileValue(source, "Driver", "ODBC.INI");
    }
    if (driver.isEmpty())
        return OdbcDriverSyntax::Standard;
    // A driver is named by its library's path or by its registration.
    const QString library = driver.contains(u'/') ? driver : ProfileValue(driver, "Driver", "ODBCINST.INI");
    return DriverSyntaxOfLibrary(library);
}

// An automatic column is autoinc whatever its type. The two table rules give -1 for a type they
// leave out and the others give zft_none, e.g. SQL_BIGINT is -1 under BdeTable but zft_integer
// under AdoResult; BdeTable also widens small integers to zft_integer.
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

// fetchAndAddRelaxed returns the old count, so the first connection is "beacon-odbc-1", the next
// "beacon-odbc-2".
OdbcConnection::OdbcConnection()
    : m_name(QStringLiteral("beacon-odbc-%1").arg(g_connectionNumber.fetchAndAddRelaxed(1) + 1))
{
}

// The member's handle on the connection is dropped before removeDatabase, which QtSql refuses with
// a warning while a QSqlDatabase of that name is still alive.
OdbcConnection::~OdbcConnection()
{
    Close();
    m_db = QSqlDatabase();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

// Always throws; an empty driver text is replaced so that the message is never blank.
void OdbcConnection::Fail(const QString& driverText) const
{
    throw AbortError(driverText.isEmpty() ? QStringLiteral("The ODBC driver reported a failure without a message")
                                          : driverText);
}

// Closing first rolls back a transaction left open on the previous connection. The syntax of the
// target driver decides how QtOdbcArguments writes the values, which may abort before anything is
// opened.
void OdbcConnection::Open(const QString& odbcConnectionString)
{
    Close();
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
        throw AbortError(QStringLiteral("The ODBC driver of QtSql is not installed (package libqt6sql6-odbc)"));
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
    const QtOdbcOpenArguments arguments = QtOdbcArguments(odbcConnectionString, DriverSyntaxOf(odbcConnectionString));
    m_db.setDatabaseName(arguments.DatabaseName);
    m_db.setUserName(arguments.UserName);
    m_db.setPassword(arguments.Password);
    if (!m_db.open())
        Fail(DriverMessage(m_db.lastError()));
    // The state is reset only after a successful open; a failed open throws before it.
    m_inTransaction = false;
    m_dbmsName.clear();
    m_plainStatements = false;
    // No handle or a failed allocation leaves the QtSql path in place.
    if (void* handle = ConnectionHandle()) {
        SQLCHAR name[256];
        SQLSMALLINT length = 0;
        if (SQL_SUCCEEDED(SQLGetInfo(static_cast<SQLHDBC>(handle), SQL_DBMS_NAME, name, sizeof name, &length)))
            m_dbmsName = QString::fromUtf8(reinterpret_cast<const char*>(name), std::min<int>(length, sizeof name - 1));
        // QtSql sets the cursor type of every statement in the wide form; a driver that refuses it
        // gets its statements through the plain functions.
        SQLHSTMT statement = SQL_NULL_HSTMT;
        if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(handle), &statement))) {
            const StatementHandle guard{statement};
            m_plainStatements = !SQL_SUCCEEDED(SQLSetStmtAttrW(
                statement, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), SQL_IS_UINTEGER));
        }
    }
}

// The flag is cleared even when the connection was already closed, so Begin works again after a
// reopen.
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

// QtSql's ODBC driver gives its connection handle inside a variant; the size test makes sure the
// variant holds a pointer before it is read out. Closed connections give null, which every caller
// turns into a "not connected" error.
void* OdbcConnection::ConnectionHandle() const
{
    if (!m_db.isOpen() || !m_db.driver())
        return nullptr;
    const QVariant handle = m_db.driver()->handle();
    if (!handle.isValid() || handle.metaType().sizeOf() != int(sizeof(void*)))
        return nullptr;
    return *static_cast<void* const*>(handle.constData());
}

// A marker whose name is empty or not among the parameters binds a NULL text. Values are added in
// the order of the markers, so a name used twice is bound twice.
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

// Owns a statement handle of the plain path and frees it only if it was allocated, so a failed
// allocation leaves nothing to free.
struct OdbcConnection::PlainStatement
{
    SQLHSTMT handle = SQL_NULL_HSTMT;
    ~PlainStatement()
    {
        if (handle != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, handle);
    }
};

// The caller reads the result through the returned handle, which lives as long as the returned
// object. SQL_NO_DATA is accepted: an update or delete that touches no rows returns it. The text
// goes to the driver as UTF-8 bytes with its length.
std::unique_ptr<OdbcConnection::PlainStatement> OdbcConnection::RunPlain(const QString& text) const
{
    void* connection = ConnectionHandle();
    if (!connection)
        throw AbortError(QStringLiteral("The database is not connected"));
    auto statement = std::make_unique<PlainStatement>();
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(connection), &statement->handle)))
        Fail(HandleMessage(SQL_HANDLE_DBC, connection));
    QByteArray utf8 = text.toUtf8();
    const SQLRETURN rc = SQLExecDirect(statement->handle, reinterpret_cast<SQLCHAR*>(utf8.data()), SQLINTEGER(utf8.size()));
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        Fail(HandleMessage(SQL_HANDLE_STMT, statement->handle).trimmed());
    return statement;
}

QString OdbcConnection::WithLiterals(const TZelStatement& statement) const
{
    // Each marker, as the SQL scanner reads the text (never a "?" inside a literal or comment),
    // becomes the literal of its parameter.
    const sql::PositionalSql positional = sql::ToPositional(statement.DriverText());
    QString text;
    qsizetype marker = 0;
    for (const sql::Token& token : sql::Tokenize(positional.sql)) {
        const QStringView piece = QStringView(positional.sql).mid(token.start, token.length);
        // A "?" beyond the last parameter name stays in the text as it is.
        if (token.kind == sql::TokenKind::Other && piece == u"?" && marker < positional.names.size()) {
            const QString& name = positional.names[marker++];
            text += Literal(name.isEmpty() || !statement.Params ? nullptr : statement.Params->FindField(name));
        } else {
            text += piece;
        }
    }
    return text;
}

// Row counts the driver cannot give come back as -1 on both paths.
int OdbcConnection::Execute(const TZelStatement& statement)
{
    if (m_plainStatements) {
        const auto plain = RunPlain(WithLiterals(statement));
        SQLLEN rows = -1;
        return SQL_SUCCEEDED(SQLRowCount(plain->handle, &rows)) ? int(rows) : -1;
    }
    QSqlQuery query(m_db);
    Run(query, statement);
    return query.numRowsAffected();
}

// The text runs as it stands, without parameters or marker translation.
void OdbcConnection::ExecuteText(const QString& text)
{
    if (m_plainStatements) {
        RunPlain(text);
        return;
    }
    QSqlQuery query(m_db);
    if (!query.exec(text))
        Fail(DriverMessage(query.lastError()));
}

// Both paths read every row into memory before returning, and abort when the statement gives no
// result set.
std::unique_ptr<TZelDataSet> OdbcConnection::Query(const TZelStatement& statement, OdbcTypeRule rule)
{
    if (m_plainStatements) {
        const auto plain = RunPlain(WithLiterals(statement));
        const std::vector<OdbcColumn> described = PlainColumns(plain->handle);
        if (described.empty())
            throw AbortError(QStringLiteral("The statement gives no rows"));
        std::vector<TZelVariantDataSet::Column> columns;
        for (const OdbcColumn& column : described)
            columns.push_back({column.Name, OdbcColumnKind(column.SqlType, column.AutoValue, rule)});
        std::vector<QVariantList> rows;
        SQLRETURN rc;
        QByteArray bytes;
        // SQLGetData is called for the columns in ascending order, as ODBC drivers generally
        // require; any fetch result other than SQL_NO_DATA that ends the loop is an error.
        while (SQL_SUCCEEDED(rc = SQLFetch(plain->handle))) {
            QVariantList row;
            row.reserve(qsizetype(described.size()));
            for (size_t i = 0; i < described.size(); ++i) {
                const int type = described[i].SqlType;
                if (!ReadPlainValue(plain->handle, SQLUSMALLINT(i + 1), IsBinaryType(type), bytes))
                    row.append(QVariant());
                else
                    row.append(IsBinaryType(type) ? QVariant(bytes) : PlainVariant(type, bytes));
            }
            rows.push_back(std::move(row));
        }
        if (rc != SQL_NO_DATA)
            Fail(HandleMessage(SQL_HANDLE_STMT, plain->handle));
        return std::make_unique<TZelVariantDataSet>(std::move(columns), std::move(rows));
    }
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // Numeric columns arrive as doubles instead of texts.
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
    // query.next() also returns false on a failed fetch; only the error tells the two apart.
    if (query.lastError().isValid())
        Fail(DriverMessage(query.lastError()));
    return std::make_unique<TZelVariantDataSet>(std::move(columns), std::move(rows));
}

// Learns the result's columns by running the statement. On the plain path the temporary statement
// lives until PlainColumns has returned, then its handle is freed.
std::vector<OdbcColumn> OdbcConnection::Columns(const TZelStatement& statement)
{
    if (m_plainStatements)
        return PlainColumns(RunPlain(WithLiterals(statement))->handle);
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    Run(query, statement);
    return ColumnsOf(query.record());
}

// A second Begin while a transaction is open is a programming error, not a database error.
void OdbcConnection::Begin()
{
    if (m_inTransaction)
        throw std::logic_error("OdbcConnection::Begin: a transaction is open");
    if (!m_db.transaction())
        Fail(DriverMessage(m_db.lastError()));
    m_inTransaction = true;
}

// The flag stays set when the commit fails, so the caller can still roll back.
void OdbcConnection::Commit()
{
    if (!m_inTransaction)
        return;
    if (!m_db.commit())
        Fail(DriverMessage(m_db.lastError()));
    m_inTransaction = false;
}

// The flag is cleared before the rollback, so a failed rollback still leaves the connection
// outside a transaction.
void OdbcConnection::Rollback()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    if (!m_db.rollback())
        Fail(DriverMessage(m_db.lastError()));
}

// Levels 0 to 3 index the table, e.g. 1 is SQL_TXN_READ_COMMITTED and 3 is SQL_TXN_SERIALIZABLE.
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

// The engine is found by a lower-case part of its reported name, e.g. "Microsoft SQL Server" holds
// "sql server"; an empty name, as after a failed SQLGetInfo, gives no schema.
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
    // A NULL schema or an empty result gives an empty text, and TableNames then keeps tables of
    // every schema.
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
        // SQLTables gives the schema in column 2, the name in 3 and the type in 4; the schema must
        // match exactly, case included.
        if (!schema.isEmpty() && CatalogText(statement, 2) != schema)
            continue;
        // A driver may list its system tables whatever type was asked for (MDBTools lists the
        // "MSys" tables of an Access file as "SYSTEM TABLE"): they are not the database's tables.
        if (AsciiUpper(CatalogText(statement, 4)) != u"TABLE")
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
    // A driver QtSql cannot run statements on (MDBTools) lists no keys or indexes that could be
    // read: its catalogue functions give no rows and its reading of them crashes.
    if (m_plainStatements)
        return OdbcIndex{QString(), true, false, {}};
    const QSqlIndex primary = m_db.primaryIndex(table);
    OdbcIndex index;
    index.Name = primary.name();
    index.Unique = true;
    for (int i = 0; i < primary.count(); ++i)
        index.Columns << primary.fieldName(i);
    return index;
}

// SQLStatistics rows give NON_UNIQUE in column 4, the index name in 6, the row type in 7, the
// column name in 9 and the sort order in 10. A table-statistics row describes no index and is
// skipped.
std::vector<OdbcIndex> OdbcConnection::Indexes(const QString& table) const
{
    if (m_plainStatements)
        return {}; // see PrimaryKey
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
        // Rows of one index are gathered under its name, its columns in the order the driver lists
        // them.
        auto it = std::find_if(indexes.begin(), indexes.end(), [&](const OdbcIndex& i) { return i.Name == indexName; });
        if (it == indexes.end()) {
            OdbcIndex index;
            index.Name = indexName;
            index.Unique = nonUnique == 0;
            indexes.push_back(index);
            it = indexes.end() - 1;
        }
        it->Columns << column;
        // One descending column marks the whole index as descending.
        if (order == u"D")
            it->Descending = true;
    }
    if (rc != SQL_NO_DATA)
        throw AbortError(HandleMessage(SQL_HANDLE_STMT, statement));
    return indexes;
}

// The engine's name picks the query; an engine not listed has none. PostgreSQL folds unquoted
// names to lower case, so the table and column are lowered to match the names
// pg_get_serial_sequence expects.
std::optional<TZelStatement> GeneratedKeyQuery(const QString& dbmsName, const QString& table, const QString& keyColumn)
{
    const QString engine = dbmsName.toLower();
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
        return std::nullopt;
    }
    return statement;
}

// The table and column given here do not change the answer; only the engine's name decides whether
// a query exists.
bool OdbcConnection::TellsGeneratedKeys() const
{
    return GeneratedKeyQuery(m_dbmsName, QStringLiteral("t"), QStringLiteral("k")).has_value();
}

// Reads the key the session last generated, so it must run on this connection after the insert;
// currval fails in a PostgreSQL session that has not yet drawn from the sequence.
qint64 OdbcConnection::GeneratedKey(const QString& table, const QString& keyColumn)
{
    std::optional<TZelStatement> statement = GeneratedKeyQuery(m_dbmsName, table, keyColumn);
    if (!statement)
        throw AbortError(QStringLiteral("The key of a new row of %1 cannot be read from a %2 database")
                             .arg(table, m_dbmsName.isEmpty() ? QStringLiteral("(unknown)") : m_dbmsName));
    std::unique_ptr<TZelDataSet> rows = Query(*statement, OdbcTypeRule::AdoResult);
    if (rows->Eof() || rows->ColumnCount() < 1 || rows->IsNull(0))
        throw AbortError(QStringLiteral("The database gave no key for the new row of %1").arg(table));
    return rows->AsInteger(0);
}

} // namespace beacon
