#pragma once
// Small pieces the order and device windows build their pages from.
#include "paramrecords/paramrecord.h"
#include "shell/forms/frmiparams.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <utility>
#include <vector>

namespace beacon::orderparts {

template <class Control>
Control* Named(QWidget* parent, const QString& name)
{
    auto* control = new Control(parent);
    control->setObjectName(name);
    return control;
}

inline QPushButton* Button(QWidget* parent, const QString& text, const char* name)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

inline QLabel* ValueLabel(QWidget* parent, const char* name)
{
    auto* label = Named<QLabel>(parent, QLatin1String(name));
    label->setFrameShape(QFrame::StyledPanel);
    label->setMinimumWidth(60);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The bound control of a parameter, named "e" + its name; an empty label when the type lacks it.
inline QWidget* Control(TQDMParametryItem& record, const QString& name, QWidget* parent)
{
    TQDMparamsItem* parameter = record.FindParam(name);
    QWidget* control = parameter ? NewParamControl(*parameter, parent) : new QLabel(parent);
    control->setObjectName(QStringLiteral("e") + name);
    return control;
}

// A row per parameter: its caption and its bound control.
inline void AddFields(QFormLayout* form, TQDMParametryItem& record, QWidget* parent,
                      const std::vector<std::pair<QString, QString>>& fields)
{
    for (const auto& [name, caption] : fields)
        form->addRow(caption, Control(record, name, parent));
}

inline QString ParamText(TQDMParametryItem& record, const QString& name)
{
    const TQDMparamsItem* parameter = record.FindParam(name);
    return parameter ? parameter->GetText() : QString();
}

} // namespace beacon::orderparts
