/*
 * Loads, numbers and saves code lists and their values, each row kept in a system table or its
 * user twin. A list load runs the given statement, then UserTableStatement's rewrite of it, flags
 * the rows of the second run as user rows and sorts. A list item opens its values on first use as
 * a child list, whose owner gives each value its cislst. New values are numbered from their list
 * and checked against both tables before they are written. The shared list of all code lists lives
 * in the client global object's list cache.
 */
#include "definitions/codelists.h"

#include "global/clientglobal.h"
#include "records/listcache.h"
#include "db/dbmodel.h"

#include <QRegularExpression>
#include <algorithm>

namespace beacon {

namespace {

// The four table names; cisval and cislst are also column names in the value rows, which is why
// UserTableStatement only rewrites names after FROM or JOIN.
const QString kCislst = QStringLiteral("cislst");
const QString kCisval = QStringLiteral("cisval");
const QString kUsrlst = QStringLiteral("usrlst");
const QString kUsrval = QStringLiteral("usrval");

// Sorts the list ascending by one column.
void SortBy(TSQLListObject& list, const QStringList& columns)
{
    // The list's sort fields are emptied first, so each call sorts by exactly the given columns in
    // the given order, each with the integer -1 as its sort setting.
    TZelFields& sort = list.GetSortFields();
    sort.Clear();
    for (const QString& column : columns)
        sort.AddField(column, zft_integer)->SetAsInteger(-1);
    list.Sort();
}

// Loads the system statement, then its user-table form, marking the rows of the second load as
// user rows through the setter.
template <class Item>
void MergedLoad(TSQLListObject& list, const QString& text, const QString& systemTable, const QString& userTable,
                const std::function<void(TSQLListObject&, const QString&)>& load)
{
    // The first load's rows keep the item default and stay system rows; the rows from index
    // systemRows onward are taken as the second load's.
    load(list, text);
    const int systemRows = list.Count();
    load(list, UserTableStatement(text, systemTable, userTable));
    for (int i = systemRows; i < list.Count(); ++i) {
        // A row that is not an Item is skipped rather than failing the load.
        if (auto* item = dynamic_cast<Item*>(list.GetItem(i)))
            item->SetSystem(false);
    }
}

} // namespace

QString UserTableStatement(const QString& text, const QString& systemTable, const QString& userTable)
{
    // Example: "SELECT * FROM cisval WHERE cislst=5" with cisval and usrval becomes "SELECT * FROM
    // usrval WHERE cislst=5", while "MAX(cisval)" stays, because no FROM or JOIN stands before it.
    static const QString pattern = QStringLiteral("(\\b(?:FROM|JOIN)\\s+)%1\\b");
    const QRegularExpression expression(pattern.arg(QRegularExpression::escape(systemTable)),
                                        QRegularExpression::CaseInsensitiveOption);
    QString result = text;
    // Every match is replaced; \1 puts back the keyword and its spacing as written, so only the
    // table name changes.
    result.replace(expression, QStringLiteral("\\1") + userTable);
    return result;
}

// --- TQDMCisvalItem ----------------------------------------------------------------------------------

QString TQDMCisvalItem::GetTableName() const
{
    return m_system ? kCisval : kUsrval;
}

void TQDMCisvalItem::InitNew()
{
    TSQLItemObject::InitNew();
    // Both start at 0, so the first value of an empty list gets cisval 1 and cisord 10.
    int highestValue = 0;
    int highestOrder = 0;
    if (TSQLListObject* list = OwnerList()) {
        // The item itself is skipped, so whatever it already holds does not count.
        const auto consider = [&](const TSQLItemObject* item) {
            if (item == this)
                return;
            highestValue = std::max(highestValue, IntegerOrZero(*item, kCisval));
            highestOrder = std::max(highestOrder, IntegerOrZero(*item, QStringLiteral("cisord")));
        };
        for (int i = 0; i < list->Count(); ++i)
            consider(list->GetItem(i));
        for (int i = 0; i < list->DeletedCount(); ++i)
            consider(list->GetDeletedItem(i));
    }
    // Example: values 1, 2 and 5 with cisord 10, 20 and 50, plus a deleted value 6 with cisord 60,
    // give cisval 7 and cisord 70.
    if (TZelField* field = FieldByName(kCisval))
        field->SetAsInteger(highestValue + 1);
    if (TZelField* field = FieldByName(QStringLiteral("cisord")))
        field->SetAsInteger(highestOrder + 10);
}

void TQDMCisvalItem::Save()
{
    // cislst is set only from a value list that has an owner; a free-standing list leaves the
    // field as it is.
    const auto* values = dynamic_cast<const TQDMCisvalList*>(OwnerList());
    const int listNumber = values ? values->ListNumber() : 0;
    if (values && values->Owner() != nullptr) {
        if (TZelField* field = FieldByName(kCislst))
            field->SetAsInteger(listNumber);
    }
    if (IsNew() && Connection()) {
        // Another user may have numbered a value of this list since it was loaded: a number is
        // never given twice, in either table.
        const int list = IntegerOrZero(*this, kCislst);
        // Example: value 7 in list 5, where cisval holds 7 and reaches 8 and usrval reaches 12:
        // taken, so the value becomes 13. When 7 is free in both tables it stays 7, even below the
        // highest.
        const int value = IntegerOrZero(*this, kCisval);
        int highest = 0;
        bool taken = false;
        for (const QString& table : {kCisval, kUsrval}) {
            TZelSelector selector(Connection());
            selector.SQL = QStringList{
                QStringLiteral("SELECT MAX(cisval) AS highest, SUM(CASE WHEN cisval = :v THEN 1 ELSE 0 END) AS taken "
                               "FROM %1 WHERE cislst = :l")
                    .arg(table)};
            selector.GetParams().AddField(QStringLiteral("v"), zft_integer)->SetAsInteger(value);
            selector.GetParams().AddField(QStringLiteral("l"), zft_integer)->SetAsInteger(list);
            selector.Execute();
            // A result with other than one row is ignored; MAX over no rows reads as empty, so
            // highest stays 0.
            if (selector.Rows.Count() == 1) {
                const TZelFields* row = selector.Rows.GetRow(0);
                const TZelField* h = row->FindField(QStringLiteral("highest"));
                const TZelField* t = row->FindField(QStringLiteral("taken"));
                if (h && !h->IsEmpty())
                    highest = std::max(highest, h->GetText().toInt());
                if (t && !t->IsEmpty() && t->GetText().toInt() > 0)
                    taken = true;
            }
        }
        if (taken) {
            if (TZelField* field = FieldByName(kCisval))
                field->SetAsInteger(highest + 1);
        }
    }
    // The row is written only after its number is settled, into the table that GetTableName picks.
    TSQLItemObject::Save();
}

void TQDMCisvalItem::GetCaption(QString& text) const
{
    text = Caption();
}

QString TQDMCisvalItem::Caption() const
{
    const TZelField* field = FieldByName(QStringLiteral("ciscap"));
    return field ? field->GetDisplayText() : QString();
}

int TQDMCisvalItem::Value() const
{
    return IntegerOrZero(*this, kCisval);
}

// --- TQDMCisvalList ----------------------------------------------------------------------------------

TQDMCisvalList::TQDMCisvalList()
{
    SetTableName(kCisval);
    SetItemClass<TQDMCisvalItem>();
}

void TQDMCisvalList::LoadSQL(const QString& text)
{
    MergedLoad<TQDMCisvalItem>(*this, text, kCisval, kUsrval,
                               [](TSQLListObject& list, const QString& sql) { list.TSQLListObject::LoadSQL(sql); });
    SortBy(*this, {QStringLiteral("cisord")});
}

TQDMCisvalItem* TQDMCisvalList::FindValue(int value) const
{
    // Matching is by display text, so a field whose display form is not the plain decimal number
    // is never found.
    const QString text = QString::number(value);
    for (int i = 0; i < Count(); ++i) {
        TSQLItemObject* item = GetItem(i);
        const TZelField* field = item->FieldByName(kCisval);
        if (field && field->GetDisplayText() == text)
            return static_cast<TQDMCisvalItem*>(item);
    }
    return nullptr;
}

TQDMCisvalItem* TQDMCisvalList::GetValue(int index) const
{
    return static_cast<TQDMCisvalItem*>(GetItem(index));
}

int TQDMCisvalList::ListNumber() const
{
    // GetValues makes the value list with its code list as owner, so this ident is what Save
    // writes into cislst.
    const auto* owner = dynamic_cast<const TSQLItemObject*>(Owner());
    return owner ? owner->Ident() : 0;
}

// --- TQDMCislstItem ----------------------------------------------------------------------------------

TQDMCislstItem::TQDMCislstItem() = default;
TQDMCislstItem::~TQDMCislstItem() = default;

QString TQDMCislstItem::GetTableName() const
{
    return m_system ? kCislst : kUsrlst;
}

void TQDMCislstItem::Save()
{
    TSQLItemObject::Save();
    if (!m_values)
        return;
    // A list row without sysgrp gives an empty group text, which is then what gets copied.
    const TZelField* own = FieldByName(QStringLiteral("sysgrp"));
    const QString group = own ? own->GetText() : QString();
    for (int i = 0; i < m_values->Count(); ++i) {
        TQDMCisvalItem* value = m_values->GetValue(i);
        TZelField* field = value->FieldByName(QStringLiteral("sysgrp"));
        // Only system values whose sysgrp reads as 0 are given the list's group; user values and
        // values with a group of their own keep theirs, and the text comparison skips writing the
        // same text again.
        if (value->IsSystem() && field && IntegerOrZero(*value, QStringLiteral("sysgrp")) == 0 && field->GetText() != group)
            field->SetText(group);
    }
    // Every opened value is saved, whether or not the loop above changed it.
    m_values->Save();
}

TQDMCisvalList& TQDMCislstItem::GetValues()
{
    if (!m_values) {
        // The new list is owned by this item, so ListNumber and TQDMCisvalItem::Save see this
        // list's ident.
        auto values = NewSQLObject<TQDMCisvalList>(this);
        values->SetModel(Connection());
        // A new list has no rows in the tables yet, so its values start empty. The query runs
        // through the merged LoadSQL, so the list's usrval rows load too.
        if (!IsNew()) {
            values->LoadSQL(QStringLiteral("SELECT * FROM cisval WHERE cislst=%1 ORDER BY cisord").arg(Ident()));
        }
        // The list is kept after the first call, and later calls return it, so edits stay in
        // memory until Save.
        m_values = std::move(values);
    }
    return *m_values;
}

// --- TQDMCislstList ----------------------------------------------------------------------------------

TQDMCislstList::TQDMCislstList()
{
    SetTableName(kCislst);
    SetItemClass<TQDMCislstItem>();
}

void TQDMCislstList::LoadSQL(const QString& text)
{
    MergedLoad<TQDMCislstItem>(*this, text, kCislst, kUsrlst,
                               [](TSQLListObject& list, const QString& sql) { list.TSQLListObject::LoadSQL(sql); });
    SortBy(*this, {QStringLiteral("typpro"), QStringLiteral("cisnam")});
}

TQDMCislstItem* TQDMCislstList::GetList(int index) const
{
    return static_cast<TQDMCislstItem*>(GetItem(index));
}

TQDMCislstItem* TQDMCislstList::FindList(int number) const
{
    const QString text = QString::number(number);
    TQDMCislstItem* userList = nullptr;
    for (int i = 0; i < Count(); ++i) {
        TQDMCislstItem* list = GetList(i);
        const TZelField* field = list->FieldByName(QStringLiteral("ident"));
        // Without an ident field, the item's Ident() is compared instead.
        const QString shown = field ? field->GetDisplayText() : QString::number(list->Ident());
        if (shown != text)
            continue;
        // A system match is returned at once; otherwise the first user match is kept until the
        // loop ends.
        if (list->IsSystem())
            return list;
        if (!userList)
            userList = list;
    }
    return userList;
}

TQDMCisvalItem* TQDMCislstList::FindValue(int number, int value) const
{
    TQDMCisvalList* values = GetValues(number);
    return values ? values->FindValue(value) : nullptr;
}

TQDMCisvalList* TQDMCislstList::GetValues(int number) const
{
    TQDMCislstItem* list = FindList(number);
    // This may load the values, since GetValues reads them on first use.
    return list ? &list->GetValues() : nullptr;
}

QString TQDMCislstList::FindValueCaption(int number, int value) const
{
    const TQDMCisvalItem* item = FindValue(number, value);
    return item ? item->Caption() : QString();
}

void TQDMCislstList::GetValueCaption(int number, int value, QString& text) const
{
    text = FindValueCaption(number, value);
}

// --- cached lists ------------------------------------------------------------------------------------

TLNVGlobal& RequireClientGlobal()
{
    // The application context must be the client global object; any other context, or none, is a
    // logic error.
    auto* global = dynamic_cast<TLNVGlobal*>(CurrentAppContext());
    if (!global)
        throw std::logic_error("the shared lists belong to the client's global object, which is not running");
    return *global;
}

TQDMCislstList& GetCodeLists(TListCache& lists)
{
    // The list is cached under the key cislst. The factory makes a TQDMCislstList, which the
    // static_cast takes for granted, and the loader runs the merged LoadSQL, so user lists are
    // included.
    return static_cast<TQDMCislstList&>(lists.Get(
        QStringLiteral("cislst"), [] { return std::unique_ptr<TSQLListObject>(NewSQLObject<TQDMCislstList>()); },
        [](TSQLListObject& list) { list.LoadSQL(QStringLiteral("SELECT * FROM cislst ORDER BY typpro, cisnam")); }));
}

TQDMCislstList& GetCodeLists(TLNVGlobal& global)
{
    return GetCodeLists(global.Lists());
}

TQDMCislstList& GetCodeLists()
{
    return GetCodeLists(RequireClientGlobal());
}

} // namespace beacon
