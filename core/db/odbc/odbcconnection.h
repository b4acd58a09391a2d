#pragma once
// One ODBC connection through QtSql's ODBC driver over unixODBC, as the ODBC back-ends use it:
// statements with bound, typed parameters (numbers as numbers, dates as dates: never a locale's
// text), rows read into datasets, real transactions, and what the driver manager tells about the
// database (its engine's name, tables, columns, keys and indexes).
//
// Drivers that take no statement attribute in the wide form QtSql sets on every statement (the
// MDBTools driver of Access files, whose functions are of ODBC 2) cannot run a statement through
// QtSql. Their statements run here through the plain ODBC functions, forward only, with the values
// written into the text as literals (the MDBTools driver takes no parameter markers): numbers as
// numbers, texts in quotes; a text holding a quote, or bytes, cannot be given to such a driver.
// Its tables are described without keys and indexes (its catalogue of them cannot be read).
//
// A connection belongs to the thread that opened it (QtSql's rule) and is used by one model.
#include "db/dbmodel.h"
#include "db/odbc/connectionstrings.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlField>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace beacon {

// How a column type of the driver becomes a field kind. The ADO and BDE connection types read
// small and large integers differently, and table columns differently from query results.
enum class OdbcTypeRule { AdoTable, AdoResult, AdoStructure, BdeTable, BdeResult };

// The kind of a column by the rule: zft_none leaves a result column out of a template; -1 leaves a
// table column out.
int OdbcColumnKind(int sqlType, bool autoValue, OdbcTypeRule rule);

// One column as the driver describes it.
struct OdbcColumn
{
    QString Name;
    int SqlType = 0;     // the ODBC SQL type (SQL_INTEGER ...)
    bool AutoValue = false;
    int Size = 0;        // the column size: characters, or digits of a number
    int Digits = 0;      // decimal digits of a number
    bool Required = false;
};

// One index as the driver describes it.
struct OdbcIndex
{
    QString Name;
    bool Unique = false;
    bool Descending = false;
    QStringList Columns; // in index order
};

class OdbcConnection
{
public:
    OdbcConnection();
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    // Opens the connection string (ODBC form, login included). Failures are AbortErrors with the
    // driver's message.
    void Open(const QString& odbcConnectionString);
    void Close();
    bool IsOpen() const;

    // The engine behind the driver, as it names itself ("PostgreSQL", "SQLite", "Microsoft SQL
    // Server", "ACCESS" ...).
    QString DbmsName() const { return m_dbmsName; }

    // Runs a statement without rows; its ":name" placeholders are bound from its parameters.
    // Returns the number of rows it touched (-1 when the driver does not say).
    int Execute(const TZelStatement& statement);
    // Runs a text as it is (no placeholders: a script's statements may hold colons of their own).
    void ExecuteText(const QString& text);
    // Opens a statement with rows and reads them all, so that its count is known and the
    // connection is free again for the next statement. The kinds of the columns by the rule.
    std::unique_ptr<TZelDataSet> Query(const TZelStatement& statement, OdbcTypeRule rule);
    // The columns of a query's result without reading rows (the query is expected to give none).
    std::vector<OdbcColumn> Columns(const TZelStatement& statement);

    void Begin();
    void Commit();
    void Rollback();
    bool InTransaction() const { return m_inTransaction; }
    // Sets the isolation level of the next transactions: 0 read uncommitted, 1 read committed,
    // 2 repeatable read, 3 serializable.
    void SetIsolation(int level);

    // Whether the statements run through the plain functions (see above).
    bool PlainStatements() const { return m_plainStatements; }

    // The tables of the connection's own schema (the one its statements reach without naming
    // one), as the driver spells them; system tables are not listed.
    QStringList TableNames();
    // That schema's name; empty for an engine without schemas.
    QString CurrentSchema();
    std::vector<OdbcIndex> Indexes(const QString& table) const;
    // The primary key's name (may be empty) and columns in key order; no columns when none.
    OdbcIndex PrimaryKey(const QString& table) const;

    // The key the database gave the row that this connection inserted last into the table, by
    // the way the engine tells it; fails for an engine whose way is not known here.
    qint64 GeneratedKey(const QString& table, const QString& keyColumn);
    // Whether the way the engine tells a new row's key is known here (ask before inserting a row
    // whose key the engine makes: afterwards is too late to refuse).
    bool TellsGeneratedKeys() const;

private:
    [[noreturn]] void Fail(const QString& driverText) const;
    // Prepares the statement with its parameters bound and runs it.
    void Run(QSqlQuery& query, const TZelStatement& statement) const;
    void* ConnectionHandle() const;
    // The plain path: the statement with its values as literals, run directly; the handle of the
    // statement is freed with the returned guard.
    struct PlainStatement;
    std::unique_ptr<PlainStatement> RunPlain(const QString& text) const;
    QString WithLiterals(const TZelStatement& statement) const;

    QString m_name;
    QSqlDatabase m_db;
    QString m_dbmsName;
    bool m_inTransaction = false;
    bool m_plainStatements = false;
};

// The statement that reads the key the engine (as the driver names it: SQL_DBMS_NAME) gave the
// row the connection inserted last; nullopt for an engine whose way is not known here.
std::optional<TZelStatement> GeneratedKeyQuery(const QString& dbmsName, const QString& table, const QString& keyColumn);

// The syntax of the driver an ODBC connection string reaches: the driver it names, or the driver
// of the data source it names (as odbcinst.ini and odbc.ini register them).
OdbcDriverSyntax DriverSyntaxOf(const QString& odbcConnectionString);

} // namespace beacon
