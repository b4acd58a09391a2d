#include "paradoxtable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cmath>
#include <limits>
#include <optional>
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
    bool onlyWarnings = true;
};

void CollectMessage(pxdoc_t*, int type, const char* message, void* data)
{
    auto* messages = static_cast<Messages*>(data);
    messages->texts << QString::fromLocal8Bit(message).trimmed();
    messages->onlyWarnings = messages->onlyWarnings && type == PX_Warning;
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
        m_messages.onlyWarnings = true;
        throw Error(text);
    }
    // Forgets the messages of these texts (what pxlib says of a value it was not asked to read).
    void Discard(std::initializer_list<const char*> texts)
    {
        for (const char* text : texts)
            m_messages.texts.removeAll(QString::fromLatin1(text));
        if (m_messages.texts.isEmpty())
            m_messages.onlyWarnings = true;
    }
    // After a call that gave its result: warnings are taken out and returned; an error fails as
    // in Check.
    QStringList TakeWarnings(const QString& what)
    {
        if (m_messages.texts.isEmpty() || !m_messages.onlyWarnings)
            Check(false, what);
        QStringList warnings;
        for (const QString& text : std::as_const(m_messages.texts))
            warnings << what + QStringLiteral(": ") + text;
        m_messages.texts.clear();
        return warnings;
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

// The bytes each field type takes in a record: the shortest and longest length the header may
// give. A BCD field takes 17 bytes; its header byte is the number of decimals.
struct FieldRule
{
    int type;
    int shortest;
    int longest;
};
const FieldRule kFieldRules[] = {
    {Alpha, 1, 255},   {Date, 4, 4},          {Short, 2, 2},     {Long, 4, 4},       {Currency, 8, 8},
    {Number, 8, 8},    {Logical, 1, 1},       {MemoBlob, 10, 250}, {Blob, 10, 250},  {FmtMemo, 10, 250},
    {Ole, 10, 250},    {Graphic, 10, 250},    {Time, 4, 4},      {Timestamp, 8, 8},  {AutoInc, 4, 4},
    {Bcd, 0, 32},      {Bytes, 1, 255},
};

constexpr int kFixedHeader = 0x58;   // the part every table file has
constexpr int kDataHeaderEnd = 0x78; // with the data header of version 4 files and later
constexpr int kLongestFieldName = 25;

} // namespace

void CheckTableFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("The table file %1 cannot be opened: %2").arg(fileName, file.errorString()));
    const qint64 fileSize = file.size();
    auto damaged = [&](const QString& what) {
        return Error(QStringLiteral("The table file %1 is damaged: %2").arg(fileName, what));
    };
    if (fileSize < kFixedHeader)
        throw damaged(QStringLiteral("it is shorter (%1 bytes) than a table header").arg(fileSize));
    const QByteArray head = file.read(std::min<qint64>(fileSize, 0xFFFF));
    if (head.size() < kFixedHeader)
        throw Error(QStringLiteral("The table file %1 cannot be read: %2").arg(fileName, file.errorString()));
    auto u8 = [&](int at) { return int(static_cast<unsigned char>(head[at])); };
    auto u16 = [&](int at) { return u8(at) | (u8(at + 1) << 8); };
    auto u32 = [&](int at) { return quint32(u16(at)) | (quint32(u16(at + 2)) << 16); };

    const int recordSize = u16(0x00);
    const int headerSize = u16(0x02);
    const int fileType = u8(0x04);
    const int maxTableSize = u8(0x05);
    const quint32 recordCount = u32(0x06);
    const int fileBlocks = u16(0x0C);
    const int firstBlock = u16(0x0E);
    const int lastBlock = u16(0x10);
    const int fieldCount = u16(0x21);
    const int keyFields = u16(0x23);
    const int version = u8(0x39);

    // 0 keyed, 2 not keyed; the other types are index files.
    if (fileType != 0 && fileType != 2)
        throw damaged(QStringLiteral("its type %1 is not that of a data table").arg(fileType));
    if (version < 3 || version > 12)
        throw damaged(QStringLiteral("its format version %1 is not known").arg(version));
    const int fieldInfoAt = version >= 5 ? kDataHeaderEnd : kFixedHeader;
    if (headerSize < fieldInfoAt || headerSize > fileSize)
        throw damaged(QStringLiteral("its header size %1 does not fit the file of %2 bytes").arg(headerSize).arg(fileSize));
    // Files of version 4 and later keep the key in their data header, and 0xFF00FF00 in the old
    // place (which means no key in older files too); pxlib reads both.
    const quint32 oldKey = u32(0x25);
    if ((oldKey != 0 && oldKey != 0xFF00FF00u) || (version >= 5 && u32(0x5C) != 0))
        throw Error(QStringLiteral("The table file %1 is encrypted; encrypted tables cannot be read here").arg(fileName));
    if (maxTableSize != 1 && maxTableSize != 2 && maxTableSize != 3 && maxTableSize != 4 && maxTableSize != 8
        && maxTableSize != 16 && maxTableSize != 32)
        throw damaged(QStringLiteral("its block size code %1 is not one of the format's").arg(maxTableSize));
    const qint64 blockSize = qint64(maxTableSize) * 1024;

    // The fields: their descriptions, then the pointers pxlib skips, the table name and the field
    // names, all inside the header.
    if (fieldCount < 1 || fieldCount > 255)
        throw damaged(QStringLiteral("it declares %1 fields").arg(fieldCount));
    if (keyFields > fieldCount)
        throw damaged(QStringLiteral("it declares %1 key fields of %2 fields").arg(keyFields).arg(fieldCount));
    const int tableNameLength = version >= 12 ? 261 : 79;
    int namesAt = fieldInfoAt + fieldCount * 2 + 4 + fieldCount * 4 + tableNameLength;
    if (namesAt > headerSize)
        throw damaged(QStringLiteral("its %1 field descriptions do not fit its header").arg(fieldCount));
    int recordBytes = 0;
    for (int i = 0; i < fieldCount; ++i) {
        const int type = u8(fieldInfoAt + 2 * i);
        const int length = u8(fieldInfoAt + 2 * i + 1);
        const FieldRule* rule = nullptr;
        for (const FieldRule& r : kFieldRules) {
            if (r.type == type)
                rule = &r;
        }
        if (!rule)
            throw damaged(QStringLiteral("field %1 has the unknown type %2").arg(i + 1).arg(type));
        if (length < rule->shortest || length > rule->longest)
            throw damaged(QStringLiteral("field %1 (type %2) declares the length %3").arg(i + 1).arg(type).arg(length));
        recordBytes += type == Bcd ? 17 : length;
    }
    if (recordBytes != recordSize)
        throw damaged(QStringLiteral("its fields take %1 bytes, its records %2").arg(recordBytes).arg(recordSize));
    for (int i = 0; i < fieldCount; ++i) {
        const qsizetype end = head.indexOf('\0', namesAt);
        if (end < 0 || end >= headerSize || end - namesAt > kLongestFieldName)
            throw damaged(QStringLiteral("the name of field %1 does not end inside the header").arg(i + 1));
        namesAt = int(end) + 1;
    }

    // The data blocks: all inside the file, the chain from the first one visiting each block at
    // most once and ending at the last one, holding as many records as the header says.
    if (recordSize > blockSize - 6)
        throw damaged(QStringLiteral("its records of %1 bytes do not fit its blocks").arg(recordSize));
    if (headerSize + qint64(fileBlocks) * blockSize > fileSize)
        throw damaged(QStringLiteral("it declares %1 blocks of %2 bytes after its header, but ends after %3 bytes")
                          .arg(fileBlocks).arg(blockSize).arg(fileSize));
    const qint64 perBlock = (blockSize - 6) / recordSize;
    if (recordCount > quint64(fileBlocks) * quint64(perBlock))
        throw damaged(QStringLiteral("it declares %1 records; its %2 blocks hold at most %3")
                          .arg(recordCount).arg(fileBlocks).arg(qint64(fileBlocks) * perBlock));
    if (lastBlock > fileBlocks)
        throw damaged(QStringLiteral("its last block %1 is not one of its %2 blocks").arg(lastBlock).arg(fileBlocks));
    std::vector<bool> seen(size_t(fileBlocks) + 1, false);
    quint64 chained = 0;
    int block = firstBlock;
    int previous = 0;
    while (block != 0) {
        if (block > fileBlocks || seen[size_t(block)])
            throw damaged(QStringLiteral("its chain of blocks leads from block %1 to block %2, which %3")
                              .arg(previous).arg(block)
                              .arg(block > fileBlocks ? QStringLiteral("is not in the file")
                                                      : QStringLiteral("it has visited already")));
        seen[size_t(block)] = true;
        char blockHead[6];
        if (!file.seek(headerSize + qint64(block - 1) * blockSize) || file.read(blockHead, 6) != 6)
            throw Error(QStringLiteral("The table file %1 cannot be read: %2").arg(fileName, file.errorString()));
        const int next = int(static_cast<unsigned char>(blockHead[0])) | (int(static_cast<unsigned char>(blockHead[1])) << 8);
        const int lastOffset = qint16(quint16(static_cast<unsigned char>(blockHead[4])
                                              | (static_cast<unsigned char>(blockHead[5]) << 8)));
        if (lastOffset < -recordSize || lastOffset % recordSize != 0 || lastOffset / recordSize + 1 > perBlock)
            throw damaged(QStringLiteral("block %1 declares a last record at offset %2").arg(block).arg(lastOffset));
        chained += quint64(lastOffset / recordSize + 1);
        previous = block;
        block = next;
    }
    if (chained != recordCount)
        throw damaged(QStringLiteral("its blocks hold %1 records, its header declares %2").arg(chained).arg(recordCount));
    if (previous != lastBlock && (previous != 0 || recordCount != 0))
        throw damaged(QStringLiteral("its chain of blocks ends at block %1, its header names block %2 as the last")
                          .arg(previous).arg(lastBlock));
}

namespace {

// The .MB file of memo and binary values that outgrow their records: blocks of 4 KB after a
// header block. A value's pointer (the last 10 bytes of its field in the record: offset, length,
// modification number) names a block and, in its lowest byte, an entry: 0xFF for a block of one
// value (type 2: a 9-byte head with the block count and the length, then the bytes), or one of 64
// entries of a block shared by small values (type 3: a 12-byte head, then 5 bytes per entry: the
// value's place and size in units of 16 bytes, its modification number, its length modulo 16).
// Every pointer is checked against the file before a byte is taken, as the table file is.
class BlobFile
{
public:
    BlobFile(const QString& tableFile)
        : m_fileName(CompanionFile(tableFile, QStringLiteral("mb")))
    {
    }

    QByteArray Read(quint32 offset, quint32 length, const QString& where)
    {
        auto damaged = [&](const QString& what) {
            return Error(QStringLiteral("%1: the value in the memo file %2 cannot be read: %3").arg(where, m_fileName, what));
        };
        if (m_fileName.isEmpty())
            throw Error(QStringLiteral("%1: the value is kept in the table's memo file (.MB), which is missing").arg(where));
        if (!m_file.isOpen()) {
            m_file.setFileName(m_fileName);
            if (!m_file.open(QIODevice::ReadOnly))
                throw Error(QStringLiteral("The memo file %1 cannot be opened: %2").arg(m_fileName, m_file.errorString()));
        }
        const qint64 size = m_file.size();
        const quint32 index = offset & 0xFF;
        const qint64 block = qint64(offset & 0xFFFFFF00u);
        if (block < kBlock || block % kBlock != 0 || block + 12 > size)
            throw damaged(QStringLiteral("its pointer names the offset %1, which is no value block of the file of %2 bytes")
                              .arg(block).arg(size));
        const QByteArray head = ReadAt(block, 12);
        const int type = static_cast<unsigned char>(head[0]);
        if (index == 0xFF) {
            const quint32 stored = Le32(head, 3);
            const qint64 blocks = Le16(head, 1);
            if (type != 2 || stored != length || 9 + qint64(length) > blocks * kBlock || block + 9 + qint64(length) > size)
                throw damaged(QStringLiteral("its block at %1 (type %2, %3 blocks, %4 bytes) does not hold the %5 bytes "
                                             "the record names").arg(block).arg(type).arg(blocks).arg(stored).arg(length));
            return ReadAt(block + 9, length);
        }
        if (type != 3 || index >= 64)
            throw damaged(QStringLiteral("its pointer names entry %1 of the block at %2 (type %3)").arg(index).arg(block).arg(type));
        const QByteArray entry = ReadAt(block + 12 + 5 * qint64(index), 5);
        const qint64 at = qint64(static_cast<unsigned char>(entry[0])) * 16;
        const qint64 units = static_cast<unsigned char>(entry[1]);
        const qint64 rest = static_cast<unsigned char>(entry[4]);
        const bool sized = units > 0 && (units * 16 - (16 - rest) % 16 == qint64(length));
        if (!sized || at < 12 + 64 * 5 || at + qint64(length) > kBlock || block + at + qint64(length) > size)
            throw damaged(QStringLiteral("entry %1 of the block at %2 (at %3, %4 units) does not hold the %5 bytes the "
                                         "record names").arg(index).arg(block).arg(at).arg(units).arg(length));
        return ReadAt(block + at, length);
    }

    // The file beside the table file with that extension, in any case; empty when there is none.
    static QString CompanionFile(const QString& tableFile, const QString& extension)
    {
        const QFileInfo info(tableFile);
        const QString wanted = info.completeBaseName().toLower() + u'.' + extension;
        for (const QFileInfo& entry : info.dir().entryInfoList(QDir::Files)) {
            if (entry.fileName().toLower() == wanted)
                return entry.filePath();
        }
        return QString();
    }

private:
    static constexpr qint64 kBlock = 4096;

    QByteArray ReadAt(qint64 at, qint64 count)
    {
        QByteArray bytes;
        if (!m_file.seek(at) || (bytes = m_file.read(count)).size() != count)
            throw Error(QStringLiteral("The memo file %1 cannot be read: %2").arg(m_fileName, m_file.errorString()));
        return bytes;
    }
    static quint32 Le16(const QByteArray& b, int at)
    {
        return quint32(static_cast<unsigned char>(b[at])) | (quint32(static_cast<unsigned char>(b[at + 1])) << 8);
    }
    static quint32 Le32(const QByteArray& b, int at) { return Le16(b, at) | (Le16(b, at + 2) << 16); }

    QString m_fileName;
    QFile m_file;
};

void OpenForReading(Document& doc, const QString& fileName)
{
    if (!QFile::exists(fileName))
        throw Error(QStringLiteral("The table file %1 does not exist").arg(fileName));
    CheckTableFile(fileName);
    const int rc = PX_open_file(doc.get(), QFile::encodeName(fileName).constData());
    doc.Check(rc < 0, QStringLiteral("Cannot open the table %1").arg(fileName));
    doc.SetOpen();
}

// The converter of a table's texts: its code page, the system's own (windows-1250) when the
// table names none. Empty for a code page not known here.
QByteArray TextCodec(int codePage)
{
    return codePage == 0 ? QByteArray("windows-1250") : CodePageName(codePage);
}

// A field name as the table stores it: bytes in the table's code page.
QString DecodedName(const char* bytes, int codePage)
{
    const QByteArray codec = TextCodec(codePage);
    if (codec.isEmpty())
        return QString::fromLatin1(bytes); // no text of the table can be read then (the caller refuses)
    QStringDecoder decoder(codec.constData());
    return decoder.decode(QByteArray(bytes));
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
        header.Fields.push_back(Field{DecodedName(f.px_fname, head->px_doscodepage),
                                      int(static_cast<unsigned char>(f.px_ftype)), f.px_flen, f.px_fdc});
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
    BlobFile blobs(fileName);
    for (int recno = 0; recno < count; ++recno) {
        const bool haveRaw = PX_get_record(px, recno, raw.data()) != nullptr;
        if (!haveRaw)
            doc.Check(true, QStringLiteral("Cannot read record %1 of %2").arg(recno + 1).arg(fileName));
        // Memo and binary values are read here from the record's own bytes and the .MB file;
        // pxlib, which is given no .MB file, only says it cannot read those kept there.
        std::vector<std::optional<Value>> blobValues(static_cast<size_t>(fieldCount), std::nullopt);
        bool inBlobFile = false;
        for (int i = 0; i < fieldCount; ++i) {
            const Field& f = contents.header.Fields[size_t(i)];
            if (!IsBlobType(f.Type))
                continue;
            const char* bytes = raw.constData() + offsets[size_t(i)];
            const int leader = LeaderSize(f.Type, f.Length);
            auto le32 = [&](int at) {
                return quint32(static_cast<unsigned char>(bytes[at])) | (quint32(static_cast<unsigned char>(bytes[at + 1])) << 8)
                     | (quint32(static_cast<unsigned char>(bytes[at + 2])) << 16)
                     | (quint32(static_cast<unsigned char>(bytes[at + 3])) << 24);
            };
            const quint32 offset = le32(leader);
            const quint32 length = le32(leader + 4);
            const QString where = QStringLiteral("Record %1 of %2, field %3").arg(recno + 1).arg(fileName, f.Name);
            if (length == 0) {
                blobValues[size_t(i)] = Value();
            } else if (length <= quint32(leader)) {
                blobValues[size_t(i)] = Value::FromBytes(QByteArray(bytes, int(length)));
            } else {
                if (length > quint32(std::numeric_limits<int>::max() - 16))
                    throw Error(where + QStringLiteral(": the value is said to be %1 bytes long").arg(length));
                QByteArray value = blobs.Read(offset, length, where);
                // A graphic value starts with a head of 8 bytes of its own.
                if (f.Type == Graphic)
                    value.remove(0, 8);
                blobValues[size_t(i)] = Value::FromBytes(std::move(value));
                inBlobFile = true;
            }
        }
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
            if (blobValues[size_t(i)]) {
                record.push_back(*blobValues[size_t(i)]);
            } else if (!v || v->isnull || (!IsStringType(type) && zeroField(i))) {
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
        if (!values)
            doc.Check(true, QStringLiteral("Cannot read record %1 of %2").arg(recno + 1).arg(fileName));
        contents.valuesInBlobFile = contents.valuesInBlobFile || inBlobFile;
        if (inBlobFile)
            doc.Discard({"Blob data is not contained in record and a blob file is not set.", "Could not read blob data."});
        contents.warnings << doc.TakeWarnings(QStringLiteral("Record %1 of %2").arg(recno + 1).arg(fileName));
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
    // Names are stored in the table's code page, as its texts are.
    const QByteArray codec = TextCodec(header.CodePage);
    if (codec.isEmpty())
        throw Error(QStringLiteral("The code page %1 of the table %2 is not known here").arg(header.CodePage).arg(tableName));
    auto encoded = [&](const QString& name, const QString& what) {
        QStringEncoder encoder(codec.constData());
        QByteArray bytes = encoder.encode(name);
        if (encoder.hasError() || bytes.contains('\0'))
            throw Error(QStringLiteral("The %1 %2 holds a character that the code page of the table cannot hold").arg(what, name));
        return bytes;
    };
    std::vector<QByteArray> names;
    for (const Field& f : header.Fields) {
        names.push_back(encoded(f.Name, QStringLiteral("field name")));
        if (names.back().isEmpty() || names.back().size() > kLongestFieldName)
            throw Error(QStringLiteral("The field name %1 takes %2 bytes; a Paradox field name takes 1 to %3")
                            .arg(f.Name).arg(names.back().size()).arg(kLongestFieldName));
    }
    const QByteArray storedTableName = encoded(tableName, QStringLiteral("table name"));
    Document doc;
    pxdoc_t* px = doc.get();
    // pxlib owns the field list from here and frees it with its allocator.
    auto* fields = static_cast<pxfield_t*>(px->malloc(px, sizeof(pxfield_t) * size_t(fieldCount), "fields"));
    for (int i = 0; i < fieldCount; ++i) {
        const Field& f = header.Fields[size_t(i)];
        fields[i].px_fname = PX_strdup(px, names[size_t(i)].constData());
        fields[i].px_ftype = char(f.Type);
        fields[i].px_flen = f.Length;
        fields[i].px_fdc = f.Decimals;
    }
    QFile::remove(fileName);
    const int rc = PX_create_file(px, fields, fieldCount, QFile::encodeName(fileName).constData(), pxfFileTypNonIndexDB);
    doc.Check(rc < 0, QStringLiteral("Cannot create the table file %1").arg(fileName));
    doc.SetOpen();
    PX_set_tablename(px, storedTableName.constData());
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

namespace {

// A stored timestamp comes from the file: one that is no number, or lies millions of years away,
// names no instant (and would not fit the integers it is counted in).
bool IsInstant(double ms)
{
    return std::isfinite(ms) && std::fabs(ms) < 1e17;
}

} // namespace

QDate DateOfMilliseconds(double ms)
{
    return IsInstant(ms) ? DateOfDays(qint64(ms / 86400000.0)) : QDate();
}

QTime TimeOfMilliseconds(double ms)
{
    if (!IsInstant(ms))
        return QTime();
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
