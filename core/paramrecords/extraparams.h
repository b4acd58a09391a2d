#pragma once
// Two variants of parameter-driven records.
//
// Column-stored parameters (TKOBParametryItem): the record type keeps each parameter's value in a
// column of its own table named "i_" + the parameter's name (eight characters, e.g. `i_platod`)
// instead of rows of `parval`. Its parameter list holds one reusable proxy parameter that is bound
// to one definition at a time and reads and writes the owner's column; saving writes no `parval`
// or `parlog` rows. The proxy finds its column by name on every use, so it never points at a
// field that the record has replaced (a reload, a cancelled edit). A name without a definition
// gives a detached proxy: it reads empty and ignores writes, and never changes another column.
//
// Extra parameters (TQDMEviparItem, object type 300, table `evipar`, table code 18): free name and
// value pairs a user attaches to any parameter-driven record, grouped, with a catalogue of names
// per object type and group (`cispar`) and suggestions of values used before with the same name.
// The value typed by the user is bound as a query parameter, never pasted into the SQL text.
#include "paramrecords/paramrecord.h"

#include <QStringList>

namespace beacon {

// ------------------------------------------------------------------------------------------------
// Column-stored parameters

class TKOBParamsItem : public TQDMparamsItem
{
public:
    // The owner record's column "i_" + the bound name; nullptr when detached.
    TZelField* GetValueField() const override;
    // Binds to the column of that field (by its name).
    void BindValueField(TZelField* field) override;
    // A bound column changed: the reminder notification, then the list's DoChange.
    virtual void ColumnChanged(TZelField& field);
    // Nothing: the values are in the owner's row.
    void Save() override {}
    // Bound to a definition, or detached (no definition: the name kept, no column).
    void Bind(const TParamDefinition* definition, const QString& name);
    bool Detached() const { return m_column.isEmpty(); }

private:
    QString m_column;
};

class TKOBParamsList : public TQDMparamsList
{
public:
    TKOBParamsList();
    ~TKOBParamsList() override;

    void SetModel(TZelDBModel* connection) override;
    void Save() override {}
    bool StoresValuesInRows() const override { return false; }
    // The definitions only; no items are made.
    void CreateParams(const std::vector<TParamDefinition>& definitions) override;
    // Stores the table code and ident; nothing is read.
    void LoadValues(int tableCode, int ident) override;
    // The number of definitions.
    int Count() const override;
    // The proxy bound to the i-th definition; nullptr past the end.
    TSQLItemObject* GetItem(int index) const override;
    TQDMparamsItem* GetParam(int index) const override;
    // The proxy bound to the definition of that name; a detached proxy (logged once per name)
    // when no definition has it. Never raises.
    TQDMparamsItem* ParamByName(const QString& name) override;
    TKOBParamsItem& Proxy() const;

private:
    mutable std::unique_ptr<TKOBParamsItem> m_proxy;
    QSet<QString> m_reported;
};

class TKOBParametryItem : public TQDMParametryItem
{
public:
    void Create(TSQLObject* owner) override;
    // Inherited, then each definition's column "i_" + name := its default.
    void InitNew() override;
    // Inherited; a changed "i_" column of 8 characters runs the parameter handling of its
    // parameter.
    void FieldChanged(TZelField& field) override;
};

class TKOBParametryList : public TQDMParametryList
{
public:
    TKOBParametryList() { SetItemClass<TKOBParametryItem>(); }
};

// ------------------------------------------------------------------------------------------------
// Extra parameters

class TQDMcisparItem : public TSQLItemObject
{
public:
    QString GetTableName() const override { return QStringLiteral("cispar"); }
};

class TQDMcisparList : public TSQLListObject
{
public:
    TQDMcisparList()
    {
        SetTableName(QStringLiteral("cispar"));
        SetItemClass<TQDMcisparItem>();
    }
};

class TQDMEviparList : public TQDMParametryList
{
public:
    static constexpr int kObjectType = 300;
    static constexpr int kTableCode = 18;

    TQDMEviparList();
    // The record the extra parameters belong to.
    void SetOwnerRecord(int reftyp, int refeid)
    {
        m_reftyp = reftyp;
        m_refeid = refeid;
    }
    int OwnerType() const { return m_reftyp; }
    int OwnerIdent() const { return m_refeid; }

private:
    int m_reftyp = 0;
    int m_refeid = 0;
};

class TQDMEviparItem : public TQDMParametryItem
{
public:
    // The fixed definitions of the value and the name, referred to by their idents.
    static constexpr int kHodparDefinition = 394;
    static constexpr int kNazparDefinition = 395;

    TQDMEviparItem();
    ~TQDMEviparItem() override;

    void Create(TSQLObject* owner) override;
    // Inherited; the group := the setting `lst-skupar` (a caption finds its value), no name.
    void InitNew() override;
    // The owning record's ident and type, then inherited.
    void Save() override;
    void ParamChanged(TQDMparamsItem& parameter) override;
    // The name shows the catalogue's text of the stored name.
    QString GetParamText(const TQDMparamsItem& parameter) const override;

    TQDMEviparList* EviparList() const;
    TQDMcisparList& GetNameCatalogue();
    // The names of the owning record's object type in the group, sorted; then the suggestions.
    void ReloadNameCatalogue();
    const QStringList& GetSuggestions();
    // The values used before with the same name, sorted.
    void ReloadSuggestions();
    std::function<void(TQDMEviparItem&)> OnListsChanged;

private:
    std::unique_ptr<TQDMcisparList> m_catalogue;
    QStringList m_suggestions;
    bool m_suggestionsLoaded = false;
};

} // namespace beacon
