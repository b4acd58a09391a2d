#pragma once
// Controls of the organisation and correspondence windows made with their component names, which
// the tests and the window translations look them up by.
#include <QPushButton>
#include <QString>

namespace beacon::formparts {

template <class Control>
Control* Named(QWidget* parent, const char* name)
{
    auto* control = new Control(parent);
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

inline QPushButton* Button(QWidget* parent, const QString& text, const char* name)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace beacon::formparts
