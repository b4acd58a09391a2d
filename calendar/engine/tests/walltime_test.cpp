// The wall-clock time core: boundary conversions, exact half-hour rounding, working days, week
// numbers, the texts of times and lengths, the clock, and the instants of the daylight-saving hours.
// The program runs with TZ=Europe/Prague.
#include "calendar/engine/clock.h"
#include "calendar/engine/recurrence.h"
#include "calendar/engine/timetexts.h"
#include "calendar/engine/walltime.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace beacon {
namespace {

WallTime At(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return WallTime::FromDate(QDate(y, m, d), h, min, s);
}

std::string Text(const QString& text)
{
    return text.toStdString();
}

TEST(WallTime, DateTimeNumbersConvertExactly)
{
    // Day 45425 is 13 May 2024.
    EXPECT_EQ(WallTime::FromDays(45425.0)->Date(), QDate(2024, 5, 13));
    EXPECT_EQ(*WallTime::FromDays(45425.0 + 10.25 / 24), At(2024, 5, 13, 10, 15));
    EXPECT_EQ(*WallTime::FromDays(0.5), At(1899, 12, 30, 12));
    // Before the epoch the fraction is still the time of that day.
    EXPECT_EQ(*WallTime::FromDays(-1.25), At(1899, 12, 29, 6));
    EXPECT_DOUBLE_EQ(At(1899, 12, 29, 6).ToDays(), -1.25);
    EXPECT_FALSE(WallTime::FromDays(std::numeric_limits<double>::quiet_NaN()).has_value());
    EXPECT_FALSE(WallTime::FromDays(1e9).has_value());
    for (const WallTime t : {At(2024, 3, 31, 2, 30), At(2000, 2, 29, 23, 59, 59), At(1899, 12, 1, 13, 7)})
        EXPECT_EQ(*WallTime::FromDays(t.ToDays()), t);
}

TEST(WallTime, FieldsOfDaysAndTimes)
{
    const WallTime t = At(2024, 5, 12, 10, 15, 30);
    EXPECT_EQ(t.Date(), QDate(2024, 5, 12));
    EXPECT_EQ(t.Time(), QTime(10, 15, 30));
    EXPECT_EQ(t.SecondOfDay(), 10 * 3600 + 15 * 60 + 30);
    EXPECT_EQ(t.StartOfDay(), At(2024, 5, 12));
    EXPECT_EQ(t.AddDays(1) - t, WallTime::SecondsPerDay);
    EXPECT_EQ(WallTime::FromDateTime(QDateTime(QDate(2024, 5, 12), QTime(10, 15, 30, 999))), t);
    EXPECT_EQ(DayOfWeek(At(2024, 5, 13).Day()), 1); // Monday
    EXPECT_EQ(DayOfWeek(At(2024, 5, 12).Day()), 7); // Sunday
    EXPECT_EQ(DayOfWeek(0), 6);                     // 30 December 1899, a Saturday
    EXPECT_EQ(DayOfWeek(-1), 5);
}

TEST(WallTime, RoundsToTheHalfHourWithTiesToEven)
{
    struct Case
    {
        WallTime in;
        WallTime out;
    };
    const Case cases[] = {
        {At(2024, 5, 12, 9, 14), At(2024, 5, 12, 9, 0)},
        {At(2024, 5, 12, 9, 16), At(2024, 5, 12, 9, 30)},
        {At(2024, 5, 12, 10, 15), At(2024, 5, 12, 10, 0)},  // tie: 20.5 half hours → 20
        {At(2024, 5, 12, 10, 45), At(2024, 5, 12, 11, 0)},  // tie: 21.5 → 22
        {At(2024, 5, 12, 9, 15), At(2024, 5, 12, 9, 0)},    // tie: 18.5 → 18
        {At(2024, 5, 12, 9, 45), At(2024, 5, 12, 10, 0)},   // tie: 19.5 → 20
        {At(2024, 5, 12, 10, 15, 1), At(2024, 5, 12, 10, 30)},
        {At(2024, 5, 12, 10, 14, 59), At(2024, 5, 12, 10, 0)},
        {At(2024, 5, 12, 23, 45), At(2024, 5, 13, 0, 0)},
        {At(2024, 5, 12, 0, 15), At(2024, 5, 12, 0, 0)},
        {At(2024, 5, 12, 10, 0), At(2024, 5, 12, 10, 0)},
        {At(1899, 12, 29, 10, 45), At(1899, 12, 29, 11, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundToHalfHour(c.in), c.out) << Text(c.in.ToDateTime().toString(Qt::ISODate));
    // The same time of day rounds the same way on every date.
    for (qint64 day = 40000; day < 40400; ++day)
        EXPECT_EQ(RoundToHalfHour(WallTime::FromDay(day, 10 * 3600 + 15 * 60)).SecondOfDay(), 10 * 3600);
}

TEST(WallTime, WorkingDays)
{
    EXPECT_EQ(NextWorkingDay(At(2024, 5, 11, 10)), At(2024, 5, 13, 10)); // Saturday → Monday
    EXPECT_EQ(NextWorkingDay(At(2024, 5, 12, 23, 59)), At(2024, 5, 13, 23, 59)); // Sunday
    EXPECT_EQ(NextWorkingDay(At(2024, 5, 15, 8)), At(2024, 5, 15, 8));  // Wednesday stays
    EXPECT_EQ(NextWorkingDay(QDate(2024, 5, 18)), QDate(2024, 5, 20));
    EXPECT_TRUE(IsWorkingDay(At(2024, 5, 17)));
    EXPECT_FALSE(IsWorkingDay(At(2024, 5, 18)));
}

TEST(WallTime, WeekNumbers)
{
    EXPECT_EQ(IsoWeekOfYear(At(2024, 12, 30).Day()), (WeekNumber{2025, 1}));
    EXPECT_EQ(IsoWeekOfYear(At(2021, 1, 3).Day()), (WeekNumber{2020, 53}));
    EXPECT_EQ(IsoWeekOfYear(At(2024, 5, 15).Day()), (WeekNumber{2024, 20}));
    // Monday 29 January 2024: its Thursday is 1 February, so it is February's first week.
    EXPECT_EQ(IsoWeekOfMonth(At(2024, 1, 29).Day()), (WeekOfMonth{2024, 2, 1}));
    // Friday 1 March 2024: its Thursday is 29 February, the fifth week of February.
    EXPECT_EQ(IsoWeekOfMonth(At(2024, 3, 1).Day()), (WeekOfMonth{2024, 2, 5}));
    EXPECT_EQ(IsoWeekOfMonth(At(2024, 5, 15).Day()), (WeekOfMonth{2024, 5, 3}));
    EXPECT_EQ(NthWeekdayOfMonth(At(2024, 5, 7).Day()), 1);
    EXPECT_EQ(NthWeekdayOfMonth(At(2024, 5, 8).Day()), 2);
    EXPECT_EQ(NthWeekdayOfMonth(At(2024, 5, 29).Day()), 5);
}

TEST(TimeTexts, TimesLengthsAndDayNames)
{
    EXPECT_EQ(Text(TimeText(At(2024, 5, 12, 9, 5, 59))), "09:05");
    EXPECT_EQ(Text(TimeText(At(2024, 5, 12))), "00:00");
    struct Case
    {
        qint64 seconds;
        const char* text;
    };
    const Case cases[] = {
        {WallTime::SecondsPerDay / 2, "12:00"},
        {WallTime::SecondsPerDay, "1 den, "},
        {WallTime::SecondsPerDay * 9 / 4, "2 dny, 06:00"},
        {WallTime::SecondsPerDay * 4, "4 dny, "},
        {WallTime::SecondsPerDay * 5, "5 dnů, "},
        {90 * 60, "01:30"},
        {0, ""},
        {-60, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(PeriodText(c.seconds)), c.text) << c.seconds;
    const TextLookup translate = [](const QString& key, const QString&) { return u'<' + key + u'>'; };
    EXPECT_EQ(Text(PeriodText(WallTime::SecondsPerDay * 2, translate)), "2 <cal_prn_1_4_day>, ");
    const auto caption = [](int weekday) { return QStringLiteral("den %1").arg(weekday); };
    EXPECT_EQ(Text(DayName(At(2024, 5, 13).Day(), caption)), "den 1");
    EXPECT_EQ(Text(DayName(At(2024, 5, 12).Day(), caption)), "den 7");
}

TEST(CalendarClock, ScopesInstallAndRestore)
{
    const WallTime before = CalendarNow();
    EXPECT_LE(std::abs(before - WallTime::FromDateTime(QDateTime::currentDateTime())), 5);
    FixedClock fixed(At(2024, 5, 12, 10));
    {
        ClockScope scope(&fixed);
        EXPECT_EQ(CalendarNow(), At(2024, 5, 12, 10));
        fixed.Set(At(2024, 5, 12, 22));
        EXPECT_EQ(CalendarNow(), At(2024, 5, 12, 22));
    }
    EXPECT_NE(CalendarNow(), At(2024, 5, 12, 22));
}

// Daylight saving in Prague: the calendar counts wall-clock time, and only ToInstant meets the zone.
class PragueTime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QTimeZone::systemTimeZoneId() != "Europe/Prague")
            GTEST_SKIP() << "the program runs with TZ=Europe/Prague; here the zone is "
                         << QTimeZone::systemTimeZoneId().toStdString();
    }
    static qint64 Utc(const QDateTime& instant) { return instant.toSecsSinceEpoch(); }
    static qint64 UtcOf(int y, int m, int d, int h, int min)
    {
        return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC).toSecsSinceEpoch();
    }
};

TEST_F(PragueTime, InstantsUseTheOffsetOfTheirOwnDate)
{
    EXPECT_EQ(Utc(At(2024, 6, 29).ToInstant()), UtcOf(2024, 6, 28, 22, 0));
    EXPECT_EQ(Utc(At(2024, 1, 29).ToInstant()), UtcOf(2024, 1, 28, 23, 0));
    EXPECT_EQ(WallTime::FromInstant(QDateTime(QDate(2024, 6, 28), QTime(22, 0), Qt::UTC)), At(2024, 6, 29));
}

TEST_F(PragueTime, TheSkippedHourMovesOnByTheGapAndTheRepeatedHourMeansItsFirstPassage)
{
    // 31 March 2024: 02:00 CET becomes 03:00 CEST; 02:30 is 03:30 summer time (01:30 UTC).
    EXPECT_EQ(Utc(At(2024, 3, 31, 2, 30).ToInstant()), UtcOf(2024, 3, 31, 1, 30));
    EXPECT_EQ(Utc(At(2024, 3, 31, 1, 59).ToInstant()), UtcOf(2024, 3, 31, 0, 59));
    EXPECT_EQ(Utc(At(2024, 3, 31, 3, 0).ToInstant()), UtcOf(2024, 3, 31, 1, 0));
    // 27 October 2024: 03:00 CEST becomes 02:00 CET; 02:30 first passes at 00:30 UTC.
    EXPECT_EQ(Utc(At(2024, 10, 27, 2, 30).ToInstant()), UtcOf(2024, 10, 27, 0, 30));
    EXPECT_EQ(Utc(At(2024, 10, 27, 3, 0).ToInstant()), UtcOf(2024, 10, 27, 2, 0));
}

TEST_F(PragueTime, LengthsAddTheirDaysOnTheCalendarAndTheirHoursInRealTime)
{
    // RFC 5545's order: days first (the same wall time), then the rest as real seconds; the wall
    // time that results. 29 March 2026 and 25 October 2026 are the change days.
    struct Case
    {
        WallTime from;
        qint64 days;
        qint64 seconds;
        WallTime to;
    } cases[] = {
        {At(2026, 3, 28, 23), 0, 6 * 3600, At(2026, 3, 29, 6)},    // six real hours: seven on the wall
        {At(2026, 10, 24, 23), 0, 6 * 3600, At(2026, 10, 25, 4)},  // six real hours: five on the wall
        {At(2026, 3, 28, 12), 1, 0, At(2026, 3, 29, 12)},          // a day: 23 hours
        {At(2026, 3, 28, 12), 1, 3600, At(2026, 3, 29, 13)},
        {At(2026, 3, 29, 3), 0, -3600, At(2026, 3, 29, 1)},        // an hour before 03:00: 01:00
        {At(2026, 10, 25, 3), 0, -2 * 3600, At(2026, 10, 25, 2)},  // two hours before 03:00 CET: the first 02:00
        {At(2026, 3, 30, 10), -1, 0, At(2026, 3, 29, 10)},         // a day before: the same time the day before
        {At(2026, 5, 6, 9), 0, -900, At(2026, 5, 6, 8, 45)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddCalendarDuration(c.from, c.days, c.seconds), c.to) << Text(c.from.ToDateTime().toString(Qt::ISODate));
        EXPECT_EQ(Utc(InstantAfter(c.from, c.days, c.seconds)), Utc(c.from.AddDays(c.days).ToInstant()) + c.seconds);
    }
    EXPECT_EQ(SplitDays(-(36 * 3600)), (CalendarDuration{-1, -12 * 3600}));
    EXPECT_EQ(SplitDays(3600), (CalendarDuration{0, 3600}));
    // A wall time the clock skips shows as the one a gap later; the others as they are.
    EXPECT_EQ(ExistingWallTime(At(2026, 3, 29, 2, 30)), At(2026, 3, 29, 3, 30));
    EXPECT_EQ(ExistingWallTime(At(2026, 3, 29, 1, 30)), At(2026, 3, 29, 1, 30));
    EXPECT_EQ(ExistingWallTime(At(2026, 10, 25, 2, 30)), At(2026, 10, 25, 2, 30));
    EXPECT_EQ(OnTheLocalClock(Occurrence{At(2026, 3, 29, 2, 30), At(2026, 3, 29, 3, 15)}),
              (Occurrence{At(2026, 3, 29, 3, 30), At(2026, 3, 29, 4, 15)}));
}

TEST_F(PragueTime, ADailyTimeKeepsItsWallClockAcrossBothChanges)
{
    qint64 previous = 0;
    std::vector<qint64> gaps;
    for (WallTime t = At(2024, 3, 29, 10); t <= At(2024, 10, 29, 10); t = t.AddDays(1)) {
        const QDateTime instant = t.ToInstant();
        ASSERT_EQ(instant.toLocalTime().time(), QTime(10, 0)) << Text(t.Date().toString(Qt::ISODate));
        if (previous != 0)
            gaps.push_back(Utc(instant) - previous);
        previous = Utc(instant);
    }
    // Every step is one wall-clock day: 24 hours, except 23 over the spring change and 25 over the
    // autumn one.
    EXPECT_EQ(std::count(gaps.begin(), gaps.end(), 23 * 3600), 1);
    EXPECT_EQ(std::count(gaps.begin(), gaps.end(), 25 * 3600), 1);
    EXPECT_EQ(std::count(gaps.begin(), gaps.end(), 24 * 3600), qint64(gaps.size()) - 2);
}

} // namespace
} // namespace beacon
