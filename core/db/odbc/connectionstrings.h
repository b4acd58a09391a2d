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

// The database name to hand to QtSql's ODBC driver for an ODBC connection string: the driver puts
// "DSN=" (or "FILEDSN=") in front of any text that names no DRIVER or SERVER, so such a string
// starts with the data source's name.
QString QtOdbcDatabaseName(const QString& odbcConnectionString);

} // namespace beacon
