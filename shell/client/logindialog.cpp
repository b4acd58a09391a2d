/*
 * Implements the log-in checks and the dialog that drives them. TryLogin checks the name and
 * password, and each success goes through LoggedIn, which stores the settings and runs the
 * follow-up steps. CreateFirstUser adds the first user, then logs in through TryLogin. TFrmLogin
 * is bound to the global object by SetItem, which also picks first-user mode. actLoginExecute runs
 * one of the two checks per click and closes the dialog only when an attempt says it may;
 * FormClose reports Cancel unless some attempt logged in.
 */
#include "shell/client/logindialog.h"

#include "base/uiservices.h"
#include "db/dbmodel.h"
#include "db/fields.h"
#include "global/clientglobal.h"
#include "rights/recordrights.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace beacon {

namespace {

// The rights level with prices and administration (code list 32): the first user administers.
constexpr int kFullRightsLevel = 2;

// Runs the statement on a fresh selector and returns the number of rows fetched; the caller only
// compares it with zero.
int CountRows(TZelDBModel& connection, const QString& sql)
{
    TZelSelector selector(&connection);
    selector.SQL << sql;
    selector.Execute();
    return selector.Rows.Count();
}

// What follows every good log-in: the remembered password, the version line, the rights of old
// databases and the warning for a system user.
TLoginAttempt LoggedIn(TLNVGlobal& global, const QString& name, const QString& password)
{
    // Every path here is a success, so loggedIn is set at once; close and error are decided below.
    TLoginAttempt attempt;
    attempt.loggedIn = true;
    global.SetSetting(QStringLiteral("usr-ncknam"), name);
    // Reads bit 0 of "usr-forgot", which actLoginExecute has just written from the check box. When
    // the bit is clear, the stored password is overwritten with an empty string rather than left
    // as it was.
    const bool remember = (global.GetSetting(QStringLiteral("usr-forgot")).toInt() & 1) != 0;
    global.SetSetting(QStringLiteral("usr-passwd"), remember ? password : QString());

    TQDMusrideList& users = GetUsers(global);
    users.ClearAll();
    users.LoadAll();
    // The dialog closes only when CountUsers reports more than zero. Otherwise the user is logged
    // in but the dialog stays open with the message to log in as another user.
    attempt.close = users.CountUsers() > 0;
    if (!attempt.close)
        attempt.error = global.Translate(QStringLiteral("login_other_user_name"),
                                         QStringLiteral("Přihlašte se jiným uživatelem jak administrator. Pro vytvoření nového uživatele se přihlašte jako administrator :)"));

    global.WriteLog(QStringLiteral("Verze: %1 - %2").arg(global.LastDbBuild()).arg(global.ProgramBuild()));
    // Both bounds are strict. A database of build 54 with program build 56 grants the groups, but
    // a build of exactly 55 on either side skips it. The groups found are granted to the current
    // user, and missing ones are passed over.
    if (global.LastDbBuild() < 55 && global.ProgramBuild() > 55) {
        TQDMSysgrpList& groups = GetUserGroups(global);
        for (int group : {1000, 1010, 1011}) {
            if (TQDMSysgrpItem* item = groups.FindGroup(group))
                item->Grant(global.CurrentUserIdent(), true, true, true, true);
        }
        SaveInBracket(global.GetConnection(), groups);
    }
    // The warning only informs; it does not stop the log-in.
    if (const TQDMusrideItem* user = GetCurrentUser(global); user && user->IsSystemUser())
        Ui().ShowMessage(global.Translate(
            QStringLiteral("login_system_user_login"),
            QStringLiteral("Právě jste připojen jako systémový uživatel.\r\nTento uživatel není primárně určen pro práci s daty, proto se přihlašte jako jiný uživatel nebo vytvořte uživatele nového.")));
    return attempt;
}

} // namespace

bool NoUserYet(TLNVGlobal& global)
{
    // Counts every row, system users included, so a table holding only system users is not empty
    // here.
    return CountRows(global.GetConnection(), QStringLiteral("SELECT ident FROM usride")) == 0;
}

TLoginAttempt TryLogin(TLNVGlobal& global, const QString& name, const QString& password, const TDataUpgrade& upgrade)
{
    // " Admin " and "admin" check, and are stored, as the same login.
    const QString login = name.trimmed().toLower();
    if (!CheckLogin(global, login, password, upgrade)) {
        TLoginAttempt attempt;
        attempt.error = global.Translate(QStringLiteral("login_bad_pwd"), QStringLiteral("nesprávné přihlašovací jméno nebo heslo"));
        // The general message is replaced when no row has sysusr null or 0, which covers an empty
        // table as well.
        if (CountRows(global.GetConnection(), QStringLiteral("SELECT ident FROM usride WHERE sysusr is null OR sysusr=0")) == 0)
            attempt.error = global.Translate(
                QStringLiteral("login_no_user"),
                QStringLiteral("žádný standardní uživatel neexistuje!!! přihlašte se jako administrator a přidejte nového uživatele"));
        return attempt;
    }
    return LoggedIn(global, login, password);
}

TLoginAttempt CreateFirstUser(TLNVGlobal& global, const QString& name, const QString& password, const QString& confirmation,
                              const TDataUpgrade& upgrade)
{
    TLoginAttempt attempt;
    // A mismatch returns before the database is read at all.
    if (password != confirmation) {
        attempt.error = global.Translate(QStringLiteral("pwd_incorrect_password"), QStringLiteral("hesla nesouhlasí"));
        return attempt;
    }
    // The table is checked again when the button is pressed. If rows exist by then, this throws
    // instead of adding another user with every right.
    if (!NoUserYet(global))
        throw AbortError(QStringLiteral("Uživatelé již existují; přihlašte se."));
    TQDMusrideList& users = GetUsers(global);
    users.ClearAll();
    users.LoadAll();
    try {
        AddUserWithAllRights(users, GetUserGroups(global), name, name, password, kFullRightsLevel);
    } catch (const AbortError& e) {
        // On failure the list registered as "sysgrp" is unset, so the group list
        // AddUserWithAllRights worked on is not kept for later use.
        global.Lists().Set(QStringLiteral("sysgrp"), nullptr);
        attempt.error = e.message();
        return attempt;
    }
    // The new user logs in through the ordinary check, so the same settings and follow-up steps
    // apply as for any log-in.
    return TryLogin(global, name, password, upgrade);
}

TFrmLogin::TFrmLogin(QWidget* parent) : TFrmItem(QStringLiteral("FrmLogin"), QSize(455, 293), parent)
{
    setWindowTitle(QStringLiteral("Přihlášení"));
    auto* layout = new QVBoxLayout(pDesktop);
    lTitle = new QLabel(QStringLiteral("Office Beacon"), pDesktop);
    QFont titleFont = lTitle->font();
    titleFont.setPointSize(titleFont.pointSize() * 2);
    titleFont.setBold(true);
    lTitle->setFont(titleFont);
    lFor = new QLabel(pDesktop);
    lFor->setObjectName(QStringLiteral("lFor"));
    lFor->setAlignment(Qt::AlignRight);
    QFont forFont = lFor->font();
    forFont.setBold(true);
    forFont.setItalic(true);
    lFor->setFont(forFont);
    lError = new QLabel(pDesktop);
    lError->setObjectName(QStringLiteral("lError"));
    lError->setAlignment(Qt::AlignCenter);
    lError->setWordWrap(true);
    lError->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    layout->addWidget(lTitle);
    layout->addWidget(lFor);
    layout->addWidget(lError);

    auto* form = new QFormLayout();
    QFont fixed(QStringLiteral("Courier"));
    fixed.setStyleHint(QFont::TypeWriter);
    encknam = new QLineEdit(pDesktop);
    encknam->setObjectName(QStringLiteral("encknam"));
    encknam->setFont(fixed);
    epasswd = new QLineEdit(pDesktop);
    epasswd->setObjectName(QStringLiteral("epasswd"));
    epasswd->setEchoMode(QLineEdit::Password);
    epasswd->setFont(fixed);
    epasswd2 = new QLineEdit(pDesktop);
    epasswd2->setObjectName(QStringLiteral("epasswd2"));
    epasswd2->setEchoMode(QLineEdit::Password);
    epasswd2->setFont(fixed);
    lConfirm = new QLabel(QStringLiteral("Potvrzení hesla:"), pDesktop);
    eforgot = new QCheckBox(QStringLiteral("pamatovat heslo"), pDesktop);
    eforgot->setObjectName(QStringLiteral("eforgot"));
    form->addRow(QStringLiteral("Přihlašovací jméno:"), encknam);
    form->addRow(QStringLiteral("Heslo:"), epasswd);
    form->addRow(lConfirm, epasswd2);
    form->addRow(QString(), eforgot);
    layout->addLayout(form);
    layout->addStretch();

    auto* buttons = new QHBoxLayout(pButtons);
    buttons->addStretch();
    bOK = new QPushButton(QStringLiteral("Přihlásit"), pButtons);
    bOK->setObjectName(QStringLiteral("bOK"));
    bCancel = new QPushButton(QStringLiteral("Ukončit"), pButtons);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    // Enter logs in, after any number of failed attempts: a button that became the default by
    // taking the focus would, on losing it, leave the dialog without one.
    for (QPushButton* button : {bOK, bCancel})
        button->setAutoDefault(false);
    bOK->setDefault(true);
    buttons->addWidget(bOK);
    buttons->addWidget(bCancel);
    connect(bOK, &QPushButton::clicked, this, &TFrmLogin::actLoginExecute);
    connect(bCancel, &QPushButton::clicked, this, &TFrmLogin::bCancelClick);
    // The confirmation row stays hidden until SetFirstUserMode shows it.
    lConfirm->hide();
    epasswd2->hide();
}

void TFrmLogin::SetItem(TSQLItemObject* item)
{
    TFrmItem::SetItem(item);
    // Any other item type throws before a field is touched.
    m_global = dynamic_cast<TLNVGlobal*>(item);
    if (!m_global)
        throw std::logic_error("TFrmLogin: the dialog is given the global object");
    encknam->setText(m_global->GetSetting(QStringLiteral("usr-ncknam")));
    eforgot->setChecked((m_global->GetSetting(QStringLiteral("usr-forgot")).toInt() & 1) != 0);
    // Without a firm's name the line would read a lone "for".
    const QString company = m_global->GetSetting(QStringLiteral("company")).trimmed();
    lFor->setText(company.isEmpty() ? QString()
                                    : m_global->Translate(QStringLiteral("login_for_company"), QStringLiteral("for %s"))
                                          .replace(QStringLiteral("%s"), company));
    // First-user mode needs a live connection; without one, NoUserYet is never asked.
    SetFirstUserMode(m_global->Connected() && NoUserYet(*m_global));
    (encknam->text().isEmpty() ? encknam : epasswd)->setFocus();
}

void TFrmLogin::SetFirstUserMode(bool firstUser)
{
    m_firstUser = firstUser;
    lConfirm->setVisible(m_firstUser);
    epasswd2->setVisible(m_firstUser);
    lError->setText(m_firstUser ? QStringLiteral("Databáze zatím nemá žádného uživatele. Zadejte přihlašovací jméno a heslo "
                                                 "prvního uživatele; bude mít všechna oprávnění.")
                                : QString());
    bOK->setText(m_firstUser ? QStringLiteral("Vytvořit a přihlásit") : QStringLiteral("Přihlásit"));
}

void TFrmLogin::actLoginExecute()
{
    if (!m_global)
        throw std::logic_error("TFrmLogin: no global object");
    bOK->setFocus();
    lError->clear();
    // Only bit 0 changes, and the setting is written before the attempt. For example, 6 becomes 7
    // with the box ticked, and 7 becomes 6 without it.
    int forgot = m_global->GetSetting(QStringLiteral("usr-forgot")).toInt();
    forgot = eforgot->isChecked() ? (forgot | 1) : (forgot & ~1);
    m_global->SetSetting(QStringLiteral("usr-forgot"), QString::number(forgot));
    const TLoginAttempt attempt =
        m_firstUser ? CreateFirstUser(*m_global, encknam->text(), epasswd->text(), epasswd2->text(), DataUpgrade)
                    : TryLogin(*m_global, encknam->text(), epasswd->text(), DataUpgrade);
    lError->setText(attempt.error);
    // The flag is never reset, so a log-in that kept the dialog open still counts when it is
    // closed later.
    if (attempt.loggedIn)
        m_loggedIn = true;
    if (attempt.close) {
        SetStoredResult(TModalResult::Ok);
        CloseWindow(TModalResult::Ok);
        return;
    }
    // Both password fields are emptied after every attempt that keeps the dialog open, the
    // successful one without close included.
    epasswd->clear();
    epasswd2->clear();
    epasswd->setFocus();
}

void TFrmLogin::bCancelClick()
{
    CloseWindow(TModalResult::Cancel);
}

TModalResult TFrmLogin::FormClose()
{
    const TModalResult result = TFrmItem::FormClose();
    // Closing without any successful attempt always reports Cancel, whatever the base class
    // returned.
    return m_loggedIn ? result : TModalResult::Cancel;
}

} // namespace beacon
