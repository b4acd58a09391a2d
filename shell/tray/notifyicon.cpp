/*
 * Keeps one tray icon and its balloon: TInfoBalloon holds the balloon settings and calls
 * TNotifyIcon::SendBalloon when the text changes, and SendBalloon cuts the request to the limits
 * and shows it through QSystemTrayIcon or, where the desktop cannot show tray messages, through a
 * lazily made TInAppBalloon. Tray activations are turned into the On… callbacks, and with
 * MinimizeTo an event filter on the main window hides the window and shows the icon on minimising.
 * Restore brings the window back and hides the icon again. The free ShowBalloon hands a balloon to
 * the GUI thread and the registered global icon.
 */
#include "shell/tray/notifyicon.h"

#include "base/appcontext.h"
#include "shell/base/exceptiontext.h"
#include "shell/base/guithread.h"
#include "shell/base/mainwindow.h"
#include "shell/base/pictures.h"
#include "shell/tray/inappballoon.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QEvent>
#include <QMenu>
#include <QTimer>

#include <algorithm>

namespace beacon {

namespace {

// Set and cleared only through SetGlobalNotifyIcon and the destructor; it does not own the icon.
TNotifyIcon* g_icon = nullptr;

// Qt hands balloons to the desktop's notification server when the desktop hosts tray icons over
// D-Bus; such a server may read markup in the body (capability "body-markup").
bool NotificationServerReadsMarkup()
{
    // Without a session bus there is nothing to ask (and no bus is to be started for it).
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    // Asked once, from the constructor, whose result is cached in m_markupServer.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // Only a desktop whose tray runs over D-Bus hands Qt's balloons to the notification server, so
    // without this watcher the server's capabilities do not matter.
    if (!bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")))
        return false;
    QDBusInterface server(QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
                          QStringLiteral("org.freedesktop.Notifications"), bus);
    // The call below blocks; this caps the wait at one second so a hung server cannot stall
    // construction.
    server.setTimeout(1000);
    const QDBusReply<QStringList> capabilities = server.call(QStringLiteral("GetCapabilities"));
    // A failed or timed-out call counts as a server that does not read markup, so the text is then
    // sent unescaped.
    return capabilities.isValid() && capabilities.value().contains(QStringLiteral("body-markup"));
}

// biNone and biUser both map to NoIcon; SendBalloon handles biUser itself by passing the tray's
// own icon.
QSystemTrayIcon::MessageIcon TrayMessageIcon(TBalloonIconType kind)
{
    switch (kind) {
    case biInfo:
        return QSystemTrayIcon::Information;
    case biWarning:
        return QSystemTrayIcon::Warning;
    case biError:
        return QSystemTrayIcon::Critical;
    case biNone:
    case biUser:
        break;
    }
    return QSystemTrayIcon::NoIcon;
}

} // namespace

// ------------------------------------------------------------------------------------------------
// TInfoBalloon

void TInfoBalloon::SetText(const QString& text)
{
    // Setting the same text again returns here, so it neither sends nor counts as a show.
    if (text == m_text)
        return;
    m_text = text;
    m_owner->SendBalloon();
}

void TInfoBalloon::SetTimeout(int seconds)
{
    // For example, 2 becomes kBalloonTimeoutMin and 90 kBalloonTimeoutMax; the value is only
    // stored, and takes effect with the next send.
    m_timeout = std::clamp(seconds, kBalloonTimeoutMin, kBalloonTimeoutMax);
}

void TInfoBalloon::SetTitle(const QString& title)
{
    // Stored only; nothing is sent until the text changes or SetBalloon or Assign runs.
    m_title = title;
}

void TInfoBalloon::SetIcon(TBalloonIconType icon)
{
    m_icon = icon;
}

void TInfoBalloon::SetSound(bool sound)
{
    m_sound = sound;
}

void TInfoBalloon::Assign(const TInfoBalloon& source)
{
    m_text = source.m_text;
    m_timeout = source.m_timeout;
    m_title = source.m_title;
    m_icon = source.m_icon;
    m_sound = source.m_sound;
    // Sends even when the copied text equals the old one, unlike SetText.
    m_owner->SendBalloon();
}

void TInfoBalloon::SetBalloon(const QString& text, const QString& title, TBalloonIconType icon)
{
    m_text = text;
    m_title = title;
    m_icon = icon;
    // Sends unconditionally; the timeout and sound already set are kept.
    m_owner->SendBalloon();
}

// ------------------------------------------------------------------------------------------------
// TNotifyIcon

TNotifyIcon::TNotifyIcon(QObject* parent)
    : QObject(parent)
    , m_tray(std::make_unique<QSystemTrayIcon>())
    , m_balloon(this)
    , m_markupServer(NotificationServerReadsMarkup())
{
    // Both connections are direct member slots; balloon clicks from the tray and from the in-app
    // balloon both end in BalloonClicked.
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, &TNotifyIcon::Activated);
    connect(m_tray.get(), &QSystemTrayIcon::messageClicked, this, &TNotifyIcon::BalloonClicked);
    // Gives the tray a fallback icon at once, before any icon is set.
    UpdateIcon();
}

TNotifyIcon::~TNotifyIcon()
{
    // Removes the event filter before the object goes, so the main window never calls into a
    // destroyed filter.
    HookMainWindow(false);
    // Through the QPointer, so nothing is deleted when the balloon was never made or is already
    // gone.
    delete m_inApp.data();
    if (g_icon == this)
        g_icon = nullptr;
    m_tray->hide();
}

void TNotifyIcon::SetHidden(bool hidden)
{
    m_hidden = hidden;
    UpdateTrayVisibility();
}

void TNotifyIcon::SetIcon(const QIcon& icon)
{
    m_icon = icon;
    // Detaches the icon from the image list; a later SetImages with this index at -1 leaves the
    // icon alone.
    m_imageIndex = -1;
    UpdateIcon();
}

void TNotifyIcon::SetImages(const QList<QIcon>& images)
{
    m_images = images;
    // Re-applies the stored index to the new list, e.g. index 1 picks the second new icon; at -1
    // or out of range the current icon stays.
    SetImageIndex(m_imageIndex);
}

void TNotifyIcon::SetImageIndex(int index)
{
    // The index is stored even when it is out of range, so a later SetImages with enough icons
    // applies it.
    m_imageIndex = index;
    if (index >= 0 && index < m_images.size()) {
        m_icon = m_images.at(index);
        UpdateIcon();
    }
}

void TNotifyIcon::SetMinimizeTo(bool minimizeTo)
{
    // Unchanged values return early, so a main window set after MinimizeTo was turned on is only
    // hooked by turning it off and on again.
    if (minimizeTo == m_minimizeTo)
        return;
    m_minimizeTo = minimizeTo;
    HookMainWindow(minimizeTo);
}

void TNotifyIcon::SetPopupMenu(QMenu* menu)
{
    // Drops only this object's connections to the old menu, so its aboutToShow no longer refills
    // it.
    if (m_popupMenu)
        disconnect(m_popupMenu, nullptr, this, nullptr);
    m_popupMenu = menu;
    m_tray->setContextMenu(menu);
    if (menu) {
        connect(menu, &QMenu::aboutToShow, this, [this] {
            if (!OnPopupMenu || !m_popupMenu)
                return;
            // Emptied before every fill; without this each popup would append the entries again.
            m_popupMenu->clear();
            OnPopupMenu(*m_popupMenu);
        });
    }
}

void TNotifyIcon::SetTitle(const QString& title)
{
    m_title = title;
    // Only the tip is cut; m_title keeps the full text, e.g. 200 characters stay 200 while the tip
    // shows 127.
    m_tray->setToolTip(CutText(title, kTrayTipLimit));
}

void TNotifyIcon::SetVisible(bool visible)
{
    m_visible = visible;
    if (visible)
        Show();
    else
        Hide();
}

bool TNotifyIcon::UsesSystemTray() const
{
    // Checked on every send, not cached, so a tray appearing or going later changes the path.
    return QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages();
}

void TNotifyIcon::Show()
{
    m_shown = true;
    // The tray only appears if SetHidden has not hidden it as well.
    UpdateTrayVisibility();
}

void TNotifyIcon::Hide()
{
    m_shown = false;
    UpdateTrayVisibility();
    // Taking the icon away also takes its in-app balloon away; a tray message is left to the
    // desktop.
    if (m_inApp)
        m_inApp->HideBalloon();
}

void TNotifyIcon::UpdateIcon()
{
    QIcon icon = m_icon;
    // Falls back to the application's window icon, then to ProgramIcon(), so the tray is never
    // given an empty icon by this path.
    if (icon.isNull())
        icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = ProgramIcon();
    m_tray->setIcon(icon);
}

void TNotifyIcon::UpdateTrayVisibility()
{
    // Hidden wins over Shown: the tray shows only while both allow it.
    m_tray->setVisible(m_shown && !m_hidden);
}

void TNotifyIcon::SendBalloon()
{
    // An icon not shown sends nothing and makes no in-app balloon; the settings stay for the next
    // send.
    if (!m_shown)
        return;
    const BalloonRequest request =
        NormaliseBalloon(m_balloon.Icon(), m_balloon.Title(), m_balloon.Text(), m_balloon.Timeout());
    // An empty text after normalisation withdraws the in-app balloon and fires no OnBalloonShow.
    if (request.text.isEmpty()) {
        if (m_inApp)
            m_inApp->HideBalloon();
        return;
    }
    if (UsesSystemTray()) {
        // Escapes "&", "<" and ">" only for a markup-reading server.
        const QString body = NotificationBody(request.text, m_markupServer);
        if (request.kind == biUser)
            m_tray->showMessage(request.title, body, m_tray->icon(), request.timeoutMs);
        else
            m_tray->showMessage(request.title, body, TrayMessageIcon(request.kind), request.timeoutMs);
    } else {
        // Made once, on the first balloon that needs it, so its three connections are made once as
        // well.
        if (!m_inApp) {
            m_inApp = new TInAppBalloon(MainWindow());
            connect(m_inApp, &TInAppBalloon::balloonClicked, this, &TNotifyIcon::BalloonClicked);
            connect(m_inApp, &TInAppBalloon::balloonTimedOut, this, [this] {
                if (OnBalloonDismiss)
                    OnBalloonDismiss();
            });
            connect(m_inApp, &TInAppBalloon::balloonHidden, this, [this] {
                if (OnBalloonHide)
                    OnBalloonHide();
            });
        }
        // The tray's current icon is passed so a biUser balloon can show it.
        m_inApp->ShowBalloon(request, m_tray->icon());
    }
    // Fires for both paths, after the balloon has been handed on.
    if (OnBalloonShow)
        OnBalloonShow();
}

void TNotifyIcon::BalloonClicked()
{
    // Not gated by Enabled, so balloon clicks arrive while the icon is disabled.
    if (OnBalloonClick)
        OnBalloonClick();
}

void TNotifyIcon::Activated(QSystemTrayIcon::ActivationReason reason)
{
    // Gates every activation, including the double-click's default action.
    if (!Enabled)
        return;
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        if (DblClicks.testFlag(Qt::LeftButton)) {
            // The left menu is used only when it has a default action; otherwise the right-button
            // menu's default action runs.
            QMenu* menu = LPopupMenu && LPopupMenu->defaultAction() ? LPopupMenu.data() : m_popupMenu.data();
            if (menu && menu->defaultAction())
                menu->defaultAction()->trigger();
            if (OnDblClick)
                OnDblClick();
            if (m_minimizeTo && DblToRestore)
                Restore();
            break;
        }
        // A double click of a button not in DblClicks is handled as a single click below.
        [[fallthrough]];
    case QSystemTrayIcon::Trigger:
        if (OnClick)
            OnClick();
        // A single click restores only when restoring is not reserved for double clicks and no
        // left menu is there to open instead.
        if (m_minimizeTo && !DblToRestore && !LPopupMenu)
            Restore();
        if (LPopupMenu)
            LPopupMenu->popup(QCursor::pos());
        break;
    // The context menu itself is the one given to the tray in SetPopupMenu; here only the callback
    // runs.
    case QSystemTrayIcon::Context:
        if (OnContextPopup)
            OnContextPopup();
        break;
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
        break;
    }
}

void TNotifyIcon::Restore()
{
    QWidget* window = MainWindow();
    // Acts only while the icon is shown and the window is hidden, so a second click does nothing.
    if (!m_shown || !window || window->isVisible())
        return;
    window->showNormal();
    window->raise();
    window->activateWindow();
    // Removes the icon once the window is back, even if SetVisible(true) had shown it.
    Hide();
}

void TNotifyIcon::MinimizeToTray()
{
    QWidget* window = MainWindow();
    if (!window)
        return;
    window->hide();
    // With no icon of its own the tray takes the application's window icon, if it has one.
    if (m_icon.isNull() && !QApplication::windowIcon().isNull())
        m_tray->setIcon(QApplication::windowIcon());
    if (m_title.isEmpty())
        m_tray->setToolTip(CutText(QApplication::applicationDisplayName(), kTrayTipLimit));
    // Shows the icon even after SetVisible(false); Visible keeps its stored value.
    Show();
    if (OnMinimizeTo)
        OnMinimizeTo();
}

void TNotifyIcon::HookMainWindow(bool hook)
{
    // Unhooks the previous window first, so at most one window is filtered at any time.
    if (m_hookedWindow)
        m_hookedWindow->removeEventFilter(this);
    // Takes the main window as it is at this call; with none set nothing is hooked.
    m_hookedWindow = hook ? MainWindow() : nullptr;
    if (m_hookedWindow)
        m_hookedWindow->installEventFilter(this);
}

bool TNotifyIcon::eventFilter(QObject* watched, QEvent* event)
{
    // Reacts only to the hooked window becoming minimised while MinimizeTo is on.
    if (watched == m_hookedWindow && event->type() == QEvent::WindowStateChange && m_minimizeTo
        && m_hookedWindow->isMinimized()) {
        // Hiding a window inside its own state change confuses some window managers.
        QTimer::singleShot(0, this, [this] { MinimizeToTray(); });
    }
    // Never consumes the event, so the window still handles its own state change.
    return QObject::eventFilter(watched, event);
}

// ------------------------------------------------------------------------------------------------

TNotifyIcon* GlobalNotifyIcon()
{
    return g_icon;
}

void SetGlobalNotifyIcon(TNotifyIcon* icon)
{
    g_icon = icon;
}

void ShowBalloon(int kind, const QString& title, const QString& text)
{
    try {
        // From the GUI thread this runs at once; from another thread it is queued, so no widget is
        // made off the GUI thread.
        RunOnGui([kind, title, text] {
            try {
                TNotifyIcon* icon = GlobalNotifyIcon();
                if (!icon) {
                    WriteLog(QStringLiteral("Balloon without a tray icon: %1").arg(title));
                    return;
                }
                icon->InfoBalloon().SetSound(true);
                // Maps the raw kind through NormaliseBalloon, e.g. 2 gives biWarning and 9 or -1
                // give biNone; the timeout stays as set.
                icon->InfoBalloon().SetBalloon(text, title, NormaliseBalloon(kind, QString(), QString(), 0).kind);
            } catch (...) {
                // Exceptions are logged here so none escapes into the GUI event loop.
                WriteLog(QStringLiteral("Balloon not shown: %1").arg(ExceptionText(std::current_exception())));
            }
        });
    } catch (...) {
        // No application object: there is nothing to show a balloon in.
    }
}

} // namespace beacon
