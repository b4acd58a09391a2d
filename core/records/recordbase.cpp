#include "records/recordbase.h"

#include "base/appcontext.h"
#include "base/asciitext.h"
#include "base/errors.h"
#include "db/dbmodel.h"
#include "xml/xmldocument.h"

#include <QDebug>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <set>
#include <typeinfo>
#include <variant>

namespace beacon {

namespace {

const QString kIdent = QStringLiteral("ident");

// The "ident" column of a field list made an auto-increment field: insert statements leave it to
// the back-end's generator. Its value is kept.
void MakeIdentAutoInc(TZelFields& fields)
{
    TZelField* field = fields.FindField(kIdent);
    if (!field || field->Kind() == zft_autoinc)
        return;
    const QString name = field->Name();
    const QString text = field->GetText();
    fields.RemoveField(name);
    fields.AddField(name, zft_autoinc, text);
}

// The WHERE list "ident = <ident>" of a record's row.
std::unique_ptr<TZelFields> IdentCondition(int ident)
{
    auto where = std::make_unique<TZelFields>();
    where->AddField(kIdent, zft_integer, QString::number(ident));
    return where;
}

TZelDBModel& ConnectionOf(const TSQLObject& object, const char* what)
{
    if (!object.Connection())
        throw std::logic_error(std::string("the ") + what + " has no database connection");
    return *object.Connection();
}

QString CheckedTable(const QString& name, const char* what)
{
    if (name.isEmpty())
        throw std::logic_error(std::string("the ") + what + " has no table");
    CheckIdentifier(name);
    return name;
}

} // namespace

// ------------------------------------------------------------------------------------------------
// TBracketJournal

// The marks of the records a bracket writes, as they were before the bracket first touched them,
// so that a rollback can put them back. A connection holds one bracket at a time; brackets of
// several connections open on one thread chain their journals, the innermost first. Records freed
// inside a bracket forget their entries.
class TBracketJournal
{
public:
    // Opens the journal of a bracket that has begun on the connection, innermost on this thread.
    explicit TBracketJournal(TZelDBModel& connection) : m_connection(&connection), m_outer(Current())
    {
        Current() = this;
    }
    ~TBracketJournal() { Current() = m_outer; }
    TBracketJournal(const TBracketJournal&) = delete;
    TBracketJournal& operator=(const TBracketJournal&) = delete;

    // Notes the object's marks in the journal of its connection's bracket unless they are noted
    // already: the first state is the one a rollback goes back to.
    static void Note(TSQLObject& object)
    {
        TBracketJournal* journal = Current();
        while (journal && journal->m_connection != object.m_connection)
            journal = journal->m_outer;
        if (!journal || journal->m_index.contains(&object))
            return;
        Entry entry;
        entry.object = &object;
        entry.modified = object.m_modified;
        if (auto* item = dynamic_cast<TSQLItemObject*>(&object)) {
            entry.item = item;
            entry.isNew = item->m_new;
            entry.ident = item->m_ident;
            entry.deletedInTable = item->m_deletedInTable;
            if (TZelFields* fields = item->FieldsOrNull()) {
                for (const auto& field : *fields) {
                    if (field->Modified())
                        entry.changedFields << field->Name();
                }
                if (const TZelField* ident = fields->FindField(kIdent))
                    entry.identText = ident->GetText();
            }
        }
        journal->m_index.insert(&object, journal->m_entries.size());
        journal->m_entries.push_back(std::move(entry));
    }

    // A freed object is not touched by a rollback; another object made at its address is noted
    // afresh.
    static void Forget(const TSQLObject& object)
    {
        for (TBracketJournal* journal = Current(); journal; journal = journal->m_outer) {
            const auto found = journal->m_index.constFind(&object);
            if (found != journal->m_index.cend()) {
                journal->m_entries[*found].object = nullptr;
                journal->m_index.erase(found);
            }
        }
    }

    // Puts every noted object's marks back, the last noted first.
    void Restore()
    {
        for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) {
            if (!entry->object)
                continue;
            entry->object->m_modified = entry->modified;
            TSQLItemObject* item = entry->item;
            if (!item)
                continue;
            item->m_new = entry->isNew;
            item->m_deletedInTable = entry->deletedInTable;
            item->SetIdent(entry->ident);
            TZelFields* fields = item->FieldsOrNull();
            if (!fields)
                continue;
            if (TZelField* ident = fields->FindField(kIdent); ident && entry->identText) {
                const bool tracking = item->Tracking();
                item->SetTracking(false);
                ident->SetText(*entry->identText);
                item->SetTracking(tracking);
            }
            for (const QString& name : entry->changedFields) {
                if (TZelField* field = fields->FindField(name))
                    field->SetModified(true);
            }
        }
    }

private:
    struct Entry
    {
        TSQLObject* object = nullptr; // nullptr once the object is freed
        TSQLItemObject* item = nullptr;
        bool modified = false;
        bool isNew = false;
        bool deletedInTable = false;
        int ident = 0;
        std::optional<QString> identText;
        QStringList changedFields;
    };

    // The journal of the bracket open on this thread, or nullptr.
    static TBracketJournal*& Current()
    {
        thread_local TBracketJournal* current = nullptr;
        return current;
    }

    TZelDBModel* m_connection;
    TBracketJournal* m_outer;
    std::vector<Entry> m_entries;
    QHash<const TSQLObject*, std::size_t> m_index;
};

// ------------------------------------------------------------------------------------------------
// TSQLObject

TSQLObject::TSQLObject() = default;

TSQLObject::~TSQLObject()
{
    TBracketJournal::Forget(*this);
}

void TSQLObject::Create(TSQLObject* owner)
{
    m_owner = owner;
}

void TSQLObject::SetModel(TZelDBModel* connection)
{
    m_connection = connection;
}

QString TSQLObject::GetText() const
{
    return QString();
}

bool TSQLObject::IsModified() const
{
    return m_modified;
}

void TSQLObject::ModifiedChanged(bool flag)
{
    m_modified = flag;
    if (flag && m_owner)
        m_owner->SetModified(true);
}

TZelFields& TSQLObject::GetFields()
{
    if (!m_fields)
        m_fields = std::make_unique<TZelFields>();
    return *m_fields;
}

namespace {

// A row a list load hands to the record it makes: while it is offered, SetFields of that very row
// takes the row itself instead of a copy when the copy would equal it (TZelFields::SameAsItsCopy).
// A load of many rows then neither copies nor keeps every row twice. Offered through SetFields
// rather than beside it, so that record classes that do more in SetFields still do it.
thread_local std::unique_ptr<TZelFields>* t_offeredRow = nullptr;

class TRowOffer
{
public:
    explicit TRowOffer(std::unique_ptr<TZelFields>& row) : m_outer(t_offeredRow) { t_offeredRow = &row; }
    ~TRowOffer() { t_offeredRow = m_outer; }
    TRowOffer(const TRowOffer&) = delete;
    TRowOffer& operator=(const TRowOffer&) = delete;

private:
    std::unique_ptr<TZelFields>* m_outer;
};

} // namespace

void TSQLObject::SetFields(const TZelFields& fields)
{
    if (t_offeredRow && t_offeredRow->get() == &fields && fields.SameAsItsCopy()) {
        m_fields = std::move(*t_offeredRow);
        t_offeredRow = nullptr; // taken: a second SetFields of it copies
        m_fields->CopyFlags();
        return;
    }
    auto copy = std::make_unique<TZelFields>();
    copy->Assign(fields);
    m_fields = std::move(copy);
}

void TSQLObject::Save() {}
void TSQLObject::InitNew() {}
void TSQLObject::Delete() {}
void TSQLObject::BeginEdit() {}
bool TSQLObject::EndEdit()
{
    return true;
}
void TSQLObject::CancelEdit() {}
void TSQLObject::Assign(TSQLObject&, int) {}

void TSQLObject::SetModified(bool flag)
{
    if (flag != m_modified)
        ModifiedChanged(flag);
}

void TSQLObject::NoteForRollback()
{
    TBracketJournal::Note(*this);
}

// ------------------------------------------------------------------------------------------------
// TSQLItemObject

TSQLItemObject::TSQLItemObject() = default;
TSQLItemObject::~TSQLItemObject() = default;

void TSQLItemObject::Create(TSQLObject* owner)
{
    TSQLObject::Create(owner);
    m_ownerList = dynamic_cast<TSQLListObject*>(owner);
    m_checked = false;
    m_useListTemplate = true;
    SetIdent(0);
}

void TSQLItemObject::SetFields(const TZelFields& fields)
{
    TSQLObject::SetFields(fields);
    HookFields();
}

TZelDBModel& TSQLItemObject::Model() const
{
    return ConnectionOf(*this, "record");
}

QString TSQLItemObject::CheckedTableName() const
{
    return CheckedTable(GetTableName(), "record");
}

void TSQLItemObject::Save()
{
    TZelDBModel& model = Model();
    TBracketJournal::Note(*this);
    const QString table = CheckedTableName();
    TZelFields copy;
    copy.Assign(GetFields());
    MakeIdentAutoInc(copy);
    int ident = m_ident;
    if (m_new) {
        model.Insert(copy, table);
        ident = model.LastId;
    } else {
        copy.RemoveField(kIdent);
        const auto where = IdentCondition(m_ident);
        model.Update(copy, where.get(), table);
    }
    SetIdent(ident);
    if (TZelField* field = FieldByName(kIdent)) {
        // The generated key is no change of the user's: it must not mark the saved record (and
        // through it its list and the list's record) modified again.
        const bool tracking = Tracking();
        SetTracking(false);
        try {
            field->SetAsInteger(m_ident);
        } catch (...) {
            SetTracking(tracking);
            throw;
        }
        SetTracking(tracking);
    }
    SetNew(false);
    SetModified(false);
}

void TSQLItemObject::InitNew()
{
    if (!m_ownerList || !m_useListTemplate) {
        std::unique_ptr<TZelFields> columns = Model().GetTableFields(CheckedTableName());
        if (!columns)
            throw AbortError(QStringLiteral("The columns of table %1 are not known").arg(GetTableName()));
        MakeIdentAutoInc(*columns);
        FieldsSlot() = std::move(columns); // already the record's own copy
    } else {
        FieldsSlot() = m_ownerList->NewItemFields();
    }
    HookFields();
}

void TSQLItemObject::Delete()
{
    TBracketJournal::Note(*this);
    if (!m_new) {
        const auto where = IdentCondition(m_ident);
        Model().Delete(where.get(), CheckedTableName());
    }
    SetNew(false);
    SetModified(false);
}

void TSQLItemObject::BeginEdit()
{
    if (IsLoading())
        return;
    auto snapshot = std::make_unique<TZelFields>();
    snapshot->Assign(GetFields());
    m_snapshot = std::move(snapshot);
    GetFields().SetModified(false);
}

bool TSQLItemObject::EndEdit()
{
    if (IsLoading()) {
        if (m_ownerList && m_pending)
            m_ownerList->AddItem(this);
        return true;
    }
    TZelFields& fields = GetFields();
    // Data-bound controls follow a field through OnChange; the bracket ends their binding.
    for (const auto& field : fields)
        field->SetOnChange({});
    bool different = false;
    if (m_snapshot) {
        for (const auto& field : fields) {
            const TZelField* before = m_snapshot->FindField(field->Name());
            if (before && field->Compare(*before) != 0) {
                fields.SetModified(true);
                different = true;
                break;
            }
        }
    }
    if (m_ownerList) {
        if (m_pending)
            m_ownerList->AddItem(this);
        else if (!m_held)
            throw std::logic_error("the record is not held by its list");
    }
    if (different && Tracking())
        SetModified(true);
    m_snapshot.reset();
    return true;
}

void TSQLItemObject::CancelEdit()
{
    if (!m_snapshot)
        return;
    TZelFields& fields = GetFields();
    for (const auto& field : fields) {
        field->SetOnChange({});
        field->SetOnRecordChange({});
    }
    fields.Assign(*m_snapshot);
    HookFields();
    m_snapshot.reset();
}

void TSQLItemObject::Assign(TSQLObject& source, int)
{
    if (&source == this)
        return;
    TZelFields& from = source.GetFields();
    for (const auto& field : GetFields()) {
        if (const TZelField* other = from.FindField(field->Name()))
            field->Assign(*other);
    }
}

void TSQLItemObject::SetNew(bool flag)
{
    m_new = flag;
}

void TSQLItemObject::FieldChanged(TZelField& field)
{
    if (Tracking()) {
        SetModified(true);
        field.SetModified(true);
    }
    if (m_onFieldChange)
        m_onFieldChange(field);
}

QString TSQLItemObject::GetTableName() const
{
    return m_ownerList ? m_ownerList->TableName() : QString();
}

void TSQLItemObject::ValidateField(TZelField&) {}

bool TSQLItemObject::Remove()
{
    if (!m_ownerList)
        return false;
    const int index = m_ownerList->IndexOf(this);
    if (index < 0)
        return false;
    m_ownerList->DeleteItem(index);
    return true;
}

void TSQLItemObject::Validate()
{
    for (const auto& field : GetFields())
        ValidateField(*field);
}

void TSQLItemObject::LoadById(int ident)
{
    LoadSQL(QStringLiteral("SELECT * FROM %1 WHERE ident=%2").arg(CheckedTableName()).arg(ident));
    SetIdent(ident);
}

void TSQLItemObject::HookFields()
{
    GetFields().SetOnRecordChange([this](TZelField& changed) { FieldChanged(changed); });
}

void TSQLItemObject::WriteXML(TWRXMLList&, int) {}
void TSQLItemObject::ReadXML(TWRXMLItem&, int) {}

void TSQLItemObject::SetIdent(int ident)
{
    if (ident == m_ident)
        return;
    m_ident = ident;
    if (m_ownerList)
        m_ownerList->IdentsChanged();
}

TZelField* TSQLItemObject::FieldByName(const QString& name) const
{
    const TZelFields* fields = FieldsOrNull();
    return fields ? fields->FindField(name) : nullptr;
}

void TSQLItemObject::LoadSQL(const QString& text)
{
    GetFields().Clear();
    SetIdent(0);
    TZelSelector selector(&Model());
    selector.SQL = QStringList{text};
    selector.Execute();
    if (selector.Rows.Count() != 1)
        throw AbortError(QStringLiteral("Nebyl nalezen záznam \r\n") + text);
    const TZelFields& row = *selector.Rows.GetRow(0);
    SetFields(row);
    if (const TZelField* ident = row.FindField(kIdent))
        SetIdent(ident->GetAsInteger());
    HookFields();
}

bool TSQLItemObject::IsLoading() const
{
    return m_ownerList && m_ownerList->Loading();
}

void TSQLItemObject::SetOnFieldChange(FieldChangeEvent handler)
{
    m_onFieldChange = std::move(handler);
    HookFields();
}

// ------------------------------------------------------------------------------------------------
// TItemColumns

TItemColumns::TItemColumns(const TZelFields& columns, const QString& table, const TZelDBModel* connection)
    : m_table(table)
    , m_connection(connection)
    , m_rows(columns)
{
    m_rows.Prepare();
}

// ------------------------------------------------------------------------------------------------
// TSQLListObject

// The collation keys of text sort keys, kept from one sort to the next by the lower-cased name of
// the sort field: making a collation key (ICU, about a microsecond a text) costs more than all the
// rest of a sort, and a list is sorted again and again by the same few columns. Keys are held by
// the place of their record in the list, and every sort moves them along with the records, so the
// next sort finds a record's key at its place without a look-up; where records were added, taken
// out or moved otherwise, a key is found by its field. A key is kept with the field it was made
// for and that field's class, kind and display text, and is taken again only while all of them
// are the same: a changed text, or another field where a freed one was, gets a key made anew. The
// field of a kept key is only compared, never followed.
namespace {

struct KeptCollationKey
{
    const TZelField* field = nullptr;
    const std::type_info* fieldClass = nullptr;
    int kind = 0;
    QString text;
    std::optional<QCollatorSortKey> key;
};
// By the place of the record; each key has a block of its own, so that moving the keys along with
// their records moves pointers, and the sort's comparisons can point at them.
using KeptCollationKeys = std::vector<std::unique_ptr<KeptCollationKey>>;

} // namespace

struct TSQLListObject::CollationKeys
{
    std::map<QString, KeptCollationKeys> columns;
};

TSQLListObject::TSQLListObject()
    : m_itemClass([] { return std::make_unique<TSQLItemObject>(); })
{
}

TSQLListObject::~TSQLListObject()
{
    // Last to first, as ClearItems does.
    for (Items* items : {&m_pending, &m_deleted, &m_items}) {
        while (!items->empty())
            items->pop_back();
    }
}

void TSQLListObject::SetItemClass(TSQLItemClass itemClass)
{
    if (!itemClass)
        throw AbortError(QStringLiteral("A list needs an item class"));
    m_itemClass = std::move(itemClass);
}

TSQLItemObject* TSQLListObject::NewItem()
{
    std::unique_ptr<TSQLItemObject> item = m_itemClass();
    if (!item)
        throw std::logic_error("the item class of the list made no record");
    item->Create(this);
    item->m_held = true;
    item->m_pending = true;
    m_pending.push_back(std::move(item));
    return m_pending.back().get();
}

TSQLItemObject* TSQLListObject::AdoptItem(std::unique_ptr<TSQLItemObject> item)
{
    if (!item)
        throw std::logic_error("no record to add");
    TSQLItemObject* raw = item.get();
    raw->m_owner = this;
    raw->m_ownerList = this;
    raw->m_held = true;
    raw->m_pending = true;
    m_pending.push_back(std::move(item));
    AddItem(raw);
    return raw;
}

void TSQLListObject::FreeItem(TSQLItemObject* item)
{
    for (Items* items : {&m_pending, &m_items, &m_deleted}) {
        auto found = std::find_if(items->begin(), items->end(), [item](const auto& p) { return p.get() == item; });
        if (found != items->end()) {
            std::unique_ptr<TSQLItemObject> doomed = std::move(*found);
            items->erase(found);
            IdentsChanged();
            return;
        }
    }
}

TZelDBModel& TSQLListObject::Model() const
{
    return ConnectionOf(*this, "list");
}

void TSQLListObject::Create(TSQLObject* owner)
{
    TSQLObject::Create(owner);
    m_loading = false;
}

void TSQLListObject::SetModel(TZelDBModel* connection)
{
    TSQLObject::SetModel(connection);
    // Deleted records too: the list's Save deletes their rows through it.
    for (Items* items : {&m_items, &m_deleted, &m_pending}) {
        for (const auto& item : *items)
            item->SetModel(connection);
    }
}

TZelFields& TSQLListObject::ColumnTemplate()
{
    if (!FieldsOrNull()) {
        if (m_itemColumns) {
            FieldsSlot() = m_itemColumns->NewFields();
        } else {
            std::unique_ptr<TZelFields> columns = Model().GetTableFields(CheckedTable(m_tableName, "list"));
            if (!columns)
                throw AbortError(QStringLiteral("The columns of table %1 are not known").arg(m_tableName));
            MakeIdentAutoInc(*columns);
            FieldsSlot() = std::move(columns);
        }
    }
    return *FieldsOrNull();
}

TZelFields& TSQLListObject::GetFields()
{
    TZelFields& columns = ColumnTemplate();
    // The caller may change the template: the next record made copies it as it is then.
    m_itemColumns.reset();
    return columns;
}

void TSQLListObject::SetFields(const TZelFields& fields)
{
    TSQLObject::SetFields(fields);
    m_itemColumns.reset();
}

const std::shared_ptr<TItemColumns>& TSQLListObject::ItemColumns()
{
    if (!m_itemColumns)
        m_itemColumns = std::make_shared<TItemColumns>(ColumnTemplate(), m_tableName, Connection());
    return m_itemColumns;
}

bool TSQLListObject::ShareItemColumns(const std::shared_ptr<TItemColumns>& columns)
{
    if (!columns || FieldsOrNull() || columns->Table() != m_tableName || columns->Connection() != Connection())
        return false;
    m_itemColumns = columns;
    return true;
}

void TSQLListObject::SaveDeletions()
{
    for (int i = DeletedCount() - 1; i >= 0; --i) {
        TSQLItemObject* item = m_deleted[i].get();
        if (item->m_deletedInTable)
            continue;
        TBracketJournal::Note(*item);
        item->Delete();
        item->m_deletedInTable = true;
    }
}

void TSQLListObject::Save()
{
    TBracketJournal::Note(*this);
    SaveDeletions();
    for (int i = Count() - 1; i >= 0; --i) {
        TSQLItemObject* item = m_items[i].get();
        if (item->IsNew() || item->IsModified()) {
            // Also for a record class whose Save does not call the base's.
            TBracketJournal::Note(*item);
            item->Save();
        }
    }
    SetModified(false);
}

void TSQLListObject::Assign(TSQLObject& source, int mode)
{
    if (&source == this)
        return;
    auto* list = dynamic_cast<TSQLListObject*>(&source);
    if (!list)
        throw AbortError(QStringLiteral("A list can take records only from another list"));

    // A fresh record standing for a source record: new, with the source's values.
    const auto addCopy = [this](TSQLItemObject& from, int ident) {
        TSQLItemObject* item = NewItem();
        try {
            item->SetModel(Connection());
            item->InitNew();
            item->BeginEdit();
            item->SetNew(true);
            item->SetIdent(ident);
            item->Assign(from, 0);
            item->EndEdit();
        } catch (...) {
            FreeItem(item);
            throw;
        }
        return item;
    };

    if (mode == 0) {
        ClearDeleted();
        ClearItems();
        for (int i = 0; i < list->Count(); ++i)
            addCopy(*list->GetItem(i), 0);
        return;
    }

    // The first record of each ident, as FindById would find it, kept up to date as records are
    // added; and the idents the source holds.
    QHash<int, TSQLItemObject*> byIdent;
    for (int i = Count() - 1; i >= 0; --i)
        byIdent.insert(m_items[i]->Ident(), m_items[i].get());
    QSet<int> sourceIdents;
    for (int i = 0; i < list->Count(); ++i) {
        TSQLItemObject& from = *list->GetItem(i);
        sourceIdents.insert(from.Ident());
        // Records without a row yet (ident 0 or below) are distinct records, never the same one.
        TSQLItemObject* existing = from.Ident() > 0 ? byIdent.value(from.Ident()) : nullptr;
        if (existing) {
            existing->Assign(from, 1);
            existing->SetIdent(from.Ident());
            existing->SetNew(from.IsNew());
        } else {
            TSQLItemObject* item = addCopy(from, from.Ident());
            item->SetModified(from.IsModified());
            if (item->Ident() > 0 && !byIdent.contains(item->Ident()))
                byIdent.insert(item->Ident(), item);
        }
    }
    for (int i = Count() - 1; i >= 0; --i) {
        TSQLItemObject* item = m_items[i].get();
        if (item->Ident() > 0 && !sourceIdents.contains(item->Ident()))
            item->Remove();
    }
}

TSQLItemObject* TSQLListObject::GetItem(int index) const
{
    // Every held record, also those a derived list's Count leaves out: derived lists reach their
    // records through this one.
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return m_items[index].get();
}

TSQLItemObject* TSQLListObject::GetDeletedItem(int index) const
{
    if (index < 0 || index >= DeletedCount())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return m_deleted[index].get();
}

void TSQLListObject::SetAllNew(bool flag)
{
    for (const auto& item : m_items)
        item->SetNew(flag);
}

bool TSQLListObject::CompareItems(const TZelFields& sortFields, const TSQLItemObject& first,
                                  const TSQLItemObject& second) const
{
    for (const auto& key : sortFields) {
        const TSortKeyReader read = SortKeyColumn(*key);
        const TZelField* a = read(first);
        const TZelField* b = read(second);
        if (!a || !b)
            continue;
        const int order = a->Compare(*b);
        if (order != 0)
            return order == SortDirection(*key);
    }
    return false;
}

TSQLListObject::TSortKeyReader TSQLListObject::SortKeyColumn(const TZelField& sortField) const
{
    // Field names are held lower-cased (FindField's rule), so the key's name is lowered once. The
    // records of a list mostly share one field layout (TZelFields::LayoutId): the key's place, the
    // first field of its name, is found once per layout and taken as it is by every record of it.
    return [name = AsciiLower(sortField.Name()), known = false, layout = std::uint64_t(0),
            place = -1](const TSQLItemObject& item) mutable -> const TZelField* {
        const TZelFields* fields = item.FieldsOrNull();
        if (!fields)
            return nullptr;
        if (!known || fields->LayoutId() != layout) {
            place = -1;
            for (int i = 0; i < fields->Count() && place < 0; ++i) {
                if (fields->GetField(i)->Name() == name)
                    place = i;
            }
            layout = fields->LayoutId();
            known = true;
        }
        return place < 0 ? nullptr : fields->begin()[place].get();
    };
}

int TSQLListObject::SortDirection(const TZelField& sortField) const
{
    return sortField.GetAsInteger();
}

bool TSQLListObject::AcceptItem(TSQLItemObject& item)
{
    return OnFilter ? OnFilter(item) : true;
}

namespace {

// One sort field's keys of the records being sorted, in the form that compares fastest: while
// every record's field is of one class and keys by one alternative, the bare values in an array
// of their own (a comparison then reads two numbers or two collation keys, with no look-up and no
// dispatch on the variant); otherwise the fields, compared as CompareItems compares them.
class SortColumn
{
public:
    enum Mode { Unknown, Integers, Floats, Texts, Collated, Fields, Equal };

    // The collation keys are made in a store by the places of the list's records (listSize of
    // them), taken from the kept ones where they still hold; Keep hands the store back.
    SortColumn(int direction, std::size_t records, std::size_t listSize, KeptCollationKeys* kept)
        : m_direction(direction)
        , m_kept(kept)
        , m_listSize(listSize)
    {
        m_fields.reserve(records);
    }

    int Direction() const { return m_direction; }
    // Whether both records have the field (a key one of them lacks is passed over).
    bool BothHave(std::size_t a, std::size_t b) const { return m_complete || (m_fields[a] && m_fields[b]); }

    // The next record's field (nullptr when it has none).
    void AddField(const TZelField* field) { m_fields.push_back(field); }

    // -1, 0 or 1 for the keys of the records at positions a and b.
    int Compare(std::size_t a, std::size_t b) const
    {
        switch (m_mode) {
        case Integers: return Order(m_integers[a], m_integers[b]);
        case Floats: return Order(m_floats[a], m_floats[b]);
        case Texts: return Order(m_texts[a].compare(m_texts[b]), 0);
        case Collated: return Order(m_collated[a]->compare(*m_collated[b]), 0);
        case Fields: return m_fields[a]->Compare(*m_fields[b]);
        case Unknown:
        case Equal: return 0;
        }
        return 0;
    }

    // Hands the collation keys made or taken to the list (by the places the records had while
    // they were read). Called once, when the comparisons are over.
    void Keep()
    {
        if (m_kept && m_mode == Collated)
            *m_kept = std::move(m_store);
    }

    // Reads the keys of the fields added, the first of them the field of the record at that place
    // in the list. The fields are fetched into the cache a few records ahead: the walk from a
    // record to its field and on to the field's value waits on memory more than it computes.
    void ReadKeys(std::size_t first)
    {
        constexpr std::size_t ahead = 8;
        for (std::size_t r = 0; r < m_fields.size(); ++r) {
            if (r + ahead < m_fields.size() && m_fields[r + ahead])
                __builtin_prefetch(m_fields[r + ahead]);
            ReadKey(m_fields[r], first + r);
        }
    }

private:
    void ReadKey(const TZelField* field, std::size_t place)
    {
        if (!field) {
            m_complete = false;
            if (m_mode == Unknown)
                ++m_pending;
            else
                AddPlaceholder();
            return;
        }
        if (m_mode == Fields)
            return;
        if (!m_class)
            m_class = &typeid(*field);
        else if (*m_class != typeid(*field))
            return ByFields();
        if (m_mode == Collated && TakeKept(*field, place)) {
            m_collated.push_back(&*m_store[place]->key);
            return;
        }
        const TZelSortKey key = field->SortKey();
        const Mode mode = ModeOf(key.index());
        if (m_mode == Unknown) {
            m_mode = mode;
            Reserve();
            if (mode == Collated)
                Store(*field, place, std::get<QCollatorSortKey>(key));
            for (; m_pending > 0; --m_pending)
                Append(key, place); // stands for records without the field: never compared
        } else if (mode != m_mode) {
            return ByFields();
        } else if (mode == Collated) {
            Store(*field, place, std::get<QCollatorSortKey>(key));
        }
        Append(key, place);
    }

private:
    template <typename T>
    static int Order(const T& a, const T& b)
    {
        return (a > b) - (a < b);
    }

    static Mode ModeOf(std::size_t alternative)
    {
        switch (alternative) {
        case 1: return Integers;
        case 2: return Floats;
        case 3: return Texts;
        case 4: return Collated;
        default: return Equal;
        }
    }

    // Moves the field's kept key into the store at the place when it is still the key of the
    // field's text: looked for at the same place first, then by the field.
    bool TakeKept(const TZelField& field, std::size_t place)
    {
        if (!m_kept || m_kept->empty())
            return false;
        m_store.resize(m_listSize);
        std::size_t at = place;
        if (at >= m_kept->size() || !(*m_kept)[at] || (*m_kept)[at]->field != &field) {
            if (!m_keptPlacesMade) {
                for (std::size_t i = 0; i < m_kept->size(); ++i) {
                    if ((*m_kept)[i])
                        m_keptPlaces.emplace((*m_kept)[i]->field, i);
                }
                m_keptPlacesMade = true;
            }
            const auto found = m_keptPlaces.find(&field);
            if (found == m_keptPlaces.end())
                return false;
            at = found->second;
        }
        std::unique_ptr<KeptCollationKey>& kept = (*m_kept)[at];
        if (!kept || kept->field != &field || *kept->fieldClass != typeid(field) || kept->kind != field.Kind()
            || kept->text != field.GetDisplayText())
            return false;
        m_store[place] = std::move(kept);
        return true;
    }

    void Store(const TZelField& field, std::size_t place, const QCollatorSortKey& key)
    {
        m_store.resize(m_listSize); // once, before the first pointer into it is taken
        m_store[place].reset(new KeptCollationKey{&field, &typeid(field), field.Kind(), field.GetDisplayText(), key});
    }

    void Append(const TZelSortKey& key, std::size_t place)
    {
        switch (m_mode) {
        case Integers: m_integers.push_back(std::get<qint64>(key)); break;
        case Floats: m_floats.push_back(std::get<double>(key)); break;
        case Texts: m_texts.push_back(std::get<QString>(key)); break;
        case Collated: m_collated.push_back(&*m_store[place]->key); break;
        default: break;
        }
    }

    void Reserve()
    {
        const std::size_t records = m_fields.capacity();
        switch (m_mode) {
        case Integers: m_integers.reserve(records); break;
        case Floats: m_floats.reserve(records); break;
        case Texts: m_texts.reserve(records); break;
        case Collated: m_collated.reserve(records); break;
        default: break;
        }
    }

    void AddPlaceholder()
    {
        switch (m_mode) {
        case Integers: m_integers.push_back(0); break;
        case Floats: m_floats.push_back(0); break;
        case Texts: m_texts.emplace_back(); break;
        case Collated: m_collated.push_back(m_collated.front()); break;
        default: break;
        }
    }

    // Fields of several classes or keys of several kinds: the fields compare themselves.
    void ByFields()
    {
        m_mode = Fields;
        m_integers = {};
        m_floats = {};
        m_texts = {};
        m_collated = {};
    }

    Mode m_mode = Unknown;
    int m_direction;
    KeptCollationKeys* m_kept;
    std::size_t m_listSize;
    KeptCollationKeys m_store; // made for the first collation key
    std::unordered_map<const TZelField*, std::size_t> m_keptPlaces; // made on the first miss
    bool m_keptPlacesMade = false;
    bool m_complete = true;
    std::size_t m_pending = 0; // records without the field before the first key
    const std::type_info* m_class = nullptr;
    std::vector<const TZelField*> m_fields;
    std::vector<qint64> m_integers;
    std::vector<double> m_floats;
    std::vector<QString> m_texts;
    std::vector<const QCollatorSortKey*> m_collated; // into m_store, which outlives the comparisons
};

} // namespace

void TSQLListObject::QuickSort(const TZelFields& sortFields, int first, int last)
{
    if (sortFields.IsEmpty() || first >= last)
        return;
    if (first < 0 || last >= Count())
        throw std::out_of_range("Sort range out of bounds");

    // Each sort field's reader and direction are made once; each record's keys are read once, all
    // of a record's together. A column named twice keeps its collation keys once.
    const std::size_t count = std::size_t(last - first + 1);
    if (!m_collationKeys)
        m_collationKeys = std::make_unique<CollationKeys>();
    std::vector<TSortKeyReader> readers;
    std::vector<SortColumn> columns;
    std::set<KeptCollationKeys*> keptOnce;
    for (const auto& key : sortFields) {
        readers.push_back(SortKeyColumn(*key));
        KeptCollationKeys* kept = &m_collationKeys->columns[AsciiLower(key->Name())];
        columns.emplace_back(SortDirection(*key), count, m_items.size(),
                             keptOnce.insert(kept).second ? kept : nullptr);
    }
    constexpr std::size_t ahead = 8;
    for (std::size_t r = 0; r < count; ++r) {
        const std::size_t place = std::size_t(first) + r;
        if (r + ahead < count)
            __builtin_prefetch(m_items[place + ahead].get());
        const TSQLItemObject& item = *m_items[place];
        for (std::size_t k = 0; k < columns.size(); ++k)
            columns[k].AddField(readers[k](item));
    }
    for (SortColumn& column : columns)
        column.ReadKeys(std::size_t(first));

    // The order is found on positions, so a comparison that fails leaves the list as it was.
    std::vector<int> order(count);
    for (std::size_t r = 0; r < count; ++r)
        order[r] = int(r);
    std::stable_sort(order.begin(), order.end(), [&](int ra, int rb) {
        const auto a = std::size_t(ra);
        const auto b = std::size_t(rb);
        for (const SortColumn& column : columns) {
            if (!column.BothHave(a, b))
                continue;
            if (const int c = column.Compare(a, b))
                return c == column.Direction();
        }
        return false;
    });
    for (SortColumn& column : columns)
        column.Keep();
    // Every kept key moves with its record.
    const auto moveAlong = [&](auto& sequence) {
        using Element = typename std::decay_t<decltype(sequence)>::value_type;
        std::vector<Element> sorted;
        sorted.reserve(count);
        for (int r : order)
            sorted.push_back(std::move(sequence[std::size_t(first + r)]));
        std::move(sorted.begin(), sorted.end(), sequence.begin() + first);
    };
    for (auto& [name, kept] : m_collationKeys->columns) {
        if (kept.size() == m_items.size())
            moveAlong(kept);
    }
    moveAlong(m_items);
    IdentsChanged();
}

void TSQLListObject::LoadSQL(const QString& text)
{
    struct LoadingFlag
    {
        bool& flag;
        explicit LoadingFlag(bool& f)
            : flag(f)
        {
            flag = true;
        }
        ~LoadingFlag() { flag = false; }
    } loading(m_loading);

    TZelSelector selector(&Model());
    selector.SQL = QStringList{text};
    if (m_paramFields)
        selector.GetParams().Assign(*m_paramFields);
    selector.Execute();

    // Each row goes into its record (or is freed once copied) as the records are made.
    TZelRows::Items rows = selector.Rows.TakeAll();
    for (auto& row : rows) {
        TSQLItemObject* item = NewItem();
        try {
            item->SetModel(selector.Model);
            item->SetNew(false);
            if (const TZelField* ident = row->FindField(kIdent))
                item->SetIdent(ident->GetAsInteger());
            {
                TZelFields& fields = *row;
                TRowOffer offer(row);
                item->SetFields(fields);
            }
            row.reset();
            item->HookFields();
            item->BeginEdit();
        } catch (...) {
            FreeItem(item);
            throw;
        }
        // A row that fails while it is accepted is skipped; the rest of the list still loads.
        try {
            if (AcceptItem(*item)) {
                item->EndEdit();
                item->SetModified(false);
            } else {
                FreeItem(item);
            }
        } catch (const std::exception& e) {
            qWarning().noquote() << "Row" << item->Ident() << "of" << m_tableName << "skipped:" << ErrorText(e);
            FreeItem(item);
        }
    }
}

void TSQLListObject::LoadAll()
{
    LoadSQL(QStringLiteral("SELECT * FROM %1").arg(CheckedTable(m_tableName, "list")));
}

void TSQLListObject::ClearItems()
{
    IdentsChanged();
    m_collationKeys.reset();
    while (!m_items.empty())
        m_items.pop_back();
}

void TSQLListObject::ClearDeleted()
{
    while (!m_deleted.empty())
        m_deleted.pop_back();
}

void TSQLListObject::DeleteItem(int index)
{
    if (index < 0 || index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    m_deleted.push_back(std::move(m_items[index]));
    m_items.erase(m_items.begin() + index);
    IdentsChanged();
    TSQLItemObject& item = *m_deleted.back();
    if (OnDelete)
        OnDelete(item);
    SetModified(true);
}

void TSQLListObject::ClearAll()
{
    for (int i = Count() - 1; i >= 0; --i)
        DeleteItem(i);
    ClearDeleted();
}

void TSQLListObject::DeleteAll()
{
    for (int i = Count() - 1; i >= 0; --i)
        GetItem(i)->Remove();
}

void TSQLListObject::Sort()
{
    if (m_sortFields && !m_sortFields->IsEmpty() && Count() > 0)
        QuickSort(*m_sortFields, 0, Count() - 1);
}

TSQLItemObject* TSQLListObject::FindByFieldValue(const QString& column, const QString& value) const
{
    for (const auto& item : m_items) {
        const TZelField* field = item->FieldByName(column);
        if (field && field->GetDisplayText().compare(value, Qt::CaseInsensitive) == 0)
            return item.get();
    }
    return nullptr;
}

int TSQLListObject::Count() const
{
    return static_cast<int>(m_items.size());
}

void TSQLListObject::AddItem(TSQLItemObject* item)
{
    std::unique_ptr<TSQLItemObject> taken = TakePending(item);
    if (!taken)
        throw std::logic_error("the list can add only a record it made and has not added yet");
    m_items.push_back(std::move(taken));
    // The record comes last: it is the first of its ident only when no other record has it.
    if (m_identIndexValid && !m_identIndex.contains(item->Ident()))
        m_identIndex.insert(item->Ident(), item);
    if (OnAdd)
        OnAdd(*item);
}

std::unique_ptr<TSQLItemObject> TSQLListObject::TakePending(TSQLItemObject* item)
{
    if (!item || !item->m_pending || item->m_ownerList != this)
        return nullptr;
    // Searched from the end: the record made last is the one being added.
    for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it) {
        if (it->get() == item) {
            std::unique_ptr<TSQLItemObject> taken = std::move(*it);
            m_pending.erase(std::next(it).base());
            taken->m_pending = false;
            return taken;
        }
    }
    return nullptr;
}

int TSQLListObject::CheckedCount() const
{
    return static_cast<int>(std::count_if(m_items.begin(), m_items.end(), [](const auto& p) { return p->Checked(); }));
}

TSQLItemObject* TSQLListObject::GetCheckedItem(int n) const
{
    for (const auto& item : m_items) {
        if (item->Checked() && n-- == 0)
            return item.get();
    }
    return nullptr;
}

TSQLItemObject* TSQLListObject::FindXMLItem(TWRXMLItem&, int)
{
    return nullptr;
}

void TSQLListObject::WriteXML(TWRXMLList& xmlList, int mode)
{
    for (const auto& item : m_items)
        item->WriteXML(xmlList, mode);
}

void TSQLListObject::ReadXML(TWRXMLList& xmlList, int mode)
{
    for (int i = 0; i < xmlList.Count(); ++i) {
        TWRXMLItem& node = *xmlList.GetItem(i);
        TSQLItemObject* item = FindXMLItem(node, mode);
        bool made = false;
        if (!item) {
            item = NewItem();
            made = true;
        }
        try {
            if (made) {
                item->SetModel(Connection());
                item->InitNew();
                item->SetNew(true);
            }
            item->BeginEdit();
            item->ReadXML(node, mode);
            item->EndEdit();
        } catch (...) {
            if (made && item->m_pending)
                FreeItem(item);
            throw;
        }
    }
}

TSQLItemObject* TSQLListObject::FindById(int ident) const
{
    if (!m_identIndexValid) {
        m_identIndex.clear();
        m_identIndex.reserve(qsizetype(m_items.size()));
        // From the last record to the first, so the first of an ident is the one kept.
        for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
            m_identIndex.insert((*it)->Ident(), it->get());
        m_identIndexValid = true;
    }
    return m_identIndex.value(ident, nullptr);
}

int TSQLListObject::IndexOf(const TSQLItemObject* item) const
{
    // From the end: removing every record from the last one finds each at once. Every held record
    // counts, also those a derived list's Count leaves out.
    for (int i = static_cast<int>(m_items.size()) - 1; i >= 0; --i) {
        if (m_items[i].get() == item)
            return i;
    }
    return -1;
}

TZelFields& TSQLListObject::GetParamFields()
{
    if (!m_paramFields)
        m_paramFields = std::make_unique<TZelFields>();
    return *m_paramFields;
}

TZelFields& TSQLListObject::GetSortFields()
{
    if (!m_sortFields)
        m_sortFields = std::make_unique<TZelFields>();
    return *m_sortFields;
}

void SaveInBracket(TZelDBModel& connection, TSQLObject& object)
{
    RunInBracket(connection, [&object] {
        // Also for a class whose Save does not call the base's.
        TBracketJournal::Note(object);
        object.Save();
    });
}

void RunInBracket(TZelDBModel& connection, const std::function<void()>& work)
{
    connection.BeginWork();
    TBracketJournal journal(connection);
    try {
        work();
        // Inside: a commit that fails leaves the transaction open, and it is rolled back too.
        connection.CommitWork();
    } catch (...) {
        try {
            connection.RollbackWork();
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("ROLLBACK: ") + ErrorText(e));
        }
        journal.Restore();
        throw;
    }
}

} // namespace beacon
