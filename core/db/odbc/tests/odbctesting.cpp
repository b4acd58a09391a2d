/*
 * Builds a private ODBC driver and data-source registry for one test process and hands out
 * connection strings and disposable databases on it. SetUpDriverRegistry writes odbcinst.ini and
 * odbc.ini into a scratch folder and points the driver manager at them through ODBCSYSINI and
 * ODBCINI; it must run before the first connection, and SqliteAliasFile, SqliteDatabase and
 * PostgresSchema call it themselves. PostgreSQL is used only when its five environment variables
 * are set and its driver library is found. Names of schemas and scratch folders carry the process
 * id, so processes running side by side do not collide.
 */
#include "odbctesting.h"

#include "db/odbc/odbcconnection.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <gtest/gtest.h>

namespace beacon::odbctesting {

namespace {

// The driver libraries as the Debian packages install them.
QString DriverLibrary(const QString& fileName)
{
    for (const QString& folder : QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = QStringLiteral("/usr/lib/%1/odbc/%2").arg(folder, fileName);
        if (QFile::exists(path))
            return path;
    }
    return QString();
}

// Process-wide setup state: a non-null dir marks the registry as written and keeps its folder
// alive for the whole run.
struct Registry
{
    std::unique_ptr<QTemporaryDir> dir;
    QString sqliteAlias;
};

Registry& TheRegistry()
{
    // A function-local static, so it is built on first use and lives to the end of the process.
    static Registry registry;
    return registry;
}

void WriteText(const QString& fileName, const QString& text)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
        throw std::runtime_error("cannot write " + fileName.toStdString());
}

// Shared by every unnamed PostgresSchema in the process, so their generated names differ.
int g_schemaCounter = 0;

} // namespace

void SetUpDriverRegistry()
{
    // The mutex makes concurrent first calls write the files once; later calls return at the dir
    // check.
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    Registry& registry = TheRegistry();
    if (registry.dir)
        return;
    registry.dir = testfiles::ScratchDir(QStringLiteral("odbc"));
    const QString folder = registry.dir->path();
    const QString sqlite = DriverLibrary(QStringLiteral("libsqlite3odbc.so"));
    const QString postgres = DriverLibrary(QStringLiteral("psqlodbcw.so"));
    // Only the SQLite driver is required; the PostgreSQL and MDBTools sections are added only when
    // their libraries are found.
    if (sqlite.isEmpty())
        throw std::runtime_error("the SQLite ODBC driver is not installed (package libsqliteodbc)");
    // The drivers stay loaded to the end of the process, so the sanitizer run can name the few
    // bytes they never free (scripts/lsan.supp) instead of reporting an unloaded module.
    QString drivers = QStringLiteral("[SQLite3]\nDriver=%1\nDontDLClose=1\n\n").arg(sqlite);
    if (!postgres.isEmpty())
        drivers += QStringLiteral("[PostgreSQL Unicode]\nDriver=%1\nDontDLClose=1\n\n").arg(postgres);
    // Access files (package odbc-mdbtools).
    const QString access = DriverLibrary(QStringLiteral("libmdbodbc.so"));
    if (!access.isEmpty())
        drivers += QStringLiteral("[MDBTools]\nDriver=%1\nDontDLClose=1\n\n").arg(access);
    WriteText(folder + QStringLiteral("/odbcinst.ini"), drivers);

    registry.sqliteAlias = folder + QStringLiteral("/alias.db");
    QString sources = QStringLiteral("[beacon_sqlite]\nDriver=SQLite3\nDatabase=%1\n\n").arg(registry.sqliteAlias);
    // "beacon_pg" is registered only when the server variables and the driver are both present; on
    // connect it sets search_path to the alias schema, which is not created here.
    if (PostgresAvailable() && !postgres.isEmpty()) {
        sources += QStringLiteral("[beacon_pg]\nDriver=PostgreSQL Unicode\nServername=%1\nPort=%2\nDatabase=%3\n"
                                  "BoolsAsChar=0\nConnSettings=SET search_path TO %4\n\n")
                       .arg(qEnvironmentVariable("BEACON_PG_HOST"), qEnvironmentVariable("BEACON_PG_PORT"),
                            qEnvironmentVariable("BEACON_PG_DATABASE"), PostgresAliasSchema());
    }
    WriteText(folder + QStringLiteral("/odbc.ini"), sources);
    // Changes this process's environment, so every later connection, from any test, goes through
    // this registry.
    qputenv("ODBCSYSINI", QFile::encodeName(folder));
    qputenv("ODBCINI", QFile::encodeName(folder + QStringLiteral("/odbc.ini")));
}

QString SqliteAliasFile()
{
    SetUpDriverRegistry();
    return TheRegistry().sqliteAlias;
}

QString PostgresAliasSchema()
{
    // Depends only on the process id, so every call in one process names the same schema.
    return QStringLiteral("beacon_%1_alias").arg(QCoreApplication::applicationPid());
}

bool PostgresAvailable(QString* reason)
{
    // Stops at the first empty variable and names it in the reason; the driver library is checked
    // only after all five are set.
    for (const char* name : {"BEACON_PG_HOST", "BEACON_PG_PORT", "BEACON_PG_USER", "BEACON_PG_PASSWORD", "BEACON_PG_DATABASE"}) {
        if (qEnvironmentVariableIsEmpty(name)) {
            if (reason)
                *reason = QStringLiteral("%1 is not set: the PostgreSQL test server is not running "
                                         "(bash scripts/services.sh start build)").arg(QLatin1String(name));
            return false;
        }
    }
    if (DriverLibrary(QStringLiteral("psqlodbcw.so")).isEmpty()) {
        if (reason)
            *reason = QStringLiteral("the PostgreSQL ODBC driver is not installed (package odbc-postgresql)");
        return false;
    }
    return true;
}

QString PostgresUser()
{
    return qEnvironmentVariable("BEACON_PG_USER");
}

QString PostgresPassword()
{
    return qEnvironmentVariable("BEACON_PG_PASSWORD");
}

SqliteDatabase::SqliteDatabase()
{
    SetUpDriverRegistry();
    // Each object gets its own scratch folder; only the file's path is chosen here and nothing is
    // written.
    m_dir = testfiles::ScratchDir(QStringLiteral("sqlite"));
    m_file = m_dir->path() + QStringLiteral("/test.db");
}

QString SqliteDatabase::ConnectionString() const
{
    return QStringLiteral("DRIVER={SQLite3};Database=%1").arg(m_file);
}

QString PostgresServerString()
{
    // Carries no login; callers add UID and PWD, as RunAsAdmin does.
    return QStringLiteral("DRIVER={PostgreSQL Unicode};Servername=%1;Port=%2;Database=%3;BoolsAsChar=0")
        .arg(qEnvironmentVariable("BEACON_PG_HOST"), qEnvironmentVariable("BEACON_PG_PORT"),
             qEnvironmentVariable("BEACON_PG_DATABASE"));
}

namespace {

void RunAsAdmin(const QString& sql)
{
    OdbcConnection admin;
    // The password is braced so that a ";" in it stays part of the value.
    admin.Open(PostgresServerString() + QStringLiteral(";UID=%1;PWD={%2}").arg(PostgresUser(), PostgresPassword()));
    admin.ExecuteText(sql);
}

} // namespace

PostgresSchema::PostgresSchema(const QString& name)
    : m_name(name.isEmpty() ? QStringLiteral("beacon_%1_%2").arg(QCoreApplication::applicationPid()).arg(++g_schemaCounter)
                            : name)
{
    SetUpDriverRegistry();
    RunAsAdmin(QStringLiteral("CREATE SCHEMA %1").arg(m_name));
}

PostgresSchema::~PostgresSchema()
{
    try {
        // CASCADE also drops the tables tests created in the schema; any failure is swallowed so
        // the destructor never throws.
        RunAsAdmin(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(m_name));
    } catch (const std::exception&) {
        // The server's cluster is thrown away with the run; a schema left here harms nothing.
    }
}

QString PostgresSchema::ConnectionString() const
{
    // The braced ConnSettings value is SQL the driver runs on connecting, which makes this
    // object's schema the default one.
    return PostgresServerString() + QStringLiteral(";ConnSettings={SET search_path TO %1}").arg(m_name);
}

} // namespace beacon::odbctesting
