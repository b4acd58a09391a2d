#pragma once
// The signals with which the desktop session, a terminal or the system asks a program to end
// (SIGTERM, SIGINT, SIGHUP), turned into a call on the event loop, so the program ends the way it
// ends on its own quit command: windows closed, settings written, connection closed. A signal
// handler may do almost nothing safely; here the signals are blocked in every thread and read
// through a signalfd instead, so nothing runs inside a handler at all.
//
//     int main(...) {
//         BlockStopSignals();            // first, before any thread exists
//         QApplication app(...);
//         TStopSignals stop([&](int) { window.EndOnRequest(); });
//         ...
//     }
//
// A signal that came before the object existed is kept pending by the kernel and read at once.
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace beacon {

// Blocks the three signals in the calling thread; threads started later inherit the mask. Call it
// first in main.
void BlockStopSignals();

class TStopSignals : public QObject
{
public:
    // Calls onStop with the signal's number on this thread's event loop for each signal that
    // comes while the object lives. std::runtime_error when the signalfd cannot be made.
    explicit TStopSignals(std::function<void(int signal)> onStop, QObject* parent = nullptr);
    ~TStopSignals() override;
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

private:
    void ReadSignals();

    std::function<void(int)> m_onStop;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace beacon
