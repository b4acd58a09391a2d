#include "db/backgroundfetch.h"

#include "base/errors.h"

#include <QMetaObject>
#include <QtDebug>

namespace beacon {

TPelThread::TPelThread(FetchStep method, Terminated onTerminate, QObject* parent)
    : QThread(parent)
    , m_method(std::move(method))
    , m_onTerminate(std::move(onTerminate))
{
    // finished is emitted by the worker; this object lives on the owning thread, so the handler
    // is queued there.
    connect(this, &QThread::finished, this, &TPelThread::Finish, Qt::QueuedConnection);
}

TPelThread::~TPelThread()
{
    Stop();
}

void TPelThread::start()
{
    m_running = true;
    m_stopped = false;
    m_active = true;
    m_error.clear();
    QThread::start();
}

void TPelThread::Stop()
{
    m_stopped = true;
    m_active = false;
    if (isRunning()) {
        // The worker waits for a step that will now never run: release it.
        m_stepDone.release();
        wait();
    }
}

void TPelThread::run()
{
    while (m_running.load() && !m_stopped.load()) {
        QMetaObject::invokeMethod(this, &TPelThread::CallMethod, Qt::QueuedConnection);
        m_stepDone.acquire();
    }
}

void TPelThread::CallMethod()
{
    if (m_stopped.load())
        return; // Stop has released the worker already
    bool running = m_running.load();
    if (m_method) {
        try {
            m_method(running);
        } catch (const std::exception& e) {
            m_error = ErrorText(e);
            running = false;
        }
    } else {
        running = false;
    }
    if (!m_error.isEmpty())
        qWarning().noquote() << "Background fetch failed:" << m_error;
    m_running = running;
    m_stepDone.release();
}

void TPelThread::Finish()
{
    if (m_stopped.load() || !m_active.load())
        return;
    if (m_onTerminate) {
        try {
            m_onTerminate();
        } catch (const AbortError& e) {
            qWarning().noquote() << "Ending a background fetch failed:" << e.message();
        } catch (const std::exception& e) {
            qWarning().noquote() << "Ending a background fetch failed:" << e.what();
        }
    }
    m_active = false;
}

} // namespace beacon
