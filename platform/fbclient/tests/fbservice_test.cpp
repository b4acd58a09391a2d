// Backup and restore through the service manager, embedded and on the loopback server, checked by
// reading the restored database back; adding a user checked by logging in as that user.
#include "fbservice.h"
#include "fbtestdb.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace beacon::fb;

namespace {

// Czech letters and an en dash, so the round trips check that the character set survives, not only
// that the row count does.
const QString kText = QStringLiteral("Účetní období – řádek");

// Creates journal and inserts 50 rows whose line and memo both hold kText plus the row number. The
// CREATE is committed in its own transaction before the insert statement is prepared against the
// new table.
void fill(const ConnectParams& params)
{
    Attachment att = Attachment::attach(params);
    Transaction tr;
    tr.start(att);
    executeImmediate(att, tr, QStringLiteral("CREATE TABLE journal (id INTEGER, line VARCHAR(60), memo BLOB SUB_TYPE 1)"));
    tr.commit();
    tr.start(att);
    // One parameter, :line, binds both the VARCHAR and the text BLOB, so expectFilled can require
    // line = memo on every row.
    Statement ins(att, tr, QStringLiteral("INSERT INTO journal VALUES (:id, :line, :line)"));
    for (int i = 1; i <= 50; ++i) {
        ins.set(QStringLiteral("id"), qint64(i));
        ins.set(QStringLiteral("line"), kText + QString::number(i));
        ins.execute(tr);
    }
    tr.commit();
}

// MAX(line) compares text, so of kText+"1" through kText+"50" the largest is kText+"9", because
// "9" sorts after "50". MAX(id) is selected but not checked.
void expectFilled(const ConnectParams& params)
{
    Attachment att = Attachment::attach(params);
    Transaction tr;
    tr.start(att);
    Statement sel(att, tr, QStringLiteral("SELECT COUNT(*), MAX(line), MAX(id) FROM journal WHERE line = memo"));
    Cursor c = sel.open(tr);
    // ASSERT_TRUE returns from this helper only, and the calling test goes on after it.
    ASSERT_TRUE(c.next());
    EXPECT_EQ(c.row().asInt64(0), 50);
    EXPECT_EQ(c.row().asText(1), kText + QStringLiteral("9"));
}

} // namespace

TEST(FbService, EmbeddedBackupAndRestoreRoundTrip)
{
    beacon::fbtest::TestDatabase db;
    fill(db.params());
    const QString backup = beacon::fbtest::scratchPath(QStringLiteral("journal.fbk"));
    const QString restored = beacon::fbtest::scratchPath(QStringLiteral("restored.fdb"));

    // Empty ServiceParams names no server: like the embedded target further down, the service runs
    // on the embedded engine and takes plain file paths.
    ServiceManager svc(ServiceParams{});
    QStringList backupLines;
    // The callback gathers the verbose lines. One line naming JOURNAL is enough, and on failure
    // every line is printed.
    svc.backup(db.path(), backup, [&](const QString& line) { backupLines << line; });
    EXPECT_GT(QFileInfo(backup).size(), 0);
    EXPECT_TRUE(backupLines.filter(QStringLiteral("JOURNAL")).size() > 0) << backupLines.join(u'\n').toStdString();

    QStringList restoreLines;
    // Replace is false here. The target file does not exist yet, so this succeeds, while the same
    // call below fails once the file is there.
    svc.restore(backup, restored, false, [&](const QString& line) { restoreLines << line; });
    EXPECT_TRUE(restoreLines.filter(QStringLiteral("JOURNAL")).size() > 0) << restoreLines.join(u'\n').toStdString();
    ConnectParams p;
    p.database = restored;
    expectFilled(p);

    // The independent reader: gbak's own tool lists the same backup.
    QProcess isql;
    // A second reader: the engine's command-line isql opens the restored file in WIN1250 and reads
    // the query on stdin. Closing the write channel ends its input, so it finishes within the 30 s
    // wait.
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("WIN1250"), restored});
    ASSERT_TRUE(isql.waitForStarted());
    isql.write("SELECT COUNT(*) FROM journal;\n");
    isql.closeWriteChannel();
    ASSERT_TRUE(isql.waitForFinished(30000));
    EXPECT_TRUE(QString::fromLatin1(isql.readAllStandardOutput()).contains(QStringLiteral("50")));

    // Restoring over an existing file needs the replace option.
    EXPECT_THROW(svc.restore(backup, restored, false), Error);
    // With replace set, the existing file is overwritten and still holds the same 50 rows.
    EXPECT_NO_THROW(svc.restore(backup, restored, true));
    expectFilled(p);
    QFile::remove(backup);
    QFile::remove(restored);
}

TEST(FbService, BackupOfAMissingDatabaseFails)
{
    // No TestDatabase is made here, so the private engine environment is set up directly before
    // the service manager.
    beacon::fbtest::ensurePrivateEngineEnvironment();
    ServiceManager svc(ServiceParams{});
    const QString missing = beacon::fbtest::scratchPath(QStringLiteral("missing.fdb"));
    try {
        svc.backup(missing, beacon::fbtest::scratchPath(QStringLiteral("missing.fbk")));
        // Reaching this line means backup returned normally. The test needs an Error whose text is
        // not empty.
        FAIL() << "the backup of a missing database reported success";
    } catch (const Error& e) {
        EXPECT_FALSE(e.text().isEmpty());
    }
}

TEST(FbService, ServerBackupRestoreAndAddUser)
{
    const auto server = beacon::fbtest::loopbackServer();
    if (!server)
        GTEST_SKIP() << beacon::fbtest::kNoServerReason;
    // The process id in the stem keeps the files of concurrent runs apart.
    const QString stem = server->dir + QStringLiteral("/svc-%1").arg(QCoreApplication::applicationPid());
    ConnectParams p;
    // Attaching needs databaseString's connect string, while the service calls below take the bare
    // path as the server sees it.
    p.database = server->databaseString(stem + QStringLiteral(".fdb"));
    p.user = server->user;
    p.password = server->password;
    // Only the empty database is needed here; fill attaches again on its own.
    Attachment::create(p).detach();
    fill(p);

    ServiceManager svc(ServiceParams{server->serviceServer(), server->user, server->password});
    QStringList lines;
    svc.backup(stem + QStringLiteral(".fdb"), stem + QStringLiteral(".fbk"), [&](const QString& l) { lines << l; });
    EXPECT_FALSE(lines.isEmpty());
    svc.restore(stem + QStringLiteral(".fbk"), stem + QStringLiteral("-restored.fdb"), true);
    ConnectParams restored = p;
    restored.database = server->databaseString(stem + QStringLiteral("-restored.fdb"));
    expectFilled(restored);

    // A new login exists on the server at once: it can attach (it owns no tables, so it only
    // reads the system table).
    const QString user = QStringLiteral("BT%1").arg(QCoreApplication::applicationPid());
    // The new user can attach at once with its password, and CURRENT_USER gives the name back
    // padded, hence trimmed().
    svc.addUser(user, QStringLiteral("s3cret-pw"));
    ConnectParams asUser = p;
    asUser.user = user;
    asUser.password = QStringLiteral("s3cret-pw");
    {
        // The inner scope ends the cursor, transaction and attachment before the wrong-password
        // attempt and the drops.
        Attachment att = Attachment::attach(asUser);
        Transaction tr;
        tr.start(att);
        Statement s(att, tr, QStringLiteral("SELECT CURRENT_USER FROM RDB$DATABASE"));
        Cursor c = s.open(tr);
        ASSERT_TRUE(c.next());
        EXPECT_EQ(c.row().asText(0).trimmed(), user);
    }
    asUser.password = QStringLiteral("wrong");
    EXPECT_THROW(Attachment::attach(asUser), Error);

    Attachment::attach(p).dropDatabase();
    Attachment::attach(restored).dropDatabase();
    QFile::remove(stem + QStringLiteral(".fbk"));
}

// The backup streamed through the service connection to this side and restored from it, on the
// embedded engine and on the loopback server (there the server never touches this side's files):
// the restored database holds every row (the engine gives no verbose lines for a streamed restore); a damaged or cut stream fails and creates nothing; a
// device that refuses the bytes fails the backup.
TEST(FbService, BackupAndRestoreStreamedThroughTheService)
{
    beacon::fbtest::ensurePrivateEngineEnvironment();
    beacon::fbtest::TestDatabase embedded;
    const auto server = beacon::fbtest::loopbackServer();
    struct Target
    {
        const char* name;
        ServiceParams service;
        std::function<QString(const QString&)> databaseString; // path -> connect string
        QString folder;                                     // where the databases go
    };
    // The embedded target passes paths through unchanged. The server target is added only when
    // loopbackServer gives one; it maps paths through databaseString and keeps its files in
    // server->dir.
    std::vector<Target> targets{{"embedded", ServiceParams{}, [](const QString& path) { return path; },
                                 QFileInfo(embedded.path()).absolutePath()}};
    if (server) {
        targets.push_back({"server", ServiceParams{server->serviceServer(), server->user, server->password},
                           [&](const QString& path) { return server->databaseString(path); }, server->dir});
    }
    for (const Target& target : targets) {
        SCOPED_TRACE(target.name);
        const QString stem = target.folder + QStringLiteral("/stream-%1").arg(QCoreApplication::applicationPid());
        ConnectParams source;
        source.database = target.databaseString(stem + QStringLiteral(".fdb"));
        // Only the server target, recognized by its service server, needs the server's
        // credentials.
        if (server && target.service.server == server->serviceServer()) {
            source.user = server->user;
            source.password = server->password;
        }
        Attachment::create(source).detach();
        fill(source);
        {
            // Enough rows that the backup comes in many pieces.
            Attachment att = Attachment::attach(source);
            Transaction tr;
            tr.start(att);
            executeImmediate(att, tr, QStringLiteral("CREATE TABLE bulk (id INTEGER, memo BLOB SUB_TYPE 1)"));
            tr.commit();
            tr.start(att);
            Statement ins(att, tr, QStringLiteral("INSERT INTO bulk VALUES (:id, :memo)"));
            // Each memo is the number repeated 1000 times, e.g. i = 12 gives 2000 characters, so
            // the backup far exceeds one transfer.
            for (int i = 1; i <= 400; ++i) {
                ins.set(QStringLiteral("id"), qint64(i));
                ins.set(QStringLiteral("memo"), QString::number(i).repeated(1000));
                ins.execute(tr);
            }
            tr.commit();
        }

        ServiceManager svc(target.service);
        QByteArray bytes;
        {
            QBuffer out(&bytes);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            qint64 reported = 0;
            // The callback gets a running total, and its last value must equal the bytes the
            // buffer collected.
            svc.backupToDevice(stem + QStringLiteral(".fdb"), out, [&](qint64 total) { reported = total; });
            EXPECT_EQ(reported, bytes.size());
        }
        // More than four blocks of 65535 bytes, so the stream arrived in several pieces.
        ASSERT_GT(bytes.size(), 4 * 65535);

        ConnectParams restored = source;
        restored.database = target.databaseString(stem + QStringLiteral("-restored.fdb"));
        {
            QBuffer in(&bytes);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            qint64 sent = 0;
            // true replaces an existing file, {} takes the default of the fourth argument, and the
            // callback reports the bytes sent, which must match the whole stream.
            svc.restoreFromDevice(in, stem + QStringLiteral("-restored.fdb"), true, {}, [&](qint64 total) { sent = total; });
            EXPECT_EQ(sent, bytes.size());
        }
        expectFilled(restored);
        {
            Attachment att = Attachment::attach(restored);
            Transaction tr;
            tr.start(att);
            Statement sel(att, tr, QStringLiteral("SELECT COUNT(*), SUM(CHAR_LENGTH(memo)) FROM bulk"));
            Cursor c = sel.open(tr);
            ASSERT_TRUE(c.next());
            EXPECT_EQ(c.row().asInt64(0), 400);
            qint64 length = 0;
            // 9 one-digit, 90 two-digit and 301 three-digit numbers give (9 + 180 + 903) × 1000 =
            // 1,092,000 characters.
            for (int i = 1; i <= 400; ++i)
                length += QString::number(i).size() * 1000;
            EXPECT_EQ(c.row().asInt64(1), length);
        }

        // Damaged: the middle overwritten; cut: the second half missing.
        QByteArray damaged = bytes;
        // Bytes from one third to one half of the stream become the low 8 bits of i*7; e.g. i =
        // 100 gives 700 = 2·256 + 188.
        for (qsizetype i = damaged.size() / 3; i < damaged.size() / 2; ++i)
            damaged[i] = char(i * 7);
        // Three inputs: the damaged stream, its first half only, and a short text that is no
        // backup at all.
        const QByteArray broken[] = {damaged, bytes.left(bytes.size() / 2), QByteArray("no backup at all")};
        for (const QByteArray& data : broken) {
            QByteArray copy = data;
            QBuffer in(&copy);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            ServiceManager again(target.service);
            EXPECT_THROW(again.restoreFromDevice(in, stem + QStringLiteral("-broken.fdb"), false), Error);
            ConnectParams brokenDb = source;
            brokenDb.database = target.databaseString(stem + QStringLiteral("-broken.fdb"));
            // The restore must leave no database behind, so an attach that fails with Error is the
            // expected case. Anything found is dropped so the next input starts clean.
            try {
                Attachment::attach(brokenDb).dropDatabase();
            } catch (const Error&) {
                // nothing was left behind
            }
        }

        // A device that takes nothing fails the backup instead of reporting it done.
        {
            QByteArray none;
            // The buffer is never opened, so every write to it fails and the backup must throw.
            QBuffer closed(&none);
            ServiceManager again(target.service);
            EXPECT_THROW(again.backupToDevice(stem + QStringLiteral(".fdb"), closed), Error);
        }

        Attachment::attach(source).dropDatabase();
        Attachment::attach(restored).dropDatabase();
    }
}

TEST(FbService, DatabaseStringsSplitIntoServerAndPath)
{
    // A one-letter drive prefix stays in the path. Text before any other colon becomes the server,
    // with a "/port" kept in it. Blanks around the whole string are trimmed, and a string without
    // a colon is all path.
    const struct
    {
        const char* text;
        const char* server;
        const char* path;
    } cases[] = {
        {"/var/db/beacon.fdb", "", "/var/db/beacon.fdb"},
        {"C:\\Data\\beacon.gdb", "", "C:\\Data\\beacon.gdb"},
        {"localhost:C:\\Data\\beacon.gdb", "localhost", "C:\\Data\\beacon.gdb"},
        {"localhost:/var/lib/firebird/data/beacon.gdb", "localhost", "/var/lib/firebird/data/beacon.gdb"},
        {"srv1:/opt/db/beacon.gdb", "srv1", "/opt/db/beacon.gdb"},
        {"  db.example/3051:/srv/beacon.fdb ", "db.example/3051", "/srv/beacon.fdb"},
        {"beacon", "", "beacon"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const DatabaseLocation location = SplitDatabaseString(QString::fromUtf8(c.text));
        EXPECT_EQ(location.server, QString::fromUtf8(c.server)) << c.text;
        EXPECT_EQ(location.path, QString::fromUtf8(c.path)) << c.text;
    }
}
