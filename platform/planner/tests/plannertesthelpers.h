#pragma once
// Event helpers for the planner widget tests: QTest has no drag with a held button and no context
// menu or tooltip events, so those are sent directly.
#include "plannerlayout.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

namespace plannertest {

inline beacon::planner::WallTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return beacon::planner::startOfDay(beacon::planner::dayOfDate(QDate(y, m, d))) + h * 3600 + min * 60;
}

inline void dragTo(QWidget* widget, const QPoint& point)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(point), QPointF(widget->mapToGlobal(point)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

inline void hoverTo(QWidget* widget, const QPoint& point)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(point), QPointF(widget->mapToGlobal(point)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

inline void contextMenuAt(QWidget* widget, const QPoint& point)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, widget->mapToGlobal(point));
    QApplication::sendEvent(widget, &event);
}

inline void toolTipAt(QWidget* widget, const QPoint& point)
{
    QHelpEvent event(QEvent::ToolTip, point, widget->mapToGlobal(point));
    QApplication::sendEvent(widget, &event);
}

// What the views' selection colour makes of a white cell, to find it in a picture.
inline QRgb selectionTint()
{
    QImage probe(1, 1, QImage::Format_RGB32);
    probe.fill(Qt::white);
    QPainter(&probe).fillRect(probe.rect(), QColor(51, 153, 255, 90));
    return probe.pixel(0, 0) & 0xFFFFFF;
}

// Pictures for people to look at, kept in the build tree.
inline QString saveArtefact(const QImage& image, const QString& name)
{
    const QString folder = QStringLiteral(PLANNER_ARTEFACT_DIR);
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    return image.save(path) ? path : QString();
}

} // namespace plannertest
