#pragma once
// The memo file of a text table (<table>.big): sections "[MEMO_ID-n]", each followed by the lines
// "LINE0=..." "LINE1=..." with the pieces of one escaped memo text, in windows-1250 with CR LF.
// The file is only ever appended to. The reader indexes the sections once (the first section of a
// name wins, as in any INI file) and keeps the index up to date when it appends itself, so memos
// written while the table is open read back at once; a file changed by someone else is indexed
// anew.
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace beacon {

class TTxtMemoFile
{
public:
    explicit TTxtMemoFile(QString path);

    const QString& Path() const { return m_path; }

    struct Section
    {
        int line = 0;     // the 1-based line of the section header
        QStringList keys; // the keys of its lines, in file order
        QStringList values;
    };
    // The section of that name; nullopt when the file (or the section) does not exist. AbortError
    // when the file cannot be read.
    std::optional<Section> ReadSection(const QString& name);
    // The highest n of the "[MEMO_ID-n]" sections; 0 when there is none.
    qint64 HighestMemoId();

    // Appends each section (its name and its pieces, written as LINE0, LINE1 ...) at the end. The
    // texts must be windows-1250 (the caller checks). A last line left without its line end by an
    // interrupted append is ended first, so it never runs into the next header. AbortError naming
    // the file when it cannot be written.
    void Append(const std::vector<std::pair<QString, QStringList>>& sections);

private:
    void EnsureIndex();

    struct Entry
    {
        qint64 offset = 0; // of the line after the header
        int line = 0;
    };
    QString m_path;
    QHash<QString, Entry> m_index;
    qint64 m_indexedSize = -1; // the file size the index describes; -1 before the first use
    int m_lineCount = 0;
    qint64 m_highestId = 0;
    bool m_endsWithLineEnd = true;
};

} // namespace beacon
