#pragma once
// A Word package (.docx/.dotx) held in memory: every zip entry as read, with the content-type list
// and the main document part parsed. Entries are checked when read: no absolute names, no "..",
// no links, no duplicates, a bounded unpacked size.
#include "xmltree.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace beacon::docx {

// Namespace of the WordprocessingML main vocabulary (transitional, as Word writes it).
inline const QString kWordNs = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");

class Package
{
public:
    // Reads a .docx/.dotx file. Fails with DocxError: a binary Word file (asks to save it as
    // .docx/.dotx), a file that is not a valid Word package, or a file that cannot be read.
    static Package readFile(const QString& path);
    // An empty A4 document.
    static Package blank();

    // Writes the package to the file, replacing it atomically (temporary file + rename). The main
    // part is declared a template when the file name ends in ".dotx", else a document.
    void save(const QString& path);

    XmlTree& mainPart() { return m_main; }
    const XmlTree& mainPart() const { return m_main; }
    // The namespace of the main part's vocabulary (transitional or strict).
    const QString& wordNs() const { return m_wordNs; }

    // Upper bound of the unpacked size of all entries together.
    static constexpr qint64 kMaxUnpackedBytes = 256LL * 1024 * 1024;
    // Upper bound of the number of entries; Word's own packages have a few dozen, a large one with
    // many pictures some hundreds.
    static constexpr int kMaxEntries = 10000;

private:
    struct Entry
    {
        QString name;
        QByteArray data;
    };
    static Package fromEntries(QList<Entry> entries, const QString& displayName);
    qsizetype findEntry(const QString& name) const;

    QList<Entry> m_entries;
    XmlTree m_contentTypes;
    XmlTree m_main;
    QString m_mainName;
    QString m_wordNs;
};

} // namespace beacon::docx
