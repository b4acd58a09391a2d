#pragma once
// The mail service's global application object: the service's own, smaller build of the client's
// global object (same class name, its own namespace). It holds the settings read from
// "beacon.ini" in the service folder, the log "beacon.log" there, the main connection opened on
// first use (table `cisver` ensured and the service's update script "beacon.upd" applied right
// after opening), connections of their own for the mail threads, and three lists made on first use:
// the code lists, the object types and the own organisation. There is no global.ini, no user
// folder, no dictionary and no login: nobody is logged in (user 0) and the service acts for the
// system, so lists load without the read-rights condition.
//
// Secrets: "connection-passwd" has no built-in default; an empty one refuses the start (the
// connection manager makes the login the service uses). The settings file and the update script
// run SQL and hold the password, so the service refuses to start when either is writable by the
// group or by others. The password never reaches the log.
//
// Log: each line is the time stamp "dd.MM.yyyy hh:mm:ss" padded with blanks to 21 characters, then
// the text, then CR alone; a CR in the message starts a further line whose prefix is 21 blanks;
// characters below a blank are dropped. Lines are appended under one process-wide lock with
// O_APPEND and never truncate the file, so lines of several threads never interleave.
//
// The update script: sections "Build-<n>" with keys "Command-<i>" (one statement each, read until
// the first empty one) for every build above the last in `cisver` up to the program build, which is
// the setting "ver-build" (0 applies nothing). A build is recorded only when each of its commands
// succeeded or was marked "Exceptions-<i>"=1 (a failure expected); otherwise the run stops there
// and the build is tried again at the next start, where it goes on from the commands not yet done:
// each command commits together with its record in `srvupd` ("beacon.upd/build-<n>/command-<i>"),
// and a recorded command is not run again, so a build whose third command failed repeats neither
// the inserts nor the tables of the first two. When the build is recorded its commands' records
// go, in the same transaction. (One transaction per build would not do: Firebird cannot use a
// table or column in the transaction that made it.)
#include "base/appcontext.h"
#include "records/recordbase.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace beacon {
class IniFile;
class TQDMCislstList;
class TQDMProduktList;
class TQDMeviorgItem;
} // namespace beacon

namespace beacon::service {

// The stamp of a log line at that time: "dd.MM.yyyy hh:mm:ss" padded with blanks to 21 characters.
QString ServiceLogStamp(const QDateTime& when);
// The bytes a message writes to the log at that stamp (UTF-8; empty when it writes no line).
QByteArray FormatServiceLog(const QString& stamp, const QString& text);

class TLNVGlobal : public TSQLItemObject, public AppContext
{
public:
    static const QString SettingsFileName; // "beacon.ini"
    static const QString UpdateFileName;   // "beacon.upd"
    static const QString LogFileName;      // "beacon.log"

    TLNVGlobal();
    ~TLNVGlobal() override;

    // The current local time (log stamps, `cisver` rows, date defaults); a test can fix it.
    std::function<QDateTime()> Clock;

    // The folder the service keeps its files in (a trailing "/" is added); set before InitNew.
    void SetServiceFolder(const QString& folder);
    QString ServiceFolder() const { return m_folder; }

    // --- record overrides ----------------------------------------------------------------------
    // The settings with their defaults, as the object's fields.
    void InitNew() override;
    // Writes every setting to section "setting" of "beacon.ini" (other keys kept, mode 0600).
    void Save() override;

    // Reads "beacon.ini" (a missing file or key keeps the default; values trimmed) and logs
    // "Načten Ini File". AbortError for a file that cannot be read.
    void LoadSettings();
    // Why the service must not start with its files as they are (empty when it may): the password
    // is not set, or the settings file or the update script is writable by others.
    QString StartRefusal() const;

    // --- AppContext ----------------------------------------------------------------------------
    QString ProgramDir() const override { return m_folder; }
    QString GetAppDir() const override { return m_folder; }
    QString GetUsrDir() const override { return m_folder; }
    QString GetLanguageDir() override { return m_folder + QStringLiteral("Language/"); }
    QString GetIniFileName() override { return m_folder + SettingsFileName; }
    void WriteLog(const QString& text) override;
    // The service has no dictionary: the default text.
    QString Translate(const QString& key, const QString& defaultText) override;
    QString GetSetting(const QString& name) const override;
    void SetSetting(const QString& name, const QString& text) override;
    // The main connection, opened on first use ("Připojování...", "Připojeno"), then `cisver`
    // ensured and the update run done. ConnectionUnavailable when it cannot be opened (the reason
    // is logged, the next call tries again); other failures of the steps after opening propagate.
    TZelDBModel& GetConnection() override;
    // A connection of its own for a mail thread, from the same settings.
    std::unique_ptr<TZelDBModel> NewConnection() override;
    int ProgramBuild() const override;
    int LastDbBuild() const override { return m_lastDbBuild; }
    void LoadLastDbBuild() override;
    void StoreDbBuild(int build, TZelDBModel& connection) override;
    int CurrentUserIdent() const override { return 0; }
    std::uint32_t RightsMask() const override { return 0; }
    bool IsAdministrator() const override { return false; }

    // --- the update run --------------------------------------------------------------------------
    // Applies the builds of "beacon.upd" above the last recorded one up to the program build.
    void RunUpdates();
    // Runs the build's commands and records it when they all succeeded; returns whether it did.
    bool ApplyBuild(IniFile& script, int build);
    // Runs the build's commands not recorded as done, each in a bracket of its own with its
    // record; false when one failed that was not marked as an expected failure. `records` gets the
    // record names of all the build's commands.
    bool RunBuildCommands(IniFile& script, int build, QStringList* records = nullptr);
    // The name under which a command of the update script is recorded as done.
    static QString CommandRecord(int build, int command);

    // --- cached lists (made on first use, on the main connection) ----------------------------
    TQDMCislstList& GetCodeLists();
    TQDMProduktList& GetApplications();
    // Organisation record 1; a failed load leaves its ident -1 and is not tried again.
    TQDMeviorgItem& GetOwnOrganisation();

    // Closes the main connection and frees the lists made on it.
    void CloseConnection();

private:
    QDateTime Now() const;

    QString m_folder;
    QStringList m_settingNames;
    std::unique_ptr<TZelDBModel> m_connection;
    std::unique_ptr<TQDMCislstList> m_codeLists;
    std::unique_ptr<TQDMProduktList> m_applications;
    std::unique_ptr<TQDMeviorgItem> m_ownOrganisation;
    int m_lastDbBuild = 0;
};

} // namespace beacon::service
