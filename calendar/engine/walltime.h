#pragma once
// The calendar's one date-time type: a time on the local wall clock, counted in whole seconds
// since 30 December 1899 00:00, with no time zone. Fields and settings hold date-times as a
// floating number of days (fraction = time of day); the calendar converts such a number once, at
// its boundary, and does every computation on exact integers. So half-hour rounding has true ties
// (10:15 is exactly half-way and goes to the even half hour, 10:00), and stepping a day always
// keeps the time of day: a "10:00 daily" item stays at 10:00 across daylight-saving changes,
// because nothing here ever adds seconds to an instant.
//
// The representation is the planner's (platform/planner): the same seconds count, so occurrences go
// to the views without another conversion, and the boundary conversions are the planner's own.
//
// Real time zones meet the calendar only where an instant is needed (the clock, iCalendar). The
// stated rule for the two hours a daylight-saving change makes odd (ToInstant): a wall time that
// the clock skips (02:30 on the last Sunday of March in Prague) means the instant one gap later
// (03:30 summer time), and a wall time the clock shows twice (02:30 on the last Sunday of October)
// means its first passage (summer time). Occurrences themselves stay wall-clock values: an item at
// 02:30 daily keeps 02:30 on both days.
//
// Also here: the working-day rule (Saturday and Sunday are not working days, no holidays), ISO week
// numbers and the week of a month.
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtGlobal>

#include <compare>
#include <optional>

namespace beacon {

class WallTime
{
public:
    static constexpr qint64 SecondsPerMinute = 60;
    static constexpr qint64 SecondsPerHour = 3600;
    static constexpr qint64 SecondsPerDay = 86400;
    static constexpr qint64 SecondsPerHalfHour = 1800;

    constexpr WallTime() = default;
    static constexpr WallTime FromSeconds(qint64 seconds) { return WallTime(seconds); }
    // Day number (days since 30 December 1899) and the seconds after its midnight.
    static constexpr WallTime FromDay(qint64 day, qint64 secondOfDay = 0)
    {
        return WallTime(day * SecondsPerDay + secondOfDay);
    }
    static WallTime FromDate(const QDate& date, int hour = 0, int minute = 0, int second = 0);
    // A date-time number (days, fraction = time of day) to the nearest second. Nothing for a
    // number that is not finite or lies outside years 1..9999.
    static std::optional<WallTime> FromDays(double dateTimeNumber);
    // The date and time fields of the value as they stand (the zone is not looked at; milliseconds
    // are dropped).
    static WallTime FromDateTime(const QDateTime& dateTime);
    // The wall clock of a zone-aware instant in the system time zone.
    static WallTime FromInstant(const QDateTime& instant);

    constexpr qint64 Seconds() const { return m_seconds; }
    // The day the time falls in (days since 30 December 1899; earlier times give negative days).
    qint64 Day() const;
    qint64 SecondOfDay() const { return m_seconds - Day() * SecondsPerDay; }
    WallTime StartOfDay() const { return FromDay(Day()); }
    QDate Date() const;
    QTime Time() const;
    // The date-time number of fields and settings.
    double ToDays() const;
    // A QDateTime with these date and time fields in local time (no zone arithmetic; a wall time
    // the local clock skips comes out invalid: use ToInstant for an instant).
    QDateTime ToDateTime() const;
    // The instant in the system time zone by the rule stated above.
    QDateTime ToInstant() const;

    constexpr WallTime AddSeconds(qint64 seconds) const { return WallTime(m_seconds + seconds); }
    constexpr WallTime AddMinutes(qint64 minutes) const { return AddSeconds(minutes * SecondsPerMinute); }
    constexpr WallTime AddDays(qint64 days) const { return AddSeconds(days * SecondsPerDay); }
    // Seconds from the other time to this one.
    constexpr qint64 operator-(WallTime other) const { return m_seconds - other.m_seconds; }
    constexpr auto operator<=>(const WallTime&) const = default;

private:
    constexpr explicit WallTime(qint64 seconds) : m_seconds(seconds) {}
    qint64 m_seconds = 0;
};

// Day numbers (days since 30 December 1899) and dates.
qint64 DayOfDate(const QDate& date);
QDate DateOfDay(qint64 day);
// 1 Monday .. 7 Sunday.
int DayOfWeek(qint64 day);

// The wall time the local clock shows for a time: the time itself, or for one the spring change
// skips, the time one gap later (02:30 on the spring day is 03:30), as ToInstant reads it and RFC
// 5545 reads such a time of a zone.
WallTime ExistingWallTime(WallTime time);

// A length as RFC 5545 adds it to a time: first the whole days on the calendar (the same wall time
// that many days on), then the seconds in real time, the instant's arithmetic in the system time
// zone (so six hours across the spring change end at the wall time six real hours later, seven on
// the wall, and a day across it is the same time the next day). Negative parts go back: a
// reminder a day and an hour before a start. The wall time that results, and its instant.
QDateTime InstantAfter(WallTime time, qint64 days, qint64 seconds);
WallTime AddCalendarDuration(WallTime time, qint64 days, qint64 seconds);
// A length in seconds as RFC 5545's parts: its whole days and the seconds left (both with its
// sign).
struct CalendarDuration
{
    qint64 days = 0;
    qint64 seconds = 0;
    bool operator==(const CalendarDuration&) const = default;
};
CalendarDuration SplitDays(qint64 seconds);

// The time rounded to the nearest half hour of its day; a tie (a quarter past or to) goes to the
// even half hour, so 10:15 gives 10:00, 10:45 gives 11:00 and 23:45 the next day's 00:00.
WallTime RoundToHalfHour(WallTime time);

// Saturday and Sunday are no working days; there are no holidays.
bool IsWorkingDay(qint64 day);
bool IsWorkingDay(WallTime time);
// The time itself on a working day, else the same time of day on the next working day.
WallTime NextWorkingDay(WallTime time);
QDate NextWorkingDay(const QDate& date);

// ISO 8601 week number of the day (1..53) and the year the week belongs to.
struct WeekNumber
{
    int year = 0;
    int week = 0;
    bool operator==(const WeekNumber&) const = default;
};
WeekNumber IsoWeekOfYear(qint64 day);

// The week of a month by the ISO rule applied to months: weeks begin on Monday and belong to the
// month that holds their Thursday, so the first days of a month may lie in week 4 or 5 of the
// month before, and its last days in week 1 of the next.
struct WeekOfMonth
{
    int year = 0;
    int month = 0;
    int week = 0;
    bool operator==(const WeekOfMonth&) const = default;
};
WeekOfMonth IsoWeekOfMonth(qint64 day);

// Which of its kind a weekday is within its month: 1 for days 1-7, 2 for days 8-14, ... 5 for
// days 29-31 ("the second Tuesday").
int NthWeekdayOfMonth(qint64 day);

} // namespace beacon
