/*
 * Gives each Firebird test its own files. A scratch root comes from BEACON_TEST_TMP or the system
 * temp folder, and the embedded engine gets private lock and temp folders under it. scratchPath
 * hands out a fresh numbered path for each database. TestDatabase first sets up the engine
 * environment, then copies a template to such a path, and its destructor removes the file.
 * loopbackServer reads the server's port and credentials from the environment, and
 * waitUntilOthersDetached polls the monitoring tables until only the caller's own attachment is
 * left.
 */
#include "fbtestdb.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QThread>
#include <stdexcept>

namespace beacon::fbtest {

namespace {
// Every scratch file lives under this root. An unset or empty BEACON_TEST_TMP falls back to a
// beacon-test folder in the system temp folder.
QString scratchRoot()
{
    QString root = qEnvironmentVariable("BEACON_TEST_TMP");
    if (root.isEmpty())
        root = QDir::tempPath() + QStringLiteral("/beacon-test");
    return root;
}

QString ensureDir(const QString& path)
{
    // mkpath also succeeds when the folder already exists, so only a real failure to create it
    // throws. Returning the path lets a caller make the folder and use its path in one expression.
    if (!QDir().mkpath(path))
        throw std::runtime_error("cannot create " + path.toStdString());
    return path;
}
} // namespace

// Values already in the environment are kept, so a test runner can choose its own folders.
// Otherwise each folder is created first and its path is put into the variable.
void ensurePrivateEngineEnvironment()
{
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        qputenv("FIREBIRD_LOCK", ensureDir(scratchRoot() + QStringLiteral("/fbengine/lock")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("FIREBIRD_TMP"))
        qputenv("FIREBIRD_TMP", ensureDir(scratchRoot() + QStringLiteral("/fbengine/tmp")).toLocal8Bit());
}

// Paths take the form <dir>/<pid>-<n>-<fileName>, for example 4711-0-test.fdb and then
// 4711-1-test.fdb. The process id keeps parallel processes apart, and the atomic counter keeps
// calls within one process apart, from any thread.
QString scratchPath(const QString& fileName)
{
    static QAtomicInt counter;
    const QString dir = ensureDir(scratchRoot() + QStringLiteral("/fbdb"));
    const QString path = QStringLiteral("%1/%2-%3-%4")
                             .arg(dir)
                             .arg(QCoreApplication::applicationPid())
                             .arg(counter.fetchAndAddRelaxed(1))
                             .arg(fileName);
    // A file left by an earlier process that had the same id could sit at this path. QFile::copy
    // refuses to overwrite an existing file, so the path is emptied here.
    QFile::remove(path);
    return path;
}

// Delegates to the path constructor with the template path the build defines for each character
// set; any value other than Win1250 takes the NONE template.
TestDatabase::TestDatabase(TemplateCharset charset)
    : TestDatabase(QString::fromUtf8(charset == TemplateCharset::Win1250 ? BEACON_FB_TEMPLATE_WIN1250
                                                                         : BEACON_FB_TEMPLATE_NONE))
{
}

TestDatabase::TestDatabase(const QString& templatePath)
{
    // Comes before the copy and before any attachment, so the embedded engine starts with the
    // private folders.
    ensurePrivateEngineEnvironment();
    m_path = scratchPath(QStringLiteral("test.fdb"));
    if (!QFile::copy(templatePath, m_path))
        throw std::runtime_error("cannot copy the template database " + templatePath.toStdString() +
                                 " (is its target built?)");
    // Owner and group get read and write on the copy, whatever permissions the template file
    // carried.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
}

TestDatabase::~TestDatabase()
{
    // A failed removal is not reported; the file then simply stays in the scratch folder.
    QFile::remove(m_path);
}

fb::ConnectParams TestDatabase::params() const
{
    fb::ConnectParams p;
    p.database = m_path;
    return p;
}

QString LoopbackServer::databaseString(const QString& path) const
{
    // For port 3050 and /srv/a.fdb this gives localhost/3050:/srv/a.fdb.
    return QStringLiteral("localhost/%1:%2").arg(port).arg(path);
}

QString LoopbackServer::serviceServer() const
{
    return QStringLiteral("localhost/%1").arg(port);
}

std::optional<LoopbackServer> loopbackServer()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("BEACON_FB_SERVER_PORT", &ok);
    // An unset, non-numeric, zero or negative port means there is no server, and callers skip.
    // User, password and folder are taken as they are, and are empty when unset.
    if (!ok || port <= 0)
        return std::nullopt;
    LoopbackServer s;
    s.port = port;
    s.user = qEnvironmentVariable("BEACON_FB_SERVER_USER");
    s.password = qEnvironmentVariable("BEACON_FB_SERVER_PASSWORD");
    s.dir = qEnvironmentVariable("BEACON_FB_SERVER_DIR");
    return s;
}

// Polls in 50 ms steps. It returns empty once no other user attachment is listed, or the list of
// ids with their remote process once timeoutMs has passed. The query runs before the time is
// checked, so a timeout of zero still checks once.
QString waitUntilOthersDetached(const fb::ConnectParams& params, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QStringList others;
    for (;;) {
        others.clear();
        {
            // A new attachment each time: the monitoring tables hold still within a transaction.
            fb::Attachment attachment = fb::Attachment::attach(params);
            fb::Transaction transaction;
            transaction.start(attachment);
            {
                // CURRENT_CONNECTION leaves out this polling attachment, and MON$SYSTEM_FLAG = 0
                // leaves out the engine's own system attachments.
                fb::Statement statement(attachment, transaction, QStringLiteral(
                    "SELECT MON$ATTACHMENT_ID, MON$REMOTE_PROCESS FROM MON$ATTACHMENTS "
                    "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"));
                fb::Cursor cursor = statement.open(transaction);
                while (cursor.next())
                    others << QStringLiteral("%1 (%2)").arg(cursor.row().asInt64(0)).arg(cursor.row().asText(1));
            }
            // The poll commits and detaches before it sleeps, so its own attachment is not among
            // those the next poll lists.
            transaction.commit();
            attachment.detach();
        }
        if (others.isEmpty())
            return QString();
        if (timer.elapsed() >= timeoutMs)
            return QStringLiteral("the server still holds the attachments %1 after %2 ms")
                .arg(others.join(QStringLiteral(", ")))
                .arg(timer.elapsed());
        QThread::msleep(50);
    }
}

} // namespace beacon::fbtest
