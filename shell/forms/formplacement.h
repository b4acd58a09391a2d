#pragma once
// Where a window stood: its position, size and whether it was maximised, kept per window in the
// user's settings file in the section "FORM-" + the window's name ("Left", "Top", "Width",
// "Height", "State"). The settings file reads its keys case-insensitively, so "state" written by
// one program version is "State" to the next. A placement from a screen that is gone is pulled
// back onto the area the window has now.
#include <QRect>
#include <QString>

namespace beacon {

class IniFile;

struct TFormPlacement
{
    QRect geometry;
    bool maximized = false;
    bool stored = false; // the settings file has a section for the window
};

// The section of a window's placement.
QString FormSection(const QString& formName);
// The stored placement, the design geometry for every key that is missing.
TFormPlacement ReadFormPlacement(const IniFile& ini, const QString& formName, const QRect& design);
// Writes the five keys in one save.
void WriteFormPlacement(IniFile& ini, const QString& formName, const TFormPlacement& placement);
// The geometry moved (and if need be shrunk) so that it lies within the area.
QRect ClampToArea(const QRect& geometry, const QRect& area);

} // namespace beacon
