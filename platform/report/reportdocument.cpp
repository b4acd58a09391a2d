/*
 * Holds the report being filled and turns template text items into concrete text. Every setter
 * stores its value, under a case-folded key for variables and pictures, then calls changed(),
 * which raises the revision and notifies the listener. addBand snapshots the current variables and
 * pictures into a BandInstance through bind(), leaving only # placeholders open, and finish()
 * fills those at layout time. A template must be set before addBand, because reportTemplate()
 * throws without one, and setTemplate drops the bands already added.
 */
#include "reportdocument.h"

namespace beacon::report {

// The empty monostate alternative counts as null too, so a picture that was never set looks the
// same as a blank one.
bool isNull(const Picture& picture)
{
    if (const auto* image = std::get_if<QImage>(&picture))
        return image->isNull();
    if (const auto* drawing = std::get_if<QPicture>(&picture))
        return drawing->isNull();
    return true;
}

ReportDocument::ReportDocument() = default;

void ReportDocument::changed()
{
    // The revision is raised before the listener runs, so a listener that reads revision() already
    // sees the new number.
    ++m_revision;
    if (m_changed)
        m_changed();
}

void ReportDocument::reset()
{
    m_template.reset();
    m_title.clear();
    m_variables.clear();
    m_pictures.clear();
    m_bands.clear();
    changed();
}

void ReportDocument::loadTemplate(const QString& folder, const QString& name)
{
    loadTemplateFile(ReportTemplate::findInFolder(folder, name));
}

void ReportDocument::loadTemplateFile(const QString& path)
{
    setTemplate(ReportTemplate::loadFile(path));
}

void ReportDocument::setTemplate(ReportTemplate t)
{
    // Bands added under another template would point at the wrong band definitions.
    m_bands.clear();
    m_template = std::make_shared<const ReportTemplate>(std::move(t));
    changed();
}

const ReportTemplate& ReportDocument::reportTemplate() const
{
    if (!m_template)
        throw ReportError(QStringLiteral("Sestava nemá načtenou šablonu"));
    return *m_template;
}

void ReportDocument::setTitle(const QString& title)
{
    m_title = title;
    changed();
}

void ReportDocument::setVariable(const QString& name, const QString& value)
{
    // Keys are case-folded here and in variable(), so "Nazev" and "NAZEV" address one entry;
    // setting a name again overwrites the older value.
    m_variables.insert(name.toCaseFolded(), value);
    changed();
}

void ReportDocument::addVariables(const QString& prefix, const std::vector<std::pair<QString, QString>>& values)
{
    for (const auto& [name, value] : values)
        m_variables.insert((prefix + name).toCaseFolded(), value);
    changed();
}

QString ReportDocument::variable(const QString& name) const
{
    return m_variables.value(name.toCaseFolded());
}

void ReportDocument::clearVariables()
{
    m_variables.clear();
    changed();
}

void ReportDocument::setPicture(const QString& name, const QImage& image)
{
    m_pictures.insert(name.toCaseFolded(), image);
    changed();
}

void ReportDocument::setPicture(const QString& name, const QPicture& drawing)
{
    m_pictures.insert(name.toCaseFolded(), drawing);
    changed();
}

void ReportDocument::setPictureData(const QString& name, const QByteArray& bytes)
{
    QImage image;
    // Empty bytes are refused before decoding, so both empty and undecodable data throw and leave
    // the stored picture as it was.
    if (bytes.isEmpty() || !image.loadFromData(bytes))
        throw ReportError(QStringLiteral("Obrázek %1 nelze načíst").arg(name));
    setPicture(name, image);
}

void ReportDocument::clearPicture(const QString& name)
{
    m_pictures.remove(name.toCaseFolded());
    changed();
}

Picture ReportDocument::picture(const QString& name) const
{
    return m_pictures.value(name.toCaseFolded());
}

std::vector<Segment> ReportDocument::bind(const TextItem& item) const
{
    // Neighbouring literals and filled variables merge into one literal: "Č. " followed by
    // variable "cislo" set to "17" and then #page gives {"Č. 17", literal}, {#page, placeholder}.
    std::vector<Segment> out;
    QString literal;
    for (const Segment& s : item.segments) {
        if (!s.placeholder) {
            literal += s.text;
        } else if (s.text.startsWith(u'#')) {
            if (!literal.isEmpty())
                out.push_back({literal, false});
            literal.clear();
            out.push_back(s);
        } else {
            literal += m_variables.value(s.text);
        }
    }
    // An empty literal is pushed when nothing else was, so the result always has at least one
    // segment.
    if (!literal.isEmpty() || out.empty())
        out.push_back({literal, false});
    return out;
}

QString ReportDocument::finish(const std::vector<Segment>& segments, int page, int pages) const
{
    // A single literal, which bind() produces for text without report values, is returned as it
    // is, without building a new string.
    if (segments.size() == 1 && !segments.front().placeholder)
        return segments.front().text;
    QString text;
    // Example: {"Strana ", literal}, {#page}, {" z ", literal}, {#pages} with page 2 of 5 gives
    // "Strana 2 z 5".
    for (const Segment& s : segments) {
        if (!s.placeholder)
            text += s.text;
        else if (s.text == u"#page")
            text += QString::number(page);
        else if (s.text == u"#pages")
            text += QString::number(pages);
        else if (s.text == u"#title")
            text += m_title;
        else
            text += m_variables.value(s.text);
    }
    return text;
}

void ReportDocument::addBand(const QString& name)
{
    const ReportTemplate& t = reportTemplate();
    const int index = t.bandIndex(name);
    if (index < 0)
        throw ReportError(QStringLiteral("Šablona %1 nemá pás %2").arg(t.sourceName, name));
    const Band& band = t.bands[size_t(index)];
    if (band.kind != BandKind::Explicit)
        throw ReportError(QStringLiteral("Pás %1 šablony %2 se tiskne sám a nelze jej přidat").arg(name, t.sourceName));

    BandInstance instance;
    instance.band = index;
    // Both vectors get one slot per item, so slot i always belongs to item i; a slot belonging to
    // an item of the other kind stays empty.
    instance.texts.resize(band.items.size());
    instance.pictures.resize(band.items.size());
    for (size_t i = 0; i < band.items.size(); ++i) {
        if (const auto* text = std::get_if<TextItem>(&band.items[i]))
            instance.texts[i] = bind(*text);
        else if (const auto* pic = std::get_if<PictureItem>(&band.items[i]))
            instance.pictures[i] = m_pictures.value(pic->var);
    }
    m_bands.push_back(std::move(instance));
    changed();
}

} // namespace beacon::report
