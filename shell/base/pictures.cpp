/*
 * Paints the message pictures and the program icon with QPainter on transparent pixmaps.
 * MessagePicture fits a square box into the pixmap and draws a filled circle, a triangle or a
 * circle with a cross in it, with drawSign writing a letter or mark centred in a box. ProgramIcon
 * paints the same tile and beacon at six sizes, with every coordinate a fraction of the side, so
 * the shape is the same at each size.
 */
#include "shell/base/pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>

namespace beacon {

namespace {

void drawSign(QPainter& painter, const QRectF& box, const QString& sign, const QColor& colour)
{
    QFont font = painter.font();
    font.setBold(true);
    // The sign's font is 62% of the box height and at least one pixel: a box 90 high gives 55.8,
    // which static_cast truncates to a 55-pixel font.
    font.setPixelSize(std::max(1, static_cast<int>(box.height() * 0.62)));
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter, sign);
}

} // namespace

QPixmap MessagePicture(MessagePictureKind kind, QSize size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The picture takes 90% of the shorter side and is centred: a 40 by 32 pixmap gives a side of
    // 28.8 and a box at (5.6, 1.6).
    const qreal side = std::min(size.width(), size.height()) * 0.9;
    const QRectF box((size.width() - side) / 2, (size.height() - side) / 2, side, side);
    switch (kind) {
    case MessagePictureKind::Information:
        // The outline is 1/24 of the side wide, so it keeps its weight at every size.
        painter.setPen(QPen(QColor(0x1c, 0x4f, 0x9c), side / 24));
        painter.setBrush(QColor(0x2f, 0x74, 0xd0));
        painter.drawEllipse(box);
        drawSign(painter, box, QStringLiteral("i"), Qt::white);
        break;
    case MessagePictureKind::Warning: {
        QPolygonF triangle;
        triangle << QPointF(box.center().x(), box.top()) << box.bottomRight() << box.bottomLeft();
        painter.setPen(QPen(QColor(0x9a, 0x6b, 0x00), side / 24, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(QColor(0xf5, 0xb8, 0x1b));
        painter.drawPolygon(triangle);
        // The box for the mark starts 18% of the side lower, so the mark is centred in the wider
        // lower part of the triangle.
        drawSign(painter, box.adjusted(0, side * 0.18, 0, 0), QStringLiteral("!"), QColor(0x30, 0x20, 0x00));
        break;
    }
    case MessagePictureKind::Critical: {
        painter.setPen(QPen(QColor(0x8a, 0x12, 0x12), side / 24));
        painter.setBrush(QColor(0xd3, 0x2f, 0x2f));
        painter.drawEllipse(box);
        // The cross spans the middle 40% of the circle, 30% in from each edge, drawn with a thick
        // white pen with round ends.
        const qreal inset = side * 0.3;
        painter.setPen(QPen(Qt::white, side / 9, Qt::SolidLine, Qt::RoundCap));
        const QRectF cross = box.adjusted(inset, inset, -inset, -inset);
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.topRight(), cross.bottomLeft());
        break;
    }
    }
    return pixmap;
}

QIcon ProgramIcon()
{
    QIcon icon;
    // Each size is painted on its own pixmap instead of being scaled, and QIcon picks among them
    // by the size asked for.
    for (int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The tile is inset by half a pixel, so its antialiased edge stays inside the pixmap.
        const QRectF tile(0.5, 0.5, side - 1.0, side - 1.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1f, 0x4e, 0x8c));
        painter.drawRoundedRect(tile, side / 6.0, side / 6.0);
        // A beacon: a light above a tapering tower, with two beams.
        const qreal s = side;
        QPainterPath tower;
        // The tower's points are fractions of the side: at 32 pixels it runs from y 12.8 to y
        // 28.16.
        tower.moveTo(s * 0.42, s * 0.40);
        tower.lineTo(s * 0.58, s * 0.40);
        tower.lineTo(s * 0.64, s * 0.88);
        tower.lineTo(s * 0.36, s * 0.88);
        tower.closeSubpath();
        painter.setBrush(Qt::white);
        painter.drawPath(tower);
        painter.setBrush(QColor(0xff, 0xd2, 0x4a));
        painter.drawEllipse(QPointF(s * 0.5, s * 0.28), s * 0.11, s * 0.11);
        QPolygonF left, right;
        left << QPointF(s * 0.44, s * 0.28) << QPointF(s * 0.08, s * 0.16) << QPointF(s * 0.08, s * 0.40);
        right << QPointF(s * 0.56, s * 0.28) << QPointF(s * 0.92, s * 0.16) << QPointF(s * 0.92, s * 0.40);
        painter.setBrush(QColor(0xff, 0xd2, 0x4a, 150));
        painter.drawPolygon(left);
        painter.drawPolygon(right);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace beacon
