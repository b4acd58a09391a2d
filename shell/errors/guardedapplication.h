#pragma once
// The application object of the desktop programs. An exception must never cross Qt's event loop,
// so every event is delivered inside a guard: an exception that an event handler or a slot lets
// escape ends up in the error window in critical mode (owned by the main window), where the user
// may go on or end the program. A silent abort ends the action without a message.
//
// What the window says: an AbortError's own (Czech) message, except that a message beginning with
// "access violation" becomes "Vyjímka za běhu programu" (dictionary key "error_access_violation");
// any other failure is a programmer's error whose English text goes to the log only, and the user
// reads "Vyjímka za běhu programu". While one such window is open, further unhandled exceptions are
// only logged, so a failing timer cannot stack windows.
#include "display.h"

#include <QApplication>
#include <exception>

namespace beacon {

class TGuardedApplication : public QApplication
{
    Q_OBJECT
public:
    TGuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The text the error window shows for the failure.
QString UnhandledExceptionText(const std::exception_ptr& failure);

// The handler of unhandled exceptions: logs the failure and shows it in the error window, critical,
// owned by the main window; nothing for a silent abort.
void ApplicationException(const std::exception_ptr& failure);

} // namespace beacon
