/*
 * Keeps one current wait dialog, created on demand as a child of the main window, and the counters
 * of a function-local static WaitState. ShowWait and WaitProgress first re-post themselves to the
 * GUI thread, then reuse or create the window. A WaitProgress whose maximum is below its position
 * closes the window, but while WaitWindowHold objects live that close waits for the last hold's
 * destructor. WaitCancelOffer objects nest to show the cancel button and reset a shared cancelled
 * flag, which the button sets, and so does the close button during a hold. Each Progress restarts
 * a single-shot idle timer whose timeout starts a repeating blink timer.
 */
#include "shell/jobs/waitwindow.h"

#include "base/appcontext.h"
#include "shell/base/guithread.h"
#include "shell/base/mainwindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace beacon {

namespace {

struct WaitState
{
    QPointer<TFrmWait> window;
    int idleMs = 5000;
    int blinkMs = 1000;
    // Number of live WaitWindowHold objects; while above zero closeEvent refuses the close and
    // WaitProgress only defers it.
    int holds = 0;
    // A close asked for during a hold, or a hold that opened the window itself; acted on when
    // holds drops to zero.
    bool closeWhenReleased = false;
    int cancelOffers = 0;
    bool cancelled = false;
};

WaitState& state()
{
    static WaitState s;
    return s;
}

TFrmWait* createWindow()
{
    WaitState& s = state();
    // Uses the timings current at creation; a window created while an offer lives shows its cancel
    // button at once.
    s.window = new TFrmWait(MainWindow(), s.idleMs, s.blinkMs);
    s.window->ShowCancel(s.cancelOffers > 0);
    return s.window;
}

void closeWindow()
{
    WaitState& s = state();
    TFrmWait* window = s.window;
    // The state is cleared before the window is touched, so any later call creates a fresh window
    // instead of reusing the one being deleted.
    s.window = nullptr;
    s.closeWhenReleased = false;
    if (!window)
        return;
    // Stopped timers cannot touch the hidden window; deleteLater defers deletion to the event
    // loop, so this may run from the window's own closeEvent.
    window->tmrStart->stop();
    window->tmrBlink->stop();
    window->hide();
    window->deleteLater();
}

void showModal(TFrmWait* window)
{
    if (window->isVisible() && window->windowModality() == Qt::ApplicationModal)
        return;
    // Qt applies a new modality only when the window is shown again.
    window->hide();
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
}

} // namespace

TFrmWait::TFrmWait(QWidget* owner, int idleMs, int blinkMs)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , lCpt(new QLabel(QStringLiteral("tato operace může chvíli trvat..."), this))
    , ProgressBar(new QProgressBar(this))
    , bCancel(new QPushButton(QStringLiteral("Přerušit"), this))
    , tmrStart(new QTimer(this))
    , tmrBlink(new QTimer(this))
{
    setObjectName(QStringLiteral("FrmWait"));
    setWindowTitle(QStringLiteral("strpení, prosím..."));
    lCpt->setObjectName(QStringLiteral("lCpt"));
    QFont bold = lCpt->font();
    bold.setBold(true);
    lCpt->setFont(bold);
    lCpt->setAlignment(Qt::AlignCenter);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(8);
    layout->addWidget(lCpt);
    layout->addWidget(ProgressBar);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setAutoDefault(false);
    bCancel->hide();
    layout->addWidget(bCancel, 0, Qt::AlignRight);
    // Sets the flag read by WaitCancelOffer::Cancelled and disables the button so the request is
    // made once; ShowCancel enables it again.
    connect(bCancel, &QPushButton::clicked, this, [this] {
        state().cancelled = true;
        bCancel->setEnabled(false);
    });
    setFixedSize(478, 71);

    tmrStart->setObjectName(QStringLiteral("tmrStart"));
    tmrStart->setSingleShot(true);
    tmrStart->setInterval(idleMs);
    tmrBlink->setObjectName(QStringLiteral("tmrBlink"));
    tmrBlink->setInterval(blinkMs);
    connect(tmrStart, &QTimer::timeout, this, &TFrmWait::tmrStartTimer);
    connect(tmrBlink, &QTimer::timeout, this, &TFrmWait::tmrBlinkTimer);
}

TFrmWait::~TFrmWait() = default;

void TFrmWait::ShowCancel(bool shown)
{
    bCancel->setVisible(shown);
    bCancel->setEnabled(true);
    // With the button, the height adds its size hint and the layout spacing of 8, e.g. a hint of
    // 30 gives 478 by 109.
    setFixedSize(478, shown ? 71 + bCancel->sizeHint().height() + 8 : 71);
}

void TFrmWait::Progress(int position, int maximum, const QString& text)
{
    setWindowTitle(Translate(QStringLiteral("wait_please"), QStringLiteral("strpení, prosím")));
    if (!text.isEmpty())
        lCpt->setText(text);
    // A negative maximum becomes 0 and the position is clamped into range, e.g. 150 of 100 shows
    // 100 and -5 shows 0.
    ProgressBar->setRange(0, std::max(maximum, 0));
    ProgressBar->setValue(std::clamp(position, 0, std::max(maximum, 0)));
    tmrBlink->stop();
    tmrStart->start();
    m_blinkPhase = 0;
}

void TFrmWait::tmrStartTimer()
{
    tmrBlink->start();
    tmrStart->stop();
    m_blinkPhase = 2;
    ProgressBar->setValue(ProgressBar->maximum());
}

void TFrmWait::tmrBlinkTimer()
{
    // Phase 1 (empty) turns full; phase 2 or 0 turns empty, so the bar alternates every blinkMs.
    if (m_blinkPhase == 1) {
        m_blinkPhase = 2;
        ProgressBar->setValue(ProgressBar->maximum());
    } else {
        m_blinkPhase = 1;
        ProgressBar->setValue(ProgressBar->minimum());
    }
}

void TFrmWait::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The main window when visible, otherwise the primary screen's available area; with neither,
    // the position is left alone.
    QRect anchor;
    if (QWidget* main = MainWindow(); main && main->isVisible())
        anchor = main->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        anchor = screen->availableGeometry();
    if (anchor.isValid()) {
        QRect frame = frameGeometry();
        frame.moveCenter(anchor.center());
        move(frame.topLeft());
    }
}

void TFrmWait::closeEvent(QCloseEvent* event)
{
    // During a hold the close is refused; with a cancel offer alive it becomes a cancel request.
    if (state().holds > 0) {
        // Held for work that may be stopped: closing asks it to stop.
        if (state().cancelOffers > 0)
            state().cancelled = true;
        event->ignore();
        return;
    }
    event->accept();
    // A window already replaced in the state and awaiting deletion must not close the current one.
    if (state().window == this)
        closeWindow();
}

// Routing Escape through close() makes it obey the hold rules of closeEvent.
void TFrmWait::reject()
{
    // Escape acts as the close button.
    close();
}

void ShowWait()
{
    // Off the GUI thread the call is queued and returns before any window exists.
    if (!IsGuiThread()) {
        PostToGui([] { ShowWait(); });
        return;
    }
    TFrmWait* window = state().window ? state().window.data() : createWindow();
    window->show();
}

void WaitProgress(int position, int maximum, const QString& text)
{
    if (!IsGuiThread()) {
        PostToGui([=] { WaitProgress(position, maximum, text); });
        return;
    }
    WaitState& s = state();
    // A maximum below the position is the close request, e.g. (1, 0); during a hold only the flag
    // is set, and only if a window exists.
    if (maximum < position) {
        if (s.holds > 0)
            s.closeWhenReleased = s.window != nullptr;
        else
            closeWindow();
        return;
    }
    const bool created = !s.window;
    TFrmWait* window = created ? createWindow() : s.window.data();
    window->Progress(position, maximum, text);
    if (created)
        showModal(window);
}

TFrmWait* WaitWindow()
{
    return state().window;
}

void SetWaitWindowTimings(int idleMs, int blinkMs)
{
    state().idleMs = idleMs;
    state().blinkMs = blinkMs;
}

WaitWindowHold::WaitWindowHold()
{
    WaitState& s = state();
    if (!s.window) {
        createWindow();
        m_opened = true;
    }
    ++s.holds;
    showModal(s.window);
}

WaitWindowHold::~WaitWindowHold()
{
    WaitState& s = state();
    // Closes only when the last hold ends and a close was asked for by this hold, an earlier one
    // or WaitProgress.
    if (m_opened)
        s.closeWhenReleased = true;
    --s.holds;
    if (s.holds == 0 && s.closeWhenReleased)
        closeWindow();
}

bool WaitWindowHeld()
{
    return state().holds > 0;
}

WaitCancelOffer::WaitCancelOffer()
{
    WaitState& s = state();
    if (s.cancelOffers++ == 0)
        s.cancelled = false;
    if (s.window)
        s.window->ShowCancel(true);
}

WaitCancelOffer::~WaitCancelOffer()
{
    WaitState& s = state();
    // Inner offers ending leave button and flag alone; the last hides the button and clears the
    // flag.
    if (--s.cancelOffers == 0) {
        s.cancelled = false;
        if (s.window)
            s.window->ShowCancel(false);
    }
}

bool WaitCancelOffer::Cancelled() const
{
    return state().cancelled;
}

void KeepAnswering()
{
    // Invalid on the first call, so that call processes events at once; later calls do so at most
    // every 40 ms, counted from the end of the last processing.
    static QElapsedTimer last;
    if (last.isValid() && last.elapsed() < 40)
        return;
    QCoreApplication::processEvents();
    last.start();
}

} // namespace beacon
