/*
 * Holds the values of a parameter-driven record, one TQDMparamsItem per definition in a
 * TQDMparamsList, plus their history rows in `parlog`. CreateParams must run first: it makes each
 * parameter from its definition, quietly and with defaults unmarked, and where it can keeps only
 * the value column through a TParamValueFields template (a lean parameter). LoadValues then
 * streams `parval` rows, matched to parameters by `syspar` through FindBySyspar and copied by
 * column maps that TValueRowColumns caches per layout. Save writes only modified values, each with
 * one shared history row. A lean parameter becomes whole in CompleteFields as soon as another
 * column is asked for. The m_quiet flag keeps FieldChanged from passing these internal writes on
 * to reminders and OnChange.
 */
#include "paramrecords/paramvalues.h"

#include "base/appcontext.h"
#include "base/formatsettings.h"
#include "db/dbmodel.h"
#include "paramrecords/paramrecord.h"

#include <QScopeGuard>

#include <climits>
#include <cmath>
#include <typeinfo>
#include <stdexcept>

namespace beacon {

namespace {

// Stores a whole number without change events, kept as a number where the field keeps one.
void SetIntegerQuietly(TZelField& field, int value)
{
    if (auto* integer = dynamic_cast<TZelIntegerField*>(&field))
        integer->LoadInteger(value);
    else
        field.SetRawText(QString::number(value));
}

// A flag set for the lifetime of the object.
struct FlagScope
{
    // The earlier value is restored rather than false, so nested scopes on one flag compose:
    // ApplyValueRow holds m_quiet and calls CompleteFields, which sets it again, and the flag
    // stays true until the outer scope ends.
    bool& flag;
    bool previous;
    explicit FlagScope(bool& f) : flag(f), previous(f) { flag = true; }
    ~FlagScope() { flag = previous; }
};

} // namespace

// Dates go through the date setter. A source with exactly the target's dynamic type passes its
// stored integer or float across directly. Anything else, including a subclass against its base,
// is copied as raw text.
void CopyValueQuietly(TZelField& target, const TZelField& source)
{
    if (target.Kind() == zft_date || target.Kind() == zft_datetime) {
        // An empty source text gives 0 here instead of a conversion of empty text.
        target.SetAsDateTime(source.GetText().isEmpty() ? 0 : source.GetAsDateTime());
        return;
    }
    if (typeid(target) == typeid(source)) {
        if (const auto* integer = dynamic_cast<const TZelIntegerField*>(&source)) {
            qint64 number = 0;
            // When the source keeps no stored number, the raw-text copy at the end is used
            // instead.
            if (integer->StoredInteger(number)) {
                static_cast<TZelIntegerField&>(target).LoadInteger(number);
                return;
            }
        } else if (const auto* real = dynamic_cast<const TZelFloatField*>(&source)) {
            double number = 0;
            if (real->StoredFloat(number)) {
                static_cast<TZelFloatField&>(target).LoadFloat(number);
                return;
            }
        }
    }
    target.SetRawText(source.GetText());
}


// ------------------------------------------------------------------------------------------------
// History

void TQDMparlogItem::InitNew()
{
    // Each field is stamped only when the table has it; the user is 0 when nobody is logged in.
    TSQLItemObject::InitNew();
    if (TZelField* f = FieldByName(QStringLiteral("datadd")))
        f->SetAsDateTime(FormatSettings::Now());
    if (TZelField* f = FieldByName(QStringLiteral("usride")))
        f->SetAsInteger(CurrentUser());
}

TQDMparlogList::TQDMparlogList()
{
    SetTableName(QStringLiteral("parlog"));
    SetItemClass<TQDMparlogItem>();
}

// A 200-character value keeps its first 128 characters; a shorter one is returned unchanged.
QString HistoryText(const QString& text)
{
    // Characters, not bytes: a Czech letter is one character whatever its encoding.
    return text.left(128);
}

// ------------------------------------------------------------------------------------------------
// TQDMparamsItem

TQDMparamsList* TQDMparamsItem::ParamsList() const
{
    // Null for a parameter that is not in a TQDMparamsList, and so also for one in no list at all.
    return dynamic_cast<TQDMparamsList*>(OwnerList());
}

TQDMParametryItem* TQDMparamsItem::GetRecord() const
{
    const TQDMparamsList* list = ParamsList();
    return list ? list->GetRecord() : nullptr;
}

// Only a pointer to the definition is kept, so the definitions vector must outlive the parameter.
void TQDMparamsItem::SetDefinition(const TParamDefinition& definition)
{
    m_definition = &definition;
    // The definition kind maps to an internal code that ValueColumn reads: 1 text gives 2
    // (valstr), 2 number gives 1 (valnum), 3 date gives 4 (valdat), 4 long text gives 3 (valtxt),
    // 5 code value gives 5 (valnum). Any other kind gives 0, meaning no value column, and
    // FieldChanged then ignores the parameter.
    switch (definition.Typpar) {
    case 1: m_kindCode = 2; break;
    case 2: m_kindCode = 1; break;
    case 3: m_kindCode = 4; break;
    case 4: m_kindCode = 3; break;
    case 5: m_kindCode = 5; break;
    default: m_kindCode = 0; break;
    }
}

const QString& TQDMparamsItem::ValueColumn() const
{
    // Function statics, so callers may keep the returned reference beyond the call.
    static const QString none;
    static const QString text = QStringLiteral("valstr");
    static const QString number = QStringLiteral("valnum");
    static const QString date = QStringLiteral("valdat");
    static const QString longText = QStringLiteral("valtxt");
    switch (m_kindCode) {
    case 2: return text;
    case 1:
    case 5: return number;
    case 4: return date;
    case 3: return longText;
    default: return none;
    }
}

const QString& TQDMparamsItem::DetachedName() const
{
    static const QString none;
    return none;
}

TZelField* TQDMparamsItem::GetValueField() const
{
    const QString& column = ValueColumn();
    return column.isEmpty() ? nullptr : FieldByName(column);
}

void TQDMparamsItem::BindValueField(TZelField*) {}

// The owning record formats the text when there is one, else the field's display text is used. For
// a kind-5 value the caption replaces that text: 2.6 in valnum rounds to 3, and a list entry with
// cisval 3 supplies its caption. When no caption is found, the earlier text stays.
QString TQDMparamsItem::GetText() const
{
    const TZelField* value = GetValueField();
    QString text;
    if (const TQDMParametryItem* record = GetRecord())
        text = record->GetParamText(*this);
    else if (value)
        text = value->GetDisplayText();
    TParamValueList* values = ValueList();
    if (m_kindCode == 5 && values && value && !value->IsEmpty()) {
        const QString caption = values->CaptionOf(static_cast<int>(std::lround(value->GetAsFloat())));
        if (!caption.isEmpty())
            text = caption;
    }
    return text;
}

// No value field means nothing is set. Without a value list the text is stored as typed. Otherwise
// a caption found case-insensitively stores its number, and an unknown caption is added to a list
// that has a table. An unknown caption against a pick list leaves the value as it was.
void TQDMparamsItem::SetText(const QString& text)
{
    TZelField* value = GetValueField();
    if (!value)
        return;
    TParamValueList* values = ValueList();
    if (!values) {
        value->SetText(text);
        return;
    }
    const QString caption = text.trimmed();
    if (caption.isEmpty()) {
        value->SetText(QString());
        return;
    }
    if (const auto found = values->FindByCaption(caption)) {
        value->SetAsFloat(*found);
        return;
    }
    if (values->HasTable()) {
        // AddValue writes the new code-list row on this parameter's connection, so a connection is
        // required here.
        if (!Connection())
            throw std::logic_error("the parameter has no database connection");
        value->SetAsFloat(values->AddValue(*Connection(), caption));
    }
}

// Built once and cached until Save resets it. A new parameter, or one whose ident is not positive,
// gets an empty list that never reached the database. Stored rows come newest first.
TQDMparlogList& TQDMparamsItem::GetHistory()
{
    if (!m_history) {
        auto history = NewSQLObject<TQDMparlogList>(this);
        history->SetModel(Connection());
        if (!IsNew() && Ident() > 0) {
            BindInteger(history->GetParamFields(), QStringLiteral("parval"), Ident());
            history->LoadSQL(QStringLiteral("SELECT * FROM parlog WHERE parval=:parval ORDER BY datadd DESC"));
        }
        m_history = std::move(history);
    }
    return *m_history;
}

// The base handler always runs first. Only a change of the value column, of a known kind and
// outside a quiet scope, goes on to ValueChanged.
void TQDMparamsItem::FieldChanged(TZelField& field)
{
    TSQLItemObject::FieldChanged(field);
    if (m_quiet || m_kindCode == 0 || field.Name() != ValueColumn())
        return;
    ValueChanged();
}

// A parameter in no list notifies nobody. Only a definition with a calendar (Stdusr > 0) asks for
// the reminder update, and OnChange follows either way.
void TQDMparamsItem::ValueChanged()
{
    TQDMparamsList* list = ParamsList();
    if (!list)
        return;
    if (m_definition && m_definition->Stdusr > 0)
        list->NotifyReminderParam(*this);
    list->DoChange(*this);
}

namespace {

// A history row ready to be filled: its time and user taken now.
std::unique_ptr<TQDMparlogItem> NewHistoryRow(TZelDBModel* connection)
{
    // InitNew of the history item stamps the time and user when the row is made, so every value
    // written with this one object shares that moment.
    auto log = NewSQLObject<TQDMparlogItem>();
    log->SetModel(connection);
    log->InitNew();
    log->SetNew(true);
    return log;
}

} // namespace

// The modified state is read before the base save runs, and it alone decides whether a history row
// is written.
void TQDMparamsItem::Save()
{
    const TZelField* value = GetValueField();
    const bool changed = value && value->Modified();
    TQDMparlogItem* history = nullptr;
    if (const TQDMparamsList* list = ParamsList()) {
        // The table code and ident of the owning record are written on every save, so the row
        // points at the record the list currently belongs to.
        FieldByName(QStringLiteral("reftbl"))->SetAsInteger(list->TableCode());
        FieldByName(QStringLiteral("refeid"))->SetAsInteger(list->RecordIdent());
        // Within the list's Save this is the one row shared by that save; a parameter saved on its
        // own makes a row of its own below.
        history = list->m_historyRow;
    }
    TSQLItemObject::Save();
    if (!changed)
        return;
    std::unique_ptr<TQDMparlogItem> own;
    if (!history) {
        own = NewHistoryRow(Connection());
        history = own.get();
    }
    // The key empty again, as a new row's: a back end may take a key it is given.
    if (TZelField* key = history->FieldByName(QStringLiteral("ident")))
        key->Clear();
    history->FieldByName(QStringLiteral("parval"))->SetAsInteger(Ident());
    history->FieldByName(QStringLiteral("syspar"))->SetText(FieldByName(QStringLiteral("syspar"))->GetText());
    // For a code value GetText gives the caption, so the history keeps the caption rather than the
    // number.
    history->FieldByName(QStringLiteral("newval"))->SetAsString(HistoryText(GetText()));
    // The row object goes on to the next value's history: its fields are written as a new row
    // each time.
    history->Connection()->Insert(history->GetFields(), history->GetTableName());
    // Dropped so the next GetHistory reloads and includes the row just inserted.
    m_history.reset(); // shown again with the new row
}

// ------------------------------------------------------------------------------------------------
// TQDMparamsList

TQDMparamsList::TQDMparamsList()
{
    SetTableName(QStringLiteral("parval"));
    SetItemClass<TQDMparamsItem>();
}

void TQDMparamsList::Create(TSQLObject* owner)
{
    TSQLListObject::Create(owner);
    // Values count as not loaded again, so reminder notices stay off until LoadValues has
    // finished.
    m_valuesLoaded = false;
}

TQDMParametryItem* TQDMparamsList::GetRecord() const
{
    return dynamic_cast<TQDMParametryItem*>(Owner());
}

// Only a pointer to the definitions is kept, so the vector must outlive the list. The parameters
// follow the definitions' order, one for each.
void TQDMparamsList::CreateParams(const std::vector<TParamDefinition>& definitions)
{
    m_definitions = &definitions;
    // The FindBySyspar search starts again at the first parameter.
    m_sysparHint = 0;
    // Plain parameters of a list that keeps its values in rows start lean: most are only read.
    TParamValueFields* valueFields = StoresValuesInRows() && Connection() ? ValueFields().get() : nullptr;
    // The parameters of one list share one layout: the column syspar is looked up once.
    std::uint64_t layout = ~std::uint64_t(0);
    int sysparIndex = -1;
    for (const TParamDefinition& definition : definitions) {
        auto* item = static_cast<TQDMparamsItem*>(NewItem());
        FlagScope quiet(item->m_quiet);
        // Defaults are no change of the user's: neither the parameter nor the record is marked.
        item->SetTracking(false);
        item->SetModel(Connection());
        item->SetNew(true);
        item->SetDefinition(definition);
        // A parameter is lean only when the list stores its values in rows and has a connection,
        // the item is exactly TQDMparamsItem, it has a value column and a template exists for that
        // column. Anything else gets full fields from InitNew.
        if (!valueFields || typeid(*item) != typeid(TQDMparamsItem) || item->ValueColumn().isEmpty()
            || !item->InitLean(*valueFields)) {
            item->InitNew();
            const TZelFields& fields = item->HeldFields();
            // All full parameters of one list normally share a layout id, so the syspar index is
            // found for the first one and reused for the rest.
            if (fields.LayoutId() != layout) {
                layout = fields.LayoutId();
                const TZelField* syspar = fields.FindField(QStringLiteral("syspar"));
                sysparIndex = syspar ? fields.IndexOf(syspar) : -1;
            }
            if (sysparIndex >= 0)
                SetIntegerQuietly(*fields.GetField(sysparIndex), definition.Ident);
        }
        // Each parameter starts with ident -1 until ApplyValueRow gives it the ident of its stored
        // row.
        item->SetIdent(-1);
        // The default is skipped only when both the default and the field are empty; an empty
        // default over a field that already holds a value still clears it.
        if (TZelField* value = item->GetValueField(); value && !(definition.Defval.isEmpty() && value->IsEmpty())) {
            try {
                value->SetText(definition.Defval);
            } catch (const ConvertError& e) {
                WriteLog(QStringLiteral("Parameter %1: default value %2 not used: %3")
                             .arg(definition.Nazpar, definition.Defval, e.message()));
            }
        }
        // Joins the list directly: a new parameter has nothing an edit bracket could compare.
        AddItem(item);
        // Cleared after AddItem, so the defaults are not modified values and Save does not write
        // them.
        item->HeldFields().SetModified(false);
        item->SetTracking(true);
    }
    SetModified(false);
}

// The templates are rebuilt whenever the list's item columns are a different object, so lean
// fields always match the current columns.
const std::shared_ptr<TParamValueFields>& TQDMparamsList::ValueFields()
{
    if (!m_valueFields || m_valueFields->MadeFrom() != ItemColumns().get())
        m_valueFields = std::make_shared<TParamValueFields>(ItemColumns());
    return m_valueFields;
}

// A foreign template set is accepted only when it was built from this list's own columns object;
// otherwise the current one stays and false is returned.
bool TQDMparamsList::ShareValueFields(const std::shared_ptr<TParamValueFields>& fields)
{
    if (!fields || fields->MadeFrom() != ItemColumns().get())
        return false;
    m_valueFields = fields;
    return true;
}

// Indexes are recomputed only for a new row layout. The field maps are cleared with them because
// they hold indexes into the old layout.
void TValueRowColumns::ForRow(const TZelFields& row)
{
    if (row.LayoutId() == m_rowLayout)
        return;
    const auto indexOf = [&row](const QString& name) {
        const TZelField* field = row.FindField(name);
        return field ? row.IndexOf(field) : -1;
    };
    m_rowLayout = row.LayoutId();
    m_maps.clear();
    m_ident = indexOf(QStringLiteral("ident"));
    m_reftbl = indexOf(QStringLiteral("reftbl"));
    m_refeid = indexOf(QStringLiteral("refeid"));
    m_syspar = indexOf(QStringLiteral("syspar"));
}

// A missing column (index -1) reads as 0. A stored integer inside int range is used directly; one
// outside it, such as 5000000000, falls to the rounding conversion.
int TValueRowColumns::IntegerAt(const TZelFields& row, int index)
{
    if (index < 0)
        return 0;
    const TZelField* field = row.GetField(index);
    // The number an integer field keeps is the one its text reads as: no text made and read back.
    qint64 number = 0;
    if (const auto* integer = dynamic_cast<const TZelIntegerField*>(field);
        integer && integer->StoredInteger(number) && number >= INT_MIN && number <= INT_MAX)
        return static_cast<int>(number);
    return RoundedIntegerOrZero(field);
}

// Each target layout gets one cached map. sources[i] is the row index of the column named like
// target field i, or -1. others lists the row columns that are neither such a column nor one of
// the four keys. Example: a row of ident, reftbl, refeid, syspar, valnum, valstr against lean
// fields holding only valnum gives sources [4] and others [5].
const TValueRowColumns::Map& TValueRowColumns::ForFields(const TZelFields& row, const TZelFields& fields)
{
    for (const Map& map : m_maps) {
        if (map.fieldsLayout == fields.LayoutId())
            return map;
    }
    Map& map = m_maps.emplace_back();
    map.fieldsLayout = fields.LayoutId();
    map.sources.assign(static_cast<std::size_t>(fields.Count()), -1);
    std::vector<bool> named(static_cast<std::size_t>(row.Count()), false);
    for (const int known : {m_ident, m_reftbl, m_refeid, m_syspar}) {
        if (known >= 0)
            named[static_cast<std::size_t>(known)] = true;
    }
    for (int i = 0; i < fields.Count(); ++i) {
        if (const TZelField* source = row.FindField(fields.GetField(i)->Name())) {
            const int index = row.IndexOf(source);
            map.sources[static_cast<std::size_t>(i)] = index;
            named[static_cast<std::size_t>(index)] = true;
        }
    }
    for (int k = 0; k < row.Count(); ++k) {
        if (!named[static_cast<std::size_t>(k)])
            map.others.push_back(k);
    }
    return map;
}

// A row for a parameter not in the list is ignored. Otherwise the row's values are copied quietly
// into the matching fields, and tracking and the modified flags end as they were before the load.
void TQDMparamsList::ApplyValueRow(const TZelFields& row, TValueRowColumns& columns)
{
    TQDMparamsItem* item = FindBySyspar(columns.Syspar(row));
    if (!item)
        return; // a value whose definition is gone stays in the table and is not shown
    FlagScope quiet(item->m_quiet);
    const bool tracking = item->Tracking();
    item->SetTracking(false);
    item->SetNew(false);
    item->SetIdent(columns.Ident(row));
    const TValueRowColumns::Map* map = &columns.ForFields(row, item->HeldFields());
    if (item->m_lean) {
        // A lean parameter answers its other columns from the list and its definition, and has
        // them empty otherwise: a row that says something else is taken whole.
        bool whole = columns.Reftbl(row) != m_reftbl || columns.Refeid(row) != m_refeid;
        for (const int other : map->others)
            whole = whole || !row.GetField(other)->IsEmpty();
        if (whole) {
            item->CompleteFields();
            // CompleteFields changed the item's layout, so the map for it is looked up again.
            map = &columns.ForFields(row, item->HeldFields());
        }
    }
    const TZelFields& fields = item->HeldFields();
    for (int i = 0; i < fields.Count(); ++i) {
        if (const int source = map->sources[static_cast<std::size_t>(i)]; source >= 0)
            CopyValueQuietly(*fields.GetField(i), *row.GetField(source));
    }
    item->HeldFields().SetModified(false);
    item->SetTracking(tracking);
    item->SetModified(false);
}

// Loading must follow CreateParams, since rows find their parameters among the created ones. The
// flag turns true only when the query finishes; if Execute throws, it stays false.
void TQDMparamsList::LoadValues(int tableCode, int ident)
{
    m_valuesLoaded = false;
    TZelSelector s(Connection());
    s.SQL << QStringLiteral("SELECT * FROM parval WHERE reftbl=:reftbl AND refeid=:refeid");
    BindInteger(s.GetParams(), QStringLiteral("reftbl"), tableCode);
    BindInteger(s.GetParams(), QStringLiteral("refeid"), ident);
    // Each row fills its parameter as it is read and is not kept.
    TValueRowColumns columns;
    s.OnRow = [this, &columns](TZelFields& row, bool& accept) {
        columns.ForRow(row);
        ApplyValueRow(row, columns);
        // Rejecting each row leaves the selector with no rows kept.
        accept = false;
    };
    s.Execute();
    m_valuesLoaded = true;
}

void TQDMparamsList::Save()
{
    NoteForRollback();
    // Deleted values stay in the deleted list until the bracket is over: freed now, a rollback
    // would lose them and the next save would leave their rows behind.
    SaveDeletions();
    // Only values that changed are written: a window open for hours must not overwrite what
    // someone else changed meanwhile in the other values of the record.
    // One save is one moment of the values' history: its rows share one reading of the clock.
    std::unique_ptr<TQDMparlogItem> history;
    // The pointer to the shared history row is cleared when Save leaves by any path, before that
    // row object is destroyed.
    const auto noHistoryRow = qScopeGuard([this] { m_historyRow = nullptr; });
    for (int i = Count() - 1; i >= 0; --i) {
        auto* item = static_cast<TQDMparamsItem*>(GetItem(i));
        const TZelField* value = item->GetValueField();
        if (!value || !value->Modified())
            continue;
        // The shared row is made only on the first modified value, so a save with no changed value
        // makes none.
        if (!history) {
            history = NewHistoryRow(Connection());
            m_historyRow = history.get();
        }
        item->Save();
    }
    for (int i = 0; i < Count(); ++i) {
        auto* item = static_cast<TQDMparamsItem*>(GetItem(i));
        // Every modified parameter is noted for rollback before its flags are cleared, saved or
        // not.
        if (item->Modified())
            item->NoteForRollback();
        item->HeldFields().SetModified(false);
        item->SetModified(false);
    }
    SetModified(false);
}

TQDMparamsItem* TQDMparamsList::GetParam(int index) const
{
    // Out-of-range indexes give null instead of failing.
    if (index < 0 || index >= Count())
        return nullptr;
    return static_cast<TQDMparamsItem*>(GetItem(index));
}

TQDMparamsItem* TQDMparamsList::ParamByName(const QString& name)
{
    const int index = IndexOfName(name);
    // A name no definition created raises AbortError, naming the object type and the name.
    if (index < 0)
        throw AbortError(QStringLiteral("Nelze nají datovou položku %1.%2\r\nProveďte aktualizaci programu.")
                             .arg(m_typobj)
                             .arg(name));
    return GetParam(index);
}

// Matching is by the definition's ident, not by the row's field. Example: with 4 parameters and
// hint 2, a match at index 3 sets the hint to 0. Rows in the parameters' own order are each found
// in one step.
TQDMparamsItem* TQDMparamsList::FindBySyspar(int syspar) const
{
    // A list that keeps its values elsewhere has no parameters of its own to find.
    if (!StoresValuesInRows())
        return nullptr;
    // From the parameter after the one found last, round the list once.
    const int count = Count();
    for (int k = 0; k < count; ++k) {
        const int index = (m_sysparHint + k) % count;
        auto* item = static_cast<TQDMparamsItem*>(GetItem(index));
        if (item->Definition() && item->Definition()->Ident == syspar) {
            m_sysparHint = index + 1 < count ? index + 1 : 0;
            return item;
        }
    }
    return nullptr;
}

// Linear and exact: the first parameter with that name wins.
int TQDMparamsList::IndexOfName(const QString& name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (static_cast<TQDMparamsItem*>(GetItem(i))->GetName() == name)
            return i;
    }
    return -1;
}

void TQDMparamsList::NotifyReminderParam(TQDMparamsItem& parameter)
{
    // Reminder updates are suppressed while values are still being loaded or were never loaded.
    if (m_valuesLoaded) {
        if (TQDMParametryItem* record = GetRecord())
            record->UpdateReminderTask(parameter);
    }
}

void TQDMparamsList::DoChange(TQDMparamsItem& parameter)
{
    if (OnChange)
        OnChange(parameter);
}

// Callers of the full field set always receive every column: a lean parameter is completed first.
TZelFields& TQDMparamsItem::GetFields()
{
    CompleteFields();
    return TSQLItemObject::GetFields();
}

// New full fields replace the lean set, so the parameter is no longer lean.
void TQDMparamsItem::SetFields(const TZelFields& fields)
{
    m_lean = false;
    TSQLItemObject::SetFields(fields);
}

void TQDMparamsItem::InitNew()
{
    m_lean = false;
    TSQLItemObject::InitNew();
}

// The fields report changes to this item as their observer, not through the record-change
// callback, which is cleared here.
void TQDMparamsItem::HookFields()
{
    TZelFields& fields = HeldFields();
    fields.SetOnRecordChange({});
    fields.SetObserver(this);
}

// A non-lean parameter has no unheld fields. A lean one is completed first and then looks the name
// up among its full fields.
TZelField* TQDMparamsItem::FieldNotHeld(const QString& name) const
{
    if (!m_lean)
        return nullptr;
    CompleteFields();
    return FieldsOrNull() ? FieldsOrNull()->FindField(name) : nullptr;
}

// False when no template exists for this parameter's value column; CreateParams then uses full
// fields.
bool TQDMparamsItem::InitLean(TParamValueFields& valueFields)
{
    std::unique_ptr<TZelFields> fields = valueFields.NewFields(ValueColumn());
    if (!fields)
        return false;
    FieldsSlot() = std::move(fields);
    m_lean = true;
    HookFields();
    return true;
}

// The lean flag is cleared first, so a call made during completion returns at once. A stored
// parameter gets its missing columns empty and then its keys. A new one takes the fresh fields'
// defaults, unmarked. Tracking is restored at the end.
void TQDMparamsItem::CompleteFields() const
{
    if (!m_lean)
        return;
    m_lean = false;
    auto& self = const_cast<TQDMparamsItem&>(*this);
    TSQLListObject* list = OwnerList();
    TZelFields* fields = self.FieldsOrNull();
    if (!list || !fields)
        return;
    const std::unique_ptr<TZelFields> columns = list->NewItemFields();
    FlagScope quiet(self.m_quiet);
    const bool tracking = Tracking();
    self.SetTracking(false);
    // A stored parameter was read from a row whose other columns were empty (else it was made
    // whole as it was read); a new one has what every new parameter starts with.
    const bool stored = !IsNew();
    std::vector<TZelField*> others;
    others.reserve(std::size_t(columns->Count()));
    for (const auto& column : *columns) {
        if (!fields->FindField(column->Name()))
            others.push_back(column.get());
    }
    for (TZelField* column : others) {
        if (stored) {
            fields->AddField(column->Name(), column->Kind());
        } else {
            // A new parameter takes the fresh copy's fields as they are, defaults included and
            // unchanged: every value a new record saves completes its parameter first.
            std::unique_ptr<TZelField> taken = columns->TakeField(column);
            taken->SetModified(false);
            fields->AdoptField(std::move(taken));
        }
    }
    if (TZelField* syspar = fields->FindField(QStringLiteral("syspar")); syspar && m_definition)
        SetIntegerQuietly(*syspar, m_definition->Ident);
    if (stored) {
        if (TZelField* ident = fields->FindField(QStringLiteral("ident")))
            SetIntegerQuietly(*ident, Ident());
        if (const TQDMparamsList* params = ParamsList()) {
            if (TZelField* reftbl = fields->FindField(QStringLiteral("reftbl")))
                SetIntegerQuietly(*reftbl, params->TableCode());
            if (TZelField* refeid = fields->FindField(QStringLiteral("refeid")))
                SetIntegerQuietly(*refeid, params->RecordIdent());
        }
    }
    fields->SetModified(fields->Modified());
    self.SetTracking(tracking);
}

// ------------------------------------------------------------------------------------------------
// TParamValueFields

TParamValueFields::TParamValueFields(std::shared_ptr<TItemColumns> columns) : m_from(std::move(columns))
{
    // One template is built for each value column the table has: a copy of all columns with every
    // other name removed, compared case-insensitively, and prepared once so that new lean rows are
    // cheap.
    const std::unique_ptr<TZelFields> all = m_from->NewFields();
    QStringList names;
    for (const auto& field : *all)
        names << field->Name();
    for (const QString& name : {QStringLiteral("valstr"), QStringLiteral("valnum"), QStringLiteral("valdat"),
                                QStringLiteral("valtxt")}) {
        if (!all->FindField(name))
            continue;
        Column column;
        column.name = name;
        column.source = std::make_unique<TZelFields>();
        column.source->Assign(*all);
        for (const QString& other : std::as_const(names)) {
            if (other.compare(name, Qt::CaseInsensitive) != 0)
                column.source->RemoveField(other);
        }
        column.rows = std::make_unique<TZelRowTemplate>(*column.source);
        column.rows->Prepare();
        m_columns.push_back(std::move(column));
    }
}

TParamValueFields::~TParamValueFields() = default;

// Column names compare case-insensitively; null when the table lacks that value column.
std::unique_ptr<TZelFields> TParamValueFields::NewFields(const QString& column)
{
    for (Column& c : m_columns) {
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            return c.rows->NewRow();
    }
    return nullptr;
}

// The value is copied quietly, and the source's modified flag is carried over, so a copied change
// is written by the next Save just as the source's would be.
void TQDMparamsItem::CopyValueFrom(const TQDMparamsItem& source)
{
    TZelField* value = GetValueField();
    const TZelField* sourceValue = source.GetValueField();
    if (!value || !sourceValue)
        return;
    FlagScope quiet(m_quiet);
    CopyValueQuietly(*value, *sourceValue);
    value->SetModified(sourceValue->Modified());
}

} // namespace beacon
