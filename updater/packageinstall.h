#pragma once
// Installing an update package. A package is a zip whose top level holds the folders
// "_Program Files", "_Common Files" and "_Local Files" (in any case); their contents go, with
// subfolders, into the program folder, the application data folder and the user folder, replacing
// files of the same name. Anything else in the package is checked and left out.
//
// Nothing of a package is installed unless all of it can be:
// 1. every entry is checked before anything is unpacked: a relative name (no leading "/", no drive
//    letter, no ".." segment, "\" read as "/"), a plain file or folder (no link, device or pipe),
//    at most the stated number of entries, no entry and no total larger than the stated limits;
// 2. the entries are unpacked into a private staging folder, each read no further than its
//    declared size (a longer one is refused) and its checksum checked;
// 3. each file is written under a temporary name next to the file it replaces (so a running
//    program is never written over) and then renamed over it, one file after the other; a failure
//    at any point puts back every file already replaced and removes the temporary files and the
//    folders made, so the installation is byte for byte what it was.
// A new file keeps the permission bits the package gives it (when made on Unix), else those of the
// file it replaces, else 0644.
#include <QString>
#include <QStringList>

namespace beacon {

struct TInstallTargets
{
    QString programDir; // each ends with "/"
    QString appDir;
    QString userDir;
};

struct TPackageLimits
{
    int maxEntries = 20000;
    qint64 maxEntryBytes = 512LL * 1024 * 1024;
    qint64 maxTotalBytes = 1024LL * 1024 * 1024;
};

struct TInstallResult
{
    bool ok = false;
    QString error;       // Czech, for the wizard log and the window
    QStringList files;   // the files installed (full paths), in package order
    QString stagingDir;  // kept only when asked to
};

// Installs the package. The staging folder is made in stagingParent (created when missing) and
// removed afterwards unless keepStaging is set (then its path is in the result).
TInstallResult InstallPackage(const QString& zipFile, const TInstallTargets& targets, const QString& stagingParent,
                              const TPackageLimits& limits = {}, bool keepStaging = false);

} // namespace beacon
