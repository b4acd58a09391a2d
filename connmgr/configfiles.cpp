#include "connmgr/configfiles.h"

#include "base/asciitext.h"
#include "base/errors.h"
#include "global/clientglobal.h"
#include "inifile.h"

#include <QDir>
#include <QFileInfo>

namespace beacon {

namespace {

const QString kSettingSection = QStringLiteral("setting");

std::unique_ptr<IniFile> OpenIni(const QString& path)
{
    try {
        return std::make_unique<IniFile>(path);
    } catch (const IniError& e) {
        throw AbortError(e.message());
    }
}

} // namespace

// --- TQDMIniItem ---------------------------------------------------------------------------------

TQDMIniItem::TQDMIniItem() = default;
TQDMIniItem::~TQDMIniItem() = default;

void TQDMIniItem::SetFileName(const QString& path)
{
    if (path == m_fileName)
        return;
    m_fileName = path;
    m_ini.reset();
    m_readTexts.clear();
}

bool TQDMIniItem::LoadFile(const QString& programDir)
{
    std::unique_ptr<IniFile> ini = OpenIni(m_fileName);
    // The record's own list is filled: a copy made field by field flags the whole list at every
    // field, which with many thousands of keys takes hours.
    TZelFields& fields = GetFields();
    fields.Clear();
    m_readTexts.clear();
    // The file gives each key once: keys written twice in any case are one setting to it, as the
    // client reads them (its names compare with ASCII letters' case ignored).
    ini->visitValues(kSettingSection, [&](const QString& key, const QString& value) {
        fields.AddField(key, zft_string, value);
        m_readTexts.push_back(value);
    });
    if (!fields.FindField(cfgkey::Type)) {
        fields.AddField(cfgkey::Type, zft_string, QStringLiteral("NATIVE-INTERBASE"));
        fields.AddField(cfgkey::String, zft_string, TLNVGlobal::DefaultConnectionString(QDir(programDir).absolutePath()));
        fields.AddField(cfgkey::Login, zft_string, TLNVGlobal::DefaultDatabaseLogin);
        fields.AddField(cfgkey::Password, zft_string, TLNVGlobal::DefaultDatabasePassword);
    }
    fields.AddField(cfgkey::IniName, zft_string, QFileInfo(m_fileName).fileName());
    fields.SetModified(false);
    HookFields();
    m_ini = std::move(ini);
    m_readLayout = fields.LayoutId();
    return !m_readTexts.empty();
}

namespace {

// Texts that share their characters are equal without reading them: the fields' texts share them
// with the ones read from the file until they change.
bool SameText(const QString& a, const QString& b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

bool IsIniName(const QString& name)
{
    return name.size() == cfgkey::IniName.size() && name.compare(cfgkey::IniName, Qt::CaseInsensitive) == 0;
}

} // namespace

void TQDMIniItem::Save()
{
    // While the file is as it was read and the fields are the ones it gave, a field whose text is
    // the one read holds the file's value: only the others are handed over. Otherwise (another
    // program wrote the file, a field was added or taken out) every field is handed over and the
    // file compares them itself.
    const TZelFields& fields = GetFields();
    const bool asRead = m_ini && fields.LayoutId() == m_readLayout && !m_ini->changedOnDisk();
    std::vector<std::pair<QString, QString>> handed;
    bool beyondRead = false; // a field the file had no key for is handed over
    std::size_t index = 0;
    for (const auto& field : fields) {
        const std::size_t at = index++;
        const QString& name = field->Name();
        if (IsIniName(name))
            continue;
        QString text = field->GetDisplayText();
        if (asRead && at < m_readTexts.size()) {
            if (SameText(m_readTexts[at], text))
                continue;
            m_readTexts[at] = text;
        } else {
            beyondRead = true;
        }
        handed.emplace_back(name, std::move(text));
    }
    if (!m_ini)
        m_ini = std::make_unique<IniFile>(m_fileName, IniFile::Opening::ForWriting);
    m_ini->setHoldsSecret(true);
    try {
        m_ini->writeValues(kSettingSection, handed);
    } catch (const IniError& e) {
        m_readTexts.clear(); // what the file holds is not known now
        m_readLayout = 0;
        throw AbortError(e.message());
    }
    if (!asRead || beyondRead) {
        m_readTexts.clear();
        for (const auto& field : fields)
            m_readTexts.push_back(field->GetDisplayText());
    }
    m_readLayout = fields.LayoutId();
    SetModified(false);
}

QString TQDMIniItem::Setting(const QString& name) const
{
    return TextOrEmpty(FieldByName(name));
}

// --- TQDMIniList ---------------------------------------------------------------------------------

TQDMIniList::TQDMIniList()
{
    SetItemClass<TQDMIniItem>();
}

void TQDMIniList::ReadFolder(const QString& folder, const QString& programDir)
{
    ClearItems();
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.ini")}, QDir::Files | QDir::Readable,
                                                           QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) {
        if (file.fileName().compare(TLNVGlobal::GlobalIniName, Qt::CaseInsensitive) == 0)
            continue;
        auto* item = static_cast<TQDMIniItem*>(NewItem());
        item->SetFileName(file.absoluteFilePath());
        bool listed = false;
        try {
            listed = item->LoadFile(programDir);
        } catch (const AbortError&) {
            // An unreadable file is not offered.
        }
        if (listed)
            AddItem(item);
        else
            FreeItem(item);
    }
}

TQDMIniItem* TQDMIniList::FindByName(const QString& name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (Item(i)->Setting(cfgkey::IniName).compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return Item(i);
    }
    return nullptr;
}

// --- TQDMconnList --------------------------------------------------------------------------------

void TQDMconnList::Create(TSQLObject* owner)
{
    TSQLListObject::Create(owner);
    for (const char* type : {"NATIVE-INTERBASE", "ADO-MSSQL"}) {
        TSQLItemObject* item = NewItem();
        TZelFields fields;
        fields.AddField(QStringLiteral("type"), zft_string, QString::fromLatin1(type));
        item->SetFields(fields);
        AddItem(item);
    }
}

// --- the client program --------------------------------------------------------------------------

QString ClientProgramName(const QString& exeName)
{
    QString name = exeName.trimmed();
    if (name.isEmpty() || name.compare(QLatin1String("ocalendar.exe"), Qt::CaseInsensitive) == 0)
        name = QStringLiteral("beacon.exe");
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

} // namespace beacon
