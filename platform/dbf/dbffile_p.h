#pragma once
// File helpers the table and memo code share: reads and writes at an offset that fail with a
// message naming the file, durable flushes, and little- and big-endian numbers in byte buffers.
#include "dbferror.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace beacon::dbf::detail {

// Exactly `size` bytes at the offset; DbfError when the file has fewer there (the file may have
// been cut by someone else since it was checked).
QByteArray ReadAt(QFileDevice& file, qint64 offset, qint64 size);
void WriteAt(QFileDevice& file, qint64 offset, const QByteArray& bytes);
// Flushes Qt's buffer and asks the system to put the file's data on the disk.
void Sync(QFileDevice& file);
// Makes a rename inside the folder durable.
void SyncFolderOf(const QString& fileName);
[[noreturn]] void ThrowFileError(const QFileDevice& file, const QString& action);

inline quint32 Le16(const char* p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8;
}
inline quint32 Le32(const char* p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
           quint32(quint8(p[3])) << 24;
}
inline quint32 Be16(const char* p)
{
    return quint32(quint8(p[0])) << 8 | quint32(quint8(p[1]));
}
inline quint32 Be32(const char* p)
{
    return quint32(quint8(p[0])) << 24 | quint32(quint8(p[1])) << 16 | quint32(quint8(p[2])) << 8 |
           quint32(quint8(p[3]));
}
inline quint64 Le64(const char* p)
{
    return quint64(Le32(p)) | quint64(Le32(p + 4)) << 32;
}
inline quint64 Be64(const char* p)
{
    return quint64(Be32(p)) << 32 | quint64(Be32(p + 4));
}
inline void PutLe16(char* p, quint32 v)
{
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
}
inline void PutLe32(char* p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}
inline void PutBe16(char* p, quint32 v)
{
    p[0] = char((v >> 8) & 0xFF);
    p[1] = char(v & 0xFF);
}
inline void PutBe32(char* p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * (3 - i))) & 0xFF);
}
inline void PutLe64(char* p, quint64 v)
{
    PutLe32(p, quint32(v));
    PutLe32(p + 4, quint32(v >> 32));
}
inline void PutBe64(char* p, quint64 v)
{
    PutBe32(p, quint32(v >> 32));
    PutBe32(p + 4, quint32(v));
}

} // namespace beacon::dbf::detail
