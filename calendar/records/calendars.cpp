/*
 * Handles calendar records (evical), calendar views (calvie) with their hidden-calendar rows
 * (caldis), and the look-up of calendars the current user may create in. A calendar builds its
 * item list (calitm) and its default reminder templates (calmsg rows with calitm and calpol 0) on
 * first use. Saving the calendar then writes both under its ident. Window changes on a calendar
 * list pass to each calendar, and from there to its item list once made. FindCalendar answers from
 * the client's cached creatable list on the main connection, and otherwise from a one-row list
 * kept per thread.
 */
#include "calendar/records/calendars.h"

#include "base/appcontext.h"
#include "calendar/records/reminders.h"
#include "db/dbmodel.h"
#include "global/clientglobal.h"
#include "linker/classregistry.h"
#include "linker/objectlinker.h"
#include "rights/recordrights.h"

namespace beacon {

namespace {

// Key of the cached creatable-calendar list in the client's global object;
// ForgetCreatableCalendars drops it, so the next FindCalendar loads the list again.
const QString kCreatableKey = QStringLiteral("evical-create");

// The client's global object when the connection is its main one (its cached lists belong to the
// main connection and the main thread).
TLNVGlobal* ClientOf(const TZelDBModel& connection)
{
    // Null for a context that is not the client, a client not connected, or another connection;
    // FindCalendar then falls back to its per-thread look-up.
    auto* global = dynamic_cast<TLNVGlobal*>(CurrentAppContext());
    if (!global || !global->Connected() || &global->GetConnection() != &connection)
        return nullptr;
    return global;
}

} // namespace

// ------------------------------------------------------------------------------------------------
// TKobEvicalItem

TKobEvicalItem::TKobEvicalItem() = default;
TKobEvicalItem::~TKobEvicalItem() = default;

void TKobEvicalItem::Create(TSQLObject* owner)
{
    TQDMParametryItem::Create(owner);
    SetObjectType(TKobEvicalList::kObjectType);
    SetTableCode(TKobEvicalList::kTableCode);
}

// The calendar's row is saved before its items and default reminders, which take Ident() after
// that save; a list never made is left alone.
void TKobEvicalItem::Save()
{
    TQDMParametryItem::Save();
    if (m_events) {
        m_events->SetCalendar(Ident());
        m_events->Save();
    }
    if (m_alerts) {
        // Calendar-level scope, item and occurrence 0, the same rows GetAlertList loads (calitm=0
        // AND calpol=0).
        m_alerts->SetScope(TReminderScope{Ident(), 0, 0});
        m_alerts->SetScopeFlag(true);
        m_alerts->Save();
    }
}

// For a stored calendar this removes every item, occurrence and reminder row of the calendar by
// SQL before the row itself. It also drops the loaded lists, so nothing of them is written back
// later. A new calendar, or one without a connection, only runs the inherited delete.
void TKobEvicalItem::Delete()
{
    if (!IsNew() && Ident() > 0 && Connection()) {
        const QString id = QString::number(Ident());
        Connection()->ExecSQL({QStringLiteral("DELETE FROM calitm WHERE evical=") + id});
        Connection()->ExecSQL({QStringLiteral("DELETE FROM calpol WHERE evical=") + id});
        Connection()->ExecSQL({QStringLiteral("DELETE FROM calmsg WHERE evical=") + id});
        m_events.reset();
        m_alerts.reset();
    }
    TQDMParametryItem::Delete();
}

bool TKobEvicalItem::Remove()
{
    // The && short-circuits: without the delete right the result is false and nothing is removed.
    return HasRight(Right::Delete) && RemoveRecordWithRight(*this);
}

void TKobEvicalItem::SetRangeFrom(std::optional<WallTime> from)
{
    // Kept for an item list made later; an existing one follows at once.
    m_window.From = from;
    if (m_events)
        m_events->SetRangeFrom(from);
}

void TKobEvicalItem::SetRangeTo(std::optional<WallTime> to)
{
    m_window.To = to;
    if (m_events)
        m_events->SetRangeTo(to);
}

TKobCalitmList& TKobEvicalItem::GetEvents()
{
    // Made once; rows are loaded only for a stored calendar that is not Selected, otherwise the
    // list starts empty.
    if (!m_events) {
        auto events = NewSQLObject<TKobCalitmList>(this);
        events->SetModel(Connection());
        events->SetCalendar(Ident());
        events->SetRangeFrom(m_window.From);
        events->SetRangeTo(m_window.To);
        if (!Selected() && !IsNew() && Ident() > 0) {
            TZelFields& params = events->GetParamFields();
            BindInteger(params, QStringLiteral("sevical"), Ident());
            // Items in the recycle group are never expanded again: their occurrences went with
            // their removal.
            const QString own = QStringLiteral("SELECT * FROM calitm WHERE evical=:sevical AND (sysgrp IS NULL OR sysgrp<>1)");
            // With both bounds the list holds several kinds of items: those with a stored
            // occurrence overlapping the window (starting before its end, ending after its start);
            // those never expanded; repeating ones (i_reptyp<>1) expanded only up to the window's
            // end; and series whose first examined day (fstgen) lies after the window's start
            // while their from lies before its end. Without both bounds it holds every item
            // outside the recycle group.
            if (m_window.From && m_window.To) {
                // Each placeholder occurs once in the statement, so the same two times are bound
                // under five names.
                BindTime(params, QStringLiteral("splatdo1"), *m_window.To);
                BindTime(params, QStringLiteral("splatdo2"), *m_window.To);
                BindTime(params, QStringLiteral("splatod1"), *m_window.From);
                BindTime(params, QStringLiteral("splatod2"), *m_window.From);
                BindTime(params, QStringLiteral("splatdo3"), *m_window.To);
                // Also the series whose past was left for later and is looked at now. The look-up
                // of an item's occurrences goes by its own index (calitm, platod): the end is
                // compared as an expression, for with the index on the end the engine intersects that
                // index's range (every occurrence ending after the window's start) with each item's
                // look-up, a cost that grows with the square of the calendar's items.
                events->LoadSQL(own + QStringLiteral(
                                          " AND (ident IN (SELECT calitm FROM calpol WHERE platod<:splatdo1 AND "
                                          "platdo+0>:splatod1) OR (lstgen IS NULL OR (lstgen<=:splatdo2 AND i_reptyp<>1)) "
                                          "OR (fstgen>:splatod2 AND i_platod<:splatdo3))"));
            } else {
                events->LoadSQL(own);
            }
        }
        m_events = std::move(events);
    }
    // Applied on every call, not only when the list is made.
    m_events->SetRangeFrom(m_window.From);
    m_events->SetRangeTo(m_window.To);
    return *m_events;
}

void TKobEvicalItem::ReloadEvents()
{
    // Discards the list with any unsaved changes, then loads it again under the current window.
    m_events.reset();
    GetEvents();
}

TKobCalitmItem* TKobEvicalItem::NewEvent()
{
    // The linker makes the item inside the event list; a class for type 1010 that is not a
    // calendar item aborts, and the new item takes this calendar.
    auto* item = dynamic_cast<TKobCalitmItem*>(Linker().NewItemInList(TKobCalitmList::kObjectType, GetEvents()));
    if (!item)
        throw AbortError(QStringLiteral("Třída záznamů typu %1 není položka kalendáře").arg(TKobCalitmList::kObjectType));
    item->SetCalendar(Ident());
    return item;
}

TKobCalmsgList& TKobEvicalItem::GetAlertList()
{
    // A new calendar gets an empty list that already carries the calendar-level scope.
    if (!m_alerts) {
        auto list = NewSQLObject<TKobCalmsgList>(this);
        list->SetModel(Connection());
        list->SetScope(TReminderScope{Ident(), 0, 0});
        if (!IsNew() && Ident() > 0) {
            BindInteger(list->GetParamFields(), QStringLiteral("sevical"), Ident());
            list->LoadSQL(QStringLiteral("SELECT * FROM calmsg WHERE (evical<>0 OR evical IS NOT NULL) AND "
                                         "evical=:sevical AND calitm=0 AND calpol=0"));
        }
        m_alerts = std::move(list);
    }
    return *m_alerts;
}

int TKobEvicalItem::CountEvents()
{
    // Counts every row of the calendar, the recycle group included; no row read gives 0.
    TZelSelector selector(Connection());
    selector.SQL << QStringLiteral("SELECT count(*) AS pocet FROM calitm WHERE evical=:sevical");
    BindInteger(selector.GetParams(), QStringLiteral("sevical"), Ident());
    selector.Execute();
    return selector.Rows.IsEmpty() ? 0 : IntegerOrZero(selector.Rows.GetRow(0), QStringLiteral("pocet"));
}

QString TKobEvicalItem::Name()
{
    // The calendar's name is the text of its parameter nazkal.
    return ParamByName(QStringLiteral("nazkal"))->GetText();
}

// ------------------------------------------------------------------------------------------------
// Lists of calendars

TKobEvicalList::TKobEvicalList()
{
    SetTableName(QStringLiteral("evical"));
    SetItemClass<TKobEvicalItem>();
    SetObjectType(kObjectType);
    // Parameter 1 is the calendar's name.
    GetSortFields().AddField(QStringLiteral("1"), zft_integer, QStringLiteral("-1"));
}

TKobEvicalItem* TKobEvicalList::GetCalendar(int index) const
{
    return static_cast<TKobEvicalItem*>(GetItem(index));
}

TKobEvicalItem* TKobEvicalList::FindCalendar(int ident) const
{
    return static_cast<TKobEvicalItem*>(FindById(ident));
}

void TKobEvicalList::SetRangeFrom(std::optional<WallTime> from)
{
    m_window.From = from;
    for (int i = 0; i < TSQLListObject::Count(); ++i)
        static_cast<TKobEvicalItem*>(TSQLListObject::GetItem(i))->SetRangeFrom(from);
}

void TKobEvicalList::SetRangeTo(std::optional<WallTime> to)
{
    m_window.To = to;
    for (int i = 0; i < TSQLListObject::Count(); ++i)
        static_cast<TKobEvicalItem*>(TSQLListObject::GetItem(i))->SetRangeTo(to);
}

TKobEvicalCreateList::TKobEvicalCreateList()
{
    // The rows are the creatable calendars: the read-rights filter does not apply to them.
    SetShowAll(true);
}

// Appends a condition to the given text: calendars the user owns, or whose group grants the user
// creation (iscrea=1). The text must therefore end inside a WHERE clause, as "WHERE 1=1" does. It
// is kept for Reload.
void TKobEvicalCreateList::LoadSQL(const QString& text)
{
    m_text = text;
    const int user = CurrentUser();
    // The user is bound twice because each placeholder appears once.
    BindInteger(GetParamFields(), QStringLiteral("susride1"), user);
    BindInteger(GetParamFields(), QStringLiteral("susride2"), user);
    TSQLListObject::LoadSQL(text + QStringLiteral(" AND ((usride=:susride1) OR (sysgrp IN (SELECT sysgrp FROM grpusr "
                                                  "WHERE usride=:susride2 AND iscrea=1)))"));
}

void TKobEvicalCreateList::Reload()
{
    ClearItems();
    LoadSQL(m_text);
}

TKobEvicalItem* FindCalendar(TZelDBModel& connection, int ident)
{
    // Idents of 0 or below are never looked up.
    if (ident <= 0)
        return nullptr;
    // The main connection uses the creatable list, loaded once into the client's cache; an ident
    // not in it, i.e. not creatable for the user, gives nullptr.
    if (TLNVGlobal* global = ClientOf(connection)) {
        auto& list = static_cast<TKobEvicalCreateList&>(global->CachedList(
            kCreatableKey, [] { return std::unique_ptr<TSQLListObject>(NewSQLObject<TKobEvicalCreateList>()); },
            [](TSQLListObject& made) { made.LoadSQL(QStringLiteral("SELECT * FROM evical WHERE 1=1")); }));
        return list.FindCalendar(ident);
    }
    // Outside the client (or on another connection): one calendar, looked up now and kept for the
    // thread until the next look-up of that thread.
    thread_local std::unique_ptr<TKobEvicalCreateList> single;
    // Each call replaces the thread's list, so a pointer from the previous call on this thread no
    // longer holds.
    single = NewSQLObject<TKobEvicalCreateList>();
    single->SetModel(&connection);
    single->LoadSQL(QStringLiteral("SELECT * FROM evical WHERE ident=%1").arg(ident));
    return single->FindCalendar(ident);
}

void ForgetCreatableCalendars()
{
    if (auto* global = dynamic_cast<TLNVGlobal*>(CurrentAppContext()))
        global->SetCachedList(kCreatableKey, nullptr);
}

// ------------------------------------------------------------------------------------------------
// Views

void TKobCaldisItem::InitNew()
{
    // A new hidden-calendar row starts with stadis 1.
    TSQLItemObject::InitNew();
    FieldByName(QStringLiteral("stadis"))->SetAsInteger(1);
}

TKobCaldisList::TKobCaldisList()
{
    SetTableName(QStringLiteral("caldis"));
    SetItemClass<TKobCaldisItem>();
}

// A linear scan of the loaded rows; true as soon as any row names the calendar.
bool TKobCaldisList::IsHidden(int evical) const
{
    for (int i = 0; i < Count(); ++i) {
        if (IntegerOrZero(*GetItem(i), QStringLiteral("evical")) == evical)
            return true;
    }
    return false;
}

TKobCalvieItem::TKobCalvieItem() = default;
TKobCalvieItem::~TKobCalvieItem() = default;

void TKobCalvieItem::Create(TSQLObject* owner)
{
    TQDMParametryItem::Create(owner);
    SetObjectType(TKobCalvieList::kObjectType);
    SetTableCode(TKobCalvieList::kTableCode);
}

void TKobCalvieItem::InitNew()
{
    // The defaults for workfr and workto are written only when the parameter has a value field.
    TQDMParametryItem::InitNew();
    if (TZelField* from = ParamByName(QStringLiteral("workfr"))->GetValueField())
        from->SetAsFloat(0.3125);
    if (TZelField* to = ParamByName(QStringLiteral("workto"))->GetValueField())
        to->SetAsFloat(0.666);
}

void TKobCalvieItem::Save()
{
    // After the view's own save, each hidden row is pointed at the view's ident; only rows holding
    // another value are changed, then the list is saved.
    TQDMParametryItem::Save();
    if (m_hidden) {
        for (int i = 0; i < m_hidden->Count(); ++i) {
            TZelField* view = m_hidden->GetItem(i)->FieldByName(QStringLiteral("calvie"));
            if (IntegerOrZero(view) != Ident())
                view->SetAsInteger(Ident());
        }
        m_hidden->Save();
    }
}

TKobCaldisList& TKobCalvieItem::GetHiddenList()
{
    // Rows are read only for a stored view; a new view gets an empty list.
    if (!m_hidden) {
        auto hidden = NewSQLObject<TKobCaldisList>(this);
        hidden->SetModel(Connection());
        if (!IsNew() && Ident() > 0) {
            BindInteger(hidden->GetParamFields(), QStringLiteral("scalvie"), Ident());
            hidden->LoadSQL(QStringLiteral("SELECT * FROM caldis WHERE calvie=:scalvie"));
        }
        m_hidden = std::move(hidden);
    }
    return *m_hidden;
}

TKobCalvieList::TKobCalvieList()
{
    SetTableName(QStringLiteral("calvie"));
    SetItemClass<TKobCalvieItem>();
    SetObjectType(kObjectType);
}

void TKobCallstItem::InitNew()
{
    TSQLItemObject::InitNew();
    // A new row takes ident -1 in place of the one set by the inherited InitNew.
    SetIdent(-1);
}

} // namespace beacon
