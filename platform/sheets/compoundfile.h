#pragma once
// The compound file (OLE2 structured storage) that holds the streams of an .xls workbook, read from
// memory. Internal to the layer.
//
// The file comes from outside, so nothing in it is trusted: every sector number is checked against
// the file's sector count before it is read, every chain (of the sector table, its list sectors,
// the directory, the short-sector area and each stream) may visit a sector only once and never
// more sectors than the file has, and no stream may be larger than the file. So a small hostile
// file cannot make the reader loop or take more memory than a few times its own size.
#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace beacon::sheets {

// A container that breaks one of the rules above; the reader reports it with the file's name.
class CompoundFileDamaged
{
};

class CompoundFile
{
public:
    // Reads the header, the sector table and the directory; raises CompoundFileDamaged.
    explicit CompoundFile(const QByteArray& file);

    bool has(const QString& name) const;
    // A stream by name (compared without letter case), or nothing when there is none.
    std::optional<QByteArray> stream(const QString& name) const;

private:
    struct Stream
    {
        QString name;
        quint32 start;
        quint32 size;
    };

    qint64 offset(quint32 sector) const;
    // The sectors of a chain joined; size -1 reads the whole chain.
    QByteArray chain(quint32 sector, qint64 size) const;
    QByteArray miniChain(quint32 sector, qint64 size) const;

    const QByteArray& m_file;
    int m_sectorShift = 9;
    qint64 m_sectorCount = 0; // sectors after the header, the last one possibly short
    quint32 m_miniCutoff = 4096;
    std::vector<quint32> m_fat;
    QByteArray m_miniFat;
    QByteArray m_miniStream;
    std::vector<Stream> m_streams;
};

} // namespace beacon::sheets
