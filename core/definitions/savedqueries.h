#pragma once
// Saved queries and filter clauses.
//
// Users filter lists of parameter-driven records by saved queries. A saved query (`grpqry`)
// belongs to one object type and holds condition rows (`parqry`); each condition compares one
// filterable parameter with a value. The administrator makes a parameter filterable with a filter
// definition (`parfil`), whose `insele` is a WHERE fragment template with the placeholders
// [operat] [befzav] [znamen] [hodnot] [aftzav].
//
// Saved queries have no owner: one user's saved text runs in every other user's session. So the
// WHERE text is built safely:
//   - the value never becomes SQL text: "[hodnot]" (with the template's quotes around it) becomes a
//     named parameter :qpN, typed by the parameter's kind (text; a number read with the decimal
//     comma; a date and time read in the display form); LIKE binds "%value%"; IS and IS NOT give
//     IS NULL / IS NOT NULL without a parameter;
//   - comparators come from a fixed list (= <> != < > <= >= LIKE, NOT LIKE, IS, IS NOT), connectives
//     from another (AND, OR, AND NOT, OR NOT); anything else is refused;
//   - the texts before and after a condition may hold only blanks, parentheses and NOT, and the
//     whole clause must have balanced parentheses;
//   - text macros ("[today]" ...) are expanded into values before binding; in a template they are
//     bound too (a quoted text holding one becomes one bound value), after its placeholders were
//     read, so a macro's text such as an organisation's name never becomes part of the statement;
//   - the templates and the query of offered values are administrator SQL: changed only with the
//     administration right, the offered values only as a single SELECT, and a template holding a
//     statement separator or a comment is refused when the clause is built;
//   - the result comes in parentheses, so a type or read-rights condition ANDed to it cannot be
//     escaped by an OR inside.
#include "records/recordbase.h"

#include <QString>
#include <memory>
#include <vector>

namespace beacon {

class TQDMsysparItem;
class TQDMsysparList;
class TQDMparqryList;
class TQDMparfilList;

// Refuses a finished filter clause (AbortError) that the SQL scanner finds holding a statement
// separator or a comment, a quoted text that is not closed, or brackets that do not pair (one that
// closes more than was opened included), so the clause stays one condition inside its brackets.
void CheckFilterClause(const QString& text);

// The comparator in its canonical form ("=", "NOT LIKE", "IS NOT" ...); AbortError for anything
// not in the fixed list. Blanks and letter case do not matter.
QString CheckComparator(const QString& caption);
// The connective in its canonical form ("AND", "OR", "AND NOT", "OR NOT"); AbortError otherwise.
QString CheckConnective(const QString& caption);
// The text put before or after a condition, when it holds only blanks, "(", ")" and NOT;
// AbortError otherwise.
QString CheckBracketText(const QString& text);

// One filter definition.
class TQDMparfilItem : public TSQLItemObject
{
public:
    TQDMparfilItem();
    ~TQDMparfilItem() override;

    QString GetTableName() const override { return QStringLiteral("parfil"); }
    // Takes the list's connection when it has none, then the inherited.
    void InitNew() override;
    // A change of `syspar` fills the definition from the parameter definition; a change of
    // `valsel` drops the offered values.
    void FieldChanged(TZelField& field) override;
    // A changed `insele` or `valsel` needs the administration right; `valsel` must be empty or a
    // single SELECT. Then the row is written.
    void Save() override;
    // Remembers the stored SQL texts, so a save can tell whether they were changed.
    void SetFields(const TZelFields& fields) override;

    // `insele` := the template over the value column of the definition's kind, `nazpar` := its
    // caption, `valsel` := its `extsql`, or the values of its code list, or empty.
    void FillFromDefinition();
    // "'" when the definition's kind is text, date and time or long text, otherwise empty.
    void GetQuote(QString& text);
    // The `syspar` row named by `syspar`, or nullptr.
    TQDMsysparItem* GetDefinition();
    // The offered values: a list loaded with the `valsel` text on first use.
    TSQLListObject* GetValueList();

private:
    std::unique_ptr<TQDMsysparItem> m_ownDefinition;
    std::unique_ptr<TSQLListObject> m_values;
    QString m_storedTemplate;
    QString m_storedValues;
};

// Filter definitions.
class TQDMparfilList : public TSQLListObject
{
public:
    TQDMparfilList();
    ~TQDMparfilList() override;
    // Empties the list and loads the definitions of the object type.
    void LoadForType(int type);
    // All parameter definitions, loaded on first use with "SELECT * FROM syspar".
    TQDMsysparList& GetDefinitions();

private:
    std::unique_ptr<TQDMsysparList> m_definitions;
};

// One condition.
class TQDMparqryItem : public TSQLItemObject
{
public:
    QString GetTableName() const override { return QStringLiteral("parqry"); }
    // Takes the list's connection when it has none; inherited; then `typobj` := the list's object type, `znamen` := 1, `operat` := 1, `parfil` :=
    // the first filter definition of the type (when there is one).
    void InitNew() override;
    // `grpqry` := the owning query's ident (when there is one), then the row is written.
    void Save() override;
    // The filter definition named by `parfil` among the list's filter definitions, or nullptr.
    TQDMparfilItem* GetFilter();
    TQDMparqryList* ConditionList() const;
};

// The conditions of one saved query (or of no query: then of its own object type).
class TQDMparqryList : public TSQLListObject
{
public:
    TQDMparqryList();
    ~TQDMparqryList() override;

    // New conditions are inserted in list order (so their keys keep it), then the inherited save.
    void Save() override;
    void SetObjectType(int type) { m_typobj = type; }
    // The owning query's `typobj`, or the list's own object type when it has no owning query.
    int GetObjectType() const;
    // The filter definitions of that object type, loaded on first use.
    TQDMparfilList& GetFilters();
    // Takes definitions the caller already holds instead (a window shown on fixture data).
    void SetFilters(std::unique_ptr<TQDMparfilList> filters) { m_filters = std::move(filters); }
    // The WHERE text of the conditions in list order, in parentheses ("(1=1)" without conditions),
    // with its values as parameter fields named qp1, qp2 ... added to the parameters (fields of
    // those names from an earlier build are replaced). AbortError for a condition that breaks the
    // rules above.
    void BuildWhere(QString& text, TZelFields& params);

    // The macros expanded in values and templates; the global object's when not set.
    const TZelFields* Macros = nullptr;

private:
    QString Caption(int codeList, int value);

    int m_typobj = 0;
    std::unique_ptr<TQDMparfilList> m_filters;
    std::unique_ptr<TSQLListObject> m_captions; // values of code lists 28 and 29
};

// One saved query.
class TQDMgrpqryItem : public TSQLItemObject
{
public:
    TQDMgrpqryItem();
    ~TQDMgrpqryItem() override;

    QString GetTableName() const override { return QStringLiteral("grpqry"); }
    // Takes the list's connection when it has none, then the inherited.
    void InitNew() override;
    // The row, then the conditions when they were loaded.
    void Save() override;
    // The conditions, loaded on first use in the order of their keys.
    TQDMparqryList& GetConditions();
    // Forgets the conditions and what was changed in them: the next GetConditions reads the
    // stored ones again.
    void DropConditions() { m_conditions.reset(); }
    // BuildWhere of the conditions.
    void GetWhere(QString& text, TZelFields& params);
    // Sets the WHERE text and its parameters on the list and loads "SELECT * FROM <table> WHERE "
    // + the text (the list adds its own conditions, such as the read rights, outside the
    // parentheses).
    void ApplyTo(TSQLListObject& list);

private:
    std::unique_ptr<TQDMparqryList> m_conditions;
};

// Saved queries; Count and GetItem see only those of the filter object type (all when it is 0).
class TQDMgrpqryList : public TSQLListObject
{
public:
    TQDMgrpqryList();

    int FilterType() const { return m_filterType; }
    void SetFilterType(int type) { m_filterType = type; }
    int Count() const override;
    TSQLItemObject* GetItem(int index) const override;

    // A new query of the type in the list's edit bracket (the caller ends the edit): `reftbl` :=
    // -1, `typobj` := the type, `nazqry` := "nepojmenovaný".
    TQDMgrpqryItem* NewQuery(int type);
    // The i-th query of the filter object type.
    TQDMgrpqryItem* GetQuery(int index) const;
    // A new query in the list (its edit ended) of the source's type, named so, holding copies of
    // the source's conditions in their order as new rows; the source is left as it is. The
    // caller saves it.
    TQDMgrpqryItem* CopyQuery(TQDMgrpqryItem& source, const QString& name);

private:
    std::vector<int> Visible() const;
    int m_filterType = 0;
    mutable int m_raw = 0; // > 0 while every row is seen
};

class TListCache;
// The saved queries of every type, loaded once into the cache with "SELECT * FROM grpqry ORDER BY
// ident"; each call sets the list's filter object type to the type (0: all).
TQDMgrpqryList& GetSavedQueries(TListCache& lists, int type);

// An in-memory row that sets one parameter on many records: `syspar`, `hodnot`, `znamen`.
class TQDMsetqryItem : public TSQLItemObject
{
public:
    TQDMsetqryItem();
    ~TQDMsetqryItem() override;

    void SetObjectType(int type) { m_typobj = type; }
    int ObjectType() const { return m_typobj; }
    // The name of the parameter searched in, shown by the search dialog.
    const QString& ParameterName() const { return m_parameterName; }
    void SetParameterName(const QString& name) { m_parameterName = name; }
    // Replaces the field list with the three fields.
    void InitNew() override;
    // The parameter definitions of the object type, loaded on first use.
    TQDMsysparList& GetDefinitions();
    // Takes definitions the caller already holds instead (a window shown on fixture data).
    void SetDefinitions(std::unique_ptr<TQDMsysparList> definitions);

private:
    int m_typobj = 0;
    QString m_parameterName;
    std::unique_ptr<TQDMsysparList> m_definitions;
};

} // namespace beacon
