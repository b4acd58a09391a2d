/*
 * The error dialog and the free functions that show it. Every show goes through one function-local
 * presenter, which by default builds a modal TFrmError, sets its text and mode and runs exec until
 * it is closed; SetErrorWindowPresenter swaps that presenter. The dialog masks secrets as the text
 * is set, and the report address is built from that masked memo text. A call made off the GUI
 * thread is posted to the GUI thread and shows without an owner.
 */
#include "shell/errors/errorwindow.h"

#include "base/appcontext.h"
#include "base/uiservices.h"
#include "shell/base/guithread.h"
#include "shell/base/pictures.h"
#include "shell/errors/errorreport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace beacon {

namespace {

const QSize kPictureSize(100, 90);

void PresentModal(const QString& text, int mode, QWidget* owner)
{
    // The window lives on the stack, so it is destroyed once exec returns.
    TFrmError window(owner);
    window.SetMessage(text);
    window.SetMode(mode);
    window.exec();
}

ErrorWindowPresenter& presenter()
{
    // Created on first use and initialised with the modal presenter.
    static ErrorWindowPresenter current = PresentModal;
    return current;
}

} // namespace

TFrmError::TFrmError(QWidget* owner)
    : QDialog(owner)
    , eImg(new QLabel(this))
    , eError(new QPlainTextEdit(this))
    , bContinue(new QPushButton(QStringLiteral("pokračovat"), this))
    , bTerminate(new QPushButton(QStringLiteral("ukončit program"), this))
    , bSend(new QPushButton(QStringLiteral("nahlásit chybu"), this))
{
    setObjectName(QStringLiteral("FrmError"));
    setWindowTitle(QStringLiteral("Chyba"));
    eImg->setObjectName(QStringLiteral("eImg"));
    eImg->setFixedSize(kPictureSize);
    eImg->setAlignment(Qt::AlignCenter);
    eError->setObjectName(QStringLiteral("eError"));
    eError->setReadOnly(true);
    eError->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    eError->setFrameShape(QFrame::NoFrame);
    // The memo's background takes the button colour, so the read-only text looks like part of the
    // window's face.
    QPalette face = eError->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    eError->setPalette(face);
    bContinue->setObjectName(QStringLiteral("bContinue"));
    bTerminate->setObjectName(QStringLiteral("bTerminate"));
    bSend->setObjectName(QStringLiteral("bSend"));
    // Enter presses "pokračovat".
    bContinue->setDefault(true);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(eImg, 0, Qt::AlignTop);
    top->addWidget(eError, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bContinue);
    buttons->addWidget(bTerminate);
    buttons->addWidget(bSend);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    resize(472, 175);

    connect(bContinue, &QPushButton::clicked, this, &TFrmError::bContinueClick);
    connect(bTerminate, &QPushButton::clicked, this, &TFrmError::bTerminateClick);
    connect(bSend, &QPushButton::clicked, this, &TFrmError::bSendClick);
    // Starts in critical mode; PresentModal then sets the mode it was asked for.
    SetMode(0);
    bContinue->setFocus();
}

void TFrmError::SetMode(int mode)
{
    m_mode = mode;
    // Any mode other than 0 is treated as non-critical: warning picture and "ukončit program"
    // disabled.
    const bool critical = mode == 0;
    eImg->setPixmap(MessagePicture(critical ? MessagePictureKind::Critical : MessagePictureKind::Warning, kPictureSize));
    bTerminate->setEnabled(critical);
}

void TFrmError::SetMessage(const QString& text)
{
    QString shown = MaskSecrets(text, ProgramSecrets());
    // Masking happens first; the memo then holds LF-only text, which Message returns and ReportUrl
    // sends.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    eError->setPlainText(shown);
}

QString TFrmError::Message() const
{
    return eError->toPlainText();
}

void TFrmError::bContinueClick()
{
    close();
}

void TFrmError::bTerminateClick()
{
    Ui().RequestTerminate();
}

QString TFrmError::ReportUrl() const
{
    // Without a program context the e-mail address is empty.
    const QString email = CurrentAppContext() ? CurrentAppContext()->GetSetting(QStringLiteral("email")) : QString();
    // A dictionary may give its own template and description; BuildErrorReportUrl falls back to
    // the default template when the translated one is unusable.
    return BuildErrorReportUrl(Translate(QStringLiteral("error_url"), DefaultErrorReportUrl()),
                               Translate(QStringLiteral("error_desc"), QStringLiteral("zde uveďte za jakých okolností chyba vznikla!")),
                               Message(), email);
}

void TFrmError::bSendClick()
{
    // The address is taken before the window closes; if no browser opens it, the same address is
    // shown in a message so the user can copy it.
    const QString url = ReportUrl();
    close();
    if (!Ui().OpenUrl(url)) {
        Ui().ShowMessage(QStringLiteral("Prohlížeč se nepodařilo spustit. Chybu můžete nahlásit na adrese:\n%1").arg(url));
    }
}

void ShowErrorWindow(const QString& text, int mode, QWidget* owner)
{
    if (!IsGuiThread()) {
        // Only copies of the text and mode cross threads; the owner is dropped, so the posted
        // window stands alone and this call returns at once.
        PostToGui([text, mode] { ShowErrorWindow(text, mode, nullptr); });
        return;
    }
    presenter()(text, mode, owner);
}

ErrorWindowPresenter SetErrorWindowPresenter(ErrorWindowPresenter replacement)
{
    // The old presenter is moved out before the new one is stored; an empty replacement restores
    // PresentModal.
    ErrorWindowPresenter previous = std::move(presenter());
    presenter() = replacement ? std::move(replacement) : ErrorWindowPresenter(PresentModal);
    return previous;
}

void ShowErrorMessage(const QString& text)
{
    // Mode 1 is non-critical, so "ukončit program" is disabled.
    ShowErrorWindow(text, 1, nullptr);
}

void ShowNonCriticalError(QWidget* owner, const QString& message)
{
    ShowErrorWindow(message + QStringLiteral("\r\n\r\n")
                        + Translate(QStringLiteral("is_not_critical_error"), QStringLiteral("Nejedná se o kritickou chybu!")),
                    1, owner);
}

} // namespace beacon
