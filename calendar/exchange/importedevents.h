#pragma once
// What every import (an iCalendar tree, an own XML export, an on-line feed) makes of its source
// before anything is stored: the events, read and checked whole, then stored as new items of the
// calendar. A source that cannot be read leaves the calendar as it was.
//
// An iCalendar event becomes what the items can hold:
//  - a rule the item model holds exactly becomes the item's rule (DAILY with BYDAY as the weekly
//    kind with those days; WEEKLY with the weeks counted from WKST, which the items count from the
//    first day: a rule whose first week holds only days on or after the first start is the same,
//    one whose first week would be cut is stored as those first occurrences as one-time items and
//    the series from its second counted week);
//  - a rule's days and times are those of its start's zone (UTC, a zone the file defines or the
//    system knows). The items keep the local clock: the series is stored at the local time of its
//    first occurrence when every occurrence (to its end, or three decades on) has the same instant
//    there (a series in the local zone always, 02:00-02:59 included, whose skipped 02:30 is 03:30
//    as RFC 5545 reads it; a series in another zone that never meets a change where the two
//    differ). A bounded series that meets such changes keeps them as exceptions (those occurrences
//    taken out and stored at the zone's time as one-time items). One that is not bounded is stored
//    on the local clock with a note saying where it differs;
//  - a rule the items cannot hold (BYSETPOS, a last day of the month, several months, an hourly
//    frequency, EXRULE ...) keeps the event once, at its start, with a note saying so;
//  - a note is the first line of the item's description, a log line and one of the import's
//    notices;
//  - the start (DTSTART) is always an occurrence, RDATE adds one-time items beside it;
//  - EXDATE and a moved occurrence (a VEVENT with the master's UID and a RECURRENCE-ID) remove that
//    occurrence from the stored series; the moved one is an item of its own (as "only this one"
//    makes it in the calendar), a cancelled one is only removed. A UTC exception against a floating
//    series that names no occurrence at its instant takes the one its digits write. An exception
//    that names no occurrence is logged;
//  - a DURATION adds its days on the calendar and its hours in real time (RFC 5545);
//  - the times are rounded to the half hour, the length never below the event's own.
#include "calendar/engine/recurrence.h"

#include <QDomElement>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace beacon {

class TKobEvicalItem;
class TKobCalitmItem;

struct ImportedEvent
{
    QString subject;
    QString description;
    QString place;
    WallTime from;
    WallTime to;
    int kind = RepeatKind::Once;
    int period = 0;
    quint32 details = 0;
    std::optional<qint64> endDay; // `repend`, exclusive
    // Occurrences the stored series loses: their starts, and the days of whole-day exceptions.
    std::vector<WallTime> removedStarts;
    std::vector<qint64> removedDays;
};

// The events of an iCalendar tree's VEVENT elements (names looked up whatever their case), in the
// order of the file with the one-time items a series needs after it. Without `notices`, an event
// that cannot be read fails the whole with an AbortError naming it (its summary) and the value.
// With them, such an event is left out and said there, and so is every event stored otherwise than
// the file says.
std::vector<ImportedEvent> EventsOfTree(const QDomElement& root, QStringList* notices = nullptr);

// Called after every stored item and at the end: done of total.
using ImportProgress = std::function<void(int done, int total)>;

// Makes `count` new items of the calendar in one transaction: each is made, filled by `fill`,
// validated and saved (which expands it); on any failure everything is rolled back, the calendar's
// loaded items are read again and the failure is passed on. Returns the count.
int StoreInOneTransaction(TKobEvicalItem& calendar, int count, const std::function<void(int index, TKobCalitmItem& item)>& fill);

// How StoreEvents writes the events whose occurrences stay as the expansion of their new item
// makes them (no exceptions): in bulk, through one reused item and statements prepared once
// (TKobCalitmWriter, calendar/records/itemwriter.h), or item by item through the records, as the
// events with exceptions always are. Both write the same rows.
enum class EventStore { Bulk, ItemByItem };

// Stores the events as new items in transactions of a few hundred, with progress. Texts the
// database's character set cannot hold take their nearest letters (else "?"); an item that still
// cannot be stored is logged with its reason and skipped, and the others are stored (a
// transaction that fails is stored again event by event, item by item). A series is expanded from
// a year before the window the calendar shows (the import day when it shows none), or from its
// earliest exception when that is earlier, so an old series costs what a young one does; its past
// is expanded when a user looks back (calendaritems.h). Its exceptions are applied to the stored
// occurrences. The calendar's events, when loaded, are read again at the end. Returns how many
// events were stored.
int StoreEvents(TKobEvicalItem& calendar, const std::vector<ImportedEvent>& events, const ImportProgress& progress = {},
                EventStore how = EventStore::Bulk);

// The events of a transaction of StoreEvents.
inline constexpr int kImportBatch = 250;

} // namespace beacon
