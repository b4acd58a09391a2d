#pragma once
// The busy cursor of the data layer. Back-ends that work for a noticeable time show the hourglass
// while a statement runs and the SQL-wait shape while they read rows one by one; after the work
// the arrow comes back 500 ms after the release, so a burst of short statements does not make the
// cursor flicker.
//
// Core has no widgets: the cursor talks to a TTvScreen, which the shell implements with the
// application's override cursor. Without a screen (the service, tests, before the main window
// exists) the cursor does nothing.
#include <QObject>
#include <memory>

class QTimer;

namespace beacon {

// Cursor shapes, by the numbers the data layer has always used for them.
enum TTvCursorShape : int {
    crDefault = 0,
    crArrow = -2,
    crHourGlass = -11,
    crSQLWait = -17,
};

// What shows a cursor shape to the user.
class TTvScreen
{
public:
    virtual ~TTvScreen() = default;
    virtual void SetShape(int shape) = 0;
};

class TTvCursor : public QObject
{
    Q_OBJECT
public:
    static constexpr int ReleaseDelayMs = 500;

    // The screen is borrowed and must outlive the cursor; nullptr gives a cursor that does nothing.
    explicit TTvCursor(TTvScreen* screen = nullptr);
    ~TTvCursor() override;

    TTvScreen* Screen() const { return m_screen; }

    // Shows the shape. Does nothing without a screen, or when called off the cursor's own
    // thread (worker jobs use the data layer too, and only the GUI thread may touch the cursor).
    void SetCursor(int shape);
    // Starts the 500 ms timer that brings the arrow back; while it runs, a further release does
    // not restart it.
    void Release();
    // The timer's tick: the arrow, and the timer stops.
    void TimerTick();

    bool TimerActive() const;
    int TimerRemainingMs() const;

    // Stops the timer and lets go of the screen, so the cursor does nothing from now on: a cursor
    // that was replaced stays alive for workers that still hold it, and its pending tick must not
    // reach a screen that may be gone by then. Call it on the cursor's own thread.
    void Detach();

private:
    bool OnOwnThread() const;

    TTvScreen* m_screen = nullptr;
    QTimer* m_timer = nullptr;
};

// The process-wide cursor. Until something installs another one it is a cursor without a screen.
TTvCursor& BusyCursor();
// Replaces the process-wide cursor (the main window installs one bound to its screen). Call it from
// the GUI thread; nullptr puts back a cursor without a screen.
void SetBusyCursor(std::unique_ptr<TTvCursor> cursor);

// Shows a shape for the lifetime of the guard and releases the cursor when it ends, also when a
// failure passes through.
class TTvCursorGuard
{
public:
    explicit TTvCursorGuard(int shape = crHourGlass) { BusyCursor().SetCursor(shape); }
    ~TTvCursorGuard() { BusyCursor().Release(); }
    TTvCursorGuard(const TTvCursorGuard&) = delete;
    TTvCursorGuard& operator=(const TTvCursorGuard&) = delete;
};

} // namespace beacon
