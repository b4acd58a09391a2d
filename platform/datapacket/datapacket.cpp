/*
 * Reads and writes tables stored as XML data packets: a DATAPACKET root holding METADATA, with a
 * FIELDS list of column definitions and optional PARAMS, then ROWDATA with one empty ROW element
 * per row whose attributes carry the non-null values. DataPacket::Load and Read run a Reader that
 * checks the structure element by element. It maps each FIELD's fieldtype and SUBTYPE to a
 * FieldType through TypeOf and turns every ROW attribute into a typed Value with ParseValue,
 * throwing a PacketError that names the file and line. WriteBytes goes the other way through a
 * Writer, turning values into text with ValueText and refusing anything the format cannot read
 * back; Save writes those bytes. The counter nextAutoInc is read from PARAMS, raised past the
 * values the rows hold, handed out by TakeAutoInc and written back.
 */
#include "datapacket.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace beacon::datapacket {

// Returns the counter's value and moves it on by one. The column is 32-bit, so once the counter
// has passed qint32's maximum every call throws and the counter stays where it is: with the
// counter at 2147483647 that value is returned, and the next call fails.
qint64 DataPacket::TakeAutoInc()
{
    if (nextAutoInc > std::numeric_limits<qint32>::max())
        throw PacketError(QStringLiteral("Čítač automatického čísla dosáhl nejvyšší hodnoty %1, kterou sloupec pojme; "
                                         "další řádek nelze očíslovat.").arg(std::numeric_limits<qint32>::max()));
    return nextAutoInc++;
}

// Keeps the message twice: converted to std::string as the runtime_error text, and unchanged as a
// QString in m_message.
PacketError::PacketError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

namespace {

// One spelling of a FieldType in the packet: its fieldtype attribute and, where the type needs
// one, its SUBTYPE (nullptr for none).
struct TypeName
{
    FieldType type;
    const char* fieldType;
    const char* subtype;
};

// How each type is written; reading also takes the subtypes case-insensitively.
constexpr TypeName kTypeNames[] = {
    {FieldType::String, "string", nullptr},      {FieldType::SmallInt, "i2", nullptr},
    {FieldType::Integer, "i4", nullptr},         {FieldType::Word, "ui2", nullptr},
    {FieldType::LargeInt, "i8", nullptr},        {FieldType::AutoInc, "i4", "Autoinc"},
    {FieldType::Boolean, "boolean", nullptr},    {FieldType::Float, "r8", nullptr},
    {FieldType::Currency, "r8", "Money"},        {FieldType::Bcd, "fixed", nullptr},
    {FieldType::Date, "date", nullptr},          {FieldType::Time, "time", nullptr},
    {FieldType::DateTime, "dateTime", nullptr},  {FieldType::Memo, "bin.hex", "Text"},
    {FieldType::FormattedMemo, "bin.hex", "Formatted"}, {FieldType::Blob, "bin.hex", "Binary"},
};

// Returns the kTypeNames entry of the type, or nullptr for a type with no entry, such as
// FieldType::Other; each listed type appears exactly once in the table.
const TypeName* NameOf(FieldType type)
{
    for (const TypeName& name : kTypeNames) {
        if (name.type == type)
            return &name;
    }
    return nullptr;
}

// The reverse of kTypeNames. The fieldtype is matched exactly and the subtype without regard to
// case: "i4" with SUBTYPE "autoinc" gives AutoInc, and "bin.hex" with no known subtype gives Blob.
// An unknown fieldtype, including "R8", gives Other.
FieldType TypeOf(const QString& fieldType, const QString& subtype)
{
    const auto sub = [&](const char* name) { return subtype.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (fieldType == u"string")
        return FieldType::String;
    if (fieldType == u"i2")
        return FieldType::SmallInt;
    if (fieldType == u"i4")
        return sub("Autoinc") ? FieldType::AutoInc : FieldType::Integer;
    if (fieldType == u"ui2")
        return FieldType::Word;
    if (fieldType == u"i8")
        return FieldType::LargeInt;
    if (fieldType == u"boolean")
        return FieldType::Boolean;
    if (fieldType == u"r8")
        return sub("Money") ? FieldType::Currency : FieldType::Float;
    if (fieldType == u"fixed")
        return FieldType::Bcd;
    if (fieldType == u"date")
        return FieldType::Date;
    if (fieldType == u"time")
        return FieldType::Time;
    if (fieldType == u"dateTime")
        return FieldType::DateTime;
    if (fieldType == u"bin.hex") {
        if (sub("Text"))
            return FieldType::Memo;
        if (sub("Formatted"))
            return FieldType::FormattedMemo;
        return FieldType::Blob;
    }
    return FieldType::Other;
}

bool IsIntegerType(FieldType type)
{
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::LargeInt:
    // AutoInc counts as an integer type, so its values are held as qint64 and checked against the
    // 32-bit range.
    case FieldType::AutoInc: return true;
    default: return false;
    }
}

// Other is treated as text, so a column of a type this layer does not know still keeps its values
// as strings.
bool IsTextType(FieldType type)
{
    return type == FieldType::String || type == FieldType::Memo || type == FieldType::FormattedMemo
           || type == FieldType::Other;
}

bool IsFloatType(FieldType type)
{
    return type == FieldType::Float || type == FieldType::Currency || type == FieldType::Bcd;
}

// The values an integer column may hold: "i2" -32768..32767, "ui2" 0..65535, "i4" and
// auto-increment the 32-bit range. LargeInt and any other type get the full qint64 range.
void IntegerRange(FieldType type, qint64& low, qint64& high)
{
    switch (type) {
    case FieldType::SmallInt:
        low = -32768;
        high = 32767;
        break;
    case FieldType::Word:
        low = 0;
        high = 65535;
        break;
    case FieldType::Integer:
    case FieldType::AutoInc:
        low = std::numeric_limits<qint32>::min();
        high = std::numeric_limits<qint32>::max();
        break;
    default:
        low = std::numeric_limits<qint64>::min();
        high = std::numeric_limits<qint64>::max();
        break;
    }
}

// True when the two strings are equal without regard to case and have the same length in UTF-16
// units.
bool AsciiEqualNoCase(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0 && a.size() == b.size();
}

// --- value texts --------------------------------------------------------------------------------

std::optional<qint64> ParseInteger(const QString& text)
{
    // The text is taken as Latin-1 bytes because std::from_chars reads chars. A character outside
    // Latin-1 cannot become a digit, so it makes the parse fail.
    const QByteArray latin = text.toLatin1();
    const char* begin = latin.constData();
    const char* end = begin + latin.size();
    // std::from_chars takes a minus sign but not a plus, so one leading '+' is skipped here: "+12"
    // gives 12, while "+", "" and "++1" give nothing.
    if (begin != end && *begin == '+')
        ++begin;
    qint64 value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // The whole text must be consumed and the value must fit qint64, so " 12", "12a" and
    // "99999999999999999999" all give nullopt.
    if (ec != std::errc() || ptr != end || begin == end)
        return std::nullopt;
    return value;
}

std::optional<double> ParseFloat(const QString& text)
{
    const QByteArray latin = text.toLatin1();
    const char* begin = latin.constData();
    const char* end = begin + latin.size();
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    // general accepts both "1.5" and "1e3". from_chars also reads "inf" and "nan", which isfinite
    // rejects, and an exponent out of range such as "1e999" fails with result_out_of_range.
    if (ec != std::errc() || ptr != end || begin == end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString FloatText(double value)
{
    char buffer[64];
    // to_chars with no format gives the shortest text that reads back to the same double. On an
    // error the text is empty.
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, ec == std::errc() ? ptr - buffer : 0);
}

bool AllDigits(QStringView text)
{
    // Only the ASCII digits count, so digits from other scripts fail the check.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

std::optional<QDate> ParseDate(QStringView text)
{
    // A date is exactly eight digits, yyyyMMdd. QDate then rejects month 13, day 31 of a 30-day
    // month and year 0000, since it has no year 0.
    if (text.size() != 8 || !AllDigits(text))
        return std::nullopt;
    const QDate date(text.left(4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// "hh:mm:ss", optionally followed by three digits of milliseconds.
std::optional<QTime> ParseTime(QStringView text)
{
    // Either "hh:mm:ss" (8 characters) or that form with three digits of milliseconds appended
    // straight after the seconds (11), which is the form TimeText writes.
    if ((text.size() != 8 && text.size() != 11) || text[2] != u':' || text[5] != u':')
        return std::nullopt;
    const QStringView hh = text.left(2), mm = text.mid(3, 2), ss = text.mid(6, 2), ms = text.mid(8);
    // For the 8-character form ms is empty, and all_of over an empty view holds, so it passes the
    // digit check.
    if (!AllDigits(hh) || !AllDigits(mm) || !AllDigits(ss) || !AllDigits(ms))
        return std::nullopt;
    // QTime rejects values such as hour 24 or minute 60.
    const QTime time(hh.toInt(), mm.toInt(), ss.toInt(), ms.isEmpty() ? 0 : ms.toInt());
    if (!time.isValid())
        return std::nullopt;
    return time;
}

std::optional<QDateTime> ParseDateTime(QStringView text)
{
    // The first eight characters must form a date. A shorter text fails here because ParseDate
    // needs exactly eight.
    const std::optional<QDate> date = ParseDate(text.left(8));
    if (!date)
        return std::nullopt;
    // A bare date means midnight. Both forms are read as UTC.
    if (text.size() == 8)
        return QDateTime(*date, QTime(0, 0), Qt::UTC);
    // Otherwise a 'T' must join the date to a time in ParseTime's form, as in "yyyyMMddThh:mm:ss"
    // with or without milliseconds.
    if (text[8] != u'T')
        return std::nullopt;
    const std::optional<QTime> time = ParseTime(text.mid(9));
    if (!time)
        return std::nullopt;
    return QDateTime(*date, *time, Qt::UTC);
}

QString TwoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString DateText(const QDate& date)
{
    // The year is padded to four digits, so year 7 is written as 0007 and reads back through
    // ParseDate's fixed positions.
    return QStringLiteral("%1%2%3").arg(date.year(), 4, 10, QLatin1Char('0')).arg(TwoDigits(date.month()), TwoDigits(date.day()));
}

QString TimeText(const QTime& time)
{
    // Milliseconds are always written, so every time has 11 characters: 9:05:03.250 becomes
    // "09:05:03250".
    return QStringLiteral("%1:%2:%3%4")
        .arg(TwoDigits(time.hour()), TwoDigits(time.minute()), TwoDigits(time.second()))
        .arg(time.msec(), 3, 10, QLatin1Char('0'));
}

// The value of a ROW attribute by its column's type; nullopt when the text does not read as one.
std::optional<Value> ParseValue(const Field& field, const QString& text)
{
    // An integer outside the column's range, such as 40000 in an "i2" column, is rejected, not
    // clipped.
    if (IsIntegerType(field.type)) {
        const std::optional<qint64> value = ParseInteger(text);
        qint64 low = 0, high = 0;
        IntegerRange(field.type, low, high);
        if (!value || *value < low || *value > high)
            return std::nullopt;
        return Value(*value);
    }
    if (IsFloatType(field.type)) {
        const std::optional<double> value = ParseFloat(text);
        if (!value)
            return std::nullopt;
        return Value(*value);
    }
    switch (field.type) {
    // Accepts "TRUE" or "FALSE" in any case, or "1" or "0"; any other text fails.
    case FieldType::Boolean:
        if (AsciiEqualNoCase(text, QStringLiteral("TRUE")) || text == u"1")
            return Value(true);
        if (AsciiEqualNoCase(text, QStringLiteral("FALSE")) || text == u"0")
            return Value(false);
        return std::nullopt;
    case FieldType::Date:
        if (const auto date = ParseDate(text))
            return Value(*date);
        return std::nullopt;
    case FieldType::Time:
        if (const auto time = ParseTime(text))
            return Value(*time);
        return std::nullopt;
    case FieldType::DateTime:
        if (const auto dateTime = ParseDateTime(text))
            return Value(*dateTime);
        return std::nullopt;
    // Only Blob is decoded from Base64, and any decoding error rejects the value. Memo and
    // FormattedMemo are also written as "bin.hex", but the default case keeps their text as it is.
    case FieldType::Blob: {
        const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return Value(*decoded);
    }
    // Text types and Other take the attribute text unchanged, after the XML reader has resolved
    // its references.
    default:
        return Value(text);
    }
}

// --- writing ------------------------------------------------------------------------------------

// The first character XML 1.0 cannot carry (as a code point), or -1.
char32_t BadXmlChar(const QString& text)
{
    // Walks UTF-16 units. A high surrogate followed by a low one is a valid pair, and both are
    // skipped. A lone surrogate, U+FFFE, U+FFFF and any control character other than tab, line
    // feed and carriage return is returned as found.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
                ++i;
                continue;
            }
            return c;
        }
        if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF)
            return c;
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            return c;
    }
    // char32_t(-1) is not a code point, so no character found can be mistaken for this "none"
    // marker.
    return char32_t(-1);
}

// Escapes text for a double-quoted attribute value. An XML reader turns literal tabs and line
// breaks in attribute values into spaces, but character references survive, so a memo's line
// breaks come back unchanged.
void AppendEscaped(QString& out, const QString& text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        case u'\t': out += QLatin1String("&#9;"); break;
        case u'\n': out += QLatin1String("&#10;"); break;
        case u'\r': out += QLatin1String("&#13;"); break;
        default: out += c;
        }
    }
}

// ASCII letters, '_', ':' and everything from U+00C0 up may start a name; digits, '-', '.' and
// U+00B7 may only follow. "Ab_1" passes, while "1a" and "a b" do not.
bool IsXmlNameChar(QChar c, bool first)
{
    const char16_t u = c.unicode();
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == ':' || u >= 0xC0)
        return true;
    return !first && ((u >= '0' && u <= '9') || u == '-' || u == '.' || u == 0xB7);
}

// An empty name is never an XML name.
bool IsXmlName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!IsXmlNameChar(name[i], i == 0))
            return false;
    }
    return true;
}

// Builds the code point's name for messages: 0x1 gives "U+0001".
QString CodePoint(char32_t c)
{
    return QStringLiteral("U+") + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
}

// Collects the document text in out. WriteBytes appends the tags itself and adds every attribute
// through Attribute.
class Writer
{
public:
    QString out;

    // Checks only the value. A character found by BadXmlChar throws a PacketError naming where
    // (the column definition, PARAMS or the row's cell) and its code point. The name is appended
    // as given.
    void Attribute(const QString& name, const QString& value, const QString& where)
    {
        if (const char32_t bad = BadXmlChar(value); bad != char32_t(-1))
            throw PacketError(QStringLiteral("%1 obsahuje znak %2, který soubor XML nemůže uložit.").arg(where, CodePoint(bad)));
        out += u' ';
        out += name;
        out += QLatin1String("=\"");
        AppendEscaped(out, value);
        out += u'"';
    }
};

// Gives the text ParseValue reads back for each alternative: bool as "TRUE" or "FALSE", bytes as
// Base64, a date-time as date, 'T' and time. Any other alternative gives an empty string.
QString ValueText(const Value& value)
{
    return std::visit(
        [&](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, qint64>)
                return QString::number(v);
            else if constexpr (std::is_same_v<T, bool>)
                return v ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            else if constexpr (std::is_same_v<T, double>)
                return FloatText(v);
            else if constexpr (std::is_same_v<T, QDate>)
                return DateText(v);
            else if constexpr (std::is_same_v<T, QTime>)
                return TimeText(v);
            else if constexpr (std::is_same_v<T, QDateTime>)
                return DateText(v.date()) + u'T' + TimeText(v.time());
            else if constexpr (std::is_same_v<T, QString>)
                return v;
            else if constexpr (std::is_same_v<T, QByteArray>)
                return QString::fromLatin1(v.toBase64());
            else
                return QString();
        },
        value);
}

// Dates between the years 1 and 9999 and valid times: what the packet texts can hold.
bool ValidMoment(const Value& value)
{
    // DateText pads the year to four digits and ParseDate reads exactly eight characters. Year
    // 10000 would give nine characters and a negative year a '-', so neither would read back.
    const auto validDate = [](const QDate& date) { return date.isValid() && date.year() >= 1 && date.year() <= 9999; };
    if (const QDate* date = std::get_if<QDate>(&value))
        return validDate(*date);
    if (const QTime* time = std::get_if<QTime>(&value))
        return time->isValid();
    if (const QDateTime* dateTime = std::get_if<QDateTime>(&value))
        return validDate(dateTime->date()) && dateTime->time().isValid();
    // Values that are not dates or times always pass.
    return true;
}

// --- reading ------------------------------------------------------------------------------------

class Reader
{
public:
    // Bytes the XML reader can decode itself are given to it as they are. Other bytes are decoded
    // as windows-1250 and handed over as UTF-8.
    Reader(const QByteArray& bytes, const QString& fileName)
        : m_fileName(fileName)
    {
        if (NeedsCp1250(bytes)) {
            QStringDecoder cp1250("windows-1250");
            m_xml.addData(QString(cp1250.decode(bytes)).toUtf8());
        } else {
            m_xml.addData(bytes);
        }
    }

    DataPacket Read()
    {
        DataPacket packet;
        // The first element must be DATAPACKET.
        if (!NextStart() || m_xml.name() != u"DATAPACKET")
            Fail(QStringLiteral("chybí prvek DATAPACKET"));
        bool metadata = false;
        bool rowdata = false;
        // METADATA must come once and before ROWDATA. ROWDATA is optional and may come at most
        // once. Anything else, including a second METADATA or ROWDATA, fails.
        while (NextStart()) {
            if (m_xml.name() == u"METADATA" && !metadata && !rowdata) {
                metadata = true;
                ReadMetadata(packet);
            } else if (m_xml.name() == u"ROWDATA" && metadata && !rowdata) {
                rowdata = true;
                ReadRows(packet);
            } else {
                Unexpected();
            }
        }
        // A packet without METADATA, which means without columns, is refused. A packet without
        // ROWDATA simply has no rows.
        if (!metadata)
            Fail(QStringLiteral("chybí prvek METADATA"));
        // Nothing may follow the document element but comments and blanks.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement())
                Unexpected();
            CheckToken();
        }
        CheckToken();

        // The counter never hands out a value the table already holds.
        for (std::size_t column = 0; column < packet.fields.size(); ++column) {
            if (packet.fields[column].type != FieldType::AutoInc)
                continue;
            for (const Row& row : packet.rows) {
                if (const qint64* value = std::get_if<qint64>(&row[column]); value && *value >= packet.nextAutoInc)
                    packet.nextAutoInc = *value + 1;
            }
        }
        return packet;
    }

private:
    // Returns false for bytes starting with a byte order mark, or with an XML declaration that
    // mentions "encoding" before its "?>", because the XML reader decodes those itself. Otherwise
    // the bytes are tried as UTF-8, and only a decoding error selects windows-1250; plain ASCII
    // therefore stays UTF-8.
    static bool NeedsCp1250(const QByteArray& bytes)
    {
        if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
            return false;
        if (bytes.startsWith("<?xml")) {
            const qsizetype end = bytes.indexOf("?>");
            if (end > 0 && bytes.left(end).contains("encoding"))
                return false;
        }
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(bytes);
        Q_UNUSED(text);
        return utf8.hasError();
    }

    // Every reading error goes through here, with the file name and the reader's current line.
    [[noreturn]] void Fail(const QString& what) const
    {
        throw PacketError(QStringLiteral("Soubor %1 není platná tabulka XML: %2 (řádek %3).")
                              .arg(m_fileName, what)
                              .arg(m_xml.lineNumber()));
    }

    [[noreturn]] void Unexpected() const { Fail(QStringLiteral("neočekávaný prvek %1").arg(m_xml.name().toString())); }

    // A document type definition is refused outright, so no declared entities or defaults can
    // shape the values read.
    void CheckToken() const
    {
        if (m_xml.tokenType() == QXmlStreamReader::DTD)
            Fail(QStringLiteral("soubor obsahuje definici typu dokumentu (DTD)"));
        if (m_xml.hasError())
            Fail(m_xml.errorString());
    }

    // Moves to the next child element of the current one; false at the end of the current one.
    bool NextStart()
    {
        // Skips comments, processing instructions and whitespace between elements. Any other text
        // fails, because all data travels in attributes. Returning false consumes the current
        // element's end tag, so the caller's loop stops at the end of its own element.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            CheckToken();
            if (m_xml.isStartElement())
                return true;
            if (m_xml.isEndElement())
                return false;
            if (m_xml.isCharacters() && !m_xml.isWhitespace())
                Fail(QStringLiteral("text mimo hodnoty řádků"));
        }
        // At the end of the document, any error the reader still holds is reported.
        CheckToken();
        return false;
    }

    // An element that must be empty.
    void ExpectEnd()
    {
        // Used for elements that carry only attributes (PARAMS, ROW). A child element fails; on
        // success the element's end tag has been consumed.
        if (NextStart())
            Unexpected();
    }

    // FIELDS is required and PARAMS optional, each at most once and in either order. FIELDS may
    // hold only FIELD elements, and their order gives the positions of the values in every Row.
    void ReadMetadata(DataPacket& packet)
    {
        bool fields = false;
        bool params = false;
        while (NextStart()) {
            if (m_xml.name() == u"FIELDS" && !fields) {
                fields = true;
                while (NextStart()) {
                    if (m_xml.name() != u"FIELD")
                        Unexpected();
                    packet.fields.push_back(ReadField(packet));
                }
            } else if (m_xml.name() == u"PARAMS" && !params) {
                params = true;
                ReadParams(packet);
            } else {
                Unexpected();
            }
        }
        if (!fields)
            Fail(QStringLiteral("chybí prvek FIELDS"));
    }

    // Takes the packet read so far so that a name already used can be rejected. FieldIndex
    // compares without case, so "id" after "ID" fails.
    Field ReadField(const DataPacket& packet)
    {
        Field field;
        QString fieldType;
        for (const QXmlStreamAttribute& attribute : m_xml.attributes()) {
            const QString name = attribute.qualifiedName().toString();
            const QString value = attribute.value().toString();
            if (name == u"attrname") {
                field.name = value;
            } else if (name == u"fieldtype") {
                fieldType = value;
            } else if (name == u"SUBTYPE") {
                field.subtype = value;
            } else if (name == u"WIDTH" || name == u"DECIMALS") {
                const std::optional<qint64> number = ParseInteger(value);
                if (!number || *number < 0 || *number > 100000)
                    Fail(QStringLiteral("neplatná hodnota %1=\"%2\"").arg(name, value));
                (name == u"WIDTH" ? field.width : field.decimals) = int(*number);
            } else if (name == u"required") {
                // Only "true", in any case, marks the column required; "1" or any other text
                // leaves it optional.
                field.required = AsciiEqualNoCase(value, QStringLiteral("true"));
            } else {
                // Unrecognised attributes are kept in order, and WriteBytes writes them back
                // unchanged.
                field.otherAttributes.emplace_back(name, value);
            }
        }
        if (field.name.isEmpty())
            Fail(QStringLiteral("sloupec bez jména"));
        if (fieldType.isEmpty())
            Fail(QStringLiteral("sloupec %1 nemá typ").arg(field.name));
        if (packet.FieldIndex(field.name) >= 0)
            Fail(QStringLiteral("sloupec %1 je uveden dvakrát").arg(field.name));
        // packetType keeps the fieldtype as written; WriteBytes uses it only for Other columns.
        field.type = TypeOf(fieldType, field.subtype);
        field.packetType = fieldType;
        // A FIELD with child elements, which would be a nested table, is refused instead of being
        // read as a flat column.
        if (NextStart())
            Fail(QStringLiteral("sloupec %1 je vnořená tabulka, tu tabulky XML neumějí").arg(field.name));
        return field;
    }

    // AUTOINCVALUE must be an integer of at least 1. Other attributes are kept for writing back,
    // and PARAMS itself must be empty.
    void ReadParams(DataPacket& packet)
    {
        for (const QXmlStreamAttribute& attribute : m_xml.attributes()) {
            const QString name = attribute.qualifiedName().toString();
            if (name == u"AUTOINCVALUE") {
                const std::optional<qint64> value = ParseInteger(attribute.value().toString());
                if (!value || *value < 1)
                    Fail(QStringLiteral("neplatná hodnota AUTOINCVALUE"));
                packet.nextAutoInc = *value;
            } else {
                packet.otherParams.emplace_back(name, attribute.value().toString());
            }
        }
        ExpectEnd();
    }

    // ROWDATA holds only ROW elements, each of them empty. A row starts as packet.NewRow(), and
    // each attribute overwrites the column it names, matched without case; a column with no
    // attribute keeps NewRow's value.
    void ReadRows(DataPacket& packet)
    {
        while (NextStart()) {
            if (m_xml.name() != u"ROW")
                Unexpected();
            Row row = packet.NewRow();
            for (const QXmlStreamAttribute& attribute : m_xml.attributes()) {
                const QString name = attribute.qualifiedName().toString();
                const QString text = attribute.value().toString();
                if (name == u"RowState") {
                    // 4 marks a row added since the last merge: still a plain row. Anything else
                    // records an edit or a deletion of another row, which this layer does not replay.
                    if (text != u"0" && text != u"4")
                        Fail(QStringLiteral("soubor obsahuje neuložený záznam změn (RowState=%1)").arg(text));
                    continue;
                }
                const int column = packet.FieldIndex(name);
                // An attribute that names no column fails instead of being dropped, so no value in
                // the file is lost without notice.
                if (column < 0)
                    Fail(QStringLiteral("hodnota %1 nepatří žádnému sloupci").arg(name));
                const Field& field = packet.fields[std::size_t(column)];
                std::optional<Value> value = ParseValue(field, text);
                // A value that does not read as the column's type, such as "abc" in an "i4"
                // column, fails with the type's packet name in the message.
                if (!value)
                    Fail(QStringLiteral("hodnota \"%1\" sloupce %2 není typu %3").arg(text, field.name, FieldTypeName(field.type)));
                row[std::size_t(column)] = std::move(*value);
            }
            packet.rows.push_back(std::move(row));
            ExpectEnd();
        }
    }

    QString m_fileName;
    QXmlStreamReader m_xml;
};

} // namespace

// Gives the packet's spelling of a type for messages, such as "r8 (Money)" for Currency and "i4"
// for Integer. A type with no entry, such as Other, gives "neznámý".
QString FieldTypeName(FieldType type)
{
    if (const TypeName* name = NameOf(type))
        return name->subtype ? QStringLiteral("%1 (%2)").arg(QLatin1String(name->fieldType), QLatin1String(name->subtype))
                             : QString::fromLatin1(name->fieldType);
    return QStringLiteral("neznámý");
}

// Searches the columns in order by name, without regard to case; -1 when no column matches.
int DataPacket::FieldIndex(const QString& name) const
{
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (AsciiEqualNoCase(fields[i].name, name))
            return int(i);
    }
    return -1;
}

// Whether a value holds the alternative the column's type stores. A null value fits every column;
// Memo and Other take QString, Blob takes QByteArray, and any type not listed gives false.
bool DataPacket::Fits(const Field& field, const Value& value)
{
    if (IsNull(value))
        return true;
    if (IsIntegerType(field.type))
        return std::holds_alternative<qint64>(value);
    if (IsFloatType(field.type))
        return std::holds_alternative<double>(value);
    if (IsTextType(field.type))
        return std::holds_alternative<QString>(value);
    switch (field.type) {
    case FieldType::Boolean: return std::holds_alternative<bool>(value);
    case FieldType::Date: return std::holds_alternative<QDate>(value);
    case FieldType::Time: return std::holds_alternative<QTime>(value);
    case FieldType::DateTime: return std::holds_alternative<QDateTime>(value);
    case FieldType::Blob: return std::holds_alternative<QByteArray>(value);
    default: return false;
    }
}

DataPacket DataPacket::Read(const QByteArray& bytes, const QString& fileName)
{
    return Reader(bytes, fileName).Read();
}

// Reads the whole file into memory before parsing. A failure to open or read it throws with the
// system's error text.
DataPacket DataPacket::Load(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw PacketError(QStringLiteral("Soubor %1 nelze otevřít: %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw PacketError(QStringLiteral("Soubor %1 nelze přečíst: %2").arg(fileName, file.errorString()));
    return Read(bytes, fileName);
}

// Builds the whole document as a QString and returns it as UTF-8. That matches the declaration, so
// reading it back never takes the windows-1250 path.
QByteArray DataPacket::WriteBytes() const
{
    Writer w;
    w.out += QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<DATAPACKET Version=\"2.0\">\n<METADATA>\n<FIELDS>\n");
    for (const Field& field : fields) {
        const QString where = QStringLiteral("Definice sloupce %1").arg(field.name);
        if (field.name.isEmpty())
            throw PacketError(QStringLiteral("Sloupec tabulky XML nemá jméno."));
        w.out += QLatin1String("<FIELD");
        w.Attribute(QStringLiteral("attrname"), field.name, where);
        QString fieldType = field.packetType;
        QString subtype = field.subtype;
        // A known type is written with its name from kTypeNames, replacing what was read. Only
        // Other keeps the fieldtype and subtype it was read with, so a column read as "R8" is
        // written back as "R8".
        if (field.type != FieldType::Other) {
            const TypeName* name = NameOf(field.type);
            fieldType = QString::fromLatin1(name->fieldType);
            subtype = name->subtype ? QString::fromLatin1(name->subtype) : QString();
        }
        w.Attribute(QStringLiteral("fieldtype"), fieldType, where);
        if (!subtype.isEmpty())
            w.Attribute(QStringLiteral("SUBTYPE"), subtype, where);
        if (field.width > 0)
            w.Attribute(QStringLiteral("WIDTH"), QString::number(field.width), where);
        if (field.decimals > 0)
            w.Attribute(QStringLiteral("DECIMALS"), QString::number(field.decimals), where);
        if (field.required)
            w.Attribute(QStringLiteral("required"), QStringLiteral("true"), where);
        for (const auto& [name, value] : field.otherAttributes)
            w.Attribute(name, value, where);
        w.out += QLatin1String("/>\n");
    }
    w.out += QLatin1String("</FIELDS>\n<PARAMS");
    // The counter is written as at least 1, the smallest value ReadParams accepts, so a packet
    // whose nextAutoInc is 0 still reads back.
    w.Attribute(QStringLiteral("AUTOINCVALUE"), QString::number(std::max<qint64>(nextAutoInc, 1)), QStringLiteral("PARAMS"));
    for (const auto& [name, value] : otherParams)
        w.Attribute(name, value, QStringLiteral("PARAMS"));
    w.out += QLatin1String("/>\n</METADATA>\n<ROWDATA>\n");
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        // A row without exactly one value per column is a programming error, so it throws
        // std::logic_error, not PacketError.
        if (row.size() != fields.size())
            throw std::logic_error("DataPacket::WriteBytes: a row does not have one value per field");
        w.out += QLatin1String("<ROW");
        for (std::size_t c = 0; c < fields.size(); ++c) {
            const Field& field = fields[c];
            const Value& value = row[c];
            // A null value gets no attribute, and on reading its column keeps NewRow's value.
            if (IsNull(value))
                continue;
            const QString where = QStringLiteral("Hodnota sloupce %1 v řádku %2").arg(field.name).arg(r + 1);
            // The checks run before anything of this cell is appended. The name check is needed
            // because the column name becomes the attribute name here.
            if (!Fits(field, value))
                throw PacketError(QStringLiteral("%1 není typu %2.").arg(where, FieldTypeName(field.type)));
            if (!IsXmlName(field.name))
                throw PacketError(QStringLiteral("Jméno sloupce %1 nemůže v souboru XML nést hodnotu.").arg(field.name));
            const QString text = ValueText(value);
            // Width counts UTF-16 units and applies only to String columns: with WIDTH 10, an
            // 11-character value throws.
            if (field.type == FieldType::String && field.width > 0 && text.size() > field.width)
                throw PacketError(QStringLiteral("%1 je delší než %2 znaků.").arg(where).arg(field.width));
            if (!ValidMoment(value))
                throw PacketError(QStringLiteral("%1 není platné datum nebo čas.").arg(where));
            w.Attribute(field.name, text, where);
        }
        w.out += QLatin1String("/>\n");
    }
    w.out += QLatin1String("</ROWDATA>\n</DATAPACKET>\n");
    return w.out.toUtf8();
}

void DataPacket::Save(const QString& fileName) const
{
    const QByteArray bytes = WriteBytes();
    // QSaveFile writes to a temporary file and replaces fileName only on commit, so a failed write
    // leaves any existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw PacketError(QStringLiteral("Soubor %1 nelze uložit: %2").arg(fileName, file.errorString()));
}

} // namespace beacon::datapacket
