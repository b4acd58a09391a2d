/*
 * Implements the client's process-wide application object: a mutex-guarded slot for the main
 * connection settings, the global.ini reader and folder rules, and TLNVGlobal's settings, log,
 * dictionary, connection, build, user and macro methods. GetIniFileName decides the settings path
 * once, InitNew builds the default setting fields and records their names in m_settingNames, and
 * ReadSettingsFile and Save walk only those names, so InitNew must run before LoadSettings or
 * Save. GetConnection opens the main connection lazily and publishes its settings to the shared
 * slot, which NewConnection reads from any thread. The dictionary is created lazily under
 * m_dictionaryMutex.
 */
#include "global/clientglobal.h"

#include "db/connectrefused.h"

#include "base/utilities.h"
#include "base/formatsettings.h"
#include "inifile.h"
#include "db/dbmodel.h"
#include "db/updatescripts.h"
#include "base/uiservices.h"
#include "xml/translation.h"
#include "db/connectiontypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>

namespace beacon {

namespace {

// Section of the user's settings file that ReadSettingsFile reads and Save writes; kClientSection
// is the section read from global.ini.
const QString kSettingSection = QStringLiteral("setting");
const QString kClientSection = QStringLiteral("CLIENT");
// Logged in place of the value of every setting IsSecretSetting accepts.
const QString kMaskedSecret = QStringLiteral("********");

// --- the process-wide saved connection settings ---------------------------------------------------

QMutex& savedConnectionMutex()
{
    // Function-local statics are built on first call, so callers in any thread or
    // static-initialisation order find the mutex and the slot constructed.
    static QMutex mutex;
    return mutex;
}

// Touched only while savedConnectionMutex is held; callers copy values in and out and keep no
// reference past the lock.
TSavedConnection& savedConnectionSlot()
{
    static TSavedConnection connection;
    return connection;
}

// Appends '/' unless the text is empty or already ends with one: "C:/B" becomes "C:/B/", and ""
// stays "" so a joined file name stays relative.
QString withSlash(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

// The day number (days since 30 December 1899) of a date.
int dayNumber(const QDate& date)
{
    // FromQDate yields a floating day number; the int form is used for arithmetic such as "today +
    // 7" stored as integer setting text.
    return static_cast<int>(FormatSettings::FromQDate(date));
}

// The name stored data and update scripts use for a program of ours: the Windows file name of
// the program, lower case ("beacon" → "beacon.exe").
QString programNameInData(const QString& fileName)
{
    // Lower-casing comes first so "Beacon.EXE" becomes "beacon.exe" with no second extension, and
    // "Beacon" becomes "beacon.exe".
    QString name = fileName.toLower();
    if (!name.endsWith(QLatin1String(".exe")))
        name += QLatin1String(".exe");
    return name;
}

// One text macro: its name and field kind, in the order ExpandMacros walks them.
struct MacroDef
{
    // Latin-1 literal turned into the field name passed to AddField.
    const char* name;
    // One of the zft_ field kinds, passed unchanged to AddField.
    int kind;
};

// This order becomes the order of m_macros, which ExpandMacros follows. With a bare "%s" pattern
// it matters: "today" is replaced before "day" is tried, so "day" cannot break the longer name.
constexpr MacroDef kMacros[] = {
    {"today", zft_date},        {"firstweekday", zft_date}, {"lastweekday", zft_date},
    {"firstmonthday", zft_date}, {"lastmonthday", zft_date}, {"time", zft_datetime},
    {"company", zft_string},    {"copyright", zft_string},  {"tommorow", zft_date},
    {"ysteryday", zft_date},    {"year", zft_integer},      {"month", zft_integer},
    {"day", zft_integer},
};

const QString kCopyright = QStringLiteral("www.officebeacon.cz");

} // namespace

// The whole struct is assigned under the lock, so a reader never sees a mix of old and new fields.
void SetSavedConnection(const TSavedConnection& connection)
{
    QMutexLocker lock(&savedConnectionMutex());
    savedConnectionSlot() = connection;
}

// Returns a copy made under the lock; the caller can use it after another thread replaces the
// slot.
TSavedConnection SavedConnection()
{
    QMutexLocker lock(&savedConnectionMutex());
    return savedConnectionSlot();
}

// Empties every field, password included; the destructor calls this.
void ClearSavedConnection()
{
    SetSavedConnection(TSavedConnection());
}

// --- the installation's folders ------------------------------------------------------------------

TGlobalIni ReadGlobalIni(const QString& programDir)
{
    // Held in a unique_ptr because the constructor may throw and must be called inside the try
    // block.
    std::unique_ptr<IniFile> file;
    try {
        // An IniError from opening global.ini is turned into AbortError, the error type the
        // callers handle.
        file = std::make_unique<IniFile>(withSlash(programDir) + TLNVGlobal::GlobalIniName);
    } catch (const IniError& e) {
        throw AbortError(e.message());
    }
    TGlobalIni global;
    // Missing key: true, so user folders are the default.
    global.userFolders = file->readBool(kClientSection, QStringLiteral("UserIniFileDirectory"), true);
    global.iniFileName = file->readString(kClientSection, QStringLiteral("IniFileName")).trimmed();
    global.exeName = file->readString(kClientSection, QStringLiteral("ExeName")).trimmed();
    global.updateServer = file->readString(kClientSection, QStringLiteral("UpdateServer")).trimmed();
    // Unlike the other keys this value is not trimmed; empty leaves the common data folder as it
    // was. It takes effect while reading, before callers compute ClientAppDataFolder.
    const QString common = file->readString(kClientSection, QStringLiteral("CommonDataDirectory"));
    if (!common.isEmpty())
        SetCommonAppDataFolder(common);
    return global;
}

// With userFolders false both folders collapse to the program folder: "C:/B" gives "C:/B/".
QString ClientUserFolder(const QString& programDir, bool userFolders)
{
    if (!userFolders)
        return withSlash(programDir);
    return withSlash(GetSpecialFolder(SpecialFolder::LocalAppData, true)) + TLNVGlobal::ProductFolder + QLatin1Char('/');
}

// The common data folder reflects any CommonDataDirectory that ReadGlobalIni applied earlier, so
// ReadGlobalIni must run first for it to count.
QString ClientAppDataFolder(const QString& programDir, bool userFolders)
{
    if (!userFolders)
        return withSlash(programDir);
    return withSlash(GetSpecialFolder(SpecialFolder::CommonAppData, true)) + TLNVGlobal::ProductFolder + QLatin1Char('/');
}

// --- TLNVGlobal ----------------------------------------------------------------------------------

const QString TLNVGlobal::ProductFolder = QStringLiteral("Office Beacon");
const QString TLNVGlobal::GlobalIniName = QStringLiteral("global.ini");
const QString TLNVGlobal::LogFileName = QStringLiteral("beacon.log");
const QString TLNVGlobal::DefaultIniName = QStringLiteral("beacon.ini");
const QString TLNVGlobal::TmpFolder = QStringLiteral("tmp");
const QString TLNVGlobal::ConnectionManagerProgram = QStringLiteral("obcm");
// Also the default of "connection-passwd" in BuildDefaultSettings; IsSecretSetting keeps that
// setting's value out of the log.
const QString TLNVGlobal::DefaultDatabasePassword = QStringLiteral("quillbrow");
const QString TLNVGlobal::DefaultDatabaseLogin = QStringLiteral("sysdba");

QString TLNVGlobal::DefaultConnectionString(const QString& programDir)
{
    // Example: program folder "C:/B" gives "localhost:C:/B/beacon.gdb".
    return QStringLiteral("localhost:") + withSlash(programDir) + QStringLiteral("beacon.gdb");
}

bool TLNVGlobal::IsSecretSetting(const QString& name)
{
    // Case-insensitive, so "USR-PASSWD" is masked too; these two names are the only secret
    // settings.
    return name.compare(QLatin1String("connection-passwd"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("usr-passwd"), Qt::CaseInsensitive) == 0;
}

// m_lists gets a callback instead of a connection, so the main connection opens only when a list
// first needs it.
TLNVGlobal::TLNVGlobal()
    : Clock([] { return QDateTime::currentDateTime(); })
    , m_lists([this]() -> TZelDBModel& { return GetConnection(); })
{
    // Log stamps go through CurrentTime, so replacing Clock fixes them too.
    m_log.Clock = [this] { return CurrentTime(); };
    // The macro fields exist from here on, without values until RefreshMacros fills them.
    for (const MacroDef& macro : kMacros)
        m_macros.AddField(QString::fromLatin1(macro.name), macro.kind);
}

TLNVGlobal::~TLNVGlobal()
{
    // The process context is cleared only when it still points at this object, so destroying
    // another TLNVGlobal leaves the current context alone.
    if (CurrentAppContext() == this)
        SetAppContext(nullptr);
    // The lists are cleared before the connection they are bound to is destroyed.
    m_lists.Clear();
    m_connection.reset();
    ClearSavedConnection();
}

void TLNVGlobal::Create(TSQLObject* owner)
{
    TSQLItemObject::Create(owner);
}

QDateTime TLNVGlobal::CurrentTime() const
{
    // Clock may have been set empty; real local time is the fallback.
    return Clock ? Clock() : QDateTime::currentDateTime();
}

// --- folders and the settings path ---------------------------------------------------------------

void TLNVGlobal::SetProgramDir(const QString& folder)
{
    // Native separators are converted first: "C:\B" becomes "C:/B/".
    m_programDir = withSlash(QDir::fromNativeSeparators(folder));
    m_programDirSet = true;
}

QString TLNVGlobal::ProgramDir() const
{
    // Until SetProgramDir is called, the executable's folder is used.
    if (m_programDirSet)
        return m_programDir;
    return withSlash(QCoreApplication::applicationDirPath());
}

void TLNVGlobal::SetArguments(const QStringList& arguments)
{
    m_arguments = arguments;
    // The flag tells an explicitly empty list from one never set: SetArguments({}) means no
    // settings file argument even when the process had one.
    m_argumentsSet = true;
}

QString TLNVGlobal::GetIniFileName()
{
    // Decided once; later calls return the cached path even after SetArguments or SetProgramDir.
    if (m_settingsPathDecided)
        return m_settingsPath;

    QStringList arguments = m_arguments;
    // mid(1) drops the program name.
    if (!m_argumentsSet)
        arguments = QCoreApplication::arguments().mid(1);
    // Only the first argument counts, trimmed; any further ones are ignored.
    const QString argument = arguments.isEmpty() ? QString() : arguments.first().trimmed();

    const QString programDir = ProgramDir();
    // An AbortError from an unreadable global.ini propagates before anything is cached, so the
    // next call tries again.
    const TGlobalIni global = ReadGlobalIni(programDir);
    m_userFolders = global.userFolders;
    // Precedence is the argument, then IniFileName from global.ini, then DefaultIniName. With no
    // argument and no IniFileName the path is "<user folder>beacon.ini".
    QString fileName = argument;
    if (fileName.isEmpty())
        fileName = global.iniFileName;
    // Without a name the path would be the folder itself.
    if (fileName.isEmpty())
        fileName = DefaultIniName;

    const QString folder = ClientUserFolder(programDir, m_userFolders);
    m_settingsPath = folder + fileName;
    m_settingsFileName = fileName;
    m_programFileName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    m_settingsPathDecided = true;
    // The log always sits in the user folder, even when the settings name carries subfolders.
    m_log.SetFileName(folder + LogFileName);

    // The folder is taken from the final path, so a name like "sub/x.ini" creates the subfolder it
    // points into.
    const QString settingsFolder = QFileInfo(m_settingsPath).absolutePath();
    // tmp is created only together with a new settings folder; an existing folder without tmp is
    // left as it is.
    if (!QFileInfo::exists(settingsFolder)) {
        ForceDirs(settingsFolder);
        CreateTmpFolder(withSlash(settingsFolder));
    }
    WriteLog(QStringLiteral("READ INI file: %1").arg(m_settingsPath));
    return m_settingsPath;
}

QString TLNVGlobal::GetAppDir() const
{
    // AppDir and UsrDir are settings, so values from the settings file replace the computed
    // defaults. Before InitNew both are empty.
    return GetSetting(QStringLiteral("AppDir"));
}

QString TLNVGlobal::GetUsrDir() const
{
    return GetSetting(QStringLiteral("UsrDir"));
}

QString TLNVGlobal::GetLanguageDir()
{
    const QString folder = withSlash(GetAppDir()) + QStringLiteral("Language/");
    if (!QFileInfo::exists(folder)) {
        WriteLog(QStringLiteral("Create Language Dir") + folder);
        ForceDirs(folder);
    }
    return folder;
}

bool TLNVGlobal::CreateTmpFolder(const QString& folder)
{
    // Returns the result of ForceDirs.
    return ForceDirs(withSlash(folder) + TmpFolder);
}

// --- defaults, reading and writing the settings -----------------------------------------------------

void TLNVGlobal::BuildDefaultSettings(TZelFields& s)
{
    const QString programDir = ProgramDir();
    // Taken from CurrentTime, so a fixed Clock also fixes the date defaults.
    const QDate today = CurrentTime().date();
    // Day number d becomes the text of d + 7, so the welcome page first opens a week after the
    // defaults are built (see CheckWelcomePage).
    const QString inAWeek = QString::number(dayNumber(today) + 7);
    const QString appName = programNameInData(QFileInfo(QCoreApplication::applicationFilePath()).fileName());

    // m_userFolders was decided by GetIniFileName, which InitNew therefore calls first.
    const QString appDir = ClientAppDataFolder(programDir, m_userFolders);
    const QString usrDir = ClientUserFolder(programDir, m_userFolders);

    // Field names are kept lower-case; the file gets the names as declared.
    m_settingNames.clear();
    // m_settingNames drives ReadSettingsFile and Save, so a field added to s without this lambda
    // is neither read nor written.
    auto add = [&](const QString& name, int kind, const QString& text = QString()) {
        m_settingNames << name;
        return s.AddField(name, kind, text);
    };
    add(QStringLiteral("connection-type"), zft_string, QStringLiteral("NATIVE-INTERBASE"));
    add(QStringLiteral("connection-string"), zft_string, DefaultConnectionString(programDir));
    add(QStringLiteral("connection-login"), zft_string, DefaultDatabaseLogin);
    // The character set of the main connection: UTF8 for a database holding text WIN1250 lacks.
    add(QStringLiteral("connection-charset"), zft_string, QStringLiteral("WIN1250"));
    add(QStringLiteral("connection-passwd"), zft_string, DefaultDatabasePassword);
    add(QStringLiteral("caption"), zft_string, QStringLiteral("Office Beacon [%s]"));
    add(QStringLiteral("appname"), zft_string, appName);
    add(QStringLiteral("application"), zft_string, appName);
    add(QStringLiteral("company"), zft_string);
    add(QStringLiteral("email"), zft_string);
    add(QStringLiteral("welcome"), zft_integer, inAWeek);
    add(QStringLiteral("NextUpdate"), zft_integer, inAWeek);
    add(QStringLiteral("threaded"), zft_string, QStringLiteral("true"));
    add(QStringLiteral("show_alerts"), zft_string, QStringLiteral("true"));
    add(QStringLiteral("translate"), zft_string, QStringLiteral("false"));
    add(QStringLiteral("translate_lng"), zft_string);
    add(QStringLiteral("dateformat"), zft_string, QStringLiteral("d.m.yyyy"));
    add(QStringLiteral("datetimeformat"), zft_string, QStringLiteral("d.m.yyyy hh:mm"));
    add(QStringLiteral("usr-forgot"), zft_integer, QStringLiteral("0"));
    add(QStringLiteral("usr-ncknam"), zft_string);
    add(QStringLiteral("usr-passwd"), zft_string);
    add(QStringLiteral("lst-view"), zft_string, QStringLiteral("0"));
    add(QStringLiteral("lst-skupar"), zft_string, QStringLiteral("standardní"));
    add(QStringLiteral("lst-nazpar"), zft_string);
    add(QStringLiteral("tmp"), zft_string);
    add(QStringLiteral("select"), zft_integer, QStringLiteral("-1"));
    add(QStringLiteral("grpqry"), zft_integer, QStringLiteral("0"));
    add(QStringLiteral("filedir"), zft_string, programDir);
    add(QStringLiteral("impdir"), zft_string);
    add(QStringLiteral("imporg"), zft_string);
    add(QStringLiteral("impter"), zft_string);
    add(QStringLiteral("impcis"), zft_string);
    add(QStringLiteral("first-backup"), zft_string, QStringLiteral("true"));
    add(QStringLiteral("properties"), zft_integer, QStringLiteral("0"));
    add(QStringLiteral("loged"), zft_integer, QStringLiteral("1"));
    add(QStringLiteral("auto-login"), zft_integer, QStringLiteral("0"));
    add(QStringLiteral("mail-refresh"), zft_integer, QStringLiteral("180000"));
    add(QStringLiteral("group"), zft_integer, QStringLiteral("2"));
    // m_userIdent at the time of the call; 0 when InitNew runs before any login.
    add(QStringLiteral("prnusr"), zft_string, QString::number(m_userIdent));
    // AddField returns the new field; the date fields get today's day number through SetAsDate
    // instead of text.
    add(QStringLiteral("prn_od"), zft_date)->SetAsDate(FormatSettings::FromQDate(today));
    add(QStringLiteral("prn_do"), zft_date)->SetAsDate(FormatSettings::FromQDate(today));
    add(QStringLiteral("ver-pref"), zft_string);
    add(QStringLiteral("ver-build"), zft_integer, QStringLiteral("0"));
    add(QStringLiteral("platce-dph"), zft_integer, QStringLiteral("0"));
    add(QStringLiteral("AppDir"), zft_string, appDir);
    add(QStringLiteral("UsrDir"), zft_string, usrDir);
    // The system's web server, where its web pages are (welcome, contacts, error form, the map
    // page of places): a setting, so an installation (or a test) can name a server of its own.
    add(QStringLiteral("web-server"), zft_string, kDefaultWebServer);
}

void TLNVGlobal::CreateFolders()
{
    // InitNew calls this before LoadSettings, so the default AppDir and UsrDir are created;
    // folders named later in the settings file are not created here.
    const QString appDir = withSlash(GetAppDir());
    const QString usrDir = withSlash(GetUsrDir());
    const QStringList folders = {
        appDir,
        appDir + QStringLiteral("Template/"),
        appDir + QStringLiteral("Ar/"),
        appDir + QStringLiteral("XML/"),
        appDir + QStringLiteral("Language/"),
        usrDir,
        usrDir + TmpFolder + QLatin1Char('/'),
    };
    // A failure is only logged, and the remaining folders are still tried.
    for (const QString& folder : folders) {
        if (!ForceDirs(folder))
            WriteLog(QStringLiteral("Cannot create folder %1").arg(folder));
    }
}

void TLNVGlobal::InitNew()
{
    // Called for its effects: it decides m_userFolders and the log file that BuildDefaultSettings
    // and CreateFolders rely on.
    GetIniFileName();
    TZelFields settings;
    BuildDefaultSettings(settings);
    SetFields(settings);
    // Both modified flags are cleared so the defaults alone do not count as unsaved changes.
    GetFields().SetModified(false);
    SetModified(false);
    // Runs after SetFields because CreateFolders reads AppDir and UsrDir through GetSetting.
    CreateFolders();
}

QString TLNVGlobal::GetSetting(const QString& name) const
{
    const TZelFields* fields = FieldsOrNull();
    // Before InitNew there are no fields. An unknown name also gives an empty text, so a misspelt
    // name looks like an empty value.
    if (!fields)
        return QString();
    const TZelField* field = fields->FindField(name);
    return field ? field->GetText() : QString();
}

void TLNVGlobal::SetSetting(const QString& name, const QString& text)
{
    TZelField* field = FieldByName(name);
    // Unlike GetSetting, an unknown name raises AbortError naming the setting.
    if (!field)
        throw AbortError(QStringLiteral("Neznámé nastavení %1").arg(name));
    field->SetText(text);
}

void TLNVGlobal::SetBuildNumber(int build)
{
    m_programBuild = build;
    SetSetting(QStringLiteral("ver-build"), QString::number(build));
}

void TLNVGlobal::OfferSettingsFile(const QString& path)
{
    // The path replaces "%s" with QString::replace, since the translated text uses "%s" rather
    // than Qt's %1.
    WriteLog(Translate(QStringLiteral("config_cannot_exists"), QStringLiteral("Konfigurační soubor %s neexistuje."))
                 .replace(QLatin1String("%s"), path));
    Ui().ShowMessage(Translate(QStringLiteral("config_cannot_exists_desc"),
                               QStringLiteral("Nebyl nalezen konfigurační soubor\r\n%s\r\nPravděpodobně program spouštíte pod "
                                              "jiným uživatelem Windows\r\nNalezněte Konfigurační soubor ručně např. z Flash paměti."))
                         .replace(QLatin1String("%s"), path));
    const QString chosen = SelectOpenFile(QStringLiteral("*.ini"));
    // An empty choice means the dialog was cancelled: nothing is copied, and LoadSettings still
    // goes on to ReadSettingsFile.
    if (chosen.isEmpty())
        return;
    QFile source(chosen);
    if (!source.open(QIODevice::ReadOnly)) {
        WriteLog(QStringLiteral("Cannot read %1: %2").arg(chosen, source.errorString()));
        return;
    }
    // The chosen file is copied byte for byte; its content is not checked.
    const QByteArray content = source.readAll();
    // The copy holds the database password: written whole or not at all, readable by the user only.
    QSaveFile target(path);
    // A failing step stops the chain, and a short write counts as a failure. Without commit,
    // QSaveFile discards its temporary file and leaves path untouched; the error is only logged.
    if (!target.open(QIODevice::WriteOnly) || target.write(content) != content.size()
        || !target.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || !target.commit()) {
        WriteLog(QStringLiteral("Cannot write %1: %2").arg(path, target.errorString()));
    }
}

void TLNVGlobal::ReadSettingsFile()
{
    // May raise AbortError from global.ini when the path is decided here.
    const QString path = GetIniFileName();
    std::unique_ptr<IniFile> ini;
    try {
        ini = std::make_unique<IniFile>(path);
    } catch (const IniError& e) {
        WriteLog(e.message());
        throw AbortError(e.message());
    }
    // Only names listed by BuildDefaultSettings are read, and keys of the file outside that list
    // are ignored. The field is used unchecked, so each listed name must have a field, which
    // InitNew ensures.
    for (const QString& name : m_settingNames) {
        TZelField* field = FieldByName(name);
        // The current text is the fallback, so a key missing from the file keeps its default.
        const QString value = ini->readString(kSettingSection, name, field->GetText());
        try {
            field->SetText(value);
        } catch (const ConvertError& e) {
            WriteLog(QStringLiteral("%1 - %2").arg(name, e.message()));
        }
        // Secrets never reach the log, nor a password inside a connection string.
        WriteLog(name + QStringLiteral(" - ") + (IsSecretSetting(name) ? kMaskedSecret : MaskPasswords(field->GetText())));
    }
}

void TLNVGlobal::LoadSettings()
{
    const QString path = GetIniFileName();
    // After OfferSettingsFile the file is read whether or not a copy was made.
    if (!QFileInfo::exists(path))
        OfferSettingsFile(path);
    ReadSettingsFile();
    // A blank value read from the file would replace the default, so it is reset here.
    if (GetSetting(QStringLiteral("lst-skupar")).trimmed().isEmpty())
        SetSetting(QStringLiteral("lst-skupar"), QStringLiteral("standardní"));
    WriteLog(Translate(QStringLiteral("ini_file_loaded"), QStringLiteral("Načten Ini File")));
    // Runs after reading, so the "welcome" day from the file decides.
    CheckWelcomePage();
}

void TLNVGlobal::ReadSettingsOnly()
{
    // The second GetIniFileName call returns the cached path.
    if (!QFileInfo::exists(GetIniFileName())) {
        WriteLog(QStringLiteral("Settings file %1 not found; the defaults stay").arg(GetIniFileName()));
        return;
    }
    ReadSettingsFile();
}

void TLNVGlobal::CheckWelcomePage()
{
    int welcome = 0;
    // Missing or unparsable text gives 0, so the page opens.
    if (!Fmt().TryStrToInt(GetSetting(QStringLiteral("welcome")).trimmed(), welcome))
        welcome = 0;
    const int today = dayNumber(CurrentTime().date());
    // Example: welcome = d + 7 skips days up to d + 7 and opens on day d + 8 or later, then moves
    // welcome to that day + 7.
    if (today <= welcome)
        return;
    // The dictionary key "web_news" can replace the address built from the "web-server" setting.
    const QString address = Translate(QStringLiteral("web_news"), WebServerPage(this, QStringLiteral("/cz/vitejte")));
    // The address comes from a file of the shared language folder: only a web page is opened.
    if (IsWebAddress(address))
        Ui().OpenUrl(address.trimmed());
    else
        WriteLog(QStringLiteral("Not a web address, not opened: %1").arg(address));
    // Set even when the address was not opened, and held only in memory until Save writes it.
    SetSetting(QStringLiteral("welcome"), QString::number(today + 7));
}

void TLNVGlobal::Save()
{
    // Set before the values are collected, so the saved file always holds "false".
    SetSetting(QStringLiteral("first-backup"), QStringLiteral("false"));
    QString failure;
    if (TranslateModeFromSetting(GetSetting(QStringLiteral("translate"))) == TranslateMode::Write) {
        // Under the mutex, so Translate on another thread cannot create the dictionary at the same
        // moment.
        QMutexLocker lock(&m_dictionaryMutex);
        if (m_dictionary) {
            try {
                m_dictionary->Save();
            } catch (const AbortError& e) {
                // Remembered instead of raised: the settings are still written, and this error is
                // raised at the end.
                failure = e.message();
                WriteLog(failure);
            }
        }
    }
    std::vector<std::pair<QString, QString>> values;
    QStringList refused;
    for (const QString& name : m_settingNames) {
        const QString value = GetSetting(name);
        // A value the settings file cannot hold (a line break) is refused alone and the others
        // are saved.
        if (!IniFile::canHold(name, value))
            refused << name;
        else
            values.emplace_back(name, value);
    }
    // Only one message is raised. When the dictionary failed, that message wins and the refused
    // names are not logged.
    if (!refused.isEmpty() && failure.isEmpty()) {
        failure = QStringLiteral("Nastavení %1 obsahuje zalomení řádku, a proto nebylo uloženo.").arg(refused.join(QStringLiteral(", ")));
        WriteLog(failure);
    }
    const QString path = GetIniFileName();
    try {
        IniFile ini(path);
        ini.setHoldsSecret(true);
        // Refused names are not among the values passed here.
        ini.writeValues(kSettingSection, values);
    } catch (const IniError& e) {
        // The file's own message names the file and why it could not be written.
        const QString message = QStringLiteral("Nastavení nebylo uloženo. %1").arg(e.message());
        WriteLog(message);
        throw AbortError(message);
    }
    // Raised after the settings were written, so an error is still reported and the modified flag
    // stays set.
    if (!failure.isEmpty())
        throw AbortError(failure);
    SetModified(false);
}

// --- log and dictionary ------------------------------------------------------------------------------

void TLNVGlobal::WriteLog(const QString& text)
{
    m_log.WriteLog(text);
}

QString TLNVGlobal::Translate(const QString& key, const QString& defaultText)
{
    Dictionary* dictionary = nullptr;
    {
        // The pointer is taken under the lock and used after it. m_dictionary is never reset in
        // this file, so it stays valid for the object's life. QMutex is not recursive, so nothing
        // reached inside this block may call Translate.
        QMutexLocker lock(&m_dictionaryMutex);
        if (!m_dictionary) {
            // Created before Open, so a failed Open still leaves a dictionary that returns the
            // defaults.
            m_dictionary = std::make_unique<Dictionary>();
            const QString fileName =
                DictionaryFileName(GetLanguageDir(), GetSetting(QStringLiteral("translate_lng")));
            try {
                m_dictionary->Open(fileName);
            } catch (const AbortError& e) {
                // The defaults serve until the next run; the broken file is never overwritten.
                WriteLog(e.message());
            }
        }
        dictionary = m_dictionary.get();
    }
    return dictionary->Translate(key, defaultText);
}

void TLNVGlobal::Translate(const QString& key, const QString& defaultText, QString& text)
{
    text = Translate(key, defaultText);
}

// --- connections -------------------------------------------------------------------------------------

TZelDBModel& TLNVGlobal::GetConnection()
{
    // Lazy. When OpenMainConnection throws, m_connection stays empty and the next call tries
    // again.
    if (!m_connection)
        OpenMainConnection();
    return *m_connection;
}

TZelDBModel* TLNVGlobal::TryGetConnection()
{
    try {
        // Only ConnectionUnavailable becomes nullptr; other errors, such as one from
        // EnsureBuildTable, propagate.
        return &GetConnection();
    } catch (const ConnectionUnavailable&) {
        return nullptr;
    }
}

void TLNVGlobal::OpenMainConnection()
{
    WriteLog(QStringLiteral("Připojování..."));
    TSavedConnection saved;
    saved.ConnectionType = GetSetting(QStringLiteral("connection-type"));
    saved.ConnectionString = GetSetting(QStringLiteral("connection-string"));
    saved.Login = GetSetting(QStringLiteral("connection-login"));
    saved.Password = GetSetting(QStringLiteral("connection-passwd"));
    saved.Charset = GetSetting(QStringLiteral("connection-charset"));
    // Published before the attempt, so the slot holds these values even when opening fails.
    SetSavedConnection(saved);
    try {
        m_connection = OpenModel(saved.ConnectionType, saved.ConnectionString, saved.Login, saved.Password, saved.Charset);
    } catch (const AbortError& e) {
        // Which database, why in Czech where the engine's code tells, then the engine's own text.
        const QString reason = ConnectRefusedReason(e);
        // MaskPasswords with the password hides it in both the connection string and the engine's
        // text; with no recognised reason only the masked engine text follows.
        const QString message = QStringLiteral("Databázi %1 se nepodařilo otevřít.\r\n%2")
                                    .arg(MaskPasswords(saved.ConnectionString, saved.Password),
                                         reason.isEmpty() ? MaskPasswords(e.message(), saved.Password)
                                                          : reason + QStringLiteral("\r\nPodrobnosti: ")
                                                                + MaskPasswords(e.message(), saved.Password));
        Ui().ShowMessage(message);
        // The manager is started at most once per object, although every failed GetConnection
        // shows the message and requests termination again.
        if (!m_managerStarted) {
            m_managerStarted = true;
            // ProgramDir ends with "/", so the program name is appended directly.
            Ui().StartProgram(ProgramDir() + ConnectionManagerProgram, QStringList());
        }
        Ui().RequestTerminate();
        throw ConnectionUnavailable(message);
    }
    WriteLog(QStringLiteral("Připojeno"));
    try {
        // Table cisver is needed by LoadLastDbBuild and StoreDbBuild.
        EnsureBuildTable();
    } catch (...) {
        // Reset so a half-prepared connection is never handed out; the bare throw keeps the
        // original exception type.
        m_connection.reset();
        throw;
    }
}

void TLNVGlobal::EnsureBuildTable()
{
    // Calls the namespace-level function of the same name; each line it reports goes to the log.
    beacon::EnsureBuildTable(*m_connection, GetSetting(QStringLiteral("connection-type")),
                             [this](const QString& line) { WriteLog(line); });
}

std::unique_ptr<TZelDBModel> TLNVGlobal::NewConnection()
{
    // Reads the mutex-guarded slot, not this object's settings, so it can be called from a worker
    // thread.
    const TSavedConnection saved = SavedConnection();
    return OpenModel(saved.ConnectionType, saved.ConnectionString, saved.Login, saved.Password, saved.Charset);
}

void TLNVGlobal::CloseConnection()
{
    // Cleared first because the lists are bound to the main connection; later use of Lists reopens
    // it through GetConnection.
    m_lists.Clear();
    if (m_connection)
        m_connection->Disconnect();
    m_connection.reset();
}

// --- builds ------------------------------------------------------------------------------------------

void TLNVGlobal::LoadLastDbBuild()
{
    // GetConnection may open the main connection here and raise ConnectionUnavailable.
    TZelSelector selector(&GetConnection());
    selector.SQL = QStringList{QStringLiteral("SELECT * FROM cisver ORDER BY cbuild DESC")};
    selector.Execute();
    // Set after Execute, so a failing query leaves the earlier value. An empty table or a missing
    // cbuild column gives 0.
    m_lastDbBuild = 0;
    // With ORDER BY cbuild DESC the first row holds the highest build.
    if (!selector.Rows.IsEmpty()) {
        if (const TZelField* build = selector.Rows.GetRow(0)->FindField(QStringLiteral("cbuild")))
            m_lastDbBuild = build->GetAsInteger();
    }
}

void TLNVGlobal::StoreDbBuild(int build, TZelDBModel& connection)
{
    TZelFields row;
    row.AddField(QStringLiteral("cbuild"), zft_integer, QString::number(build));
    // Stamped through CurrentTime, so a fixed Clock fixes it.
    row.AddField(QStringLiteral("datadd"), zft_datetime)->SetAsDateTime(FormatSettings::FromQDateTime(CurrentTime()));
    try {
        // Uses the connection the caller passes, which need not be the main one.
        connection.Insert(row, QStringLiteral("cisver"));
        return;
    } catch (const AbortError& e) {
        // A build recorded before (a key violation) is expected and ignored; anything else is not.
        bool recorded = false;
        // Any insert failure is followed by a lookup; a row with this build means the failure was
        // a duplicate and is swallowed. A failing lookup counts as not recorded.
        try {
            TZelSelector selector(&connection);
            selector.SQL = QStringList{QStringLiteral("SELECT cbuild FROM cisver WHERE cbuild = :b")};
            selector.GetParams().AddField(QStringLiteral("b"), zft_integer)->SetText(QString::number(build));
            selector.Execute();
            recorded = selector.Rows.Count() > 0;
        } catch (const AbortError&) {
            recorded = false;
        }
        if (recorded)
            return;
        WriteLog(e.message());
        // The bare throw re-raises the insert's error, not the lookup's.
        throw;
    }
}

// --- user --------------------------------------------------------------------------------------------

bool TLNVGlobal::IsAdministrator() const
{
    // The comparison is case-sensitive: "Administrator" gives false.
    return m_userIdent != 0 && m_userLoginName == QLatin1String("administrator");
}

void TLNVGlobal::SetCurrentUser(int ident, const QString& loginName, std::uint32_t rightsMask)
{
    m_userIdent = ident;
    // With ident 0 the name and rights are cleared whatever was passed, so IsAdministrator is
    // false.
    m_userLoginName = ident != 0 ? loginName : QString();
    m_rightsMask = ident != 0 ? rightsMask : 0;
}

// --- macros ------------------------------------------------------------------------------------------

void TLNVGlobal::RefreshMacros()
{
    // Read once, so every macro describes the same moment even across midnight.
    const QDateTime now = CurrentTime();
    const QDate today = now.date();
    const double t = FormatSettings::FromQDate(today);
    auto setDate = [this](const char* name, double value) {
        // The result is dereferenced unchecked, so each name used here must match an entry of
        // kMacros exactly.
        m_macros.FindField(QString::fromLatin1(name))->SetAsDate(value);
    };
    setDate("today", t);
    // Qt's dayOfWeek runs from 1 (Monday) to 7 (Sunday). On a Wednesday (3), firstweekday is t - 2
    // (Monday) and lastweekday is t + 4 (Sunday).
    setDate("firstweekday", t - today.dayOfWeek() + 1);
    setDate("lastweekday", t - today.dayOfWeek() + 7);
    setDate("firstmonthday", FormatSettings::FromQDate(QDate(today.year(), today.month(), 1)));
    setDate("lastmonthday", FormatSettings::FromQDate(QDate(today.year(), today.month(), today.daysInMonth())));
    // The day number is subtracted, leaving the fraction of the day: 18:00 gives 0.75.
    m_macros.FindField(QStringLiteral("time"))->SetAsDateTime(FormatSettings::FromQDateTime(now) - t);
    // Empty until OwnOrganisationName is set.
    m_macros.FindField(QStringLiteral("company"))->SetText(OwnOrganisationName ? OwnOrganisationName() : QString());
    m_macros.FindField(QStringLiteral("copyright"))->SetText(kCopyright);
    setDate("tommorow", t + 1);
    setDate("ysteryday", t - 1);
    m_macros.FindField(QStringLiteral("year"))->SetAsInteger(today.year());
    m_macros.FindField(QStringLiteral("month"))->SetAsInteger(today.month());
    m_macros.FindField(QStringLiteral("day"))->SetAsInteger(today.day());
}

QString TLNVGlobal::ExpandMacros(const QString& text, const QString& pattern) const
{
    QString result = text;
    // Each replacement works on the result of the previous ones, in kMacros order, so text
    // inserted by one macro can be matched by a later macro's token.
    for (const auto& macro : m_macros) {
        QString token = pattern;
        // Only the first "%s" is filled: "[%s]" with macro "year" gives the token "[year]". A
        // pattern without "%s" is the same token for every macro, so the first macro ("today")
        // replaces all of its occurrences.
        const qsizetype at = token.indexOf(QLatin1String("%s"));
        if (at >= 0)
            token.replace(at, 2, macro->Name());
        result = ReplaceText(result, token, macro->GetDisplayText());
    }
    return result;
}

} // namespace beacon
