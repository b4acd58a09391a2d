/*
 * Implements the organisation record, its lists, a cache of organisation names and access to the
 * client's own organisation. An organisation keeps its fields as parameters, so the name check and
 * the IČO and address rules read and write parameters found by name. Its contacts and
 * correspondence are lists the record owns; it loads them lazily and resets them whenever another
 * ident is loaded. Saving writes the row first and the loaded lists after it, so that a new
 * organisation has an ident when new letters take it. The own organisation is one record held in
 * the client's cached lists, and the client's name and record callbacks reach it through
 * GetOwnOrganisation.
 */
#include "modules/organizations/records/organisations.h"

#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/correspondence.h"
#include "modules/organizations/records/linkedclasses.h"

#include "base/appcontext.h"
#include "db/dbmodel.h"
#include "global/clientglobal.h"

namespace beacon {

namespace {

// Parameter names that the name check, the IČO rule and the address rule look up with FindParam.
const QString kName = QStringLiteral("nazfir");
const QString kIco = QStringLiteral("firico");
const QString kDic = QStringLiteral("firdic");
const QString kStreet = QStringLiteral("adresa");
const QString kTown = QStringLiteral("adrmes");
const QString kLocation = QStringLiteral("gpsloc");


} // namespace

// Surrounding blanks are removed first, so " 12345678 " gives "CZ12345678" and a blank IČO gives
// an empty DIČ, never "CZ" alone.
QString DicFromIco(const QString& ico)
{
    const QString trimmed = ico.trimmed();
    return trimmed.isEmpty() ? QString() : QStringLiteral("CZ") + trimmed;
}

// The whole result is trimmed again, so town "Brno" with an empty street gives "CZ, Brno," rather
// than "CZ, Brno, ".
QString LocationFromAddress(const QString& town, const QString& street)
{
    // Trimmed as a text parameter stores it, so that the rule recognises its own result later.
    return (QStringLiteral("CZ, ") + town.trimmed() + QStringLiteral(", ") + street.trimmed()).trimmed();
}

// ------------------------------------------------------------------------------------------------
// TQDMeviorgItem

TQDMeviorgItem::TQDMeviorgItem() = default;
TQDMeviorgItem::~TQDMeviorgItem() = default;

// The base set-up runs first; then the record takes the organisation's object type and table code.
void TQDMeviorgItem::Create(TSQLObject* owner)
{
    TQDMParametryItem::Create(owner);
    SetObjectType(Organisation::ObjectType);
    SetTableCode(Organisation::TableCode);
}

QString TQDMeviorgItem::ParamText(const QString& name)
{
    TQDMparamsItem* parameter = FindParam(name);
    return parameter ? parameter->GetText() : QString();
}

QString TQDMeviorgItem::GetName()
{
    // A new record (ident 0 or below) yields an empty name, even when `nazfir` has been typed
    // already.
    return Ident() > 0 ? ParamText(kName) : QString();
}

QString TQDMeviorgItem::GetCaption()
{
    return GetName();
}

void TQDMeviorgItem::Validate()
{
    TQDMParametryItem::Validate();
    if (ParamText(kName).trimmed().isEmpty())
        throw AbortError(Translate(QStringLiteral("enter_name_organizacion"), QStringLiteral("Zadejte název organizace")));
}

// The base handling runs first; then only a change of `firico`, `adresa` or `adrmes` triggers a
// rule.
void TQDMeviorgItem::ParamChanged(TQDMparamsItem& parameter)
{
    TQDMParametryItem::ParamChanged(parameter);
    const QString& name = parameter.GetName();
    if (name == kIco)
        ApplyIcoRule(parameter);
    else if (name == kStreet || name == kTown)
        ApplyAddressRule(parameter);
}

// The value field keeps the text it held before the change (OldText): that is the IČO the present
// DIČ may have been made from.
void TQDMeviorgItem::ApplyIcoRule(TQDMparamsItem& ico)
{
    const TZelField* value = ico.GetValueField();
    TQDMparamsItem* dic = FindParam(kDic);
    // Without a value field or a `firdic` parameter there is nothing to compare, and the DIČ stays
    // as it is.
    if (!value || !dic)
        return;
    const QString present = dic->GetText().trimmed();
    // "CZ" alone is what the rule once wrote for an empty IČO.
    const bool derived = present.isEmpty() || present == DicFromIco(value->OldText())
                         || (value->OldText().trimmed().isEmpty() && present == QLatin1String("CZ"));
    // Example: IČO "123" becomes "456". DIČ "CZ123" or an empty DIČ turns into "CZ456", while a
    // typed "CZ999" stays. Emptying the IČO sets a derived DIČ to empty.
    if (derived)
        dic->SetText(DicFromIco(value->GetText()));
}

void TQDMeviorgItem::ApplyAddressRule(TQDMparamsItem& changed)
{
    const TZelField* value = changed.GetValueField();
    TQDMparamsItem* location = FindParam(kLocation);
    if (!value || !location)
        return;
    const QString town = ParamText(kTown);
    const QString street = ParamText(kStreet);
    // The previous location is rebuilt from the changed parameter's old text and the other part's
    // current text. For example, town Brno→Praha with street "Hlavní 1" gives previous "CZ, Brno,
    // Hlavní 1".
    const bool townChanged = changed.GetName() == kTown;
    const QString previous = townChanged ? LocationFromAddress(value->OldText(), street)
                                         : LocationFromAddress(town, value->OldText());
    const QString present = location->GetText().trimmed();
    // Only an empty location, or one equal to that previous value, is replaced, here by "CZ,
    // Praha, Hlavní 1".
    if (present.isEmpty() || present == previous)
        location->SetText(LocationFromAddress(town, street));
}

void TQDMeviorgItem::LoadById(int ident)
{
    // Both lists are dropped before the base load, so that a later Get reads the lists of the new
    // ident.
    m_contacts.reset();
    m_correspondence.reset();
    TQDMParametryItem::LoadById(ident);
}

TQDMevikonList& TQDMeviorgItem::GetContacts()
{
    if (m_contacts)
        return *m_contacts;
    // The list is owned by this record. Rows are read only for a stored record with an `ident`
    // field; a new record gets an empty list that can still take new contacts.
    auto list = NewSQLObject<TQDMevikonList>(this);
    list->SetModel(Connection());
    list->SetItemClass(LinkedItemClass(Contact::ObjectType, [] {
        return std::unique_ptr<TSQLItemObject>(std::make_unique<TQDMevikonItem>());
    }));
    if (!IsNew() && Ident() > 0 && FieldByName(QStringLiteral("ident"))) {
        list->GetParamFields().AddField(QStringLiteral("eviorg"), zft_integer)->SetAsInteger(Ident());
        list->LoadSQL(QStringLiteral("SELECT * FROM evikon WHERE eviorg=:eviorg ORDER BY ident"));
    }
    m_contacts = std::move(list);
    return *m_contacts;
}

std::unique_ptr<TQDMevikonList> TQDMeviorgItem::SetContacts(std::unique_ptr<TQDMevikonList> list)
{
    // A plain swap: the caller receives ownership of the old list, which may be nullptr.
    std::unique_ptr<TQDMevikonList> previous = std::move(m_contacts);
    m_contacts = std::move(list);
    return previous;
}

TQDMeviposList& TQDMeviorgItem::GetCorrespondence()
{
    if (m_correspondence)
        return *m_correspondence;
    auto list = NewSQLObject<TQDMeviposList>(this);
    list->SetModel(Connection());
    list->SetItemClass(LinkedItemClass(Correspondence::ObjectType, [] {
        return std::unique_ptr<TSQLItemObject>(std::make_unique<TQDMeviposItem>());
    }));
    if (!IsNew() && Ident() > 0 && FieldByName(QStringLiteral("ident"))) {
        // Only the current user's read rights limit the rows (the list adds them on load).
        list->GetParamFields().AddField(QStringLiteral("evifir"), zft_integer)->SetAsInteger(Ident());
        // Letters are found through their parameter values: `parval` rows of the correspondence
        // table whose organisation parameter holds this ident.
        list->LoadSQL(QStringLiteral("SELECT * FROM evipos WHERE ident IN (SELECT refeid FROM parval WHERE reftbl=%1 "
                                     "AND syspar=%2 AND valnum=:evifir) ORDER BY ident")
                          .arg(Correspondence::TableCode)
                          .arg(Correspondence::SysparOrganisation));
    }
    m_correspondence = std::move(list);
    return *m_correspondence;
}

void TQDMeviorgItem::Save()
{
    // The row is saved first, so a new organisation has its ident before the contacts are saved
    // and before the ident is read for new letters below.
    TQDMParametryItem::Save();
    if (m_contacts)
        m_contacts->Save();
    if (m_correspondence) {
        // Letters added to an organisation that was new had no ident to name.
        for (int i = 0; i < m_correspondence->Count(); ++i) {
            TQDMeviposItem* letter = m_correspondence->GetLetter(i);
            // Only new letters whose `evifir` is 0 or below take this organisation; letters that
            // name another organisation keep it.
            if (letter && letter->IsNew() && letter->IntParam(QStringLiteral("evifir")) <= 0)
                letter->ParamByName(QStringLiteral("evifir"))->GetValueField()->SetAsInteger(Ident());
        }
        m_correspondence->Save();
    }
}

void TQDMeviorgItem::Delete()
{
    // The contacts are removed only for a stored record with a connection; a new one has none in
    // the table.
    if (!IsNew() && Ident() > 0 && Connection()) {
        // Every contact of the organisation, also those the current user may not read.
        auto contacts = NewSQLObject<TQDMevikonList>();
        contacts->SetModel(Connection());
        // The list has no owner and shows all rows. The qualified LoadSQL call uses the base
        // list's version, not one the contact list defines.
        contacts->SetShowAll(true);
        contacts->GetParamFields().AddField(QStringLiteral("eviorg"), zft_integer)->SetAsInteger(Ident());
        contacts->TSQLListObject::LoadSQL(QStringLiteral("SELECT * FROM evikon WHERE eviorg=:eviorg"));
        for (int i = 0; i < contacts->Count(); ++i)
            contacts->GetItem(i)->Delete();
        // The cached list would hold records that were just deleted.
        m_contacts.reset();
    }
    TQDMParametryItem::Delete();
}

// ------------------------------------------------------------------------------------------------
// Lists

TQDMeviorgList::TQDMeviorgList()
{
    SetTableName(QStringLiteral("eviorg"));
    SetItemClass<TQDMeviorgItem>();
    SetObjectType(Organisation::ObjectType);
}

TQDMeviorgItem* TQDMeviorgList::GetOrganisation(int index) const
{
    return static_cast<TQDMeviorgItem*>(GetItem(index));
}

QString TOrganisationNames::Name(TZelDBModel* connection, int ident)
{
    if (ident <= 0 || !connection)
        return QString();
    // All names are read when none have been read yet, or when the ident is neither known nor
    // already marked missing. For example, with names 1–5 known, asking for 7 reads again; if 7 is
    // still absent it is marked, and later asks for 7 return empty without a read.
    if (!m_read || (!m_names.contains(ident) && !m_missing.contains(ident))) {
        Read(*connection);
        if (!m_names.contains(ident))
            m_missing.insert(ident);
    }
    return m_names.value(ident);
}

void TOrganisationNames::Forget()
{
    m_read = false;
    m_names.clear();
    m_missing.clear();
}

void TOrganisationNames::Read(TZelDBModel& connection)
{
    // The flag is set before the query, so a failed read still counts as done and leaves the names
    // empty. The missing set is kept across reads.
    m_read = true;
    m_names.clear();
    try {
        TZelSelector s(&connection);
        s.SQL << QStringLiteral("SELECT refeid, valstr FROM apvorg");
        s.Execute();
        for (int r = 0; r < s.Rows.Count(); ++r)
            m_names.insert(s.Rows.GetRow(r)->GetField(0)->GetAsInteger(), s.Rows.GetRow(r)->GetField(1)->GetText());
    } catch (const AbortError& e) {
        WriteLog(QStringLiteral("Názvy organizací nelze načíst: ") + e.message());
    }
}

bool TQDMeviorgSelList::Matches(TSQLItemObject& item) const
{
    auto* organisation = dynamic_cast<TQDMeviorgItem*>(&item);
    if (!organisation)
        return false;
    TQDMparamsItem* kind = organisation->FindParam(QStringLiteral("typfir"));
    const TZelField* value = kind ? kind->GetValueField() : nullptr;
    // An organisation without a `typfir` parameter, or with an empty value, never matches a
    // filter.
    return value && !value->IsEmpty() && IntegerOrZero(value) == TypeFilter;
}

int TQDMeviorgSelList::Count() const
{
    const int all = TSQLListObject::Count();
    // Outside raw scope and with a filter other than 0, the count is that of the matching loaded
    // records.
    if (InRawScope() || TypeFilter == 0)
        return all;
    int count = 0;
    for (int i = 0; i < all; ++i) {
        if (Matches(*TSQLListObject::GetItem(i)))
            ++count;
    }
    return count;
}

TSQLItemObject* TQDMeviorgSelList::GetItem(int index) const
{
    const int all = TSQLListObject::Count();
    if (InRawScope() || TypeFilter == 0)
        return index >= 0 && index < all ? TSQLListObject::GetItem(index) : nullptr;
    for (int i = 0; i < all; ++i) {
        TSQLItemObject* item = TSQLListObject::GetItem(i);
        // The post-decrement counts matches down. With index 1, the first match only lowers the
        // index to 0, and the second match is returned.
        if (Matches(*item) && index-- == 0)
            return item;
    }
    return nullptr;
}

// ------------------------------------------------------------------------------------------------
// The own organisation

namespace {
const QString kOwnOrganisationKey = QStringLiteral("ownorganisation");
}

TQDMeviorgItem& GetOwnOrganisation(TLNVGlobal& global)
{
    // The holder list is made once with a single new item and kept under its key; later calls find
    // it again.
    auto* holder = dynamic_cast<TQDMeviorgList*>(global.FindCachedList(kOwnOrganisationKey));
    if (!holder) {
        auto made = NewSQLObject<TQDMeviorgList>();
        // The list only holds the one record; it shows it whoever reads it.
        made->SetShowAll(true);
        made->AddItem(made->NewItem());
        made->SetModel(&global.GetConnection());
        holder = made.get();
        global.SetCachedList(kOwnOrganisationKey, std::move(made));
    }
    auto& own = static_cast<TQDMeviorgItem&>(*holder->TSQLListObject::GetItem(0));
    // Ident 1 is already loaded, and -1 marks a failed load, so neither case loads again.
    if (own.Ident() != Organisation::OwnIdent && own.Ident() >= 0) {
        try {
            own.LoadById(Organisation::OwnIdent);
        } catch (const AbortError& e) {
            global.WriteLog(QStringLiteral("Vlastní organizaci nelze načíst: ") + e.message());
            // The ident -1 keeps the callbacks below returning nothing instead of retrying the
            // load on every call.
            own.SetIdent(-1);
        }
    }
    return own;
}

void InstallOwnOrganisation(TLNVGlobal& global)
{
    // Both callbacks capture the global by reference, so it must outlive them. They answer with
    // nothing unless record 1 is loaded.
    global.OwnOrganisationName = [&global] {
        TQDMeviorgItem& own = GetOwnOrganisation(global);
        return own.Ident() == Organisation::OwnIdent ? own.GetName() : QString();
    };
    global.OwnOrganisationRecord = [&global]() -> TSQLItemObject* {
        TQDMeviorgItem& own = GetOwnOrganisation(global);
        return own.Ident() == Organisation::OwnIdent ? &own : nullptr;
    };
}

} // namespace beacon
