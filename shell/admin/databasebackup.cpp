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
#include <QRegularExpression>

namespace beacon {

namespace {

constexpr int kMaxDatabaseName = 255;
// How many of the service's last lines a failure message shows.
constexpr int kShownLines = 6;

} // namespace

TBackupTarget BackupTargetOf(const QString& connectionString)
{
    const QString text = connectionString.trimmed();
    const qsizetype colon = text.indexOf(u':');
    TBackupTarget target;
    // Position counted from 1: a ":" at position 1 or 2 is a drive letter's, not a server's.
    if (colon < 2) {
        target.database = text;
    } else {
        target.server = text.left(colon);
        target.database = text.mid(colon + 1);
    }
    if (target.database.size() > kMaxDatabaseName)
        throw AbortError(QStringLiteral("Název databáze je delší než %1 znaků: %2").arg(kMaxDatabaseName).arg(target.database));
    if (target.database.isEmpty())
        throw AbortError(QStringLiteral("Nastavení připojení neuvádí databázi."));
    return target;
}

bool IsLocalServer(const QString& server)
{
    static const QRegularExpression local(QStringLiteral("^(localhost|127\\.0\\.0\\.1|::1|\\[::1\\])?(/\\d+)?$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return local.match(server.trimmed()).hasMatch();
}

QString ProposedBackupName(const QDate& date)
{
    return date.toString(QStringLiteral("'beacon-'yyMMdd'.bck'"));
}

TDatabaseBackup::TDatabaseBackup(TLNVGlobal& global)
    : Now([] { return QDateTime::currentDateTime(); })
    , m_global(global)
{
}

bool TDatabaseBackup::Available() const
{
    return m_global.GetSetting(QStringLiteral("connection-type")).trimmed().compare(QLatin1String("NATIVE-INTERBASE"),
                                                                                      Qt::CaseInsensitive) == 0;
}

QString TDatabaseBackup::SafetyFolder() const
{
    return m_global.GetUsrDir() + QStringLiteral("zalohy/");
}

bool TDatabaseBackup::CheckUsable()
{
    if (!RequireAdministration() || !Available())
        return false;
    try {
        m_target = BackupTargetOf(m_global.GetSetting(QStringLiteral("connection-string")));
    } catch (const AbortError& e) {
        Ui().ShowMessage(e.message());
        return false;
    }
    if (!IsLocalServer(m_target.server)) {
        Ui().ShowMessage(QStringLiteral("Databáze je na serveru %1: zálohu a obnovu spusťte na tom počítači, "
                                        "soubor zálohy leží na jeho disku.")
                             .arg(m_target.server));
        return false;
    }
    m_user = m_global.GetSetting(QStringLiteral("connection-login"));
    m_password = m_global.GetSetting(QStringLiteral("connection-passwd"));
    return true;
}

QString TDatabaseBackup::Masked(const QString& text) const
{
    if (m_password.isEmpty())
        return text;
    QString masked = text;
    return masked.replace(m_password, QStringLiteral("*****"));
}

QString TDatabaseBackup::FailureText(const std::exception& e) const
{
    QString text;
    if (const auto* fbError = dynamic_cast<const fb::Error*>(&e))
        text = fbError->text();
    else if (const auto* abort = dynamic_cast<const AbortError*>(&e))
        text = abort->message();
    else
        text = QString::fromUtf8(e.what());
    const QStringList last = m_lines.mid(std::max<qsizetype>(0, m_lines.size() - kShownLines));
    if (!last.isEmpty())
        text += QStringLiteral("\r\n\r\n") + last.join(QStringLiteral("\r\n"));
    return Masked(text);
}

void TDatabaseBackup::RunService(const QString& caption, const std::function<void()>& work)
{
    m_lines.clear();
    WriteLog(caption);
    Ui().RunAndWait(caption, work);
}

void TDatabaseBackup::BackupTo(const QString& file)
{
    const fb::ServiceParams params{m_target.server, m_user, m_password};
    const QString caption =
        m_global.Translate(QStringLiteral("proceed_backup_database"), QStringLiteral("probíhá zálohování databáze ..."));
    RunService(caption, [this, params, file] {
        fb::ServiceManager service(params);
        fb::BackupOptions options;
        options.ignoreLimbo = true;
        options.nonTransportable = true;
        service.backup(m_target.database, file, [this](const QString& line) {
            const QString shown = Masked(line);
            m_lines << shown;
            WriteLog(shown);
            WaitProgress(0, 1, shown);
        }, options);
    });
}

void TDatabaseBackup::RestoreFrom(const QString& file, const QString& database, bool replace)
{
    const fb::ServiceParams params{m_target.server, m_user, m_password};
    const QString caption =
        m_global.Translate(QStringLiteral("proceed_restore_database"), QStringLiteral("probíhá obnova databáze ..."));
    RunService(caption, [this, params, file, database, replace] {
        fb::ServiceManager service(params);
        service.restore(file, database, replace, [this](const QString& line) {
            const QString shown = Masked(line);
            m_lines << shown;
            WriteLog(shown);
            WaitProgress(0, 1, shown);
        });
    });
}

void TDatabaseBackup::DropScratch(const QString& database)
{
    try {
        fb::ConnectParams params;
        params.database = m_target.server.isEmpty() ? database : m_target.server + u':' + database;
        params.user = m_user;
        params.password = m_password;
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
    request.fileName = ProposedBackupName(Now().date());
    request.confirmOverwrite = true;
    const QString file = Ui().SelectSaveFile(request);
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
    if (closeWindows && !closeWindows())
        return TRestoreOutcome::Nothing;

    const QString stamp = Now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString safety = SafetyFolder() + QStringLiteral("beacon-pred-obnovou-%1.bck").arg(stamp);
    const QString failed = m_global.Translate(QStringLiteral("cannot_restore_database"), QStringLiteral("Nepodařilo se data obnovit!"));
    try {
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

    m_global.CloseConnection();
    QString failure;
    bool replaced = false;
    // The chosen file restored beside the database first: a file the engine cannot read fails
    // here, before the database is touched.
    const QString scratch = m_target.database + QStringLiteral(".kontrola-%1").arg(stamp);
    try {
        RestoreFrom(file, scratch, false);
    } catch (const std::exception& e) {
        failure = FailureText(e);
    }
    DropScratch(scratch);
    if (failure.isEmpty()) {
        try {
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
        if (Ui().StartProgram(QCoreApplication::applicationFilePath(), {m_global.SettingsFileName()}))
            return TRestoreOutcome::Restart;
        Ui().ShowMessage(QStringLiteral("Databáze byla obnovena ze zálohy. Spusťte program znovu."));
        return TRestoreOutcome::Restored;
    }
    const QString where = QStringLiteral("\r\nBezpečnostní záloha databáze: ") + safety;
    WriteLog(failed + QStringLiteral("\r\n") + failure + where);
    if (!m_global.TryGetConnection()) {
        Ui().ShowMessage(failed + QStringLiteral("\r\n") + failure
                         + QStringLiteral("\r\nDatabázi se nepodařilo znovu otevřít; program skončí.") + where);
        return TRestoreOutcome::Unavailable;
    }
    Ui().ShowMessage(failed + QStringLiteral("\r\n") + failure + QStringLiteral("\r\nDatabáze zůstala beze změny.") + where);
    return TRestoreOutcome::Failed;
}

} // namespace beacon
