#pragma once
// The client's configuration files as the connection manager edits them. Every settings file of
// the client's settings folder is one record: a text field per key of its section "setting", in
// the file's order, plus "ininame", the file's name. The manager never interprets the other keys;
// it writes every field back (ininame excepted) and leaves the file's other sections and comments
// as they are. The files hold the database password, so they are written with mode 0600.
//
// A file without "connection-type" gets the four connection settings with the client's defaults,
// so the manager shows (and a save writes) what the client would use for it.
#include "records/recordbase.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace beacon {

class IniFile;

// The names of the fields and keys the manager works with.
namespace cfgkey {
inline const QString IniName = QStringLiteral("ininame");
inline const QString Type = QStringLiteral("connection-type");
inline const QString String = QStringLiteral("connection-string");
inline const QString Login = QStringLiteral("connection-login");
inline const QString Password = QStringLiteral("connection-passwd");
inline const QString Charset = QStringLiteral("connection-charset");
} // namespace cfgkey

// One configuration file.
class TQDMIniItem : public TSQLItemObject
{
public:
    TQDMIniItem();
    ~TQDMIniItem() override;
    const QString& FileName() const { return m_fileName; }
    // Another file forgets what was read from the one before.
    void SetFileName(const QString& path);

    // No fields of its own: they come from the file.
    void InitNew() override {}
    // Reads section "setting" of the file: every key becomes a text field with its trimmed value,
    // the connection defaults are added when "connection-type" is missing (the default database
    // lies in the program folder), "ininame" is the file's name. Returns whether the section had
    // at least one key. An unreadable file raises AbortError.
    bool LoadFile(const QString& programDir);
    // Writes every field but "ininame" into section "setting" of the file (display texts); other
    // keys, sections and comments of the file stay, also those another program wrote after the
    // file was read. AbortError when the file cannot be written.
    void Save() override;
    // The text of a field; empty when the file has no such key.
    QString Setting(const QString& name) const;

private:
    QString m_fileName;
    // The file as LoadFile read it (or the last Save wrote it), and the texts the file gives the
    // fields (the first ones: the fields the file has no key for follow) while the fields' layout
    // is m_readLayout: while nobody else wrote the file and no field was added or taken out, a
    // save hands the file only the fields whose text differs, without a look-up a key.
    std::unique_ptr<IniFile> m_ini;
    std::vector<QString> m_readTexts;
    std::uint64_t m_readLayout = 0;
};

// The configuration files of one folder.
class TQDMIniList : public TSQLListObject
{
public:
    TQDMIniList();
    // Empties the list and lists every "*.ini" of the folder (plain files, not hidden ones), by
    // name, except "global.ini" in any case, files that cannot be read and files whose section
    // "setting" has no key.
    void ReadFolder(const QString& folder, const QString& programDir);
    TQDMIniItem* Item(int index) const { return static_cast<TQDMIniItem*>(GetItem(index)); }
    // The first file whose "ininame" equals the name without regard to case; nullptr when none.
    TQDMIniItem* FindByName(const QString& name) const;
};

// The connection types the manager offers, one record each with the field "type".
class TQDMconnList : public TSQLListObject
{
public:
    // Fills the list: "NATIVE-INTERBASE", then "ADO-MSSQL".
    void Create(TSQLObject* owner) override;
};

// The client program "Spustit aplikaci" starts: global.ini's ExeName ("beacon.exe" when empty), the
// old calendar program's name ("ocalendar.exe" in any case) taken as the client, and the Windows
// suffix ".exe" (any case) dropped, as the programs of this installation have none.
QString ClientProgramName(const QString& exeName);

} // namespace beacon
