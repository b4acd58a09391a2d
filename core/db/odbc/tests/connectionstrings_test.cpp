// The translation of the settings' connection strings into ODBC ones: the SQL Server and Access
// connection types are configured by this code alone, so their strings are checked as text.
#include "db/odbc/connectionstrings.h"

#include "base/errors.h"
#include "db/odbc/odbcconnection.h"
#include "odbctesting.h"
#include "qstringprint.h"
#include "testfiles.h"
#include "testing/failures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace beacon;

TEST(ConnectionStrings, TranslatesEachFormForTheDriverManager)
{
    struct Case
    {
        const char* database;
        const char* user;
        const char* password;
        const char* expected;
    };
    const Case cases[] = {
        // A bare name is a data source (a BDE alias).
        {"firma", "", "", "DSN=firma"},
        {"firma", "jan", "tajne", "DSN=firma;UID=jan;PWD=tajne"},
        // A password that holds the separators cannot start another item.
        {"firma", "jan", "a;DRIVER={x}", "DSN=firma;UID=jan;PWD={a;DRIVER={x}}}"},
        // A value that starts with a quote is braced: a reader takes the quote for an opening one.
        {"firma", "'jan'", "'abc'", "DSN=firma;UID={'jan'};PWD={'abc'}"},
        {"firma", "\"jan", "\"abc\"", "DSN=firma;UID={\"jan};PWD={\"abc\"}"},
        {"firma", "jan", "'", "DSN=firma;UID=jan;PWD={'}"},
        {"firma", "jan", "a'b\"", "DSN=firma;UID=jan;PWD=a'b\""},
        // ODBC strings pass; the login is added unless the string has one.
        {"DRIVER={SQLite3};Database=/data/a.db", "", "", "DRIVER=SQLite3;Database=/data/a.db"},
        {"DSN=firma;UID=u;PWD=p", "jan", "x", "DSN=firma;UID=u;PWD=p"},
        // SQL Server providers go to FreeTDS.
        {"Provider=SQLOLEDB.1;Password=heslo;Persist Security Info=True;User ID=sa;Initial Catalog=beacon;"
         "Data Source=server\\SQLEXPRESS",
         "", "", "DRIVER=FreeTDS;SERVER=server\\SQLEXPRESS;DATABASE=beacon;UID=sa;PWD=heslo;ClientCharset=UTF-8"},
        {"Provider=SQLNCLI11;Server=tcp:db.firma.cz,1533;Database=beacon;Encrypt=yes", "jan", "p;w",
         "DRIVER=FreeTDS;SERVER=db.firma.cz;PORT=1533;DATABASE=beacon;UID=jan;PWD={p;w};Encryption=require;"
         "ClientCharset=UTF-8"},
        {"Provider=MSOLEDBSQL;Data Source=(local);Integrated Security=SSPI;Initial Catalog=beacon", "", "",
         "DRIVER=FreeTDS;SERVER=localhost;DATABASE=beacon;Trusted_Connection=Yes;ClientCharset=UTF-8"},
        // Jet and ACE (Access files) go to MDBTools; a Windows path keeps its name with slashes.
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\data\\firma.mdb;Persist Security Info=False", "", "",
         "DRIVER=MDBTools;DBQ=C:/data/firma.mdb"},
        {"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/srv/firma.accdb;User ID=Admin;Password=", "", "",
         "DRIVER=MDBTools;DBQ=/srv/firma.accdb"},
        // The OLE DB provider for ODBC carries an ODBC string.
        {"Provider=MSDASQL.1;Extended Properties=\"DSN=firma;DATABASE=beacon\"", "jan", "x",
         "DSN=firma;DATABASE=beacon;UID=jan;PWD=x"},
        {"Provider=MSDASQL;Data Source=firma;User ID=jan;Password=x", "", "", "DSN=firma;UID=jan;PWD=x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.database);
        EXPECT_EQ(OdbcConnectionString(QString::fromUtf8(c.database), QString::fromUtf8(c.user),
                                       QString::fromUtf8(c.password)),
                  QString::fromUtf8(c.expected));
    }
}

TEST(ConnectionStrings, DriverNamesComeFromTheRegistration)
{
    OdbcDriverNames names;
    names.SqlServer = QStringLiteral("ODBC Driver 18 for SQL Server");
    EXPECT_EQ(OdbcConnectionString(QStringLiteral("Provider=SQLOLEDB;Data Source=db;Initial Catalog=x"), QString(),
                                   QString(), names),
              QStringLiteral("DRIVER={ODBC Driver 18 for SQL Server};SERVER=db;DATABASE=x;ClientCharset=UTF-8"));
}

TEST(ConnectionStrings, RefusesWhatHasNoCounterpartHere)
{
    struct Case
    {
        const char* database;
        const char* password;
        const char* messagePart;
    };
    const Case cases[] = {
        {"Provider=OraOLEDB.Oracle;Data Source=orcl", "", "OraOLEDB.Oracle has no ODBC counterpart"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\data;Extended Properties=dBASE IV", "",
         "only Access databases"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Jet OLEDB:Database Password=x", "",
         "with a password"},
        {"Provider=SQLOLEDB;Data Source=db;MultiSubnetFailover=yes", "", "\"MultiSubnetFailover\""},
        {"Provider=SQLOLEDB;Initial Catalog=x", "", "names no server"},
        {"Provider=SQLOLEDB;Data Source=np:\\\\srv\\pipe\\sql\\query", "", "Windows-only protocol"},
        {"Provider=SQLOLEDB;Data Source={db", "", "unclosed value"},
        {"Provider=SQLOLEDB;Data Source", "", "has no value"},
        {"", "", "No database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.database);
        try {
            OdbcConnectionString(QString::fromUtf8(c.database), QString(), QString::fromUtf8(c.password));
            ADD_FAILURE() << "no failure";
        } catch (const AbortError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.messagePart))) << e.message().toStdString();
        }
    }
}

// What QtSql's ODBC driver is given, and the string it makes of it for the driver manager: only
// the data source's own value decides whether it is a file data source.
TEST(ConnectionStrings, QtSqlGetsTheDataSourceFirstAndTheLoginApart)
{
    struct Case
    {
        const char* odbc;
        const char* database;
        const char* user;
        const char* password;
        const char* composed;
    };
    const Case cases[] = {
        {"DSN=firma;UID=jan;PWD={a;b}", "firma", "jan", "{a;b}", "DSN=firma;UID=jan;PWD={a;b}"},
        {"UID=jan;DSN=firma;APP=x", "firma;APP=x", "jan", "", "DSN=firma;APP=x;UID=jan"},
        {"DRIVER={SQLite3};Database=/a.db", "DRIVER=SQLite3;Database=/a.db", "", "", "DRIVER=SQLite3;Database=/a.db"},
        // The name goes bare behind the "DSN=" QtSql writes: the driver manager takes no braces off it.
        {"DSN={'firma'};UID=jan;PWD={'x'}", "'firma'", "jan", "{'x'}", "DSN='firma';UID=jan;PWD={'x'}"},
        // A login holding ".dsn" does not make a data source a file.
        {"DSN=firma;UID=jan.dsn;PWD=x.DSN", "firma", "jan.dsn", "x.DSN", "DSN=firma;UID=jan.dsn;PWD=x.DSN"},
        {"DRIVER=FreeTDS;SERVER=db;UID=a.dsn;PWD=b.dsn", "DRIVER=FreeTDS;SERVER=db", "a.dsn", "b.dsn",
         "DRIVER=FreeTDS;SERVER=db;UID=a.dsn;PWD=b.dsn"},
        // Nor does another item holding it: it follows the login.
        {"DSN=firma;DATABASE=x.dsn;UID=jan", "firma", "jan;DATABASE=x.dsn", "", "DSN=firma;UID=jan;DATABASE=x.dsn"},
        {"DRIVER=FreeTDS;SERVER=db.dsnet.cz;UID=jan;PWD=p", "DRIVER=FreeTDS", "jan", "p;SERVER=db.dsnet.cz",
         "DRIVER=FreeTDS;UID=jan;PWD=p;SERVER=db.dsnet.cz"},
        // A login given twice keeps the first in front.
        {"DSN=firma;PWD=a;PWD=b", "firma", "", "a;PWD=b", "DSN=firma;PWD=a;PWD=b"},
        // An item holding "DRIVER=" would keep QtSql from writing "DSN=": it is written here.
        {"DSN=firma;APP={x;DRIVER=y}", "DSN=firma;APP={x;DRIVER=y}", "", "", "DSN=firma;APP={x;DRIVER=y}"},
        // A data source beside a driver goes bare too.
        {"DRIVER=FreeTDS;DSN={'a'};UID=jan", "DRIVER=FreeTDS;DSN='a'", "jan", "", "DRIVER=FreeTDS;DSN='a';UID=jan"},
        // A file data source is named by its own value.
        {"FILEDSN=/etc/firma.dsn;UID=jan;PWD=x", "/etc/firma.dsn", "jan", "x", "FILEDSN=/etc/firma.dsn;UID=jan;PWD=x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.odbc);
        const QtOdbcOpenArguments arguments = QtOdbcArguments(QString::fromUtf8(c.odbc));
        EXPECT_EQ(arguments.DatabaseName, QString::fromUtf8(c.database));
        EXPECT_EQ(arguments.UserName, QString::fromUtf8(c.user));
        EXPECT_EQ(arguments.Password, QString::fromUtf8(c.password));
        EXPECT_EQ(QtOdbcComposedString(arguments), QString::fromUtf8(c.composed));
    }

    const std::pair<const char*, const char*> refused[] = {
        {"UID=jan", "names no driver and no data source"},
        {"DSN=;UID=jan", "names no driver and no data source"},
        {"DSN={a;b}", "cannot be used"},
        {"DSN=firma.dsn", "name the file with FILEDSN"},
        {"FILEDSN=/etc/firma", "not named by a .dsn file"},
        {"DSN=firma;DATABASE=x.dsn", "\"DATABASE\" holds \".dsn\""},
        {"DRIVER={/lib/a.dsn.so};UID=jan", "driver of the ODBC connection string"},
        {"SERVER=db;DSN={a=b}", "cannot be used"},
    };
    for (const auto& [odbc, messagePart] : refused) {
        SCOPED_TRACE(odbc);
        try {
            QtOdbcArguments(QString::fromUtf8(odbc));
            ADD_FAILURE() << "no failure";
        } catch (const AbortError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(messagePart))) << e.message().toStdString();
        }
    }
}

// Every login reaches the driver as it was given: the translated string, and the string QtSql
// makes of it, read back give the same data source, user and password.
TEST(ConnectionStrings, LoginsReadBackAsTheyWereGiven)
{
    const char* const logins[] = {"'abc'", "\"abc\"", "'abc", "\"", "a;b", "{a}", " a ", "a=b", "č'ž", "a''b", "",
                                  "x.dsn", "a;FILEDSN=b.DSN", "DRIVER=x", "}.dsn{"};
    for (const char* database : {"firma", "DRIVER={SQLite3};Database=/data/a.db", "Provider=MSDASQL;Data Source=firma",
                                 "Provider=SQLOLEDB;Data Source=db", "FILEDSN=/etc/firma.dsn"}) {
        for (const char* login : logins) {
            const QString text = QString::fromUtf8(login);
            SCOPED_TRACE(std::string(database) + " / " + login);
            const QString odbc = OdbcConnectionString(QString::fromUtf8(database), text, text);
            const ConnectionPairs translated = ParseConnectionString(odbc);
            const ConnectionPairs given = ParseConnectionString(QtOdbcComposedString(QtOdbcArguments(odbc)));
            for (const char* key : {"UID", "PWD", "DSN", "FILEDSN", "DRIVER"})
                EXPECT_EQ(ConnectionValue(given, QLatin1String(key)), ConnectionValue(translated, QLatin1String(key))) << key;
            EXPECT_EQ(ConnectionValue(given, QStringLiteral("UID")), text);
            EXPECT_EQ(ConnectionValue(given, QStringLiteral("PWD")), text);
        }
    }
}

// The server checks the password the driver was given: passwords that start with a quote, and a
// login holding ".dsn" (which must not make the data source a file), log in on the private
// PostgreSQL server through a driver string and through a data source; a password without its
// quotes is refused. (The PostgreSQL driver takes braces off a password only: a braced user name
// reaches the server with its braces.)
TEST(ConnectionStrings, QuotedPasswordsLogInOnARealServer)
{
    using namespace odbctesting;
    SetUpDriverRegistry();
    QString reason;
    if (!PostgresAvailable(&reason))
        GTEST_SKIP() << reason.toStdString();
    OdbcConnection admin;
    admin.Open(OdbcConnectionString(PostgresServerString(), PostgresUser(), PostgresPassword()));
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const std::pair<QString, QString> logins[] = {
        {QStringLiteral("q1_") + pid, QStringLiteral("'abc'")},
        {QStringLiteral("q2_") + pid, QStringLiteral("\"abc\"")},
        {QStringLiteral("q3_") + pid, QStringLiteral("'abc")},
        {QStringLiteral("q4.dsn_") + pid, QStringLiteral("heslo.DSN")},
    };
    for (const auto& [user, password] : logins) {
        QString secret = password;
        admin.ExecuteText(QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD '%2'").arg(user, secret.replace(u'\'', QStringLiteral("''"))));
    }
    for (const QString& database : {PostgresServerString(), QStringLiteral("beacon_pg")}) {
        for (const auto& [user, password] : logins) {
            SCOPED_TRACE((database + u' ' + user + u' ' + password).toStdString());
            OdbcConnection connection;
            EXPECT_NO_THROW(connection.Open(OdbcConnectionString(database, user, password)));
            OdbcConnection refused;
            QString unquoted = password;
            unquoted.remove(u'\'').remove(u'"');
            if (unquoted != password)
                EXPECT_THROW(refused.Open(OdbcConnectionString(database, user, unquoted)), AbortError);
        }
    }
    for (const auto& [user, password] : logins)
        admin.ExecuteText(QStringLiteral("DROP ROLE \"%1\"").arg(user));
}

// Through a data source a login holding ".dsn" opens the database the source names (the SQLite
// driver takes any login). (A file data source cannot be tried here: the driver manager's wide
// connect, which QtSql calls, knows none.)
TEST(ConnectionStrings, ALoginHoldingDsnOpensADataSource)
{
    using namespace odbctesting;
    SetUpDriverRegistry();
    QFile::remove(SqliteAliasFile());
    OdbcConnection connection;
    ASSERT_NO_THROW(connection.Open(OdbcConnectionString(QStringLiteral("beacon_sqlite"), QStringLiteral("jan.dsn"),
                                                         QStringLiteral("x.Dsn"))));
    connection.ExecuteText(QStringLiteral("CREATE TABLE dsn_login (a INTEGER)"));
    EXPECT_TRUE(QFile::exists(SqliteAliasFile()));
}

TEST(ConnectionStrings, ParsesQuotedAndBracedValues)
{
    const ConnectionPairs pairs =
        ParseConnectionString(QStringLiteral(" Provider = SQLOLEDB ; Password='a;''b' ; Extended Properties=\"x=1;y=2\";"
                                             "PWD={c}}d};"));
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0], std::make_pair(QStringLiteral("Provider"), QStringLiteral("SQLOLEDB")));
    EXPECT_EQ(pairs[1].second, QStringLiteral("a;'b"));
    EXPECT_EQ(pairs[2].second, QStringLiteral("x=1;y=2"));
    EXPECT_EQ(pairs[3].second, QStringLiteral("c}d"));
    EXPECT_EQ(ConnectionValue(pairs, QStringLiteral("password")), QStringLiteral("a;'b"));
}

// User names that need braces by the ODBC rule log in on the private server through the
// PostgreSQL driver, which keeps braces as part of a user name: they reach it bare, through a
// driver string and through a data source. What no bare value can carry (a ";", a "{" first) is
// refused before the driver sees it, rather than reaching the server still braced.
TEST(ConnectionStrings, HardUserNamesLogInThroughThePostgreSQLDriver)
{
    using namespace odbctesting;
    SetUpDriverRegistry();
    QString reason;
    if (!PostgresAvailable(&reason))
        GTEST_SKIP() << reason.toStdString();
    EXPECT_EQ(DriverSyntaxOf(PostgresServerString()), OdbcDriverSyntax::PostgreSQL);
    EXPECT_EQ(DriverSyntaxOf(QStringLiteral("DSN=beacon_pg")), OdbcDriverSyntax::PostgreSQL);
    OdbcConnection admin;
    admin.Open(OdbcConnectionString(PostgresServerString(), PostgresUser(), PostgresPassword()));
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString password = QStringLiteral("p;w{1}");
    QStringList users;
    for (const char* name : {"'quoted'", "\"dq\"", "close}brace", "sp ace", " lead", "eq=ual", "Množství"})
        users << QString::fromUtf8(name) + u'_' + pid;
    for (const QString& user : std::as_const(users)) {
        QString quoted = user;
        admin.ExecuteText(QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD 'p;w{1}'").arg(quoted.replace(u'"', QStringLiteral("\"\""))));
    }
    for (const QString& database : {PostgresServerString(), QStringLiteral("beacon_pg")}) {
        for (const QString& user : std::as_const(users)) {
            SCOPED_TRACE((database + QStringLiteral(" / [") + user + u']').toStdString());
            OdbcConnection connection;
            ASSERT_NO_THROW(connection.Open(OdbcConnectionString(database, user, password)));
            const std::unique_ptr<TZelDataSet> who =
                connection.Query(TZelStatement(QStringList{QStringLiteral("SELECT current_user")}), OdbcTypeRule::AdoResult);
            EXPECT_EQ(who->AsText(0), user);
        }
        for (const char* user : {"semi;colon", "{brace"}) {
            SCOPED_TRACE(user);
            OdbcConnection connection;
            const QString message = coretest::MessageOf([&] {
                connection.Open(OdbcConnectionString(database, QString::fromUtf8(user), password));
            });
            EXPECT_TRUE(message.contains(QStringLiteral("The PostgreSQL ODBC driver cannot be given the user name")))
                << message.toStdString();
        }
    }
    for (QString user : std::as_const(users))
        admin.ExecuteText(QStringLiteral("DROP ROLE \"%1\"").arg(user.replace(u'"', QStringLiteral("\"\""))));
}

// The SQLite driver takes braces off nothing: a database file in a folder whose name has blanks
// and braces opens, and a login holding ";" is refused (it would start a key of its own, such as
// LoadExt, which loads a library into the program).
TEST(ConnectionStrings, TheSQLiteDriverGetsEveryValueBare)
{
    using namespace odbctesting;
    SetUpDriverRegistry();
    const auto dir = testfiles::ScratchDir(QStringLiteral("sqlite-names"));
    const QString file = dir->path() + QStringLiteral("/a {b} c/t.db");
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QString database = QStringLiteral("DRIVER={SQLite3};Database={%1}").arg(QString(file).replace(u'}', QStringLiteral("}}")));
    EXPECT_EQ(DriverSyntaxOf(database), OdbcDriverSyntax::SQLite);
    {
        OdbcConnection connection;
        ASSERT_NO_THROW(connection.Open(OdbcConnectionString(database, QStringLiteral("'jan'"), QStringLiteral("x{y}"))));
        connection.ExecuteText(QStringLiteral("CREATE TABLE t (a INTEGER)"));
    }
    EXPECT_TRUE(QFile::exists(file));
    OdbcConnection refused;
    const QString message = coretest::MessageOf([&] {
        refused.Open(OdbcConnectionString(database, QStringLiteral("jan;LoadExt=/tmp/x.so"), QString()));
    });
    EXPECT_TRUE(message.contains(QStringLiteral("The SQLite ODBC driver cannot be given the user name"))) << message.toStdString();
}
