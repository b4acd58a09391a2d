#include "paramrecords/paramvalues.h"

#include "base/appcontext.h"
#include "base/formatsettings.h"
#include "db/dbmodel.h"
#include "paramrecords/paramrecord.h"

#include <cmath>
#include <stdexcept>

namespace beacon {

namespace {

// Copies a value between fields of the same column without change events: dates through their
// number (their text is only how they are shown), everything else as its stored text.
void CopyValueQuietly(TZelField& target, const TZelField& source)
{
    if (target.Kind() == zft_date || target.Kind() == zft_datetime)
        target.SetAsDateTime(source.GetText().isEmpty() ? 0 : source.GetAsDateTime());
    else
        target.SetRawText(source.GetText());
}

// A flag set for the lifetime of the object.
struct FlagScope
{
    bool& flag;
    bool previous;
    explicit FlagScope(bool& f) : flag(f), previous(f) { flag = true; }
    ~FlagScope() { flag = previous; }
};

} // namespace

// ------------------------------------------------------------------------------------------------
// History

void TQDMparlogItem::InitNew()
{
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

QString HistoryText(const QString& text)
{
    // Characters, not bytes: a Czech letter is one character whatever its encoding.
    return text.left(128);
}

// ------------------------------------------------------------------------------------------------
// TQDMparamsItem

TQDMparamsList* TQDMparamsItem::ParamsList() const
{
    return dynamic_cast<TQDMparamsList*>(OwnerList());
}

TQDMParametryItem* TQDMparamsItem::GetRecord() const
{
    const TQDMparamsList* list = ParamsList();
    return list ? list->GetRecord() : nullptr;
}

void TQDMparamsItem::SetDefinition(const TParamDefinition& definition)
{
    m_definition = &definition;
    m_name = definition.Nazpar;
    m_values = definition.Values;
    switch (definition.Typpar) {
    case 1: m_kindCode = 2; m_valueColumn = QStringLiteral("valstr"); break;
    case 2: m_kindCode = 1; m_valueColumn = QStringLiteral("valnum"); break;
    case 3: m_kindCode = 4; m_valueColumn = QStringLiteral("valdat"); break;
    case 4: m_kindCode = 3; m_valueColumn = QStringLiteral("valtxt"); break;
    case 5: m_kindCode = 5; m_valueColumn = QStringLiteral("valnum"); break;
    default: m_kindCode = 0; m_valueColumn.clear(); break;
    }
}

TZelField* TQDMparamsItem::GetValueField() const
{
    return m_valueColumn.isEmpty() ? nullptr : FieldByName(m_valueColumn);
}

void TQDMparamsItem::BindValueField(TZelField*) {}

QString TQDMparamsItem::GetText() const
{
    const TZelField* value = GetValueField();
    QString text;
    if (const TQDMParametryItem* record = GetRecord())
        text = record->GetParamText(*this);
    else if (value)
        text = value->GetDisplayText();
    if (m_kindCode == 5 && m_values && value && !value->IsEmpty()) {
        const QString caption = m_values->CaptionOf(static_cast<int>(std::lround(value->GetAsFloat())));
        if (!caption.isEmpty())
            text = caption;
    }
    return text;
}

void TQDMparamsItem::SetText(const QString& text)
{
    TZelField* value = GetValueField();
    if (!value)
        return;
    if (!m_values) {
        value->SetText(text);
        return;
    }
    const QString caption = text.trimmed();
    if (caption.isEmpty()) {
        value->SetText(QString());
        return;
    }
    if (const auto found = m_values->FindByCaption(caption)) {
        value->SetAsFloat(*found);
        return;
    }
    if (m_values->HasTable()) {
        if (!Connection())
            throw std::logic_error("the parameter has no database connection");
        value->SetAsFloat(m_values->AddValue(*Connection(), caption));
    }
}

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

void TQDMparamsItem::FieldChanged(TZelField& field)
{
    TSQLItemObject::FieldChanged(field);
    if (m_quiet || m_valueColumn.isEmpty() || field.Name() != m_valueColumn)
        return;
    ValueChanged();
}

void TQDMparamsItem::ValueChanged()
{
    TQDMparamsList* list = ParamsList();
    if (!list)
        return;
    if (m_definition && m_definition->Stdusr > 0)
        list->NotifyReminderParam(*this);
    list->DoChange(*this);
}

void TQDMparamsItem::Save()
{
    const TZelField* value = GetValueField();
    const bool changed = value && value->Modified();
    if (const TQDMparamsList* list = ParamsList()) {
        FieldByName(QStringLiteral("reftbl"))->SetAsInteger(list->TableCode());
        FieldByName(QStringLiteral("refeid"))->SetAsInteger(list->RecordIdent());
    }
    TSQLItemObject::Save();
    if (!changed)
        return;
    auto log = NewSQLObject<TQDMparlogItem>();
    log->SetModel(Connection());
    log->InitNew();
    log->SetNew(true);
    log->FieldByName(QStringLiteral("parval"))->SetAsInteger(Ident());
    log->FieldByName(QStringLiteral("syspar"))->SetText(FieldByName(QStringLiteral("syspar"))->GetText());
    log->FieldByName(QStringLiteral("newval"))->SetAsString(HistoryText(GetText()));
    log->Save();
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
    m_valuesLoaded = false;
}

TQDMParametryItem* TQDMparamsList::GetRecord() const
{
    return dynamic_cast<TQDMParametryItem*>(Owner());
}

void TQDMparamsList::CreateParams(const std::vector<TParamDefinition>& definitions)
{
    m_definitions = &definitions;
    m_bySyspar.clear();
    m_bySyspar.reserve(static_cast<qsizetype>(definitions.size()));
    for (const TParamDefinition& definition : definitions) {
        auto* item = static_cast<TQDMparamsItem*>(NewItem());
        FlagScope quiet(item->m_quiet);
        // Defaults are no change of the user's: neither the parameter nor the record is marked.
        item->SetTracking(false);
        item->SetModel(Connection());
        item->SetNew(true);
        item->InitNew();
        item->SetIdent(-1);
        item->SetDefinition(definition);
        item->FieldByName(QStringLiteral("syspar"))->SetRawText(QString::number(definition.Ident));
        if (TZelField* value = item->GetValueField()) {
            try {
                value->SetText(definition.Defval);
            } catch (const ConvertError& e) {
                WriteLog(QStringLiteral("Parameter %1: default value %2 not used: %3")
                             .arg(definition.Nazpar, definition.Defval, e.message()));
            }
        }
        // Joins the list directly: a new parameter has nothing an edit bracket could compare.
        AddItem(item);
        item->GetFields().SetModified(false);
        item->SetTracking(true);
        m_bySyspar.insert(definition.Ident, item);
    }
    SetModified(false);
}

void TQDMparamsList::ApplyValueRow(const TZelFields& row)
{
    TQDMparamsItem* item = m_bySyspar.value(RoundedIntegerOrZero(row, QStringLiteral("syspar")));
    if (!item)
        return; // a value whose definition is gone stays in the table and is not shown
    FlagScope quiet(item->m_quiet);
    const bool tracking = item->Tracking();
    item->SetTracking(false);
    item->SetNew(false);
    item->SetIdent(RoundedIntegerOrZero(row, QStringLiteral("ident")));
    // The value rows of one query have one layout, and mostly the parameters' own: each column is
    // tried at its own place first.
    const TZelFields& fields = item->GetFields();
    for (int i = 0; i < fields.Count(); ++i) {
        TZelField& field = *fields.GetField(i);
        const TZelField* source = i < row.Count() && row.GetField(i)->Name() == field.Name() ? row.GetField(i)
                                                                                         : row.FindField(field.Name());
        if (source)
            CopyValueQuietly(field, *source);
    }
    item->GetFields().SetModified(false);
    item->SetTracking(tracking);
    item->SetModified(false);
}

void TQDMparamsList::LoadValues(int tableCode, int ident)
{
    m_valuesLoaded = false;
    TZelSelector s(Connection());
    s.SQL << QStringLiteral("SELECT * FROM parval WHERE reftbl=:reftbl AND refeid=:refeid");
    BindInteger(s.GetParams(), QStringLiteral("reftbl"), tableCode);
    BindInteger(s.GetParams(), QStringLiteral("refeid"), ident);
    // Each row fills its parameter as it is read and is not kept.
    s.OnRow = [this](TZelFields& row, bool& accept) {
        ApplyValueRow(row);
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
    for (int i = Count() - 1; i >= 0; --i) {
        auto* item = static_cast<TQDMparamsItem*>(GetItem(i));
        const TZelField* value = item->GetValueField();
        if (value && value->Modified())
            item->Save();
    }
    for (int i = 0; i < Count(); ++i) {
        if (GetItem(i)->Modified())
            GetItem(i)->NoteForRollback();
        GetItem(i)->GetFields().SetModified(false);
        GetItem(i)->SetModified(false);
    }
    SetModified(false);
}

TQDMparamsItem* TQDMparamsList::GetParam(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return static_cast<TQDMparamsItem*>(GetItem(index));
}

TQDMparamsItem* TQDMparamsList::ParamByName(const QString& name)
{
    const int index = IndexOfName(name);
    if (index < 0)
        throw AbortError(QStringLiteral("Nelze nají datovou položku %1.%2\r\nProveďte aktualizaci programu.")
                             .arg(m_typobj)
                             .arg(name));
    return GetParam(index);
}

TQDMparamsItem* TQDMparamsList::FindBySyspar(int syspar) const
{
    return m_bySyspar.value(syspar);
}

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
