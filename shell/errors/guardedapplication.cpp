/*
 * An application object that delivers every event through a try block. Any exception escaping
 * QApplication::notify goes to ApplicationException, which ignores a SilentAbort, logs the masked
 * exception text and shows the critical error window owned by the main window. The g_showing flag
 * makes further failures during that window only logged.
 */
#include "shell/errors/guardedapplication.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "shell/base/exceptiontext.h"
#include "shell/base/mainwindow.h"
#include "shell/errors/errorreport.h"
#include "shell/errors/errorwindow.h"

namespace beacon {

namespace {

// True only while ApplicationException is inside ShowErrorWindow.
bool g_showing = false;

QString RuntimeExceptionText()
{
    return Translate(QStringLiteral("error_access_violation"), QStringLiteral("Vyjímka za běhu programu"));
}

} // namespace

TGuardedApplication::TGuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool TGuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ApplicationException(std::current_exception());
    }
    // After a caught exception, the event is reported as not handled.
    return false;
}

QString UnhandledExceptionText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AbortError& e) {
        // A case-insensitive check of the first 16 characters, so "Access Violation at ..." also
        // becomes the generic text.
        if (e.message().left(16).toLower() == QLatin1String("access violation"))
            return RuntimeExceptionText();
        return e.message();
    } catch (...) {
        return RuntimeExceptionText();
    }
}

void ApplicationException(const std::exception_ptr& failure)
{
    try {
        // The rethrow only tells a SilentAbort apart; every other failure falls through to be
        // logged and shown.
        std::rethrow_exception(failure);
    } catch (const SilentAbort&) {
        return;
    } catch (...) {
    }
    const QString logged = MaskSecrets(ExceptionText(failure), ProgramSecrets());
    WriteLog(QStringLiteral("Unhandled exception: %1").arg(logged));
    if (g_showing)
        return;
    g_showing = true;
    // A failure of the window itself is logged and not rethrown, so g_showing is always cleared
    // again.
    try {
        ShowErrorWindow(UnhandledExceptionText(failure), 0, MainWindow());
    } catch (...) {
        WriteLog(QStringLiteral("The error window failed: %1").arg(ExceptionText(std::current_exception())));
    }
    g_showing = false;
}

} // namespace beacon
