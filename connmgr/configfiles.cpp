#include "connmgr/configfiles.h"

#include "base/asciitext.h"
#include "base/errors.h"
#include "global/clientglobal.h"
#include "inifile.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace beacon {

namespace {

// Adds the name; true when it was there already.
bool AlreadySeen(QSet<QString>& names, const QString& name)
{
    const qsizetype before = names.size();
    names.insert(name);
    return names.size() == before;
}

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

bool TQDMIniItem::LoadFile(const QString& programDir)
{
    const std::unique_ptr<IniFile> ini = OpenIni(m_fileName);
    const QStringList keys = ini->keys(kSettingSection);
    // The record's own list is filled: a copy made field by field flags the whole list at every
    // field, which with many thousands of keys takes hours.
    TZelFields& fields = GetFields();
    fields.Clear();
    // Field names as the field list compares them: a file may hold many thousands of keys, and a
    // search of the list per key would make opening it quadratic.
    QSet<QString> seen;
    seen.reserve(keys.size());
    for (const QString& key : keys) {
        // A key written twice in any case is one setting, as the client reads it.
        if (!AlreadySeen(seen, AsciiLower(key)))
            fields.AddField(key, zft_string, ini->readString(kSettingSection, key));
    }
    if (!fields.FindField(cfgkey::Type)) {
        fields.AddField(cfgkey::Type, zft_string, QStringLiteral("NATIVE-INTERBASE"));
        fields.AddField(cfgkey::String, zft_string, TLNVGlobal::DefaultConnectionString(QDir(programDir).absolutePath()));
        fields.AddField(cfgkey::Login, zft_string, TLNVGlobal::DefaultDatabaseLogin);
        fields.AddField(cfgkey::Password, zft_string, TLNVGlobal::DefaultDatabasePassword);
    }
    fields.AddField(cfgkey::IniName, zft_string, QFileInfo(m_fileName).fileName());
    fields.SetModified(false);
    HookFields();
    return !keys.isEmpty();
}

void TQDMIniItem::Save()
{
    std::vector<std::pair<QString, QString>> values;
    for (const auto& field : GetFields()) {
        if (field->Name().compare(cfgkey::IniName, Qt::CaseInsensitive) != 0)
            values.emplace_back(field->Name(), field->GetDisplayText());
    }
    // Writing re-reads the file, so it is not read on opening as well.
    IniFile ini(m_fileName, IniFile::Opening::ForWriting);
    ini.setHoldsSecret(true);
    try {
        ini.writeValues(kSettingSection, values);
    } catch (const IniError& e) {
        throw AbortError(e.message());
    }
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
