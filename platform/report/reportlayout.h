#pragma once
// The report laid out on pages. One layout serves every output: the painter (preview, printing,
// PDF, PNG) and the text exports (HTML, CSV, XLSX) all read it, so they always agree.
//
// Rules: the page headers are stacked at the top margin and the page footers at the bottom margin
// of every page; the added bands, then the summary bands, flow between them. A band never splits:
// one that does not fit starts a new page. A band marked keep-with-next goes to a new page together
// with the band after it. page-break="before"/"after" starts a new page before or after the band.
// Text with stretch="1" grows with its wrapped text and its band grows with it.
// Needs a QGuiApplication (fonts measure the stretched text); QT_QPA_PLATFORM=offscreen will do.
#include "reportdocument.h"

#include <QFont>
#include <QSizeF>

namespace beacon::report {

struct PlacedBand
{
    int band = -1;       // index into the template's bands
    int instance = -1;   // index into the document's added bands, -1 for automatic bands
    double top = 0;      // millimetres from the top edge of the paper
    double height = 0;   // with stretched text
    std::vector<QString> texts;      // per item; empty for items that are not text
    std::vector<double> itemHeights; // per item: the height of its box, grown when stretched
    std::vector<Picture> pictures;   // per item; null for items that are not pictures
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

    const Band& band(const PlacedBand& placed) const { return reportTemplate->bands[size_t(placed.band)]; }
    QSizeF pageSizeMm() const { return reportTemplate->page.sizeMm(); }
    double left() const { return reportTemplate->page.margins.left(); }
    // The bands that carry the report's rows (added bands and summary bands), in order: what the
    // text exports write.
    std::vector<const PlacedBand*> flowBands() const;
};

ReportLayout layoutReport(const ReportDocument& document);

// Text is measured and drawn in one fixed layout space of 1200 pixels per inch, whatever the
// device: the painter scales that space to the device. Fonts are sized in its pixels, so glyph
// advances and line heights are the same on screen, paper, PDF and PNG and text wraps and fits
// exactly as the layout measured it.
constexpr double kLayoutDpi = 1200;
constexpr double kLayoutPxPerMm = kLayoutDpi / 25.4;

// Helpers shared by the layout and the painter.
QFont makeFont(const FontSpec& fontSpec); // sized for the layout space
int textFlags(const TextItem& item);
// Where a picture of `natural` size goes in `box`: the whole box, or the largest centred rectangle
// of the picture's proportions.
QRectF pictureTarget(const QRectF& box, const QSizeF& natural, bool keepAspect);
QSizeF naturalSize(const Picture& picture);

} // namespace beacon::report
