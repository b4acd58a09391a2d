#pragma once
// The GUI thread and the calls handed to it. Only the GUI thread touches widgets, the tray icon
// and the main connection; a job on another thread hands whatever it wants shown to the GUI thread
// as a queued call, which runs when that thread's event loop next serves its events (also inside
// the local loop of a run-and-wait or a modal dialog).
#include <QObject>
#include <functional>

namespace beacon {

// Whether the caller runs on the thread of the application object (false without one).
bool IsGuiThread();

// Queues the call to the GUI thread; it never runs inside this call, even on the GUI thread. With
// a context object the call belongs to it: when the context is destroyed before the call runs,
// the call is dropped. Without an application object there is no GUI thread to hand anything to:
// std::logic_error.
void PostToGui(std::function<void()> call, QObject* context = nullptr);

// Runs the call at once when the caller is on the GUI thread, else queues it as PostToGui does.
void RunOnGui(std::function<void()> call, QObject* context = nullptr);

} // namespace beacon
