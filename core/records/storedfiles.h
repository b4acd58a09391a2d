#pragma once
// Files attached to parameter-driven records. An attached file is a row of `storag` (name, date,
// size, the record it belongs to by table code, ident and object type) pointing at its contents in
// `stodat`. Two tables can share a table code, so a file also names its owner's object type
// (`reftyp`); a row written before it did has none and belongs to either record.
// Contents are stored once per SHA-256 checksum: the same document attached to many records, or
// attached again, is kept once. A file can be written out to a local copy, and a changed local
// copy can be taken back.
//
// Contents travel in pieces where the connection streams blobs (Firebird): attaching reads the file
// once for its checksum, the save reads it again into the blob and fails when the bytes no longer
// give that checksum, and a copy written out comes from the blob piece by piece, so a large file is
// never held in memory whole. Elsewhere the file is read once into memory and the checksum is
// taken of those very bytes. Either way a stored checksum always matches the stored contents. Names come
// from outside (mail attachments, other people's file systems): before a name touches the disk it
// is reduced to a safe base name (SafeBaseName), and a copy never overwrites another file.
#include "records/recordbase.h"

#include <functional>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

namespace beacon {

// A name fit to be a file in a folder we choose: no folder parts, no "..", no control characters,
// no characters other systems refuse, no leading dots, at most 120 characters (the extension
// kept), only characters the WIN1250 name column holds (others become "_"); "soubor" when nothing
// is left.
QString SafeBaseName(const QString& name);
// A text that is no path (a report's title, a record type's caption) as a file name: its folder
// separators become "_" (the title "A/S" names the file "A_S", not "S"), then SafeBaseName.
QString FileNameOfText(const QString& text);
// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
QString Sha256Hex(const QByteArray& bytes);
// Size in kilobytes: bytes / 1000 rounded to the nearest whole number, halves to the even one.
int SizeInKilobytes(qint64 bytes);

class TQDMstodatItem : public TSQLItemObject
{
public:
    QString GetTableName() const override { return QStringLiteral("stodat"); }
    // The bytes held (empty for a row without contents, and for one whose contents are still in
    // their file).
    QByteArray Bytes() const;
    void SetBytes(const QByteArray& bytes);
    // The contents are the file's: read in pieces when the row is written, and checked then
    // against the checksum (a file changed since fails the save).
    void SetSourceFile(const QString& path, const QString& checksum);
    // Writes the contents to the device: from the file, or the bytes held.
    void WriteTo(QIODevice& out) const;
    // Writes the contents of the stored row of that ident to the device without holding them
    // (where the connection streams blobs).
    static void WriteStoredTo(TZelDBModel& connection, int ident, QIODevice& out);

private:
    TZelStreamField& Stream();
    QString m_sourceFile;
};

class TQDMstoragList;

class TQDMstoragItem : public TSQLItemObject
{
public:
    TQDMstoragItem();
    ~TQDMstoragItem() override;

    QString GetTableName() const override { return QStringLiteral("storag"); }
    // The contents row when held in memory first (a new one inserted, unless a row with its
    // checksum exists by then), then the row with the list's table code and record ident.
    void Save() override;

    // Reads the file once: checksum, safe name, date, size. Known contents link to their stored
    // row; new contents are kept for the save. AbortError when the file cannot be read.
    void LoadFromFile(const QString& path);
    // The same for contents held in memory (a mail attachment): the name becomes a safe base
    // name, nothing touches the disk. The contents are kept for the save whether known or not:
    // the save links known contents to their row then.
    void LoadFromBytes(const QString& name, const QByteArray& bytes, const QDateTime& when);
    // The contents row: for a new file a new row, otherwise the stored row, read on first use.
    TQDMstodatItem& GetData();
    // Writes the contents to the device: a stored file's straight from the database in pieces
    // (where the connection streams blobs), a new one's from its file or the bytes held.
    void WriteContentsTo(QIODevice& out);
    // Writes the contents to the path's folder under the safe form of its name (with " (2)", " (3)"
    // ... when another file has that name), dated like the stored file so that an untouched copy
    // does not count as changed; remembers and returns the path written.
    QString SaveToFile(const QString& path);
    // SaveToFile into the folder under the stored name: the way to build a copy's path from a
    // name that came from outside.
    QString SaveToFolder(const QString& folder);
    // SaveToFolder into the user's own folder of local copies.
    QString SaveToLocalCopy();
    const QString& LocalCopy() const { return m_localCopy; }
    // The local copy's date on disk differs (to the second) from the stored file's date.
    bool LocalCopyChanged() const;
    // How many attachments share this file's contents.
    int GetDataRefCount();
    TQDMstoragList* FilesList() const;

private:
    // The name, date, size and checksum of new contents; fill gives a new contents row its bytes
    // or its source file. Known contents are looked up now, or (lookUpNow false) by the save.
    void LoadContents(const QString& name, const QDateTime& when, qint64 size, const QString& checksum,
                      const std::function<void(TQDMstodatItem&)>& fill, bool lookUpNow = true);
    std::unique_ptr<TQDMstodatItem> m_data;
    QString m_localCopy;
};

class TQDMstoragList : public TSQLListObject
{
public:
    TQDMstoragList();

    int TableCode() const { return m_reftbl; }
    void SetTableCode(int code) { m_reftbl = code; }
    int RecordIdent() const { return m_refeid; }
    void SetRecordIdent(int ident) { m_refeid = ident; }
    // The owning record's object type, written into the files saved (0: none).
    int ObjectType() const { return m_reftyp; }
    void SetObjectType(int type) { m_reftyp = type; }

    TQDMstoragItem* GetFile(int index) const { return static_cast<TQDMstoragItem*>(GetItem(index)); }
    // The first file of that kind, or nullptr.
    TQDMstoragItem* FindByType(int typfil) const;
    // Loads the file of that kind again from the path, or adds a new file of that kind; nothing
    // for an empty path.
    void SetFile(int typfil, const QString& path);
    // A new file of that kind with the contents and the safe form of the name (as LoadFromBytes).
    TQDMstoragItem& AddFromBytes(int typfil, const QString& name, const QByteArray& bytes, const QDateTime& when);
    // Every file whose local copy changed is loaded again from it.
    void RefreshLocalCopies();

private:
    // A new file of that kind in the list, filled by the loader; freed again when that fails.
    TQDMstoragItem& AddNew(int typfil, const std::function<void(TQDMstoragItem&)>& load);

    int m_reftbl = 0;
    int m_refeid = 0;
    int m_reftyp = 0;
};

// The condition on `storag` rows, beside the table code and the ident, that keeps the files of a
// record of that object type: its own and those that name no owner type (written before files
// did). A file of another table sharing the table code is left out. The number is ours, not input.
QString OwnFilesCondition(int objectType);

// The user's own folder for local copies (created with mode 0700).
QString LocalCopyFolder();

} // namespace beacon
