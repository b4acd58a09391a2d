// Installing packages: a good one lands in the three folders with its permission bits; hostile
// or broken ones are refused whole with the installation byte for byte unchanged and nothing
// left behind; a failure while files are put in place puts back what was replaced; a running
// program's file is replaced without writing over it.
#include "updater/packageinstall.h"
#include "updater/tests/updaterfixtures.h"

#include "qstringprint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <unistd.h>

namespace beacon {
namespace {

using updatertest::MakeZip;
using updatertest::TreeSnapshot;
using updatertest::ZipEntry;

using updatertest::Read;

// Creates any missing parent folders first, so a fixture can write a nested path in one call. The
// ASSERT inside this void helper ends only the helper, not the calling test.
void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Each test gets a fresh temporary root with the program, common and user folders. It is seeded
// with an old client, a language file, a script and a settings file, so an install has files to
// replace and files it must leave alone.
struct InstallFixture : ::testing::Test
{
    QTemporaryDir root;
    TInstallTargets targets;
    QString staging;
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The three targets end in a slash. The permission test drops it with chopped(1) to find
        // the bare folder path in the error.
        targets.programDir = root.path() + QStringLiteral("/program/");
        targets.appDir = root.path() + QStringLiteral("/common/");
        targets.userDir = root.path() + QStringLiteral("/user/");
        // Staging lies inside the user folder and so inside the root. Its contents therefore
        // appear in every snapshot of the installation.
        staging = root.path() + QStringLiteral("/user/tmp/");
        ASSERT_TRUE(QDir().mkpath(staging));
        Write(targets.programDir + QStringLiteral("beacon"), "old client");
        Write(targets.programDir + QStringLiteral("Language/czech.xml"), "<old/>");
        Write(targets.appDir + QStringLiteral("XML/0001.xml"), "<script/>");
        Write(targets.userDir + QStringLiteral("beacon.ini"), "[setting]\n");
        // Gives the old client read, write and execute for its owner and read and execute for its
        // group. The snapshot records these bits, so a refused install must also leave them as
        // they were.
        QFile::setPermissions(targets.programDir + QStringLiteral("beacon"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                  QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup);
    }
    // The old package is removed first because the hostile-package loop builds several packages at
    // the same path. A failed build only marks the test failed through EXPECT, and the path is
    // returned anyway.
    QString Package(const std::vector<ZipEntry>& entries)
    {
        const QString path = root.path() + QStringLiteral("/package.zip");
        QFile::remove(path);
        EXPECT_TRUE(MakeZip(path, entries));
        return path;
    }
    // The installation without the package itself.
    QStringList Installation()
    {
        QStringList tree = TreeSnapshot(root.path());
        // File lines of a snapshot begin with the relative path followed by "|", so startsWith is
        // needed to catch "package.zip|perm|hash".
        tree.removeIf([](const QString& entry) { return entry.startsWith(QStringLiteral("package.zip")); });
        return tree;
    }
};

TEST_F(InstallFixture, GoodPackageLandsInTheThreeFolders)
{
    // The prefixes are matched without regard to case ("_program files") and accept backslash
    // separators. A folder entry and the entries outside the three prefixes are expected to
    // install nothing.
    const QString zip = Package({
        {QStringLiteral("_Program Files/beacon"), "new client", 0755},
        {QStringLiteral("_program files/Language/czech.xml"), "<new/>"},
        {QStringLiteral("_Common Files\\XML\\0002.xml"), "<script2/>"},
        {QStringLiteral("_Local Files/sablony/dopis.dotx"), "template"},
        {QStringLiteral("_Local Files/empty/"), ""},
        {QStringLiteral("readme.txt"), "not installed"},
        {QStringLiteral("other/x.txt"), "not installed"},
    });
    const TInstallResult result = InstallPackage(zip, targets, staging);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(Read(targets.programDir + QStringLiteral("beacon")), QByteArray("new client"));
    // The executable bit comes from the entry's 0755 mode.
    EXPECT_TRUE(QFileInfo(targets.programDir + QStringLiteral("beacon")).isExecutable());
    EXPECT_EQ(Read(targets.programDir + QStringLiteral("Language/czech.xml")), QByteArray("<new/>"));
    // The existing script survives, so an install adds to a folder rather than clearing it.
    EXPECT_EQ(Read(targets.appDir + QStringLiteral("XML/0001.xml")), QByteArray("<script/>"));
    EXPECT_EQ(Read(targets.appDir + QStringLiteral("XML/0002.xml")), QByteArray("<script2/>"));
    EXPECT_EQ(Read(targets.userDir + QStringLiteral("sablony/dopis.dotx")), QByteArray("template"));
    EXPECT_FALSE(QFile::exists(targets.programDir + QStringLiteral("readme.txt")));
    EXPECT_FALSE(QFile::exists(targets.userDir + QStringLiteral("readme.txt")));
    // Four files count: beacon, czech.xml, 0002.xml and dopis.dotx. The folder entry and the two
    // ignored entries do not.
    EXPECT_EQ(result.files.size(), 4);
    // Nothing is left beside the installed files or in the staging folder.
    EXPECT_TRUE(QDir(staging).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // The whole root is searched, not only staging, so a temporary copy left beside any target
    // also fails the test.
    for (const QString& entry : TreeSnapshot(root.path()))
        EXPECT_FALSE(entry.contains(QStringLiteral(".obnew-")) || entry.contains(QStringLiteral(".obold-"))) << entry.toStdString();
}

// Only the program and common folders are compared. The user folder is expected to gain a.txt, so
// it is not compared.
TEST_F(InstallFixture, OnlyLocalFilesChangeOnlyTheUserFolder)
{
    const QStringList program = TreeSnapshot(targets.programDir);
    const QStringList common = TreeSnapshot(targets.appDir);
    const TInstallResult result =
        InstallPackage(Package({{QStringLiteral("_Local Files/a.txt"), "a"}}), targets, staging);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(TreeSnapshot(targets.programDir), program);
    EXPECT_EQ(TreeSnapshot(targets.appDir), common);
    EXPECT_EQ(Read(targets.userDir + QStringLiteral("a.txt")), QByteArray("a"));
}

TEST_F(InstallFixture, HostileAndBrokenPackagesAreRefusedWhole)
{
    // Every hostile case starts with this legitimate entry. A package that was put in place entry
    // by entry before being refused would therefore show up in the snapshot.
    const ZipEntry good{QStringLiteral("_Program Files/beacon"), "replaced!"};
    // Limits are tightened for this test: 50 entries, 1 MiB per entry, 3 MiB in total.
    TPackageLimits limits;
    limits.maxEntries = 50;
    limits.maxEntryBytes = 1024 * 1024;
    limits.maxTotalBytes = 3 * 1024 * 1024;
    std::vector<ZipEntry> many;
    // 51 entries is one more than the limit allows.
    for (int i = 0; i < 51; ++i)
        many.push_back({QStringLiteral("_Local Files/f%1.txt").arg(i), "x"});
    std::vector<ZipEntry> large;
    // Each entry is 900 KiB, under the 1 MiB per-entry limit. Together they make 3600 KiB, over
    // the 3072 KiB total.
    for (int i = 0; i < 4; ++i)
        large.push_back({QStringLiteral("_Local Files/big%1.bin").arg(i), QByteArray(900 * 1024, 'z')});
    struct Case
    {
        const char* name;
        std::vector<ZipEntry> entries;
        QString errorPart;
    };
    // Each case gives a package and a fragment its error must contain. The bomb entry holds 2 MiB
    // of zeros, over the per-entry limit while compressing to little. The liar holds 512 KiB of
    // real data, under every limit, but claims 100 bytes, so only the mismatch between claimed and
    // actual size can refuse it.
    const Case cases[] = {
        {"parent folder", {good, {QStringLiteral("_Program Files/../../outside.txt"), "x"}}, QStringLiteral("mimo")},
        {"leading parent", {good, {QStringLiteral("../outside.txt"), "x"}}, QStringLiteral("mimo")},
        {"backslash parent", {good, {QStringLiteral("_Local Files\\..\\..\\outside.txt"), "x"}}, QStringLiteral("mimo")},
        {"absolute", {good, {QStringLiteral("/tmp/outside.txt"), "x"}}, QStringLiteral("absolutní")},
        {"drive letter", {good, {QStringLiteral("C:/outside.txt"), "x"}}, QStringLiteral("absolutní")},
        {"symbolic link", {good, {QStringLiteral("_Program Files/link"), "/etc/passwd", 0, true}}, QStringLiteral("odkaz")},
        {"too many entries", many, QStringLiteral("položek")},
        {"zip bomb entry", {good, {QStringLiteral("_Local Files/bomb.bin"), QByteArray(2 * 1024 * 1024, '\0')}},
         QStringLiteral("větší")},
        {"too large in total", large, QStringLiteral("rozbalený")},
        {"lies about its size", {good, {QStringLiteral("_Local Files/liar.bin"), QByteArray(512 * 1024, 'q'), 0, false, 100}},
         QStringLiteral("odmítnut")},
    };
    for (const Case& c : cases) {
        const QString zip = Package(c.entries);
        // The snapshot is taken after Package, so only the installation proper is compared.
        const QStringList before = Installation();
        const TInstallResult result = InstallPackage(zip, targets, staging, limits);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_TRUE(result.error.contains(c.errorPart)) << c.name << ": " << result.error.toStdString();
        EXPECT_EQ(Installation(), before) << c.name;
        EXPECT_FALSE(QFile::exists(root.path() + QStringLiteral("/outside.txt"))) << c.name;
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/outside.txt")));

    // Not a zip at all, or cut short.
    QFile::remove(root.path() + QStringLiteral("/package.zip"));
    // The bytes begin like a zip entry header and then hold plain text, so opening the archive
    // must fail.
    Write(root.path() + QStringLiteral("/package.zip"), "PK\x03\x04 this is not a zip");
    const QStringList before = Installation();
    EXPECT_FALSE(InstallPackage(root.path() + QStringLiteral("/package.zip"), targets, staging).ok);
    EXPECT_EQ(Installation(), before);
}

TEST_F(InstallFixture, FailureWhilePuttingFilesInPlacePutsBackWhatWasReplaced)
{
    // "beacon.ini" is a folder in the program folder, so the last file cannot be put there.
    ASSERT_TRUE(QDir().mkpath(targets.programDir + QStringLiteral("beacon.ini")));
    const QStringList before = Installation();
    // Two entries come before the failing one: a file that replaces the old client and a file in a
    // new subfolder. The snapshot lists folders too, so the replaced client must return and
    // XML/new must not remain.
    const TInstallResult result = InstallPackage(Package({
                                                     {QStringLiteral("_Program Files/beacon"), "new client"},
                                                     {QStringLiteral("_Common Files/XML/new/0003.xml"), "<s/>"},
                                                     {QStringLiteral("_Program Files/beacon.ini"), "x"},
                                                 }),
                                                 targets, staging);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QStringLiteral("složka"))) << result.error.toStdString();
    EXPECT_EQ(Installation(), before);
}

// Files are reached as an ordinary user for the life of the object: a superuser's thread takes
// the file-system identity of "nobody" (which also drops its right to pass over permissions).
class OrdinaryUser
{
public:
    // The identity is switched only when running with an effective uid of 0. An ordinary user is
    // already subject to permission bits, so nothing needs to change.
    OrdinaryUser() : m_switched(::geteuid() == 0)
    {
        if (m_switched)
            ::setfsuid(kNobody);
    }
    // Restores the superuser's file-system identity only if it was switched, so later snapshots
    // and cleanup run with full rights again.
    ~OrdinaryUser()
    {
        if (m_switched)
            ::setfsuid(0);
    }
    static constexpr uid_t kNobody = 65534;

private:
    bool m_switched;
};

TEST_F(InstallFixture, UnwritableProgramFolderIsReported)
{
    // Everything may be written but the program folder, as in a system-wide installation.
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
                      QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // Root, common, user and staging are opened to everyone, so "nobody" can write everywhere
    // except the program folder.
    for (const QString& folder : {root.path(), targets.appDir, targets.userDir, staging})
        ASSERT_TRUE(QFile::setPermissions(folder, open));
    const QString zip = Package({{QStringLiteral("_Local Files/a.txt"), "a"}, {QStringLiteral("_Program Files/beacon"), "new"},
                                 {QStringLiteral("_Program Files/lib/new.so"), "new"}});
    // The program folder is left readable and searchable, but nobody may create, rename or remove
    // entries in it.
    ASSERT_TRUE(QFile::setPermissions(targets.programDir, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    // The snapshot is taken under the original identity, before the switch.
    const QStringList before = Installation();
    TInstallResult result;
    {
        // The identity switch lasts only for the install call; the block ends it before
        // permissions are restored and compared.
        OrdinaryUser user;
        result = InstallPackage(zip, targets, staging);
    }
    // Write rights are restored before checking, so the temporary root can still be removed when
    // run as an ordinary user.
    QFile::setPermissions(targets.programDir, open);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QStringLiteral("nemáte právo"))) << result.error.toStdString();
    // The error must name the program folder itself, without its trailing slash.
    EXPECT_TRUE(result.error.contains(targets.programDir.chopped(1))) << result.error.toStdString();
    EXPECT_EQ(Installation(), before);
    EXPECT_FALSE(QFile::exists(targets.userDir + QStringLiteral("a.txt"))) << "the user's part is put back too";
}

// A copy of /bin/sleep runs from the program folder for 30 seconds. On Linux, a running executable
// cannot be opened for writing. Success together with a still-running process shows the path
// received a new file while the old one was left as it was.
TEST_F(InstallFixture, RunningProgramIsReplacedWithoutWritingOverIt)
{
    const QString program = targets.programDir + QStringLiteral("runner");
    // The path is cleared first because QFile::copy does not overwrite an existing file.
    QFile::remove(program);
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcess running;
    running.start(program, {QStringLiteral("30")});
    ASSERT_TRUE(running.waitForStarted());
    const TInstallResult result =
        InstallPackage(Package({{QStringLiteral("_Program Files/runner"), "#!/bin/sh\necho new\n", 0755}}), targets, staging);
    EXPECT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(Read(program), QByteArray("#!/bin/sh\necho new\n"));
    EXPECT_EQ(running.state(), QProcess::Running);
    // The process is killed and waited for, so it does not outlive the test and its temporary
    // folder.
    running.kill();
    running.waitForFinished();
}

} // namespace
} // namespace beacon
