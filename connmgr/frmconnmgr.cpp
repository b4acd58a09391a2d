/*
 * Runs the connection manager's window. The constructor reads the global settings, builds the
 * widgets, reads the configurations of the folder, preselects one and translates the window, in
 * that order. Picking a configuration binds the edits to the fields of m_current. Each action
 * first commits the bound controls and then works on m_current. The connection test and the login
 * creation copy the settings into plain values and run behind Ui().RunAndWait. Messages come from
 * a dictionary that is opened lazily and dropped whenever another configuration is selected, so it
 * follows that configuration's language.
 */
#include "connmgr/frmconnmgr.h"

#include "base/errors.h"
#include "base/uiservices.h"
#include "connmgr/firebirdlogin.h"
#include "db/connectrefused.h"
#include "db/connectiontypes.h"
#include "global/clientglobal.h"
#include "shell/controls/boundcontrols.h"
#include "shell/controls/pelcombo.h"
#include "shell/forms/formtranslation.h"
#include "xml/translation.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace beacon {

// Used as the form name both when the window's texts are translated and when they are stored.
const QString TFrmConnMgr::Name = QStringLiteral("FrmConnMgr");

namespace {

// Form field showing the configuration folder; it starts with m_configFolder and its edit is
// read-only.
const QString kDir = QStringLiteral("dir");
// Form field bound to the combo; it holds the IniName of the chosen configuration, and
// SelectConfiguration looks that name up.
const QString kCfgs = QStringLiteral("cfgs");
// The only connection type for which a Firebird user can be created; it is compared trimmed and
// case-insensitively.
const QString kInterbase = QStringLiteral("NATIVE-INTERBASE");
// Default for the message "obcm_connmgr"; actHelpExecute appends the last error to it,
// percent-encoded.
const QString kHelpAddress = QStringLiteral("https://www.officebeacon.cz/cz/connmgr?err=connmgr&emsgtxt=");
// Only shown in the two example labels of the "Připojení" page.
const QString kExampleDatabase = QStringLiteral("/var/lib/firebird/3.0/data/beacon.gdb");

// The connection settings of a configuration as plain values, for a job on another thread.
struct TConnectionSettings
{
    // Held by value, so the job only reads these copies and never touches m_current, which the GUI
    // thread may rebind or reread.
    QString type;
    QString database;
    QString login;
    QString password;
    QString charset;
};

TConnectionSettings SettingsOf(const TQDMIniItem& item)
{
    // In field order: type, the connection string as database, login, password, charset.
    return {item.Setting(cfgkey::Type), item.Setting(cfgkey::String), item.Setting(cfgkey::Login),
            item.Setting(cfgkey::Password), item.Setting(cfgkey::Charset)};
}

std::unique_ptr<TZelDBModel> OpenConfigured(const TConnectionSettings& s)
{
    // The caller owns the model; destroying it closes the connection.
    return OpenModel(s.type, s.database, s.login, s.password, s.charset);
}

QLabel* NamedLabel(const char* name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QPushButton* NamedButton(const char* name, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

// The file dialog of configuration files, starting in their folder.
FileDialogRequest ConfigurationDialog(const QString& folder)
{
    FileDialogRequest request;
    request.folder = folder;
    request.filterCaption = QStringLiteral("*.ini");
    request.filterMask = QStringLiteral("*.ini");
    return request;
}

// Overwrites a secret's characters before the text is freed.
void Forget(QString& secret)
{
    // Overwritten in place before clear(), so the characters do not linger in the buffer that is
    // released.
    secret.fill(u'\0');
    secret.clear();
}

} // namespace

// --- the administrator's credentials -------------------------------------------------------------

TFrmAdminLogin::TFrmAdminLogin(const QString& server, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmAdminLogin"));
    setWindowTitle(QStringLiteral("Správce databázového serveru"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Login a heslo správce serveru %1:")
                                     .arg(server.isEmpty() ? QStringLiteral("tohoto počítače") : server),
                                 this));
    auto* form = new QFormLayout();
    // Prefilled with the usual administrator name, so the user normally only types the password.
    m_name = new QLineEdit(QStringLiteral("SYSDBA"), this);
    m_name->setObjectName(QStringLiteral("eadmin"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("eadminpwd"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Login:"), m_name);
    form->addRow(QStringLiteral("Heslo:"), m_password);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Zrušit"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Focus goes to the password because the name is already filled in.
    m_password->setFocus();
}

TAdminCredentials TFrmAdminLogin::Credentials() const
{
    // The name is trimmed, but the password is kept exactly as typed, including spaces.
    return {m_name->text().trimmed(), m_password->text()};
}

std::optional<TAdminCredentials> AskAdministratorCredentials(QWidget* parent, const QString& server)
{
    TFrmAdminLogin dialog(server, parent);
    // exec() runs a modal loop; the dialog lives on the stack and is destroyed when this function
    // returns.
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (!accepted)
        return std::nullopt;
    return dialog.Credentials();
}

// --- the window ----------------------------------------------------------------------------------

TFrmConnMgr::TFrmConnMgr(const QString& programDir, const QStringList& arguments, QWidget* parent)
    : QWidget(parent)
    , m_programDir(QDir(programDir).absolutePath() + QLatin1Char('/'))
    , m_configurations(NewSQLObject<TQDMIniList>())
    , m_connectionTypes(NewSQLObject<TQDMconnList>())
{
    setObjectName(Name);
    // The default question; tests assign their own function, and actCreateFBUserExecute treats an
    // empty function as a cancel.
    AskAdministrator = [this](const QString& server) { return AskAdministratorCredentials(this, server); };

    TGlobalIni global;
    try {
        // On AbortError the message is shown and the default-constructed settings stay, so the
        // window still opens.
        global = ReadGlobalIni(m_programDir);
    } catch (const AbortError& e) {
        Ui().ShowMessage(e.message());
    }
    m_exeName = global.exeName;
    m_configFolder = ClientUserFolder(m_programDir, global.userFolders);
    m_appDataFolder = ClientAppDataFolder(m_programDir, global.userFolders);

    m_formFields.AddField(kDir, zft_string, m_configFolder);
    m_formFields.AddField(kCfgs, zft_string);
    // Order matters: BuildWindow creates m_ecfgs, which ReadConfigurations feeds, and Preselect
    // sets m_current, which TranslateWindow needs for its mode and language.
    BuildWindow();
    ReadConfigurations();
    // Falls back to the default configuration name when global.ini names none.
    Preselect(global.iniFileName.isEmpty() ? TLNVGlobal::DefaultIniName : global.iniFileName);
    TranslateWindow();

    // Only the entry at index 1 counts, trimmed and lower-cased, so " ClientOnly" also asks.
    // actLoadExecute runs only after a "Yes".
    if (arguments.size() >= 2 && arguments.at(1).trimmed().toLower() == QLatin1String("clientonly")
        && Ui().Ask(QStringLiteral("Want you load configuration file from server instalation?")) == UiAnswer::Yes)
        actLoadExecute();
}

TFrmConnMgr::~TFrmConnMgr()
{
    try {
        // Saved before StoreWindowTexts while m_current is still set; m_dictionary exists only if
        // a message was asked for.
        if (m_dictionary)
            m_dictionary->Save();
    } catch (const std::exception&) {
        // The dictionary only collects untranslated keys: nothing is lost for the user.
    }
    // Outside the try block because StoreWindowTexts catches its own failures, so the destructor
    // does not throw.
    StoreWindowTexts();
}

void TFrmConnMgr::BuildWindow()
{
    setWindowTitle(QStringLiteral("oBeacon Connection Manager"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QGridLayout();
    top->addWidget(NamedLabel("lcfgs", QStringLiteral("Konfigurační soubor:"), this), 0, 0);
    m_ecfgs = new TPelComboBox(this);
    m_ecfgs->setObjectName(QStringLiteral("ecfgs"));
    // The combo shows and stores each item's IniName and writes it into the "cfgs" field.
    // OnChangeItem then makes that item current.
    m_ecfgs->SetListFieldName(cfgkey::IniName);
    m_ecfgs->SetListFieldValue(cfgkey::IniName);
    m_ecfgs->SetListSource(m_configurations.get());
    m_ecfgs->SetField(m_formFields.FindField(kCfgs));
    m_ecfgs->OnChangeItem = [this] { SelectConfiguration(); };
    top->addWidget(m_ecfgs, 0, 1);
    top->addWidget(NamedLabel("ldir", QStringLiteral("Adresář konfigurací:"), this), 1, 0);
    m_edir = new TTvEdit(this);
    m_edir->setObjectName(QStringLiteral("edir"));
    // Read-only: the folder comes from global.ini and the user folders, not from this window.
    m_edir->setReadOnly(true);
    m_edir->SetField(m_formFields.FindField(kDir));
    m_edir->setMinimumWidth(360);
    top->addWidget(m_edir, 1, 1);
    layout->addLayout(top);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pcMain"));
    layout->addWidget(m_pages);

    // Page "Připojení".
    m_tsConnect = new QWidget(m_pages);
    m_tsConnect->setObjectName(QStringLiteral("tsConnect"));
    auto* connectLayout = new QVBoxLayout(m_tsConnect);
    auto* settings = new QGroupBox(QStringLiteral("  Nastavení  "), m_tsConnect);
    settings->setObjectName(QStringLiteral("gbSettings"));
    auto* grid = new QGridLayout(settings);
    m_etype = new TPelComboBox(settings);
    m_etype->setObjectName(QStringLiteral("etype"));
    m_etype->SetListFieldName(QStringLiteral("type"));
    m_etype->SetListFieldValue(QStringLiteral("type"));
    m_etype->SetListSource(m_connectionTypes.get());
    // The three edits get their fields in SelectConfiguration through Bind, not here.
    m_estring = new TTvEdit(settings);
    m_estring->setObjectName(QStringLiteral("estring"));
    m_elogin = new TTvEdit(settings);
    m_elogin->setObjectName(QStringLiteral("elogin"));
    m_epasswd = new TTvEdit(settings);
    m_epasswd->setObjectName(QStringLiteral("epasswd"));
    // Masked, like the other password entries, so no password is shown in clear.
    m_epasswd->setEchoMode(QLineEdit::Password);
    grid->addWidget(NamedLabel("ltype", QStringLiteral("Typ připojení:"), settings), 0, 0);
    grid->addWidget(m_etype, 0, 1);
    grid->addWidget(NamedLabel("lstring", QStringLiteral("Připojovací řetězec:"), settings), 1, 0);
    grid->addWidget(m_estring, 1, 1);
    grid->addWidget(NamedLabel("llogin", QStringLiteral("Login:"), settings), 2, 0);
    grid->addWidget(m_elogin, 2, 1);
    grid->addWidget(NamedLabel("lpasswd", QStringLiteral("Heslo:"), settings), 3, 0);
    grid->addWidget(m_epasswd, 3, 1);
    grid->addWidget(NamedLabel("lexamples", QStringLiteral("Příklady:"), settings), 4, 0);
    grid->addWidget(NamedLabel("llocal", QStringLiteral("lokálně:"), settings), 5, 0, Qt::AlignRight);
    grid->addWidget(new QLabel(QStringLiteral("localhost:") + kExampleDatabase, settings), 5, 1);
    grid->addWidget(NamedLabel("lnetwork", QStringLiteral("síťově:"), settings), 6, 0, Qt::AlignRight);
    grid->addWidget(new QLabel(QStringLiteral("server:") + kExampleDatabase, settings), 6, 1);
    connectLayout->addWidget(settings);
    auto* connectButtons = new QHBoxLayout();
    QPushButton* save = NamedButton("bSave", QStringLiteral("Uložit"), m_tsConnect);
    QPushButton* saveAs = NamedButton("bSaveAs", QStringLiteral("Uložit jako..."), m_tsConnect);
    QPushButton* load = NamedButton("bLoad", QStringLiteral("Načíst z..."), m_tsConnect);
    QPushButton* test = NamedButton("bTest", QStringLiteral("Zkusit připojit"), m_tsConnect);
    for (QPushButton* button : {save, saveAs, load, test})
        connectButtons->addWidget(button);
    connectLayout->addLayout(connectButtons);
    connectLayout->addStretch();
    connect(save, &QPushButton::clicked, this, [this] { actSaveExecute(); });
    connect(saveAs, &QPushButton::clicked, this, [this] { actSaveAsExecute(); });
    connect(load, &QPushButton::clicked, this, [this] { actLoadExecute(); });
    connect(test, &QPushButton::clicked, this, [this] { actTestExecute(); });
    m_pages->addTab(m_tsConnect, QStringLiteral("Připojení"));

    // Page "Firebird".
    m_tsFB = new QWidget(m_pages);
    m_tsFB->setObjectName(QStringLiteral("tsFB"));
    auto* fbLayout = new QVBoxLayout(m_tsFB);
    auto* explanation = NamedLabel(
        "lfbinfo",
        QStringLiteral("Aplikace se k databázi standardně připojuje loginem SYSDBA. Zde lze vytvořit nový login, "
                       "který dostane práva ke všem tabulkám, pohledům, procedurám a generátorům databáze "
                       "zvolené konfigurace.\n\n"
                       "Tlačítko se zeptá na login a heslo správce databázového serveru. Správcem standardní "
                       "instalace je SYSDBA s heslem zvoleným při instalaci serveru.\n\n"
                       "Přesouváte-li databázi na jiný počítač zálohou a obnovou, musí stejný uživatel existovat "
                       "na obou počítačích."),
        m_tsFB);
    explanation->setWordWrap(true);
    fbLayout->addWidget(explanation);
    auto* fbForm = new QFormLayout();
    // The default login already passes NewLoginName's identifier check.
    m_efbLogin = new QLineEdit(QStringLiteral("obeacon"), m_tsFB);
    m_efbLogin->setObjectName(QStringLiteral("efbLogin"));
    m_efbPWD = new QLineEdit(m_tsFB);
    m_efbPWD->setObjectName(QStringLiteral("efbPWD"));
    m_efbPWD->setEchoMode(QLineEdit::Password);
    fbForm->addRow(NamedLabel("lfbLogin", QStringLiteral("Nový Login:"), m_tsFB), m_efbLogin);
    fbForm->addRow(NamedLabel("lfbPWD", QStringLiteral("Heslo pro nového uživatele:"), m_tsFB), m_efbPWD);
    fbLayout->addLayout(fbForm);
    QPushButton* create = NamedButton("bCreateFBUser", QStringLiteral("Vytvořit nového uživatele  databáze FIREBIRD"), m_tsFB);
    fbLayout->addWidget(create);
    fbLayout->addStretch();
    connect(create, &QPushButton::clicked, this, [this] { actCreateFBUserExecute(); });
    m_pages->addTab(m_tsFB, QStringLiteral("Firebird"));

    auto* bottom = new QHBoxLayout();
    QPushButton* help = NamedButton("bHelp", QStringLiteral("Pomoc s připojením"), this);
    m_bRun = NamedButton("bRun", QStringLiteral("Spustit aplikaci"), this);
    bottom->addWidget(help);
    bottom->addStretch();
    bottom->addWidget(m_bRun);
    layout->addLayout(bottom);
    connect(help, &QPushButton::clicked, this, [this] { actHelpExecute(); });
    connect(m_bRun, &QPushButton::clicked, this, [this] { actRunExecute(); });

    // The window takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFrmConnMgr::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first showing, so a later show, for example after a restore, neither moves the
    // focus nor recentres the window.
    if (!m_focused) {
        m_focused = true;
        m_bRun->setFocus();
        // A top-level window opens in the middle of its screen.
        if (!parentWidget() && screen()) {
            QRect frame = frameGeometry();
            // frameGeometry includes the title bar, so the whole frame is centred in the screen's
            // available area.
            frame.moveCenter(screen()->availableGeometry().center());
            move(frame.topLeft());
        }
    }
}

void TFrmConnMgr::ReadConfigurations()
{
    // m_current points into the list that is about to be read again, so it is cleared first.
    // Callers choose a configuration afterwards.
    m_current = nullptr;
    m_configurations->ReadFolder(m_configFolder, m_programDir);
    // Set again so the combo lists the items just read.
    m_ecfgs->SetListSource(m_configurations.get());
}

void TFrmConnMgr::Preselect(const QString& preferred)
{
    QString name = preferred;
    // The preferred name is kept when it exists, otherwise the first item is used. With an empty
    // list the name stays unknown, and SelectConfiguration leaves m_current null.
    if (!m_configurations->FindByName(name) && m_configurations->Count() > 0)
        name = m_configurations->Item(0)->Setting(cfgkey::IniName);
    ChooseConfiguration(name);
}

void TFrmConnMgr::ChooseConfiguration(const QString& iniName)
{
    m_formFields.FindField(kCfgs)->SetText(iniName);
    SelectConfiguration();
}

void TFrmConnMgr::Bind(TTvEdit& edit, const QString& key)
{
    // Passing null unbinds the edit, so with no configuration chosen it edits nothing.
    edit.SetField(m_current ? m_current->FieldByName(key) : nullptr);
}

void TFrmConnMgr::SelectConfiguration()
{
    // Null when the name is not in the list, for example an empty "cfgs".
    m_current = m_configurations->FindByName(m_formFields.FindField(kCfgs)->GetText());
    // The dictionary belongs to the configuration's language: opened again on the next message.
    m_dictionary.reset();
    m_etype->SetField(m_current ? m_current->FieldByName(cfgkey::Type) : nullptr);
    if (!m_etype->Field())
        m_etype->setCurrentIndex(-1);
    Bind(*m_estring, cfgkey::String);
    Bind(*m_elogin, cfgkey::Login);
    Bind(*m_epasswd, cfgkey::Password);
}

void TFrmConnMgr::ShowMessage(const QString& text)
{
    Ui().ShowMessage(text);
}

// --- actions -------------------------------------------------------------------------------------

void TFrmConnMgr::actSaveExecute()
{
    // CommitBoundControls writes the edits into the fields first; when it returns false nothing is
    // saved.
    if (!CommitBoundControls(*this) || !m_current)
        return;
    try {
        m_current->Save();
    } catch (const AbortError& e) {
        ShowMessage(e.message());
    }
}

void TFrmConnMgr::actSaveAsExecute()
{
    // Even with no configuration, the list is read again below.
    if (!CommitBoundControls(*this))
        return;
    QString chosen;
    if (m_current) {
        FileDialogRequest request = ConfigurationDialog(m_configFolder);
        request.defaultSuffix = QStringLiteral("ini");
        // The dialog proposes the current file name in the configuration folder.
        request.fileName = m_current->Setting(cfgkey::IniName);
        request.confirmOverwrite = true;
        const QString path = Ui().SelectSaveFile(request);
        if (!path.isEmpty()) {
            m_current->SetFileName(path);
            try {
                m_current->Save();
                // Only the file name, for example "new.ini" from a full path, since the list is
                // looked up by that name.
                chosen = QFileInfo(path).fileName();
            } catch (const AbortError& e) {
                ShowMessage(e.message());
            }
        }
    }
    // The list is read again; the file just written stays the chosen one when it is in the folder.
    const QString previous = m_formFields.FindField(kCfgs)->GetText();
    ReadConfigurations();
    // A file saved outside the folder is not in the list, so the previous choice stays.
    ChooseConfiguration(!chosen.isEmpty() && m_configurations->FindByName(chosen) ? chosen : previous);
}

void TFrmConnMgr::actLoadExecute()
{
    if (!CommitBoundControls(*this))
        return;
    const QString path = Ui().SelectOpenFile(ConfigurationDialog(m_configFolder));
    if (path.isEmpty())
        return;
    // Loaded into a separate item so a file that fails to load leaves the current configuration
    // untouched.
    const auto source = NewSQLObject<TQDMIniItem>();
    source->SetFileName(path);
    try {
        source->LoadFile(m_programDir);
    } catch (const AbortError& e) {
        ShowMessage(e.message());
        return;
    }
    if (!m_current)
        return;
    const QString ownName = m_current->Setting(cfgkey::IniName);
    // Keeps the current IniName, so loading "server.ini" into "local.ini" changes the settings but
    // still writes "local.ini".
    source->FieldByName(cfgkey::IniName)->SetText(ownName);
    m_current->SetFields(source->GetFields());
    m_current->SetModified(true);
    // Rebinds the edits to the fields that m_current now holds.
    SelectConfiguration();
}

void TFrmConnMgr::actTestExecute()
{
    // Cleared first, so LastError is empty after a good test and also when the test never runs.
    m_lastError.clear();
    if (!CommitBoundControls(*this) || !m_current)
        return;
    const TConnectionSettings settings = SettingsOf(*m_current);
    try {
        // Settings are captured by value. The model is opened and closed at once, since only a
        // successful open matters.
        Ui().RunAndWait(QStringLiteral("Zkouším připojení k databázi..."), [settings] { OpenConfigured(settings).reset(); });
    } catch (const std::exception& e) {
        m_lastError = ErrorText(e);
        // Why in Czech where the engine's code tells, the error text as its detail.
        const QString reason = ConnectRefusedReason(e);
        // When the engine's code gives no reason, the error text is shown alone.
        ShowMessage(GetMessage(QStringLiteral("obcm_connect_error"), QStringLiteral("Připojení se nezdařilo!!!"))
                    + QStringLiteral("\r\n") + (reason.isEmpty() ? m_lastError : reason + QStringLiteral("\r\nPodrobnosti: ") + m_lastError));
        return;
    }
    ShowMessage(GetMessage(QStringLiteral("obcm_connected"), QStringLiteral("Připojení je v pořádku")));
}

void TFrmConnMgr::actRunExecute()
{
    if (!CommitBoundControls(*this))
        return;
    // Saving first means the client starts with exactly what the window shows.
    if (m_current) {
        try {
            m_current->Save();
        } catch (const AbortError& e) {
            // The edits stay in the window: the user may correct what kept the file from being written.
            ShowMessage(e.message());
            return;
        }
        // The program is started with the configuration's IniName as its only argument.
        Ui().StartProgram(m_programDir + ClientProgramName(m_exeName), {m_current->Setting(cfgkey::IniName)});
    } else {
        ShowMessage(GetMessage(QStringLiteral("obcm_must_choise_ini"), QStringLiteral("Musí být vybraný konfigurační soubor [*.ini]")));
    }
    // Reached after a start and also when no configuration is chosen; only a failed save keeps the
    // window open.
    close();
}

void TFrmConnMgr::actHelpExecute()
{
    // The dictionary may replace the address. An empty last error appends nothing.
    const QString page = GetMessage(QStringLiteral("obcm_connmgr"), kHelpAddress).trimmed();
    Ui().OpenUrl(page + QString::fromLatin1(QUrl::toPercentEncoding(m_lastError)));
}

void TFrmConnMgr::actCreateFBUserExecute()
{
    QString password = m_efbPWD->text();
    // A password of blanks only is refused, but the password is used as typed, without trimming.
    if (password.trimmed().isEmpty()) {
        ShowMessage(GetMessage(QStringLiteral("obcm_enter_password"), QStringLiteral("Zadejte heslo")));
        return;
    }
    QString login;
    try {
        // Checked before anything is committed, so a bad name changes nothing.
        login = NewLoginName(m_efbLogin->text());
    } catch (const AbortError& e) {
        ShowMessage(e.message());
        return;
    }
    if (!CommitBoundControls(*this))
        return;
    if (!m_current) {
        ShowMessage(GetMessage(QStringLiteral("obcm_must_choise_ini"), QStringLiteral("Musí být vybraný konfigurační soubor [*.ini]")));
        return;
    }
    const TConnectionSettings settings = SettingsOf(*m_current);
    // Any other connection type stops here, before the administrator is asked.
    if (settings.type.trimmed().compare(kInterbase, Qt::CaseInsensitive) != 0) {
        ShowMessage(QStringLiteral("Uživatele databáze Firebird lze vytvořit jen pro konfiguraci s typem připojení %1.").arg(kInterbase));
        return;
    }
    // The server of the configured database; its administrator is asked for each time.
    fb::ServiceParams administrator;
    // The server part of the connection string; an empty part makes the dialog name this computer.
    administrator.server = fb::SplitDatabaseString(settings.database).server;
    std::optional<TAdminCredentials> credentials = AskAdministrator ? AskAdministrator(administrator.server) : std::nullopt;
    if (!credentials)
        return;
    administrator.user = credentials->name;
    administrator.password = credentials->password;
    // This copy is wiped at once; administrator.password keeps its own copy until the user is
    // added.
    Forget(credentials->password);

    const QString caption = QStringLiteral("Vytvářím uživatele databáze...");
    try {
        // Captured by reference, which is valid because RunAndWait returns only when the job ends.
        Ui().RunAndWait(caption, [&] { AddFirebirdUser(administrator, login, password); });
    } catch (const std::exception& e) {
        // An existing user is the usual cause: the grants below still give it the rights.
        ShowMessage(ErrorText(e) + QStringLiteral("\r\n")
                    + GetMessage(QStringLiteral("obcm_grant_tables"), QStringLiteral("Zkusíme provést GRANT TABLES")));
    }
    // Not needed any more: the grants below connect with the configuration's own login.
    Forget(administrator.password);
    try {
        // The temporary model lives until this statement ends, so the connection closes after all
        // the grants.
        Ui().RunAndWait(caption, [&] { GrantClientRights(*OpenConfigured(settings), login); });
    } catch (const std::exception& e) {
        ShowMessage(ErrorText(e));
        Forget(password);
        return;
    }

    // The configuration now uses the new login (saved with the next "Uložit").
    for (const auto& [key, value] : {std::pair{cfgkey::Login, login}, std::pair{cfgkey::Password, password}}) {
        if (TZelField* field = m_current->FieldByName(key))
            field->SetText(value);
        else
            m_current->GetFields().AddField(key, zft_string, value);
    }
    Forget(password);
    // Only marked as modified; the file changes on the next save or start.
    m_current->SetModified(true);
    // Rebinds the edits so "Připojení" shows the new login and the masked password.
    SelectConfiguration();
    m_pages->setCurrentWidget(m_tsConnect);
    ShowMessage(GetMessage(QStringLiteral("obcm_user_created"), QStringLiteral("Vytvoření uživatele proběhlo úspěšně")));
}

// --- messages and translation --------------------------------------------------------------------

QString TFrmConnMgr::LanguageFolder() const
{
    return m_appDataFolder + QStringLiteral("Language/");
}

QString TFrmConnMgr::GetMessage(const QString& key, const QString& defaultText)
{
    if (!m_dictionary) {
        m_dictionary = std::make_unique<Dictionary>();
        // With no configuration, the language is empty and the dictionary file for an empty
        // language is used.
        const QString language = m_current ? m_current->Setting(QStringLiteral("translate_lng")) : QString();
        try {
            m_dictionary->Open(DictionaryFileName(LanguageFolder(), language));
        } catch (const AbortError&) {
            // An unreadable dictionary gives the Czech defaults.
        }
    }
    // Still reached when Open failed, so every key falls back to its default text.
    return m_dictionary->Translate(key, defaultText);
}

void TFrmConnMgr::TranslateWindow()
{
    // Only the modes that translate windows apply; without a configuration the texts stay as
    // built.
    if (!m_current || !TranslatesWindows(TranslateModeFromSetting(m_current->Setting(QStringLiteral("translate")))))
        return;
    try {
        TFormTexts texts = CollectFormTexts(*this, Name);
        TranslateForm(LanguageFolder() + m_current->Setting(QStringLiteral("translate_lng")), texts);
        ApplyFormTexts(*this, texts);
    } catch (const std::exception&) {
        // A translation file that cannot be read leaves the Czech texts.
    }
}

void TFrmConnMgr::StoreWindowTexts()
{
    // Only modes that store texts write them, and only while a configuration is chosen.
    if (!m_current || !StoresTexts(TranslateModeFromSetting(m_current->Setting(QStringLiteral("translate")))))
        return;
    try {
        StoreFormTexts(LanguageFolder(), CollectFormTexts(*this, Name));
    } catch (const std::exception&) {
        // Writing the texts for translators is a courtesy; the program ends either way.
    }
}

} // namespace beacon
