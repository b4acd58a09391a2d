/*
 * Reads, appends and durably records the values of a table's memo file in any of the three
 * layouts. The constructor reads the header once to learn the block size, the next-free block and
 * how many blocks the header covers. read finds a value by its block number from those. append
 * writes whole blocks at or behind both the next-free number and the file's end. commit then
 * writes the advanced next-free number into the header and syncs. read collects damage notes,
 * which the table gathers through takeDamage.
 */
#include "dbfmemo.h"

#include "dbferror.h"
#include "dbffile_p.h"

#include <QSaveFile>

namespace beacon::dbf {

using namespace detail;

namespace {

// Every layout reserves 512 header bytes, and create writes exactly this many.
constexpr int kHeaderBytes = 512;
const QByteArray kDBase3End("\x1A\x1A", 2);
const QByteArray kDBase4Mark("\xFF\xFF\x08\x00", 4);

} // namespace

DbfMemoFile::DbfMemoFile(const QString& fileName, DbfMemoStyle style, bool writable)
    : m_fileName(fileName)
    , m_style(style)
    , m_file(fileName)
{
    if (!m_file.open(writable ? QIODevice::ReadWrite : QIODevice::ReadOnly))
        ThrowFileError(m_file, QStringLiteral("otevřít"));
    // Eight bytes hold the next-free number and FoxPro's block size at bytes 6 and 7, the most the
    // switch below reads without a further check.
    if (m_file.size() < 8)
        Corrupt(QStringLiteral("chybí hlavička"));
    // Reads at most 32 bytes, which covers dBase IV's block size at bytes 20 and 21. A shorter
    // file gives a shorter buffer, and the DBase4 case checks for that.
    const QByteArray header = ReadAt(m_file, 0, std::min<qint64>(m_file.size(), 32));
    switch (style) {
    case DbfMemoStyle::DBase3:
        m_blockSize = 512;
        m_nextFree = Le32(header.constData());
        break;
    case DbfMemoStyle::DBase4: {
        // dBase III writers leave the size at 0 in files that dBase IV tables point to.
        const quint32 size = header.size() >= 22 ? Le16(header.constData() + 20) : 0;
        m_blockSize = size == 0 ? 512 : int(size);
        m_nextFree = Le32(header.constData());
        break;
    }
    case DbfMemoStyle::FoxPro:
        // FoxPro keeps the size big-endian: bytes 00 40 give 64-byte blocks.
        m_blockSize = int(Be16(header.constData() + 6));
        m_nextFree = Be32(header.constData());
        break;
    }
    // dBase block sizes below 64 are refused, and FoxPro needs at least 1. A size of 0 would
    // otherwise divide by zero in the header and padding arithmetic.
    if (m_blockSize < (style == DbfMemoStyle::FoxPro ? 1 : 64))
        Corrupt(QStringLiteral("velikost bloku %1 B").arg(m_blockSize));
    // FoxPro's header takes 512 bytes whatever the block size; dBase's takes block 0.
    m_headerBlocks = style == DbfMemoStyle::FoxPro ? (kHeaderBytes + m_blockSize - 1) / m_blockSize : 1;
}

void DbfMemoFile::Corrupt(const QString& what) const
{
    throw DbfError(QStringLiteral("Soubor poznámek %1 je poškozený: %2.").arg(m_fileName, what));
}

// Checks the block against the header blocks and the file size, then reads by layout. Each case
// returns the value's bytes or throws, and dBase III may also record a damage note.
QByteArray DbfMemoFile::read(quint32 block, const QString& where, quint32 nextStart)
{
    const qint64 size = m_file.size();
    const qint64 offset = BlockOffset(block);
    // A block inside the header would read header bytes as a value, and one at or past the end
    // holds no value at all.
    if (block < quint32(m_headerBlocks) || offset >= size) {
        throw DbfError(QStringLiteral("%1 ukazuje na blok %2 mimo soubor poznámek %3 (má %4 B).")
                           .arg(where)
                           .arg(block)
                           .arg(m_fileName)
                           .arg(size));
    }
    auto pastEnd = [&](qint64 length) {
        throw DbfError(QStringLiteral("%1: poznámka v bloku %2 má %3 B a přesahuje konec souboru %4.")
                           .arg(where)
                           .arg(block)
                           .arg(length)
                           .arg(m_fileName));
    };
    switch (m_style) {
    case DbfMemoStyle::DBase3: {
        // The value runs to the first 0x1A 0x1A, and never into the block where the next value
        // starts. Without that end mark nothing tells where it ends: it is cut where the next
        // value starts, or, after the last value, at the end of the block the record names (at a
        // single 0x1A in it, which some writers end a value with), and the cut is reported.
        QByteArray data;
        qint64 at = offset;
        // Example: block 10 with the next value at block 12 and 512-byte blocks gives a limit of
        // the smaller of the file size and offset 6144, so the scan never enters block 12. A
        // nextStart not above the block means no later value is known, so the scan may run to the
        // end of the file.
        const qint64 limit = nextStart > block ? std::min(size, BlockOffset(nextStart)) : size;
        while (at < limit) {
            // Reads 8 KB at a time, so a value whose mark comes early is not read far past it.
            const qint64 chunk = std::min<qint64>(limit - at, 8192);
            // The search restarts one byte before the new chunk, so an end mark split across two
            // chunks is still found.
            const qsizetype searchFrom = std::max<qsizetype>(0, data.size() - 1);
            data += ReadAt(m_file, at, chunk);
            at += chunk;
            const qsizetype end = data.indexOf(kDBase3End, searchFrom);
            if (end >= 0) {
                data.truncate(end);
                return data;
            }
        }
        // Only a value with no known successor is cut to its own block; with a successor, the
        // limit has already bounded it.
        if (nextStart <= block)
            data.truncate(std::min<qsizetype>(data.size(), m_blockSize));
        if (const qsizetype mark = data.indexOf('\x1A'); mark >= 0)
            data.truncate(mark);
        while (data.endsWith('\0'))
            data.chop(1); // the block's padding
        // One note for each damaged value. The message says whether the cut came where the next
        // value starts or at the end of the value's block.
        m_damage << (nextStart > block
                         ? QStringLiteral("%1: poznámka v bloku %2 souboru %3 nemá koncovou značku; načteno jen %4 B do "
                                          "bloku %5, kde začíná další poznámka.")
                               .arg(where).arg(block).arg(m_fileName).arg(data.size()).arg(nextStart)
                         : QStringLiteral("%1: poznámka v bloku %2 souboru %3 nemá koncovou značku; načteno jen %4 B do "
                                          "konce jejího bloku.")
                               .arg(where).arg(block).arg(m_fileName).arg(data.size()));
        return data;
    }
    case DbfMemoStyle::DBase4: {
        // The eight head bytes, mark and length, must lie inside the file before they are read.
        if (offset + 8 > size)
            pastEnd(8);
        const QByteArray head = ReadAt(m_file, offset, 8);
        if (!head.startsWith(kDBase4Mark))
            Corrupt(QStringLiteral("blok %1 (%2) nezačíná značkou poznámky").arg(block).arg(where));
        // The length counts the eight head bytes, so 8 is an empty value and anything less is
        // impossible.
        const quint32 length = Le32(head.constData() + 4);
        if (length < 8)
            Corrupt(QStringLiteral("blok %1 (%2) udává délku %3 B").arg(block).arg(where).arg(length));
        if (offset + qint64(length) > size)
            pastEnd(length);
        // Example: a length of 20 gives the 12 bytes that follow the head.
        return ReadAt(m_file, offset + 8, qint64(length) - 8);
    }
    case DbfMemoStyle::FoxPro: {
        if (offset + 8 > size)
            pastEnd(8);
        const QByteArray head = ReadAt(m_file, offset, 8);
        // FoxPro's length counts only the data. The type word in the first four bytes is not
        // checked on reading.
        const quint32 length = Be32(head.constData() + 4);
        if (offset + 8 + qint64(length) > size)
            pastEnd(length);
        return ReadAt(m_file, offset + 8, length);
    }
    }
    // Reached only for a style value outside the enum.
    return QByteArray();
}

bool DbfMemoFile::canHold(DbfMemoStyle style, const QByteArray& data)
{
    // Only dBase III ends a value with a mark, so only there can the data clash with the layout.
    return style != DbfMemoStyle::DBase3 || !data.contains(kDBase3End);
}

quint32 DbfMemoFile::append(const QByteArray& data, bool text)
{
    if (!canHold(m_style, data))
        throw std::logic_error("DbfMemoFile::append: a dBase III memo cannot hold two 0x1A bytes in a row");
    QByteArray stored;
    switch (m_style) {
    case DbfMemoStyle::DBase3:
        // The end mark is what read stops at.
        stored = data + kDBase3End;
        break;
    case DbfMemoStyle::DBase4:
        stored = kDBase4Mark + QByteArray(4, '\0') + data;
        // The stored length includes the eight head bytes, matching what read subtracts.
        PutLe32(stored.data() + 4, quint32(data.size() + 8));
        break;
    case DbfMemoStyle::FoxPro:
        stored = QByteArray(8, '\0') + data;
        // Type word 1 for text and 0 for binary, then the data length without the head.
        PutBe32(stored.data(), text ? 1 : 0);
        PutBe32(stored.data() + 4, quint32(data.size()));
        break;
    }
    // Whole blocks, so the next value starts on a block of its own.
    const qint64 padded = (stored.size() + m_blockSize - 1) / m_blockSize * m_blockSize;
    // Example: 700 stored bytes with 512-byte blocks pad to 1024, that is two blocks and 324 zero
    // bytes.
    stored.append(QByteArray(padded - stored.size(), '\0'));

    // The file's length is rounded up to whole blocks, so a partly filled last block is skipped
    // rather than written over.
    const qint64 endBlock = (m_file.size() + m_blockSize - 1) / m_blockSize;
    // Taking the largest of the three gives a block no record points to, even when the next-free
    // number lags, the file has grown, or nothing has been stored yet. Example: next-free 5, a
    // 3000-byte file with 512-byte blocks (endBlock 6) and one header block put the value at block
    // 6.
    const qint64 first = std::max<qint64>({qint64(m_nextFree), endBlock, qint64(m_headerBlocks)});
    const qint64 next = first + padded / m_blockSize;
    // Block numbers are kept in 32 bits, so a value that would end beyond them is refused before
    // anything is written.
    if (next > qint64(0xFFFFFFFFu))
        Corrupt(QStringLiteral("nevejde se do něj další poznámka"));
    WriteAt(m_file, BlockOffset(quint32(first)), stored);
    // Only the in-memory number advances. The header keeps the old one until commit.
    m_nextFree = quint32(next);
    m_dirty = true;
    return quint32(first);
}

void DbfMemoFile::commit()
{
    // Nothing has been appended since the last commit, so the header already holds the right
    // number.
    if (!m_dirty)
        return;
    QByteArray next(4, '\0');
    if (m_style == DbfMemoStyle::FoxPro)
        PutBe32(next.data(), m_nextFree);
    else
        PutLe32(next.data(), m_nextFree);
    // Only the first four bytes change; the block size and the rest of the header stay as they
    // are.
    WriteAt(m_file, 0, next);
    // One sync covers both the appended values and the header, so both are on the disk when commit
    // returns.
    Sync(m_file);
    m_dirty = false;
}

void DbfMemoFile::create(const QString& fileName, DbfMemoStyle style, int blockSize)
{
    // Zero-filled, so every header byte not set below reads as 0.
    QByteArray header(kHeaderBytes, '\0');
    switch (style) {
    case DbfMemoStyle::DBase3:
        // The first free block is 1, right after the header block. dBase III blocks are always 512
        // bytes, so blockSize is not used here.
        PutLe32(header.data(), 1);
        header[16] = '\x03';
        break;
    case DbfMemoStyle::DBase4:
        // The first free block lies behind the header, rounded up: 64-byte blocks give 512 / 64 =
        // 8.
        PutLe32(header.data(), quint32((kHeaderBytes + blockSize - 1) / blockSize));
        PutLe16(header.data() + 20, quint32(blockSize));
        break;
    case DbfMemoStyle::FoxPro:
        PutBe32(header.data(), quint32((kHeaderBytes + blockSize - 1) / blockSize));
        PutBe16(header.data() + 6, quint32(blockSize));
        break;
    }
    // QSaveFile writes to a temporary file and replaces fileName only on commit, so a failure
    // never leaves a half-written header.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(header) != header.size())
        ThrowFileError(file, QStringLiteral("vytvořit"));
    if (!file.commit())
        ThrowFileError(file, QStringLiteral("vytvořit"));
}

} // namespace beacon::dbf
