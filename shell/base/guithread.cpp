/*
 * Tells whether the caller runs on the application object's thread and hands calls to that thread
 * as Qt queued invocations, or runs them at once when the caller is already there.
 */
#include "shell/base/guithread.h"

#include <QCoreApplication>
#include <QThread>
#include <stdexcept>

namespace beacon {

bool IsGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void PostToGui(std::function<void()> call, QObject* context)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        throw std::logic_error("PostToGui needs an application object");
    QObject* target = context ? context : app;
    // The context has to live on the GUI thread, because a queued call runs on the thread of the
    // object it is invoked on.
    if (context && context->thread() != app->thread())
        throw std::logic_error("PostToGui: the context object must live on the GUI thread");
    // The queued connection is what keeps the call from running inside PostToGui, even when the
    // caller is on the GUI thread.
    QMetaObject::invokeMethod(target, std::move(call), Qt::QueuedConnection);
}

void RunOnGui(std::function<void()> call, QObject* context)
{
    if (IsGuiThread())
        call();
    else
        PostToGui(std::move(call), context);
}

} // namespace beacon
