// Recurrence rules: the cases of each kind, the walk's next day, the fast expansion against the
// day-by-day walk on random rules and windows, and incremental expansion against one-shot.
#include "calendar/engine/recurrence.h"

#include <gtest/gtest.h>

#include <random>

namespace beacon {
namespace {

WallTime WallAt(int y, int m, int d, int h = 0, int min = 0)
{
    return WallTime::FromDate(QDate(y, m, d), h, min);
}

qint64 Day(int y, int m, int d)
{
    return DayOfDate(QDate(y, m, d));
}

RecurrenceRule Rule(int kind, int period, quint32 details, WallTime from, WallTime to,
                    std::optional<qint64> endDay = std::nullopt)
{
    RecurrenceRule rule;
    rule.kind = kind;
    rule.period = period;
    rule.details = details;
    rule.from = from;
    rule.to = to;
    rule.endDay = endDay;
    return rule;
}

std::vector<QDate> Days(const Expansion& expansion)
{
    std::vector<QDate> days;
    for (const Occurrence& o : expansion.occurrences)
        days.push_back(o.from.Date());
    return days;
}

std::string Show(const std::vector<QDate>& days)
{
    std::string text;
    for (const QDate& d : days)
        text += d.toString(Qt::ISODate).toStdString() + " ";
    return text;
}

// Both expansions of a rule, which must agree, as dates.
std::vector<QDate> Expanded(const RecurrenceRule& rule, qint64 first, qint64 last)
{
    const Expansion walk = ExpandDayByDay(rule, first, last);
    const Expansion fast = Expand(rule, first, last);
    EXPECT_EQ(walk.occurrences, fast.occurrences);
    EXPECT_EQ(walk.nextDay, fast.nextDay);
    return Days(fast);
}

TEST(Recurrence, WeekdayBits)
{
    EXPECT_EQ(WeekdayBit(7), 2u);   // Sunday is bit 1
    EXPECT_EQ(WeekdayBit(1), 4u);   // Monday bit 2
    EXPECT_EQ(WeekdayBit(6), 128u); // Saturday bit 7
}

struct KindCase
{
    const char* name;
    RecurrenceRule rule;
    qint64 first;
    qint64 last;
    std::vector<QDate> days;
};

TEST(Recurrence, EachKindMakesItsDays)
{
    const quint32 monWed = RepeatBits::Monday | RepeatBits::Wednesday;
    const KindCase cases[] = {
        {"every 2 days from a Monday",
         Rule(RepeatKind::Daily, 2, 0, WallAt(2024, 5, 13, 10), WallAt(2024, 5, 13, 11)), Day(2024, 5, 13), Day(2024, 5, 19),
         {QDate(2024, 5, 13), QDate(2024, 5, 15), QDate(2024, 5, 17), QDate(2024, 5, 19)}},
        // Weeks are 7-day blocks from the start day: days 0 and 5, nothing in days 7-13, 14 and 19.
        {"every 2 weeks Mon+Wed from a Wednesday",
         Rule(RepeatKind::Weekly, 2, monWed, WallAt(2009, 5, 13, 9), WallAt(2009, 5, 13, 10)), Day(2009, 5, 13), Day(2009, 6, 3),
         {QDate(2009, 5, 13), QDate(2009, 5, 18), QDate(2009, 5, 27), QDate(2009, 6, 1)}},
        {"monthly on the 31st skips shorter months",
         Rule(RepeatKind::Monthly, 1, RepeatBits::SameDayOfMonth, WallAt(2024, 1, 31, 8), WallAt(2024, 1, 31, 9)),
         Day(2024, 1, 1), Day(2024, 8, 31),
         {QDate(2024, 1, 31), QDate(2024, 3, 31), QDate(2024, 5, 31), QDate(2024, 7, 31), QDate(2024, 8, 31)}},
        {"every 2 months from March",
         Rule(RepeatKind::Monthly, 2, RepeatBits::SameDayOfMonth, WallAt(2024, 3, 5, 8), WallAt(2024, 3, 5, 9)),
         Day(2024, 3, 1), Day(2024, 8, 31), {QDate(2024, 3, 5), QDate(2024, 5, 5), QDate(2024, 7, 5)}},
        // The n-th weekday of the month: one occurrence a month, never two, never none.
        {"first Monday of the month",
         Rule(RepeatKind::Monthly, 1, RepeatBits::SameWeekdayOfMonth, WallAt(2024, 1, 1, 8), WallAt(2024, 1, 1, 9)),
         Day(2024, 1, 1), Day(2024, 6, 30),
         {QDate(2024, 1, 1), QDate(2024, 2, 5), QDate(2024, 3, 4), QDate(2024, 4, 1), QDate(2024, 5, 6),
          QDate(2024, 6, 3)}},
        {"fifth Monday only in months that have one",
         Rule(RepeatKind::Monthly, 1, RepeatBits::SameWeekdayOfMonth, WallAt(2024, 1, 29, 8), WallAt(2024, 1, 29, 9)),
         Day(2024, 1, 1), Day(2024, 12, 31),
         {QDate(2024, 1, 29), QDate(2024, 4, 29), QDate(2024, 7, 29), QDate(2024, 9, 30), QDate(2024, 12, 30)}},
        {"both monthly bits on the same day count once",
         Rule(RepeatKind::Monthly, 1, RepeatBits::SameDayOfMonth | RepeatBits::SameWeekdayOfMonth,
              WallAt(2024, 1, 8, 8), WallAt(2024, 1, 8, 9)),
         Day(2024, 1, 1), Day(2024, 4, 30),
         {QDate(2024, 1, 8), QDate(2024, 2, 8), QDate(2024, 2, 12), QDate(2024, 3, 8), QDate(2024, 3, 11),
          QDate(2024, 4, 8)}},
        {"29 February only in leap years",
         Rule(RepeatKind::Yearly, 1, 0, WallAt(2008, 2, 29, 12), WallAt(2008, 2, 29, 13)), Day(2008, 1, 1), Day(2020, 12, 31),
         {QDate(2008, 2, 29), QDate(2012, 2, 29), QDate(2016, 2, 29), QDate(2020, 2, 29)}},
        {"every 3 years",
         Rule(RepeatKind::Yearly, 3, 0, WallAt(2010, 7, 1, 12), WallAt(2010, 7, 1, 13)), Day(2010, 1, 1), Day(2020, 12, 31),
         {QDate(2010, 7, 1), QDate(2013, 7, 1), QDate(2016, 7, 1), QDate(2019, 7, 1)}},
        {"a daily series ending on a Friday ends on Thursday",
         Rule(RepeatKind::Daily, 1, 0, WallAt(2024, 5, 13, 10), WallAt(2024, 5, 13, 11), Day(2024, 5, 17)),
         Day(2024, 5, 13), Day(2024, 5, 31),
         {QDate(2024, 5, 13), QDate(2024, 5, 14), QDate(2024, 5, 15), QDate(2024, 5, 16)}},
        {"weekly without days makes nothing",
         Rule(RepeatKind::Weekly, 1, 0, WallAt(2024, 5, 13, 10), WallAt(2024, 5, 13, 11)), Day(2024, 5, 13), Day(2024, 6, 30), {}},
        {"monthly without a rule bit makes nothing",
         Rule(RepeatKind::Monthly, 1, 0, WallAt(2024, 5, 13, 10), WallAt(2024, 5, 13, 11)), Day(2024, 5, 13), Day(2024, 9, 30), {}},
        {"an unknown kind makes nothing",
         Rule(9, 1, 0, WallAt(2024, 5, 13, 10), WallAt(2024, 5, 13, 11)), Day(2024, 5, 13), Day(2024, 5, 30), {}},
        {"days before the first day never qualify",
         Rule(RepeatKind::Daily, 1, 0, WallAt(2024, 5, 13, 10), WallAt(2024, 5, 13, 11)), Day(2024, 5, 10), Day(2024, 5, 14),
         {QDate(2024, 5, 13), QDate(2024, 5, 14)}},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Show(Expanded(c.rule, c.first, c.last)), Show(c.days));
    }
}

TEST(Recurrence, OccurrenceTimesAndTheNextDay)
{
    // A one-time item over three days: its own times exactly; the walk goes on after its end.
    const RecurrenceRule once = Rule(RepeatKind::Once, 0, 0, WallAt(2024, 5, 13, 10, 10), WallAt(2024, 5, 15, 16, 20));
    const Expansion expansion = Expand(once, Day(2024, 5, 13), Day(2024, 5, 13));
    ASSERT_EQ(expansion.occurrences.size(), 1u);
    EXPECT_EQ(expansion.occurrences[0], (Occurrence{WallAt(2024, 5, 13, 10, 10), WallAt(2024, 5, 15, 16, 20)}));
    EXPECT_EQ(expansion.nextDay, Day(2024, 5, 16));
    EXPECT_EQ(ExpandDayByDay(once, Day(2024, 5, 13), Day(2024, 5, 13)).nextDay, Day(2024, 5, 16));

    // Repeated occurrences start at the rounded time of day and keep the length.
    const RecurrenceRule daily = Rule(RepeatKind::Daily, 1, 0, WallAt(2024, 5, 13, 10, 10), WallAt(2024, 5, 13, 11, 0));
    const Expansion days = Expand(daily, Day(2024, 5, 14), Day(2024, 5, 14));
    ASSERT_EQ(days.occurrences.size(), 1u);
    EXPECT_EQ(days.occurrences[0], (Occurrence{WallAt(2024, 5, 14, 10), WallAt(2024, 5, 14, 10, 50)}));
    EXPECT_EQ(days.nextDay, Day(2024, 5, 15));

    // A yearly hit skips 363 days; the end day stops the walk where it lies.
    EXPECT_EQ(Expand(Rule(RepeatKind::Yearly, 1, 0, WallAt(2024, 5, 13, 9), WallAt(2024, 5, 13, 10)), Day(2024, 5, 13),
                     Day(2024, 5, 20)).nextDay,
              Day(2024, 5, 13) + 364);
    const RecurrenceRule ended = Rule(RepeatKind::Daily, 1, 0, WallAt(2024, 5, 13, 9), WallAt(2024, 5, 13, 10), Day(2024, 5, 15));
    EXPECT_EQ(Expand(ended, Day(2024, 5, 13), Day(2024, 5, 31)).nextDay, Day(2024, 5, 15));
    const Expansion afterEnd = Expand(ended, Day(2024, 5, 20), Day(2024, 5, 31));
    EXPECT_TRUE(afterEnd.examined);
    EXPECT_EQ(afterEnd.nextDay, Day(2024, 5, 20));
    EXPECT_TRUE(afterEnd.occurrences.empty());
    // An empty window examines nothing.
    EXPECT_FALSE(Expand(ended, Day(2024, 5, 14), Day(2024, 5, 13)).examined);
}

// Monthly rules step through months by arithmetic of their own: across the century years that
// are leap years and those that are not, month ends, fifth weekdays and days before 1900, they
// make the days the walk through every day with the date class makes.
TEST(Recurrence, MonthlyRulesAgreeWithTheDayByDayWalkAcrossCenturies)
{
    const struct
    {
        QDate first;
        qint64 from; // the window, as days
        qint64 to;
    } cases[] = {
        {QDate(1899, 12, 31), Day(1899, 12, 1), Day(1905, 12, 31)}, // before day 0
        {QDate(1900, 1, 29), Day(1900, 1, 1), Day(1904, 12, 31)},   // 1900 has no 29 February
        {QDate(1999, 12, 31), Day(1999, 12, 1), Day(2001, 12, 31)}, // five Fridays in December
        {QDate(2000, 2, 29), Day(2000, 1, 1), Day(2012, 12, 31)},   // 2000 is a leap year
        {QDate(2096, 1, 31), Day(2099, 6, 1), Day(2104, 12, 31)},   // 2100 is not; a window begun later
    };
    for (const auto& c : cases) {
        for (const quint32 kind : {RepeatBits::SameDayOfMonth, RepeatBits::SameWeekdayOfMonth,
                                   RepeatBits::SameDayOfMonth | RepeatBits::SameWeekdayOfMonth}) {
            for (const int period : {1, 5, 7}) {
                SCOPED_TRACE(c.first.toString(Qt::ISODate).toStdString() + " kind " + std::to_string(kind) + " every " +
                             std::to_string(period));
                const RecurrenceRule rule = Rule(RepeatKind::Monthly, period, kind, WallTime::FromDate(c.first, 9),
                                                 WallTime::FromDate(c.first, 10));
                EXPECT_FALSE(Expanded(rule, c.from, c.to).empty());
            }
        }
    }
}

TEST(Recurrence, AMonthlyOccurrenceLongerThanAMonthKeepsTheNext)
{
    // A 40-day occurrence reaches into the next month, whose own occurrence is still made (RFC
    // 5545: every instance of the rule is one; they may overlap).
    const RecurrenceRule rule =
        Rule(RepeatKind::Monthly, 1, RepeatBits::SameDayOfMonth, WallAt(2024, 1, 10, 8), WallAt(2024, 2, 19, 8));
    EXPECT_EQ(Show(Expanded(rule, Day(2024, 1, 1), Day(2024, 6, 30))),
              Show({QDate(2024, 1, 10), QDate(2024, 2, 10), QDate(2024, 3, 10), QDate(2024, 4, 10), QDate(2024, 5, 10),
                    QDate(2024, 6, 10)}));
}

TEST(Recurrence, ScopeAndFinishTimes)
{
    // The series keeps its first day and takes the edited time and length.
    EXPECT_EQ(SeriesTimesFromEdit(WallAt(2024, 5, 1, 9), WallAt(2024, 5, 15, 14, 10), WallAt(2024, 5, 15, 15, 40)),
              (Occurrence{WallAt(2024, 5, 1, 14), WallAt(2024, 5, 1, 15, 30)}));
    // Finished at 10:10 with a length of 2 hours: 08:00 to 10:00.
    EXPECT_EQ(FinishedTimes(WallAt(2024, 5, 15, 10, 10), 2 * 3600), (Occurrence{WallAt(2024, 5, 15, 8), WallAt(2024, 5, 15, 10)}));
}

// A random rule of any kind, with the odd cases over-represented: periods up to 5, every detail
// bit, starts on the 29th to 31st, multi-day lengths, end days.
RecurrenceRule RandomRule(std::mt19937& random)
{
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    RecurrenceRule rule;
    rule.kind = pick(0, 6);
    rule.period = pick(-1, 5);
    rule.details = quint32(pick(0, 0xFFF)) & ~1u;
    const int day = pick(0, 3) == 0 ? pick(28, 31) : pick(1, 28);
    QDate date(pick(1998, 2026), pick(1, 12), 1);
    date = date.addDays(std::min(day, date.daysInMonth()) - 1);
    rule.from = WallTime::FromDate(date, pick(0, 23), pick(0, 59));
    const int lengthKind = pick(0, 4);
    const qint64 length = lengthKind == 0 ? qint64(pick(0, 60)) * WallTime::SecondsPerDay
                                          : qint64(pick(0, 48 * 60)) * WallTime::SecondsPerMinute;
    rule.to = rule.from.AddSeconds(length);
    if (pick(0, 2) == 0)
        rule.endDay = rule.FirstDay() + pick(-30, 3000);
    else if (pick(0, 5) == 0)
        rule.endDay = 0; // set but zero: no end
    return rule;
}

TEST(Recurrence, TheFastExpansionEqualsTheDayByDayWalk)
{
    std::mt19937 random(20240513);
    for (int i = 0; i < 3000; ++i) {
        const RecurrenceRule rule = RandomRule(random);
        const qint64 first = rule.FirstDay() + std::uniform_int_distribution<int>(-40, 2000)(random);
        const qint64 last = first + std::uniform_int_distribution<int>(-2, 1500)(random);
        const Expansion walk = ExpandDayByDay(rule, first, last);
        const Expansion fast = Expand(rule, first, last);
        ASSERT_EQ(walk.occurrences, fast.occurrences) << "rule " << i;
        ASSERT_EQ(walk.nextDay, fast.nextDay) << "rule " << i;
        ASSERT_EQ(walk.examined, fast.examined) << "rule " << i;
    }
}

TEST(Recurrence, IncrementalExpansionEqualsOneShot)
{
    std::mt19937 random(77);
    for (int i = 0; i < 2000; ++i) {
        const RecurrenceRule rule = RandomRule(random);
        const qint64 first = rule.FirstDay();
        const qint64 last = first + std::uniform_int_distribution<int>(0, 2500)(random);
        const Expansion whole = Expand(rule, first, last);
        // The same range in random steps, each starting where the one before stopped.
        std::vector<Occurrence> pieces;
        qint64 next = first;
        while (next <= last) {
            const qint64 end = std::min<qint64>(last, next + std::uniform_int_distribution<int>(0, 200)(random));
            const Expansion step = Expand(rule, next, end);
            pieces.insert(pieces.end(), step.occurrences.begin(), step.occurrences.end());
            if (!step.examined || step.nextDay == next)
                break; // stopped at the end day: nothing more ever
            next = step.nextDay;
        }
        ASSERT_EQ(pieces, whole.occurrences) << "rule " << i;
    }
}

TEST(Recurrence, ACountBecomesTheEndDayThatLeavesThatManyOccurrences)
{
    // Cases: daily from a Monday; a start at 23:50 whose occurrences round to the next midnight;
    // yearly from 29 February; a one-time item; weekly without a day (never occurs); a rule whose own
    // end comes first.
    struct Case
    {
        RecurrenceRule rule;
        int count;
        std::optional<qint64> end;
    };
    const Case cases[] = {
        {Rule(RepeatKind::Daily, 1, 0, WallAt(2024, 5, 13, 10), WallAt(2024, 5, 13, 11)), 3, Day(2024, 5, 16)},
        {Rule(RepeatKind::Daily, 2, 0, WallAt(2024, 5, 13, 23, 50), WallAt(2024, 5, 14, 0, 20)), 2, Day(2024, 5, 16)},
        {Rule(RepeatKind::Yearly, 1, 0, WallAt(2008, 2, 29, 9), WallAt(2008, 2, 29, 10)), 3, Day(2016, 3, 1)},
        {Rule(RepeatKind::Once, 0, 0, WallAt(2024, 5, 13, 9), WallAt(2024, 5, 15, 9)), 1, Day(2024, 5, 14)},
        {Rule(RepeatKind::Once, 0, 0, WallAt(2024, 5, 13, 9), WallAt(2024, 5, 15, 9)), 2, std::nullopt},
        {Rule(RepeatKind::Weekly, 1, 0, WallAt(2024, 5, 13, 9), WallAt(2024, 5, 13, 10)), 1, std::nullopt},
        {Rule(RepeatKind::Daily, 1, 0, WallAt(2024, 5, 13, 9), WallAt(2024, 5, 13, 10), Day(2024, 5, 15)), 3, std::nullopt},
        {Rule(RepeatKind::Daily, 1, 0, WallAt(2024, 5, 13, 9), WallAt(2024, 5, 13, 10)), 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EndDayAfterCount(c.rule, c.count), c.end) << "kind " << c.rule.kind << " count " << c.count;

    std::mt19937 random(31);
    for (int i = 0; i < 1500; ++i) {
        RecurrenceRule rule = RandomRule(random);
        rule.endDay.reset();
        const int count = std::uniform_int_distribution<int>(1, 60)(random);
        const std::optional<qint64> end = EndDayAfterCount(rule, count);
        if (!end)
            continue;
        rule.endDay = end;
        const Expansion limited = Expand(rule, rule.FirstDay(), *end);
        ASSERT_EQ(int(limited.occurrences.size()), count) << "rule " << i;
    }
}

} // namespace
} // namespace beacon
