#pragma once
// Column-stored parameters (TKOBParametryItem): the record type keeps each parameter's value in a
// column of its own table named "i_" + the parameter's name (eight characters, e.g. `i_platod`)
// instead of rows of `parval`. Its parameter list holds one reusable proxy parameter that is bound
// to one definition at a time and reads and writes the owner's column; saving writes no `parval`
// or `parlog` rows. The proxy finds its column by name on every use, so it never points at a
// field that the record has replaced (a reload, a cancelled edit). A name without a definition
// gives a detached proxy: it reads empty and ignores writes, and never changes another column.
#include "paramrecords/paramrecord.h"

#include <QString>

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

protected:
    const QString& DetachedName() const override { return m_detachedName; }

private:
    QString m_column;
    QString m_detachedName;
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

} // namespace beacon
