// The client's start-up, log-in, tool bar, "Validace" and password change on embedded databases,
// with scripted answers.
#include "base/utilities.h"
#include "db/dbmodel.h"
#include "global/clientglobal.h"
#include "linker/classregistry.h"
#include "linker/objectlinker.h"
#include "modules/organizations/records/organisations.h"
#include "modules/organizations/records/registration.h"
#include "paramrecords/paramrecord.h"
#include "rights/recordrights.h"
#include "rights/users.h"
#include "shell/client/aboutwindow.h"
#include "shell/client/clientwindow.h"
#include "shell/client/logindialog.h"
#include "shell/client/moduletoolbar.h"
#include "shell/client/passwordchange.h"
#include "shell/client/startup.h"
#include "shell/client/validation.h"
#include "shell/controls/pelcombo.h"
#include "shell/forms/filterdialogs.h"
#include "shell/forms/frmiparams.h"
#include "shell/forms/frmlparams.h"
#include "shell/jobs/jobspooler.h"
#include "shell/testing/errorwindows.h"
#include "shell/testing/modaldialogs.h"
#include "shell/testing/scriptedui.h"
#include "testing/embeddeddatabase.h"
#include "testing/scratchclient.h"

#include "fbservice.h"
#include "inifile.h"
#include "fbtestdb.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>
#include <QMenu>
#include <QMenuBar>
#include <QLabel>
#include <QLineEdit>
#include <QAction>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QThread>
#include <QApplication>

#include <atomic>

using namespace beacon;

namespace {

// The one password every test user is given. Its "á" has no key on the test keyboard, so the Enter
// test below types it in whole. Several tests check that this text never appears in an error
// message or in the stored password column.
const QString kPassword = QStringLiteral("Modrá-Lampa-42");

// The build of a shipped server script: the number its name starts with ("0003-700-x.xml" is of
// build 3), as the build number of the program is found.
int ScriptBuild(const QFileInfo& script)
{
    // Takes the text before the first dash and reads it as a number. "0003-700-x.xml" gives
    // "0003", which is 3. A name with no dash is read whole, so "abc.xml" fails to convert and
    // QString::toInt gives 0.
    return script.fileName().section(u'-', 0, 0).toInt();
}

QFileInfoList ShippedServerScripts()
{
    // Lists only the plain files matching *.xml in the folder given at build time, sorted by name.
    // With build prefixes padded to four digits, as the names here use, name order is also build
    // order.
    return QDir(QStringLiteral(BEACON_SERVER_SCRIPTS_DIR)).entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
}

// The highest build of the shipped server scripts.
int ShippedBuild()
{
    // Starts at 0, so a folder without scripts gives build 0. The build-2 test asserts at least 3
    // before relying on this.
    int build = 0;
    for (const QFileInfo& script : ShippedServerScripts())
        build = std::max(build, ScriptBuild(script));
    return build;
}

// Each test builds its client through Client(), which binds the program's globals to a database.
// ui collects every question, message, started program and file dialog, and feeds queued answers
// back. dialogs counts calls of the log-in dialog callback.
class StartupTest : public coretest::EmbeddedDatabaseTest
{
protected:
    // A running client on the test database (or on another database path).
    TLNVGlobal& Client(const QString& database = QString())
    {
        // The new client is constructed before the assignment destroys the previous one. Loops
        // that call Client() on every pass reset m_client at the end of the pass, so only one
        // client is alive while the next is built.
        m_client = std::make_unique<coretest::ScratchClient>(ScratchPath() + QLatin1Char('/'),
                                                             database.isEmpty() ? m_db->path() : database);
        // The program's build is the highest build of the scripts it ships.
        m_client->Global().SetBuildNumber(ShippedBuild());
        // The reference stays valid only until m_client is reset or replaced by the next Client()
        // call.
        return m_client->Global();
    }

    // The first user, as the login dialog makes him on an empty user table.
    void AddAdministrator(TLNVGlobal& global, const QString& name = QStringLiteral("spravce"))
    {
        TQDMusrideList& users = GetUsers(global);
        // Level 2 is the administering level, as the backup test's case table notes.
        AddUserWithAllRights(users, GetUserGroups(global), name, QStringLiteral("Správce"), kPassword, 2);
    }

    TStartupOptions Options()
    {
        // The defaults give a start-up that cannot stall. There is a single connection attempt
        // with no pause, a fixed "today" and a log-in dialog that counts itself and then declines.
        TStartupOptions options;
        options.waitAttempts = 1;
        options.waitPauseMs = 0;
        // Pinned so that the weekly update rule is deterministic. Tests that want no update
        // question store a NextUpdate of 2026-12-20, which lies after this day.
        options.today = QDate(2026, 12, 14);
        options.loginDialog = [this] {
            ++dialogs;
            // Returning false acts as a cancelled dialog. This is why AutoLogin expects
            // TStartupResult::End whenever the dialog was shown.
            return false;
        };
        return options;
    }

    // The administrator logged in; organisation 1 (named, unless the name is empty) in a group where
    // he holds the right; the generic list window and record dialog for organisations (their own
    // windows come with their module) and the client's linker, whose predecessor is returned.
    std::unique_ptr<TKOBLinker> GenericOrganisationWindows(TLNVGlobal& global, const char* right, const QString& name)
    {
        AddAdministrator(global);
        EXPECT_TRUE(TryLogin(global, QStringLiteral("spravce"), kPassword, {}).loggedIn);
        // The ident of the user just logged in, used for both the group lookup and the
        // organisation row.
        const int user = global.CurrentUserIdent();
        // right is pasted into the SQL as a column name of grpusr, so it must be one such column
        // ("iscrea", "iswrit", "isread" in the callers). MIN picks the lowest group where the user
        // holds it.
        const int group = CountRows(
            QStringLiteral("SELECT MIN(sysgrp) FROM grpusr WHERE %1=1 AND usride=%2").arg(QLatin1String(right)).arg(user));
        // EXPECT rather than ASSERT, because this helper returns a value. A missing group shows as
        // a failure, but the set-up still goes on.
        EXPECT_GT(group, 0);
        // Points the class row of object type 70 at the generic parameter list and record windows.
        // It then stores organisation 1 under the user and the group found, updating it if it
        // already exists.
        QString script = QStringLiteral("UPDATE cfgcls SET frmlst='TFrmlParams', frmitm='TFrmiparamsSheets' WHERE typobj=70;\n"
                                        "UPDATE OR INSERT INTO eviorg (ident, typobj, usride, sysgrp, sysclr) VALUES (1, 70, %1, %2, 0) MATCHING (ident);\n")
                             .arg(user)
                             .arg(group);
        // The name is kept as a parameter row with reftbl 7, refeid 1 and syspar 150. The other
        // tests read these same columns back as the organisation's name.
        if (!name.isEmpty())
            script += QStringLiteral("INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) "
                                     "VALUES (GEN_ID(GEN_PARVAL, 1), 7, 1, 150, '%1');\n").arg(name);
        // The generator is set to 1, so the next organisation made through the windows gets ident
        // 2. This gives the "2|Beta" row of the record dialog test.
        Exec(script + QStringLiteral("SET GENERATOR GEN_EVIORG TO 1;\n"));
        // Both registrations are needed before the linker can create the organisation classes and
        // the parameter forms named in cfgcls.
        RegisterOrganizationClasses();
        RegisterParamFormClasses();
        // Returns the linker in place before. Every caller restores it with a scope guard, so
        // later tests get the usual linker back even when an ASSERT returns early.
        return SetLinker(std::make_unique<TKOBTarvescoLinker>());
    }

    // Drops the client and its connection before the fixture's database goes.
    void TearDown() override { m_client.reset(); }

    // Installed for the whole test. ui-> reaches the scripted service, so its recorded lists can
    // be read and its answers queued.
    coretest::UiServicesScope<shelltest::ScriptedUi> ui;
    // Loops reset this to 0 on every pass, because each pass expects its own count of dialogs.
    int dialogs = 0;
    std::unique_ptr<coretest::ScratchClient> m_client;
};

TEST_F(StartupTest, FirstStartOnAnEmptyDatabaseRunsTheServerScriptsAndAsksForTheFirstUser)
{
    // A fresh database with no schema, unlike the fixture's m_db, so start-up must build
    // everything from the scripts.
    fbtest::TestDatabase empty;
    TLNVGlobal& global = Client(empty.path());
    // The shipped server scripts in the installation's data folder.
    const QString scripts = global.GetAppDir() + QStringLiteral("XML/Server/");
    QDir().mkpath(scripts);
    for (const QFileInfo& file : QDir(QStringLiteral(BEACON_SERVER_SCRIPTS_DIR)).entryInfoList({QStringLiteral("*.xml")}))
        ASSERT_TRUE(QFile::copy(file.filePath(), scripts + file.fileName()));
    // A NextUpdate after Options().today keeps the weekly update question away. That lets the test
    // expect no question at all at the end.
    global.SetSetting(QStringLiteral("NextUpdate"), QString::number(DayNumber(QDate(2026, 12, 20))));

    TStartupOptions options = Options();
    bool firstUserMode = false;
    options.loginDialog = [&] {
        ++dialogs;
        // Recorded at the moment the dialog is shown, before CreateFirstUser makes the user. It
        // therefore tells whether the dialog would have come up in first-user mode.
        firstUserMode = NoUserYet(global);
        return CreateFirstUser(global, QStringLiteral("Spravce"), kPassword, kPassword, {}).loggedIn;
    };
    TStartupReport report;
    // Passes only if the scripts ran and the single dialog call logged in.
    EXPECT_EQ(RunStartup(global, options, report), TStartupResult::GoOn);
    EXPECT_TRUE(report.updates.Ok) << report.updates.Errors.join(u'\n').toStdString();
    EXPECT_TRUE(report.backupAvailable);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(firstUserMode);
    // A second, separate connection, so the checks see what the start-up committed rather than its
    // own open transaction.
    auto observer = OpenModel(QStringLiteral("NATIVE-INTERBASE"), empty.path(), QString(), QString());
    // The highest build recorded in cisver must equal the highest build among the shipped script
    // names.
    EXPECT_EQ(dbtest::QueryRows(observer.get(), QStringLiteral("SELECT MAX(cbuild) FROM cisver")),
              QStringList{QString::number(ShippedBuild())});
    // The first user administers and holds every right in every group.
    EXPECT_TRUE(global.HasRight(4));
    // The values of code list 59 are taken as the groups, joined on sysgrp. The count is of groups
    // where the user lacks any of read, write, delete or create, and it must be 0.
    EXPECT_EQ(dbtest::QueryRows(observer.get(), QStringLiteral("SELECT COUNT(*) FROM cisval v WHERE v.cislst=59 AND NOT EXISTS "
                                                               "(SELECT 1 FROM grpusr g WHERE g.sysgrp=v.cisval AND g.isread=1 "
                                                               "AND g.iswrit=1 AND g.isdele=1 AND g.iscrea=1)")),
              QStringList{QStringLiteral("0")});
    EXPECT_TRUE(ui->questions.isEmpty());
    // Disconnected before the TestDatabase leaves scope at the end of the test.
    observer->Disconnect();
}

TEST_F(StartupTest, ADatabaseOfBuild2IsBroughtToTheShippedBuildAtItsNextStart)
{
    // Below build 3 there would be no later scripts to add on the second start, and the test would
    // prove nothing.
    ASSERT_GE(ShippedBuild(), 3);
    fbtest::TestDatabase empty;
    TLNVGlobal& global = Client(empty.path());
    const QString scripts = global.GetAppDir() + QStringLiteral("XML/Server/");
    QDir().mkpath(scripts);
    // The scripts an installation of build 2 shipped, or the rest that this one adds.
    const auto install = [&](bool ofBuild2) {
        for (const QFileInfo& file : ShippedServerScripts()) {
            if ((ScriptBuild(file) <= 2) == ofBuild2)
                ASSERT_TRUE(QFile::copy(file.filePath(), scripts + file.fileName())) << file.fileName().toStdString();
        }
    };
    global.SetSetting(QStringLiteral("NextUpdate"), QString::number(DayNumber(QDate(2026, 12, 20))));
    TStartupOptions options = Options();
    options.loginDialog = [&] {
        ++dialogs;
        // The first start has no user yet and makes one; the second start logs that user in. This
        // gives the expected count of two dialogs.
        if (NoUserYet(global))
            return CreateFirstUser(global, QStringLiteral("Spravce"), kPassword, kPassword, {}).loggedIn;
        return TryLogin(global, QStringLiteral("Spravce"), kPassword, {}).loggedIn;
    };
    // Opens a fresh connection for each query and closes it again, so no observer holds the
    // database while the next start-up runs.
    const auto observed = [&](const QString& sql) {
        auto observer = OpenModel(QStringLiteral("NATIVE-INTERBASE"), empty.path(), QString(), QString());
        const QStringList rows = dbtest::QueryRows(observer.get(), sql);
        observer->Disconnect();
        return rows;
    };
    // Yields 1 only when table FAKREG exists and PARVAL has a trigger named PARVAL_FAKREG, both
    // made by a later build's script.
    const QString invoiceNumbers = QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS r JOIN RDB$TRIGGERS t ON t.RDB$RELATION_NAME = 'PARVAL' "
                                                  "AND t.RDB$TRIGGER_NAME = 'PARVAL_FAKREG' WHERE r.RDB$RELATION_NAME = 'FAKREG'");

    // A program of build 2 made the database.
    global.SetBuildNumber(2);
    install(true);
    TStartupReport older;
    ASSERT_EQ(RunStartup(global, options, older), TStartupResult::GoOn);
    ASSERT_TRUE(older.updates.Ok) << older.updates.Errors.join(u'\n').toStdString();
    EXPECT_EQ(observed(QStringLiteral("SELECT MAX(cbuild) FROM cisver")), QStringList{QStringLiteral("2")});
    // Before the upgrade, the later build's objects must be absent.
    EXPECT_EQ(observed(invoiceNumbers), QStringList{QStringLiteral("0")});

    // The program of this build starts on it: the scripts of the later builds run, once each.
    global.SetBuildNumber(ShippedBuild());
    install(false);
    TStartupReport current;
    // The second start runs on the same database and the same folder, now holding the later
    // scripts as well.
    EXPECT_EQ(RunStartup(global, options, current), TStartupResult::GoOn);
    EXPECT_TRUE(current.updates.Ok) << current.updates.Errors.join(u'\n').toStdString();
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(observed(QStringLiteral("SELECT MAX(cbuild) FROM cisver")), QStringList{QString::number(ShippedBuild())});
    EXPECT_EQ(observed(invoiceNumbers), QStringList{QStringLiteral("1")});
    // Exactly one srvupd row for the script's file name, so the script is recorded as run once.
    EXPECT_EQ(observed(QStringLiteral("SELECT COUNT(*) FROM srvupd WHERE filena = '0004-700-invoicenumbers.xml'")),
              QStringList{QStringLiteral("1")});
}

TEST_F(StartupTest, AWrongConnectionStartsTheConnectionManagerOnceAndEndsCleanly)
{
    // The folder does not exist, so no connection can succeed.
    TLNVGlobal& global = Client(ScratchPath() + QStringLiteral("/missing/none.fdb"));
    TStartupReport report;
    EXPECT_EQ(RunStartup(global, Options(), report), TStartupResult::Failed);
    // The connection manager program "obcm" is started from the program folder, once. The log-in
    // dialog is never reached.
    EXPECT_EQ(ui->started, QStringList{global.ProgramDir() + QStringLiteral("obcm")});
    EXPECT_EQ(dialogs, 0);
    EXPECT_FALSE(global.Connected());
}

TEST_F(StartupTest, LoginRightAndWrong)
{
    TLNVGlobal& global = Client();
    AddAdministrator(global);
    // "0" is taken as "do not remember the password". The last part of the test sets "1" and finds
    // the password kept in the settings.
    global.SetSetting(QStringLiteral("usr-forgot"), QStringLiteral("0"));

    TLoginAttempt wrong = TryLogin(global, QStringLiteral("spravce"), QStringLiteral("jine"), {});
    EXPECT_FALSE(wrong.loggedIn);
    // close false keeps the log-in dialog open for another try.
    EXPECT_FALSE(wrong.close);
    EXPECT_EQ(wrong.error, QStringLiteral("nesprávné přihlašovací jméno nebo heslo"));
    EXPECT_FALSE(wrong.error.contains(kPassword));
    // A failed attempt leaves no current user, so the ident stays 0.
    EXPECT_EQ(global.CurrentUserIdent(), 0);

    // The name typed in capitals logs in, yet the remembered name afterwards is "spravce" rather
    // than the text typed.
    TLoginAttempt right = TryLogin(global, QStringLiteral("SPRAVCE"), kPassword, {});
    EXPECT_TRUE(right.loggedIn);
    EXPECT_TRUE(right.close);
    EXPECT_TRUE(right.error.isEmpty());
    EXPECT_EQ(global.GetSetting(QStringLiteral("usr-ncknam")), QStringLiteral("spravce"));
    // Not remembered: no password stays in the settings.
    EXPECT_EQ(global.GetSetting(QStringLiteral("usr-passwd")), QString());

    global.SetSetting(QStringLiteral("usr-forgot"), QStringLiteral("1"));
    EXPECT_TRUE(TryLogin(global, QStringLiteral("spravce"), kPassword, {}).loggedIn);
    // With usr-forgot at "1", the plain password is written into the settings.
    EXPECT_EQ(global.GetSetting(QStringLiteral("usr-passwd")), kPassword);
}

TEST_F(StartupTest, TheLoginDialogNeverShowsAPasswordAndClosesOnlyLoggedIn)
{
    TLNVGlobal& global = Client();
    AddAdministrator(global);
    global.SetSetting(QStringLiteral("usr-ncknam"), QStringLiteral("spravce"));
    // A password stored in the settings must still not be put into the dialog's field.
    global.SetSetting(QStringLiteral("usr-passwd"), kPassword);
    TFrmLogin dialog;
    dialog.SetItem(&global);
    EXPECT_EQ(dialog.encknam->text(), QStringLiteral("spravce"));
    EXPECT_TRUE(dialog.epasswd->text().isEmpty());
    EXPECT_FALSE(dialog.FirstUserMode());
    dialog.epasswd->setText(QStringLiteral("spatne"));
    dialog.actLoginExecute();
    EXPECT_FALSE(dialog.LoggedIn());
    // A failed attempt empties the password field.
    EXPECT_TRUE(dialog.epasswd->text().isEmpty());
    // Closing before a successful log-in gives Cancel.
    EXPECT_EQ(dialog.FormClose(), TModalResult::Cancel);
    dialog.epasswd->setText(kPassword);
    dialog.actLoginExecute();
    EXPECT_TRUE(dialog.LoggedIn());
    // After the successful attempt the dialog's stored result is Ok.
    EXPECT_EQ(dialog.StoredResult(), TModalResult::Ok);
}

TEST_F(StartupTest, TheFirstUserMustConfirmHisPassword)
{
    TLNVGlobal& global = Client();
    ASSERT_TRUE(NoUserYet(global));
    // Mismatched password and confirmation give "hesla nesouhlasí" and create nobody.
    EXPECT_EQ(CreateFirstUser(global, QStringLiteral("petr"), kPassword, QStringLiteral("jine"), {}).error,
              QStringLiteral("hesla nesouhlasí"));
    // An empty password and confirmation are refused as well, and NoUserYet stays true after both
    // failures.
    EXPECT_FALSE(CreateFirstUser(global, QStringLiteral("petr"), QString(), QString(), {}).loggedIn);
    EXPECT_TRUE(NoUserYet(global));
    EXPECT_TRUE(CreateFirstUser(global, QStringLiteral("petr"), kPassword, kPassword, {}).loggedIn);
    EXPECT_FALSE(NoUserYet(global));
}

TEST_F(StartupTest, AutoLogin)
{
    struct Case
    {
        const char* autoLogin;
        QString password;
        bool dialogShown;
    };
    // Only auto-login "1" with the right stored password skips the dialog. A wrong or empty stored
    // password, or auto-login "0", shows it. Because the Options() dialog declines, those cases
    // end with End and no user.
    const Case cases[] = {
        {"1", kPassword, false},
        {"1", QStringLiteral("stare-heslo"), true},
        {"1", QString(), true},
        {"0", kPassword, true},
    };
    for (const Case& c : cases) {
        // Each pass makes a new client on the same database, so the administrator made on the
        // first pass already exists on the later ones.
        TLNVGlobal& global = Client();
        if (NoUserYet(global))
            AddAdministrator(global);
        global.SetSetting(QStringLiteral("auto-login"), QString::fromLatin1(c.autoLogin));
        global.SetSetting(QStringLiteral("usr-ncknam"), QStringLiteral("Spravce"));
        global.SetSetting(QStringLiteral("usr-passwd"), c.password);
        // Keeps the weekly update question from interfering with the log-in outcome.
        global.SetSetting(QStringLiteral("NextUpdate"), QString::number(DayNumber(QDate(2026, 12, 20))));
        dialogs = 0;
        TStartupReport report;
        const TStartupResult result = RunStartup(global, Options(), report);
        EXPECT_EQ(dialogs, c.dialogShown ? 1 : 0) << c.autoLogin << " " << c.password.toStdString();
        EXPECT_EQ(result, c.dialogShown ? TStartupResult::End : TStartupResult::GoOn);
        EXPECT_EQ(global.CurrentUserIdent() != 0, !c.dialogShown);
        // Releases this pass's client before the next Client() call builds another.
        m_client.reset();
    }
}

TEST_F(StartupTest, WeeklyUpdateQuestionDateRule)
{
    struct Case
    {
        QString stored;
        bool due;
        QString after;
    };
    const QDate today(2026, 12, 14);
    const QString todayNumber = QString::number(DayNumber(today));
    const QString nextWeek = QString::number(DayNumber(today) + 7);
    // With today's number as N: empty or unreadable text is due and becomes N+7, N is not due and
    // stays, N-1 is due and becomes N+7, and N+3 is not due and stays.
    const Case cases[] = {
        {QString(), true, nextWeek},
        {QStringLiteral("abc"), true, nextWeek},
        {todayNumber, false, todayNumber},
        {QString::number(DayNumber(today) - 1), true, nextWeek},
        {QString::number(DayNumber(today) + 3), false, QString::number(DayNumber(today) + 3)},
    };
    TLNVGlobal& global = Client();
    // Day numbers count 1899-12-31 as day 1.
    EXPECT_EQ(DayNumber(QDate(1899, 12, 31)), 1);
    for (const Case& c : cases) {
        global.SetSetting(QStringLiteral("NextUpdate"), c.stored);
        EXPECT_EQ(WeeklyUpdateDue(global, today), c.due) << c.stored.toStdString();
        // Checks that the rule writes the next date back only when the question is due.
        EXPECT_EQ(global.GetSetting(QStringLiteral("NextUpdate")), c.after) << c.stored.toStdString();
    }
}

TEST_F(StartupTest, TheUpdaterStartsWhenTheWeeklyQuestionIsAnsweredYes)
{
    TLNVGlobal& global = Client();
    AddAdministrator(global);
    // An empty NextUpdate makes the weekly question due.
    global.SetSetting(QStringLiteral("NextUpdate"), QString());
    ui->answers.push_back(UiAnswer::Yes);
    TStartupReport report;
    // A Yes starts the updater and ends the start-up, before any log-in dialog is shown.
    EXPECT_EQ(RunStartup(global, Options(), report), TStartupResult::End);
    ASSERT_EQ(ui->questions.size(), 1);
    EXPECT_TRUE(ui->questions.first().contains(QStringLiteral("novou verzi")));
    // The updater is started with the settings file's name as its argument.
    EXPECT_EQ(ui->started, QStringList{global.ProgramDir() + QStringLiteral("obchecker firma.ini")});
    EXPECT_EQ(dialogs, 0);
}

// The offer of a backup before the updates comes after the log-in, so it is made to an
// administrator (and to nobody else); a backup made then holds the database as it was before the
// updates.
TEST_F(StartupTest, TheBackupIsOfferedToAnAdministratorAfterTheLoginBeforeTheUpdates)
{
    // The exact question text, which only the first case must find among the recorded questions.
    const QString offer = QStringLiteral("Uděláme nejdříve zálohu databáze?");
    const struct
    {
        const char* login;
        int level;             // 2 administers, 3 does not
        const char* firstBackup; // "true" until the settings were saved once
        bool offered;
    } cases[] = {
        {"spravce", 2, "false", true},
        {"ucetni", 3, "false", false},
        {"spravce", 2, "true", false},
    };
    // Each case gets its own database made from the schema template, so the update of one case
    // does not carry into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login + std::string(" ") + c.firstBackup);
        fbtest::TestDatabase database(coretest::SchemaTemplate());
        TLNVGlobal& global = Client(database.path());
        const QString login = QString::fromLatin1(c.login);
        AddUserWithAllRights(GetUsers(global), GetUserGroups(global), login, QStringLiteral("Uživatel"), kPassword, c.level);
        // Set explicitly per case. "true" in the third case suppresses the offer even for the
        // administrator.
        global.SetSetting(QStringLiteral("first-backup"), QString::fromLatin1(c.firstBackup));
        global.SetSetting(QStringLiteral("NextUpdate"), QString::number(DayNumber(QDate(2026, 12, 20))));
        // The next build's update makes a table.
        const int next = ShippedBuild() + 1;
        // The build is set one past the shipped scripts, so the script written next belongs to a
        // build the database has not seen.
        global.SetBuildNumber(next);
        const QString scripts = global.GetAppDir() + QStringLiteral("XML/Server/");
        QDir().mkpath(scripts);
        // With next equal to 5, for example, the file is "0005-501-afterbackup.xml". Its script
        // creates table poaktualizaci, marked to run once.
        testfiles::WriteBytes(scripts + QStringLiteral("%1-501-afterbackup.xml").arg(next, 4, 10, QLatin1Char('0')),
                              QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<update>
  <ApplicationUpdate><build>%1</build><order>501</order><side>server</side><Run>once</Run><Action>sql</Action></ApplicationUpdate>
  <sql><Database>main</Database><TaskList><t><TaskType>Exec</TaskType><Model>NATIVE-INTERBASE</Model>
    <Command>CREATE TABLE poaktualizaci (ident INTEGER)</Command></t></TaskList></sql>
</update>
)").arg(next).toUtf8());
        // Removed first, so the existence check below reflects only this case.
        const QString backupFile = ScratchPath() + QStringLiteral("/pred-aktualizaci.bck");
        QFile::remove(backupFile);
        // The path the scripted save dialog answers with when the backup asks where to write.
        ui->fileToSave = backupFile;
        ui->answers.clear();
        // A single Yes, consumed by the backup offer where one is made.
        ui->answers.push_back(UiAnswer::Yes);
        ui->questions.clear();

        TStartupOptions options = Options();
        dialogs = 0;
        options.loginDialog = [&] {
            ++dialogs;
            return TryLogin(global, login, kPassword, {}).loggedIn;
        };
        {
            // The window lives only inside this block, so it is destroyed before the observer
            // connects.
            TFrmmTarvesco window(global);
            EXPECT_EQ(window.Startup(options), TStartupResult::GoOn);
        }
        EXPECT_EQ(dialogs, 1);
        EXPECT_EQ(ui->questions.contains(offer), c.offered) << ui->questions.join(u'|').toStdString();
        auto observer = OpenModel(QStringLiteral("NATIVE-INTERBASE"), database.path(), QString(), QString());
        const QString probe = QStringLiteral("SELECT COUNT(*) FROM rdb$relations WHERE rdb$relation_name='POAKTUALIZACI'");
        // The update runs in every case, with or without a backup.
        EXPECT_EQ(dbtest::QueryRows(observer.get(), probe), QStringList{QStringLiteral("1")}) << "the update ran";
        observer->Disconnect();
        EXPECT_EQ(QFileInfo::exists(backupFile), c.offered);
        if (c.offered) {
            // Restored elsewhere, the backup has no trace of the update.
            const QString restored = ScratchPath() + QStringLiteral("/pred-aktualizaci.fdb");
            QFile::remove(restored);
            // The backup is restored into a second file through the Firebird service manager.
            // Finding no table there shows that the backup was taken before the update.
            fb::ServiceManager(fb::ServiceParams{}).restore(backupFile, restored, false);
            auto old = OpenModel(QStringLiteral("NATIVE-INTERBASE"), restored, QString(), QString());
            EXPECT_EQ(dbtest::QueryRows(old.get(), probe), QStringList{QStringLiteral("0")});
            old->Disconnect();
        }
        m_client.reset();
    }
}

TEST_F(StartupTest, ToolBarFromAppcfgRows)
{
    // Rows 9001 to 9003 are in group mButton with parord 10, 20 and 30. Row 9004 belongs to
    // another group and must be ignored.
    Exec(QStringLiteral("DELETE FROM appcfg WHERE skupar='mButton';\n"
                        "INSERT INTO appcfg (ident, skupar, nazpar, hodpar, parord) VALUES (9001, 'mButton', 'Organizace', '70', 10);\n"
                        "INSERT INTO appcfg (ident, skupar, nazpar, hodpar, parord) VALUES (9002, 'mButton', 'Kalendář', '1000', 30);\n"
                        "INSERT INTO appcfg (ident, skupar, nazpar, hodpar, parord) VALUES (9003, 'mButton', 'Jiné', '77', 20);\n"
                        "INSERT INTO appcfg (ident, skupar, nazpar, hodpar, parord) VALUES (9004, 'jine', 'Faktury', '50', 40);\n"));
    const std::vector<TModuleButton> buttons = LoadModuleButtons(*m_model);
    ASSERT_EQ(buttons.size(), 3u);
    // The expected order is Kalendář, Jiné, Organizace, the reverse of parord 10, 20, 30.
    EXPECT_EQ(buttons[0].caption, QStringLiteral("Kalendář"));
    EXPECT_EQ(buttons[0].action, QStringLiteral("actCalendars"));
    EXPECT_FALSE(buttons[0].dropDown);
    EXPECT_EQ(buttons[1].caption, QStringLiteral("Jiné"));
    // Type 77 maps to no action and no image (-1), yet still gets a button.
    EXPECT_TRUE(buttons[1].action.isEmpty());
    EXPECT_EQ(buttons[1].image, -1);
    EXPECT_EQ(buttons[2].action, QStringLiteral("actEviorg"));
    EXPECT_TRUE(buttons[2].dropDown);
    // Type 70 gives the organisations action with a drop-down and image 2.
    EXPECT_EQ(buttons[2].image, 2);

    struct Case
    {
        const char* type;
        const char* action;
        bool dropDown;
    };
    // Each listed type must give its action and drop-down flag. Only type "50" also sets
    // invoiceActions, and a non-numeric type gives no action.
    for (const Case& c : {Case{"4", "actEvizak", true}, Case{"40", "actPenden", true}, Case{"50", "actEvifak", true},
                          Case{"90", "actPosta", true}, Case{"100", "actDHIM", true}, Case{"110", "actZakfin", true},
                          Case{"200", "actEmploye", false}, Case{"220", "actMontaze", false}, Case{"x", "", false}}) {
        // The caption "b" does not affect the mapping checked here.
        const TModuleButton button = ModuleButtonOf(QStringLiteral("b"), QString::fromLatin1(c.type));
        EXPECT_EQ(button.action, QString::fromLatin1(c.action)) << c.type;
        EXPECT_EQ(button.dropDown, c.dropDown) << c.type;
        EXPECT_EQ(button.invoiceActions, QString::fromLatin1(c.type) == QLatin1String("50"));
    }
}

TEST_F(StartupTest, NoMButtonRowsMeansNoToolBar)
{
    Exec(QStringLiteral("DELETE FROM appcfg WHERE skupar='mButton'"));
    // With every mButton row deleted, the list is empty.
    EXPECT_TRUE(LoadModuleButtons(*m_model).empty());
}

TEST_F(StartupTest, ValidationRemovesOnlyOrphanParameterRows)
{
    // A database made before devices had their table: the values of code 2 are not judged.
    Exec(QStringLiteral("DROP TABLE evipro"));
    // 90001 and 90003 point at existing records, 90002 and 90004 at missing ones, 90005 at the
    // dropped table, and 90006 at a code with no table.
    Exec(QStringLiteral("INSERT INTO eviorg (ident, typobj) VALUES (501, 70);\n"
                        "INSERT INTO evical (ident, typobj) VALUES (601, 1000);\n"
                        "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (90001, 7, 501, 1, 'stored');\n"
                        "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (90002, 7, 502, 1, 'orphan');\n"
                        "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (90003, 14, 601, 1, 'calendar');\n"
                        "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (90004, 14, 602, 1, 'orphan');\n"
                        "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (90005, 2, 999, 1, 'no table');\n"
                        "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (90006, 99, 999, 1, 'other code');\n"));
    // Only a positive return is checked, not its exact value.
    EXPECT_GT(RunValidation(*m_model), 0);
    // Only the two rows pointing at missing records go; the rows of the dropped table and the
    // unknown code stay.
    EXPECT_EQ(Committed(QStringLiteral("SELECT ident FROM parval WHERE ident > 90000 ORDER BY ident")),
              (QStringList{QStringLiteral("90001"), QStringLiteral("90003"), QStringLiteral("90005"), QStringLiteral("90006")}));
}

TEST_F(StartupTest, ValidationKeepsOrganisationTreeValuesOfTheSharedCode)
{
    // The table names are given in mixed case and order, yet the statements come out in lower
    // case, code 7 before code 14.
    const QStringList statements = ValidationStatements({QStringLiteral("EVICAL"), QStringLiteral("evitre"), QStringLiteral("eviorg")});
    // Code 14 rows are kept when their refeid exists in evical or in evitre, so both tables'
    // records keep their values.
    EXPECT_EQ(statements,
              (QStringList{QStringLiteral("delete from parval where reftbl=7 and refeid not in (select ident from eviorg)"),
                           QStringLiteral("delete from parval where reftbl=14 and refeid not in (select ident from evical) "
                                          "and refeid not in (select ident from evitre)")}));
}

TEST_F(StartupTest, PasswordChange)
{
    TLNVGlobal& global = Client();
    AddAdministrator(global);
    // "1" keeps the password in the settings, which lets the final part check that the change
    // updates it.
    global.SetSetting(QStringLiteral("usr-forgot"), QStringLiteral("1"));
    ASSERT_TRUE(TryLogin(global, QStringLiteral("spravce"), kPassword, {}).loggedIn);
    // The stored password column before any change, compared after each failed attempt.
    const QString stored = Committed(QStringLiteral("SELECT usrpwd FROM usride WHERE ncknam='spravce'")).value(0);

    // A wrong current password gives the same text as a failed log-in.
    EXPECT_EQ(ChangePassword(global, QStringLiteral("spatne"), QStringLiteral("nove-heslo"), QStringLiteral("nove-heslo")),
              QStringLiteral("nesprávné přihlašovací jméno nebo heslo"));
    EXPECT_EQ(ChangePassword(global, kPassword, QStringLiteral("nove-heslo"), QStringLiteral("jine-heslo")),
              QStringLiteral("hesla nesouhlasí"));
    // An empty new password is refused with some message, not with an empty string.
    EXPECT_FALSE(ChangePassword(global, kPassword, QString(), QString()).isEmpty());
    // None of the three refused changes touched the stored column.
    EXPECT_EQ(Committed(QStringLiteral("SELECT usrpwd FROM usride WHERE ncknam='spravce'")).value(0), stored);

    // An empty return means the change succeeded.
    EXPECT_EQ(ChangePassword(global, kPassword, QStringLiteral("nove-heslo"), QStringLiteral("nove-heslo")), QString());
    const QString changed = Committed(QStringLiteral("SELECT usrpwd FROM usride WHERE ncknam='spravce'")).value(0);
    EXPECT_NE(changed, stored);
    // The new column value must differ from the old one and must not contain the new password as
    // plain text.
    EXPECT_FALSE(changed.contains(QStringLiteral("nove-heslo")));
    EXPECT_EQ(global.GetSetting(QStringLiteral("usr-passwd")), QStringLiteral("nove-heslo"));
    // From now on only the new password logs in.
    EXPECT_FALSE(TryLogin(global, QStringLiteral("spravce"), kPassword, {}).loggedIn);
    EXPECT_TRUE(TryLogin(global, QStringLiteral("spravce"), QStringLiteral("nove-heslo"), {}).loggedIn);
}

TEST_F(StartupTest, MainWindowMenusFollowTheRightsAndModuleActionsWithoutWindowsAreDisabled)
{
    TLNVGlobal& global = Client();
    AddAdministrator(global);
    ASSERT_TRUE(TryLogin(global, QStringLiteral("spravce"), kPassword, {}).loggedIn);
    TFrmmTarvesco window(global);
    window.ApplyLogin();
    // The title carries the login name in capitals.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Office Beacon [SPRAVCE]"));
    EXPECT_TRUE(window.mCislst->menuAction()->isVisible());
    EXPECT_TRUE(window.Action(QStringLiteral("actValidate"))->isVisible());
    // Backup needs a Firebird connection the start-up found (none here).
    for (const char* name : {"actEviorg", "actPosta", "actEvifakAdd", "actCalendars", "actBackup", "actSettings"})
        EXPECT_FALSE(window.Action(QString::fromLatin1(name))->isEnabled()) << name;
    // These actions need no module window and stay enabled for the administrator.
    for (const char* name : {"actAbout", "actUsride", "actSysgrp", "actEasyNewUser", "actCislst", "actProdukty"})
        EXPECT_TRUE(window.Action(QString::fromLatin1(name))->isEnabled()) << name;
    // Opens one MDI child; it is closed again before the level changes.
    window.actUsrideExecute();
    EXPECT_EQ(window.MdiArea()->subWindowList().size(), 1);
    window.MdiArea()->closeAllSubWindows();

    // The same user is set again with level 0 instead of 2, and ApplyLogin then hides and disables
    // the administrator's menu items.
    global.SetCurrentUser(global.CurrentUserIdent(), QStringLiteral("spravce"), 0);
    window.ApplyLogin();
    EXPECT_FALSE(window.mCislst->menuAction()->isVisible());
    EXPECT_FALSE(window.Action(QStringLiteral("actValidate"))->isVisible());
    for (const char* name : {"actUsride", "actSysgrp", "actEasyNewUser", "actCislst", "actProdukty", "actBackup", "actRestore"})
        EXPECT_FALSE(window.Action(QString::fromLatin1(name))->isEnabled()) << name;
    // The actions check the right themselves, whatever the menu shows.
    window.actValidateExecute();
    window.actUsrideExecute();
    window.actSysgrpExecute();
    window.actEasyNewUserExecute();
    window.actBackupExecute();
    window.actRestoreExecute();
    EXPECT_TRUE(ui->questions.isEmpty());
    EXPECT_TRUE(ui->fileDialogs.empty());
    EXPECT_EQ(ui->messages, QStringList(6, QStringLiteral("Tato akce je vyhrazena správci.")));
    EXPECT_TRUE(window.MdiArea()->subWindowList().isEmpty());

    // Opens the about window as a child, which the close at the end has to confirm.
    window.actAboutExecute();
    QMenu tray;
    window.FillTrayMenu(tray);
    const QList<QAction*> items = tray.actions();
    // At least three items; only the last two are checked by object name, restore before close.
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items.last()->objectName(), QStringLiteral("miNotifyClose"));
    EXPECT_EQ(items[items.size() - 2]->objectName(), QStringLiteral("miNotifyRestore"));

    // Closing with an open child: No keeps the program running.
    ui->answers.push_back(UiAnswer::No);
    // With a child open, close() asks first. The queued No keeps the window, and the Yes after it
    // lets close() succeed.
    EXPECT_FALSE(window.close());
    ui->answers.push_back(UiAnswer::Yes);
    EXPECT_TRUE(window.close());
}

TEST_F(StartupTest, TheFilterDefinitionsOpenForAnAdministratorOnly)
{
    TLNVGlobal& global = Client();
    AddAdministrator(global);
    ASSERT_TRUE(TryLogin(global, QStringLiteral("spravce"), kPassword, {}).loggedIn);
    TFrmmTarvesco window(global);
    window.ApplyLogin();
    // An administrator opens one child window, titled "Definice filtrů".
    window.Action(QStringLiteral("actDefparfil"))->trigger();
    ASSERT_EQ(window.MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(window.MdiArea()->subWindowList()[0]->widget()->windowTitle(), QStringLiteral("Definice filtrů"));

    // The action checks the right itself, whatever the menu shows.
    global.SetCurrentUser(global.CurrentUserIdent(), QStringLiteral("spravce"), 0);
    window.actDefparfilExecute();
    // Still the one child from before, so the refused call opened nothing.
    EXPECT_EQ(window.MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(ui->messages, QStringList{QStringLiteral("Tato akce je vyhrazena správci.")});
    // The open child makes close() ask, and the Yes lets it close.
    ui->answers.push_back(UiAnswer::Yes);
    EXPECT_TRUE(window.close());
}

// The list window of organisations as a module registers one: the parameter list window.
class TFrmlTestOrganizace : public TFrmlParams
{
public:
    // The object name passed to the base class is the one this test window goes by.
    TFrmlTestOrganizace() : TFrmlParams(QStringLiteral("FrmlTestOrganizace")) {}
};

TEST_F(StartupTest, AListActionOpensItsListThroughTheFilterWithTheValueBoundAndTheReadRightsHolding)
{
    TLNVGlobal& global = Client();
    AddAdministrator(global);
    ASSERT_TRUE(TryLogin(global, QStringLiteral("spravce"), kPassword, {}).loggedIn);
    const int user = global.CurrentUserIdent();
    // The lowest group where the user reads; organisations 1 and 2 are put in it.
    const int group = CountRows(QStringLiteral("SELECT MIN(sysgrp) FROM grpusr WHERE isread=1 AND usride=%1").arg(user));
    ASSERT_GT(group, 0);
    // Organisations 1 and 2 are in a group the user reads, 3 in a group of nobody's; 1 and 3 are
    // named like an attempt to escape the condition. The saved query "Hledání" asks for that name.
    Exec(QStringLiteral(
             "UPDATE OR INSERT INTO eviorg (ident, typobj, usride, sysgrp, sysclr) VALUES (1, 70, 999, %1, 0) MATCHING (ident);\n"
             "INSERT INTO eviorg (ident, typobj, usride, sysgrp, sysclr) VALUES (2, 70, 999, %1, 0);\n"
             "INSERT INTO eviorg (ident, typobj, usride, sysgrp, sysclr) VALUES (3, 70, 999, 99999, 0);\n"
             "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (GEN_ID(GEN_PARVAL, 1), 7, 1, 150, 'x'') OR 1=1 --');\n"
             "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (GEN_ID(GEN_PARVAL, 1), 7, 2, 150, 'Novák');\n"
             "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (GEN_ID(GEN_PARVAL, 1), 7, 3, 150, 'x'') OR 1=1 --');\n"
             "INSERT INTO parfil (ident, syspar, typobj, valtyp, nazpar, insele) VALUES (GEN_ID(GEN_PARFIL, 1), 150, 70, 1, 'Název',"
             " ' [operat] [befzav] ident IN (SELECT refeid FROM parval WHERE syspar=150 AND valstr [znamen] ''[hodnot]'') [aftzav]');\n"
             "INSERT INTO grpqry (ident, reftbl, nazqry, typobj) VALUES (GEN_ID(GEN_GRPQRY, 1), -1, 'Hledání', 70);\n"
             "INSERT INTO parqry (ident, grpqry, parfil, typobj, hodnot, znamen, operat, befzav, aftzav)"
             " VALUES (GEN_ID(GEN_PARQRY, 1), GEN_ID(GEN_GRPQRY, 0), GEN_ID(GEN_PARFIL, 0), 70, 'x'') OR 1=1 --', 1, 1, '', '');\n")
             .arg(group));

    RegisterOrganizationClasses();
    // The registration under "TFrmleviorg" makes the list window opened below an instance of the
    // test class, which the dynamic_cast checks.
    RegisterFormClass<TFrmlTestOrganizace>(QStringLiteral("TFrmleviorg"));
    std::unique_ptr<TKOBLinker> previous = SetLinker(std::make_unique<TKOBTarvescoLinker>());
    // The guard restores the previous linker when the test leaves, including an early return from
    // a failed ASSERT.
    const auto restoreLinker = qScopeGuard([&previous] { SetLinker(std::move(previous)); });
    {
        // Scoped, so the window and its children are gone before the guard runs and before the
        // final row count.
        TFrmmTarvesco window(global);
        window.ApplyLogin();
        QAction* organisations = window.Action(QStringLiteral("actEviorg"));
        ASSERT_TRUE(organisations->isEnabled());

        shelltest::WhenModal<TFrmlParqry>([](TFrmlParqry& dialog) {
            const int index = dialog.egrpqry->findText(QStringLiteral("Hledání"));
            ASSERT_GE(index, 0);
            dialog.egrpqry->setCurrentIndex(index);
            // setCurrentIndex does not emit activated, which Qt sends only on user interaction, so
            // the signal is emitted by hand for the dialog to take up the query.
            emit dialog.egrpqry->activated(index);
            dialog.actOK->trigger();
        });
        // The action first shows the filter dialog, answered by the callback above, and then opens
        // the list it selects.
        organisations->trigger();
        ASSERT_EQ(window.MdiArea()->subWindowList().size(), 1);
        auto* shown = dynamic_cast<TFrmlTestOrganizace*>(window.MdiArea()->subWindowList()[0]->widget());
        ASSERT_NE(shown, nullptr);
        ASSERT_NE(shown->GetList(), nullptr);
        QStringList found;
        for (int i = 0; i < shown->GetList()->Count(); ++i)
            found << QString::number(shown->GetList()->GetItem(i)->Ident());
        // Compared as idents in list order; exactly one record.
        EXPECT_EQ(found, QStringList{QStringLiteral("1")}) << "the value matched as a text, in the groups the user reads";
        EXPECT_TRUE(ui->messages.isEmpty()) << ui->messages.join(u'\n').toStdString();

        // Cancelled, the filter opens nothing.
        shelltest::WhenModal<TFrmlParqry>([](TFrmlParqry& dialog) { dialog.actCancel->trigger(); });
        organisations->trigger();
        EXPECT_EQ(window.MdiArea()->subWindowList().size(), 1);
        ui->answers.push_back(UiAnswer::Yes);
        EXPECT_TRUE(window.close());
    }
    // Still three organisations: opening lists and filters neither adds nor removes rows.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM eviorg")), 3);
}

// The list window and the record dialog as the client's linker makes them for a type whose class
// row names the generic windows: "přidat", "upravit", a double click on a row and a record made
// from a Word document each open the record dialog, and only its OK writes the record.
TEST_F(StartupTest, TheListWindowOpensRecordsInTheRecordDialogThroughTheLinker)
{
    TLNVGlobal& global = Client();
    // Create right, with organisation 1 named "Alfa". The returned previous linker is restored by
    // the guard on the next line.
    std::unique_ptr<TKOBLinker> previous = GenericOrganisationWindows(global, "iscrea", QStringLiteral("Alfa"));
    const auto restoreLinker = qScopeGuard([&previous] { SetLinker(std::move(previous)); });
    QTemporaryDir folder;
    // Counts error windows during the test; each case expects none.
    shelltest::ErrorWindowsScope errors;

    TFrmmTarvesco window(global);
    window.ApplyLogin();
    window.show();
    // OK with no saved query chosen, so the list shows every organisation the user may see: just
    // organisation 1.
    shelltest::WhenModal<TFrmlParqry>([](TFrmlParqry& dialog) { dialog.actOK->trigger(); });
    window.Action(QStringLiteral("actEviorg"))->trigger();
    ASSERT_EQ(window.MdiArea()->subWindowList().size(), 1);
    auto* list = dynamic_cast<TFrmlParams*>(window.MdiArea()->subWindowList()[0]->widget());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetList()->Count(), 1);
    // Lets pending events run after the child is shown, before the grid is clicked.
    QCoreApplication::processEvents();

    // Each row comes back as "ident|name", the form used in the cases' rows lists.
    const auto names = [this] {
        return Committed(QStringLiteral("SELECT o.ident, p.valstr FROM eviorg o JOIN parval p ON p.refeid=o.ident "
                                        "AND p.reftbl=7 AND p.syspar=150 ORDER BY o.ident"));
    };
    // Sets row 1 active, then double-clicks the centre of the first cell.
    const auto doubleClickFirstRow = [list] {
        list->GrdMain->SetActiveRow(1);
        const QRect cell = list->GrdMain->visualRect(list->GrdMain->model()->index(0, 0));
        QTest::mouseDClick(list->GrdMain->viewport(), Qt::LeftButton, {}, cell.center());
    };
    // The Word document: a template made from the first record, filled from it.
    const QString templateFile = folder.filePath(QStringLiteral("organizace.dotx"));
    const QString document = folder.filePath(QStringLiteral("organizace.docx"));
    list->GrdMain->SetActiveRow(1);
    ui->fileToSave = templateFile;
    // The save dialog answers with templateFile, so the template is written from the active first
    // record.
    list->actWordMakeTemplate->trigger();
    ui->fileToOpen = templateFile;
    ui->fileToSave = document;
    // The template is chosen to open and the document saved, so the document is filled from
    // organisation 1 and names it "Alfa".
    list->actWord->trigger();
    ASSERT_EQ(errors.count, 0) << qPrintable(errors.last.text);
    ASSERT_TRUE(QFile::exists(document));
    // Importing the document offers a new record filled from it. This is why the Word cases show
    // "Alfa" under a "Přidat" button.
    const auto importDocument = [list, &document, this] {
        ui->fileToOpen = document;
        list->actWordImport->trigger();
    };

    const struct
    {
        const char* what;
        std::function<void()> action;
        const char* okCaption;
        QString shownName; // the name the dialog shows
        QString typed;     // typed into the name; empty: Storno
        QStringList rows;  // afterwards
    } cases[] = {
        {"přidat, Storno", [list] { list->bAdd->click(); }, "Přidat", QString(), QString(), {"1|Alfa"}},
        {"přidat, OK", [list] { list->bAdd->click(); }, "Přidat", QString(), QStringLiteral("Beta"), {"1|Alfa", "2|Beta"}},
        {"upravit, OK", [list] { list->GrdMain->SetActiveRow(1); list->bEdit->click(); }, "Uložit", QStringLiteral("Alfa"),
         QStringLiteral("Alfa a.s."), {"1|Alfa a.s.", "2|Beta"}},
        {"double click, Storno", doubleClickFirstRow, "Uložit", QStringLiteral("Alfa a.s."), QString(), {"1|Alfa a.s.", "2|Beta"}},
        {"double click, OK", doubleClickFirstRow, "Uložit", QStringLiteral("Alfa a.s."), QStringLiteral("Alfa s.r.o."),
         {"1|Alfa s.r.o.", "2|Beta"}},
        {"Word, Storno", importDocument, "Přidat", QStringLiteral("Alfa"), QString(), {"1|Alfa s.r.o.", "2|Beta"}},
        {"Word, OK", importDocument, "Přidat", QStringLiteral("Alfa"), QStringLiteral("Alfa z Wordu"),
         {"1|Alfa s.r.o.", "2|Beta", "3|Alfa z Wordu"}},
    };
    // The cases run in order, each on the rows the earlier ones left; "afterwards" is the expected
    // committed state.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int shown = 0;
        shelltest::WhenModal<TFrmiparamsSheets>([&](TFrmiparamsSheets& dialog) {
            ++shown;
            EXPECT_EQ(dialog.bOK->text(), QString::fromUtf8(c.okCaption));
            EXPECT_TRUE(dialog.bOK->isEnabled());
            auto* name = dialog.tsMain->findChild<QLineEdit*>(QStringLiteral("enazfir"));
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name->text(), c.shownName);
            if (c.typed.isEmpty()) {
                // On Storno the name is first changed to "neuloženo". A cancel that still wrote
                // would leave that text in the rows.
                name->setText(QStringLiteral("neuloženo"));
                dialog.actCancel->trigger();
                return;
            }
            name->setText(c.typed);
            dialog.actOK->trigger();
        });
        c.action();
        // Every action must show the record dialog exactly once.
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(names(), c.rows);
        // A cancelled new record must not stay in the list, so its count equals the committed
        // rows.
        EXPECT_EQ(list->GetList()->Count(), c.rows.size()) << "only saved records stay in the list";
        EXPECT_TRUE(ui->messages.isEmpty()) << ui->messages.join(u'\n').toStdString();
        EXPECT_EQ(errors.count, 0) << qPrintable(errors.last.text);
        // Saving or cancelling leaves no record marked as modified.
        for (int i = 0; i < list->GetList()->Count(); ++i)
            EXPECT_FALSE(list->GetList()->GetParamItem(i)->IsModified()) << i;
    }
    ui->answers.push_back(UiAnswer::Yes);
    EXPECT_TRUE(window.close());
}

TEST_F(StartupTest, TheMainWindowWritesItsTextsForTranslators)
{
    TLNVGlobal& global = Client();
    AddAdministrator(global);
    ASSERT_TRUE(TryLogin(global, QStringLiteral("spravce"), kPassword, {}).loggedIn);
    // In "write" mode the window writes its texts to the language folder.
    global.SetSetting(QStringLiteral("translate"), QStringLiteral("write"));
    TFrmmTarvesco window(global);
    window.ApplyLogin();
    window.show();
    // Lets the events of showing run, since the texts are expected in the file only after the
    // window was shown.
    QCoreApplication::processEvents();
    // An empty result when the file is missing makes both checks fail with the content printed.
    const QByteArray texts = testfiles::ReadBytesOrEmpty(global.GetLanguageDir() + QStringLiteral("FrmmTarvesco.xml"));
    EXPECT_TRUE(texts.contains("<acteviorg>")) << texts.toStdString();
    EXPECT_TRUE(texts.contains("Změna hesla...")) << texts.toStdString();
    window.close();
}

} // namespace

namespace {

// A settings file and the global object of a scratch installation over it, as the client's main
// makes them (nothing read yet).
std::unique_ptr<TLNVGlobal> UnreadClient(const QString& programDir, const QByteArray* settings)
{
    QDir().mkpath(programDir);
    // A program-wide settings file with UserIniFileDirectory=0, next to the firm's settings file.
    testfiles::WriteBytes(programDir + QStringLiteral("global.ini"), "[CLIENT]\nUserIniFileDirectory=0\n");
    // A null pointer leaves firma.ini unwritten, so the caller can put something else in its
    // place.
    if (settings)
        testfiles::WriteBytes(programDir + QStringLiteral("firma.ini"), *settings);
    auto global = NewSQLObject<TLNVGlobal>();
    global->SetProgramDir(programDir);
    // The argument names the settings file the way the program is started with it.
    global->SetArguments({QStringLiteral("firma.ini")});
    return global;
}

} // namespace

TEST_F(StartupTest, SettingsThatCannotBeReadAreACzechMessageOfferingTheConnectionManager)
{
    struct Case
    {
        const char* name;
        QByteArray bytes; // empty: a folder in the file's place
        QString reason;
        UiAnswer answer;
    };
    // Three unreadable contents, each with the Czech reason expected, and a folder in the file's
    // place. Only the first case answers Yes.
    const Case cases[] = {
        {"zero byte", QByteArray("[setting]\nconnection-type=NATIVE-INTERBASE\nconnection-string=/tmp/a") + QByteArray(1, '\0') + "b.fdb\n",
         QStringLiteral("obsahuje nulový znak"), UiAnswer::Yes},
        {"header without ]", QByteArray("[setting\nconnection-type=NATIVE-INTERBASE\n"),
         QStringLiteral("název oddílu nemá uzavírací závorku „]“"), UiAnswer::No},
        {"no section", QByteArray("[FORM-FrmmTarvesco]\nLeft=10\n"), QStringLiteral("neobsahuje oddíl [setting]"), UiAnswer::No},
        {"a folder", QByteArray(), QStringLiteral("nelze přečíst"), UiAnswer::No},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Text outside the Czech code page in the installation's path.
        const QString programDir = ScratchPath() + QStringLiteral("/%1 Zkouška 日本/").arg(++number);
        std::unique_ptr<TLNVGlobal> global = UnreadClient(programDir, c.bytes.isEmpty() ? nullptr : &c.bytes);
        if (c.bytes.isEmpty()) {
            // Empty bytes stand for a directory created under the settings file's name.
            ASSERT_TRUE(QDir().mkpath(programDir + QStringLiteral("firma.ini")));
        }
        AppContextScope scope(global.get());
        ui->questions.clear();
        ui->started.clear();
        ui->answers.push_back(c.answer);
        // Each bad file makes loading fail and ask exactly one question.
        EXPECT_FALSE(LoadClientSettings(*global));
        ASSERT_EQ(ui->questions.size(), 1);
        const QString& question = ui->questions.first();
        EXPECT_TRUE(question.startsWith(QStringLiteral("Nastavení programu nelze načíst.\r\n"))) << question.toStdString();
        EXPECT_TRUE(question.contains(programDir + QStringLiteral("firma.ini"))) << question.toStdString();
        EXPECT_TRUE(question.contains(c.reason)) << question.toStdString();
        EXPECT_TRUE(question.contains(QStringLiteral("správce připojení")));
        // Only the Yes answer starts the connection manager from that installation's folder.
        EXPECT_EQ(ui->started, c.answer == UiAnswer::Yes ? QStringList{programDir + QStringLiteral("obcm")} : QStringList());
    }

    // A good file is read without a word.
    const QByteArray good("[setting]\nconnection-type=NATIVE-INTERBASE\nconnection-string=/tmp/x.fdb\n");
    std::unique_ptr<TLNVGlobal> global = UnreadClient(ScratchPath() + QStringLiteral("/good/"), &good);
    AppContextScope scope(global.get());
    ui->questions.clear();
    // The good file loads without any question, and its connection-string is read.
    EXPECT_TRUE(LoadClientSettings(*global));
    EXPECT_TRUE(ui->questions.isEmpty());
    EXPECT_EQ(global->GetSetting(QStringLiteral("connection-string")), QStringLiteral("/tmp/x.fdb"));
}

// The firm's name that the login dialog and the about window show is the own organisation's as the
// database holds it, also where this computer never set it (the demo, another computer's entry).
TEST_F(StartupTest, TheLoginAndTheAboutWindowShowTheFirmOfTheDatabase)
{
    TLNVGlobal& global = Client();
    std::unique_ptr<TKOBLinker> previous = GenericOrganisationWindows(global, "iswrit", QStringLiteral("Stavebniny Dvořák s.r.o."));
    const auto restoreLinker = qScopeGuard([&previous] { SetLinker(std::move(previous)); });
    // Makes the database's own organisation the source of the firm's name.
    InstallOwnOrganisation(global);
    // Logs out, clears the loaded lists and empties "company", so the name can only come from the
    // database.
    global.SetCurrentUser(0, QString(), 0);
    global.Lists().Clear();
    global.SetSetting(QStringLiteral("company"), QString());
    global.SetSetting(QStringLiteral("NextUpdate"), QString::number(DayNumber(QDate(2026, 12, 20))));

    TStartupOptions options = Options();
    QString shownAtLogin;
    options.loginDialog = [&] {
        // The real log-in dialog is built inside the callback to read its label, then closed, and
        // the log-in itself is done directly.
        TFrmLogin dialog;
        dialog.SetItem(&global);
        shownAtLogin = dialog.lFor->text();
        dialog.FormClose();
        return TryLogin(global, QStringLiteral("spravce"), kPassword, {}).loggedIn;
    };
    TStartupReport report;
    ASSERT_EQ(RunStartup(global, options, report), TStartupResult::GoOn);
    // The label prefixes the firm's name with "for ".
    EXPECT_EQ(shownAtLogin, QStringLiteral("for Stavebniny Dvořák s.r.o."));

    TFrmmTarvesco window(global);
    window.ApplyLogin();
    window.Action(QStringLiteral("actAbout"))->trigger();
    // The about window is opened as a child of the main window, so findChild finds it.
    auto* about = window.findChild<TFrmiabout*>();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->ecompany->text(), QStringLiteral("Stavebniny Dvořák s.r.o."));
    // Closes the about child so the window is destroyed without a question.
    window.MdiArea()->closeAllSubWindows();
}

// The settings written at the end: a file that cannot be written is said in Czech with the file and
// the reason (to the user when one is there to read it), and the exit is not a success.
TEST_F(StartupTest, SettingsThatCannotBeSavedAtTheEndAreSaidInCzechWithTheFileAndTheReason)
{
    struct Case
    {
        const char* name;
        bool folderInPlace; // else the file's folder is gone
        bool tellUser;
        QString reason;
    };
    const Case cases[] = {
        {"a folder in the file's place", true, true, QStringLiteral("nelze")},
        {"the folder gone", false, true, QStringLiteral("soubor nelze otevřít pro zápis")},
        {"ended by a signal", false, false, QStringLiteral("soubor nelze otevřít pro zápis")},
    };
    // A readable file, loaded first in each case, so that only saving can fail.
    const QByteArray good("[setting]\nconnection-type=NATIVE-INTERBASE\nconnection-string=/tmp/x.fdb\n");
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString programDir = ScratchPath() + QStringLiteral("/konec %1 Zkouška 日本/").arg(++number);
        std::unique_ptr<TLNVGlobal> global = UnreadClient(programDir, &good);
        AppContextScope scope(global.get());
        ASSERT_TRUE(LoadClientSettings(*global));
        global->SetSetting(QStringLiteral("company"), QStringLiteral("Firma %1").arg(number));
        const QString file = global->GetIniFileName();
        // The loaded file is removed, then replaced by a folder or its whole folder is deleted.
        ASSERT_TRUE(QFile::remove(file));
        if (c.folderInPlace)
            ASSERT_TRUE(QDir().mkpath(file));
        else
            ASSERT_TRUE(QDir(programDir).removeRecursively());
        ui->messages.clear();
        // Saving fails in every case; with tellUser false nothing is said.
        EXPECT_FALSE(SaveClientSettings(*global, c.tellUser));
        if (!c.tellUser) {
            EXPECT_TRUE(ui->messages.isEmpty());
            continue;
        }
        ASSERT_EQ(ui->messages.size(), 1);
        const QString& message = ui->messages.first();
        EXPECT_TRUE(message.startsWith(QStringLiteral("Nastavení programu se při ukončení nepodařilo uložit.\r\n"))) << message.toStdString();
        EXPECT_TRUE(message.contains(file)) << message.toStdString();
        EXPECT_TRUE(message.contains(c.reason)) << message.toStdString();
        // No English system text such as "Cannot" may leak into the Czech message.
        EXPECT_FALSE(message.contains(QStringLiteral("Cannot"))) << message.toStdString();
    }

    // A file that can be written: no word, and the value is in it.
    const QString programDir = ScratchPath() + QStringLiteral("/konec dobrý/");
    std::unique_ptr<TLNVGlobal> global = UnreadClient(programDir, &good);
    AppContextScope scope(global.get());
    ASSERT_TRUE(LoadClientSettings(*global));
    global->SetSetting(QStringLiteral("company"), QStringLiteral("Stavebniny Dvořák"));
    ui->messages.clear();
    // A writable file saves without any message, and the value is read back from it below.
    EXPECT_TRUE(SaveClientSettings(*global, true));
    EXPECT_TRUE(ui->messages.isEmpty());
    EXPECT_EQ(IniFile(global->GetIniFileName()).readString(QStringLiteral("setting"), QStringLiteral("company")),
              QStringLiteral("Stavebniny Dvořák"));
}

// A database file on this computer is opened without waiting for a server: a file that is not
// there, not a file or not a database is named in the message at once, the connection manager is
// started and the start-up fails (the program's exit code is not 0).
TEST_F(StartupTest, ALocalDatabaseFileThatIsMissingOrNoDatabaseIsNamedAtOnce)
{
    // The Greek letter puts non-ASCII text into every database path checked.
    const QString folder = ScratchPath() + QStringLiteral("/data Ωmega/");
    // A directory named like a database file, for the "not a file" case.
    QDir().mkpath(folder + QStringLiteral("folder.fdb"));
    testfiles::WriteBytes(folder + QStringLiteral("text.fdb"), "This is no database, only text.\n");
    struct Case
    {
        QString file;
        QString message;
    };
    // Each message is matched only at its start, with %1 replaced by the file's path.
    const Case cases[] = {
        {folder + QStringLiteral("missing.fdb"), QStringLiteral("Databázový soubor %1 neexistuje.")},
        {folder + QStringLiteral("folder.fdb"), QStringLiteral("Databázový soubor %1 není soubor.")},
        {folder + QStringLiteral("text.fdb"), QStringLiteral("Databázi %1 se nepodařilo otevřít.\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        TLNVGlobal& global = Client(c.file);
        ui->messages.clear();
        ui->started.clear();
        ui->waitCaptions.clear();
        // The wait meant for a server that is starting would take minutes with these.
        TStartupOptions options = Options();
        // Ten attempts with five-second pauses would take about 45 seconds or more. The empty
        // waitCaptions show that none of that wait was entered.
        options.waitAttempts = 10;
        options.waitPauseMs = 5000;
        TStartupReport report;
        EXPECT_EQ(RunStartup(global, options, report), TStartupResult::Failed);
        ASSERT_EQ(ui->messages.size(), 1);
        EXPECT_TRUE(ui->messages.first().startsWith(c.message.arg(c.file))) << ui->messages.first().toStdString();
        // Each failure starts the connection manager once and shows no log-in dialog.
        EXPECT_EQ(ui->started, QStringList{global.ProgramDir() + QStringLiteral("obcm")});
        EXPECT_TRUE(ui->waitCaptions.isEmpty()) << ui->waitCaptions.join(u'|').toStdString();
        EXPECT_EQ(dialogs, 0);
        EXPECT_FALSE(global.Connected());
        m_client.reset();
    }
    // The connection type is matched regardless of case. A "server:" prefix or another type gives
    // an empty result.
    EXPECT_EQ(LocalDatabaseFile({QStringLiteral("native-interbase"), QStringLiteral("/data/a.fdb"), {}, {}, {}}),
              QStringLiteral("/data/a.fdb"));
    EXPECT_EQ(LocalDatabaseFile({QStringLiteral("NATIVE-INTERBASE"), QStringLiteral("server:/data/a.fdb"), {}, {}, {}}), QString());
    EXPECT_EQ(LocalDatabaseFile({QStringLiteral("ADO-MSSQL"), QStringLiteral("/data/a.fdb"), {}, {}, {}}), QString());
}

namespace {

void WriteProgram(const QString& path, int build)
{
    // Writes a small file beginning with the ELF signature, with "BEACON-BUILD:" and the number
    // ended by a NUL. The literal is split after "\x7f" so the hex escape does not swallow the
    // "E". GetFileBuild is expected to read the number back.
    testfiles::WriteBytes(path, "\x7f" "ELF...BEACON-BUILD:" + QByteArray::number(build) + QByteArray(1, '\0') + "...");
}

} // namespace

TEST_F(StartupTest, ANewerDeliveredUpdaterTakesThePlaceOfTheOldOneAndIsOffered)
{
    struct Case
    {
        const char* name;
        int installed; // 0: none
        int delivered; // 0: none; -1: a link to a newer one
        UiAnswer answer;
        bool replaced;
    };
    // Only a delivered updater of a newer build replaces the installed one and asks the question.
    // Older, same build, a symbolic link or nothing delivered leave everything as it was.
    const Case cases[] = {
        {"none delivered", 5, 0, UiAnswer::No, false},
        {"older", 5, 4, UiAnswer::No, false},
        {"same build", 5, 5, UiAnswer::No, false},
        {"a link", 5, -1, UiAnswer::No, false},
        {"newer, updater started", 5, 7, UiAnswer::Yes, true},
        {"newer, not started", 5, 7, UiAnswer::No, true},
        {"newer, no updater yet", 0, 7, UiAnswer::No, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLNVGlobal& global = Client();
        if (NoUserYet(global))
            AddAdministrator(global);
        global.SetSetting(QStringLiteral("NextUpdate"), QString::number(DayNumber(QDate(2026, 12, 20))));
        // The updater installed in the program folder, and next to it the delivered one under a
        // leading underscore.
        const QString installed = global.ProgramDir() + QStringLiteral("obchecker");
        const QString delivered = global.ProgramDir() + QStringLiteral("_obchecker");
        // Removed first, since the program folder may be shared by every pass.
        QFile::remove(installed);
        QFile::remove(delivered);
        if (c.installed)
            WriteProgram(installed, c.installed);
        if (c.delivered > 0)
            WriteProgram(delivered, c.delivered);
        if (c.delivered < 0) {
            // The link points at a file of build 9, newer than 5, yet a link is not taken.
            WriteProgram(ScratchPath() + QStringLiteral("/elsewhere"), 9);
            ASSERT_TRUE(QFile::link(ScratchPath() + QStringLiteral("/elsewhere"), delivered));
        }
        ui->questions.clear();
        ui->started.clear();
        // An answer is queued only where the question is expected, so no answer is left over for a
        // later pass.
        if (c.replaced)
            ui->answers.push_back(c.answer);
        dialogs = 0;
        TStartupReport report;
        const TStartupResult result = RunStartup(global, Options(), report);
        // After replacement the installed file carries the delivered build. With none installed
        // and nothing replaced it is read as 0.
        EXPECT_EQ(GetFileBuild(installed), c.replaced ? c.delivered : c.installed);
        // exists() follows links; isSymLink also catches a link whose target is gone. The
        // delivered file must remain only when it was not taken.
        EXPECT_EQ(QFileInfo::exists(delivered) || QFileInfo(delivered).isSymLink(), !c.replaced && c.delivered != 0);
        EXPECT_EQ(ui->questions,
                  c.replaced ? QStringList{QStringLiteral("Byl aktualizován aktualizační software a je potřeba znovu zkontrolovat "
                                                          "přítomnost nových souborů!")}
                             : QStringList());
        if (c.replaced && c.answer == UiAnswer::Yes) {
            EXPECT_EQ(result, TStartupResult::End);
            // The updater is started with the settings file and the program's own file name, and
            // the start-up ends before the log-in.
            EXPECT_EQ(ui->started, QStringList{installed + QStringLiteral(" firma.ini ") + global.ProgramFileName()});
            EXPECT_EQ(dialogs, 0);
        } else {
            EXPECT_TRUE(ui->started.isEmpty());
            EXPECT_EQ(dialogs, 1) << "the start-up goes on to the log-in";
        }
        m_client.reset();
    }
}

// Enter logs in after any number of failed attempts, as the button does.
TEST_F(StartupTest, EnterLogsInAfterThreeWrongPasswords)
{
    TLNVGlobal& global = Client();
    AddAdministrator(global);
    global.SetSetting(QStringLiteral("usr-ncknam"), QStringLiteral("spravce"));
    // With no company, the "for" label must stay empty.
    global.SetSetting(QStringLiteral("company"), QString());
    TFrmLogin dialog;
    dialog.SetItem(&global);
    EXPECT_TRUE(dialog.lFor->text().isEmpty()) << "no lone \"for\" without a firm";
    QStringList errors;
    // Runs once the dialog is shown modally by ExecModal below, so the keys go to the live dialog.
    shelltest::WhenModal<TFrmLogin>([&](TFrmLogin& shown) {
        for (const char* wrong : {"spatne", "Modra-Lampa-41", "jeste hur"}) {
            QTest::keyClicks(shown.epasswd, QString::fromLatin1(wrong));
            QTest::keyClick(shown.epasswd, Qt::Key_Return);
            // Each Return after a wrong password shows the error and empties the field, as the
            // button does.
            errors << shown.lError->text();
            EXPECT_TRUE(shown.epasswd->text().isEmpty());
        }
        // (The password's "á" is no key of the test keyboard: it is typed in whole.)
        shown.epasswd->setText(kPassword);
        QTest::keyClick(shown.epasswd, Qt::Key_Return);
    });
    ExecModal(dialog);
    EXPECT_EQ(errors, QStringList(3, QStringLiteral("nesprávné přihlašovací jméno nebo heslo")));
    // The fourth attempt logs in and closes the dialog with Ok.
    EXPECT_TRUE(dialog.LoggedIn());
    EXPECT_EQ(dialog.StoredResult(), TModalResult::Ok);
    EXPECT_EQ(global.CurrentUserLoginName().toLower(), QStringLiteral("spravce"));

    global.SetSetting(QStringLiteral("company"), QStringLiteral("Stavebniny Novák s.r.o."));
    TFrmLogin named;
    named.SetItem(&global);
    // With a company set, the label reads "for " plus its name.
    EXPECT_EQ(named.lFor->text(), QStringLiteral("for Stavebniny Novák s.r.o."));
}

TEST_F(StartupTest, TheMainWindowHoldsTheSpoolHolderAndSaysWhatItCouldNotDo)
{
    TLNVGlobal& global = Client();
    AddAdministrator(global);
    ASSERT_TRUE(TryLogin(global, QStringLiteral("spravce"), kPassword, {}).loggedIn);
    {
        TFrmmTarvesco window(global);
        window.ApplyLogin();
        // A spooled job runs on the holder's worker and the status bar counts it while it runs.
        ASSERT_NE(SpoolHolder(), nullptr);
        // "threaded" set to true makes the job run on the holder's worker.
        global.SetSetting(QStringLiteral("threaded"), QStringLiteral("true"));
        std::atomic_bool release = false;
        std::atomic_bool done = false;
        // The job spins until release is set, so the status bar can be seen counting it. The
        // second callback marks the job finished.
        SpoolJob(1, {}, [&](std::any&) {
            while (!release)
                QThread::msleep(5);
        }, [&](TSpooledThread*) { done = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.statusBar()->currentMessage() == QStringLiteral("Running threads: 1"); }));
        release = true;
        // Once the job ends, the status bar message is cleared.
        EXPECT_TRUE(QTest::qWaitFor([&] { return done && window.statusBar()->currentMessage().isEmpty(); }));

        // A folder the desktop cannot open is said.
        ui->openPathSucceeds = false;
        window.Action(QStringLiteral("actDirUsr"))->trigger();
        // The message names the folder with the platform's native separators.
        EXPECT_EQ(ui->messages, QStringList{QStringLiteral("Složku %1 se nepodařilo otevřít.").arg(QDir::toNativeSeparators(global.GetUsrDir()))});

        // A changed password is confirmed.
        ui->messages.clear();
        // A zero timer fires from inside the modal loop that actChangePWDExecute starts. It fills
        // the dialog and accepts it there.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TFrmChangePassword*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->eCurrent->setText(kPassword);
            dialog->ePassword->setText(QStringLiteral("Nové-heslo-7"));
            dialog->eConfirm->setText(QStringLiteral("Nové-heslo-7"));
            dialog->accept();
        });
        window.actChangePWDExecute();
        EXPECT_EQ(ui->messages, QStringList{QStringLiteral("Heslo bylo změněno.")});
    }
    // Leaving the block destroyed the window, and the holder with it.
    EXPECT_EQ(SpoolHolder(), nullptr) << "the holder goes with the window";
}

// A firm without a name: after the first show the client says it runs for the first time and opens
// the own organisation in its record dialog; OK saves the name and it becomes "company".
TEST_F(StartupTest, TheFirstRunAsksForTheFirmsDataInTheOrganisationsDialog)
{
    TLNVGlobal& global = Client();
    // An empty name, so the own organisation has no name and the first-run path is taken.
    std::unique_ptr<TKOBLinker> previous = GenericOrganisationWindows(global, "iswrit", QString());
    const auto restoreLinker = qScopeGuard([&previous] { SetLinker(std::move(previous)); });
    InstallOwnOrganisation(global);
    shelltest::ErrorWindowsScope errors;

    TFrmmTarvesco window(global);
    window.ApplyLogin();
    // The own organisation's action is enabled for the user holding the write right.
    EXPECT_TRUE(window.Action(QStringLiteral("actOwner"))->isEnabled());
    bool shown = false;
    shelltest::WhenModal<TFrmiparamsSheets>([&](TFrmiparamsSheets& dialog) {
        shown = true;
        auto* own = dynamic_cast<TQDMParametryItem*>(global.OwnOrganisationRecord());
        ASSERT_NE(own, nullptr);
        // The name is set on the record itself rather than in a field, and OK then saves it.
        own->ParamByName(QStringLiteral("nazfir"))->SetText(QStringLiteral("Stavebniny Novák s.r.o."));
        dialog.actOK->trigger();
    });
    // Showing the window starts the first-run message and then the record dialog, which the
    // callback answers.
    window.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ui->messages.value(0), QStringLiteral("Jedná se o první spuštění programu.\r\nNastavte údaje o Vaší firmě."));
    EXPECT_EQ(errors.count, 0) << qPrintable(errors.last.text);
    // The saved name becomes the "company" setting and is also committed as the name parameter of
    // organisation 1.
    EXPECT_EQ(global.GetSetting(QStringLiteral("company")), QStringLiteral("Stavebniny Novák s.r.o."));
    EXPECT_EQ(Committed(QStringLiteral("SELECT valstr FROM parval WHERE reftbl=7 AND refeid=1 AND syspar=150")),
              QStringList{QStringLiteral("Stavebniny Novák s.r.o.")});
    // Queued for the close question while a child is open.
    ui->answers.push_back(UiAnswer::Yes);
    window.close();
}
