#pragma once
// Drives a modal dialog of the forms from a test: the action runs on the dialog's form once it is
// up; a dialog the action left open fails the test and is closed, so no test waits in it.
#include "shell/forms/frmcustom.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace beacon::formtest {

template <class Form>
void WhenModal(std::function<void(Form&)> action, int tries = 500)
{
    QTimer::singleShot(tries == 500 ? 0 : 10, [action, tries] {
        QWidget* modal = QApplication::activeModalWidget();
        Form* form = modal ? modal->findChild<Form*>() : nullptr;
        if (!form || !modal->isVisible()) {
            if (tries > 0)
                WhenModal<Form>(action, tries - 1);
            else
                ADD_FAILURE() << "no dialog came up";
            return;
        }
        action(*form);
        QTimer::singleShot(0, [form = QPointer<Form>(form)] {
            if (form && form->HostWindow() && form->HostWindow()->isVisible()) {
                ADD_FAILURE() << "the dialog is still open";
                form->CloseWindow(TModalResult::Cancel);
            }
        });
    });
}

} // namespace beacon::formtest
