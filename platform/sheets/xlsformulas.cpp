/*
 * Reads an .xls file's compound-file container, takes its "Workbook" stream (or "Book" when there
 * is none), and walks the records to collect the stored result of each formula cell on the sheet
 * named by the first BOUNDSHEET record. CompoundFile builds the sector allocation table, the
 * directory and the mini stream once in its constructor, then hands out streams by name. scan
 * first reads the globals for number formats, cell formats and the date system, then walks the
 * sheet. Every byte read goes through bounds-checked helpers that throw Damaged, which
 * readXlsFormulaResults turns into a SheetError naming the file.
 */
#include "xlsformulas.h"

#include "numberformat.h"
#include "sheeterror.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <vector>

namespace beacon::sheets {

namespace {

// Record numbers of the binary workbook format used here.
enum : quint16 {
    recFormula = 0x0006,
    recEof = 0x000A,
    recDateMode = 0x0022,
    recContinue = 0x003C,
    recBoundSheet = 0x0085,
    recXf = 0x00E0,
    recString = 0x0207,
    recFormat = 0x041E,
    recBof = 0x0809,
};

// Carries no detail; every bounds or structure check below throws it, and only the two public
// functions catch it.
class Damaged
{
};

quint8 u8(const QByteArray& data, qint64 at)
{
    if (at < 0 || at >= data.size())
        throw Damaged();
    return quint8(data[at]);
}

// Little-endian: the bytes 0x34 0x12 at `at` give 0x1234. Throws when fewer than two bytes remain.
quint16 u16(const QByteArray& data, qint64 at)
{
    if (at < 0 || at + 2 > data.size())
        throw Damaged();
    return quint16(quint8(data[at]) | quint8(data[at + 1]) << 8);
}

quint32 u32(const QByteArray& data, qint64 at)
{
    // Both halves are bounds-checked by u16, so a read past the end throws.
    return quint32(u16(data, at)) | quint32(u16(data, at + 2)) << 16;
}

// --- the compound file (the container of the workbook stream) -----------------------------------

class CompoundFile
{
public:
    // m_file keeps a reference, so the caller's buffer must outlive this object. The FAT must be
    // built before the directory and the mini FAT, because both are read as chains.
    explicit CompoundFile(const QByteArray& file)
        : m_file(file)
    {
        // A shift of 9 gives 512-byte sectors and 12 gives 4096-byte sectors; any other value is
        // rejected.
        const int shift = u16(file, 0x1E);
        if (shift != 9 && shift != 12)
            throw Damaged();
        m_sectorSize = 1 << shift;
        // For example, a shift of 6 gives 64-byte mini sectors.
        m_miniSectorSize = 1 << u16(file, 0x20);
        // Streams smaller than this are read from the mini stream (see stream()).
        m_miniCutoff = u32(file, 0x38);
        if (m_miniSectorSize < 8 || m_miniSectorSize > m_sectorSize)
            throw Damaged();

        // The sector allocation table: its sectors are listed in the header (109) and then in a
        // chain of list sectors.
        const quint32 fatSectors = u32(file, 0x2C);
        std::vector<quint32> fatList;
        // The header lists up to 109 FAT sector numbers from offset 0x4C; fewer are taken when
        // fatSectors is smaller.
        for (int i = 0; i < 109 && fatList.size() < fatSectors; ++i)
            fatList.push_back(u32(file, 0x4C + 4 * i));
        quint32 listSector = u32(file, 0x44);
        // A list sector holds sector numbers in all but its last 4 bytes, which name the next list
        // sector: 127 entries with 512-byte sectors.
        const int perList = m_sectorSize / 4 - 1;
        // The guard limits the walk to the file's sector count, so a cyclic list chain throws
        // instead of looping forever.
        for (quint32 guard = 0; fatList.size() < fatSectors; ++guard) {
            if (listSector >= endOfChain || guard > sectorCount())
                throw Damaged();
            const qint64 at = offset(listSector);
            for (int i = 0; i < perList && fatList.size() < fatSectors; ++i)
                fatList.push_back(u32(file, at + 4 * i));
            listSector = u32(file, at + 4 * perList);
        }
        // Each FAT sector adds sectorSize/4 entries; entry n names the sector that follows sector
        // n in its chain.
        for (const quint32 sector : fatList) {
            const qint64 at = offset(sector);
            for (int i = 0; i < m_sectorSize / 4; ++i)
                m_fat.push_back(u32(file, at + 4 * i));
        }

        // The directory is read as a whole chain; every 128 bytes are one entry.
        const QByteArray directory = chain(u32(file, 0x30), -1);
        const qint64 entries = directory.size() / 128;
        for (qint64 i = 0; i < entries; ++i) {
            const qint64 at = i * 128;
            const int type = u8(directory, at + 0x42);
            // The length in bytes includes the terminating null; entries outside 2..64 are
            // skipped.
            const int nameBytes = u16(directory, at + 0x40);
            if (nameBytes < 2 || nameBytes > 64)
                continue;
            QString name;
            // The name is UTF-16 and the loop stops 2 bytes short to drop the null: 18 bytes give
            // the 8 characters "Workbook".
            for (int c = 0; c + 2 < nameBytes; c += 2)
                name += QChar(u16(directory, at + c));
            const quint32 start = u32(directory, at + 0x74);
            const quint32 size = u32(directory, at + 0x78); // the high half only counts beyond 4 GB
            // Type 5, the root entry, owns the mini stream; type 2 entries are streams; all other
            // types are ignored.
            if (type == 5)
                m_miniStream = chain(start, size);
            else if (type == 2)
                m_streams.push_back({name, start, size});
        }
        // The mini FAT is kept as raw bytes and read with u32 in miniChain. When it has no sectors
        // it is empty, and any non-empty small stream then throws.
        m_miniFat = chain(u32(file, 0x3C), -1);
    }

    // The name match ignores case, as it does in stream().
    bool has(const QString& name) const
    {
        return std::any_of(m_streams.begin(), m_streams.end(),
                           [&](const Stream& s) { return s.name.compare(name, Qt::CaseInsensitive) == 0; });
    }

    // A stream by name, or empty when there is none.
    QByteArray stream(const QString& name, bool& found) const
    {
        // When two streams share a name, the first one listed wins.
        for (const auto& s : m_streams) {
            if (s.name.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            found = true;
            // With the default cutoff of 4096, a 3000-byte stream comes from the mini stream and a
            // 5000-byte stream from ordinary sectors.
            return s.size < m_miniCutoff ? miniChain(s.start, s.size) : chain(s.start, s.size);
        }
        found = false;
        return {};
    }

private:
    // FAT entries at or above this value end a chain.
    static constexpr quint32 endOfChain = 0xFFFFFFFA; // and above: special markers

    struct Stream
    {
        QString name;
        quint32 start;
        quint32 size;
    };

    // Counts the header as one sector; it is used only as a loop bound.
    qint64 sectorCount() const { return m_file.size() / m_sectorSize; }
    // Sector n follows the header block: with 512-byte sectors, sector 0 is at 512 and sector 3 at
    // 2048.
    qint64 offset(quint32 sector) const
    {
        // Some writers leave the last sector short; the chains' sizes catch a truncated file.
        const qint64 at = (qint64(sector) + 1) * m_sectorSize;
        if (sector >= endOfChain || at >= m_file.size())
            throw Damaged();
        return at;
    }

    // The sectors of a chain joined; size -1 reads the whole chain.
    QByteArray chain(quint32 sector, qint64 size) const
    {
        QByteArray out;
        // The guard caps the iterations at the FAT's size, so a cycle throws.
        for (quint32 guard = 0; sector < endOfChain; ++guard) {
            if (guard > m_fat.size() || sector >= m_fat.size())
                throw Damaged();
            const qint64 at = offset(sector);
            // mid returns fewer bytes for a short last sector; the size check below catches the
            // shortfall.
            out.append(m_file.mid(at, m_sectorSize));
            // The walk stops once enough bytes are gathered, so a chain longer than needed is not
            // followed.
            if (size >= 0 && out.size() >= size)
                break;
            sector = m_fat[sector];
        }
        // Example: size 1000 with 512-byte sectors reads two sectors (1024 bytes) and truncates to
        // 1000. Fewer bytes than the size is damage.
        if (size >= 0) {
            if (out.size() < size)
                throw Damaged();
            out.truncate(size);
        }
        return out;
    }

    // Mini sector n lies at n × miniSectorSize in m_miniStream: sector 5 of 64 bytes is at 320.
    // With size 0 the loop never runs and the result is empty.
    QByteArray miniChain(quint32 sector, qint64 size) const
    {
        QByteArray out;
        const qint64 entries = m_miniFat.size() / 4;
        for (qint64 guard = 0; sector < endOfChain && out.size() < size; ++guard) {
            const qint64 at = qint64(sector) * m_miniSectorSize;
            // Stops cycles, indices beyond the mini FAT, and mini sectors that run past the mini
            // stream.
            if (guard > entries || qint64(sector) >= entries || at + m_miniSectorSize > m_miniStream.size())
                throw Damaged();
            out.append(m_miniStream.mid(at, m_miniSectorSize));
            sector = u32(m_miniFat, 4 * qint64(sector));
        }
        if (out.size() < size)
            throw Damaged();
        out.truncate(size);
        return out;
    }

    const QByteArray& m_file;
    int m_sectorSize = 512;
    int m_miniSectorSize = 64;
    quint32 m_miniCutoff = 4096;
    std::vector<quint32> m_fat;
    QByteArray m_miniFat;
    QByteArray m_miniStream;
    std::vector<Stream> m_streams;
};

// --- the workbook records --------------------------------------------------------------------

struct Record
{
    quint16 type;
    qint64 at; // of the data
    // Taken from a 16-bit header field, so the size is at most 65535.
    int size;
};

// The 4-byte header is the type, then the size. A record at 0 with size 16 has its data at 4..20,
// and the next record starts at 20.
Record recordAt(const QByteArray& stream, qint64 at)
{
    const Record r{u16(stream, at), at + 4, u16(stream, at + 2)};
    if (r.at + r.size > stream.size())
        throw Damaged();
    return r;
}

// A BIFF8 text: character count, flags (bit 0: two bytes per character; bits 2 and 3: extra
// fields before the characters), characters; a CONTINUE record goes on with a new flags byte.
QString biff8Text(const QByteArray& stream, Record record, qint64 at, int count)
{
    // `at` points at the flags byte. The record is taken by value, so moving on to CONTINUE
    // records does not affect the caller.
    QString text;
    const quint8 flags = u8(stream, at);
    bool wide = flags & 1;
    // Skips the rich-text run count (2 bytes) and the phonetic size (4 bytes). The data they
    // announce comes after the characters and is never read.
    at += 1 + (flags & 0x08 ? 2 : 0) + (flags & 0x04 ? 4 : 0);
    while (text.size() < count) {
        // Once the current data is used up, the next record must be a CONTINUE with at least its
        // flags byte, whose bit 0 can change the character width mid-text.
        if (at >= record.at + record.size) {
            record = recordAt(stream, record.at + record.size);
            if (record.type != recContinue || record.size < 1)
                throw Damaged();
            at = record.at;
            wide = u8(stream, at) & 1;
            ++at;
            continue;
        }
        if (wide) {
            text += QChar(u16(stream, at));
            at += 2;
        } else {
            text += QChar(u8(stream, at));
            ++at;
        }
    }
    return text;
}

// Any code not listed, as well as 0x2A, gives "#N/A".
QString errorText(int code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return QStringLiteral("#N/A");
    }
}

QHash<quint32, Cell> scan(const QByteArray& file)
{
    const CompoundFile compound(file);
    bool found = false;
    // The lookup ignores case, as CompoundFile::stream does.
    QByteArray stream = compound.stream(QStringLiteral("Workbook"), found);
    if (!found)
        stream = compound.stream(QStringLiteral("Book"), found);
    if (!found)
        throw Damaged();

    // Workbook globals: number formats, cell formats, the date system, the first sheet.
    Record record = recordAt(stream, 0);
    if (record.type != recBof)
        throw Damaged();
    // The BOF's first field is the version. Anything other than 0x0600 is read the older way:
    // format codes as bytes with a one-byte length, and no text results.
    const bool biff8 = u16(stream, record.at) == 0x0600;
    QHash<int, DateClass> formats;
    std::vector<DateClass> xfs;
    bool date1904 = false;
    qint64 firstSheet = -1;
    for (qint64 at = record.at + record.size;;) {
        record = recordAt(stream, at);
        at = record.at + record.size;
        if (record.type == recEof)
            break;
        if (record.type == recFormat) {
            const int id = u16(stream, record.at);
            QString code;
            if (biff8) {
                code = biff8Text(stream, record, record.at + 4, u16(stream, record.at + 2));
            } else {
                const int length = u8(stream, record.at + 2);
                code = QString::fromLatin1(stream.mid(record.at + 3, length));
            }
            // An XF record resolves its format when it is read, so a FORMAT that comes after it is
            // not seen and builtInClass is used instead.
            formats.insert(id, customClass(code));
        } else if (record.type == recXf) {
            const int id = u16(stream, record.at + 2);
            const auto custom = formats.constFind(id);
            // The position in xfs is the XF index that cells use to refer to their format.
            xfs.push_back(custom != formats.constEnd() ? *custom : builtInClass(id));
        } else if (record.type == recDateMode) {
            date1904 = u16(stream, record.at) == 1;
        } else if (record.type == recBoundSheet && firstSheet < 0) {
            // Only the first BOUNDSHEET counts; its first 4 bytes give the stream offset of that
            // sheet's BOF.
            firstSheet = u32(stream, record.at);
        }
    }
    if (firstSheet < 0)
        throw Damaged();

    // The sheet's records, skipping any embedded substream (a chart) between its own BOF and EOF.
    QHash<quint32, Cell> results;
    record = recordAt(stream, firstSheet);
    if (record.type != recBof)
        throw Damaged();
    // Nested BOF/EOF pairs raise and lower depth; only depth-1 records belong to the sheet, and
    // the loop ends at the sheet's own EOF.
    int depth = 1;
    quint32 pendingString = 0;
    // Each FORMULA clears this flag, so a STRING record fills at most one cell, that of the latest
    // text formula, and only in BIFF8.
    bool waitingForString = false;
    for (qint64 at = record.at + record.size; depth > 0;) {
        record = recordAt(stream, at);
        at = record.at + record.size;
        if (record.type == recBof) {
            ++depth;
        } else if (record.type == recEof) {
            --depth;
        } else if (depth == 1 && record.type == recFormula) {
            if (record.size < 20)
                throw Damaged();
            // Example: row 3, column 5 gives the key 0x00030005.
            const quint32 key = quint32(u16(stream, record.at)) << 16 | u16(stream, record.at + 2);
            const int xf = u16(stream, record.at + 4);
            const qint64 result = record.at + 6;
            waitingForString = false;
            // The 8-byte result starts at data offset 6. When its last two bytes are 0xFFFF it is
            // not a double, and its first byte gives the kind.
            if (u16(stream, result + 6) != 0xFFFF) {
                double number;
                // The two little-endian halves are joined and reinterpreted as an IEEE double
                // through memcpy.
                const quint64 bits = quint64(u32(stream, result)) | quint64(u32(stream, result + 4)) << 32;
                std::memcpy(&number, &bits, sizeof number);
                // An XF index beyond the recorded XFs counts as a plain number.
                const DateClass cls = xf < int(xfs.size()) ? xfs[size_t(xf)] : DateClass::None;
                results.insert(key, cls == DateClass::None ? Cell::ofNumber(number)
                                                           : cellFromSerial(number, cls, date1904));
            } else {
                switch (u8(stream, result)) {
                case 0: // text, in the STRING record that follows
                    // Stays NoResult unless a STRING record follows; in older files it always
                    // stays NoResult.
                    results.insert(key, Cell{Cell::Kind::NoResult, {}, 0, {}, {}});
                    pendingString = key;
                    waitingForString = biff8;
                    break;
                case 1:
                    results.insert(key, Cell::ofBoolean(u8(stream, result + 2) != 0));
                    break;
                case 2:
                    results.insert(key, Cell::ofError(errorText(u8(stream, result + 2))));
                    break;
                case 3:
                    results.insert(key, Cell::ofText(QString()));
                    break;
                default:
                    throw Damaged();
                }
            }
        } else if (depth == 1 && record.type == recString && waitingForString) {
            // The STRING data begins with a 2-byte character count; the flags follow at +2.
            results.insert(pendingString, Cell::ofText(biff8Text(stream, record, record.at + 2, u16(stream, record.at))));
            waitingForString = false;
        }
    }
    return results;
}

} // namespace

// The whole file is read into memory, and data stays alive for the whole scan, which the reference
// in CompoundFile requires.
QHash<quint32, Cell> readXlsFormulaResults(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SheetError(QStringLiteral("Soubor %1 nelze otevřít: %2").arg(path, file.errorString()));
    const QByteArray data = file.readAll();
    try {
        return scan(data);
    } catch (const Damaged&) {
        throw SheetError(QStringLiteral("Sešit %1 nelze přečíst: poškozená struktura souboru.").arg(path));
    }
}

// A file that cannot be opened and a damaged container both give false rather than an error.
bool isEncryptedPackage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    try {
        return CompoundFile(data).has(QStringLiteral("EncryptedPackage"));
    } catch (const Damaged&) {
        return false;
    }
}

} // namespace beacon::sheets
