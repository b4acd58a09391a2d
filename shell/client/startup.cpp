#include "shell/client/startup.h"

#include "base/formatsettings.h"
#include "base/utilities.h"
#include "base/uiservices.h"
#include "db/connectiontypes.h"
#include "db/dbmodel.h"
#include "db/firebird/firebirdmodel.h"
#include "db/statements.h"
#include "db/updatescripts.h"

#include "fbservice.h"
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace beacon {

int DayNumber(const QDate& date)
{
    return static_cast<int>(FormatSettings::FromQDate(date));
}

bool WeeklyUpdateDue(TLNVGlobal& global, const QDate& today)
{
    const QString name = QStringLiteral("NextUpdate");
    const int todayNumber = DayNumber(today);
    bool isNumber = false;
    int next = global.GetSetting(name).trimmed().toInt(&isNumber);
    if (!isNumber) {
        global.SetSetting(name, QString::number(todayNumber));
        next = 0;
    }
    if (next >= todayNumber)
        return false;
    global.SetSetting(name, QString::number(todayNumber + 7));
    return true;
}

bool WaitForDatabase(int attempts, int pauseMs)
{
    const TSavedConnection saved = SavedConnection();
    bool connected = false;
    Ui().RunAndWait(Translate(QStringLiteral("db_waiting_to_start"), QStringLiteral("čekání na start databázového serveru")),
                    [&] {
                        for (int attempt = 0; attempt < attempts; ++attempt) {
                            const QString target = MaskPasswords(saved.ConnectionString, saved.Password);
                            WriteLog(QStringLiteral("Try Connect to: %1").arg(target));
                            try {
                                std::unique_ptr<TZelDBModel> model =
                                    OpenModel(saved.ConnectionType, saved.ConnectionString, saved.Login, saved.Password,
                                              saved.Charset);
                                WriteLog(QStringLiteral("Connected: %1").arg(saved.ConnectionType));
                                model->Disconnect();
                                connected = true;
                                return;
                            } catch (const AbortError&) {
                                WriteLog(QStringLiteral("Except: %1, WAIT").arg(target));
                                if (attempt + 1 < attempts)
                                    QThread::msleep(static_cast<unsigned long>(pauseMs));
                            }
                        }
                    });
    return connected;
}

bool AutoLogin(TLNVGlobal& global, const TDataUpgrade& upgrade)
{
    if (global.GetSetting(QStringLiteral("auto-login")).trimmed() != QLatin1String("1"))
        return false;
    const QString name = global.GetSetting(QStringLiteral("usr-ncknam")).toLower();
    const QString password = global.GetSetting(QStringLiteral("usr-passwd"));
    if (name.isEmpty() || password.isEmpty())
        return false;
    if (CheckLogin(global, name, password, upgrade))
        return true;
    global.WriteLog(QStringLiteral("Automatické přihlášení se nezdařilo"));
    return false;
}

bool StartInstalledProgram(TLNVGlobal& global, const QString& program, const QStringList& arguments)
{
    return Ui().StartProgram(global.ProgramDir() + program, arguments);
}

bool LoadClientSettings(TLNVGlobal& global)
{
    QString reason;
    try {
        global.InitNew();
        global.LoadSettings();
        const QString path = global.GetIniFileName();
        // Without its section every setting would be a default: a database nobody chose.
        if (QFileInfo::exists(path) && !IniFile(path).sectionExists(QStringLiteral("setting")))
            reason = QStringLiteral("Soubor %1 neobsahuje oddíl [setting] s nastavením programu.").arg(QDir::toNativeSeparators(path));
    } catch (const AbortError& e) {
        reason = e.message();
    } catch (const IniError& e) {
        reason = e.message();
    }
    if (reason.isEmpty())
        return true;
    global.WriteLog(QStringLiteral("Nastavení nelze načíst: ") + reason);
    if (Ui().Ask(QStringLiteral("Nastavení programu nelze načíst.\r\n%1\r\n\r\nPřejete si spustit správce připojení, ve kterém "
                                "nastavení opravíte nebo vyberete jiné?")
                     .arg(reason))
        == UiAnswer::Yes)
        StartInstalledProgram(global, TLNVGlobal::ConnectionManagerProgram, {});
    return false;
}

bool SaveClientSettings(TLNVGlobal& global, bool tellUser)
{
    try {
        global.Save();
        return true;
    } catch (const AbortError& e) {
        const QString message = QStringLiteral("Nastavení programu se při ukončení nepodařilo uložit.\r\n") + e.message();
        global.WriteLog(message);
        std::fprintf(stderr, "beacon: %s\n", qUtf8Printable(QString(message).replace(QStringLiteral("\r\n"), QStringLiteral(" "))));
        if (tellUser)
            Ui().ShowMessage(message);
        return false;
    }
}

bool ReplaceUpdater(TLNVGlobal& global)
{
    const QString delivered = global.ProgramDir() + kDeliveredUpdaterProgram;
    const QString installed = global.ProgramDir() + kUpdaterProgram;
    const QFileInfo copy(delivered);
    if (!copy.exists() || copy.isSymLink() || !copy.isFile())
        return false;
    const int newBuild = GetFileBuild(delivered);
    const int oldBuild = GetFileBuild(installed);
    if (newBuild <= oldBuild)
        return false;
    if (std::rename(QFile::encodeName(delivered).constData(), QFile::encodeName(installed).constData()) != 0) {
        global.WriteLog(QStringLiteral("The delivered updater %1 (build %2) was not put in place: %3")
                            .arg(delivered)
                            .arg(newBuild)
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    global.WriteLog(QStringLiteral("Updater replaced: build %1 by build %2").arg(oldBuild).arg(newBuild));
    return true;
}

QString LocalDatabaseFile(const TSavedConnection& connection)
{
    if (connection.ConnectionType.trimmed().compare(QLatin1String("NATIVE-INTERBASE"), Qt::CaseInsensitive) != 0)
        return QString();
    const fb::DatabaseLocation location = fb::SplitDatabaseString(connection.ConnectionString.trimmed());
    return location.server.isEmpty() ? location.path : QString();
}

namespace {

// The build the database has reached (0: a new database, whose tables the updates make first).
int DatabaseBuild(TLNVGlobal& global)
{
    try {
        global.LoadLastDbBuild();
    } catch (const ConnectionUnavailable&) {
        throw;
    } catch (const AbortError&) {
        // No table of builds yet.
        return 0;
    }
    return global.LastDbBuild();
}

// The setting "company" (the login dialog's and the about window's firm) follows the own
// organisation's name as the database holds it, so that a firm named elsewhere (another computer,
// the demo) is shown too. A name that cannot be read leaves the setting as it was.
void TakeCompanyName(TLNVGlobal& global)
{
    if (!global.OwnOrganisationName)
        return;
    try {
        const QString name = global.OwnOrganisationName().trimmed();
        if (!name.isEmpty())
            global.SetSetting(QStringLiteral("company"), name);
    } catch (const AbortError& e) {
        global.WriteLog(QStringLiteral("Own organisation not read: ") + e.message());
    }
}

// The automatic log-in, else the login dialog; whether someone logged in.
bool LogIn(TLNVGlobal& global, const TStartupOptions& options, const TDataUpgrade& upgrade)
{
    TakeCompanyName(global);
    if (AutoLogin(global, upgrade))
        return true;
    return options.loginDialog && options.loginDialog();
}

} // namespace

TStartupResult RunStartup(TLNVGlobal& global, const TStartupOptions& options, TStartupReport& report)
{
    TSavedConnection saved;
    saved.ConnectionType = global.GetSetting(QStringLiteral("connection-type"));
    saved.ConnectionString = global.GetSetting(QStringLiteral("connection-string"));
    saved.Login = global.GetSetting(QStringLiteral("connection-login"));
    saved.Password = global.GetSetting(QStringLiteral("connection-passwd"));
    saved.Charset = global.GetSetting(QStringLiteral("connection-charset"));
    SetSavedConnection(saved);
    // A file on this computer opens in this process: there is no server to wait for, and a file
    // that is not there is named at once (the engine's own text would not say which file). A name
    // without a folder may be an alias that the engine's configuration resolves.
    const QString localFile = LocalDatabaseFile(saved);
    if (localFile.isEmpty()) {
        WaitForDatabase(options.waitAttempts, options.waitPauseMs);
    } else if (localFile.contains(u'/') && !QFileInfo(localFile).isFile()) {
        // As when the engine refuses a database: the message, the connection manager, the end.
        const QString message = (QFileInfo::exists(localFile) ? QStringLiteral("Databázový soubor %1 není soubor.")
                                                              : QStringLiteral("Databázový soubor %1 neexistuje."))
                                    .arg(QDir::toNativeSeparators(localFile));
        global.WriteLog(message);
        Ui().ShowMessage(message);
        StartInstalledProgram(global, TLNVGlobal::ConnectionManagerProgram, {});
        Ui().RequestTerminate();
        return TStartupResult::Failed;
    }

    // A database with its tables is logged into before its updates run: the offer of a backup
    // before them (beforeUpdate) can then tell an administrator, who may make one, from anyone
    // else. A new database gets its tables first, since the log-in reads them.
    // The build the database had before this start: the data upgrades run for the builds above it.
    int databaseBuild = 0;
    try {
        databaseBuild = DatabaseBuild(global);
    } catch (const ConnectionUnavailable&) {
        return TStartupResult::Failed;
    }
    const bool existing = databaseBuild > 0;

    if (ReplaceUpdater(global)
        && Ui().Ask(global.Translate(QStringLiteral("was_instaled_auto_update_software"),
                                     QStringLiteral("Byl aktualizován aktualizační software a je potřeba znovu zkontrolovat "
                                                    "přítomnost nových souborů!")))
               == UiAnswer::Yes) {
        StartInstalledProgram(global, kUpdaterProgram, {global.SettingsFileName(), global.ProgramFileName()});
        return TStartupResult::End;
    }

    if (WeeklyUpdateDue(global, options.today)
        && Ui().Ask(global.Translate(QStringLiteral("can_check_new_sw"),
                                     QStringLiteral("Přejete si zjistit a případně nainstalovat novou verzi internetu?")))
               == UiAnswer::Yes) {
        StartInstalledProgram(global, kUpdaterProgram, {global.SettingsFileName()});
        return TStartupResult::End;
    }

    // The data upgrades wait for the updates: they are for the builds the updates leave undone.
    if (existing && !LogIn(global, options, {}))
        return TStartupResult::End;

    try {
        report.updates = RunUpdates(global, UpdateScriptRoots(global), options.beforeUpdate);
    } catch (const ConnectionUnavailable&) {
        return TStartupResult::Failed;
    }
    // A failed script is not recorded as done and runs again at the next start; the program goes on
    // with what the database has, and the user knows why something may be missing.
    if (!report.updates.Ok)
        Ui().ShowMessage(QStringLiteral("Aktualizace databáze se nezdařila:\r\n") + report.updates.Errors.join(QStringLiteral("\r\n")));

    // The program folder belongs to the package manager: scratch files go to the user's folder.
    if (global.CreateTmpFolder(global.GetUsrDir()))
        global.SetSetting(QStringLiteral("tmp"), global.GetUsrDir() + TLNVGlobal::TmpFolder + QLatin1Char('/'));

    TZelDBModel* connection = global.TryGetConnection();
    if (!connection)
        return TStartupResult::Failed;
    report.backupAvailable = dynamic_cast<TZelNativeInterbase*>(connection) != nullptr;
    global.LoadLastDbBuild();
    global.OnBeforeUpdate = options.beforeUpdate;

    if (existing) {
        // What the log-in read (code lists, groups) is read again as the updates left it.
        global.Lists().Clear();
    } else if (!LogIn(global, options, {})) {
        return TStartupResult::End;
    }
    // The update run has recorded every build up to the program's: the data upgrades of the builds
    // it brought run now, once the user is known and the tables are there. One that fails ends
    // the log-in, as a failed log-in does.
    int upgrading = 0;
    try {
        if (options.dataUpgrade)
            RunDataUpgrades(
                global,
                [&](int build) {
                    upgrading = build;
                    options.dataUpgrade(build);
                },
                databaseBuild);
    } catch (const AbortError& e) {
        global.WriteLog(QStringLiteral("Data upgrade of build %1 failed: %2").arg(upgrading).arg(e.message()));
        // The builds from the failed one on are recorded again by the next start's update run
        // (its scripts that ran once are not run again), and their upgrades are tried again then.
        try {
            global.GetConnection().ExecScriptText(QStringLiteral("DELETE FROM cisver WHERE cbuild >= %1").arg(upgrading));
        } catch (const AbortError& again) {
            global.WriteLog(QStringLiteral("Builds from %1 on not unrecorded: %2").arg(upgrading).arg(again.message()));
        }
        Ui().ShowMessage(QStringLiteral("Převod dat na novou verzi programu se nezdařil:\r\n") + e.message());
        global.SetCurrentUser(0, QString(), 0);
        return TStartupResult::End;
    }
    global.RefreshMacros();
    return TStartupResult::GoOn;
}

} // namespace beacon
