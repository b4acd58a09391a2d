/*
 * Blocks SIGTERM, SIGINT and SIGHUP and reads them from a signalfd watched by a QSocketNotifier,
 * so each signal becomes a call of the stored callback on the event loop of the object's thread.
 * StopSignalSet supplies the one set used both for the mask and for the descriptor. The signals
 * must already be blocked when they arrive; otherwise their default action runs before the
 * descriptor can report them.
 */
#include "stopsignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <stdexcept>

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace beacon {

namespace {

sigset_t StopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

void BlockStopSignals()
{
    const sigset_t set = StopSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TStopSignals::TStopSignals(std::function<void(int)> onStop, QObject* parent) : QObject(parent), m_onStop(std::move(onStop))
{
    const sigset_t set = StopSignalSet();
    m_fd = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (m_fd < 0)
        throw std::runtime_error("the stop signals cannot be read (signalfd failed)");
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { ReadSignals(); });
}

TStopSignals::~TStopSignals()
{
    // The notifier is deleted before the descriptor it watches is closed.
    delete m_notifier;
    ::close(m_fd);
}

void TStopSignals::ReadSignals()
{
    signalfd_siginfo info{};
    // The descriptor is non-blocking, so this loop reads every pending signal and stops at the
    // first short or failed read. Each full signalfd_siginfo record is one signal.
    while (::read(m_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (m_onStop)
            m_onStop(static_cast<int>(info.ssi_signo));
    }
}

} // namespace beacon
