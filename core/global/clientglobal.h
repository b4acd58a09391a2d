#pragma once
// The client's global application object. The main window creates it first thing at start-up,
// sets it as the process's application context and keeps it for the whole run. It owns the
// folders of the installation and of the user, the settings (typed fields of its own field list,
// read from and written to section "setting" of the user's settings file), the log, the
// dictionary, the main database connection, the program and database builds, the logged-in user
// with the rights mask, the text macros of saved queries and the cached shared lists.
//
// Folders. The program folder is the executable's folder; `global.ini` there (section CLIENT)
// says with `UserIniFileDirectory` (default true) whether settings, log and data live in the
// per-user and common data folders or all in the program folder, and with `IniFileName` which
// settings file to use when the program is started without one. `CommonDataDirectory` there names
// the folder shared by all users (XDG data folders and $BEACON_COMMON_DATA_DIR override them):
//
//   folder                 user folders                              program folder only
//   application data       <common data>/Office Beacon/              program folder
//   user folder            <local data>/Office Beacon/               program folder
//   settings file          <local data>/Office Beacon/<name>         program folder + name
//   log file               <local data>/Office Beacon/beacon.log     program folder + beacon.log
//   language folder        application data folder + Language/
//
// Secrets: the database password and the remembered login password are settings; the settings
// file is written atomically with mode 0600, and the settings dump in the log masks both.
//
// Order of use: NewSQLObject<TLNVGlobal>() → SetProgramDir → InitNew → LoadSettings →
// SetBuildNumber → ... → Save at the end of the run.
#include "base/appcontext.h"
#include "base/applog.h"
#include "records/listcache.h"
#include "records/recordbase.h"

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace beacon {

class Dictionary;
class TZelDBModel;

// The four connection settings the main connection was opened with, kept for the whole process:
// NewConnection opens further connections from them, and the main window sets them before it
// waits for the database server. Safe from any thread.
struct TSavedConnection
{
    QString ConnectionType;
    QString ConnectionString;
    QString Login;
    QString Password;
    QString Charset; // the connection character set; empty: the back-end's default
};
void SetSavedConnection(const TSavedConnection& connection);
TSavedConnection SavedConnection();
void ClearSavedConnection();

// What `global.ini` in the program folder says (section CLIENT); a missing file gives the
// defaults, an unreadable one fails with AbortError. Its `CommonDataDirectory` becomes the common
// data folder of the process (SetCommonAppDataFolder) as it is read.
struct TGlobalIni
{
    bool userFolders = true; // UserIniFileDirectory
    QString iniFileName;     // IniFileName, trimmed; empty when not given
    QString exeName;         // ExeName (the client program the connection manager starts), trimmed
    QString updateServer;    // UpdateServer (the address the updater asks), trimmed
};
TGlobalIni ReadGlobalIni(const QString& programDir);
// The folders of the table above, each ending with "/" (created when missing): the user folder
// holds the settings files and the log, the application data folder the shared data.
QString ClientUserFolder(const QString& programDir, bool userFolders);
QString ClientAppDataFolder(const QString& programDir, bool userFolders);

class TLNVGlobal : public TSQLItemObject, public AppContext
{
public:
    // Names of the installation's folders and files.
    static const QString ProductFolder;   // "Office Beacon"
    static const QString GlobalIniName;   // "global.ini"
    static const QString LogFileName;     // "beacon.log"
    // The settings file's name when neither the first argument nor global.ini names one.
    static const QString DefaultIniName;  // "beacon.ini"
    static const QString TmpFolder;       // "tmp", the one scratch folder name on every level
    static const QString ConnectionManagerProgram; // "obcm", started when connecting fails
    // The database server's long-standing default password: the default of "connection-passwd",
    // kept so existing installations still connect.
    static const QString DefaultDatabasePassword; // "quillbrow"
    static const QString DefaultDatabaseLogin;    // "sysdba"
    // The default "connection-string": the database beside the program on this computer's server.
    static QString DefaultConnectionString(const QString& programDir);
    // Settings whose values are secrets: never logged, and the file holding them is 0600.
    static bool IsSecretSetting(const QString& name);

    TLNVGlobal();
    ~TLNVGlobal() override;

    // The current local time: the log stamps, the macros and the date defaults read it, so a
    // test can fix it.
    std::function<QDateTime()> Clock;
    // The name of the own organisation (parameter `nazfir` of record 1) for the macro "company";
    // empty until the organisation records set it.
    std::function<QString()> OwnOrganisationName;
    // The own organisation's record (a parameter-driven record) whose parameters and logo head
    // reports; empty, or answering nullptr, until the organisation records set it.
    std::function<TSQLItemObject*()> OwnOrganisationRecord;
    // Called by the update run before client update scripts run; empty unless the main window
    // sets it.
    std::function<void()> OnBeforeUpdate;

    // --- record overrides ------------------------------------------------------------------------
    // The record set-up (the macro fields exist from construction on).
    void Create(TSQLObject* owner) override;
    // Default settings and folders: decides the settings path, builds the settings with their
    // defaults, sets AppDir and UsrDir and creates the folders.
    void InitNew() override;
    // Writes the settings file: `first-backup` becomes "false", the dictionary is saved when
    // `translate` is "write", then every setting is written to section "setting" (one atomic
    // write; other sections and unknown keys are kept). A failure is logged and raised as
    // AbortError: the settings are not lost silently.
    void Save() override;

    // --- start-up --------------------------------------------------------------------------------
    // The program folder (a trailing separator is added when missing).
    void SetProgramDir(const QString& folder);
    // The program's command-line arguments without the program name; the first one names the
    // settings file. Unless set, the arguments of the running application are used.
    void SetArguments(const QStringList& arguments);
    // The settings file's path, decided on the first call (see the folder table); makes the log
    // ready and writes "READ INI file: <path>" as its first line.
    QString GetIniFileName() override;
    // Reads the settings file. A missing file is reported (log and message) and the user may pick
    // one to copy in its place; without one the defaults stay.
    void LoadSettings();
    // Reads the settings file when it exists, and nothing more: no file is offered and no welcome
    // page opened (the updater, which runs beside the client and may run unattended).
    void ReadSettingsOnly();
    // Program build := build, and the setting `ver-build` too.
    void SetBuildNumber(int build);

    // --- folders ---------------------------------------------------------------------------------
    QString ProgramDir() const override;
    QString GetAppDir() const override;
    QString GetUsrDir() const override;
    QString GetLanguageDir() override;
    // Creates folder + "tmp" with every missing level; false when it cannot be made.
    bool CreateTmpFolder(const QString& folder);
    bool UserFolders() const { return m_userFolders; }
    const QString& ProgramFileName() const { return m_programFileName; }
    const QString& SettingsFileName() const { return m_settingsFileName; }
    QString LogFilePath() const { return m_log.FileName(); }

    // --- log and dictionary ----------------------------------------------------------------------
    void WriteLog(const QString& text) override;
    // On first use opens the dictionary language folder + `translate_lng` + "obeacon.xml".
    QString Translate(const QString& key, const QString& defaultText) override;
    void Translate(const QString& key, const QString& defaultText, QString& text);
    // The dictionary, or nullptr before the first Translate.
    Dictionary* GetDictionary() const { return m_dictionary.get(); }

    // --- settings --------------------------------------------------------------------------------
    // Settings are looked up by name in any case.
    QString GetSetting(const QString& name) const override;
    // The names of the settings in their order, spelled as in the settings file.
    const QStringList& SettingNames() const { return m_settingNames; }
    void SetSetting(const QString& name, const QString& text) override;

    // --- connections -----------------------------------------------------------------------------
    // The main connection. On first use: "Připojování..." is logged, the connection settings are
    // saved for NewConnection and the connection is opened; on success "Připojeno" is logged and
    // table `cisver` is created when the database has none. When opening fails the reason is shown
    // in a message box, the connection manager is started (once per run), the program is asked to
    // end and ConnectionUnavailable is raised.
    TZelDBModel& GetConnection() override;
    // The main connection when it is open (or opens now), nullptr when it cannot be opened (after
    // the same reaction as GetConnection).
    TZelDBModel* TryGetConnection();
    // Whether the main connection is open.
    bool Connected() const { return m_connection != nullptr; }
    std::unique_ptr<TZelDBModel> NewConnection() override;
    // Closes the main connection (the main window does this before the final Save).
    void CloseConnection();

    // --- builds ----------------------------------------------------------------------------------
    int ProgramBuild() const override { return m_programBuild; }
    int LastDbBuild() const override { return m_lastDbBuild; }
    void LoadLastDbBuild() override;
    void StoreDbBuild(int build, TZelDBModel& connection) override;

    // --- the logged-in user ----------------------------------------------------------------------
    int CurrentUserIdent() const override { return m_userIdent; }
    std::uint32_t RightsMask() const override { return m_rightsMask; }
    // The current user's login name exactly "administrator"; false while nobody is logged in.
    bool IsAdministrator() const override;
    // Set by the login; ident 0 means nobody.
    void SetCurrentUser(int ident, const QString& loginName, std::uint32_t rightsMask);
    const QString& CurrentUserLoginName() const { return m_userLoginName; }

    // --- text macros -----------------------------------------------------------------------------
    // The 13 macro fields: today, firstweekday, lastweekday, firstmonthday, lastmonthday, time,
    // company, copyright, tommorow, ysteryday, year, month, day.
    TZelFields& Macros() { return m_macros; }
    void RefreshMacros();
    // Every occurrence of the pattern filled with a macro's name (the pattern's "%s", e.g. "[%s]")
    // replaced by the macro's display text, macro by macro in their order.
    QString ExpandMacros(const QString& text, const QString& pattern) const;

    // --- cached shared lists ---------------------------------------------------------------------
    // The shared lists of the run, bound to the main connection and kept until it closes. They
    // are filled on first use without a lock: only the thread that made this object (the GUI
    // thread) uses them and the main connection; a worker thread reads lists of its own on a
    // connection of its own (NewConnection, TThreadParamServices).
    TListCache& Lists() { return m_lists; }
    // Whether the calling thread is the one that made this object.
    bool OnOwnerThread() const { return std::this_thread::get_id() == m_ownerThread; }
    // The list cached under the key (TListCache::Get).
    using ListFactory = TListCache::ListFactory;
    using ListLoader = TListCache::ListLoader;
    TSQLListObject& CachedList(const QString& key, const ListFactory& factory, const ListLoader& loader)
    {
        return m_lists.Get(key, factory, loader);
    }
    void SetCachedList(const QString& key, std::unique_ptr<TSQLListObject> list) { m_lists.Set(key, std::move(list)); }
    TSQLListObject* FindCachedList(const QString& key) const { return m_lists.Find(key); }

private:
    QDateTime CurrentTime() const;
    void BuildDefaultSettings(TZelFields& settings);
    void CreateFolders();
    void ReadSettingsFile();
    void OfferSettingsFile(const QString& path);
    void CheckWelcomePage();
    void OpenMainConnection();
    void EnsureBuildTable();

    QString m_programDir;
    bool m_programDirSet = false;
    QStringList m_arguments;
    bool m_argumentsSet = false;
    QString m_settingsPath;
    bool m_settingsPathDecided = false;
    bool m_userFolders = true;
    QString m_programFileName;
    QString m_settingsFileName;
    QStringList m_settingNames; // in their order, spelled as in the file

    AppLog m_log;
    QMutex m_dictionaryMutex;
    std::unique_ptr<Dictionary> m_dictionary;

    std::unique_ptr<TZelDBModel> m_connection;
    bool m_managerStarted = false;

    int m_programBuild = 0;
    int m_lastDbBuild = 0;

    int m_userIdent = 0;
    QString m_userLoginName;
    std::uint32_t m_rightsMask = 0;

    TZelFields m_macros;
    TListCache m_lists;
    const std::thread::id m_ownerThread = std::this_thread::get_id();
};

} // namespace beacon
