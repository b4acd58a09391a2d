/*
 * Turns a laid-out report into drawn pages. paintPage draws one page's placed bands item by item
 * in layout units. renderPage, paintPages, exportPdf and exportPng wrap it for an image, a paged
 * device and the two file exports. paintPage rescales the painter from kLayoutPxPerMm to the
 * caller's pixels per millimetre, so the layout coordinates are used as they stand. The exports
 * write through QSaveFile and turn every failure into a ReportError through cannotWrite; a PDF is
 * committed only after its painter has ended.
 */
#include "reportpainter.h"

#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <unordered_map>

namespace beacon::report {

namespace {

// Pen widths are given in millimetres and converted with the caller's pixels per millimetre, so a
// 0.3 mm frame at 4 px/mm gives a 1.2 px pen. SquareCap extends each end by half the width, so the
// separately drawn sides of a text frame meet at the corners.
QPen penMm(const QColor& color, double widthMm, double pxPerMm)
{
    QPen pen(color);
    pen.setWidthF(widthMm * pxPerMm);
    pen.setCapStyle(Qt::SquareCap);
    return pen;
}

// Fits the picture into box through pictureTarget. A QImage is drawn directly; a QPicture is drawn
// by mapping its bounding rectangle onto the target. A QPicture with an empty bounding rectangle
// draws nothing, which also keeps the scale factors from dividing by zero. save and restore keep
// the clip and transforms away from later items.
void drawPicture(QPainter& painter, const Picture& picture, const QRectF& box, bool keepAspect)
{
    const QRectF target = pictureTarget(box, naturalSize(picture), keepAspect);
    if (const auto* image = std::get_if<QImage>(&picture)) {
        painter.drawImage(target, *image);
    } else if (const auto* drawing = std::get_if<QPicture>(&picture)) {
        const QRectF source = drawing->boundingRect();
        if (source.isEmpty())
            return;
        painter.save();
        painter.setClipRect(target, Qt::IntersectClip);
        painter.translate(target.topLeft());
        // Maps the source rectangle onto the target; for example, a 100×50 source in a 200×100
        // target is scaled by 2 in both directions.
        painter.scale(target.width() / source.width(), target.height() / source.height());
        painter.translate(-source.topLeft());
        // Playing a picture scales it by the device resolution over the picture's own; the
        // transform above already maps it, so that factor is taken out again.
        if (const QPaintDevice* device = painter.device()) {
            painter.scale(double(drawing->logicalDpiX()) / device->logicalDpiX(),
                          double(drawing->logicalDpiY()) / device->logicalDpiY());
        }
        painter.drawPicture(QPointF(0, 0), *drawing);
        painter.restore();
    }
}

// Every export failure passes through here, so each one ends as a ReportError that names the path
// and the reason.
[[noreturn]] void cannotWrite(const QString& path, const QString& reason)
{
    throw ReportError(QStringLiteral("Soubor %1 nelze vytvořit: %2").arg(path, reason));
}

} // namespace

// Draws in layout units: the painter is scaled by pxPerMm / kLayoutPxPerMm and pxPerMm is then
// reset to kLayoutPxPerMm, so mm() converts millimetres to layout units and the painter handles
// the device. Bands are drawn in page order and items in band order, so later items paint over
// earlier ones. The final restore also undoes the render hints.
void paintPage(QPainter& painter, const ReportLayout& layout, int pageIndex, double pxPerMm)
{
    // An out-of-range page draws nothing; exportPng checks the index beforehand so that it can
    // report an error instead.
    if (pageIndex < 0 || size_t(pageIndex) >= layout.pages.size())
        return;
    painter.save();
    const double scale = pxPerMm / kLayoutPxPerMm;
    painter.scale(scale, scale);
    pxPerMm = kLayoutPxPerMm;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const double left = layout.left();
    auto mm = [pxPerMm](double v) { return v * pxPerMm; };
    std::unordered_map<const TextItem*, QFont> fonts; // each text item's font, made once a page

    for (const PlacedBand& placed : layout.pages[size_t(pageIndex)].bands) {
        const Band& band = layout.band(placed);
        for (size_t i = 0; i < band.items.size(); ++i) {
            const Item& item = band.items[i];
            const auto* text = std::get_if<TextItem>(&item);
            // The further pieces of a band taller than a page show only the texts that go on.
            if (placed.piece > 0 && (!text || placed.shown[i].first == placed.shown[i].second))
                continue;
            if (text) {
                // The height comes from placed.itemHeights and not from the template rect, so the
                // fill and frame follow the height the layout gave the text.
                const QRectF box(mm(left + text->rect.x()), mm(placed.top + text->rect.y()), mm(text->rect.width()),
                                 mm(placed.itemHeights[i]));
                if (text->fill.isValid())
                    painter.fillRect(box, text->fill);
                if (text->frame > 0) {
                    painter.setPen(penMm(Qt::black, text->frame, pxPerMm));
                    // Each of the letters l, t, r, b in sides draws that edge of the box; the
                    // letters are checked and lower-cased when the template is read.
                    if (text->sides.contains(u'l'))
                        painter.drawLine(box.topLeft(), box.bottomLeft());
                    if (text->sides.contains(u't'))
                        painter.drawLine(box.topLeft(), box.topRight());
                    if (text->sides.contains(u'r'))
                        painter.drawLine(box.topRight(), box.bottomRight());
                    if (text->sides.contains(u'b'))
                        painter.drawLine(box.bottomLeft(), box.bottomRight());
                }
                // An item with nothing to show on this piece still gets its fill and frame, but no
                // text.
                const QString value = placed.shownText(i);
                if (value.isEmpty())
                    continue;
                painter.setPen(text->color);
                const double pad = mm(text->padding);
                const QRectF inner = box.adjusted(pad, pad, -pad, -pad);
                // A text never runs out of its box; the layout reports what this cuts. Only a text
                // that passes its box is clipped: a clip costs the PDF a clipping path.
                auto font = fonts.find(text);
                if (font == fonts.end())
                    font = fonts.emplace(text, makeFont(text->font)).first;
                const TextBlock block(*text, value, font->second);
                // The inner height in millimetres matches inner: a 10 mm box with 1 mm padding
                // leaves 8 mm.
                const bool clip = block.passes(placed.itemHeights[i] - 2 * text->padding);
                if (clip) {
                    painter.save();
                    painter.setClipRect(inner, Qt::IntersectClip);
                }
                block.draw(painter, inner);
                if (clip)
                    painter.restore();
            } else if (const auto* pic = std::get_if<PictureItem>(&item)) {
                const QRectF box(mm(left + pic->rect.x()), mm(placed.top + pic->rect.y()), mm(pic->rect.width()),
                                 mm(pic->rect.height()));
                // placed.pictures holds the picture for item i. Unlike a text, the box uses the
                // template height.
                drawPicture(painter, placed.pictures[i], box, pic->keepAspect);
            } else if (const auto* line = std::get_if<LineItem>(&item)) {
                painter.setPen(penMm(line->color, line->width, pxPerMm));
                painter.drawLine(QPointF(mm(left + line->from.x()), mm(placed.top + line->from.y())),
                                 QPointF(mm(left + line->to.x()), mm(placed.top + line->to.y())));
            } else if (const auto* rect = std::get_if<RectItem>(&item)) {
                const QRectF box(mm(left + rect->rect.x()), mm(placed.top + rect->rect.y()), mm(rect->rect.width()),
                                 mm(rect->rect.height()));
                if (rect->fill.isValid())
                    painter.fillRect(box, rect->fill);
                if (rect->frame > 0) {
                    painter.setPen(penMm(rect->color, rect->frame, pxPerMm));
                    // Without NoBrush, drawRect would fill with whatever brush the painter was
                    // left with.
                    painter.setBrush(Qt::NoBrush);
                    painter.drawRect(box);
                }
            }
        }
    }
    painter.restore();
}

QImage renderPage(const ReportLayout& layout, int pageIndex, double dpi)
{
    // 25.4 mm to the inch: at 150 dpi this gives about 5.906 px/mm, so an A4 page of 210×297 mm
    // becomes 1240×1754 pixels after rounding.
    const double pxPerMm = dpi / 25.4;
    const QSizeF size = layout.pageSizeMm();
    QImage image(int(size.width() * pxPerMm + 0.5), int(size.height() * pxPerMm + 0.5), QImage::Format_RGB32);
    // Dots per metre, so the saved PNG records its resolution: 150 / 0.0254 = 5905.5, which rounds
    // to 5906.
    const int dpm = int(dpi / 0.0254 + 0.5);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    // RGB32 has no alpha channel and its pixels start undefined, so the paper is filled white
    // first.
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(painter, layout, pageIndex, pxPerMm);
    painter.end();
    return image;
}

bool paintPages(QPainter& painter, QPagedPaintDevice& device, const ReportLayout& layout, double pxPerMm,
                const ReportProgress& progress, const std::function<void()>& onCancel)
{
    const int pages = int(layout.pages.size());
    // reportStep runs before each page, so a cancel is noticed between pages. The first page uses
    // the page the device already has; each later page calls newPage first.
    for (int i = 0; i < pages; ++i) {
        try {
            reportStep(progress, i, pages);
        } catch (const ReportCancelled&) {
            // The caller's hook runs before the painter ends; the same exception is then passed
            // on.
            if (onCancel)
                onCancel();
            painter.end();
            throw;
        }
        // A failed newPage returns with the painter still active.
        if (i > 0 && !device.newPage())
            return false;
        paintPage(painter, layout, i, pxPerMm);
    }
    return true;
}

void exportPdf(const ReportLayout& layout, const QString& path, const ReportProgress& progress)
{
    // QSaveFile writes to a temporary file. The destination is replaced only at commit, so a throw
    // before that leaves it as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        cannotWrite(path, file.errorString());
    {
        // The writer and the painter live in this block, so the PDF is completely written into the
        // file before flush and commit.
        QPdfWriter writer(&file);
        // The template's page layout has zero margins, so the painter's origin is the paper's
        // corner, as paintPage expects.
        writer.setPageLayout(layout.reportTemplate->page.pageLayout());
        writer.setTitle(layout.title);
        writer.setCreator(QStringLiteral("Office Beacon"));
        QPainter painter;
        if (!painter.begin(&writer))
            cannotWrite(path, QStringLiteral("PDF nelze začít psát"));
        // A cancelled export ends the painter before the file is discarded (never committed).
        if (!paintPages(painter, writer, layout, writer.resolution() / 25.4, progress))
            cannotWrite(path, QStringLiteral("nelze přidat stránku"));
        // end finishes the PDF; if it fails, the file must not be committed.
        if (!painter.end())
            cannotWrite(path, QStringLiteral("PDF nelze dokončit"));
    }
    // flush() first: commit ignores a failed final flush (a full disk) and would replace the
    // old file with a cut one.
    if (!file.flush() || !file.commit())
        cannotWrite(path, file.errorString());
}

void exportPng(const ReportLayout& layout, int pageIndex, const QString& path, double dpi)
{
    // Unlike paintPage, a bad index is reported, with the page number shown 1-based.
    if (pageIndex < 0 || size_t(pageIndex) >= layout.pages.size())
        throw ReportError(QStringLiteral("Sestava nemá stránku %1").arg(pageIndex + 1));
    const QImage image = renderPage(layout, pageIndex, dpi);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        cannotWrite(path, file.errorString());
    if (!image.save(&file, "PNG"))
        cannotWrite(path, QStringLiteral("obrázek nelze uložit"));
    // flush() first: commit ignores a failed final flush (a full disk) and would replace the
    // old file with a cut one.
    if (!file.flush() || !file.commit())
        cannotWrite(path, file.errorString());
}

} // namespace beacon::report
