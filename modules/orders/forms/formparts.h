#pragma once
// Small pieces the windows of budget orders and installations build their pages from: named
// buttons, the bound control of a parameter, read-only grids of a record's child rows.
#include <QString>
#include <QStringList>

class QPushButton;
class QTableWidget;
class QWidget;

namespace beacon {

class TQDMParametryItem;

QPushButton* NamedButton(QWidget* parent, const QString& text, const char* name);
// The bound control of the parameter, named "e" + its name; a label when the type lacks it.
QWidget* ParamField(TQDMParametryItem& record, const QString& name, QWidget* parent);
// The parameter's text; empty when the type lacks it.
QString ParamText(TQDMParametryItem& record, const QString& name);
// A grid of whole rows, one selected at a time, not editable, its first column filling the rest.
QTableWidget* ReadOnlyGrid(QWidget* parent, const QStringList& captions, const char* name);
// A cell's text; numbers aligned to the right.
void SetGridCell(QTableWidget* grid, int row, int column, const QString& text, bool number = false);

} // namespace beacon
