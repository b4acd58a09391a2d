#include "reportlayout.h"

#include "textfit.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <memory>
#include <unordered_map>

namespace beacon::report {

namespace {

constexpr double kEpsilon = 0.001;
// How far a text may pass its box before it counts as cut (rounding of the measure).
constexpr double kCutToleranceMm = 0.1;

// Height in millimetres that `text` needs in the item's width, padding included.
double textHeightMm(const TextItem& item, const QString& text)
{
    return TextBlock(item, text.isEmpty() ? QStringLiteral(" ") : text).heightMm() + 2 * item.padding;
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

// One page's share of a band: its height and, per item, the part of the text shown there.
struct Piece
{
    double height = 0;
    std::vector<double> itemHeights;
    std::vector<std::pair<qsizetype, qsizetype>> shown;
};

// The pieces of a band taller than the page body: the first with the band's fixed items and the
// lines of its stretched texts that fit, the next ones with the lines that follow. A line that
// does not fit even a page of its own is placed alone and reported.
std::vector<Piece> splitTall(const ReportDocument& doc, const Band& band, const FlowEntry& entry, double body,
                             bool& lineCut)
{
    struct Stretched
    {
        size_t item;
        std::unique_ptr<TextBlock> block;
        qsizetype length = 0;
        int next = 0; // first line not placed yet
    };
    std::vector<Stretched> texts;
    for (size_t i = 0; i < band.items.size(); ++i) {
        const auto* text = std::get_if<TextItem>(&band.items[i]);
        if (text && text->stretch) {
            const QString value = doc.finish(entry.texts[i], 0, 0);
            texts.push_back({i, std::make_unique<TextBlock>(*text, value), value.size(), 0});
        }
    }
    std::vector<Piece> pieces;
    for (bool more = true; more;) {
        Piece piece;
        piece.itemHeights = pieces.empty() ? entry.itemHeights : std::vector<double>(band.items.size(), 0);
        piece.shown.assign(band.items.size(), {0, 0});
        piece.height = pieces.empty() ? std::min(band.height, body) : 0;
        more = false;
        for (Stretched& s : texts) {
            const TextItem& item = std::get<TextItem>(band.items[s.item]);
            const int lines = s.block->lineCount();
            const double room = body - item.rect.y() - 2 * item.padding;
            int last = s.next;
            while (last < lines && s.block->lineTopMm(last + 1) - s.block->lineTopMm(s.next) <= room + kEpsilon)
                ++last;
            if (last == s.next && last < lines) {
                ++last;
                lineCut = true;
            }
            const double used = s.block->lineTopMm(last) - s.block->lineTopMm(s.next);
            piece.shown[s.item] = {s.block->lineStart(s.next), last < lines ? s.block->lineStart(last) : s.length};
            if (last > s.next || pieces.empty()) {
                piece.itemHeights[s.item] = pieces.empty() ? std::max(item.rect.height(), used + 2 * item.padding)
                                                           : used + 2 * item.padding;
                piece.height = std::max(piece.height, std::min(body, item.rect.y() + piece.itemHeights[s.item]));
            }
            s.next = last;
            more = more || last < lines;
        }
        pieces.push_back(std::move(piece));
    }
    return pieces;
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

// Whether a shown text passes its box. Most texts are one short line that the font's advances show
// fitting without laying it out; the others are laid out as the painter lays them out.
class CutCheck
{
public:
    bool cut(const TextItem& item, const QString& text, double boxHeightMm)
    {
        if (text.isEmpty())
            return false;
        const double width = (item.rect.width() - 2 * item.padding) * kLayoutPxPerMm;
        const double height = (boxHeightMm - 2 * item.padding + kCutToleranceMm) * kLayoutPxPerMm;
        auto found = m_fonts.find(&item);
        if (found == m_fonts.end())
            found = m_fonts.try_emplace(&item, makeFont(item.font)).first;
        ItemFont& font = found->second;
        if (font.fit.Metrics().height() <= height && font.fit.SurelyFits(text, width))
            return false;
        return TextBlock(item, text, font.font).passes(boxHeightMm - 2 * item.padding);
    }

private:
    // The item's font made once, for the texts that have to be laid out as well as for the check.
    struct ItemFont
    {
        explicit ItemFont(const QFont& made)
            : font(made)
            , fit(made)
        {
        }
        QFont font;
        TextFitCheck fit;
    };
    std::unordered_map<const TextItem*, ItemFont> m_fonts;
};

QString cutMessage(int page, const Band& band, const QString& text)
{
    QString start = text.simplified();
    if (start.size() > 40)
        start = start.left(40) + u'…';
    return QStringLiteral("Strana %1, pás „%2“: text „%3“ se nevešel do svého pole a je zkrácený.")
        .arg(page)
        .arg(band.name, start);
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

TextBlock::TextBlock(const TextItem& item, const QString& text)
    : TextBlock(item, text, makeFont(item.font))
{
}

TextBlock::TextBlock(const TextItem& item, const QString& text, const QFont& font)
    : m_valign(item.valign)
{
    // One character for one: a line feed breaks the line, a carriage return is a space.
    QString laid = text;
    for (QChar& c : laid) {
        if (c == u'\n')
            c = QChar::LineSeparator;
        else if (c == u'\r')
            c = u' ';
    }
    m_layout.setText(laid);
    m_layout.setFont(font);
    QTextOption option;
    option.setWrapMode(item.wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setAlignment(item.align == Align::Left     ? Qt::AlignLeft
                        : item.align == Align::Center ? Qt::AlignHCenter
                                                      : Qt::AlignRight);
    m_layout.setTextOption(option);
    // Keeps the shaped glyphs after the layout: without it the lines are shaped again to be drawn.
    m_layout.setCacheEnabled(true);
    m_width = std::max(0.1, item.rect.width() - 2 * item.padding) * kLayoutPxPerMm;
    m_layout.beginLayout();
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setLineWidth(m_width);
        line.setPosition(QPointF(0, m_height));
        m_height += line.height();
    }
    m_layout.endLayout();
}

double TextBlock::lineTopMm(int line) const
{
    if (line >= lineCount())
        return m_height / kLayoutPxPerMm;
    return m_layout.lineAt(line).y() / kLayoutPxPerMm;
}

qsizetype TextBlock::lineStart(int line) const
{
    if (line >= lineCount())
        return m_layout.text().size();
    return m_layout.lineAt(line).textStart();
}

bool TextBlock::passes(double heightMm) const
{
    if (this->heightMm() > heightMm + kCutToleranceMm)
        return true;
    // Only a text that does not wrap can have a line wider than the box.
    for (int i = 0; i < lineCount(); ++i)
        if (m_layout.lineAt(i).naturalTextWidth() > m_width + kCutToleranceMm * kLayoutPxPerMm)
            return true;
    return false;
}

void TextBlock::draw(QPainter& painter, const QRectF& box) const
{
    double y = box.top();
    if (m_valign == VAlign::Middle)
        y += (box.height() - m_height) / 2;
    else if (m_valign == VAlign::Bottom)
        y += box.height() - m_height;
    m_layout.draw(&painter, QPointF(box.left(), y));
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

QString PlacedBand::shownText(size_t item) const
{
    if (shown.empty())
        return texts[item];
    const auto [first, last] = shown[item];
    return texts[item].mid(first, last - first);
}

std::vector<const PlacedBand*> ReportLayout::flowBands() const
{
    std::vector<const PlacedBand*> out;
    for (const LayoutPage& page : pages) {
        for (const PlacedBand& placed : page.bands) {
            const BandKind kind = band(placed).kind;
            if ((kind == BandKind::Explicit || kind == BandKind::Summary) && placed.piece == 0)
                out.push_back(&placed);
        }
    }
    return out;
}

ReportLayout layoutReport(const ReportDocument& doc, const ReportProgress& progress)
{
    const ReportTemplate& t = doc.reportTemplate();
    ReportLayout layout;
    layout.reportTemplate = doc.sharedTemplate();
    layout.title = doc.title();

    // Everything that flows between header and footer: the added bands, then the summary bands.
    std::vector<FlowEntry> flow;
    flow.reserve(doc.bands().size() + 2);
    const int bandCount = int(doc.bands().size());
    for (size_t k = 0; k < doc.bands().size(); ++k) {
        reportStep(progress, int(k), bandCount);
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

    // Pagination: which page each flow band (or each piece of a band taller than a page) lands on
    // and at what height.
    const double top = t.bodyTop();
    const double bottom = t.bodyBottom();
    const double body = bottom - top;
    struct Slot
    {
        size_t entry;
        int page;
        double top;
        int piece = 0;
        std::shared_ptr<const Piece> share; // for the pieces of a band taller than a page
        bool lineCut = false;
    };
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
        if (pageHasBands && (breakPending || band.pageBreak == PageBreak::Before))
            newPage();
        // Keep a chain of keep-with-next bands with the band that follows it, when it fits a page.
        double need = std::min(entry.height, body);
        for (size_t j = i; j + 1 < flow.size() && t.bands[size_t(flow[j].band)].keepWithNext; ++j)
            need += std::min(flow[j + 1].height, body);
        if (pageHasBands && y + need > bottom + kEpsilon && (need <= body + kEpsilon || y + entry.height > bottom + kEpsilon))
            newPage();
        if (entry.height > body + kEpsilon) {
            // Taller than a page: its stretched texts go on over the next pages.
            bool lineCut = band.height > body + kEpsilon; // fixed items below the page are lost
            std::vector<Piece> pieces = splitTall(doc, band, entry, body, lineCut);
            for (size_t k = 0; k < pieces.size(); ++k) {
                if (k > 0)
                    newPage();
                const double height = pieces[k].height;
                placements.push_back({i, page, y, int(k), std::make_shared<const Piece>(std::move(pieces[k])), lineCut});
                y += height;
            }
        } else {
            placements.push_back({i, page, y, 0, nullptr, false});
            y += entry.height;
        }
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
        PlacedBand placed = place(doc, entry, t.bands[size_t(entry.band)], slot.top, slot.page + 1, pages);
        if (slot.share) {
            placed.piece = slot.piece;
            placed.height = slot.share->height;
            placed.itemHeights = slot.share->itemHeights;
            placed.shown = slot.share->shown;
            // The fixed items keep their whole texts on the first piece; they are not repeated.
            if (slot.piece == 0) {
                const Band& band = t.bands[size_t(entry.band)];
                for (size_t i = 0; i < band.items.size(); ++i) {
                    const auto* text = std::get_if<TextItem>(&band.items[i]);
                    if (text && !text->stretch)
                        placed.shown[i] = {0, placed.texts[i].size()};
                }
            }
            if (slot.lineCut && slot.piece == 0)
                layout.cuts << QStringLiteral("Strana %1, pás „%2“: pás nebo řádek jeho textu je vyšší než stránka a je zkrácený.")
                                   .arg(slot.page + 1)
                                   .arg(t.bands[size_t(entry.band)].name);
        }
        layout.pages[size_t(slot.page)].bands.push_back(std::move(placed));
    }
    for (int p = 0; p < pages; ++p) {
        double fy = bottom;
        for (const FlowEntry& f : footers) {
            layout.pages[size_t(p)].bands.push_back(place(doc, f, t.bands[size_t(f.band)], fy, p + 1, pages));
            fy += f.height;
        }
    }

    // Whatever passes its box now is cut by the clipping; say so.
    CutCheck check;
    for (size_t p = 0; p < layout.pages.size(); ++p) {
        for (const PlacedBand& placed : layout.pages[p].bands) {
            const Band& band = layout.band(placed);
            for (size_t i = 0; i < band.items.size(); ++i) {
                const auto* text = std::get_if<TextItem>(&band.items[i]);
                if (text && check.cut(*text, placed.shownText(i), placed.itemHeights[i]))
                    layout.cuts << cutMessage(int(p) + 1, band, placed.shownText(i));
            }
        }
    }
    return layout;
}

} // namespace beacon::report
