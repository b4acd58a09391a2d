#pragma once
// Calendar items (table `calitm`, object type 1010, table code 15): appointments and tasks,
// including the tasks that the record model attaches to business records. An item is a
// column-stored parameter record: its parameters live in the columns i_ + name (subject,
// description, place, state, from, to, recurrence kind, period, detail bits and end, record kind,
// location). Its plain columns: the calendar (`evical`), the expansion day (`lstgen`), the created
// and last-saved stamps (`platod`, `platdo`), and for a task the record it belongs to (`reftyp`,
// `refeid`) and that record's date parameters it follows (`fldstr`, `fldend`).
//
// An item is expanded into stored occurrences (occurrences.h), each with copies of the item's
// reminder templates (reminders.h). The expansion marker `lstgen`, the first day not examined yet,
// is the contract between clients that expand the same item; beside it `fstgen`, the first day
// examined, when the expansion began after the series' first day (an imported series begun years
// ago is expanded from a year before the window shown; its past waits until a user looks back,
// and an export knows it was never examined, not deleted). The item keeps both out of its field
// list, so saving the item never writes them; only the expansion (FillCalpol) and the operations
// that rebuild a series change them, each after taking the item's row lock:
//  - FillCalpol computes the occurrences from `lstgen` to the end of the window and, when the
//    window starts before `fstgen`, from the window's start (never before the first day) to the
//    day before `fstgen` (recurrence.h), then, in one transaction, moves the markers by
//    compare-and-set ("UPDATE ... WHERE they are still the values read") and inserts the
//    occurrences with their reminders. When another client moved them first, nothing is inserted:
//    the markers are read again and only what is left is expanded, and the occurrence list is read
//    again with the other client's rows. When another client is expanding at that moment (a lock
//    conflict), it waits a little and tries again. So two clients never store an occurrence twice,
//    and a failure leaves neither rows nor markers. Days without an occurrence take no transaction
//    once the item has a marker: the markers stay and those days are computed again next time (a
//    view over many past one-time items writes nothing).
//  - ClearOccurrences and DeleteOccurrencesFrom lock the row first (they empty or keep the
//    markers).
//
// Scopes of a change to one occurrence (ApplyToOccurrence) and of a deletion (DeleteOccurrence):
// 0 cancel (nothing at all, the reminders included), 1 only this one, 2 all, 3 this and the later
// ones. After each, every item and occurrence has reminder rows of its own: a detached or new
// series takes new rows, and a series that takes an edited occurrence's reminders takes copies.
// "This and later" cuts the old series at the earlier of the occurrence's day and the day it was
// moved to. A known limit, kept: an occurrence taken out of a series ("only this one") leaves no
// exception behind, so a later change of the whole series makes it again beside the detached item.
#include "calendar/engine/recurrence.h"
#include "calendar/records/fieldtimes.h"
#include "paramrecords/columnparams.h"
#include "paramrecords/extraparams.h"

#include <functional>
#include <memory>
#include <optional>

namespace beacon {

class TKobCalitmItem;
class TKobCalpolList;
class TKobCalpolItem;
class TKobCalmsgList;
class TKobEvicalItem;

// Scopes of ApplyToOccurrence and DeleteOccurrence.
namespace OccurrenceScope {
inline constexpr int Cancel = 0;
inline constexpr int ThisOne = 1;
inline constexpr int All = 2;
inline constexpr int ThisAndLater = 3;
} // namespace OccurrenceScope

class TKobCalitmList : public TKOBParametryList
{
public:
    static constexpr int kObjectType = 1010;
    static constexpr int kTableCode = 15;

    TKobCalitmList();

    const TCalendarWindow& Window() const { return m_window; }
    void SetRangeFrom(std::optional<WallTime> from) { m_window.From = from; }
    void SetRangeTo(std::optional<WallTime> to) { m_window.To = to; }
    int Calendar() const { return m_calendar; }
    // Stores the calendar and sets it on every item.
    void SetCalendar(int evical);
    // Expands every item up to the window's end.
    void FillAll();
    TKobCalitmItem* GetCalitm(int index) const;

private:
    TCalendarWindow m_window;
    int m_calendar = 0;
};

// Expands the items that may have occurrences in a range not made yet: repeating items not
// expanded to its end (those never expanded too), one-time items never expanded whose time lies
// in it, and series whose past was left for later that the range looks back at. `calendarCondition`
// chooses the calendars ("evical IN (...)", "1=1"). Each item in a transaction of its own.
void ExpandItemsForRange(TZelDBModel& connection, WallTime from, WallTime to, const QString& calendarCondition);

// The tasks of one business record (made by the record model's reminder host).
class TKobCalitmEventList : public TKobCalitmList
{
public:
    void SetOwnerRecord(int reftyp, int refeid)
    {
        m_reftyp = reftyp;
        m_refeid = refeid;
    }
    int OwnerType() const { return m_reftyp; }
    int OwnerIdent() const { return m_refeid; }
    // `reftyp` and `refeid` of the owner record into every task, then the list's save.
    void Save() override;
    // The first task following the parameter (`fldend`) that is not finished: a task with at least
    // one occurrence, all of them done, is finished; one without occurrences is open. nullptr when
    // there is none.
    TKobCalitmItem* FindOpenTask(const QString& parameterName);

private:
    int m_reftyp = 0;
    int m_refeid = 0;
};

class TKobCalitmItem : public TKOBParametryItem
{
public:
    TKobCalitmItem();
    ~TKobCalitmItem() override;

    // --- record overrides -------------------------------------------------------------------
    // Object type 1010, table code 15; the owner list's calendar.
    void Create(TSQLObject* owner) override;
    QString GetTableName() const override { return QStringLiteral("calitm"); }
    // Inherited (owner, colour 1, group, parameter defaults), never expanded, created now, from now.
    void InitNew() override;
    // The loaded row without `lstgen`, which the item keeps apart.
    void SetFields(const TZelFields& fields) override;
    void SetNew(bool flag) override;
    // The calendar column: SetCalendar, and from a calendar the user may create in: its colour,
    // group and default reminders (replacing the item's templates).
    void FieldChanged(TZelField& field) override;
    // The calendar and the duration from the loaded row.
    void HookFields() override;
    // Inherited; then "Není zadán předmět", "není zadán termín od", "není zadán termín do".
    void Validate() override;
    // The row (never `lstgen`), values, tasks, files; the reminder templates with the item's scope;
    // an expansion when the dates changed, the item is new or was never expanded; the occurrences.
    void Save() override;
    // Without the delete right nothing (false); else the occurrences and their reminders now, the
    // templates with the row, and the row through the recycle group.
    bool Remove() override;
    // Every occurrence and reminder (all levels) and the row.
    void Delete() override;
    void ParamChanged(TQDMparamsItem& parameter) override;
    // Inherited; the reminder templates from the source's, the duration and the calendar.
    void AssignRecord(TQDMParametryItem& source, int mode) override;
    // An element "Appointment" with one child per parameter holding its text.
    void WriteXML(TWRXMLList& xmlList, int mode) override;

    // --- the item ----------------------------------------------------------------------------
    int Calendar() const { return m_calendar; }
    void SetCalendar(int evical);
    // The item's calendar: the owner list's owner, else one loaded by ident (kept with the item).
    virtual TKobEvicalItem* GetCalendar();
    // The list whose window bounds the item's occurrences: the owner list, or for an item outside
    // any list a private one from the item's from to its to + 5 days.
    TKobCalitmList& GetRangeList();
    // For a task of a record (`refeid` > 0): that record, made by the linker and loaded; kept.
    TQDMParametryItem* GetOwnerRecord();
    bool OwnerRecordLoaded() const { return m_ownerRecord != nullptr; }
    // Saves and releases the loaded owner record.
    void SaveOwnerRecord();

    std::optional<WallTime> From() const;
    std::optional<WallTime> To() const;
    qint64 Duration() const { return m_duration; }
    bool IsRepeating() const;
    // Bit n of `repdet` (read every time).
    bool RepeatDay(int bit) const;
    // The item's rule for the recurrence engine.
    RecurrenceRule Rule() const;
    // The first day not yet expanded; none when never expanded.
    std::optional<qint64> ExpandedUntil() const { return m_lstgen; }
    // The first day expanded (the series' first day unless its past was left for later); none when
    // never expanded.
    std::optional<qint64> ExpandedFrom() const
    {
        if (!m_lstgen)
            return std::nullopt;
        if (m_fstgen)
            return m_fstgen;
        const std::optional<WallTime> from = From();
        return from ? std::optional<qint64>(from->Day()) : std::nullopt;
    }

    // The occurrences in the window of GetRangeList, loaded and expanded on first use.
    virtual TKobCalpolList& GetOccurrences();
    bool OccurrencesLoaded() const { return m_occurrences != nullptr; }
    // The days before the first day expanded whose occurrences the series does not have (`exdays`:
    // an imported series' exceptions in its past not expanded yet): the expansion makes none on
    // them. Ordered, without repeats.
    std::vector<qint64> ExceptionDays() const;
    void SetExceptionDays(const std::vector<qint64>& days);

    // Expands the item up to the day of the window's end, and back to its start (see the header).
    void FillCalpol();
    // What the first expansion of this item stores when it is saved as a new item (FillCalpol on
    // an item never expanded, up to the window of GetRangeList): the occurrences on the local
    // clock without the exception days, and the markers it leaves. No `until` when it stores
    // nothing: a recycled item, one without a from, a window that ends before it.
    struct FirstExpansion
    {
        std::vector<Occurrence> occurrences;
        std::optional<qint64> until;
        std::optional<qint64> from;
    };
    FirstExpansion ExpandFirst();
    // The first expansion of an item never expanded begins on this day when its series began
    // earlier (and the window does not start before it): the days before wait until a window
    // looks back at them. An import sets it so an old series costs by the days shown, not by its
    // age.
    void SetExpansionStart(qint64 day) { m_expansionStart = day; }
    // The test of one day: adds the occurrence when the day qualifies; the day to go on from.
    qint64 NextOccurrence(qint64 day);
    // Appends an occurrence with fresh copies of the reminder templates (finished when the
    // occurrence is already over).
    TKobCalpolItem* AddOccurrence(WallTime from, WallTime to);
    // Deletes every occurrence (stored ones too, with their reminders) and empties `lstgen`, so the
    // next expansion makes the series anew.
    void ClearOccurrences();
    // Every occurrence done (false without occurrences).
    bool AllDone();
    // A task finished at a time: when its from and to fall on one day, every occurrence ends at the
    // time (rounded) with its length, is done with its reminders finished, and is saved.
    void FinishAt(WallTime time);

    // The reminder templates (calmsg rows with calpol 0), loaded on first use for a stored item.
    TKobCalmsgList& GetAlertList();
    bool AlertListLoaded() const { return m_alerts != nullptr; }
    // The templates := copies of the calendar's default reminders.
    void CopyCalendarAlerts(TKobEvicalItem& calendar);
    // The templates are the occurrence's reminders, the same rows (the event dialog edits an
    // occurrence's reminders as the templates of its copy of the item).
    void UseOccurrenceReminders(TKobCalpolItem& occurrence);

    // Called when the from of the item changed (the event dialog listens).
    std::function<void(TKobCalitmItem&)> OnDateChange;

    // The change of one occurrence (the event dialog brackets the call): `copy` is the edited copy
    // of the item whose from and to are the occurrence's and whose reminder templates are the
    // occurrence's reminders. The item must be the stored row (not new).
    static void ApplyToOccurrence(TKobCalitmItem& item, TKobCalitmItem& copy, TKobCalpolItem& occurrence, int scope);
    static void DeleteOccurrence(TKobCalitmItem& item, TKobCalpolItem& occurrence, int scope);

protected:
    TZelField* Column(const char* name) const;
    TZelField* ParamField(const char* name) const;

private:
    // `lstgen` and `fstgen` as days.
    struct ExpansionMarkers
    {
        std::optional<qint64> until;
        std::optional<qint64> from;
    };
    // What an expansion examines now: the days back before the ones examined (an empty range when
    // backFirst > backLast) and the days after them, and the markers it then leaves (`until` set
    // by the caller).
    struct PendingDays
    {
        qint64 backFirst = 0;
        qint64 backLast = -1;
        qint64 first = 0;
        qint64 last = -1;
        ExpansionMarkers next;
    };
    PendingDays Pending(const ExpansionMarkers& markers);
    // The occurrences an expansion made as they are stored: on the local clock, the exception
    // days left out.
    std::vector<Occurrence> StoredForm(std::vector<Occurrence> made) const;
    // Writes the markers by compare-and-set; true when the row still held `expected`.
    bool MoveExpansionMarkers(const ExpansionMarkers& expected, const ExpansionMarkers& next);
    // Reads the markers as stored now.
    ExpansionMarkers StoredExpansionMarkers();
    // Takes the item's row lock: the start of every change of the stored series.
    void LockSeries();
    // The occurrence list without expanding (made empty, without reading, when not to load).
    TKobCalpolList& OccurrenceList(bool load = true);
    // The reminder templates, made on first use and loaded only when asked.
    TKobCalmsgList& AlertList(bool loadStored);
    void LoadOccurrences(TKobCalpolList& list);
    void SetParamTime(const char* name, WallTime time);

    int m_calendar = 0;
    qint64 m_duration = WallTime::SecondsPerHalfHour;
    std::optional<qint64> m_lstgen;
    std::optional<qint64> m_fstgen;
    qint64 m_expansionStart = 0;
    std::unique_ptr<TKobCalpolList> m_occurrences;
    std::unique_ptr<TKobCalmsgList> m_alerts;
    std::unique_ptr<TQDMParametryItem> m_ownerRecord;
    std::unique_ptr<TKobEvicalItem> m_ownCalendar;
    std::unique_ptr<TKobCalitmList> m_ownRange;
    bool m_assigning = false;

    // Writes the rows of new items through one reused item (itemwriter.h).
    friend class TKobCalitmWriter;
};

// An item reached from a due reminder: its calendar is always loaded by ident.
class TKobCalitmAlertItem : public TKobCalitmItem
{
public:
    TKobCalitmAlertItem();
    ~TKobCalitmAlertItem() override;
    TKobEvicalItem* GetCalendar() override;

private:
    std::unique_ptr<TKobEvicalItem> m_calendarById;
};

} // namespace beacon
