/*
 * Handles records of extra parameters kept in the "evipar" table for an owner object. The list
 * fixes the table, the item class and the object type. Each item stamps the owner's ident and type
 * when it is saved, and defaults its group from the last group the user chose. Changes of the
 * skupar, nazpar and hodpar parameters are remembered as settings, checked for duplicate names
 * within the list and passed on to OnListsChanged. A change of nazpar or hodpar also reloads two
 * lists that are always reloaded together: the name catalogue (cispar rows of the owner's type and
 * group) and the suggested values.
 */
#include "paramrecords/extraparams.h"

#include "base/appcontext.h"
#include "db/dbmodel.h"

#include <cmath>

namespace beacon {

namespace {

// A setting of the running program; nothing without one (a setting the context does not know is
// no reason to fail the user's edit).
void StoreSetting(const char* name, const QString& text)
{
    // Without a context nothing is stored.
    if (AppContext* context = CurrentAppContext()) {
        try {
            context->SetSetting(QLatin1String(name), text);
        } catch (const AbortError& e) {
            WriteLog(e.message());
        }
    }
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Extra parameters

TQDMEviparList::TQDMEviparList()
{
    SetTableName(QStringLiteral("evipar"));
    SetItemClass<TQDMEviparItem>();
    SetObjectType(kObjectType);
}

TQDMEviparItem::TQDMEviparItem() = default;
TQDMEviparItem::~TQDMEviparItem() = default;

void TQDMEviparItem::Create(TSQLObject* owner)
{
    TQDMParametryItem::Create(owner);
    SetObjectType(TQDMEviparList::kObjectType);
    SetTableCode(TQDMEviparList::kTableCode);
}

TQDMEviparList* TQDMEviparItem::EviparList() const
{
    // Gives nullptr when the item is not in an evipar list, and callers then skip everything that
    // needs the owner.
    return dynamic_cast<TQDMEviparList*>(OwnerList());
}

void TQDMEviparItem::InitNew()
{
    TQDMParametryItem::InitNew();
    TQDMparamsList& params = GetParams();
    // Tracking is restored afterwards to its state before the defaults were written, whatever
    // those writes did to it.
    const bool tracking = Tracking();
    if (const AppContext* context = CurrentAppContext()) {
        // Only when the type defines skupar; the group then defaults to the last one stored under
        // "lst-skupar".
        if (params.IndexOfName(QStringLiteral("skupar")) >= 0)
            params.ParamByName(QStringLiteral("skupar"))->SetText(context->GetSetting(QStringLiteral("lst-skupar")));
    }
    if (params.IndexOfName(QStringLiteral("nazpar")) >= 0)
        params.ParamByName(QStringLiteral("nazpar"))->SetText(QString());
    SetTracking(tracking);
}

void TQDMEviparItem::Save()
{
    if (const TQDMEviparList* list = EviparList()) {
        // The owner's ident and type are written right before the inherited save, so a moved or
        // reloaded owner is always reflected.
        if (TZelField* f = FieldByName(QStringLiteral("refeid")))
            f->SetAsInteger(list->OwnerIdent());
        if (TZelField* f = FieldByName(QStringLiteral("reftyp")))
            f->SetAsInteger(list->OwnerType());
    }
    TQDMParametryItem::Save();
}

void TQDMEviparItem::ParamChanged(TQDMparamsItem& parameter)
{
    TQDMParametryItem::ParamChanged(parameter);
    const QString& name = parameter.GetName();
    if (name == u"skupar") {
        // The next InitNew reads this value back as the default group.
        StoreSetting("lst-skupar", parameter.GetText());
    } else if (name == u"nazpar") {
        StoreSetting("lst-nazpar", parameter.GetText());
        const TZelField* value = parameter.GetValueField();
        const QString stored = value ? value->GetText() : QString();
        // The check compares the stored values, not the displayed texts; an empty name skips it.
        if (TQDMEviparList* list = EviparList(); list && !stored.isEmpty()) {
            for (int i = 0; i < list->Count(); ++i) {
                auto* other = dynamic_cast<TQDMEviparItem*>(list->GetItem(i));
                if (!other || other == this)
                    continue;
                TQDMparamsList& params = other->GetParams();
                const int index = params.IndexOfName(QStringLiteral("nazpar"));
                const TZelField* otherValue = index >= 0 ? params.GetParam(index)->GetValueField() : nullptr;
                if (otherValue && otherValue->GetText() == stored) {
                    // On a duplicate, the catalogue reload and OnListsChanged are skipped.
                    DoMessage(QStringLiteral("Tento parametr se již v seznamu nachází!"), 2);
                    return;
                }
            }
        }
        ReloadNameCatalogue();
        if (OnListsChanged)
            OnListsChanged(*this);
    } else if (name == u"hodpar") {
        ReloadNameCatalogue();
        if (OnListsChanged)
            OnListsChanged(*this);
    }
}

QString TQDMEviparItem::GetParamText(const TQDMparamsItem& parameter) const
{
    QString text = TQDMParametryItem::GetParamText(parameter);
    // Only nazpar is translated, and only when there is a connection to read the catalogue.
    if (parameter.GetName() != u"nazpar" || !Connection())
        return text;
    const TZelField* value = parameter.GetValueField();
    if (!value || value->IsEmpty())
        return text;
    // The catalogue is read on first use, also when only the name's text is asked for.
    TQDMcisparList& catalogue = const_cast<TQDMEviparItem*>(this)->GetNameCatalogue();
    // The stored value is the ident of a catalogue row, e.g. "42" shows the nazpar of row 42; an
    // unknown ident keeps the inherited text.
    if (TSQLItemObject* row = catalogue.FindById(value->GetText().toInt()))
        text = row->FieldByName(QStringLiteral("nazpar"))->GetText();
    return text;
}

TQDMcisparList& TQDMEviparItem::GetNameCatalogue()
{
    if (!m_catalogue)
        ReloadNameCatalogue();
    return *m_catalogue;
}

void TQDMEviparItem::ReloadNameCatalogue()
{
    // The new catalogue is fully loaded before it replaces the old one, so a failed load leaves
    // the previous catalogue in place.
    auto catalogue = NewSQLObject<TQDMcisparList>(this);
    catalogue->SetModel(Connection());
    int group = 0;
    TQDMparamsList& params = GetParams();
    const int index = params.IndexOfName(QStringLiteral("skupar"));
    if (const TZelField* value = index >= 0 ? params.GetParam(index)->GetValueField() : nullptr)
        group = static_cast<int>(std::lround(value->GetAsFloat()));
    const TQDMEviparList* list = EviparList();
    // Without an owning list the catalogue is filtered by object type 0.
    BindInteger(catalogue->GetParamFields(), QStringLiteral("typobj"), list ? list->OwnerType() : 0);
    BindInteger(catalogue->GetParamFields(), QStringLiteral("skupar"), group);
    catalogue->LoadSQL(QStringLiteral("select * from cispar WHERE typobj=:typobj AND skupar=:skupar ORDER BY nazpar"));
    m_catalogue = std::move(catalogue);
    ReloadSuggestions();
}

const QStringList& TQDMEviparItem::GetSuggestions()
{
    if (!m_suggestionsLoaded)
        ReloadSuggestions();
    return m_suggestions;
}

void TQDMEviparItem::ReloadSuggestions()
{
    QString name;
    TQDMparamsList& params = GetParams();
    const int index = params.IndexOfName(QStringLiteral("nazpar"));
    if (const TZelField* value = index >= 0 ? params.GetParam(index)->GetValueField() : nullptr)
        name = value->GetText();
    TZelSelector s(Connection());
    // Returns the distinct, sorted hodpar values of every record that has a nazpar row equal to
    // this item's name.
    s.SQL << QStringLiteral("select valstr from parval where syspar=%1 and refeid in "
                            "(select refeid from parval where syspar=%2 and valstr=:nazpar) "
                            "GROUP BY valstr ORDER BY valstr")
                 .arg(kHodparDefinition)
                 .arg(kNazparDefinition);
    TZelField* param = s.GetParams().AddField(QStringLiteral("nazpar"), zft_string);
    param->SetAsString(name);
    param->SetModified(true);
    s.Execute();
    // Cleared only after a successful Execute, so a failing query leaves the old suggestions and
    // the loaded flag unchanged.
    m_suggestions.clear();
    for (const auto& row : s.Rows)
        m_suggestions << row->GetField(0)->GetText();
    m_suggestionsLoaded = true;
}

} // namespace beacon
