/*
 * Checks and applies a password change for the logged-in user, and offers a masked three-field
 * dialog whose OK button runs that check. ChangePassword tests in a fixed order: a logged-in user,
 * the current password, matching new entries, then a non-empty password. The first failure returns
 * its message and stops. Success returns an empty string. The dialog's accept override shows a
 * non-empty message in the red label and keeps the dialog open; only an empty message lets it
 * close.
 */
#include "shell/client/passwordchange.h"

#include "global/clientglobal.h"
#include "records/recordbase.h"
#include "rights/users.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace beacon {

QString ChangePassword(TLNVGlobal& global, const QString& current, const QString& password, const QString& confirmation)
{
    TQDMusrideItem* user = GetCurrentUser(global);
    if (!user)
        throw AbortError(QStringLiteral("Nikdo není přihlášen."));
    // A wrong current password is reported before any mismatch of the new entries, so nothing
    // about the new ones is judged until the old one is proved.
    if (!user->CheckPassword(current))
        return global.Translate(QStringLiteral("login_bad_pwd"), QStringLiteral("nesprávné přihlašovací jméno nebo heslo"));
    if (password != confirmation)
        return global.Translate(QStringLiteral("pwd_incorrect_password"), QStringLiteral("hesla nesouhlasí"));
    // Comes after the equality test: two empty entries are equal, pass the comparison and are
    // refused only here.
    if (password.isEmpty())
        return QStringLiteral("Heslo nesmí být prázdné.");
    user->BeginEdit();
    user->SetPassword(password);
    user->EndEdit();
    SaveInBracket(global.GetConnection(), *user);
    // The remembered log-in password is replaced only when one is already stored, so an empty
    // setting stays empty and the change never starts remembering a password.
    if (!global.GetSetting(QStringLiteral("usr-passwd")).isEmpty())
        global.SetSetting(QStringLiteral("usr-passwd"), password);
    return QString();
}

TFrmChangePassword::TFrmChangePassword(TLNVGlobal& global, QWidget* parent) : QDialog(parent), m_global(global)
{
    setWindowTitle(global.Translate(QStringLiteral("pwd_change_password"), QStringLiteral("Změna hesla")));
    auto* layout = new QVBoxLayout(this);
    lError = new QLabel(this);
    lError->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    lError->setWordWrap(true);
    auto* form = new QFormLayout();
    // Gives each field an object name and masked echo, so the current and new passwords are never
    // shown as typed.
    const auto masked = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setEchoMode(QLineEdit::Password);
        return edit;
    };
    eCurrent = masked("eCurrent");
    ePassword = masked("ePassword");
    eConfirm = masked("eConfirm");
    form->addRow(QStringLiteral("Současné heslo:"), eCurrent);
    form->addRow(global.Translate(QStringLiteral("pwd_enter_password"), QStringLiteral("zadejte heslo")) + u':', ePassword);
    form->addRow(global.Translate(QStringLiteral("pwd_confirm_password"), QStringLiteral("potvrzení hesla")) + u':', eConfirm);
    layout->addLayout(form);
    layout->addWidget(lError);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Storno"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(340);
    layout->addWidget(buttons);
}

void TFrmChangePassword::accept()
{
    // An empty message means the password was stored; AbortError from ChangePassword is not caught
    // here and passes out of accept.
    const QString message = ChangePassword(m_global, eCurrent->text(), ePassword->text(), eConfirm->text());
    if (!message.isEmpty()) {
        lError->setText(message);
        return;
    }
    QDialog::accept();
}

} // namespace beacon
