#pragma once
// Connection strings of the ODBC back-ends. Settings and connection files name their databases
// the way the Windows data-access layers did: OLE DB strings ("Provider=SQLOLEDB;Data Source=...;
// Initial Catalog=..."), ODBC strings ("DSN=..." or "DRIVER={...};..."), or a bare data source
// name (a BDE alias). Here every database is reached through unixODBC, so each form is translated
// in this one place into the ODBC connection string the driver manager takes: SQL Server
// providers to the FreeTDS driver, Jet/ACE (Access) to the MDBTools driver, the OLE DB provider
// for ODBC to its own ODBC string. A provider or a key that has no counterpart here fails with a
// message that names it, rather than being dropped and connecting to something else.
//
// The login of the model (User, Password) is added as UID and PWD, braced so that no character
// of a password can end the value and start another key.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace beacon {

// The ODBC drivers the translated strings name, as they are registered with the driver manager
// (odbcinst.ini). The defaults are the names the Debian driver packages register.
struct OdbcDriverNames
{
    QString SqlServer = QStringLiteral("FreeTDS");
    QString Access = QStringLiteral("MDBTools");
};

// A connection string as ordered key-value pairs. Keys keep their case; values are unquoted
// ("{a;b}" reads as a;b, "'x'" as x).
using ConnectionPairs = std::vector<std::pair<QString, QString>>;

// Splits "k1=v1;k2={v;2};..." into pairs. Empty pieces are skipped; a piece without "=" fails.
ConnectionPairs ParseConnectionString(const QString& text);
// The value of a key (ASCII case-insensitive), or an empty text.
QString ConnectionValue(const ConnectionPairs& pairs, const QString& key);
// One ODBC "KEY=value" item; the value is braced (with "}" doubled) when it holds a character that
// would end or open it, or starts with a quote.
QString OdbcItem(const QString& key, const QString& value);

// The ODBC connection string of a database string of the settings, with the login added. A text
// without "=" is a data source name. Fails (AbortError) for a provider or key without an ODBC
// counterpart here.
QString OdbcConnectionString(const QString& database, const QString& user, const QString& password,
                             const OdbcDriverNames& drivers = OdbcDriverNames());

// How a driver reads the values of its connection string. The ODBC rule puts a value that holds
// ";" or starts with "{" in braces, which the driver takes off; the PostgreSQL driver takes them
// off its password and settings only and keeps them as part of every other value (a braced user
// name reaches the server with its braces); the SQLite and MDBTools drivers take them off nothing.
// Where a driver keeps the braces the value is written bare, so it reaches the driver exactly; a
// bare value cannot hold ";" nor start with "{", so such a value cannot be given to that driver.
enum class OdbcDriverSyntax { Standard, PostgreSQL, SQLite, MDBTools };
// The syntax of a driver library (a path or a file name, as odbcinst.ini registers it): psqlodbc,
// the SQLite drivers and MDBTools by their library names; any other driver reads the ODBC rule.
OdbcDriverSyntax DriverSyntaxOfLibrary(const QString& library);
// Whether the driver takes braces off the value of the key.
bool TakesBracesOff(OdbcDriverSyntax syntax, const QString& key);
// The name a message gives the driver of a syntax.
QString DriverSyntaxName(OdbcDriverSyntax syntax);

// What QtSql's ODBC driver is given to open an ODBC connection string. The driver looks at the
// database name alone: it puts "FILEDSN=" in front of a name holding ".dsn" anywhere, passes one
// holding "DRIVER=" or "SERVER=" as it stands and puts "DSN=" in front of any other; then it adds
// ";UID=" and the user name, ";PWD=" and the password, as they stand. So the database name holds
// the data source (or the driver) and the items that cannot change that choice; the login and any
// item holding ".dsn" travel in the user and password fields, already written as ODBC values.
// Whether the connection is a file data source thus depends on the data source's value alone, not
// on a password or a user name that holds ".dsn". Fails (AbortError) for a string that names no
// driver and no data source, or one that the driver cannot be given unchanged: each value is
// written in the form the driver of the syntax takes back exactly (see OdbcDriverSyntax).
struct QtOdbcOpenArguments
{
    QString DatabaseName;
    QString UserName;
    QString Password;
};
QtOdbcOpenArguments QtOdbcArguments(const QString& odbcConnectionString,
                                    OdbcDriverSyntax syntax = OdbcDriverSyntax::Standard);

// The connection string QtSql's ODBC driver hands to the driver manager for those arguments (the
// rule above), so that tests can read back what the driver gets.
QString QtOdbcComposedString(const QtOdbcOpenArguments& arguments);

} // namespace beacon
