// The service's global object: the log's line format, the settings and their file, the refusal of
// unsafe files, and the update run from beacon.upd on a real database.
#include "servicefixture.h"

#include "inifile.h"
#include "modules/organizations/records/organisations.h"
#include "definitions/codelists.h"
#include "definitions/paramdefinitions.h"

using namespace beacon;
using namespace beacon::service;
using namespace beacon::servicetest;

namespace {

// Each case runs one text through FormatServiceLog with a fixed stamp. An empty text gives
// nothing. A CR ends a line, and a final CR adds no empty line. CRLF counts as one break because
// the LF is dropped with the other control characters: "t\ta\x01\nb" gives "tab". Lines after the
// first are indented to the stamp's width. Non-ASCII text passes through as UTF-8.
TEST(ServiceLog, LinesAsTheFormatGivesThem)
{
    // The stamp is "dd.MM.yyyy hh:mm:ss" plus two spaces, 19 + 2 = 21 characters. That width is
    // why continuation lines use 21 blanks and LogTexts cuts 21 characters.
    const QString stamp = ServiceLogStamp(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 1)));
    EXPECT_EQ(stamp, QStringLiteral("07.03.2026 09:05:01  "));
    const QString blanks(21, u' ');
    struct Case
    {
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {QString(), QString()},
        {QStringLiteral("a"), stamp + QStringLiteral("a\r")},
        {QStringLiteral("a\rb"), stamp + QStringLiteral("a\r") + blanks + QStringLiteral("b\r")},
        {QStringLiteral("a\r"), stamp + QStringLiteral("a\r")},
        {QStringLiteral("\r"), stamp + QStringLiteral("\r")},
        {QStringLiteral("\r\r"), stamp + QStringLiteral("\r") + blanks + QStringLiteral("\r")},
        {QStringLiteral("a\r\nb"), stamp + QStringLiteral("a\r") + blanks + QStringLiteral("b\r")},
        {QStringLiteral("t\ta\x01\nb"), stamp + QStringLiteral("tab\r")},
        {QStringLiteral("Připojeno 😀"), stamp + QStringLiteral("Připojeno 😀\r")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QString::fromUtf8(FormatServiceLog(stamp, c.text)), c.expected) << c.text.toStdString();
}

class ServiceGlobalTest : public ServiceFolderTest
{
};

// The file's section and key are written in other case and the value is padded. The result shows
// that names match regardless of case and that values are trimmed. Keys the file lacks keep their
// defaults, and connection-string's default is built from the service folder.
TEST_F(ServiceGlobalTest, SettingsKeepTheirDefaultsWhereTheFileIsSilentAndAreTrimmed)
{
    // Keys under [other] must not leak into the settings.
    WriteFile(QStringLiteral("beacon.ini"), "[SETTING]\nMail-Refresh =  5000  \nloged=1\ntmp=  \n[other]\nx=1\n");
    auto global = NewGlobal();
    global->LoadSettings();
    EXPECT_EQ(global->GetSetting(QStringLiteral("mail-refresh")), QStringLiteral("5000"));
    EXPECT_EQ(global->GetSetting(QStringLiteral("connection-type")), QStringLiteral("NATIVE-INTERBASE"));
    EXPECT_EQ(global->GetSetting(QStringLiteral("connection-string")), m_folder + QStringLiteral("beacon.gdb"));
    EXPECT_EQ(global->GetSetting(QStringLiteral("connection-passwd")), QString());
    EXPECT_EQ(global->GetSetting(QStringLiteral("group")), QStringLiteral("2"));

    // Without a file every default stands, "mail-refresh" 180000 among them.
    QFile::remove(m_folder + QStringLiteral("beacon.ini"));
    auto fresh = NewGlobal();
    fresh->LoadSettings();
    EXPECT_EQ(fresh->GetSetting(QStringLiteral("mail-refresh")), QStringLiteral("180000"));
    // The log file is not removed between the two loads, so this line may have been written by
    // either global.
    EXPECT_TRUE(LogTexts().contains(QStringLiteral("Načten Ini File")));

    // Saving writes every setting and keeps the sections it does not own; the file is private.
    WriteFile(QStringLiteral("beacon.ini"), "[other]\nx=1\n");
    // The value has a non-ASCII letter and double quotes, so the reload below checks that both
    // survive the file's quoting.
    fresh->SetSetting(QStringLiteral("connection-passwd"), QStringLiteral("tajné \"heslo\""));
    fresh->Save();
    IniFile saved(m_folder + QStringLiteral("beacon.ini"));
    EXPECT_EQ(saved.readString(QStringLiteral("other"), QStringLiteral("x")), QStringLiteral("1"));
    // The fresh global read no file, so "1" here is loged's default written out by Save.
    EXPECT_EQ(saved.readString(QStringLiteral("setting"), QStringLiteral("loged")), QStringLiteral("1"));
    // Only the group and other read bits are masked. An empty result means Save left the file
    // unreadable to them.
    EXPECT_EQ(QFileInfo(m_folder + QStringLiteral("beacon.ini")).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
    auto again = NewGlobal();
    again->LoadSettings();
    EXPECT_EQ(again->GetSetting(QStringLiteral("connection-passwd")), QStringLiteral("tajné \"heslo\""));
}

TEST_F(ServiceGlobalTest, LogedOtherThanOneWritesNothing)
{
    // A line written before LoadSettings appears, so logging is on until the settings say
    // otherwise. Any value but "1" then turns it off.
    for (const char* value : {"0", "2"}) {
        // The log is removed on each pass so the two values' lines do not mix.
        QFile::remove(m_folder + QStringLiteral("beacon.log"));
        WriteFile(QStringLiteral("beacon.ini"), QByteArray("[setting]\nloged=") + value + "\n");
        auto global = NewGlobal();
        global->WriteLog(QStringLiteral("before"));
        global->LoadSettings();
        global->WriteLog(QStringLiteral("after"));
        EXPECT_EQ(LogTexts(), QStringList{QStringLiteral("before")}) << value;
    }
}

TEST_F(ServiceGlobalTest, AStartIsRefusedWithoutAPasswordOrWithFilesOthersMayChange)
{
    WriteFile(QStringLiteral("beacon.ini"), "[setting]\nconnection-login=obeacon\n");
    auto global = NewGlobal();
    global->LoadSettings();
    // StartRefusal returns a reason naming the setting or file at fault, and an empty string when
    // the start may go on.
    EXPECT_TRUE(global->StartRefusal().contains(QStringLiteral("connection-passwd")));

    // WriteSettings supplies password "test", which clears the refusal.
    WriteSettings();
    global->LoadSettings();
    EXPECT_EQ(global->StartRefusal(), QString());
    for (const QString& name : {QStringLiteral("beacon.ini"), QStringLiteral("beacon.upd")}) {
        // beacon.upd is rewritten on every pass, which leaves it at mode 0600. Only the file named
        // in this pass gets group write.
        WriteFile(QStringLiteral("beacon.upd"), "[Build-1]\n");
        QFile::setPermissions(m_folder + name, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::WriteGroup);
        EXPECT_TRUE(global->StartRefusal().contains(name)) << name.toStdString();
        // Restoring 0600 must clear the refusal, so each file is checked on its own.
        QFile::setPermissions(m_folder + name, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_EQ(global->StartRefusal(), QString());
    }
}

TEST_F(ServiceGlobalTest, ABuildIsRecordedOnlyWhenItsCommandsSucceeded)
{
    // The build table is made when missing.
    Exec(QStringLiteral("DROP TABLE cisver"));
    // With ver-build=4, builds up to 4 are considered.
    WriteSettings("ver-build=4\n");
    WriteFile(QStringLiteral("beacon.upd"),
              "[Build-1]\nCommand-1=CREATE TABLE svc_a (n INTEGER)\nCommand-3=CREATE TABLE svc_never (n INTEGER)\n"
              "[Build-2]\nCommand-1=INSERT INTO svc_a (n) VALUES (2)\nCommand-2=INSERT INTO no_such_table (n) VALUES (1)\nExceptions-2=1\n"
              "Command-3=   \nCommand-4=INSERT INTO svc_a (n) VALUES (99)\n"
              "[Build-3]\nCommand-1=INSERT INTO svc_a (n) VALUES (3)\nCommand-2=INSERT INTO no_such_table (n) VALUES (1)\n"
              "Command-3=INSERT INTO svc_a (n) VALUES (33)\n"
              "[Build-4]\nCommand-1=INSERT INTO svc_a (n) VALUES (4)\n");
    auto global = NewGlobal();
    global->LoadSettings();
    // The update run happens inside GetConnection after connecting, which is why the log's connect
    // lines are checked with it.
    global->GetConnection();
    // Build 1: a gap ends its commands; build 2: a blank command ends them, an expected failure
    // does not stop it; build 3 fails (its other commands ran, each in its own bracket) and is not
    // recorded, so the run stops before build 4.
    EXPECT_EQ(Committed(QStringLiteral("SELECT cbuild FROM cisver ORDER BY cbuild")), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    // Build 2 contributes 2, and build 4's 4 is absent. Build 2's Command-4 value 99 never runs
    // because the blank Command-3 ends that build.
    EXPECT_EQ(Committed(QStringLiteral("SELECT n FROM svc_a ORDER BY n")), (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("33")}));
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'SVC_NEVER'")), 0);
    const QStringList log = LogTexts();
    EXPECT_TRUE(log.contains(QStringLiteral("Připojování...")));
    EXPECT_TRUE(log.contains(QStringLiteral("Připojeno")));
    EXPECT_TRUE(log.contains(QStringLiteral("UPDATE: INSERT INTO svc_a (n) VALUES (3)")));
    EXPECT_TRUE(log.filter(QStringLiteral("Build 3 nebyl zapsán")).size() == 1) << log.join(u'\n').toStdString();
    // Build 2 is the highest build recorded.
    EXPECT_EQ(global->LastDbBuild(), 2);

    // Mended, the next start applies build 3 and 4 and nothing before them again: of build 3
    // only the command that failed runs.
    Exec(QStringLiteral("CREATE TABLE no_such_table (n INTEGER)"));
    auto next = NewGlobal();
    next->LoadSettings();
    next->GetConnection();
    EXPECT_EQ(Committed(QStringLiteral("SELECT cbuild FROM cisver ORDER BY cbuild")).size(), 4);
    // 3 and 33 are not inserted twice, so build 3's commands 1 and 3 were remembered as done.
    // Build 4 adds 4.
    EXPECT_EQ(Committed(QStringLiteral("SELECT n FROM svc_a ORDER BY n")),
              (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("33")}));
}

TEST_F(ServiceGlobalTest, ABuildWhoseThirdCommandFailedGoesOnWhereItFailed)
{
    // A database without builds, and without the table of records, which it gets.
    Exec(QStringLiteral("DELETE FROM cisver;\nDROP TABLE srvupd;\nDROP GENERATOR gen_srvupd;"));
    WriteSettings("ver-build=1\n");
    // The head and tail are shared so that only Command-3 differs between the two runs.
    const QByteArray head = "[Build-1]\nCommand-1=CREATE TABLE svc_b (n INTEGER)\nCommand-2=INSERT INTO svc_b (n) VALUES (1)\n";
    const QByteArray tail = "Command-4=INSERT INTO svc_b (n) VALUES (4)\n";
    // 'tři' cannot go into an INTEGER column, so Command-3 fails. Commands 1, 2 and 4 still run,
    // giving rows 1 and 4 and no recorded build, so LastDbBuild is 0.
    WriteFile(QStringLiteral("beacon.upd"), head + "Command-3=INSERT INTO svc_b (n) VALUES ('tři')\n" + tail);
    auto global = NewGlobal();
    global->LoadSettings();
    global->GetConnection();
    EXPECT_EQ(global->LastDbBuild(), 0);
    EXPECT_EQ(Committed(QStringLiteral("SELECT n FROM svc_b ORDER BY n")), (QStringList{QStringLiteral("1"), QStringLiteral("4")}));
    // The first global is destroyed before the second is made.
    global.reset();

    // Mended and started again: the third command runs, the others are not repeated.
    WriteFile(QStringLiteral("beacon.upd"), head + "Command-3=INSERT INTO svc_b (n) VALUES (3)\n" + tail);
    // The log is removed so the filters below see only the second run's lines.
    QFile::remove(m_folder + QStringLiteral("beacon.log"));
    auto next = NewGlobal();
    next->LoadSettings();
    next->GetConnection();
    EXPECT_EQ(next->LastDbBuild(), 1);
    EXPECT_EQ(Committed(QStringLiteral("SELECT n FROM svc_b ORDER BY n")),
              (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("4")}));
    EXPECT_EQ(Committed(QStringLiteral("SELECT cbuild FROM cisver")), QStringList{QStringLiteral("1")});
    const QStringList log = LogTexts();
    EXPECT_EQ(log.filter(QStringLiteral("UPDATE: ")), QStringList{QStringLiteral("UPDATE: INSERT INTO svc_b (n) VALUES (3)")})
        << log.join(u'\n').toStdString();
    // Three lines match the three commands already done in the first run: 1, 2 and 4.
    EXPECT_EQ(log.filter(QStringLiteral("DONE BEFORE")).size(), 3);
    // The recorded build stands for its commands: their records are gone.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM srvupd WHERE filena STARTING WITH 'beacon.upd/'")), 0);
}

TEST_F(ServiceGlobalTest, ADatabaseThatCannotBeOpenedIsLoggedWithoutThePassword)
{
    // The database path lies in a folder that does not exist. The password is distinctive so the
    // log can be searched for it.
    WriteFile(QStringLiteral("beacon.ini"),
              "[setting]\nconnection-string=" + (m_folder + QStringLiteral("missing/none.fdb")).toUtf8()
                  + "\nconnection-passwd=Sekret-4711\n");
    auto global = NewGlobal();
    global->LoadSettings();
    // A failed open surfaces as ConnectionUnavailable, and only the connecting line is logged.
    EXPECT_THROW(global->GetConnection(), ConnectionUnavailable);
    const QString log = LogTexts().join(u'\n');
    EXPECT_TRUE(log.contains(QStringLiteral("Připojování...")));
    EXPECT_FALSE(log.contains(QStringLiteral("Připojeno")));
    EXPECT_FALSE(log.contains(QStringLiteral("Sekret-4711")));
}

TEST_F(ServiceGlobalTest, TheCachedListsAndTheOwnOrganisation)
{
    WriteSettings();
    auto global = NewGlobal();
    global->LoadSettings();
    EXPECT_GT(global->GetCodeLists().Count(), 0);
    // The same address on two calls shows that the code lists are loaded once and then cached.
    EXPECT_EQ(&global->GetCodeLists(), &global->GetCodeLists());
    EXPECT_GT(global->GetApplications().Count(), 0);
    // A database without organisation 1: the failed load is not tried again.
    Exec(QStringLiteral("DELETE FROM eviorg WHERE ident=1"));
    // -1 marks an organisation that could not be loaded.
    EXPECT_EQ(global->GetOwnOrganisation().Ident(), -1);
    Exec(QStringLiteral("INSERT INTO eviorg (ident, typobj, usride, sysgrp) VALUES (1, 70, 1, 2)"));
    // Restoring the row changes nothing, because the failed result stays cached in this global.
    EXPECT_EQ(global->GetOwnOrganisation().Ident(), -1);
    auto fresh = NewGlobal();
    fresh->LoadSettings();
    // A new global loads afresh and finds organisation 1.
    EXPECT_EQ(fresh->GetOwnOrganisation().Ident(), 1);
}

} // namespace
