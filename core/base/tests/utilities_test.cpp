/*
 * Pins the behaviour of the shared text, number, file and user-interface helpers through
 * table-driven cases, each row giving an input and the result expected. Tests that touch the file
 * system work in a QTemporaryDir under scratchRoot, so nothing is left outside it. Tests that
 * change process-wide state (environment variables, the common data folder, the installed
 * UiServices) restore it before they end, because the other tests in this program share that
 * state. The build marker declared below is what the GetFileBuild test reads back from this
 * executable.
 */
#include "base/utilities.h"
#include "base/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include "qstringprint.h"
#include "testing/recordingui.h"

#include <gtest/gtest.h>

using namespace beacon;

// This test program states its own build, as every program of ours does.
BEACON_PROGRAM_BUILD(4321)

namespace {

// Literals here hold UTF-8 text such as Czech letters, so they are decoded as UTF-8 rather than
// Latin-1.
QString q(const char* text)
{
    return QString::fromUtf8(text);
}

// The BEACON_TEST_TMP variable overrides the system temporary folder; the root is created so that
// QTemporaryDir can place its template folder in it.
QString scratchRoot()
{
    const QString root = qEnvironmentVariable("BEACON_TEST_TMP", QDir::tempPath());
    QDir().mkpath(root);
    return root;
}

// Replaces any existing file with exactly these bytes; a failed open or a short write is recorded
// as a test failure.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

TEST(Codes, BlendColorMixesEachChannel)
{
    struct Case
    {
        int a, b, ratio, result;
    };
    // Worked case: 0x102030 and 0x302010 at 50 give each channel (a × 50 + b × 50) / 100, e.g.
    // (0x10 + 0x30) / 2 = 0x20, so all three channels meet at 0x202020.
    const Case cases[] = {
        {0x000000, 0xFFFFFF, 30, 0xB2B2B2},  // (0 + 70 × 255) / 100 = 178.5 → 178
        {0x0000FF, 0xFFFFFF, 30, 0xB2B2FF},  // red stays in the low byte
        {0x123456, 0x654321, 100, 0x123456},
        {0x123456, 0x654321, 0, 0x654321},
        {0x102030, 0x302010, 50, 0x202020},
        {static_cast<int>(0x8000000F), 0xFFFFFF, 30, static_cast<int>(0x8000000F)}, // system colour
        {0x00FF00, 0xFFFFFF, 150, 0x00FF00},  // a channel out of range gives the first colour
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlendColor(c.a, c.b, c.ratio), c.result) << std::hex << c.a << " " << c.b << " " << std::dec << c.ratio;
}

TEST(Codes, RoundHalfAwayFromZero)
{
    struct Case
    {
        long double value;
        qint64 result;
    };
    // 2.4999 rounds down but 2.49999999 rounds up: the expected results require values this close
    // to one half to count as a half.
    const Case cases[] = {{2.5L, 3},   {-2.5L, -3}, {0.0L, 0},    {2.49999999L, 3}, {-2.49999999L, -3},
                          {2.4999L, 2}, {0.4L, 0},  {-0.4L, 0},  {1e15L + 0.5L, 1000000000000001LL}};
    for (const Case& c : cases)
        EXPECT_EQ(RoundHalfAway(c.value), c.result) << static_cast<double>(c.value);
    // Large magnitudes are expected exactly, and a value beyond the qint64 range or a NaN raises
    // ConvertError instead of returning a wrapped number.
    EXPECT_EQ(RoundHalfAway(-1e18L - 0.5L), -1000000000000000001LL);
    EXPECT_THROW(RoundHalfAway(1e19L), ConvertError);
    EXPECT_THROW(RoundHalfAway(std::numeric_limits<long double>::quiet_NaN()), ConvertError);
}

TEST(Codes, BitsIncludingTheSignBit)
{
    // Bit 31 is the sign bit of int: setting it on 0 gives the most negative int, and clearing it
    // on -1 gives the largest positive one.
    EXPECT_EQ(SetBit(0x1FF, 1, false), 0x1FD);
    EXPECT_EQ(SetBit(0, 4, true), 0x10);
    EXPECT_EQ(SetBit(0x10, 4, true), 0x10);
    EXPECT_EQ(SetBit(0, 31, true), static_cast<int>(0x80000000u));
    EXPECT_EQ(SetBit(-1, 31, false), 0x7FFFFFFF);
    EXPECT_TRUE(IsBitSet(static_cast<int>(0x80000000u), 31));
    EXPECT_FALSE(IsBitSet(0x7FFFFFFF, 31));
    EXPECT_TRUE(IsBitSet(0x1FD, 0));
    EXPECT_FALSE(IsBitSet(0x1FD, 1));
}

TEST(Codes, IntToZeroStrKeepsTheLastWidthCharacters)
{
    struct Case
    {
        qint64 value;
        int width;
        const char* text;
    };
    // The width cuts from the left: 12345 at width 3 keeps "345". The last row expects 20
    // characters for width 25, so a width above 20 yields 20 digits.
    const Case cases[] = {{42, 5, "00042"}, {42, 1, "2"},  {42, 2, "42"}, {0, 3, "000"},
                          {12345, 3, "345"}, {7, 0, ""}, {1, 25, "00000000000000000001"}};
    for (const Case& c : cases)
        EXPECT_EQ(IntToZeroStr(c.value, c.width), q(c.text)) << c.value << " " << c.width;
}

TEST(Codes, AngleBracketText)
{
    struct Case
    {
        QString text;
        QString result;
    };
    // The first bracketed text wins ("a <b> <c>" gives "b"), a ">" before any "<" is ignored, a
    // missing ">" takes the rest, text without "<" comes back whole, and the result is cut to 255
    // characters.
    const Case cases[] = {
        {q("Jan Novák <jan@example.cz>"), q("jan@example.cz")},
        {q("no brackets"), q("no brackets")},
        {q("<open only"), q("open only")},
        {q("a <b> <c>"), q("b")},
        {q("x>y<z>"), q("z")},
        {q("<") + QString(300, QLatin1Char('a')) + q(">"), QString(255, QLatin1Char('a'))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetAngleBracketText(c.text), c.result) << c.text.toStdString();
}

TEST(Codes, StripTagsKeepsTextOutsideEveryPair)
{
    struct Case
    {
        const char* text;
        const char* result;
    };
    // Tags nest: in "a<x<y>z>b" everything is dropped until the depth returns to zero. A ">" with
    // no open tag is dropped but the text after it stays, and an unclosed "<" drops everything
    // after it.
    const Case cases[] = {
        {"<b>tučně</b> a <i>dál</i>", "tučně a dál"},
        {"a<x<y>z>b", "ab"},           // nested
        {"5 > 3 a dost", "5  3 a dost"}, // a stray ">" keeps the text after it
        {"a > b <i>c</i>", "a  b c"},
        {"open <tag never closed", "open "},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripTags(q(c.text)), q(c.result)) << c.text;
}

TEST(Codes, TextsAndTruth)
{
    EXPECT_EQ(BoolToText(true), q("True"));
    EXPECT_EQ(BoolToText(false), q("False"));
    // Only the exact text "true" in any letter case, or "1", counts as true; surrounding spaces,
    // "yes" and other numbers do not.
    for (const char* yes : {"true", "TRUE", "True", "1"})
        EXPECT_TRUE(TextToBool(q(yes))) << yes;
    for (const char* no : {"", "0", "yes", " true", "2", "11"})
        EXPECT_FALSE(TextToBool(q(no))) << no;

    EXPECT_EQ(ReplaceChar(q("1,5;2,5"), QLatin1Char(','), QLatin1Char('.')), q("1.5;2.5"));
    EXPECT_EQ(ReplaceChar(q("1,5"), QLatin1Char(','), QLatin1Char(',')), q("1,5"));
}

TEST(Codes, ReplaceTextFromTheEnd)
{
    struct Case
    {
        const char* text;
        const char* find;
        const char* replacement;
        const char* result;
    };
    // Worked case: in "aaa" the match at index 1 is replaced first, leaving the leading "a", so
    // the result is "ab" and not "ba". An empty search text leaves the text unchanged.
    const Case cases[] = {
        {"%NAME% a %NAME%", "%NAME%", "x", "x a x"},
        {"aaa", "aa", "b", "ab"},          // overlapping matches are taken from the end
        {"abc", "B", "x", "abc"},          // case-sensitive
        {"abc", "", "x", "abc"},
        {"a.b.c", ".", "..", "a..b..c"},   // replacements are not searched again
        {"xx", "x", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceText(q(c.text), q(c.find), q(c.replacement)), q(c.result)) << c.text;
}

TEST(Codes, ExtractTokenSkipsEmptyRuns)
{
    struct Case
    {
        const char* text;
        const char* delimiters;
        int n;
        const char* result;
    };
    // Tokens count from 1 and a run of delimiters acts as one, so in "a;;b;c" token 2 is "b"; any
    // character of the delimiters text ends a token, and index 0 or one past the last token gives
    // an empty text.
    const Case cases[] = {
        {"a;;b;c", ";", 2, "b"},
        {"a;;b;c", ";", 3, "c"},
        {"a;;b;c", ";", 4, ""},
        {";a", ";", 1, "a"},
        {"a, b,c", ", ", 2, "b"},
        {"1x2X3", "x", 3, "3"},     // delimiters compared case-insensitively
        {"abc", ";", 1, "abc"},
        {"abc", ";", 0, ""},
        {"", ";", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractToken(q(c.text), q(c.delimiters), c.n), q(c.result)) << c.text << " " << c.n;
}

TEST(Codes, FileNameWithoutExtension)
{
    struct Case
    {
        const char* path;
        const char* result;
    };
    // Both "/" and "\" separate folders; only the last dot is cut, and a name whose only dot is
    // its first character is kept whole.
    const Case cases[] = {
        {"/data/report.tar.gz", "report.tar"},
        {"C:\\Data\\faktura.xls", "faktura"},
        {".profile", ".profile"},
        {"/home/x/.profile", ".profile"},
        {"noext", "noext"},
        {"dir.d/noext", "noext"},
        {"name.", "name"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileNameWithoutExt(q(c.path)), q(c.result)) << c.path;
}

TEST(Codes, ForceDirsMakesEveryLevel)
{
    // ForceDirs is expected to create each missing level, accept backslash separators and an
    // existing path, and fail when a file stands where a folder is needed.
    QTemporaryDir dir(scratchRoot() + q("/codes-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(ForceDirs(dir.path() + q("/a/b/c")));
    EXPECT_TRUE(QFileInfo(dir.path() + q("/a/b/c")).isDir());
    EXPECT_TRUE(ForceDirs(dir.path() + q("/x\\y\\z"))) << "stored paths may use backslashes";
    EXPECT_TRUE(QFileInfo(dir.path() + q("/x/y/z")).isDir());
    EXPECT_TRUE(ForceDirs(dir.path() + q("/a/b/c"))) << "existing folders are fine";
    writeFile(dir.filePath(q("file")), "x");
    EXPECT_FALSE(ForceDirs(dir.path() + q("/file/sub")));
}

TEST(Codes, SpecialFoldersMapToLinuxFolders)
{
    QTemporaryDir dir(scratchRoot() + q("/folders-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    // The environment is saved first and restored at the end, since XDG_DATA_HOME and
    // BEACON_COMMON_DATA_DIR are read by every later caller in this process.
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    const QByteArray savedCommon = qgetenv("BEACON_COMMON_DATA_DIR");

    qputenv("XDG_DATA_HOME", (dir.path() + q("/user/share")).toUtf8());
    // Without creation the folder is only reported, not made; asking with true creates it.
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::LocalAppData, false), dir.path() + q("/user/share"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + q("/user/share")));
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::LocalAppData, true), dir.path() + q("/user/share"));
    EXPECT_TRUE(QFileInfo(dir.path() + q("/user/share")).isDir());

    qunsetenv("BEACON_COMMON_DATA_DIR");
    SetCommonAppDataFolder(QString());
    // With neither the variable nor a configured folder, common data falls back to /var/lib. A
    // configured folder loses its trailing slash, and the variable, once set, takes precedence
    // over it.
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::CommonAppData, false), q("/var/lib"));
    SetCommonAppDataFolder(dir.path() + q("/configured/"));
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::CommonAppData, false), dir.path() + q("/configured"));
    qputenv("BEACON_COMMON_DATA_DIR", (dir.path() + q("/common")).toUtf8());
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::CommonAppData, true), dir.path() + q("/common"));
    EXPECT_TRUE(QFileInfo(dir.path() + q("/common")).isDir());

    writeFile(dir.filePath(q("blocker")), "x");
    qputenv("BEACON_COMMON_DATA_DIR", (dir.path() + q("/blocker/sub")).toUtf8());
    // A file in the path blocks creation, and then an empty text is returned instead of the
    // folder.
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::CommonAppData, true), QString()) << "creation failed";

    SetCommonAppDataFolder(QString());
    if (savedCommon.isNull())
        qunsetenv("BEACON_COMMON_DATA_DIR");
    else
        qputenv("BEACON_COMMON_DATA_DIR", savedCommon);
    if (savedXdg.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedXdg);
}

TEST(Codes, FileBuildIsReadFromTheProgramWithoutRunningIt)
{
    // 4321 is the build this program declares with BEACON_PROGRAM_BUILD above, so GetFileBuild
    // must find it in the executable on disk.
    const QString self = QCoreApplication::applicationFilePath();
    EXPECT_EQ(GetFileBuild(self), 4321);

    // The marker sits in its own section, which binutils' readelf finds too.
    QProcess readelf;
    // readelf dumps the marker section as strings; the test waits up to 30 seconds for it to
    // finish.
    readelf.start(q("/usr/bin/readelf"), {q("-p"), q(".beacon_build"), self});
    ASSERT_TRUE(readelf.waitForFinished(30000));
    EXPECT_EQ(readelf.exitCode(), 0);
    EXPECT_TRUE(readelf.readAllStandardOutput().contains("BEACON-BUILD:4321"));

    QTemporaryDir dir(scratchRoot() + q("/build-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char* name;
        QByteArray bytes;
        int build;
    };
    // The filler is 6 bytes short of 1 MiB, so the 13-character marker begins 6 bytes before the
    // boundary and its rest lies in the next chunk.
    const QByteArray filler((1 << 20) - 6, 'x'); // the marker then straddles the 1 MiB chunks
    // Expected rules: the digits must end with a NUL ("unfinished" gives 0), a marker without
    // digits is skipped and a later one still counts ("second" gives 77), and only the low 16 bits
    // are kept: 70000 = 0x11170 gives 0x1170 = 4464.
    const Case cases[] = {
        {"plain", QByteArray("no marker here"), 0},
        {"empty", QByteArray(), 0},
        {"unfinished", QByteArray("BEACON-BUILD:12"), 0},
        {"letters", QByteArray("BEACON-BUILD:\0BEACON-BUILD:x7\0", 30), 0},
        {"second", QByteArray("BEACON-BUILD:\0..BEACON-BUILD:77\0", 32), 77},
        {"wide", QByteArray("BEACON-BUILD:70000\0", 19), 70000 & 0xFFFF},
        {"straddle", filler + QByteArray("BEACON-BUILD:815\0tail", 21), 815},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(q(c.name));
        writeFile(path, c.bytes);
        EXPECT_EQ(GetFileBuild(path), c.build) << c.name;
    }
    // A missing file and a folder both give 0, the same as a file without a marker.
    EXPECT_EQ(GetFileBuild(dir.filePath(q("missing"))), 0);
    EXPECT_EQ(GetFileBuild(dir.path()), 0) << "a folder is no program";
}


TEST(Codes, FileDialogsGoThroughTheUiServices)
{
    // Before any services are installed, the headless default answers every dialog with an empty
    // path.
    EXPECT_EQ(SelectOpenFile(q("/data/list.xls")), QString()) << "headless: cancelled";
    EXPECT_EQ(SelectSaveFile(q("/data/list.xls")), QString());

    auto recording = std::make_unique<coretest::RecordingUi>();
    coretest::RecordingUi* ui = recording.get();
    ui->fileToOpen = ui->fileToSave = q("/home/u/chosen.xls");
    // Ownership passes to SetUiServices; the raw pointer kept above is how the test reads what the
    // recording saw.
    SetUiServices(std::move(recording));
    EXPECT_EQ(SelectOpenFile(q("/data/reports/list.xls")), q("/home/u/chosen.xls"));
    EXPECT_EQ(SelectSaveFile(q("C:\\Data\\faktura.tar.gz")), q("/home/u/chosen.xls"));
    ASSERT_EQ(ui->fileDialogs.size(), 2u);

    // The request is derived from the proposed path: the folder is its parent with "/" separators,
    // the filter and suffix come from the last extension only, and a save also proposes the file
    // name and asks before overwriting.
    FileDialogRequest open;
    open.folder = q("/data/reports");
    open.filterCaption = q("*.xls");
    open.filterMask = q("*.xls");
    open.defaultSuffix = q("xls");
    EXPECT_EQ(ui->fileDialogs[0].first, q("open"));
    EXPECT_TRUE(ui->fileDialogs[0].second == open);

    FileDialogRequest save;
    save.folder = q("C:/Data");
    save.filterCaption = q("*.gz");
    save.filterMask = q("*.gz");
    save.defaultSuffix = q("gz");
    save.fileName = q("faktura.tar.gz");
    save.confirmOverwrite = true;
    EXPECT_EQ(ui->fileDialogs[1].first, q("save"));
    EXPECT_TRUE(ui->fileDialogs[1].second == save);

    // A name with neither folder nor extension gets the mask "*", no suffix and an empty folder.
    const FileDialogRequest bare = OpenFileRequest(q("noext"));
    EXPECT_EQ(bare.filterMask, q("*"));
    EXPECT_EQ(bare.defaultSuffix, QString());
    EXPECT_EQ(bare.folder, QString());

    // Passing nullptr reinstalls the headless services and hands back the recording, which is
    // destroyed at the end of the test instead of staying installed for later tests.
    std::unique_ptr<UiServices> previous = SetUiServices(nullptr);
    EXPECT_EQ(previous.get(), ui);
    EXPECT_EQ(SelectOpenFile(q("/data/list.xls")), QString()) << "headless again";
}
