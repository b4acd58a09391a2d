#include "compoundfile.h"

#include <algorithm>

namespace beacon::sheets {

namespace {

// Sector numbers from here on are markers (end of chain, free, table sectors), never sectors.
constexpr quint32 firstMarker = 0xFFFFFFFA;
constexpr int miniSectorShift = 6; // the only short-sector size the format allows
constexpr int headerListEntries = 109;

quint16 u16(const QByteArray& data, qint64 at)
{
    if (at < 0 || at + 2 > data.size())
        throw CompoundFileDamaged();
    return quint16(quint8(data[at]) | quint8(data[at + 1]) << 8);
}

quint32 u32(const QByteArray& data, qint64 at)
{
    return quint32(u16(data, at)) | quint32(u16(data, at + 2)) << 16;
}

// Marks a sector as visited; a chain that comes back to one it has seen loops.
void visit(std::vector<bool>& seen, quint32 sector)
{
    if (sector >= seen.size() || seen[sector])
        throw CompoundFileDamaged();
    seen[sector] = true;
}

} // namespace

CompoundFile::CompoundFile(const QByteArray& file)
    : m_file(file)
{
    if (file.size() < 512 || !file.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        throw CompoundFileDamaged();
    m_sectorShift = u16(file, 0x1E);
    if (m_sectorShift != 9 && m_sectorShift != 12)
        throw CompoundFileDamaged();
    if (u16(file, 0x20) != miniSectorShift)
        throw CompoundFileDamaged();
    const qint64 sectorSize = qint64(1) << m_sectorShift;
    m_sectorCount = (file.size() - 1) / sectorSize; // the header takes the first sector's place
    m_miniCutoff = u32(file, 0x38);

    // The sector table's own sectors are listed in the header (109) and then in a chain of list
    // sectors, each ending with the number of the next.
    const quint32 fatSectors = u32(file, 0x2C);
    if (fatSectors > m_sectorCount)
        throw CompoundFileDamaged();
    std::vector<quint32> fatList;
    fatList.reserve(fatSectors);
    for (int i = 0; i < headerListEntries && fatList.size() < fatSectors; ++i)
        fatList.push_back(u32(file, 0x4C + 4 * i));
    std::vector<bool> seenList(size_t(m_sectorCount), false);
    const int perList = int(sectorSize / 4) - 1;
    for (quint32 listSector = u32(file, 0x44); fatList.size() < fatSectors;) {
        visit(seenList, listSector);
        const qint64 at = offset(listSector);
        for (int i = 0; i < perList && fatList.size() < fatSectors; ++i)
            fatList.push_back(u32(file, at + 4 * i));
        listSector = u32(file, at + 4 * perList);
    }
    m_fat.reserve(fatList.size() * size_t(sectorSize / 4));
    for (const quint32 sector : fatList) {
        const qint64 at = offset(sector);
        for (qint64 i = 0; i < sectorSize / 4; ++i)
            m_fat.push_back(u32(file, at + 4 * i));
    }

    const QByteArray directory = chain(u32(file, 0x30), -1);
    const qint64 entries = directory.size() / 128;
    for (qint64 i = 0; i < entries; ++i) {
        const qint64 at = i * 128;
        const int type = quint8(directory[at + 0x42]);
        const int nameBytes = u16(directory, at + 0x40);
        if (nameBytes < 2 || nameBytes > 64)
            continue;
        QString name;
        for (int c = 0; c + 2 < nameBytes; c += 2)
            name += QChar(u16(directory, at + c));
        const quint32 start = u32(directory, at + 0x74);
        const quint32 size = u32(directory, at + 0x78); // the high half only counts beyond 4 GB
        if (size > quint64(file.size()))
            throw CompoundFileDamaged();
        if (type == 5)
            m_miniStream = chain(start, size);
        else if (type == 2)
            m_streams.push_back({name, start, size});
    }
    m_miniFat = chain(u32(file, 0x3C), -1);
}

bool CompoundFile::has(const QString& name) const
{
    return std::any_of(m_streams.begin(), m_streams.end(),
                       [&](const Stream& s) { return s.name.compare(name, Qt::CaseInsensitive) == 0; });
}

std::optional<QByteArray> CompoundFile::stream(const QString& name) const
{
    for (const auto& s : m_streams) {
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return s.size < m_miniCutoff ? miniChain(s.start, s.size) : chain(s.start, s.size);
    }
    return std::nullopt;
}

qint64 CompoundFile::offset(quint32 sector) const
{
    // Some writers leave the last sector short; the chains' sizes catch a truncated file.
    if (sector >= m_sectorCount)
        throw CompoundFileDamaged();
    return (qint64(sector) + 1) << m_sectorShift;
}

QByteArray CompoundFile::chain(quint32 sector, qint64 size) const
{
    const qint64 sectorSize = qint64(1) << m_sectorShift;
    if (size > m_file.size())
        throw CompoundFileDamaged();
    // Writers mostly lay a stream's sectors one after another: then the stream is the file's own
    // bytes, handed out without a copy (fresh memory for a copy costs more than reading it).
    // The chain is walked and checked all the same.
    if (size >= 0) {
        std::vector<bool> seen(size_t(std::min<qint64>(m_sectorCount, qint64(m_fat.size()))), false);
        const quint32 first = sector;
        qint64 covered = 0;
        bool inOrder = true;
        for (quint32 at = first; at < firstMarker && covered < size; at = m_fat[at]) {
            visit(seen, at);
            if (qint64(at) != qint64(first) + (covered >> m_sectorShift)) {
                inOrder = false;
                break;
            }
            covered += std::min(sectorSize, m_file.size() - offset(at));
        }
        if (inOrder) {
            if (covered < size)
                throw CompoundFileDamaged();
            return QByteArray::fromRawData(m_file.constData() + (size > 0 ? offset(first) : 0), size);
        }
    }
    QByteArray out;
    if (size >= 0)
        out.reserve(size);
    std::vector<bool> seen(size_t(std::min<qint64>(m_sectorCount, qint64(m_fat.size()))), false);
    while (sector < firstMarker && (size < 0 || out.size() < size)) {
        visit(seen, sector);
        out.append(m_file.mid(offset(sector), sectorSize));
        sector = m_fat[sector];
    }
    if (size >= 0) {
        if (out.size() < size)
            throw CompoundFileDamaged();
        out.truncate(size);
    }
    return out;
}

QByteArray CompoundFile::miniChain(quint32 sector, qint64 size) const
{
    constexpr qint64 miniSize = qint64(1) << miniSectorShift;
    const qint64 sectors = std::min(m_miniFat.size() / 4, m_miniStream.size() / miniSize);
    if (size > m_miniStream.size())
        throw CompoundFileDamaged();
    QByteArray out;
    out.reserve(size);
    std::vector<bool> seen(size_t(sectors), false);
    while (sector < firstMarker && out.size() < size) {
        visit(seen, sector);
        out.append(m_miniStream.mid(qint64(sector) * miniSize, miniSize));
        sector = u32(m_miniFat, 4 * qint64(sector));
    }
    if (out.size() < size)
        throw CompoundFileDamaged();
    out.truncate(size);
    return out;
}

} // namespace beacon::sheets
