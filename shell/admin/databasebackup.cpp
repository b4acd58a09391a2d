/*
 * Backs up and restores the program's database through the engine's service manager, taking
 * server, path, user and password from the connection settings. CheckUsable must succeed first: it
 * fills m_target, m_user and m_password, which BackupTo, RestoreFrom and DropScratch then use.
 * RunService clears m_lines and runs the work under the wait window. AddLine collects masked
 * service lines, which FailureText appends to error messages. Restore first makes a safety backup
 * and test-restores into a scratch database; only then does it replace the real one, and it falls
 * back to the safety backup if the replace fails.
 */
#include "shell/admin/databasebackup.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "base/uiservices.h"
#include "fbclient.h"
#include "fbservice.h"
#include "global/clientglobal.h"
#include "shell/admin/adminright.h"
#include "shell/jobs/waitwindow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace beacon {

namespace {

// BackupTargetOf refuses a database path longer than this.
constexpr int kMaxDatabaseName = 255;
// How many of the service's last lines a failure message shows.
constexpr int kShownLines = 6;

// The wait window's progress of a backup streamed through a server's service connection: the
// megabytes moved, shown once a megabyte rather than for every piece.
std::function<void(qint64 bytes)> TransferProgress()
{
    // shownMegabytes starts at -1, so the first call, even at 0 bytes, shows 0 MB. A call at 3 145
    // 728 bytes shows 3 MB, and later calls up to 4 194 303 bytes still give 3 and are skipped.
    return [shownMegabytes = qint64(-1)](qint64 bytes) mutable {
        const qint64 megabytes = bytes / (1024 * 1024);
        if (megabytes == shownMegabytes)
            return;
        shownMegabytes = megabytes;
        WaitProgress(0, 1, QStringLiteral("přeneseno %1 MB zálohy").arg(megabytes));
    };
}

} // namespace

TBackupTarget BackupTargetOf(const QString& connectionString)
{
    // The length is checked before emptiness; a string naming only a server gives an empty path
    // and the second message.
    const fb::DatabaseLocation location = fb::SplitDatabaseString(connectionString);
    const TBackupTarget target{location.server, location.path};
    if (target.database.size() > kMaxDatabaseName)
        throw AbortError(QStringLiteral("Název databáze je delší než %1 znaků: %2").arg(kMaxDatabaseName).arg(target.database));
    if (target.database.isEmpty())
        throw AbortError(QStringLiteral("Nastavení připojení neuvádí databázi."));
    return target;
}

QString ProposedBackupName(const QDate& date)
{
    // The quoted parts are literal, and yyMMdd gives two digits each for year, month and day:
    // beacon-, six digits, then .bck.
    return date.toString(QStringLiteral("'beacon-'yyMMdd'.bck'"));
}

// Now defaults to the current local time; it dates the proposed backup name and stamps the restore
// files.
TDatabaseBackup::TDatabaseBackup(TLNVGlobal& global)
    : Now([] { return QDateTime::currentDateTime(); })
    , m_global(global)
{
}

bool TDatabaseBackup::Available() const
{
    // Only the NATIVE-INTERBASE connection type qualifies, compared after trimming and ignoring
    // case, so " native-interbase " also matches.
    return m_global.GetSetting(QStringLiteral("connection-type")).trimmed().compare(QLatin1String("NATIVE-INTERBASE"),
                                                                                      Qt::CaseInsensitive) == 0;
}

QString TDatabaseBackup::SafetyFolder() const
{
    return m_global.GetUsrDir() + QStringLiteral("zalohy/");
}

bool TDatabaseBackup::CheckUsable()
{
    // When the connection type does not qualify, it returns false without a message.
    if (!RequireAdministration() || !Available())
        return false;
    try {
        // A bad connection string is shown as a message and turned into false rather than thrown
        // on.
        m_target = BackupTargetOf(m_global.GetSetting(QStringLiteral("connection-string")));
    } catch (const AbortError& e) {
        Ui().ShowMessage(e.message());
        return false;
    }
    // User and password are read again on each check.
    m_user = m_global.GetSetting(QStringLiteral("connection-login"));
    m_password = m_global.GetSetting(QStringLiteral("connection-passwd"));
    return true;
}

QString TDatabaseBackup::Masked(const QString& text) const
{
    // With no password there is nothing to hide, and the text is returned as it is.
    if (m_password.isEmpty())
        return text;
    QString masked = text;
    // Every occurrence of the password in the text becomes five asterisks.
    return masked.replace(m_password, QStringLiteral("*****"));
}

QString TDatabaseBackup::FailureText(const std::exception& e) const
{
    QString text;
    // Engine errors give their text, AbortError gives its message, and any other exception gives
    // what() read as UTF-8.
    if (const auto* fbError = dynamic_cast<const fb::Error*>(&e))
        text = fbError->text();
    else if (const auto* abort = dynamic_cast<const AbortError*>(&e))
        text = abort->message();
    else
        text = QString::fromUtf8(e.what());
    // Takes up to the last six service lines: with 10 lines, mid(4) keeps indices 4 to 9; with
    // fewer than six, all of them.
    const QStringList last = m_lines.mid(std::max<qsizetype>(0, m_lines.size() - kShownLines));
    if (!last.isEmpty())
        text += QStringLiteral("\r\n\r\n") + last.join(QStringLiteral("\r\n"));
    // Masking comes last, so a password inside the exception text is hidden too.
    return Masked(text);
}

void TDatabaseBackup::RunService(const QString& caption, const std::function<void()>& work)
{
    // Cleared per run, so a failure shows only the lines of the service call that failed.
    m_lines.clear();
    WriteLog(caption);
    Ui().RunAndWait(caption, work);
}

void TDatabaseBackup::AddLine(const QString& line)
{
    // Masking once here covers the stored line, the log and the wait window.
    const QString shown = Masked(line);
    m_lines << shown;
    WriteLog(shown);
    WaitProgress(0, 1, shown);
}

void TDatabaseBackup::BackupTo(const QString& file)
{
    // The params and the file are captured by value into the work lambda.
    const fb::ServiceParams params{m_target.server, m_user, m_password};
    const QString caption =
        m_global.Translate(QStringLiteral("proceed_backup_database"), QStringLiteral("probíhá zálohování databáze ..."));
    RunService(caption, [this, params, file] {
        fb::ServiceManager service(params);
        fb::BackupOptions options;
        options.ignoreLimbo = true;
        options.nonTransportable = true;
        // Without streaming, the server writes the backup itself under the given path, and each of
        // its lines goes through AddLine.
        if (!Streamed()) {
            service.backup(m_target.database, file, [this](const QString& line) { AddLine(line); }, options);
            return;
        }
        // A server writes the backup into the service connection; the file appears under its name
        // only once the whole backup has arrived.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            throw AbortError(QStringLiteral("Soubor %1 nelze zapsat: %2").arg(file, out.errorString()));
        AddLine(QStringLiteral("Záloha databáze %1 ze serveru %2 do souboru %3").arg(m_target.database, m_target.server, file));
        service.backupToDevice(m_target.database, out, TransferProgress(), options);
        // When commit fails the partial file never takes the backup's name, and the failure is
        // thrown.
        if (!out.commit())
            throw AbortError(QStringLiteral("Soubor %1 nelze zapsat: %2").arg(file, out.errorString()));
        // The size is read from the committed file.
        AddLine(QStringLiteral("Záloha přenesena: %1 bajtů").arg(QFileInfo(file).size()));
    });
}

void TDatabaseBackup::RestoreFrom(const QString& file, const QString& database, bool replace)
{
    const fb::ServiceParams params{m_target.server, m_user, m_password};
    const QString caption =
        m_global.Translate(QStringLiteral("proceed_restore_database"), QStringLiteral("probíhá obnova databáze ..."));
    RunService(caption, [this, params, file, database, replace] {
        fb::ServiceManager service(params);
        const auto onLine = [this](const QString& line) { AddLine(line); };
        // Without streaming, the server reads the backup itself from the given path.
        if (!Streamed()) {
            service.restore(file, database, replace, onLine);
            return;
        }
        // A server reads the backup from this computer through the service connection.
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            throw AbortError(QStringLiteral("Soubor %1 nelze číst: %2").arg(file, in.errorString()));
        // The engine reports only a failure here: the steps are this side's lines.
        AddLine(QStringLiteral("Obnova databáze %1 na serveru %2 ze souboru %3").arg(database, m_target.server, file));
        service.restoreFromDevice(in, database, replace, onLine, TransferProgress());
        // Reports the size of the backup file read, not of the restored database.
        AddLine(QStringLiteral("Obnova dokončena: %1 bajtů zálohy").arg(in.size()));
    });
}

void TDatabaseBackup::DropScratch(const QString& database)
{
    try {
        fb::ConnectParams params;
        // With a server the attach string is server:path; without one it is the path alone.
        params.database = m_target.server.isEmpty() ? database : m_target.server + u':' + database;
        params.user = m_user;
        params.password = m_password;
        // Attaches to the scratch database only to drop it; any failure is logged, never thrown.
        fb::Attachment::attach(params).dropDatabase();
    } catch (const std::exception& e) {
        // A restore that broke off may have left no file at all.
        WriteLog(QStringLiteral("Zkušební databáze obnovy nebyla odstraněna: ") + FailureText(e));
    }
}

bool TDatabaseBackup::Backup()
{
    if (!CheckUsable())
        return false;
    FileDialogRequest request;
    request.folder = m_global.GetUsrDir();
    request.filterCaption = QStringLiteral("*.bck");
    request.filterMask = QStringLiteral("*.bck");
    request.defaultSuffix = QStringLiteral("bck");
    // The proposed name uses the date from Now.
    request.fileName = ProposedBackupName(Now().date());
    request.confirmOverwrite = true;
    const QString file = Ui().SelectSaveFile(request);
    // An empty path ends the action without a backup.
    if (file.isEmpty())
        return false;
    try {
        BackupTo(file);
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("Zálohu databáze se nepodařilo vytvořit!\r\n") + FailureText(e);
        WriteLog(text);
        Ui().ShowMessage(text);
        return false;
    }
    WriteLog(QStringLiteral("Záloha databáze: ") + file);
    // After success the backup's folder is opened.
    Ui().OpenPath(QFileInfo(file).absolutePath());
    return true;
}

TRestoreOutcome TDatabaseBackup::Restore(const std::function<bool()>& closeWindows)
{
    if (!CheckUsable())
        return TRestoreOutcome::Nothing;
    FileDialogRequest request;
    request.folder = m_global.GetUsrDir();
    request.filterCaption = QStringLiteral("*.bck");
    request.filterMask = QStringLiteral("*.bck");
    request.defaultSuffix = QStringLiteral("bck");
    const QString file = Ui().SelectOpenFile(request);
    if (file.isEmpty())
        return TRestoreOutcome::Nothing;
    const QString question = QStringLiteral("Databáze %1 bude nahrazena obsahem zálohy %2 pro všechny uživatele.\r\n"
                                            "Přejete si pokračovat?")
                                 .arg(m_target.database, file);
    if (Ui().Ask(question, UiButtons::YesNo) != UiAnswer::Yes)
        return TRestoreOutcome::Nothing;
    // A false from closeWindows stops the restore before any backup or change.
    if (closeWindows && !closeWindows())
        return TRestoreOutcome::Nothing;

    // One stamp names both the safety backup and the scratch database, so the files of one restore
    // share it.
    const QString stamp = Now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString safety = SafetyFolder() + QStringLiteral("beacon-pred-obnovou-%1.bck").arg(stamp);
    const QString failed = m_global.Translate(QStringLiteral("cannot_restore_database"), QStringLiteral("Nepodařilo se data obnovit!"));
    try {
        // The safety backup must succeed before the connection is closed; on failure the result is
        // Failed and the database is untouched.
        if (!QDir().mkpath(SafetyFolder()))
            throw AbortError(QStringLiteral("Složku %1 nelze vytvořit.").arg(SafetyFolder()));
        BackupTo(safety);
    } catch (const std::exception& e) {
        const QString text = failed + QStringLiteral("\r\nBezpečnostní zálohu databáze se nepodařilo vytvořit; "
                                                     "databáze zůstala beze změny.\r\n")
                             + FailureText(e);
        WriteLog(text);
        Ui().ShowMessage(text);
        return TRestoreOutcome::Failed;
    }
    WriteLog(QStringLiteral("Bezpečnostní záloha před obnovou: ") + safety);

    // The client's own connection is closed before anything is restored into the database path.
    m_global.CloseConnection();
    QString failure;
    bool replaced = false;
    // The chosen file restored beside the database first: a file the engine cannot read fails
    // here, before the database is touched.
    const QString scratch = m_target.database + QStringLiteral(".kontrola-%1").arg(stamp);
    try {
        // With replace false the backup is restored into a new scratch database beside the real
        // one, which tests the file.
        RestoreFrom(file, scratch, false);
    } catch (const std::exception& e) {
        failure = FailureText(e);
    }
    // The scratch database is dropped whether the test restore worked or not.
    DropScratch(scratch);
    if (failure.isEmpty()) {
        try {
            // Only a clean test restore reaches the replace of the real database.
            RestoreFrom(file, m_target.database, true);
            replaced = true;
        } catch (const std::exception& e) {
            failure = FailureText(e);
            // The replace may have broken off after the old database was gone: it comes back from
            // the safety backup (refused, like the replace, while others are attached: then the
            // database was never touched).
            try {
                RestoreFrom(safety, m_target.database, true);
            } catch (const std::exception& again) {
                WriteLog(QStringLiteral("Databáze nebyla vrácena z bezpečnostní zálohy: ") + FailureText(again));
            }
        }
    }
    if (replaced) {
        WriteLog(QStringLiteral("Databáze obnovena ze zálohy: ") + file);
        // The restart passes the settings file so that the new program opens the same database; if
        // starting fails, the user is asked to start it again.
        if (Ui().StartProgram(QCoreApplication::applicationFilePath(), {m_global.SettingsFileName()}))
            return TRestoreOutcome::Restart;
        Ui().ShowMessage(QStringLiteral("Databáze byla obnovena ze zálohy. Spusťte program znovu."));
        return TRestoreOutcome::Restored;
    }
    const QString where = QStringLiteral("\r\nBezpečnostní záloha databáze: ") + safety;
    WriteLog(failed + QStringLiteral("\r\n") + failure + where);
    // Whether the old connection can be reopened decides between Failed and Unavailable.
    if (!m_global.TryGetConnection()) {
        Ui().ShowMessage(failed + QStringLiteral("\r\n") + failure
                         + QStringLiteral("\r\nDatabázi se nepodařilo znovu otevřít; program skončí.") + where);
        return TRestoreOutcome::Unavailable;
    }
    Ui().ShowMessage(failed + QStringLiteral("\r\n") + failure + QStringLiteral("\r\nDatabáze zůstala beze změny.") + where);
    return TRestoreOutcome::Failed;
}

} // namespace beacon
