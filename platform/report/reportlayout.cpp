#include "reportlayout.h"

#include <QFontMetricsF>

namespace beacon::report {

namespace {

constexpr double kEpsilon = 0.001;

// Height in millimetres that `text` needs in the item's width.
double textHeightMm(const TextItem& item, const QString& text)
{
    const double pxPerMm = kLayoutPxPerMm;
    const double width = std::max(0.1, item.rect.width() - 2 * item.padding) * pxPerMm;
    const QFontMetricsF metrics(makeFont(item.font));
    const QString measured = text.isEmpty() ? QStringLiteral(" ") : text;
    const QRectF box = metrics.boundingRect(QRectF(0, 0, width, 1e7), textFlags(item), measured);
    return box.height() / pxPerMm + 2 * item.padding;
}

// A band waiting for its place: its values are already taken.
struct FlowEntry
{
    int band = -1;
    int instance = -1;
    std::vector<std::vector<Segment>> texts;
    std::vector<Picture> pictures;
    std::vector<double> itemHeights;
    double height = 0;
};

void measure(const ReportDocument& doc, const Band& band, FlowEntry& entry)
{
    entry.itemHeights.assign(band.items.size(), 0);
    entry.height = band.height;
    for (size_t i = 0; i < band.items.size(); ++i) {
        const auto* text = std::get_if<TextItem>(&band.items[i]);
        if (!text)
            continue;
        double h = text->rect.height();
        if (text->stretch) {
            h = std::max(h, textHeightMm(*text, doc.finish(entry.texts[i], 0, 0)));
            entry.height = std::max(entry.height, text->rect.y() + h);
        }
        entry.itemHeights[i] = h;
    }
}

PlacedBand place(const ReportDocument& doc, const FlowEntry& entry, const Band& band, double top, int page, int pages)
{
    PlacedBand placed;
    placed.band = entry.band;
    placed.instance = entry.instance;
    placed.top = top;
    placed.height = entry.height;
    placed.itemHeights = entry.itemHeights;
    placed.pictures = entry.pictures;
    placed.texts.resize(band.items.size());
    for (size_t i = 0; i < band.items.size(); ++i) {
        if (std::holds_alternative<TextItem>(band.items[i]))
            placed.texts[i] = doc.finish(entry.texts[i], page, pages);
    }
    return placed;
}

// An automatic band with the values the document has now.
FlowEntry automatic(const ReportDocument& doc, int index)
{
    const Band& band = doc.reportTemplate().bands[size_t(index)];
    FlowEntry entry;
    entry.band = index;
    entry.texts.resize(band.items.size());
    entry.pictures.resize(band.items.size());
    for (size_t i = 0; i < band.items.size(); ++i) {
        if (const auto* text = std::get_if<TextItem>(&band.items[i]))
            entry.texts[i] = doc.bind(*text);
        else if (const auto* pic = std::get_if<PictureItem>(&band.items[i]))
            entry.pictures[i] = doc.picture(pic->var);
    }
    measure(doc, band, entry);
    return entry;
}

} // namespace

QFont makeFont(const FontSpec& fontSpec)
{
    QFont font(fontSpec.family);
    // Sized in pixels of the layout space, so the metrics do not depend on the device.
    font.setPixelSize(std::max(1, qRound(fontSpec.size * kLayoutDpi / 72)));
    font.setBold(fontSpec.bold);
    font.setItalic(fontSpec.italic);
    font.setUnderline(fontSpec.underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

int textFlags(const TextItem& item)
{
    int flags = 0;
    switch (item.align) {
    case Align::Left: flags |= Qt::AlignLeft; break;
    case Align::Center: flags |= Qt::AlignHCenter; break;
    case Align::Right: flags |= Qt::AlignRight; break;
    }
    switch (item.valign) {
    case VAlign::Top: flags |= Qt::AlignTop; break;
    case VAlign::Middle: flags |= Qt::AlignVCenter; break;
    case VAlign::Bottom: flags |= Qt::AlignBottom; break;
    }
    if (item.wrap)
        flags |= Qt::TextWordWrap;
    return flags;
}

QRectF pictureTarget(const QRectF& box, const QSizeF& natural, bool keepAspect)
{
    if (!keepAspect || natural.isEmpty())
        return box;
    const QSizeF size = natural.scaled(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.x() + (box.width() - size.width()) / 2, box.y() + (box.height() - size.height()) / 2,
                  size.width(), size.height());
}

QSizeF naturalSize(const Picture& picture)
{
    if (const auto* image = std::get_if<QImage>(&picture))
        return image->size();
    if (const auto* drawing = std::get_if<QPicture>(&picture))
        return drawing->boundingRect().size();
    return {};
}

std::vector<const PlacedBand*> ReportLayout::flowBands() const
{
    std::vector<const PlacedBand*> out;
    for (const LayoutPage& page : pages) {
        for (const PlacedBand& placed : page.bands) {
            const BandKind kind = band(placed).kind;
            if (kind == BandKind::Explicit || kind == BandKind::Summary)
                out.push_back(&placed);
        }
    }
    return out;
}

ReportLayout layoutReport(const ReportDocument& doc)
{
    const ReportTemplate& t = doc.reportTemplate();
    ReportLayout layout;
    layout.reportTemplate = doc.sharedTemplate();
    layout.title = doc.title();

    // Everything that flows between header and footer: the added bands, then the summary bands.
    std::vector<FlowEntry> flow;
    flow.reserve(doc.bands().size() + 2);
    for (size_t k = 0; k < doc.bands().size(); ++k) {
        const BandInstance& instance = doc.bands()[k];
        FlowEntry entry;
        entry.band = instance.band;
        entry.instance = int(k);
        entry.texts = instance.texts;
        entry.pictures = instance.pictures;
        measure(doc, t.bands[size_t(instance.band)], entry);
        flow.push_back(std::move(entry));
    }
    for (size_t i = 0; i < t.bands.size(); ++i) {
        if (t.bands[i].kind == BandKind::Summary)
            flow.push_back(automatic(doc, int(i)));
    }

    // Pagination: which page each flow band lands on and at what height.
    const double top = t.bodyTop();
    const double bottom = t.bodyBottom();
    const double body = bottom - top;
    struct Slot { size_t entry; int page; double top; };
    std::vector<Slot> placements;
    placements.reserve(flow.size());
    int page = 0;
    double y = top;
    bool pageHasBands = false;
    bool breakPending = false;
    auto newPage = [&] {
        ++page;
        y = top;
        pageHasBands = false;
        breakPending = false;
    };
    for (size_t i = 0; i < flow.size(); ++i) {
        FlowEntry& entry = flow[i];
        const Band& band = t.bands[size_t(entry.band)];
        // A band that grew taller than the page is cut at the page's body; it never splits.
        entry.height = std::min(entry.height, body);
        if (pageHasBands && (breakPending || band.pageBreak == PageBreak::Before))
            newPage();
        // Keep a chain of keep-with-next bands with the band that follows it, when it fits a page.
        double need = entry.height;
        for (size_t j = i; j + 1 < flow.size() && t.bands[size_t(flow[j].band)].keepWithNext; ++j)
            need += std::min(flow[j + 1].height, body);
        if (pageHasBands && y + need > bottom + kEpsilon && (need <= body + kEpsilon || y + entry.height > bottom + kEpsilon))
            newPage();
        placements.push_back({i, page, y});
        y += entry.height;
        pageHasBands = true;
        if (band.pageBreak == PageBreak::After)
            breakPending = true;
    }

    const int pages = page + 1;
    layout.pages.resize(size_t(pages));
    std::vector<FlowEntry> headers;
    std::vector<FlowEntry> footers;
    for (size_t i = 0; i < t.bands.size(); ++i) {
        if (t.bands[i].kind == BandKind::PageHeader)
            headers.push_back(automatic(doc, int(i)));
        else if (t.bands[i].kind == BandKind::PageFooter)
            footers.push_back(automatic(doc, int(i)));
    }
    for (int p = 0; p < pages; ++p) {
        double hy = t.page.margins.top();
        for (const FlowEntry& h : headers) {
            layout.pages[size_t(p)].bands.push_back(place(doc, h, t.bands[size_t(h.band)], hy, p + 1, pages));
            hy += h.height;
        }
    }
    for (const Slot& slot : placements) {
        const FlowEntry& entry = flow[slot.entry];
        layout.pages[size_t(slot.page)].bands.push_back(
            place(doc, entry, t.bands[size_t(entry.band)], slot.top, slot.page + 1, pages));
    }
    for (int p = 0; p < pages; ++p) {
        double fy = bottom;
        for (const FlowEntry& f : footers) {
            layout.pages[size_t(p)].bands.push_back(place(doc, f, t.bands[size_t(f.band)], fy, p + 1, pages));
            fy += f.height;
        }
    }
    return layout;
}

} // namespace beacon::report
