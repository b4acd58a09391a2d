#pragma once
// The connection type "NATIVE-TXT": a database that is a folder of plain files, read and written by
// the system itself. Each table t has
//   t.def                 its definition (INI: columns, indexes, the memo and stream counter),
//   t.txt                 its rows, one line per row, every value escaped and ended by "|",
//   t.big                 the texts of its memo values, appended section by section,
//   BLOB_t_ID-n.fis       the bytes of one stream value,
// all in windows-1250 with CR LF (txtformat.h has the escaping). The model serves field-list
// queries of one table, inserts, and updates and deletes rows picked by equality; it has no SQL.
//
// Values travel through the field classes: a row is written from the fields' display texts and
// read back through their text setters, so a table written here reads back exactly. A character
// that windows-1250 cannot hold fails the insert, naming the table and the column.
//
// The bracket: rows written inside it (and their memo texts and stream files) stay in memory until
// CommitWork writes them; RollbackWork, a failed write outside a bracket and freeing the model drop
// them, so the files never show them. Every save of a row file or stream file is atomic (temporary
// file, then rename); the memo file is only appended to, and a row refers to a memo only after the
// memo is written. The counter of memo and stream ids is stored with every save and, on open, never
// starts below an id already used in the memo file or a stream file name, so no id is handed out
// twice.
//
// Reading is strict: a torn row line, a value its column cannot take, a memo section that is
// missing or cut off and a missing stream file fail with a message naming the file and the line,
// and nothing is written then. There is no locking between processes: the folder belongs to one
// program at a time. A write still checks that the row file is as it was read or last written
// here, and fails without writing when another model or program changed it meanwhile; a change
// outside a bracket starts from the file as it is.
//
// The program registers the type once at start-up: RegisterNativeTxt().
#include "db/dbmodel.h"
#include "db/tabledefinitions.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace beacon {

class TTxtMemoFile;
class TTxtTableList;
class TZelTXTModel;

// One table of the folder: its definition, its rows as lines of the row file, and what waits to be
// written.
class TTxtTable
{
public:
    explicit TTxtTable(TTxtTableList* owner);
    ~TTxtTable();
    TTxtTable(const TTxtTable&) = delete;
    TTxtTable& operator=(const TTxtTable&) = delete;

    TZelTableFields Columns;
    QString TableName;
    TTxtTableList* Owner;
    // The row a reader is at.
    int CurrentRow = 0;

    // The indexes of the definition.
    TZelIndexRows& GetIndexRows() { return m_indexRows; }
    // The rows in memory are those of the row file, and nothing waits to be written.
    bool Clean() const;
    // The last memo or stream id handed out.
    qint64 BlobId() const { return m_blobId; }

    // The name is the text after the last "."; it must be a plain identifier.
    void SetTableName(const QString& name);
    QString FilePath(const QString& extension) const;
    // Whether the definition file exists.
    bool Exists() const;
    // Fails unless the table has a definition with at least one column.
    void RequireExisting() const;

    // Reads the definition file again (columns, indexes, counter).
    void ReadDefinition();
    // Writes the definition file: creation date, every column, the counter, the indexes.
    void WriteDefinition();
    // Reads the row file (none: no rows). Every line is checked against the definition.
    void LoadRows();
    // Whether the row file is not what was last read or written here.
    bool RowFileChanged() const;
    // Writes what waits: stream files, memo sections, the counter, then the row file.
    void SaveRows();
    // Drops everything not yet written: rows, updates, deletions, memo texts, stream bytes.
    void ResetRows();

    int RowCount() const { return int(m_rows.size()); }
    // Reads a row into the fields, each from the column of its name (fields without a column are
    // left alone): texts through the field's text setter, memos from the memo file, streams from
    // their files.
    void ReadRow(int row, TZelFields& fields);
    // The rows whose columns hold exactly the display texts of the WHERE items (no items: every
    // row). Only "=" joined by AND is understood; anything else is refused.
    std::vector<int> MatchingRows(const TZelFields* where);

    // Appends a row built from the fields (a column without a field stays empty).
    void AppendRow(const TZelFields& fields);
    // Gives the rows the values of the fields (every field but keys and kinds above 9).
    void UpdateRows(const std::vector<int>& rows, const TZelFields& fields);
    void DeleteRows(const std::vector<int>& rows);

private:
    friend class TTxtTableList;
    struct PendingStream
    {
        QString name; // "BLOB_t_ID-n"
        QByteArray bytes;
    };

    QString Folder() const;
    int ColumnIndex(const QString& name) const;
    QString RowFileName() const;
    std::optional<QByteArray> ReadRowFile() const;
    [[noreturn]] void RowError(int row, const QString& what) const;
    [[noreturn]] void DefinitionError(const QString& what) const;
    // The line of the .def file that holds the key (from 1); 0 when it cannot be told.
    int DefinitionLine(const QString& key) const;
    void CheckLine(int row) const;
    // The value a column stores for a field, with the memo texts and stream bytes it needs.
    QByteArray EncodeValue(const TZelTableField& column, const TZelField* field, qint64& nextId,
                           std::vector<std::pair<QString, QStringList>>& memos,
                           QHash<QString, QString>& memoTexts, std::vector<PendingStream>& streams,
                           const QString& keptValue = QString());
    QString MemoText(const QString& value, int row);
    QByteArray StreamBytes(const QString& value, int row);
    bool IsStreamName(const QString& value) const;
    // The counter after the ids of the memo file and the stream file names.
    qint64 UsedBlobId();

    TTxtTableList* m_owner;
    TZelIndexRows m_indexRows;
    std::unique_ptr<TTxtMemoFile> m_memoFile;
    QList<QByteArray> m_rows;      // the rows as the table has them now (windows-1250 lines)
    QList<QByteArray> m_savedRows; // the rows as the row file has them
    std::optional<QByteArray> m_fileBytes; // the row file as last read or written (none: no file)
    bool m_rowsChanged = false;
    std::vector<std::pair<QString, QStringList>> m_pendingMemos; // sections to append
    QHash<QString, QString> m_pendingMemoTexts;                   // their texts, for reading
    std::vector<PendingStream> m_pendingStreams;
    QStringList m_obsoleteStreams; // stream files no row refers to once the rows are saved
    qint64 m_blobId = 0;
    qint64 m_storedBlobId = 0; // as the definition file has it
    bool m_blobIdScanned = false;
};

// The tables of one model that have been used, by name.
class TTxtTableList
{
public:
    explicit TTxtTableList(TZelTXTModel* model);
    ~TTxtTableList();

    TZelTXTModel* Model;

    // The cached table of that name (the text after its last ".", any case); otherwise a new one
    // is cached, its definition and rows read.
    TTxtTable& GetTable(const QString& name);
    // The cached table of that name; nullptr when it is not cached.
    TTxtTable* Find(const QString& name) const;
    // Writes every table; the first failure passes on (the tables after it keep their rows).
    void SaveAll();
    // Drops what every table has not written.
    void ResetAll();
    void Remove(TTxtTable* table);

private:
    std::vector<std::unique_ptr<TTxtTable>> m_tables;
};

class TZelTXTModel : public TZelDBModel
{
public:
    TZelTXTModel();
    ~TZelTXTModel() override;

    TTxtTableList& Tables() { return *m_tables; }

    void Create() override;
    // The database string is the folder; nothing is opened or checked.
    void Connect() override;
    void Disconnect() override;
    QString GetDatabase() const override;
    void RefreshTableNames() override;
    std::unique_ptr<TZelFields> GetTableFields(const QString& table) override;
    void GetTableStructure(const QString& table, TZelTableProperties& properties) override;
    void Select(TZelSelector& selector) override;
    void ReadRecord(const TZelDataSet& dataset, TZelFields& fields) override;
    // A table's rows are read by the table's own conversions (ReadRecord), not column by column.
    bool StoresRows() const override { return false; }
    // Appends the row; outside a bracket it is written at once. The key is not touched: LastId
    // keeps its value and a key field is written with the text it holds.
    void Insert(TZelFields& fields, const QString& table) override;
    // Rows picked by equality (see TTxtTable::MatchingRows).
    void Update(const TZelFields& fields, const TZelFields* where, const QString& table) override;
    void Delete(const TZelFields* where, const QString& table) override;
    // Deletes the definition, row and memo files (stream files stay) and forgets the table.
    void DropTable(const QString& table) override;
    // A second begin rolls back and fails "Dalsi BEGINWORK"; commit and roll back work without a
    // begin too. A commit that fails keeps the bracket open, so the caller's roll back drops the
    // rows that were not written.
    void CommitWork() override;
    void RollbackWork() override;

    // The dialect's steps: a new table's definition file (refused when the table exists), and
    // deleting a table's definition and row files.
    void CreateTextTable(const TZelTableProperties& definition);
    void DropTextTable(const QString& table, bool withMemoFile);

private:
    // Runs a change of one table; outside a bracket the table is written at once, and a failed
    // write drops the change again.
    template <typename Change>
    void ChangeTable(const QString& table, Change&& change);
    // The table a name addresses, which must exist.
    TTxtTable& ExistingTable(const QString& name);

    std::unique_ptr<TTxtTableList> m_tables;
};

// NATIVE-TXT's dialect: the column templates say that SQL is not supported; creating a table
// writes its definition file, dropping deletes its definition and row files.
class TZelTXTProperties : public TZelTableProperties
{
public:
    void Create(TZelDBModel* model) override;
    void CreateTable() override;
    void DropTable() override;

private:
    TZelTXTModel& TxtModel() const;
};

// Registers "NATIVE-TXT" and its dialect class.
void RegisterNativeTxt();

} // namespace beacon
