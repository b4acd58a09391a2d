#pragma once
// The report laid out on pages. One layout serves every output: the painter (preview, printing,
// PDF, PNG) and the text exports (HTML, CSV, XLSX) all read it, so they always agree.
//
// Rules: the page headers are stacked at the top margin and the page footers at the bottom margin
// of every page; the added bands, then the summary bands, flow between them. A band that fits a
// page never splits: one that does not fit starts a new page. A band marked keep-with-next goes
// to a new page together with the band after it. page-break="before"/"after" starts a new page
// before or after the band. Text with stretch="1" grows with its wrapped text and its band grows
// with it; a band that grew taller than a page starts on a new page and its stretched texts go on
// over the following pages, line by line (the band's other items stay on its first page).
//
// Wrapped text breaks between words, and inside a word only where the word alone is wider than
// its box (a long number or address). Every text is clipped to its box; a text that still does
// not fit (a line wider than a box that does not wrap, more lines than a fixed box holds, a line
// taller than the page) is listed in ReportLayout::cuts, so the caller can say so.
// Needs a QGuiApplication (fonts measure the text); QT_QPA_PLATFORM=offscreen will do.
#include "reportdocument.h"

#include <QFont>
#include <QSizeF>
#include <QTextLayout>

class QPainter;

namespace beacon::report {

struct PlacedBand
{
    int band = -1;       // index into the template's bands
    int instance = -1;   // index into the document's added bands, -1 for automatic bands
    double top = 0;      // millimetres from the top edge of the paper
    double height = 0;   // with stretched text
    std::vector<QString> texts;      // per item, whole; empty for items that are not text
    std::vector<double> itemHeights; // per item: the height of its box, grown when stretched
    std::vector<Picture> pictures;   // per item; null for items that are not pictures
    // A band taller than a page is placed as pieces, one per page: piece 0 with all its items,
    // the next ones with only the lines of its stretched texts that go on there.
    int piece = 0;
    // Per item, the part [first, second) of its text shown on this page; empty when every text is
    // shown whole.
    std::vector<std::pair<qsizetype, qsizetype>> shown;

    QString shownText(size_t item) const;
};

struct LayoutPage
{
    std::vector<PlacedBand> bands; // in drawing order: headers, flow, footers
};

struct ReportLayout
{
    std::shared_ptr<const ReportTemplate> reportTemplate;
    QString title;
    std::vector<LayoutPage> pages;
    // What could not be shown whole, one Czech sentence each naming the page and the band.
    QStringList cuts;

    const Band& band(const PlacedBand& placed) const { return reportTemplate->bands[size_t(placed.band)]; }
    QSizeF pageSizeMm() const { return reportTemplate->page.sizeMm(); }
    double left() const { return reportTemplate->page.margins.left(); }
    // The bands that carry the report's rows (added bands and summary bands), in order, each once
    // (its first piece) with its whole texts: what the text exports write.
    std::vector<const PlacedBand*> flowBands() const;
};

// The progress counts the added bands as they are measured.
ReportLayout layoutReport(const ReportDocument& document, const ReportProgress& progress = {});

// Text is measured and drawn in one fixed layout space of 1200 pixels per inch, whatever the
// device: the painter scales that space to the device. Fonts are sized in its pixels, so glyph
// advances and line heights are the same on screen, paper, PDF and PNG and text wraps and fits
// exactly as the layout measured it.
constexpr double kLayoutDpi = 1200;
constexpr double kLayoutPxPerMm = kLayoutDpi / 25.4;

// Helpers shared by the layout and the painter.
QFont makeFont(const FontSpec& fontSpec); // sized for the layout space

// A text item's text laid out in lines in the layout space, in the width of its box less the
// padding: the one measure of the layout and the one drawing of the painter. Line breaks in the
// text break lines; wrapped items also break between words, or inside a word wider than the box.
class TextBlock
{
public:
    TextBlock(const TextItem& item, const QString& text);
    // With the item's font made already (makeFont): a copy of a font keeps the font engine it
    // found, where a font made anew looks it up again for every text.
    TextBlock(const TextItem& item, const QString& text, const QFont& font);

    int lineCount() const { return m_layout.lineCount(); }
    // Millimetres from the top of the text to the top of `line` (lineCount() gives the height).
    double lineTopMm(int line) const;
    double heightMm() const { return lineTopMm(lineCount()); }
    // Where `line` starts in the text (lineCount() gives the text's length).
    qsizetype lineStart(int line) const;
    // Whether the text passes a box of `heightMm` (inside the padding): a line wider than the box
    // or more lines than it holds.
    bool passes(double heightMm) const;
    // Draws the lines into `box` (layout pixels, inside the padding), aligned as the item says,
    // with the painter's pen.
    void draw(QPainter& painter, const QRectF& box) const;

private:
    QTextLayout m_layout;
    VAlign m_valign;
    double m_width = 0;
    double m_height = 0;
};
// Where a picture of `natural` size goes in `box`: the whole box, or the largest centred rectangle
// of the picture's proportions.
QRectF pictureTarget(const QRectF& box, const QSizeF& natural, bool keepAspect);
QSizeF naturalSize(const Picture& picture);

} // namespace beacon::report
