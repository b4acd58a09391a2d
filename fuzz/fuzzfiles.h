#pragma once
// Scratch files for fuzz targets whose parser reads a file by name: one private folder per process
// (removed at exit), and a helper that writes an input there under a given name.
//
// The folder is on a memory file system when the machine has one (/dev/shm): the layers save their
// files safely, and each save's flush to a disk held a target to a few hundred inputs a second.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

inline QString scratchFolder()
{
    static QTemporaryDir folder(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                    ? QStringLiteral("/dev/shm/beacon-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/beacon-fuzz-XXXXXX"));
    if (!folder.isValid())
        std::abort();
    return folder.path();
}

// Writes the input to <scratch>/<name> and gives the file's path.
inline QString writeScratchFile(const QString& name, const uint8_t* data, size_t size)
{
    const QString path = scratchFolder() + QLatin1Char('/') + name;
    QFile file(path);
    // A write that fails (a full disk) stops the run here, not as a false finding further on.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size) || !file.flush()) {
        std::fprintf(stderr, "cannot write the input to %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

// Stops the run with the failed check named, so libFuzzer keeps the input as a finding.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
