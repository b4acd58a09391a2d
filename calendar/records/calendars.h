#pragma once
// Calendars (table `evical`, object type 1000, table code 14), favourite views of the calendar
// window (`calvie`, object type 1020, table code 18) with the calendars a view hides (`caldis`), and
// the plain rows of `callst`.
//
// A calendar is a parameter record (name, description, feed address, identifier, data source in
// `parval`) whose owner and group decide who sees it: a user reads the calendars he owns or whose
// group gives him `isread`, and may create items in those he owns or whose group gives him
// `iscrea` (TKobEvicalCreateList; the client caches one, FindCalendar looks in it). An item takes
// the colour and group of its calendar, so the same group rights apply to the item.
//
// A calendar's events for a date window are the items with an occurrence in the window, the items
// never expanded, and the repeating items not yet expanded to the window's end; items in the
// recycle group are never loaded for expansion (their occurrences are gone and must stay gone).
#include "calendar/records/calendaritems.h"
#include "calendar/records/fieldtimes.h"
#include "paramrecords/paramrecord.h"

#include <memory>

namespace beacon {

class TKobCalmsgList;
class TKobCaldisList;

class TKobEvicalItem : public TQDMParametryItem
{
public:
    TKobEvicalItem();
    ~TKobEvicalItem() override;

    // Object type 1000, table code 14.
    void Create(TSQLObject* owner) override;
    QString GetTableName() const override { return QStringLiteral("evical"); }
    // Inherited; the loaded events with this calendar, the default reminders with its scope.
    void Save() override;
    // The calendar's items, occurrences and reminders (three statements), then the record.
    void Delete() override;
    // With the delete right, through the recycle group; a calendar keeps its items there.
    bool Remove() override;

    const TCalendarWindow& Window() const { return m_window; }
    // The window bound, passed on to the loaded events.
    void SetRangeFrom(std::optional<WallTime> from);
    void SetRangeTo(std::optional<WallTime> to);
    // The items of the window (see the header), loaded on first use; none while the calendar is
    // hidden (Selected). Every call passes the window on.
    TKobCalitmList& GetEvents();
    bool EventsLoaded() const { return m_events != nullptr; }
    void ReloadEvents();
    // A new item of this calendar in the events, made by the object linker.
    TKobCalitmItem* NewEvent();
    // The calendar's default reminders, loaded on first use.
    TKobCalmsgList& GetAlertList();
    int CountEvents();
    QString Name();

private:
    TCalendarWindow m_window;
    std::unique_ptr<TKobCalitmList> m_events;
    std::unique_ptr<TKobCalmsgList> m_alerts;
};

class TKobEvicalList : public TQDMParametryList
{
public:
    static constexpr int kObjectType = 1000;
    static constexpr int kTableCode = 14;

    // Table "evical", object type 1000, sorted by parameter 1 (the name).
    TKobEvicalList();
    TKobEvicalItem* GetCalendar(int index) const;
    TKobEvicalItem* FindCalendar(int ident) const;
    // The window bound, passed on to every calendar.
    void SetRangeFrom(std::optional<WallTime> from);
    void SetRangeTo(std::optional<WallTime> to);

private:
    TCalendarWindow m_window;
};

// The calendars the current user may create items in.
class TKobEvicalCreateList : public TKobEvicalList
{
public:
    TKobEvicalCreateList();
    // The text + " AND ((usride=:susride1) OR (sysgrp IN (SELECT sysgrp FROM grpusr WHERE
    // usride=:susride2 AND iscrea=1)))" with the current user bound twice; no read-rights clause.
    void LoadSQL(const QString& text) override;
    void Reload() override;

private:
    QString m_text;
};

// The calendar of that ident among those the current user may create items in, or nullptr: in the
// client from its cached list (loaded once with "SELECT * FROM evical WHERE 1=1"), elsewhere
// looked up on the connection.
TKobEvicalItem* FindCalendar(TZelDBModel& connection, int ident);
// Drops the client's cached list (after calendars or their groups changed).
void ForgetCreatableCalendars();

// A calendar hidden in a view.
class TKobCaldisItem : public TSQLItemObject
{
public:
    QString GetTableName() const override { return QStringLiteral("caldis"); }
    // The columns, `stadis` 1.
    void InitNew() override;
};

class TKobCaldisList : public TSQLListObject
{
public:
    TKobCaldisList();
    bool IsHidden(int evical) const;
};

class TKobCalvieItem : public TQDMParametryItem
{
public:
    TKobCalvieItem();
    ~TKobCalvieItem() override;

    // Object type 1020, table code 18.
    void Create(TSQLObject* owner) override;
    QString GetTableName() const override { return QStringLiteral("calvie"); }
    // Inherited; visible hours 7:30 to about 16:00 (`workfr` 0.3125, `workto` 0.666).
    void InitNew() override;
    // Inherited; the loaded hidden calendars with this view.
    void Save() override;
    // The hidden calendars, loaded on first use.
    TKobCaldisList& GetHiddenList();

private:
    std::unique_ptr<TKobCaldisList> m_hidden;
};

class TKobCalvieList : public TQDMParametryList
{
public:
    static constexpr int kObjectType = 1020;
    static constexpr int kTableCode = 18;
    TKobCalvieList();
};

// A row of `callst`: a new one has ident -1.
class TKobCallstItem : public TSQLItemObject
{
public:
    QString GetTableName() const override { return QStringLiteral("callst"); }
    void InitNew() override;
};

} // namespace beacon
