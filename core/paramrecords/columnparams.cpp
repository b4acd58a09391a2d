/*
 * Keeps each parameter's value in a column of the owner record's own row, named "i_" plus the
 * parameter's lower-cased name, so the parameter list holds only a pointer to the definitions and
 * one proxy item. GetParam and ParamByName rebind that same proxy on every call, and the proxy
 * finds its field through the owner record by name each time it is used. A pointer taken from
 * GetParam(0) therefore follows the binding of any later call. Edits of the record's columns come
 * back through TKOBParametryItem::FieldChanged to the proxy's ColumnChanged.
 */
#include "paramrecords/columnparams.h"

#include "base/appcontext.h"

#include "db/dbmodel.h"

namespace beacon {

namespace {

// The column of a parameter is this prefix and the parameter's name.
const QString kPrefix = QStringLiteral("i_");

} // namespace

// ------------------------------------------------------------------------------------------------
// TKOBParamsItem

TZelField* TKOBParamsItem::GetValueField() const
{
    // A detached proxy has no column, so it has no field: reads come back empty and writes go
    // nowhere.
    if (m_column.isEmpty())
        return nullptr;
    const TQDMParametryItem* record = GetRecord();
    return record ? record->FieldByName(m_column) : nullptr;
}

void TKOBParamsItem::BindValueField(TZelField* field)
{
    // Only the field's name is kept; a null field detaches the proxy.
    m_column = field ? field->Name() : QString();
}

void TKOBParamsItem::Bind(const TParamDefinition* definition, const QString& name)
{
    // Detaching clears the definition and the kind code too, so nothing from the earlier binding
    // carries over.
    if (!definition) {
        m_definition = nullptr;
        m_detachedName = name;
        m_column.clear();
        m_kindCode = 0;
        return;
    }
    SetDefinition(*definition);
    // For example, a definition named "PLATOD" binds to the column "i_platod".
    m_column = AsciiLower(kPrefix + definition->Nazpar);
    // The proxy takes the modified flag of the column it is now bound to.
    if (const TZelField* column = GetValueField())
        SetModified(column->Modified());
}

void TKOBParamsItem::ColumnChanged(TZelField&)
{
    ValueChanged();
}

// ------------------------------------------------------------------------------------------------
// TKOBParamsList

TKOBParamsList::TKOBParamsList() = default;
TKOBParamsList::~TKOBParamsList() = default;

TKOBParamsItem& TKOBParamsList::Proxy() const
{
    // Made on first use and owned by the list; the member is mutable because const accessors
    // create it.
    if (!m_proxy) {
        auto* self = const_cast<TKOBParamsList*>(this);
        m_proxy = NewSQLObject<TKOBParamsItem>(self);
        m_proxy->SetModel(Connection());
    }
    return *m_proxy;
}

void TKOBParamsList::SetModel(TZelDBModel* connection)
{
    TQDMparamsList::SetModel(connection);
    // Keeps the proxy on the list's connection.
    if (m_proxy)
        m_proxy->SetModel(connection);
}

void TKOBParamsList::CreateParams(const std::vector<TParamDefinition>& definitions)
{
    // Only a pointer is kept, so the definitions must live as long as this list.
    m_definitions = &definitions;
}

void TKOBParamsList::LoadValues(int tableCode, int ident)
{
    m_reftbl = tableCode;
    m_refeid = ident;
    // Marked as loaded without a query, because the values already sit in the owner's row.
    m_valuesLoaded = true;
}

int TKOBParamsList::Count() const
{
    return m_definitions ? static_cast<int>(m_definitions->size()) : 0;
}

TSQLItemObject* TKOBParamsList::GetItem(int index) const
{
    return GetParam(index);
}

TQDMparamsItem* TKOBParamsList::GetParam(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    const TParamDefinition& definition = (*m_definitions)[index];
    // Rebinds the one proxy, so a pointer returned earlier now stands for this definition too.
    Proxy().Bind(&definition, definition.Nazpar);
    return &Proxy();
}

TQDMparamsItem* TKOBParamsList::ParamByName(const QString& name)
{
    const int index = IndexOfName(name);
    if (index >= 0)
        return GetParam(index);
    // No definition: a proxy bound to nothing, so a later write cannot reach the column of the
    // parameter bound before.
    if (!m_reported.contains(name)) {
        // Each missing name is logged once for the life of this list.
        m_reported.insert(name);
        WriteLog(QStringLiteral("Parametr %1.%2 nemá definici").arg(m_typobj).arg(name));
    }
    Proxy().Bind(nullptr, name);
    return &Proxy();
}

// ------------------------------------------------------------------------------------------------
// TKOBParametryItem

void TKOBParametryItem::Create(TSQLObject* owner)
{
    TQDMParametryItem::Create(owner);
    // GetParams of this record then creates a TKOBParamsList.
    SetParamsListClass([] { return std::unique_ptr<TQDMparamsList>(std::make_unique<TKOBParamsList>()); });
}

void TKOBParametryItem::InitNew()
{
    TQDMParametryItem::InitNew();
    // Without a connection no definitions can be fetched, so no defaults are written.
    if (!Connection())
        return;
    for (const TParamDefinition& definition : Services().Definitions(*Connection(), ObjectType())) {
        // A definition without a matching column in the table is skipped.
        if (TZelField* column = FieldByName(kPrefix + definition.Nazpar))
            column->SetText(definition.Defval);
    }
}

void TKOBParametryItem::FieldChanged(TZelField& field)
{
    TQDMParametryItem::FieldChanged(field);
    const QString& name = field.Name();
    // Only names of the form "i_" plus six characters are handled, e.g. "i_platod" gives the
    // parameter "platod".
    if (name.size() != 8 || !name.startsWith(kPrefix))
        return;
    TQDMparamsList& params = GetParams();
    const int index = params.IndexOfName(name.mid(2));
    if (index < 0)
        return;
    // GetParam binds the proxy to this definition before it is notified.
    auto* proxy = static_cast<TKOBParamsItem*>(params.GetParam(index));
    proxy->ColumnChanged(field);
}

} // namespace beacon
