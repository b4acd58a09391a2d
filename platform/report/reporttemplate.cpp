/*
 * Reads a report template from XML into a ReportTemplate and answers questions about its geometry.
 * Parser walks the document once with QXmlStreamReader. It reads the report element, at most one
 * page and one font element, both before any band, then the bands with their text, picture, line
 * and rect items. Each item is checked against the printable width and its band height as it is
 * read. Most faults throw through fail with the source name and current line. Once everything has
 * been read, run checks that each explicit and summary band fits between bodyTop and bodyBottom.
 * parsePlaceholders splits text content into literal and variable segments.
 */
#include "reporttemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QXmlStreamReader>

namespace beacon::report {

namespace {

// Tolerance in millimetres for the size checks, so that decimal rounding in attributes cannot fail
// a fit that is exact on paper.
constexpr double kEpsilon = 0.001;

// One parse: the reader plus the source name, so every message can say where the fault is.
class Parser
{
public:
    // The reader is built over the whole byte array, so lineNumber in fail follows the current
    // position in it.
    Parser(const QByteArray& xml, const QString& source) : m_xml(xml), m_source(source) {}

    ReportTemplate run();

private:
    // Never returns, so a caller can use any value that got past a check as valid.
    [[noreturn]] void fail(const QString& reason) const
    {
        throw ReportError(QStringLiteral("Šablona %1, řádek %2: %3")
                              .arg(m_source)
                              .arg(m_xml.lineNumber())
                              .arg(reason));
    }

    void checkAttributes(const QStringList& allowed);
    QString required(const QString& name);
    double number(const QString& name, std::optional<double> fallback, double min = 0);
    bool flag(const QString& name, bool fallback);
    QColor color(const QString& name, const QColor& fallback);
    template <typename T>
    T choice(const QString& name, const std::vector<std::pair<QString, T>>& values, T fallback);
    void skipEmptyContent();

    void readPage(ReportTemplate& t);
    void readFont(FontSpec& font);
    Band readBand(const ReportTemplate& t);
    TextItem readText(const ReportTemplate& t);
    QRectF readRect();
    void checkInside(const Band& band, const QRectF& rect, double pageWidth);

    // The single pass through the document; each helper reads the attributes of the element the
    // reader currently stands on.
    QXmlStreamReader m_xml;
    QString m_source;
};

// Rejects any attribute of the current element that is not in allowed, so a misspelled attribute
// is an error instead of being ignored.
void Parser::checkAttributes(const QStringList& allowed)
{
    for (const QXmlStreamAttribute& a : m_xml.attributes()) {
        if (!allowed.contains(a.name().toString()))
            fail(QStringLiteral("neznámý atribut %1 prvku <%2>").arg(a.name().toString(), m_xml.name().toString()));
    }
}

QString Parser::required(const QString& name)
{
    if (!m_xml.attributes().hasAttribute(name))
        fail(QStringLiteral("chybí atribut %1 prvku <%2>").arg(name, m_xml.name().toString()));
    return m_xml.attributes().value(name).toString();
}

// A missing attribute takes fallback, or fails when there is none, so std::nullopt marks a
// required number. The trimmed text must parse as a finite number of at least min; with min 10, a
// width of 9.5 fails.
double Parser::number(const QString& name, std::optional<double> fallback, double min)
{
    if (!m_xml.attributes().hasAttribute(name)) {
        if (!fallback)
            fail(QStringLiteral("chybí atribut %1 prvku <%2>").arg(name, m_xml.name().toString()));
        return *fallback;
    }
    const QString text = m_xml.attributes().value(name).toString().trimmed();
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < min)
        fail(QStringLiteral("atribut %1 má neplatnou hodnotu „%2“ (čekáno číslo nejméně %3)").arg(name, text).arg(min));
    return value;
}

// After trimming, 1/true/yes and 0/false/no are accepted in any case; anything else fails.
bool Parser::flag(const QString& name, bool fallback)
{
    if (!m_xml.attributes().hasAttribute(name))
        return fallback;
    const QString text = m_xml.attributes().value(name).toString().trimmed().toLower();
    if (text == u"1" || text == u"true" || text == u"yes")
        return true;
    if (text == u"0" || text == u"false" || text == u"no")
        return false;
    fail(QStringLiteral("atribut %1 má neplatnou hodnotu „%2“ (čekáno 0 nebo 1)").arg(name, text));
}

// An attribute that does not parse as a colour fails; it does not fall back.
QColor Parser::color(const QString& name, const QColor& fallback)
{
    if (!m_xml.attributes().hasAttribute(name))
        return fallback;
    const QString text = m_xml.attributes().value(name).toString().trimmed();
    const QColor c = QColor::fromString(text);
    if (!c.isValid())
        fail(QStringLiteral("atribut %1 má neplatnou barvu „%2“").arg(name, text));
    return c;
}

// Compares the trimmed text with each key, ignoring case and in table order, and returns the first
// match, so orientation="Landscape" gives Landscape. With no match, the error lists every key.
template <typename T>
T Parser::choice(const QString& name, const std::vector<std::pair<QString, T>>& values, T fallback)
{
    if (!m_xml.attributes().hasAttribute(name))
        return fallback;
    const QString text = m_xml.attributes().value(name).toString().trimmed();
    QStringList names;
    for (const auto& [key, value] : values) {
        if (text.compare(key, Qt::CaseInsensitive) == 0)
            return value;
        names << key;
    }
    fail(QStringLiteral("atribut %1 má neplatnou hodnotu „%2“ (možné: %3)").arg(name, text, names.join(u", ")));
}

// Elements without content (page, font, picture ...) must really be empty.
void Parser::skipEmptyContent()
{
    // The name is taken now, because reading on moves the reader to a child or to the end tag.
    const QString element = m_xml.name().toString();
    // The first end element reached is this element's own, because any nested start element fails
    // before that.
    while (m_xml.readNext() != QXmlStreamReader::EndElement) {
        // On malformed XML the reader yields no end element, so without this return the loop would
        // spin. The reader keeps the error for the caller's loop to report.
        if (m_xml.hasError())
            return;
        if (m_xml.isStartElement())
            fail(QStringLiteral("prvek <%1> nesmí obsahovat <%2>").arg(element, m_xml.name().toString()));
        if (m_xml.isCharacters() && !m_xml.isWhitespace())
            fail(QStringLiteral("prvek <%1> nesmí obsahovat text").arg(element));
    }
}

ReportTemplate Parser::run()
{
    ReportTemplate t;
    t.sourceName = m_source;
    bool seenPage = false;
    bool seenFont = false;

    // No first start element means either unreadable XML, which is reported with the reader's
    // message, or a document with no element at all.
    if (!m_xml.readNextStartElement()) {
        if (m_xml.hasError())
            fail(QStringLiteral("chybné XML: %1").arg(m_xml.errorString()));
        throw ReportError(QStringLiteral("Šablona %1 nemá podporovaný formát").arg(m_source));
    }
    // A different root element is reported as an unsupported format, without a line number.
    if (m_xml.name() != u"report")
        throw ReportError(QStringLiteral("Šablona %1 nemá podporovaný formát").arg(m_source));
    checkAttributes({QStringLiteral("version")});
    const QString version = required(QStringLiteral("version"));
    if (version != u"1")
        fail(QStringLiteral("nepodporovaná verze šablony „%1“").arg(version));

    // The font and the page must be known before the bands are checked against them.
    QSet<QString> names;
    // readNextStartElement returns false at the end tag of report or on an error; an error is
    // checked right after the loop.
    while (m_xml.readNextStartElement()) {
        const auto element = m_xml.name();
        if (element == u"page") {
            if (seenPage)
                fail(QStringLiteral("prvek <page> je uveden dvakrát"));
            if (!t.bands.empty())
                fail(QStringLiteral("prvek <page> musí předcházet pásům"));
            seenPage = true;
            readPage(t);
        } else if (element == u"font") {
            if (seenFont)
                fail(QStringLiteral("prvek <font> je uveden dvakrát"));
            if (!t.bands.empty())
                fail(QStringLiteral("prvek <font> musí předcházet pásům"));
            seenFont = true;
            checkAttributes({QStringLiteral("family"), QStringLiteral("size"), QStringLiteral("bold"),
                             QStringLiteral("italic"), QStringLiteral("underline")});
            readFont(t.font);
            skipEmptyContent();
        } else if (element == u"band") {
            Band band = readBand(t);
            // Names are compared case-folded, so Header and HEADER clash; the band keeps its name
            // as written.
            const QString key = band.name.toCaseFolded();
            if (names.contains(key))
                fail(QStringLiteral("pás %1 je definován dvakrát").arg(band.name));
            names.insert(key);
            t.bands.push_back(std::move(band));
        } else {
            fail(QStringLiteral("neznámý prvek <%1>").arg(element.toString()));
        }
    }
    if (m_xml.hasError())
        fail(QStringLiteral("chybné XML: %1").arg(m_xml.errorString()));
    // Steps past the end tag of report and scans the rest. Comments and whitespace may follow, but
    // another element fails.
    m_xml.readNext();
    while (!m_xml.atEnd()) {
        if (m_xml.isStartElement())
            fail(QStringLiteral("za prvkem <report> nesmí nic následovat"));
        m_xml.readNext();
    }
    // A premature end is let pass here, because the report element has already been read to its
    // end.
    if (m_xml.hasError() && m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        fail(QStringLiteral("chybné XML: %1").arg(m_xml.errorString()));

    // Every band must fit the space that the automatic headers and footers leave.
    const double body = t.bodyBottom() - t.bodyTop();
    // For example, A4 at 297 mm with 10 mm top and bottom margins, 20 mm of headers and 15 mm of
    // footers leaves 297 − 10 − 20 − 10 − 15 = 242 mm.
    if (body <= kEpsilon)
        throw ReportError(QStringLiteral("Šablona %1: okraje a pásy záhlaví a zápatí nenechávají na stránce místo").arg(m_source));
    for (const Band& band : t.bands) {
        if ((band.kind == BandKind::Explicit || band.kind == BandKind::Summary) && band.height > body + kEpsilon)
            throw ReportError(QStringLiteral("Šablona %1: pás %2 (%3 mm) je vyšší než místo na stránce (%4 mm)")
                                  .arg(m_source, band.name)
                                  .arg(band.height)
                                  .arg(body));
    }
    return t;
}

// The size is a named format or custom. Only custom takes width and height, both required and at
// least 10 mm; a named size with either one fails. Margins are one number for all sides, or four
// in left, top, right, bottom order. Together they must leave room on the page in both directions.
void Parser::readPage(ReportTemplate& t)
{
    checkAttributes({QStringLiteral("size"), QStringLiteral("width"), QStringLiteral("height"),
                     QStringLiteral("orientation"), QStringLiteral("margins")});
    static const std::vector<std::pair<QString, QPageSize::PageSizeId>> sizes = {
        {QStringLiteral("A3"), QPageSize::A3},         {QStringLiteral("A4"), QPageSize::A4},
        {QStringLiteral("A5"), QPageSize::A5},         {QStringLiteral("B5"), QPageSize::B5},
        {QStringLiteral("Letter"), QPageSize::Letter}, {QStringLiteral("DL"), QPageSize::EnvelopeDL},
        {QStringLiteral("C4"), QPageSize::EnvelopeC4}, {QStringLiteral("C5"), QPageSize::EnvelopeC5},
        {QStringLiteral("C6"), QPageSize::EnvelopeC6}, {QStringLiteral("C65"), QPageSize::EnvelopeC65},
        {QStringLiteral("custom"), QPageSize::Custom}};
    const auto id = choice(QStringLiteral("size"), sizes, QPageSize::A4);
    if (id == QPageSize::Custom) {
        const double w = number(QStringLiteral("width"), std::nullopt, 10);
        const double h = number(QStringLiteral("height"), std::nullopt, 10);
        // ExactMatch keeps the custom size as given, without snapping it to a nearby standard
        // size.
        t.page.pageSize = QPageSize(QSizeF(w, h), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    } else {
        if (m_xml.attributes().hasAttribute(QStringLiteral("width")) || m_xml.attributes().hasAttribute(QStringLiteral("height")))
            fail(QStringLiteral("šířku a výšku stránky lze zadat jen u formátu custom"));
        t.page.pageSize = QPageSize(id);
    }
    t.page.orientation = choice(QStringLiteral("orientation"),
                                std::vector<std::pair<QString, QPageLayout::Orientation>>{
                                    {QStringLiteral("portrait"), QPageLayout::Portrait},
                                    {QStringLiteral("landscape"), QPageLayout::Landscape}},
                                QPageLayout::Portrait);
    if (m_xml.attributes().hasAttribute(QStringLiteral("margins"))) {
        const QString text = m_xml.attributes().value(QStringLiteral("margins")).toString();
        const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
        std::vector<double> values;
        for (const QString& p : parts) {
            bool ok = false;
            const double v = p.toDouble(&ok);
            if (!ok || v < 0 || !std::isfinite(v))
                fail(QStringLiteral("atribut margins má neplatnou hodnotu „%1“").arg(text));
            values.push_back(v);
        }
        // For example, "15" gives 15 mm on every side, and "20 10 15 10" gives left 20, top 10,
        // right 15 and bottom 10.
        if (values.size() == 1)
            t.page.margins = QMarginsF(values[0], values[0], values[0], values[0]);
        else if (values.size() == 4)
            t.page.margins = QMarginsF(values[0], values[1], values[2], values[3]);
        else
            fail(QStringLiteral("atribut margins má mít jedno nebo čtyři čísla (vlevo nahoře vpravo dole), ne „%1“").arg(text));
    }
    // sizeMm already swaps the sides for landscape, so the margins are checked against the page as
    // it is oriented.
    const QSizeF size = t.page.sizeMm();
    if (t.page.margins.left() + t.page.margins.right() >= size.width()
        || t.page.margins.top() + t.page.margins.bottom() >= size.height())
        fail(QStringLiteral("okraje jsou větší než stránka"));
    skipEmptyContent();
}

// Used by both the font element and text items. The family comes from family or font-family,
// whichever the caller's checkAttributes allowed. The size attribute is called size on font and
// font-size elsewhere, with a minimum of 1. An absent attribute keeps what font already holds, so
// a text starts from the report font and overrides only what it names.
void Parser::readFont(FontSpec& font)
{
    if (m_xml.attributes().hasAttribute(QStringLiteral("family"))) {
        font.family = m_xml.attributes().value(QStringLiteral("family")).toString().trimmed();
        if (font.family.isEmpty())
            fail(QStringLiteral("prázdný název písma"));
    }
    if (m_xml.attributes().hasAttribute(QStringLiteral("font-family"))) {
        font.family = m_xml.attributes().value(QStringLiteral("font-family")).toString().trimmed();
        if (font.family.isEmpty())
            fail(QStringLiteral("prázdný název písma"));
    }
    const QString sizeName = m_xml.name() == u"font" ? QStringLiteral("size") : QStringLiteral("font-size");
    font.size = number(sizeName, font.size, 1);
    font.bold = flag(QStringLiteral("bold"), font.bold);
    font.italic = flag(QStringLiteral("italic"), font.italic);
    font.underline = flag(QStringLiteral("underline"), font.underline);
}

// All four values are required and non-negative through number's default minimum of 0. Width and
// height must also be above zero, so x and y may be 0 but w and h may not.
QRectF Parser::readRect()
{
    const double x = number(QStringLiteral("x"), std::nullopt);
    const double y = number(QStringLiteral("y"), std::nullopt);
    const double w = number(QStringLiteral("w"), std::nullopt);
    const double h = number(QStringLiteral("h"), std::nullopt);
    if (w <= 0 || h <= 0)
        fail(QStringLiteral("prvek <%1> musí mít kladnou šířku i výšku").arg(m_xml.name().toString()));
    return QRectF(x, y, w, h);
}

// Only the right and bottom edges are checked, each with kEpsilon to spare, because number already
// keeps the coordinates non-negative.
void Parser::checkInside(const Band& band, const QRectF& rect, double pageWidth)
{
    if (rect.right() > pageWidth + kEpsilon)
        fail(QStringLiteral("prvek <%1> přesahuje šířku tiskové plochy (%2 mm) v pásu %3")
                 .arg(m_xml.name().toString())
                 .arg(pageWidth)
                 .arg(band.name));
    if (rect.bottom() > band.height + kEpsilon)
        fail(QStringLiteral("prvek <%1> přesahuje výšku pásu %2 (%3 mm)")
                 .arg(m_xml.name().toString(), band.name)
                 .arg(band.height));
}

// auto selects the kind and defaults to explicit. Page header and footer bands may not set
// keep-with-next or page-break, and their texts may not stretch. Items are checked against the
// band height as they are read, so the height is read first.
Band Parser::readBand(const ReportTemplate& t)
{
    checkAttributes({QStringLiteral("name"), QStringLiteral("height"), QStringLiteral("auto"),
                     QStringLiteral("keep-with-next"), QStringLiteral("page-break")});
    Band band;
    band.name = required(QStringLiteral("name")).trimmed();
    if (band.name.isEmpty())
        fail(QStringLiteral("pás musí mít jméno"));
    band.height = number(QStringLiteral("height"), std::nullopt);
    if (band.height <= 0)
        fail(QStringLiteral("pás %1 musí mít kladnou výšku").arg(band.name));
    band.kind = choice(QStringLiteral("auto"),
                       std::vector<std::pair<QString, BandKind>>{{QStringLiteral("no"), BandKind::Explicit},
                                                                 {QStringLiteral("page-header"), BandKind::PageHeader},
                                                                 {QStringLiteral("page-footer"), BandKind::PageFooter},
                                                                 {QStringLiteral("summary"), BandKind::Summary}},
                       BandKind::Explicit);
    band.keepWithNext = flag(QStringLiteral("keep-with-next"), false);
    band.pageBreak = choice(QStringLiteral("page-break"),
                            std::vector<std::pair<QString, PageBreak>>{{QStringLiteral("none"), PageBreak::None},
                                                                       {QStringLiteral("before"), PageBreak::Before},
                                                                       {QStringLiteral("after"), PageBreak::After}},
                            PageBreak::None);
    if ((band.kind == BandKind::PageHeader || band.kind == BandKind::PageFooter)
        && (band.keepWithNext || band.pageBreak != PageBreak::None))
        fail(QStringLiteral("pás %1 záhlaví nebo zápatí stránky nemůže mít keep-with-next ani page-break").arg(band.name));

    // Printable width is the oriented page width minus the left and right margins; A4 portrait at
    // 210 mm with 15 mm margins gives 180 mm.
    const double pageWidth = t.page.sizeMm().width() - t.page.margins.left() - t.page.margins.right();
    while (m_xml.readNextStartElement()) {
        const auto element = m_xml.name();
        if (element == u"text") {
            TextItem item = readText(t);
            checkInside(band, item.rect, pageWidth);
            if (item.stretch && (band.kind == BandKind::PageHeader || band.kind == BandKind::PageFooter))
                fail(QStringLiteral("text v záhlaví nebo zápatí stránky se nemůže natahovat"));
            band.items.emplace_back(std::move(item));
        } else if (element == u"picture") {
            checkAttributes({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("w"), QStringLiteral("h"),
                             QStringLiteral("var"), QStringLiteral("fit")});
            PictureItem item;
            item.rect = readRect();
            // Trimmed and case-folded, the same folding parsePlaceholders gives variable names.
            item.var = required(QStringLiteral("var")).trimmed().toCaseFolded();
            if (item.var.isEmpty())
                fail(QStringLiteral("obrázek musí mít jméno proměnné (var)"));
            item.keepAspect = choice(QStringLiteral("fit"),
                                     std::vector<std::pair<QString, bool>>{{QStringLiteral("keep-aspect"), true},
                                                                           {QStringLiteral("stretch"), false}},
                                     true);
            checkInside(band, item.rect, pageWidth);
            skipEmptyContent();
            band.items.emplace_back(std::move(item));
        } else if (element == u"line") {
            checkAttributes({QStringLiteral("x1"), QStringLiteral("y1"), QStringLiteral("x2"), QStringLiteral("y2"),
                             QStringLiteral("width"), QStringLiteral("color")});
            LineItem item;
            item.from = QPointF(number(QStringLiteral("x1"), std::nullopt), number(QStringLiteral("y1"), std::nullopt));
            item.to = QPointF(number(QStringLiteral("x2"), std::nullopt), number(QStringLiteral("y2"), std::nullopt));
            // The width defaults to LineItem's own value and must be at least 0.01 mm.
            item.width = number(QStringLiteral("width"), item.width, 0.01);
            item.color = color(QStringLiteral("color"), item.color);
            // The rectangle spanning both ends is normalized, so a line drawn right to left or
            // upwards is checked the same way.
            checkInside(band, QRectF(item.from, item.to).normalized(), pageWidth);
            skipEmptyContent();
            band.items.emplace_back(std::move(item));
        } else if (element == u"rect") {
            checkAttributes({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("w"), QStringLiteral("h"),
                             QStringLiteral("frame"), QStringLiteral("color"), QStringLiteral("fill")});
            RectItem item;
            item.rect = readRect();
            item.frame = number(QStringLiteral("frame"), item.frame);
            item.color = color(QStringLiteral("color"), item.color);
            // An invalid QColor means no fill; the painter fills only valid colours.
            item.fill = color(QStringLiteral("fill"), QColor());
            checkInside(band, item.rect, pageWidth);
            skipEmptyContent();
            band.items.emplace_back(std::move(item));
        } else {
            fail(QStringLiteral("neznámý prvek <%1> v pásu %2").arg(element.toString(), band.name));
        }
    }
    return band;
}

// The item starts from the report font t.font and overrides it with its own attributes. The
// element's character content becomes the segments.
TextItem Parser::readText(const ReportTemplate& t)
{
    checkAttributes({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("w"), QStringLiteral("h"),
                     QStringLiteral("font-family"), QStringLiteral("font-size"), QStringLiteral("bold"),
                     QStringLiteral("italic"), QStringLiteral("underline"), QStringLiteral("align"),
                     QStringLiteral("valign"), QStringLiteral("wrap"), QStringLiteral("stretch"),
                     QStringLiteral("frame"), QStringLiteral("sides"), QStringLiteral("padding"),
                     QStringLiteral("color"), QStringLiteral("fill")});
    TextItem item;
    item.rect = readRect();
    item.font = t.font;
    readFont(item.font);
    item.align = choice(QStringLiteral("align"),
                        std::vector<std::pair<QString, Align>>{{QStringLiteral("left"), Align::Left},
                                                               {QStringLiteral("center"), Align::Center},
                                                               {QStringLiteral("right"), Align::Right}},
                        Align::Left);
    item.valign = choice(QStringLiteral("valign"),
                         std::vector<std::pair<QString, VAlign>>{{QStringLiteral("top"), VAlign::Top},
                                                                 {QStringLiteral("middle"), VAlign::Middle},
                                                                 {QStringLiteral("bottom"), VAlign::Bottom}},
                         VAlign::Top);
    item.wrap = flag(QStringLiteral("wrap"), false);
    item.stretch = flag(QStringLiteral("stretch"), false);
    if (item.stretch)
        item.wrap = true; // growing to fit only makes sense for wrapped text
    // The default of 0 means no frame; the painter draws frames only when the width is above zero.
    item.frame = number(QStringLiteral("frame"), 0);
    if (m_xml.attributes().hasAttribute(QStringLiteral("sides"))) {
        // Lower-cased, so sides="LT" works with the painter's lower-case tests.
        item.sides = m_xml.attributes().value(QStringLiteral("sides")).toString().trimmed().toLower();
        for (QChar c : item.sides) {
            if (!QStringLiteral("ltrb").contains(c))
                fail(QStringLiteral("atribut sides smí obsahovat jen písmena l, t, r, b, ne „%1“").arg(item.sides));
        }
    }
    item.padding = number(QStringLiteral("padding"), 0);
    item.color = color(QStringLiteral("color"), item.color);
    item.fill = color(QStringLiteral("fill"), QColor());
    // Saved before readElementText moves the reader to the end tag, so a placeholder error can
    // name the line where the text starts.
    const qint64 line = m_xml.lineNumber();
    // ErrorOnUnexpectedElement turns a child element into a reader error, which is reported just
    // below.
    const QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (m_xml.hasError())
        fail(QStringLiteral("text smí obsahovat jen znaky, ne prvky"));
    try {
        item.segments = parsePlaceholders(text);
    } catch (const ReportError& e) {
        // Rethrown with the saved line, because fail would report the line of the end tag.
        throw ReportError(QStringLiteral("Šablona %1, řádek %2: %3").arg(m_source).arg(line).arg(e.message()));
    }
    return item;
}

} // namespace

// Splits text into literal runs and variables written as [name]; [[ stands for a literal [, and a
// lone ] is plain text. Names may contain letters, digits, _, . and -, and a leading # allows only
// #page, #pages or #title. Names are case-folded. For example, "Page [#Page] of [[x]" gives "Page
// ", the variable #page, and " of [x]".
std::vector<Segment> parsePlaceholders(const QString& text)
{
    std::vector<Segment> out;
    QString literal;
    // Pushes the pending literal only when it is non-empty, so text that starts with a variable,
    // or two variables in a row, leaves no empty segment.
    auto flush = [&] {
        if (!literal.isEmpty())
            out.push_back({literal, false});
        literal.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'[') {
            literal += c;
            continue;
        }
        if (i + 1 < text.size() && text.at(i + 1) == u'[') {
            literal += u'[';
            ++i;
            continue;
        }
        // The name runs to the first ], so [a[b] reads the name a[b and fails on its [.
        const qsizetype end = text.indexOf(u']', i + 1);
        if (end < 0)
            throw ReportError(QStringLiteral("neuzavřená proměnná v textu „%1“").arg(text));
        const QString name = text.mid(i + 1, end - i - 1);
        if (name.isEmpty())
            throw ReportError(QStringLiteral("prázdné jméno proměnné v textu „%1“").arg(text));
        for (qsizetype k = 0; k < name.size(); ++k) {
            const QChar n = name.at(k);
            const bool ok = n.isLetterOrNumber() || n == u'_' || n == u'.' || n == u'-' || (k == 0 && n == u'#');
            if (!ok)
                throw ReportError(QStringLiteral("neplatné jméno proměnné „%1“ (pro znak [ napište [[)").arg(name));
        }
        const QString folded = name.toCaseFolded();
        if (folded.startsWith(u'#') && folded != u"#page" && folded != u"#pages" && folded != u"#title")
            throw ReportError(QStringLiteral("neznámá proměnná sestavy %1 (možné: #page, #pages, #title)").arg(name));
        flush();
        out.push_back({folded, true});
        i = end;
    }
    flush();
    return out;
}

// Landscape swaps width and height: A4 at 210×297 mm becomes 297×210 mm.
QSizeF PageSetup::sizeMm() const
{
    const QSizeF s = pageSize.size(QPageSize::Millimeter);
    return orientation == QPageLayout::Landscape ? s.transposed() : s;
}

// Zero margins put the drawing origin at the paper's top-left corner; the template's margins are
// kept separately in margins.
QPageLayout PageSetup::pageLayout() const
{
    return QPageLayout(pageSize, orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

ReportTemplate ReportTemplate::parse(const QByteArray& xml, const QString& sourceName)
{
    return Parser(xml, sourceName).run();
}

// Error messages give the full path, but the parser receives only the file name as its source.
ReportTemplate ReportTemplate::loadFile(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.exists())
        throw ReportError(QStringLiteral("Šablona %1 neexistuje").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("Šablonu %1 nelze přečíst: %2").arg(path, file.errorString()));
    return parse(file.readAll(), name);
}

QString ReportTemplate::findInFolder(const QString& folder, const QString& name)
{
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == u"." || name == u".."
        || name.contains(QChar(0)))
        throw ReportError(QStringLiteral("Název šablony „%1“ není platný").arg(name));
    const QDir dir(folder);
    const QString exact = dir.filePath(name);
    if (QFileInfo(exact).isFile())
        return exact;
    const QStringList entries = dir.entryList(QDir::Files);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    throw ReportError(QStringLiteral("Šablona %1 neexistuje (složka %2)").arg(name, QDir::toNativeSeparators(folder)));
}

// Ignores case, like the case-folded uniqueness check in run; returns -1 when no band has the
// name.
int ReportTemplate::bandIndex(const QString& name) const
{
    for (size_t i = 0; i < bands.size(); ++i) {
        if (bands[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// Top margin plus every page-header band; for example, 10 mm + 20 mm = 30 mm.
double ReportTemplate::bodyTop() const
{
    double top = page.margins.top();
    for (const Band& b : bands) {
        if (b.kind == BandKind::PageHeader)
            top += b.height;
    }
    return top;
}

// Oriented page height minus the bottom margin and every page-footer band; for example, A4 gives
// 297 − 10 − 15 = 272 mm.
double ReportTemplate::bodyBottom() const
{
    double bottom = page.sizeMm().height() - page.margins.bottom();
    for (const Band& b : bands) {
        if (b.kind == BandKind::PageFooter)
            bottom -= b.height;
    }
    return bottom;
}

} // namespace beacon::report
