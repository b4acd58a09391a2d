/*
 * Resolves and writes folder-database files: a database string becomes a folder ending in "/", a
 * plain file name is found there exactly or by ASCII case, table names must be SQL identifiers,
 * files are replaced through QSaveFile, and log text falls back to verb and table when no
 * statement can be built.
 */
#include "db/tablefiles.h"

#include "base/asciitext.h"
#include "base/errors.h"
#include "db/statements.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

namespace beacon {

QString DatabaseFolder(const QString& database)
{
    QString folder = database.trimmed();
    folder.replace(u'\\', u'/');
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString FolderFilePath(const QString& folder, const QString& fileName)
{
    if (fileName.isEmpty() || fileName.contains(u'/') || fileName.contains(u'\\') || fileName == u"." || fileName == u"..")
        throw std::logic_error("FolderFilePath: not a plain file name");
    const QString exact = folder + fileName;
    if (QFileInfo::exists(exact))
        return exact;
    const QString wanted = AsciiLower(fileName);
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& entry : entries) {
        // Equal length is checked first, so only entries that can match are lower-cased and
        // compared.
        if (entry.size() == fileName.size() && AsciiLower(entry) == wanted)
            return folder + entry;
    }
    return exact;
}

void CheckTableFileName(const QString& table)
{
    if (!IsSQLIdentifier(table))
        throw AbortError(QStringLiteral("Neplatné jméno tabulky: \"%1\"").arg(table));
}

void SaveFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // A failed open, a short write or a failed commit each ends the chain at that step, and
    // QSaveFile's errorString gives the reason in the single AbortError.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AbortError(QStringLiteral("Soubor %1 nelze uložit: %2").arg(path, file.errorString()));
}

QString FileTableLogText(const std::function<TZelStatement()>& makeStatement, const QString& verb, const QString& table)
{
    try {
        return makeStatement().Text();
    } catch (const AbortError&) {
        return verb + u' ' + table;
    }
}

} // namespace beacon
