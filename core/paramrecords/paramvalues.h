#pragma once
// The parameters of one parameter-driven record and the history of their values.
//
//   TQDMparamsList / TQDMparamsItem   the parameters of one record: one item per definition of the
//                                     record's object type, its value in a row of `parval`
//   TQDMparlogList / TQDMparlogItem   the history of one value (rows of `parlog`)
//
// Saving writes only the values that changed, each with a history row.
#include "paramrecords/paramservices.h"
#include "records/recordbase.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace beacon {

class TQDMparamsList;
class TQDMParametryItem;

// Where the columns of the value rows of a select lie, and where those of the parameters' own
// fields: worked out for the first row and again only when a layout changes, so that filling the
// parameters of many records looks no column up by its name.
class TValueRowColumns
{
public:
    // For the fields of a parameter of one layout: the row's column of each field's name (-1 for
    // none), and the row's columns that none of the fields is named like, ident, reftbl, refeid
    // and syspar left out.
    struct Map
    {
        std::uint64_t fieldsLayout = 0;
        std::vector<int> sources;
        std::vector<int> others;
    };

    // The row's columns ident, reftbl, refeid and syspar (made again for a row of another layout).
    void ForRow(const TZelFields& row);
    int Ident(const TZelFields& row) const { return IntegerAt(row, m_ident); }
    int Reftbl(const TZelFields& row) const { return IntegerAt(row, m_reftbl); }
    int Refeid(const TZelFields& row) const { return IntegerAt(row, m_refeid); }
    int Syspar(const TZelFields& row) const { return IntegerAt(row, m_syspar); }
    const Map& ForFields(const TZelFields& row, const TZelFields& fields);

private:
    static int IntegerAt(const TZelFields& row, int index);
    std::uint64_t m_rowLayout = ~std::uint64_t(0);
    int m_ident = -1;
    int m_reftbl = -1;
    int m_refeid = -1;
    int m_syspar = -1;
    std::vector<Map> m_maps; // one per layout of parameters' fields met in rows of this layout
};

// The field lists a parameter starts with when it is made lean: its value column alone. One row
// template per value column, made from the item columns of a parameter list and shared, as those
// are, by the parameter lists of all records of a list.
class TParamValueFields
{
public:
    explicit TParamValueFields(std::shared_ptr<TItemColumns> columns);
    ~TParamValueFields();
    const TItemColumns* MadeFrom() const { return m_from.get(); }
    // A new list of the one field of that column, as a copy of the item columns has it; nullptr
    // when they have no column of that name.
    std::unique_ptr<TZelFields> NewFields(const QString& column);

private:
    struct Column
    {
        QString name;
        std::unique_ptr<TZelFields> source;
        std::unique_ptr<TZelRowTemplate> rows;
    };
    std::shared_ptr<TItemColumns> m_from;
    std::vector<Column> m_columns;
};

// ------------------------------------------------------------------------------------------------
// History of a value

class TQDMparlogItem : public TSQLItemObject
{
public:
    QString GetTableName() const override { return QStringLiteral("parlog"); }
    // datadd := now, usride := the current user.
    void InitNew() override;
};

class TQDMparlogList : public TSQLListObject
{
public:
    TQDMparlogList();
};

// Copies a value between fields of the same column without change events: dates through their
// number (their text is only how they are shown), a number that a field of the same class keeps
// as its number (its text is made from it), everything else as its stored text.
void CopyValueQuietly(TZelField& target, const TZelField& source);

// The first 128 characters (not bytes) of a value's text: what a history row keeps.
QString HistoryText(const QString& text);

// ------------------------------------------------------------------------------------------------
// Parameters of one record

class TQDMparamsItem : public TSQLItemObject
{
public:
    QString GetTableName() const override { return QStringLiteral("parval"); }
    // The value column changed: reminder notification, then the list's DoChange.
    void FieldChanged(TZelField& field) override;
    // reftbl and refeid from the list, the row, then a history row when the value changed.
    void Save() override;

    const QString& GetName() const { return m_definition ? m_definition->Nazpar : DetachedName(); }
    // 2 text, 1 number, 4 date, 3 long text, 5 code-list value, 0 none.
    int KindCode() const { return m_kindCode; }
    // valstr, valnum, valdat or valtxt; empty for a parameter without value column.
    const QString& ValueColumn() const;
    // The field of the value column; nullptr for a parameter without one.
    virtual TZelField* GetValueField() const;
    virtual void BindValueField(TZelField* field);
    const TParamDefinition* Definition() const { return m_definition; }
    TParamValueList* ValueList() const { return m_definition ? m_definition->Values.get() : nullptr; }
    // The value as the user sees it (the owner record's GetParamText; a code-list value as its
    // caption).
    QString GetText() const override;
    // A code-list parameter takes the value of the caption (a new value of the list when none has
    // it and the list can take one); any other parameter stores the text trimmed.
    virtual void SetText(const QString& text);
    // The history rows of the value, newest first, loaded on first use.
    TQDMparlogList& GetHistory();
    TQDMparamsList* ParamsList() const;
    TQDMParametryItem* GetRecord() const;

    // Binds the item to a definition (kind, value column, code list, name).
    void SetDefinition(const TParamDefinition& definition);
    // Takes the value of another record's parameter and its modified flag, without the change
    // chain (dates through their number, everything else as its stored text).
    void CopyValueFrom(const TQDMparamsItem& source);

    // A parameter made lean holds the field of its value column alone (its row's ident is its
    // Ident) until another column is asked for: FieldByName of another column, GetFields, an edit
    // bracket or a save make the other columns first, with the values they have in its row.
    // Reading and writing the value keep it lean.
    bool IsLean() const { return m_lean; }
    TZelFields& GetFields() override;
    void SetFields(const TZelFields& fields) override;
    void InitNew() override;
    // Hooks the fields held, without making a lean parameter's other columns.
    void HookFields() override;

protected:
    friend class TQDMparamsList;
    friend class TQDMParametryItem;
    TZelField* FieldNotHeld(const QString& name) const override;
    // The value column's field alone, from the lean field lists; false (nothing changed) when
    // they have no such column.
    bool InitLean(TParamValueFields& valueFields);
    // The other columns of a lean parameter: a stored one's empty but for ident, reftbl, refeid
    // and syspar, a new one's as the item columns make them, syspar set.
    void CompleteFields() const;
    // The fields the parameter holds, lean or not.
    TZelFields& HeldFields() { return FieldsOrNull() ? *FieldsOrNull() : TSQLItemObject::GetFields(); }
    // The value changed: the reminder notification of a reminder parameter, then the list's
    // DoChange. Nothing without a list.
    void ValueChanged();

    // The name of a parameter bound to no definition; empty here.
    virtual const QString& DetachedName() const;
    // What the parameter keeps of its own is small: a list of many records holds one per value.
    // Its name, value column and code list come from its definition.
    const TParamDefinition* m_definition = nullptr;
    std::unique_ptr<TQDMparlogList> m_history;
    std::int8_t m_kindCode = 0;
    bool m_quiet = false; // values being filled from the table: no change chain
    mutable bool m_lean = false;
};

class TQDMparamsList : public TSQLListObject
{
public:
    using ParamEvent = std::function<void(TQDMparamsItem&)>;

    TQDMparamsList();
    void Create(TSQLObject* owner) override;
    // Deleted rows first, then every parameter whose value changed (last to first); afterwards no
    // value counts as changed. The history rows of one save share their time and user.
    void Save() override;

    int ObjectType() const { return m_typobj; }
    void SetObjectType(int typobj) { m_typobj = typobj; }
    int TableCode() const { return m_reftbl; }
    void SetTableCode(int code) { m_reftbl = code; }
    int RecordIdent() const { return m_refeid; }
    void SetRecordIdent(int ident) { m_refeid = ident; }
    bool ValuesLoaded() const { return m_valuesLoaded; }
    // Whether the values are rows of `parval` (a list that keeps them elsewhere returns false).
    virtual bool StoresValuesInRows() const { return true; }
    ParamEvent OnChange;

    // One item per definition of the object type, holding the default value. A list that keeps
    // its values in rows makes plain parameters lean (TQDMparamsItem::IsLean).
    virtual void CreateParams(const std::vector<TParamDefinition>& definitions);
    // The values of a record: one query on `parval`.
    virtual void LoadValues(int tableCode, int ident);
    // Fills the parameter of a row's `syspar` from the row (a row without definition is skipped).
    // The columns' places come from the map, which ForRow has read the row into.
    void ApplyValueRow(const TZelFields& row, TValueRowColumns& columns);
    void SetValuesLoaded(bool flag) { m_valuesLoaded = flag; }

    // The lean field lists of the parameters, made on first use from the item columns.
    const std::shared_ptr<TParamValueFields>& ValueFields();
    // Makes the parameters from another list's lean field lists: taken (true) when they were made
    // from the item columns this list makes its parameters from.
    bool ShareValueFields(const std::shared_ptr<TParamValueFields>& fields);

    // The i-th parameter in definition order; nullptr past the end.
    virtual TQDMparamsItem* GetParam(int index) const;
    // The parameter of that name (exact, case-sensitive); AbortError when there is none.
    virtual TQDMparamsItem* ParamByName(const QString& name);
    TQDMparamsItem* FindBySyspar(int syspar) const;
    int IndexOfName(const QString& name) const;
    // The definitions the parameters were made from.
    const std::vector<TParamDefinition>* GetDefinitions() const { return m_definitions; }
    virtual void NotifyReminderParam(TQDMparamsItem& parameter);
    virtual void DoChange(TQDMparamsItem& parameter);
    TQDMParametryItem* GetRecord() const;

protected:
    const std::vector<TParamDefinition>* m_definitions = nullptr;
    int m_typobj = 0;
    int m_reftbl = 0;
    int m_refeid = 0;
    bool m_valuesLoaded = false;
    // Where FindBySyspar looks first: the value rows of a record mostly come in the order of its
    // parameters.
    mutable int m_sysparHint = 0;
    std::shared_ptr<TParamValueFields> m_valueFields;

private:
    friend class TQDMparamsItem;
    // While the list saves: the row object its parameters write their history rows from.
    TQDMparlogItem* m_historyRow = nullptr;
};

} // namespace beacon
