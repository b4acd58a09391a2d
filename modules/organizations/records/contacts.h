#pragma once
// Contacts: the people of an organisation, with telephone numbers and an e-mail address. A contact
// is a parameter-driven record of object type 80 in table `evikon` (table code 8), whose column
// `eviorg` names its organisation. The contacts of organisation 1 are the firm's own staff.
//
// E-mail addresses come from outside (mail headers, imported rows): they never reach SQL text; the
// look-up by address compares without regard to letter case and also finds the contacts whose
// address was stored with a display name ("Jan Novák <jan@firma.cz>").
#include "paramrecords/paramrecord.h"

#include <QHash>
#include <QList>
#include <QString>

namespace beacon {

class TQDMeviorgItem;

namespace Contact {
inline constexpr int ObjectType = 80;
inline constexpr int TableCode = 8;
// Parameter definition of `firema`, named in statements of other modules.
inline constexpr int SysparEmail = 171;
} // namespace Contact

class TQDMevikonItem : public TQDMParametryItem
{
public:
    void Create(TSQLObject* owner) override;
    QString GetTableName() const override { return QStringLiteral("evikon"); }
    // The name (`jmepri`).
    QString GetCaption() override;
    // In the contact list of an organisation: `eviorg` := that organisation's ident; then the
    // inherited save.
    void Save() override;

    // The organisation whose contact list holds this contact, or nullptr.
    TQDMeviorgItem* ListOrganisation() const;
};

class TQDMevikonList : public TQDMParametryList
{
public:
    TQDMevikonList();
    TQDMevikonItem* GetContact(int index) const;
    // The first contact, in list order, whose `firema` equals the text exactly (letter case too);
    // nullptr when none.
    TQDMevikonItem* FindByEmail(const QString& address);
};

// The bare address of one mail address entry: the text between the first "<" and the next ">"
// (or the whole entry without them), trimmed and lower-cased.
QString BareEmailAddress(const QString& entry);

// A contact found by its e-mail address.
struct TContactByEmail
{
    int Contact = 0;      // the contact's ident
    int Organisation = 0; // its `eviorg`
};

// The contacts by e-mail address, read in one statement, for work that looks many addresses up
// (the mail import: the sender and the recipients of every message). An entry finds the contacts
// whose address (`firema`) is its bare address, compared without regard to letter case, either
// alone or inside angle brackets after a display name; in the order of their idents. No
// read-rights condition: the mail service looks senders up for the system. Contacts saved after
// the reading are seen only when added.
class TContactDirectory
{
public:
    explicit TContactDirectory(TZelDBModel& connection);

    // With ownStaffOnly only the contacts of organisation 1. An empty address finds nothing.
    QList<TContactByEmail> Find(const QString& entry, bool ownStaffOnly = false) const;
    // A contact saved since, with its address text as stored.
    void Add(const QString& storedAddress, const TContactByEmail& contact);
    // Reads again the contacts whose address holds the entry's bare address (another program may
    // have saved some since) and adds those not known yet.
    void Reload(TZelDBModel& connection, const QString& entry);

private:
    // Adds the contacts read, all of them or those whose address holds the text.
    void Read(TZelDBModel& connection, const QString& containing);

    QHash<QString, QList<TContactByEmail>> m_byAddress;
};

} // namespace beacon
