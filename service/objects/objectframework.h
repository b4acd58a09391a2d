#pragma once
// The general object framework: objects with typed fields in a tree of owners, each with an ident,
// an object type, a modified flag with its "Changed" event, an edit snapshot, events that action
// scripts and compiled-in add-in handlers answer, and two ways of being stored: generically in the
// three tables every object type shares (pelitems, peldata, pelmemo), or in a table of a list's
// own (one column per field).
//
// Events have a phase: 1 before the work (the work goes on only when every handler agrees), 2
// after it, 0 for a single notification. Storage failures are recorded in the application's error
// object and answered with false; they never look like success. Objects reach the application,
// the database and the registry of add-ins along their owners (frameworkcontext.h).
//
// The setting "save_property" (bits): 0 every save and delete in a work bracket of its own unless
// one is open; 1 a successful EndEdit saves at once (never while a list loads); 2 log lines for
// objects; 3 log lines for fields.
#include "db/fields.h"
#include "frameworkcontext.h"

#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace beacon {
class TZelDBModel;
class TZelSelector;
} // namespace beacon

namespace beacon::objects {

class TPelObject;
class TPelItemObject;
class TPelListObject;
class TPelTblListObject;

enum TPelEventPhase : int { pep_single = 0, pep_before = 1, pep_after = 2 };

// What an event hands over besides its name and phase.
struct TPelEventArgs
{
    TZelSelector* selector = nullptr; // "LoadSelector"
    TZelFields* row = nullptr;        // "LoadRow"
    QString* tableName = nullptr;     // "GetTableName": a handler may change it
};

// An extension handler: an object a compiled-in add-in attaches to a framework object.
class TPelExtension
{
public:
    virtual ~TPelExtension();
    virtual QString Name() const = 0;
    // The object type of the children this handler gives its object; 0 for none.
    virtual int ChildType() const { return 0; }
    // True when the handler answers the value.
    virtual bool GetValue(const QString& name, QVariant& value);
    virtual void SetValue(const QString& name, const QVariant& value);
    // Called by Prepare: the handler adds the fields of its item.
    virtual void DefineFields(TPelItemObject& item);
    virtual void FieldChanged(TZelField& field);
    // False stops the work of a phase-1 or phase-0 event.
    virtual bool HandleEvent(const TPelEventArgs& args, const QString& event, int phase);
    virtual QString Text() const;
};

// The extension handlers of one object, loaded from the registry on first use.
class TPelCommonList
{
public:
    explicit TPelCommonList(TPelObject& owner) : m_owner(owner) {}

    int Count() const { return int(m_items.size()); }
    TPelExtension* Get(int index) const { return m_items.at(std::size_t(index)).get(); }
    TPelExtension* FindByName(const QString& name) const;
    void Add(std::unique_ptr<TPelExtension> handler);
    // Once per object: a handler of every registered extension that accepts the object.
    void LoadExtensions();
    // The event script of the object's type, then every handler; true when all agree.
    bool DoEvent(const TPelEventArgs& args, const QString& event, int phase);
    int GetChildType();
    bool GetValue(const QString& name, QVariant& value);
    void SetValue(const QString& name, const QVariant& value);
    // The handlers' texts joined by ", ".
    QString Text();

private:
    TPelObject& m_owner;
    std::vector<std::unique_ptr<TPelExtension>> m_items;
    bool m_loaded = false;
};

class TPelObject
{
public:
    explicit TPelObject(TPelObject* owner);
    virtual ~TPelObject();
    TPelObject(const TPelObject&) = delete;
    TPelObject& operator=(const TPelObject&) = delete;

    int Ident = 0;
    int ObjectType = 0;
    bool Tracking = true;
    // The object's own database and application; empty: found along the owners.
    TZelDBModel* Model = nullptr;
    TPelApplication* Application = nullptr;
    std::function<void(int code, const QVariant& value)> OnNotify;
    std::function<void(TPelObject& object)> OnChanged;

    TPelObject* Owner() const { return m_owner; }
    void SetOwner(TPelObject* owner) { m_owner = owner; }
    TZelDBModel* GetModel() const;
    TPelApplication* GetApplication() const;
    TPelCommonList& Extensions() { return m_extensions; }
    bool DoEvent(const QString& event, int phase, const TPelEventArgs& args = {});

    virtual QString GetText() = 0;
    virtual bool IsModified() const { return m_modified; }
    virtual void SetModified(bool flag);
    virtual void SetExtensionValue(const QString& name, const QVariant& value);
    virtual QVariant GetExtensionValue(const QString& name);
    virtual bool Save() { return true; }
    virtual bool Load() { return true; }
    virtual void Prepare() {}
    virtual bool Delete() { return true; }
    virtual void BeginEdit() {}
    virtual bool EndEdit();
    virtual void CancelEdit() {}
    virtual TPelObject* FindByPath(const QString& path);
    virtual TPelObject* FindByType(int type, int direction);
    virtual void Notify(int code, const QVariant& value);
    virtual void NotifyChanged();
    // The name a script sees the object under and the class it is shown as ("Data").
    virtual QString ScriptTypeName() const { return QStringLiteral("TPelObject"); }
    virtual void Assign(TPelObject& source);

    // Records a storage failure in the application's error object (level 2).
    void SetError(const QString& source, const QString& name, const QString& parameter = QString());
    void ClearError();
    // Writes a translated, safely formatted line to the framework log when the bit is set.
    void LogLine(int bit, const QString& key, const QVariantList& values = {});
    // Whether a list above this object is loading (no saving at the end of edits then).
    bool InLoad() const;

protected:
    // Raises inside a bracket when a part of the work (an item, a child list) failed.
    void PassOnFailure(bool ok);
    // Runs work in a bracket of its own (setting bit 0) unless one is open.
    bool Bracketed(const QString& source, const std::function<void(TZelDBModel&)>& work);
    bool m_loading = false;

private:
    TPelObject* m_owner;
    bool m_modified = false;
    TPelCommonList m_extensions{*this};
};

class TPelItemObject : public TPelObject
{
public:
    explicit TPelItemObject(TPelObject* owner);
    ~TPelItemObject() override;

    TZelFields Fields;
    bool IsNew = false;
    std::function<void(TZelField& field)> OnFieldChange;
    std::function<void(TPelItemObject& item)> OnApplyEdit;

    int Order() const { return m_order; }
    // Sets the order; a changed order is stored by the next save.
    void SetOrder(int order);
    bool OrderModified() const { return m_orderModified; }
    // The fields changed since the last save (lower-cased names): only these are written.
    const QSet<QString>& ChangedFields() const { return m_changed; }
    bool Editing() const { return m_snapshot != nullptr; }
    TPelListObject* OwnerList() const;
    // The text of a field; empty when the item has no such field.
    QString FieldText(const QString& name) const;

    QString GetText() override;
    QVariant GetExtensionValue(const QString& name) override;
    void Prepare() override;
    void BeginEdit() override;
    // AbortError without BeginEdit; false when a handler stopped the edit.
    bool EndEdit() override;
    void CancelEdit() override;
    bool Load() override;
    bool Save() override;
    bool Delete() override;
    TPelObject* FindByPath(const QString& path) override;
    TPelObject* FindByType(int type, int direction) override;
    QString ScriptTypeName() const override { return QStringLiteral("TPelItemObject"); }
    void Assign(TPelObject& source) override;

    virtual TPelTblListObject* GetChildren();
    virtual void Remove();
    virtual void FreeChildren();
    virtual void FieldChanged(TZelField& field);
    // Prefix + 1, 2, ...: the first such text no item of the owner list holds in that field.
    virtual QString MakeUniqueValue(const QString& fieldName, const QString& prefix);

protected:
    // The storage of one item: generic here; a table of the list's own in TPelCustomItemObject.
    virtual QString ErrorSource() const { return QStringLiteral("ItemObject"); }
    virtual bool PrepareSave() { return true; }
    virtual void WriteRow(TZelDBModel& model);
    virtual void DeleteRow(TZelDBModel& model);
    void HookFields(bool on);
    // The ident of the child list after a save.
    void PassIdentToChildren();
    std::unique_ptr<TPelTblListObject> m_children;
    std::unique_ptr<TZelFields> m_snapshot;
    QHash<QString, int> m_dataRows; // peldata row by lower-cased field name
    QSet<QString> m_changed;
    // After a save: nothing changed, the order stored, the item neither modified nor new.
    void MarkSaved();

private:
    friend class TPelListObject;
    friend class TPelCustomListObject;
    bool SaveGeneric(TZelDBModel& model);
    int m_order = 0;
    bool m_orderModified = false;
};

class TPelListObject : public TPelObject
{
public:
    explicit TPelListObject(TPelObject* owner);
    ~TPelListObject() override;

    // The sort keys: each field's integer value is the comparison result that puts an item first
    // (-1 ascending, 1 descending).
    TZelFields SortFields;
    std::function<void(TPelItemObject& item)> OnAdd;
    std::function<void(TPelItemObject& item)> OnDelete;
    std::function<void(int count)> OnCountChange;

    int CurrentIndex() const { return m_current; }
    TPelItemObject* Current() const;
    const std::vector<std::unique_ptr<TPelItemObject>>& DeletedItems() const { return m_deleted; }

    QString GetText() override;
    bool Load() override;
    // Saves every item and deletes the deleted ones in one bracket; false (the list still
    // modified) when a handler refused the save or an item failed.
    bool Save() override;
    bool Delete() override;
    TPelObject* FindByPath(const QString& path) override;
    TPelObject* FindByType(int type, int direction) override;
    QString ScriptTypeName() const override { return QStringLiteral("TPelListObject"); }

    virtual TPelItemObject* GetItem(int index) const;
    virtual void SetItemIndex(int index);
    virtual int SetCurrent(TPelItemObject* item);
    virtual bool CompareItems(const TZelFields& sortFields, TPelItemObject& a, TPelItemObject& b);
    virtual void ClearItems();
    virtual void ClearDeleted();
    // A new item of the list, not yet one of its items: its EndEdit adds it, its CancelEdit frees it.
    virtual TPelItemObject* NewItem();
    virtual int Count() const { return int(m_items.size()); }
    // Makes the list own a pending item (from NewItem) or takes a new one.
    virtual void AddItem(TPelItemObject* item);
    virtual TPelItemObject* AddNew(int type);
    virtual bool DeleteItem(int index);
    virtual void ClearAll();
    virtual void DeleteAll();
    virtual void Sort();

    int IndexOf(const TPelItemObject* item) const;
    TPelItemObject* FindByFieldValue(const QString& fieldName, const QString& value) const;
    // Frees an item that is pending or listed (Remove of an item outside the list).
    void FreePending(TPelItemObject* item);
    bool IsPending(const TPelItemObject* item) const;

protected:
    // Takes a pending item (NewItem) into the caller's hands.
    TPelItemObject* AdoptPending(std::unique_ptr<TPelItemObject> item);
    // Loads one stored item: tracking off, edit, prepare, load, end, not new, not modified.
    void LoadItem(TPelItemObject& item, const TZelFields* row);

    std::vector<std::unique_ptr<TPelItemObject>> m_items;
    std::vector<std::unique_ptr<TPelItemObject>> m_deleted;
    std::vector<std::unique_ptr<TPelItemObject>> m_pending;
    int m_current = -1;

    friend class TPelItemObject;
};

// A list stored in a table of its own.
class TPelCustomListObject : public TPelListObject
{
public:
    using TPelListObject::TPelListObject;

    static inline const QString KeyColumn = QStringLiteral("ident");
    // The object type of the items.
    int ChildType = 0;

    // The list's text, then the "GetTableName" event; asked once.
    QString GetTableName();
    bool Load() override;

    virtual void PrepareSelector(TZelSelector& selector);
    virtual bool AcceptRow(TPelItemObject& item, TZelFields& row);
    // Creates the table when the database lacks it; false (with the error set) on failure.
    virtual bool EnsureTable();
    virtual std::unique_ptr<TZelFields> GetTableFields();
    // The field definitions of an item of the child type (its handlers' fields).
    virtual void CopyFieldDefs(TZelFields& into);

protected:
    QString m_tableName;
    bool m_tableNameAsked = false;
    bool m_tableEnsured = false;
};

class TPelCustomItemObject : public TPelItemObject
{
public:
    using TPelItemObject::TPelItemObject;

    bool Load() override;

protected:
    QString ErrorSource() const override;
    bool PrepareSave() override;
    void WriteRow(TZelDBModel& model) override;
    void DeleteRow(TZelDBModel& model) override;
    TPelCustomListObject* TableList() const;
};

// An own-table list with the columns ident, parent, typobj, itmord and the items' fields.
class TPelTblListObject : public TPelCustomListObject
{
public:
    using TPelCustomListObject::TPelCustomListObject;

    TPelItemObject* NewItem() override;
    std::unique_ptr<TZelFields> GetTableFields() override;
    void PrepareSelector(TZelSelector& selector) override;
    bool AcceptRow(TPelItemObject& item, TZelFields& row) override;
};

class TPelTblItemObject : public TPelCustomItemObject
{
public:
    using TPelCustomItemObject::TPelCustomItemObject;

protected:
    QString ErrorSource() const override
    {
        return TableList() ? QStringLiteral("TblListObject") : TPelCustomItemObject::ErrorSource();
    }
};

} // namespace beacon::objects
