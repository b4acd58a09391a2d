#pragma once
// Records the error windows a test makes the program show instead of showing them modally, and
// puts the previous presenter back when it goes.
//
//     ErrorWindowsScope errors;
//     ... the action ...
//     EXPECT_EQ(errors.last.mode, 1);
#include "shell/errors/errorwindow.h"

#include <QString>

namespace beacon::shelltest {

struct ShownError
{
    QString text;
    int mode = -1;
    QWidget* owner = nullptr;
};

class ErrorWindowsScope
{
public:
    ErrorWindowsScope()
        : m_previous(SetErrorWindowPresenter([this](const QString& text, int mode, QWidget* owner) {
            last = {text, mode, owner};
            ++count;
        }))
    {
    }
    ~ErrorWindowsScope() { SetErrorWindowPresenter(m_previous); }
    ErrorWindowsScope(const ErrorWindowsScope&) = delete;
    ErrorWindowsScope& operator=(const ErrorWindowsScope&) = delete;

    ShownError last;
    int count = 0;

private:
    ErrorWindowPresenter m_previous;
};

} // namespace beacon::shelltest
