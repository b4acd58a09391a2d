#include "xlsxreader.h"

#include "numberformat.h"
#include "xmlscanner.h"

#include <QBuffer>
#include <QDateTime>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace beacon::sheets {

namespace {

// The format limits of .xlsx; anything beyond them is a damaged file.
constexpr int maxRows = 1048576;
constexpr int maxColumns = SheetCells::maxColumns;
// The longest piece of markup (a tag with its attributes, a comment) the bulk parts may hold.
constexpr qint64 maxTokenBytes = 1024 * 1024;

// Strings in the file may carry characters XML cannot hold as _xHHHH_ (e.g. _x000D_ for a
// carriage return, _x005F_ for the underscore itself).
QString unescapeOoxml(const QString& text)
{
    if (!text.contains(QStringLiteral("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'_' && i + 6 < text.size() && text.at(i + 1) == u'x' && text.at(i + 6) == u'_') {
            ushort code = 0;
            bool hex = true;
            for (qsizetype k = i + 2; k < i + 6 && hex; ++k) {
                const char16_t c = text.at(k).unicode();
                const int digit = c >= u'0' && c <= u'9' ? c - u'0'
                    : c >= u'a' && c <= u'f'             ? c - u'a' + 10
                    : c >= u'A' && c <= u'F'             ? c - u'A' + 10
                                                         : -1;
                hex = digit >= 0;
                code = ushort(code * 16 + digit);
            }
            if (hex) {
                out += QChar(code);
                i += 6;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

// Folder part of a part name ("xl/workbook.xml" -> "xl/").
QString folderOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

} // namespace

class XlsxLoader
{
public:
    // Reads the file `path`, or the archive in `device` when one is given (`path` then names it).
    XlsxLoader(const QString& path, QIODevice* device, XlsxReader& target)
        : m_path(path)
        , m_target(target)
    {
        if (device)
            m_zip.setIoDevice(device);
        else
            m_zip.setZipName(path);
    }

    void load();
    // Hands the sheet's rows to `visit` instead of keeping them (load() then keeps no cells), and
    // calls `pause` (when set) between the pieces of a part unpacked before the sheet. load()
    // raises StoppedByPause when it returned false.
    void visitRows(const SheetRowVisitor* visit, const SheetReadPause* pause)
    {
        m_visit = visit;
        m_pause = pause && *pause ? pause : nullptr;
    }
    struct StoppedByPause
    {
    };

private:
    struct Relationship
    {
        QString type;
        QString target; // resolved part name
    };

    [[noreturn]] void corrupt(const QString& problem) const
    {
        throw SheetError(QStringLiteral("Sešit %1 je poškozený nebo neúplný: %2.").arg(m_path, problem));
    }

    void indexParts();
    // Unpacks a part piece by piece into sink(data, size), which returns false to stop early.
    template <typename Sink>
    void streamPart(const QString& name, Sink&& sink);
    QByteArray readPart(const QString& name);
    // The unpacked size the archive states for a part (it may lie: only a hint); 0 when unknown.
    qint64 declaredSize(const QString& name);
    void startXml(QXmlStreamReader& xml, const QByteArray& data);
    void finishXml(QXmlStreamReader& xml, const QString& part);
    QString resolve(const QString& base, const QString& target) const;
    QList<std::pair<QString, Relationship>> readRelationships(const QString& part);
    static const Relationship* findByType(const QList<std::pair<QString, Relationship>>& rels, QStringView suffix);

    void readStyles(const QString& part);
    void readSharedStrings(const QString& part);
    void readSheet(const QString& part);
    void parseBulk(const QString& part, XmlHandler& handler);
    Cell makeCell(const std::string& type, const std::string& value, bool hasValue, bool hasFormula, int style,
                  const std::string& inlineText, int row, int column) const;

    QString m_path;
    QuaZip m_zip;
    XlsxReader& m_target;
    QHash<QString, QString> m_parts; // lower-case name -> name as stored
    bool m_date1904 = false;
    std::vector<DateClass> m_styles; // by cell style index
    std::vector<QString> m_strings;
    const SheetRowVisitor* m_visit = nullptr;
    const SheetReadPause* m_pause = nullptr;
    // Of the part being unpacked: bytes so far and the size it declares.
    qint64 m_partDone = 0;
    qint64 m_partTotal = 0;

    friend class SharedStringsParser;
    friend class SheetParser;
};

void XlsxLoader::indexParts()
{
    if (!m_zip.open(QuaZip::mdUnzip))
        corrupt(QStringLiteral("soubor není čitelný archiv zip"));
    const QStringList names = m_zip.getFileNameList();
    if (m_zip.getZipError() != UNZ_OK)
        corrupt(QStringLiteral("nelze číst obsah archivu (chyba %1)").arg(m_zip.getZipError()));
    for (const QString& name : names) {
        bool bad = name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\') || name.contains(u':');
        for (const QChar ch : name)
            bad = bad || ch.unicode() < 0x20 || ch.unicode() == 0x7F;
        const QStringList segments = name.split(u'/');
        bad = bad || segments.contains(QStringLiteral("..")) || segments.contains(QStringLiteral("."));
        if (bad)
            corrupt(QStringLiteral("nepřípustný název části „%1“").arg(name));
        // Part names do not depend on letter case; two parts of one name would let two programs
        // read two different workbooks from the same file.
        const QString key = name.toLower();
        if (m_parts.contains(key))
            corrupt(QStringLiteral("část „%1“ je v archivu dvakrát").arg(name));
        m_parts.insert(key, name);
    }
}

template <typename Sink>
void XlsxLoader::streamPart(const QString& name, Sink&& sink)
{
    const auto stored = m_parts.constFind(name.toLower());
    if (stored == m_parts.constEnd())
        corrupt(QStringLiteral("chybí část %1").arg(name));
    m_partDone = 0;
    m_partTotal = declaredSize(name);
    if (!m_zip.setCurrentFile(*stored, QuaZip::csSensitive))
        corrupt(QStringLiteral("část %1 nelze najít (chyba %2)").arg(name).arg(m_zip.getZipError()));
    QuaZipFile file(&m_zip);
    if (!file.open(QIODevice::ReadOnly))
        corrupt(QStringLiteral("část %1 nelze otevřít (chyba %2)").arg(name).arg(file.getZipError()));

    // The declared size may lie; what counts is what unpacks.
    qint64 total = 0;
    char buffer[1 << 16];
    for (;;) {
        const qint64 got = file.read(buffer, sizeof buffer);
        if (got < 0)
            corrupt(QStringLiteral("část %1 nelze rozbalit").arg(name));
        if (got == 0)
            break;
        if (total > 0 && m_pause && !(*m_pause)())
            throw StoppedByPause{};
        total += got;
        m_partDone = total;
        if (total > XlsxReader::maxPartBytes)
            throw SheetError(QStringLiteral("Sešit %1 je příliš velký: část %2 má po rozbalení víc než %3 MB.")
                                 .arg(m_path, name)
                                 .arg(XlsxReader::maxPartBytes / (1024 * 1024)));
        if (!sink(buffer, got))
            return; // the rest of the part is not needed
    }
    file.close();
    // Closing checks the stored checksum against the unpacked data.
    if (file.getZipError() != UNZ_OK)
        corrupt(QStringLiteral("část %1 má chybný kontrolní součet").arg(name));
}

qint64 XlsxLoader::declaredSize(const QString& name)
{
    const auto stored = m_parts.constFind(name.toLower());
    QuaZipFileInfo64 info;
    if (stored == m_parts.constEnd() || !m_zip.setCurrentFile(*stored, QuaZip::csSensitive) || !m_zip.getCurrentFileInfo(&info))
        return 0;
    return qint64(std::min<quint64>(info.uncompressedSize, quint64(XlsxReader::maxPartBytes)));
}

QByteArray XlsxLoader::readPart(const QString& name)
{
    QByteArray data;
    streamPart(name, [&](const char* bytes, qint64 size) {
        data.append(bytes, size);
        return true;
    });
    return data;
}

void XlsxLoader::startXml(QXmlStreamReader& xml, const QByteArray& data)
{
    xml.clear();
    xml.addData(data);
}

void XlsxLoader::finishXml(QXmlStreamReader& xml, const QString& part)
{
    if (xml.hasError())
        corrupt(QStringLiteral("část %1, řádek %2: %3").arg(part).arg(xml.lineNumber()).arg(xml.errorString()));
}

QString XlsxLoader::resolve(const QString& base, const QString& target) const
{
    QString joined = target.startsWith(u'/') ? target.mid(1) : folderOf(base) + target;
    QStringList out;
    for (const QString& segment : joined.split(u'/')) {
        if (segment.isEmpty() || segment == u".")
            continue;
        if (segment == u"..") {
            if (out.isEmpty())
                corrupt(QStringLiteral("odkaz „%1“ míří mimo sešit").arg(target));
            out.removeLast();
        } else {
            out.append(segment);
        }
    }
    return out.join(u'/');
}

QList<std::pair<QString, XlsxLoader::Relationship>> XlsxLoader::readRelationships(const QString& part)
{
    QList<std::pair<QString, Relationship>> rels;
    const QString relsPart = folderOf(part) + QStringLiteral("_rels/") + part.mid(folderOf(part).size())
        + QStringLiteral(".rels");
    const QByteArray data = readPart(relsPart);
    QXmlStreamReader xml;
    startXml(xml, data);
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::DTD)
            corrupt(QStringLiteral("část %1 obsahuje DTD").arg(relsPart));
        if (token == QXmlStreamReader::StartElement && xml.name() == u"Relationship") {
            const auto attrs = xml.attributes();
            if (attrs.value(QLatin1String("TargetMode")) == u"External")
                continue;
            rels.append({attrs.value(QLatin1String("Id")).toString(),
                         Relationship{attrs.value(QLatin1String("Type")).toString(),
                                      resolve(part, attrs.value(QLatin1String("Target")).toString())}});
        }
    }
    finishXml(xml, relsPart);
    return rels;
}

const XlsxLoader::Relationship* XlsxLoader::findByType(const QList<std::pair<QString, Relationship>>& rels,
                                                      QStringView suffix)
{
    for (const auto& rel : rels)
        if (rel.second.type.endsWith(suffix))
            return &rel.second;
    return nullptr;
}

void XlsxLoader::load()
{
    indexParts();

    // The package relationships name the workbook; the workbook's name its sheets, strings and
    // styles. Relationship types end alike in the transitional and the strict vocabulary.
    const auto packageRels = readRelationships(QString());
    const Relationship* office = findByType(packageRels, u"/officeDocument");
    if (!office)
        corrupt(QStringLiteral("balíček neodkazuje na sešit"));
    const QString workbookPart = office->target;
    const auto workbookRels = readRelationships(workbookPart);

    QString firstSheetId;
    {
        const QByteArray data = readPart(workbookPart);
        QXmlStreamReader xml;
        startXml(xml, data);
        while (!xml.atEnd() && firstSheetId.isEmpty()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::DTD)
                corrupt(QStringLiteral("část %1 obsahuje DTD").arg(workbookPart));
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"workbookPr") {
                const auto flag = xml.attributes().value(QLatin1String("date1904"));
                m_date1904 = flag == u"1" || flag == u"true";
            } else if (xml.name() == u"sheet") {
                for (const auto& attr : xml.attributes())
                    if (attr.name() == u"id" && !attr.prefix().isEmpty())
                        firstSheetId = attr.value().toString();
                if (firstSheetId.isEmpty())
                    corrupt(QStringLiteral("list bez odkazu na svá data"));
            }
        }
        finishXml(xml, workbookPart);
    }
    if (firstSheetId.isEmpty())
        corrupt(QStringLiteral("sešit nemá žádný list"));

    const Relationship* sheet = nullptr;
    for (const auto& rel : workbookRels)
        if (rel.first == firstSheetId)
            sheet = &rel.second;
    if (!sheet)
        corrupt(QStringLiteral("chybí data prvního listu"));
    if (!sheet->type.endsWith(u"/worksheet"))
        corrupt(QStringLiteral("první list není tabulka"));

    if (const Relationship* styles = findByType(workbookRels, u"/styles"))
        readStyles(styles->target);
    if (const Relationship* strings = findByType(workbookRels, u"/sharedStrings"))
        readSharedStrings(strings->target);
    // From the sheet's first row on, the rows handed over are the caller's turns.
    m_pause = nullptr;
    readSheet(sheet->target);
    if (!m_visit)
        m_target.m_cells.finish();
}

void XlsxLoader::readStyles(const QString& part)
{
    const QByteArray data = readPart(part);
    QHash<int, DateClass> custom;
    QXmlStreamReader xml;
    startXml(xml, data);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::DTD)
            corrupt(QStringLiteral("část %1 obsahuje DTD").arg(part));
        if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs")
            inCellXfs = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"numFmt") {
            const auto attrs = xml.attributes();
            custom.insert(attrs.value(QLatin1String("numFmtId")).toInt(), customClass(attrs.value(QLatin1String("formatCode")).toString()));
        } else if (xml.name() == u"cellXfs") {
            inCellXfs = true;
        } else if (inCellXfs && xml.name() == u"xf") {
            const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
            const auto found = custom.constFind(id);
            m_styles.push_back(found != custom.constEnd() ? *found : builtInClass(id));
        }
    }
    finishXml(xml, part);
}

// The two parts that grow with the data, the shared strings and the sheet, are read by our own
// XML scanner while they unpack (xmlscanner.h): they are most of a workbook's reading time, and
// general-purpose parsers spend several times as long on them. The small parts above keep
// QXmlStreamReader.
namespace {

// Where the parser of a bulk part gets its bytes in UTF-8: as they are, or turned into UTF-8 from
// the encoding the part's first bytes or its declaration name (parts may be in UTF-16; every
// program we know writes UTF-8).
class Utf8Feed
{
public:
    // Looks at the part's first piece; the encoding's name when no decoder knows it.
    QString start(const char* data, qint64 size)
    {
        const QByteArrayView head(data, size);
        if (head.startsWith("\xEF\xBB\xBF")) {
            m_skip = 3;
            return {};
        }
        QByteArray name;
        if (head.startsWith("\xFE\xFF") || head.startsWith(QByteArrayView("\0<\0?", 4)))
            name = "UTF-16BE";
        else if (head.startsWith("\xFF\xFE") || head.startsWith(QByteArrayView("<\0?\0", 4)))
            name = "UTF-16LE";
        else if (head.startsWith("<?xml")) {
            // encoding="..." within the declaration
            const qsizetype close = head.indexOf("?>");
            const QByteArrayView declaration = head.first(close < 0 ? std::min<qsizetype>(size, 200) : close);
            const qsizetype at = declaration.indexOf("encoding");
            if (at >= 0) {
                qsizetype i = at + 8;
                while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '=' || declaration[i] == '\t'))
                    ++i;
                if (i < declaration.size() && (declaration[i] == '"' || declaration[i] == '\'')) {
                    const qsizetype endQuote = declaration.indexOf(declaration[i], i + 1);
                    if (endQuote > i)
                        name = declaration.sliced(i + 1, endQuote - i - 1).toByteArray().toUpper();
                }
            }
            if (name == "UTF-8" || name == "UTF8" || name == "US-ASCII" || name == "ASCII")
                name.clear(); // ASCII is UTF-8 too
        }
        if (name.isEmpty())
            return {};
        m_decoder = QStringDecoder(name.constData());
        return m_decoder.isValid() ? QString() : QString::fromLatin1(name);
    }

    // The piece in UTF-8.
    QByteArrayView convert(const char* data, qint64 size)
    {
        if (m_decoder.isValid()) {
            m_converted = QString(m_decoder.decode(QByteArrayView(data, size))).toUtf8();
            return m_converted;
        }
        const qint64 skip = std::min(m_skip, size);
        m_skip -= skip;
        return QByteArrayView(data + skip, size - skip);
    }

private:
    QStringDecoder m_decoder;
    QByteArray m_converted;
    qint64 m_skip = 0;
};

} // namespace

void XlsxLoader::parseBulk(const QString& part, XmlHandler& handler)
{
    XmlScanner scanner(handler, maxTokenBytes);
    const auto failed = [&] {
        if (handler.done)
            return false;
        switch (scanner.problem()) {
        case XmlScanner::Problem::DocumentType:
            corrupt(QStringLiteral("část %1 obsahuje DTD").arg(part));
        case XmlScanner::Problem::TooLong:
            corrupt(QStringLiteral("část %1 obsahuje příliš dlouhý prvek").arg(part));
        default:
            corrupt(QStringLiteral("část %1, řádek %2: %3").arg(part).arg(scanner.line()).arg(scanner.description()));
        }
    };
    Utf8Feed feed;
    bool first = true;
    bool stopped = false;
    streamPart(part, [&](const char* bytes, qint64 size) {
        if (first) {
            first = false;
            const QString unknown = feed.start(bytes, size);
            if (!unknown.isEmpty())
                corrupt(QStringLiteral("část %1 je v kódování %2, které neznám").arg(part, unknown));
        }
        const QByteArrayView utf8 = feed.convert(bytes, size);
        if (!scanner.feed(utf8.data(), std::size_t(utf8.size()))) {
            stopped = true;
            return failed();
        }
        return true;
    });
    if (!stopped && !scanner.finish())
        failed();
    if (!handler.done)
        corrupt(QStringLiteral("část %1 je neúplná").arg(part));
}

class SharedStringsParser : public XmlHandler
{
public:
    explicit SharedStringsParser(XlsxLoader& loader)
        : m_loader(loader)
    {
    }

    // Plain text is one <t>; rich text is runs <r><rPr/><t/></r>; phonetic guides <rPh> are not
    // part of the text.
    void start(std::string_view name, const std::vector<XmlAttribute>& attributes) override
    {
        if (name == "sst") {
            // Room for the texts the table announces (a hint, bounded as the cells are).
            if (const std::string_view* count = findAttribute(attributes, "uniqueCount")) {
                qint64 announced = 0;
                std::from_chars(count->data(), count->data() + count->size(), announced);
                m_loader.m_strings.reserve(std::size_t(std::clamp<qint64>(announced, 0, 100'000)));
            }
        } else if (name == "si") {
            m_current.clear();
        } else if (name == "rPh") {
            ++m_phonetic;
        } else if (name == "t" && m_phonetic == 0) {
            m_capture = true;
        }
    }
    void end(std::string_view name) override
    {
        if (name == "t") {
            m_capture = false;
        } else if (name == "rPh") {
            --m_phonetic;
        } else if (name == "si") {
            if (qint64(m_loader.m_strings.size()) >= XlsxReader::maxCells)
                throw SheetError(QStringLiteral("Sešit %1 je příliš velký: má víc než %2 sdílených textů.")
                                     .arg(m_loader.m_path)
                                     .arg(XlsxReader::maxCells));
            m_loader.m_strings.push_back(unescapeOoxml(QString::fromUtf8(m_current)));
        } else if (name == "sst") {
            done = true;
        }
    }
    void text(std::string_view data) override
    {
        if (m_capture)
            m_current.append(data);
    }

private:
    XlsxLoader& m_loader;
    std::string m_current;
    int m_phonetic = 0;
    bool m_capture = false;
};

void XlsxLoader::readSharedStrings(const QString& part)
{
    SharedStringsParser parser(*this);
    parseBulk(part, parser);
    if (m_visit)
        return; // rows handed over take their texts from here
    m_target.m_cells.setSharedTexts(std::move(m_strings));
    m_strings = {};
}

static QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

Cell XlsxLoader::makeCell(const std::string& type, const std::string& value, bool hasValue, bool hasFormula,
                          int style, const std::string& inlineText, int row, int column) const
{
    const auto bad = [&](const QString& what) {
        corrupt(QStringLiteral("buňka %1: %2").arg(cellName(row, column), what));
    };
    if (type == "inlineStr")
        return Cell::ofText(unescapeOoxml(fromUtf8(inlineText)));
    if (!hasValue)
        // No stored value: a formula never calculated (or saved without its results), or a
        // cell that only carries a style.
        return hasFormula ? Cell{Cell::Kind::NoResult, {}, 0, {}, {}} : Cell();
    if (type.empty() || type == "n") {
        double number = 0;
        const char* first = value.data();
        const char* last = first + value.size();
        while (first < last && *first == ' ')
            ++first;
        while (last > first && last[-1] == ' ')
            --last;
        const auto [end, ec] = std::from_chars(first, last, number);
        if (ec != std::errc() || end != last || first == last)
            bad(QStringLiteral("neplatné číslo „%1“").arg(fromUtf8(value)));
        const DateClass cls = style >= 0 && size_t(style) < m_styles.size() ? m_styles[size_t(style)] : DateClass::None;
        return cls == DateClass::None ? Cell::ofNumber(number) : cellFromSerial(number, cls, m_date1904);
    }
    if (type == "str")
        return Cell::ofText(unescapeOoxml(fromUtf8(value)));
    if (type == "b") {
        if (value == "1" || value == "true")
            return Cell::ofBoolean(true);
        if (value == "0" || value == "false")
            return Cell::ofBoolean(false);
        bad(QStringLiteral("neplatná logická hodnota „%1“").arg(fromUtf8(value)));
    }
    if (type == "e")
        return Cell::ofError(fromUtf8(value));
    if (type == "d") {
        // ISO 8601: a date, a date and time, or a time alone.
        const QString trimmed = fromUtf8(value).trimmed();
        if (trimmed.startsWith(u'T') || (trimmed.size() >= 3 && trimmed.at(2) == u':')) {
            const QTime time = QTime::fromString(trimmed.mid(trimmed.startsWith(u'T') ? 1 : 0, 8), Qt::ISODate);
            if (time.isValid())
                return Cell::ofTime(time);
        } else {
            const QDate date = QDate::fromString(trimmed.left(10), Qt::ISODate);
            QTime time(0, 0);
            if (trimmed.size() > 10)
                time = QTime::fromString(trimmed.mid(11, 8), Qt::ISODate);
            if (date.isValid() && time.isValid())
                return Cell::ofDateTime(date, time);
        }
        bad(QStringLiteral("neplatné datum „%1“").arg(trimmed));
    }
    bad(QStringLiteral("neznámý typ „%1“").arg(fromUtf8(type)));
    return Cell(); // not reached
}

class SheetParser : public XmlHandler
{
public:
    SheetParser(XlsxLoader& loader, SheetCells& cells)
        : m_loader(loader)
        , m_cells(cells)
    {
    }

    void start(std::string_view name, const std::vector<XmlAttribute>& attributes) override
    {
        if (!m_inSheetData) {
            m_inSheetData = name == "sheetData";
        } else if (m_inCell) {
            if (name == "v") {
                m_value.clear();
                m_capture = &m_value;
                m_hasValue = true;
            } else if (name == "f") {
                m_hasFormula = true;
            } else if (name == "is") {
                m_inInline = true;
            } else if (m_inInline && name == "rPh") {
                ++m_phonetic;
            } else if (m_inInline && m_phonetic == 0 && name == "t") {
                m_capture = &m_inline;
            }
        } else if (name == "c") {
            startCell(attributes);
        } else if (name == "row") {
            startRow(attributes);
        }
    }

    void end(std::string_view name) override
    {
        if (m_inCell) {
            if (name == "c") {
                endCell();
            } else if (name == "v" || name == "t") {
                m_capture = nullptr;
            } else if (name == "rPh") {
                --m_phonetic;
            } else if (name == "is") {
                m_inInline = false;
            }
        } else if (name == "row") {
            m_inRow = false;
            if (m_loader.m_visit)
                handRow();
        } else if (name == "sheetData") {
            done = true; // the rest (merged cells, page setup ...) holds no values
        }
    }

    void text(std::string_view data) override
    {
        if (m_capture)
            m_capture->append(data);
    }

private:
    // Row by row: the cells of the row being read, handed over when it ends.
    void keepInRow(bool hasValue)
    {
        Cell cell;
        if (hasValue && m_type == "s") {
            qint64 index = 0;
            const char* end = m_value.data() + m_value.size();
            const auto [stop, ec] = std::from_chars(m_value.data(), end, index);
            if (ec != std::errc() || stop != end || index < 0 || size_t(index) >= m_loader.m_strings.size())
                m_loader.corrupt(QStringLiteral("buňka %1: neplatný odkaz na sdílený text „%2“")
                                     .arg(cellName(m_row, m_column), QString::fromUtf8(m_value.data(), qsizetype(m_value.size()))));
            cell = Cell::ofText(m_loader.m_strings[size_t(index)]);
        } else {
            cell = m_loader.makeCell(m_type, m_value, hasValue, m_hasFormula, m_style, m_inline, m_row, m_column);
        }
        if (cell.isEmpty())
            return;
        if (!m_pending.cells.empty() && m_pending.cells.back().first >= m_column) {
            // A cell written again later wins, as when the sheet is read whole.
            auto at = std::lower_bound(m_pending.cells.begin(), m_pending.cells.end(), m_column,
                                       [](const auto& entry, int column) { return entry.first < column; });
            if (at != m_pending.cells.end() && at->first == m_column)
                at->second = std::move(cell);
            else
                m_pending.cells.insert(at, {m_column, std::move(cell)});
            return;
        }
        m_pending.cells.emplace_back(m_column, std::move(cell));
    }

    void handRow()
    {
        if (m_pending.cells.empty())
            return;
        if (m_row <= m_lastHanded)
            m_loader.corrupt(QStringLiteral("řádek %1 je uveden po řádku %2").arg(m_row + 1).arg(m_lastHanded + 1));
        m_lastHanded = m_pending.row = m_row;
        const qint64 total = m_loader.m_partTotal;
        const int permille = total > 0 ? int(std::min<qint64>(1000, m_loader.m_partDone * 1000 / total)) : 0;
        if (!(*m_loader.m_visit)(m_pending, permille))
            done = true; // the rest is not wanted
        m_pending.cells.clear();
    }

    void startRow(const std::vector<XmlAttribute>& attributes)
    {
        const std::string_view* r = findAttribute(attributes, "r");
        if (!r) {
            ++m_row;
        } else {
            const char* end = r->data() + r->size();
            const auto [stop, ec] = std::from_chars(r->data(), end, m_row);
            if (ec != std::errc() || stop != end)
                m_loader.corrupt(QStringLiteral("neplatné číslo řádku „%1“").arg(fromUtf8(*r)));
            --m_row;
        }
        if (m_row < 0 || m_row >= maxRows)
            m_loader.corrupt(QStringLiteral("řádek %1 je mimo rozsah listu").arg(qint64(m_row) + 1));
        // Rows are not kept, only their cells; but a sheet has no more rows than the format's,
        // so more row elements are no sheet (and would cost time for nothing).
        if (++m_rowElements > maxRows)
            m_loader.corrupt(QStringLiteral("list má víc řádků, než formát dovoluje"));
        m_column = -1;
        m_inRow = true;
    }

    void startCell(const std::vector<XmlAttribute>& attributes)
    {
        if (!m_inRow)
            m_loader.corrupt(QStringLiteral("buňka mimo řádek"));
        // One pass over the attributes: a cell has few, and a search for each name costs more.
        const std::string_view* ref = nullptr;
        const std::string_view* type = nullptr;
        const std::string_view* style = nullptr;
        for (const XmlAttribute& attribute : attributes) {
            if (attribute.name.size() != 1)
                continue;
            switch (attribute.name[0]) {
            case 'r':
                ref = &attribute.value;
                break;
            case 't':
                type = &attribute.value;
                break;
            case 's':
                style = &attribute.value;
                break;
            default:
                break;
            }
        }
        if (!ref) {
            ++m_column;
        } else {
            int column = 0;
            const char* p = ref->data();
            const char* end = p + ref->size();
            for (; p < end && *p >= 'A' && *p <= 'Z' && column <= maxColumns; ++p)
                column = column * 26 + (*p - 'A' + 1);
            if (p == ref->data() || p == end || *p < '0' || *p > '9')
                m_loader.corrupt(QStringLiteral("neplatný odkaz na buňku „%1“").arg(fromUtf8(*ref)));
            m_column = column - 1;
        }
        if (m_column < 0 || m_column >= maxColumns)
            m_loader.corrupt(QStringLiteral("sloupec buňky „%1“ je mimo rozsah listu").arg(ref ? fromUtf8(*ref) : QString()));
        if (type)
            m_type.assign(*type);
        else
            m_type.clear();
        m_style = -1;
        if (style)
            std::from_chars(style->data(), style->data() + style->size(), m_style);
        m_inCell = true;
        m_hasValue = m_hasFormula = m_inInline = false;
        m_phonetic = 0;
        m_value.clear();
        m_inline.clear();
    }

    void endCell()
    {
        m_inCell = false;
        m_capture = nullptr;
        // An empty <v/> is no value, except for a formula whose result is empty text.
        const bool hasValue = m_hasValue && (!m_value.empty() || m_type == "str");
        bool kept = true;
        if (m_loader.m_visit) {
            keepInRow(hasValue);
            return;
        }
        if (hasValue && m_type == "s") {
            // The most common cell: it refers to the shared texts, which are not copied.
            qint64 index = 0;
            const char* end = m_value.data() + m_value.size();
            const auto [stop, ec] = std::from_chars(m_value.data(), end, index);
            if (ec != std::errc() || stop != end || index < 0 || index >= m_cells.sharedTextCount())
                m_loader.corrupt(QStringLiteral("buňka %1: neplatný odkaz na sdílený text „%2“")
                                     .arg(cellName(m_row, m_column), QString::fromUtf8(m_value.data(), qsizetype(m_value.size()))));
            kept = m_cells.addSharedText(m_row, m_column, qsizetype(index));
        } else {
            kept = m_cells.add(m_row, m_column, m_loader.makeCell(m_type, m_value, hasValue, m_hasFormula, m_style,
                                                                  m_inline, m_row, m_column));
        }
        if (!kept)
            throw SheetError(QStringLiteral("Sešit %1 je příliš velký: první list má víc než %2 buněk.")
                                 .arg(m_loader.m_path)
                                 .arg(XlsxReader::maxCells));
    }

    XlsxLoader& m_loader;
    SheetCells& m_cells;
    bool m_inSheetData = false, m_inRow = false, m_inCell = false, m_inInline = false;
    bool m_hasValue = false, m_hasFormula = false;
    int m_phonetic = 0;
    int m_row = -1, m_column = -1, m_style = -1;
    int m_rowElements = 0;
    std::string m_type, m_value, m_inline;
    std::string* m_capture = nullptr;
    SheetRow m_pending;
    int m_lastHanded = -1;
};

void XlsxLoader::readSheet(const QString& part)
{
    // A cell takes some 20 bytes of the part at the least, so the part's declared size bounds how
    // many cells to make room for.
    if (!m_visit)
        m_target.m_cells.reserve(declaredSize(part) / 20);
    SheetParser parser(*this, m_target.m_cells);
    parseBulk(part, parser);
}
XlsxReader::XlsxReader(const QString& path)
{
    XlsxLoader(path, nullptr, *this).load();
}

void XlsxReader::readRows(const QString& path, const SheetRowVisitor& visit, const SheetReadPause& pause)
{
    XlsxReader unused;
    XlsxLoader loader(path, nullptr, unused);
    loader.visitRows(&visit, &pause);
    try {
        loader.load();
    } catch (const XlsxLoader::StoppedByPause&) {
    }
}

XlsxReader::XlsxReader(const QByteArray& data, const QString& name)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    XlsxLoader(name, &buffer, *this).load();
}

} // namespace beacon::sheets
