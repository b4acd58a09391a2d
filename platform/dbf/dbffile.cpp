/*
 * Implements the shared file helpers: reads and writes at an offset that turn any Qt failure or
 * short read into a DbfError naming the file, and POSIX calls that push a file's data, or a
 * folder's entries, to the disk.
 */
#include "dbffile_p.h"

#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace beacon::dbf::detail {

void ThrowFileError(const QFileDevice& file, const QString& action)
{
    // The action is a verb placed into the sentence, and Qt's errorString supplies the reason.
    throw DbfError(QStringLiteral("Soubor %1 nelze %2: %3").arg(file.fileName(), action, file.errorString()));
}

QByteArray ReadAt(QFileDevice& file, qint64 offset, qint64 size)
{
    if (!file.seek(offset))
        ThrowFileError(file, QStringLiteral("číst"));
    QByteArray bytes = file.read(size);
    if (bytes.size() != size) {
        throw DbfError(QStringLiteral("Soubor %1 je kratší, než udává jeho obsah: na pozici %2 chybí %3 B.")
                           .arg(file.fileName())
                           .arg(offset)
                           .arg(size - bytes.size()));
    }
    return bytes;
}

void WriteAt(QFileDevice& file, qint64 offset, const QByteArray& bytes)
{
    if (!file.seek(offset) || file.write(bytes) != bytes.size())
        ThrowFileError(file, QStringLiteral("zapsat"));
}

void Sync(QFileDevice& file)
{
    if (!file.flush())
        ThrowFileError(file, QStringLiteral("zapsat"));
    // flush only moves Qt's buffer into the system; fdatasync on the descriptor then waits until
    // the data has reached the device.
    if (::fdatasync(file.handle()) != 0)
        ThrowFileError(file, QStringLiteral("uložit na disk"));
}

void SyncFolderOf(const QString& fileName)
{
    // fsync needs a descriptor of the folder itself to make a rename inside it durable.
    const QByteArray folder = QFile::encodeName(QFileInfo(fileName).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return; // the rename itself has succeeded; only its durability is not confirmed
    ::fsync(fd);
    ::close(fd);
}

} // namespace beacon::dbf::detail
