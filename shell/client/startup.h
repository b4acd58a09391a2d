#pragma once
// The client's start-up without its window: the wait for the database server, the update scripts,
// the weekly question about updates, the main connection, the last database build and the log-in.
// It runs before the main window's event loop, so it cannot end the program by quitting a loop
// that is not running yet; it returns what `main` must do instead (go on, end, start again).
//
// Everything the user is asked or shown goes through the user-interface services (Ui()), and the
// login dialog is handed in, so tests run the whole sequence on a real database with scripted
// answers.
#include "global/clientglobal.h"
#include "db/updatescripts.h"
#include "rights/users.h"

#include <QDate>
#include <QString>
#include <functional>

namespace beacon {

// What the program does after the start-up (or after the main window closed).
enum class TStartupResult {
    GoOn,    // the main window runs
    End,     // the program ends (the user declined, another program took over)
    Restart, // the program ends and starts itself again with its settings file
    Failed,  // the program ends with an error: its settings or its database could not be read (the
             // user was told); its exit code is not 0
};

// The exit code of a program that ends for a failure of its start-up.
constexpr int kStartupFailedExitCode = 1;

// The programs of the installation the client starts, next to its own executable.
inline const QString kUpdaterProgram = QStringLiteral("obchecker");
// A newer updater delivered beside the one that ran (a running program does not replace itself):
// the client puts it in place at its next start.
inline const QString kDeliveredUpdaterProgram = QStringLiteral("_obchecker");

struct TStartupOptions
{
    // The wait for the database server: attempts and the pause between two of them.
    int waitAttempts = 10;
    int waitPauseMs = 5000;
    // Today for the weekly update question.
    QDate today = QDate::currentDate();
    // The data upgrades of the builds above the database's build before this start, run after the
    // log-in and the update run; a failed one ends the start and is tried again at the next.
    TDataUpgrade dataUpgrade;
    // Called before client update scripts run (the main window offers a backup there).
    std::function<void()> beforeUpdate;
    // Shows the login dialog; true when the user logged in.
    std::function<bool()> loginDialog;
};

// What the start-up found that the window shows.
struct TStartupReport
{
    // Whether the connection's back-end can be backed up and restored (native Firebird only).
    bool backupAvailable = false;
    // The update run (its failures are also in the log).
    TKobUpdateRunResult updates;
};

// The day number of a date as the settings keep it: days since 30 December 1899.
int DayNumber(const QDate& date);

// The weekly update question's rule on the setting "NextUpdate": a text that is not a number is
// replaced by today and counts as 0; a day before today is due, and "NextUpdate" becomes today + 7.
// Returns whether the question is asked now.
bool WeeklyUpdateDue(TLNVGlobal& global, const QDate& today);

// Tries to open a connection with the saved connection settings, attempts times with the pause
// between two attempts, on a worker behind the wait window. Logs every attempt (passwords masked).
// Returns whether one attempt succeeded; a server that never answers is reported later, by the
// main connection.
bool WaitForDatabase(int attempts, int pauseMs);

// The automatic log-in: with "auto-login" = 1 the remembered name and password are checked.
// Nothing else is tried: a failed automatic log-in leads to the login dialog.
bool AutoLogin(TLNVGlobal& global, const TDataUpgrade& upgrade);

// Makes the default settings and reads the settings file (TLNVGlobal::InitNew, LoadSettings). A file that cannot be read (a zero byte, a
// section header without "]", no right to read it) or that holds no section "setting" is reported
// in one Czech message with the file and the reason, and the user may start the connection
// manager, which edits settings files; false then: the program ends without going further.
bool LoadClientSettings(TLNVGlobal& global);

// Writes the settings back at the end of the program (TLNVGlobal::Save). A failure is logged,
// written to the standard error and, when the user is there to read it (tellUser), shown in one
// Czech message with the file and the reason; false then.
bool SaveClientSettings(TLNVGlobal& global, bool tellUser);

// A database file on this computer (the embedded Firebird engine, no server): the path, else empty.
QString LocalDatabaseFile(const TSavedConnection& connection);

// Puts a delivered updater in place when its build is higher than the installed one's (a missing
// updater counts as build 0): one rename over the old file, so the folder never lacks an updater.
// Nothing happens in a program folder the user may not write (a system-wide installation is
// updated by whoever may write it), nor for a link or anything but a plain file. Returns whether
// the newer updater is in place now.
bool ReplaceUpdater(TLNVGlobal& global);

// Starts another program of the installation (a name next to the client's executable) with the
// arguments; false when it could not be started (the user was told).
bool StartInstalledProgram(TLNVGlobal& global, const QString& program, const QStringList& arguments);

// The start-up from the wait for the database to the log-in (the global object's settings are
// read already).
TStartupResult RunStartup(TLNVGlobal& global, const TStartupOptions& options, TStartupReport& report);

} // namespace beacon
