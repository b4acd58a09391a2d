#pragma once
// The connection manager's window: the user picks one of the client's configuration files, edits
// its four connection settings, saves it (also under another name), copies the settings of another
// file into it, tests the connection, creates a Firebird login with the rights the client needs, and
// starts the client with the chosen file. The client starts this program when it cannot open its
// database.
//
// The list comes from the folder the client reads its settings files from (the user folder, or the
// program folder when global.ini turns user folders off), and that folder is the one shown. Edits
// change the chosen file's fields at once; the file changes only by "Uložit", "Uložit jako..." and
// "Spustit aplikaci". Passwords are never shown in clear. The connection test and the login
// creation run off the GUI thread, each with a connection of its own, behind the wait window. The
// administrator's name and password for the login creation are asked for each time and forgotten
// right after.
#include "connmgr/configfiles.h"
#include "fbservice.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace beacon {

class Dictionary;
class TPelComboBox;
class TTvEdit;

struct TAdminCredentials
{
    QString name;
    QString password;
};

// The question for the name and password of the database server's administrator (the server is
// named in it; empty: this computer's engine). The password is masked.
class TFrmAdminLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmAdminLogin(const QString& server, QWidget* parent = nullptr);
    TAdminCredentials Credentials() const;

private:
    QLineEdit* m_name = nullptr;
    QLineEdit* m_password = nullptr;
};

// Shows the question; nothing when the user cancels.
std::optional<TAdminCredentials> AskAdministratorCredentials(QWidget* parent, const QString& server);

class TFrmConnMgr : public QWidget
{
    Q_OBJECT
public:
    static const QString Name; // "FrmConnMgr": the window's translation file

    // programDir: the folder of the program file (global.ini, the client program); arguments: the
    // command line without the program name ("clientonly" as the second offers loading a file).
    TFrmConnMgr(const QString& programDir, const QStringList& arguments, QWidget* parent = nullptr);
    // Saves the message dictionary and, in the "write" translation mode, the window's texts;
    // failures there are ignored.
    ~TFrmConnMgr() override;

    // Asked before a login is created; the administrator's dialog unless replaced (tests).
    std::function<std::optional<TAdminCredentials>(const QString& server)> AskAdministrator;

    TQDMIniList& Configurations() const { return *m_configurations; }
    TQDMIniItem* CurrentConfiguration() const { return m_current; }
    const QString& ConfigurationFolder() const { return m_configFolder; }
    // The text of the last failed connection test; empty after a good one.
    const QString& LastError() const { return m_lastError; }
    // The form fields "dir" and "cfgs".
    TZelFields& FormFields() { return m_formFields; }

    // The configuration named by "cfgs" becomes the current one and the edits show its settings.
    void SelectConfiguration();
    // Sets "cfgs" and selects that configuration, as picking it in the combo does.
    void ChooseConfiguration(const QString& iniName);

    void actSaveExecute();
    void actSaveAsExecute();
    void actLoadExecute();
    void actTestExecute();
    void actRunExecute();
    void actHelpExecute();
    void actCreateFBUserExecute();

    // The dictionary's text for the key (the key is added with its default when missing). The
    // dictionary is the current configuration's language file, opened on first use.
    QString GetMessage(const QString& key, const QString& defaultText);

protected:
    // The first showing focuses "Spustit aplikaci" and centres the window on its screen.
    void showEvent(QShowEvent* event) override;

private:
    void BuildWindow();
    void ReadConfigurations();
    void Preselect(const QString& preferred);
    void TranslateWindow();
    void StoreWindowTexts();
    QString LanguageFolder() const;
    void Bind(TTvEdit& edit, const QString& key);
    void ShowMessage(const QString& text);

    QString m_programDir;
    QString m_configFolder;
    QString m_appDataFolder;
    QString m_exeName;
    TZelFields m_formFields;
    std::unique_ptr<TQDMIniList> m_configurations;
    std::unique_ptr<TQDMconnList> m_connectionTypes;
    TQDMIniItem* m_current = nullptr;
    QString m_lastError;
    std::unique_ptr<Dictionary> m_dictionary;
    bool m_focused = false;

    TPelComboBox* m_ecfgs = nullptr;
    TTvEdit* m_edir = nullptr;
    QTabWidget* m_pages = nullptr;
    QWidget* m_tsConnect = nullptr;
    QWidget* m_tsFB = nullptr;
    TPelComboBox* m_etype = nullptr;
    TTvEdit* m_estring = nullptr;
    TTvEdit* m_elogin = nullptr;
    TTvEdit* m_epasswd = nullptr;
    QLineEdit* m_efbLogin = nullptr;
    QLineEdit* m_efbPWD = nullptr;
    QPushButton* m_bRun = nullptr;
};

} // namespace beacon
