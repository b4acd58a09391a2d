/*
 * Runs SQL against a folder of Paradox tables by copying each table into an in-memory SQLite
 * database when first needed, and writing changed tables back to their .DB files when a
 * transaction commits. Prepare loads a table on SQLite's "no such table" error. Load decodes the
 * file's records into rows and, for an autoinc field, installs triggers over px_counter. An update
 * hook gathers changed tables in m_dirty, and RefreshChangedTables drops cached tables whose files
 * changed on disk unless they hold changes. Statements join the open transaction or run in their
 * own, and Commit calls WriteBack, which writes every changed table to a temporary file before
 * renaming any over its original.
 */
#include "db/paradox/paradoxdatabase.h"

#include "base/asciitext.h"
#include "base/formatsettings.h"
#include "db/odbc/variantdataset.h"
#include "paradoxtable.h"
#include "positionalsql.h"
#include "sqlscanner.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTimeZone>

#include <cstdio>
#include <sqlite3.h>

namespace beacon {

namespace {

// Declared column types of the in-memory tables. Each gives SQLite the affinity that keeps the
// value as it is (a text of digits stays a text) and tells the reader the field's kind.
struct TypeName
{
    // type is a paradox field type; declared is the SQL type given to the in-memory column.
    // "DATE_TEXT" contains "TEXT", so SQLite gives it text affinity, and "AUTOINC_INT" contains
    // "INT" for integer affinity. The part before "_" tells KindOfDeclared and Query which Paradox
    // type the column holds.
    int type;
    const char* declared;
};
const TypeName kTypeNames[] = {
    {paradox::Alpha, "CHAR"},          {paradox::MemoBlob, "TEXT"},         {paradox::FmtMemo, "FMTMEMO_TEXT"},
    {paradox::Short, "SMALLINT"},      {paradox::Long, "INTEGER"},          {paradox::AutoInc, "AUTOINC_INT"},
    {paradox::Logical, "BOOLEAN"},     {paradox::Number, "DOUBLE"},         {paradox::Currency, "MONEY_REAL"},
    {paradox::Bcd, "BCD_REAL"},        {paradox::Date, "DATE_TEXT"},        {paradox::Time, "TIME_TEXT"},
    {paradox::Timestamp, "TIMESTAMP_TEXT"}, {paradox::Blob, "BLOB"},        {paradox::Graphic, "GRAPHIC_BLOB"},
    {paradox::Ole, "OLE_BLOB"},        {paradox::Bytes, "BYTES_BLOB"},
};

// Alpha puts its length into the type, so a 20-character field becomes "CHAR(20)". Other listed
// types take the table's name, and an unlisted type throws.
QString DeclaredType(const paradox::Field& field)
{
    for (const TypeName& t : kTypeNames) {
        if (t.type == field.Type)
            return field.Type == paradox::Alpha ? QStringLiteral("CHAR(%1)").arg(field.Length) : QLatin1String(t.declared);
    }
    throw AbortError(QStringLiteral("The field %1 has a type (%2) that cannot be read here").arg(field.Name).arg(field.Type));
}

// The kind of a column by its declared type: the BDE's type tables of table columns and of query
// results (an expression has no declared type: untyped).
int KindOfDeclared(const char* declared, ParadoxTypeRule rule)
{
    // Only the leading word counts, cut at the first "_" or "(": "MONEY_REAL" gives "MONEY" and
    // "CHAR(20)" gives "CHAR". The Table rule serves GetTableFields; the other rule serves query
    // results.
    const bool table = rule == ParadoxTypeRule::Table;
    // sqlite3_column_decltype gives null for a computed column such as COUNT(*).
    if (!declared)
        return table ? int(zft_none) : int(zft_string);
    const QString d = QString::fromLatin1(declared).toUpper();
    static const QRegularExpression wordEnd(QStringLiteral("[_(]"));
    const QString word = d.section(wordEnd, 0, 0);
    if (word == u"CHAR")
        return zft_string;
    if (word == u"TEXT" || word == u"FMTMEMO")
        return zft_memo;
    // The same column is an integer field in a table's structure but a smallint field in a query
    // result.
    if (word == u"SMALLINT")
        return table ? int(zft_integer) : int(zft_smallint);
    if (word == u"INTEGER")
        return zft_integer;
    if (word == u"AUTOINC")
        return zft_autoinc;
    if (word == u"BOOLEAN")
        return zft_boolean;
    if (word == u"DOUBLE" || word == u"MONEY" || word == u"BCD")
        return zft_float;
    if (word == u"DATE")
        return zft_date;
    if (word == u"TIMESTAMP")
        return zft_datetime;
    if (word == u"BLOB")
        return zft_stream;
    // Under the table rule, -1 makes GetTableFields skip the column. Under the result rule, other
    // types keep the column with kind zft_none.
    if (word == u"GRAPHIC")
        return table ? int(zft_stream) : -1;
    return table ? -1 : int(zft_none); // time, OLE, bytes: any other type is left out
}

QString Quoted(const QString& name)
{
    // Inner double quotes are doubled so any field name, with blanks or quotes, becomes one
    // identifier: a"b becomes "a""b".
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

QString IsoTime(const QTime& time)
{
    // Milliseconds appear only when nonzero: 12:30:05 stays short and 250 ms gives 12:30:05.250.
    // ParseTimestamp and WriteBack accept both forms.
    return time.toString(time.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
}

QString IsoTimestamp(const QDate& date, const QTime& time)
{
    return date.toString(Qt::ISODate) + u' ' + IsoTime(time);
}

QDateTime ParseTimestamp(const QString& text)
{
    // Three forms are tried in order: with milliseconds, with seconds, then a bare ISO date taken
    // as midnight. Anything else gives an invalid QDateTime.
    QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (!dt.isValid())
        dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid()) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (date.isValid())
            dt = QDateTime(date, QTime(0, 0));
    }
    if (dt.isValid())
        dt.setTimeZone(QTimeZone::utc()); // wall-clock values, no daylight-saving gaps
    return dt;
}

// Finalizes a prepared statement when it goes out of scope, also when a failure passes.
struct Finalizer
{
    sqlite3_stmt* statement;
    ~Finalizer() { sqlite3_finalize(statement); }
};

// The words a statement starts with, as the SQL scanner reads them: white space and comments
// are passed over, and the words end at the first token of another kind.
struct StatementStart
{
    QStringList words;
    bool onlyWords = true; // nothing but white space, comments and a closing ";" follows them
};

StatementStart StartOf(const QString& text)
{
    StatementStart start;
    bool wordsEnded = false;
    // Example: "-- note\nDROP TABLE t;" gives the words DROP, TABLE, t with onlyWords true. In
    // "CREATE TABLE t (a INT)" the parenthesis ends the words after t and makes onlyWords false,
    // and later words are not collected.
    for (const sql::Token& token : sql::Tokenize(text)) {
        if (token.kind == sql::TokenKind::Space || token.IsComment())
            continue;
        if (!wordsEnded && token.kind == sql::TokenKind::Word) {
            start.words << text.mid(token.start, token.length);
            continue;
        }
        wordsEnded = true;
        if (token.kind != sql::TokenKind::Semicolon)
            start.onlyWords = false;
    }
    return start;
}

bool IsIndexFileSuffix(const QString& suffix)
{
    // Matches "px", or an x or y followed by two characters from the given ranges, such as "x0a".
    // Callers lower-case the suffix first.
    static const QRegularExpression secondary(QStringLiteral("^[xy][0-9a-g][0-9a-f]$"));
    return suffix == u"px" || secondary.match(suffix).hasMatch();
}

} // namespace

// ------------------------------------------------------------------------------------------------
// One loaded table

struct ParadoxDatabase::Table
{
    QString name;       // lower-cased, as the in-memory table is named
    QString fileName;   // the .DB file
    paradox::Header header;
    // The codec name for the header's code page; empty when the code page is not known.
    QByteArray codecName;
    QDateTime modified; // the file as loaded or last written
    // -1 until Stamp first reads the file.
    qint64 size = -1;
    // A non-empty reason makes WriteBack refuse the table and is quoted in its message. Queries
    // still work.
    QString readOnlyReason;
    // Index of the first autoinc field, or -1 when there is none.
    int autoIncColumn = -1;

    bool FileChanged() const
    {
        const QFileInfo info(fileName);
        // A missing file, another modification time or another size counts as a change.
        return !info.exists() || info.lastModified() != modified || info.size() != size;
    }
    // Called after loading and after each write-back, so the model's own writes do not count as
    // changes by another program.
    void Stamp()
    {
        const QFileInfo info(fileName);
        modified = info.lastModified();
        size = info.size();
    }
};

// ------------------------------------------------------------------------------------------------

ParadoxDatabase::ParadoxDatabase(const QString& folder)
    : m_folder(QDir(folder).absolutePath())
{
    if (!QFileInfo(m_folder).isDir())
        throw AbortError(QStringLiteral("The folder %1 of the Paradox tables does not exist").arg(folder));
    // NOMUTEX opens the connection without SQLite's per-connection mutex, so one ParadoxDatabase
    // must not be used from several threads at once.
    if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        // sqlite3_open_v2 can leave a handle even on failure, so its message is read before
        // closing it. A null handle means allocation failed.
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        sqlite3_close(m_db);
        m_db = nullptr;
        throw AbortError(QStringLiteral("Cannot start the SQL engine of the Paradox tables: %1").arg(message));
    }
    // The hook reports each row change with the name of its database; OnUpdate keeps only "main".
    sqlite3_update_hook(m_db, &ParadoxDatabase::OnUpdate, this);
    // A DELETE without WHERE empties a table at once unless the authorizer asks for row by row
    // deletes; only those reach the update hook that marks the table changed.
    sqlite3_set_authorizer(
        m_db,
        [](void* self, int action, const char* table, const char*, const char* database, const char*) {
            // Only for the tables of the files, and not while a table is dropped (a drop asks for
            // the same right, and "ignore" would skip it).
            const bool rowByRow = action == SQLITE_DELETE && !static_cast<ParadoxDatabase*>(self)->m_dropping && database
                                  && qstrcmp(database, "main") == 0 && table && qstrncmp(table, "sqlite_", 7) != 0;
            return rowByRow ? SQLITE_IGNORE : SQLITE_OK;
        },
        this);
    // px_counter lives in the temp schema, so its updates never mark a table dirty and
    // DropUntracked never lists it. It holds one row per loaded autoinc table with the highest
    // number given so far.
    Exec("CREATE TEMP TABLE px_counter (tbl TEXT PRIMARY KEY, value INTEGER NOT NULL)");
}

ParadoxDatabase::~ParadoxDatabase()
{
    // An open transaction is forgotten: nothing uncommitted ever reaches the files.
    sqlite3_close_v2(m_db);
}

// Every failure in this file is thrown from here as an AbortError.
void ParadoxDatabase::Fail(const QString& message) const
{
    throw AbortError(message);
}

void ParadoxDatabase::Exec(const char* sql)
{
    char* error = nullptr;
    // The text from sqlite3_exec is preferred over sqlite3_errmsg, and it is freed before Fail
    // throws.
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(m_db));
        sqlite3_free(error);
        Fail(message);
    }
}

void ParadoxDatabase::OnUpdate(void* self, int, const char* database, const char* table, long long)
{
    auto* db = static_cast<ParadoxDatabase*>(self);
    // Lower-cased to match the keys of m_tables.
    if (qstrcmp(database, "main") == 0)
        db->m_dirty.insert(QString::fromUtf8(table).toLower());
}

QString ParadoxDatabase::TableFile(const QString& table) const
{
    // The match ignores case: "Orders" finds ORDERS.DB or orders.db. An empty result means the
    // folder has no such table.
    const QString wanted = table.toLower() + QStringLiteral(".db");
    const QDir dir(m_folder);
    for (const QString& entry : dir.entryList(QDir::Files)) {
        if (entry.toLower() == wanted)
            return dir.filePath(entry);
    }
    return QString();
}

QStringList ParadoxDatabase::TableNames() const
{
    QStringList names;
    for (const QFileInfo& info : QDir(m_folder).entryInfoList(QDir::Files)) {
        // "Cust.DB" gives "cust"; completeBaseName keeps any dots before the last suffix.
        if (info.suffix().toLower() == u"db")
            names << info.completeBaseName().toLower();
    }
    names.sort();
    return names;
}

ParadoxDatabase::Table& ParadoxDatabase::Load(const QString& tableName)
{
    const QString name = tableName.toLower();
    // A cached table is returned as it is. Public callers run RefreshChangedTables first to drop
    // stale copies.
    if (auto it = m_tables.find(name); it != m_tables.end())
        return *it->second;
    CheckIdentifier(name);
    const QString file = TableFile(name);
    if (file.isEmpty())
        Fail(QStringLiteral("The table %1 does not exist in %2").arg(tableName, m_folder));

    auto table = std::make_unique<Table>();
    table->name = name;
    table->fileName = file;
    paradox::TableContents contents;
    try {
        // The whole file is read into memory; pxlib errors and allocation failures both become
        // AbortErrors.
        contents = paradox::ReadTable(file);
    } catch (const paradox::Error& e) {
        Fail(e.message());
    } catch (const std::bad_alloc&) {
        Fail(QStringLiteral("The table %1 is too large to be read here").arg(tableName));
    }
    table->Stamp();
    table->header = contents.header;
    table->codecName = paradox::CodePageName(table->header.CodePage);
    // The reasons below are tried in order and only the first that applies is kept. The table
    // still loads and answers queries; only WriteBack refuses it.
    if (table->header.CodePage == 0)
        table->codecName = "windows-1250"; // a table without a code page is in the system's own
    // A value pxlib only warned about may not be the file's: written back, it would replace it.
    if (!contents.warnings.isEmpty())
        table->readOnlyReason = QStringLiteral("pxlib reported while reading it: %1").arg(contents.warnings.join(QStringLiteral("; ")));
    else if (table->header.Encrypted)
        table->readOnlyReason = QStringLiteral("it is encrypted");
    else if (table->header.WriteProtected)
        table->readOnlyReason = QStringLiteral("it is write-protected");
    else if (contents.valuesInBlobFile)
        table->readOnlyReason = QStringLiteral("memo or binary values of it are kept in its .MB file, which cannot be "
                                               "written here");
    else if (table->header.PrimaryKeyFields > 0)
        table->readOnlyReason = QStringLiteral("it is keyed, and pxlib cannot keep its primary index up to date");
    // Index files are checked last and only when no other reason was found: a CUST.PX next to
    // CUST.DB makes cust read-only.
    for (const QFileInfo& info : QDir(m_folder).entryInfoList(QDir::Files)) {
        if (info.completeBaseName().toLower() == name && IsIndexFileSuffix(info.suffix().toLower()) && table->readOnlyReason.isEmpty())
            table->readOnlyReason = QStringLiteral("it has index files (%1), which pxlib cannot keep up to date").arg(info.fileName());
    }

    const std::vector<paradox::Field>& fields = table->header.Fields;
    QStringList columns;
    // Columns are created in field order, so column i of the in-memory table is field i. Only the
    // first autoinc field drives the counter.
    for (size_t i = 0; i < fields.size(); ++i) {
        columns << Quoted(fields[i].Name) + u' ' + DeclaredType(fields[i]);
        if (fields[i].Type == paradox::AutoInc && table->autoIncColumn < 0)
            table->autoIncColumn = int(i);
    }
    const bool hasText = std::any_of(fields.begin(), fields.end(), [](const paradox::Field& f) {
        return f.Type == paradox::Alpha || f.Type == paradox::MemoBlob || f.Type == paradox::FmtMemo;
    });
    // A table without text fields loads even with an unknown code page, since nothing needs
    // decoding.
    if (hasText && table->codecName.isEmpty())
        Fail(QStringLiteral("The code page %1 of the table %2 is not known here").arg(table->header.CodePage).arg(tableName));

    // Loading is no change of the table.
    const QSet<QString> dirtyBefore = m_dirty;
    const QString create = QStringLiteral("CREATE TABLE main.%1 (%2)").arg(Quoted(name), columns.join(QStringLiteral(", ")));
    Exec(create.toUtf8().constData());
    // A table that cannot be read whole leaves nothing behind in the engine: no statement may
    // see part of it.
    Table& loaded = *table;
    // The entry is made before any row goes in, so Forget in the catch removes the engine table
    // and the entry alike.
    m_tables[name] = std::move(table);
    try {
        if (loaded.autoIncColumn >= 0) {
            // New rows without a value take the table's next number; a row given a higher number
            // moves the counter past it, as the file's counter would.
            const QString column = Quoted(fields[size_t(loaded.autoIncColumn)].Name);
            const QString key = name;
            // The counter starts at the header's AutoIncrement, say 10. A row inserted with a NULL
            // key sets the counter to 11 and gets 11; a row given 50 raises the counter to 50. The
            // loaded rows themselves pass through the second trigger.
            const QString sql =
                QStringLiteral("INSERT INTO px_counter (tbl, value) VALUES ('%1', %2);"
                               "CREATE TEMP TRIGGER %3 AFTER INSERT ON main.%4 WHEN NEW.%5 IS NULL BEGIN "
                               "UPDATE px_counter SET value = value + 1 WHERE tbl = '%1'; "
                               "UPDATE %4 SET %5 = (SELECT value FROM px_counter WHERE tbl = '%1') WHERE rowid = NEW.rowid; END;"
                               "CREATE TEMP TRIGGER %6 AFTER INSERT ON main.%4 WHEN NEW.%5 IS NOT NULL BEGIN "
                               "UPDATE px_counter SET value = max(value, NEW.%5) WHERE tbl = '%1'; END;")
                    .arg(key)
                    .arg(loaded.header.AutoIncrement)
                    .arg(Quoted(QStringLiteral("px_next_") + name), Quoted(name), column,
                         Quoted(QStringLiteral("px_given_") + name));
            Exec(sql.toUtf8().constData());
        }

        sqlite3_stmt* insert = nullptr;
        QStringList marks;
        for (size_t i = 0; i < fields.size(); ++i)
            marks << QStringLiteral("?");
        const QByteArray insertSql =
            QStringLiteral("INSERT INTO main.%1 VALUES (%2)").arg(Quoted(name), marks.join(u',')).toUtf8();
        if (sqlite3_prepare_v2(m_db, insertSql.constData(), -1, &insert, nullptr) != SQLITE_OK)
            Fail(QString::fromUtf8(sqlite3_errmsg(m_db)));
        const Finalizer finalize{insert};
        // The fallback codec is only reached by tables without text fields.
        QStringDecoder decoder(loaded.codecName.isEmpty() ? "windows-1250" : loaded.codecName.constData());
        qsizetype recordNumber = 0;
        for (const paradox::Record& record : contents.records) {
            ++recordNumber;
            // Reset lets the one prepared insert serve every record. Each column is bound anew
            // below, so no value carries over from the previous record.
            sqlite3_reset(insert);
            // A date the texts of the engine cannot write (before the year 1 or after 9999) stops the
            // reading with where it stands.
            auto checkedDate = [&](const QDate& date, size_t field) {
                if (!date.isValid() || date.year() < 1 || date.year() > 9999)
                    Fail(QStringLiteral("The table %1 cannot be read: the date of %2 in record %3 lies outside the years 1 to 9999")
                             .arg(tableName, fields[field].Name).arg(recordNumber));
                return date;
            };
            for (size_t i = 0; i < fields.size(); ++i) {
                const paradox::Value& v = record[i];
                // SQLite's bind indexes start at 1.
                const int column = int(i) + 1;
                const int type = fields[i].Type;
                if (v.kind == paradox::Value::Null) {
                    sqlite3_bind_null(insert, column);
                    continue;
                }
                switch (type) {
                case paradox::Alpha:
                case paradox::MemoBlob:
                case paradox::FmtMemo: {
                    // Text is decoded from the table's code page and stored as UTF-8.
                    const QByteArray utf8 = QString(decoder.decode(v.bytes)).toUtf8();
                    sqlite3_bind_text(insert, column, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
                    break;
                }
                case paradox::Bcd:
                    // A Bcd value arrives as text and is stored as a double.
                    sqlite3_bind_double(insert, column, v.bytes.trimmed().toDouble());
                    break;
                case paradox::Number:
                case paradox::Currency: sqlite3_bind_double(insert, column, v.number); break;
                case paradox::Date: {
                    const QByteArray text = checkedDate(paradox::DateOfDays(v.integer), i).toString(Qt::ISODate).toUtf8();
                    sqlite3_bind_text(insert, column, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                    break;
                }
                case paradox::Time: {
                    // Values of a day or more wrap: 86400500 ms gives 00:00:00.500.
                    const QByteArray text = IsoTime(QTime::fromMSecsSinceStartOfDay(int(v.integer % 86400000))).toUtf8();
                    sqlite3_bind_text(insert, column, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                    break;
                }
                case paradox::Timestamp: {
                    // A stored value that names no instant is no value.
                    const QDate date = paradox::DateOfMilliseconds(v.number);
                    if (!date.isValid()) {
                        sqlite3_bind_null(insert, column);
                        break;
                    }
                    const QByteArray text = IsoTimestamp(checkedDate(date, i), paradox::TimeOfMilliseconds(v.number)).toUtf8();
                    sqlite3_bind_text(insert, column, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                    break;
                }
                case paradox::Blob:
                case paradox::Graphic:
                case paradox::Ole:
                case paradox::Bytes:
                    sqlite3_bind_blob(insert, column, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
                    break;
                // The remaining listed types (Short, Long, AutoInc, Logical) are bound as 64-bit
                // integers.
                default: sqlite3_bind_int64(insert, column, v.integer); break;
                }
            }
            // A failed insert ends the load; the catch below removes the half-filled table.
            if (sqlite3_step(insert) != SQLITE_DONE)
                Fail(QString::fromUtf8(sqlite3_errmsg(m_db)));
        }
    } catch (...) {
        Forget(name);
        m_dirty = dirtyBefore;
        throw;
    }
    m_dirty = dirtyBefore;
    // A table created inside a transaction vanishes with a ROLLBACK; this set lets Rollback forget
    // its entry.
    if (m_inTransaction)
        m_loadedInTransaction.insert(name);
    return loaded;
}

void ParadoxDatabase::Forget(const QString& name)
{
    // Dropping the table drops its triggers too.
    const QString sql = QStringLiteral("DROP TABLE IF EXISTS main.%1; DELETE FROM px_counter WHERE tbl = '%2';")
                            .arg(Quoted(name), name);
    const QSet<QString> dirtyBefore = m_dirty;
    // The flag makes the authorizer let the DROP's deletes through.
    m_dropping = true;
    try {
        Exec(sql.toUtf8().constData());
    } catch (...) {
        m_dropping = false;
        throw;
    }
    m_dropping = false;
    // The snapshot is restored and then this name removed, so a dropped table's pending changes
    // are never written back.
    m_dirty = dirtyBefore;
    m_dirty.remove(name);
    m_tables.erase(name);
}

void ParadoxDatabase::RefreshChangedTables()
{
    // Names are gathered first because Forget erases entries of m_tables.
    std::vector<QString> changed;
    for (const auto& [name, table] : m_tables) {
        // Dirty tables are kept even if their file changed. Their changes reach WriteBack, which
        // then refuses them through FileChanged.
        if (!m_dirty.contains(name) && table->FileChanged())
            changed.push_back(name);
    }
    for (const QString& name : changed)
        Forget(name); // read again when a statement names it next
}

sqlite3_stmt* ParadoxDatabase::Prepare(const QString& sql)
{
    const QByteArray text = sql.toUtf8();
    // Each attempt that fails on an unloaded table with a file loads it and prepares again. A join
    // of a and b fails on a, loads it, fails on b, loads it and succeeds on the third attempt; 64
    // bounds the number of loads.
    for (int attempt = 0; attempt < 64; ++attempt) {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &statement, &tail) == SQLITE_OK) {
            // A text of only comments or white space prepares to a null statement.
            if (!statement)
                Fail(QStringLiteral("The statement is empty"));
            // SQLite prepares the first statement of a text only: a second one would be left
            // out silently.
            const StatementStart rest =
                StartOf(QString::fromUtf8(tail, qsizetype(text.constData() + text.size() - tail)));
            if (!rest.words.isEmpty() || !rest.onlyWords) {
                sqlite3_finalize(statement);
                Fail(QStringLiteral("Only one statement can be run at a time"));
            }
            return statement;
        }
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        static const QRegularExpression missing(QStringLiteral("^no such table: (?:main\\.)?(\\S+)$"));
        const QRegularExpressionMatch m = missing.match(message);
        // The error is passed on unchanged if it is not a missing table, if that table is already
        // loaded (loading again would not help), or if no file of that name exists.
        if (!m.hasMatch() || m_tables.count(m.captured(1).toLower()) || TableFile(m.captured(1)).isEmpty())
            Fail(message);
        Load(m.captured(1));
    }
    Fail(QStringLiteral("The statement names too many tables"));
}

void ParadoxDatabase::Bind(sqlite3_stmt* statement, const QStringList& names, const TZelStatement& source)
{
    // names lists the parameters in positional order, so name i binds to index i+1. A name with no
    // field, or no Params at all, binds NULL.
    for (int i = 0; i < names.size(); ++i) {
        const int index = i + 1;
        const TZelField* field = names[i].isEmpty() || !source.Params ? nullptr : source.Params->FindField(names[i]);
        if (!field) {
            sqlite3_bind_null(statement, index);
            continue;
        }
        const int kind = field->Kind();
        // Streams are checked before IsEmpty: a null byte array binds NULL, while an empty
        // non-null one binds a zero-length blob.
        if (kind == zft_stream) {
            const auto* stream = dynamic_cast<const TZelStreamField*>(field);
            const QByteArray bytes = stream ? stream->GetStream() : QByteArray();
            if (bytes.isNull())
                sqlite3_bind_null(statement, index);
            else
                sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            continue;
        }
        if (field->IsEmpty()) {
            sqlite3_bind_null(statement, index);
            continue;
        }
        auto bindText = [&](const QString& text) {
            const QByteArray utf8 = text.toUtf8();
            sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        };
        switch (kind) {
        case zft_integer:
        case zft_autoinc:
        case zft_smallint: sqlite3_bind_int64(statement, index, field->GetAsInteger()); break;
        case zft_float: sqlite3_bind_double(statement, index, field->GetAsFloat()); break;
        // A boolean is true only when its text is "1".
        case zft_boolean: sqlite3_bind_int(statement, index, field->GetText() == QLatin1String("1") ? 1 : 0); break;
        case zft_date: {
            // Every day number is a date, those before 30.12.1899 (0 and below) too.
            bindText(FormatSettings::ToQDate(field->GetAsDate()).toString(Qt::ISODate));
            break;
        }
        case zft_datetime: {
            const double days = field->GetAsDateTime();
            bindText(IsoTimestamp(FormatSettings::ToQDate(days), FormatSettings::ToQTime(days)));
            break;
        }
        // Other kinds bind their display text.
        default: bindText(field->GetDisplayText()); break;
        }
    }
}

template <typename Work>
auto ParadoxDatabase::InOwnTransaction(Work&& work)
{
    // Inside an open transaction the work joins it, and committing is left to the caller.
    if (m_inTransaction)
        return work();
    Begin();
    try {
        auto result = work();
        Commit();
        return result;
    } catch (...) {
        // A failed Commit has already rolled back and cleared m_inTransaction, so the flag decides
        // whether a rollback is still due. A std::exception from that rollback is swallowed so the
        // work's own failure is rethrown.
        if (m_inTransaction) {
            try {
                Rollback();
            } catch (const std::exception&) {
                // the first failure is the one to report
            }
        }
        throw;
    }
}

int ParadoxDatabase::Execute(const TZelStatement& source)
{
    // Refreshing before preparing makes a table whose file changed be read again.
    RefreshChangedTables();
    // ToPositional turns the statement's named parameters into positions and returns their names
    // in order, which Bind maps back to fields.
    const sql::PositionalSql positional = sql::ToPositional(source.DriverText());
    return InOwnTransaction([&] {
        sqlite3_stmt* statement = Prepare(positional.sql);
        const Finalizer finalize{statement};
        Bind(statement, positional.names, source);
        int rc;
        // Any rows the statement yields are stepped through and discarded.
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            Fail(QString::fromUtf8(sqlite3_errmsg(m_db)));
        // sqlite3_changes counts rows changed directly by the statement; rows changed by triggers
        // are not counted.
        return sqlite3_changes(m_db);
    });
}

void ParadoxDatabase::ExecuteText(const QString& text)
{
    // What the statement is, read by the SQL scanner: comments before it change nothing.
    const StatementStart start = StartOf(text);
    // Leading words compare case-insensitively, so "create table x" matches {"CREATE", "TABLE"}. A
    // text with fewer words than asked never matches.
    const auto is = [&](std::initializer_list<const char*> words) {
        if (start.words.size() < qsizetype(words.size()))
            return false;
        qsizetype i = 0;
        for (const char* word : words) {
            if (start.words[i++].compare(QLatin1String(word), Qt::CaseInsensitive) != 0)
                return false;
        }
        return true;
    };
    if (is({"CREATE", "TABLE"})) {
        // value(2) gives an empty name when no third word follows, and CreateTable refuses that.
        CreateTable(text, start.words.value(2));
        return;
    }
    if (is({"DROP", "TABLE"})) {
        // The text must be exactly three words, optionally followed by ";". "DROP TABLE IF EXISTS
        // t" has five words and fails.
        if (start.words.size() != 3 || !start.onlyWords)
            Fail(QStringLiteral("Only DROP TABLE and a table's name can drop a Paradox table"));
        DropTable(start.words[2]);
        return;
    }
    if (is({"CREATE", "INDEX"}) || is({"CREATE", "UNIQUE", "INDEX"}) || is({"DROP", "INDEX"}))
        Fail(QStringLiteral("Indexes of Paradox tables cannot be made or dropped here (pxlib cannot write index files)"));
    if (is({"ALTER", "TABLE"}))
        Fail(QStringLiteral("Paradox tables cannot be restructured here (ALTER TABLE)"));
    // Any other statement runs as it stands; a colon in it is the statement's own.
    RefreshChangedTables();
    InOwnTransaction([&] {
        sqlite3_stmt* prepared = Prepare(text);
        const Finalizer finalize{prepared};
        int rc;
        while ((rc = sqlite3_step(prepared)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            Fail(QString::fromUtf8(sqlite3_errmsg(m_db)));
        return 0;
    });
}

std::unique_ptr<TZelDataSet> ParadoxDatabase::Query(const TZelStatement& source, ParadoxTypeRule rule)
{
    RefreshChangedTables();
    const sql::PositionalSql positional = sql::ToPositional(source.DriverText());
    return InOwnTransaction([&]() -> std::unique_ptr<TZelDataSet> {
        sqlite3_stmt* statement = Prepare(positional.sql);
        const Finalizer finalize{statement};
        Bind(statement, positional.names, source);
        const int count = sqlite3_column_count(statement);
        // A statement without result columns, such as an UPDATE, is refused here.
        if (count == 0)
            Fail(QStringLiteral("The statement gives no rows"));
        std::vector<TZelVariantDataSet::Column> columns;
        std::vector<QByteArray> declared;
        for (int i = 0; i < count; ++i) {
            const char* decl = sqlite3_column_decltype(statement, i);
            // Declared types are kept upper-cased so each value below is converted by its column's
            // type.
            declared.push_back(decl ? QByteArray(decl).toUpper() : QByteArray());
            columns.push_back({QString::fromUtf8(sqlite3_column_name(statement, i)), KindOfDeclared(decl, rule)});
        }
        std::vector<QVariantList> rows;
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            QVariantList row;
            row.reserve(count);
            for (int i = 0; i < count; ++i) {
                switch (sqlite3_column_type(statement, i)) {
                case SQLITE_NULL: row.append(QVariant()); break;
                case SQLITE_INTEGER:
                    // Integers of a BOOLEAN column become bools; all other integers become qint64.
                    if (declared[size_t(i)] == "BOOLEAN")
                        row.append(QVariant(sqlite3_column_int64(statement, i) != 0));
                    else
                        row.append(QVariant(qint64(sqlite3_column_int64(statement, i))));
                    break;
                case SQLITE_FLOAT: row.append(QVariant(sqlite3_column_double(statement, i))); break;
                case SQLITE_BLOB: {
                    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, i));
                    row.append(QVariant(QByteArray(data, sqlite3_column_bytes(statement, i))));
                    break;
                }
                default: {
                    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                                                           sqlite3_column_bytes(statement, i));
                    // Texts of DATE_TEXT and TIMESTAMP_TEXT columns become QDate and QDateTime
                    // only when they parse; any other text stays a string.
                    if (declared[size_t(i)] == "DATE_TEXT" && QDate::fromString(text, Qt::ISODate).isValid())
                        row.append(QVariant(QDate::fromString(text, Qt::ISODate)));
                    else if (declared[size_t(i)] == "TIMESTAMP_TEXT" && ParseTimestamp(text).isValid())
                        row.append(QVariant(ParseTimestamp(text)));
                    else
                        row.append(QVariant(text));
                    break;
                }
                }
            }
            rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE)
            Fail(QString::fromUtf8(sqlite3_errmsg(m_db)));
        // All rows are read before the statement is finalized and any own transaction commits.
        return std::make_unique<TZelVariantDataSet>(std::move(columns), std::move(rows));
    });
}

void ParadoxDatabase::Begin()
{
    // A nested begin is thrown as std::logic_error, not AbortError.
    if (m_inTransaction)
        throw std::logic_error("ParadoxDatabase::Begin: a transaction is open");
    // The refresh comes before BEGIN so the transaction starts from the files as they are now.
    RefreshChangedTables();
    Exec("BEGIN");
    m_inTransaction = true;
    // From here on the update hook collects exactly the tables Commit must write.
    m_dirty.clear();
    m_loadedInTransaction.clear();
}

void ParadoxDatabase::Commit()
{
    if (!m_inTransaction)
        return;
    try {
        // WriteBack runs before COMMIT, so if a table cannot be written, the catch rolls back the
        // engine's changes as well.
        WriteBack();
        Exec("COMMIT");
    } catch (...) {
        Rollback();
        throw;
    }
    m_inTransaction = false;
    m_dirty.clear();
    m_loadedInTransaction.clear();
}

void ParadoxDatabase::Rollback()
{
    if (!m_inTransaction)
        return;
    // The flag is cleared first, so a later Rollback call does nothing.
    m_inTransaction = false;
    const QSet<QString> loaded = m_loadedInTransaction;
    m_loadedInTransaction.clear();
    char* error = nullptr;
    // Errors from ROLLBACK are freed and not reported.
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, &error);
    sqlite3_free(error);
    m_dirty.clear();
    // Tables read during the transaction vanished with it; the others are as their files are.
    for (const QString& name : loaded)
        m_tables.erase(name);
    // Engine tables without an entry in m_tables are dropped, as are their counter rows.
    DropUntracked();
}

void ParadoxDatabase::DropUntracked()
{
    QStringList untracked;
    sqlite3_stmt* list = nullptr;
    // If the listing cannot be prepared, list stays null and nothing is dropped.
    sqlite3_prepare_v2(m_db, "SELECT name FROM main.sqlite_master WHERE type = 'table'", -1, &list, nullptr);
    while (list && sqlite3_step(list) == SQLITE_ROW) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
        // Names compare as stored, which are the lower-cased names Load created.
        if (!m_tables.count(name))
            untracked << name;
    }
    sqlite3_finalize(list);
    for (const QString& name : untracked) {
        const QString sql = QStringLiteral("DROP TABLE IF EXISTS main.%1; DELETE FROM px_counter WHERE tbl = '%2';")
                                .arg(Quoted(name), name);
        char* error = nullptr;
        m_dropping = true;
        sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
        m_dropping = false;
        sqlite3_free(error);
    }
    m_dirty.clear();
}

void ParadoxDatabase::WriteBack()
{
    if (m_dirty.isEmpty())
        return;
    QStringList names = m_dirty.values();
    // Sorted, so tables are written in the same order every time.
    names.sort();
    struct Pending
    {
        Table* table;
        QString temporary;
    };
    std::vector<Pending> pending;
    auto removeTemporaries = [&] {
        for (const Pending& p : pending)
            QFile::remove(p.temporary);
    };
    try {
        for (const QString& name : names) {
            const auto it = m_tables.find(name);
            if (it == m_tables.end())
                continue; // a table dropped in the transaction
            Table& table = *it->second;
            if (!table.readOnlyReason.isEmpty())
                Fail(QStringLiteral("The table %1 cannot be written here: %2").arg(table.name, table.readOnlyReason));
            // The stamp from loading or from the last write must still match the file.
            if (table.FileChanged())
                Fail(QStringLiteral("The table %1 was changed by another program meanwhile; nothing was saved").arg(table.name));

            paradox::Header header = table.header;
            if (table.autoIncColumn >= 0) {
                // The counter's current value goes into the written header, so numbering resumes
                // after the highest number given.
                sqlite3_stmt* counter = Prepare(QStringLiteral("SELECT value FROM px_counter WHERE tbl = '%1'").arg(name));
                if (sqlite3_step(counter) == SQLITE_ROW)
                    header.AutoIncrement = int(sqlite3_column_int64(counter, 0));
                sqlite3_finalize(counter);
            }
            std::vector<paradox::Record> records;
            // Rowid order writes the rows as they entered the engine: the file's rows first, new
            // rows after them.
            sqlite3_stmt* select = Prepare(QStringLiteral("SELECT * FROM main.%1 ORDER BY rowid").arg(Quoted(name)));
            const Finalizer finalize{select};
            QStringEncoder encoder(table.codecName.isEmpty() ? "windows-1250" : table.codecName.constData());
            int rc;
            while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
                paradox::Record record;
                for (size_t i = 0; i < header.Fields.size(); ++i) {
                    const paradox::Field& f = header.Fields[i];
                    // SELECT * returns the columns in field order, so column index i is field i.
                    const int column = int(i);
                    const int storage = sqlite3_column_type(select, column);
                    if (storage == SQLITE_NULL) {
                        record.push_back(paradox::Value());
                        continue;
                    }
                    // The text is read for every non-NULL value; the text-based types use it and
                    // wrong() quotes it.
                    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select, column)),
                                                           sqlite3_column_bytes(select, column));
                    auto wrong = [&]() {
                        Fail(QStringLiteral("The value \"%1\" of %2 in the table %3 does not suit the field")
                                 .arg(text.left(40), f.Name, table.name));
                    };
                    switch (f.Type) {
                    case paradox::Alpha:
                    case paradox::MemoBlob:
                    case paradox::FmtMemo: {
                        QByteArray bytes = encoder.encode(text);
                        // hasError is set when a character has no form in the table's code page.
                        if (encoder.hasError())
                            Fail(QStringLiteral("The text of %1 in the table %2 holds a character that the table's code "
                                                "page %3 cannot hold").arg(f.Name, table.name).arg(header.CodePage));
                        record.push_back(paradox::Value::FromBytes(std::move(bytes)));
                        break;
                    }
                    case paradox::Blob:
                    case paradox::Graphic:
                    case paradox::Ole:
                    case paradox::Bytes: {
                        const auto* data = static_cast<const char*>(sqlite3_column_blob(select, column));
                        record.push_back(paradox::Value::FromBytes(QByteArray(data, sqlite3_column_bytes(select, column))));
                        break;
                    }
                    case paradox::Number:
                    case paradox::Currency:
                        // A numeric-looking text was already stored as a number by the column's
                        // affinity; text that stays TEXT is refused.
                        if (storage != SQLITE_INTEGER && storage != SQLITE_FLOAT)
                            wrong();
                        record.push_back(paradox::Value::FromDouble(sqlite3_column_double(select, column)));
                        break;
                    case paradox::Bcd:
                        if (storage != SQLITE_INTEGER && storage != SQLITE_FLOAT)
                            wrong();
                        record.push_back(paradox::Value::FromBytes(
                            QByteArray::number(sqlite3_column_double(select, column), 'f', f.Decimals)));
                        break;
                    case paradox::Date: {
                        const QDate date = QDate::fromString(text, Qt::ISODate);
                        if (!date.isValid())
                            wrong();
                        record.push_back(paradox::Value::FromInteger(paradox::DaysOf(date)));
                        break;
                    }
                    case paradox::Time: {
                        QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss.zzz"));
                        if (!time.isValid())
                            time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
                        if (!time.isValid())
                            wrong();
                        record.push_back(paradox::Value::FromInteger(time.msecsSinceStartOfDay()));
                        break;
                    }
                    case paradox::Timestamp: {
                        const QDateTime dt = ParseTimestamp(text);
                        if (!dt.isValid())
                            wrong();
                        record.push_back(paradox::Value::FromDouble(paradox::MillisecondsOf(dt.date(), dt.time())));
                        break;
                    }
                    default:
                        // Integer types need INTEGER storage, so 2.5 in a Long column is refused.
                        if (storage != SQLITE_INTEGER)
                            wrong();
                        record.push_back(paradox::Value::FromInteger(sqlite3_column_int64(select, column)));
                        break;
                    }
                }
                records.push_back(std::move(record));
            }
            if (rc != SQLITE_DONE)
                Fail(QString::fromUtf8(sqlite3_errmsg(m_db)));

            Pending p{&table, table.fileName + QStringLiteral(".beacon-new")};
            pending.push_back(p);
            try {
                paradox::WriteTable(p.temporary, QFileInfo(table.fileName).completeBaseName(), header, records);
            } catch (const paradox::Error& e) {
                Fail(QStringLiteral("The table %1 cannot be written: %2").arg(table.name, e.message()));
            }
            // The in-memory header takes the counter only after its file was written.
            table.header.AutoIncrement = header.AutoIncrement;
        }
    } catch (...) {
        // Any failure removes every temporary written so far, and no original file has been
        // replaced yet.
        removeTemporaries();
        throw;
    }
    // Every table is written; now each new file replaces its old one in a single step.
    for (const Pending& p : pending) {
        // Renames start only after every table was written.
        if (std::rename(QFile::encodeName(p.temporary).constData(), QFile::encodeName(p.table->fileName).constData()) != 0) {
            removeTemporaries();
            Fail(QStringLiteral("The table file %1 cannot be replaced").arg(p.table->fileName));
        }
        // The new file's time and size are stamped so it does not count as a change by another
        // program.
        p.table->Stamp();
    }
}

std::vector<paradox::Field> ParadoxDatabase::TableFields(const QString& table)
{
    RefreshChangedTables();
    // The table is loaded into the engine as a side effect.
    return Load(table).header.Fields;
}

int ParadoxDatabase::PrimaryKeyFields(const QString& table)
{
    RefreshChangedTables();
    return Load(table).header.PrimaryKeyFields;
}

void ParadoxDatabase::CreateTable(const QString& sql, const QString& name)
{
    if (name.isEmpty())
        Fail(QStringLiteral("The table to create has no plain name"));
    CheckIdentifier(name);
    // The folder must not hold a file of that name in any letter case.
    if (!TableFile(name).isEmpty())
        Fail(QStringLiteral("The table %1 already exists").arg(name));

    // The statement is checked and its columns read by SQLite itself, in a scratch database.
    sqlite3* scratch = nullptr;
    // A scratch database kept apart from m_db, so nothing of the statement enters the engine.
    // Close shuts it on every exit.
    sqlite3_open_v2(":memory:", &scratch, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    struct Close
    {
        sqlite3* db;
        ~Close() { sqlite3_close_v2(db); }
    } close{scratch};
    char* error = nullptr;
    // SQLite itself rejects bad syntax and reports the message.
    if (sqlite3_exec(scratch, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        Fail(message);
    }
    paradox::Header header;
    header.CodePage = 1250; // the system's texts
    sqlite3_stmt* info = nullptr;
    sqlite3_prepare_v2(scratch, QStringLiteral("PRAGMA table_info(%1)").arg(Quoted(name)).toUtf8().constData(), -1, &info, nullptr);
    // "DECIMAL(10,2)" gives the word DECIMAL, 10 and 2; "CHAR(30)" gives CHAR and 30. Without
    // parentheses, first is 0 and second is -1.
    static const QRegularExpression typePattern(QStringLiteral("^\\s*(\\w+)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?"));
    while (sqlite3_step(info) == SQLITE_ROW) {
        const QString column = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info, 1)));
        const QString declared = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info, 2))).toUpper();
        // 25 characters is the longest field name allowed here.
        if (column.size() > 25) {
            sqlite3_finalize(info);
            Fail(QStringLiteral("The column name %1 is longer than a Paradox field name may be (25)").arg(column));
        }
        const QRegularExpressionMatch t = typePattern.match(declared);
        const QString word = t.captured(1);
        const int first = t.captured(2).toInt();
        const int second = t.captured(3).isEmpty() ? -1 : t.captured(3).toInt();
        paradox::Field field;
        field.Name = column;
        // Precision and scale are dropped for numeric types. "BLOB(n,1)" becomes a memo; any other
        // BLOB becomes a binary field.
        if (word == u"AUTOINC" || word == u"COUNTER") {
            field.Type = paradox::AutoInc, field.Length = 4;
        } else if (word == u"CHAR" || word == u"VARCHAR" || word == u"ALPHA") {
            field.Type = paradox::Alpha, field.Length = first;
            // CHAR without a length gives 0 and is refused.
            if (first < 1 || first > 255) {
                sqlite3_finalize(info);
                Fail(QStringLiteral("The text column %1 must hold 1 to 255 characters").arg(column));
            }
        } else if (word == u"INTEGER" || word == u"INT" || word == u"LONG") {
            field.Type = paradox::Long, field.Length = 4;
        } else if (word == u"SMALLINT" || word == u"SHORT") {
            field.Type = paradox::Short, field.Length = 2;
        } else if (word == u"DATE") {
            field.Type = paradox::Date, field.Length = 4;
        } else if (word == u"DATETIME" || word == u"TIMESTAMP") {
            field.Type = paradox::Timestamp, field.Length = 8;
        } else if (word == u"TIME") {
            field.Type = paradox::Time, field.Length = 4;
        } else if (word == u"DECIMAL" || word == u"NUMERIC" || word == u"FLOAT" || word == u"DOUBLE" || word == u"NUMBER"
                   || word == u"REAL") {
            field.Type = paradox::Number, field.Length = 8;
        } else if (word == u"MONEY" || word == u"CURRENCY") {
            field.Type = paradox::Currency, field.Length = 8;
        } else if (word == u"BOOLEAN" || word == u"LOGICAL") {
            field.Type = paradox::Logical, field.Length = 1;
        } else if (word == u"MEMO" || word == u"TEXT" || (word == u"BLOB" && second == 1)) {
            field.Type = paradox::MemoBlob, field.Length = 240; // the longest part a record holds
        } else if (word == u"BLOB" || word == u"BINARY" || word == u"GRAPHIC") {
            field.Type = paradox::Blob, field.Length = 240;
        } else {
            sqlite3_finalize(info);
            Fail(QStringLiteral("The column type %1 of %2 cannot be made in a Paradox table").arg(declared, column));
        }
        header.Fields.push_back(field);
    }
    sqlite3_finalize(info);
    if (header.Fields.empty())
        Fail(QStringLiteral("The table %1 has no columns").arg(name));

    // The file name is the lower-cased name with ".db". The new table is not loaded here; it is
    // read when a statement first names it.
    const QString file = QDir(m_folder).filePath(name.toLower() + QStringLiteral(".db"));
    const QString temporary = file + QStringLiteral(".beacon-new");
    try {
        // The empty table goes to a temporary file that is renamed only after a successful write,
        // so a failure leaves no partial .db.
        paradox::WriteTable(temporary, name, header, {});
    } catch (const paradox::Error& e) {
        QFile::remove(temporary);
        Fail(e.message());
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(file).constData()) != 0) {
        QFile::remove(temporary);
        Fail(QStringLiteral("The table file %1 cannot be made").arg(file));
    }
}

void ParadoxDatabase::DropTable(const QString& name)
{
    CheckIdentifier(name);
    if (TableFile(name).isEmpty())
        Fail(QStringLiteral("The table %1 does not exist in %2").arg(name, m_folder));
    // The engine's copy is forgotten first, uncommitted changes included.
    if (m_tables.count(name.toLower()))
        Forget(name.toLower());
    static const QSet<QString> companions = {QStringLiteral("db"), QStringLiteral("mb"), QStringLiteral("val"),
                                             QStringLiteral("tv"), QStringLiteral("fam")};
    // Deletes every file with the table's base name and a companion or index suffix, stopping at
    // the first file that cannot be removed.
    for (const QFileInfo& info : QDir(m_folder).entryInfoList(QDir::Files)) {
        const QString suffix = info.suffix().toLower();
        if (info.completeBaseName().toLower() == name.toLower() && (companions.contains(suffix) || IsIndexFileSuffix(suffix))) {
            if (!QFile::remove(info.filePath()))
                Fail(QStringLiteral("The file %1 cannot be deleted").arg(info.filePath()));
        }
    }
}

} // namespace beacon
