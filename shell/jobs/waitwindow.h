#pragma once
// The wait window "strpení, prosím": a small tool window with a bold text and a progress bar that
// long operations show. When no progress arrives for a while (5 s) its bar starts to blink between
// empty and full (every 1 s), so the user sees that the program still lives; the next progress
// stops the blinking. There is one wait window at a time, owned by the main window and centred on
// it.
//
// ShowWait and WaitProgress may be called from any thread: off the GUI thread they hand the call
// to it and return at once. WaitProgress never waits for the window: a window it opens is
// application-modal but shown without a local event loop.
//
// While a run-and-wait job runs (WaitWindowHold), the window is application-modal, so the user
// cannot start anything else or close the main window, and its close button does nothing. Without
// a hold the user may close it; the job goes on and a later close request finds no window.
#include <QDialog>

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QTimer;

namespace beacon {

class TFrmWait : public QDialog
{
    Q_OBJECT
public:
    // idleMs: time without progress before the bar blinks; blinkMs: one blink phase.
    explicit TFrmWait(QWidget* owner, int idleMs = 5000, int blinkMs = 1000);
    ~TFrmWait() override;

    // Steps 3, 4 and 6 of a progress report: caption, text (kept when empty), bar maximum and
    // position, blinking stopped and the idle timer started again.
    void Progress(int position, int maximum, const QString& text);
    // 0 no blinking, 1 bar empty, 2 bar full.
    int BlinkPhase() const { return m_blinkPhase; }

    // The idle timer ran out: blinking starts with the bar full.
    void tmrStartTimer();
    // One blink: empty becomes full, anything else empty.
    void tmrBlinkTimer();

    // Shows or hides "Přerušit" (WaitCancelOffer).
    void ShowCancel(bool shown);

    QLabel* lCpt;
    QProgressBar* ProgressBar;
    QPushButton* bCancel;
    QTimer* tmrStart;
    QTimer* tmrBlink;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    int m_blinkPhase = 0;
};

// Opens the wait window (not modal) when none is open and shows it.
void ShowWait();

// Progress of a long operation: maximum below position closes the wait window (nothing when none
// is open); else a window is opened when none is (application-modal), its text set when text is not
// empty and its bar set to position of maximum.
void WaitProgress(int position, int maximum, const QString& text);

// The open wait window, or nullptr. GUI thread only.
TFrmWait* WaitWindow();

// The idle and blink times of wait windows opened from now on (tests and scenes shorten them).
void SetWaitWindowTimings(int idleMs, int blinkMs);

// Keeps a wait window open and application-modal for its lifetime: opens one when none is open,
// makes an open one modal, keeps the user's close button from closing it, and closes the window
// at its end when it opened it or when a close was asked for meanwhile. Holds nest. GUI thread.
class WaitWindowHold
{
public:
    WaitWindowHold();
    ~WaitWindowHold();
    WaitWindowHold(const WaitWindowHold&) = delete;
    WaitWindowHold& operator=(const WaitWindowHold&) = delete;

private:
    bool m_opened = false;
};

// Whether a hold keeps the wait window (a run-and-wait job runs). GUI thread.
bool WaitWindowHeld();

// Offers "Přerušit" in the held wait window for its lifetime, for long work on the GUI thread that
// stops when asked (it must be inside a WaitWindowHold). Cancelled() once the user pressed the
// button or the window's close button. GUI thread.
class WaitCancelOffer
{
public:
    WaitCancelOffer();
    ~WaitCancelOffer();
    WaitCancelOffer(const WaitCancelOffer&) = delete;
    WaitCancelOffer& operator=(const WaitCancelOffer&) = delete;
    bool Cancelled() const;
};

// For long work on the GUI thread that reports after each small step: processes the pending
// events when it has not done so for 40 ms, so windows repaint and the wait window's button
// answers; costs next to nothing between. GUI thread.
void KeepAnswering();

} // namespace beacon
