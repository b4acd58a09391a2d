/*
 * Paints a planner item in its standard look and builds the rich-text tooltips for one item and
 * for a group of hidden items. The item is painted in layers: the planner colour, the item's
 * brush, a band (along the top, or down the left edge for month bars), a frame, then the caption.
 * Only in the day rows is the item's text also drawn, below the space the caption actually took.
 * The tooltips escape caption and text before putting them into HTML.
 */
#include "planneritem.h"

#include <QFont>
#include <QPainter>
#include <QTextOption>

namespace beacon::planner {

void drawItemDefault(QPainter& painter, const PlannerItem& item, const ItemDrawContext& context)
{
    const QRect rect = context.rect;
    painter.fillRect(rect, context.plannerColor);
    painter.fillRect(rect, QBrush(item.color, item.brushStyle));

    QRect textRect = rect.adjusted(3, 1, -2, -1);
    if (context.place != ItemPlace::MonthBar) {
        // The band is a third of the height, at most 4 pixels: a 9-pixel-high item gets a 3-pixel
        // band, and its text starts at top + 4.
        const int band = std::min(4, rect.height() / 3);
        painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), band), item.bandColor);
        textRect.setTop(rect.top() + band + 1);
    } else {
        // A bar in the month grid is one line: its band runs down the left edge instead.
        painter.fillRect(QRect(rect.left(), rect.top(), std::min(3, rect.width()), rect.height()), item.bandColor);
        textRect.setLeft(rect.left() + 5);
    }

    // A selected item gets a thick black frame; others get a thin grey one.
    painter.setPen(context.selected ? QPen(Qt::black, 2) : QPen(QColor(110, 110, 110)));
    painter.setBrush(Qt::NoBrush);
    // Shrinking by one pixel keeps the frame's right and bottom lines inside the rect.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));

    painter.setPen(item.fontColor);
    QFont captionFont = painter.font();
    captionFont.setPointSize(8);
    captionFont.setBold(true);
    // The pixel size replaces the 8 point size: a 12-pixel bar gets a 9-pixel font, never below 6.
    if (context.place == ItemPlace::MonthBar && rect.height() < 16)
        captionFont.setPixelSize(std::max(6, rect.height() - 3)); // bars squeezed to fit a print limit
    painter.setFont(captionFont);
    QTextOption option;
    option.setWrapMode(item.wordWrap && context.place == ItemPlace::Rows ? QTextOption::WordWrap
                                                                         : QTextOption::NoWrap);
    option.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Measured with the same wrap option as the drawing, so the text can start just under the
    // caption's real last line.
    QRectF captionBounds = painter.boundingRect(QRectF(textRect), item.caption, option);
    painter.drawText(QRectF(textRect), item.caption, option);

    if (context.place != ItemPlace::Rows || item.text.isEmpty())
        return;
    QRectF rest(textRect);
    // The min keeps the top from passing the bottom when the caption fills the rect; the height
    // check below then skips the text.
    rest.setTop(std::min(rest.bottom(), captionBounds.bottom() + 1));
    if (rest.height() < 4)
        return;
    QFont textFont = painter.font();
    textFont.setPointSize(6);
    textFont.setBold(false);
    painter.setFont(textFont);
    painter.drawText(rest, item.text, option);
}

QString itemToolTip(const PlannerItem& item)
{
    QString html = QStringLiteral("<b>%1</b>").arg(item.caption.toHtmlEscaped());
    // A blank stands in for an empty text so the tooltip keeps its two-line shape.
    const QString text = item.text.isEmpty() ? QStringLiteral(" ") : item.text;
    html += QStringLiteral("<br>") + text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return html;
}

QStringList defaultDayNames()
{
    return {QStringLiteral("po."), QStringLiteral("út."), QStringLiteral("st."), QStringLiteral("čt."),
            QStringLiteral("pá."), QStringLiteral("so."), QStringLiteral("ne.")};
}

QString hiddenItemsToolTip(const QList<PlannerItem>& items)
{
    constexpr int listed = 20;
    QString tip = QStringLiteral("<b>%1</b>").arg(QStringLiteral("Další položky: %1").arg(items.size()));
    // At most 20 items are listed: with 25 items, 20 lines follow and a last line counts the other
    // 5.
    for (int i = 0; i < items.size() && i < listed; ++i) {
        const QDateTime from = dateTimeFromWallTime(items[i].from);
        tip += QStringLiteral("<br>") + from.toString(QStringLiteral("H:mm")) + QLatin1Char(' ')
               + items[i].caption.toHtmlEscaped();
    }
    if (items.size() > listed)
        tip += QStringLiteral("<br>… a %1 dalších").arg(items.size() - listed);
    return tip;
}

} // namespace beacon::planner
