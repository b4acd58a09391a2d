#pragma once
// The windows of mail connectors: the list "POP3 Connectors" and the connector dialog "Nastavení
// konektoru" with its POP3 and SMTP pages.
//
// The passwords are typed into masked edits that never show the stored one: an empty edit keeps it,
// a typed text replaces it. Neither the tests of the logins nor anything else here writes a
// password to the log.
//
// The login tests and the runs started from the list ("Stáhnout poštu", "Odeslat poštu") work off
// the GUI thread, under the wait window; a run opens its own database connection. A refused login
// shows the server's own answer.
#include "modules/mail/records/mailconnectors.h"
#include "shell/forms/frmiparams.h"
#include "shell/forms/frmlparams.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace beacon {

class TQDMEdit;
class TQDMComboBox;
class TPelComboBox;

class TFrmiConpop : public TFrmiparamsSheets
{
    Q_OBJECT
public:
    explicit TFrmiConpop(QWidget* parent = nullptr);
    ~TFrmiConpop() override;
    void SetItem(TSQLItemObject* item) override;

    // "Test připojení" and "Kontrola": log in to the POP3 / SMTP server of the shown record and
    // out again; the outcome shown and logged.
    void actTestExecute();
    void actTestSMTPExecute();

    QWidget* tsSmtp;
    TQDMEdit* enazcon;
    TQDMEdit* esrvnam;
    TQDMEdit* esrvprt;
    TQDMEdit* eusrnam;
    QLineEdit* epasswd;
    TQDMComboBox* eusessl;
    TQDMComboBox* eselfsg;
    TPelComboBox* eevikon;
    TQDMComboBox* eactive;
    TQDMComboBox* erecdel;
    TQDMEdit* ebandwi;
    TQDMEdit* elstcon;
    TQDMComboBox* estitek;
    TQDMComboBox* eonlfir;
    TQDMEdit* esmtsrv;
    TQDMEdit* esmtprt;
    TQDMEdit* esmtlog;
    QLineEdit* esmtpwd;
    TQDMComboBox* esmtssl;
    QPushButton* bTest;
    QPushButton* bTestSMTP;

    // A connector holds a mailbox's login: it is stored only for an administrator, whose right is
    // asked for again when OK, Nahoru or Dolů stores it (the window may have been open for long).
    void StoreItem(TSQLItemObject& item) override;

protected:
    void FillMainSheet(TQDMParametryItem&) override {}
    bool MayConfirm() override;

private:
    void TestLogin(MailProtocol protocol);
    std::unique_ptr<TSQLListObject> m_staff;
};

class TFrmlconpop : public TFrmlParams
{
    Q_OBJECT
public:
    explicit TFrmlconpop(QWidget* parent = nullptr);
    // The mailbox of the connector in the active row imported, its queue sent.
    void actFetchExecute();
    void actSendExecute();

    QAction* actFetch;
    QAction* actSend;
};

// One run of the connector through the mail engine, on a connection of its own under the wait
// window; the user is told what came of it. False when the run could not log in or failed.
bool RunMailConnector(int connector, const QString& name, MailProtocol protocol);
// The active connector of the logged-in user's staff contact imported (RunMailConnector); without
// one the user is told so. False when nothing was fetched.
bool FetchOwnMailbox(TZelDBModel& connection);

void RegisterMailForms();

} // namespace beacon
