#pragma once
// A small RAII layer over the Firebird client library (its object-oriented interface): attachments
// with a connection character set, transactions with an explicit parameter block, statements with
// named parameters and typed values, both blob kinds and exact date-times. Text is converted by us
// between QString and the connection character set; a character the set cannot hold is an error
// naming the field, never a silent '?'.
//
// Database strings: a plain path opens the file with the embedded engine in this process;
// "host:path" and "host/port:path" reach a server.
#include "fbdatetime.h"

#include <QByteArray>
#include <QString>
#include <QHash>
#include <QIODevice>
#include <array>
#include <functional>
#include <QStringList>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace Firebird {
class IMaster;
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
class IStatus;
} // namespace Firebird

namespace beacon::fb {

class Status;

// A failure of the client library or of this layer: the status-vector text, and the SQL code
// and first engine error code when the engine gave them.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString& text, int sqlCode = 0, qint64 engineCode = 0, bool connectionLost = false);
    const QString& text() const noexcept { return m_text; }
    int sqlCode() const noexcept { return m_sqlCode; }
    qint64 engineCode() const noexcept { return m_engineCode; }
    // The engine refused a write because of another transaction's row: a key that a unique index
    // already holds (committed or not), a lock or a concurrent update. Reading again and retrying
    // can succeed where any other failure cannot.
    bool isWriteConflict() const noexcept;
    // The connection to the database is gone (a network failure, the server or the database shut
    // down): nothing of the statement is the statement's fault, and nothing more goes through this
    // attachment; a new one may work.
    bool isConnectionLost() const noexcept { return m_connectionLost; }

private:
    QString m_text;
    int m_sqlCode;
    qint64 m_engineCode;
    bool m_connectionLost;
};

// The client library cannot be used: its master interface or its dispatcher is not there.
class ClientMissing : public Error
{
public:
    using Error::Error;
};

// The client library is loaded at run time, on the first use, so that a machine without it gets
// a message instead of a program that does not start. Its file name (libfbclient.so.2 unless set)
// can be set before that first use; setting it later is a programmer's error.
void SetClientLibrary(const QString& fileName);
// Whether the client library was loaded already (for tests that need it not to be).
bool ClientLoaded();

// The master interface; throws ClientMissing when the client library cannot be loaded or cannot
// give it.
Firebird::IMaster* master();

// Engine SQL type codes, without the nullable bit.
enum SqlType : unsigned {
    SqlText = 452,
    SqlVarying = 448,
    SqlShort = 500,
    SqlLong = 496,
    SqlFloat = 482,
    SqlDouble = 480,
    SqlDFloat = 530,
    SqlTimestamp = 510,
    SqlBlob = 520,
    SqlArray = 540,
    SqlQuad = 550,
    SqlTime = 560,
    SqlDate = 570,
    SqlInt64 = 580,
    SqlBoolean = 32764,
    SqlNull = 32766,
};

// Character-set ids the layer treats specially.
inline constexpr unsigned kCharsetNone = 0;
inline constexpr unsigned kCharsetOctets = 1;

// Conversion between QString and the bytes of one character set.
class Codec
{
public:
    // fbName: a Firebird character-set name such as WIN1250 or UTF8; unknown names throw Error.
    explicit Codec(const QString& fbName);
    const QString& name() const { return m_name; }
    // Throws Error naming the field when a character cannot be stored in this set.
    QByteArray encode(QStringView text, const QString& fieldName) const;
    // The bytes encode makes, written at out when they take at most room bytes: their count. -1,
    // with nothing meant to be read at out, when they would take more, when a character has no byte
    // in the set (encode then says which), and for non-ASCII text in UTF-8. For parameters written
    // into a message buffer without a byte array per value.
    qsizetype encodeInto(QStringView text, char* out, qsizetype room) const;
    QString decode(QByteArrayView bytes) const;

private:
    QString m_name;
    bool m_utf8 = false;
    // Single-byte sets use tables made once from Qt's converter: byte to character, and the
    // non-ASCII characters back to their byte.
    std::array<char16_t, 256> m_toUnicode{};
    QHash<char16_t, uchar> m_fromUnicode;
};

// A date-time number (days since 30 December 1899) as a parameter value, to keep it apart from a
// plain float.
struct DateTimeNum
{
    double days = 0;
};

// A blob parameter's contents read from a device (a file) as the statement runs: the bytes go into
// the blob in segments, so a large file is never held in memory whole. The device is read from its
// current position to its end; it must be open for reading. Only blob parameters take it.
using BlobSource = std::shared_ptr<QIODevice>;

// A parameter value. Text and bytes go into text and blob parameters alike: text is converted to
// the connection character set, bytes are passed unchanged (a NONE or OCTETS column, a binary
// blob). Numbers, booleans and date-times are converted to the type the statement describes.
using Value = std::variant<std::monostate, qint64, double, bool, QString, QByteArray, DateTimeNum, QDateTime, BlobSource>;

struct ConnectParams
{
    QString database; // plain path = embedded engine; host:path or host/port:path = a server
    QString user;
    QString password;
    QString charset = QStringLiteral("WIN1250"); // lc_ctype of the attachment
    QString role;
    // When set, the attachment turns the database's forced writes on or off for good (its owner
    // or SYSDBA only). Tests turn them off on scratch copies, where a flush at every commit only
    // costs time.
    std::optional<bool> forcedWrites;
};

struct CreateParams
{
    QString defaultCharset = QStringLiteral("WIN1250"); // the database's default character set
    int pageSize = 0;                                   // 0: the engine's default
};

class Transaction;

class Attachment
{
public:
    Attachment() = default;
    ~Attachment();
    Attachment(Attachment&& other) noexcept;
    Attachment& operator=(Attachment&& other) noexcept;
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    static Attachment attach(const ConnectParams& params);
    static Attachment create(const ConnectParams& params, const CreateParams& create = {});

    bool isAttached() const { return m_att != nullptr; }
    void detach();
    // Removes the database file; the attachment ends.
    void dropDatabase();
    const Codec& codec() const { return *m_codec; }
    Firebird::IAttachment* handle() const { return m_att; }

private:
    static Attachment open(const ConnectParams& params, const CreateParams* create);
    Firebird::IAttachment* m_att = nullptr;
    std::unique_ptr<Codec> m_codec;
};

struct TransactionOptions
{
    bool readOnly = false;
    // Default: read committed, record versions, no wait on a lock conflict.
    bool wait = false;
    int lockTimeoutSeconds = 0; // with wait only
};

class Transaction
{
public:
    Transaction() = default;
    ~Transaction(); // rolls back a transaction still active
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&& other) noexcept;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void start(Attachment& attachment, const TransactionOptions& options = {});
    bool isActive() const { return m_tra != nullptr; }
    void commit();
    void rollback();
    Firebird::ITransaction* handle() const { return m_tra; }
    Attachment* attachment() const { return m_attachment; }

private:
    Firebird::ITransaction* m_tra = nullptr;
    Attachment* m_attachment = nullptr;
};

// What a column or parameter is, from the statement's description.
struct Column
{
    QString name;     // field name (or the parameter name for named parameters)
    QString alias;    // the output name; equals name unless AS renamed it
    QString relation; // table of the field, empty for expressions
    unsigned type = 0;
    int subType = 0;
    unsigned length = 0; // bytes
    int scale = 0;
    unsigned charset = 0;
    bool nullable = true;
    unsigned offset = 0;
    unsigned nullOffset = 0;

    bool isTextBlob() const { return type == SqlBlob && subType == 1; }
    bool isBinaryBlob() const { return type == SqlBlob && subType != 1; }
};

// One row of output in a message buffer, with typed readers. Blobs are read through the
// attachment and transaction the row came from.
class Row
{
public:
    int count() const { return int(m_columns->size()); }
    const Column& column(int index) const { return (*m_columns)[size_t(index)]; }
    int indexOf(const QString& name) const; // by alias, case-insensitive; -1 when absent

    bool isNull(int index) const;
    qint64 asInt64(int index) const;  // integers and scaled numbers (rounded), booleans, numeric text
    double asDouble(int index) const; // any number, numeric text
    bool asBool(int index) const;
    // Text in the connection character set, numbers in C notation ("12.5", scale kept), dates as
    // "yyyy-MM-dd", times as "HH:mm:ss.zzz", timestamps as both; blobs read and decoded.
    QString asText(int index) const;
    // The raw bytes of a text column or of a blob of either kind.
    QByteArray asBytes(int index) const;
    // Writes the bytes of a blob column to the device segment by segment, never holding the whole
    // blob (nothing for NULL); the bytes of any other column as asBytes gives them. Error when the
    // device refuses a write.
    void writeBytesTo(int index, QIODevice& out) const;
    double asDateTimeNum(int index) const;     // timestamp, date or time
    QDateTime asDateTime(int index) const;     // timestamp or date (UTC-tagged wall clock)

private:
    friend class Statement;
    friend class Cursor;
    const unsigned char* data(int index) const { return m_buffer + column(index).offset; }
    QByteArray textBytes(int index) const;
    // The bytes of a text column in the row buffer, valid until the next row.
    QByteArrayView textView(int index) const;
    QByteArray readBlob(int index) const;
    // Reads the blob segment by segment and hands each to the sink.
    void readBlobSegments(int index, const std::function<void(const char*, unsigned)>& sink) const;
    const std::vector<Column>* m_columns = nullptr;
    const unsigned char* m_buffer = nullptr;
    Attachment* m_attachment = nullptr;
    Firebird::ITransaction* m_tra = nullptr;
};

class Cursor;

class Statement
{
public:
    // Prepares sql. With namedParams each ":name" becomes a positional marker that set(name, ...)
    // fills (every occurrence of the name); without it the text goes to the engine as written
    // (for example a procedure body whose ":variable" belongs to the engine).
    Statement(Attachment& attachment, Transaction& transaction, const QString& sql, bool namedParams = true);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    const QString& sql() const { return m_sql; }
    // isc_info_sql_stmt_* code: 1 select, 2 insert, 3 update, 4 delete, 5 DDL, 8 exec procedure ...
    unsigned type() const { return m_type; }
    bool isSelect() const;

    int paramCount() const { return int(m_params.size()); }
    const Column& param(int index) const { return m_params[size_t(index)]; }
    bool hasParam(const QString& name) const;
    void set(int index, Value value);
    // Sets every occurrence of the named parameter; throws Error for an unknown name.
    void set(const QString& name, Value value);
    // For a run of executes of one statement (bulk inserts): the value goes into the statement's
    // message at once, converted exactly as execute converts a Value of the same type, and stays
    // there until the parameter is set again; no Value is made or kept. What this way does not
    // cover (a blob column, a value the column cannot take) is kept as set() keeps it, for execute
    // to convert or to refuse with its message. None of them throws but for a bad index.
    void setInt64(int index, qint64 value);
    void setDouble(int index, double value);
    void setDateTime(int index, DateTimeNum value);
    void setText(int index, QStringView text);
    void clearParams();

    const std::vector<Column>& columns() const { return m_columns; }

    // Runs a statement that returns no cursor; its single output row (EXECUTE PROCEDURE,
    // RETURNING) is then in row().
    void execute(Transaction& transaction);
    const Row& row() const { return m_row; }
    // A copy of the current output row, and putting such a copy back into row(): for callers that
    // keep rows of a cursor (their blobs stay readable while the transaction lives).
    std::vector<unsigned char> rowData() const { return m_outBuffer; }
    void setRowData(const std::vector<unsigned char>& data);
    qint64 affectedRows() const;
    Cursor open(Transaction& transaction);

    Firebird::IStatement* handle() const { return m_stmt; }

private:
    friend class Cursor;
    void fillInput(Transaction& transaction);
    // The column of a parameter, checking the index; marks the parameter as written into the
    // message (true) or as one execute converts from its Value (false).
    const Column& paramToSet(int index, bool inMessage)
    {
        if (index < 0 || size_t(index) >= m_params.size())
            throwBadIndex(index);
        char& mark = m_inMessage[size_t(index)];
        if (mark != char(inMessage)) {
            mark = char(inMessage);
            m_inMessageCount += inMessage ? 1 : size_t(-1);
        }
        return m_params[size_t(index)];
    }
    [[noreturn]] static void throwBadIndex(int index);
    Attachment* m_attachment;
    QString m_sql;
    Firebird::IStatement* m_stmt = nullptr;
    Firebird::IMessageMetadata* m_inMeta = nullptr;
    Firebird::IMessageMetadata* m_outMeta = nullptr;
    unsigned m_type = 0;
    std::vector<Column> m_params;
    std::vector<Value> m_values;
    std::vector<unsigned char> m_inBuffer;
    std::vector<char> m_inMessage; // per parameter: its value is already in m_inBuffer
    size_t m_inMessageCount = 0;   // how many are; when all, execute converts nothing
    std::vector<Column> m_columns;
    std::vector<unsigned char> m_outBuffer;
    Row m_row;
    std::unique_ptr<Status> m_execStatus; // reused by every execute (bulk inserts run thousands)
};

// An open result set of a statement; the statement must outlive it.
class Cursor
{
public:
    ~Cursor();
    Cursor(Cursor&& other) noexcept;
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    bool next(); // false after the last row
    const Row& row() const { return m_statement->m_row; }
    void close();
    bool isOpen() const { return m_rs != nullptr; }

private:
    friend class Statement;
    Cursor(Statement* statement, Firebird::IResultSet* rs);
    Statement* m_statement;
    Firebird::IResultSet* m_rs;
    std::unique_ptr<Status> m_status; // reused by every fetch
};

// Runs one statement without parameters and without result in the transaction.
void executeImmediate(Attachment& attachment, Transaction& transaction, const QString& sql);

// The parameters of a stored procedure, in declared order, as the engine reports them.
struct ProcedureParams
{
    QStringList inputs;
    QStringList outputs;
};
// name: as written in SQL (unquoted names are upper-cased as the engine does). Throws Error when
// the database has no such procedure.
ProcedureParams procedureParams(Attachment& attachment, Transaction& transaction, const QString& name);

} // namespace beacon::fb
