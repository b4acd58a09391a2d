// The configuration files without a window: which files of a folder are listed, the defaults of a
// file without connection settings, what a save writes and keeps (read back by Python's INI reader),
// the client program started, and the checks of a new Firebird login.
#include "connmgr/configfiles.h"
#include "connmgr/firebirdlogin.h"
#include "testing/failures.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace beacon;
using testfiles::ReadBytes;
using testfiles::WriteBytes;

namespace {

// Returns the file's permission bits (the nine rwx bits plus set-user, set-group and sticky,
// masked with 07777), or -1 when stat fails, as for a missing file; a file written with owner read
// and write gives 0600 octal, 384 decimal.
int PosixMode(const QString& path)
{
    struct stat st;
    // QFile::encodeName gives the path in the local 8-bit file-name encoding that stat takes.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

// The IniName setting of each item in the list's own order, so one comparison checks both which
// files are listed and in what order.
QStringList ListedNames(const TQDMIniList& list)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.Item(i)->Setting(cfgkey::IniName);
    return names;
}

QStringList FieldNames(const TSQLObject& item)
{
    QStringList names;
    // The const_cast lets GetFields be reached from the const reference taken here; the names come
    // out in the item's field order.
    for (const auto& field : const_cast<TSQLObject&>(item).GetFields())
        names << field->Name();
    return names;
}

// What Python's INI reader, the independent reader of what was written and kept, reads from the
// file: the expressions given (over the parser "c"), joined by "|".
QString ReadByPython(const QString& path, const char* expressions)
{
    // The script prints the given expressions separated by "|". interpolation=None keeps "%"
    // literal (the caption "Beacon [%s]"), and optionxform=str keeps the keys' case instead of
    // configparser's lower-casing.
    const QByteArray read = testfiles::RunPython(QStringLiteral("import configparser,sys\n"
                                                                "c=configparser.ConfigParser(interpolation=None)\n"
                                                                "c.optionxform=str\n"
                                                                "c.read(sys.argv[1],encoding='utf-8')\n"
                                                                "print(%1,sep='|')\n")
                                                     .arg(QString::fromLatin1(expressions)),
                                                 {path});
    // print ends its output with a newline; trimming drops it before the comparison.
    return QString::fromUtf8(read).trimmed();
}

} // namespace

// Of the nine entries only the plain readable ini files holding a key in "setting" may be listed:
// global.ini in any case, a hidden file, a file whose "setting" section is empty, one without that
// section, a .txt file and a folder named .ini are all left out.
TEST(ConfigFiles, TheFolderListsEveryConfigurationFileWithSettings)
{
    const auto dir = testfiles::ScratchDir(QStringLiteral("cfglist"));
    const QString folder = dir->path() + QLatin1Char('/');
    const QByteArray settings = "[setting]\nconnection-type=NATIVE-INTERBASE\n";
    WriteBytes(folder + QStringLiteral("firma.ini"), settings);
    WriteBytes(folder + QStringLiteral("Beacon.INI"), settings);
    WriteBytes(folder + QStringLiteral("GLOBAL.INI"), settings);        // the installation's file, in any case
    WriteBytes(folder + QStringLiteral(".skryty.ini"), settings);       // hidden
    WriteBytes(folder + QStringLiteral("prazdny.ini"), "[setting]\n[FORM-x]\nLeft=1\n"); // no key in "setting"
    WriteBytes(folder + QStringLiteral("jiny.ini"), "[CLIENT]\nx=1\n"); // no section "setting"
    WriteBytes(folder + QStringLiteral("poznamky.txt"), settings);
    QDir().mkpath(folder + QStringLiteral("slozka.ini"));
    WriteBytes(folder + QStringLiteral("zamceny.ini"), settings);
    // Only the owner's write bit is left, so the file can be read only by root.
    QFile::setPermissions(folder + QStringLiteral("zamceny.ini"), QFileDevice::WriteOwner);

    auto list = NewSQLObject<TQDMIniList>();
    // The second argument is the folder that the next test shows feeding the default connection
    // string.
    list->ReadFolder(folder, QStringLiteral("/opt/beacon/"));
    QStringList expected = {QStringLiteral("Beacon.INI"), QStringLiteral("firma.ini")};
    // geteuid 0 means root, which reads zamceny.ini despite its mode and so lists it last.
    if (::geteuid() == 0) // root reads a file without read permission
        expected << QStringLiteral("zamceny.ini");
    EXPECT_EQ(ListedNames(*list), expected);
    // The lookup ignores case: "beacon.ini" finds "Beacon.INI", the first item.
    EXPECT_EQ(list->FindByName(QStringLiteral("beacon.ini")), list->Item(0));
    EXPECT_EQ(list->FindByName(QStringLiteral("nic.ini")), nullptr);

    // Reading again replaces the list.
    QFile::remove(folder + QStringLiteral("firma.ini"));
    // After firma.ini is removed, a second read must drop its item instead of adding to the old
    // list.
    list->ReadFolder(folder, QStringLiteral("/opt/beacon/"));
    EXPECT_EQ(ListedNames(*list).first(), QStringLiteral("Beacon.INI"));
    EXPECT_FALSE(ListedNames(*list).contains(QStringLiteral("firma.ini")));
}

// The file has a comment line, two "setting" keys and a FORM section; loading adds the five client
// defaults after the existing keys, and a save writes four of them back but not IniName.
TEST(ConfigFiles, AFileWithoutConnectionSettingsGetsTheClientDefaultsAndASaveWritesThem)
{
    const auto dir = testfiles::ScratchDir(QStringLiteral("cfgsave"));
    const QString path = dir->path() + QStringLiteral("/stary.ini");
    WriteBytes(path,
               "; poznámka správce\n"
               "[setting]\n"
               "caption = Beacon [%s]  \n"
               "translate=false\n"
               "\n"
               "[FORM-FrmConnMgr]\n"
               "Left=10\n");
    const auto loaded = NewSQLObject<TQDMIniItem>();
    TQDMIniItem& item = *loaded;
    item.SetFileName(path);
    ASSERT_TRUE(item.LoadFile(QStringLiteral("/opt/beacon/")));
    // The defaults follow the file's own keys in this order; IniName is held as a field although
    // it is never written.
    EXPECT_EQ(FieldNames(item), (QStringList{QStringLiteral("caption"), QStringLiteral("translate"), cfgkey::Type,
                                             cfgkey::String, cfgkey::Login, cfgkey::Password, cfgkey::IniName}));
    // The blanks around "=" and the two trailing blanks of "Beacon [%s]  " are dropped.
    EXPECT_EQ(item.Setting(QStringLiteral("caption")), QStringLiteral("Beacon [%s]"));
    EXPECT_EQ(item.Setting(cfgkey::Type), QStringLiteral("NATIVE-INTERBASE"));
    // The default string is "localhost:" plus the folder given to LoadFile plus "beacon.gdb":
    // "/opt/beacon/" gives "localhost:/opt/beacon/beacon.gdb".
    EXPECT_EQ(item.Setting(cfgkey::String), QStringLiteral("localhost:/opt/beacon/beacon.gdb"));
    EXPECT_EQ(item.Setting(cfgkey::Login), QStringLiteral("sysdba"));
    EXPECT_EQ(item.Setting(cfgkey::IniName), QStringLiteral("stary.ini"));

    item.FieldByName(cfgkey::String)->SetText(QStringLiteral("db.example.cz/3051:/data/firma.fdb"));
    item.Save();
    const QByteArray text = ReadBytes(path);
    // The comment line before the first section must survive the save byte for byte, accented
    // letters included.
    EXPECT_TRUE(text.startsWith("; poznámka správce\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("ininame"));
    // After the save the file's mode is 0600, whatever mode WriteBytes gave it.
    EXPECT_EQ(PosixMode(path), 0600);
    // Python sees the changed string, the default login, the untouched FORM section and the
    // "setting" keys in order: the file's two, then the four defaults written.
    EXPECT_EQ(ReadByPython(path, "c.get('setting','caption'),c.get('setting','connection-string'),"
                                 "c.get('setting','connection-login'),c.get('FORM-FrmConnMgr','Left'),list(c['setting'])"),
              QStringLiteral("Beacon [%s]|db.example.cz/3051:/data/firma.fdb|sysdba|10|"
                             "['caption', 'translate', 'connection-type', 'connection-string', 'connection-login', "
                             "'connection-passwd']"));
}

// Another program (the client keeps its window placements in the same file) writes the file while
// the manager has it open: its keys and sections survive the manager's saves, whether it wrote
// before the manager's first save or between two of them, and the manager's changes are saved.
TEST(ConfigFiles, WhatAnotherProgramWroteMeanwhileSurvivesTheSave)
{
    // The other program's write, as a Python script: it puts "klient-okno=max" right after the
    // "[setting]" header and appends a section "[FORM-TFrmMain]" with "Top=5".
    const char* const kOtherWrites = "import sys\n"
                                     "t=open(sys.argv[1],encoding='utf-8').read()\n"
                                     "t=t.replace('[setting]\\n','[setting]\\nklient-okno=max\\n')+'\\n[FORM-TFrmMain]\\nTop=5\\n'\n"
                                     "open(sys.argv[1],'w',encoding='utf-8').write(t)\n";
    // false: the other write comes after loading and before any save; true: the manager saves
    // once, then the other program writes, then the manager saves again.
    for (const bool betweenSaves : {false, true}) {
        SCOPED_TRACE(betweenSaves ? "between two saves" : "before the first save");
        const auto dir = testfiles::ScratchDir(QStringLiteral("cfgothers"));
        const QString path = dir->path() + QStringLiteral("/firma.ini");
        WriteBytes(path, "[setting]\nconnection-type=NATIVE-INTERBASE\nconnection-login=sysdba\ncaption=Firma\n");
        ::usleep(30000); // the file at rest, as the manager finds it
        const auto loaded = NewSQLObject<TQDMIniItem>();
        TQDMIniItem& item = *loaded;
        item.SetFileName(path);
        ASSERT_TRUE(item.LoadFile(QStringLiteral("/opt/beacon/")));
        // The first save writes the login "ucetni", so the later save has to merge into a file the
        // manager itself wrote.
        if (betweenSaves) {
            item.FieldByName(cfgkey::Login)->SetText(QStringLiteral("ucetni"));
            item.Save();
            ::usleep(30000);
        }
        testfiles::RunPython(QString::fromLatin1(kOtherWrites), {path});
        item.FieldByName(QStringLiteral("caption"))->SetText(QStringLiteral("Firma s.r.o."));
        item.Save();
        // Both of the other program's keys must be kept, the caption is the manager's change, and
        // the login is "ucetni" only where the first save wrote it, otherwise the file's "sysdba".
        EXPECT_EQ(ReadByPython(path, "c.get('setting','klient-okno'),c.get('FORM-TFrmMain','Top'),"
                                     "c.get('setting','caption'),c.get('setting','connection-login')"),
                  betweenSaves ? QStringLiteral("max|5|Firma s.r.o.|ucetni") : QStringLiteral("max|5|Firma s.r.o.|sysdba"));
    }
}

// How the client program's name comes from an ExeName: an empty name gives "beacon", blanks and an
// ".exe" ending in any case are dropped while the name's case stays ("  Beacon.EXE " gives
// "Beacon"), "ocalendar.exe" in any case gives "beacon", and a name without ".exe" is kept as it
// stands.
TEST(ConfigFiles, TheClientProgramStarted)
{
    const struct
    {
        const char* exeName;
        const char* program;
    } cases[] = {
        {"", "beacon"},
        {"beacon.exe", "beacon"},
        {"  Beacon.EXE ", "Beacon"},
        {"ocalendar.exe", "beacon"},
        {"OCalendar.Exe", "beacon"},
        {"ocalendar", "ocalendar"},
        {"mujklient", "mujklient"},
    };
    // The exeName goes with each failure so the failing case is named.
    for (const auto& c : cases)
        EXPECT_EQ(ClientProgramName(QString::fromUtf8(c.exeName)), QString::fromUtf8(c.program)) << c.exeName;
}

// A login is trimmed and upper-cased; it must start with a letter, contain only letters, digits,
// "_" and "$", and be at most 31 characters. Blanks, quotes, a leading digit or underscore,
// non-ASCII letters and an empty text are refused.
TEST(FirebirdLogin, ANewLoginIsAPlainIdentifierUpperCased)
{
    const struct
    {
        const char* typed;
        const char* name; // empty: refused
    } cases[] = {
        {"obeacon", "OBEACON"},
        {"  ObUser_2$ ", "OBUSER_2$"},
        {"A234567890123456789012345678901", "A234567890123456789012345678901"}, // 31 characters
        {"A2345678901234567890123456789012", ""},                              // 32
        {"ob user", ""},
        {"ob\"user", ""},
        {"ob\" TO PUBLIC; --", ""},
        {"2obeacon", ""},
        {"_obeacon", ""},
        {"účetní", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        // *c.name is false only for an empty expected name, the cases that must be refused.
        if (*c.name) {
            EXPECT_EQ(NewLoginName(typed), QString::fromUtf8(c.name)) << c.typed;
        } else {
            // The refusal is checked through the message that coretest::MessageOf reports for the
            // call, which must begin with 'Login "'.
            EXPECT_TRUE(coretest::MessageOf([&] { NewLoginName(typed); }).startsWith(QStringLiteral("Login \"")))
                << c.typed;
        }
    }
}

// QuotedIdentifier puts double quotes around the name and doubles each quote inside: a"b becomes
// "a""b".
TEST(FirebirdLogin, QuotedNames)
{
    EXPECT_EQ(QuotedIdentifier(QStringLiteral("CONPOP")), QStringLiteral("\"CONPOP\""));
    EXPECT_EQ(QuotedIdentifier(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
}
