/*
 * Moves values between Qt types and the engine's flat message buffers, laid out by Column offsets.
 * A Statement prepares SQL, turning named parameters positional first, and describes its input and
 * output messages. Parameters arrive as Values that fillInput converts at execute or open, or are
 * written straight into m_inBuffer by the typed setters when the column allows. A Cursor's next
 * fetches each row into the Statement's m_outBuffer. Row reads that buffer through the column
 * metadata and converts to numbers, text, dates or blob contents. A Row only points into its
 * Statement's members.
 */
#include "fbclient.h"
#include "positionalsql.h"
#include "fbstatus_p.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

using namespace Firebird;

namespace beacon::fb {

// ---------------------------------------------------------------------------------------------
// Values

namespace {

// An open blob: Close ends it on the server; one that a failure leaves open is released.
struct OpenBlob
{
    IBlob* handle;
    ~OpenBlob()
    {
        if (handle)
            handle->release();
    }
    void Close()
    {
        EndHandle(handle, [](IBlob* blob, CheckStatusWrapper* status) { blob->close(status); });
    }
};

// memcpy reads a T at any byte offset of a message buffer, with no alignment or aliasing
// requirement on the offset.
template <typename T>
T load(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void store(unsigned char* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Plain repeated multiplication; n of zero or less gives 1.
qint64 pow10(int n)
{
    qint64 r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

// Columns without a name are labelled by their one-based position, so index 2 reads "#3".
QString fieldLabel(const Column& c, int index)
{
    return c.name.isEmpty() ? QStringLiteral("#%1").arg(index + 1) : c.name;
}

Error conversionError(const Column& c, int index, const QString& what)
{
    return Error(QStringLiteral("Pole \"%1\": hodnotu %2 nelze převést").arg(fieldLabel(c, index), what));
}

// C-notation number parsing, independent of the process locale.
std::optional<double> parseDouble(const QString& text)
{
    // Latin-1 conversion turns any non-Latin-1 character into '?', which then fails the parse;
    // from_chars reads C notation whatever the process locale.
    const QByteArray b = text.trimmed().toLatin1();
    if (b.isEmpty())
        return std::nullopt;
    double v = 0;
    auto [ptr, ec] = std::from_chars(b.constData(), b.constData() + b.size(), v);
    // The whole trimmed text must be consumed: "1.5x" or "1,5" is rejected rather than read as 1.5
    // or 1.
    if (ec != std::errc() || ptr != b.constData() + b.size())
        return std::nullopt;
    return v;
}

// Exact scaled integer from decimal text ("123.45" at scale -2 = 12345).
std::optional<qint64> parseScaled(const QString& text, int scale)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Only one leading sign is stripped; a second sign fails the digit check below.
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    const qsizetype dot = t.indexOf(u'.');
    QString whole = dot < 0 ? t : t.left(dot);
    QString frac = dot < 0 ? QString() : t.mid(dot + 1);
    // Callers pass a scale of zero or less, so digits is the number of decimal places the result
    // carries.
    const int digits = -scale;
    if (whole.isEmpty() && frac.isEmpty())
        return std::nullopt;
    // isDigit also accepts non-ASCII digits, which toLongLong would not read, so those are refused
    // here.
    for (QChar c : whole + frac)
        if (!c.isDigit() || c.unicode() > 0x7f)
            return std::nullopt;
    // Digits beyond the scale must be zeros; anything else would be silently cut.
    if (frac.size() > digits) {
        for (qsizetype i = digits; i < frac.size(); ++i)
            if (frac[i] != u'0')
                return std::nullopt;
        frac.truncate(digits);
    }
    // Example at scale -2: "-12.5" pads frac to "50", reads 1250 and returns -1250; "12.340" gives
    // 1234, while "12.345" was refused above.
    frac = frac.leftJustified(digits, u'0');
    bool ok = false;
    const qint64 v = (whole + frac).isEmpty() ? 0 : (whole + frac).toLongLong(&ok);
    // toLongLong fails on digits beyond the range of qint64, so an overflowing value is refused
    // rather than wrapped.
    if (!ok && !(whole + frac).isEmpty())
        return std::nullopt;
    return negative ? -v : v;
}

QString scaledText(qint64 v, int scale)
{
    if (scale >= 0)
        return QString::number(v * pow10(scale));
    const qint64 p = pow10(-scale);
    const bool negative = v < 0;
    // The magnitude is computed as -(v + 1) + 1 in unsigned arithmetic, so the most negative
    // qint64 is never negated as a signed value.
    const quint64 a = negative ? quint64(-(v + 1)) + 1 : quint64(v);
    QString frac = QString::number(a % quint64(p)).rightJustified(-scale, u'0');
    // The sign is added separately, so -5 at scale -2 prints "-0.05" although its whole part is 0;
    // 12345 at scale -2 prints "123.45".
    return (negative ? QStringLiteral("-") : QString()) + QString::number(a / quint64(p)) + u'.' + frac;
}

QString doubleText(double v)
{
    // Seventeen significant digits let the text read back as the same double; the exponent loses
    // its plus sign, so 1e+20 reads "1e20".
    return QString::number(v, 'g', 17).replace(QStringLiteral("e+"), QStringLiteral("e"));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Row

int Row::indexOf(const QString& name) const
{
    // Matches the alias case-insensitively and returns the first match, or -1 when no column has
    // that alias.
    for (int i = 0; i < count(); ++i)
        if (column(i).alias.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool Row::isNull(int index) const
{
    // The null indicator is a short at nullOffset; any nonzero value means NULL, and the
    // constructor sets -1 until a row arrives.
    return load<short>(m_buffer + column(index).nullOffset) != 0;
}

qint64 Row::asInt64(int index) const
{
    const Column& c = column(index);
    const unsigned char* p = data(index);
    // Negative scales round half away from zero: 12345 at scale -2 gives 123, 12350 gives 124.
    auto scaled = [&](qint64 v) -> qint64 {
        if (c.scale >= 0)
            return v * pow10(c.scale);
        return std::llround(double(v) / double(pow10(-c.scale)));
    };
    switch (c.type) {
    case SqlShort: return scaled(load<int16_t>(p));
    case SqlLong: return scaled(load<int32_t>(p));
    case SqlInt64: return scaled(load<int64_t>(p));
    case SqlFloat: return std::llround(load<float>(p));
    case SqlDouble:
    case SqlDFloat: return std::llround(load<double>(p));
    case SqlBoolean: return *p ? 1 : 0;
    case SqlText:
    case SqlVarying: {
        // Text must be a whole integer after trimming; "12.5" throws a conversion error rather
        // than being rounded.
        const QString t = asText(index).trimmed();
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (!ok)
            throw conversionError(c, index, QStringLiteral("\"%1\"").arg(t));
        return v;
    }
    default: throw conversionError(c, index, QStringLiteral("typu %1").arg(c.type));
    }
}

double Row::asDouble(int index) const
{
    const Column& c = column(index);
    const unsigned char* p = data(index);
    auto scaled = [&](qint64 v) -> double {
        return c.scale >= 0 ? double(v * pow10(c.scale)) : double(v) / double(pow10(-c.scale));
    };
    switch (c.type) {
    case SqlShort: return scaled(load<int16_t>(p));
    case SqlLong: return scaled(load<int32_t>(p));
    case SqlInt64: return scaled(load<int64_t>(p));
    case SqlFloat: {
        // The double the float's shortest decimal text stands for: a FLOAT column holding 0.1
        // reads as 0.1, not as the 0.100000001490116 of its binary value widened to a double.
        char text[32];
        const auto written = std::to_chars(text, text + sizeof text, load<float>(p));
        double value = 0;
        std::from_chars(text, written.ptr, value);
        return value;
    }
    case SqlDouble:
    case SqlDFloat: return load<double>(p);
    case SqlBoolean: return *p ? 1 : 0;
    case SqlText:
    case SqlVarying: {
        const auto v = parseDouble(asText(index));
        if (!v)
            throw conversionError(c, index, QStringLiteral("\"%1\"").arg(asText(index)));
        return *v;
    }
    default: throw conversionError(c, index, QStringLiteral("typu %1").arg(c.type));
    }
}

bool Row::asBool(int index) const
{
    const Column& c = column(index);
    if (c.type == SqlBoolean)
        return *data(index) != 0;
    // Other types go through asInt64, so a double of 0.4 rounds to 0 and reads false, and text
    // that is no integer throws.
    return asInt64(index) != 0;
}

QByteArrayView Row::textView(int index) const
{
    const Column& c = column(index);
    const unsigned char* p = data(index);
    // A VARYING value starts with a two-byte length; a TEXT value spans the declared length,
    // trailing pad spaces included.
    if (c.type == SqlVarying)
        return QByteArrayView(p + 2, load<unsigned short>(p));
    return QByteArrayView(p, qsizetype(c.length));
}

QByteArray Row::textBytes(int index) const
{
    const Column& c = column(index);
    const unsigned char* p = data(index);
    if (c.type == SqlVarying) {
        const unsigned short len = load<unsigned short>(p);
        return QByteArray(reinterpret_cast<const char*>(p + 2), len);
    }
    return QByteArray(reinterpret_cast<const char*>(p), int(c.length));
}

void Row::readBlobSegments(int index, const std::function<void(const char*, unsigned)>& sink) const
{
    // The column holds the blob id; the blob is opened in the transaction of the last execute or
    // open, as recorded in m_tra.
    ISC_QUAD id = load<ISC_QUAD>(data(index));
    Status st;
    IBlob* blob = m_attachment->handle()->openBlob(st.w(), m_tra, &id, 0, nullptr);
    st.check();
    OpenBlob open{blob};
    char chunk[65535];
    for (;;) {
        unsigned got = 0;
        const int rc = blob->getSegment(st.w(), sizeof chunk, chunk, &got);
        // RESULT_SEGMENT means the segment did not fit the chunk and its rest comes with the next
        // call; both results pass the bytes read to sink.
        if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT) {
            sink(chunk, got);
            continue;
        }
        if (rc == IStatus::RESULT_NO_DATA)
            break;
        // A status error throws its own message here; the fallback Error covers a failure result
        // that left no error in the status.
        st.check();
        throw Error(QStringLiteral("Blob read failed"));
    }
    // Reached only after RESULT_NO_DATA; an exception from sink or from the read leaves the blob
    // to OpenBlob's destructor.
    open.Close();
}

QByteArray Row::readBlob(int index) const
{
    QByteArray out;
    readBlobSegments(index, [&out](const char* bytes, unsigned size) { out.append(bytes, qsizetype(size)); });
    return out;
}

void Row::writeBytesTo(int index, QIODevice& out) const
{
    const auto write = [&out](const char* bytes, qint64 size) {
        if (out.write(bytes, size) != size)
            throw Error(QStringLiteral("Zápis obsahu selhal: %1").arg(out.errorString()));
    };
    // NULL writes nothing to the device; blobs are streamed segment by segment without being
    // assembled in memory.
    if (isNull(index))
        return;
    if (column(index).type == SqlBlob) {
        readBlobSegments(index, [&write](const char* bytes, unsigned size) { write(bytes, qint64(size)); });
        return;
    }
    const QByteArray bytes = asBytes(index);
    write(bytes.constData(), bytes.size());
}

QByteArray Row::asBytes(int index) const
{
    const Column& c = column(index);
    // Text columns return their raw bytes in the connection character set, undecoded; other
    // non-blob types return asText as UTF-8.
    if (c.type == SqlBlob)
        return readBlob(index);
    if (c.type == SqlText || c.type == SqlVarying)
        return textBytes(index);
    return asText(index).toUtf8();
}

QString Row::asText(int index) const
{
    const Column& c = column(index);
    const unsigned char* p = data(index);
    switch (c.type) {
    case SqlText:
    // TEXT values keep their trailing pad spaces; the attachment's codec decodes both text and
    // blob bytes.
    case SqlVarying: return m_attachment->codec().decode(textView(index));
    case SqlBlob: return m_attachment->codec().decode(readBlob(index));
    case SqlShort: return scaledText(load<int16_t>(p), c.scale);
    case SqlLong: return scaledText(load<int32_t>(p), c.scale);
    case SqlInt64: return scaledText(load<int64_t>(p), c.scale);
    // Seven significant digits print a FLOAT holding 0.1 as "0.1" rather than its widened binary
    // value.
    case SqlFloat: return QString::number(double(load<float>(p)), 'g', 7);
    case SqlDouble:
    case SqlDFloat: return doubleText(load<double>(p));
    case SqlBoolean: return *p ? QStringLiteral("true") : QStringLiteral("false");
    case SqlDate: return qdateFromIsc(load<int32_t>(p)).toString(QStringLiteral("yyyy-MM-dd"));
    case SqlTime: return qtimeFromIsc(load<uint32_t>(p)).toString(QStringLiteral("HH:mm:ss.zzz"));
    case SqlTimestamp:
        // The timestamp is rounded to the millisecond before formatting, so 23:59:59.9996 prints
        // as 00:00:00.000 of the next day.
        return qdatetimeFromIsc({load<int32_t>(p), load<uint32_t>(p + 4)})
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    default: throw conversionError(c, index, QStringLiteral("typu %1").arg(c.type));
    }
}

double Row::asDateTimeNum(int index) const
{
    const Column& c = column(index);
    const unsigned char* p = data(index);
    // A DATE reads as a whole number of days and a TIME as a fraction on day 0, the engine date
    // kMjdOfDateTimeZero.
    switch (c.type) {
    case SqlTimestamp: return dateTimeNumFromIsc(load<int32_t>(p), load<uint32_t>(p + 4));
    case SqlDate: return dateTimeNumFromIsc(load<int32_t>(p), 0);
    case SqlTime: return dateTimeNumFromIsc(kMjdOfDateTimeZero, load<uint32_t>(p));
    default: throw conversionError(c, index, QStringLiteral("typu %1 na datum").arg(c.type));
    }
}

QDateTime Row::asDateTime(int index) const
{
    const Column& c = column(index);
    const unsigned char* p = data(index);
    // A DATE becomes midnight of its day; a TIME has no date and throws.
    switch (c.type) {
    case SqlTimestamp: return qdatetimeFromIsc({load<int32_t>(p), load<uint32_t>(p + 4)});
    case SqlDate: return qdatetimeFromIsc({load<int32_t>(p), 0});
    default: throw conversionError(c, index, QStringLiteral("typu %1 na datum").arg(c.type));
    }
}

// ---------------------------------------------------------------------------------------------
// Statement

namespace {

std::vector<Column> describe(IMessageMetadata* meta, const Codec& codec, Status& st)
{
    std::vector<Column> cols;
    // Absent metadata describes no columns, so a statement without input or output gets an empty
    // list.
    if (!meta)
        return cols;
    const unsigned n = meta->getCount(st.w());
    st.check();
    cols.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        Column c;
        c.name = codec.decode(meta->getField(st.w(), i));
        c.alias = codec.decode(meta->getAlias(st.w(), i));
        c.relation = codec.decode(meta->getRelation(st.w(), i));
        // Clearing the low bit removes the engine's nullable flag from the type, so nullable and
        // non-nullable columns compare equal to the Sql type constants.
        c.type = meta->getType(st.w(), i) & ~1u;
        c.subType = meta->getSubType(st.w(), i);
        c.length = meta->getLength(st.w(), i);
        c.scale = meta->getScale(st.w(), i);
        // Only the low byte is kept as the character set; the high byte is dropped.
        c.charset = meta->getCharSet(st.w(), i) & 0xff;
        c.nullable = meta->isNullable(st.w(), i);
        c.offset = meta->getOffset(st.w(), i);
        c.nullOffset = meta->getNullOffset(st.w(), i);
        st.check();
        // Expressions without an alias fall back to the field name, so Row::indexOf can still find
        // them.
        if (c.alias.isEmpty())
            c.alias = c.name;
        cols.push_back(std::move(c));
    }
    return cols;
}

} // namespace

Statement::Statement(Attachment& attachment, Transaction& transaction, const QString& sql, bool namedParams)
    : m_attachment(&attachment), m_sql(sql)
{
    if (!attachment.isAttached())
        throw Error(QStringLiteral("Not attached"));
    if (!transaction.isActive())
        throw Error(QStringLiteral("No active transaction"));
    beacon::sql::PositionalSql positional;
    // Named parameters become '?' first, and positional.names keeps one name per marker for the
    // renaming below.
    if (namedParams)
        positional = beacon::sql::ToPositional(sql);
    else
        positional.sql = sql;
    // The SQL is encoded in the connection character set, so a character the set lacks throws an
    // Error labelled SQL before anything reaches the server.
    const QByteArray text = attachment.codec().encode(positional.sql, QStringLiteral("SQL"));

    Status st;
    m_stmt = attachment.handle()->prepare(st.w(), transaction.handle(), unsigned(text.size()), text.constData(), 3,
                                          IStatement::PREPARE_PREFETCH_METADATA);
    st.check();
    m_type = m_stmt->getType(st.w());
    st.check();
    m_inMeta = m_stmt->getInputMetadata(st.w());
    st.check();
    m_outMeta = m_stmt->getOutputMetadata(st.w());
    st.check();
    m_params = describe(m_inMeta, attachment.codec(), st);
    // Names from named markers replace the engine's parameter names, so set(name) and hasParam
    // match them; a plain '?' keeps the name the engine described.
    for (size_t i = 0; i < m_params.size() && i < size_t(positional.names.size()); ++i)
        if (!positional.names[qsizetype(i)].isEmpty())
            m_params[i].name = positional.names[qsizetype(i)];
    m_values.resize(m_params.size());
    // m_inMessage starts all zero, so fillInput converts every parameter from m_values until
    // something marks it.
    m_inMessage.assign(m_params.size(), 0);
    m_inBuffer.assign(m_inMeta ? m_inMeta->getMessageLength(st.w()) : 0, 0);
    st.check();
    m_columns = describe(m_outMeta, attachment.codec(), st);
    m_outBuffer.assign(m_outMeta ? m_outMeta->getMessageLength(st.w()) : 0, 0);
    st.check();
    // Until a row arrives every column reads as NULL.
    for (const Column& c : m_columns)
        store<short>(m_outBuffer.data() + c.nullOffset, -1);
    // The Row reads straight out of m_outBuffer, so each fetch or execute changes what it returns.
    m_row.m_columns = &m_columns;
    m_row.m_buffer = m_outBuffer.data();
    m_row.m_attachment = m_attachment;
}

Statement::Statement(Statement&& other) noexcept
    : m_attachment(other.m_attachment), m_sql(std::move(other.m_sql)), m_stmt(std::exchange(other.m_stmt, nullptr)),
      m_inMeta(std::exchange(other.m_inMeta, nullptr)), m_outMeta(std::exchange(other.m_outMeta, nullptr)),
      m_type(other.m_type), m_params(std::move(other.m_params)), m_values(std::move(other.m_values)),
      m_inBuffer(std::move(other.m_inBuffer)), m_inMessage(std::move(other.m_inMessage)),
      m_inMessageCount(other.m_inMessageCount), m_columns(std::move(other.m_columns)),
      m_outBuffer(std::move(other.m_outBuffer)), m_row(other.m_row), m_execStatus(std::move(other.m_execStatus))
{
    // The copied Row still points at other's members; both pointers are set again to this
    // object's.
    m_row.m_columns = &m_columns;
    m_row.m_buffer = m_outBuffer.data();
}

Statement::~Statement()
{
    // Both metadata objects are released when present, before the statement handle is freed.
    if (m_inMeta)
        m_inMeta->release();
    if (m_outMeta)
        m_outMeta->release();
    IgnoringErrors([this] {
        EndHandle(m_stmt, [](IStatement* statement, CheckStatusWrapper* status) { statement->free(status); });
    });
}

bool Statement::isSelect() const
{
    // A SELECT ... FOR UPDATE counts as a select too.
    return m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_select_for_upd;
}

bool Statement::hasParam(const QString& name) const
{
    for (const Column& c : m_params)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void Statement::set(int index, Value value)
{
    paramToSet(index, false);
    // The Value waits for fillInput, which converts it to the parameter's type at the next execute
    // or open.
    m_values[size_t(index)] = std::move(value);
}

void Statement::throwBadIndex(int index)
{
    throw Error(QStringLiteral("Parameter index %1 out of range").arg(index));
}

void Statement::set(const QString& name, Value value)
{
    bool found = false;
    // Every parameter with the name is set, not just the first, because a :name used twice becomes
    // two markers; the value is copied into each.
    for (size_t i = 0; i < m_params.size(); ++i) {
        if (m_params[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            paramToSet(int(i), false);
            m_values[i] = value;
            found = true;
        }
    }
    if (!found)
        throw Error(QStringLiteral("Unknown parameter %1").arg(name));
}

void Statement::clearParams()
{
    // Every Value returns to NULL and every m_inMessage mark is cleared, so the next fillInput
    // rewrites all parameters.
    for (Value& v : m_values)
        v = std::monostate();
    std::fill(m_inMessage.begin(), m_inMessage.end(), 0);
    m_inMessageCount = 0;
}

namespace {

QByteArray valueBytes(const Value& v, const Column& c, int index, const Codec& codec)
{
    // Text is encoded in the connection character set, throwing for characters it lacks; bytes
    // pass unchanged, and numbers and dates become their text. Any other alternative gives empty
    // bytes.
    if (const auto* s = std::get_if<QString>(&v))
        return codec.encode(*s, fieldLabel(c, index));
    if (const auto* b = std::get_if<QByteArray>(&v))
        return *b;
    if (const auto* i = std::get_if<qint64>(&v))
        return QByteArray::number(*i);
    if (const auto* d = std::get_if<double>(&v))
        return doubleText(*d).toLatin1();
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? "1" : "0";
    if (const auto* t = std::get_if<DateTimeNum>(&v))
        return qdatetimeFromDateTimeNum(t->days).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    if (const auto* t = std::get_if<QDateTime>(&v))
        return t->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    return {};
}

QString valueText(const Value& v)
{
    if (const auto* s = std::get_if<QString>(&v))
        return *s;
    // Bytes are read as Latin-1, one character per byte.
    if (const auto* b = std::get_if<QByteArray>(&v))
        return QString::fromLatin1(*b);
    return {};
}

// The integer a column of the scale stores for an integer, and for a float (none when it has none).
qint64 scaledInteger(qint64 value, int scale)
{
    // For a positive scale the integer is divided with truncation: 1234 into a scale 2 column
    // stores 12; at scale -2, 5 stores 500.
    return scale >= 0 ? value / pow10(scale) : value * pow10(-scale);
}

std::optional<qint64> scaledFloat(double value, int scale)
{
    // The scaled value is rounded to the nearest integer: 2.25 at scale -1 becomes 22.5 and rounds
    // to 23. NaN, infinities and values past the bound give nothing.
    const double r = std::round(scale >= 0 ? value / double(pow10(scale)) : value * double(pow10(-scale)));
    if (!std::isfinite(r) || std::fabs(r) > 9.2e18)
        return std::nullopt;
    return qint64(r);
}

// Writes a scaled integer into a column of an integer type; false when the type cannot hold it.
bool storeScaled(unsigned char* p, unsigned type, qint64 s)
{
    switch (type) {
    case SqlShort:
        // Each type accepts only the range of its width; SqlInt64 takes any qint64.
        if (s < -32768 || s > 32767)
            return false;
        store<int16_t>(p, int16_t(s));
        return true;
    case SqlLong:
        if (s < INT32_MIN || s > INT32_MAX)
            return false;
        store<int32_t>(p, int32_t(s));
        return true;
    case SqlInt64: store<int64_t>(p, s); return true;
    default: return false;
    }
}

qint64 valueScaled(const Value& v, const Column& c, int index)
{
    const int scale = c.scale;
    if (const auto* i = std::get_if<qint64>(&v))
        return scaledInteger(*i, scale);
    if (const auto* d = std::get_if<double>(&v)) {
        if (const auto r = scaledFloat(*d, scale))
            return *r;
        throw conversionError(c, index, doubleText(*d));
    }
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? 1 : 0;
    const QString t = valueText(v);
    // Text is parsed at the column's negative scale, or at scale 0 and then divided for a positive
    // scale. So "12.34" into a scale -2 column gives 1234, and "12.5" into a scale 0 column is
    // refused.
    if (const auto s = parseScaled(t, scale < 0 ? scale : 0))
        return scale > 0 ? *s / pow10(scale) : *s;
    throw conversionError(c, index, QStringLiteral("\"%1\"").arg(t));
}

double valueDouble(const Value& v, const Column& c, int index)
{
    if (const auto* i = std::get_if<qint64>(&v))
        return double(*i);
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? 1 : 0;
    const QString t = valueText(v);
    if (const auto d = parseDouble(t))
        return *d;
    throw conversionError(c, index, QStringLiteral("\"%1\"").arg(t));
}

// Whether a date-time number has a day the engine's numbers can count (not NaN, not infinite,
// not beyond 32 bits of days, which would wrap into another date).
bool countableDays(double days)
{
    // NaN fails the comparison and infinities exceed the bound, so both are refused.
    return std::fabs(days) < 2e9;
}

IscStamp valueStamp(const Value& v, const Column& c, int index)
{
    // A DateTimeNum and a plain double are both read as date-time numbers.
    const auto* days = std::get_if<DateTimeNum>(&v) ? &std::get<DateTimeNum>(v).days : std::get_if<double>(&v);
    if (days) {
        if (!countableDays(*days))
            throw conversionError(c, index, QStringLiteral("%1 na datum").arg(doubleText(*days)));
        return iscFromDateTimeNum(*days);
    }
    if (const auto* t = std::get_if<QDateTime>(&v))
        return iscFromQDateTime(*t);
    const QString t = valueText(v).trimmed();
    // The formats run from most to least precise, and the first that parses wins; a date without a
    // time becomes midnight.
    for (const QString& format : {QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
                                  QStringLiteral("yyyy-MM-dd")}) {
        const QDateTime dt = QDateTime::fromString(t, format);
        // The parsed QDateTime's zone plays no part, since iscFromQDateTime takes its date and
        // time fields as they read.
        if (dt.isValid())
            return iscFromQDateTime(dt);
    }
    throw conversionError(c, index, QStringLiteral("\"%1\" na datum").arg(t));
}

// A blob written from a device, one segment at a time.
ISC_QUAD writeBlob(Attachment& att, ITransaction* tra, QIODevice& source, const Column& c, int index)
{
    Status st;
    ISC_QUAD id{};
    OpenBlob blob{att.handle()->createBlob(st.w(), tra, &id, 0, nullptr)};
    st.check();
    char chunk[65535];
    for (;;) {
        // Reads the device to its end in chunks and writes each chunk as a segment; a read error
        // throws with the device's message.
        const qint64 got = source.read(chunk, sizeof chunk);
        if (got < 0)
            throw Error(QStringLiteral("Pole \"%1\": obsah nelze přečíst: %2").arg(fieldLabel(c, index), source.errorString()));
        if (got == 0)
            break;
        blob.handle->putSegment(st.w(), unsigned(got), chunk);
        st.check();
    }
    // Close runs only after the whole source is written; a throw on the way leaves the blob to
    // OpenBlob.
    blob.Close();
    return id;
}

ISC_QUAD writeBlob(Attachment& att, ITransaction* tra, const QByteArray& bytes)
{
    Status st;
    ISC_QUAD id{};
    OpenBlob blob{att.handle()->createBlob(st.w(), tra, &id, 0, nullptr)};
    st.check();
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // Bytes go in segments of at most 32768; empty bytes create an empty blob.
        const unsigned part = unsigned(qMin<qsizetype>(left, 32768));
        blob.handle->putSegment(st.w(), part, p);
        st.check();
        p += part;
        left -= part;
    }
    blob.Close();
    return id;
}

} // namespace

namespace {

// Write a number into a column of a numeric type, or a date-time number into a column of a date
// type, as execute converts a Value of that type; false when the column is of another type or
// cannot hold the value (execute then converts it, or refuses it with its message).
template <typename Number>
bool storeNumber(unsigned char* p, const Column& c, Number value)
{
    // Integer types go through the column's scale and refuse values that do not fit; FLOAT and
    // DOUBLE take any value through a double.
    switch (c.type) {
    case SqlShort:
    case SqlLong:
    case SqlInt64:
        if constexpr (std::is_integral_v<Number>) {
            return storeScaled(p, c.type, scaledInteger(value, c.scale));
        } else {
            const auto s = scaledFloat(value, c.scale);
            return s && storeScaled(p, c.type, *s);
        }
    case SqlFloat: store<float>(p, float(double(value))); return true;
    case SqlDouble:
    case SqlDFloat: store<double>(p, double(value)); return true;
    default: return false;
    }
}

bool storeDateTime(unsigned char* p, const Column& c, double days)
{
    // Only date and time columns take the number, and only with a countable day.
    if ((c.type != SqlTimestamp && c.type != SqlDate && c.type != SqlTime) || !countableDays(days))
        return false;
    const IscStamp stamp = iscFromDateTimeNum(days);
    // Example: 45000.5 gives date 60018 and time 432000000. A DATE keeps the date, a TIME the
    // time, and a TIMESTAMP both, with the time four bytes after the date.
    if (c.type != SqlTime)
        store<int32_t>(p, stamp.date);
    if (c.type != SqlDate)
        store<uint32_t>(c.type == SqlTime ? p : p + 4, stamp.time);
    return true;
}

void storeNotNull(std::vector<unsigned char>& message, const Column& c)
{
    // A zero indicator marks the parameter as not NULL.
    store<short>(message.data() + c.nullOffset, 0);
}

} // namespace

void Statement::setInt64(int index, qint64 value)
{
    const Column& c = paramToSet(index, true);
    // A value the column takes is written straight into the input buffer; otherwise it becomes a
    // Value, which fillInput later converts or refuses with its conversion error.
    if (storeNumber(m_inBuffer.data() + c.offset, c, value))
        storeNotNull(m_inBuffer, c);
    else
        set(index, value);
}

void Statement::setDouble(int index, double value)
{
    // A plain float into a date column is a date-time number, as execute reads it.
    const Column& c = paramToSet(index, true);
    unsigned char* p = m_inBuffer.data() + c.offset;
    // Numeric columns are tried first, then date columns, which read the double as a date-time
    // number.
    if (storeNumber(p, c, value) || storeDateTime(p, c, value))
        storeNotNull(m_inBuffer, c);
    else
        set(index, value);
}

void Statement::setDateTime(int index, DateTimeNum value)
{
    const Column& c = paramToSet(index, true);
    if (storeDateTime(m_inBuffer.data() + c.offset, c, value.days))
        storeNotNull(m_inBuffer, c);
    else
        set(index, value);
}

void Statement::setText(int index, QStringView text)
{
    const Column& c = paramToSet(index, true);
    if (c.type == SqlVarying || c.type == SqlText) {
        // What does not go straight in (too long, a character the set lacks) takes execute's way,
        // which says why.
        unsigned char* p = m_inBuffer.data() + c.offset;
        unsigned char* start = c.type == SqlVarying ? p + 2 : p;
        const qsizetype size =
            m_attachment->codec().encodeInto(text, reinterpret_cast<char*>(start), qsizetype(c.length));
        if (size >= 0) {
            if (c.type == SqlVarying)
                store<unsigned short>(p, static_cast<unsigned short>(size));
            else
                std::memset(start + size, ' ', c.length - unsigned(size));
            storeNotNull(m_inBuffer, c);
            return;
        }
    }
    set(index, text.toString());
}

void Statement::fillInput(Transaction& transaction)
{
    // When m_inMessageCount reaches the parameter count, no Value is converted at all.
    if (m_inMessageCount == m_params.size())
        return;
    const Codec& codec = m_attachment->codec();
    for (size_t i = 0; i < m_params.size(); ++i) {
        // Parameters marked in m_inMessage are left as they stand in the buffer.
        if (m_inMessage[i])
            continue;
        const Column& c = m_params[i];
        const Value& v = m_values[i];
        const int index = int(i);
        unsigned char* p = m_inBuffer.data() + c.offset;
        const bool null = std::holds_alternative<std::monostate>(v);
        // The null indicator is written for every unmarked parameter: -1 for a NULL Value, 0
        // otherwise.
        store<short>(m_inBuffer.data() + c.nullOffset, null ? -1 : 0);
        if (null)
            continue;
        if (const auto* source = std::get_if<BlobSource>(&v)) {
            // A data stream goes only into a blob column and needs a source to read from.
            if (c.type != SqlBlob || !*source)
                throw conversionError(c, index, QStringLiteral("z proudu dat"));
            store<ISC_QUAD>(p, writeBlob(*m_attachment, transaction.handle(), **source, c, index));
            continue;
        }
        switch (c.type) {
        case SqlText:
        case SqlVarying: {
            if (const auto* text = std::get_if<QString>(&v)) {
                // Most texts go straight into the buffer; what does not (too long, a character
                // the set lacks) takes the way below, which says why.
                unsigned char* start = c.type == SqlVarying ? p + 2 : p;
                // The direct write fails for non-ASCII text in UTF-8, for text longer than the
                // column, and for a character the set lacks.
                const qsizetype size = codec.encodeInto(*text, reinterpret_cast<char*>(start), qsizetype(c.length));
                if (size >= 0) {
                    if (c.type == SqlVarying)
                        store<unsigned short>(p, static_cast<unsigned short>(size));
                    else
                        std::memset(start + size, ' ', c.length - unsigned(size));
                    break;
                }
            }
            const QByteArray bytes = valueBytes(v, c, index, codec);
            // The limit is in bytes of the encoded text, not characters, so non-ASCII UTF-8 text
            // can be refused with fewer characters than the column's byte length.
            if (unsigned(bytes.size()) > c.length)
                throw Error(QStringLiteral("Pole \"%1\": text je delší než %2 bajtů").arg(fieldLabel(c, index)).arg(c.length));
            if (c.type == SqlVarying) {
                store<unsigned short>(p, static_cast<unsigned short>(bytes.size()));
                std::memcpy(p + 2, bytes.constData(), size_t(bytes.size()));
            } else {
                std::memcpy(p, bytes.constData(), size_t(bytes.size()));
                std::memset(p + bytes.size(), ' ', c.length - unsigned(bytes.size()));
            }
            break;
        }
        case SqlShort:
        case SqlLong:
        case SqlInt64: {
            const qint64 s = valueScaled(v, c, index);
            // A scaled value outside the integer type's range is refused.
            if (!storeScaled(p, c.type, s))
                throw conversionError(c, index, QString::number(s));
            break;
        }
        case SqlFloat: store<float>(p, float(valueDouble(v, c, index))); break;
        case SqlDouble:
        case SqlDFloat: store<double>(p, valueDouble(v, c, index)); break;
        case SqlBoolean: {
            bool b = false;
            if (const auto* bv = std::get_if<bool>(&v))
                b = *bv;
            else if (const auto* iv = std::get_if<qint64>(&v))
                b = *iv != 0;
            else {
                // Text is trimmed and lower-cased, so "TRUE" and " 0 " are accepted; anything but
                // 1, 0, true or false throws.
                const QString t = valueText(v).trimmed().toLower();
                if (t == u"1" || t == u"true")
                    b = true;
                else if (t == u"0" || t == u"false")
                    b = false;
                else
                    throw conversionError(c, index, QStringLiteral("\"%1\"").arg(t));
            }
            *p = b ? 1 : 0;
            break;
        }
        case SqlTimestamp: {
            const IscStamp s = valueStamp(v, c, index);
            store<int32_t>(p, s.date);
            store<uint32_t>(p + 4, s.time);
            break;
        }
        case SqlDate: store<int32_t>(p, valueStamp(v, c, index).date); break;
        case SqlTime: store<uint32_t>(p, valueStamp(v, c, index).time); break;
        case SqlBlob: {
            const QByteArray bytes = valueBytes(v, c, index, codec);
            // Non-stream values become blob contents: text encoded in the connection character
            // set, bytes unchanged.
            store<ISC_QUAD>(p, writeBlob(*m_attachment, transaction.handle(), bytes));
            break;
        }
        case SqlNull: break; // only the NULL flag matters
        default: throw conversionError(c, index, QStringLiteral("pro typ %1").arg(c.type));
        }
    }
}

void Statement::execute(Transaction& transaction)
{
    if (!transaction.isActive())
        throw Error(QStringLiteral("No active transaction"));
    fillInput(transaction);
    // The execute status is created once and kept for later executions of this statement.
    if (!m_execStatus)
        m_execStatus = std::make_unique<Status>();
    Status& st = *m_execStatus;
    // Singleton output, such as the results of EXECUTE PROCEDURE, lands in m_outBuffer, where the
    // Row reads it.
    m_stmt->execute(st.w(), transaction.handle(), m_inMeta, m_inBuffer.empty() ? nullptr : m_inBuffer.data(),
                    m_outMeta, m_outBuffer.empty() ? nullptr : m_outBuffer.data());
    st.check();
    // The transaction is recorded only after success, for blob reads through the Row.
    m_row.m_tra = transaction.handle();
}

void Statement::setRowData(const std::vector<unsigned char>& data)
{
    // Only a buffer of exactly this statement's output length is taken; it replaces the current
    // row, so the Row then reads the saved values.
    if (data.size() != m_outBuffer.size())
        throw Error(QStringLiteral("Row data of another statement"));
    std::memcpy(m_outBuffer.data(), data.data(), data.size());
}

qint64 Statement::affectedRows() const
{
    Status st;
    const ISC_UINT64 n = m_stmt->getAffectedRecords(st.w());
    st.check();
    return qint64(n);
}

Cursor Statement::open(Transaction& transaction)
{
    if (!transaction.isActive())
        throw Error(QStringLiteral("No active transaction"));
    fillInput(transaction);
    Status st;
    IResultSet* rs = m_stmt->openCursor(st.w(), transaction.handle(), m_inMeta,
                                        m_inBuffer.empty() ? nullptr : m_inBuffer.data(), m_outMeta, 0);
    st.check();
    m_row.m_tra = transaction.handle();
    // The Cursor keeps a pointer to this Statement and fetches into its m_outBuffer, so the
    // Statement must outlive it.
    return Cursor(this, rs);
}

// ---------------------------------------------------------------------------------------------
// Cursor

Cursor::Cursor(Statement* statement, IResultSet* rs)
    : m_statement(statement), m_rs(rs), m_status(std::make_unique<Status>())
{
}

Cursor::Cursor(Cursor&& other) noexcept
    : m_statement(other.m_statement), m_rs(std::exchange(other.m_rs, nullptr)), m_status(std::move(other.m_status))
{
}

Cursor::~Cursor()
{
    IgnoringErrors([this] { close(); });
}

bool Cursor::next()
{
    // A closed cursor has no handle and returns false.
    if (!m_rs)
        return false;
    Status& st = *m_status;
    const int rc = m_rs->fetchNext(st.w(), m_statement->m_outBuffer.data());
    st.check();
    // Each fetch overwrites the previous row in the Statement's buffer; any result other than
    // RESULT_OK marks the end.
    return rc == IStatus::RESULT_OK;
}

void Cursor::close()
{
    EndHandle(m_rs, [](IResultSet* rs, CheckStatusWrapper* status) { rs->close(status); });
}

void executeImmediate(Attachment& attachment, Transaction& transaction, const QString& sql)
{
    if (!transaction.isActive())
        throw Error(QStringLiteral("No active transaction"));
    // Runs SQL without parameters or results, encoded in the connection character set first.
    const QByteArray text = attachment.codec().encode(sql, QStringLiteral("SQL"));
    Status st;
    attachment.handle()->execute(st.w(), transaction.handle(), unsigned(text.size()), text.constData(), 3, nullptr,
                                 nullptr, nullptr, nullptr);
    st.check();
}

ProcedureParams procedureParams(Attachment& attachment, Transaction& transaction, const QString& name)
{
    QString key = name.trimmed();
    // A quoted name keeps its case with doubled quotes undone, so "My""Proc" looks up My"Proc; an
    // unquoted name is upper-cased.
    if (key.size() >= 2 && key.startsWith(u'"') && key.endsWith(u'"'))
        key = key.mid(1, key.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    else
        key = key.toUpper();
    {
        // The existence check sits in its own block, so its cursor and statement are gone before
        // the parameter query starts. Without it, a missing procedure would only give empty lists.
        Statement exists(attachment, transaction,
                         QStringLiteral("SELECT 1 FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = :name"));
        exists.set(QStringLiteral("name"), key);
        Cursor c = exists.open(transaction);
        if (!c.next())
            throw Error(QStringLiteral("Procedure %1 does not exist").arg(name));
    }
    // Ordered by type and then position, so inputs and outputs each come in declared order; TRIM
    // removes the pad spaces of the names.
    Statement s(attachment, transaction,
                QStringLiteral("SELECT TRIM(RDB$PARAMETER_NAME), RDB$PARAMETER_TYPE FROM RDB$PROCEDURE_PARAMETERS "
                               "WHERE RDB$PROCEDURE_NAME = :name ORDER BY RDB$PARAMETER_TYPE, RDB$PARAMETER_NUMBER"));
    s.set(QStringLiteral("name"), key);
    ProcedureParams out;
    Cursor c = s.open(transaction);
    while (c.next())
        (c.row().asInt64(1) == 0 ? out.inputs : out.outputs).append(c.row().asText(0));
    return out;
}

} // namespace beacon::fb
