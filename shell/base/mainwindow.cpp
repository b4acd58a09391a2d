/*
 * Keeps the registered main window in a function-local QPointer, so a window destroyed since it
 * registered reads back as nullptr and restoring it does nothing.
 */
#include "shell/base/mainwindow.h"

#include <QPointer>

namespace beacon {

namespace {

QPointer<QWidget>& slot()
{
    static QPointer<QWidget> window;
    return window;
}

} // namespace

QWidget* MainWindow()
{
    return slot().data();
}

void SetMainWindow(QWidget* window)
{
    slot() = window;
}

void RestoreMainWindow()
{
    QWidget* window = MainWindow();
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

} // namespace beacon
