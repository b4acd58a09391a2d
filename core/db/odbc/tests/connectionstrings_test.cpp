// The translation of the settings' connection strings into ODBC ones: the SQL Server and Access
// connection types are configured by this code alone, so their strings are checked as text.
#include "db/odbc/connectionstrings.h"

#include "base/errors.h"
#include "db/odbc/odbcconnection.h"
#include "odbctesting.h"
#include "qstringprint.h"

#include <QCoreApplication>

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

TEST(ConnectionStrings, QtOdbcDatabaseNameStartsWithTheDataSource)
{
    // QtSql puts "DSN=" in front of a string that names no driver or server.
    EXPECT_EQ(QtOdbcDatabaseName(QStringLiteral("DSN=firma;UID=jan;PWD={a;b}")), QStringLiteral("firma;UID=jan;PWD={a;b}"));
    EXPECT_EQ(QtOdbcDatabaseName(QStringLiteral("UID=jan;DSN=firma")), QStringLiteral("firma;UID=jan"));
    EXPECT_EQ(QtOdbcDatabaseName(QStringLiteral("DRIVER={SQLite3};Database=/a.db")), QStringLiteral("DRIVER={SQLite3};Database=/a.db"));
    EXPECT_THROW(QtOdbcDatabaseName(QStringLiteral("UID=jan")), AbortError);
    // The name goes bare behind the "DSN=" QtSql writes: the driver manager takes no braces off it.
    EXPECT_EQ(QtOdbcDatabaseName(OdbcConnectionString(QStringLiteral("'firma'"), QStringLiteral("jan"), QStringLiteral("'x'"))),
              QStringLiteral("'firma';UID=jan;PWD={'x'}"));
}

// Every login reaches the driver as it was given: the translated string, and the string QtSql
// makes of it, read back give the same user and password.
TEST(ConnectionStrings, LoginsReadBackAsTheyWereGiven)
{
    const char* const logins[] = {"'abc'", "\"abc\"", "'abc", "\"", "a;b", "{a}", " a ", "a=b", "č'ž", "a''b", ""};
    for (const char* database : {"firma", "DRIVER={SQLite3};Database=/data/a.db", "Provider=MSDASQL;Data Source=firma",
                                 "Provider=SQLOLEDB;Data Source=db"}) {
        for (const char* login : logins) {
            const QString text = QString::fromUtf8(login);
            SCOPED_TRACE(std::string(database) + " / " + login);
            const QString odbc = OdbcConnectionString(QString::fromUtf8(database), text, text);
            // QtSql puts "DSN=" in front of a name it is given without a driver.
            const QString qt = QtOdbcDatabaseName(odbc);
            for (const QString& form : {odbc, qt == odbc ? qt : QStringLiteral("DSN=") + qt}) {
                const ConnectionPairs pairs = ParseConnectionString(form);
                EXPECT_EQ(ConnectionValue(pairs, QStringLiteral("UID")), text) << form.toStdString();
                EXPECT_EQ(ConnectionValue(pairs, QStringLiteral("PWD")), text) << form.toStdString();
            }
        }
    }
}

// The server checks the password the driver was given: passwords that start with a quote log in on
// the private PostgreSQL server, through a driver string and through a data source, and the same
// password without its quotes is refused. (The PostgreSQL driver takes braces off a password only:
// a braced user name reaches the server with its braces.)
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
    };
    for (const auto& [user, password] : logins) {
        QString secret = password;
        admin.ExecuteText(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(user, secret.replace(u'\'', QStringLiteral("''"))));
    }
    for (const QString& database : {PostgresServerString(), QStringLiteral("beacon_pg")}) {
        for (const auto& [user, password] : logins) {
            SCOPED_TRACE((database + u' ' + user + u' ' + password).toStdString());
            OdbcConnection connection;
            EXPECT_NO_THROW(connection.Open(OdbcConnectionString(database, user, password)));
            OdbcConnection refused;
            QString unquoted = password;
            unquoted.remove(u'\'').remove(u'"');
            EXPECT_THROW(refused.Open(OdbcConnectionString(database, user, unquoted)), AbortError);
        }
    }
    for (const auto& [user, password] : logins)
        admin.ExecuteText(QStringLiteral("DROP ROLE %1").arg(user));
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
