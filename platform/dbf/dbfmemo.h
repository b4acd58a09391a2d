#pragma once
// Memo files of dBase tables: the long texts and binary values of memo, blob and picture columns,
// kept in blocks of a second file beside the table; a record holds the number of the value's
// first block. Three layouts:
//   dBase III (.dbt): blocks of 512 bytes; a value ends at the first two 0x1A bytes;
//   dBase IV and 7 (.dbt): the block size in the file header; a value starts with FF FF 08 00
//     and its length (the eight bytes included), little-endian;
//   FoxPro (.fpt): the block size in the header, big-endian; a value starts with its type
//     (1 text, 0 binary) and its length, big-endian.
// The first block(s) hold the header with the number of the next free block.
//
// Values are only ever appended: a block that a record points to is never written again, so a
// write that fails half-way leaves every value the table refers to as it was. The header's
// next-free number is written after the values (commit), and a writer starts behind the end of
// the file even when that number lags, so a crash between the two costs unused space only.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <utility>

namespace beacon::dbf {

enum class DbfMemoStyle { DBase3, DBase4, FoxPro };

class DbfMemoFile
{
public:
    // Opens the file and checks its header; DbfError naming the file when it cannot be opened or
    // its header does not hold together.
    DbfMemoFile(const QString& fileName, DbfMemoStyle style, bool writable);

    const QString& fileName() const { return m_fileName; }
    DbfMemoStyle style() const { return m_style; }
    int blockSize() const { return m_blockSize; }

    // The value that starts at the block. `where` (record and column) goes into the message when
    // the block lies outside the file or the value runs past its end. `nextStart`, when not 0, is
    // the block at which the next value starts: a dBase III value without its end mark stops there.
    QByteArray read(quint32 block, const QString& where, quint32 nextStart = 0);
    // Appends a value and gives its first block. `text` sets FoxPro's type word. A dBase III file
    // cannot hold two 0x1A bytes in a row (canHold); the caller refuses such a value first.
    quint32 append(const QByteArray& data, bool text);
    // What reading found damaged but could still give (a dBase III value without its end mark,
    // cut where the next value starts, or at the end of its block), one message each; emptied.
    QStringList takeDamage() { return std::exchange(m_damage, {}); }
    // Writes the header's next-free number and puts everything written so far on the disk.
    void commit();

    static bool canHold(DbfMemoStyle style, const QByteArray& data);
    // Writes an empty memo file (one that is there is replaced).
    static void create(const QString& fileName, DbfMemoStyle style, int blockSize);

private:
    [[noreturn]] void Corrupt(const QString& what) const;
    qint64 BlockOffset(quint32 block) const { return qint64(block) * m_blockSize; }

    QString m_fileName;
    DbfMemoStyle m_style;
    QFile m_file;
    int m_blockSize = 512;
    int m_headerBlocks = 1; // blocks the header takes; no value starts in them
    quint32 m_nextFree = 0; // as the header gives it, then as this writer advanced it
    bool m_dirty = false;
    QStringList m_damage;
};

} // namespace beacon::dbf
