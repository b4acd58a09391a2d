#include "inifile.h"
#include "inifileorder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using beacon::IniFile;

namespace {

QString scratch(QTemporaryDir& dir, const char* name, const QByteArray& content)
{
    QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(IniFile, ReadsWithProfileRules)
{
    QTemporaryDir dir;
    QString path = scratch(dir, "a.ini",
        "[Setting]\r\nConnection-Type = NATIVE-INTERBASE \r\nquoted=\"  padded \"\r\n"
        "single='x'\r\nnum=42\r\nneg=-7\r\nhex=0x1F\r\nword=abc\r\nzero=0\r\n");
    IniFile ini(path);
    struct { const char* key; QString text; } texts[] = {
        {"connection-type", "NATIVE-INTERBASE"}, {"CONNECTION-TYPE", "NATIVE-INTERBASE"},
        {"quoted", "  padded "}, {"single", "x"}, {"missing", "default"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(ini.readString("SETTING", t.key, "default"), t.text) << t.key;
    struct { const char* key; int value; } ints[] = {
        {"num", 42}, {"neg", -7}, {"hex", 31}, {"word", 99}, {"missing", 99},
    };
    for (const auto& t : ints)
        EXPECT_EQ(ini.readInteger("setting", t.key, 99), t.value) << t.key;
    EXPECT_TRUE(ini.readBool("setting", "num", false));
    EXPECT_FALSE(ini.readBool("setting", "zero", true));
    EXPECT_TRUE(ini.readBool("setting", "word", true)); // not a number: the default
    EXPECT_TRUE(ini.sectionExists("setting"));
    EXPECT_FALSE(ini.sectionExists("other"));
}

TEST(IniFile, WritingKeepsOtherSectionsAndOrder)
{
    QTemporaryDir dir;
    QString path = scratch(dir, "b.ini",
        "[setting]\nfirst=1\nsecond=2\n\n[FORM-TFrmlParams]\nLeft=10\nTop=20\n");
    IniFile ini(path);
    ini.writeString("SETTING", "First", "changed");
    ini.writeString("setting", "third", "3");
    ini.writeString("new", "k", "v");

    IniFile back(path);
    EXPECT_EQ(back.keys("setting"), (QStringList{"first", "second", "third"}));
    EXPECT_EQ(back.readString("setting", "first"), "changed");
    EXPECT_EQ(back.readInteger("FORM-TFrmlParams", "left", 0), 10);
    EXPECT_EQ(back.sections(), (QStringList{"setting", "FORM-TFrmlParams", "new"}));

    // An independent reader sees the same file.
    QProcess py;
    py.start("/usr/bin/python3", {"-c",
        "import configparser,sys; c=configparser.ConfigParser(); c.read(sys.argv[1]);"
        "print(c['setting']['first'], c['FORM-TFrmlParams']['top'], c['new']['k'])", path});
    ASSERT_TRUE(py.waitForFinished(30000));
    EXPECT_EQ(py.readAllStandardOutput().trimmed(), "changed 20 v");
}

// visitValues gives a section's keys in the file's order with the values readString gives: for a
// file as read (its keys numbered one after another) and for keys added to a section after many
// others were read (their numbers far apart), and nothing for a section without keys.
TEST(IniFile, VisitValuesGivesTheKeysInTheFilesOrder)
{
    QByteArray many = "[other]\n";
    for (int i = 0; i < 20; ++i)
        many += "k" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\n";
    const struct
    {
        const char* name;
        QByteArray content;
        std::vector<std::pair<QString, QString>> added; // written into "setting" after the reading
        QStringList visited;                             // "key=value" in the order visited
    } cases[] = {
        {"as read", "[setting]\nzeta=1\nAlpha= 2 \nmid=\"q\"\n", {}, {"zeta=1", "Alpha=2", "mid=q"}},
        {"added after others", "[setting]\nzeta=1\nAlpha=2\n" + many, {{"beta", "3"}, {"Aa", "4"}},
         {"zeta=1", "Alpha=2", "beta=3", "Aa=4"}},
        {"no keys", "[setting]\n" + many, {}, {}},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        IniFile ini(scratch(dir, "v.ini", c.content));
        if (!c.added.empty())
            ini.writeValues("setting", c.added);
        QStringList visited;
        ini.visitValues("setting", [&](const QString& key, const QString& value) { visited << key + "=" + value; });
        EXPECT_EQ(visited, c.visited) << c.name;
        QStringList keys;
        for (const QString& entry : visited)
            keys << entry.section(u'=', 0, 0);
        EXPECT_EQ(ini.keys("setting"), keys) << c.name;
    }
}

TEST(IniFile, SaveRereadsSoChangesOfOthersSurvive)
{
    QTemporaryDir dir;
    QString path = scratch(dir, "c.ini", "[setting]\na=1\n");
    IniFile mine(path);
    IniFile other(path);
    other.writeString("FORM-X", "Width", "300");
    mine.writeString("setting", "a", "2");
    IniFile back(path);
    EXPECT_EQ(back.readString("FORM-X", "width"), "300");
    EXPECT_EQ(back.readString("setting", "a"), "2");
}

// A save reads the file again only when another program may have written it since it was read:
// a write that keeps the file's size and number (in place) and comes in the clock tick of the
// reading, one from another process later, and a replacement must all survive our next save.
TEST(IniFile, AWriteOfAnotherProgramAfterTheReadingSurvivesOurSave)
{
    enum class Writer { InPlaceAtOnce, InPlaceByAnotherProcessLater, ReplacedByAnotherProcess };
    const struct {
        const char* name;
        Writer writer;
        QByteArray theirs;
    } cases[] = {
        {"in place, at once", Writer::InPlaceAtOnce, "[setting]\na=1\nb=3\n"},
        {"in place, another process", Writer::InPlaceByAnotherProcessLater, "[setting]\na=1\nb=3\n"},
        {"replaced, another process", Writer::ReplacedByAnotherProcess, "[setting]\na=1\nb=3\n\n[FORM-X]\nWidth=300\n"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = scratch(dir, "o.ini", "[setting]\na=1\nb=2\n");
        if (c.writer != Writer::InPlaceAtOnce)
            ::usleep(30000); // the file at rest, read a clock tick after it was written
        IniFile mine(path);
        ASSERT_EQ(mine.readString("setting", "b"), "2") << c.name;
        EXPECT_FALSE(mine.changedOnDisk() && c.writer != Writer::InPlaceAtOnce) << c.name;
        if (c.writer == Writer::InPlaceAtOnce) {
            QFile other(path);
            ASSERT_TRUE(other.open(QIODevice::ReadWrite)) << c.name; // neither truncated nor replaced
            ASSERT_EQ(other.write(c.theirs), c.theirs.size()) << c.name;
        } else {
            ::usleep(30000);
            const char* script = c.writer == Writer::ReplacedByAnotherProcess
                ? "import os,sys; t=sys.argv[1]+'.new'; open(t,'wb').write(sys.argv[2].encode()); os.replace(t,sys.argv[1])"
                : "import sys; f=open(sys.argv[1],'r+b'); f.write(sys.argv[2].encode()); f.close()";
            QProcess python;
            python.start("/usr/bin/python3", {"-c", script, path, QString::fromLatin1(c.theirs)});
            ASSERT_TRUE(python.waitForFinished(30000)) << c.name;
            ASSERT_EQ(python.exitCode(), 0) << c.name << python.readAllStandardError().constData();
        }
        EXPECT_TRUE(mine.changedOnDisk()) << c.name;
        mine.writeString("setting", "a", "5");
        QByteArray expected = c.theirs;
        expected.replace("a=1", "a=5");
        EXPECT_EQ(bytesOf(path), expected) << c.name;
    }
}

TEST(IniFile, OpenedForWritingAWriteReadsTheFileFirst)
{
    QTemporaryDir dir;
    const QByteArray old = "[setting]\na=1\nb=2\n\n[other]\nk=v\n";
    const QString path = scratch(dir, "w.ini", old);
    IniFile(path, IniFile::Opening::ForWriting).writeValues("setting", {{"a", "1"}});
    EXPECT_EQ(bytesOf(path), old) << "a value that reads as the one given is not written";
    IniFile(path, IniFile::Opening::ForWriting).writeValues("setting", {{"b", "3"}});
    EXPECT_EQ(bytesOf(path), QByteArray("[setting]\na=1\nb=3\n\n[other]\nk=v\n"));

    // A file reading refuses is refused at the write, and stays as it was.
    const QByteArray damaged = "[setting\na=1\n";
    const QString refused = scratch(dir, "d.ini", damaged);
    IniFile late(refused, IniFile::Opening::ForWriting); // nothing read yet
    EXPECT_THROW(late.writeValues("setting", {{"a", "2"}}), beacon::IniError);
    EXPECT_EQ(bytesOf(refused), damaged);
}

TEST(IniFile, ReadsWindows1250AndWritesUtf8)
{
    QTemporaryDir dir;
    // "Účtárna" in windows-1250.
    QString path = scratch(dir, "d.ini", QByteArray("[setting]\ncal=\xDA\xE8t\xE1rna\n"));
    IniFile ini(path);
    EXPECT_EQ(ini.readString("setting", "cal"), QString::fromUtf8("Účtárna"));
    ini.writeString("setting", "other", QString::fromUtf8("Zakázky"));
    QByteArray raw = bytesOf(path);
    EXPECT_TRUE(raw.contains("cal=\xC3\x9A\xC4\x8Dt\xC3\xA1rna")) << raw.constData();
    EXPECT_TRUE(raw.contains(QString::fromUtf8("other=Zakázky").toUtf8()));
}

TEST(IniFile, RepeatedSavesKeepOneBlankLineBetweenSections)
{
    QTemporaryDir dir;
    QString path = dir.filePath("e.ini");
    IniFile ini(path);
    for (int i = 0; i < 3; ++i) {
        ini.writeString("A", "k", QString::number(i));
        ini.writeString("B", "k", QString::number(i));
        ini.writeString("C", "k", QString::number(i));
    }
    EXPECT_EQ(bytesOf(path), QByteArray("[A]\nk=2\n\n[B]\nk=2\n\n[C]\nk=2\n"));
}

TEST(IniFile, WindowsCodePageFilesAreWindows1250WithCrLf)
{
    QTemporaryDir dir;
    QString path = dir.filePath("f.ini");
    IniFile ini(path);
    ini.setWindowsCodePage(true);
    ini.writeString("setting", "cal", QString::fromUtf8("Účtárna"));
    ini.writeValues("DEFINE TABLE", {{"COLUMN1", "ident|autoinc|0|0|True|"}, {"COLUMN2", "nazev|string|60|0|False|"}});
    ini.writeString("setting", "cal", QString::fromUtf8("Účtárna 2"));
    const QByteArray expected("[setting]\r\ncal=\xDA\xE8t\xE1rna 2\r\n\r\n"
                              "[DEFINE TABLE]\r\nCOLUMN1=ident|autoinc|0|0|True|\r\nCOLUMN2=nazev|string|60|0|False|\r\n");
    EXPECT_EQ(bytesOf(path), expected);
    IniFile back(path);
    EXPECT_EQ(back.readString("setting", "cal"), QString::fromUtf8("Účtárna 2"));
    EXPECT_EQ(back.keys("define table"), (QStringList{"COLUMN1", "COLUMN2"}));

    // A character the code page lacks fails, naming it, and the file stays as it was.
    try {
        ini.writeString("setting", "city", QString::fromUtf8("東京"));
        ADD_FAILURE() << "no failure";
    } catch (const beacon::IniError& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8("東"))) << e.message().toStdString();
    }
    EXPECT_EQ(bytesOf(path), expected);
}

TEST(IniFile, SecretFilesAreOwnerOnly)
{
    QTemporaryDir dir;
    QString path = dir.filePath("secret.ini");
    IniFile ini(path);
    ini.setHoldsSecret(true);
    ini.writeString("setting", "connection-passwd", "x");
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // A save that changes no value still leaves the file to its owner alone.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadOther);
    ini.writeString("setting", "connection-passwd", "x");
    EXPECT_EQ(QFile::permissions(path) & QFileDevice::ReadOther, QFileDevice::Permissions());
}

TEST(IniFile, FailuresAreReported)
{
    QTemporaryDir dir;
    IniFile missingFolder(dir.filePath("no/such/folder/x.ini"));
    EXPECT_THROW(missingFolder.writeString("s", "k", "v"), beacon::IniError);
    IniFile ok(dir.filePath("x.ini"));
    EXPECT_THROW(ok.writeString("s", "k", "line\nbreak"), beacon::IniError);
    EXPECT_THROW(ok.writeString("s", "a=b", "v"), beacon::IniError);
    // Names the file could not give back: the save would change the section or lose the key.
    for (const char* section : {"a]b", "a\nb"})
        EXPECT_THROW(ok.writeString(section, "k", "v"), beacon::IniError) << section;
    for (const char* key : {"[k", ";k", " #k", "k\r"})
        EXPECT_THROW(ok.writeString("s", key, "v"), beacon::IniError) << key;
    EXPECT_FALSE(QFile::exists(dir.filePath("x.ini"))); // nothing half-written
}

// A section header without its closing bracket would swallow the next line into the section's
// name, and a zero byte would end the file for the parser: every save would add to the damage or
// drop the rest, so such a file is refused, naming file and line.
TEST(IniFile, OpenSectionHeaderOrZeroByteIsRefusedWithItsLine)
{
    QTemporaryDir dir;
    struct Case
    {
        QByteArray text;
        int line;
    };
    const Case cases[] = {
        {"[Database\nServer=db1\n", 1},
        {"a=1\r\n[Ok]\r\n  [Konec", 3},
        {"[Ok]\rx=1\r[Spatne\r", 3},
        {QByteArray("[Ok]\nx=1\ny=\0\nz=3\n", 17), 3},
    };
    for (const Case& c : cases) {
        const QString path = scratch(dir, "open.ini", c.text);
        try {
            IniFile ini(path);
            ADD_FAILURE() << c.text.constData();
        } catch (const beacon::IniError& e) {
            EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("řádek %1:").arg(c.line))) << e.message().toStdString();
        }
        EXPECT_EQ(bytesOf(path), c.text); // never rewritten
    }
    // A closed header with a comment after it, and brackets inside values, are fine.
    const QString path = scratch(dir, "ok.ini", "[Db] ; hlavni\nServer=[db1\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readString("Db", "Server"), QStringLiteral("[db1"));
    ini.writeString("Db", "Port", "3050");
    EXPECT_EQ(IniFile(path).sections(), QStringList{QStringLiteral("Db")});
}

// A key that starts with a byte-order mark (a file pasted after another) is read by the name keys()
// gives for it, and saves keep it, also when it is the first line the save writes (where a reader
// would take the character for the file's byte-order mark).
TEST(IniFile, KeyStartingWithByteOrderMarkReadsByItsListedName)
{
    struct Case {
        const char* content;
        const char* section;
        int index; // of the key in its section
    };
    const Case cases[] = {
        {"[Db]\nServer=db1\n\xEF\xBB\xBFPort=3050\n", "Db", 1},
        {"junk\xEF\xBB\xBFline\n\xEF\xBB\xBFPort=3050\n=b\n", "", 0},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = scratch(dir, "bom.ini", c.content);
        IniFile ini(path);
        const QStringList keys = ini.keys(c.section);
        ASSERT_GT(keys.size(), c.index) << c.content;
        const QString key = keys[c.index];
        EXPECT_EQ(key, QStringLiteral("\uFEFFPort")) << c.content;
        EXPECT_EQ(ini.readString(c.section, key), QStringLiteral("3050"));
        for (int save = 0; save < 2; ++save) {
            ini.writeString(c.section, "Server", "db2");
            IniFile again(path);
            EXPECT_EQ(again.keys(c.section).value(c.index), key) << c.content << " save " << save;
            EXPECT_EQ(again.readString(c.section, key), QStringLiteral("3050")) << c.content << " save " << save;
        }
    }
}

// A save whose bytes do not all reach the disk fails and leaves the old file as it was. A file
// size limit stands in for a full disk (in a child process, so nothing else feels it): the
// final write fails as it would with no space left.
TEST(IniFile, ASaveThatCannotWriteEverythingFailsAndKeepsTheFile)
{
    QTemporaryDir dir;
    const QByteArray old = "[A]\nx=1\n";
    const QString path = scratch(dir, "full.ini", old);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{12, 12};
        setrlimit(RLIMIT_FSIZE, &limit);
        bool failed = false;
        try {
            IniFile(path).writeString("A", "y", QString(100, u'y'));
        } catch (const beacon::IniError&) {
            failed = true;
        }
        _exit(failed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save reported success";
    EXPECT_EQ(bytesOf(path), old);
}

TEST(IniFile, AValueWithALineBreakIsRefusedAloneAndTheOthersSaved)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("x.ini"));
    try {
        ini.writeValues("setting", {{"a", "1"}, {"login", "a\r\nb"}, {"c", "3"}});
        ADD_FAILURE() << "no refusal";
    } catch (const beacon::IniError& e) {
        EXPECT_TRUE(e.message().startsWith("Cannot store key login in ")) << e.message().toStdString();
    }
    IniFile again(dir.filePath("x.ini"));
    EXPECT_EQ(again.readString("setting", "a"), "1");
    EXPECT_EQ(again.readString("setting", "c"), "3");
    EXPECT_FALSE(again.valueExists("setting", "login"));
    // The next save of good values works as ever.
    ini.writeValues("setting", {{"a", "2"}});
    again.reload();
    EXPECT_EQ(again.readString("setting", "a"), "2");
}

// A value comes back as it was given: one with blanks at its ends or a pair of quotes around it is
// written in quotes, since reading trims and takes one pair of quotes off.
TEST(IniFile, EveryValueReadsBackAsItWasWritten)
{
    const QString values[] = {
        QStringLiteral("  \"tajné heslo\" x "), QStringLiteral("\"quoted\""), QStringLiteral("'single'"),
        QStringLiteral(" lead"), QStringLiteral("trail "), QStringLiteral("\""), QStringLiteral("a\"b"),
        QStringLiteral("\"\""), QStringLiteral("x=y;z #w"), QStringLiteral("plain"), QString(),
        QStringLiteral("\t"), QStringLiteral("\"open"), QStringLiteral("東京 \"'")};
    QTemporaryDir dir;
    const QString path = dir.filePath("q.ini");
    for (const QString& value : values) {
        IniFile(path).writeString("setting", "connection-passwd", value);
        EXPECT_EQ(IniFile(path).readString("setting", "connection-passwd", "<missing>"), value) << value.toStdString();
    }
    IniFile(path).writeString("setting", "connection-passwd", "plain");
    EXPECT_EQ(bytesOf(path), QByteArray("[setting]\nconnection-passwd=plain\n"));
    IniFile(path).writeString("setting", "connection-passwd", " padded\"");
    EXPECT_EQ(bytesOf(path), QByteArray("[setting]\nconnection-passwd=\" padded\"\"\n"));
}

// Writing back what was read changes nothing: the values keep their own quotes and blanks, and a
// file none of whose values changed is not written (a change of another key rewrites only that one).
TEST(IniFile, ValuesWrittenBackUnchangedKeepTheirBytes)
{
    QTemporaryDir dir;
    const QByteArray old = "; connection of the office\n[setting]\nconnection-passwd=\"  a \"b\" c \"\n"
                           "connection-login= SYSDBA \nquoted='x'\nnote=\"\"\n\n[other]\nk=v\n";
    const QString path = scratch(dir, "same.ini", old);
    struct stat before {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &before), 0);
    std::vector<std::pair<QString, QString>> values;
    {
        IniFile ini(path);
        for (const QString& key : ini.keys("setting"))
            values.emplace_back(key, ini.readString("setting", key));
    }
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0].second, QStringLiteral("  a \"b\" c "));
    IniFile(path).writeValues("setting", values);
    EXPECT_EQ(bytesOf(path), old);
    struct stat after {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";

    values[1].second = QStringLiteral("OBEACON");
    IniFile(path).writeValues("setting", values);
    const QByteArray changed = bytesOf(path);
    EXPECT_TRUE(changed.contains("\nconnection-passwd=\"  a \"b\" c \"\n")) << changed.constData();
    EXPECT_TRUE(changed.contains("\nconnection-login=OBEACON\n")) << changed.constData();
    EXPECT_TRUE(changed.contains("\nquoted='x'\nnote=\"\"\n")) << changed.constData();
    EXPECT_EQ(IniFile(path).readString("setting", "connection-passwd"), values[0].second);
}

// The layer writes a file's sections and keys in the file's order itself; what it writes must be
// what the library's own save writes for the same tree, in every shape a file can have.
TEST(IniFile, WritingInTheFilesOrderGivesWhatTheLibraryWrites)
{
    using beacon::inifileorder::SavedText;
    using beacon::inifileorder::Setting;
    using beacon::inifileorder::Writer;
    std::string many = "[velky]\n";
    for (int i = 0; i < 300; ++i)
        many += "klic" + std::to_string(i * 7 % 300) + "=hodnota " + std::to_string(i) + "\n";
    std::vector<Setting> spread;
    for (int i = 0; i < 50; ++i)
        spread.push_back({"velky", "novy" + std::to_string(i), "n"});
    spread.push_back({"velky", "klic5", "zmena"});
    const struct
    {
        const char* what;
        QByteArray text;
        std::vector<Setting> settings;
    } cases[] = {
        {"sections and keys", "[a]\nx=1\ny=2\n\n[b]\nz=3\n", {}},
        {"keys before the first header and an empty header later",
         "volny=1\n[a]\nx=1\n[]\ndalsi=2\n", {}},
        {"comments before sections and keys, blank lines between them",
         "[a]\n; o klici\n# dalsi radek\nx=1\n\n; o oddilu\n\n; jeste\n[b]\n;k\ny=2\n", {}},
        {"CR LF and CR line ends", "[a]\r\nx=1\r\n\r\n[b]\ry=2\r", {}},
        {"a key twice in other case, a section twice", "[a]\nKlic=1\n[b]\nz=1\n[A]\nklic=2\nw=3\n", {}},
        {"sections without keys", "[prazdny]\n[a]\nx=1\n[konec]\n", {}},
        {"values with blanks, quotes and equals signs",
         "[a]\nx =  a b \ny=\"q\"\nz=a=b\nprazdna=\n", {}},
        {"a key added, a section added, a value changed, the unnamed section made",
         "[a]\nx=1\ny=2\n[b]\nz=3\n",
         {{"a", "novy", "4"}, {"c", "k", "5"}, {"a", "x", "zmena"}, {"", "volny", "6"}}},
        {"UTF-8 names and values, a byte-order mark", "\xEF\xBB\xBF[oddíl]\nklíč=žluťoučký\n", {}},
        {"many keys out of name order, keys added after them", QByteArray::fromStdString(many), spread},
        {"an empty text given keys", "", {{"a", "x", "1"}, {"", "y", "2"}}},
        {"a comment at the end of a section", "[a]\nx=1\n; konec\n[b]\ny=2\n", {}},
    };
    for (const auto& c : cases) {
        const auto ours = SavedText(c.text, Writer::InFileOrder, c.settings);
        ASSERT_TRUE(ours.has_value()) << c.what;
        EXPECT_EQ(ours, SavedText(c.text, Writer::Library, c.settings)) << c.what;
    }
}

// A file that begins with a comment keeps it through a save (the library writes such a file).
TEST(IniFile, ACommentTheFileBeginsWithStays)
{
    QTemporaryDir dir;
    const QString path = scratch(dir, "c.ini", "; nastaveni\n; druhy radek\n\n[a]\nx=1\n");
    IniFile ini(path);
    ini.writeString(QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("2"));
    EXPECT_EQ(bytesOf(path), QByteArray("; nastaveni\n; druhy radek\n\n[a]\nx=2\n"));
}
