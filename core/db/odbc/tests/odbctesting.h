#pragma once
// Real engines for the ODBC tests. The drivers are registered in a private odbcinst.ini (the
// driver manager reads it through ODBCSYSINI), never in the machine's: the SQLite driver, which
// needs no server, and the PostgreSQL driver for the private server that
// scripts/services.d/postgresql.sh starts. Each test process gets its own registry folder, its
// own SQLite files and its own PostgreSQL schemas, so tests run side by side.
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace beacon::odbctesting {

// Writes the private registry once per process and points the driver manager at it. Call before
// the first connection. Data sources: "beacon_sqlite" (the file SqliteAliasFile()) and, when the
// PostgreSQL service runs, "beacon_pg" (the schema PostgresAliasSchema()).
void SetUpDriverRegistry();
QString SqliteAliasFile();
QString PostgresAliasSchema();

// Whether the private PostgreSQL server runs (its variables are set); the reason when not.
bool PostgresAvailable(QString* reason = nullptr);
QString PostgresUser();
QString PostgresPassword();

// A fresh SQLite database file.
class SqliteDatabase
{
public:
    SqliteDatabase();
    QString FileName() const { return m_file; }
    // "DRIVER={SQLite3};Database=<file>".
    QString ConnectionString() const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
};

// A fresh schema on the private PostgreSQL server, dropped with the object; connections made with
// ConnectionString() work in it. The login is PostgresUser()/PostgresPassword().
class PostgresSchema
{
public:
    explicit PostgresSchema(const QString& name = QString());
    ~PostgresSchema();
    QString Name() const { return m_name; }
    QString ConnectionString() const;

private:
    QString m_name;
};

// The ODBC connection string of the private server (no schema chosen).
QString PostgresServerString();

} // namespace beacon::odbctesting
