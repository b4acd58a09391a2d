#include "records/recordbase.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "db/dbmodel.h"
#include "xml/xmldocument.h"

#include <QDebug>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <stdexcept>
#include <typeinfo>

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
// TSQLObject

TSQLObject::TSQLObject() = default;
TSQLObject::~TSQLObject() = default;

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

void TSQLObject::SetFields(const TZelFields& fields)
{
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
        TSQLObject::SetFields(*columns);
    } else {
        auto fields = std::make_unique<TZelFields>();
        fields->Assign(m_ownerList->GetFields());
        FieldsSlot() = std::move(fields);
    }
    HookFields();
}

void TSQLItemObject::Delete()
{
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
    for (const auto& field : GetFields())
        field->SetOnRecordChange([this](TZelField& changed) { FieldChanged(changed); });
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
// TSQLListObject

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

TZelFields& TSQLListObject::GetFields()
{
    if (!FieldsOrNull()) {
        std::unique_ptr<TZelFields> columns = Model().GetTableFields(CheckedTable(m_tableName, "list"));
        if (!columns)
            throw AbortError(QStringLiteral("The columns of table %1 are not known").arg(m_tableName));
        MakeIdentAutoInc(*columns);
        FieldsSlot() = std::move(columns);
    }
    return *FieldsOrNull();
}

void TSQLListObject::Save()
{
    for (int i = DeletedCount() - 1; i >= 0; --i) {
        TSQLItemObject* item = m_deleted[i].get();
        if (item->m_deletedInTable)
            continue;
        item->Delete();
        item->m_deletedInTable = true;
    }
    for (int i = Count() - 1; i >= 0; --i) {
        TSQLItemObject* item = m_items[i].get();
        if (item->IsNew() || item->IsModified())
            item->Save();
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
        const TZelField* a = SortKeyField(*key, first);
        const TZelField* b = SortKeyField(*key, second);
        if (!a || !b)
            continue;
        const int order = a->Compare(*b);
        if (order != 0)
            return order == SortDirection(*key);
    }
    return false;
}

const TZelField* TSQLListObject::SortKeyField(const TZelField& sortField, const TSQLItemObject& item) const
{
    return item.FieldByName(sortField.Name());
}

int TSQLListObject::SortDirection(const TZelField& sortField) const
{
    return sortField.GetAsInteger();
}

bool TSQLListObject::AcceptItem(TSQLItemObject& item)
{
    return OnFilter ? OnFilter(item) : true;
}

void TSQLListObject::QuickSort(const TZelFields& sortFields, int first, int last)
{
    if (sortFields.IsEmpty() || first >= last)
        return;
    if (first < 0 || last >= Count())
        throw std::out_of_range("Sort range out of bounds");

    // Every record's keys are read once: key k of record r is keys[r * keyCount + k]. A column
    // whose fields are all of one class compares by their sort keys; any other column (a list
    // whose records hold fields of other classes there) asks the fields themselves, as
    // CompareItems does.
    struct Key
    {
        const TZelField* field;
        TZelSortKey value;
    };
    const int count = last - first + 1;
    const int keyCount = sortFields.Count();
    std::vector<int> directions;
    std::vector<bool> byValue(std::size_t(keyCount), true);
    // Per column, the class and the key's alternative of its first field: a column compares by
    // value only while every field has both (a class may key by kind).
    std::vector<const std::type_info*> classes(std::size_t(keyCount), nullptr);
    std::vector<std::size_t> alternatives(std::size_t(keyCount), std::variant_npos);
    for (const auto& key : sortFields)
        directions.push_back(SortDirection(*key));
    std::vector<Key> keys;
    keys.reserve(std::size_t(count) * std::size_t(keyCount));
    for (int i = first; i <= last; ++i) {
        for (int k = 0; k < keyCount; ++k) {
            const TZelField* field = SortKeyField(*sortFields.GetField(k), *m_items[i]);
            keys.push_back(Key{field, field ? field->SortKey() : TZelSortKey()});
            if (!field)
                continue;
            const std::type_info*& seen = classes[std::size_t(k)];
            std::size_t& alternative = alternatives[std::size_t(k)];
            if (!seen) {
                seen = &typeid(*field);
                alternative = keys.back().value.index();
            } else if (*seen != typeid(*field) || alternative != keys.back().value.index()) {
                byValue[std::size_t(k)] = false;
            }
        }
    }

    // The order is found on positions, so a comparison that fails leaves the list as it was.
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r)
        order[std::size_t(r)] = r;
    std::stable_sort(order.begin(), order.end(), [&](int ra, int rb) {
        const Key* a = &keys[std::size_t(ra) * std::size_t(keyCount)];
        const Key* b = &keys[std::size_t(rb) * std::size_t(keyCount)];
        for (int k = 0; k < keyCount; ++k) {
            if (!a[k].field || !b[k].field)
                continue;
            const int c = byValue[std::size_t(k)] ? CompareSortKeys(a[k].value, b[k].value) : a[k].field->Compare(*b[k].field);
            if (c != 0)
                return c == directions[std::size_t(k)];
        }
        return false;
    });
    std::vector<std::unique_ptr<TSQLItemObject>> sorted;
    sorted.reserve(std::size_t(count));
    for (int r : order)
        sorted.push_back(std::move(m_items[std::size_t(first + r)]));
    std::move(sorted.begin(), sorted.end(), m_items.begin() + first);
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

    for (const auto& row : selector.Rows) {
        TSQLItemObject* item = NewItem();
        try {
            item->SetModel(selector.Model);
            item->SetNew(false);
            if (const TZelField* ident = row->FindField(kIdent))
                item->SetIdent(ident->GetAsInteger());
            item->SetFields(*row);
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
    RunInBracket(connection, [&object] { object.Save(); });
}

void RunInBracket(TZelDBModel& connection, const std::function<void()>& work)
{
    connection.BeginWork();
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
        throw;
    }
}

} // namespace beacon
