#pragma once
// The program's icon in the desktop's notification area, and the balloons it shows. There is one
// tray icon in the process (the main window's): a click on it brings the program back, its popup
// menu is filled anew every time it opens (the open windows add their entries), and its balloons
// announce due reminders, a reminder made while saving, a hint at the first log-in and the order
// number hint. ShowBalloon is how the program shows every balloon.
//
// The icon sits on QSystemTrayIcon. Where the desktop has no notification area (or one that shows
// no messages) the balloons appear as the program's own window (TInAppBalloon) with the same click
// and time-out events, so none is lost. Notification servers that read markup get "&", "<" and ">"
// escaped; Qt's own balloon shows the text plain.
//
// Windows-only parts of a notification-area icon have no counterpart here and are left out: the
// shell version with its record sizes, the GUID, raw mouse-down/move/up and key-select
// notifications, and the delayed-menu timer (Qt tells a click from a double click itself).
//
// GUI thread only, except ShowBalloon, which hands itself to the GUI thread.
#include "shell/tray/balloon.h"
#include "shell/tray/inappballoon.h"

#include <QIcon>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

namespace beacon {

class TNotifyIcon;

// The balloon settings of a tray icon. Every change tells the icon; only a change of the text (or
// the combined setter) sends the balloon, so title, kind and time are set first, then the text.
class TInfoBalloon
{
public:
    explicit TInfoBalloon(TNotifyIcon* owner) : m_owner(owner) {}

    const QString& Text() const { return m_text; }
    void SetText(const QString& text);
    // Seconds, 10 to 30 (a value outside is clamped); 20 by default.
    int Timeout() const { return m_timeout; }
    void SetTimeout(int seconds);
    const QString& Title() const { return m_title; }
    void SetTitle(const QString& title);
    TBalloonIconType Icon() const { return m_icon; }
    void SetIcon(TBalloonIconType icon);
    // Whether the balloon may sound (the desktop decides; kept for the settings' sake).
    bool Sound() const { return m_sound; }
    void SetSound(bool sound);

    // Copies text, time, title, kind and sound, and sends the balloon as a text change does.
    void Assign(const TInfoBalloon& source);
    // Sets text, title and kind at once and sends the balloon.
    void SetBalloon(const QString& text, const QString& title, TBalloonIconType icon);

private:
    TNotifyIcon* m_owner;
    QString m_text;
    int m_timeout = kBalloonTimeoutDefault;
    QString m_title;
    TBalloonIconType m_icon = biNone;
    bool m_sound = true;
};

class TNotifyIcon : public QObject
{
    Q_OBJECT
public:
    explicit TNotifyIcon(QObject* parent = nullptr);
    ~TNotifyIcon() override;

    // --- properties --------------------------------------------------------------------------
    // Mouse buttons whose double clicks are handled as such (left by default); a double click of
    // another button counts as a click.
    Qt::MouseButtons DblClicks = Qt::LeftButton;
    // With MinimizeTo: a double click (instead of a click) restores the program.
    bool DblToRestore = false;
    // While false, clicks and menus do nothing; balloon events still arrive.
    bool Enabled = true;
    // The menu of the left button (none by default).
    QPointer<QMenu> LPopupMenu;

    bool Hidden() const { return m_hidden; }
    void SetHidden(bool hidden);
    // The icon shown; setting it directly resets ImageIndex to -1.
    const QIcon& Icon() const { return m_icon; }
    void SetIcon(const QIcon& icon);
    // An icon list and the index of the icon taken from it (-1: none).
    void SetImages(const QList<QIcon>& images);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    TInfoBalloon& InfoBalloon() { return m_balloon; }
    void SetInfoBalloon(const TInfoBalloon& balloon) { m_balloon.Assign(balloon); }
    // Minimising the main window hides it and shows the icon instead; restoring hides the icon.
    bool MinimizeTo() const { return m_minimizeTo; }
    void SetMinimizeTo(bool minimizeTo);
    // The menu of the right button.
    QMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(QMenu* menu);
    // The tip of the icon (cut to 127 characters).
    const QString& Title() const { return m_title; }
    void SetTitle(const QString& title);
    // Whether the icon is in the notification area.
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);

    // --- events ------------------------------------------------------------------------------
    std::function<void()> OnBalloonClick;
    std::function<void()> OnBalloonDismiss; // the balloon's time ran out
    std::function<void()> OnBalloonHide;
    std::function<void()> OnBalloonShow;
    std::function<void()> OnClick;
    std::function<void()> OnContextPopup;
    std::function<void()> OnDblClick;
    std::function<void()> OnMinimizeTo;
    // Fills the right button's menu, which is emptied first, every time it opens.
    std::function<void(QMenu& menu)> OnPopupMenu;

    // --- state -------------------------------------------------------------------------------
    // Whether the icon is shown now (added to the notification area, or standing in for it).
    bool Shown() const { return m_shown; }
    // Whether balloons go to the desktop's notification area (else to the in-application one).
    bool UsesSystemTray() const;
    // The in-application balloon, or nullptr while none was needed.
    TInAppBalloon* InAppBalloon() const { return m_inApp.data(); }
    QSystemTrayIcon& SystemTrayIcon() { return *m_tray; }

    // Shows the program again when it was minimised to the icon (only then).
    void Restore();

    // Sends the balloon settings to the desktop (called by TInfoBalloon).
    void SendBalloon();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Activated(QSystemTrayIcon::ActivationReason reason);
    void UpdateIcon();
    void UpdateTrayVisibility();
    void Show();
    void Hide();
    void MinimizeToTray();
    void BalloonClicked();
    void HookMainWindow(bool hook);

    std::unique_ptr<QSystemTrayIcon> m_tray;
    QPointer<TInAppBalloon> m_inApp; // a child of the main window, else ours
    TInfoBalloon m_balloon;
    QIcon m_icon;
    QList<QIcon> m_images;
    int m_imageIndex = -1;
    QString m_title;
    QPointer<QMenu> m_popupMenu;
    QPointer<QWidget> m_hookedWindow;
    bool m_hidden = false;
    bool m_visible = false;
    bool m_minimizeTo = false;
    bool m_shown = false;
    bool m_markupServer = false;
};

// The tray icon of the process, or nullptr. The main window registers its own.
TNotifyIcon* GlobalNotifyIcon();
void SetGlobalNotifyIcon(TNotifyIcon* icon);

// Shows a balloon on the process's tray icon: kind (0 none, 1 information, 2 warning, 3 error,
// 4 the program's icon), title and text, with sound. Callable from any thread (the call goes to
// the GUI thread); never raises; nothing when the process has no tray icon.
void ShowBalloon(int kind, const QString& title, const QString& text);

} // namespace beacon
