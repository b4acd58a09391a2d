#include "records/recordbase.h"

#include "base/appcontext.h"
#include "base/asciitext.h"
#include "base/errors.h"
#include "db/dbmodel.h"
#include "xml/xmldocument.h"

#include <QDebug>
#include <QHash>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <set>
#include <typeinfo>
#include <variant>

namespace beacon {

namespace {

const QString kIdent = QStringLiteral("ident");

// The record's tracking of changes off for a scope and back as it was after: the key the database
// gives a record is no change of the user's.
class TrackingPaused
{
public:
    explicit TrackingPaused(TSQLObject& object) : m_object(object), m_was(object.Tracking()) { object.SetTracking(false); }
    ~TrackingPaused() { m_object.SetTracking(m_was); }
    TrackingPaused(const TrackingPaused&) = delete;
    TrackingPaused& operator=(const TrackingPaused&) = delete;

private:
    TSQLObject& m_object;
    const bool m_was;
};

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
                // Sized once: an import notes every row it saves, and growing the list step by
                // step reallocated it several times a row.
                qsizetype changed = 0;
                for (const auto& field : *fields)
                    changed += field->Modified() ? 1 : 0;
                entry.changedFields.reserve(changed);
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
                journal->m_entries[*found] = Entry{};
                journal->m_index.erase(found);
                journal->DropFreedEntries();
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
                TrackingPaused paused(*item);
                ident->SetText(*entry->identText);
            }
            for (const QString& name : entry->changedFields) {
                if (TZelField* field = fields->FindField(name))
                    field->SetModified(true);
            }
        }
    }

private:
    // A bracket that saves many records one after another and frees them (an import) would
    // otherwise keep an entry for each: the entries of freed objects go once they are the most.
    void DropFreedEntries()
    {
        if (++m_freed < 1024 || m_freed * 2 < m_entries.size())
            return;
        std::erase_if(m_entries, [](const Entry& entry) { return !entry.object; });
        m_index.clear();
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            m_index.insert(m_entries[i].object, i);
        m_freed = 0;
    }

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
    std::size_t m_freed = 0; // entries of freed objects still in m_entries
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
    int ident = m_ident;
    if (m_new && InsertOwnFields(model, table)) {
        ident = model.LastId;
    } else {
        TZelFields copy;
        copy.Assign(GetFields());
        if (m_new) {
            MakeIdentAutoInc(copy);
            model.Insert(copy, table);
            ident = model.LastId;
        } else {
            copy.RemoveField(kIdent);
            const auto where = IdentCondition(m_ident);
            model.Update(copy, where.get(), table);
        }
    }
    SetIdent(ident);
    if (TZelField* field = FieldByName(kIdent)) {
        // The generated key is no change of the user's: it must not mark the saved record (and
        // through it its list and the list's record) modified again.
        TrackingPaused paused(*this);
        field->SetAsInteger(m_ident);
    }
    SetNew(false);
    SetModified(false);
}

bool TSQLItemObject::InsertOwnFields(TZelDBModel& model, const QString& table)
{
    // A new record's list from InitNew already has its key as the one key field; when the model
    // writes back nothing but that key, the record's own fields are inserted without a copy (a
    // copy of every field for every saved row was a large part of a bulk import's own work).
    if (!model.InsertSetsOnlyTheKey())
        return false;
    TZelFields& fields = GetFields();
    TZelField* key = nullptr;
    for (const auto& field : fields) {
        if (field->Kind() != zft_autoinc)
            continue;
        if (key || !EqualsAsciiLowered(field->Name(), kIdent))
            return false;
        key = field.get();
    }
    if (!key && fields.FindField(kIdent))
        return false; // an ident of another kind: the copy makes it the key
    // The generated key is no change of the user's (as in Save): tracking stays off while the
    // model writes it, and a failed insert leaves the key as it was.
    const QString keyText = key ? key->GetText() : QString();
    TrackingPaused paused(*this);
    try {
        model.Insert(fields, table);
    } catch (...) {
        if (key && key->GetText() != keyText)
            key->SetAsString(keyText);
        throw;
    }
    return true;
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
    MakeRare().snapshot = std::move(snapshot);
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
    if (const TZelFields* snapshot = Snapshot()) {
        for (const auto& field : fields) {
            const TZelField* before = snapshot->FindField(field->Name());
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
    if (m_rare)
        m_rare->snapshot.reset();
    return true;
}

void TSQLItemObject::CancelEdit()
{
    if (!Snapshot())
        return;
    TZelFields& fields = GetFields();
    for (const auto& field : fields) {
        field->SetOnChange({});
        field->SetOnRecordChange({});
    }
    fields.Assign(*m_rare->snapshot);
    HookFields();
    m_rare->snapshot.reset();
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
    if (m_rare && m_rare->onFieldChange)
        m_rare->onFieldChange(field);
}

void TSQLItemObject::ObservedFieldChanged(TZelField& field)
{
    FieldChanged(field);
}

TSQLItemObject::Rare& TSQLItemObject::MakeRare()
{
    if (!m_rare)
        m_rare = std::make_unique<Rare>();
    return *m_rare;
}

const TSQLItemObject::FieldChangeEvent& TSQLItemObject::OnFieldChange() const
{
    static const FieldChangeEvent none;
    return m_rare ? m_rare->onFieldChange : none;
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
    TZelFields& fields = GetFields();
    fields.SetOnRecordChange({});
    fields.SetObserver(this);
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
    TZelField* field = fields ? fields->FindField(name) : nullptr;
    return field ? field : FieldNotHeld(name);
}

TZelField* TSQLItemObject::FieldNotHeld(const QString&) const
{
    return nullptr;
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
    if (m_rare || handler)
        MakeRare().onFieldChange = std::move(handler);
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
// for and that field's display text, and is taken again only while both are the same (all keys
// of a column are of the one collation): a changed text, or another field where a freed one was,
// gets a key made anew. The field of a kept key is only compared, never followed.
namespace {

struct KeptCollationKey
{
    const TZelField* field = nullptr; // no key kept at this place while null
    QString text;
    const char* key = nullptr; // in one of its column's blocks
};

// One column's keys: blocks of key bytes, each key ending in its zero byte (a block holds the keys
// one thread made in one sort: one heap block for thousands of keys instead of two for each), and
// what each key was made of, by the place of its record.
struct KeptCollationKeys
{
    std::vector<KeptCollationKey> byPlace;
    std::vector<std::unique_ptr<char[]>> blocks;
    std::size_t heldBytes = 0; // of the blocks, keys no longer used included
};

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
        // From the end: the record freed is mostly one just made or added (a long import frees
        // each record once it is saved).
        auto last = std::find_if(items->rbegin(), items->rend(), [item](const auto& p) { return p.get() == item; });
        if (last != items->rend()) {
            const auto found = std::next(last).base();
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
// dispatch on the variant); otherwise the fields, compared as CompareItems compares them. Numbers
// and dates are read from the values the plain field classes keep; the texts of the plain string
// classes get byte keys (TTextCollationKeys), made on several threads when there are thousands.
class SortColumn
{
public:
    enum Mode { Unknown, Integers, Floats, Texts, Collated, Fields, Equal };

    // The collation keys made or taken are kept in kept by the places of the list's records
    // (listSize of them); nullptr keeps none.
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
        case Collated: return Order(std::strcmp(m_keys[a], m_keys[b]), 0);
        case Fields: return m_fields[a]->Compare(*m_fields[b]);
        case Unknown:
        case Equal: return 0;
        }
        return 0;
    }

    // Whether the column decides no order at all (every pair compares equal or is passed over).
    bool DecidesNothing() const { return m_mode == Equal || m_mode == Unknown; }
    // Whether every record's key can be a word that orders as the key does (Word, TieBreak):
    // every record has the field, its keys are numbers or collation keys that all compare, and
    // the column sorts one way or the other.
    bool Packs() const
    {
        return m_complete && !m_unordered && (m_direction == -1 || m_direction == 1)
               && (m_mode == Integers || m_mode == Floats || m_mode == Collated);
    }
    bool IsCollated() const { return m_mode == Collated; }

    // The key of the record at position r as an unsigned word that orders as the column orders
    // the records (its direction included); of a collation key its first eight bytes, TieBreak
    // comparing the rest of two keys whose words are equal.
    std::uint64_t Word(std::size_t r) const
    {
        std::uint64_t word = 0;
        switch (m_mode) {
        case Integers: word = std::uint64_t(m_integers[r]) ^ kSignBit; break;
        case Floats: {
            // The sign and magnitude bits of a double turned into one unsigned order; -0 is 0.
            const std::uint64_t bits = std::bit_cast<std::uint64_t>(m_floats[r] == 0 ? 0.0 : m_floats[r]);
            word = (bits & kSignBit) ? ~bits : bits | kSignBit;
            break;
        }
        case Collated: {
            const auto* key = reinterpret_cast<const unsigned char*>(m_keys[r]);
            int i = 0;
            for (; i < 8 && key[i]; ++i)
                word = word << 8 | key[i];
            word = i == 0 ? 0 : word << (8 * (8 - i)); // the key's closing zero, and zeros after it
            break;
        }
        default: break;
        }
        return m_direction == 1 ? ~word : word;
    }
    // Below 0 when the record at a goes first, above 0 when b does, 0 when they are equal, for
    // two records whose collation keys both have that word.
    int TieBreak(std::size_t a, std::size_t b, std::uint64_t word) const
    {
        const std::uint64_t ascending = m_direction == 1 ? ~word : word;
        if ((ascending & 0xFF) == 0)
            return 0; // both keys ended within their first eight bytes
        const int c = Order(std::strcmp(m_keys[a] + 8, m_keys[b] + 8), 0);
        return m_direction == 1 ? -c : c;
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
            ReadKey(m_fields[r], r, first + r);
        }
        if (m_mode == Collated) {
            MakeCollationKeys();
            KeepCollationKeys(first);
        }
    }

private:
    static constexpr std::uint64_t kSignBit = std::uint64_t(1) << 63;
    // Where a field's key comes from, the same for every field of its class.
    enum class Source { SortKey, KeptInteger, KeptFloat, Date, Collation };
    // The keys one thread made: their blocks, and an error to hand over instead of throwing.
    struct Made
    {
        std::vector<std::unique_ptr<char[]>> blocks;
        std::size_t bytes = 0;
        std::exception_ptr error;
    };

    template <typename T>
    static int Order(const T& a, const T& b)
    {
        return (a > b) - (a < b);
    }

    // For the plain classes the key is the value the field keeps (what their SortKey answers,
    // without a variant or two virtual calls on the way); for any other class SortKey tells.
    static Source SourceOf(const TZelField& field)
    {
        const std::type_info& type = typeid(field);
        if (type == typeid(TZelIntegerField) || type == typeid(TZelSmallintField))
            return Source::KeptInteger;
        if (type == typeid(TZelFloatField))
            return Source::KeptFloat;
        if (type == typeid(TZelDateField) || type == typeid(TZelDateTimeField))
            return Source::Date;
        if (TTextCollationKeys::MakesKeyOf(field))
            return Source::Collation;
        return Source::SortKey;
    }

    void ReadKey(const TZelField* field, std::size_t r, std::size_t place)
    {
        if (!field) {
            m_complete = false;
            return;
        }
        if (m_mode == Fields)
            return;
        if (!m_class) {
            m_class = &typeid(*field);
            m_source = SourceOf(*field);
        } else if (*m_class != typeid(*field)) {
            return ByFields();
        }
        switch (m_source) {
        case Source::KeptInteger: {
            // An integer field answers a kept number beyond 32 bits through its text (SortKey).
            qint64 value = 0;
            if (static_cast<const TZelIntegerField&>(*field).StoredInteger(value)
                && value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
                return AddInteger(value, r);
            break;
        }
        case Source::KeptFloat: {
            double value = 0;
            if (static_cast<const TZelFloatField&>(*field).StoredFloat(value))
                return AddFloat(value, r);
            break;
        }
        case Source::Date: return AddFloat(static_cast<const TZelDateField&>(*field).DateValue(), r);
        case Source::Collation: return AddText(*field, r, place);
        case Source::SortKey: break;
        }
        const TZelSortKey key = field->SortKey();
        switch (key.index()) {
        case 1: return AddInteger(std::get<qint64>(key), r);
        case 2: return AddFloat(std::get<double>(key), r);
        case 3:
            if (Take(Texts))
                m_texts[r] = std::get<QString>(key);
            return;
        case 4: return ByFields(); // a collation key of a class with a collation of its own
        default: Take(Equal); return;
        }
    }

    // Whether the column keys by that mode: the first key sets it, another mode falls back to
    // comparing the fields.
    bool Take(Mode mode)
    {
        if (m_mode == mode)
            return true;
        if (m_mode != Unknown) {
            ByFields();
            return false;
        }
        m_mode = mode;
        const std::size_t records = m_fields.size();
        switch (mode) {
        case Integers: m_integers.resize(records); break;
        case Floats: m_floats.resize(records); break;
        case Texts: m_texts.resize(records); break;
        case Collated: m_keys.assign(records, ""); break;
        default: break;
        }
        return true;
    }

    void AddInteger(qint64 value, std::size_t r)
    {
        if (Take(Integers))
            m_integers[r] = value;
    }

    void AddFloat(double value, std::size_t r)
    {
        if (Take(Floats)) {
            m_floats[r] = value;
            m_unordered = m_unordered || std::isnan(value); // compares equal to every number
        }
    }

    // The field's kept key is taken when it still holds; else the record waits for a new one.
    void AddText(const TZelField& field, std::size_t r, std::size_t place)
    {
        if (!Take(Collated))
            return;
        if (const char* kept = KeptKey(field, place))
            m_keys[r] = kept;
        else
            m_needed.push_back(std::uint32_t(r));
    }

    // The kept key of the field when it is still the key of the field's text: looked for at the
    // same place first, then by the field.
    const char* KeptKey(const TZelField& field, std::size_t place)
    {
        if (!m_kept || m_kept->byPlace.empty())
            return nullptr;
        const std::vector<KeptCollationKey>& byPlace = m_kept->byPlace;
        std::size_t at = place;
        if (at >= byPlace.size() || byPlace[at].field != &field) {
            if (!m_keptPlacesMade) {
                for (std::size_t i = 0; i < byPlace.size(); ++i) {
                    if (byPlace[i].field)
                        m_keptPlaces.emplace(byPlace[i].field, i);
                }
                m_keptPlacesMade = true;
            }
            const auto found = m_keptPlaces.find(&field);
            if (found == m_keptPlaces.end())
                return nullptr;
            at = found->second;
        }
        const KeptCollationKey& kept = byPlace[at];
        if (kept.field != &field || kept.text != field.GetDisplayText())
            return nullptr;
        return kept.key;
    }

    // The keys of the records still without one: thousands of them on several threads, each with
    // a collator of its own, the rest on this one.
    void MakeCollationKeys()
    {
        constexpr std::size_t textsPerThread = 2048; // a thread costs what a few dozen keys do
        const std::size_t threads = std::clamp<std::size_t>(m_needed.size() / textsPerThread, 1,
                                                            std::size_t(std::max(1, QThread::idealThreadCount())));
        std::vector<Made> made(threads);
        const auto part = [&](std::size_t t) { return m_needed.size() * t / threads; };
        {
            std::vector<std::jthread> workers;
            for (std::size_t t = 1; t < threads; ++t)
                workers.emplace_back([&, t] { MakeKeys(part(t), part(t + 1), made[t]); });
            MakeKeys(part(0), part(1), made[0]);
        }
        for (Made& one : made) {
            if (one.error)
                std::rethrow_exception(one.error);
        }
        for (Made& one : made) {
            for (auto& block : one.blocks)
                m_blocks.push_back(std::move(block));
            m_madeBytes += one.bytes;
        }
        m_needed = {};
    }

    // The keys of the records listed in m_needed from..to, into blocks of made, each text once
    // (lists repeat values: a table by the texts' hashes finds an equal text made before).
    void MakeKeys(std::size_t from, std::size_t to, Made& made)
    {
        try {
            TTextCollationKeys maker;
            std::size_t room = 0;
            for (std::size_t i = from; i < to; ++i)
                room += TTextCollationKeys::UsualRoom(m_fields[m_needed[i]]->GetDisplayText().size());
            std::size_t tableSize = 16;
            while (tableSize < 2 * (to - from))
                tableSize *= 2;
            std::vector<std::uint64_t> table(tableSize); // hash << 32 | 1 + index from 'from'; 0 free
            char* block = nullptr;
            std::size_t used = 0;
            std::size_t capacity = 0;
            for (std::size_t i = from; i < to; ++i) {
                const std::size_t r = m_needed[i];
                const QString text = m_fields[r]->GetDisplayText();
                const auto hash = std::uint32_t(qHash(text));
                std::size_t slot = hash & (tableSize - 1);
                for (; table[slot] != 0; slot = (slot + 1) & (tableSize - 1)) {
                    if (std::uint32_t(table[slot] >> 32) != hash)
                        continue;
                    const std::size_t same = m_needed[from + std::uint32_t(table[slot]) - 1];
                    if (m_fields[same]->GetDisplayText() == text)
                        break;
                }
                if (table[slot] != 0) {
                    m_keys[r] = m_keys[m_needed[from + std::uint32_t(table[slot]) - 1]];
                    continue;
                }
                table[slot] = std::uint64_t(hash) << 32 | std::uint64_t(i - from + 1);
                std::size_t length = block ? maker.Write(text, block + used, capacity - used) : capacity + 1;
                if (used + length > capacity) {
                    // A block for the rest (untouched room costs nothing), and for a key longer
                    // than most at least its own length.
                    const std::size_t need =
                        std::max(room, block ? length : TTextCollationKeys::UsualRoom(text.size()));
                    made.blocks.emplace_back(new char[need]);
                    block = made.blocks.back().get();
                    used = 0;
                    capacity = need;
                    length = maker.Write(text, block, capacity);
                    if (length > capacity)
                        throw std::logic_error("A collation key outgrew the room it asked for");
                }
                m_keys[r] = block + used;
                used += length;
                made.bytes += length;
                room = room > TTextCollationKeys::UsualRoom(text.size()) ? room - TTextCollationKeys::UsualRoom(text.size()) : 0;
            }
        } catch (...) {
            made.error = std::current_exception();
        }
    }

    // Hands the keys to the list: each record's key and text by its place, the blocks with them.
    // When most of the bytes held belong to keys no longer used, the used ones move into one new
    // block (a list whose texts keep changing would otherwise hold ever more).
    void KeepCollationKeys(std::size_t first)
    {
        if (!m_kept)
            return;
        std::vector<KeptCollationKey>& byPlace = m_kept->byPlace;
        byPlace.resize(m_listSize);
        for (std::size_t r = 0; r < m_fields.size(); ++r) {
            KeptCollationKey& kept = byPlace[first + r];
            if (m_fields[r] && (kept.field != m_fields[r] || kept.key != m_keys[r]))
                kept = KeptCollationKey{m_fields[r], m_fields[r]->GetDisplayText(), m_keys[r]};
        }
        for (auto& block : m_blocks)
            m_kept->blocks.push_back(std::move(block));
        m_blocks.clear();
        m_kept->heldBytes += m_madeBytes;
        if (m_madeBytes == 0 || m_kept->blocks.size() < 2)
            return;
        std::size_t live = 0;
        for (const KeptCollationKey& kept : byPlace)
            live += kept.key ? std::strlen(kept.key) + 1 : 0;
        if (m_kept->heldBytes <= 2 * live + 65536)
            return;
        auto block = std::make_unique<char[]>(live);
        std::size_t used = 0;
        for (KeptCollationKey& kept : byPlace) {
            if (!kept.key)
                continue;
            const std::size_t length = std::strlen(kept.key) + 1;
            std::memcpy(block.get() + used, kept.key, length);
            kept.key = block.get() + used;
            used += length;
        }
        m_kept->blocks.clear();
        m_kept->blocks.push_back(std::move(block));
        m_kept->heldBytes = live;
        for (std::size_t r = 0; r < m_fields.size(); ++r) {
            if (m_fields[r])
                m_keys[r] = byPlace[first + r].key;
        }
    }

    // Fields of several classes or keys of several kinds: the fields compare themselves.
    void ByFields()
    {
        m_mode = Fields;
        m_integers = {};
        m_floats = {};
        m_texts = {};
        m_keys = {};
        m_needed = {};
    }

    Mode m_mode = Unknown;
    int m_direction;
    KeptCollationKeys* m_kept;
    std::size_t m_listSize;
    std::unordered_map<const TZelField*, std::size_t> m_keptPlaces; // made on the first miss
    bool m_keptPlacesMade = false;
    bool m_complete = true;
    bool m_unordered = false; // a number that compares equal to every other (NaN)
    const std::type_info* m_class = nullptr;
    Source m_source = Source::SortKey;
    std::vector<const TZelField*> m_fields;
    std::vector<qint64> m_integers;
    std::vector<double> m_floats;
    std::vector<QString> m_texts;
    // Collation keys: each record's key, in the kept blocks or in the ones made for this sort.
    std::vector<const char*> m_keys;
    std::vector<std::uint32_t> m_needed; // positions of the records whose key is to be made
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_madeBytes = 0;
};

// A record's keys packed into words that compare as the columns order (SortColumn::Word), and
// its position: sorting these small blocks by value reads no memory but their own, where a
// comparison by position fetches each column's key from an array of its own.
template <std::size_t Words>
struct PackedKeys
{
    std::array<std::uint64_t, Words> words;
    std::uint32_t position;
};

// The order of the records by up to four packed columns. (A sort that lets the position decide
// between equal keys is not faster: the stable one needs fewer comparisons.)
template <std::size_t Words>
std::vector<int> PackedOrder(const std::vector<const SortColumn*>& columns, std::size_t count)
{
    std::vector<PackedKeys<Words>> rows(count);
    for (std::size_t r = 0; r < count; ++r) {
        for (std::size_t k = 0; k < Words; ++k)
            rows[r].words[k] = columns[k]->Word(r);
        rows[r].position = std::uint32_t(r);
    }
    if (std::none_of(columns.begin(), columns.end(), [](const SortColumn* c) { return c->IsCollated(); })) {
        std::stable_sort(rows.begin(), rows.end(), [](const PackedKeys<Words>& a, const PackedKeys<Words>& b) {
            for (std::size_t k = 0; k < Words; ++k) {
                if (a.words[k] != b.words[k])
                    return a.words[k] < b.words[k];
            }
            return false;
        });
    } else {
        std::stable_sort(rows.begin(), rows.end(), [&](const PackedKeys<Words>& a, const PackedKeys<Words>& b) {
            for (std::size_t k = 0; k < Words; ++k) {
                if (a.words[k] != b.words[k])
                    return a.words[k] < b.words[k];
                if (columns[k]->IsCollated()) {
                    if (const int c = columns[k]->TieBreak(a.position, b.position, a.words[k]))
                        return c < 0;
                }
            }
            return false;
        });
    }
    std::vector<int> order(count);
    for (std::size_t r = 0; r < count; ++r)
        order[r] = int(rows[r].position);
    return order;
}

// The positions of the records in the order the columns give; records that compare equal keep
// their order. Up to four columns of numbers or collation keys sort packed (PackedKeys); any
// other sort compares column by column.
std::vector<int> SortedOrder(const std::vector<SortColumn>& columns, std::size_t count)
{
    std::vector<const SortColumn*> deciding;
    bool packs = true;
    for (const SortColumn& column : columns) {
        if (column.DecidesNothing())
            continue;
        deciding.push_back(&column);
        packs = packs && column.Packs();
    }
    if (packs) {
        switch (deciding.size()) {
        case 1: return PackedOrder<1>(deciding, count);
        case 2: return PackedOrder<2>(deciding, count);
        case 3: return PackedOrder<3>(deciding, count);
        case 4: return PackedOrder<4>(deciding, count);
        default: break;
        }
    }
    std::vector<int> order(count);
    for (std::size_t r = 0; r < count; ++r)
        order[r] = int(r);
    if (deciding.empty())
        return order;
    std::stable_sort(order.begin(), order.end(), [&](int ra, int rb) {
        const auto a = std::size_t(ra);
        const auto b = std::size_t(rb);
        for (const SortColumn* column : deciding) {
            if (!column->BothHave(a, b))
                continue;
            if (const int c = column->Compare(a, b))
                return c == column->Direction();
        }
        return false;
    });
    return order;
}

// Puts the elements of sequence from first on in the order given (the element at first + order[i]
// goes to first + i), in place: cycle by cycle, each element moved once.
template <typename Sequence>
void Reorder(Sequence& sequence, std::size_t first, const std::vector<int>& order, std::vector<bool>& done)
{
    done.assign(order.size(), false);
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (done[start])
            continue;
        done[start] = true;
        if (std::size_t(order[start]) == start)
            continue;
        auto held = std::move(sequence[first + start]);
        std::size_t at = start;
        for (;;) {
            const auto from = std::size_t(order[at]);
            if (from == start) {
                sequence[first + at] = std::move(held);
                break;
            }
            sequence[first + at] = std::move(sequence[first + from]);
            done[from] = true;
            at = from;
        }
    }
}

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

    // The order is found on positions, so a comparison that fails leaves the records as they
    // were. Every kept key moves with its record.
    const std::vector<int> order = SortedOrder(columns, count);
    std::vector<bool> done;
    for (auto& [name, kept] : m_collationKeys->columns) {
        if (kept.byPlace.size() == m_items.size())
            Reorder(kept.byPlace, std::size_t(first), order, done);
    }
    Reorder(m_items, std::size_t(first), order, done);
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
