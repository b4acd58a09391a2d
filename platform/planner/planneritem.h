#pragma once
// What both planner widgets show: read-only items with their colours, the owner-draw hook that
// paints them, and the look used when no hook is set.
#include "plannerlayout.h"

#include <QColor>
#include <QRect>
#include <QString>

#include <functional>

class QPainter;

namespace beacon::planner {

struct PlannerItem
{
    WallTime from = 0;
    WallTime to = 0;
    QString caption;
    QString text;
    QColor color = QColor(200, 220, 255);     // the item's background
    QColor bandColor = QColor(70, 110, 200);  // the band at its top
    QColor fontColor = Qt::black;
    Qt::BrushStyle brushStyle = Qt::SolidPattern;
    bool wordWrap = true;
    qint64 tag = 0; // the owner's reference to what the item shows (the views never read it)
};

enum class ItemPlace { Rows, Header, MonthBar };

// Everything a draw hook needs besides the item: where, in what part of the view, and how it
// relates to the pieces around it.
struct ItemDrawContext
{
    QRect rect;
    ItemPlace place = ItemPlace::Rows;
    QColor plannerColor = Qt::white; // the colour behind the item
    bool selected = false;
    bool continuesBefore = false;
    bool continuesAfter = false;
};

// Owner-draw hook: paints one item into context.rect. The painter is saved and restored around
// the call and clipped to the rect.
using ItemDrawHook = std::function<void(QPainter& painter, const PlannerItem& item, const ItemDrawContext& context)>;

// The standard look: the planner colour behind, the item colour with its brush, a 4-pixel band in
// the second colour at the top, the caption in bold 8 point and the text in 6 point, wrapped.
void drawItemDefault(QPainter& painter, const PlannerItem& item, const ItemDrawContext& context);

// Tooltip of an item: the caption as a title and the text below, as rich text with both escaped.
QString itemToolTip(const PlannerItem& item);
// Tooltip of a +n mark: how many items it stands for, then each one's start and caption (the
// first 20; the rest counted), as escaped rich text.
QString hiddenItemsToolTip(const QList<PlannerItem>& items);

// Day names, Monday first, used in captions when the owner sets none.
QStringList defaultDayNames();

} // namespace beacon::planner
