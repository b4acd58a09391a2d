/*
 * Turns a laid-out report into CSV, HTML or XLSX files. exportRows flattens the texts of each flow
 * band into one row, ordered by position, and the CSV and XLSX writers both consume those rows.
 * htmlText instead walks every page and places lines, rectangles, pictures and texts absolutely,
 * in millimetres. CSV and HTML bytes go through saveBytes, while XLSX goes through the spreadsheet
 * layer's SheetWriter; failures from both paths surface as ReportError through cannotWrite.
 */
#include "reportexport.h"

#include "reportpainter.h"
#include "sheetcell.h"
#include "sheetwriter.h"

#include <QBuffer>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>

namespace beacon::report {

namespace {

// Marked noreturn so a failure branch can end with this call; the user message names both the file
// and the reason.
[[noreturn]] void cannotWrite(const QString& path, const QString& reason)
{
    throw ReportError(QStringLiteral("Soubor %1 nelze vytvořit: %2").arg(path, reason));
}

void saveBytes(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves any earlier file at the path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        cannotWrite(path, file.errorString());
    // A short write counts as a failure as well, not only a returned -1.
    if (file.write(bytes) != bytes.size())
        cannotWrite(path, file.errorString());
    // flush() first: commit ignores a failed final flush (a full disk) and would replace the
    // old file with a cut one.
    if (!file.flush() || !file.commit())
        cannotWrite(path, file.errorString());
}

QString escapeHtml(const QString& text)
{
    QString out;
    // One eighth extra is reserved as room for entities: 80 characters reserve 90.
    out.reserve(text.size() + text.size() / 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

// A negative number in the Czech form ("-12", "-1 234,50"), which a spreadsheet should read as one.
bool isNegativeNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^-[0-9][0-9 \u00A0]*(,[0-9]+)?$"));
    return number.match(text).hasMatch();
}

QString csvField(QString text)
{
    // A field starting with =, +, -, @, tab or CR gets a leading apostrophe so a spreadsheet shows
    // it as text, not as a formula; Czech negative numbers are exempt. For example, "=A1" becomes
    // "'=A1", "-1 234,50" stays as it is, and "-x" becomes "'-x".
    if (!text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front()) && !isNegativeNumber(text))
        text.prepend(u'\'');
    // Only fields holding the separator, a quote or a line break are quoted, with inner quotes
    // doubled: a"b;c becomes "a""b;c".
    if (!text.contains(u';') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString mm(double v)
{
    // QString::number ignores the locale, so the decimal separator is always a dot, as CSS and SVG
    // need: 12.5 gives "12.50mm".
    return QString::number(v, 'f', 2) + QStringLiteral("mm");
}

QString num(double v)
{
    return QString::number(v, 'f', 2);
}

QString cssColor(const QColor& c)
{
    // Opaque colours become #rrggbb; others use rgba with alpha as a fraction, so alpha 51 gives
    // 0.2.
    return c.alpha() == 255 ? c.name(QColor::HexRgb)
                            : QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// Font families come from the template, but they go inside a CSS string: keep only safe characters.
QString cssFamily(const QString& family)
{
    QString out;
    for (QChar c : family) {
        // Every other character, quotes and semicolons included, is dropped: "Arial';x" becomes
        // "Arialx".
        if (c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_')
            out += c;
    }
    return out;
}

QByteArray pngDataUrl(const Picture& picture, const QSizeF& targetMm)
{
    QImage image;
    if (const auto* bitmap = std::get_if<QImage>(&picture)) {
        image = *bitmap;
    } else if (const auto* drawing = std::get_if<QPicture>(&picture)) {
        // A vector drawing becomes a bitmap sharp enough for a screen (200 dpi).
        const double pxPerMm = 200 / 25.4;
        // A 50 × 20 mm target gives 393 × 157 pixels (truncated); max keeps a target of zero size
        // at one pixel.
        const QSize size(std::max(1, int(targetMm.width() * pxPerMm)), std::max(1, int(targetMm.height() * pxPerMm)));
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        const QRectF source = drawing->boundingRect();
        if (!source.isEmpty()) {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            // The first two steps map the drawing's bounding rectangle onto the whole image; the
            // last scale corrects for the drawing's logical DPI differing from the image's.
            painter.scale(size.width() / source.width(), size.height() / source.height());
            painter.translate(-source.topLeft());
            painter.scale(double(drawing->logicalDpiX()) / image.logicalDpiX(),
                          double(drawing->logicalDpiY()) / image.logicalDpiY());
            painter.drawPicture(QPointF(0, 0), *drawing);
        }
    }
    // Only an unset picture (monostate) gets here with a null image; a drawing with an empty
    // bounding rectangle still yields a transparent PNG.
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Embedding the PNG as a data URL keeps the HTML a single file with no side files.
    return "data:image/png;base64," + png.toBase64();
}

} // namespace

std::vector<QStringList> exportRows(const ReportLayout& layout)
{
    std::vector<QStringList> rows;
    // A flow band without text items produces no row at all.
    for (const PlacedBand* placed : layout.flowBands()) {
        const Band& band = layout.band(*placed);
        std::vector<size_t> order;
        for (size_t i = 0; i < band.items.size(); ++i) {
            if (std::holds_alternative<TextItem>(band.items[i]))
                order.push_back(i);
        }
        if (order.empty())
            continue;
        // Texts are read top to bottom, then left to right; the stable sort keeps template order
        // for exact ties. Items at (x 40, y 5), (x 10, y 5) and (x 80, y 2) come out as x 80, x
        // 10, x 40.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const QRectF& ra = std::get<TextItem>(band.items[a]).rect;
            const QRectF& rb = std::get<TextItem>(band.items[b]).rect;
            // Y values closer than 0.001 mm count as one line, so tiny rounding differences do not
            // split a row.
            if (std::abs(ra.y() - rb.y()) > 0.001)
                return ra.y() < rb.y();
            return ra.x() < rb.x();
        });
        QStringList row;
        for (size_t i : order)
            row << placed->texts[i];
        rows.push_back(std::move(row));
    }
    return rows;
}

QByteArray csvBytes(const ReportLayout& layout)
{
    QString text;
    for (const QStringList& row : exportRows(layout)) {
        QStringList fields;
        for (const QString& cell : row)
            fields << csvField(cell);
        // Fields are separated by semicolons, as Czech spreadsheets expect, and each row ends with
        // CRLF.
        text += fields.join(u';');
        text += QStringLiteral("\r\n");
    }
    // The UTF-8 byte order mark lets a spreadsheet detect the encoding when it opens the file.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QString htmlText(const ReportLayout& layout)
{
    const QSizeF page = layout.pageSizeMm();
    const double left = layout.left();
    QString html;
    html += QStringLiteral("<!DOCTYPE html>\n<html lang=\"cs\">\n<head>\n<meta charset=\"utf-8\">\n<title>");
    html += escapeHtml(layout.title);
    html += QStringLiteral(
        "</title>\n<style>\n"
        "body { background: #808080; margin: 0; padding: 8mm 0; }\n"
        ".page { position: relative; background: #fff; margin: 0 auto 8mm auto; overflow: hidden; }\n"
        ".page > svg { position: absolute; left: 0; top: 0; }\n"
        ".page > img { position: absolute; }\n"
        ".t { position: absolute; box-sizing: border-box; display: flex; flex-direction: column; white-space: pre; }\n"
        ".t.w { white-space: pre-wrap; overflow-wrap: break-word; }\n"
        "</style>\n</head>\n<body>\n");
    for (const LayoutPage& p : layout.pages) {
        // Every page is a fixed-size div; everything inside it is positioned in millimetres from
        // the page's top left corner, with the layout's left margin added to x.
        html += QStringLiteral("<div class=\"page\" style=\"width:%1;height:%2\">\n").arg(mm(page.width()), mm(page.height()));
        // Lines and rectangles in one vector layer, millimetre coordinates.
        QString svg;
        QString boxes;
        for (const PlacedBand& placed : p.bands) {
            const Band& band = layout.band(placed);
            for (size_t i = 0; i < band.items.size(); ++i) {
                const Item& item = band.items[i];
                if (placed.piece > 0 && !std::holds_alternative<TextItem>(item))
                    continue; // a band's further pieces show only the texts that go on
                if (const auto* line = std::get_if<LineItem>(&item)) {
                    svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" stroke-width=\"%6\"/>\n")
                               .arg(num(left + line->from.x()), num(placed.top + line->from.y()),
                                    num(left + line->to.x()), num(placed.top + line->to.y()), cssColor(line->color),
                                    num(line->width));
                } else if (const auto* rect = std::get_if<RectItem>(&item)) {
                    svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\" stroke=\"%6\" stroke-width=\"%7\"/>\n")
                               .arg(num(left + rect->rect.x()), num(placed.top + rect->rect.y()), num(rect->rect.width()),
                                    num(rect->rect.height()),
                                    rect->fill.isValid() ? cssColor(rect->fill) : QStringLiteral("none"),
                                    rect->frame > 0 ? cssColor(rect->color) : QStringLiteral("none"), num(rect->frame));
                } else if (const auto* pic = std::get_if<PictureItem>(&item)) {
                    // The picture comes from the band's snapshot taken when it was added; a null
                    // one gets no img element.
                    const Picture& picture = placed.pictures[i];
                    if (isNull(picture))
                        continue;
                    const QRectF box(left + pic->rect.x(), placed.top + pic->rect.y(), pic->rect.width(), pic->rect.height());
                    // The image box comes from pictureTarget, given the item box, the picture's
                    // natural size and keepAspect, and the PNG is rendered at that target size.
                    const QRectF target = pictureTarget(box, naturalSize(picture), pic->keepAspect);
                    boxes += QStringLiteral("<img alt=\"\" style=\"left:%1;top:%2;width:%3;height:%4\" src=\"%5\">\n")
                                 .arg(mm(target.x()), mm(target.y()), mm(target.width()), mm(target.height()),
                                      QString::fromLatin1(pngDataUrl(picture, target.size())));
                } else if (const auto* text = std::get_if<TextItem>(&item)) {
                    // A later piece whose shown range of this text is empty has nothing left to
                    // print and is skipped.
                    if (placed.piece > 0 && placed.shown[i].first == placed.shown[i].second)
                        continue;
                    QString style = QStringLiteral("left:%1;top:%2;width:%3;height:%4;font-family:'%5';font-size:%6pt")
                                        .arg(mm(left + text->rect.x()), mm(placed.top + text->rect.y()),
                                             mm(text->rect.width()), mm(placed.itemHeights[i]),
                                             cssFamily(text->font.family), num(text->font.size));
                    if (text->font.bold)
                        style += QStringLiteral(";font-weight:bold");
                    if (text->font.italic)
                        style += QStringLiteral(";font-style:italic");
                    if (text->font.underline)
                        style += QStringLiteral(";text-decoration:underline");
                    style += QStringLiteral(";text-align:%1").arg(text->align == Align::Left ? QStringLiteral("left")
                                                                  : text->align == Align::Center ? QStringLiteral("center")
                                                                                                 : QStringLiteral("right"));
                    style += QStringLiteral(";justify-content:%1").arg(text->valign == VAlign::Top ? QStringLiteral("flex-start")
                                                                       : text->valign == VAlign::Middle ? QStringLiteral("center")
                                                                                                        : QStringLiteral("flex-end"));
                    style += QStringLiteral(";color:%1").arg(cssColor(text->color));
                    if (text->fill.isValid())
                        style += QStringLiteral(";background:%1").arg(cssColor(text->fill));
                    if (text->padding > 0)
                        style += QStringLiteral(";padding:%1").arg(mm(text->padding));
                    if (text->frame > 0) {
                        const QString border = QStringLiteral("%1 solid #000").arg(mm(text->frame));
                        if (text->sides.contains(u'l'))
                            style += QStringLiteral(";border-left:") + border;
                        if (text->sides.contains(u't'))
                            style += QStringLiteral(";border-top:") + border;
                        if (text->sides.contains(u'r'))
                            style += QStringLiteral(";border-right:") + border;
                        if (text->sides.contains(u'b'))
                            style += QStringLiteral(";border-bottom:") + border;
                    }
                    // The style is escaped as well, because it sits inside an attribute; the class
                    // " w" switches the box to wrapping text.
                    boxes += QStringLiteral("<div class=\"t%1\" style=\"%2\"><span>%3</span></div>\n")
                                 .arg(text->wrap ? QStringLiteral(" w") : QString(), escapeHtml(style),
                                      escapeHtml(placed.shownText(i)));
                }
            }
        }
        // The SVG layer is written before the boxes, so pictures and texts, which come later in
        // the page, draw over the lines and rectangles.
        if (!svg.isEmpty())
            html += QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %3 %4\">\n%5</svg>\n")
                        .arg(mm(page.width()), mm(page.height()), num(page.width()), num(page.height()), svg);
        html += boxes;
        html += QStringLiteral("</div>\n");
    }
    html += QStringLiteral("</body>\n</html>\n");
    return html;
}

void exportCsv(const ReportLayout& layout, const QString& path)
{
    saveBytes(path, csvBytes(layout));
}

void exportHtml(const ReportLayout& layout, const QString& path)
{
    saveBytes(path, htmlText(layout).toUtf8());
}

QString sheetName(const QString& title)
{
    QString name;
    for (QChar c : title) {
        // Characters a sheet name may not hold, and control characters, become underscores.
        if (QStringLiteral("[]:*?/\\").contains(c) || c.category() == QChar::Other_Control)
            name += u'_';
        else
            name += c;
    }
    name = name.trimmed();
    // A sheet name may not start or end with an apostrophe.
    while (name.startsWith(u'\''))
        name.remove(0, 1);
    // The cut happens before the trailing strip, because cutting can leave an apostrophe at the
    // end. "Q1/2: 'x'" becomes "Q1_2_ 'x".
    name = name.left(31);
    while (name.endsWith(u'\''))
        name.chop(1);
    // A title with nothing usable left gets a fixed name.
    return name.isEmpty() ? QStringLiteral("Sestava") : name;
}

QStringList exportXlsx(const ReportLayout& layout, const QString& path)
{
    // The largest number of characters a spreadsheet cell accepts.
    constexpr qsizetype maxCellText = 32767;
    QStringList notes;
    // Written through the spreadsheet layer, which keeps the workbook library's zip code apart from
    // QuaZip's (the two export the same function names) and renames a complete file into place.
    const std::vector<QStringList> rows = exportRows(layout);
    sheets::SheetWriter writer;
    writer.setTitle(layout.title);
    writer.setSheetName(sheetName(layout.title));
    // Both size limits are checked before the file is saved, so an oversized report throws instead
    // of writing a partial sheet.
    if (rows.size() > size_t(sheets::SheetWriter::MaxRows))
        cannotWrite(path, QStringLiteral("sestava má více řádků, než list pojme"));
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].size() > sheets::SheetWriter::MaxColumns)
            cannotWrite(path, QStringLiteral("pás má více textů, než list pojme sloupců"));
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c].isEmpty())
                continue;
            // A line break inside a cell is a LF; a CR would be stored as an escape code.
            QString text = rows[r][c];
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
            if (text.size() > maxCellText) {
                notes << QStringLiteral("Buňka %1: text má %2 znaků, buňka pojme nejvýše %3; je zkrácený a končí značkou „%4“.")
                             .arg(sheets::cellName(int(r), int(c)))
                             .arg(text.size())
                             .arg(maxCellText)
                             .arg(xlsxCutMark);
                // The mark is counted in, so the shortened text is exactly the limit long, or one
                // less when the cut would split a surrogate pair.
                qsizetype keep = maxCellText - xlsxCutMark.size();
                if (text.at(keep - 1).isHighSurrogate())
                    --keep; // never half a character
                text = text.left(keep) + xlsxCutMark;
            }
            // SheetWriter takes the column first and the row second.
            writer.setText(int(c), int(r), text);
        }
    }
    try {
        writer.saveAs(path);
    } catch (const sheets::SheetError& e) {
        // Spreadsheet errors reach the caller as the same ReportError that the other exports
        // raise.
        cannotWrite(path, e.message());
    }
    // One user message for each shortened cell; the list is empty when every text fitted.
    return notes;
}

} // namespace beacon::report
