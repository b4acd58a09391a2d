#pragma once
// The balloon the program draws itself where the desktop has no notification area (GNOME without
// an extension, a bare X server, the offscreen test platform): a small frameless window at the
// lower right corner of the main window (of the screen without one) with the icon, the bold title
// and the text. It hides itself after the balloon's time; a click on it counts as a click on the
// balloon and hides it. So a balloon is never lost because the desktop has no tray.
#include "shell/tray/balloon.h"

#include <QFrame>
#include <QIcon>

class QLabel;
class QMouseEvent;
class QTimer;

namespace beacon {

class TInAppBalloon : public QFrame
{
    Q_OBJECT
public:
    explicit TInAppBalloon(QWidget* owner = nullptr);

    // Shows the balloon (replacing one that is shown) and starts its time. userIcon is the icon
    // of kind biUser.
    void ShowBalloon(const BalloonRequest& request, const QIcon& userIcon);
    // Hides the balloon without a click (nothing when it is hidden).
    void HideBalloon();

    QString Title() const;
    QString Text() const;
    TBalloonIconType Kind() const { return m_kind; }
    int TimeoutMs() const;

signals:
    // The user clicked the balloon.
    void balloonClicked();
    // The balloon's time ran out.
    void balloonTimedOut();
    // The balloon was hidden, for whatever reason.
    void balloonHidden();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void placeAtCorner();
    void finish();

    QLabel* m_picture;
    QLabel* m_title;
    QLabel* m_text;
    QTimer* m_timer;
    TBalloonIconType m_kind = biNone;
};

} // namespace beacon
