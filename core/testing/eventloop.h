#pragma once
// Waiting in a test for what arrives through the event loop (queued calls, timers).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace beacon::test {

// Runs the event loop until the condition holds; false when it still does not after timeoutMs.
inline bool ProcessEventsUntil(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return true;
}

} // namespace beacon::test
