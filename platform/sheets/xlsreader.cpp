#include "xlsreader.h"

#include "compoundfile.h"
#include "numberformat.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QtEndian>
#include <cstring>
#include <vector>

namespace beacon::sheets {

namespace {

// Record numbers of the binary workbook format used here.
enum : quint16 {
    recFormula = 0x0006,
    recEof = 0x000A,
    recFilePass = 0x002F,
    recDateMode = 0x0022,
    recContinue = 0x003C,
    recCodePage = 0x0042,
    recBoundSheet = 0x0085,
    recMulRk = 0x00BD,
    recRString = 0x00D6,
    recXf = 0x00E0,
    recSst = 0x00FC,
    recLabelSst = 0x00FD,
    recNumber = 0x0203,
    recLabel = 0x0204,
    recBoolErr = 0x0205,
    recString = 0x0207,
    recRk = 0x027E,
    recFormat = 0x041E,
    recBof = 0x0809,
};

constexpr int maxColumns = 256; // what the format can address; a column beyond it is damage

// Failures inside the reader; the constructor turns them into SheetError naming the file.
struct Damaged
{
    QString problem;
};
struct Locked
{
};
struct TooManyCells
{
};

[[noreturn]] void damaged(const char* problem = "poškozená struktura souboru")
{
    throw Damaged{QString::fromUtf8(problem)};
}

// One record of the workbook stream; every field read is checked against the record's own size.
struct Record
{
    const QByteArray* stream = nullptr;
    quint16 type = 0;
    qint64 at = 0; // of the data
    int size = 0;

    qint64 end() const { return at + size; }
    quint8 u8(int offset) const
    {
        check(offset, 1);
        return byte(offset);
    }
    quint16 u16(int offset) const
    {
        check(offset, 2);
        return quint16(byte(offset) | byte(offset + 1) << 8);
    }
    quint32 u32(int offset) const
    {
        check(offset, 4);
        return quint32(byte(offset)) | quint32(byte(offset + 1)) << 8 | quint32(byte(offset + 2)) << 16
            | quint32(byte(offset + 3)) << 24;
    }
    double f64(int offset) const
    {
        check(offset, 8);
        quint64 bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = bits << 8 | byte(offset + i);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    // One check for all the bytes of a field.
    void check(int offset, int count) const
    {
        if (offset < 0 || offset + count > size)
            damaged();
    }
    quint8 byte(int offset) const { return quint8((*stream)[at + offset]); }
};

Record recordAt(const QByteArray& stream, qint64 at)
{
    if (at < 0 || at + 4 > stream.size())
        damaged("záznam za koncem dat sešitu");
    Record r;
    r.stream = &stream;
    r.type = quint16(quint8(stream[at]) | quint8(stream[at + 1]) << 8);
    r.size = quint8(stream[at + 2]) | quint8(stream[at + 3]) << 8;
    r.at = at + 4;
    if (r.end() > stream.size())
        damaged("záznam za koncem dat sešitu");
    return r;
}

// The data of a record and of the CONTINUE records that carry it on, read as one sequence. A BIFF8
// text that runs into the next CONTINUE record goes on there after a new flags byte (whose bit 0
// says whether the characters have two bytes); anything else simply goes on.
class Pieces
{
public:
    Pieces(const Record& first, int offset)
        : m_record(first)
        , m_pos(first.at + offset)
    {
        if (offset < 0 || offset > first.size)
            damaged();
    }

    // Whether the data and its CONTINUE records are used up.
    bool atEnd() const
    {
        if (m_pos < m_record.end())
            return false;
        const QByteArray& s = *m_record.stream;
        const qint64 next = m_record.end();
        return next + 4 > s.size() || (quint8(s[next]) | quint8(s[next + 1]) << 8) != recContinue;
    }

    quint8 u8()
    {
        while (m_pos >= m_record.end())
            nextRecord();
        return quint8((*m_record.stream)[m_pos++]);
    }
    quint16 u16() { return quint16(u8() | u8() << 8); }
    quint32 u32() { return quint32(u16()) | quint32(u16()) << 16; }

    void skip(quint64 bytes)
    {
        while (bytes > 0) {
            while (m_pos >= m_record.end())
                nextRecord();
            const quint64 step = std::min<quint64>(bytes, quint64(m_record.end() - m_pos));
            m_pos += qint64(step);
            bytes -= step;
        }
    }

    // `count` characters, one or two bytes each as `wide` says at first.
    QString characters(int count, bool wide)
    {
        QString text;
        text.reserve(count);
        while (text.size() < count) {
            if (m_pos >= m_record.end()) {
                nextRecord();
                wide = u8() & 1;
                continue;
            }
            const qint64 available = (m_record.end() - m_pos) / (wide ? 2 : 1);
            if (available == 0)
                damaged("text přes hranici záznamu");
            const qsizetype take = qsizetype(std::min<qint64>(available, count - text.size()));
            const char* bytes = m_record.stream->constData() + m_pos;
            if (wide) {
                const qsizetype was = text.size();
                text.resize(was + take);
                qFromLittleEndian<char16_t>(bytes, take, text.data() + was);
                m_pos += 2 * take;
            } else {
                text += QLatin1String(bytes, take);
                m_pos += take;
            }
        }
        return text;
    }

    // A BIFF8 text: a character count (one or two bytes), flags, the counts of the rich-text runs
    // and of the phonetic data when the flags announce them, the characters, then those extras.
    QString biff8Text(bool shortCount)
    {
        const int count = shortCount ? u8() : u16();
        const quint8 flags = u8();
        const int runs = flags & 0x08 ? u16() : 0;
        const quint32 phonetic = flags & 0x04 ? u32() : 0;
        QString text = characters(count, flags & 1);
        skip(4 * quint64(runs) + phonetic);
        return text;
    }

private:
    void nextRecord()
    {
        const Record next = recordAt(*m_record.stream, m_record.end());
        if (next.type != recContinue)
            damaged("text přes hranici záznamu");
        m_record = next;
        m_pos = next.at;
    }

    Record m_record;
    qint64 m_pos;
};

QString errorText(int code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    default: return QStringLiteral("#N/A");
    }
}

// An RK value: a number packed into 30 bits, either a whole number or the high bits of a double,
// possibly to be divided by 100.
double rkValue(quint32 rk)
{
    double value;
    if (rk & 2) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return rk & 1 ? value / 100 : value;
}

// The code page of a BIFF5 workbook as a decoder name.
QByteArray codePageName(int codePage)
{
    switch (codePage) {
    case 367: return "US-ASCII";
    case 1200: return "UTF-16LE";
    case 0x8000:
    case 10000: return "macintosh";
    case 0x8001:
    case 1252:
        return "windows-1252";
    default:
        if (codePage >= 1250 && codePage <= 1258)
            return "windows-" + QByteArray::number(codePage);
        if (codePage == 437 || codePage == 850 || codePage == 852 || codePage == 866)
            return "IBM" + QByteArray::number(codePage);
        return "windows-1252";
    }
}

class WorkbookReader
{
public:
    WorkbookReader(const QByteArray& stream, SheetCells& cells)
        : m_stream(stream)
        , m_cells(cells)
    {
    }

    void read()
    {
        const qint64 sheet = readGlobals();
        readSheet(sheet);
    }

private:
    // The workbook globals up to their EOF; returns where the first sheet starts.
    qint64 readGlobals()
    {
        Record record = recordAt(m_stream, 0);
        if (record.type != recBof)
            damaged("datový proud není sešit");
        const int version = record.u16(0);
        if (version != 0x0600 && version != 0x0500)
            damaged("nepodporovaná verze formátu .xls (sešity z Excelu starších než verze 5 neumí)");
        m_biff8 = version == 0x0600;
        if (!m_biff8)
            m_decoder = QStringDecoder("windows-1252");
        QHash<int, DateClass> formats;
        qint64 firstSheet = -1;
        for (qint64 at = record.end();;) {
            record = recordAt(m_stream, at);
            at = record.end();
            switch (record.type) {
            case recEof:
                if (firstSheet < 0)
                    damaged("sešit nemá žádný list");
                return firstSheet;
            case recFilePass:
                throw Locked();
            case recCodePage:
                if (!m_biff8)
                    m_decoder = QStringDecoder(codePageName(record.u16(0)).constData());
                break;
            case recDateMode:
                m_date1904 = record.u16(0) == 1;
                break;
            case recFormat: {
                const int id = record.u16(0);
                QString code;
                if (m_biff8) {
                    Pieces pieces(record, 2);
                    code = pieces.biff8Text(false);
                } else {
                    code = legacyText(record, 2, true);
                }
                formats.insert(id, customClass(code));
                break;
            }
            case recXf: {
                const int id = record.u16(2);
                const auto custom = formats.constFind(id);
                m_xfs.push_back(custom != formats.constEnd() ? *custom : builtInClass(id));
                break;
            }
            case recBoundSheet:
                if (firstSheet < 0) {
                    firstSheet = record.u32(0);
                    if (record.u8(5) != 0)
                        throw Damaged{QStringLiteral("první list není tabulka")};
                }
                break;
            case recSst:
                if (m_biff8)
                    readSharedStrings(record);
                break;
            default:
                break;
            }
        }
    }

    // The shared strings: two counts, then the texts, running on through CONTINUE records.
    void readSharedStrings(const Record& record)
    {
        const quint32 unique = record.u32(4);
        Pieces pieces(record, 8);
        while (m_strings.size() < unique && !pieces.atEnd())
            m_strings.push_back(pieces.biff8Text(false));
        // The cells refer to them by number, so the sheet does not keep a copy for each cell.
        m_cells.setSharedTexts(m_strings);
    }

    // A BIFF5 text: a length of one or two bytes, then bytes in the workbook's code page.
    QString legacyText(const Record& record, int offset, bool shortLength)
    {
        const int length = shortLength ? record.u8(offset) : record.u16(offset);
        const int start = offset + (shortLength ? 1 : 2);
        if (start + length > record.size)
            damaged();
        return m_decoder.decode(QByteArrayView(m_stream.constData() + record.at + start, length));
    }

    // An inline text of a cell or a formula result, in either version.
    QString cellText(const Record& record, int offset)
    {
        if (!m_biff8)
            return legacyText(record, offset, false);
        Pieces pieces(record, offset);
        return pieces.biff8Text(false);
    }

    Cell number(double value, int xf) const
    {
        const DateClass cls = xf < int(m_xfs.size()) ? m_xfs[size_t(xf)] : DateClass::None;
        return cls == DateClass::None ? Cell::ofNumber(value) : cellFromSerial(value, cls, m_date1904);
    }

    void put(int row, int column, Cell cell)
    {
        if (column >= maxColumns)
            damaged("buňka mimo rozsah listu");
        if (!m_cells.add(row, column, std::move(cell)))
            throw TooManyCells();
    }

    // The first sheet's records, skipping any embedded substream (a chart) between its own BOF
    // and EOF.
    void readSheet(qint64 start)
    {
        Record record = recordAt(m_stream, start);
        if (record.type != recBof)
            damaged("list nezačíná na udaném místě");
        // A cell's record takes 14 bytes or more (its header, place, format and value; a run of
        // numbers 6 a cell): room for the cells the rest of the stream can hold, so that the list
        // of cells does not grow by copying itself again and again.
        m_cells.reserve((m_stream.size() - start) / 14);
        int depth = 1;
        int pendingRow = -1, pendingColumn = -1; // a formula whose text result follows
        for (qint64 at = record.end(); depth > 0;) {
            record = recordAt(m_stream, at);
            at = record.end();
            if (record.type == recBof) {
                ++depth;
                continue;
            }
            if (record.type == recEof) {
                --depth;
                continue;
            }
            if (depth > 1)
                continue;
            if (record.type != recString && record.type != recContinue)
                pendingRow = -1;
            switch (record.type) {
            case recNumber:
                put(record.u16(0), record.u16(2), number(record.f64(6), record.u16(4)));
                break;
            case recRk:
                put(record.u16(0), record.u16(2), number(rkValue(record.u32(6)), record.u16(4)));
                break;
            case recMulRk: {
                const int row = record.u16(0);
                const int first = record.u16(2);
                const int count = (record.size - 6) / 6;
                for (int i = 0; i < count; ++i)
                    put(row, first + i, number(rkValue(record.u32(6 + 6 * i)), record.u16(4 + 6 * i)));
                break;
            }
            case recLabelSst: {
                const quint32 index = record.u32(6);
                if (index >= m_strings.size())
                    damaged("odkaz na neexistující sdílený text");
                const int column = record.u16(2);
                if (column >= maxColumns)
                    damaged("buňka mimo rozsah listu");
                if (!m_cells.addSharedText(record.u16(0), column, qsizetype(index)))
                    throw TooManyCells();
                break;
            }
            case recLabel:
            case recRString:
                put(record.u16(0), record.u16(2), Cell::ofText(cellText(record, 6)));
                break;
            case recBoolErr:
                put(record.u16(0), record.u16(2),
                    record.u8(7) ? Cell::ofError(errorText(record.u8(6))) : Cell::ofBoolean(record.u8(6) != 0));
                break;
            case recFormula:
                readFormula(record, pendingRow, pendingColumn);
                break;
            case recString:
                if (pendingRow >= 0)
                    put(pendingRow, pendingColumn, Cell::ofText(cellText(record, 0)));
                pendingRow = -1;
                break;
            default:
                break;
            }
        }
    }

    // A formula by the result the file stores with it: a number (typed by the cell's format),
    // or, marked by 0xFFFF in the last two bytes, a text (in the STRING record that follows), a
    // truth value, an error or an empty text.
    void readFormula(const Record& record, int& pendingRow, int& pendingColumn)
    {
        const int row = record.u16(0);
        const int column = record.u16(2);
        if (record.u16(12) != 0xFFFF) {
            put(row, column, number(record.f64(6), record.u16(4)));
            return;
        }
        switch (record.u8(6)) {
        case 0:
            // Until the text arrives the formula has no result.
            put(row, column, Cell{Cell::Kind::NoResult, {}, 0, {}, {}});
            pendingRow = row;
            pendingColumn = column;
            break;
        case 1:
            put(row, column, Cell::ofBoolean(record.u8(8) != 0));
            break;
        case 2:
            put(row, column, Cell::ofError(errorText(record.u8(8))));
            break;
        case 3:
            put(row, column, Cell::ofText(QString()));
            break;
        default:
            damaged("neznámý druh výsledku vzorce");
        }
    }

    const QByteArray& m_stream;
    SheetCells& m_cells;
    bool m_biff8 = true;
    bool m_date1904 = false;
    QStringDecoder m_decoder;
    std::vector<DateClass> m_xfs;
    std::vector<QString> m_strings;
};

QByteArray readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SheetError(QStringLiteral("Soubor %1 nelze otevřít: %2").arg(path, file.errorString()));
    if (file.size() > XlsReader::maxFileBytes)
        throw SheetError(QStringLiteral("Sešit %1 je příliš velký: má víc než %2 MB.")
                             .arg(path)
                             .arg(XlsReader::maxFileBytes / (1024 * 1024)));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw SheetError(QStringLiteral("Soubor %1 nelze přečíst: %2").arg(path, file.errorString()));
    return data;
}

} // namespace

XlsReader::XlsReader(const QString& path)
    : XlsReader(readWhole(path), path)
{
}

XlsReader::XlsReader(const QByteArray& data, const QString& name)
{
    const SheetError locked(
        QStringLiteral("Sešit %1 je chráněn heslem; uložte ho bez hesla a zkuste to znovu.").arg(name));
    try {
        const CompoundFile compound(data);
        std::optional<QByteArray> stream = compound.stream(QStringLiteral("Workbook"));
        if (!stream)
            stream = compound.stream(QStringLiteral("Book"));
        if (!stream) {
            if (compound.has(QStringLiteral("EncryptedPackage")))
                throw locked;
            throw Damaged{QStringLiteral("soubor neobsahuje sešit")};
        }
        WorkbookReader(*stream, m_cells).read();
    } catch (const CompoundFileDamaged&) {
        throw SheetError(QStringLiteral("Sešit %1 nelze přečíst: poškozená struktura souboru.").arg(name));
    } catch (const Damaged& e) {
        throw SheetError(QStringLiteral("Sešit %1 nelze přečíst: %2.").arg(name, e.problem));
    } catch (const Locked&) {
        throw locked;
    } catch (const TooManyCells&) {
        throw SheetError(QStringLiteral("Sešit %1 je příliš velký: první list má víc než %2 buněk.")
                             .arg(name)
                             .arg(SheetCells::maxCells));
    }
    m_cells.finish();
}

Cell XlsReader::cell(int row, int column) const
{
    return m_cells.cell(row, column);
}

} // namespace beacon::sheets
