/*
 * Opens dBase, FoxPro and Visual FoxPro tables, checks their header and column descriptors, and
 * reads, appends and rewrites their records, keeping memo columns through DbfMemoFile. The
 * constructor calls ReadStructure, which validates the file, picks the text codec and opens the
 * memo file when a column needs one. next then hands out records from a buffered run, and each
 * DbfRecord decodes a column on request through Decode. append writes a record behind the last one
 * and only then the header that counts it. rewrite streams every record into a QSaveFile, swaps it
 * in and reads the structure again. create writes a new empty table.
 */
#include "dbftable.h"

#include "dbfcodepage.h"
#include "dbferror.h"
#include "dbffile_p.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <limits>
#include <set>

namespace beacon::dbf {

using namespace detail;

namespace {

constexpr char kEndOfFile = '\x1A';
constexpr char kDescriptorEnd = '\x0D';
constexpr int kVfpBacklink = 263; // the Visual FoxPro header's room for the path of its database
// The block size of the memo files that create makes for Visual FoxPro tables.
constexpr int kFoxMemoBlock = 64;
constexpr unsigned char kVfpSystem = 0x01;
constexpr unsigned char kVfpNullable = 0x02;
constexpr unsigned char kVfpBinary = 0x04;
// Two bits, 0x04 and 0x08. ClassOf requires both, while 0x04 alone is the binary bit.
constexpr unsigned char kVfpAutoIncrement = 0x0C;

struct VersionInfo
{
    unsigned char version;
    DbfLevel level;
};

// Maps the version byte to a level; ReadStructure refuses any byte missing from this list.
constexpr VersionInfo kVersions[] = {
    {0x02, DbfLevel::DBase3}, {0x03, DbfLevel::DBase3}, {0x83, DbfLevel::DBase3},
    {0x43, DbfLevel::DBase4}, {0x63, DbfLevel::DBase4}, {0x7B, DbfLevel::DBase4}, {0x8B, DbfLevel::DBase4},
    {0xCB, DbfLevel::DBase4}, {0x04, DbfLevel::DBase7}, {0x8C, DbfLevel::DBase7},
    {0xF5, DbfLevel::FoxPro}, {0xFB, DbfLevel::FoxPro}, {0x30, DbfLevel::VisualFoxPro},
    {0x31, DbfLevel::VisualFoxPro}, {0x32, DbfLevel::VisualFoxPro},
};

bool IsFox(DbfLevel level)
{
    return level == DbfLevel::FoxPro || level == DbfLevel::VisualFoxPro;
}

// Maps a descriptor's type letter to how its bytes are read and written. A letter's meaning can
// depend on the level: 'B' is a double in FoxPro tables and a blob elsewhere, and letters a level
// lacks become Unsupported.
DbfFieldClass ClassOf(char type, unsigned char flags, DbfLevel level)
{
    const bool fox = IsFox(level);
    const bool vfp = level == DbfLevel::VisualFoxPro;
    const bool dbase7 = level == DbfLevel::DBase7;
    switch (type) {
    case 'C': return DbfFieldClass::Character;
    case 'N':
    case 'F': return DbfFieldClass::Numeric;
    case 'D': return DbfFieldClass::Date;
    case 'L': return DbfFieldClass::Logical;
    case 'M': return vfp && (flags & kVfpBinary) ? DbfFieldClass::Blob : DbfFieldClass::Memo;
    case 'B': return fox ? DbfFieldClass::Double : DbfFieldClass::Blob;
    case 'G': return DbfFieldClass::Blob;
    case 'P':
    case 'W': return fox ? DbfFieldClass::Blob : DbfFieldClass::Unsupported;
    case 'I':
        if (vfp && (flags & kVfpAutoIncrement) == kVfpAutoIncrement)
            return DbfFieldClass::AutoIncrement;
        return fox || dbase7 ? DbfFieldClass::Integer : DbfFieldClass::Unsupported;
    case '+': return dbase7 ? DbfFieldClass::AutoIncrement : DbfFieldClass::Unsupported;
    case 'O': return dbase7 ? DbfFieldClass::Double : DbfFieldClass::Unsupported;
    case 'Y': return fox ? DbfFieldClass::Currency : DbfFieldClass::Unsupported;
    case 'T': return fox ? DbfFieldClass::DateTime : DbfFieldClass::Unsupported;
    case '0': return vfp && (flags & kVfpSystem) ? DbfFieldClass::NullFlags : DbfFieldClass::Unsupported;
    default: return DbfFieldClass::Unsupported;
    }
}

// The length a column of the class must have; 0 when it may have any.
int FixedLength(DbfFieldClass fieldClass)
{
    switch (fieldClass) {
    case DbfFieldClass::Date:
    case DbfFieldClass::Double:
    case DbfFieldClass::Currency:
    case DbfFieldClass::DateTime: return 8;
    case DbfFieldClass::Logical: return 1;
    case DbfFieldClass::Integer:
    case DbfFieldClass::AutoIncrement: return 4;
    default: return 0;
    }
}

bool IsMemoClass(DbfFieldClass fieldClass)
{
    return fieldClass == DbfFieldClass::Memo || fieldClass == DbfFieldClass::Blob;
}

QString TypeText(char type)
{
    return QChar::fromLatin1(type);
}

// dBase 7 keeps integers big-endian with the sign bit flipped, so that they sort as bytes.
qint32 DecodeSortableInt(const char* p)
{
    // Example: bytes 80 00 00 05 read as 0x80000005, and the flip gives 5; bytes 7F FF FF FF give
    // -1.
    return qint32(Be32(p) ^ 0x80000000u);
}
void EncodeSortableInt(char* p, qint32 value)
{
    PutBe32(p, quint32(value) ^ 0x80000000u);
}
// And doubles big-endian, the sign bit set for positive numbers and every bit inverted for
// negative ones.
double DecodeSortableDouble(const char* p)
{
    quint64 bits = Be64(p);
    // A set sign bit marks a non-negative number stored with that bit added, so the bit is
    // cleared. Otherwise every bit was inverted and is inverted back.
    bits = (bits & 0x8000000000000000ull) ? (bits & 0x7FFFFFFFFFFFFFFFull) : ~bits;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
void EncodeSortableDouble(char* p, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Example: 1.0 (bits 3FF0000000000000) is stored as BFF0000000000000, and -1.0
    // (BFF0000000000000) as its inverse, 400FFFFFFFFFFFFF.
    bits = (bits & 0x8000000000000000ull) ? ~bits : (bits | 0x8000000000000000ull);
    PutBe64(p, bits);
}

// Only spaces and NUL bytes count as blank, and an empty view is blank as well.
bool IsBlank(QByteArrayView bytes)
{
    for (char c : bytes) {
        if (c != ' ' && c != '\0')
            return false;
    }
    return true;
}

QByteArray TrimmedAscii(QByteArrayView bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && (bytes[begin] == ' ' || bytes[begin] == '\0'))
        ++begin;
    while (end > begin && (bytes[end - 1] == ' ' || bytes[end - 1] == '\0'))
        --end;
    return bytes.sliced(begin, end - begin).toByteArray();
}

// The header date is years since 1900 in one byte, clamped to 0..255, followed by the month and
// the day.
QByteArray TodayStamp()
{
    const QDate today = QDate::currentDate();
    QByteArray stamp(3, '\0');
    stamp[0] = char(std::clamp(today.year() - 1900, 0, 255));
    stamp[1] = char(today.month());
    stamp[2] = char(today.day());
    return stamp;
}

} // namespace

// Tries the exact name first, then the first folder entry in name order that matches ignoring
// case. Gives an empty string when nothing matches. This lets a table find its memo file whatever
// case either name uses.
QString FindFileIgnoringCase(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    if (QFileInfo::exists(dir.filePath(name)))
        return dir.filePath(name);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return QString();
}

// ------------------------------------------------------------------------------------------------
// Records

bool DbfRecord::isDeleted() const
{
    // A first byte of '*' marks the record deleted, and an empty buffer counts as not deleted.
    return !m_bytes->isEmpty() && m_bytes->at(0) == '*';
}

DbfValue DbfRecord::value(int field) const
{
    // The table does the decoding, since it holds the column layout, codec and memo file. The
    // record's number goes into error messages.
    return m_table->Decode(*m_bytes, m_number, field);
}

// ------------------------------------------------------------------------------------------------
// Opening

DbfTable::DbfTable(const QString& fileName, Access access, const QByteArray& defaultCodec)
    : m_fileName(fileName)
    , m_access(access)
    , m_defaultCodec(defaultCodec)
    , m_file(fileName)
{
    // Only a read-write open permits append and rewrite; both throw logic_error on a read-only
    // table.
    if (!m_file.open(access == Access::ReadWrite ? QIODevice::ReadWrite : QIODevice::ReadOnly))
        ThrowFileError(m_file, QStringLiteral("otevřít"));
    ReadStructure();
}

DbfTable::~DbfTable() = default;

void DbfTable::Corrupt(const QString& what) const
{
    throw DbfError(QStringLiteral("Tabulka %1 je poškozená: %2.").arg(m_fileName, what));
}

QString DbfTable::Where(quint32 record, const DbfField& field) const
{
    return QStringLiteral("Tabulka %1, záznam %2, sloupec %3").arg(m_fileName).arg(record).arg(field.name);
}

void DbfTable::ReadStructure()
{
    // rewrite also calls ReadStructure, so all state from an earlier structure is cleared first.
    m_fields.clear();
    m_nullFlagsField = -1;
    m_memo.reset();
    m_memoFileName.clear();
    rewind();

    const qint64 size = m_file.size();
    // Every level starts with this 32-byte fixed header.
    if (size < 32)
        throw DbfError(QStringLiteral("Soubor %1 není tabulka dBase: je kratší než hlavička tabulky.").arg(m_fileName));
    const QByteArray head = ReadAt(m_file, 0, 32);
    m_version = static_cast<unsigned char>(head[0]);
    const VersionInfo* info = nullptr;
    for (const VersionInfo& known : kVersions) {
        if (known.version == m_version)
            info = &known;
    }
    if (!info) {
        throw DbfError(QStringLiteral("Soubor %1 není tabulka dBase: neznámá verze 0x%2.")
                           .arg(m_fileName)
                           .arg(m_version, 2, 16, QLatin1Char('0')));
    }
    m_level = info->level;
    // Little-endian: the record count at bytes 4 to 7, the header length at 8 and 9, and the
    // record length at 10 and 11.
    m_recordCount = Le32(head.constData() + 4);
    m_headerLength = int(Le16(head.constData() + 8));
    m_recordLength = int(Le16(head.constData() + 10));

    const bool dbase7 = m_level == DbfLevel::DBase7;
    // dBase 7 has a 68-byte fixed part and 48-byte descriptors with 32-byte names. The other
    // levels have 32 bytes, 32-byte descriptors and 11-byte names.
    const int descriptorsStart = dbase7 ? 68 : 32;
    const int descriptorSize = dbase7 ? 48 : 32;
    // The header must hold at least the fixed part and the end mark, and cannot be longer than the
    // file.
    if (m_headerLength < descriptorsStart + 1 || m_headerLength > size) {
        Corrupt(QStringLiteral("hlavička udává svou délku %1 B, soubor má %2 B").arg(m_headerLength).arg(size));
    }
    m_header = ReadAt(m_file, 0, m_headerLength);

    // Code page.
    const unsigned char driver = static_cast<unsigned char>(head[29]);
    const std::optional<QByteArray> codec = CodecOfLanguageDriver(driver);
    if (!codec) {
        throw DbfError(QStringLiteral("Tabulka %1 má kódovou stránku, kterou neumíme číst (ovladač jazyka 0x%2).")
                           .arg(m_fileName)
                           .arg(driver, 2, 16, QLatin1Char('0')));
    }
    // An empty codec for the driver byte means the table does not name one, so the caller's
    // default is used.
    m_codec = codec->isEmpty() ? m_defaultCodec : *codec;
    // Stateless, so each conversion stands alone and carries no partial state into the next
    // column's call.
    m_decoder = std::make_unique<QStringDecoder>(m_codec.constData(), QStringConverter::Flag::Stateless);
    m_encoder = std::make_unique<QStringEncoder>(m_codec.constData(), QStringConverter::Flag::Stateless);
    if (!m_decoder->isValid() || !m_encoder->isValid()) {
        throw DbfError(QStringLiteral("Tabulku %1 nelze číst: kódovou stránku %2 neumíme.")
                           .arg(m_fileName, QString::fromLatin1(m_codec)));
    }

    // Column descriptors, up to the end mark.
    int position = descriptorsStart;
    int offset = 1;
    std::set<QString> names;
    while (true) {
        // The header ran out before the descriptors' end mark.
        if (position >= m_headerLength)
            Corrupt(QStringLiteral("popis sloupců v hlavičce nemá zakončení"));
        if (m_header[position] == kDescriptorEnd)
            break;
        if (position + descriptorSize > m_headerLength)
            Corrupt(QStringLiteral("popis sloupců v hlavičce nemá zakončení"));
        const char* d = m_header.constData() + position;
        DbfField field;
        field.descriptorOffset = position;
        const int nameBytes = dbase7 ? 32 : 11;
        // A name ends at its first NUL byte or fills the whole slot.
        const char* nameEnd = static_cast<const char*>(std::memchr(d, '\0', nameBytes));
        // Names are decoded with the table's own codec and trimmed of blanks.
        field.name = QString(m_decoder->decode(QByteArrayView(d, nameEnd ? nameEnd - d : nameBytes))).trimmed();
        field.type = dbase7 ? d[32] : d[11];
        if (dbase7) {
            field.length = quint8(d[33]);
            field.decimals = quint8(d[34]);
        } else {
            field.length = quint8(d[16]);
            field.decimals = quint8(d[17]);
            // Only the 32-byte descriptors have their flags byte, at 18, read here.
            field.flags = static_cast<unsigned char>(d[18]);
        }
        field.fieldClass = ClassOf(field.type, field.flags, m_level);
        // A type that no level knows is a damaged byte, not a column to leave out.
        static const QByteArray knownTypes("CNFDLMBGPWI+OYT0@VQ");
        // An unlisted type byte stops the open. A listed type that this level does not support
        // becomes Unsupported and reads as null instead.
        if (field.type == '\0' || !knownTypes.contains(field.type)) {
            Corrupt(QStringLiteral("sloupec %1 má neznámý typ (bajt 0x%2)")
                        .arg(field.name)
                        .arg(static_cast<unsigned char>(field.type), 2, 16, QLatin1Char('0')));
        }
        if (field.fieldClass == DbfFieldClass::Character && !dbase7) {
            // FoxPro and Clipper keep the high byte of long character columns in the decimals.
            field.length += field.decimals * 256;
            // Example: a length byte of 44 with a decimals byte of 1 gives 44 + 256 = 300 bytes,
            // and the decimals are cleared.
            field.decimals = 0;
        }
        field.offset = offset;
        if (field.name.isEmpty())
            Corrupt(QStringLiteral("sloupec na %1. místě nemá jméno").arg(m_fields.size() + 1));
        // Names are compared ignoring case, the same way findField looks them up.
        if (!names.insert(field.name.toUpper()).second)
            Corrupt(QStringLiteral("sloupec %1 je v ní dvakrát").arg(field.name));
        const int fixed = FixedLength(field.fieldClass);
        const bool memoPointer = IsMemoClass(field.fieldClass);
        // Memo pointers are either 10 ASCII characters or a 4-byte binary number, and a numeric
        // column cannot have more decimals than characters.
        if (field.length == 0 || (fixed && field.length != fixed) ||
            (memoPointer && field.length != 10 && field.length != 4) ||
            (field.fieldClass == DbfFieldClass::Numeric && field.decimals > field.length)) {
            Corrupt(QStringLiteral("sloupec %1 typu %2 má délku %3 B a %4 desetinných míst")
                        .arg(field.name, TypeText(field.type))
                        .arg(field.length)
                        .arg(field.decimals));
        }
        if (field.fieldClass == DbfFieldClass::NullFlags)
            m_nullFlagsField = int(m_fields.size());
        // Offsets start at 1, since byte 0 of each record is the deleted flag.
        offset += field.length;
        m_fields.push_back(field);
        position += descriptorSize;
    }
    if (m_fields.empty())
        Corrupt(QStringLiteral("nemá žádný sloupec"));
    // The record may be longer than its columns need, but never shorter.
    if (offset > m_recordLength) {
        Corrupt(QStringLiteral("hlavička udává délku záznamu %1 B, sloupce potřebují %2 B")
                    .arg(m_recordLength)
                    .arg(offset));
    }
    // Computed in 64 bits, so a large count times the record length cannot overflow.
    const qint64 needed = qint64(m_headerLength) + qint64(m_recordCount) * m_recordLength;
    if (needed > size) {
        Corrupt(QStringLiteral("hlavička udává %1 záznamů po %2 B, soubor jich obsahuje jen %3")
                    .arg(m_recordCount)
                    .arg(m_recordLength)
                    .arg((size - m_headerLength) / m_recordLength));
    }
    // Behind the counted records only the end-of-file byte may follow.
    const qint64 behind = size - needed;
    m_uncounted.clear();
    m_uncountedReported = false;
    // One trailing 0x1A is normal. Any other bytes behind the counted records become a note, which
    // takeDamage reports once and CheckWritable turns into a refusal to write.
    if (behind > 1 || (behind == 1 && ReadAt(m_file, needed, 1) != QByteArray(1, kEndOfFile))) {
        m_uncounted = QStringLiteral("Tabulka %1: hlavička udává %2 záznamů, ale za nimi je v souboru ještě %3 B "
                                     "(%4 celých záznamů), které se nečtou")
                          .arg(m_fileName)
                          .arg(m_recordCount)
                          .arg(behind)
                          .arg(behind / m_recordLength);
    }

    // Visual FoxPro: one bit of the null-flags column per nullable column, in column order (the
    // variable-length columns take one more bit each, before their null bit).
    if (m_nullFlagsField >= 0) {
        int bit = 0;
        for (DbfField& field : m_fields) {
            if (field.fieldClass == DbfFieldClass::NullFlags)
                continue;
            // Example: with a nullable column A and then a nullable column B of type V, A gets
            // null bit 0, B's extra bit is 1 and B's null bit is 2.
            if (field.type == 'V' || field.type == 'Q')
                ++bit;
            if (field.flags & kVfpNullable)
                field.nullBit = bit++;
        }
        // The null-flags column must have room for every bit handed out.
        if (bit > m_fields[std::size_t(m_nullFlagsField)].length * 8)
            Corrupt(QStringLiteral("sloupec příznaků prázdných hodnot je příliš krátký"));
    }

    bool anyMemo = false;
    for (const DbfField& field : m_fields)
        anyMemo = anyMemo || IsMemoClass(field.fieldClass);
    // A memo file is opened, and required, only when some column points into one.
    if (anyMemo)
        OpenMemo();
}

void DbfTable::OpenMemo()
{
    const QFileInfo info(m_fileName);
    const bool fox = IsFox(m_level);
    // The memo file takes the table's base name with .fpt or .dbt, and FindFileIgnoringCase
    // accepts any case of it on disk.
    const QString memoName = info.completeBaseName() + (fox ? QStringLiteral(".fpt") : QStringLiteral(".dbt"));
    // dBase IV and dBase 7 tables share the dBase IV memo layout.
    m_memoStyle = fox ? DbfMemoStyle::FoxPro
                      : (m_level == DbfLevel::DBase3 ? DbfMemoStyle::DBase3 : DbfMemoStyle::DBase4);
    m_memoFileName = FindFileIgnoringCase(info.absolutePath(), memoName);
    if (m_memoFileName.isEmpty()) {
        throw DbfError(QStringLiteral("K tabulce %1 chybí soubor poznámek %2.")
                           .arg(m_fileName, info.dir().filePath(memoName)));
    }
    m_memo = std::make_unique<DbfMemoFile>(m_memoFileName, m_memoStyle, m_access == Access::ReadWrite);
}

int DbfTable::findField(const QString& name) const
{
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// ------------------------------------------------------------------------------------------------
// Reading

void DbfTable::rewind()
{
    m_nextRecord = 0;
    m_bufferFirst = 0;
    m_bufferCount = 0;
    m_buffer.clear();
}

std::optional<DbfRecord> DbfTable::next()
{
    if (m_nextRecord >= m_recordCount)
        return std::nullopt;
    // A record outside the buffered run triggers a new run that starts at that record.
    if (m_nextRecord < m_bufferFirst || m_nextRecord >= m_bufferFirst + m_bufferCount) {
        // Whole records, about 64 KB at a time.
        const quint32 wanted = quint32(std::max(1, 65536 / m_recordLength));
        const quint32 count = std::min(wanted, m_recordCount - m_nextRecord);
        m_buffer = ReadAt(m_file, qint64(m_headerLength) + qint64(m_nextRecord) * m_recordLength,
                          qint64(count) * m_recordLength);
        m_bufferFirst = m_nextRecord;
        m_bufferCount = count;
    }
    const qsizetype at = qsizetype(m_nextRecord - m_bufferFirst) * m_recordLength;
    // The record's bytes are copied into m_current, and the record is built over them; the record
    // numbers it carries count from 1.
    m_current = m_buffer.mid(at, m_recordLength);
    ++m_nextRecord;
    return DbfRecord(*this, m_current, m_nextRecord);
}

std::optional<quint32> DbfTable::MemoBlockOf(const DbfField& field, QByteArrayView raw)
{
    // A 4-byte pointer is a little-endian binary number; a 10-byte one is ASCII digits padded with
    // blanks.
    if (field.length == 4)
        return Le32(raw.data());
    const QByteArray text = TrimmedAscii(QByteArray(raw.data(), raw.size()));
    // A blank pointer means no value, that is block 0.
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    // A leading sign is refused as no block number, and so is any value past 32 bits.
    if (!ok || text.front() == '+' || text.front() == '-' || value > 0xFFFFFFFFull)
        return std::nullopt;
    return quint32(value);
}

quint32 DbfTable::NextMemoStart(quint32 block) const
{
    // Only a dBase III value is ended by a mark alone; the other styles give their lengths.
    if (!m_memo || m_memo->style() != DbfMemoStyle::DBase3)
        return 0;
    // Computed on the first call and kept for every later one.
    if (!m_memoStarts) {
        // Every block a record's memo column starts at, read once from all records.
        std::vector<quint32> starts;
        const quint32 perRead = quint32(std::max(1, 65536 / m_recordLength));
        for (quint32 first = 0; first < m_recordCount; first += perRead) {
            const quint32 count = std::min(perRead, m_recordCount - first);
            const QByteArray records =
                ReadAt(m_file, qint64(m_headerLength) + qint64(first) * m_recordLength, qint64(count) * m_recordLength);
            for (quint32 r = 0; r < count; ++r) {
                for (const DbfField& field : m_fields) {
                    if (!IsMemoClass(field.fieldClass))
                        continue;
                    const std::optional<quint32> start = MemoBlockOf(
                        field, QByteArrayView(records.constData() + qsizetype(r) * m_recordLength + field.offset, field.length));
                    if (start && *start != 0)
                        starts.push_back(*start);
                }
            }
        }
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        m_memoStarts = std::move(starts);
    }
    // Finds the nearest start above the block. Example: with starts 3, 7 and 12, block 7 gives 12,
    // and block 12 gives 0, meaning no later value.
    const auto next = std::upper_bound(m_memoStarts->begin(), m_memoStarts->end(), block);
    return next == m_memoStarts->end() ? 0 : *next;
}

DbfValue DbfTable::Decode(const QByteArray& record, quint32 number, int index) const
{
    const DbfField& field = m_fields.at(std::size_t(index));
    if (field.nullBit >= 0) {
        const DbfField& flags = m_fields[std::size_t(m_nullFlagsField)];
        // A set null bit makes the column null, whatever bytes it holds.
        if (quint8(record[flags.offset + field.nullBit / 8]) & (1u << (field.nullBit % 8)))
            return DbfValue();
    }
    const char* p = record.constData() + field.offset;
    const QByteArrayView raw(p, field.length);
    auto invalid = [&](const QString& what) -> DbfError {
        return DbfError(QStringLiteral("%1: %2.").arg(Where(number, field), what));
    };
    const bool dbase7 = m_level == DbfLevel::DBase7;
    switch (field.fieldClass) {
    case DbfFieldClass::Character: {
        qsizetype end = raw.size();
        // Trailing blanks and NULs are padding, and a column holding nothing else is null.
        while (end > 0 && (raw[end - 1] == ' ' || raw[end - 1] == '\0'))
            --end;
        if (end == 0)
            return DbfValue();
        return DbfValue::ofText(m_decoder->decode(raw.first(end)));
    }
    case DbfFieldClass::Numeric: {
        if (IsBlank(raw))
            return DbfValue();
        const QByteArray text = TrimmedAscii(raw);
        const std::optional<DbfDecimal> number = DbfDecimal::parse(text);
        if (!number)
            throw invalid(QStringLiteral("„%1“ není číslo").arg(QString::fromLatin1(text)));
        return DbfValue::ofNumber(*number);
    }
    case DbfFieldClass::Date: {
        // Blank and all-zero dates are null. Anything else must be eight digits that form a valid
        // yyyyMMdd date.
        if (IsBlank(raw) || raw == QByteArrayView("00000000"))
            return DbfValue();
        const QByteArray text = raw.toByteArray();
        bool digits = true;
        for (char c : text)
            digits = digits && c >= '0' && c <= '9';
        const QDate date = digits ? QDate(text.left(4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt()) : QDate();
        // The bytes are percent-encoded for the message, with blanks left as they are, so that
        // control bytes cannot garble it.
        if (!date.isValid())
            throw invalid(QStringLiteral("„%1“ není datum").arg(QString::fromLatin1(text.toPercentEncoding(" "))));
        return DbfValue::ofDate(date);
    }
    case DbfFieldClass::Logical:
        switch (raw[0]) {
        case 'T': case 't': case 'Y': case 'y': return DbfValue::ofLogical(true);
        case 'F': case 'f': case 'N': case 'n': return DbfValue::ofLogical(false);
        // '?', a blank and NUL all mean an unset logical, which reads as null.
        case '?': case ' ': case '\0': return DbfValue();
        default:
            throw invalid(QStringLiteral("bajt 0x%1 není logická hodnota").arg(quint8(raw[0]), 2, 16, QLatin1Char('0')));
        }
    case DbfFieldClass::Memo:
    case DbfFieldClass::Blob: {
        const std::optional<quint32> pointer = MemoBlockOf(field, raw);
        if (!pointer) {
            const QByteArray text = TrimmedAscii(raw);
            throw invalid(QStringLiteral("„%1“ není číslo bloku poznámky").arg(QString::fromLatin1(text.toPercentEncoding(" "))));
        }
        const quint32 block = *pointer;
        if (block == 0)
            return DbfValue();
        // For dBase III, the start of the next value bounds a value that lacks its end mark.
        const QByteArray data = m_memo->read(block, Where(number, field), NextMemoStart(block));
        if (data.isEmpty())
            return DbfValue();
        if (field.fieldClass == DbfFieldClass::Blob)
            return DbfValue::ofBytes(data);
        // A memo's text keeps its raw bytes beside the decoded text.
        DbfValue value = DbfValue::ofText(m_decoder->decode(data));
        value.bytes = data;
        return value;
    }
    case DbfFieldClass::Integer:
    case DbfFieldClass::AutoIncrement:
        if (dbase7) {
            // A dBase 7 column that starts with NUL and holds nothing but blanks and NULs is
            // empty. A stored zero is 80 00 00 00, which is not blank, so it decodes as 0.
            if (IsBlank(raw) && raw[0] == '\0')
                return DbfValue();
            return DbfValue::ofInteger(DecodeSortableInt(p));
        }
        return DbfValue::ofInteger(qint32(Le32(p)));
    case DbfFieldClass::Double: {
        if (dbase7) {
            if (IsBlank(raw) && raw[0] == '\0')
                return DbfValue();
            return DbfValue::ofDouble(DecodeSortableDouble(p));
        }
        const quint64 bits = Le64(p);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return DbfValue::ofDouble(value);
    }
    case DbfFieldClass::Currency:
        // Currency is a signed 64-bit count of ten-thousandths: 26750 becomes 2.675.
        return DbfValue::ofNumber(DbfDecimal::fromScaledInteger(qint64(Le64(p)), 4));
    case DbfFieldClass::DateTime: {
        const quint32 day = Le32(p);
        const quint32 msecs = Le32(p + 4);
        if (day == 0 && msecs == 0)
            return DbfValue();
        const QDate date = QDate::fromJulianDay(day);
        // The day is a Julian day number. Day 0 with a time, an invalid date, or a time of 24
        // hours or more is refused.
        if (day == 0 || !date.isValid() || msecs >= 86400000u)
            throw invalid(QStringLiteral("den %1 a %2 ms nejsou datum a čas").arg(day).arg(msecs));
        return DbfValue::ofDateTime(date, int(msecs));
    }
    case DbfFieldClass::NullFlags:
    // Unsupported and null-flag columns read as null rather than failing the whole record.
    case DbfFieldClass::Unsupported: return DbfValue();
    }
    return DbfValue();
}

// ------------------------------------------------------------------------------------------------
// Writing

namespace {

// What an empty column holds: blanks in the text-like types, '?' in a logical, zeros in the
// binary ones.
char BlankByte(const DbfField& field)
{
    switch (field.fieldClass) {
    case DbfFieldClass::Logical: return '?';
    case DbfFieldClass::Memo:
    // The binary pointer form is blanked with NULs, and the ASCII form with spaces.
    case DbfFieldClass::Blob: return field.length == 4 ? '\0' : ' ';
    case DbfFieldClass::Integer:
    case DbfFieldClass::AutoIncrement:
    case DbfFieldClass::Double:
    case DbfFieldClass::Currency:
    case DbfFieldClass::DateTime:
    case DbfFieldClass::NullFlags: return '\0';
    default: return ' ';
    }
}

} // namespace

QByteArray DbfTable::BlankRecord() const
{
    // Bytes outside every column, including the deleted flag at 0, stay spaces, so a new record is
    // not deleted.
    QByteArray record(m_recordLength, ' ');
    for (const DbfField& field : m_fields)
        std::memset(record.data() + field.offset, BlankByte(field), std::size_t(field.length));
    return record;
}

QByteArray DbfTable::EncodeText(const DbfField& field, const QString& text)
{
    QByteArray bytes = m_encoder->encode(text);
    // If any character fails, the whole text is refused. A fresh encoder per character then finds
    // the first failing character for the message, treating a surrogate pair as one character.
    if (m_encoder->hasError()) {
        // The shared encoder is reset so its error does not carry over into the next column.
        m_encoder->resetState();
        // The first character the page cannot hold, for the message.
        QString offending;
        for (qsizetype i = 0; i < text.size() && offending.isEmpty();) {
            const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QString character = text.mid(i, length);
            QStringEncoder probe(m_codec.constData(), QStringConverter::Flag::Stateless);
            const QByteArray probed = probe.encode(character);
            if (probe.hasError())
                offending = character;
            i += length;
        }
        throw DbfError(QStringLiteral("Hodnotu nelze zapsat do sloupce %1 tabulky %2: znak „%3“ nemá kódová stránka %4.")
                           .arg(field.name, m_fileName, offending, QString::fromLatin1(m_codec)));
    }
    return bytes;
}

void DbfTable::SetNullBit(QByteArray& record, const DbfField& field, bool null) const
{
    if (field.nullBit < 0)
        return;
    const DbfField& flags = m_fields[std::size_t(m_nullFlagsField)];
    // Example: null bit 10 is bit 2 of the second byte of the null-flags column.
    char& byte = record[flags.offset + field.nullBit / 8];
    const char mask = char(1u << (field.nullBit % 8));
    byte = null ? char(byte | mask) : char(byte & ~mask);
}

void DbfTable::Encode(QByteArray& record, int index, const DbfValue& value)
{
    const DbfField& field = m_fields.at(std::size_t(index));
    char* p = record.data() + field.offset;
    auto refuse = [&](const QString& why) -> DbfError {
        return DbfError(QStringLiteral("Hodnotu nelze zapsat do sloupce %1 tabulky %2: %3.").arg(field.name, m_fileName, why));
    };
    auto wrongType = [&]() -> DbfError { return refuse(QStringLiteral("sloupec typu %1 takovou hodnotu nepojme").arg(TypeText(field.type))); };
    // The value as a decimal number, for the numeric types.
    auto decimal = [&]() -> DbfDecimal {
        switch (value.type) {
        case DbfValue::Type::Number: return value.number;
        case DbfValue::Type::Integer: return DbfDecimal::fromInteger(value.integer);
        case DbfValue::Type::Double:
            if (const auto number = DbfDecimal::fromDouble(value.real))
                return *number;
            throw refuse(QStringLiteral("hodnota není konečné číslo"));
        default: throw wrongType();
        }
    };
    auto setBytes = [&](const QByteArray& bytes) { std::memcpy(p, bytes.constData(), std::size_t(field.length)); };
    const bool dbase7 = m_level == DbfLevel::DBase7;
    // The null bit follows the value first, even for a column that then refuses the value.
    SetNullBit(record, field, value.isNull());
    if (value.isNull()) {
        // A null leaves these columns' bytes as they are; any other value is refused at the end of
        // the switch.
        if (field.fieldClass == DbfFieldClass::Unsupported || field.fieldClass == DbfFieldClass::NullFlags)
            return;
        // A null anywhere else writes the column's blank bytes.
        std::memset(p, BlankByte(field), std::size_t(field.length));
        return;
    }
    switch (field.fieldClass) {
    case DbfFieldClass::Character: {
        QString text;
        // A number or integer in a character column is written as its plain decimal text.
        if (value.type == DbfValue::Type::Text)
            text = value.text;
        else if (value.type == DbfValue::Type::Number)
            text = QString::fromLatin1(value.number.toPlainText());
        else if (value.type == DbfValue::Type::Integer)
            text = QString::number(value.integer);
        else
            throw wrongType();
        const QByteArray bytes = EncodeText(field, text);
        // The length is checked after encoding, so it counts bytes in the code page.
        if (bytes.size() > field.length) {
            throw refuse(QStringLiteral("text „%1“ má %2 B, sloupec pojme %3 B").arg(text).arg(bytes.size()).arg(field.length));
        }
        setBytes(bytes + QByteArray(field.length - bytes.size(), ' '));
        return;
    }
    case DbfFieldClass::Numeric: {
        const DbfDecimal number = decimal();
        const std::optional<QByteArray> text = FormatNumeric(number, field.length, field.decimals);
        if (!text) {
            throw refuse(QStringLiteral("číslo %1 se nevejde do %2 znaků s %3 desetinnými místy")
                             .arg(QString::fromLatin1(number.toPlainText()))
                             .arg(field.length)
                             .arg(field.decimals));
        }
        setBytes(*text);
        return;
    }
    case DbfFieldClass::Date: {
        if (value.type != DbfValue::Type::Date && value.type != DbfValue::Type::DateTime)
            throw wrongType();
        // A date-time at midnight is accepted as a date, but any time of day is refused.
        if (value.type == DbfValue::Type::DateTime && value.msecs != 0)
            throw refuse(QStringLiteral("sloupec typu D pojme jen datum, ne čas"));
        if (!value.date.isValid() || value.date.year() < 1 || value.date.year() > 9999)
            throw refuse(QStringLiteral("datum mimo roky 1 až 9999"));
        // The date is written as yyyyMMdd; the year range above keeps it at exactly eight
        // characters.
        setBytes(value.date.toString(QStringLiteral("yyyyMMdd")).toLatin1());
        return;
    }
    case DbfFieldClass::Logical:
        if (value.type != DbfValue::Type::Logical)
            throw wrongType();
        *p = value.logical ? 'T' : 'F';
        return;
    case DbfFieldClass::Memo:
    case DbfFieldClass::Blob:
        // A memo value needs a block in the memo file, and only EncodeRecordWithMemos appends one.
        throw std::logic_error("DbfTable::Encode: memo values are stored by EncodeRecordWithMemos");
    case DbfFieldClass::Integer: {
        // Rounds half away from zero to a whole number, then refuses anything outside 32 bits.
        const std::optional<qint64> number = decimal().toInteger();
        if (!number || *number < std::numeric_limits<qint32>::min() || *number > std::numeric_limits<qint32>::max())
            throw refuse(QStringLiteral("číslo se nevejde do 32 bitů"));
        if (dbase7)
            EncodeSortableInt(p, qint32(*number));
        else
            PutLe32(p, quint32(qint32(*number)));
        return;
    }
    case DbfFieldClass::AutoIncrement:
        throw refuse(QStringLiteral("hodnoty sloupce čísluje tabulka sama"));
    case DbfFieldClass::Double: {
        double real = 0;
        // A double is stored unchanged; any other number is converted from its decimal form.
        if (value.type == DbfValue::Type::Double)
            real = value.real;
        else
            real = decimal().toDouble();
        if (dbase7) {
            EncodeSortableDouble(p, real);
        } else {
            quint64 bits;
            std::memcpy(&bits, &real, sizeof bits);
            PutLe64(p, bits);
        }
        return;
    }
    case DbfFieldClass::Currency: {
        // Rounded to ten-thousandths: 2.67505 becomes 26751.
        const std::optional<qint64> units = decimal().toScaledInteger(4);
        if (!units)
            throw refuse(QStringLiteral("částka je pro typ Y příliš velká"));
        PutLe64(p, quint64(*units));
        return;
    }
    case DbfFieldClass::DateTime: {
        if (value.type != DbfValue::Type::Date && value.type != DbfValue::Type::DateTime)
            throw wrongType();
        if (!value.date.isValid() || value.date.year() < 1 || value.date.year() > 9999 || value.msecs < 0 ||
            value.msecs >= 86400000)
            throw refuse(QStringLiteral("datum a čas mimo roky 1 až 9999"));
        // The day as a Julian day number and the time as milliseconds since midnight; a plain date
        // takes 0 ms.
        PutLe32(p, quint32(value.date.toJulianDay()));
        PutLe32(p + 4, quint32(value.type == DbfValue::Type::DateTime ? value.msecs : 0));
        return;
    }
    case DbfFieldClass::NullFlags:
    case DbfFieldClass::Unsupported:
        throw refuse(QStringLiteral("sloupce typu %1 neumíme zapisovat").arg(TypeText(field.type)));
    }
}

QByteArray DbfTable::MemoData(const DbfField& field, const DbfValue& value)
{
    QByteArray data;
    if (value.type == DbfValue::Type::Text)
        data = EncodeText(field, value.text);
    else if (value.type == DbfValue::Type::Bytes)
        data = value.bytes;
    else
        throw DbfError(QStringLiteral("Hodnotu nelze zapsat do sloupce %1 tabulky %2: sloupec typu %3 pojme jen text nebo data.")
                           .arg(field.name, m_fileName, TypeText(field.type)));
    // For dBase III, data containing the end mark is refused here, before anything has been
    // written.
    if (!DbfMemoFile::canHold(m_memoStyle, data)) {
        throw DbfError(QStringLiteral("Hodnotu nelze zapsat do sloupce %1 tabulky %2: poznámka dBase III nepojme dva bajty 0x1A za sebou.")
                           .arg(field.name, m_fileName));
    }
    return data;
}

void DbfTable::EncodeRecordWithMemos(QByteArray& record, const std::vector<const DbfValue*>& values)
{
    // Every value is checked before the first memo value is appended, so a value that does not
    // fit leaves nothing behind in the memo file.
    std::vector<std::pair<int, QByteArray>> memos;
    // A null pointer means the column keeps its current bytes.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i])
            continue;
        const DbfField& field = m_fields[i];
        // A null memo value goes to Encode, which blanks the pointer without touching the memo
        // file.
        if (IsMemoClass(field.fieldClass) && !values[i]->isNull()) {
            // The bit is cleared here because Encode, which normally sets it, does not run for
            // this column.
            SetNullBit(record, field, false);
            memos.emplace_back(int(i), MemoData(field, *values[i]));
        } else {
            Encode(record, int(i), *values[i]);
        }
    }
    for (const auto& [index, data] : memos) {
        const DbfField& field = m_fields[std::size_t(index)];
        char* p = record.data() + field.offset;
        // Empty text or data stores no block, and the blank pointer then reads back as null.
        if (data.isEmpty()) {
            std::memset(p, BlankByte(field), std::size_t(field.length));
            continue;
        }
        // FoxPro's type word is text for Memo columns and binary for Blob columns.
        const quint32 block = m_memo->append(data, field.fieldClass == DbfFieldClass::Memo);
        if (field.length == 4) {
            PutLe32(p, block);
        } else {
            // Example: block 37 in a 10-byte column becomes eight blanks followed by 37.
            const QByteArray text = QByteArray::number(block).rightJustified(field.length, ' ');
            std::memcpy(p, text.constData(), std::size_t(field.length));
        }
    }
}

QByteArray DbfTable::UpdatedHeader(QByteArray header, quint32 recordCount)
{
    // Writes today's date at bytes 1 to 3 and the record count at 4 to 7, and keeps everything
    // else.
    const QByteArray stamp = TodayStamp();
    std::memcpy(header.data() + 1, stamp.constData(), 3);
    PutLe32(header.data() + 4, recordCount);
    return header;
}

QStringList DbfTable::takeDamage()
{
    // The memo file's damage notes come first, and the uncounted-bytes note is put in front of
    // them once for each open.
    QStringList damage = m_memo ? m_memo->takeDamage() : QStringList();
    if (!m_uncounted.isEmpty() && !m_uncountedReported) {
        damage.prepend(m_uncounted);
        m_uncountedReported = true;
    }
    return damage;
}

void DbfTable::CheckWritable() const
{
    // An append would write over the extra bytes and a rewrite would drop them, so writing stops.
    if (!m_uncounted.isEmpty())
        throw DbfError(m_uncounted + QStringLiteral("; do takové tabulky se nezapisuje."));
}

quint32 DbfTable::append(const std::vector<DbfValue>& values)
{
    if (m_access != Access::ReadWrite)
        throw std::logic_error("DbfTable::append: the table is open for reading only");
    if (values.size() != m_fields.size())
        throw std::logic_error("DbfTable::append: one value per column expected");
    // A single unsupported column makes the record unwritable, since its bytes could not be set.
    for (const DbfField& field : m_fields) {
        if (field.fieldClass == DbfFieldClass::Unsupported) {
            throw DbfError(QStringLiteral("Do tabulky %1 nelze přidat záznam: sloupce typu %2 (%3) neumíme zapisovat.")
                               .arg(m_fileName, TypeText(field.type), field.name));
        }
    }
    CheckWritable();
    // The count has 32 bits, and at its maximum there is no room for another record.
    if (m_recordCount == std::numeric_limits<quint32>::max())
        throw DbfError(QStringLiteral("Do tabulky %1 se další záznam nevejde.").arg(m_fileName));

    QByteArray record = BlankRecord();
    // Counters advance only in this copy, so a failure before the header is written leaves them
    // unchanged.
    QByteArray header = m_header;
    // Auto-increment columns take their counter from the header; the counter moves on in the
    // header that commits the record.
    for (const DbfField& field : m_fields) {
        if (field.fieldClass != DbfFieldClass::AutoIncrement)
            continue;
        // The counter sits at descriptor byte 19 (40 in dBase 7), and the step is in the byte
        // after it.
        char* counter = header.data() + field.descriptorOffset + (m_level == DbfLevel::DBase7 ? 40 : 19);
        const quint32 next = Le32(counter);
        // A step byte of 0 counts as 1, and dBase 7 always steps by 1.
        const quint32 step = m_level == DbfLevel::DBase7 ? 1 : std::max(1u, quint32(quint8(counter[4])));
        // Refused when the counter after this one would pass the signed 32-bit maximum. Example:
        // next 5 with step 1 gives the record 5 and the header 6.
        if (next > quint32(std::numeric_limits<qint32>::max()) - step)
            throw DbfError(QStringLiteral("Čítač sloupce %1 tabulky %2 je vyčerpán.").arg(field.name, m_fileName));
        char* p = record.data() + field.offset;
        if (m_level == DbfLevel::DBase7)
            EncodeSortableInt(p, qint32(next));
        else
            PutLe32(p, next);
        PutLe32(counter, next + step);
    }
    // Auto-increment columns keep the counter just written, and the caller's values for them are
    // ignored.
    std::vector<const DbfValue*> given;
    for (std::size_t i = 0; i < values.size(); ++i)
        given.push_back(m_fields[i].fieldClass == DbfFieldClass::AutoIncrement ? nullptr : &values[i]);
    EncodeRecordWithMemos(record, given);
    // The memo values are on the disk before any record that points to them.
    if (m_memo)
        m_memo->commit();

    // The record behind the last counted one, then the header that counts it.
    const qint64 at = qint64(m_headerLength) + qint64(m_recordCount) * m_recordLength;
    // The record goes behind the last counted one and is followed by a new end-of-file byte. Until
    // the header below is written it is not counted, so a crash in between leaves the old records
    // readable.
    WriteAt(m_file, at, record + kEndOfFile);
    Sync(m_file);
    // The count grows only in this header, written after the record has been synced.
    const QByteArray committed = UpdatedHeader(header, m_recordCount + 1);
    WriteAt(m_file, 0, committed);
    Sync(m_file);
    m_header = committed;
    ++m_recordCount;
    // The buffer no longer matches the file, so reading starts over.
    rewind();
    // The new record's number, counting from 1.
    return m_recordCount;
}

int DbfTable::rewrite(const std::function<bool(const DbfRecord& record, DbfRecordChange& change)>& edit)
{
    if (m_access != Access::ReadWrite)
        throw std::logic_error("DbfTable::rewrite: the table is open for reading only");
    CheckWritable();
    // The new table is written beside the old one and replaces it only on commit. The old file
    // stays open, because next reads the records from it.
    QSaveFile out(m_fileName);
    if (!out.open(QIODevice::WriteOnly))
        ThrowFileError(out, QStringLiteral("přepsat"));
    auto write = [&](const QByteArray& bytes) {
        if (out.write(bytes) != bytes.size())
            ThrowFileError(out, QStringLiteral("přepsat"));
    };
    // The header keeps the current count, since removed records stay in the file marked deleted.
    write(UpdatedHeader(m_header, m_recordCount));
    int changed = 0;
    rewind();
    while (const std::optional<DbfRecord> record = next()) {
        QByteArray bytes = record->bytes();
        DbfRecordChange change;
        // Deleted records are copied unchanged and never offered to edit.
        if (!record->isDeleted() && edit(*record, change)) {
            if (change.remove) {
                // Removal only marks the record; it stays in the file.
                bytes[0] = '*';
            } else if (!change.values.empty()) {
                if (change.values.size() != m_fields.size())
                    throw std::logic_error("DbfTable::rewrite: one value (or none) per column expected");
                std::vector<const DbfValue*> given;
                for (const std::optional<DbfValue>& value : change.values)
                    given.push_back(value ? &*value : nullptr);
                // Columns whose value is nullopt keep their bytes.
                EncodeRecordWithMemos(bytes, given);
            }
            ++changed;
        }
        // Every record is written back, changed or not, in its old order.
        write(bytes);
    }
    write(QByteArray(1, kEndOfFile));
    // With nothing changed, the temporary file is dropped and the table is left untouched.
    if (changed == 0) {
        out.cancelWriting();
        return 0;
    }
    // The memo values the new file points to are on the disk before the new file replaces the old.
    if (m_memo)
        m_memo->commit();
    // The new file's data is synced before the rename, and the folder after it, so the swap is
    // durable.
    Sync(out);
    if (!out.commit())
        ThrowFileError(out, QStringLiteral("přepsat"));
    SyncFolderOf(m_fileName);

    // Carry on with the new file.
    m_file.close();
    // Reopened read-write, the only access rewrite allows.
    if (!m_file.open(QIODevice::ReadWrite))
        ThrowFileError(m_file, QStringLiteral("otevřít"));
    // The structure, cursor and header copy are all read afresh from the new file.
    ReadStructure();
    return changed;
}

// ------------------------------------------------------------------------------------------------
// Creating

DbfLevel DbfTable::levelFor(const std::vector<DbfNewColumn>& fields)
{
    for (const DbfNewColumn& column : fields) {
        // Only types a dBase III table can hold keep that level; any other type makes the table
        // Visual FoxPro.
        const bool dbase3 = column.type == 'C' || column.type == 'N' || column.type == 'F' || column.type == 'D' ||
                            column.type == 'L' || (column.type == 'M' && !column.binary);
        if (!dbase3)
            return DbfLevel::VisualFoxPro;
    }
    return DbfLevel::DBase3;
}

void DbfTable::create(const QString& fileName, const std::vector<DbfNewColumn>& columns, const QByteArray& codec)
{
    auto refuse = [&](const QString& why) -> DbfError {
        return DbfError(QStringLiteral("Tabulku %1 nelze vytvořit: %2.").arg(fileName, why));
    };
    if (columns.empty())
        throw refuse(QStringLiteral("nemá žádný sloupec"));
    if (columns.size() > 255)
        throw refuse(QStringLiteral("má víc než 255 sloupců"));
    const unsigned char driver = LanguageDriverOfCodec(codec);
    // Driver 0 means the codec has no language-driver byte to mark it with.
    if (driver == 0 || !QStringEncoder(codec.constData()).isValid())
        throw refuse(QStringLiteral("kódovou stránku %1 nelze v tabulce dBase označit").arg(QString::fromLatin1(codec)));
    const QFileInfo info(fileName);
    // The check ignores case, so an existing table is not replaced by one with differently cased
    // letters.
    if (!FindFileIgnoringCase(info.absolutePath(), info.fileName()).isEmpty())
        throw refuse(QStringLiteral("tabulka už existuje"));

    const DbfLevel level = levelFor(columns);
    const bool vfp = level == DbfLevel::VisualFoxPro;
    std::vector<DbfField> fields;
    std::set<QString> names;
    bool memo = false;
    bool autoIncrement = false;
    int offset = 1;
    for (const DbfNewColumn& column : columns) {
        DbfField field;
        field.name = column.name.toUpper();
        field.type = column.type;
        field.decimals = 0;
        // Names are stored upper-case, must start with A to Z, and must fit the 11-byte name slot
        // with room for its end.
        bool nameOk = !field.name.isEmpty() && field.name.size() <= 10 && field.name[0] >= u'A' && field.name[0] <= u'Z';
        for (const QChar c : field.name)
            nameOk = nameOk && ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_');
        if (!nameOk) {
            throw refuse(QStringLiteral("jméno sloupce „%1“ není 1 až 10 písmen, číslic a podtržítek začínajících písmenem")
                             .arg(column.name));
        }
        if (!names.insert(field.name).second)
            throw refuse(QStringLiteral("sloupec %1 je v ní dvakrát").arg(field.name));
        switch (column.type) {
        case 'C':
            if (column.length < 1 || column.length > 254)
                throw refuse(QStringLiteral("textový sloupec %1 má délku %2 (smí 1 až 254)").arg(field.name).arg(column.length));
            field.length = column.length;
            break;
        case 'N':
        case 'F':
            // Decimals need room for the point and a digit before it, hence length - 2: a length
            // of 8 allows up to 6.
            if (column.length < 1 || column.length > 20 || column.decimals < 0 ||
                (column.decimals > 0 && (column.decimals > 15 || column.decimals > column.length - 2))) {
                throw refuse(QStringLiteral("číselný sloupec %1 má délku %2 a %3 desetinných míst")
                                 .arg(field.name)
                                 .arg(column.length)
                                 .arg(column.decimals));
            }
            field.length = column.length;
            field.decimals = column.decimals;
            break;
        case 'D': field.length = 8; break;
        case 'L': field.length = 1; break;
        case 'M':
            // Visual FoxPro tables get 4-byte binary pointers, and dBase III tables 10-character
            // ASCII ones.
            field.length = vfp ? 4 : 10;
            field.flags = column.binary ? kVfpBinary : 0;
            memo = true;
            break;
        case 'T':
        case 'B': field.length = 8; break;
        case 'I':
            field.length = 4;
            if (column.autoIncrement) {
                field.flags = kVfpAutoIncrement;
                autoIncrement = true;
            }
            break;
        default:
            throw refuse(QStringLiteral("sloupec %1 má typ %2, který nová tabulka nemá").arg(field.name, TypeText(column.type)));
        }
        field.offset = offset;
        offset += field.length;
        fields.push_back(field);
    }
    if (offset > 65535)
        throw refuse(QStringLiteral("záznam by byl delší než 65535 B"));

    // 32 fixed bytes, 32 per descriptor, the end mark, and for Visual FoxPro the backlink room.
    // Example: 3 columns in dBase III give 32 + 96 + 1 = 129.
    const int headerLength = 32 + 32 * int(fields.size()) + 1 + (vfp ? kVfpBacklink : 0);
    QByteArray header(headerLength, '\0');
    // The version byte is picked from those kVersions lists for the level chosen above.
    header[0] = char(vfp ? (autoIncrement ? 0x31 : 0x30) : (memo ? 0x83 : 0x03));
    const QByteArray stamp = TodayStamp();
    std::memcpy(header.data() + 1, stamp.constData(), 3);
    PutLe16(header.data() + 8, quint32(headerLength));
    PutLe16(header.data() + 10, quint32(offset));
    if (vfp && memo)
        header[28] = '\x02';
    header[29] = char(driver);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const DbfField& field = fields[i];
        char* d = header.data() + 32 + 32 * int(i);
        const QByteArray name = field.name.toLatin1();
        std::memcpy(d, name.constData(), std::size_t(name.size()));
        d[11] = field.type;
        // Only Visual FoxPro descriptors also store the column's offset within the record.
        if (vfp)
            PutLe32(d + 12, quint32(field.offset));
        d[16] = char(field.length);
        d[17] = char(field.decimals);
        if (vfp) {
            d[18] = char(field.flags);
            if (field.flags == kVfpAutoIncrement) {
                PutLe32(d + 19, 1); // the first value
                d[23] = 1;          // the step
            }
        }
    }
    header[32 + 32 * int(fields.size())] = kDescriptorEnd;

    QString memoFileName;
    if (memo) {
        const QString suffix = info.suffix();
        // The memo suffix follows the table's case: TABLE.DBF gets TABLE.DBT.
        const bool upper = !suffix.isEmpty() && suffix == suffix.toUpper();
        QString memoSuffix = vfp ? QStringLiteral("fpt") : QStringLiteral("dbt");
        if (upper)
            memoSuffix = memoSuffix.toUpper();
        memoFileName = info.dir().filePath(info.completeBaseName() + u'.' + memoSuffix);
        // The memo file is written first, so the table never exists without it.
        DbfMemoFile::create(memoFileName, vfp ? DbfMemoStyle::FoxPro : DbfMemoStyle::DBase3, vfp ? kFoxMemoBlock : 512);
    }
    QSaveFile file(fileName);
    const QByteArray bytes = header + kEndOfFile;
    // If the table cannot be written, the memo file made above is removed again.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.errorString();
        if (!memoFileName.isEmpty())
            QFile::remove(memoFileName);
        throw refuse(reason);
    }
    // Makes the new table's entry in its folder durable.
    SyncFolderOf(fileName);
}

} // namespace beacon::dbf
