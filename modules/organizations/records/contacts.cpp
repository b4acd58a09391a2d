/*
 * Keeps the contact rows of table evikon and finds contacts by e-mail address. TQDMevikonItem tags
 * each row with the contact object type and table code. When a row sits in an organisation's
 * contact list, its save writes that organisation's ident into eviorg. TContactDirectory reads
 * each contact's ident, organisation and stored address text in one joined statement. It files
 * every row under each key that AddressKeys derives from the text, and Find then answers from that
 * hash without going back to the database. Reload and Add only extend the hash, and a contact
 * already filed under a key is not filed there twice.
 */
#include "modules/organizations/records/contacts.h"

#include "modules/organizations/records/organisations.h"

#include "db/dbmodel.h"
#include "db/fields.h"
#include "db/statements.h"

#include <QSet>

#include <algorithm>

namespace beacon {

// ------------------------------------------------------------------------------------------------
// TQDMevikonItem

void TQDMevikonItem::Create(TSQLObject* owner)
{
    // The object type and table code are set after the inherited Create has run.
    TQDMParametryItem::Create(owner);
    SetObjectType(Contact::ObjectType);
    SetTableCode(Contact::TableCode);
}

QString TQDMevikonItem::GetCaption()
{
    // The caption is the text of the jmepri parameter; a row whose object type has no such
    // parameter gets an empty caption.
    const TQDMparamsItem* name = FindParam(QStringLiteral("jmepri"));
    return name ? name->GetText() : QString();
}

TQDMeviorgItem* TQDMevikonItem::ListOrganisation() const
{
    const TSQLListObject* list = OwnerList();
    // Only a list whose owner is an organisation counts; a list owned by anything else, or no list
    // at all, yields nullptr.
    return list ? dynamic_cast<TQDMeviorgItem*>(list->Owner()) : nullptr;
}

void TQDMevikonItem::Save()
{
    // Outside an organisation's list the row keeps whatever eviorg it holds; inside one, eviorg is
    // overwritten before the inherited save, so the stored row follows the list it was added to.
    if (TQDMeviorgItem* organisation = ListOrganisation()) {
        TZelField* column = FieldByName(QStringLiteral("eviorg"));
        if (!column)
            throw std::logic_error("a contact row without the column eviorg");
        column->SetAsInteger(organisation->Ident());
    }
    TQDMParametryItem::Save();
}

// ------------------------------------------------------------------------------------------------
// TQDMevikonList

TQDMevikonList::TQDMevikonList()
{
    SetTableName(QStringLiteral("evikon"));
    SetItemClass<TQDMevikonItem>();
    SetObjectType(Contact::ObjectType);
}

TQDMevikonItem* TQDMevikonList::GetContact(int index) const
{
    // The static_cast relies on the list making only TQDMevikonItem rows, as the constructor sets
    // with SetItemClass.
    return static_cast<TQDMevikonItem*>(GetItem(index));
}

TQDMevikonItem* TQDMevikonList::FindByEmail(const QString& address)
{
    for (int i = 0; i < Count(); ++i) {
        auto* contact = dynamic_cast<TQDMevikonItem*>(GetItem(i));
        if (!contact)
            continue;
        const TQDMparamsItem* email = contact->FindParam(QStringLiteral("firema"));
        const TZelField* value = email ? email->GetValueField() : nullptr;
        if (value && value->GetText() == address)
            return contact;
    }
    return nullptr;
}

// ------------------------------------------------------------------------------------------------
// Look-up by address

QString BareEmailAddress(const QString& entry)
{
    const qsizetype open = entry.indexOf(u'<');
    QString address = entry;
    if (open >= 0) {
        const qsizetype close = entry.indexOf(u'>', open + 1);
        address = close >= 0 ? entry.mid(open + 1, close - open - 1) : entry.mid(open + 1);
    }
    return address.trimmed().toLower();
}

namespace {

// The addresses a stored `firema` text answers to: the whole text, and every address in angle
// brackets within it, lower-cased.
QSet<QString> AddressKeys(const QString& stored)
{
    QSet<QString> keys;
    const QString lower = stored.toLower();
    keys.insert(lower.trimmed());
    // Each "<" is tried as an opening, and an inner text that itself holds "<" is skipped. For "a
    // <b <c@d>" the pass from position 2 reads "b <c@d" and skips it, and the pass from position 5
    // adds "c@d".
    for (qsizetype open = lower.indexOf(u'<'); open >= 0; open = lower.indexOf(u'<', open + 1)) {
        const qsizetype close = lower.indexOf(u'>', open + 1);
        if (close < 0)
            break;
        const QString inner = lower.mid(open + 1, close - open - 1);
        if (!inner.contains(u'<'))
            keys.insert(inner);
    }
    // Removes the empty key that an empty stored text or "<>" would produce, so no contact is
    // filed under an empty address.
    keys.remove(QString());
    return keys;
}

} // namespace

TContactDirectory::TContactDirectory(TZelDBModel& connection)
{
    // An empty filter makes Read take every contact that has an e-mail parameter value.
    Read(connection, QString());
}

void TContactDirectory::Reload(TZelDBModel& connection, const QString& entry)
{
    // An entry with no address reads nothing, because an empty filter in Read would mean every
    // contact.
    const QString address = BareEmailAddress(entry);
    if (!address.isEmpty())
        Read(connection, address);
}

void TContactDirectory::Read(TZelDBModel& connection, const QString& containing)
{
    TZelSelector s(&connection);
    // The address is bound as a parameter, not pasted into the SQL text. CONTAINING is a substring
    // test, so rows stored as "Name <addr>" are found by the bare address. Each row returned is
    // then filed by its own keys, so a wider match lands under other keys and not under the
    // entry's.
    s.SQL << QStringLiteral("SELECT k.ident, k.eviorg, p.valstr FROM evikon k JOIN parval p ON p.refeid=k.ident"
                            " AND p.reftbl=:reftbl AND p.syspar=:syspar")
                 + (containing.isEmpty() ? QString() : QStringLiteral(" WHERE p.valstr CONTAINING :address"))
                 + QStringLiteral(" ORDER BY k.ident");
    BindInteger(s.GetParams(), QStringLiteral("reftbl"), Contact::TableCode);
    BindInteger(s.GetParams(), QStringLiteral("syspar"), Contact::SysparEmail);
    if (!containing.isEmpty())
        s.GetParams().AddField(QStringLiteral("address"), zft_string)->SetAsString(containing);
    s.Execute();
    for (const auto& row : s.Rows) {
        TContactByEmail contact;
        contact.Contact = IntegerOrZero(row->GetField(0));
        contact.Organisation = IntegerOrZero(row->GetField(1));
        Add(TextOrEmpty(row->GetField(2)), contact);
    }
}

void TContactDirectory::Add(const QString& storedAddress, const TContactByEmail& contact)
{
    // Duplicates are checked per key by contact ident, so reading the same contact again or adding
    // it keeps one entry. A key's list keeps the order of first arrival, which for Read is ident
    // order.
    for (const QString& key : AddressKeys(storedAddress)) {
        QList<TContactByEmail>& contacts = m_byAddress[key];
        const bool known = std::any_of(contacts.cbegin(), contacts.cend(),
                                       [&](const TContactByEmail& c) { return c.Contact == contact.Contact; });
        if (!known)
            contacts.append(contact);
    }
}

QList<TContactByEmail> TContactDirectory::Find(const QString& entry, bool ownStaffOnly) const
{
    const QString address = BareEmailAddress(entry);
    if (address.isEmpty())
        return {};
    // value() gives an empty list for an unknown address. The result is a copy, so the filter
    // below leaves the hash unchanged.
    QList<TContactByEmail> found = m_byAddress.value(address);
    if (ownStaffOnly)
        found.removeIf([](const TContactByEmail& contact) { return contact.Organisation != Organisation::OwnIdent; });
    return found;
}

} // namespace beacon
