// The translation of the settings' connection strings into ODBC ones: the SQL Server and Access
// connection types are configured by this code alone, so their strings are checked as text.
#include "db/odbc/connectionstrings.h"

#include "base/errors.h"
#include "qstringprint.h"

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
