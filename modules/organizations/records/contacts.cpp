#include "modules/organizations/records/contacts.h"

#include "modules/organizations/records/organisations.h"

#include "db/dbmodel.h"

namespace beacon {

// ------------------------------------------------------------------------------------------------
// TQDMevikonItem

void TQDMevikonItem::Create(TSQLObject* owner)
{
    TQDMParametryItem::Create(owner);
    SetObjectType(Contact::ObjectType);
    SetTableCode(Contact::TableCode);
}

QString TQDMevikonItem::GetCaption()
{
    TQDMparamsList& params = GetParams();
    const TQDMparamsItem* name = params.GetParam(params.IndexOfName(QStringLiteral("jmepri")));
    return name ? name->GetText() : QString();
}

TQDMeviorgItem* TQDMevikonItem::ListOrganisation() const
{
    const TSQLListObject* list = OwnerList();
    return list ? dynamic_cast<TQDMeviorgItem*>(list->Owner()) : nullptr;
}

void TQDMevikonItem::Save()
{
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
    return static_cast<TQDMevikonItem*>(GetItem(index));
}

TQDMevikonItem* TQDMevikonList::FindByEmail(const QString& address)
{
    for (int i = 0; i < Count(); ++i) {
        auto* contact = dynamic_cast<TQDMevikonItem*>(GetItem(i));
        if (!contact)
            continue;
        TQDMparamsList& params = contact->GetParams();
        const TQDMparamsItem* email = params.GetParam(params.IndexOfName(QStringLiteral("firema")));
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

QList<TContactByEmail> FindContactsByEmail(TZelDBModel& connection, const QString& entry, bool ownStaffOnly)
{
    QList<TContactByEmail> found;
    const QString address = BareEmailAddress(entry);
    if (address.isEmpty())
        return found;
    TZelSelector s(&connection);
    // The address is a bound value: it comes from a mail header. Both forms compare without
    // regard to case (CONTAINING does, and takes no character of the address as a pattern).
    s.SQL << QStringLiteral("SELECT k.ident, k.eviorg FROM evikon k WHERE k.ident IN (SELECT p.refeid FROM parval p"
                            " WHERE p.reftbl=%1 AND p.syspar=%2 AND (LOWER(TRIM(p.valstr))=:address"
                            " OR p.valstr CONTAINING :bracketed))%3 ORDER BY k.ident")
                 .arg(Contact::TableCode)
                 .arg(Contact::SysparEmail)
                 .arg(ownStaffOnly ? QStringLiteral(" AND k.eviorg=%1").arg(Organisation::OwnIdent) : QString());
    s.GetParams().AddField(QStringLiteral("address"), zft_string)->SetAsString(address);
    s.GetParams().AddField(QStringLiteral("bracketed"), zft_string)->SetAsString(u'<' + address + u'>');
    s.Execute();
    for (const auto& row : s.Rows) {
        TContactByEmail contact;
        contact.Contact = IntegerOrZero(row->FindField(QStringLiteral("ident")));
        contact.Organisation = IntegerOrZero(row->FindField(QStringLiteral("eviorg")));
        found << contact;
    }
    return found;
}

} // namespace beacon
