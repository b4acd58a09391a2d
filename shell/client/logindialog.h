#pragma once
// The login dialog of the client. The user types a login name and a password; the password is
// never shown, prefilled or named in a message. "pamatovat heslo" keeps it in the settings file
// (written with mode 0600) for the automatic log-in. A database without any user yet asks here for
// the first user, who becomes the administrator and must choose a password.
//
// The checks are plain functions over the global object (TryLogin, CreateFirstUser) so they are
// tested on a database without a window.
#include "rights/users.h"
#include "shell/forms/frmitem.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace beacon {

class TLNVGlobal;

// What one attempt ended with.
struct TLoginAttempt
{
    bool loggedIn = false;
    // The dialog may close: logged in and at least one standard user exists.
    bool close = false;
    // The red message under the title (empty when there is nothing to say).
    QString error;
};

// One log-in from the dialog: the name (lower-cased) and password checked; on success the name is
// kept in "usr-ncknam" and the password in "usr-passwd" only when "usr-forgot" has bit 0 set.
TLoginAttempt TryLogin(TLNVGlobal& global, const QString& name, const QString& password, const TDataUpgrade& upgrade);

// The first user of an empty user table: every right in every group and the full rights level;
// the password must be given twice the same. Then the user is logged in.
TLoginAttempt CreateFirstUser(TLNVGlobal& global, const QString& name, const QString& password, const QString& confirmation,
                              const TDataUpgrade& upgrade);

// Whether the user table has no row at all.
bool NoUserYet(TLNVGlobal& global);

class TFrmLogin : public TFrmItem
{
    Q_OBJECT
public:
    explicit TFrmLogin(QWidget* parent = nullptr);

    // Binds the dialog to the global object's settings: name, the remember box, "for <company>".
    void SetItem(TSQLItemObject* item) override;
    // The upgrades a good log-in runs.
    TDataUpgrade DataUpgrade;

    void actLoginExecute();
    void bCancelClick();
    bool LoggedIn() const { return m_loggedIn; }
    // Whether the dialog asks for the first user (SetItem decides it from the user table).
    bool FirstUserMode() const { return m_firstUser; }
    void SetFirstUserMode(bool firstUser);

    QLabel* lTitle;
    QLabel* lFor;
    QLabel* lError;
    QLabel* lConfirm;
    QLineEdit* encknam;
    QLineEdit* epasswd;
    QLineEdit* epasswd2; // the confirmation of a first user's password
    QCheckBox* eforgot;
    QPushButton* bOK;
    QPushButton* bCancel;

    TModalResult FormClose() override;

private:
    TLNVGlobal* m_global = nullptr;
    bool m_loggedIn = false;
    bool m_firstUser = false;
};

} // namespace beacon
