#pragma once
// "Změna hesla...": the logged-in user changes his password. The dialog asks for the current
// password and the new one twice, all masked and empty; the stored password is never shown. The
// new hash is saved in one bracket, and the remembered password of the automatic log-in follows
// only when the user chose to remember it.
#include <QDialog>

class QLabel;
class QLineEdit;

namespace beacon {

class TLNVGlobal;

// Checks and stores the change; returns the message for the user, empty on success.
QString ChangePassword(TLNVGlobal& global, const QString& current, const QString& password, const QString& confirmation);

class TFrmChangePassword : public QDialog
{
    Q_OBJECT
public:
    TFrmChangePassword(TLNVGlobal& global, QWidget* parent = nullptr);
    void accept() override;

    QLineEdit* eCurrent;
    QLineEdit* ePassword;
    QLineEdit* eConfirm;
    QLabel* lError;

private:
    TLNVGlobal& m_global;
};

} // namespace beacon
