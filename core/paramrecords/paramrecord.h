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
//   TQDMparamsList / TQDMparamsItem         the parameters of one record (rows of `parval`,
//                                           paramvalues.h), with the history of each value
//   TParamServices                          what the records ask of the rest (paramservices.h)
//
// What the parameters need from elsewhere reaches them through TParamServices: the definitions of
// an object type with their code lists, and the read rights of the logged-in user. A process may
// install its own services (SetParamServices); without that, every list (and every record outside
// a list) uses services of its own: inside the running client those over the client's cached code
// lists, definitions and groups (qduparamsglobal.h), elsewhere a TSqlParamServices, which reads
// `syspar`, `cisval` and `grpusr`.
//
// Cost of a list window: the definitions of an object type and the values of a code list are read
// once per list; the first record of a loaded list that needs its parameters reads the values of
// every record of the list with one statement (by the records' idents) and keeps them compactly,
// each record making its parameters from its own when they are first asked for (a window's
// picture asks for the rows it shows), and the user's group rights are read once. All paths fill
// the parameters by the same routine, so a record shows the same values whichever path loaded
// them.
//
// Word documents: a record fills the text form fields of a .docx made from a template with its
// parameters, reads them back from a filled document, and makes a template that holds a form field
// per parameter (the .docx layer, no word processor). Reminder tasks of date parameters belong to
// the calendar, which the record core reaches through TQDMReminderHost; nothing is installed here.
#include "paramrecords/paramservices.h"
#include "paramrecords/paramvalues.h"
#include "records/recordbase.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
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
class TZelRows;
class TZelSelector;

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
    // The edit bracket covers the parameter values too: CancelEdit puts back the values the
    // parameters had at BeginEdit (quietly, with their change marks), and drops parameters first
    // read during the edit so they are read again as stored.
    void BeginEdit() override;
    bool EndEdit() override;
    void CancelEdit() override;
    // The row (typobj := the object type), then the changed values with their history, the
    // reminder tasks, the stored files and the extra parameters. No bracket of its own.
    void Save() override;
    // The child lists' deletions (values, files, extra parameters, tasks), then the row.
    void Delete() override;
    // Removal through the recycle group (RemoveRecordWithRight) when the current user has the
    // delete right, else nothing (false). A recycled record leaves the list's visible records when
    // the user may not read the recycle group.
    bool Remove() override;
    void Validate() override;
    // The inherited load; for the logged-in user (TParamServices::ActsForUser) a record he may not
    // read is refused with AbortError and left empty, as one not found (not in a list that shows
    // all its records).
    void LoadById(int ident) override;
    // Every parameter named like a child element takes that element's text.
    void ReadXML(TWRXMLItem& xmlItem, int mode) override;
    // The inherited writing (nothing), then the reminder host's tasks of the record.
    void WriteXML(TWRXMLList& xmlList, int mode) override;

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
    // The parameter of that name, or nullptr when the object type has no such definition (an
    // administrator may have removed one).
    TQDMparamsItem* FindParam(const QString& name) { return GetParams().GetParam(GetParams().IndexOfName(name)); }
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
    // The calendar moved a task linked to a date of this record: the parameter the task follows
    // (its column `fldend`) takes the occurrence's `platdo` minus one day, with task notification
    // off so that the change does not finish the task again.
    virtual void TaskDateChanged(TSQLItemObject& task, TSQLItemObject& occurrence);
    // The reminder tasks of the record: a child list that the reminder host makes on first use and
    // the record keeps and frees with itself; nullptr until then.
    TSQLListObject* TaskList() const { return m_tasks.get(); }
    void SetTaskList(std::unique_ptr<TSQLListObject> tasks) { m_tasks = std::move(tasks); }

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
    // Begins the edit of a record just made by InitNew and says whether the current user may
    // create it: judged by its group alone, since InitNew made the user its owner and an owner has
    // every right. The owner is the user again afterwards.
    bool BeginEditAsNew();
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
    // For the logged-in user (TParamServices::ActsForUser): a save that changes the stored owner or group of a
    // record fails with AbortError unless the user is its stored owner or an administrator (the
    // write right changes values, not who owns the record); the move into the recycle group is
    // removal and passes.
    void CheckOwnerChange();

protected:
    // Makes the parameters without values (the list's bulk load fills them).
    TQDMparamsList& MakeParams();
    // Whether the parameters MakeParams would make keep their values in value rows.
    bool ParamsStoreValuesInRows() const;

    friend class TQDMParametryList;
    int m_typobj = 0;
    int m_tableCode = 0;
    bool m_selected = false;
    bool m_taskNotification = true;
    ParamsListFactory m_paramsFactory;
    std::unique_ptr<TQDMparamsList> m_params;
    std::unique_ptr<TQDMstoragList> m_files;
    std::unique_ptr<TQDMEviparList> m_extra;
    std::unique_ptr<TSQLListObject> m_tasks;
    mutable std::unique_ptr<TParamServices> m_ownServices;

private:
    // The parameter values at BeginEdit while an edit runs (nullptr outside an edit).
    struct ParamEditSnapshot;
    std::unique_ptr<ParamEditSnapshot> m_paramEdit;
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
    // Each sort field's name is a parameter index; the parameters' value fields are compared (a
    // record that is no parameter record compares its columns as any record does).
    TSortKeyReader SortKeyColumn(const TZelField& sortField) const override;
    // The sort field's text "1" sorts descending, any other ascending.
    int SortDirection(const TZelField& sortField) const override;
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
    // Told while long work goes through many records of the list (an import into it), after each
    // record with the list consistent again: a text, a position and its maximum. The list window
    // keeps answering meanwhile.
    std::function<void(const QString& text, int position, int maximum)> OnNotify;
    void Notify(const QString& text, int position, int maximum) const
    {
        if (OnNotify)
            OnNotify(text, position, maximum);
    }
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
    // query (by the records' idents). Records not loaded by a query load their own.
    void LoadAllParams();
    // Decide again which records the user may read (after the user or their rights changed).
    void RefreshVisible() { m_visibleValid = false; }

protected:
    // True while the list's own operations (save, sort, delete ...) work on every record: a
    // subclass that narrows Count and GetItem must then answer with every record too.
    bool InRawScope() const { return m_raw > 0; }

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
    // The values LoadAllParams read for records that have not made their parameters yet: the
    // rows stay in the queries' compact stores until the last of those records takes its own.
    struct StoredValues
    {
        struct Rows
        {
            int ident = 0; // the record's ident when its values were read
            std::vector<std::pair<TZelRows*, int>> rows;
        };
        std::vector<std::unique_ptr<TZelSelector>> selects;
        std::unordered_map<const TQDMParametryItem*, Rows> of;
    };
    // The values of every record of the list that has no parameters, read with one query (by the
    // records' idents). Kept (keep): each of those records makes its parameters from the values
    // read for it when they are first asked for, so a window that shows a few records of a long
    // list makes the parameters of those only; otherwise every record makes them now.
    void ReadAllValues(bool keep);
    bool HasStoredValues(const TQDMParametryItem& record) const;
    // Makes the record's parameters from the values read for it; false when none were read for
    // it (or for its ident: a record loaded again since reads its own).
    bool ApplyStoredValues(TQDMParametryItem& record);
    void ForgetStoredValues(const TQDMParametryItem& record);
    void DropStoredValues();
    // The parameter lists of the records make their parameters from one prototype of the value
    // rows' columns: the first list that needs one makes it, the others share it.
    void ShareParamColumns(TQDMparamsList& params);

    int m_typobj = 0;
    bool m_showAll = false;
    QString m_lastSQL;
    int m_selectedCount = 0;
    TQDMParametryItem* m_wordRecord = nullptr;
    mutable int m_raw = 0;
    mutable bool m_visibleValid = false;
    mutable std::vector<TSQLItemObject*> m_visible;
    mutable std::unique_ptr<TParamServices> m_ownServices;
    std::shared_ptr<TItemColumns> m_paramColumns;
    std::shared_ptr<TParamValueFields> m_paramValueFields;
    std::unique_ptr<StoredValues> m_storedValues;
};

} // namespace beacon
