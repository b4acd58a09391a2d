/*
 * Turns the database string of the settings into an ODBC connection string, and then into the
 * arguments that QtSql's ODBC driver opens with. ParseConnectionString splits "key=value;" text,
 * with braced or quoted values, into ordered pairs. OdbcConnectionString chooses by form: a bare
 * name becomes a DSN, a string without Provider passes through item by item, and SQL Server,
 * Jet/ACE and MSDASQL strings are rewritten; every item with no ODBC counterpart throws
 * AbortError. QtOdbcArguments splits an ODBC string into database name, user name and password,
 * quoting values the way the named driver library reads them. QtOdbcComposedString rebuilds the
 * text QtSql forms from those three.
 */
#include "db/odbc/connectionstrings.h"

#include "base/asciitext.h"
#include "base/errors.h"

#include <QSet>

namespace beacon {

namespace {

// Every rejected string ends here, as an AbortError carrying the message.
[[noreturn]] void Refuse(const QString& message)
{
    throw AbortError(message);
}

bool SameKey(const QString& a, const QString& b)
{
    // Keys match after trimming and ASCII lower-casing, so " Data Source" equals "data source".
    return AsciiLower(a.trimmed()) == AsciiLower(b.trimmed());
}

QString Lower(const QString& text)
{
    return AsciiLower(text.trimmed());
}

// The value of the first of several keys that the pairs hold.
QString FirstValue(const ConnectionPairs& pairs, std::initializer_list<const char*> keys)
{
    // The order of the pairs decides, not the order of the keys: the first pair matching any of
    // them wins, and an empty string comes back when none does.
    for (const auto& [key, value] : pairs) {
        for (const char* wanted : keys) {
            if (SameKey(key, QLatin1String(wanted)))
                return value;
        }
    }
    return QString();
}

bool IsTrue(const QString& value)
{
    const QString v = Lower(value);
    // Case and surrounding blanks are ignored. Every other value, the empty one included, is
    // false.
    return v == u"true" || v == u"yes" || v == u"sspi" || v == u"1";
}

// A path of the settings, possibly written on Windows, as a path here.
QString LocalPath(const QString& path)
{
    QString local = path.trimmed();
    // Only backslashes change: "C:\data\x.mdb" becomes "C:/data/x.mdb", drive letter and all.
    local.replace(u'\\', u'/');
    return local;
}

void AddLogin(QStringList& items, const QString& user, const QString& password)
{
    // An empty user or password adds no item at all, rather than an empty UID= or PWD=.
    if (!user.isEmpty())
        items << OdbcItem(QStringLiteral("UID"), user);
    if (!password.isEmpty())
        items << OdbcItem(QStringLiteral("PWD"), password);
}

// Keys that only tune how an OLE DB provider behaves on Windows and mean nothing to the ODBC driver.
bool IsWindowsOnlyKey(const QString& key)
{
    static const QSet<QString> keys = {
        QStringLiteral("persist security info"),  QStringLiteral("auto translate"),
        QStringLiteral("use procedure for prepare"), QStringLiteral("packet size"),
        QStringLiteral("tag with column collation when possible"), QStringLiteral("ole db services"),
        QStringLiteral("mode"),                   QStringLiteral("locale identifier"),
        QStringLiteral("connect timeout"),        QStringLiteral("general timeout"),
        QStringLiteral("use encryption for data"), QStringLiteral("network library"),
        QStringLiteral("jet oledb:engine type"),   QStringLiteral("jet oledb:system database"),
        QStringLiteral("jet oledb:registry path"), QStringLiteral("jet oledb:database locking mode"),
        QStringLiteral("jet oledb:global partial bulk ops"), QStringLiteral("jet oledb:global bulk transactions"),
        QStringLiteral("jet oledb:new database password"), QStringLiteral("jet oledb:create system database"),
        QStringLiteral("jet oledb:encrypt database"), QStringLiteral("jet oledb:don't copy locale on compact"),
        QStringLiteral("jet oledb:compact without replica repair"), QStringLiteral("jet oledb:sfp"),
        QStringLiteral("jet oledb:bypass choiceField validation"), QStringLiteral("jet oledb:bypass userinfo validation"),
        QStringLiteral("jet oledb:limited db caching"), QStringLiteral("jet oledb:page timeout"),
        QStringLiteral("jet oledb:max locks per file"), QStringLiteral("jet oledb:lock retry"),
        QStringLiteral("jet oledb:lock delay"), QStringLiteral("jet oledb:flush transaction timeout"),
        QStringLiteral("jet oledb:implicit commit sync"), QStringLiteral("jet oledb:max buffer size"),
        QStringLiteral("jet oledb:exclusive async delay"), QStringLiteral("jet oledb:shared async delay"),
        QStringLiteral("jet oledb:recycle long-valued pages"), QStringLiteral("jet oledb:transaction commit mode"),
        QStringLiteral("jet oledb:user commit sync"), QStringLiteral("jet oledb:odbc command time out"),
    };
    // The set holds lower-case keys and the key is lowered before the lookup, so any case written
    // in the settings matches.
    return keys.contains(Lower(key));
}

// An unknown key aborts the whole translation instead of being dropped.
[[noreturn]] void NoCounterpart(const QString& provider, const QString& key)
{
    Refuse(QStringLiteral("The connection string item \"%1\" of the provider %2 has no counterpart in the ODBC "
                          "connection here")
               .arg(key, provider));
}

// SQL Server providers (SQLOLEDB, SQL Native Client, MSOLEDBSQL) through FreeTDS.
QString SqlServerString(const QString& provider, const ConnectionPairs& pairs, const QString& user,
                        const QString& password, const OdbcDriverNames& drivers)
{
    QString server;
    QString database;
    QString login = user;
    QString secret = password;
    bool trusted = false;
    bool encrypt = false;
    QString application;
    QString workstation;
    // A later item overwrites an earlier server, database, flag or name. A user or password the
    // caller passed in wins over the string's own.
    for (const auto& [key, value] : pairs) {
        const QString k = Lower(key);
        if (k == u"provider") {
            continue;
        } else if (k == u"data source" || k == u"server" || k == u"address" || k == u"addr"
                   || k == u"network address") {
            server = value.trimmed();
        } else if (k == u"initial catalog" || k == u"database") {
            database = value.trimmed();
        } else if (k == u"user id" || k == u"uid" || k == u"user") {
            if (login.isEmpty())
                login = value;
        } else if (k == u"password" || k == u"pwd") {
            if (secret.isEmpty())
                secret = value;
        } else if (k == u"integrated security" || k == u"trusted_connection") {
            trusted = IsTrue(value);
        } else if (k == u"encrypt" || k == u"use encryption for data") {
            encrypt = IsTrue(value);
        } else if (k == u"application name" || k == u"app") {
            application = value;
        } else if (k == u"workstation id" || k == u"wsid") {
            workstation = value;
        } else if (!IsWindowsOnlyKey(k)) {
            // Windows-only keys are dropped silently; any other unknown key aborts.
            NoCounterpart(provider, key);
        }
    }
    if (server.isEmpty())
        Refuse(QStringLiteral("The connection string of the provider %1 names no server (Data Source)").arg(provider));

    // "tcp:host,port", "host\instance", "(local)" and "." as SQL Server clients write them.
    if (Lower(server).startsWith(u"tcp:"))
        server = server.mid(4);
    // These prefixes are checked after "tcp:" has been removed, so only a server written without
    // it can be refused here.
    if (Lower(server).startsWith(u"np:") || Lower(server).startsWith(u"lpc:") || Lower(server).startsWith(u"(localdb)"))
        Refuse(QStringLiteral("The server %1 is reached through a Windows-only protocol; give a host name").arg(server));
    // The port is split off at a comma first, then the instance at a backslash:
    // "tcp:db1\SQL2,1433" gives host db1, instance SQL2 and PORT=1433.
    QString port;
    const qsizetype comma = server.indexOf(u',');
    if (comma >= 0) {
        port = server.mid(comma + 1).trimmed();
        server = server.left(comma).trimmed();
    }
    QString host = server;
    QString instance;
    const qsizetype slash = server.indexOf(u'\\');
    if (slash >= 0) {
        host = server.left(slash);
        instance = server.mid(slash + 1);
    }
    // Only the host is rewritten: ".\SQLEXPRESS" becomes SERVER=localhost\SQLEXPRESS.
    if (host == u"." || Lower(host) == u"(local)")
        host = QStringLiteral("localhost");

    QStringList items;
    items << OdbcItem(QStringLiteral("DRIVER"), drivers.SqlServer);
    items << OdbcItem(QStringLiteral("SERVER"), instance.isEmpty() ? host : host + u'\\' + instance);
    if (!port.isEmpty())
        items << OdbcItem(QStringLiteral("PORT"), port);
    if (!database.isEmpty())
        items << OdbcItem(QStringLiteral("DATABASE"), database);
    // Integrated security sends no UID or PWD, even when a login was given.
    if (trusted)
        items << QStringLiteral("Trusted_Connection=Yes");
    else
        AddLogin(items, login, secret);
    if (encrypt)
        items << QStringLiteral("Encryption=require");
    if (!application.isEmpty())
        items << OdbcItem(QStringLiteral("APP"), application);
    if (!workstation.isEmpty())
        items << OdbcItem(QStringLiteral("WSID"), workstation);
    // Texts travel as UTF-8 between the driver and the program, whatever the server's code page.
    items << QStringLiteral("ClientCharset=UTF-8");
    return items.join(u';');
}

// Jet and ACE (Access files) through the MDBTools driver.
QString AccessString(const QString& provider, const ConnectionPairs& pairs, const OdbcDriverNames& drivers)
{
    QString file;
    for (const auto& [key, value] : pairs) {
        const QString k = Lower(key);
        if (k == u"provider") {
            continue;
        } else if (k == u"data source" || k == u"dbq") {
            // DBQ and Data Source both set the file, and the last one given wins.
            file = LocalPath(value);
        } else if (k == u"extended properties") {
            // Jet also opened dBase, Excel, text and Paradox files this way; only Access files here.
            if (!value.trimmed().isEmpty())
                Refuse(QStringLiteral("The provider %1 opens only Access databases here, not \"%2\"").arg(provider, value));
        } else if (k == u"user id" || k == u"uid") {
            // The Jet default user stands for no login at all.
            if (!value.trimmed().isEmpty() && Lower(value) != u"admin")
                NoCounterpart(provider, key);
        } else if (k == u"password" || k == u"pwd" || k == u"jet oledb:database password") {
            // The empty password is the only one accepted, so a blank password item passes.
            if (!value.isEmpty())
                Refuse(QStringLiteral("Access databases with a password cannot be opened here"));
        } else if (!IsWindowsOnlyKey(k)) {
            NoCounterpart(provider, key);
        }
    }
    if (file.isEmpty())
        Refuse(QStringLiteral("The connection string of the provider %1 names no database file (Data Source)").arg(provider));
    // The driver takes the file from DBQ (it reads "Database" only from a data source).
    return OdbcItem(QStringLiteral("DRIVER"), drivers.Access) + u';' + OdbcItem(QStringLiteral("DBQ"), file);
}

// The OLE DB provider for ODBC: its own ODBC string, in Extended Properties or in its other keys.
QString OdbcProviderString(const ConnectionPairs& pairs, const QString& user, const QString& password)
{
    QStringList items;
    QString login = user;
    QString secret = password;
    bool haveLogin = false;
    for (const auto& [key, value] : pairs) {
        const QString k = Lower(key);
        if (k == u"provider" || IsWindowsOnlyKey(k)) {
            continue;
        } else if (k == u"extended properties") {
            // The items of Extended Properties are copied one by one into the outer string. A UID
            // or PWD among them stops the separate login from being added.
            for (const auto& [innerKey, innerValue] : ParseConnectionString(value)) {
                const QString ik = Lower(innerKey);
                if (ik == u"uid" || ik == u"pwd")
                    haveLogin = true;
                items << OdbcItem(innerKey, innerValue);
            }
        } else if (k == u"data source") {
            // For this provider, Data Source is the name of an ODBC data source.
            items << OdbcItem(QStringLiteral("DSN"), value);
        } else if (k == u"user id") {
            if (login.isEmpty())
                login = value;
        } else if (k == u"password") {
            if (secret.isEmpty())
                secret = value;
        } else {
            // Any other key is passed through and re-quoted by OdbcItem.
            items << OdbcItem(key, value);
        }
    }
    if (!haveLogin)
        AddLogin(items, login, secret);
    return items.join(u';');
}

bool ProviderIs(const QString& provider, std::initializer_list<const char*> names)
{
    // "SQLOLEDB.1", "Microsoft.Jet.OLEDB.4.0": the version after the name does not matter.
    const QString p = Lower(provider);
    for (const char* name : names) {
        const QString n = QLatin1String(name);
        // A name matches exactly or when it is followed by a dot, so "sqlncli11" does not match
        // "sqlncli" and has to be listed on its own.
        if (p == n || p.startsWith(n + u'.'))
            return true;
    }
    return false;
}

} // namespace

// Splits the text at ';' into key/value pairs in their order, keeping duplicates.
ConnectionPairs ParseConnectionString(const QString& text)
{
    ConnectionPairs pairs;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype eq = text.indexOf(u'=', i);
        const qsizetype semicolon = text.indexOf(u';', i);
        // A piece with no '=' before the next ';' is refused unless it is blank. "a=1;;b=2" and a
        // trailing ';' pass; "a=1;x;b=2" fails at "x".
        if (eq < 0 || (semicolon >= 0 && semicolon < eq)) {
            const QString piece = text.mid(i, (semicolon < 0 ? n : semicolon) - i).trimmed();
            if (!piece.isEmpty())
                Refuse(QStringLiteral("The connection string item \"%1\" has no value").arg(piece));
            if (semicolon < 0)
                break;
            i = semicolon + 1;
            continue;
        }
        const QString key = text.mid(i, eq - i).trimmed();
        qsizetype j = eq + 1;
        // Only spaces, not tabs, are skipped, so a quote after spaces still opens a quoted value.
        while (j < n && text[j] == u' ')
            ++j;
        QString value;
        // A value starting with '{' ends at '}', and one starting with a quote ends at the same
        // quote: {a}}b} gives a}b.
        if (j < n && (text[j] == u'{' || text[j] == u'"' || text[j] == u'\'')) {
            const QChar close = text[j] == u'{' ? u'}' : text[j];
            qsizetype k = j + 1;
            while (k < n) {
                if (text[k] == close) {
                    if (k + 1 < n && text[k + 1] == close) { // a doubled closer stands for itself
                        value += close;
                        k += 2;
                        continue;
                    }
                    break;
                }
                value += text[k++];
            }
            // Running out of text before the closer leaves k at n.
            if (k >= n)
                Refuse(QStringLiteral("The connection string item \"%1\" has an unclosed value").arg(key));
            // Only blanks may follow the closer before the next ';'.
            i = text.indexOf(u';', k + 1);
            const QString rest = text.mid(k + 1, (i < 0 ? n : i) - k - 1).trimmed();
            if (!rest.isEmpty())
                Refuse(QStringLiteral("The connection string item \"%1\" has text after its value").arg(key));
        } else {
            i = text.indexOf(u';', j);
            // An unquoted value runs to the next ';' and is trimmed, so it can never hold a ';'.
            value = text.mid(j, (i < 0 ? n : i) - j).trimmed();
        }
        // A key is required for quoted values too: "={x}" is refused.
        if (key.isEmpty())
            Refuse(QStringLiteral("The connection string has a value without a name"));
        pairs.emplace_back(key, value);
        if (i < 0)
            break;
        ++i;
    }
    return pairs;
}

QString ConnectionValue(const ConnectionPairs& pairs, const QString& key)
{
    // The first pair whose key matches wins. An absent key and an empty value both give an empty
    // string.
    for (const auto& [k, value] : pairs) {
        if (SameKey(k, key))
            return value;
    }
    return QString();
}

QString OdbcItem(const QString& key, const QString& value)
{
    // A value that starts with a quote is braced too: a reader takes the quote for the start of a
    // quoted value.
    static const QString special = QStringLiteral(";{}= ");
    // A value is braced when it has blanks at either end, starts with a quote or holds any of ; {
    // } = or a space. Inside the braces each } is doubled, so "a;b}" becomes KEY={a;b}}}, which
    // ParseConnectionString reads back as a;b}.
    bool brace = value != value.trimmed() || value.startsWith(u'\'') || value.startsWith(u'"');
    for (QChar c : value)
        brace = brace || special.contains(c);
    if (!brace)
        return key + u'=' + value;
    QString escaped = value;
    escaped.replace(u'}', QStringLiteral("}}"));
    return key + QStringLiteral("={") + escaped + u'}';
}

QString OdbcConnectionString(const QString& database, const QString& user, const QString& password,
                             const OdbcDriverNames& drivers)
{
    const QString text = database.trimmed();
    if (text.isEmpty())
        Refuse(QStringLiteral("No database is named"));
    // OdbcItem braces the name when it holds blanks or ';'.
    if (!text.contains(u'=')) {
        // A bare name: a data source (a BDE alias becomes one).
        QStringList items{OdbcItem(QStringLiteral("DSN"), text)};
        AddLogin(items, user, password);
        return items.join(u';');
    }
    const ConnectionPairs pairs = ParseConnectionString(text);
    // Only the first Provider item counts. Each translator skips every provider item it meets.
    const QString provider = FirstValue(pairs, {"provider"}).trimmed();
    if (provider.isEmpty()) {
        // Without a provider the string is already an ODBC one (ADO's default provider is ODBC).
        QStringList items;
        bool haveLogin = false;
        for (const auto& [key, value] : pairs) {
            const QString k = Lower(key);
            if (k == u"uid" || k == u"pwd")
                haveLogin = true;
            items << OdbcItem(key, value);
        }
        if (!haveLogin)
            AddLogin(items, user, password);
        return items.join(u';');
    }
    if (ProviderIs(provider, {"sqloledb", "sqlncli", "sqlncli10", "sqlncli11", "msoledbsql", "msoledbsql19"}))
        return SqlServerString(provider, pairs, user, password, drivers);
    if (ProviderIs(provider, {"microsoft.jet.oledb", "microsoft.ace.oledb"})) {
        // The caller's login is checked here, and the string's own login in AccessString. "admin"
        // in any case stands for no login.
        if (!user.isEmpty() && Lower(user) != u"admin")
            Refuse(QStringLiteral("Access databases are opened without a login here"));
        if (!password.isEmpty())
            Refuse(QStringLiteral("Access databases with a password cannot be opened here"));
        return AccessString(provider, pairs, drivers);
    }
    if (ProviderIs(provider, {"msdasql"}))
        return OdbcProviderString(pairs, user, password);
    // An unknown provider is refused rather than passed through.
    Refuse(QStringLiteral("The database provider %1 has no ODBC counterpart here").arg(provider));
}

namespace {

// QtSql's ODBC driver compares these texts without regard to case, as written here.
bool HoldsFileSourceMark(const QString& text)
{
    // The mark may sit anywhere in the text, not only at its end.
    return text.contains(QLatin1String(".dsn"), Qt::CaseInsensitive);
}

bool HoldsDriverMark(const QString& text)
{
    // DRIVER= or SERVER= anywhere counts, including inside another item's value.
    return text.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive)
        || text.contains(QLatin1String("SERVER="), Qt::CaseInsensitive);
}

// A value as it stands after "KEY=" in an ODBC string.
QString OdbcValueText(const QString& value)
{
    // With an empty key the item is "=value" or "={...}", and dropping the first character leaves
    // the value as written.
    return OdbcItem(QString(), value).mid(1);
}

// A value as it stands after "KEY=" for the driver: braced by the ODBC rule where the driver takes
// the braces off, else bare (and refused when a bare value cannot carry it).
QString DriverValueText(OdbcDriverSyntax syntax, const QString& key, const QString& value)
{
    if (TakesBracesOff(syntax, key))
        return OdbcValueText(value);
    // When no braces come off, a bare value works as long as it holds no ';' and does not start
    // with '{'. Other special characters pass unquoted.
    if (!value.contains(u';') && !value.startsWith(u'{'))
        return value;
    const QString k = Lower(key);
    // The password itself never goes into the message; user names and other values do.
    const QString what = k == u"pwd" || k == u"password" ? QStringLiteral("the password")
                       : k == u"uid"                     ? QStringLiteral("the user name \"%1\"").arg(value)
                                                         : QStringLiteral("the value \"%1\" of %2").arg(value, key);
    Refuse(QStringLiteral("The %1 ODBC driver cannot be given %2: it takes no braces off it, and without them a value "
                          "cannot hold \";\" nor start with \"{\"")
               .arg(DriverSyntaxName(syntax), what));
}

} // namespace

OdbcDriverSyntax DriverSyntaxOfLibrary(const QString& library)
{
    // Only the file name after the last '/' counts, lowered: "/usr/lib/libmdbodbc.so" gives
    // MDBTools, and any library not recognised is Standard.
    const QString file = Lower(library.mid(library.lastIndexOf(u'/') + 1));
    if (file.startsWith(u"psqlodbc"))
        return OdbcDriverSyntax::PostgreSQL;
    if (file.startsWith(u"libsqlite") && file.contains(u"odbc"))
        return OdbcDriverSyntax::SQLite;
    if (file.startsWith(u"libmdbodbc"))
        return OdbcDriverSyntax::MDBTools;
    return OdbcDriverSyntax::Standard;
}

bool TakesBracesOff(OdbcDriverSyntax syntax, const QString& key)
{
    switch (syntax) {
    case OdbcDriverSyntax::Standard: return true;
    // This driver takes braces off only its password and connection-settings values.
    case OdbcDriverSyntax::PostgreSQL: {
        const QString k = Lower(key);
        return k == u"pwd" || k == u"password" || k == u"connsettings";
    }
    case OdbcDriverSyntax::SQLite:
    case OdbcDriverSyntax::MDBTools: return false;
    }
    // Reached only for a value outside the enumeration, which is then treated as Standard.
    return true;
}

QString DriverSyntaxName(OdbcDriverSyntax syntax)
{
    switch (syntax) {
    case OdbcDriverSyntax::Standard: return QStringLiteral("standard");
    case OdbcDriverSyntax::PostgreSQL: return QStringLiteral("PostgreSQL");
    case OdbcDriverSyntax::SQLite: return QStringLiteral("SQLite");
    case OdbcDriverSyntax::MDBTools: return QStringLiteral("MDBTools");
    }
    return QString();
}

QtOdbcOpenArguments QtOdbcArguments(const QString& odbcConnectionString, OdbcDriverSyntax syntax)
{
    const ConnectionPairs pairs = ParseConnectionString(odbcConnectionString);
    bool driver = false;
    qsizetype source = -1;
    // First pass: any DRIVER or SERVER item makes this a driver string. Otherwise the first DSN or
    // FILEDSN item is the source, and later ones are copied like other items.
    for (qsizetype i = 0; i < qsizetype(pairs.size()); ++i) {
        const QString k = Lower(pairs[size_t(i)].first);
        if (k == u"driver" || k == u"server")
            driver = true;
        else if ((k == u"dsn" || k == u"filedsn") && source < 0)
            source = i;
    }
    // A driver string needs no source. Without a driver, the source must have a non-blank value.
    if (!driver && (source < 0 || pairs[size_t(source)].second.trimmed().isEmpty()))
        Refuse(QStringLiteral("The ODBC connection string names no driver and no data source"));

    // Without a driver the data source's own value chooses between a data source name and a file.
    QString name;
    bool file = false;
    if (!driver) {
        name = pairs[size_t(source)].second;
        file = Lower(pairs[size_t(source)].first) == u"filedsn";
        // The name is written without braces, so a ';' or '=' in it could not be told from the
        // item separators.
        if (name.contains(u';') || name.contains(u'='))
            Refuse(QStringLiteral("The data source name \"%1\" cannot be used").arg(name));
        // The composed string switches to FILEDSN= whenever ".dsn" appears, so FILEDSN must name
        // such a file and DSN must not.
        if (file && !HoldsFileSourceMark(name))
            Refuse(QStringLiteral("The file data source \"%1\" is not named by a .dsn file").arg(name));
        if (!file && HoldsFileSourceMark(name))
            Refuse(QStringLiteral("The data source name \"%1\" holds \".dsn\", which is read as a file data source; "
                                  "name the file with FILEDSN").arg(name));
    }

    QtOdbcOpenArguments arguments;
    bool user = false;
    bool password = false;
    QStringList head; // the items of the database name
    QStringList tail; // the items that follow the login
    // Second pass: the first non-empty UID and PWD become the user name and password. Each other
    // item goes into head, except the source itself when there is no driver.
    for (qsizetype i = 0; i < qsizetype(pairs.size()); ++i) {
        const auto& [key, value] = pairs[size_t(i)];
        if (i == source && !driver)
            continue;
        const QString k = Lower(key);
        if (k == u"uid" && !user && !value.isEmpty()) {
            arguments.UserName = DriverValueText(syntax, key, value);
            user = true;
            continue;
        }
        if (k == u"pwd" && !password && !value.isEmpty()) {
            arguments.Password = DriverValueText(syntax, key, value);
            password = true;
            continue;
        }
        // The driver manager takes no braces off a data source's name, beside a driver too.
        if (k == u"dsn" || k == u"filedsn") {
            if (value.contains(u';') || value.contains(u'='))
                Refuse(QStringLiteral("The data source name \"%1\" cannot be used").arg(value));
        }
        // The driver manager reads the driver's name by the ODBC rule.
        const QString item = k == u"dsn" || k == u"filedsn" ? key + u'=' + value
                           : k == u"driver"                 ? OdbcItem(key, value)
                                                            : key + u'=' + DriverValueText(syntax, key, value);
        // A login given twice keeps its order: the driver manager takes the first.
        const bool repeatedLogin = (k == u"uid" && user) || (k == u"pwd" && password);
        // An item holding ".dsn" is kept out of the database name, so QtOdbcComposedString does
        // not turn it into FILEDSN=. It is carried behind the login instead.
        if (repeatedLogin || (!file && HoldsFileSourceMark(item)))
            tail << item;
        else
            head << item;
    }

    if (driver) {
        arguments.DatabaseName = head.join(u';');
        // A DRIVER item moved to tail for holding ".dsn" leaves no DRIVER= in the name, so it
        // fails here.
        if (!HoldsDriverMark(arguments.DatabaseName))
            Refuse(QStringLiteral("The driver of the ODBC connection string is named with \".dsn\", which is read as a "
                                  "file data source"));
    } else {
        // The source name comes first: DSN=sales;Trace=No gives the database name
        // "sales;Trace=No", which is composed back as DSN=sales;Trace=No.
        head.prepend(name);
        arguments.DatabaseName = head.join(u';');
        // An item holding "DRIVER=" would keep QtSql from putting "DSN=" in front: it is written here.
        if (!file && HoldsDriverMark(arguments.DatabaseName))
            arguments.DatabaseName.prepend(QStringLiteral("DSN="));
    }
    if (!tail.isEmpty()) {
        // Tail items ride after the password, or after the user name when there is no password.
        // "UID=u;PWD=p;X=a.dsn" gives the password "p;X=a.dsn", which composes to
        // ";PWD=p;X=a.dsn". With no login to carry them, the string is refused.
        const QString rest = u';' + tail.join(u';');
        if (password)
            arguments.Password += rest;
        else if (user)
            arguments.UserName += rest;
        else
            Refuse(QStringLiteral("The value of the connection string item \"%1\" holds \".dsn\", which is read as a "
                                  "file data source")
                       .arg(ParseConnectionString(tail.first()).front().first));
    }
    return arguments;
}

// Rebuilds the text QtSql forms: FILEDSN= when ".dsn" appears, the name unchanged when it holds
// DRIVER= or SERVER=, otherwise DSN=. UID and PWD follow only when they are non-empty.
QString QtOdbcComposedString(const QtOdbcOpenArguments& arguments)
{
    const QString& database = arguments.DatabaseName;
    QString text = HoldsFileSourceMark(database) ? QStringLiteral("FILEDSN=") + database
                 : HoldsDriverMark(database)     ? database
                                                 : QStringLiteral("DSN=") + database;
    if (!arguments.UserName.isEmpty())
        text += QStringLiteral(";UID=") + arguments.UserName;
    if (!arguments.Password.isEmpty())
        text += QStringLiteral(";PWD=") + arguments.Password;
    return text;
}

} // namespace beacon
