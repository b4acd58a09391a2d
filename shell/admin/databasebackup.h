#pragma once
// "Zálohovat..." and "Obnovit ze zálohy...": the database's backup and restore through the
// Firebird service manager, for the embedded engine (a plain path) and for a server ("host:path"
// or "host/port:path"). The service's output lines are shown in the wait window and written to
// the log as they come; the service's login and password come from the connection settings and
// never appear in what is shown or logged.
//
// Only the administrator backs up or restores, and only on a Firebird connection; each action
// checks both when it runs. A failed backup is reported, not taken for a good one.
//
// A restore replaces the database of every user, so it goes step by step and stops at the first
// step that fails: the backup file is chosen; a question names the database and the file; the open
// windows close (one that refuses stops the restore); a safety backup of the current database is
// written into the user's folder; the main connection closes; the chosen backup is restored into a
// scratch database next to the database first, so a damaged or foreign file is found before the
// database is touched; only then is the database replaced (the engine refuses while other users
// are attached). A restore that fails reconnects to the database as it was (put back from the
// safety backup if the replace itself broke off) and the message says where the safety backup is.
// After a good restore the client starts again.
//
// The backup files are always on this computer, where the user chose them. The embedded engine
// reads and writes them itself; a server (on another computer, or on this one, whose service may
// not write into the user's folders) streams the backup through the service connection: a backup
// arrives into the file here, a restore reads the file here.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace beacon {

class TLNVGlobal;

// Server and database of a connection string (fb::SplitDatabaseString: no server for the embedded
// engine). AbortError for a database name longer than 255 characters or none.
struct TBackupTarget
{
    QString server;
    QString database;
};
TBackupTarget BackupTargetOf(const QString& connectionString);
// "beacon-" + two-digit year, month and day + ".bck".
QString ProposedBackupName(const QDate& date);

// What a restore ended with.
enum class TRestoreOutcome {
    Nothing,    // refused, cancelled or stopped before the database was touched
    Failed,     // the database is as it was (the message said why and where the safety backup is)
    Restart,    // restored; the client was started again and this one should close
    Restored,   // restored, but the client could not be started again: the user starts it
    Unavailable // failed and the database could not be opened again: the program must end
};

class TDatabaseBackup
{
public:
    explicit TDatabaseBackup(TLNVGlobal& global);

    // Whether the connection is Firebird (the two actions exist only there).
    bool Available() const;
    // Backs the database up into a file the user chooses; true when a backup was written.
    bool Backup();
    // Restores from a file the user chooses; closeWindows closes the open windows and returns
    // false when one refused.
    TRestoreOutcome Restore(const std::function<bool()>& closeWindows);

    // The folder of the safety backups: the user folder + "zalohy/".
    QString SafetyFolder() const;
    // The output lines of the last service run (passwords masked).
    const QStringList& OutputLines() const { return m_lines; }
    // Clock of the file names (tests fix it).
    std::function<QDateTime()> Now;

private:
    // Whether the backup goes through the service connection (a server) rather than through files
    // the engine itself reads and writes (the embedded engine).
    bool Streamed() const { return !m_target.server.isEmpty(); }
    // A line of the service or of the transfer: masked, kept, logged and shown.
    void AddLine(const QString& line);
    void RunService(const QString& caption, const std::function<void()>& work);
    void BackupTo(const QString& file);
    void RestoreFrom(const QString& file, const QString& database, bool replace);
    void DropScratch(const QString& database);
    QString Masked(const QString& text) const;
    QString FailureText(const std::exception& e) const;
    bool CheckUsable();

    TLNVGlobal& m_global;
    TBackupTarget m_target;
    QString m_user;
    QString m_password;
    QStringList m_lines;
};

} // namespace beacon
