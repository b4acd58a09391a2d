#include "paradoxtable.h"

#include <QFile>

#include <cstdlib>
#include <cstring>
// pxlib's header declares its functions without C linkage of its own.
extern "C" {
#include <paradox.h>
}

namespace beacon::paradox {

namespace {

// pxlib reports through a callback; the messages of one call are collected and turned into one
// failure. Warnings count as failures too: a value pxlib only warns about is a value not read or
// written as it stands.
struct Messages
{
    QStringList texts;
};

void CollectMessage(pxdoc_t*, int, const char* message, void* data)
{
    static_cast<Messages*>(data)->texts << QString::fromLocal8Bit(message).trimmed();
}

// One pxlib document, freed with the object.
class Document
{
public:
    Document()
        : m_doc(PX_new3(CollectMessage, nullptr, nullptr, nullptr, &m_messages))
    {
        if (!m_doc)
            throw Error(QStringLiteral("pxlib could not start"));
    }
    ~Document()
    {
        if (m_open)
            PX_close(m_doc);
        PX_delete(m_doc);
    }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    pxdoc_t* get() const { return m_doc; }
    void SetOpen() { m_open = true; }
    void Close()
    {
        if (m_open)
            PX_close(m_doc);
        m_open = false;
    }
    // Throws when pxlib reported something since the last check (or when failed is set).
    void Check(bool failed, const QString& what)
    {
        if (!failed && m_messages.texts.isEmpty())
            return;
        QString text = what;
        if (!m_messages.texts.isEmpty())
            text += QStringLiteral(": ") + m_messages.texts.join(QStringLiteral("; "));
        m_messages.texts.clear();
        throw Error(text);
    }

private:
    Messages m_messages;
    pxdoc_t* m_doc;
    bool m_open = false;
};

bool IsStringType(int type)
{
    switch (type) {
    case Alpha:
    case MemoBlob:
    case Blob:
    case FmtMemo:
    case Ole:
    case Graphic:
    case Bcd:
    case Bytes: return true;
    default: return false;
    }
}

void OpenForReading(Document& doc, const QString& fileName)
{
    if (!QFile::exists(fileName))
        throw Error(QStringLiteral("The table file %1 does not exist").arg(fileName));
    const int rc = PX_open_file(doc.get(), QFile::encodeName(fileName).constData());
    doc.Check(rc < 0, QStringLiteral("Cannot open the table %1").arg(fileName));
    doc.SetOpen();
}

Header HeaderOf(pxdoc_t* px)
{
    const pxhead_t* head = px->px_head;
    Header header;
    header.CodePage = head->px_doscodepage;
    header.RecordCount = head->px_numrecords;
    header.AutoIncrement = head->px_autoinc;
    header.PrimaryKeyFields = head->px_primarykeyfields;
    header.FileVersion = head->px_fileversion;
    header.Encrypted = head->px_encryption != 0;
    header.WriteProtected = head->px_writeprotected != 0;
    for (int i = 0; i < head->px_numfields; ++i) {
        const pxfield_t& f = head->px_fields[i];
        header.Fields.push_back(
            Field{QString::fromLatin1(f.px_fname), int(static_cast<unsigned char>(f.px_ftype)), f.px_flen, f.px_fdc});
    }
    return header;
}

} // namespace

bool IsBlobType(int type)
{
    return type == MemoBlob || type == Blob || type == FmtMemo || type == Ole || type == Graphic;
}

int LeaderSize(int type, int length)
{
    return IsBlobType(type) ? std::max(0, length - 10) : length;
}

Header ReadHeader(const QString& fileName)
{
    Document doc;
    OpenForReading(doc, fileName);
    return HeaderOf(doc.get());
}

TableContents ReadTable(const QString& fileName)
{
    Document doc;
    OpenForReading(doc, fileName);
    pxdoc_t* px = doc.get();
    TableContents contents;
    contents.header = HeaderOf(px);
    const int fieldCount = int(contents.header.Fields.size());
    const int count = PX_get_num_records(px);
    contents.records.reserve(size_t(std::max(0, count)));
    // pxlib reads a NULL number, date or time (all bytes of the field zero) as the value 0; the
    // record's own bytes tell them apart.
    QByteArray raw(PX_get_recordsize(px), '\0');
    std::vector<int> offsets;
    int offset = 0;
    for (const Field& f : contents.header.Fields) {
        offsets.push_back(offset);
        offset += f.Length;
    }
    for (int recno = 0; recno < count; ++recno) {
        const bool haveRaw = PX_get_record(px, recno, raw.data()) != nullptr;
        doc.Check(!haveRaw, QStringLiteral("Cannot read record %1 of %2").arg(recno + 1).arg(fileName));
        auto zeroField = [&](int i) {
            const int start = offsets[size_t(i)];
            const int length = contents.header.Fields[size_t(i)].Length;
            for (int k = start; k < start + length && k < raw.size(); ++k) {
                if (raw[k] != '\0')
                    return false;
            }
            return true;
        };
        pxval_t** values = PX_retrieve_record(px, recno);
        // The values are pxlib's until they are copied; free them before a failure passes.
        Record record;
        record.reserve(size_t(fieldCount));
        for (int i = 0; values && i < fieldCount; ++i) {
            pxval_t* v = values[i];
            const int type = contents.header.Fields[size_t(i)].Type;
            if (!v || v->isnull || (!IsStringType(type) && zeroField(i))) {
                record.push_back(Value());
            } else if (type == Number || type == Currency || type == Timestamp) {
                record.push_back(Value::FromDouble(v->value.dval));
            } else if (IsStringType(type)) {
                record.push_back(Value::FromBytes(QByteArray(v->value.str.val, v->value.str.len)));
            } else {
                record.push_back(Value::FromInteger(v->value.lval));
            }
        }
        if (values) {
            for (int i = 0; i < fieldCount; ++i) {
                pxval_t* v = values[i];
                if (!v)
                    continue;
                if (!v->isnull && IsStringType(contents.header.Fields[size_t(i)].Type) && v->value.str.val)
                    px->free(px, v->value.str.val);
                px->free(px, v);
            }
            px->free(px, values);
        }
        doc.Check(!values, QStringLiteral("Cannot read record %1 of %2").arg(recno + 1).arg(fileName));
        contents.records.push_back(std::move(record));
    }
    return contents;
}

void WriteTable(const QString& fileName, const QString& tableName, const Header& header,
                const std::vector<Record>& records)
{
    const int fieldCount = int(header.Fields.size());
    if (fieldCount == 0)
        throw Error(QStringLiteral("The table %1 has no fields").arg(tableName));
    Document doc;
    pxdoc_t* px = doc.get();
    // pxlib owns the field list from here and frees it with its allocator.
    auto* fields = static_cast<pxfield_t*>(px->malloc(px, sizeof(pxfield_t) * size_t(fieldCount), "fields"));
    for (int i = 0; i < fieldCount; ++i) {
        const Field& f = header.Fields[size_t(i)];
        fields[i].px_fname = PX_strdup(px, f.Name.toLatin1().constData());
        fields[i].px_ftype = char(f.Type);
        fields[i].px_flen = f.Length;
        fields[i].px_fdc = f.Decimals;
    }
    QFile::remove(fileName);
    const int rc = PX_create_file(px, fields, fieldCount, QFile::encodeName(fileName).constData(), pxfFileTypNonIndexDB);
    doc.Check(rc < 0, QStringLiteral("Cannot create the table file %1").arg(fileName));
    doc.SetOpen();
    PX_set_tablename(px, tableName.toLatin1().constData());
    if (header.CodePage > 0)
        PX_set_value(px, "codepage", float(header.CodePage));
    doc.Check(false, QStringLiteral("Cannot set up the table file %1").arg(fileName));

    std::vector<pxval_t> storage(static_cast<size_t>(fieldCount));
    std::vector<pxval_t*> pointers(static_cast<size_t>(fieldCount));
    std::vector<QByteArray> texts(static_cast<size_t>(fieldCount));
    for (size_t r = 0; r < records.size(); ++r) {
        const Record& record = records[r];
        if (int(record.size()) != fieldCount)
            throw std::logic_error("paradox::WriteTable: a record does not have one value per field");
        for (int i = 0; i < fieldCount; ++i) {
            const Field& f = header.Fields[size_t(i)];
            const Value& value = record[size_t(i)];
            pxval_t& v = storage[size_t(i)];
            std::memset(&v, 0, sizeof v);
            v.type = f.Type;
            pointers[size_t(i)] = &v;
            if (value.kind == Value::Null) {
                v.isnull = 1;
                continue;
            }
            if (IsStringType(f.Type)) {
                texts[size_t(i)] = value.bytes;
                const int room = f.Type == Bcd ? 64 : LeaderSize(f.Type, f.Length);
                if (texts[size_t(i)].size() > room) {
                    throw Error(IsBlobType(f.Type)
                                    ? QStringLiteral("The value of %1 is %2 bytes long; pxlib keeps at most %3 bytes of "
                                                     "it inside the record and cannot write the .MB file for the rest")
                                          .arg(f.Name).arg(texts[size_t(i)].size()).arg(room)
                                    : QStringLiteral("The text of %1 is %2 bytes long; the field holds %3")
                                          .arg(f.Name).arg(texts[size_t(i)].size()).arg(room));
                }
                v.value.str.val = texts[size_t(i)].data();
                v.value.str.len = int(texts[size_t(i)].size());
            } else if (f.Type == Number || f.Type == Currency || f.Type == Timestamp) {
                v.value.dval = value.kind == Value::Double ? value.number : double(value.integer);
            } else {
                const qint64 n = value.kind == Value::Integer ? value.integer : qint64(value.number);
                const bool fits = f.Type == Short ? (n >= -32767 && n <= 32767) : (n >= -2147483647 && n <= 2147483647);
                if (!fits)
                    throw Error(QStringLiteral("The value %1 does not fit the field %2").arg(n).arg(f.Name));
                v.value.lval = long(n);
            }
        }
        const int recno = PX_insert_record(px, pointers.data());
        doc.Check(recno < 0, QStringLiteral("Cannot write record %1 of %2").arg(r + 1).arg(fileName));
    }
    doc.Close();
    doc.Check(false, QStringLiteral("Cannot close the table file %1").arg(fileName));
    // pxlib keeps its own count of the auto-increment values it gave and offers no way to set
    // it; the header keeps the last value given at offset 0x49 (32 bits, little-endian).
    QFile file(fileName);
    const qint32 last = header.AutoIncrement;
    const char bytes[4] = {char(last & 0xff), char((last >> 8) & 0xff), char((last >> 16) & 0xff), char((last >> 24) & 0xff)};
    if (!file.open(QIODevice::ReadWrite) || !file.seek(0x49) || file.write(bytes, 4) != 4)
        throw Error(QStringLiteral("Cannot write the header of %1: %2").arg(fileName, file.errorString()));
}

qint64 DaysOf(const QDate& date)
{
    return date.toJulianDay() - 1721425;
}

QDate DateOfDays(qint64 days)
{
    return QDate::fromJulianDay(days + 1721425);
}

double MillisecondsOf(const QDate& date, const QTime& time)
{
    return double(DaysOf(date)) * 86400000.0 + double(time.msecsSinceStartOfDay());
}

QDate DateOfMilliseconds(double ms)
{
    return DateOfDays(qint64(ms / 86400000.0));
}

QTime TimeOfMilliseconds(double ms)
{
    const qint64 total = qint64(ms);
    return QTime::fromMSecsSinceStartOfDay(int(total % 86400000));
}

QByteArray CodePageName(int codePage)
{
    switch (codePage) {
    case 1250:
    case 1251:
    case 1252:
    case 1253:
    case 1254:
    case 1257: return "windows-" + QByteArray::number(codePage);
    case 437:
    case 850:
    case 852:
    case 855:
    case 857:
    case 860:
    case 861:
    case 863:
    case 865:
    case 866: return "IBM" + QByteArray::number(codePage);
    default: return QByteArray();
    }
}

} // namespace beacon::paradox
