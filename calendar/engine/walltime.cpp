/*
 * Implements WallTime's conversions and the calendar's day arithmetic on an integer count of
 * seconds. Day numbers, date-time numbers and instants go through the planner's functions. A real
 * time zone enters only in ToInstant, FromInstant and the helpers built on them (ExistingWallTime,
 * InstantAfter, AddCalendarDuration). Every other step adds whole seconds or days to the count.
 */
#include "calendar/engine/walltime.h"

#include "plannerlayout.h"

namespace beacon {

WallTime WallTime::FromDate(const QDate& date, int hour, int minute, int second)
{
    return FromDay(DayOfDate(date), hour * SecondsPerHour + minute * SecondsPerMinute + second);
}

std::optional<WallTime> WallTime::FromDays(double dateTimeNumber)
{
    const std::optional<planner::WallTime> seconds = planner::wallTimeFromDateTimeNumber(dateTimeNumber);
    if (!seconds)
        return std::nullopt;
    return WallTime(*seconds);
}

WallTime WallTime::FromDateTime(const QDateTime& dateTime)
{
    return WallTime(planner::wallTimeFromDateTime(dateTime));
}

WallTime WallTime::FromInstant(const QDateTime& instant)
{
    return FromDateTime(instant.toLocalTime());
}

qint64 WallTime::Day() const
{
    // Times before the epoch still belong to the day they fall in, as the planner counts them.
    return planner::dayOf(m_seconds);
}

QDate WallTime::Date() const
{
    return DateOfDay(Day());
}

QTime WallTime::Time() const
{
    return QTime(0, 0).addSecs(int(SecondOfDay()));
}

double WallTime::ToDays() const
{
    return planner::dateTimeNumberFromWallTime(m_seconds);
}

QDateTime WallTime::ToDateTime() const
{
    return QDateTime(Date(), Time());
}

QDateTime WallTime::ToInstant() const
{
    // The planner shows wall times by the same rule.
    return planner::dateTimeFromWallTime(m_seconds);
}

qint64 DayOfDate(const QDate& date)
{
    return planner::dayOfDate(date);
}

QDate DateOfDay(qint64 day)
{
    return planner::dateOfDay(day);
}

int DayOfWeek(qint64 day)
{
    // Day 0 (30 December 1899) was a Saturday.
    const qint64 mondayBased = ((day + 5) % 7 + 7) % 7; // 0 = Monday
    return int(mondayBased) + 1;
}

WallTime ExistingWallTime(WallTime time)
{
    // A round trip through the instant, so a wall time the spring change skips comes back as the
    // one the clock shows, by ToInstant's rule.
    return WallTime::FromInstant(time.ToInstant());
}

QDateTime InstantAfter(WallTime time, qint64 days, qint64 seconds)
{
    return time.AddDays(days).ToInstant().addSecs(seconds);
}

WallTime AddCalendarDuration(WallTime time, qint64 days, qint64 seconds)
{
    // Whole days alone need no instant, so the wall time is kept exactly, even on a day with a
    // change.
    if (seconds == 0)
        return time.AddDays(days);
    return WallTime::FromInstant(InstantAfter(time, days, seconds));
}

CalendarDuration SplitDays(qint64 seconds)
{
    return CalendarDuration{seconds / WallTime::SecondsPerDay, seconds % WallTime::SecondsPerDay};
}

WallTime RoundToHalfHour(WallTime time)
{
    const qint64 day = time.Day();
    const int row = planner::roundToRow(time.SecondOfDay());
    // The row counts half hours from midnight. Row 48 (from 23:45) gives 48 * 1800 = 86400
    // seconds, which is the next day's 00:00.
    return WallTime::FromDay(day, qint64(row) * WallTime::SecondsPerHalfHour);
}

bool IsWorkingDay(qint64 day)
{
    return DayOfWeek(day) <= 5;
}

bool IsWorkingDay(WallTime time)
{
    return IsWorkingDay(time.Day());
}

WallTime NextWorkingDay(WallTime time)
{
    WallTime result = time;
    // From a Saturday this takes two steps, from a Sunday one; a working day returns unchanged.
    while (!IsWorkingDay(result))
        result = result.AddDays(1);
    return result;
}

QDate NextWorkingDay(const QDate& date)
{
    return NextWorkingDay(WallTime::FromDate(date)).Date();
}

WeekNumber IsoWeekOfYear(qint64 day)
{
    WeekNumber number;
    number.week = DateOfDay(day).weekNumber(&number.year);
    return number;
}

WeekOfMonth IsoWeekOfMonth(qint64 day)
{
    // Moves to the Thursday of the day's Monday-based week. A Sunday goes 6 back and 3 forward, so
    // 3 days back, and that Thursday's month owns the week.
    const qint64 thursday = day - (DayOfWeek(day) - 1) + 3;
    const QDate date = DateOfDay(thursday);
    // A Thursday on the 8th gives (8 - 1) / 7 + 1 = 2, the month's second week.
    return WeekOfMonth{date.year(), date.month(), (date.day() - 1) / 7 + 1};
}

int NthWeekdayOfMonth(qint64 day)
{
    return (DateOfDay(day).day() - 1) / 7 + 1;
}

} // namespace beacon
