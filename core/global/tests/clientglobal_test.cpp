// The global application object without a database: folders and settings path from global.ini,
// default settings, the settings file read and written (foreign sections and unknown keys kept,
// secrets masked in the log, failures reported), the missing-file path, the welcome page, text
// macros with a fixed clock, rights, and the process-wide context slot.
#include "global/tests/globaltesting.h"

#include "base/formatsettings.h"
#include "testing/failures.h"
#include "testing/testcontext.h"

#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace beacon;
using namespace beacon::globaltest;
using beacon::coretest::MessageOf;

namespace {

QString LogText(const TLNVGlobal& g)
{
    // Reads the whole log of the given global as UTF-8.
    return QString::fromUtf8(ReadFile(g.LogFilePath()));
}

// The value of a key as Python's configparser reads the file: an independent reader.
QString PythonIniValue(const QString& path, const QString& section, const QString& key)
{
    QProcess python;
    // interpolation=None reads a % in a value literally, and optionxform=str keeps key case, so
    // Left is not folded to left; section names are case-sensitive in configparser, so the reads
    // also check the section's spelling in the file.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import configparser,sys\n"
                                 "c=configparser.ConfigParser(interpolation=None)\n"
                                 "c.optionxform=str\n"
                                 "c.read(sys.argv[1],encoding='utf-8')\n"
                                 "print(c.get(sys.argv[2],sys.argv[3],fallback='<missing>'),end='')\n"),
                  path, section, key});
    // If python does not end within 30 seconds or exits non-zero, a text with its error output is
    // returned, so the comparison fails and shows why; an absent key gives <missing>.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return QStringLiteral("<python failed: %1>").arg(QString::fromUtf8(python.readAllStandardError()));
    return QString::fromUtf8(python.readAllStandardOutput());
}

// The file's permission bits.
int PosixMode(const QString& path)
{
    struct stat st;
    // Returns -1 when stat fails, which matches no expected mode.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // 07777 keeps the permission bits with setuid, setgid and sticky, so a compare with 0600 also
    // fails if any special bit is set.
    return static_cast<int>(st.st_mode & 07777);
}

using GlobalFolders = GlobalFixture;

struct FolderCase
{
    const char* what;
    QByteArray globalIni; // empty: no global.ini
    QStringList arguments;
    // True when the expected folders are the user's and the common ones rather than programDir.
    bool userFolders;
    QString settingsName; // the settings file's name
};

TEST_F(GlobalFolders, SettingsPathAndFoldersFromGlobalIni)
{
    // Traced cases: without global.ini, or with a UserIniFileDirectory that is no number, user
    // folders are used; a blank IniFileName and a blank argument both count as absent, giving
    // beacon.ini; a trimmed argument beats IniFileName; section and key names match in any case,
    // and quotes around a value are dropped.
    const FolderCase cases[] = {
        {"no global.ini, no argument", "", {}, true, "beacon.ini"},
        {"global.ini without IniFileName, no argument", "[CLIENT]\nUserIniFileDirectory=0\n", {}, false, "beacon.ini"},
        {"an empty IniFileName", "[CLIENT]\nUserIniFileDirectory=0\nIniFileName=  \n", {"  "}, false, "beacon.ini"},
        {"argument with program folder only", "[CLIENT]\r\nUserIniFileDirectory=0\r\n", {"firma.ini"}, false, "firma.ini"},
        {"IniFileName without argument", "[CLIENT]\nUserIniFileDirectory=1\nIniFileName=central.ini\n", {}, true, "central.ini"},
        {"the trimmed argument wins over IniFileName", "[CLIENT]\nIniFileName=central.ini\n", {"  mine.ini  "}, true, "mine.ini"},
        {"section and keys in any case", "[client]\nuserinifiledirectory = 0\ninifilename = \"quoted.ini\"\n", {}, false, "quoted.ini"},
        {"a boolean that is no number keeps the default", "[CLIENT]\nUserIniFileDirectory=no\n", {"a.ini"}, true, "a.ini"},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed on each pass so that a file from an earlier case does not reach a case that
        // expects none.
        QFile::remove(programDir + QStringLiteral("global.ini"));
        if (!c.globalIni.isEmpty())
            WriteBytes(programDir + QStringLiteral("global.ini"), c.globalIni);
        TLNVGlobal& g = MakeGlobal(c.arguments);
        g.InitNew();

        const QString base = c.userFolders ? UserFolder() : programDir;
        EXPECT_EQ(g.UserFolders(), c.userFolders);
        EXPECT_EQ(g.GetIniFileName(), base + c.settingsName);
        EXPECT_EQ(g.SettingsFileName(), c.settingsName);
        EXPECT_EQ(g.LogFilePath(), base + QStringLiteral("beacon.log"));
        EXPECT_EQ(g.GetAppDir(), c.userFolders ? CommonFolder() : programDir);
        EXPECT_EQ(g.GetUsrDir(), c.userFolders ? UserFolder() : programDir);
        EXPECT_EQ(g.GetLanguageDir(), g.GetAppDir() + QStringLiteral("Language/"));
        // InitNew makes these subfolders under the application folder and tmp under the user
        // folder.
        for (const char* sub : {"Template", "Ar", "XML", "Language"})
            EXPECT_TRUE(QFileInfo(g.GetAppDir() + QLatin1String(sub)).isDir()) << sub;
        EXPECT_TRUE(QFileInfo(g.GetUsrDir() + QStringLiteral("tmp")).isDir());
        // The first line of every run names the settings file.
        const QString log = LogText(g);
        // The first line runs up to the first \r.
        const QString firstLine = log.section(QLatin1Char('\r'), 0, 0);
        // mid(24) skips the timestamp: with the fixed clock "31.03.2024 10:15.30.123 " is 10 + 1 +
        // 12 + 1 = 24 characters.
        EXPECT_EQ(firstLine.mid(24), QStringLiteral("READ INI file: ") + base + c.settingsName);
        // The log is removed so that the next case's first line is again its own READ INI line.
        QFile::remove(g.LogFilePath());
    }
}

TEST_F(GlobalFolders, CommonFolderFromGlobalIniWhenTheEnvironmentIsSilent)
{
    // The environment variable is cleared so that CommonDataDirectory from global.ini decides the
    // common folder, with a fixed subfolder appended.
    qunsetenv("BEACON_COMMON_DATA_DIR");
    const QString shared = root + QStringLiteral("shared");
    WriteBytes(programDir + QStringLiteral("global.ini"), "[CLIENT]\nCommonDataDirectory=" + shared.toUtf8() + "\n");
    TLNVGlobal& g = MakeGlobal({QStringLiteral("x.ini")});
    g.InitNew();
    EXPECT_EQ(g.GetAppDir(), shared + QStringLiteral("/Office Beacon/"));
    EXPECT_TRUE(QFileInfo(shared + QStringLiteral("/Office Beacon/XML")).isDir());
}

TEST_F(GlobalFolders, UnreadableGlobalIniIsAnError)
{
    // A folder stands at global.ini's path: it exists but cannot be read as a file, and InitNew
    // throws AbortError instead of treating it as missing.
    ASSERT_TRUE(QDir().mkpath(programDir + QStringLiteral("global.ini")));
    TLNVGlobal& g = MakeGlobal({QStringLiteral("a.ini")});
    EXPECT_THROW(g.InitNew(), AbortError);
}

using GlobalSettings = GlobalFixture;

TEST_F(GlobalSettings, Defaults)
{
    TLNVGlobal& g = MakeGlobal({QStringLiteral("firma.ini")});
    g.InitNew();
    // The welcome day and NextUpdate default to a week ahead: today's day number from
    // FormatSettings plus 7; the print dates default to the fixed clock's day.
    const QString inAWeek = QString::number(static_cast<int>(FormatSettings::FromQDate(now.date())) + 7);
    const std::pair<const char*, QString> expected[] = {
        {"connection-type", QStringLiteral("NATIVE-INTERBASE")},
        {"connection-string", QStringLiteral("localhost:") + programDir + QStringLiteral("beacon.gdb")},
        {"connection-login", QStringLiteral("sysdba")},
        {"connection-passwd", QStringLiteral("quillbrow")},
        {"connection-charset", QStringLiteral("WIN1250")},
        {"caption", QStringLiteral("Office Beacon [%s]")},
        {"welcome", inAWeek},
        {"NextUpdate", inAWeek},
        {"threaded", QStringLiteral("true")},
        {"translate", QStringLiteral("false")},
        {"dateformat", QStringLiteral("d.m.yyyy")},
        {"usr-passwd", QString()},
        {"lst-skupar", QStringLiteral("standardní")},
        {"select", QStringLiteral("-1")},
        {"filedir", programDir},
        {"first-backup", QStringLiteral("true")},
        {"mail-refresh", QStringLiteral("180000")},
        {"group", QStringLiteral("2")},
        {"prnusr", QStringLiteral("0")},
        {"prn_od", QStringLiteral("31.3.2024")},
        {"prn_do", QStringLiteral("31.3.2024")},
        {"ver-build", QStringLiteral("0")},
        {"web-server", QStringLiteral("https://www.officebeacon.cz")},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(g.GetSetting(QLatin1String(name)), value) << name;
    // appname ends in .exe and is all lower case.
    EXPECT_TRUE(g.GetSetting(QStringLiteral("appname")).endsWith(QLatin1String(".exe")));
    EXPECT_EQ(g.GetSetting(QStringLiteral("appname")), g.GetSetting(QStringLiteral("appname")).toLower());
    // An unknown name gives an empty string, not an error.
    EXPECT_EQ(g.GetSetting(QStringLiteral("no-such-setting")), QString());

    // The settings are written in this order, so the field list keeps it.
    TZelFields& fields = g.GetFields();
    // There are 47 settings; field i carries the lower-cased name of setting i, while SettingNames
    // keep the spelling that Save writes, such as NextUpdate and AppDir.
    ASSERT_EQ(fields.Count(), 47);
    ASSERT_EQ(g.SettingNames().size(), 47);
    EXPECT_EQ(g.SettingNames().first(), QStringLiteral("connection-type"));
    EXPECT_EQ(g.SettingNames()[10], QStringLiteral("welcome"));
    EXPECT_EQ(g.SettingNames()[11], QStringLiteral("NextUpdate"));
    EXPECT_EQ(g.SettingNames()[44], QStringLiteral("AppDir"));
    EXPECT_EQ(g.SettingNames()[45], QStringLiteral("UsrDir"));
    EXPECT_EQ(g.SettingNames()[46], QStringLiteral("web-server"));
    for (int i = 0; i < fields.Count(); ++i)
        EXPECT_EQ(fields.GetField(i)->Name(), g.SettingNames()[i].toLower());
    // prn_od is a date field and welcome an integer field.
    EXPECT_EQ(fields.FindField(QStringLiteral("prn_od"))->Kind(), zft_date);
    EXPECT_EQ(fields.FindField(QStringLiteral("welcome"))->Kind(), zft_integer);
}

TEST_F(GlobalSettings, RoundTripKeepsForeignSectionsAndUnknownKeysAndMasksSecrets)
{
    WriteBytes(programDir + QStringLiteral("global.ini"), "[CLIENT]\nUserIniFileDirectory=0\n");
    const QString path = programDir + QStringLiteral("firma.ini");
    WriteBytes(path,
              "[FORM-fMain]\r\nLeft=10\r\nstate=1\r\n"
              "[Setting]\r\n"
              "CAPTION=   Moje firma [%s]   \r\n"
              "lst-skupar=\r\n"
              "connection-passwd=tajne-heslo\r\n"
              "usr-passwd=moje-heslo\r\n"
              "connection-string=DSN=firma;UID=novak;PWD=odbc-heslo\r\n"
              "mystery=42\r\n"
              "welcome=99999\r\n");
    TLNVGlobal& g = MakeGlobal({QStringLiteral("firma.ini")});
    g.InitNew();
    g.LoadSettings();

    // CAPTION matches caption regardless of case and its value is trimmed; the empty lst-skupar
    // keeps its default.
    EXPECT_EQ(g.GetSetting(QStringLiteral("caption")), QStringLiteral("Moje firma [%s]"));
    EXPECT_EQ(g.GetSetting(QStringLiteral("lst-skupar")), QStringLiteral("standardní"));
    EXPECT_EQ(g.GetSetting(QStringLiteral("connection-passwd")), QStringLiteral("tajne-heslo"));
    EXPECT_EQ(g.GetSetting(QStringLiteral("connection-login")), QStringLiteral("sysdba")); // absent: default
    // A welcome day of 99999 is later than today, so no page is opened.
    EXPECT_TRUE(ui->opened.isEmpty()); // welcome lies in the future

    const QString log = LogText(g);
    EXPECT_TRUE(log.contains(QStringLiteral("caption - Moje firma [%s]\r")));
    // Both passwords are logged as eight asterisks; in the connection string only the value after
    // PWD= is hidden and the rest is logged.
    EXPECT_TRUE(log.contains(QStringLiteral("connection-passwd - ********\r")));
    EXPECT_TRUE(log.contains(QStringLiteral("usr-passwd - ********\r")));
    EXPECT_FALSE(log.contains(QStringLiteral("tajne-heslo")));
    EXPECT_FALSE(log.contains(QStringLiteral("moje-heslo")));
    EXPECT_FALSE(log.contains(QStringLiteral("odbc-heslo")));
    EXPECT_TRUE(log.contains(QStringLiteral("connection-string - DSN=firma;UID=novak;PWD=")));
    EXPECT_TRUE(log.contains(QStringLiteral("Načten Ini File\r")));

    g.SetSetting(QStringLiteral("company"), QStringLiteral("Žlutý kůň, s.r.o."));
    g.Save();

    // Save rewrites the existing file: the foreign section and the unknown key mystery stay, and
    // the new company key goes into the file's own Setting section.
    EXPECT_EQ(PythonIniValue(path, QStringLiteral("FORM-fMain"), QStringLiteral("Left")), QStringLiteral("10"));
    EXPECT_EQ(PythonIniValue(path, QStringLiteral("FORM-fMain"), QStringLiteral("state")), QStringLiteral("1"));
    EXPECT_EQ(PythonIniValue(path, QStringLiteral("Setting"), QStringLiteral("mystery")), QStringLiteral("42"));
    EXPECT_EQ(PythonIniValue(path, QStringLiteral("Setting"), QStringLiteral("company")), QStringLiteral("Žlutý kůň, s.r.o."));
    EXPECT_EQ(PythonIniValue(path, QStringLiteral("Setting"), QStringLiteral("first-backup")), QStringLiteral("false"));
    EXPECT_EQ(PythonIniValue(path, QStringLiteral("Setting"), QStringLiteral("lst-skupar")), QStringLiteral("standardní"));
    EXPECT_EQ(PythonIniValue(path, QStringLiteral("Setting"), QStringLiteral("connection-login")), QStringLiteral("sysdba"));
    // The file holds the database password: readable by its owner only.
    EXPECT_EQ(PosixMode(path), 0600);
    // Names keep their spelling in the file.
    EXPECT_TRUE(ReadFile(path).contains("\nNextUpdate="));
    EXPECT_TRUE(ReadFile(path).contains("\nAppDir="));

    // A second object reads back what the first wrote.
    global.reset();
    TLNVGlobal& again = MakeGlobal({QStringLiteral("firma.ini")});
    again.InitNew();
    again.LoadSettings();
    EXPECT_EQ(again.GetSetting(QStringLiteral("company")), QStringLiteral("Žlutý kůň, s.r.o."));
    EXPECT_EQ(again.GetSetting(QStringLiteral("caption")), QStringLiteral("Moje firma [%s]"));
}

TEST_F(GlobalSettings, FailedSaveIsReported)
{
    WriteBytes(programDir + QStringLiteral("global.ini"), "[CLIENT]\nUserIniFileDirectory=0\n");
    TLNVGlobal& g = MakeGlobal({QStringLiteral("firma.ini")});
    g.InitNew();
    // A folder stands where the settings file should be: nothing can be written there.
    ASSERT_TRUE(QDir().mkpath(programDir + QStringLiteral("firma.ini")));
    try {
        g.Save();
        FAIL() << "the save reported success";
    } catch (const AbortError& e) {
        // The message names the path, and the same text is written to the log.
        EXPECT_TRUE(e.message().contains(programDir + QStringLiteral("firma.ini")));
        EXPECT_TRUE(LogText(g).contains(e.message()));
    }
}

TEST_F(GlobalSettings, ASettingWithALineBreakIsRefusedAloneAndLaterSavesWork)
{
    WriteBytes(programDir + QStringLiteral("global.ini"), "[CLIENT]\nUserIniFileDirectory=0\n");
    TLNVGlobal& g = MakeGlobal({QStringLiteral("firma.ini")});
    g.InitNew();
    g.SetSetting(QStringLiteral("company"), QStringLiteral("Žlutý kůň"));
    // A value with \r\n would start a new line in the file and so a key of its own; Save refuses
    // that one setting with a message.
    g.SetSetting(QStringLiteral("email"), QStringLiteral("a@b.cz\r\nBcc: x@y.cz"));
    EXPECT_EQ(MessageOf([&] { g.Save(); }),
              QStringLiteral("Nastavení email obsahuje zalomení řádku, a proto nebylo uloženo."));
    // The company value was still saved although the email was refused.
    EXPECT_EQ(PythonIniValue(programDir + QStringLiteral("firma.ini"), QStringLiteral("setting"), QStringLiteral("company")),
              QStringLiteral("Žlutý kůň"));
    g.SetSetting(QStringLiteral("email"), QStringLiteral("a@b.cz"));
    g.SetSetting(QStringLiteral("company"), QStringLiteral("Jiná"));
    // Once the email holds no line break, the next Save shows no message and writes it.
    EXPECT_EQ(MessageOf([&] { g.Save(); }), QString());
    EXPECT_EQ(PythonIniValue(programDir + QStringLiteral("firma.ini"), QStringLiteral("setting"), QStringLiteral("email")),
              QStringLiteral("a@b.cz"));
}

TEST_F(GlobalSettings, MissingFileIsReportedAndAChosenOneCopied)
{
    WriteBytes(programDir + QStringLiteral("global.ini"), "[CLIENT]\nUserIniFileDirectory=0\n");
    const QString chosen = root + QStringLiteral("stick/beacon.ini");
    // The file the user may pick, holding another connection string.
    WriteBytes(chosen, "[setting]\nconnection-string=server:/data/firma.fdb\n");
    struct Case
    {
        const char* what;
        QString pick;
        QString connectionString;
    };
    // Picking nothing leaves the default connection string and creates no file; picking a file
    // copies it byte for byte with mode 0600 and reads its connection string.
    const Case cases[] = {
        {"the user picks nothing", QString(), QStringLiteral("localhost:") + programDir + QStringLiteral("beacon.gdb")},
        {"the user picks a file", chosen, QStringLiteral("server:/data/firma.fdb")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = programDir + QStringLiteral("firma.ini");
        QFile::remove(path);
        // Messages are cleared because each case expects exactly one.
        ui->messages.clear();
        ui->fileToOpen = c.pick;
        TLNVGlobal& g = MakeGlobal({QStringLiteral("firma.ini")});
        g.InitNew();
        g.LoadSettings();
        ASSERT_EQ(ui->messages.size(), 1);
        EXPECT_TRUE(ui->messages[0].startsWith(QStringLiteral("Nebyl nalezen konfigurační soubor\r\n") + path + QStringLiteral("\r\n")));
        EXPECT_TRUE(LogText(g).contains(QStringLiteral("Konfigurační soubor %1 neexistuje.\r").arg(path)));
        // The file dialog offers *.ini files.
        EXPECT_EQ(ui->fileDialogs.back().second.filterMask, QStringLiteral("*.ini"));
        EXPECT_EQ(g.GetSetting(QStringLiteral("connection-string")), c.connectionString);
        if (!c.pick.isEmpty()) {
            EXPECT_EQ(ReadFile(path), ReadFile(chosen));
            EXPECT_EQ(PosixMode(path), 0600);
        } else {
            EXPECT_FALSE(QFileInfo::exists(path));
        }
        QFile::remove(g.LogFilePath());
    }
}

TEST_F(GlobalSettings, WithoutASettingsNameTheDefaultFileIsLoaded)
{
    WriteBytes(programDir + QStringLiteral("global.ini"), "[CLIENT]\nUserIniFileDirectory=0\n");
    WriteBytes(programDir + QStringLiteral("beacon.ini"), "[setting]\nconnection-string=server:/data/vychozi.fdb\n");
    // With no argument and no IniFileName the default file in programDir is loaded without a
    // message.
    TLNVGlobal& g = MakeGlobal({});
    g.InitNew();
    EXPECT_EQ(MessageOf([&] { g.LoadSettings(); }), QString());
    EXPECT_EQ(g.GetSetting(QStringLiteral("connection-string")), QStringLiteral("server:/data/vychozi.fdb"));
}

TEST(WebServerPage, TheSettingNamesTheServerOfEveryPage)
{
    struct Case
    {
        const char* setting; // nullptr: no context
        const char* page;
    };
    // No context, an empty setting and a blank one all give the default server; a value with
    // spaces around it and two trailing slashes gives the server with one slash before the page
    // path.
    const Case cases[] = {
        {nullptr, "https://www.officebeacon.cz/kontakty"},
        {"", "https://www.officebeacon.cz/kontakty"},
        {"  ", "https://www.officebeacon.cz/kontakty"},
        {"http://intranet.firma.cz", "http://intranet.firma.cz/kontakty"},
        {" https://firma.cz/beacon// ", "https://firma.cz/beacon/kontakty"},
    };
    for (const Case& c : cases) {
        coretest::TestContext context;
        if (c.setting)
            context.settings[QStringLiteral("web-server")] = QString::fromUtf8(c.setting);
        EXPECT_EQ(WebServerPage(c.setting ? &context : nullptr, QStringLiteral("/kontakty")), QString::fromUtf8(c.page))
            << (c.setting ? c.setting : "no context");
    }
}

TEST_F(GlobalSettings, ReadingOnlyAsksNothingAndOpensNothing)
{
    WriteBytes(programDir + QStringLiteral("global.ini"), "[CLIENT]\nUserIniFileDirectory=0\n");
    TLNVGlobal& missing = MakeGlobal({QStringLiteral("firma.ini")});
    missing.InitNew();
    // With the file missing, ReadSettingsOnly shows no message and no file dialog; it only logs
    // that the file was not found.
    missing.ReadSettingsOnly();
    EXPECT_TRUE(ui->messages.isEmpty());
    EXPECT_TRUE(ui->fileDialogs.empty());
    EXPECT_TRUE(LogText(missing).contains(QStringLiteral("not found")));
    QFile::remove(missing.LogFilePath());

    // A welcome day long past opens no page, and the settings are read.
    WriteBytes(programDir + QStringLiteral("firma.ini"), "[setting]\nwelcome=1\ncompany=Firma s.r.o.\n");
    TLNVGlobal& g = MakeGlobal({QStringLiteral("firma.ini")});
    g.InitNew();
    g.ReadSettingsOnly();
    EXPECT_EQ(g.GetSetting(QStringLiteral("company")), QStringLiteral("Firma s.r.o."));
    EXPECT_TRUE(ui->opened.isEmpty());
    EXPECT_TRUE(ui->messages.isEmpty());
}

TEST_F(GlobalSettings, WelcomePageOpensOnlyWhenDueAndOnlyAsAWebPage)
{
    WriteBytes(programDir + QStringLiteral("global.ini"), "[CLIENT]\nUserIniFileDirectory=0\n");
    const int today = static_cast<int>(FormatSettings::FromQDate(now.date()));
    struct Case
    {
        const char* what;
        QString welcome;
        QByteArray dictionaryAddress; // empty: no dictionary entry, the page on the web server
        QByteArray webServer;         // empty: the default setting
        const char* opened;           // nullptr: nothing is opened
        bool moved;
    };
    // Traced cases: a welcome day equal to today is not due and stays; an earlier day, or a value
    // that is no number (read as 0), opens the page and moves the day to today + 7; the web-server
    // setting's trailing slash is not doubled; a web_news entry in the dictionary replaces the
    // page, and a file address there opens nothing while the day still moves.
    const Case cases[] = {
        {"today is not later than the day", QString::number(today), "", "", nullptr, false},
        {"due: the page on the web server", QString::number(today - 1), "", "", "https://www.officebeacon.cz/cz/vitejte", true},
        {"due: the installation's web server", QString::number(today - 1), "", "http://intranet.firma.cz/",
         "http://intranet.firma.cz/cz/vitejte", true},
        {"not a number counts as 0", QStringLiteral("soon"), "", "", "https://www.officebeacon.cz/cz/vitejte", true},
        {"due, but the dictionary names a program", QString::number(today - 1), "file:///bin/sh", "", nullptr, true},
        {"due, dictionary page", QString::number(today - 1), "http://example.test/news", "", "http://example.test/news", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui->opened.clear();
        const QString dictionary = programDir + QStringLiteral("Language/obeacon.xml");
        // The dictionary is removed on each pass so that a previous case's entry does not remain.
        QFile::remove(dictionary);
        if (!c.dictionaryAddress.isEmpty())
            WriteBytes(dictionary, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<translate><web_news>" +
                                      c.dictionaryAddress + "</web_news></translate>\n");
        QByteArray ini = "[setting]\nwelcome=" + c.welcome.toUtf8() + "\n";
        if (!c.webServer.isEmpty())
            ini += "web-server=" + c.webServer + "\n";
        WriteBytes(programDir + QStringLiteral("firma.ini"), ini);
        TLNVGlobal& g = MakeGlobal({QStringLiteral("firma.ini")});
        g.InitNew();
        g.LoadSettings();
        if (c.opened) {
            ASSERT_EQ(ui->opened.size(), 1);
            EXPECT_EQ(ui->opened[0], QString::fromUtf8(c.opened));
        } else {
            EXPECT_TRUE(ui->opened.isEmpty());
        }
        EXPECT_EQ(g.GetSetting(QStringLiteral("welcome")), c.moved ? QString::number(today + 7) : c.welcome);
    }
}

TEST_F(GlobalSettings, DictionaryFromTheLanguageFolderWrittenBackOnlyInWriteMode)
{
    WriteBytes(programDir + QStringLiteral("global.ini"), "[CLIENT]\nUserIniFileDirectory=0\n");
    // The dictionary file name starts with the translate_lng value, here en.
    const QString dictionary = programDir + QStringLiteral("Language/enobeacon.xml");
    struct Case
    {
        const char* translate;
        bool written;
    };
    for (const Case c : {Case{"true", false}, Case{"write", true}}) {
        SCOPED_TRACE(c.translate);
        QFile::remove(dictionary);
        WriteBytes(dictionary, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<translate><ini_file_loaded>Settings loaded</ini_file_loaded></translate>\n");
        WriteBytes(programDir + QStringLiteral("firma.ini"),
                  QByteArray("[setting]\ntranslate_lng=en\ntranslate=") + c.translate + "\n");
        TLNVGlobal& g = MakeGlobal({QStringLiteral("firma.ini")});
        g.InitNew();
        g.LoadSettings();
        // The dictionary is opened by the first look-up after the settings were read.
        EXPECT_TRUE(QString::fromUtf8(ReadFile(g.LogFilePath())).contains(QStringLiteral(" Settings loaded\r")));
        // A key the dictionary lacks gives the default text.
        EXPECT_EQ(g.Translate(QStringLiteral("new_key"), QStringLiteral("Nový text")), QStringLiteral("Nový text"));
        g.Save();
        // Only translate=write saves the new key into the dictionary; translate=true leaves the
        // file unchanged.
        EXPECT_EQ(ReadFile(dictionary).contains("new_key"), c.written);
    }
}

using GlobalMacros = GlobalFixture;

TEST_F(GlobalMacros, ValuesOnFixedDays)
{
    struct Case
    {
        QDateTime now;
        std::vector<std::pair<const char*, const char*>> expected;
    };
    // Traced weeks run Monday to Sunday: on Sunday 31 March the week began on the 25th; on
    // Thursday 29 February it runs to 3 March and the month ends on the 29th; on Monday 1 January
    // the week starts that day and ysteryday falls in the year before.
    const Case cases[] = {
        {FixedNow(), // Sunday 31 March 2024: the week began on Monday the 25th
         {{"today", "31.3.2024"}, {"firstweekday", "25.3.2024"}, {"lastweekday", "31.3.2024"},
          {"firstmonthday", "1.3.2024"}, {"lastmonthday", "31.3.2024"}, {"tommorow", "1.4.2024"},
          {"ysteryday", "30.3.2024"}, {"year", "2024"}, {"month", "3"}, {"day", "31"},
          {"company", "Firma a.s."}, {"copyright", "www.officebeacon.cz"}}},
        {QDateTime(QDate(2024, 2, 29), QTime(23, 59)), // Thursday of a leap February
         {{"firstweekday", "26.2.2024"}, {"lastweekday", "3.3.2024"}, {"firstmonthday", "1.2.2024"},
          {"lastmonthday", "29.2.2024"}, {"tommorow", "1.3.2024"}, {"ysteryday", "28.2.2024"}}},
        {QDateTime(QDate(2024, 1, 1), QTime(8, 0)), // Monday, first day of the year
         {{"firstweekday", "1.1.2024"}, {"lastweekday", "7.1.2024"}, {"ysteryday", "31.12.2023"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.now.toString()));
        // The clock is set before the global is made, and RefreshMacros then computes the values.
        now = c.now;
        TLNVGlobal& g = MakeGlobal();
        g.OwnOrganisationName = [] { return QStringLiteral("Firma a.s."); };
        g.RefreshMacros();
        for (const auto& [name, text] : c.expected)
            EXPECT_EQ(g.Macros().FindField(QLatin1String(name))->GetDisplayText(), QString::fromUtf8(text)) << name;
    }
}

TEST_F(GlobalMacros, ExpandEveryOccurrenceByThePattern)
{
    TLNVGlobal& g = MakeGlobal();
    g.RefreshMacros();
    // Every occurrence is replaced; names match only in lower case, unknown names stay as written,
    // and company expands to empty when OwnOrganisationName is not set.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("datum >= [firstmonthday] AND datum <= [lastmonthday]"),
         QStringLiteral("datum >= 1.3.2024 AND datum <= 31.3.2024")},
        {QStringLiteral("[today][today] [year]/[month]/[day]"), QStringLiteral("31.3.202431.3.2024 2024/3/31")},
        {QStringLiteral("[TODAY] [unknown] today"), QStringLiteral("[TODAY] [unknown] today")},
        {QStringLiteral("[company]"), QString()},
    };
    for (const auto& [text, expanded] : cases)
        EXPECT_EQ(g.ExpandMacros(text, QStringLiteral("[%s]")), expanded) << qPrintable(text);
    // The pattern decides the brackets: with {{%s}} the double braces are replaced.
    EXPECT_EQ(g.ExpandMacros(QStringLiteral("{{ysteryday}}"), QStringLiteral("{{%s}}")), QStringLiteral("30.3.2024"));
}

using GlobalUser = GlobalFixture;

TEST_F(GlobalUser, RightsPropertiesAndAdministrator)
{
    TLNVGlobal& g = MakeGlobal();
    g.InitNew();
    EXPECT_FALSE(g.IsAdministrator()); // nobody logged in
    const struct
    {
        std::uint32_t mask;
        int bit;
        bool set;
    } rights[] = {{16, 4, true}, {16, 3, false}, {0x80000000u, 31, true}, {0xffffffffu, 32, false}, {0xffffffffu, -1, false}};
    for (const auto& r : rights) {
        g.SetCurrentUser(7, QStringLiteral("novak"), r.mask);
        EXPECT_EQ(g.HasRight(r.bit), r.set) << r.mask << " bit " << r.bit;
    }
    // Only the exact lower-case login administrator counts, without spaces.
    const std::pair<QString, bool> admins[] = {{QStringLiteral("administrator"), true},
                                               {QStringLiteral("Administrator"), false},
                                               {QStringLiteral("administrator "), false}};
    for (const auto& [login, admin] : admins) {
        g.SetCurrentUser(1, login, 0);
        EXPECT_EQ(g.IsAdministrator(), admin) << qPrintable(login);
    }
    // User id 0 means nobody: the mask becomes 0 and the administrator login no longer counts.
    g.SetCurrentUser(0, QStringLiteral("administrator"), 0xff);
    EXPECT_FALSE(g.IsAdministrator());
    EXPECT_EQ(g.RightsMask(), 0u);

    const struct
    {
        const char* properties;
        int bit;
        bool set;
    } properties[] = {{"5", 0, true}, {"5", 1, false}, {"5", 2, true}, {"x", 0, false}, {"-1", 31, true}, {"1", 40, false}};
    for (const auto& p : properties) {
        g.SetSetting(QStringLiteral("properties"), QLatin1String(p.properties));
        EXPECT_EQ(g.HasProperty(p.bit), p.set) << p.properties << " bit " << p.bit;
    }
}

using GlobalContext = GlobalFixture;

TEST_F(GlobalContext, SlotIsSetForAScopeAndClearedWhenTheObjectGoes)
{
    EXPECT_EQ(CurrentAppContext(), nullptr);
    // Without a context App throws, WriteLog drops the line and Translate returns the default.
    EXPECT_THROW(App(), AbortError);
    WriteLog(QStringLiteral("nobody listens")); // no context: dropped
    EXPECT_EQ(Translate(QStringLiteral("k"), QStringLiteral("výchozí")), QStringLiteral("výchozí"));

    TLNVGlobal& g = MakeGlobal({QStringLiteral("a.ini")});
    g.InitNew();
    {
        // The scope sets the slot and clears it again on leaving.
        AppContextScope scope(&g);
        EXPECT_EQ(&App(), static_cast<AppContext*>(&g));
        WriteLog(QStringLiteral("through the context"));
        EXPECT_EQ(Translate(QStringLiteral("k"), QStringLiteral("výchozí")), QStringLiteral("výchozí"));
    }
    EXPECT_EQ(CurrentAppContext(), nullptr);
    EXPECT_TRUE(LogText(g).contains(QStringLiteral("through the context\r")));

    // Destroying the global while it sits in the slot also clears the slot.
    SetAppContext(&g);
    global.reset();
    EXPECT_EQ(CurrentAppContext(), nullptr);
}

TEST_F(GlobalContext, LogAndDictionaryFromManyThreadsAtOnce)
{
    TLNVGlobal& g = MakeGlobal({QStringLiteral("a.ini")});
    g.InitNew();
    // The dictionary is opened by whichever thread asks first; all of them get the texts.
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    // Eight threads each translate and log 50 lines; the dictionary is made by whichever thread
    // asks first.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&g, &wrong, t] {
            for (int i = 0; i < 50; ++i) {
                if (g.Translate(QStringLiteral("key%1").arg(i), QStringLiteral("text%1").arg(i)) != QStringLiteral("text%1").arg(i))
                    ++wrong;
                g.WriteLog(QStringLiteral("thread %1 line %2").arg(t).arg(i));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    ASSERT_NE(g.GetDictionary(), nullptr);
    const QString log = LogText(g);
    // 8 × 50 = 400 lines, and every \r has one timestamp, so no two lines were mixed into one.
    EXPECT_EQ(log.count(QStringLiteral(" line ")), 8 * 50);
    EXPECT_EQ(log.count(QLatin1Char('\r')), log.count(QStringLiteral("31.03.2024 10:15.30.123 ")));
}

TEST_F(GlobalContext, LogLinesBeforeTheSettingsPathAreDropped)
{
    TLNVGlobal& g = MakeGlobal({QStringLiteral("a.ini")});
    // Before InitNew the log path is not known, so this line is lost.
    g.WriteLog(QStringLiteral("too early"));
    g.InitNew();
    g.WriteLog(QStringLiteral("in time"));
    const QString log = LogText(g);
    EXPECT_FALSE(log.contains(QStringLiteral("too early")));
    // The first line kept is the READ INI line written by InitNew.
    EXPECT_TRUE(log.startsWith(QStringLiteral("31.03.2024 10:15.30.123 READ INI file: ")));
    EXPECT_TRUE(log.endsWith(QStringLiteral("31.03.2024 10:15.30.123 in time\r")));
}

} // namespace
