#pragma once
// Table files in the XML data-packet layout of client datasets: one file holds one table, its
// column definitions (METADATA/FIELDS/FIELD), the next auto-increment value (METADATA/PARAMS) and
// its rows (ROWDATA/ROW, one attribute per column that is not NULL). This layer reads such a file
// into typed values and writes it back; what the values mean to the database model is the core's
// business.
//
// Reading is strict: a file that is not well-formed, carries a DTD, names a column twice, holds a
// value its column cannot take, an attribute that names no column, or a change log (rows written
// as edits of other rows) fails with a Czech message naming the file and the line, and nothing is
// guessed. Files are read in the encoding they declare; a file without a declaration is UTF-8, or
// windows-1250 when it is not valid UTF-8. Writing is always UTF-8 with a declaration, and a save
// replaces the file atomically (a temporary file in the same folder, then a rename), so a process
// killed mid-save leaves the old file or the new one. A text holding a character XML 1.0 cannot
// carry fails before anything is written.
//
// Packet texts of the values: integers in decimal, floats with a decimal point (shortest text that
// reads back the same number), booleans "TRUE"/"FALSE", dates "yyyyMMdd", times "hh:mm:sszzz",
// date-times "yyyyMMddThh:mm:sszzz", texts as they are (line breaks and tabs as character
// references, so they survive), binary values in Base64.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace beacon::datapacket {

class PacketError : public std::runtime_error
{
public:
    explicit PacketError(const QString& message);
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// The column types a packet declares. Other stands for every packet type this layer does not know:
// its values are kept as the texts they are, so a rewrite loses nothing.
enum class FieldType {
    String,        // "string", WIDTH characters at most
    SmallInt,      // "i2"
    Integer,       // "i4"
    Word,          // "ui2"
    LargeInt,      // "i8"
    AutoInc,       // "i4" with SUBTYPE="Autoinc": numbered by the packet's counter
    Boolean,       // "boolean"
    Float,         // "r8"
    Currency,      // "r8" with SUBTYPE="Money"
    Bcd,           // "fixed"
    Date,          // "date"
    Time,          // "time"
    DateTime,      // "dateTime"
    Memo,          // "bin.hex" with SUBTYPE="Text"
    FormattedMemo, // "bin.hex" with SUBTYPE="Formatted"
    Blob,          // "bin.hex" of any other subtype
    Other,
};

// The name a message uses for a type ("string", "i4" ...).
QString FieldTypeName(FieldType type);

struct Field
{
    QString name;
    FieldType type = FieldType::String;
    // WIDTH: the characters of a string; the digits of a number.
    int width = 0;
    // DECIMALS: the digits after the decimal point of a number.
    int decimals = 0;
    bool required = false;
    // For Other: the fieldtype and SUBTYPE as read, written back unchanged.
    QString packetType;
    QString subtype;
    // Attributes of the FIELD element this layer does not use, kept for the rewrite.
    std::vector<std::pair<QString, QString>> otherAttributes;
};

// One value: NULL (monostate), or the alternative of its column's type: integers and auto-increment
// values qint64, booleans bool, floats, currency and BCD double, dates QDate, times QTime,
// date-times QDateTime (wall-clock, kept in UTC so no time-zone rule shifts it), texts, memos and
// Other QString, binary values QByteArray.
using Value = std::variant<std::monostate, qint64, bool, double, QDate, QTime, QDateTime, QString, QByteArray>;
using Row = std::vector<Value>;

inline bool IsNull(const Value& value)
{
    return std::holds_alternative<std::monostate>(value);
}

class DataPacket
{
public:
    std::vector<Field> fields;
    std::vector<Row> rows; // each row holds one value per field, in field order
    // The value the next auto-increment cell gets (never below 1).
    qint64 nextAutoInc = 1;
    // Attributes of PARAMS this layer does not use, kept for the rewrite.
    std::vector<std::pair<QString, QString>> otherParams;

    // The field of that name, ASCII letters compared case-insensitively; -1 when there is none.
    int FieldIndex(const QString& name) const;
    // A new row of NULLs.
    Row NewRow() const { return Row(fields.size()); }
    // The next auto-increment value; the counter moves on. PacketError once the counter is past
    // what an auto-increment cell (i4) can hold: the value would make the file unreadable.
    qint64 TakeAutoInc();

    // Whether a value has the alternative its column's type takes (NULL always has). Checks
    // nothing else; WriteBytes checks the rest.
    static bool Fits(const Field& field, const Value& value);

    // Reads a packet from the bytes of a file; fileName names it in messages.
    static DataPacket Read(const QByteArray& bytes, const QString& fileName);
    static DataPacket Load(const QString& fileName);
    // The file's bytes. PacketError for a value of the wrong alternative, a text longer than its
    // string column, or a character XML cannot carry (naming the column and the row, 1-based).
    QByteArray WriteBytes() const;
    // Writes the file atomically; nothing is touched when the bytes cannot be made.
    void Save(const QString& fileName) const;
};

} // namespace beacon::datapacket
