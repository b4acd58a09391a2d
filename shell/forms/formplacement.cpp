/*
 * Reads and writes a window's stored position, size and maximised flag in its own settings
 * section, and pulls a geometry back inside an area.
 */
#include "shell/forms/formplacement.h"

#include "inifile.h"

#include <algorithm>

namespace beacon {

QString FormSection(const QString& formName)
{
    return QStringLiteral("FORM-") + formName;
}

TFormPlacement ReadFormPlacement(const IniFile& ini, const QString& formName, const QRect& design)
{
    const QString section = FormSection(formName);
    TFormPlacement placement;
    // Each key falls back on its own, so a section lacking only "Width" keeps the stored position
    // with the design width.
    placement.geometry = QRect(ini.readInteger(section, QStringLiteral("Left"), design.left()),
                               ini.readInteger(section, QStringLiteral("Top"), design.top()),
                               ini.readInteger(section, QStringLiteral("Width"), design.width()),
                               ini.readInteger(section, QStringLiteral("Height"), design.height()));
    placement.maximized = ini.readBool(section, QStringLiteral("State"), false);
    // Set from the section alone, whatever keys it holds.
    placement.stored = ini.sectionExists(section);
    return placement;
}

void WriteFormPlacement(IniFile& ini, const QString& formName, const TFormPlacement& placement)
{
    const QRect& g = placement.geometry;
    // All five keys go in one call; the maximised flag is written as "1" or "0".
    ini.writeValues(FormSection(formName), {{QStringLiteral("Left"), QString::number(g.left())},
                                            {QStringLiteral("Top"), QString::number(g.top())},
                                            {QStringLiteral("Width"), QString::number(g.width())},
                                            {QStringLiteral("Height"), QString::number(g.height())},
                                            {QStringLiteral("state"), placement.maximized ? QStringLiteral("1")
                                                                                          : QStringLiteral("0")}});
}

QRect ClampToArea(const QRect& geometry, const QRect& area)
{
    // An invalid area, such as an empty one, leaves the geometry as it was.
    if (!area.isValid())
        return geometry;
    // The size is shrunk to the area but kept at least 1x1, so a zero-size stored rectangle still
    // gives a usable window.
    QRect result(geometry.topLeft(), geometry.size().boundedTo(area.size()).expandedTo(QSize(1, 1)));
    // The upper bound keeps the right edge inside; because the width is at most the area's, it
    // never drops below the lower bound. Example: area 0..1919, left 2500, width 800 gives left
    // 1120.
    result.moveLeft(std::clamp(result.left(), area.left(), area.right() - result.width() + 1));
    result.moveTop(std::clamp(result.top(), area.top(), area.bottom() - result.height() + 1));
    return result;
}

} // namespace beacon
