// Backup and restore through the service manager: the connection-string rules and the proposed
// name as tables; then on the embedded engine and on the loopback server, a backup and a restore
// with the data compared, and a damaged backup that leaves the database as it was with the safety
// backup named. The server's password never reaches a message, the output lines or the log.
#include "adminfixture.h"

#include "db/dbmodel.h"
#include "fbclient.h"
#include "fbservice.h"
#include "fbtestdb.h"
#include "shell/admin/databasebackup.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace beacon;
using namespace beacon::admintest;

namespace {

TEST(BackupRules, ServerAndDatabaseOfTheConnectionString)
{
    struct Case
    {
        QString connection;
        QString server;
        QString database;
    };
    const Case cases[] = {
        {QStringLiteral("localhost:C:\\Data\\beacon.gdb"), QStringLiteral("localhost"), QStringLiteral("C:\\Data\\beacon.gdb")},
        {QStringLiteral("C:\\Data\\beacon.gdb"), QString(), QStringLiteral("C:\\Data\\beacon.gdb")},
        {QStringLiteral("srv1:/opt/db/beacon.gdb"), QStringLiteral("srv1"), QStringLiteral("/opt/db/beacon.gdb")},
        {QStringLiteral("localhost/3051:/db/x.fdb"), QStringLiteral("localhost/3051"), QStringLiteral("/db/x.fdb")},
        {QStringLiteral("/db/x.fdb"), QString(), QStringLiteral("/db/x.fdb")},
        {QStringLiteral("127.0.0.1/3050:/db/x.fdb"), QStringLiteral("127.0.0.1/3050"), QStringLiteral("/db/x.fdb")},
    };
    for (const Case& c : cases) {
        const TBackupTarget target = BackupTargetOf(c.connection);
        EXPECT_EQ(target.server, c.server) << c.connection.toStdString();
        EXPECT_EQ(target.database, c.database) << c.connection.toStdString();
    }
    EXPECT_EQ(coretest::MessageOf([] { BackupTargetOf(QStringLiteral("srv1:")); }),
              QStringLiteral("Nastavení připojení neuvádí databázi."));
    EXPECT_EQ(coretest::MessageOf([] { BackupTargetOf(QStringLiteral("/") + QString(255, u'a')); }).left(33),
              QStringLiteral("Název databáze je delší než 255 z"));
    EXPECT_EQ(ProposedBackupName(QDate(2024, 1, 5)), QStringLiteral("beacon-240105.bck"));
    EXPECT_EQ(ProposedBackupName(QDate(2031, 12, 31)), QStringLiteral("beacon-311231.bck"));
}

class BackupTest : public AdminTest
{
protected:
    // The database the client works on, with its password (none for the embedded engine).
    void UseServer(const fbtest::LoopbackServer& server)
    {
        serverPath = server.dir + QStringLiteral("/backup-%1.fdb").arg(QCoreApplication::applicationPid());
        QFile::remove(serverPath);
        // The server's copy of the test database, made by a backup and restore of its own.
        fb::ServiceManager embedded(fb::ServiceParams{});
        const QString transfer = server.dir + QStringLiteral("/transfer-%1.fbk").arg(QCoreApplication::applicationPid());
        m_model->Disconnect();
        m_client.reset();
        embedded.backup(m_db->path(), transfer);
        fb::ServiceManager remote(fb::ServiceParams{server.serviceServer(), server.user, server.password});
        remote.restore(transfer, serverPath, true);
        QFile::remove(transfer);
        m_client = std::make_unique<coretest::ScratchClient>(ScratchPath() + QLatin1Char('/'), m_db->path());
        Global().SetSetting(QStringLiteral("connection-string"), server.databaseString(serverPath));
        Global().SetSetting(QStringLiteral("connection-login"), server.user);
        Global().SetSetting(QStringLiteral("connection-passwd"), server.password);
        password = server.password;
        // The backup files stay on this side: the server streams them through its service.
        folder = ScratchPath() + QLatin1Char('/');
        LogIn(admin);
    }

    void UseEmbedded()
    {
        // The restore replaces the file: nobody else may be attached.
        m_model->Disconnect();
        folder = ScratchPath() + QLatin1Char('/');
        LogIn(admin);
    }

    // What the client's connection reads.
    QStringList Rows(const QString& sql)
    {
        return dbtest::QueryRows(&Global().GetConnection(), sql);
    }

    void Change(const QString& sql)
    {
        Global().GetConnection().ExecScriptText(sql);
    }

    void ExpectNoPassword(const TDatabaseBackup& backup)
    {
        if (password.isEmpty())
            return;
        for (const QString& text : ui->messages + backup.OutputLines())
            EXPECT_FALSE(text.contains(password)) << text.toStdString();
        EXPECT_FALSE(testfiles::ReadBytesOrEmpty(Global().LogFilePath()).contains(password.toUtf8()));
    }

    // Backup, a change, a restore: the change is gone and the client asked to start again.
    void RoundTrip()
    {
        Change(QStringLiteral("INSERT INTO cislst (ident, cisnam, typpro, sysgrp) VALUES (1600, 'Před zálohou', 'ZAL', 0);"));
        const QString file = folder + QStringLiteral("beacon-test-%1.bck").arg(QCoreApplication::applicationPid());
        QFile::remove(file);
        ui->fileToSave = file;
        TDatabaseBackup backup(Global());
        backup.Now = [] { return QDateTime(QDate(2024, 1, 5), QTime(10, 30)); };
        ASSERT_TRUE(backup.Backup()) << ui->messages.join(u'\n').toStdString();
        ASSERT_EQ(ui->fileDialogs.size(), 1u);
        EXPECT_EQ(ui->fileDialogs[0].second.fileName, QStringLiteral("beacon-240105.bck"));
        EXPECT_TRUE(ui->fileDialogs[0].second.confirmOverwrite);
        EXPECT_GT(QFileInfo(file).size(), 0);
        EXPECT_EQ(ui->paths, QStringList{QFileInfo(file).absolutePath()});
        EXPECT_FALSE(backup.OutputLines().isEmpty());
        EXPECT_EQ(ui->waitCaptions, QStringList{QStringLiteral("probíhá zálohování databáze ...")});

        Change(QStringLiteral("UPDATE cislst SET cisnam='Po záloze' WHERE ident=1600;\nDELETE FROM cisval WHERE cislst=32;"));
        ui->fileToOpen = file;
        ui->answers.push_back(UiAnswer::Yes);
        int closes = 0;
        const TRestoreOutcome outcome = backup.Restore([&] {
            ++closes;
            return true;
        });
        EXPECT_EQ(outcome, TRestoreOutcome::Restart) << ui->messages.join(u'\n').toStdString();
        EXPECT_EQ(closes, 1);
        ASSERT_EQ(ui->questions.size(), 1);
        EXPECT_TRUE(ui->questions[0].contains(file));
        EXPECT_TRUE(ui->questions[0].contains(BackupTargetOf(Global().GetSetting(QStringLiteral("connection-string"))).database));
        EXPECT_EQ(ui->started.size(), 1);
        EXPECT_EQ(QDir(backup.SafetyFolder()).entryList({QStringLiteral("beacon-pred-obnovou-20240105-103000.bck")}, QDir::Files).size(), 1);
        // The data of the backup is back.
        EXPECT_EQ(Rows(QStringLiteral("SELECT cisnam FROM cislst WHERE ident=1600")), QStringList{QStringLiteral("Před zálohou")});
        EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM cisval WHERE cislst=32")), QStringList{QStringLiteral("3")});
        // No scratch database of the check is left beside it.
        const QString database = BackupTargetOf(Global().GetSetting(QStringLiteral("connection-string"))).database;
        EXPECT_TRUE(QDir(QFileInfo(database).absolutePath())
                        .entryList({QFileInfo(database).fileName() + QStringLiteral(".kontrola-*")}, QDir::Files)
                        .isEmpty());
        ExpectNoPassword(backup);
        QFile::remove(file);
    }

    // A damaged backup: the database stays as it was, the client is connected again and the
    // message says where the safety backup is.
    void DamagedBackup()
    {
        Change(QStringLiteral("INSERT INTO cislst (ident, cisnam, typpro, sysgrp) VALUES (1601, 'Zůstane', 'ZAL', 0);"));
        const QString file = folder + QStringLiteral("poskozena-%1.bck").arg(QCoreApplication::applicationPid());
        testfiles::WriteBytes(file, QByteArray("not a backup at all ").repeated(2000));
        ui->fileToOpen = file;
        ui->answers.push_back(UiAnswer::Yes);
        TDatabaseBackup backup(Global());
        backup.Now = [] { return QDateTime(QDate(2024, 1, 6), QTime(8, 0)); };
        EXPECT_EQ(backup.Restore([] { return true; }), TRestoreOutcome::Failed);
        ASSERT_EQ(ui->messages.size(), 1);
        const QString safety = backup.SafetyFolder() + QStringLiteral("beacon-pred-obnovou-20240106-080000.bck");
        EXPECT_TRUE(ui->messages[0].startsWith(QStringLiteral("Nepodařilo se data obnovit!"))) << ui->messages[0].toStdString();
        EXPECT_TRUE(ui->messages[0].contains(safety)) << ui->messages[0].toStdString();
        EXPECT_TRUE(QFileInfo::exists(safety));
        EXPECT_TRUE(ui->started.isEmpty());
        EXPECT_TRUE(Global().Connected());
        EXPECT_EQ(Rows(QStringLiteral("SELECT cisnam FROM cislst WHERE ident=1601")), QStringList{QStringLiteral("Zůstane")});
        ExpectNoPassword(backup);
        QFile::remove(file);
    }

    QString folder;
    QString password;
    QString serverPath;
};

TEST_F(BackupTest, EmbeddedRoundTripRestoresTheData)
{
    UseEmbedded();
    RoundTrip();
}

TEST_F(BackupTest, EmbeddedRestoreOfADamagedFileLeavesTheDatabaseAsItWas)
{
    UseEmbedded();
    DamagedBackup();
}

TEST_F(BackupTest, ServerRoundTripRestoresTheData)
{
    const auto server = fbtest::loopbackServer();
    if (!server)
        GTEST_SKIP() << fbtest::kNoServerReason;
    UseServer(*server);
    RoundTrip();
    Global().CloseConnection();
    QFile::remove(serverPath);
}

TEST_F(BackupTest, ServerRestoreOfADamagedFileLeavesTheDatabaseAsItWas)
{
    const auto server = fbtest::loopbackServer();
    if (!server)
        GTEST_SKIP() << fbtest::kNoServerReason;
    UseServer(*server);
    DamagedBackup();
    Global().CloseConnection();
    QFile::remove(serverPath);
}

TEST_F(BackupTest, CancelOrNoLeavesEverythingAndAnotherBackEndHasNoBackup)
{
    UseEmbedded();
    TDatabaseBackup backup(Global());
    // Cancelled file dialog: nothing, not even the windows are closed.
    int closes = 0;
    const auto closeWindows = [&] {
        ++closes;
        return true;
    };
    EXPECT_EQ(backup.Restore(closeWindows), TRestoreOutcome::Nothing);
    EXPECT_FALSE(backup.Backup());
    // "No" to the question, then a window that refuses to close.
    ui->fileToOpen = ScratchPath() + QStringLiteral("/x.bck");
    ui->answers.push_back(UiAnswer::No);
    EXPECT_EQ(backup.Restore(closeWindows), TRestoreOutcome::Nothing);
    EXPECT_EQ(closes, 0);
    ui->answers.push_back(UiAnswer::Yes);
    EXPECT_EQ(backup.Restore([] { return false; }), TRestoreOutcome::Nothing);
    EXPECT_TRUE(ui->waitCaptions.isEmpty());
    EXPECT_TRUE(Global().Connected());

    // A connection of another kind offers neither and the handlers do nothing.
    Global().SetSetting(QStringLiteral("connection-type"), QStringLiteral("NATIVE-TXT"));
    const size_t dialogs = ui->fileDialogs.size();
    EXPECT_FALSE(backup.Available());
    EXPECT_FALSE(backup.Backup());
    EXPECT_EQ(backup.Restore(closeWindows), TRestoreOutcome::Nothing);
    EXPECT_EQ(ui->fileDialogs.size(), dialogs);
}

} // namespace
