#include "shell/jobs/runandwait.h"

#include "base/errors.h"
#include "shell/base/guithread.h"
#include "shell/jobs/waitwindow.h"

#include <QEventLoop>
#include <QThread>

#include <exception>
#include <memory>
#include <optional>

namespace beacon {

namespace {

int g_depth = 0;

// Waits for the thread whatever ends the scope, so no running thread is ever destroyed (an event
// handler of the local loop may raise).
struct JoinOnExit
{
    QThread* thread;
    ~JoinOnExit() { thread->wait(); }
};

struct DepthCount
{
    bool counted;
    explicit DepthCount(bool gui) : counted(gui) { g_depth += counted ? 1 : 0; }
    ~DepthCount() { g_depth -= counted ? 1 : 0; }
};

} // namespace

void RunAndWait(int value, const WaitJob& job)
{
    TWaitThread waitThread(value);
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            job(waitThread);
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    thread->setObjectName(QStringLiteral("RunAndWait"));

    const bool gui = IsGuiThread();
    DepthCount depth(gui);
    std::optional<WaitWindowHold> hold;
    if (gui)
        hold.emplace();

    if (gui) {
        QEventLoop loop;
        // Queued: the quit arrives through the loop even when the job ends before exec() starts.
        QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        JoinOnExit join{thread.get()};
        thread->start();
        loop.exec();
    } else {
        thread->start();
        thread->wait();
    }
    hold.reset();

    if (failure)
        std::rethrow_exception(failure);
    if (waitThread.Aborted())
        throw SilentAbort();
}

void RunAndWait(const std::function<void()>& job)
{
    RunAndWait(0, [&](TWaitThread&) { job(); });
}

int RunAndWaitDepth()
{
    return g_depth;
}

} // namespace beacon
