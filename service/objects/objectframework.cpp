/*
 * Keeps a tree of items and lists in a database. Each item's fields are stored as name and value
 * rows in peldata, long texts in pelmemo, and the items themselves in pelitems; custom lists
 * instead keep their items as rows of a table of their own. Lists own three sets of items: listed
 * ones, pending ones that are created but not yet added, and deleted ones that wait for the next
 * save to be removed from storage. Extension handlers are created from the library registrations
 * on first use. They can veto events, answer values, define fields and name a child list type.
 * Saves and deletes run inside Bracketed, where a failure deep in the tree is thrown as AbortError
 * so that the outermost transaction rolls back.
 */
#include "objectframework.h"

#include "addins.h"
#include "base/errors.h"
#include "db/busycursor.h"
#include "db/dbmodel.h"
#include "db/statements.h"
#include "db/tabledefinitions.h"

#include <algorithm>

namespace beacon::objects {

namespace {

// Error sources passed to SetError. The same error name, kCannotSave, is used for load failures,
// save failures and a missing database alike.
const QString kItemSource = QStringLiteral("ItemObject");
const QString kListSource = QStringLiteral("ListObject");
const QString kCustomListSource = QStringLiteral("CustomListObject");
const QString kCannotSave = QStringLiteral("cannot_save_application_data");

// Builds a one-field condition set; callers may add more fields (the field update adds fldname)
// and pass .get() straight into Update or Delete, where the temporary lives to the end of that
// statement.
std::unique_ptr<TZelFields> WhereInteger(const QString& name, int value)
{
    auto where = std::make_unique<TZelFields>();
    where->AddField(name, zft_integer)->SetAsInteger(value);
    return where;
}

// Turns the bit off while a list loads: an item loaded must not save itself at the end of its edit.
struct LoadGuard
{
    // Sets the flag for the guard's lifetime and then restores the earlier value rather than
    // false, so a load nested in another load leaves the outer flag set; InLoad reads it up the
    // owner chain.
    explicit LoadGuard(bool& flag) : flag(flag), before(flag) { flag = true; }
    ~LoadGuard() { flag = before; }
    bool& flag;
    bool before;
};

} // namespace

// ------------------------------------------------------------------------------------------------
// Extension handlers

TPelExtension::~TPelExtension() = default;
// Defaults: a handler answers no value, defines no fields and never vetoes, because HandleEvent
// returns true unless it is overridden.
bool TPelExtension::GetValue(const QString&, QVariant&) { return false; }
void TPelExtension::SetValue(const QString&, const QVariant&) {}
void TPelExtension::DefineFields(TPelItemObject&) {}
void TPelExtension::FieldChanged(TZelField&) {}
bool TPelExtension::HandleEvent(const TPelEventArgs&, const QString&, int) { return true; }
QString TPelExtension::Text() const { return QString(); }

// Names are matched without regard to case. LoadExtensions uses this to skip a registration whose
// name is already present, so the first one registered under a name wins.
TPelExtension* TPelCommonList::FindByName(const QString& name) const
{
    for (const auto& handler : m_items) {
        if (handler->Name().compare(name, Qt::CaseInsensitive) == 0)
            return handler.get();
    }
    return nullptr;
}

// A null result from a registration's create is dropped without notice.
void TPelCommonList::Add(std::unique_ptr<TPelExtension> handler)
{
    if (handler)
        m_items.push_back(std::move(handler));
}

// m_loaded is set before the loop, so a registration that throws, or a create that calls back into
// this list, does not start a second load. accepts is optional: a registration without one is
// offered to every owner. A failure is logged with bit -1, which LogLine writes whenever an
// application exists.
void TPelCommonList::LoadExtensions()
{
    if (m_loaded)
        return;
    m_loaded = true;
    TPelApplication* app = m_owner.GetApplication();
    TPelLibraryList& libraries = app ? app->GetLibraries() : ProcessLibraries();
    for (const TPelExtensionRegistration* registration : libraries.Extensions()) {
        try {
            if (registration->accepts && !registration->accepts(m_owner))
                continue;
            if (FindByName(registration->name))
                continue;
            Add(registration->create(m_owner));
        } catch (const std::exception&) {
            m_owner.LogLine(-1, QStringLiteral("peluobject.error__load_common_type_"), {m_owner.ObjectType});
        }
    }
}

// A file script bound to the owner runs first, but only for a nonzero ObjectType, and its outcome
// is ignored. After that every handler is asked, even once one has refused, so each sees the
// event; the result is false if any handler refused.
bool TPelCommonList::DoEvent(const TPelEventArgs& args, const QString& event, int phase)
{
    LoadExtensions();
    if (m_owner.ObjectType != 0) {
        TPelApplication* app = m_owner.GetApplication();
        TPelLibraryList& libraries = app ? app->GetLibraries() : ProcessLibraries();
        if (TPelObjectScriptItem* script = libraries.FileScripts.EventScript(m_owner.ObjectType, event)) {
            script->GetProcessor().BoundObject = &m_owner;
            script->Run();
        }
    }
    bool result = true;
    for (const auto& handler : m_items) {
        if (!handler->HandleEvent(args, event, phase))
            result = false;
    }
    return result;
}

// The first handler that reports a nonzero child type decides; 0 means the object has no child
// list.
int TPelCommonList::GetChildType()
{
    LoadExtensions();
    for (const auto& handler : m_items) {
        if (const int type = handler->ChildType())
            return type;
    }
    return 0;
}

// Every handler is asked and the last one that answers wins. For example, if handlers A and B
// answer 1 and 2 for the same name, value ends as 2. value is left untouched when no handler
// answers.
bool TPelCommonList::GetValue(const QString& name, QVariant& value)
{
    LoadExtensions();
    bool answered = false;
    for (const auto& handler : m_items) {
        QVariant v;
        if (handler->GetValue(name, v)) {
            value = v;
            answered = true;
        }
    }
    return answered;
}

// Broadcast to every handler; no handler can refuse a value.
void TPelCommonList::SetValue(const QString& name, const QVariant& value)
{
    LoadExtensions();
    for (const auto& handler : m_items)
        handler->SetValue(name, value);
}

// Empty texts are left out: "A", "" and "B" give "A, B".
QString TPelCommonList::Text()
{
    LoadExtensions();
    QStringList texts;
    for (const auto& handler : m_items) {
        const QString text = handler->Text();
        if (!text.isEmpty())
            texts << text;
    }
    return texts.join(QStringLiteral(", "));
}

// ------------------------------------------------------------------------------------------------
// TPelObject

TPelObject::TPelObject(TPelObject* owner) : m_owner(owner) {}
TPelObject::~TPelObject() = default;

// At each level of the owner chain, the object's own Model comes before its application's model; a
// nearer object wins over a farther one.
TZelDBModel* TPelObject::GetModel() const
{
    for (const TPelObject* o = this; o; o = o->m_owner) {
        if (o->Model)
            return o->Model;
        if (o->Application && o->Application->Model)
            return o->Application->Model;
    }
    return nullptr;
}

// Returns the nearest Application found walking up the owners; it is null for a tree with none.
TPelApplication* TPelObject::GetApplication() const
{
    for (const TPelObject* o = this; o; o = o->m_owner) {
        if (o->Application)
            return o->Application;
    }
    return nullptr;
}

bool TPelObject::DoEvent(const QString& event, int phase, const TPelEventArgs& args)
{
    return m_extensions.DoEvent(args, event, phase);
}

// The "Changed" event can veto, and then nothing changes. Setting the flag propagates up through
// every owner, so a list and the objects above it also report changes; clearing it affects only
// this object. OnChanged fires only when the flag is set.
void TPelObject::SetModified(bool flag)
{
    if (!DoEvent(QStringLiteral("Changed"), pep_single))
        return;
    m_modified = flag;
    if (flag && m_owner)
        m_owner->SetModified(true);
    if (flag)
        NotifyChanged();
}

void TPelObject::SetExtensionValue(const QString& name, const QVariant& value)
{
    m_extensions.SetValue(name, value);
}

// Returns an invalid QVariant when no handler answers.
QVariant TPelObject::GetExtensionValue(const QString& name)
{
    QVariant value;
    m_extensions.GetValue(name, value);
    return value;
}

// The base edit only lets handlers veto in the before phase; TPelItemObject builds the rest on top
// of this.
bool TPelObject::EndEdit()
{
    return DoEvent(QStringLiteral("ApplyEdit"), pep_before);
}

// The base object finds no path and matches a type only against itself.
TPelObject* TPelObject::FindByPath(const QString&) { return nullptr; }
TPelObject* TPelObject::FindByType(int type, int) { return type == ObjectType ? this : nullptr; }

// A notification bubbles up to the nearest object that has an OnNotify callback and goes no
// further.
void TPelObject::Notify(int code, const QVariant& value)
{
    if (OnNotify)
        OnNotify(code, value);
    else if (m_owner)
        m_owner->Notify(code, value);
}

void TPelObject::NotifyChanged()
{
    if (OnChanged)
        OnChanged(*this);
}

void TPelObject::Assign(TPelObject&) {}

// The error is recorded on the application's shared Error object; without an application nothing
// is recorded.
void TPelObject::SetError(const QString& source, const QString& name, const QString& parameter)
{
    if (TPelApplication* app = GetApplication())
        app->Error.SetError(ObjectType, source, name, 2, parameter);
}

void TPelObject::ClearError()
{
    if (TPelApplication* app = GetApplication())
        app->Error.ClearError();
}

// A negative bit logs whenever an application exists; any other bit logs only when that save bit
// is set. For example, LogLine(2, ...) writes only if HasSaveBit(2).
void TPelObject::LogLine(int bit, const QString& key, const QVariantList& values)
{
    TPelApplication* app = GetApplication();
    if (app && (bit < 0 || app->HasSaveBit(bit)))
        app->Log(key, values);
}

// True when this object or any owner is loading. EndEdit relies on this to skip its automatic save
// for items created by a list load.
bool TPelObject::InLoad() const
{
    for (const TPelObject* o = this; o; o = o->m_owner) {
        if (o->m_loading)
            return true;
    }
    return false;
}

// Runs work against the model. A transaction is begun only when save bit 0 is set and none is open
// yet, so nested calls, such as item saves inside a list save, join the outer one and only the
// outermost commits. An exception is never rethrown: it turns into a false return, which an outer
// bracket learns about through PassOnFailure.
bool TPelObject::Bracketed(const QString& source, const std::function<void(TZelDBModel&)>& work)
{
    TZelDBModel* model = GetModel();
    if (!model) {
        SetError(source, kCannotSave, QStringLiteral("no database"));
        return false;
    }
    TPelApplication* app = GetApplication();
    // When no transaction is owned, a failure still returns false, but rolling back is left to
    // whoever opened the transaction.
    const bool own = app && app->HasSaveBit(0) && !model->InTransaction();
    try {
        if (own) {
            LogLine(2, QStringLiteral("peluobject.application_begin_work"));
            model->BeginWork();
        }
        work(*model);
        if (own) {
            model->CommitWork();
            LogLine(2, QStringLiteral("peluobject.application_commit_work"));
        }
        return true;
    } catch (const std::exception& e) {
        // An error raised during rollback is swallowed so that the first failure is the one
        // reported.
        if (own && model->InTransaction()) {
            try {
                model->RollbackWork();
            } catch (const std::exception&) {
            }
        }
        // An item that failed below has set the error that names it.
        if (!app || !app->Error.HasError())
            SetError(source, kCannotSave, ErrorText(e));
        return false;
    }
}

// ------------------------------------------------------------------------------------------------
// TPelItemObject

TPelItemObject::TPelItemObject(TPelObject* owner) : TPelObject(owner)
{
    // Changes are followed at all times, not only inside an edit: a field set outside one is
    // written by the next save as well.
    HookFields(true);
}

// Resets every change record after a write or a load: changed field names, the order flag, field
// flags, the object flag and IsNew. The next save then writes only what changes after this point.
void TPelItemObject::MarkSaved()
{
    m_orderModified = false;
    m_changed.clear();
    Fields.SetModified(false);
    TPelObject::SetModified(false);
    IsNew = false;
}
TPelItemObject::~TPelItemObject() = default;

// The order counts as changed only when the value really differs, so setting the same order again
// writes nothing.
void TPelItemObject::SetOrder(int order)
{
    if (order == m_order)
        return;
    m_order = order;
    m_orderModified = true;
}

// Null when the owner is not a list, for example a bare item or one owned directly by another
// object.
TPelListObject* TPelItemObject::OwnerList() const
{
    return dynamic_cast<TPelListObject*>(Owner());
}

QString TPelItemObject::FieldText(const QString& name) const
{
    return TextOrEmpty(Fields, name);
}

// The "name" field is preferred; an item without one is described by its handlers' joined texts.
QString TPelItemObject::GetText()
{
    if (const TZelField* name = Fields.FindField(QStringLiteral("name")))
        return name->GetText();
    return Extensions().Text();
}

// A handler's answer comes first, then the text of a field with that name; an invalid QVariant
// means neither exists.
QVariant TPelItemObject::GetExtensionValue(const QString& name)
{
    QVariant value;
    if (Extensions().GetValue(name, value))
        return value;
    if (const TZelField* field = Fields.FindField(name))
        return field->GetText();
    return QVariant();
}

// Turned off only while CancelEdit restores the snapshot, so that putting old values back is not
// recorded as a change.
void TPelItemObject::HookFields(bool on)
{
    if (on)
        Fields.SetOnRecordChange([this](TZelField& field) { FieldChanged(field); });
    else
        Fields.SetOnRecordChange({});
}

// A "New" veto in the before phase stops everything. Handlers define their fields only after an
// edit is open, and the snapshot is then retaken, so EndEdit compares against the new fields'
// starting values.
void TPelItemObject::Prepare()
{
    if (!DoEvent(QStringLiteral("New"), pep_before))
        return;
    if (!Editing())
        BeginEdit();
    TPelCommonList& handlers = Extensions();
    handlers.LoadExtensions();
    for (int i = 0; i < handlers.Count(); ++i)
        handlers.Get(i)->DefineFields(*this);
    // The snapshot also holds the fields the handlers just defined.
    m_snapshot->Assign(Fields);
    DoEvent(QStringLiteral("New"), pep_after);
}

// The event cannot veto. A second BeginEdit replaces the snapshot, so changes made before it no
// longer count as part of this edit.
void TPelItemObject::BeginEdit()
{
    DoEvent(QStringLiteral("BeginEdit"), pep_single);
    m_snapshot = std::make_unique<TZelFields>();
    m_snapshot->Assign(Fields);
}

// Each field is compared by text with the snapshot, and a field the snapshot lacks counts as
// changed. An "ApplyEdit" veto returns false with the snapshot kept, so the edit stays open. Only
// after that does the item join its list, get marked, drop the snapshot and save itself
// automatically when save bit 1 is set and no load is under way.
bool TPelItemObject::EndEdit()
{
    if (!TPelObject::EndEdit())
        return false;
    if (!m_snapshot) {
        TPelApplication* app = GetApplication();
        QString text = app ? app->Text(QStringLiteral("peluobject.can_not_use_applyedit_before_beginedit")) : QString();
        if (text.isEmpty())
            text = QStringLiteral("Úpravy nelze použít bez jejich zahájení");
        // Ending an edit that never began is thrown rather than returned, because callers treat
        // false as a veto.
        throw AbortError(text);
    }
    bool changed = false;
    for (const auto& field : Fields) {
        const TZelField* before = m_snapshot->FindField(field->Name());
        if (before && before->GetText() == field->GetText())
            continue;
        changed = true;
        if (Tracking)
            m_changed.insert(field->Name().toLower());
    }
    if (!DoEvent(QStringLiteral("ApplyEdit"), pep_single))
        return false;
    TPelListObject* list = OwnerList();
    // Only an item that joins its list gets a place at its end; an edited item keeps its place.
    if (list && list->IndexOf(this) < 0) {
        const int count = list->Count();
        // The newcomer is numbered after the last listed item: if the last has order 7, this one
        // gets 8; in an empty list it gets 1.
        SetOrder(count >= 1 ? list->GetItem(count - 1)->Order() + 1 : 1);
        // AddItem moves the item only if it is pending; an item created outside the list is
        // numbered but not added.
        list->AddItem(this);
    }
    if (changed && Tracking)
        SetModified(true);
    m_snapshot.reset();
    if (OnApplyEdit)
        OnApplyEdit(*this);
    TPelApplication* app = GetApplication();
    // When the automatic save fails, the item has already joined the list and the snapshot is
    // gone; the false result reports only the save.
    if (app && app->HasSaveBit(1) && !InLoad())
        return Save();
    return true;
}

// RevertEdit cannot veto. Without a snapshot there is nothing to restore, so the fields are left
// as they are.
void TPelItemObject::CancelEdit()
{
    DoEvent(QStringLiteral("RevertEdit"), pep_single);
    if (!m_snapshot)
        return;
    HookFields(false);
    Fields.Assign(*m_snapshot);
    HookFields(true);
    m_snapshot.reset();
    TPelListObject* list = OwnerList();
    if (list && list->IsPending(this))
        list->FreePending(this); // frees this object: nothing may follow
}

// With tracking on, the field name is recorded, this object and every owner are marked as
// modified, and the handlers are told. OnFieldChange fires even with tracking off, so a load still
// reaches it.
void TPelItemObject::FieldChanged(TZelField& field)
{
    if (Tracking) {
        m_changed.insert(field.Name().toLower());
        SetModified(true);
        field.SetModified(true);
        TPelCommonList& handlers = Extensions();
        for (int i = 0; i < handlers.Count(); ++i)
            handlers.Get(i)->FieldChanged(field);
    }
    if (OnFieldChange)
        OnFieldChange(field);
}

// Reads every peldata row of this item. Rows whose name matches no defined field are skipped. The
// row ident of each field is kept by lower-case name, so that a later save can find its row.
// Tracking is turned off so that stored values are not recorded as edits, and it is restored on
// both the error path and the success path.
bool TPelItemObject::Load()
{
    if (!DoEvent(QStringLiteral("Load"), pep_before))
        return false;
    TZelDBModel* model = GetModel();
    if (!model) {
        SetError(kItemSource, kCannotSave, QStringLiteral("no database"));
        return false;
    }
    const bool tracking = Tracking;
    Tracking = false; // stored values are no changes
    try {
        TZelSelector data(model);
        data.SQL << QStringLiteral("SELECT ident, fldname, fldtype, parent, fldvalue FROM peldata WHERE parent = :parent");
        BindInteger(data.GetParams(), QStringLiteral("parent"), Ident);
        data.Execute();
        for (const auto& row : data.Rows) {
            TZelField* field = Fields.FindField(TextOrEmpty(*row, QStringLiteral("fldname")));
            if (!field)
                continue;
            const int rowIdent = IntegerOrZero(row.get(), QStringLiteral("ident"));
            m_dataRows.insert(field->Name().toLower(), rowIdent);
            if (field->Kind() == zft_memo) {
                TZelSelector memo(model);
                memo.SQL << QStringLiteral("SELECT pelmemo FROM pelmemo WHERE peldata = :peldata");
                BindInteger(memo.GetParams(), QStringLiteral("peldata"), rowIdent);
                memo.Execute();
                // Memo text is taken only when exactly one pelmemo row exists; with none, or with
                // several, the field keeps its value.
                if (memo.Rows.Count() == 1)
                    field->SetAsString(memo.Rows.GetRow(0)->GetField(0)->GetText());
            } else {
                field->SetText(TextOrEmpty(*row, QStringLiteral("fldvalue")));
            }
        }
    } catch (const std::exception& e) {
        Tracking = tracking;
        SetError(kItemSource, kCannotSave, ErrorText(e));
        return false;
    }
    Tracking = tracking;
    DoEvent(QStringLiteral("Load"), pep_after);
    return true;
}

// The insertData helper writes one peldata row, with its value only for non-memo fields, and puts
// memo text in a pelmemo row keyed by the new peldata ident. A new item inserts its pelitems row
// under its owner's Ident and then writes every field. A stored item rewrites only the fields
// named in m_changed, plus its order when that changed.
bool TPelItemObject::SaveGeneric(TZelDBModel& model)
{
    const bool fieldsLogged = GetApplication() && GetApplication()->HasSaveBit(3);
    auto insertData = [&](TZelField& field) {
        TZelFields data;
        data.AddField(QStringLiteral("ident"), zft_autoinc);
        data.AddField(QStringLiteral("parent"), zft_integer)->SetAsInteger(Ident);
        data.AddField(QStringLiteral("fldname"), zft_string)->SetAsString(field.Name());
        data.AddField(QStringLiteral("fldtype"), zft_integer)->SetAsInteger(1);
        if (field.Kind() != zft_memo)
            data.AddField(QStringLiteral("fldvalue"), zft_string)->SetAsString(field.GetText());
        model.Insert(data, QStringLiteral("peldata"));
        const int rowIdent = model.LastId;
        m_dataRows.insert(field.Name().toLower(), rowIdent);
        if (fieldsLogged)
            LogLine(3, QStringLiteral("peluobject.field_name___s__s"), {field.Name(), field.GetText()});
        if (field.Kind() == zft_memo) {
            TZelFields memo;
            memo.AddField(QStringLiteral("peldata"), zft_integer)->SetAsInteger(rowIdent);
            memo.AddField(QStringLiteral("pelmemo"), zft_memo)->SetAsString(field.GetText());
            model.Insert(memo, QStringLiteral("pelmemo"));
            LogLine(3, QStringLiteral("peluobject.insert_memo_field__id__d___s"), {rowIdent, field.Name()});
        }
    };

    if (IsNew || Ident == 0) {
        TZelFields item;
        item.AddField(QStringLiteral("ident"), zft_autoinc);
        item.AddField(QStringLiteral("parent"), zft_integer)->SetAsInteger(Owner() ? Owner()->Ident : 0);
        item.AddField(QStringLiteral("typobj"), zft_integer)->SetAsInteger(ObjectType);
        item.AddField(QStringLiteral("itmord"), zft_integer)->SetAsInteger(m_order);
        model.Insert(item, QStringLiteral("pelitems"));
        Ident = model.LastId;
        LogLine(2, QStringLiteral("peluobject.insert_object_id___d__typeobject___d"), {Ident, ObjectType});
        for (const auto& field : Fields)
            insertData(*field);
        return true;
    }
    LogLine(2, QStringLiteral("peluobject.update_object_id_d"), {Ident});
    // Row counting is switched on so that RowsAffected can tell a missing row, which is then
    // inserted, from an updated one. The caller's setting is restored whether the loop succeeds or
    // throws.
    const bool counted = model.CountAffectedRows;
    model.CountAffectedRows = true;
    try {
        for (const auto& field : Fields) {
            if (!m_changed.contains(field->Name().toLower()))
                continue;
            const int rowIdent = m_dataRows.value(field->Name().toLower(), 0);
            // A field the stored item did not have yet gets a row of its own instead of being lost.
            if (rowIdent == 0) {
                insertData(*field);
                continue;
            }
            if (field->Kind() == zft_memo) {
                TZelFields memo;
                memo.AddField(QStringLiteral("pelmemo"), zft_memo)->SetAsString(field->GetText());
                model.Update(memo, WhereInteger(QStringLiteral("peldata"), rowIdent).get(), QStringLiteral("pelmemo"));
                // No pelmemo row was updated, so one is inserted, with the key field added to the
                // same set.
                if (model.RowsAffected() == 0) {
                    memo.AddField(QStringLiteral("peldata"), zft_integer)->SetAsInteger(rowIdent);
                    model.Insert(memo, QStringLiteral("pelmemo"));
                }
                continue;
            }
            TZelFields value;
            value.AddField(QStringLiteral("fldvalue"), zft_string)->SetAsString(field->GetText());
            // Plain values are matched by parent and field name, not by the remembered row ident,
            // so a row that exists but was never loaded is still updated.
            auto where = WhereInteger(QStringLiteral("parent"), Ident);
            where->AddField(QStringLiteral("fldname"), zft_string)->SetAsString(field->Name());
            model.Update(value, where.get(), QStringLiteral("peldata"));
            if (model.RowsAffected() == 0)
                insertData(*field);
            else
                LogLine(3, QStringLiteral("peluobject.update_field_name___s__s"), {field->Name(), field->GetText()});
        }
        if (m_orderModified) {
            TZelFields order;
            order.AddField(QStringLiteral("itmord"), zft_integer)->SetAsInteger(m_order);
            model.Update(order, WhereInteger(QStringLiteral("ident"), Ident).get(), QStringLiteral("pelitems"));
        }
    } catch (...) {
        model.CountAffectedRows = counted;
        throw;
    }
    model.CountAffectedRows = counted;
    return true;
}

// The child list stores its items under this item's Ident. Passing it after the write means that a
// freshly inserted item's children save under the new ident.
void TPelItemObject::PassIdentToChildren()
{
    if (m_children)
        m_children->Ident = Ident;
}

// The error is cleared first so that Bracketed's HasError check sees only this save's failures. A
// row is written only when something changed or the item was never stored. Children save inside
// the same bracket, and their failure is rethrown by PassOnFailure, so an owned transaction rolls
// back. A "Save" veto writes nothing and makes the result false.
bool TPelItemObject::Save()
{
    ClearError();
    if (!PrepareSave())
        return false;
    bool ok = true;
    const bool done = Bracketed(ErrorSource(), [&](TZelDBModel& model) {
        if (!DoEvent(QStringLiteral("Save"), pep_before)) {
            ok = false;
            return;
        }
        if (IsModified() || m_orderModified || IsNew || Ident == 0) {
            WriteRow(model);
            MarkSaved();
        }
        PassIdentToChildren();
        DoEvent(QStringLiteral("Save"), pep_after);
        if (m_children)
            PassOnFailure(m_children->Save());
    });
    return done && ok;
}

// The before-phase veto happens outside the bracket, so a refusal touches nothing. GetChildren may
// first load the children, which lets rows of children that were never opened be found and removed
// as well. The after event fires only on success.
bool TPelItemObject::Delete()
{
    if (!DoEvent(QStringLiteral("Delete"), pep_before))
        return false;
    const bool done = Bracketed(ErrorSource(), [&](TZelDBModel& model) {
        LogLine(2, QStringLiteral("peluobject.delete_object_id___d"), {Ident});
        if (Ident != 0)
            DeleteRow(model);
        if (GetChildren())
            PassOnFailure(m_children->Delete());
    });
    if (done)
        DoEvent(QStringLiteral("Delete"), pep_after);
    return done;
}

// WriteRow and DeleteRow are the points where TPelCustomItemObject redirects storage to its own
// table.
void TPelItemObject::WriteRow(TZelDBModel& model)
{
    SaveGeneric(model);
}

void TPelItemObject::DeleteRow(TZelDBModel& model)
{
    // The memo texts of the item go with its field rows, also those of fields it no longer has.
    TZelSelector rows(&model);
    // Memo rows are found through the item's peldata idents, so they must be deleted before the
    // peldata rows that lead to them.
    rows.SQL << QStringLiteral("SELECT ident FROM peldata WHERE parent = :parent");
    BindInteger(rows.GetParams(), QStringLiteral("parent"), Ident);
    rows.Execute();
    for (const auto& row : rows.Rows)
        model.Delete(WhereInteger(QStringLiteral("peldata"), IntegerOrZero(row.get(), QStringLiteral("ident"))).get(),
                     QStringLiteral("pelmemo"));
    model.Delete(WhereInteger(QStringLiteral("parent"), Ident).get(), QStringLiteral("peldata"));
    model.Delete(WhereInteger(QStringLiteral("ident"), Ident).get(), QStringLiteral("pelitems"));
    // With its rows gone, the item no longer knows any stored field row, so a later save inserts
    // fresh rows.
    m_dataRows.clear();
}

void TPelObject::PassOnFailure(bool ok)
{
    // Thrown inside a bracket so that it is rolled back; the error object already names the failure.
    if (!ok)
        throw AbortError(GetApplication() ? GetApplication()->Error.Parameter : QString());
}

// A listed item goes to the deleted set through DeleteItem, which can veto, and stays alive until
// the list saves. A pending item is freed at once, and with it this object.
void TPelItemObject::Remove()
{
    TPelListObject* list = OwnerList();
    if (!list)
        return;
    const int index = list->IndexOf(this);
    if (index >= 0)
        list->DeleteItem(index);
    else
        list->FreePending(this);
}

void TPelItemObject::FreeChildren()
{
    if (!m_children)
        return;
    // The child list is destroyed without saving; its unsaved changes are lost.
    LogLine(2, QStringLiteral("peluobject.destroying_"), {m_children->GetText()});
    m_children.reset();
}

// Values are copied as text, by name, for fields both items have; fields that only the source has
// are ignored, and a source that is not an item changes nothing.
void TPelItemObject::Assign(TPelObject& source)
{
    auto* item = dynamic_cast<TPelItemObject*>(&source);
    if (!item)
        return;
    for (const auto& field : Fields) {
        if (const TZelField* from = item->Fields.FindField(field->Name()))
            field->SetText(from->GetText());
    }
}

// The child list is created lazily, with the type the handlers report. When no type is reported
// nothing is cached, so the handlers are asked again on every call. A stored item loads its
// children at once; a new one starts empty.
TPelTblListObject* TPelItemObject::GetChildren()
{
    if (!m_children) {
        const int childType = Extensions().GetChildType();
        if (childType == 0)
            return nullptr;
        m_children = std::make_unique<TPelTblListObject>(this);
        m_children->ObjectType = childType;
        m_children->ChildType = childType;
        m_children->Ident = Ident;
        if (Ident != 0)
            m_children->Load();
    }
    return m_children.get();
}

TPelObject* TPelItemObject::FindByPath(const QString& path)
{
    TPelTblListObject* children = GetChildren();
    return children ? children->FindByPath(path) : nullptr;
}

// Direction 0 searches upward through the owners; any other value searches downward, depth first,
// through the child lists, creating them as needed.
TPelObject* TPelItemObject::FindByType(int type, int direction)
{
    if (type == ObjectType)
        return this;
    if (direction == 0)
        return Owner() ? Owner()->FindByType(type, 0) : nullptr;
    TPelTblListObject* children = GetChildren();
    return children ? children->FindByType(type, 1) : nullptr;
}

// Tries prefix1, prefix2 and so on, and returns the first that no listed item holds in that field,
// compared case-sensitively. For example, if "Item1" and "Item3" exist, the result is "Item2".
// Pending items are not checked. Without a list the result is an empty string.
QString TPelItemObject::MakeUniqueValue(const QString& fieldName, const QString& prefix)
{
    TPelListObject* list = OwnerList();
    if (!list)
        return QString();
    for (int n = 1;; ++n) {
        const QString candidate = prefix + QString::number(n);
        bool taken = false;
        for (int i = 0; !taken && i < list->Count(); ++i) {
            const TZelField* field = list->GetItem(i)->Fields.FindField(fieldName);
            taken = field && field->GetText() == candidate;
        }
        if (!taken)
            return candidate;
    }
}

// ------------------------------------------------------------------------------------------------
// TPelListObject

TPelListObject::TPelListObject(TPelObject* owner) : TPelObject(owner) {}

// Windows showing this list are closed before its items are destroyed.
TPelListObject::~TPelListObject()
{
    if (TPelApplication* app = GetApplication())
        app->CloseWindowsOf(this);
    m_items.clear();
    m_deleted.clear();
    m_pending.clear();
}

// A current index of -1 or one beyond the end yields null.
TPelItemObject* TPelListObject::Current() const
{
    return m_current >= 0 && m_current < Count() ? m_items[std::size_t(m_current)].get() : nullptr;
}

QString TPelListObject::GetText()
{
    // A handler text shorter than three characters, including an empty one, is replaced by "Tree".
    const QString text = Extensions().Text();
    return text.size() < 3 ? QStringLiteral("Tree") : text;
}

TPelItemObject* TPelListObject::GetItem(int index) const
{
    return index >= 0 && index < Count() ? m_items[std::size_t(index)].get() : nullptr;
}

int TPelListObject::IndexOf(const TPelItemObject* item) const
{
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].get() == item)
            return int(i);
    }
    return -1;
}

// An out-of-range index leaves the list with no current item (-1) rather than clamping it.
void TPelListObject::SetItemIndex(int index)
{
    m_current = index >= 0 && index < Count() ? index : -1;
}

int TPelListObject::SetCurrent(TPelItemObject* item)
{
    m_current = IndexOf(item);
    return m_current;
}

// Each sort key's integer value gives the wanted direction: a comes before b when the first
// nonzero Compare result equals that value. Keys missing on either item are skipped. Items equal
// on every key return false, and stable_sort keeps them in their previous order.
bool TPelListObject::CompareItems(const TZelFields& sortFields, TPelItemObject& a, TPelItemObject& b)
{
    for (const auto& key : sortFields) {
        const TZelField* x = a.Fields.FindField(key->Name());
        const TZelField* y = b.Fields.FindField(key->Name());
        if (!x || !y)
            continue;
        const int result = x->Compare(*y);
        if (result != 0)
            return result == key->GetAsInteger();
    }
    return false;
}

// Items are destroyed without being moved to the deleted set, so their stored rows stay untouched.
void TPelListObject::ClearItems()
{
    m_items.clear();
    m_current = -1;
}

void TPelListObject::ClearDeleted()
{
    m_deleted.clear();
}

// Pending items belong to the list but are not yet listed: they wait for EndEdit to add them, or
// to be freed after a cancel or a refusal.
bool TPelListObject::IsPending(const TPelItemObject* item) const
{
    return std::any_of(m_pending.begin(), m_pending.end(), [item](const auto& p) { return p.get() == item; });
}

void TPelListObject::FreePending(TPelItemObject* item)
{
    std::erase_if(m_pending, [item](const auto& p) { return p.get() == item; });
}

// The list keeps ownership; the returned pointer stays valid until the item is freed or destroyed
// with the list.
TPelItemObject* TPelListObject::AdoptPending(std::unique_ptr<TPelItemObject> item)
{
    m_pending.push_back(std::move(item));
    return m_pending.back().get();
}

TPelItemObject* TPelListObject::NewItem()
{
    return AdoptPending(std::make_unique<TPelTblItemObject>(this));
}

// Only a pending item is moved into the list; any other pointer is ignored without a callback.
void TPelListObject::AddItem(TPelItemObject* item)
{
    auto pending = std::find_if(m_pending.begin(), m_pending.end(), [item](const auto& p) { return p.get() == item; });
    if (pending == m_pending.end())
        return;
    m_items.push_back(std::move(*pending));
    m_pending.erase(pending);
    item->SetOwner(this);
    if (OnCountChange)
        OnCountChange(Count());
    if (OnAdd)
        OnAdd(*item);
}

// Runs an item through the whole creation sequence. EndEdit adds it to the list and may save it.
// On failure the item is freed only while it is still pending. When the edit ended without a save,
// IsNew is set again, so the next save inserts it.
TPelItemObject* TPelListObject::AddNew(int type)
{
    TPelItemObject* item = NewItem();
    item->ObjectType = type;
    item->IsNew = true;
    item->BeginEdit();
    item->Prepare();
    if (!item->EndEdit()) {
        if (IsPending(item))
            FreePending(item);
        return nullptr;
    }
    if (item->Ident == 0) // not saved by the end of its edit
        item->IsNew = true;
    return item;
}

// The item's own "Delete" event can veto. On success it moves to the deleted set, so the pointer
// given to OnDelete stays valid until the list saves or clears that set.
bool TPelListObject::DeleteItem(int index)
{
    TPelItemObject* item = GetItem(index);
    if (!item || !item->DoEvent(QStringLiteral("Delete"), pep_before))
        return false;
    m_deleted.push_back(std::move(m_items[std::size_t(index)]));
    m_items.erase(m_items.begin() + index);
    if (m_current >= Count())
        m_current = -1;
    if (OnDelete)
        OnDelete(*item);
    if (OnCountChange)
        OnCountChange(Count());
    SetModified(true);
    return true;
}

// Works from the end so that the indices still to be visited stay valid. Clearing the deleted set
// afterwards means the next save does not delete these items from storage.
void TPelListObject::ClearAll()
{
    for (int i = Count() - 1; i >= 0; --i)
        DeleteItem(i);
    ClearDeleted();
}

// Each item removes itself through DeleteItem, so the stored rows go at the next save; items whose
// handlers veto stay listed.
void TPelListObject::DeleteAll()
{
    for (int i = Count() - 1; i >= 0; --i)
        m_items[std::size_t(i)]->Remove();
}

// The current item is held by pointer and located again after sorting, so it stays current at its
// new index.
void TPelListObject::Sort()
{
    if (SortFields.IsEmpty() || m_items.empty())
        return;
    TTvCursorGuard busy;
    TPelItemObject* current = Current();
    std::stable_sort(m_items.begin(), m_items.end(),
                     [&](const auto& a, const auto& b) { return CompareItems(SortFields, *a, *b); });
    if (current)
        SetCurrent(current);
}

// Tracking is off throughout, so neither copied row values nor stored values count as changes.
// Prepare defines the fields, and the row's columns are copied in by name. Load reads any stored
// field rows, and EndEdit adds the pending item to the list without an automatic save, because the
// list's loading flag is set. MarkSaved then clears every change record.
void TPelListObject::LoadItem(TPelItemObject& item, const TZelFields* row)
{
    item.Tracking = false;
    item.BeginEdit();
    item.Prepare();
    if (row) {
        for (const auto& column : *row) {
            if (TZelField* field = item.Fields.FindField(column->Name()))
                field->SetText(column->GetText());
        }
    }
    item.Load();
    item.EndEdit();
    item.Tracking = true;
    item.MarkSaved();
}

// Loaded items are appended to those already listed, in itmord order. Each item is a plain
// TPelItemObject whose fields come from its peldata rows. The guard keeps InLoad true for every
// item, so none of them saves itself.
bool TPelListObject::Load()
{
    LoadGuard guard(m_loading);
    if (!DoEvent(QStringLiteral("Load"), pep_before))
        return false;
    TZelDBModel* model = GetModel();
    if (!model) {
        SetError(kListSource, kCannotSave, QStringLiteral("no database"));
        return false;
    }
    try {
        TZelSelector items(model);
        items.SQL << QStringLiteral("SELECT ident, typobj, itmord, parent FROM pelitems WHERE parent = :parent ORDER BY itmord");
        BindInteger(items.GetParams(), QStringLiteral("parent"), Ident);
        items.Execute();
        for (const auto& row : items.Rows) {
            auto owned = std::make_unique<TPelItemObject>(this);
            TPelItemObject* item = AdoptPending(std::move(owned));
            item->ObjectType = IntegerOrZero(row.get(), QStringLiteral("typobj"));
            item->Ident = IntegerOrZero(row.get(), QStringLiteral("ident"));
            item->m_order = IntegerOrZero(row.get(), QStringLiteral("itmord"));
            LoadItem(*item, nullptr);
            // A loaded item keeps its stored place (EndEdit numbered it as a newcomer).
            item->m_order = IntegerOrZero(row.get(), QStringLiteral("itmord"));
            item->m_orderModified = false;
            // When EndEdit has already moved the item into the list, it is no longer pending and
            // this call has no effect.
            AddItem(item);
        }
    } catch (const std::exception& e) {
        SetError(kListSource, kCannotSave, ErrorText(e));
        return false;
    }
    DoEvent(QStringLiteral("Load"), pep_after);
    return true;
}

// Every listed item saves even after another has failed, and then the deleted items are removed.
// The deleted set is kept when anything failed, and PassOnFailure throws so that an owned
// transaction rolls back. The list's modified flag is cleared only when everything succeeded.
bool TPelListObject::Save()
{
    ClearError();
    bool ok = true;
    const bool done = Bracketed(kListSource, [&](TZelDBModel&) {
        // A refused save is a failed one: the list keeps its changes for a later save.
        if (!DoEvent(QStringLiteral("Save"), pep_before)) {
            ok = false;
            return;
        }
        for (const auto& item : m_items) {
            if (!item->Save())
                ok = false;
        }
        for (const auto& item : m_deleted) {
            if (!item->Delete())
                ok = false;
        }
        if (ok)
            m_deleted.clear();
        DoEvent(QStringLiteral("Save"), pep_after);
        PassOnFailure(ok);
    });
    if (done && ok)
        TPelObject::SetModified(false);
    return done && ok;
}

// Moves every listed item to the deleted set (a vetoed item stays) and then deletes them all in
// one bracket. The set is kept on failure, so a later save retries it.
bool TPelListObject::Delete()
{
    bool ok = true;
    const bool done = Bracketed(kListSource, [&](TZelDBModel&) {
        DeleteAll();
        for (const auto& item : m_deleted) {
            if (!item->Delete())
                ok = false;
        }
        if (ok)
            m_deleted.clear();
        PassOnFailure(ok);
    });
    return done && ok;
}

// Returns the first listed item whose field text equals value, ignoring case.
TPelItemObject* TPelListObject::FindByFieldValue(const QString& fieldName, const QString& value) const
{
    for (const auto& item : m_items) {
        const TZelField* field = item->Fields.FindField(fieldName);
        if (field && field->GetText().compare(value, Qt::CaseInsensitive) == 0)
            return item.get();
    }
    return nullptr;
}

// A leading slash starts at the root of the owner chain, and ".." moves up. Otherwise the first
// segment is matched, ignoring case, against each item's text, and the rest goes to that item's
// children. For example, "Projects/Alpha" finds the item "Projects" and looks up "Alpha" in its
// children. Only the first matching item is tried; on failure the error names the raw path.
TPelObject* TPelListObject::FindByPath(const QString& rawPath)
{
    const QString path = rawPath.trimmed();
    if (path.isEmpty()) {
        SetError(kListSource, QStringLiteral("cannot_find_object"), rawPath);
        return nullptr;
    }
    if (path.startsWith(u'/')) {
        TPelObject* root = this;
        while (root->Owner())
            root = root->Owner();
        const QString rest = path.mid(1);
        if (rest.isEmpty())
            return root;
        return root->FindByPath(rest);
    }
    if (path.startsWith(QStringLiteral(".."))) {
        if (!Owner()) {
            SetError(kListSource, QStringLiteral("cannot_parent"), rawPath);
            return nullptr;
        }
        QString rest = path.mid(2);
        while (rest.startsWith(u'/') || rest.startsWith(u'\\'))
            rest.remove(0, 1);
        // The owner of a list is its item; ".." goes to the list that holds that item.
        TPelObject* up = Owner()->Owner() ? Owner()->Owner() : Owner();
        return rest.isEmpty() ? up : up->FindByPath(rest);
    }
    QString rest = path;
    while (rest.startsWith(u'/') || rest.startsWith(u'\\'))
        rest.remove(0, 1);
    qsizetype separator = -1;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == u'/' || rest[i] == u'\\') {
            separator = i;
            break;
        }
    }
    const QString first = separator < 0 ? rest : rest.left(separator);
    for (const auto& item : m_items) {
        if (item->GetText().compare(first, Qt::CaseInsensitive) != 0)
            continue;
        if (separator < 0)
            return item.get();
        return item->FindByPath(rest.mid(separator + 1));
    }
    SetError(kListSource, QStringLiteral("cannot_find_object"), rawPath);
    return nullptr;
}

TPelObject* TPelListObject::FindByType(int type, int direction)
{
    if (type == ObjectType)
        return this;
    if (direction == 0)
        return Owner() ? Owner()->FindByType(type, 0) : nullptr;
    for (const auto& item : m_items) {
        if (TPelObject* found = item->FindByType(type, 1))
            return found;
    }
    return nullptr;
}

// ------------------------------------------------------------------------------------------------
// Own-table lists

QString TPelCustomListObject::GetTableName()
{
    // The name is worked out once and cached, even when it is empty. It defaults to the list's
    // text, and handlers can rewrite it through args.tableName in the before phase of
    // "GetTableName".
    if (!m_tableNameAsked) {
        m_tableNameAsked = true;
        m_tableName = GetText();
        TPelEventArgs args;
        args.tableName = &m_tableName;
        DoEvent(QStringLiteral("GetTableName"), pep_before, args);
    }
    return m_tableName;
}

void TPelCustomListObject::CopyFieldDefs(TZelFields& into)
{
    // A throwaway item of the child type is prepared only to learn its fields. Handlers receive
    // its "New" events, but it never ends its edit, so it never joins the list.
    TPelTblItemObject prototype(this);
    prototype.ObjectType = ChildType;
    prototype.Tracking = false;
    prototype.BeginEdit();
    prototype.Prepare();
    for (const auto& field : prototype.Fields)
        into.AddField(field->Name(), field->Kind());
}

std::unique_ptr<TZelFields> TPelCustomListObject::GetTableFields()
{
    auto fields = std::make_unique<TZelFields>();
    CopyFieldDefs(*fields);
    return fields;
}

// Success is cached, while a failure is not, so the check runs again on the next call. The table
// is created only when the refreshed list of table names lacks it. String columns get length 80
// and all other kinds 0.
bool TPelCustomListObject::EnsureTable()
{
    if (m_tableEnsured)
        return true;
    TZelDBModel* model = GetModel();
    if (!model)
        return false;
    const QString table = GetTableName();
    // The name comes from handler texts: only a plain identifier may reach a statement.
    if (!IsSQLIdentifier(table)) {
        SetError(kCustomListSource, QStringLiteral("cannot_create_table"), table);
        return false;
    }
    try {
        model->RefreshTableNames();
        if (!model->TableNames.contains(table, Qt::CaseInsensitive)) {
            std::unique_ptr<TZelFields> fields = GetTableFields();
            // A table without columns cannot be created, so an empty field list is reported by
            // name instead.
            if (!fields || fields->IsEmpty()) {
                SetError(kCustomListSource, QStringLiteral("field_list_not_exists"), table);
                return false;
            }
            std::unique_ptr<TZelTableProperties> definition = CreateModelTableProperties(*model);
            definition->SetTableName(table);
            for (const auto& field : *fields) {
                const int kind = field->Kind();
                definition->Columns.AddTableField(field->Name(), kind, 0, kind == zft_string ? 80 : 0);
            }
            definition->CreateTable();
        }
    } catch (const std::exception& e) {
        SetError(kCustomListSource, QStringLiteral("cannot_create_table"), ErrorText(e));
        return false;
    }
    m_tableEnsured = true;
    return true;
}

// Hooks for subclasses: the base selector gets no statement text, and every row is accepted.
void TPelCustomListObject::PrepareSelector(TZelSelector&) {}
bool TPelCustomListObject::AcceptRow(TPelItemObject&, TZelFields&) { return true; }

// Without a model nothing is read, yet the load still counts as a success and the after event
// fires. Handlers can adjust the selector through "LoadSelector". For each row, AcceptRow and the
// item's "LoadRow" event can reject it, and a rejected item is freed. The order is taken after
// AcceptRow and restored after LoadItem, because EndEdit numbers the item as a newcomer.
bool TPelCustomListObject::Load()
{
    LoadGuard guard(m_loading);
    if (!DoEvent(QStringLiteral("Load"), pep_before))
        return false;
    TZelDBModel* model = GetModel();
    if (model) {
        if (!EnsureTable())
            return false;
        try {
            TZelSelector selector(model);
            PrepareSelector(selector);
            TPelEventArgs args;
            args.selector = &selector;
            DoEvent(QStringLiteral("LoadSelector"), pep_before, args);
            selector.Execute();
            for (const auto& row : selector.Rows) {
                TPelItemObject* item = NewItem();
                item->ObjectType = ChildType;
                TPelEventArgs rowArgs;
                rowArgs.row = row.get();
                if (!AcceptRow(*item, *row) || !item->DoEvent(QStringLiteral("LoadRow"), pep_before, rowArgs)) {
                    FreePending(item);
                    continue;
                }
                const int order = item->Order();
                LoadItem(*item, row.get());
                item->m_order = order;
                item->m_orderModified = false;
                AddItem(item);
            }
        } catch (const std::exception& e) {
            SetError(kCustomListSource, kCannotSave, ErrorText(e));
            return false;
        }
    }
    DoEvent(QStringLiteral("Load"), pep_after);
    return true;
}

// An item not owned by a custom list behaves like a generic item in every overridden method.
TPelCustomListObject* TPelCustomItemObject::TableList() const
{
    return dynamic_cast<TPelCustomListObject*>(Owner());
}

// Inside a custom list the values come from the table row in LoadItem, so Load only fires its
// events.
bool TPelCustomItemObject::Load()
{
    if (!TableList())
        return TPelItemObject::Load();
    if (!DoEvent(QStringLiteral("Load"), pep_before))
        return false;
    DoEvent(QStringLiteral("Load"), pep_after);
    return true;
}

QString TPelCustomItemObject::ErrorSource() const
{
    return TableList() ? QStringLiteral("CustomItemObject") : TPelItemObject::ErrorSource();
}

// The table must exist before Save opens its bracket; when it cannot be created, the save stops
// with that error.
bool TPelCustomItemObject::PrepareSave()
{
    TPelCustomListObject* list = TableList();
    return !list || list->EnsureTable();
}

// The item's single row is deleted by ident from the list's table; it has no field or memo rows.
void TPelCustomItemObject::DeleteRow(TZelDBModel& model)
{
    TPelCustomListObject* list = TableList();
    if (!list)
        return TPelItemObject::DeleteRow(model);
    model.Delete(WhereInteger(QStringLiteral("ident"), Ident).get(), list->GetTableName());
}

// An insert writes the ident, type, order and every field. An update writes parent, the order only
// if it changed, and only the changed fields. An update with only a changed order therefore writes
// parent and itmord. Values are set from their text.
void TPelCustomItemObject::WriteRow(TZelDBModel& model)
{
    TPelCustomListObject* list = TableList();
    if (!list)
        return TPelItemObject::WriteRow(model);
    const QString table = list->GetTableName();
    const bool inserting = IsNew || Ident == 0;
    TZelFields row;
    if (inserting)
        row.AddField(QStringLiteral("ident"), zft_autoinc);
    row.AddField(QStringLiteral("parent"), zft_integer)->SetAsInteger(list->Ident);
    if (inserting)
        row.AddField(QStringLiteral("typobj"), zft_integer)->SetAsInteger(ObjectType);
    if (inserting || OrderModified())
        row.AddField(QStringLiteral("itmord"), zft_integer)->SetAsInteger(Order());
    // An existing row gets only the fields that changed.
    for (const auto& field : Fields) {
        if (inserting || ChangedFields().contains(field->Name().toLower()))
            row.AddField(field->Name(), field->Kind())->SetAsString(field->GetText());
    }
    if (inserting) {
        model.Insert(row, table);
        Ident = model.LastId;
    } else {
        model.Update(row, WhereInteger(QStringLiteral("ident"), Ident).get(), table);
    }
    LogLine(2, inserting ? QStringLiteral("peluobject.insert_object_id_d") : QStringLiteral("peluobject.update_object_id_d"),
            {Ident});
}

TPelItemObject* TPelTblListObject::NewItem()
{
    // Items of table lists are table items, so they store themselves in the list's table.
    return AdoptPending(std::make_unique<TPelTblItemObject>(this));
}

// The four bookkeeping columns come first. An item field with one of those names is not added
// twice, so a table field can never shadow them.
std::unique_ptr<TZelFields> TPelTblListObject::GetTableFields()
{
    auto fields = std::make_unique<TZelFields>();
    fields->AddField(QStringLiteral("ident"), zft_integer);
    fields->AddField(QStringLiteral("parent"), zft_integer);
    fields->AddField(QStringLiteral("typobj"), zft_integer);
    fields->AddField(QStringLiteral("itmord"), zft_integer);
    TZelFields items;
    CopyFieldDefs(items);
    for (const auto& field : items) {
        if (!fields->Contains(field->Name()))
            fields->AddField(field->Name(), field->Kind());
    }
    return fields;
}

void TPelTblListObject::PrepareSelector(TZelSelector& selector)
{
    // Every column name and the table name pass CheckIdentifier before being written into the
    // statement text; parent is bound as a parameter.
    std::unique_ptr<TZelFields> columns = GetTableFields();
    QStringList names;
    for (const auto& column : *columns) {
        CheckIdentifier(column->Name());
        names << column->Name();
    }
    const QString table = GetTableName();
    CheckIdentifier(table);
    selector.SQL << QStringLiteral("SELECT %1 FROM %2 WHERE parent = :parent ORDER BY itmord").arg(names.join(QStringLiteral(", ")), table);
    BindInteger(selector.GetParams(), QStringLiteral("parent"), Ident);
}

bool TPelTblListObject::AcceptRow(TPelItemObject& item, TZelFields& row)
{
    // Type, ident and order are taken from the row only when a typobj column exists; no row is
    // ever rejected. SetOrder marks the order as changed, but Load clears that flag again after
    // LoadItem.
    if (row.FindField(QStringLiteral("typobj"))) {
        item.ObjectType = IntegerOrZero(&row, QStringLiteral("typobj"));
        item.Ident = IntegerOrZero(&row, QStringLiteral("ident"));
        item.SetOrder(IntegerOrZero(&row, QStringLiteral("itmord")));
    }
    return true;
}

} // namespace beacon::objects
