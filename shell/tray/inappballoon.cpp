/*
 * Draws a balloon in a frameless tool window that takes no focus, coloured like a tooltip, with a
 * picture, a bold title and wrapped plain text. ShowBalloon fills the labels, picks the picture by
 * kind, sizes the window for its fixed width, places it at the lower right and starts a
 * single-shot timer. finish is the one way out: the timeout, a left click inside, or HideBalloon
 * each stop the timer, hide the window and emit balloonHidden, after which a timeout or click
 * emits its own signal.
 */
#include "shell/tray/inappballoon.h"

#include "shell/base/mainwindow.h"
#include "shell/base/pictures.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace beacon {

namespace {

constexpr int kWidth = 340;
constexpr int kMargin = 12;
constexpr int kPicture = 32;

} // namespace

TInAppBalloon::TInAppBalloon(QWidget* owner)
    : QFrame(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , m_picture(new QLabel(this))
    , m_title(new QLabel(this))
    , m_text(new QLabel(this))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("InAppBalloon"));
    // With this and WindowDoesNotAcceptFocus, showing the balloon leaves the focus where the user
    // is typing.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setAutoFillBackground(true);
    QPalette colours = palette();
    // Tooltip colours from the palette give the box the look of a system tip.
    colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
    colours.setColor(QPalette::WindowText, colours.color(QPalette::ToolTipText));
    setPalette(colours);
    setCursor(Qt::PointingHandCursor);

    m_picture->setFixedSize(kPicture, kPicture);
    m_picture->setAlignment(Qt::AlignTop);
    m_title->setObjectName(QStringLiteral("title"));
    // Plain text keeps record text that holds "<" from being read as rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(m_title);
    texts->addWidget(m_text);
    texts->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 12, 10);
    layout->setSpacing(10);
    layout->addWidget(m_picture, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
    setFixedWidth(kWidth);

    m_timer->setSingleShot(true);
    // finish runs before the signal, so a handler sees the balloon already hidden.
    connect(m_timer, &QTimer::timeout, this, [this] {
        finish();
        emit balloonTimedOut();
    });
}

void TInAppBalloon::ShowBalloon(const BalloonRequest& request, const QIcon& userIcon)
{
    m_kind = request.kind;
    m_title->setText(request.title);
    m_title->setVisible(!request.title.isEmpty());
    QString text = request.text;
    // Windows line ends become "\n", so the label shows one break per line.
    m_text->setText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QPixmap picture;
    switch (request.kind) {
    case biInfo:
        picture = MessagePicture(MessagePictureKind::Information, QSize(kPicture, kPicture));
        break;
    case biWarning:
        picture = MessagePicture(MessagePictureKind::Warning, QSize(kPicture, kPicture));
        break;
    case biError:
        picture = MessagePicture(MessagePictureKind::Critical, QSize(kPicture, kPicture));
        break;
    case biUser:
        picture = userIcon.pixmap(kPicture, kPicture);
        break;
    case biNone:
        break;
    }
    m_picture->setPixmap(picture);
    // With no picture, e.g. kind biNone or a null user icon, the picture label is hidden.
    m_picture->setVisible(!picture.isNull());
    // Word-wrapped labels need their height for the fixed width.
    setFixedHeight(layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(kWidth) : sizeHint().height());
    // Placement uses the height just fixed, so it must follow the sizing.
    placeAtCorner();
    show();
    raise();
    // Restarting the timer on a balloon already shown gives the new one its full time.
    m_timer->start(request.timeoutMs);
}

void TInAppBalloon::HideBalloon()
{
    if (isVisible())
        finish();
}

QString TInAppBalloon::Title() const
{
    return m_title->text();
}

QString TInAppBalloon::Text() const
{
    return m_text->text();
}

int TInAppBalloon::TimeoutMs() const
{
    return m_timer->interval();
}

void TInAppBalloon::mouseReleaseEvent(QMouseEvent* event)
{
    // A release of another button, or one outside the frame after a press dragged away, is not a
    // click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QFrame::mouseReleaseEvent(event);
        return;
    }
    finish();
    emit balloonClicked();
}

void TInAppBalloon::placeAtCorner()
{
    QRect area;
    // e.g. a main window at (0,0) of 800×600 puts a 340-wide balloon of height 100 at x 447, y
    // 487.
    if (QWidget* main = MainWindow(); main && main->isVisible())
        area = main->geometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // Without a usable area the balloon stays where it was.
    if (!area.isValid())
        return;
    move(area.right() - width() - kMargin, area.bottom() - height() - kMargin);
}

void TInAppBalloon::finish()
{
    m_timer->stop();
    hide();
    emit balloonHidden();
}

} // namespace beacon
