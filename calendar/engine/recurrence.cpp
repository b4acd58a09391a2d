/*
 * Finds the days a recurrence rule fills and makes occurrences of them. NextOccurrence tests a
 * single day, and ExpandDayByDay feeds it every day of a range; Expand instead asks
 * NextQualifyingDay, whose per-kind arithmetic jumps to the first qualifying day up to a limit.
 * Monthly rules step through a month index with integer date conversions, yearly ones through
 * QDate. EndDayAfterCount expands a few years at a time until the count-th occurrence is reached.
 */
#include "calendar/engine/recurrence.h"

#include <algorithm>

namespace beacon {

namespace {

// Counts months from January of year 0, so the difference of two indexes is the months between
// them: March 2024 is 24290 and January 2025 is 24300, ten apart.
int MonthIndex(const QDate& date)
{
    return date.year() * 12 + (date.month() - 1);
}

// The repeated occurrence on a day: the first occurrence's time of day, rounded, with its length.
Occurrence RepeatedOn(const RecurrenceRule& rule, qint64 day)
{
    const WallTime from = RoundToHalfHour(WallTime::FromDay(day, rule.from.SecondOfDay()));
    return Occurrence{from, from.AddSeconds(rule.Length())};
}

// The first qualifying day in [from, limit], for each kind.
std::optional<qint64> NextDaily(const RecurrenceRule& rule, qint64 from, qint64 limit)
{
    const qint64 start = rule.FirstDay();
    const qint64 p = rule.Period();
    qint64 day = std::max(from, start);
    // Rounds up to a whole number of periods after the first day: first day 100, period 3 and from
    // 104 give rest 1 and day 106.
    const qint64 rest = (day - start) % p;
    if (rest != 0)
        day += p - rest;
    return day <= limit ? std::optional<qint64>(day) : std::nullopt;
}

std::optional<qint64> NextWeekly(const RecurrenceRule& rule, qint64 from, qint64 limit)
{
    if ((rule.details & RepeatBits::Weekdays) == 0)
        return std::nullopt;
    const qint64 start = rule.FirstDay();
    const qint64 p = rule.Period();
    qint64 day = std::max(from, start);
    while (day <= limit) {
        // Seven-day blocks from the first day, of which every p-th counts: with period 2, a day 9
        // days in lies in block 1, so the search jumps to block 2, day 14.
        qint64 block = (day - start) / 7;
        if (block % p != 0) {
            block = (block / p + 1) * p;
            day = start + 7 * block;
            continue;
        }
        // The scan of a counting block stops at the limit; a block with no marked weekday moves
        // the search to the next block.
        const qint64 blockEnd = std::min(start + 7 * block + 6, limit);
        for (; day <= blockEnd; ++day) {
            if (rule.details & WeekdayBit(DayOfWeek(day)))
                return day;
        }
        day = start + 7 * (block + 1);
    }
    return std::nullopt;
}

// A day's year, month and day of month by integer arithmetic on the proleptic Gregorian calendar,
// and back: a monthly rule steps through months by the hundred thousand, where the date class's
// conversions at every step were most of its expansion's time. Day 0 is 30 December 1899.
struct CivilDate
{
    qint64 year;
    int month;
    int day;
};

// The day number of 1 January 1970 counted from 30 December 1899: two days to 1900, then 70 years
// of 365 days and 17 leap days.
constexpr qint64 kDayOf1970 = 25569;

CivilDate CivilOf(qint64 dayNumber)
{
    // Counting from 1 March of year 0 puts a leap day at the end of its year, and 400-year eras of
    // 146097 days repeat exactly: day 25569 gives era 4, year of era 369, day of year 306, shifted
    // month 10, so 1 January 1970.
    const qint64 z = dayNumber - kDayOf1970 + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 dayOfEra = z - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 shiftedMonth = (5 * dayOfYear + 2) / 153; // March is 0
    const int day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    // January and February close the shifted year, so they belong to the next calendar year.
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

qint64 DayOfCivil(qint64 year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468 + kDayOf1970;
}

int DaysInMonth(qint64 year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

std::optional<qint64> NextMonthly(const RecurrenceRule& rule, qint64 from, qint64 limit)
{
    const bool sameDay = rule.details & RepeatBits::SameDayOfMonth;
    const bool sameWeekday = rule.details & RepeatBits::SameWeekdayOfMonth;
    if (!sameDay && !sameWeekday)
        return std::nullopt;
    const qint64 firstDay = rule.FirstDay();
    const CivilDate first = CivilOf(firstDay);
    const qint64 startMonth = first.year * 12 + (first.month - 1);
    const int p = rule.Period();
    const int weekday = DayOfWeek(firstDay);
    // The ordinal of the first day's weekday within its month: the 15th gives (14 / 7) + 1 = 3,
    // the third such weekday.
    const int nth = (first.day - 1) / 7 + 1;
    const qint64 day = std::max(from, firstDay);
    const CivilDate at = CivilOf(day);
    qint64 month = at.year * 12 + (at.month - 1);
    // Moves up to the next month a whole number of periods after the first month.
    if (const qint64 offset = month - startMonth; offset % p != 0)
        month = startMonth + (offset / p + 1) * p;
    for (;; month += p) {
        const qint64 year = month / 12;
        const int monthOfYear = int(month % 12) + 1;
        const qint64 firstOfMonth = DayOfCivil(year, monthOfYear, 1);
        if (firstOfMonth > limit)
            return std::nullopt;
        const qint64 pastMonth = firstOfMonth + DaysInMonth(year, monthOfYear);
        std::optional<qint64> best;
        // Keeps the earliest candidate inside this month and not before the day the search started
        // from; a 31st in a 30-day month, or a fifth weekday the month lacks, leaves the month
        // without a match.
        auto consider = [&](qint64 candidate) {
            if (candidate >= day && candidate < pastMonth && (!best || candidate < *best))
                best = candidate;
        };
        if (sameDay)
            consider(firstOfMonth + first.day - 1);
        if (sameWeekday)
            consider(firstOfMonth + (weekday - DayOfWeek(firstOfMonth) + 7) % 7 + 7 * (nth - 1));
        if (best)
            return *best <= limit ? best : std::nullopt;
    }
}

std::optional<qint64> NextYearly(const RecurrenceRule& rule, qint64 from, qint64 limit)
{
    const QDate start = rule.from.Date();
    const int p = rule.Period();
    qint64 day = std::max(from, rule.FirstDay());
    int year = DateOfDay(day).year();
    const int rest = (year - start.year()) % p;
    if (rest != 0)
        year += p - rest;
    for (;;) {
        const QDate first(year, 1, 1);
        // Testing 1 January against the limit ends the loop even while the candidate is invalid,
        // as a 29 February is in most years; an invalid 1 January ends it too.
        if (!first.isValid() || DayOfDate(first) > limit)
            return std::nullopt;
        const QDate candidate(year, start.month(), start.day());
        if (candidate.isValid()) {
            const qint64 candidateDay = DayOfDate(candidate);
            if (candidateDay >= day)
                return candidateDay <= limit ? std::optional<qint64>(candidateDay) : std::nullopt;
        }
        year += p;
    }
}

std::optional<qint64> NextQualifyingDay(const RecurrenceRule& rule, qint64 from, qint64 limit)
{
    switch (rule.kind) {
    case RepeatKind::Once: {
        const qint64 start = rule.FirstDay();
        return start >= from && start <= limit ? std::optional<qint64>(start) : std::nullopt;
    }
    case RepeatKind::Daily: return NextDaily(rule, from, limit);
    case RepeatKind::Weekly: return NextWeekly(rule, from, limit);
    case RepeatKind::Monthly: return NextMonthly(rule, from, limit);
    case RepeatKind::Yearly: return NextYearly(rule, from, limit);
    default: return std::nullopt;
    }
}

} // namespace

quint32 WeekdayBit(int dayOfWeek)
{
    // Monday (1) is bit 2, Saturday (6) bit 7 and Sunday (7) bit 1, as RepeatBits has them.
    return dayOfWeek == 7 ? RepeatBits::Sunday : (1u << (dayOfWeek + 1));
}

DayResult NextOccurrence(const RecurrenceRule& rule, qint64 day)
{
    DayResult result;
    result.resumeDay = day;
    const qint64 start = rule.FirstDay();
    if (day < start)
        return result;
    const int p = rule.Period();
    switch (rule.kind) {
    case RepeatKind::Once:
        if (day == start) {
            result.occurrence = Occurrence{rule.from, rule.to};
            result.resumeDay = rule.to.Day();
        }
        break;
    case RepeatKind::Daily:
        if ((day - start) % p == 0)
            result.occurrence = RepeatedOn(rule, day);
        break;
    case RepeatKind::Weekly:
        if ((rule.details & WeekdayBit(DayOfWeek(day))) && ((day - start) / 7) % p == 0)
            result.occurrence = RepeatedOn(rule, day);
        break;
    case RepeatKind::Monthly: {
        const QDate date = DateOfDay(day);
        const QDate first = rule.from.Date();
        if ((MonthIndex(date) - MonthIndex(first)) % p != 0)
            break;
        if ((rule.details & RepeatBits::SameDayOfMonth) && date.day() == first.day()) {
            result.occurrence = RepeatedOn(rule, day);
        } else if ((rule.details & RepeatBits::SameWeekdayOfMonth) && DayOfWeek(day) == DayOfWeek(start)
                   && NthWeekdayOfMonth(day) == NthWeekdayOfMonth(start)) {
            result.occurrence = RepeatedOn(rule, day);
        }
        break;
    }
    case RepeatKind::Yearly: {
        const QDate date = DateOfDay(day);
        const QDate first = rule.from.Date();
        if (date.month() == first.month() && date.day() == first.day() && (date.year() - first.year()) % p == 0) {
            result.occurrence = RepeatedOn(rule, day);
            // With the walk's increment the next day examined is day + 364, less than any year, so
            // the next anniversary is not passed.
            result.resumeDay = day + 363;
        }
        break;
    }
    default: break;
    }
    return result;
}

Expansion ExpandDayByDay(const RecurrenceRule& rule, qint64 firstDay, qint64 lastDay)
{
    Expansion expansion;
    qint64 day = firstDay;
    while (day <= lastDay) {
        expansion.examined = true;
        // The end day is exclusive; breaking leaves nextDay at the day it stopped on, so a later
        // call from there breaks at once.
        if (rule.HasEnd() && *rule.endDay <= day)
            break;
        const DayResult result = NextOccurrence(rule, day);
        if (result.occurrence)
            expansion.occurrences.push_back(*result.occurrence);
        if (result.resumeDay > day)
            day = result.resumeDay;
        ++day;
    }
    expansion.nextDay = day;
    return expansion;
}

Expansion Expand(const RecurrenceRule& rule, qint64 firstDay, qint64 lastDay)
{
    Expansion expansion;
    qint64 day = firstDay;
    while (day <= lastDay) {
        expansion.examined = true;
        if (rule.HasEnd() && *rule.endDay <= day)
            break;
        const qint64 limit = rule.HasEnd() ? std::min(lastDay, *rule.endDay - 1) : lastDay;
        const std::optional<qint64> next = NextQualifyingDay(rule, day, limit);
        if (!next) {
            // Nothing qualifies up to the limit, so everything through it counts as examined; if
            // the limit was the day before the end day, the next pass breaks at the end check, as
            // the day-by-day walk does.
            day = limit + 1;
            continue;
        }
        // The day qualifies by construction: a repeated kind needs only its occurrence, which
        // spares the day's checks again (the month's and weekday's conversions of a monthly rule).
        if (rule.kind == RepeatKind::Daily || rule.kind == RepeatKind::Weekly || rule.kind == RepeatKind::Monthly) {
            expansion.occurrences.push_back(RepeatedOn(rule, *next));
            day = *next + 1;
            continue;
        }
        const DayResult result = NextOccurrence(rule, *next);
        expansion.occurrences.push_back(*result.occurrence);
        // Yearly and one-time rules go through NextOccurrence for resumeDay; the later of it and
        // the day, plus one, lands where the day-by-day walk would, 364 days on after a yearly
        // occurrence.
        day = std::max(*next, result.resumeDay) + 1;
    }
    expansion.nextDay = day;
    return expansion;
}

std::optional<qint64> EndDayAfterCount(const RecurrenceRule& rule, int count)
{
    if (count < 1)
        return std::nullopt;
    // The day that made an occurrence: its start less the first occurrence's time of day, to the
    // nearest day (half-hour rounding may have moved the start up to a quarter of an hour, past
    // midnight too).
    const qint64 timeOfDay = rule.kind == RepeatKind::Once ? 0 : rule.from.SecondOfDay();
    const auto dayThatMade = [&](const Occurrence& o) {
        // Adding half a day before taking the day rounds to the nearest day: a 23:50 series rounds
        // its day-d occurrence to 00:00 of day d + 1, and less 23:50 plus twelve hours is 12:10 on
        // day d.
        const qint64 seconds = o.from.Seconds() - timeOfDay + WallTime::SecondsPerDay / 2;
        return WallTime::FromSeconds(seconds).Day();
    };
    const qint64 lastDay = DayOfDate(QDate(9999, 12, 31));
    // A few years at a time: the expansion costs what the occurrences and months cost.
    constexpr qint64 kChunk = 8 * 366;
    qint64 day = rule.FirstDay();
    qint64 seen = 0;
    while (day <= lastDay) {
        const qint64 chunkEnd = std::min(lastDay, day + kChunk);
        const Expansion expansion = Expand(rule, day, chunkEnd);
        const auto made = qint64(expansion.occurrences.size());
        // With count 10, 8 seen before and 5 made in this chunk, index 1, the chunk's second
        // occurrence, is the tenth.
        if (seen + made >= count)
            return dayThatMade(expansion.occurrences[size_t(count - seen - 1)]) + 1;
        seen += made;
        // The rule's own end came first, so it makes fewer than count occurrences.
        if (rule.HasEnd() && expansion.nextDay >= *rule.endDay)
            return std::nullopt;
        if (rule.kind == RepeatKind::Once && expansion.nextDay > rule.FirstDay())
            return std::nullopt;
        day = expansion.nextDay;
    }
    return std::nullopt;
}

Occurrence OnTheLocalClock(const Occurrence& occurrence)
{
    const WallTime from = ExistingWallTime(occurrence.from);
    if (from == occurrence.from)
        return occurrence;
    // The end moves by the same shift as the start, keeping the length.
    return Occurrence{from, occurrence.to.AddSeconds(from - occurrence.from)};
}

Occurrence SeriesTimesFromEdit(WallTime seriesFrom, WallTime editedFrom, WallTime editedTo)
{
    const WallTime from = RoundToHalfHour(WallTime::FromDay(seriesFrom.Day(), editedFrom.SecondOfDay()));
    return Occurrence{from, RoundToHalfHour(from.AddSeconds(editedTo - editedFrom))};
}

Occurrence FinishedTimes(WallTime at, qint64 length)
{
    const WallTime end = RoundToHalfHour(at);
    // Finished at 10:10 after 90 minutes: the end rounds to 10:00 and the start to 08:30.
    return Occurrence{RoundToHalfHour(end.AddSeconds(-length)), end};
}

} // namespace beacon
