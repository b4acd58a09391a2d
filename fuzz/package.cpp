// Fuzz target: update packages (zip files from the update server). The input is a package,
// installed into three scratch folders. Every file installed lies inside the folder of its side,
// and nothing is left anywhere else: not outside the three folders, nor in the staging folder.
#include "fuzzfiles.h"
#include "updater/packageinstall.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

using namespace beacon;

namespace {

// Every path under the folder, links not followed.
QStringList everythingUnder(const QString& folder)
{
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    return paths;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString root = scratchFolder();
    const QString zip = writeScratchFile(QStringLiteral("package.zip"), data, size);
    const QString sides = root + QStringLiteral("/sides");
    QDir(sides).removeRecursively();
    TInstallTargets targets;
    targets.programDir = sides + QStringLiteral("/program/");
    targets.appDir = sides + QStringLiteral("/common/");
    targets.userDir = sides + QStringLiteral("/user/");
    for (const QString& folder : {targets.programDir, targets.appDir, targets.userDir})
        FUZZ_CHECK(QDir().mkpath(folder));
    TPackageLimits limits;
    limits.maxEntries = 500;
    limits.maxEntryBytes = 4 * 1024 * 1024;
    limits.maxTotalBytes = 16 * 1024 * 1024;

    const TInstallResult result = InstallPackage(zip, targets, sides + QStringLiteral("/staging/"), limits);
    const auto inside = [&](const QString& path) {
        const QString clean = QDir::cleanPath(path);
        for (const QString& folder : {targets.programDir, targets.appDir, targets.userDir}) {
            if (clean.startsWith(folder) && clean.size() > folder.size())
                return true;
        }
        return false;
    };
    for (const QString& file : result.files) {
        FUZZ_CHECK(inside(file));
        FUZZ_CHECK(QFileInfo(file).isFile() && !QFileInfo(file).isSymLink());
    }
    for (const QString& path : everythingUnder(sides)) {
        // The staging folder itself may stay (empty); what was in it is gone.
        if (path == sides + QStringLiteral("/staging"))
            continue;
        FUZZ_CHECK(inside(path) || QDir::cleanPath(path) + u'/' == targets.programDir
                   || QDir::cleanPath(path) + u'/' == targets.appDir || QDir::cleanPath(path) + u'/' == targets.userDir);
        FUZZ_CHECK(!QFileInfo(path).isSymLink());
    }
    // A refused package leaves the three folders as they were: empty.
    if (!result.ok)
        FUZZ_CHECK(everythingUnder(targets.programDir).isEmpty() && everythingUnder(targets.appDir).isEmpty()
                   && everythingUnder(targets.userDir).isEmpty());
    return 0;
}
