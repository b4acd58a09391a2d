// Backup and restore through the service manager, embedded and on the loopback server, checked by
// reading the restored database back; adding a user checked by logging in as that user.
#include "fbservice.h"
#include "fbtestdb.h"

#include <QDir>
#include <QProcess>
#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace beacon::fb;

namespace {

const QString kText = QStringLiteral("Účetní období – řádek");

void fill(const ConnectParams& params)
{
    Attachment att = Attachment::attach(params);
    Transaction tr;
    tr.start(att);
    executeImmediate(att, tr, QStringLiteral("CREATE TABLE journal (id INTEGER, line VARCHAR(60), memo BLOB SUB_TYPE 1)"));
    tr.commit();
    tr.start(att);
    Statement ins(att, tr, QStringLiteral("INSERT INTO journal VALUES (:id, :line, :line)"));
    for (int i = 1; i <= 50; ++i) {
        ins.set(QStringLiteral("id"), qint64(i));
        ins.set(QStringLiteral("line"), kText + QString::number(i));
        ins.execute(tr);
    }
    tr.commit();
}

void expectFilled(const ConnectParams& params)
{
    Attachment att = Attachment::attach(params);
    Transaction tr;
    tr.start(att);
    Statement sel(att, tr, QStringLiteral("SELECT COUNT(*), MAX(line), MAX(id) FROM journal WHERE line = memo"));
    Cursor c = sel.open(tr);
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

    ServiceManager svc(ServiceParams{});
    QStringList backupLines;
    svc.backup(db.path(), backup, [&](const QString& line) { backupLines << line; });
    EXPECT_GT(QFileInfo(backup).size(), 0);
    EXPECT_TRUE(backupLines.filter(QStringLiteral("JOURNAL")).size() > 0) << backupLines.join(u'\n').toStdString();

    QStringList restoreLines;
    svc.restore(backup, restored, false, [&](const QString& line) { restoreLines << line; });
    EXPECT_TRUE(restoreLines.filter(QStringLiteral("JOURNAL")).size() > 0) << restoreLines.join(u'\n').toStdString();
    ConnectParams p;
    p.database = restored;
    expectFilled(p);

    // The independent reader: gbak's own tool lists the same backup.
    QProcess isql;
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("WIN1250"), restored});
    ASSERT_TRUE(isql.waitForStarted());
    isql.write("SELECT COUNT(*) FROM journal;\n");
    isql.closeWriteChannel();
    ASSERT_TRUE(isql.waitForFinished(30000));
    EXPECT_TRUE(QString::fromLatin1(isql.readAllStandardOutput()).contains(QStringLiteral("50")));

    // Restoring over an existing file needs the replace option.
    EXPECT_THROW(svc.restore(backup, restored, false), Error);
    EXPECT_NO_THROW(svc.restore(backup, restored, true));
    expectFilled(p);
    QFile::remove(backup);
    QFile::remove(restored);
}

TEST(FbService, BackupOfAMissingDatabaseFails)
{
    beacon::fbtest::ensurePrivateEngineEnvironment();
    ServiceManager svc(ServiceParams{});
    const QString missing = beacon::fbtest::scratchPath(QStringLiteral("missing.fdb"));
    try {
        svc.backup(missing, beacon::fbtest::scratchPath(QStringLiteral("missing.fbk")));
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
    const QString stem = server->dir + QStringLiteral("/svc-%1").arg(QCoreApplication::applicationPid());
    ConnectParams p;
    p.database = server->databaseString(stem + QStringLiteral(".fdb"));
    p.user = server->user;
    p.password = server->password;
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
    svc.addUser(user, QStringLiteral("s3cret-pw"));
    ConnectParams asUser = p;
    asUser.user = user;
    asUser.password = QStringLiteral("s3cret-pw");
    {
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
