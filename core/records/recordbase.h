#pragma once
// The base of every business record and every list of records.
//
// A record (TSQLItemObject) is one row of one table, keyed by the integer column "ident", held as
// a TZelFields and read and written through a TZelDBModel. A list (TSQLListObject) holds rows of
// one table; it keeps the records deleted from it until it is saved, and then deletes their rows.
//
// Construction is two-phase: an object is constructed (no virtual call can reach a derived class
// from a constructor), then its virtual set-up Create(owner) runs. NewSQLObject<T>(owner) does
// both for an object the caller owns; a list makes its own records with NewItem, which does both
// with the list's item class and keeps the record owned by the list.
//
// Ownership: a list owns its records (those in it, those deleted from it and those made by
// NewItem that are not added yet) and frees them with itself. A record owns its fields and its
// snapshot. Back-links (owner, connection) are plain pointers. Nothing frees itself: Remove of a
// record that is in no list leaves it to its owner.
//
// Deriving a record class takes a table name and whatever the class adds:
//
//     class TKontaktItem : public TSQLItemObject {
//     public:
//         QString GetTableName() const override { return QStringLiteral("kontak"); }
//         void InitNew() override { TSQLItemObject::InitNew(); FieldByName("nazev")->SetText("nový"); }
//         void ValidateField(TZelField& f) override { ... throw AbortError("...") ... }
//     };
//     class TKontaktList : public TSQLListObject {
//     public:
//         TKontaktList() { SetTableName(QStringLiteral("kontak")); SetItemClass<TKontaktItem>(); }
//     };
#include "base/errors.h"
#include "db/fields.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace beacon {

class TZelDBModel;
class TWRXMLItem;
class TWRXMLList;
class TSQLItemObject;
class TSQLListObject;
class TBracketJournal;

// Constructs an object of class T and runs its set-up with the owner: the object the caller
// owns. (Records of a list are made by the list: TSQLListObject::NewItem.)
template <class T>
std::unique_ptr<T> NewSQLObject(class TSQLObject* owner = nullptr);

// A new record of class T in no list, on the connection, marked new and initialised (InitNew):
// what a program fills and saves by itself. The caller owns it.
template <class T>
std::unique_ptr<T> NewRecordOn(TZelDBModel& connection);

// A record observes its own field list (TZelFieldsObserver); the observer is the object's primary
// base, so it adds nothing to the size of the many records a list holds.
class TSQLObject : public TZelFieldsObserver
{
public:
    TSQLObject();
    virtual ~TSQLObject();
    TSQLObject(const TSQLObject&) = delete;
    TSQLObject& operator=(const TSQLObject&) = delete;

    // For a record: its list. For a list: the record it is a child list of. None for a top object.
    TSQLObject* Owner() const { return m_owner; }
    // While true (the default), a changed field marks the record modified.
    bool Tracking() const { return m_tracking; }
    void SetTracking(bool flag) { m_tracking = flag; }
    TZelDBModel* Connection() const { return m_connection; }
    // The stored modified flag (IsModified may say more in a derived class).
    bool Modified() const { return m_modified; }

    // --- virtual operations ---------------------------------------------------------------------
    // The set-up that follows construction: stores the owner. Derived classes call the inherited
    // one first.
    virtual void Create(TSQLObject* owner);
    // Stores the connection; a list sets it on every record it holds as well.
    virtual void SetModel(TZelDBModel* connection);
    // The object's text; empty.
    virtual QString GetText() const;
    virtual bool IsModified() const;
    // Stores the flag; a set flag marks the owner modified too.
    virtual void ModifiedChanged(bool flag);
    // The field list, created empty on first use (a list: its column template).
    virtual TZelFields& GetFields();
    // Replaces the field list with a copy of the given one; the caller keeps its own.
    virtual void SetFields(const TZelFields& fields);
    // Database work and the edit bracket: empty in the base.
    virtual void Save();
    virtual void InitNew();
    virtual void Delete();
    virtual void BeginEdit();
    virtual bool EndEdit();
    virtual void CancelEdit();
    // Copies from another object; the meaning of the mode belongs to the class (empty in the base).
    virtual void Assign(TSQLObject& source, int mode);

    // Calls ModifiedChanged only when the flag differs from the stored one.
    void SetModified(bool flag);
    // Inside a bracket on the object's connection: notes its marks (and a record's changed
    // fields) unless they are noted already, so that a rollback puts them back. The base Save
    // and the list's Save do it; a Save that clears marks without them does it first.
    void NoteForRollback();

protected:
    // The field list, or nullptr while it has not been made.
    TZelFields* FieldsOrNull() const { return m_fields.get(); }
    std::unique_ptr<TZelFields>& FieldsSlot() { return m_fields; }

private:
    friend class TSQLListObject;
    friend class TBracketJournal;

    TSQLObject* m_owner = nullptr;
    TZelDBModel* m_connection = nullptr;
    std::unique_ptr<TZelFields> m_fields;
    bool m_tracking = true;
    bool m_modified = false;
};

// One row of one table.
class TSQLItemObject : public TSQLObject
{
public:
    using FieldChangeEvent = std::function<void(TZelField&)>;

    TSQLItemObject();
    ~TSQLItemObject() override;

    // The list the record belongs to (its owner when that is a list), or nullptr.
    TSQLListObject* OwnerList() const { return m_ownerList; }
    // InitNew takes the columns from the owner list's template (true, the default) instead of
    // asking the connection.
    bool UseListTemplate() const { return m_useListTemplate; }
    void SetUseListTemplate(bool flag) { m_useListTemplate = flag; }
    // The check mark list windows set.
    bool Checked() const { return m_checked; }
    void SetChecked(bool flag) { m_checked = flag; }
    // True while the row is not yet in the table.
    bool IsNew() const { return m_new; }
    int Ident() const { return m_ident; }
    // The copy of the fields BeginEdit took; nullptr outside an edit bracket.
    const TZelFields* Snapshot() const { return m_rare ? m_rare->snapshot.get() : nullptr; }
    const FieldChangeEvent& OnFieldChange() const;

    // --- overrides ------------------------------------------------------------------------------
    // Also: checked false, list template used, ident 0.
    void Create(TSQLObject* owner) override;
    // Frees the own list, makes a copy of the given one and hooks every copied field.
    void SetFields(const TZelFields& fields) override;
    // A new record is inserted (ident := the generated key, also in its "ident" field); an
    // existing one is updated by its ident. Then it is neither new nor modified. A failure leaves
    // both flags as they were.
    void Save() override;
    // The columns of the table (from the owner list's template, or from the connection when the
    // record is in no list or does not use the template), hooked. Derived classes call this first
    // and then set their defaults.
    void InitNew() override;
    // Deletes the row by its ident unless the record is new; then it is neither new nor modified.
    void Delete() override;
    // Keeps a snapshot of the fields and clears every field's modified flag (nothing while the
    // owner list is loading).
    void BeginEdit() override;
    // Compares the fields with the snapshot; a difference marks the record modified (while
    // tracking). A record that is not yet in its owner list is appended to it.
    bool EndEdit() override;
    // Restores the fields from the snapshot and hooks them again.
    void CancelEdit() override;
    // Every own field that the source also has takes the source field's value (the mode is not
    // used here).
    void Assign(TSQLObject& source, int mode) override;

    // --- operations of records ------------------------------------------------------------------
    virtual void SetNew(bool flag);
    // The change hook of every field: while tracking, the record and the field become modified;
    // then OnFieldChange is called.
    virtual void FieldChanged(TZelField& field);
    // The owner list's table; classes whose records live outside lists return their own.
    virtual QString GetTableName() const;
    // Checks one field; empty here. Overrides raise AbortError with the message for the user.
    virtual void ValidateField(TZelField& field);
    // Moves the record to its list's deleted items (its row is deleted when the list is saved)
    // and returns true. A record in no list is left alone and false is returned: its owner,
    // which holds it, frees it.
    virtual bool Remove();
    // ValidateField for every field.
    virtual void Validate();
    // Loads the row of that ident from the record's table; AbortError when there is not exactly
    // one.
    virtual void LoadById(int ident);
    // Makes the record the observer of its field list (and clears the list's OnRecordChange):
    // every field of it, also one added later, reports its changes to FieldChanged.
    virtual void HookFields();
    // The field list's observer: FieldChanged.
    void ObservedFieldChanged(TZelField& field) override;
    // Writes the record into / reads it from XML; empty here.
    virtual void WriteXML(TWRXMLList& xmlList, int mode);
    virtual void ReadXML(TWRXMLItem& xmlItem, int mode);

    // The field of that name (case-insensitive); nullptr when the record has none.
    TZelField* FieldByName(const QString& name) const;
    // Loads the one row the SQL text gives: fields and ident. Any other number of rows raises
    // AbortError "Nebyl nalezen záznam \r\n" + the text, and leaves the fields empty and ident 0.
    void LoadSQL(const QString& text);
    void SetIdent(int ident);
    // The owner list is loading.
    bool IsLoading() const;
    // Stores the event and hooks the fields again.
    void SetOnFieldChange(FieldChangeEvent handler);

protected:
    // A column FieldByName did not find among the fields held: a class whose records hold some of
    // their columns only until another one is asked for makes them here and answers the field.
    // nullptr here.
    virtual TZelField* FieldNotHeld(const QString& name) const;

private:
    friend class TSQLListObject;
    friend class TBracketJournal;

    // The connection, or AbortError when the record has none.
    TZelDBModel& Model() const;
    // GetTableName checked as an SQL name.
    QString CheckedTableName() const;
    // Inserts a new record's own fields when the model allows it (see Save); false when a copy
    // must be inserted instead.
    bool InsertOwnFields(TZelDBModel& model, const QString& table);

    // What few records use: made on first use, kept with the record.
    struct Rare
    {
        std::unique_ptr<TZelFields> snapshot;
        FieldChangeEvent onFieldChange;
    };
    Rare& MakeRare();

    // The flags first: they fill the base's last word.
    bool m_useListTemplate = true;
    bool m_checked = false;
    bool m_new = false;
    bool m_deletedInTable = false; // set once a list save has deleted the row
    bool m_held = false;           // owned by its list (made by NewItem or adopted)
    bool m_pending = false;        // owned by its list, not yet added
    int m_ident = 0;
    TSQLListObject* m_ownerList = nullptr;
    std::unique_ptr<Rare> m_rare;
};

// The fields every new record of a list starts with: a prototype of the list's column template
// from which each record's fields are copied member by member (TZelRowTemplate), instead of a
// converted copy of the template per record. It never changes once made, so lists of one table on
// one connection can share one: the parameter lists of all records of a list do.
class TItemColumns
{
public:
    // Reads the columns now; the caller keeps its own.
    TItemColumns(const TZelFields& columns, const QString& table, const TZelDBModel* connection);
    const QString& Table() const { return m_table; }
    const TZelDBModel* Connection() const { return m_connection; }
    // A new list equal to a copy (TZelFields::Assign) of the columns it was made from.
    std::unique_ptr<TZelFields> NewFields() { return m_rows.NewRow(); }

private:
    QString m_table;
    const TZelDBModel* m_connection;
    TZelRowTemplate m_rows;
};

// Makes a new (unset) record of a list's item class.
using TSQLItemClass = std::function<std::unique_ptr<TSQLItemObject>()>;

// The rows of one table.
class TSQLListObject : public TSQLObject
{
public:
    using FilterEvent = std::function<bool(TSQLItemObject&)>;
    using ItemEvent = std::function<void(TSQLItemObject&)>;

    TSQLListObject();
    ~TSQLListObject() override;

    // The table of the rows.
    const QString& TableName() const { return m_tableName; }
    void SetTableName(const QString& name) { m_tableName = name; }
    // True while LoadSQL builds the records.
    bool Loading() const { return m_loading; }

    // Decides whether a loaded row is kept (all are kept without a handler).
    FilterEvent OnFilter;
    // Called by AddItem and DeleteItem.
    ItemEvent OnAdd;
    ItemEvent OnDelete;

    // The class of the records the list makes (TSQLItemObject unless set).
    void SetItemClass(TSQLItemClass itemClass);
    template <class T>
    void SetItemClass()
    {
        SetItemClass([] { return std::unique_ptr<TSQLItemObject>(std::make_unique<T>()); });
    }
    // A record of the item class with the list as its owner (constructed, then Create(list)).
    // The list holds it; EndEdit (or AddItem) appends it, FreeItem discards it.
    TSQLItemObject* NewItem();
    // Takes over a record made elsewhere (its owner becomes the list) and appends it (AddItem).
    TSQLItemObject* AdoptItem(std::unique_ptr<TSQLItemObject> item);
    // Frees a record of the list: one made by NewItem and never added, one in the list or a
    // deleted one. Nothing happens in the table.
    void FreeItem(TSQLItemObject* item);

    // --- overrides ------------------------------------------------------------------------------
    // Also: not loading.
    void Create(TSQLObject* owner) override;
    void SetModel(TZelDBModel* connection) override;
    // The column template: on first use the connection's columns of the table, "ident" made an
    // auto-increment field. The caller may change it: records made afterwards start with it as
    // changed.
    TZelFields& GetFields() override;
    // Replaces the column template with a copy of the given one.
    void SetFields(const TZelFields& fields) override;
    // The fields a new record of the list starts with: a copy of the column template.
    std::unique_ptr<TZelFields> NewItemFields() { return ItemColumns()->NewFields(); }
    // The prototype of NewItemFields, made from the column template on first use.
    const std::shared_ptr<TItemColumns>& ItemColumns();
    // Lets the list make its records from another list's prototype: taken (true) when it is of
    // the list's table and connection and the list's own column template was not made yet.
    bool ShareItemColumns(const std::shared_ptr<TItemColumns>& columns);
    // Deletes the rows of the deleted records (from the last), then saves the records that are
    // new or modified (from the last). Unchanged records are not written and a deleted row is
    // deleted once; the deleted records stay in the deleted list.
    void Save() override;
    // Mode 0 replaces the records with copies of the source's (as new rows); mode 1 merges by
    // ident and removes the records with an ident above 0 that the source does not have.
    void Assign(TSQLObject& source, int mode) override;

    // --- operations of lists --------------------------------------------------------------------
    virtual TSQLItemObject* GetItem(int index) const;        // std::out_of_range outside
    virtual TSQLItemObject* GetDeletedItem(int index) const; // std::out_of_range outside
    virtual void SetAllNew(bool flag);
    // Whether the first record sorts before the second: for each sort field in turn the records'
    // fields that SortKeyColumn finds are compared (a key one of them lacks is passed over); the
    // first that differ decide by SortDirection. Equal records give false.
    virtual bool CompareItems(const TZelFields& sortFields, const TSQLItemObject& first,
                              const TSQLItemObject& second) const;
    // Finds the field of a record that a sort field compares; nullptr when the record has none.
    using TSortKeyReader = std::function<const TZelField*(const TSQLItemObject&)>;
    // The reader of one sort field, made once per sort so that what a key needs (a lower-cased
    // name, a parsed index) is worked out once, not for every record. Here the record's field of
    // the sort field's name.
    virtual TSortKeyReader SortKeyColumn(const TZelField& sortField) const;
    // How a sort field orders: -1 the smaller first, 1 the greater first; any other value keeps
    // records that differ on it in their order. Here the sort field's integer value.
    virtual int SortDirection(const TZelField& sortField) const;
    // The result of OnFilter; true without a handler.
    virtual bool AcceptItem(TSQLItemObject& item);
    // Sorts the records from first to last (inclusive) by the rule of CompareItems; records that
    // compare equal keep their order. Nothing without sort fields. Each record's keys are read
    // once (SortKeyColumn, then the field's SortKey), so a list that sorts by another rule
    // overrides SortKeyColumn and SortDirection rather than CompareItems. The collation keys of
    // texts are kept for the next sort and made again only for texts that changed.
    virtual void QuickSort(const TZelFields& sortFields, int first, int last);
    // Appends the rows the SQL text gives (with the parameter fields as its parameters) as
    // records; rows the filter refuses are dropped. The list is not emptied first. A failing
    // statement raises after the list has left the loading state.
    virtual void LoadSQL(const QString& text);
    // Every row of the table.
    virtual void LoadAll();
    // Frees every record, from the last to the first.
    virtual void ClearItems();
    // Frees every deleted record.
    virtual void ClearDeleted();
    // Moves the record to the deleted records, calls OnDelete and marks the list modified.
    virtual void DeleteItem(int index);
    // Empties the list without deleting anything in the table.
    virtual void ClearAll();
    // Removes every record: the next Save deletes every row.
    virtual void DeleteAll();
    // QuickSort over all records when there are sort fields and records.
    virtual void Sort();
    // The first record that has the column and whose display text equals the value, compared
    // case-insensitively; nullptr when none.
    virtual TSQLItemObject* FindByFieldValue(const QString& column, const QString& value) const;
    virtual int Count() const;
    // Appends a record the list holds (one made by NewItem) and calls OnAdd. AbortError for a
    // record the list does not hold.
    virtual void AddItem(TSQLItemObject* item);
    virtual int CheckedCount() const;
    // The n-th checked record (from 0); nullptr when there are fewer.
    virtual TSQLItemObject* GetCheckedItem(int n) const;
    // The record an XML node stands for; none here.
    virtual TSQLItemObject* FindXMLItem(TWRXMLItem& xmlItem, int mode);
    // WriteXML of every record in order.
    virtual void WriteXML(TWRXMLList& xmlList, int mode);
    // For every XML node: the record FindXMLItem finds or a new one, read from the node inside an
    // edit bracket (new records are appended).
    virtual void ReadXML(TWRXMLList& xmlList, int mode);

    // The first record of that ident; nullptr when none. Found through an index by ident that is
    // made again after the records or an ident changed.
    TSQLItemObject* FindById(int ident) const;
    int DeletedCount() const { return static_cast<int>(m_deleted.size()); }
    // Deletes the rows of the deleted records whose rows are still there (from the last). The
    // records stay in the deleted list: after a rollback the next save deletes them again.
    void SaveDeletions();
    int IndexOf(const TSQLItemObject* item) const; // -1 when not in the list
    // Typed query parameters handed to the selector by LoadSQL, created on first use.
    TZelFields& GetParamFields();
    TZelFields* ParamFields() const { return m_paramFields.get(); }
    // Sort keys: field name = column, integer value -1 ascending, 1 descending.
    TZelFields& GetSortFields();
    int CountChecked() const { return CheckedCount(); }

private:
    friend class TSQLItemObject;
    using Items = std::vector<std::unique_ptr<TSQLItemObject>>;


    std::unique_ptr<TSQLItemObject> TakePending(TSQLItemObject* item);
    TZelDBModel& Model() const;
    // The column template, made on first use, without letting go of the prototype.
    TZelFields& ColumnTemplate();
    // The records or an ident changed: FindById makes its index again.
    void IdentsChanged() { m_identIndexValid = false; }
    // Collation keys of the text columns sorted by, kept from one sort to the next.
    struct CollationKeys;

    QString m_tableName;
    bool m_loading = false;
    TSQLItemClass m_itemClass;
    Items m_items;
    Items m_deleted;
    Items m_pending; // made by NewItem, not yet added
    std::unique_ptr<TZelFields> m_paramFields;
    std::unique_ptr<TZelFields> m_sortFields;
    std::shared_ptr<TItemColumns> m_itemColumns;
    mutable QHash<int, TSQLItemObject*> m_identIndex; // ident -> first record of it
    mutable bool m_identIndexValid = false;
    std::unique_ptr<CollationKeys> m_collationKeys;
};

template <class T>
std::unique_ptr<T> NewSQLObject(TSQLObject* owner)
{
    auto object = std::make_unique<T>();
    object->Create(owner);
    return object;
}

// Saves the record (or the list) inside a bracket on the connection. A failure rolls the bracket
// back and is raised again: the bracket never stays open, and nothing the save wrote before
// failing stays in the database. A failing rollback is logged; the save's own failure is what the
// caller sees.
//
// The records keep step with the database: the object, and every record or list on that
// connection that is saved or deleted inside the bracket, has its marks noted first (new, modified, deleted from the table,
// its ident and which fields were changed), and a rollback puts them back. So a second save after
// a failed one writes again what the rollback took away, a deletion included.
void SaveInBracket(TZelDBModel& connection, TSQLObject& object);
// The same bracket around any work that writes (several records, a value added to a code list).
void RunInBracket(TZelDBModel& connection, const std::function<void()>& work);

template <class T>
std::unique_ptr<T> NewRecordOn(TZelDBModel& connection)
{
    auto record = NewSQLObject<T>();
    record->SetModel(&connection);
    record->SetNew(true);
    record->InitNew();
    return record;
}

// Readers of a record's columns by name, with the meanings of their field forms in db/fields.h:
// the whole number (0 when missing, empty or not a whole number), the number rounded to a whole
// one, the stored text and the display text (empty when missing).
inline int IntegerOrZero(const TSQLItemObject& item, const QString& column)
{
    return IntegerOrZero(item.FieldByName(column));
}
inline int RoundedIntegerOrZero(const TSQLItemObject& item, const QString& column)
{
    return RoundedIntegerOrZero(item.FieldByName(column));
}
inline QString TextOrEmpty(const TSQLItemObject& item, const QString& column)
{
    return TextOrEmpty(item.FieldByName(column));
}
inline QString DisplayTextOrEmpty(const TSQLItemObject& item, const QString& column)
{
    return DisplayTextOrEmpty(item.FieldByName(column));
}

} // namespace beacon
