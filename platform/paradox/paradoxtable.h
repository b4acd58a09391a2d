#pragma once
// Paradox table files (.DB) through pxlib: reading a table's fields, header and records, and
// writing a whole table anew. Values travel raw: texts are bytes in the table's code page (the
// caller converts them, so a character the code page cannot hold is reported, never replaced),
// dates are day numbers, timestamps milliseconds, as the file keeps them.
//
// Memo and binary values longer than the part of them a record holds (the field's leader, its
// length less 10 bytes) are kept in the table's .MB file. They are read here, by a reader of our
// own that checks every pointer against the .MB file as the table file is checked (pxlib would
// trust it); pxlib is given no .MB file.
//
// What pxlib 0.6.8 cannot do, and this layer therefore refuses with a message rather than doing
// it badly:
// - writing memo and binary values into an .MB file (pxlib writes no usable one for binary
//   values), so only values that fit inside the record are written;
// - primary and secondary index files (.PX, .Xnn, .Ynn): pxlib cannot keep them up to date, so a
//   table written here has none;
// - encrypted tables.
//
// pxlib trusts the header of a file: a field wider than the record, a record count or a block
// number beyond the file's end, or a chain of blocks that runs in a circle make it read past its
// buffers, invent values or never return. So every file is checked here before pxlib opens it
// (CheckTableFile): the fields against the record size and the header, the counts and block
// numbers against the file's length, and the chain of data blocks followed once to its end. What
// pxlib then reads is bounded by the file: it visits each block of the chain once per record at
// most. A message pxlib gives while reading a checked file is kept as a warning of the contents
// (the caller must then not write the table back).
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <memory>
#include <stdexcept>
#include <vector>

namespace beacon::paradox {

// A failure of pxlib or of a file; the message is for the user.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Field types as the file stores them.
enum FieldType : int {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Number = 0x06,
    Logical = 0x09,
    MemoBlob = 0x0C,
    Blob = 0x0D,
    FmtMemo = 0x0E,
    Ole = 0x0F,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    AutoInc = 0x16,
    Bcd = 0x17,
    Bytes = 0x18,
};

// Whether values of the type live in the .MB file when they outgrow the record.
bool IsBlobType(int type);
// The bytes of a blob-like field's value that fit inside the record.
int LeaderSize(int type, int length);

struct Field
{
    QString Name;
    int Type = Alpha;
    int Length = 0;   // bytes in the record
    int Decimals = 0; // of a BCD field
};

struct Header
{
    std::vector<Field> Fields;
    int CodePage = 0;        // the DOS/Windows code page of the texts (0: not set)
    int RecordCount = 0;
    int AutoIncrement = 0;   // the last value an auto-increment field was given
    int PrimaryKeyFields = 0; // the first n fields form the primary key (a keyed table)
    int FileVersion = 0;
    bool Encrypted = false;
    bool WriteProtected = false;
};

// One value of a record.
struct Value
{
    enum Kind { Null, Integer, Double, Bytes };
    Kind kind = Null;
    qint64 integer = 0; // short, long, auto-increment, logical (0/1), date (days), time (ms)
    double number = 0;  // number, currency, timestamp (ms)
    QByteArray bytes;   // alpha and memo texts in the code page, blob bytes, BCD as text

    static Value FromInteger(qint64 v) { Value x; x.kind = Integer; x.integer = v; return x; }
    static Value FromDouble(double v) { Value x; x.kind = Double; x.number = v; return x; }
    static Value FromBytes(QByteArray v) { Value x; x.kind = Bytes; x.bytes = std::move(v); return x; }
};
using Record = std::vector<Value>;

// Checks that the file's header holds together with the file (see above); Error naming the file
// and what is wrong otherwise. ReadTable and ReadHeader call it before pxlib sees the file.
void CheckTableFile(const QString& fileName);

// Reads the header and every record of a table file.
struct TableContents
{
    Header header;
    std::vector<Record> records;
    // What pxlib reported while reading a record it still gave: the values may not be the file's.
    QStringList warnings;
    // Some memo or binary value is kept in the .MB file (this layer cannot write one).
    bool valuesInBlobFile = false;
};
TableContents ReadTable(const QString& fileName);
// Reads only the header.
Header ReadHeader(const QString& fileName);

// Writes a new table file (not keyed, no .MB file) with the fields, the code page, the last
// auto-increment value and the records. Fails without writing anything usable when a value does
// not fit its field (a text longer than the field, a memo longer than its leader).
void WriteTable(const QString& fileName, const QString& tableName, const Header& header,
                const std::vector<Record>& records);

// Day numbers of date fields and milliseconds of timestamp fields, counted from 1 January of the
// year 1 (day 1).
qint64 DaysOf(const QDate& date);
QDate DateOfDays(qint64 days);
double MillisecondsOf(const QDate& date, const QTime& time);
QDate DateOfMilliseconds(double ms);
QTime TimeOfMilliseconds(double ms);

// The converter name of a code page ("windows-1250", "IBM852"); empty when it is not known.
QByteArray CodePageName(int codePage);

} // namespace beacon::paradox
