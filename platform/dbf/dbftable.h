#pragma once
// dBase table files (.dbf) with their memo files: reading, appending, rewriting and creating.
//
// A table file is a header (version, date of the last change, number of records, header and
// record lengths, the language driver ID naming the code page), one descriptor per column (name,
// type, length, decimals), then the records of fixed length one after another, each starting with
// its deleted flag ('*' deleted, ' ' live), and an end-of-file byte 0x1A. Read here: dBase III,
// IV and 7, FoxPro 2 and Visual FoxPro files with the column types
//   C character, N and F numeric, D date, L logical, M memo (text; binary in Visual FoxPro when
//   flagged so), B binary memo (dBase) or double (FoxPro), G and P binary memos, I integer
//   (auto-increment in Visual FoxPro when flagged so), + auto-increment (dBase 7), O double
//   (dBase 7), Y currency, T date-time (FoxPro).
// Columns of other types (dBase 7 time stamps, Visual FoxPro 9 variable-length columns) are read
// as unsupported: their values are not offered and rows cannot be appended to such a table, but
// a rewrite keeps their bytes. Visual FoxPro's hidden null-flags column is honoured.
//
// Outside files are outside input: opening checks that the header, the column descriptors (a
// type byte that is no column type of any level is damage), the record length and the record
// count agree with each other and with the file's length, and that
// the memo file a table with memo columns needs is there; reading a value checks its bytes and a
// memo pointer against the memo file. Every disagreement is a DbfError naming the file.
//
// Writing keeps the previous state readable if it fails half-way:
//   append: memo values are appended to the memo file and made durable first; then the records
//     behind the last counted one, with a new end-of-file byte; then, last, the header with the
//     new record count (and auto-increment counters). Until the header is written, every reader
//     sees the table as it was.
// A file that holds more behind its counted records than the end-of-file byte (another program's
// records its header does not count, or what a crash between a record and its header left) is
// read as far as its header counts, with a report (takeDamage), and nothing is written into it:
// an append would overwrite what is there, a rewrite would drop it.
//   rewrite (changing or deleting records): the whole table is written to a temporary file in the
//     same folder and renamed over the old one; memo values it needs are appended to the memo
//     file before the rename, so the old table still finds all its own.
// New tables are dBase III files (with a dBase III memo file) when every column is one that
// format has (C, N, F, D, L, M), otherwise Visual FoxPro files (with an .fpt memo file).
//
// A table is used by one thread at a time. Two processes writing one table at once are not
// coordinated: the format has no locking of its own that this layer honours.
#include "dbfmemo.h"
#include "dbfvalue.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace beacon::dbf {

enum class DbfLevel { DBase3, DBase4, DBase7, FoxPro, VisualFoxPro };

// What a column holds, whatever its type letter is on this level.
enum class DbfFieldClass {
    Character, // Text
    Numeric,   // Number (N, F)
    Date,      // Date
    Logical,   // Logical
    Memo,      // Text, stored in the memo file
    Blob,      // Bytes, stored in the memo file
    Integer,   // Integer, 32 bits
    AutoIncrement, // Integer, numbered by the table on append
    Double,    // Double
    Currency,  // Number with four decimals
    DateTime,  // DateTime
    NullFlags, // Visual FoxPro's hidden column of null bits
    Unsupported,
};

struct DbfField
{
    QString name;        // as stored (usually upper case)
    char type = 'C';     // the type letter
    int length = 0;      // bytes in the record
    int decimals = 0;
    unsigned char flags = 0; // Visual FoxPro's column flags
    int offset = 0;      // from the start of the record (byte 0 is the deleted flag)
    DbfFieldClass fieldClass = DbfFieldClass::Unsupported;
    int nullBit = -1;    // the bit in the null-flags column, -1 when the column is not nullable
    int descriptorOffset = 0; // where the column's descriptor starts in the header
};

// A column of a new table.
struct DbfNewColumn
{
    QString name;        // 1 to 10 characters: letters, digits, '_', starting with a letter
    char type = 'C';     // C, N, F, D, L, M (any level); T, I, B (Visual FoxPro)
    int length = 0;      // C: 1 to 254; N, F: 1 to 20; ignored for the fixed-size types
    int decimals = 0;    // N, F: at most length - 2 when not 0
    bool autoIncrement = false; // I only
    bool binary = false;        // M only: a binary memo (Visual FoxPro)
};

class DbfTable;

// A record of a table as the reader or a rewrite sees it.
class DbfRecord
{
public:
    DbfRecord(const DbfTable& table, const QByteArray& bytes, quint32 number)
        : m_table(&table)
        , m_bytes(&bytes)
        , m_number(number)
    {
    }
    quint32 number() const { return m_number; } // 1 for the first record
    bool isDeleted() const;
    // The column's value; DbfError naming file, record and column when its bytes are not a value
    // of its type or its memo cannot be read. An unsupported or hidden column gives Null.
    DbfValue value(int field) const;
    const QByteArray& bytes() const { return *m_bytes; }

private:
    const DbfTable* m_table;
    const QByteArray* m_bytes;
    quint32 m_number;
};

// How a rewrite changes one live record: deleted, or the columns with a value set take it.
struct DbfRecordChange
{
    bool remove = false;
    std::vector<std::optional<DbfValue>> values; // by column; as many as the table has, or empty
};

class DbfTable
{
public:
    enum class Access { Read, ReadWrite };

    // Opens the table and checks its structure (see above). `defaultCodec` is the code page of a
    // table that records none. DbfError naming the file on any failure.
    DbfTable(const QString& fileName, Access access, const QByteArray& defaultCodec);
    ~DbfTable();
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;

    // Creates a table file and, when a column needs one, its memo file. Fails when a table file of
    // that name (in any case) is there already, when a column is not one the format can hold, and
    // when the code page has no language driver ID.
    static void create(const QString& fileName, const std::vector<DbfNewColumn>& fields, const QByteArray& codec);
    // The level a new table with these columns gets.
    static DbfLevel levelFor(const std::vector<DbfNewColumn>& fields);

    const QString& fileName() const { return m_fileName; }
    DbfLevel level() const { return m_level; }
    unsigned char version() const { return m_version; }
    const QByteArray& codec() const { return m_codec; }
    const std::vector<DbfField>& fields() const { return m_fields; }
    // The column of that name (ASCII case-insensitive); -1 when there is none.
    int findField(const QString& name) const;
    quint32 recordCount() const { return m_recordCount; }
    int headerLength() const { return m_headerLength; }
    int recordLength() const { return m_recordLength; }
    // The memo file the table uses; empty when it has no memo columns.
    const QString& memoFileName() const { return m_memoFileName; }

    // --- reading: records in file order, deleted ones included ----------------------------------
    // Moves before the first record.
    void rewind();
    // The next record, or nullopt after the last one. The record stays valid until the next call.
    std::optional<DbfRecord> next();

    // What reading found damaged but could still give (see DbfMemoFile::takeDamage), and, once,
    // bytes behind the records the header counts; emptied.
    QStringList takeDamage();

    // --- writing (the table must be open for writing) -------------------------------------------
    // Appends one record: a value for every column, Null leaving the column blank; the values of
    // auto-increment columns are ignored and taken from the table's counters. Gives the new
    // record's number. DbfError naming the column when a value does not fit it.
    quint32 append(const std::vector<DbfValue>& values);
    // Offers every live record to `edit`, which returns true when it filled in a change; writes
    // the changed table through a temporary file renamed over this one (nothing is written when
    // no record changed). Gives the number of records changed. The table stays open on the new
    // file afterwards.
    int rewrite(const std::function<bool(const DbfRecord& record, DbfRecordChange& change)>& edit);

private:
    friend class DbfRecord;

    void ReadStructure();
    void OpenMemo();
    [[noreturn]] void Corrupt(const QString& what) const;
    QString Where(quint32 record, const DbfField& field) const;

    DbfValue Decode(const QByteArray& record, quint32 number, int field) const;
    // Puts a value into the record's bytes (memo values into the memo file). DbfError naming the
    // column when the value is not one the column takes or does not fit.
    void Encode(QByteArray& record, int field, const DbfValue& value);
    // The bytes a memo value is stored as; DbfError naming the column when it cannot be stored.
    QByteArray MemoData(const DbfField& field, const DbfValue& value);
    // Encodes the values given (nullptr leaves a column as it is), memo values into the memo file.
    void EncodeRecordWithMemos(QByteArray& record, const std::vector<const DbfValue*>& values);
    QByteArray BlankRecord() const;
    QByteArray EncodeText(const DbfField& field, const QString& text);
    void SetNullBit(QByteArray& record, const DbfField& field, bool null) const;
    // The header as it must be after a write with this record count: the count and today's date.
    static QByteArray UpdatedHeader(QByteArray header, quint32 recordCount);

    QString m_fileName;
    Access m_access;
    QByteArray m_defaultCodec;
    // Reading moves its position, also where the table is only looked at.
    mutable QFile m_file;
    QByteArray m_header; // the whole header as read (autoinc counters are updated in it)
    DbfLevel m_level = DbfLevel::DBase3;
    unsigned char m_version = 0;
    QByteArray m_codec;
    // Made in place and never moved: a moved ICU-backed converter keeps reporting into the state
    // of the object it was moved from (Qt 6.4).
    std::unique_ptr<QStringDecoder> m_decoder;
    std::unique_ptr<QStringEncoder> m_encoder;
    std::vector<DbfField> m_fields;
    int m_nullFlagsField = -1;
    quint32 m_recordCount = 0;
    int m_headerLength = 0;
    int m_recordLength = 0;
    // Fails when the file holds more than its header counts (see above).
    void CheckWritable() const;
    // The memo block a column's bytes point to (0: no value); nullopt when they are no number.
    static std::optional<quint32> MemoBlockOf(const DbfField& field, QByteArrayView raw);
    // The first block after this one at which another value of the memo file starts (0: none
    // after it), so that a dBase III value without its end mark is never read into the next one.
    quint32 NextMemoStart(quint32 block) const;
    mutable std::optional<std::vector<quint32>> m_memoStarts;

    QString m_memoFileName;
    // Set when the file holds more than the records its header counts (and their end mark): what
    // is behind them is not read, and nothing is written into such a table.
    QString m_uncounted;
    bool m_uncountedReported = false;
    DbfMemoStyle m_memoStyle = DbfMemoStyle::DBase3;
    std::unique_ptr<DbfMemoFile> m_memo;

    // The reading position and a buffer of whole records.
    quint32 m_nextRecord = 0;
    QByteArray m_buffer;
    quint32 m_bufferFirst = 0;
    quint32 m_bufferCount = 0;
    QByteArray m_current;
};

// The file of a name in a folder, found as Windows would find it: the exact name first, then any
// name that differs from it in ASCII case only. An empty text when there is none.
QString FindFileIgnoringCase(const QString& folder, const QString& name);

} // namespace beacon::dbf
