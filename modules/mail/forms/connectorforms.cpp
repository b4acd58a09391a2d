/*
 * Builds the mail connector dialog and list windows and runs connector logins and mail transfers.
 * The dialog binds its edits and combos to named parameters of the record given to SetItem. It
 * keeps both password edits empty and copies only text the user types into the record, and it
 * loads a staff list for the owner combo. A login test commits the bound controls, then calls
 * TestLogin on a POP3 or SMTP thread object under the wait window, collecting its log lines to
 * find a bracketed reason. RunMailConnector reloads the connector by ident on a fresh connection,
 * executes the import or send, and reports counts or the failure; FetchOwnMailbox picks the
 * current user's active connector and runs it.
 */
#include "modules/mail/forms/connectorforms.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "base/uiservices.h"
#include "db/dbmodel.h"
#include "paramrecords/paramservices.h"
#include "modules/mail/records/mailimport.h"
#include "modules/mail/records/mailsend.h"
#include "modules/organizations/records/organisations.h"
#include "shell/admin/adminright.h"
#include "shell/controls/paramcontrols.h"
#include "shell/controls/pelcombo.h"
#include "shell/forms/formpieces.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace beacon {

namespace {

// Both password fields are made here, so their typed text is masked from the first keystroke.
QLineEdit* PasswordEdit(QWidget* parent, const char* name)
{
    auto* edit = Named<QLineEdit>(parent, name);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// These exact texts are both shown to the user and written to the log, so the outcome can be
// matched in either.
const QString kLoginOk = QStringLiteral("Připojení proběhlo v pořádku");
const QString kLoginFailed = QStringLiteral("Chybné připojení");

// The reason a login line gives in brackets: "... [reason]".
QString ReasonOf(const QStringList& lines)
{
    // Walks from the last line back, so the latest bracketed reason wins: lines {"a [x]", "b [y]"}
    // give "y".
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const int open = line->indexOf(u'[');
        // Takes the first '[' and needs a closing ']' at the very end; for "ERR [bad pass]" (size
        // 14, open 4) mid(5, 8) yields "bad pass".
        if (open >= 0 && line->endsWith(u']'))
            return line->mid(open + 1, line->size() - open - 2);
    }
    // Empty when no line qualifies; callers then show the bare failure text.
    return QString();
}

} // namespace

// --- TFrmiConpop ---------------------------------------------------------------------------------

TFrmiConpop::TFrmiConpop(QWidget* parent)
    : TFrmiparamsSheets(QStringLiteral("FrmiConpop"), QSize(560, 470), parent)
    , tsSmtp(new QWidget)
    , enazcon(Named<TQDMEdit>(tsMain, "enazcon"))
    , esrvnam(Named<TQDMEdit>(tsMain, "esrvnam"))
    , esrvprt(Named<TQDMEdit>(tsMain, "esrvprt"))
    , eusrnam(Named<TQDMEdit>(tsMain, "eusrnam"))
    , epasswd(PasswordEdit(tsMain, "epasswd"))
    , eusessl(Named<TQDMComboBox>(tsMain, "eusessl"))
    , eselfsg(Named<TQDMComboBox>(tsMain, "eselfsg"))
    , eevikon(Named<TPelComboBox>(tsMain, "eevikon"))
    , eactive(Named<TQDMComboBox>(tsMain, "eactive"))
    , erecdel(Named<TQDMComboBox>(tsMain, "erecdel"))
    , ebandwi(Named<TQDMEdit>(tsMain, "ebandwi"))
    , elstcon(Named<TQDMEdit>(tsMain, "elstcon"))
    , estitek(Named<TQDMComboBox>(tsMain, "estitek"))
    , eonlfir(Named<TQDMComboBox>(tsMain, "eonlfir"))
    , esmtsrv(Named<TQDMEdit>(tsSmtp, "esmtsrv"))
    , esmtprt(Named<TQDMEdit>(tsSmtp, "esmtprt"))
    , esmtlog(Named<TQDMEdit>(tsSmtp, "esmtlog"))
    , esmtpwd(PasswordEdit(tsSmtp, "esmtpwd"))
    , esmtssl(Named<TQDMComboBox>(tsSmtp, "esmtssl"))
    , bTest(new QPushButton(QStringLiteral("Test připojení"), tsMain))
    , bTestSMTP(new QPushButton(QStringLiteral("Kontrola"), tsSmtp))
{
    setWindowTitle(QStringLiteral("Nastavení konektoru"));
    tsSmtp->setObjectName(QStringLiteral("tsSmtp"));
    bTest->setObjectName(QStringLiteral("bTest"));
    bTestSMTP->setObjectName(QStringLiteral("bTestSMTP"));
    // The last-download field is display only; SetItem sets this again after binding its
    // parameter.
    elstcon->setReadOnly(true);

    auto* pop3 = new QFormLayout(tsMain);
    pop3->addRow(QStringLiteral("Název:"), enazcon);
    auto* server = new QHBoxLayout;
    server->addWidget(esrvnam, 3);
    server->addWidget(new QLabel(QStringLiteral("Port:"), tsMain));
    server->addWidget(esrvprt, 1);
    pop3->addRow(QStringLiteral("Server:"), server);
    pop3->addRow(QStringLiteral("Uživatel:"), eusrnam);
    pop3->addRow(QStringLiteral("Heslo:"), epasswd);
    pop3->addRow(QStringLiteral("Používat SSL:"), eusessl);
    pop3->addRow(QStringLiteral("Certifikát podepsaný sám sebou:"), eselfsg);
    pop3->addRow(QStringLiteral("Vlastník:"), eevikon);
    pop3->addRow(QStringLiteral("Aktivní připojení:"), eactive);
    pop3->addRow(QStringLiteral("Mazat zprávy po stažení:"), erecdel);
    auto* speed = new QHBoxLayout;
    speed->addWidget(ebandwi, 1);
    speed->addWidget(new QLabel(QStringLiteral("kb/sec."), tsMain));
    speed->addStretch(2);
    pop3->addRow(QStringLiteral("Max. rychlost:"), speed);
    pop3->addRow(QStringLiteral("Poslední stažení:"), elstcon);
    pop3->addRow(QStringLiteral("Štítek:"), estitek);
    pop3->addRow(QStringLiteral("Pouze firemní:"), eonlfir);
    pop3->addRow(QString(), bTest);

    auto* smtp = new QFormLayout(tsSmtp);
    smtp->addRow(QStringLiteral("Server:"), esmtsrv);
    smtp->addRow(QStringLiteral("Port:"), esmtprt);
    smtp->addRow(QStringLiteral("Login:"), esmtlog);
    smtp->addRow(QStringLiteral("Heslo:"), esmtpwd);
    smtp->addRow(QStringLiteral("Používat zabezpečení SSL:"), esmtssl);
    smtp->addRow(QString(), bTestSMTP);

    // PC is the sheet's tab widget: the main page is renamed to the POP3 tab and the SMTP page is
    // inserted at index 1, right after it.
    PC->setTabText(PC->indexOf(tsMain), QStringLiteral("&Pop3"));
    PC->insertTab(1, tsSmtp, QStringLiteral("S&MTP"));
    connect(bTest, &QPushButton::clicked, this, [this] { RunShowingError([this] { actTestExecute(); }); });
    connect(bTestSMTP, &QPushButton::clicked, this, [this] { RunShowingError([this] { actTestSMTPExecute(); }); });
    // A typed password replaces the stored one; the stored one is never shown.
    for (auto [edit, name] : {std::pair{epasswd, "passwd"}, std::pair{esmtpwd, "smtpwd"}}) {
        // textEdited fires only for user edits, not for the clear() in SetItem, so reopening a
        // record never wipes its stored password.
        connect(edit, &QLineEdit::textEdited, this, [this, name = QString::fromLatin1(name)](const QString& text) {
            // Each keystroke writes the whole text, and an empty text is skipped. Typing "ab" and
            // deleting both characters therefore leaves "a" in the record. With no record nothing
            // is written.
            if (TQDMParametryItem* record = GetItem(); record && !text.isEmpty())
                record->ParamByName(name)->GetValueField()->SetText(text);
        });
    }
}

TFrmiConpop::~TFrmiConpop()
{
    // Deleted here, before m_staff is destroyed after this body; left to the base QWidget, the
    // combo would outlive the list it is bound to.
    delete eevikon; // bound to the staff list, which goes first
}

void TFrmiConpop::SetItem(TSQLItemObject* item)
{
    // The base call comes first, so GetItem below returns the new record; it must be non-null.
    TFrmiparamsSheets::SetItem(item);
    TQDMParametryItem& record = *GetItem();
    // Two binders because SetParam is reached through different control types; both look the
    // parameter up by its Latin-1 name.
    const auto edit = [&record](TQDMEdit* control, const char* name) {
        control->SetParam(record.ParamByName(QString::fromLatin1(name)));
    };
    const auto combo = [&record](TQDMComboBox* control, const char* name) {
        control->SetParam(record.ParamByName(QString::fromLatin1(name)));
    };
    edit(enazcon, "nazcon");
    edit(esrvnam, "srvnam");
    edit(esrvprt, "srvprt");
    edit(eusrnam, "usrnam");
    combo(eusessl, "usessl");
    combo(eselfsg, "selfsg");
    combo(eactive, "active");
    combo(erecdel, "recdel");
    edit(ebandwi, "bandwi");
    edit(elstcon, "lstcon");
    // Repeated after binding, so the field stays read-only whatever SetParam did to it.
    elstcon->setReadOnly(true);
    combo(estitek, "stitek");
    combo(eonlfir, "onlfir");
    edit(esmtsrv, "smtsrv");
    edit(esmtprt, "smtprt");
    edit(esmtlog, "smtlog");
    combo(esmtssl, "smtssl");
    // The stored password never enters the edit: the edit is cleared, and the placeholder only
    // tells whether a value is stored.
    for (auto [control, name] : {std::pair{epasswd, "passwd"}, std::pair{esmtpwd, "smtpwd"}}) {
        control->clear();
        const bool set = !record.ParamByName(QString::fromLatin1(name))->GetValueField()->GetText().isEmpty();
        control->setPlaceholderText(set ? QStringLiteral("(uloženo, beze změny)") : QString());
    }
    // A failure loading staff is reported without undoing the bindings made above.
    RunShowingError([this, &record] {
        m_staff = std::make_unique<TSQLListObject>();
        // Uses the record's own connection when it has one, else the application's.
        m_staff->SetModel(record.Connection() ? record.Connection() : &App().GetConnection());
        // Only staff of the own organisation, sorted by valstr; the combo shows valstr and writes
        // the chosen refeid into the evikon parameter.
        m_staff->LoadSQL(QStringLiteral("SELECT * FROM apvkon WHERE eviorg=%1 ORDER BY valstr").arg(Organisation::OwnIdent));
        eevikon->Bind(m_staff.get(), QStringLiteral("valstr"), QStringLiteral("refeid"),
                      record.ParamByName(QStringLiteral("evikon"))->GetValueField());
    });
}

bool TFrmiConpop::MayConfirm()
{
    // OK is offered only to an administrator.
    return RequireAdministration();
}

void TFrmiConpop::StoreItem(TSQLItemObject& item)
{
    // The right is checked before the base store runs.
    CheckAdministration();
    TFrmiparamsSheets::StoreItem(item);
}

void TFrmiConpop::actTestExecute()
{
    TestLogin(MailProtocol::Pop3);
}

void TFrmiConpop::actTestSMTPExecute()
{
    TestLogin(MailProtocol::Smtp);
}

void TFrmiConpop::TestLogin(MailProtocol protocol)
{
    auto* connector = dynamic_cast<TQDMconpopItem*>(GetItem());
    // Controls' pending values are committed first, so the test logs in with what the dialog
    // shows; a non-connector record or a failed commit tests nothing.
    if (!connector || !CommitBoundControls(*this))
        return;
    TZelDBModel& connection = connector->Connection() ? *connector->Connection() : App().GetConnection();
    QStringList lines;
    bool loggedIn = false;
    // The record is only read while the wait window keeps the user out of the dialog.
    Ui().RunAndWait(protocol == MailProtocol::Pop3 ? QStringLiteral("Test připojení") : QStringLiteral("Kontrola"), [&] {
        // Every engine line is kept for ReasonOf as well as written to the application log.
        const auto log = [&lines](const QString& line) {
            lines << line;
            App().WriteLog(line);
        };
        if (protocol == MailProtocol::Pop3) {
            // A stack object on which only TestLogin is called; Execute is never run, so nothing
            // is imported or sent.
            TKOBPopThread import(*connector, connection);
            import.Log = log;
            loggedIn = import.TestLogin();
        } else {
            TKOBSmtpThread send(*connector, connection);
            send.Log = log;
            loggedIn = send.TestLogin();
        }
    });
    // The log gets only the outcome, not the reason.
    App().WriteLog(loggedIn ? kLoginOk : kLoginFailed);
    const QString reason = ReasonOf(lines);
    // Success shows kLoginOk even if a reason was found; a failure shows kLoginFailed alone or
    // with the reason, e.g. "Chybné připojení: bad pass".
    Ui().ShowMessage(loggedIn || reason.isEmpty() ? (loggedIn ? kLoginOk : kLoginFailed) : kLoginFailed + QStringLiteral(": ") + reason);
}

// --- TFrmlconpop ---------------------------------------------------------------------------------

TFrmlconpop::TFrmlconpop(QWidget* parent) : TFrmlParams(QStringLiteral("Frmlconpop"), parent)
{
    setWindowTitle(QStringLiteral("POP3 Connectors"));
    // Two sortable text columns: connector name and user name.
    AddColumn(QStringLiteral("nazcon"), QStringLiteral("název"), wsSpace, 0, zft_string)->Sorted = true;
    AddColumn(QStringLiteral("usrnam"), QStringLiteral("uživatel"), wsSpace, 0, zft_string)->Sorted = true;
    ppMain->addSeparator();
    // Both menu actions go through RunShowingError, like the dialog's buttons.
    actFetch = ppMain->addAction(QStringLiteral("Stáhnout poštu"), this, [this] { RunShowingError([this] { actFetchExecute(); }); });
    actFetch->setObjectName(QStringLiteral("actFetch"));
    actSend = ppMain->addAction(QStringLiteral("Odeslat poštu"), this, [this] { RunShowingError([this] { actSendExecute(); }); });
    actSend->setObjectName(QStringLiteral("actSend"));
}

void TFrmlconpop::actFetchExecute()
{
    // Does nothing without an active row or when that row is not a connector.
    if (auto* connector = dynamic_cast<TQDMconpopItem*>(ActiveRecord()))
        RunMailConnector(connector->Ident(), connector->Text(QStringLiteral("nazcon")), MailProtocol::Pop3);
}

void TFrmlconpop::actSendExecute()
{
    if (auto* connector = dynamic_cast<TQDMconpopItem*>(ActiveRecord()))
        RunMailConnector(connector->Ident(), connector->Text(QStringLiteral("nazcon")), MailProtocol::Smtp);
}

// --- runs ----------------------------------------------------------------------------------------

bool RunMailConnector(int ident, const QString& name, MailProtocol protocol)
{
    const bool pop3 = protocol == MailProtocol::Pop3;
    bool loggedIn = false;
    int done = 0;
    QString failure;
    Ui().RunAndWait((pop3 ? QStringLiteral("Načítání pošty z %1") : QStringLiteral("Odesílání pošty z %1")).arg(name), [&] {
        try {
            // The run owns this connection for its whole length, apart from the window's.
            std::unique_ptr<TZelDBModel> own = App().NewConnection();
            // A missing connection becomes a failure text via the catch below, and loggedIn stays
            // false.
            if (!own)
                throw AbortError(QStringLiteral("Nelze otevřít spojení s databází"));
            // This thread's own definitions and code lists: the client's belong to its window thread.
            const TThreadParamServices services;
            // The connector is reloaded by ident on the run's own connection, so what runs is the
            // stored record, not any unsaved edits in a window.
            auto connector = NewSQLObject<TQDMconpopItem>();
            connector->SetModel(own.get());
            connector->LoadById(ident);
            const auto log = [](const QString& line) { App().WriteLog(line); };
            if (pop3) {
                TKOBPopThread import(*connector, *own);
                import.Log = log;
                // The results are copied into locals captured by reference, so they are read after
                // RunAndWait returns.
                const TMailImportResult result = import.Execute();
                loggedIn = result.LoggedIn;
                done = result.Imported;
                failure = result.Error;
            } else {
                TKOBSmtpThread send(*connector, *own);
                send.Log = log;
                const TMailSendResult result = send.Execute();
                loggedIn = result.LoggedIn;
                done = result.Sent;
                failure = result.Error;
            }
        } catch (const std::exception& e) {
            // Any exception, including one from Execute, leaves loggedIn false unless it was
            // already set.
            failure = ErrorText(e);
        }
    });
    if (!loggedIn) {
        // E.g. failure "timeout" gives "Chybné připojení: timeout"; without a failure text only
        // kLoginFailed is shown.
        Ui().ShowMessage(kLoginFailed + (failure.isEmpty() ? QString() : QStringLiteral(": ") + failure));
        return false;
    }
    // After a successful login a partial run still returns true: 3 imported and failure "timeout"
    // give "Načteno zpráv: 3\nPřerušeno: timeout".
    QString text = (pop3 ? QStringLiteral("Načteno zpráv: %1") : QStringLiteral("Odesláno zpráv: %1")).arg(done);
    if (!failure.isEmpty())
        text += QStringLiteral("\nPřerušeno: ") + failure;
    Ui().ShowMessage(text);
    return true;
}

bool FetchOwnMailbox(TZelDBModel& connection)
{
    // An ident of 0 or below never matches, so such a user always gets the message below.
    const int user = App().CurrentUserIdent();
    auto connectors = NewSQLObject<TQDMconpopList>();
    connectors->SetModel(&connection);
    connectors->LoadSQL(QStringLiteral("SELECT * FROM conpop WHERE 1=1 ORDER BY ident"));
    for (int i = 0; i < connectors->Count(); ++i) {
        TQDMconpopItem& connector = *connectors->GetConnector(i);
        // Connectors are scanned by ascending ident, so the lowest-ident active connector owned by
        // the user is the one run.
        if (user > 0 && connector.Number(QStringLiteral("evikon")) == user && connector.Switch(QStringLiteral("active")))
            return RunMailConnector(connector.Ident(), connector.Text(QStringLiteral("nazcon")), MailProtocol::Pop3);
    }
    Ui().ShowMessage(QStringLiteral("Nemáte nastaven žádný aktivní poštovní konektor (Systém - POP3 konektory)."));
    return false;
}

void RegisterMailForms()
{
    // Registered under the class names, so windows can be created by name.
    RegisterFormClass<TFrmiConpop>(QStringLiteral("TFrmiConpop"));
    RegisterFormClass<TFrmlconpop>(QStringLiteral("TFrmlconpop"));
}

} // namespace beacon
