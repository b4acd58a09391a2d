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

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace beacon {

class TQDMparamsList;
class TQDMParametryItem;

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

    const QString& GetName() const { return m_name; }
    // 2 text, 1 number, 4 date, 3 long text, 5 code-list value, 0 none.
    int KindCode() const { return m_kindCode; }
    const QString& ValueColumn() const { return m_valueColumn; }
    // The field of the value column; nullptr for a parameter without one.
    virtual TZelField* GetValueField() const;
    virtual void BindValueField(TZelField* field);
    const TParamDefinition* Definition() const { return m_definition; }
    TParamValueList* ValueList() const { return m_values.get(); }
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

protected:
    friend class TQDMparamsList;
    friend class TQDMParametryItem;
    // The value changed: the reminder notification of a reminder parameter, then the list's
    // DoChange. Nothing without a list.
    void ValueChanged();
    QString m_name;
    int m_kindCode = 0;
    QString m_valueColumn;
    const TParamDefinition* m_definition = nullptr;
    std::shared_ptr<TParamValueList> m_values;
    std::unique_ptr<TQDMparlogList> m_history;
    bool m_quiet = false; // values being filled from the table: no change chain
};

class TQDMparamsList : public TSQLListObject
{
public:
    using ParamEvent = std::function<void(TQDMparamsItem&)>;

    TQDMparamsList();
    void Create(TSQLObject* owner) override;
    // Deleted rows first, then every parameter whose value changed (last to first); afterwards no
    // value counts as changed.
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

    // One item per definition of the object type, holding the default value.
    virtual void CreateParams(const std::vector<TParamDefinition>& definitions);
    // The values of a record: one query on `parval`.
    virtual void LoadValues(int tableCode, int ident);
    // Fills the parameter of a row's `syspar` from the row (a row without definition is skipped).
    void ApplyValueRow(const TZelFields& row);
    void SetValuesLoaded(bool flag) { m_valuesLoaded = flag; }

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
    QHash<int, TQDMparamsItem*> m_bySyspar;
};

} // namespace beacon
