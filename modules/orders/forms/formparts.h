#pragma once
// Small pieces the windows of orders, devices, budget orders and installations build their pages
// from: named buttons and labels, the bound control of a parameter, read-only grids of a record's
// child rows.
#include "paramrecords/paramrecord.h"
#include "shell/forms/formpieces.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class QTableWidget;

namespace beacon {

// The bound control of the parameter, named "e" + its name; a label when the type lacks it.
QWidget* ParamField(TQDMParametryItem& record, const QString& name, QWidget* parent);
// The parameter's text; empty when the type lacks it.
QString ParamText(TQDMParametryItem& record, const QString& name);
// A grid of whole rows, one selected at a time, not editable, its first column filling the rest.
QTableWidget* ReadOnlyGrid(QWidget* parent, const QStringList& captions, const char* name);
// A cell's text; numbers aligned to the right.
void SetGridCell(QTableWidget* grid, int row, int column, const QString& text, bool number = false);

// The names the order and device windows use for the same pieces.
namespace orderparts {

template <class Control>
Control* Named(QWidget* parent, const QString& name)
{
    auto* control = new Control(parent);
    control->setObjectName(name);
    return control;
}

inline QPushButton* Button(QWidget* parent, const QString& text, const char* name)
{
    return NamedButton(parent, text, name);
}

inline QLabel* ValueLabel(QWidget* parent, const char* name)
{
    auto* label = Named<QLabel>(parent, QLatin1String(name));
    label->setFrameShape(QFrame::StyledPanel);
    label->setMinimumWidth(60);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

inline QWidget* Control(TQDMParametryItem& record, const QString& name, QWidget* parent)
{
    return ParamField(record, name, parent);
}

// A row per parameter: its caption and its bound control.
inline void AddFields(QFormLayout* form, TQDMParametryItem& record, QWidget* parent,
                      const std::vector<std::pair<QString, QString>>& fields)
{
    for (const auto& [name, caption] : fields)
        form->addRow(caption, Control(record, name, parent));
}

using beacon::ParamText;

} // namespace orderparts

} // namespace beacon
