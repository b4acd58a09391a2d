// Fuzz target: the connection strings of the settings (OLE DB, ODBC, a bare data source name) and
// their translation into the ODBC string the driver manager gets. The input is UTF-8 lines: the
// database string, then a user and a password. Properties:
// - what the reader accepts, written item by item, reads back as the same pairs;
// - the login added to a data source reads back as given, from the translated string and from the
//   string QtSql makes of it (a password that reads back otherwise logs in as someone else, and
//   one holding ".dsn" must not make the data source a file);
// - every translated string reads back, and QtSql's form of it gives the driver the same login,
//   data source, file data source and driver;
// - for a driver that keeps braces (PostgreSQL: on the user name; SQLite, MDBTools: on every
//   value) the login goes bare and is exactly what was given, or is refused.
// Refusals (AbortError) are answers; anything else that escapes is a finding.
#include "base/errors.h"
#include "db/odbc/connectionstrings.h"
#include "fuzzfiles.h"

namespace {

using namespace beacon;

ConnectionPairs trimmedKeys(ConnectionPairs pairs)
{
    for (auto& [key, value] : pairs)
        key = key.trimmed();
    return pairs;
}

// The text QtSql hands to the driver manager for a connection string.
QString asQtSqlGivesIt(const QString& odbc)
{
    return QtOdbcComposedString(QtOdbcArguments(odbc));
}

// The values of the string QtSql makes as the driver manager reads them: a data source's name
// stands bare, up to the next ";" (the driver manager takes neither quotes nor braces off it); a
// value in braces ends at its unpaired "}"; any other value at the next ";".
ConnectionPairs givenPairs(const QString& given)
{
    ConnectionPairs pairs;
    qsizetype i = 0;
    while (i < given.size()) {
        const qsizetype eq = given.indexOf(u'=', i);
        if (eq < 0)
            break;
        const QString key = given.mid(i, eq - i).trimmed();
        const bool source = key.compare(QLatin1String("DSN"), Qt::CaseInsensitive) == 0
                         || key.compare(QLatin1String("FILEDSN"), Qt::CaseInsensitive) == 0;
        qsizetype j = eq + 1;
        QString value;
        if (!source && j < given.size() && given[j] == u'{') {
            for (++j; j < given.size(); ++j) {
                if (given[j] == u'}') {
                    if (j + 1 < given.size() && given[j + 1] == u'}') {
                        value += u'}';
                        ++j;
                        continue;
                    }
                    break;
                }
                value += given[j];
            }
            j = given.indexOf(u';', j);
        } else {
            const qsizetype end = given.indexOf(u';', j);
            value = given.mid(j, end < 0 ? -1 : end - j);
            if (!source)
                value = value.trimmed();
            j = end;
        }
        pairs.emplace_back(key, value);
        if (j < 0)
            break;
        i = j + 1;
    }
    return pairs;
}

// What such a driver reads from a value written bare: up to the next ";", braces and all.
void checkBareLogin(const QString& user, const QString& password)
{
    const QString odbc = OdbcConnectionString(QStringLiteral("firma"), user, password);
    for (const OdbcDriverSyntax syntax : {OdbcDriverSyntax::PostgreSQL, OdbcDriverSyntax::SQLite, OdbcDriverSyntax::MDBTools}) {
        QtOdbcOpenArguments arguments;
        try {
            arguments = QtOdbcArguments(odbc, syntax);
        } catch (const AbortError&) {
            // Refused: a value no bare form can carry.
            FUZZ_CHECK(user.contains(u';') || user.startsWith(u'{') ||
                       (syntax != OdbcDriverSyntax::PostgreSQL && (password.contains(u';') || password.startsWith(u'{'))));
            continue;
        }
        FUZZ_CHECK(arguments.UserName == user);
        if (syntax == OdbcDriverSyntax::PostgreSQL)
            FUZZ_CHECK(ConnectionValue(ParseConnectionString(QStringLiteral("PWD=") + arguments.Password), QStringLiteral("PWD")) == password);
        else
            FUZZ_CHECK(arguments.Password == password);
    }
}

void checkLoginReadsBack(const QString& user, const QString& password)
{
    const QString odbc = OdbcConnectionString(QStringLiteral("firma"), user, password);
    for (const QString& form : {odbc, asQtSqlGivesIt(odbc)}) {
        const ConnectionPairs pairs = ParseConnectionString(form);
        FUZZ_CHECK(ConnectionValue(pairs, QStringLiteral("DSN")) == QStringLiteral("firma"));
        FUZZ_CHECK(ConnectionValue(pairs, QStringLiteral("UID")) == user);
        FUZZ_CHECK(ConnectionValue(pairs, QStringLiteral("PWD")) == password);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList lines = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split(u'\n');
    const QString database = lines.value(0);
    const QString user = lines.value(1);
    const QString password = lines.value(2);

    try {
        const ConnectionPairs pairs = ParseConnectionString(database);
        QStringList items;
        for (const auto& [key, value] : pairs)
            items << OdbcItem(key, value);
        FUZZ_CHECK(ParseConnectionString(items.join(u';')) == trimmedKeys(pairs));
    } catch (const AbortError&) {
    }

    // A user or password with a line break cannot come from one line of a settings file.
    checkLoginReadsBack(user, password);
    checkBareLogin(user, password);

    try {
        const QString odbc = OdbcConnectionString(database, user, password);
        const ConnectionPairs translated = ParseConnectionString(odbc);
        QString given;
        try {
            given = asQtSqlGivesIt(odbc);
        } catch (const AbortError&) {
            return 0; // no driver and no usable data source name: refused before QtSql sees it
        }
        // The driver gets the login and the data source that were translated.
        const ConnectionPairs pairs = givenPairs(given);
        for (const char* key : {"UID", "PWD", "DSN", "FILEDSN", "DRIVER"}) {
            const QString name = QLatin1String(key);
            FUZZ_CHECK(ConnectionValue(pairs, name) == ConnectionValue(translated, name));
        }
    } catch (const AbortError&) {
    }
    return 0;
}
