#include "calendar/engine/walltime.h"

#include "plannerlayout.h"

#include <QTimeZone>

namespace beacon {

namespace {

// Floor division: times before the epoch still belong to the day they fall in.
constexpr qint64 FloorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

qint64 OffsetAt(const QTimeZone& zone, qint64 utcSeconds)
{
    return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::UTC));
}

// Seconds between 30 December 1899 and 1 January 1970.
constexpr qint64 kUnixEpochSeconds = 25569 * WallTime::SecondsPerDay;

} // namespace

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
    return FloorDiv(m_seconds, SecondsPerDay);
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
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // The seconds of this wall clock read as if it were UTC.
    const qint64 asUtc = m_seconds - kUnixEpochSeconds;
    // The offsets in force a day before and a day after; no zone changes twice within two days.
    const qint64 before = OffsetAt(zone, asUtc - SecondsPerDay);
    const qint64 after = OffsetAt(zone, asUtc + SecondsPerDay);
    const qint64 first = asUtc - before;
    const qint64 second = asUtc - after;
    const bool firstShows = OffsetAt(zone, first) == before;
    const bool secondShows = OffsetAt(zone, second) == after;
    qint64 instant;
    if (firstShows && secondShows)
        instant = std::min(first, second); // shown twice: its first passage
    else if (firstShows)
        instant = first;
    else if (secondShows)
        instant = second;
    else
        instant = first; // skipped: the offset before the change, so one gap later
    return QDateTime::fromSecsSinceEpoch(instant, zone);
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

WallTime RoundToHalfHour(WallTime time)
{
    const qint64 day = time.Day();
    const int row = planner::roundToRow(time.SecondOfDay());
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
    const qint64 thursday = day - (DayOfWeek(day) - 1) + 3;
    const QDate date = DateOfDay(thursday);
    return WeekOfMonth{date.year(), date.month(), (date.day() - 1) / 7 + 1};
}

int NthWeekdayOfMonth(qint64 day)
{
    return (DateOfDay(day).day() - 1) / 7 + 1;
}

} // namespace beacon
