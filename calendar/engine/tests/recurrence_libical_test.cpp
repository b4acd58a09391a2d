// libical's recurrence iterator as an independent oracle: every rule whose meaning RFC 5545 shares
// is expanded by both over the same days and compared occurrence by occurrence. Weekly rules match
// RFC weekly when the week starts on the first day's weekday (WKST); monthly "same weekday" is
// BYDAY with the ordinal; both monthly bits together are the union of the two RFC rules.
#include "calendar/engine/recurrence.h"

#include "calendar/engine/testing/icaloracle.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace beacon {
namespace {

using icaloracle::LibicalStarts;
using icaloracle::MakeRule;
using icaloracle::RulesOf;
using icaloracle::Stamp;

std::vector<WallTime> OurStarts(const RecurrenceRule& rule, qint64 lastDay)
{
    std::vector<WallTime> starts;
    for (const Occurrence& o : Expand(rule, rule.FirstDay(), lastDay).occurrences)
        starts.push_back(o.from);
    return starts;
}

TEST(RecurrenceOracle, TheKnownCasesAgreeWithLibical)
{
    const quint32 monWed = RepeatBits::Monday | RepeatBits::Wednesday;
    const RecurrenceRule rules[] = {
        MakeRule(RepeatKind::Daily, 2, 0, QDate(2024, 5, 13), 10),
        MakeRule(RepeatKind::Weekly, 2, monWed, QDate(2009, 5, 13), 9),
        MakeRule(RepeatKind::Monthly, 1, RepeatBits::SameDayOfMonth, QDate(2024, 1, 31), 8),
        MakeRule(RepeatKind::Monthly, 2, RepeatBits::SameDayOfMonth, QDate(2024, 3, 5), 8),
        MakeRule(RepeatKind::Monthly, 1, RepeatBits::SameWeekdayOfMonth, QDate(2024, 1, 1), 8),
        MakeRule(RepeatKind::Monthly, 1, RepeatBits::SameWeekdayOfMonth, QDate(2024, 1, 29), 8),
        MakeRule(RepeatKind::Yearly, 1, 0, QDate(2008, 2, 29), 12),
    };
    for (const RecurrenceRule& rule : rules) {
        const qint64 last = rule.FirstDay() + 5 * 366;
        // The window runs five times 366 days past the first day, so every yearly rule here has
        // several occurrences to compare.
        const std::vector<WallTime> ours = OurStarts(rule, last);
        // An empty expansion would equal an empty libical list and pass unnoticed, so each known
        // rule must make at least one occurrence.
        EXPECT_FALSE(ours.empty());
        EXPECT_EQ(ours, LibicalStarts(rule, last)) << RulesOf(rule).front().constData();
    }
}

TEST(RecurrenceOracle, RandomRulesAgreeWithLibicalOccurrenceByOccurrence)
{
    // A fixed seed makes every run draw the same 600 rules, so a failing rule number can be
    // reproduced.
    std::mt19937 random(4102);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    int compared = 0;
    for (int i = 0; i < 600; ++i) {
        RecurrenceRule rule;
        rule.kind = pick(RepeatKind::Daily, RepeatKind::Yearly);
        rule.period = pick(1, 4);
        QDate date(pick(2000, 2030), pick(1, 12), 1);
        // Adding 0 to daysInMonth − 1 days to the 1st reaches every valid day of the month, the
        // 29th to 31st included.
        date = date.addDays(pick(0, date.daysInMonth() - 1));
        // Half-hour starts; lengths up to 40 days (an occurrence longer than its period hides
        // none of the next ones).
        rule.from = WallTime::FromDate(date, pick(0, 20), pick(0, 1) * 30);
        // Starts fall on whole half hours (minute 0 or 30), which the half-hour rounding leaves as
        // they are. One draw in four gives a length of 1 to 40 days, the rest 1 to 6 half hours.
        rule.to = rule.from.AddSeconds(pick(0, 3) == 0 ? qint64(pick(1, 40)) * WallTime::SecondsPerDay
                                                       : qint64(pick(1, 6)) * WallTime::SecondsPerHalfHour);
        if (rule.kind == RepeatKind::Weekly)
            rule.details = (quint32(pick(0, 0x7F)) << 1) | WeekdayBit(DayOfWeek(rule.FirstDay()));
        if (rule.kind == RepeatKind::Monthly)
            rule.details = std::array<quint32, 3>{RepeatBits::SameDayOfMonth, RepeatBits::SameWeekdayOfMonth,
                                                  RepeatBits::SameDayOfMonth | RepeatBits::SameWeekdayOfMonth}[pick(0, 2)];
        if (pick(0, 2) == 0)
            rule.endDay = rule.FirstDay() + pick(1, 2000);
        // The window may be a single day (an offset of 0) or up to four years.
        const qint64 last = rule.FirstDay() + pick(0, 4 * 366);
        const std::vector<WallTime> ours = OurStarts(rule, last);
        const std::vector<WallTime> theirs = LibicalStarts(rule, last);
        // The size check stops at the first rule that differs, printing its rule text and start so
        // it can be rerun alone.
        ASSERT_EQ(ours.size(), theirs.size()) << "rule " << i << ": " << RulesOf(rule).front().constData()
                                              << " from " << Stamp(rule.from).constData();
        for (size_t k = 0; k < ours.size(); ++k)
            ASSERT_EQ(ours[k], theirs[k]) << "rule " << i << " occurrence " << k;
        compared += int(ours.size());
    }
    // The random windows must add up to more than 10000 compared occurrences, so the test cannot
    // pass on mostly empty expansions.
    EXPECT_GT(compared, 10000);
}

TEST(RecurrenceOracle, ACountEndsTheSeriesWhereLibicalsCountDoes)
{
    std::mt19937 random(105);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int i = 0; i < 300; ++i) {
        // Days 1 to 28 exist in every month, so no drawn start date is invalid.
        RecurrenceRule rule = MakeRule(pick(RepeatKind::Daily, RepeatKind::Yearly), pick(1, 3), 0,
                                       QDate(pick(2000, 2030), pick(1, 12), pick(1, 28)), pick(0, 20));
        if (rule.kind == RepeatKind::Weekly)
            rule.details = (quint32(pick(0, 0x7F)) << 1) | WeekdayBit(DayOfWeek(rule.FirstDay()));
        if (rule.kind == RepeatKind::Monthly)
            rule.details = pick(0, 1) ? RepeatBits::SameDayOfMonth : RepeatBits::SameWeekdayOfMonth;
        const int count = pick(1, 40);
        // libical gets the rule's first RRULE text with a COUNT. Ours gets the same count turned
        // into an end day by EndDayAfterCount.
        const QByteArray text = RulesOf(rule).front() + ";COUNT=" + QByteArray::number(count);
        icalrecur_iterator* iterator = icalrecur_iterator_new(icalrecurrencetype_from_string(text.constData()),
                                                              icaltime_from_string(Stamp(rule.from).constData()));
        ASSERT_NE(iterator, nullptr) << text.constData();
        std::vector<WallTime> theirs;
        for (icaltimetype t = icalrecur_iterator_next(iterator); !icaltime_is_null_time(t); t = icalrecur_iterator_next(iterator))
            theirs.push_back(WallTime::FromDate(QDate(t.year, t.month, t.day), t.hour, t.minute, t.second));
        icalrecur_iterator_free(iterator);
        rule.endDay = EndDayAfterCount(rule, count);
        ASSERT_TRUE(rule.endDay.has_value()) << text.constData();
        // The window reaches 400 days past the end day, so only the end day, never the window, can
        // cut the series short.
        EXPECT_EQ(OurStarts(rule, *rule.endDay + 400), theirs) << text.constData();
    }
}

} // namespace
} // namespace beacon
