/*
 * Reads and appends the INI-style memo file of one text table. EnsureIndex scans the whole file
 * once and maps each section name to the offset and line number just after its header; the file's
 * size is kept as the mark of what the index describes, and any other size causes a full rescan.
 * ReadSection seeks straight to an indexed offset and reads key=value lines until the next header.
 * Append first builds all output in memory, writes it in one append, and then extends the index
 * itself. If the file size before writing does not match the indexed size, the index is marked
 * stale instead.
 */
#include "db/texttables/txtmemofile.h"

#include "base/errors.h"
#include "db/texttables/txtformat.h"

#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace beacon {

namespace {

// Removes one trailing LF and then one trailing CR, so lines ending in CR LF, LF or CR alike lose
// their line end.
QByteArray StripLineEnd(QByteArray line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

bool IsHeader(const QByteArray& line)
{
    // Requires at least two bytes so that "[" and "]" can both be present; "[]" counts as a header
    // with an empty name.
    return line.size() >= 2 && line.startsWith('[') && line.endsWith(']');
}

// n of "MEMO_ID-n"; 0 for any other name.
qint64 MemoIdOf(const QByteArray& name)
{
    static const QByteArray prefix("MEMO_ID-");
    // The name is limited to 18 digits so the number always fits in qint64: 999999999999999999 is
    // below 9223372036854775807. Longer names, and a bare "MEMO_ID-", give 0.
    if (!name.startsWith(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 18)
        return 0;
    qint64 id = 0;
    for (qsizetype i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (c < '0' || c > '9')
            return 0;
        id = id * 10 + (c - '0');
    }
    return id;
}

} // namespace

TTxtMemoFile::TTxtMemoFile(QString path)
    : m_path(std::move(path))
{
}

void TTxtMemoFile::EnsureIndex()
{
    // A missing file is treated as size 0, so it gives an empty index. The -1 starting value of
    // m_indexedSize guarantees that the first call always takes this path.
    const QFileInfo info(m_path);
    const qint64 size = info.exists() ? info.size() : 0;
    // Only the size is compared; a rewrite that keeps the same size keeps the old index.
    if (size == m_indexedSize)
        return;
    m_index.clear();
    m_lineCount = 0;
    m_highestId = 0;
    m_endsWithLineEnd = true;
    m_indexedSize = 0;
    if (!info.exists())
        return;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        throw AbortError(QStringLiteral("Soubor %1 nelze otevřít: %2").arg(m_path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AbortError(QStringLiteral("Soubor %1 nelze přečíst: %2").arg(m_path, file.errorString()));
    // Lines are split at LF only. A final line without a line end is still counted, which
    // m_endsWithLineEnd records for Append.
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', at);
        // The offset stored for a header is next, the start of the line after it, which is where
        // ReadSection begins reading.
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        const QByteArray line = StripLineEnd(bytes.mid(at, next - at));
        ++m_lineCount;
        if (IsHeader(line)) {
            const QByteArray name = line.mid(1, line.size() - 2);
            const QString key = DecodeCp1250(name);
            // Only the first section with a given name is indexed, as in INI reading; later
            // duplicates are still counted in m_lineCount and in the highest id.
            if (!m_index.contains(key))
                m_index.insert(key, Entry{next, m_lineCount});
            m_highestId = std::max(m_highestId, MemoIdOf(name));
        }
        at = next;
    }
    // An empty file counts as ended, so Append never writes a line end in front of the first
    // header.
    m_endsWithLineEnd = bytes.isEmpty() || bytes.endsWith('\n');
    m_indexedSize = bytes.size();
}

std::optional<TTxtMemoFile::Section> TTxtMemoFile::ReadSection(const QString& name)
{
    EnsureIndex();
    const auto it = m_index.constFind(name);
    if (it == m_index.constEnd())
        return std::nullopt;
    QFile file(m_path);
    // The file is reopened at the indexed offset on each call, so nothing stays open between
    // reads.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(it->offset))
        throw AbortError(QStringLiteral("Soubor %1 nelze otevřít: %2").arg(m_path, file.errorString()));
    Section section;
    section.line = it->line;
    while (!file.atEnd()) {
        const QByteArray line = StripLineEnd(file.readLine());
        if (IsHeader(line))
            break;
        // Blank lines inside a section are skipped, so they take no key position.
        if (line.isEmpty())
            continue;
        const QString text = DecodeCp1250(line);
        // The split is at the first "=", so the value keeps any later "=" signs. A line without
        // "=" gives the whole text as its key and an empty value.
        const qsizetype equals = text.indexOf(u'=');
        section.keys << (equals < 0 ? text : text.left(equals));
        section.values << (equals < 0 ? QString() : text.mid(equals + 1));
    }
    if (file.error() != QFileDevice::NoError)
        throw AbortError(QStringLiteral("Soubor %1 nelze přečíst: %2").arg(m_path, file.errorString()));
    return section;
}

qint64 TTxtMemoFile::HighestMemoId()
{
    EnsureIndex();
    return m_highestId;
}

void TTxtMemoFile::Append(const std::vector<std::pair<QString, QStringList>>& sections)
{
    // An empty list writes nothing, and it does not even index the file.
    if (sections.empty())
        return;
    EnsureIndex();
    QByteArray buffer;
    // Puts CR LF in front when the last line was left unended. That line was already counted,
    // which is why line starts at m_lineCount.
    if (!m_endsWithLineEnd)
        buffer += "\r\n";
    struct Added
    {
        QString name;
        qsizetype offset;
        int line;
    };
    std::vector<Added> added;
    int line = m_lineCount; // an unended last line is counted already
    // Every text is encoded before anything is written, so a name or piece that is not
    // windows-1250 throws std::logic_error and leaves the file unchanged.
    const auto encode = [](const QString& text) {
        bool ok = false;
        QByteArray bytes = EncodeCp1250(text, &ok);
        if (!ok)
            throw std::logic_error("TTxtMemoFile::Append: a text outside windows-1250");
        return bytes;
    };
    for (const auto& [name, pieces] : sections) {
        buffer += '[' + encode(name) + "]\r\n";
        ++line;
        // Offsets are recorded relative to the buffer and moved by the file's start size later.
        // For example, in a 100-byte file, "[MEMO_ID-7]\r\n" takes 13 bytes, so its entry offset
        // is 113, or 115 if CR LF had to be written first.
        added.push_back(Added{name, buffer.size(), line});
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            buffer += "LINE" + QByteArray::number(i) + '=' + encode(pieces[i]) + "\r\n";
            ++line;
        }
    }
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw AbortError(QStringLiteral("Soubor %1 nelze otevřít pro zápis: %2").arg(m_path, file.errorString()));
    // In append mode the size before writing is where the buffer begins.
    const qint64 start = file.size();
    if (file.write(buffer) != buffer.size() || !file.flush()) {
        // The index no longer describes the file; it is rebuilt on the next use.
        m_indexedSize = -1;
        throw AbortError(QStringLiteral("Soubor %1 nelze zapsat: %2").arg(m_path, file.errorString()));
    }
    file.close();
    // If the file grew or shrank since it was indexed, the computed offsets would be wrong, so the
    // whole index is rebuilt on the next use instead of being patched.
    if (start != m_indexedSize) {
        m_indexedSize = -1; // someone else changed the file meanwhile: index it anew
        return;
    }
    for (const Added& a : added) {
        // As in EnsureIndex, an earlier section with the same name keeps its entry.
        if (!m_index.contains(a.name))
            m_index.insert(a.name, Entry{start + a.offset, a.line});
        m_highestId = std::max(m_highestId, MemoIdOf(encode(a.name)));
    }
    m_lineCount = line;
    m_endsWithLineEnd = true;
    m_indexedSize = start + buffer.size();
}

} // namespace beacon
