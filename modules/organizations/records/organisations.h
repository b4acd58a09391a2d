#pragma once
// Organisations: the firms the user's firm deals with (customers, suppliers, banks, and the firm
// itself). An organisation is a parameter-driven record of object type 70 in table `eviorg`
// (table code 7); its name, address, registration numbers and the rest are parameters.
//
// The organisation with ident 1 is the user's own firm: its parameters head reports and invoices,
// its stored files of kind 5 and 6 are the logo and the signature, and its contacts are the
// firm's own staff, who own correspondence and mail connectors. The client keeps that record among
// its cached lists (GetOwnOrganisation).
//
// An organisation owns two child lists, each loaded on first use: its contacts (contacts.h) and its
// correspondence (correspondence.h). Saving the organisation saves the loaded lists too; only new,
// changed and removed rows are written, so a window open for hours does not overwrite what the mail
// service changed meanwhile.
//
// Two rules follow parameter changes. A new IČO gives the DIČ "CZ" + IČO, and a new street or town
// gives the map location "CZ, " + town + ", " + street; each only while the derived value is
// still what the rule made of the previous IČO or address (or empty): a DIČ or a location the user
// typed is never overwritten, and emptying the IČO empties a derived DIČ.
#include "paramrecords/paramrecord.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <memory>

namespace beacon {

class TLNVGlobal;
class TQDMevikonList;
class TQDMeviposList;

namespace Organisation {
inline constexpr int ObjectType = 70;
inline constexpr int TableCode = 7;
// The user's own firm.
inline constexpr int OwnIdent = 1;
// Parameter definition of `typfir`, named in statements of other modules.
inline constexpr int SysparKind = 168;
// `typfir` of the organisation that collects senders of e-mail not yet among the contacts.
inline constexpr int KindEmailContacts = 12;
// Stored-file kinds of the logo and the signature.
inline constexpr int FileLogo = 5;
inline constexpr int FileSignature = 6;
} // namespace Organisation

// The DIČ the IČO gives: "CZ" + the IČO, and nothing for an empty IČO.
QString DicFromIco(const QString& ico);
// The map location an address gives: "CZ, " + town + ", " + street.
QString LocationFromAddress(const QString& town, const QString& street);

class TQDMeviorgItem : public TQDMParametryItem
{
public:
    TQDMeviorgItem();
    ~TQDMeviorgItem() override;

    void Create(TSQLObject* owner) override;
    QString GetTableName() const override { return QStringLiteral("eviorg"); }
    // The name (`nazfir`) of a stored organisation; empty for a new one.
    QString GetCaption() override;
    // The inherited checks; an empty name: "Zadejte název organizace" (key "enter_name_organizacion").
    void Validate() override;
    // The inherited handling, then the IČO and address rules.
    void ParamChanged(TQDMparamsItem& parameter) override;
    // Drops the loaded child lists (they belong to the previous ident), then the inherited load.
    void LoadById(int ident) override;
    // The inherited save (row, values, tasks, files), then the loaded contacts (each takes this
    // organisation as its `eviorg`) and the loaded correspondence (a row without organisation takes
    // this one as its `evifir`).
    void Save() override;
    // The contacts first (each with its values and files: a contact belongs to one organisation
    // and cannot outlive it), then the inherited delete. The correspondence stays: it is the record
    // of what was sent and received.
    void Delete() override;

    // The name, only for an ident above 0.
    QString GetName();
    // The contacts in the order of their idents, loaded on first use with the current user's read
    // rights. A new organisation has none in the table, so nothing is read for it. The records are of the class the object linker
    // gives for object type 80 when a linker is set.
    TQDMevikonList& GetContacts();
    bool ContactsLoaded() const { return m_contacts != nullptr; }
    // Replaces the contact list and hands back the previous one (nullptr lets the next GetContacts
    // read them again).
    std::unique_ptr<TQDMevikonList> SetContacts(std::unique_ptr<TQDMevikonList> list);
    // The correspondence whose `evifir` is this organisation, in the order of the idents, loaded on
    // first use with the current user's read rights; nothing is read for a new organisation. Its
    // records are of the linker's class for object type 90 when a linker is set.
    TQDMeviposList& GetCorrespondence();
    bool CorrespondenceLoaded() const { return m_correspondence != nullptr; }

private:
    QString ParamText(const QString& name);
    void ApplyIcoRule(TQDMparamsItem& ico);
    void ApplyAddressRule(TQDMparamsItem& changed);

    std::unique_ptr<TQDMevikonList> m_contacts;
    std::unique_ptr<TQDMeviposList> m_correspondence;
};

class TQDMeviorgList : public TQDMParametryList
{
public:
    TQDMeviorgList();
    TQDMeviorgItem* GetOrganisation(int index) const;
};

// Organisations of one kind: with TypeFilter 0 every loaded record (also those the user may not
// read), otherwise the loaded records whose `typfir` is the filter, in list order.
class TQDMeviorgSelList : public TQDMeviorgList
{
public:
    int TypeFilter = 0;

    int Count() const override;
    // nullptr when there are fewer records.
    TSQLItemObject* GetItem(int index) const override;

private:
    bool Matches(TSQLItemObject& item) const;
};

// The names of the organisations by ident (the text the pickers show, view `apvorg`), for a list's
// column of organisation names: all of them read with one statement when the first is asked for,
// and once more when an organisation is asked for that the names read lack (one made since).
class TOrganisationNames
{
public:
    // Empty for ident 0 or below and for an organisation that is not there. A failed read is
    // logged and leaves the names empty (a column of a list is not worth an error box per cell).
    QString Name(TZelDBModel* connection, int ident);
    // The next name asked for reads them all again.
    void Forget();

private:
    void Read(TZelDBModel& connection);

    QHash<int, QString> m_names;
    QSet<int> m_missing;
    bool m_read = false;
};

// The own organisation of the running client: record 1, made on the main connection on first use
// and kept among the client's cached lists. Loaded while its ident is neither 1 nor negative; a
// failed load leaves the ident -1 and is not tried again in this run.
TQDMeviorgItem& GetOwnOrganisation(TLNVGlobal& global);
// Gives the client's macro "company" the own organisation's name.
void InstallOwnOrganisation(TLNVGlobal& global);

} // namespace beacon
