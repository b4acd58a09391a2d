/*
 * Implements the service's global object: settings held as the object's own fields, a log file
 * appended under one lock, and a main connection that runs the update script before it is handed
 * out. SetServiceFolder comes first, since every file path and the default database path are built
 * from the folder. InitNew must run before the rest, as it creates the fields and the name list
 * that LoadSettings, Save and GetSetting work from. The update run uses one bracket per command
 * plus one per build, so an interrupted start resumes where it stopped. The cached lists are built
 * on the main connection and freed with it.
 */
#include "service/serviceglobal.h"

#include "modules/organizations/records/organisations.h"

#include "base/errors.h"
#include "base/formatsettings.h"
#include "db/connectiontypes.h"
#include "db/dbmodel.h"
#include "db/statements.h"
#include "db/updatescripts.h"
#include "definitions/codelists.h"
#include "definitions/paramdefinitions.h"
#include "inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace beacon::service {

namespace {

const QString kSection = QStringLiteral("setting");
constexpr int kStampWidth = 21;

// One lock for the log of the process: lines of the mail threads never interleave.
QMutex& LogMutex()
{
    // A function-local static is built once, on first use, even when several threads log at the
    // same moment.
    static QMutex mutex;
    return mutex;
}

// Whether anybody but the owner may change the file (a missing file is nobody's risk).
bool WritableByOthers(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    // Only the group and other write bits count; the owner's bits and all read bits are not looked
    // at.
    return info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther);
}

} // namespace

QString ServiceLogStamp(const QDateTime& when)
{
    // The format gives 19 characters, so two blanks follow; left() cuts a longer text, so every
    // stamp is exactly 21 wide.
    return when.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")).left(kStampWidth).leftJustified(kStampWidth, u' ');
}

QByteArray FormatServiceLog(const QString& stamp, const QString& text)
{
    QString out;
    QString prefix = stamp;
    QString line;
    // Each CR ends a line even when that line is empty, so "a\r\rb" writes three lines, the second
    // only blanks; LF, tab and other control characters are dropped rather than starting lines.
    for (const QChar c : text) {
        if (c == u'\r') {
            out += prefix + line + u'\r';
            line.clear();
            prefix = QString(kStampWidth, u' ');
        } else if (c.unicode() >= 32) {
            line += c;
        }
    }
    // Text after the last CR gets a CR of its own; a message that is empty, or only control
    // characters other than CR, yields no bytes, and WriteLog then writes nothing.
    if (!line.isEmpty())
        out += prefix + line + u'\r';
    return out.toUtf8();
}

const QString TLNVGlobal::SettingsFileName = QStringLiteral("beacon.ini");
const QString TLNVGlobal::UpdateFileName = QStringLiteral("beacon.upd");
const QString TLNVGlobal::LogFileName = QStringLiteral("beacon.log");

TLNVGlobal::TLNVGlobal() = default;

TLNVGlobal::~TLNVGlobal()
{
    CloseConnection();
}

QDateTime TLNVGlobal::Now() const
{
    return Clock ? Clock() : QDateTime::currentDateTime();
}

void TLNVGlobal::SetServiceFolder(const QString& folder)
{
    m_folder = folder;
    // An empty folder stays empty rather than becoming "/", and WriteLog treats an empty folder as
    // having no log.
    if (!m_folder.isEmpty() && !m_folder.endsWith(u'/'))
        m_folder += u'/';
}

// --- settings --------------------------------------------------------------------------------------

void TLNVGlobal::InitNew()
{
    TZelFields s;
    m_settingNames.clear();
    // Every setting goes through this lambda, so m_settingNames holds exactly the settings made
    // here, in this order, and only those are read by LoadSettings and written by Save.
    auto add = [&](const QString& name, int kind, const QString& text = QString()) {
        m_settingNames << name;
        return s.AddField(name, kind, text);
    };
    // Both print dates default to the day of Now(), so a fixed Clock fixes them as well.
    const double today = FormatSettings::FromQDate(Now().date());
    add(QStringLiteral("connection-type"), zft_string, QStringLiteral("NATIVE-INTERBASE"));
    add(QStringLiteral("connection-string"), zft_string, m_folder + QStringLiteral("beacon.gdb"));
    add(QStringLiteral("connection-login"), zft_string, QStringLiteral("sysdba"));
    // No built-in password: an empty one refuses the start (StartRefusal).
    add(QStringLiteral("connection-passwd"), zft_string);
    // As in the client: the character set of the connection, so both read the texts alike.
    add(QStringLiteral("connection-charset"), zft_string, QStringLiteral("WIN1250"));
    add(QStringLiteral("caption"), zft_string, QStringLiteral("Office Beacon [%s]"));
    add(QStringLiteral("company"), zft_string);
    add(QStringLiteral("usr-forgot"), zft_integer, QStringLiteral("0"));
    add(QStringLiteral("usr-ncknam"), zft_string);
    add(QStringLiteral("usr-passwd"), zft_string);
    add(QStringLiteral("tmp"), zft_string);
    add(QStringLiteral("select"), zft_integer, QStringLiteral("-1"));
    add(QStringLiteral("grpqry"), zft_integer, QStringLiteral("0"));
    add(QStringLiteral("impdir"), zft_string);
    add(QStringLiteral("imporg"), zft_string);
    add(QStringLiteral("impter"), zft_string);
    add(QStringLiteral("impcis"), zft_string);
    add(QStringLiteral("properties"), zft_integer, QStringLiteral("0"));
    add(QStringLiteral("loged"), zft_integer, QStringLiteral("1"));
    add(QStringLiteral("mail-refresh"), zft_integer, QStringLiteral("180000"));
    add(QStringLiteral("group"), zft_integer, QStringLiteral("2"));
    add(QStringLiteral("prnusr"), zft_string, QStringLiteral("0"));
    add(QStringLiteral("prn_od"), zft_date)->SetAsDate(today);
    add(QStringLiteral("prn_do"), zft_date)->SetAsDate(today);
    add(QStringLiteral("ver-pref"), zft_string);
    add(QStringLiteral("ver-build"), zft_integer, QStringLiteral("0"));
    add(QStringLiteral("platce-dph"), zft_integer, QStringLiteral("0"));
    // Clearing the flags after SetFields keeps the defaults from counting as unsaved changes.
    SetFields(s);
    GetFields().SetModified(false);
    SetModified(false);
}

QString TLNVGlobal::GetSetting(const QString& name) const
{
    // Before InitNew the object has no fields, so every setting reads as empty; an unknown name
    // also gives an empty text.
    const TZelFields* fields = FieldsOrNull();
    const TZelField* field = fields ? fields->FindField(name) : nullptr;
    return field ? field->GetText() : QString();
}

void TLNVGlobal::SetSetting(const QString& name, const QString& text)
{
    TZelField* field = FieldByName(name);
    if (!field)
        throw AbortError(QStringLiteral("Neznámé nastavení %1").arg(name));
    // Unknown names throw instead of adding a field, so the settings stay the ones InitNew made;
    // the value is trimmed just as LoadSettings trims what it reads from the file.
    field->SetText(text.trimmed());
}

void TLNVGlobal::LoadSettings()
{
    std::unique_ptr<IniFile> ini;
    try {
        // A file that cannot be opened is logged and turned into an AbortError, so the caller sees
        // one kind of failure.
        ini = std::make_unique<IniFile>(GetIniFileName());
    } catch (const IniError& e) {
        WriteLog(e.message());
        throw AbortError(e.message());
    }
    for (const QString& name : m_settingNames) {
        TZelField* field = FieldByName(name);
        // The current display text is passed as the default, so a missing key leaves the setting
        // as it was.
        const QString value = ini->readString(kSection, name, field->GetDisplayText()).trimmed();
        try {
            field->SetText(value);
        } catch (const ConvertError& e) {
            // A value that is not of the setting's kind keeps the default.
            WriteLog(QStringLiteral("%1 - %2").arg(name, e.message()));
        }
    }
    WriteLog(QStringLiteral("Načten Ini File"));
}

void TLNVGlobal::Save()
{
    std::vector<std::pair<QString, QString>> values;
    for (const QString& name : m_settingNames) {
        const QString text = FieldByName(name)->GetDisplayText();
        // Values that IniFile::canHold refuses are not written.
        if (IniFile::canHold(name, text))
            values.emplace_back(name, text);
    }
    try {
        IniFile ini(GetIniFileName());
        ini.setHoldsSecret(true);
        ini.writeValues(kSection, values);
    } catch (const IniError& e) {
        WriteLog(e.message());
        throw AbortError(e.message());
    }
    // The flag clears only after a successful write; a failure throws first and leaves the object
    // modified.
    SetModified(false);
}

QString TLNVGlobal::StartRefusal() const
{
    // The files are checked before the password, and the first file writable by others is named,
    // so a refusal reports one reason at a time.
    for (const QString& name : {SettingsFileName, UpdateFileName}) {
        if (WritableByOthers(m_folder + name))
            return QStringLiteral("Soubor %1 smí měnit i jiní uživatelé než účet služby; služba se nespustí, dokud "
                                  "nebude přístupný jen jí (chmod 600).").arg(m_folder + name);
    }
    if (GetSetting(QStringLiteral("connection-passwd")).isEmpty())
        return QStringLiteral("connection-passwd není nastaveno v %1; služba se nespustí bez hesla k databázi.")
            .arg(m_folder + SettingsFileName);
    return QString();
}

// --- log ---------------------------------------------------------------------------------------------

void TLNVGlobal::WriteLog(const QString& text)
{
    // Before the settings exist only the default 1 counts, so the start lines are always written.
    const QString loged = GetSetting(QStringLiteral("loged"));
    // Only "1" after trimming, or an empty value, lets lines through; "0" or any other text turns
    // the log off.
    if (!loged.isEmpty() && loged.trimmed() != QLatin1String("1"))
        return;
    const QByteArray bytes = FormatServiceLog(ServiceLogStamp(Now()), text);
    // Formatting runs outside the lock, which covers only opening and writing the file.
    if (bytes.isEmpty() || m_folder.isEmpty())
        return;
    QMutexLocker lock(&LogMutex());
    // The file is declared after the locker, so it is closed before the lock is released.
    QFile file(m_folder + LogFileName);
    // Append only: a log is never truncated, whatever another writer does.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(bytes);
}

QString TLNVGlobal::Translate(const QString&, const QString& defaultText)
{
    return defaultText;
}

// --- connections -------------------------------------------------------------------------------------

TZelDBModel& TLNVGlobal::GetConnection()
{
    if (m_connection)
        return *m_connection;
    WriteLog(QStringLiteral("Připojování..."));
    try {
        // Assigned before EnsureBuildTable and RunUpdates, so their own GetConnection calls return
        // this connection instead of opening another.
        m_connection = NewConnection();
    } catch (const AbortError& e) {
        // The password is masked before the message is logged or thrown; m_connection stays empty,
        // so the next call tries again.
        const QString message = MaskPasswords(e.message(), GetSetting(QStringLiteral("connection-passwd")));
        WriteLog(message);
        throw ConnectionUnavailable(message);
    }
    WriteLog(QStringLiteral("Připojeno"));
    try {
        EnsureBuildTable(*m_connection, GetSetting(QStringLiteral("connection-type")),
                         [this](const QString& line) { WriteLog(line); });
        RunUpdates();
    } catch (...) {
        // Any failure after opening closes the connection, so the next call reopens it and runs
        // the table check and the updates again.
        CloseConnection();
        throw;
    }
    return *m_connection;
}

std::unique_ptr<TZelDBModel> TLNVGlobal::NewConnection()
{
    // Every call opens a new model that the caller owns; it never shares the main connection.
    return OpenModel(GetSetting(QStringLiteral("connection-type")), GetSetting(QStringLiteral("connection-string")),
                     GetSetting(QStringLiteral("connection-login")), GetSetting(QStringLiteral("connection-passwd")),
                     GetSetting(QStringLiteral("connection-charset")));
}

void TLNVGlobal::CloseConnection()
{
    // The lists were made on this connection, so they are freed before it closes.
    m_ownOrganisation.reset();
    m_applications.reset();
    m_codeLists.reset();
    if (m_connection) {
        try {
            // Errors of the disconnect are logged, not thrown, so the destructor, which calls
            // this, does not pass on a std::exception.
            m_connection->Disconnect();
        } catch (const std::exception& e) {
            WriteLog(ErrorText(e));
        }
    }
    m_connection.reset();
}

// --- builds ------------------------------------------------------------------------------------------

int TLNVGlobal::ProgramBuild() const
{
    bool ok = false;
    // A missing or non-numeric ver-build gives 0, and with that RunUpdates applies nothing.
    const int build = GetSetting(QStringLiteral("ver-build")).trimmed().toInt(&ok);
    return ok ? build : 0;
}

void TLNVGlobal::LoadLastDbBuild()
{
    TZelSelector selector(&GetConnection());
    selector.SQL = QStringList{QStringLiteral("SELECT cbuild FROM cisver ORDER BY cbuild DESC")};
    selector.Execute();
    // The rows come in descending order, so the first is the highest build; an empty table counts
    // as build 0.
    m_lastDbBuild = selector.Rows.IsEmpty() ? 0 : selector.Rows.GetRow(0)->GetField(0)->GetAsInteger();
}

void TLNVGlobal::StoreDbBuild(int build, TZelDBModel& connection)
{
    TZelSelector recorded(&connection);
    recorded.SQL = QStringList{QStringLiteral("SELECT cbuild FROM cisver WHERE cbuild = :b")};
    recorded.GetParams().AddField(QStringLiteral("b"), zft_integer)->SetAsInteger(build);
    recorded.Execute();
    // A build already present is not inserted again, so storing it twice leaves one row.
    if (recorded.Rows.Count() > 0)
        return;
    TZelFields row;
    row.AddField(QStringLiteral("datadd"), zft_datetime)->SetAsDateTime(FormatSettings::FromQDateTime(Now()));
    row.AddField(QStringLiteral("cbuild"), zft_integer)->SetAsInteger(build);
    connection.Insert(row, QStringLiteral("cisver"));
}

QString TLNVGlobal::CommandRecord(int build, int command)
{
    // For build 5, command 2 this gives "beacon.upd/build-5/command-2".
    return QStringLiteral("%1/build-%2/command-%3").arg(UpdateFileName).arg(build).arg(command);
}

void TLNVGlobal::RunUpdates()
{
    LoadLastDbBuild();
    const QString path = m_folder + UpdateFileName;
    // The last build is read first, so m_lastDbBuild is current even when the script is missing or
    // there is nothing to apply.
    if (!QFileInfo::exists(path) || ProgramBuild() <= m_lastDbBuild)
        return;
    std::unique_ptr<IniFile> script;
    try {
        script = std::make_unique<IniFile>(path);
    } catch (const IniError& e) {
        WriteLog(e.message());
        return;
    }
    // Where each command's record is kept until its build is recorded.
    EnsureUpdateRecordTable(GetConnection(), [this](const QString& line) { WriteLog(line); });
    // With last build 3 and program build 6, builds 4, 5 and 6 are tried; if 5 fails, the loop
    // stops with m_lastDbBuild at 4 and 6 is not tried.
    for (int build = m_lastDbBuild + 1; build <= ProgramBuild(); ++build) {
        if (!ApplyBuild(*script, build)) {
            WriteLog(QStringLiteral("Build %1 nebyl zapsán; zkusí se znovu při příštím spuštění.").arg(build));
            return;
        }
        m_lastDbBuild = build;
    }
}

namespace {

// Runs the work in a bracket of its own; a failure rolls it back and passes on.
void InOwnBracket(TZelDBModel& model, const std::function<void()>& work)
{
    model.BeginWork();
    try {
        work();
        model.CommitWork();
    } catch (...) {
        // The work may have ended the bracket itself, so the rollback runs only while one is still
        // open; the exception is passed on either way.
        if (model.InBracket())
            model.RollbackWork();
        throw;
    }
}

} // namespace

bool TLNVGlobal::ApplyBuild(IniFile& script, int build)
{
    QStringList records;
    // A build with a failed command gets no row and keeps its records, so the commands already
    // done are skipped at the next start.
    if (!RunBuildCommands(script, build, &records))
        return false;
    TZelDBModel& model = GetConnection();
    // The build's row replaces its commands' records in one transaction: a kill leaves either.
    try {
        InOwnBracket(model, [&] {
            StoreDbBuild(build, model);
            // records lists every command of the build, including those done at an earlier start,
            // so all of their records are removed.
            for (const QString& record : records)
                DeleteUpdateRecord(model, record);
        });
    } catch (const std::exception& e) {
        WriteLog(ErrorText(e));
        return false;
    }
    return true;
}

bool TLNVGlobal::RunBuildCommands(IniFile& script, int build, QStringList* records)
{
    const QString section = QStringLiteral("Build-%1").arg(build);
    TZelDBModel& model = GetConnection();
    bool succeeded = true;
    for (int i = 1;; ++i) {
        // The Exceptions key defaults to "0", so a command without it must succeed.
        const bool expected = script.readString(section, QStringLiteral("Exceptions-%1").arg(i), QStringLiteral("0")).trimmed()
                              == QLatin1String("1");
        const QString command = script.readString(section, QStringLiteral("Command-%1").arg(i)).trimmed();
        // Numbering starts at 1 and the first missing or empty command ends the build, so commands
        // after a gap are never read.
        if (command.isEmpty())
            break;
        const QString record = CommandRecord(build, i);
        // The record is listed before the done check, so commands skipped as done are also cleared
        // when the build is recorded.
        if (records)
            *records << record;
        if (IsUpdateRecorded(model, record)) {
            WriteLog(QStringLiteral("DONE BEFORE %1: %2").arg(record, command));
            continue;
        }
        WriteLog(QStringLiteral("UPDATE: %1").arg(command));
        try {
            // The command and its record commit together: done and recorded, or neither.
            InOwnBracket(model, [&] {
                model.ExecScriptText(command);
                StoreUpdateRecord(model, record);
            });
            continue;
        } catch (const std::exception& e) {
            WriteLog(ErrorText(e));
        }
        if (!expected) {
            succeeded = false;
            // A failure does not stop the build: later commands still run and are recorded, and
            // only the build's row is held back.
            continue;
        }
        // A failure the script expects settles the command as well.
        try {
            // The record gets a bracket of its own because the command's bracket was rolled back.
            InOwnBracket(model, [&] { StoreUpdateRecord(model, record); });
        } catch (const std::exception& e) {
            WriteLog(ErrorText(e));
            succeeded = false;
        }
    }
    return succeeded;
}

// --- cached lists ------------------------------------------------------------------------------------

TQDMCislstList& TLNVGlobal::GetCodeLists()
{
    if (!m_codeLists) {
        // The list is loaded before it is stored, so a failed load leaves m_codeLists empty and
        // the next call tries again; GetApplications works the same way.
        auto lists = NewSQLObject<TQDMCislstList>(this);
        lists->SetModel(&GetConnection());
        lists->LoadSQL(QStringLiteral("SELECT * FROM cislst ORDER BY typpro, cisnam"));
        m_codeLists = std::move(lists);
    }
    return *m_codeLists;
}

TQDMProduktList& TLNVGlobal::GetApplications()
{
    if (!m_applications) {
        auto types = NewSQLObject<TQDMProduktList>(this);
        types->SetModel(&GetConnection());
        types->LoadSQL(QStringLiteral("SELECT * FROM cisval WHERE cislst=7 ORDER BY cisord"));
        m_applications = std::move(types);
    }
    return *m_applications;
}

TQDMeviorgItem& TLNVGlobal::GetOwnOrganisation()
{
    if (!m_ownOrganisation) {
        m_ownOrganisation = NewSQLObject<TQDMeviorgItem>();
        m_ownOrganisation->SetModel(&GetConnection());
    }
    TQDMeviorgItem& own = *m_ownOrganisation;
    // Ident -1 marks a failed load and stops further tries until CloseConnection frees the record;
    // a record that already has OwnIdent is not loaded again.
    if (own.Ident() != Organisation::OwnIdent && own.Ident() >= 0) {
        try {
            own.LoadById(Organisation::OwnIdent);
        } catch (const std::exception& e) {
            WriteLog(ErrorText(e));
            own.SetIdent(-1);
        }
    }
    return own;
}

} // namespace beacon::service
