#pragma once
// Parameter-driven records: the base of most business records and lists.
//
// A record type (object type, column `typobj`) keeps a few fixed columns in its own table
// (`ident`, `typobj`, `usride` owner, `sysgrp` group, `sysclr` colour, then its own columns); most
// of its attributes are named parameters defined per object type in table `syspar`. The values of
// one record are rows of `parval` (one row per parameter, attached by table code and record
// ident); every saved change of a value leaves a row in the history table `parlog`.
//
//   TQDMParametryItem / TQDMParametryList   the record and the list every business class derives from
//   TQDMparamsList / TQDMparamsItem         the parameters of one record (rows of `parval`)
//   TQDMparlogList / TQDMparlogItem         the history of one value (rows of `parlog`)
//
// What the parameters need from elsewhere reaches them through TParamServices: the definitions of
// an object type with their code lists, and the read rights of the logged-in user. A process may
// install its own services (SetParamServices); without that, every list (and every record outside
// a list) uses services of its own: inside the running client those over the client's cached code
// lists, definitions and groups (qduparamsglobal.h), elsewhere a TSqlParamServices, which reads
// `syspar`, `cisval` and `grpusr`.
//
// Cost of a list window: the definitions of an object type and the values of a code list are read
// once per list; the first record of a loaded list that needs its parameters loads the values of
// every record of the list with one statement (the list's own query as a sub-select), and the
// user's group rights are read once. Both paths fill the parameters by the same routine, so a
// record shows the same values whichever path loaded them.
//
// Word documents: a record fills the text form fields of a .docx made from a template with its
// parameters, reads them back from a filled document, and makes a template that holds a form field
// per parameter (the .docx layer, no word processor). Reminder tasks of date parameters belong to
// the calendar, which the record core reaches through TQDMReminderHost; nothing is installed here.
#include "records/recordbase.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace beacon {

class TQDMparamsList;
class TQDMparamsItem;
class TQDMparlogList;
class TQDMParametryItem;
class TQDMParametryList;
class TQDMstoragList;
class TQDMEviparList;
class TWRXMLItem;
class TFormField;

// ------------------------------------------------------------------------------------------------
// Definitions, code lists and rights

// The values of one code list (its `cisval` numbers and `ciscap` captions).
class TParamValueList
{
public:
    virtual ~TParamValueList();
    // The caption of a value; empty when the list has no such value.
    virtual QString CaptionOf(int value) = 0;
    // The value whose caption equals the text, compared case-insensitively.
    virtual std::optional<int> FindByCaption(const QString& caption) = 0;
    // Whether new values can be added (the list is a table of values, not a fixed pick list).
    virtual bool HasTable() const = 0;
    // Adds a value with that caption and returns its number: the highest number + 1, ordered
    // after the last (max + 10). The row is written on the connection given, inside whatever
    // bracket the caller has open, so a cancelled edit takes it back with the record.
    virtual int AddValue(TZelDBModel& connection, const QString& caption) = 0;
};

// One parameter definition (a row of `syspar`).
struct TParamDefinition
{
    int Ident = 0;
    int Typobj = 0;
    QString Nazpar;  // the parameter's name, the exact key of ParamByName
    int Typpar = 0;  // 1 text, 2 number, 3 date and time, 4 long text, 5 code-list value
    QString Defval;  // the default value's text
    int Glopar = 0;  // the code list of a kind-5 parameter
    QString Cappar;  // the caption shown to the user
    int Hlpint = 0;  // days a dependent date lies after this one
    QString Reftrg;  // the name of the dependent date parameter
    int Stdusr = 0;  // the calendar that receives a reminder of this date
    std::shared_ptr<TParamValueList> Values; // the code list of the values, or none
};

// What parameter-driven records ask of the rest of the system.
class TParamServices
{
public:
    virtual ~TParamServices();
    // The definitions of an object type ordered by ident (empty when it has none).
    virtual const std::vector<TParamDefinition>& Definitions(TZelDBModel& connection, int typobj) = 0;
    // The caption of an object type (code list 7); empty when unknown.
    virtual QString TypeCaption(TZelDBModel& connection, int typobj) = 0;
    // The statement limited to the records the user may read: the read-rights condition ANDed to
    // the statement's own condition in parentheses. AbortError for a statement whose condition
    // cannot be closed in parentheses safely.
    virtual QString AddReadRights(const QString& text, int user) = 0;
    // Whether the user has the right ("isread", "iswrit", "isdele", "iscrea") to the record: the
    // owner (as he was when the current edit began) has every right, a member of the record's group
    // the rights of his membership row.
    virtual bool HasRight(TZelDBModel& connection, const TQDMParametryItem& record, const QString& right,
                          int user) = 0;
};

// The services on plain queries: definitions from `syspar` (read once per object type), values
// of code lists from `cisval` (read once per list), object types from code list 7, the group
// rights of a user from `grpusr` (read once per user) and the read-rights condition of the record
// rights (AddReadRightsCondition). Nobody logged in (user 0) has no right to any record.
class TSqlParamServices : public TParamServices
{
public:
    const std::vector<TParamDefinition>& Definitions(TZelDBModel& connection, int typobj) override;
    QString TypeCaption(TZelDBModel& connection, int typobj) override;
    QString AddReadRights(const QString& text, int user) override;
    bool HasRight(TZelDBModel& connection, const TQDMParametryItem& record, const QString& right,
                  int user) override;

private:
    std::shared_ptr<TParamValueList> CodeList(TZelDBModel& connection, int cislst);

    std::map<int, std::vector<TParamDefinition>> m_definitions;
    std::map<int, std::shared_ptr<TParamValueList>> m_codeLists;
    // user → group → the flags of his membership row
    std::map<int, QHash<int, QHash<QString, bool>>> m_groups;
};

// The services installed for the process (nullptr when none; the slot does not own them).
TParamServices* InstalledParamServices();
TParamServices* SetParamServices(TParamServices* services);
// What a list (or a record outside a list) uses when none are installed: inside the running client
// (the context is the client's global object) a TGlobalParamServices over its cached lists,
// otherwise a TSqlParamServices.
std::unique_ptr<TParamServices> DefaultParamServices();

// The calendar side of date parameters (reminder tasks and their dates). Nothing is installed in
// the record core: date parameters then keep no reminders.
class TQDMReminderHost
{
public:
    virtual ~TQDMReminderHost();
    // A date parameter with a calendar (`stdusr` > 0) changed: create, move or remove its task.
    virtual void UpdateReminderTask(TQDMParametryItem& record, TQDMparamsItem& parameter) = 0;
    // The value of a parameter changed: finish the record's open task linked to it.
    virtual void ParamChanged(TQDMParametryItem& record, TQDMparamsItem& parameter) = 0;
    // The record is saved or deleted: write or delete its tasks.
    virtual void SaveTasks(TQDMParametryItem& record) = 0;
    virtual void DeleteTasks(TQDMParametryItem& record) = 0;
};
TQDMReminderHost* InstalledReminderHost();
TQDMReminderHost* SetReminderHost(TQDMReminderHost* host);

// ------------------------------------------------------------------------------------------------
// Query texts

// A SELECT cut at its last top-level WHERE and before its top-level GROUP BY / ORDER BY (quotes
// and parentheses respected): head + " WHERE " + condition + tail. The bulk load of a list's
// parameters selects the idents of the list's own query without its order.
struct TSelectParts
{
    QString Head;
    QString Condition; // empty when the statement has no WHERE
    QString Tail;      // " GROUP BY ..." / " ORDER BY ..." or empty
};
TSelectParts SplitSelect(const QString& text);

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

protected:
    friend class TQDMparamsList;
    friend class TQDMParametryItem;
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

// ------------------------------------------------------------------------------------------------
// The record

class TQDMParametryItem : public TSQLItemObject
{
public:
    using MessageEvent = std::function<void(TQDMParametryItem&, const QString&, int)>;
    using ParamsListFactory = std::function<std::unique_ptr<TQDMparamsList>()>;

    TQDMParametryItem();
    ~TQDMParametryItem() override;

    void Create(TSQLObject* owner) override;
    bool IsModified() const override;
    void ModifiedChanged(bool flag) override;
    // Columns, then sysclr := 1, sysgrp := the object type, usride := the current user.
    void InitNew() override;
    void SetNew(bool flag) override;
    void BeginEdit() override;
    // The row (typobj := the object type), then the changed values with their history, the
    // reminder tasks, the stored files and the extra parameters. No bracket of its own.
    void Save() override;
    // The child lists' deletions (values, files, extra parameters, tasks), then the row.
    void Delete() override;
    void Validate() override;
    void LoadById(int ident) override;
    // Every parameter named like a child element takes that element's text.
    void ReadXML(TWRXMLItem& xmlItem, int mode) override;

    int ObjectType() const { return m_typobj; }
    void SetObjectType(int typobj) { m_typobj = typobj; }
    int TableCode() const { return m_tableCode; }
    void SetTableCode(int code) { m_tableCode = code; }
    bool Selected() const { return m_selected; }
    void SetSelected(bool flag);
    bool TaskNotification() const { return m_taskNotification; }
    MessageEvent OnMessage;

    // The parameters, made and filled on first use.
    TQDMparamsList& GetParams();
    bool ParamsLoaded() const { return m_params != nullptr; }
    TQDMparamsItem* ParamByName(const QString& name) { return GetParams().ParamByName(name); }
    // The class of the parameter list (TQDMparamsList unless a subclass sets another).
    void SetParamsListClass(ParamsListFactory factory) { m_paramsFactory = std::move(factory); }
    // A parameter changed its value: the record's OnFieldChange sees a field named like the
    // parameter, the reminder host hears of it, a dependent date follows.
    virtual void ParamChanged(TQDMparamsItem& parameter);
    // Raise AbortError for an invalid value; nothing here.
    virtual void ValidateParam(TQDMparamsItem& parameter);
    // The display text of the value field; subclasses show linked values.
    virtual QString GetParamText(const TQDMparamsItem& parameter) const;
    // All fields and the ident from the source; each own parameter takes the value text and the
    // change mark of the source's parameter of the same name; files with Assign(mode).
    virtual void AssignRecord(TQDMParametryItem& source, int mode);
    // The caption of the object type; subclasses return the record's own caption.
    virtual QString GetCaption();
    virtual void UpdateReminderTask(TQDMparamsItem& parameter);
    // The dependent date (`reftrg`) := this date + `hlpint` days, or empty with it.
    virtual void UpdateDependentDate(TQDMparamsItem& parameter);

    // Word: a form field takes the text of the parameter of its name / gives its text to it. A
    // field whose name is no parameter stops the walk with ParamByName's AbortError.
    virtual void ExportWordField(TFormField& field);
    virtual void ImportWordField(TFormField& field);
    // A new document from the template with every named form field filled, saved as the target
    // (the caller shows it); nothing for an empty template name.
    virtual void ExportToWord(const QString& templateFile, const QString& targetFile);
    // Every form field of the document into the parameter of its name.
    void ImportFromWord(const QString& documentFile);
    // A new document from the source (a table of 1 row and 2 columns added when it has none); per
    // parameter a row in table 1 with the caption and a text form field named like the parameter
    // showing its name; saved as the target. Nothing for an empty target.
    virtual void MakeWordTemplate(const QString& sourceDocument, const QString& targetFile);

    bool HasRight(const QString& right, int user = 0) const;
    TQDMstoragList& GetFiles();
    bool FilesLoaded() const { return m_files != nullptr; }
    TQDMEviparList& GetExtraParams();
    bool ExtraParamsLoaded() const { return m_extra != nullptr; }
    // A new stored file of kind 1 loaded from the path; nothing for an empty path.
    void AttachFile(const QString& path);
    void DoMessage(const QString& text, int severity);
    void DetachParamEditors();
    TQDMParametryList* ParametryList() const;
    TParamServices& Services() const;

protected:
    // Makes the parameters without values (the list's bulk load fills them).
    TQDMparamsList& MakeParams();

    friend class TQDMParametryList;
    int m_typobj = 0;
    int m_tableCode = 0;
    bool m_selected = false;
    bool m_taskNotification = true;
    ParamsListFactory m_paramsFactory;
    std::unique_ptr<TQDMparamsList> m_params;
    std::unique_ptr<TQDMstoragList> m_files;
    std::unique_ptr<TQDMEviparList> m_extra;
    mutable std::unique_ptr<TParamServices> m_ownServices;
};

class TQDMParametryList : public TSQLListObject
{
public:
    TQDMParametryList();
    ~TQDMParametryList() override;

    void Create(TSQLObject* owner) override;
    // The text with the read-rights condition ANDed to its own parenthesised condition; "SQL: " +
    // that text is logged. A failing query is logged as "ERROR: " + its message and raised: a broken filter or
    // a lost connection must not look like "no records match".
    void LoadSQL(const QString& text) override;
    virtual void Reload();
    // With show-all: every record; otherwise the records the user may read.
    int Count() const override;
    TSQLItemObject* GetItem(int index) const override;
    // Each sort field's name is a parameter index; the parameters' value fields are compared.
    bool CompareItems(const TZelFields& sortFields, const TSQLItemObject& first,
                      const TSQLItemObject& second) const override;
    // These work on every record, hidden or not (indexes count every record).
    void Save() override;
    void DeleteItem(int index) override;
    void ClearItems() override;
    void AddItem(TSQLItemObject* item) override;
    void QuickSort(const TZelFields& sortFields, int first, int last) override;
    void Sort() override;
    void ClearAll() override;
    void DeleteAll() override;
    void Assign(TSQLObject& source, int mode) override;

    int ObjectType() const { return m_typobj; }
    void SetObjectType(int typobj) { m_typobj = typobj; }
    bool ShowAll() const { return m_showAll; }
    void SetShowAll(bool flag);
    const QString& LastSQL() const { return m_lastSQL; }
    int SelectedCount() const { return m_selectedCount; }
    TQDMParametryItem* GetParamItem(int index) const;
    TQDMParametryItem* GetSelected(int n) const;
    // Mode 0: the readable source records as new records; mode 1: merged by ident.
    virtual void AssignList(TQDMParametryList& source, int mode);
    double SumParam(const QString& name) const;
    double SumParamExcept(const TQDMParametryItem* record, const QString& name) const;
    double SumParamWhere(const QString& sumName, const QString& keyName, const QString& keyText) const;
    QString GetClassCaption();
    // A new record of the list (appended) filled from a document's form fields; an empty name
    // gives the record filled last (nullptr before any).
    virtual TQDMParametryItem* ImportWordDocument(const QString& documentFile);
    virtual void ImportWordFieldToNewItem(TFormField& field);
    std::function<void(TQDMparamsItem&)> OnParamChange;
    void DoParamChange(TQDMparamsItem& parameter);

    TParamServices& Services() const;
    // Makes the parameters of every record of the list that has none and fills them with one
    // query (the list's own query as a sub-select). Records not loaded by a query load their own.
    void LoadAllParams();
    // Decide again which records the user may read (after the user or their rights changed).
    void RefreshVisible() { m_visibleValid = false; }

private:
    friend class TQDMParametryItem;
    // While one exists, Count and GetItem see every record.
    class RawScope
    {
    public:
        explicit RawScope(const TQDMParametryList& list) : m_list(list) { ++m_list.m_raw; }
        ~RawScope() { --m_list.m_raw; }
        RawScope(const RawScope&) = delete;
        RawScope& operator=(const RawScope&) = delete;

    private:
        const TQDMParametryList& m_list;
    };
    void Invalidate() { RefreshVisible(); }
    const std::vector<TSQLItemObject*>& Visible() const;

    int m_typobj = 0;
    bool m_showAll = false;
    QString m_lastSQL;
    QString m_lastWrapped;
    int m_selectedCount = 0;
    TQDMParametryItem* m_wordRecord = nullptr;
    mutable int m_raw = 0;
    mutable bool m_visibleValid = false;
    mutable std::vector<TSQLItemObject*> m_visible;
    mutable std::unique_ptr<TParamServices> m_ownServices;
};

// The current user of the process's context (0 when nobody is logged in or there is no context).
int CurrentUser();

} // namespace beacon
