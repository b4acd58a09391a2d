#pragma once
// Recurrence of calendar items: which days a rule makes an occurrence on, and the expansion of a
// rule over a range of days into occurrences. Pure: no database, no records; the record classes
// only persist what this returns.
//
// A rule is the item's recurrence kind (`reptyp`), period (`repper`), detail bits (`repdet`),
// first occurrence (`platod` .. `platdo`) and end day (`repend`, exclusive). Weeks are blocks of
// seven days counted from the first day, not calendar weeks; "monthly" matches the same day of the
// month (bit 10) and/or the same n-th weekday of the month (bit 11: "the second Tuesday", n taken
// from the first day as (day of month - 1) div 7 + 1, RFC 5545 BYDAY=2TU). Days before the first
// day never qualify.
//
// Occurrence times: a one-time item's occurrence is its own from and to exactly; a repeated
// occurrence starts at the first occurrence's time of day on its day, rounded to the half hour,
// and keeps the first occurrence's length. All of it wall-clock arithmetic (walltime.h).
//
// Expansion walks days: from the first day not yet examined (the item's `lstgen`) up to the last
// day of the window, each day examined once per item, ever. NextOccurrence is the test of one
// day; ExpandDayByDay is that walk literally (the reference); Expand computes the same result by
// jumping from one qualifying day straight to the next, so it costs time in proportion to the
// occurrences (and months) in the range, not to the days and never to the age of the series. A
// randomised test holds the two equal, results and next day both. Expanding [a, b] and then from
// the returned next day to c gives exactly the occurrences of expanding [a, c].
#include "calendar/engine/walltime.h"

#include <QtGlobal>

#include <optional>
#include <vector>

namespace beacon {

// Recurrence kinds (`reptyp`).
namespace RepeatKind {
inline constexpr int Once = 1;
inline constexpr int Daily = 2;
inline constexpr int Weekly = 3;
inline constexpr int Monthly = 4;
inline constexpr int Yearly = 5;
} // namespace RepeatKind

// Detail bits (`repdet`); bit n has the value 1 << n.
namespace RepeatBits {
inline constexpr quint32 Sunday = 1u << 1;
inline constexpr quint32 Monday = 1u << 2;
inline constexpr quint32 Tuesday = 1u << 3;
inline constexpr quint32 Wednesday = 1u << 4;
inline constexpr quint32 Thursday = 1u << 5;
inline constexpr quint32 Friday = 1u << 6;
inline constexpr quint32 Saturday = 1u << 7;
inline constexpr quint32 Weekdays = Sunday | Monday | Tuesday | Wednesday | Thursday | Friday | Saturday;
inline constexpr quint32 SameDayOfMonth = 1u << 10;
inline constexpr quint32 SameWeekdayOfMonth = 1u << 11;
} // namespace RepeatBits

// The bit of a weekday (1 Monday .. 7 Sunday).
quint32 WeekdayBit(int dayOfWeek);

struct RecurrenceRule
{
    int kind = 0;         // RepeatKind; any other value makes no occurrence
    int period = 1;       // every n-th day, week, month or year; 0 or less counts as 1
    quint32 details = 0;  // RepeatBits
    WallTime from;        // the first occurrence
    WallTime to;
    // No occurrence starts on or after this day; none (or day 0) means no end.
    std::optional<qint64> endDay;

    qint64 FirstDay() const { return from.Day(); }
    qint64 Length() const { return to - from; }
    int Period() const { return period > 0 ? period : 1; }
    bool HasEnd() const { return endDay.has_value() && *endDay != 0; }
};

struct Occurrence
{
    WallTime from;
    WallTime to;
    bool operator==(const Occurrence&) const = default;
};

// The test of one candidate day.
struct DayResult
{
    std::optional<Occurrence> occurrence; // the day qualifies
    // The day to go on from: the day itself, or a later one the walk may skip to (the end day of a
    // one-time occurrence, 363 days on after a yearly one). A repeated occurrence never hides the
    // next one: a monthly occurrence longer than a month still has the next month's beside it.
    qint64 resumeDay = 0;
};
DayResult NextOccurrence(const RecurrenceRule& rule, qint64 day);

struct Expansion
{
    std::vector<Occurrence> occurrences; // ordered by day
    qint64 nextDay = 0;                  // the first day not yet examined (the new `lstgen`)
    bool examined = false;               // whether the walk looked at all (firstDay <= lastDay)
};
// The walk over the days firstDay .. lastDay (inclusive); it stops early at the rule's end day.
Expansion ExpandDayByDay(const RecurrenceRule& rule, qint64 firstDay, qint64 lastDay);
// The same result without visiting every day.
Expansion Expand(const RecurrenceRule& rule, qint64 firstDay, qint64 lastDay);

// An occurrence as the local clock shows it: one that starts at a wall time the spring change
// skips starts one gap later, with its length (a 02:30 daily item is at 03:30 that night, as RFC
// 5545 reads a zone's skipped time). The expansion itself stays wall-clock arithmetic; what is
// stored and compared with what is stored takes this.
Occurrence OnTheLocalClock(const Occurrence& occurrence);

// The end day (`repend`, exclusive) that leaves the rule exactly `count` occurrences: the day after
// the day that makes the count-th one. None when the rule (within its own end, if it has one) makes
// fewer, or for a count below 1. This is how a number of occurrences (RFC 5545 COUNT) becomes an
// item's end, which is all the item stores.
std::optional<qint64> EndDayAfterCount(const RecurrenceRule& rule, int count);

// The whole series takes an edited occurrence's time and length but keeps its first day:
// from := half-hour rounded (first day + time of day of the edited from), to := half-hour rounded
// (from + the edited length).
Occurrence SeriesTimesFromEdit(WallTime seriesFrom, WallTime editedFrom, WallTime editedTo);

// A task finished at a time: it ends at the time rounded to the half hour and starts its length
// before that, rounded too.
Occurrence FinishedTimes(WallTime at, qint64 length);

} // namespace beacon
