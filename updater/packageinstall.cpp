/*
 * Installs a zip package all or nothing, in three passes over one list of entries. CheckEntries
 * refuses the whole package on any unsafe or oversized entry and keeps only the entries under a
 * root folder. Unpack inflates those files into a temporary staging folder. An Installation then
 * copies each staged file to a hidden temporary beside its target, and Commit renames them over
 * the targets in package order. Until Commit succeeds, the Installation's destructor undoes every
 * rename and temporary and removes the empty folders it made, so any early return leaves the
 * targets as they were.
 */
#include "updater/packageinstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace beacon {

namespace {

// The top-level folder names a package may use; InstallPackage maps index 0, 1 and 2 to
// programDir, appDir and userDir.
const char* const kRoots[] = {"_Program Files", "_Common Files", "_Local Files"};
// The "version made by" high byte that marks a Unix-made entry, whose external attributes then
// carry an st_mode in their top 16 bits.
constexpr quint16 kMadeOnUnix = 3;

// An entry of the package that is installed.
struct Entry
{
    QString zipName;
    int root = -1;  // index into kRoots
    QString path;   // below the root, "/" separated, never empty
    bool folder = false;
    qint64 size = 0;
    // True only for a regular file made on Unix, the one case in which Prepare uses the package's
    // permission bits.
    bool unixMode = false;
    QFileDevice::Permissions permissions;
};

QString Refused(const QString& zipFile, const QString& why)
{
    return QStringLiteral("Balíček %1 byl odmítnut: %2").arg(QFileInfo(zipFile).fileName(), why);
}

// Checks every entry of the package and returns those to install; an empty error when all is well.
QString CheckEntries(QuaZip& zip, const QString& zipFile, const TPackageLimits& limits, std::vector<Entry>& entries)
{
    const QList<QuaZipFileInfo64> infos = zip.getFileInfoList64();
    if (zip.getZipError() != UNZ_OK)
        return Refused(zipFile, QStringLiteral("nejde o čitelný archiv zip"));
    if (infos.size() > limits.maxEntries)
        return Refused(zipFile, QStringLiteral("obsahuje %1 položek, povoleno je %2").arg(infos.size()).arg(limits.maxEntries));
    qint64 total = 0;
    for (const QuaZipFileInfo64& info : infos) {
        QString name = info.name;
        name.replace(u'\\', u'/');
        const QString shown = QStringLiteral("položka \"%1\"").arg(info.name);
        if (name.isEmpty() || name.contains(QChar(0)))
            return Refused(zipFile, QStringLiteral("položka bez platného názvu"));
        if (name.startsWith(u'/') || (name.size() >= 2 && name[1] == u':'))
            return Refused(zipFile, shown + QStringLiteral(" má absolutní cestu"));
        QStringList segments;
        // Empty and "." segments are dropped and ".." refuses the package, so "a//./b/" gives
        // ["a", "b"] and no entry can climb above its root.
        for (const QString& segment : name.split(u'/', Qt::SkipEmptyParts)) {
            if (segment == u"..")
                return Refused(zipFile, shown + QStringLiteral(" míří mimo cílovou složku"));
            if (segment != u".")
                segments << segment;
        }
        // Type bits are read only from a Unix-made entry; type 0, meaning no type given, is let
        // through.
        const bool unixMode = (info.versionCreated >> 8) == kMadeOnUnix;
        const quint32 mode = info.externalAttr >> 16;
        const quint32 type = mode & S_IFMT;
        if (info.isSymbolicLink() || (unixMode && type != 0 && type != S_IFREG && type != S_IFDIR))
            return Refused(zipFile, shown + QStringLiteral(" není obyčejný soubor ani složka (odkaz nebo zařízení)"));
        const bool folder = name.endsWith(u'/') || (unixMode && type == S_IFDIR);
        const qint64 size = static_cast<qint64>(info.uncompressedSize);
        if (size > limits.maxEntryBytes)
            return Refused(zipFile, shown + QStringLiteral(" je větší než povolených %1 bajtů").arg(limits.maxEntryBytes));
        total += size;
        if (total > limits.maxTotalBytes)
            return Refused(zipFile, QStringLiteral("rozbalený by měl více než povolených %1 bajtů").arg(limits.maxTotalBytes));
        // A top-level file, or a root folder itself ("_Program Files/", one segment), passes every
        // check above but is not installed.
        if (segments.size() < 2)
            continue;
        int root = -1;
        // The name is matched without regard to case: "_program files/./bin//app" gives root 0
        // and, once the root segment is dropped, path "bin/app".
        for (int i = 0; i < 3; ++i)
            if (segments.front().compare(QLatin1String(kRoots[i]), Qt::CaseInsensitive) == 0)
                root = i;
        if (root < 0)
            continue;
        Entry entry;
        entry.zipName = info.name;
        entry.root = root;
        entry.path = segments.mid(1).join(u'/');
        entry.folder = folder;
        entry.size = size;
        entry.unixMode = unixMode && type == S_IFREG;
        entry.permissions = info.getPermissions();
        entries.push_back(entry);
    }
    return {};
}

// Unpacks the file entries into staging/<root>/<path>, each read no further than its declared size.
QString Unpack(QuaZip& zip, const QString& zipFile, const std::vector<Entry>& entries, const QString& staging)
{
    for (const Entry& entry : entries) {
        if (entry.folder)
            continue;
        if (!zip.setCurrentFile(entry.zipName))
            return Refused(zipFile, QStringLiteral("položku \"%1\" nelze najít").arg(entry.zipName));
        QuaZipFile in(&zip);
        if (!in.open(QIODevice::ReadOnly))
            return Refused(zipFile, QStringLiteral("položku \"%1\" nelze číst").arg(entry.zipName));
        // Staged under the root's index, e.g. "0/bin/app", so the same path under two roots gives
        // two separate staged files.
        const QString stagedPath = staging + QString::number(entry.root) + u'/' + entry.path;
        if (!QDir().mkpath(QFileInfo(stagedPath).path()))
            return QStringLiteral("Dočasnou složku %1 nelze vytvořit").arg(QFileInfo(stagedPath).path());
        QFile out(stagedPath);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QStringLiteral("Soubor %1 nelze zapsat: %2").arg(stagedPath, out.errorString());
        qint64 read = 0;
        QByteArray chunk(64 * 1024, Qt::Uninitialized);
        for (;;) {
            const qint64 n = in.read(chunk.data(), chunk.size());
            if (n < 0)
                return Refused(zipFile, QStringLiteral("položka \"%1\" je poškozená").arg(entry.zipName));
            if (n == 0)
                break;
            read += n;
            // Counting stops inflation as soon as an entry passes its declared size, so an entry
            // that understates its size is cut off at most one 64 KiB chunk beyond it.
            if (read > entry.size)
                return Refused(zipFile, QStringLiteral("položka \"%1\" je delší, než udává archiv").arg(entry.zipName));
            if (out.write(chunk.constData(), n) != n)
                return QStringLiteral("Soubor %1 nelze zapsat: %2").arg(stagedPath, out.errorString());
        }
        in.close();
        // A zip error at close, or a count short of the declared size, refuses the package, so
        // each staged file is exactly as long as the archive declares.
        if (in.getZipError() != UNZ_OK || read != entry.size)
            return Refused(zipFile, QStringLiteral("položka \"%1\" je poškozená").arg(entry.zipName));
        if (!out.flush())
            return QStringLiteral("Soubor %1 nelze zapsat: %2").arg(stagedPath, out.errorString());
    }
    return {};
}

// A file being put in place.
struct Placement
{
    QString staged;
    QString target;
    QString temp;
    // The second name of the old target, made by Commit; it stays empty until then, and also when
    // nothing existed at the target.
    QString backup;
    // Something, a dangling link included, stood at the target; rollback then restores the backup
    // instead of unlinking the target.
    bool existed = false;
    bool committed = false;
};

// A hidden name in the target's own folder, so the rename stays on one file system and replaces
// the target in one step: "/opt/p/app" with ".obnew-" gives "/opt/p/.app.obnew-" plus a random
// number in base 36.
QString SideName(const QString& target, const char* kind)
{
    const QFileInfo info(target);
    return info.path() + QStringLiteral("/.") + info.fileName() + QLatin1String(kind) +
           QString::number(QRandomGenerator::global()->generate(), 36);
}

// The message for a folder that could not be written; the error number of the failed call says
// whether the user lacks the right (a program folder of a system-wide installation).
QString CannotWrite(const QString& folder, int error)
{
    // These error numbers mean missing rights or a read-only file system, so the message also says
    // who may change the folder.
    if (error == EACCES || error == EPERM || error == EROFS)
        return QStringLiteral("Do složky %1 nemáte právo zapisovat (%2); aktualizace nebyla nainstalována. "
                              "Složku programu smí měnit jen ten, kdo program nainstaloval.")
            .arg(folder, QString::fromLocal8Bit(std::strerror(error)));
    return QStringLiteral("Do složky %1 nelze zapsat (%2); aktualizace nebyla nainstalována.")
        .arg(folder, QString::fromLocal8Bit(std::strerror(error)));
}

// Copies the file to a new file (which must not exist yet); 0 or the error number.
int CopyToNewFile(const QString& source, const QString& target)
{
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    // O_EXCL fails when anything, a link included, already has the name, so nothing existing is
    // written through; 0600 holds until Prepare sets the final bits.
    const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t written = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (written < 0) {
                error = errno;
                break;
            }
            done += written;
        }
        if (error)
            break;
    }
    // The data reach the disk before the caller renames the file into place; only the first error
    // met is returned.
    if (::fsync(out) != 0 && !error)
        error = errno;
    if (::close(out) != 0 && !error)
        error = errno;
    ::close(in);
    return error;
}

// Makes the folder with every missing level; the levels made are appended (outermost first).
// 0 or the error number.
int MakeFolder(const QString& folder, QStringList& made)
{
    QStringList missing;
    // Walks up until a level exists, collecting the missing ones outermost first: with "/opt/p"
    // present, "/opt/p/a/b" gives "/opt/p/a", then "/opt/p/a/b"; the root, being its own parent,
    // ends the walk.
    for (QString level = QDir::cleanPath(folder); !QFileInfo::exists(level); level = QFileInfo(level).path()) {
        missing.prepend(level);
        if (level == QFileInfo(level).path())
            break;
    }
    for (const QString& level : missing) {
        if (::mkdir(QFile::encodeName(level).constData(), 0755) != 0)
            return errno;
        made << level;
    }
    // The folder may already exist as a file, which no mkdir above would catch.
    return QFileInfo(folder).isDir() ? 0 : ENOTDIR;
}

// Prepare is called once per file, then Commit once; the destructor undoes everything unless
// Commit returned success.
class Installation
{
public:
    ~Installation()
    {
        if (!m_done)
            RollBack();
    }

    QString Prepare(const QString& staged, const QString& target, const Entry& entry)
    {
        Placement placement;
        placement.staged = staged;
        placement.target = target;
        const QString folder = QFileInfo(target).path();
        if (const int error = MakeFolder(folder, m_madeFolders))
            return CannotWrite(ExistingAncestor(folder), error);
        const QFileInfo existing(target);
        if (existing.isDir())
            return QStringLiteral("Soubor %1 nelze nainstalovat: na jeho místě je složka").arg(target);
        // exists() is false for a link whose target is gone, so isSymLink is asked too, and such a
        // link is backed up and restored like a file.
        placement.existed = existing.exists() || existing.isSymLink();
        placement.temp = SideName(target, ".obnew-");
        // Recorded before the copy, so a half-written temporary left by a failed copy is still
        // removed on rollback.
        m_placements.push_back(placement);
        if (const int error = CopyToNewFile(staged, placement.temp))
            return CannotWrite(folder, error);
        // The default is 0644; a Unix-made regular file's own non-empty bits win, and otherwise
        // the bits of the file being replaced are kept.
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                               QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        if (entry.unixMode && entry.permissions != QFileDevice::Permissions())
            permissions = entry.permissions;
        else if (placement.existed)
            permissions = existing.permissions();
        QFile::setPermissions(placement.temp, permissions);
        return {};
    }

    QString Commit()
    {
        for (Placement& placement : m_placements) {
            // The old file first gets a second name, a hard link where the file system allows it
            // and a copy otherwise; renaming over the target leaves that data intact for rollback.
            if (placement.existed) {
                placement.backup = SideName(placement.target, ".obold-");
                const QByteArray target = QFile::encodeName(placement.target);
                const QByteArray backup = QFile::encodeName(placement.backup);
                if (::link(target.constData(), backup.constData()) != 0) {
                    if (const int error = CopyToNewFile(placement.target, placement.backup)) {
                        // A partial backup is removed and forgotten so that rollback does not
                        // rename it over the target.
                        QFile::remove(placement.backup);
                        placement.backup.clear();
                        return CannotWrite(QFileInfo(placement.target).path(), error);
                    }
                }
            }
            if (::rename(QFile::encodeName(placement.temp).constData(), QFile::encodeName(placement.target).constData()) != 0)
                return CannotWrite(QFileInfo(placement.target).path(), errno);
            // After a failed rename this stays false, so rollback only deletes this placement's
            // backup and temporary.
            placement.committed = true;
        }
        // Set before the backups are removed: from here nothing rolls back, and a backup that
        // cannot be removed does not fail the install.
        m_done = true;
        for (const Placement& placement : m_placements)
            if (!placement.backup.isEmpty())
                QFile::remove(placement.backup);
        return {};
    }

    QStringList Files() const
    {
        QStringList files;
        for (const Placement& placement : m_placements)
            files << placement.target;
        return files;
    }

private:
    // The nearest existing folder is the one whose rights made mkdir fail, so the message names
    // it.
    static QString ExistingAncestor(QString folder)
    {
        while (!QFileInfo::exists(folder) && folder != QFileInfo(folder).path())
            folder = QFileInfo(folder).path();
        return folder;
    }

    void RollBack()
    {
        for (auto it = m_placements.rbegin(); it != m_placements.rend(); ++it) {
            const QByteArray target = QFile::encodeName(it->target);
            if (it->committed) {
                if (it->existed)
                    ::rename(QFile::encodeName(it->backup).constData(), target.constData());
                else
                    ::unlink(target.constData());
            } else if (!it->backup.isEmpty()) {
                QFile::remove(it->backup);
            }
            QFile::remove(it->temp);
        }
        // Innermost first; rmdir removes only empty folders, so a folder still holding other files
        // stays.
        for (auto it = m_madeFolders.rbegin(); it != m_madeFolders.rend(); ++it)
            QDir().rmdir(*it);
    }

    std::vector<Placement> m_placements;
    QStringList m_madeFolders;
    bool m_done = false;
};

} // namespace

TInstallResult InstallPackage(const QString& zipFile, const TInstallTargets& targets, const QString& stagingParent,
                              const TPackageLimits& limits, bool keepStaging)
{
    TInstallResult result;
    QuaZip zip(zipFile);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdUnzip)) {
        result.error = Refused(zipFile, QStringLiteral("nejde o čitelný archiv zip"));
        return result;
    }
    std::vector<Entry> entries;
    result.error = CheckEntries(zip, zipFile, limits, entries);
    if (!result.error.isEmpty())
        return result;

    if (!QDir().mkpath(stagingParent)) {
        result.error = QStringLiteral("Dočasnou složku %1 nelze vytvořit").arg(stagingParent);
        return result;
    }
    // The template is appended without a separator, so stagingParent needs a trailing "/" for the
    // folder (e.g. "/tmp/b/update-a1B2c3") to be made inside it.
    QTemporaryDir staging(stagingParent + QStringLiteral("update-XXXXXX"));
    if (!staging.isValid()) {
        result.error = QStringLiteral("Dočasnou složku v %1 nelze vytvořit: %2").arg(stagingParent, staging.errorString());
        return result;
    }
    // The staging folder and its contents are removed when InstallPackage returns, whatever the
    // outcome, unless keepStaging is set.
    staging.setAutoRemove(!keepStaging);
    if (keepStaging)
        result.stagingDir = staging.path() + u'/';
    result.error = Unpack(zip, zipFile, entries, staging.path() + u'/');
    zip.close();
    if (!result.error.isEmpty())
        return result;

    const QString roots[] = {targets.programDir, targets.appDir, targets.userDir};
    Installation installation;
    for (const Entry& entry : entries) {
        const QString target = roots[entry.root] + entry.path;
        if (entry.folder) {
            continue;
        }
        result.error = installation.Prepare(staging.path() + u'/' + QString::number(entry.root) + u'/' + entry.path,
                                            target, entry);
        // Returning here destroys the Installation before Commit, which removes its temporaries
        // and the empty folders it made.
        if (!result.error.isEmpty())
            return result;
    }
    // Only Commit touches existing files; if it fails part way, the destructor puts back the files
    // it already replaced.
    result.error = installation.Commit();
    if (!result.error.isEmpty())
        return result;
    result.files = installation.Files();
    result.ok = true;
    return result;
}

} // namespace beacon
