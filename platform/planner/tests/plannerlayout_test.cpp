// The planner's layout model: time conversion at the boundary, day pieces and rows, side-by-side
// columns, header bars, the month grid with week numbers and bars, and selection arithmetic.
#include "plannerlayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

using namespace beacon::planner;

namespace {

// Wall times count seconds from the start of day 0: the day's start plus the clock fields,
// midnight by default.
WallTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return startOfDay(dayOfDate(QDate(y, m, d))) + h * 3600 + min * 60 + s;
}

// Day index of a date, as used by the layout functions.
qint64 day(int y, int m, int d)
{
    return dayOfDate(QDate(y, m, d));
}

// Monday 7 December 2026 is position 0 in the week-based tests below.
const qint64 kMonday = day(2026, 12, 7); // a Monday

} // namespace

TEST(PlannerTime, DateTimeNumbersConvertToExactWallTimes)
{
    struct Case
    {
        double number;
        WallTime expected;
    };
    const Case cases[] = {
        {0.0, at(1899, 12, 30)},
        {2.25, at(1900, 1, 1, 6)},
        {46000.375, at(2025, 12, 9, 9)},
        {45658.0 + 10.0 / 24 + 10.0 / 1440, at(2025, 1, 1, 10, 10)}, // 10:10 is not exact in binary
        {45000.0 + 1.0 / 48 * 15, at(2023, 3, 15, 7, 30)},
        {45000.9999999999, at(2023, 3, 16)},                          // a hair before midnight is midnight
        {-1.25, at(1899, 12, 29, 6)},                                  // negative: day back, time forward
    };
    // Each case must also round-trip: wall time to number and back gives the same wall time.
    for (const Case& c : cases) {
        const auto time = wallTimeFromDateTimeNumber(c.number);
        ASSERT_TRUE(time.has_value()) << c.number;
        EXPECT_EQ(*time, c.expected) << c.number;
        EXPECT_EQ(wallTimeFromDateTimeNumber(dateTimeNumberFromWallTime(*time)), time) << c.number;
    }
    // The reverse conversion of 29 December 1899 06:00 gives -1 + 0.25 written as -1.25, so the
    // sign carries the day only.
    EXPECT_DOUBLE_EQ(dateTimeNumberFromWallTime(at(1899, 12, 29, 6)), -1.25);
    // NaN, infinity and numbers beyond ±1e7 days have no wall time.
    for (double bad : {std::nan(""), double(INFINITY), 1e7, -1e7})
        EXPECT_FALSE(wallTimeFromDateTimeNumber(bad).has_value()) << bad;
}

TEST(PlannerTime, DateTimesConvertByTheirWallClockFields)
{
    // A UTC date-time is taken by its clock fields as they stand; no offset is applied, so
    // 02:30:15 stays 02:30:15.
    const QDateTime utc(QDate(2026, 3, 29), QTime(2, 30, 15), Qt::UTC);
    EXPECT_EQ(wallTimeFromDateTime(utc), at(2026, 3, 29, 2, 30, 15));
    const QDateTime back = dateTimeFromWallTime(at(2026, 12, 31, 23, 59, 59));
    EXPECT_EQ(back.date(), QDate(2026, 12, 31));
    EXPECT_EQ(back.time(), QTime(23, 59, 59));
    // 29 December 1899 23:59 is -60 seconds; truncating toward zero would give day 0, so dayOf
    // floors to -1.
    EXPECT_EQ(dayOf(at(1899, 12, 29, 23, 59)), -1);
}

TEST(PlannerTime, WallTimesOfTheDaysTheClocksChangeBecomeValidDateTimes)
{
    // The expected offsets below hold only in Central European time, so the test refuses to run
    // under any other TZ.
    ASSERT_EQ(qgetenv("TZ"), QByteArray("Europe/Prague")) << "the test program runs in Central European time";
    const struct
    {
        WallTime wall;
        const char* utc;  // the instant it becomes
        int offsetHours;  // and the offset it is shown with
        const char* shown; // the local wall clock of that instant
    } cases[] = {
        // 31 March 2024: at 02:00 the clock goes to 03:00; the hour between does not exist.
        {at(2024, 3, 31, 1, 59), "2024-03-31T00:59:00Z", 1, "01:59"},
        {at(2024, 3, 31, 2, 0), "2024-03-31T01:00:00Z", 2, "03:00"},
        {at(2024, 3, 31, 2, 30), "2024-03-31T01:30:00Z", 2, "03:30"},
        {at(2024, 3, 31, 2, 59), "2024-03-31T01:59:00Z", 2, "03:59"},
        {at(2024, 3, 31, 3, 0), "2024-03-31T01:00:00Z", 2, "03:00"},
        // 27 October 2024: at 03:00 the clock goes back to 02:00; the hour between comes twice,
        // and its first time (summer time) counts.
        {at(2024, 10, 27, 1, 59), "2024-10-26T23:59:00Z", 2, "01:59"},
        {at(2024, 10, 27, 2, 0), "2024-10-27T00:00:00Z", 2, "02:00"},
        {at(2024, 10, 27, 2, 30), "2024-10-27T00:30:00Z", 2, "02:30"},
        {at(2024, 10, 27, 3, 0), "2024-10-27T02:00:00Z", 1, "03:00"},
        // Ordinary days on either side.
        {at(2024, 1, 15, 12, 0), "2024-01-15T11:00:00Z", 1, "12:00"},
        {at(2024, 7, 15, 12, 0), "2024-07-15T10:00:00Z", 2, "12:00"},
    };
    // A skipped wall time moves forward by the gap (02:30 is shown as 03:30), so 02:00 and 03:00
    // become the same instant; a repeated hour takes summer time. The date never changes in these
    // cases.
    for (const auto& c : cases) {
        const QDateTime converted = dateTimeFromWallTime(c.wall);
        SCOPED_TRACE(c.utc);
        ASSERT_TRUE(converted.isValid());
        EXPECT_EQ(converted.toUTC().toString(Qt::ISODate), QString::fromLatin1(c.utc));
        EXPECT_EQ(converted.offsetFromUtc(), c.offsetHours * 3600);
        EXPECT_EQ(converted.time().toString(QStringLiteral("HH:mm")), QString::fromLatin1(c.shown));
        EXPECT_EQ(converted.date(), dateOfDay(dayOf(c.wall)));
    }
}

// Rows are 1800 seconds; a time exactly half a row past a boundary goes to the even row: 900 s
// (0.5) gives 0, 2700 s (1.5) gives 2, 4500 s (2.5) gives 2, 09:15 (18.5) gives 18 and 09:45
// (19.5) gives 20.
TEST(PlannerTime, RowsRoundToTheNearestHalfHourWithTiesToEven)
{
    const std::pair<qint64, int> cases[] = {
        {0, 0}, {899, 0}, {900, 0}, {901, 1}, {2700, 2}, {4500, 2}, {5400, 3},
        {9 * 3600 + 15 * 60, 18}, {9 * 3600 + 45 * 60, 20}, {86400, 48},
    };
    for (const auto& [seconds, row] : cases)
        EXPECT_EQ(roundToRow(seconds), row) << seconds;
}

TEST(PlannerLayout, ItemsAreSplitIntoDayPiecesAcrossMidnightAndMonthEnds)
{
    struct Piece
    {
        qint64 day;
        int begin;
        int end;
    };
    struct Case
    {
        const char* name;
        TimeSpan span;
        std::vector<Piece> pieces;
    };
    // Each piece is (day, begin row, end row), with the end row exclusive and 48 rows per day.
    const qint64 d = kMonday;
    const Case cases[] = {
        {"22:00 to 02:00", {at(2026, 12, 7, 22), at(2026, 12, 8, 2)}, {{d, 44, 48}, {d + 1, 0, 4}}},
        {"midnight to midnight", {at(2026, 12, 7), at(2026, 12, 8)}, {{d, 0, 48}}},
        {"ends 10 minutes after midnight", {at(2026, 12, 7, 23), at(2026, 12, 8, 0, 10)}, {{d, 46, 48}}},
        {"ends 20 minutes after midnight", {at(2026, 12, 7, 23), at(2026, 12, 8, 0, 20)}, {{d, 46, 48}, {d + 1, 0, 1}}},
        {"ties round to even rows", {at(2026, 12, 7, 9, 15), at(2026, 12, 7, 10, 45)}, {{d, 18, 22}}},
        {"five minutes still get a row", {at(2026, 12, 7, 10), at(2026, 12, 7, 10, 5)}, {{d, 20, 21}}},
        {"end before start is a moment", {at(2026, 12, 7, 10), at(2026, 12, 7, 8)}, {{d, 20, 21}}},
        {"starting just before midnight", {at(2026, 12, 7, 23, 50), at(2026, 12, 8, 0, 30)}, {{d, 47, 48}, {d + 1, 0, 1}}},
        {"over a month end", {at(2027, 1, 31, 20), at(2027, 2, 2, 3)},
         {{day(2027, 1, 31), 40, 48}, {day(2027, 2, 1), 0, 48}, {day(2027, 2, 2), 0, 6}}},
        {"over new year", {at(2026, 12, 31, 12), at(2027, 1, 1, 12)},
         {{day(2026, 12, 31), 24, 48}, {day(2027, 1, 1), 0, 24}}},
    };
    // The second case ends exactly at midnight and gives one whole-day piece, not an extra empty
    // one. 00:10 rounds to row 0 of the next day and that empty piece is dropped, while 00:20
    // rounds to row 1. Items shorter than a row, or with the end before the start, still keep one
    // row. 23:50 rounds to row 48, so the begin is pulled back to row 47.
    for (const Case& c : cases) {
        // Asks for five days on either side of the start day, which covers every case; the integer
        // division gives the right day only because these times are positive.
        const auto pieces = dayPieces(c.span, c.span.from / SecondsPerDay - 5, c.span.from / SecondsPerDay + 5);
        ASSERT_EQ(pieces.size(), c.pieces.size()) << c.name;
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].day, c.pieces[i].day) << c.name << " piece " << i;
            EXPECT_EQ(pieces[i].beginRow, c.pieces[i].begin) << c.name << " piece " << i;
            EXPECT_EQ(pieces[i].endRow, c.pieces[i].end) << c.name << " piece " << i;
        }
    }
    // Only the days asked for are returned.
    const auto clipped = dayPieces({at(2026, 12, 6, 20), at(2026, 12, 9, 3)}, kMonday, kMonday + 1);
    ASSERT_EQ(clipped.size(), 2u);
    EXPECT_EQ(clipped[0].day, kMonday);
    EXPECT_TRUE(clipped[0].wholeDay());
    EXPECT_EQ(clipped[1].day, kMonday + 1);
}

TEST(PlannerLayout, OverlappingItemsGoSideBySideInColumns)
{
    DayLayoutInput input;
    input.firstDay = kMonday;
    input.positions = 7;
    input.items = {
        {at(2026, 12, 7, 9), at(2026, 12, 7, 11)},  // 0: column 0 of a 2-column cluster
        {at(2026, 12, 7, 10), at(2026, 12, 7, 12)}, // 1: column 1
        {at(2026, 12, 7, 11), at(2026, 12, 7, 13)}, // 2: reuses column 0 (item 0 ended at 11:00)
        {at(2026, 12, 7, 14), at(2026, 12, 7, 15)}, // 3: alone
        {at(2026, 12, 8, 9), at(2026, 12, 8, 10)},  // 4..6: three at once on Tuesday
        {at(2026, 12, 8, 9), at(2026, 12, 8, 10)},
        {at(2026, 12, 8, 9), at(2026, 12, 8, 10)},
        {at(2026, 12, 8, 8), at(2026, 12, 8, 9)}, // 7: touches them, does not overlap
    };
    // Columns are shared within a cluster of overlapping pieces: item 2 does not overlap item 0,
    // but it joins the cluster through item 1, so all three report two columns.
    const DayLayout layout = layoutDays(input);
    struct Expect
    {
        int position, begin, end, column, columns;
    };
    const Expect expected[] = {
        {0, 18, 22, 0, 2}, {0, 20, 24, 1, 2}, {0, 22, 26, 0, 2}, {0, 28, 30, 0, 1},
        {1, 18, 20, 0, 3}, {1, 18, 20, 1, 3}, {1, 18, 20, 2, 3}, {1, 16, 18, 0, 1},
    };
    ASSERT_EQ(layout.pieces.size(), std::size(expected));
    for (const auto& piece : layout.pieces) {
        const Expect& e = expected[piece.item];
        EXPECT_EQ(piece.position, e.position) << piece.item;
        EXPECT_EQ(piece.beginRow, e.begin) << piece.item;
        EXPECT_EQ(piece.endRow, e.end) << piece.item;
        EXPECT_EQ(piece.column, e.column) << piece.item;
        EXPECT_EQ(piece.columns, e.columns) << piece.item;
    }
    // No item covers a whole day, so no header bars are made.
    EXPECT_TRUE(layout.headerBars.empty());
}

TEST(PlannerLayout, ClustersWiderThanTheSlotsCollapseIntoOverflowMarks)
{
    DayLayoutInput input;
    input.firstDay = dayOfDate(QDate(2026, 12, 7));
    input.positions = 2;
    // 500 items in one hour on the first day, three overlapping ones on the second.
    for (int i = 0; i < 500; ++i)
        input.items.push_back({at(2026, 12, 7, 10), at(2026, 12, 7, 11)});
    input.items.push_back({at(2026, 12, 7, 12), at(2026, 12, 7, 13)}); // alone, later
    for (int i = 0; i < 3; ++i)
        input.items.push_back({at(2026, 12, 8, 9), at(2026, 12, 8, 9 + i + 1)});
    // The 500-item cluster is 500 columns wide before collapsing; collapseColumns then limits
    // every cluster to four slots.
    DayLayout layout = layoutDays(input);
    collapseColumns(layout, 4);

    int shown = 0;
    std::vector<int> hidden;
    for (const auto& piece : layout.pieces) {
        EXPECT_LE(piece.columns, 4);
        if (!piece.hidden) {
            EXPECT_LT(piece.column, piece.columns) << piece.item;
        }
        if (piece.hidden)
            hidden.push_back(piece.item);
        else if (piece.item < 500)
            ++shown;
        if (piece.item >= 500) {
            EXPECT_FALSE(piece.hidden) << "clusters that fit keep every piece";
            // Item 500 is alone and stays one column wide; the Tuesday three need only three of
            // the four slots.
            EXPECT_EQ(piece.columns, piece.item == 500 ? 1 : 3);
        }
    }
    EXPECT_EQ(shown, 3) << "three columns and the mark in the fourth slot";
    EXPECT_EQ(hidden.size(), 497u);
    ASSERT_EQ(layout.overflows.size(), 1u);
    const auto& mark = layout.overflows[0];
    // The mark takes the hidden pieces' rows, 10:00 to 11:00 as rows 20 to 22, and sits in the
    // last slot, column 3 of 4.
    EXPECT_EQ(mark.position, 0);
    EXPECT_EQ(mark.beginRow, 20);
    EXPECT_EQ(mark.endRow, 22);
    EXPECT_EQ(mark.column, 3);
    EXPECT_EQ(mark.columns, 4);
    std::sort(hidden.begin(), hidden.end());
    EXPECT_EQ(mark.items, hidden);

    // With one slot only the mark is left.
    DayLayout narrow = layoutDays(input);
    collapseColumns(narrow, 1);
    // With one slot, each cluster wider than one becomes a single mark; item 500 alone still fits,
    // so only two marks are made.
    ASSERT_EQ(narrow.overflows.size(), 2u);
    EXPECT_EQ(narrow.overflows[0].items.size(), 500u);
    EXPECT_EQ(narrow.overflows[1].items.size(), 3u);
}

// Many random items over one day and over a week: pieces in order of position, begin row, longer
// first and item, header bars in order of first position, longer first and item; no two
// overlapping pieces of one position or header bars share a column or lane; every hidden piece lies
// in exactly one mark of its position that lists it once; a layout made again in the buffers of
// another, and a collapse made into a layout that held another, give the same result as fresh ones.
TEST(PlannerLayout, CrowdedDaysKeepOrderColumnsAndMarksConsistent)
{
    for (int positions : {1, 7}) {
        // A fixed seed per position count makes every run see the same items.
        std::mt19937 random(20261214u + unsigned(positions));
        std::uniform_int_distribution<int> minute(0, positions * 24 * 60 - 1);
        std::uniform_int_distribution<int> length(15, 240);
        DayLayoutInput input;
        input.firstDay = kMonday;
        input.positions = positions;
        // Visible rows 14 to 38 clip many pieces, so the edge handling is exercised too.
        input.firstVisibleRow = 14;
        input.lastVisibleRow = 38;
        for (int i = 0; i < 1500; ++i) {
            const WallTime from = startOfDay(kMonday) + qint64(minute(random)) * 60;
            // Every tenth item lasts whole days; since i is then a multiple of ten, i % 4 is 0 or
            // 2, so these last one or three days from a random minute and leave whole days for the
            // header.
            const qint64 duration = i % 10 == 0 ? (1 + i % 4) * SecondsPerDay : length(random) * 60;
            input.items.push_back({from, from + duration});
        }
        DayLayout reused;
        DayLayoutInput other = input;
        other.items.resize(200);
        // Fills the reused layout from a shorter input first, so stale pieces and buffers would
        // show as differences.
        layoutDays(other, reused); // leaves buffers and results behind
        layoutDays(input, reused);
        const DayLayout layout = layoutDays(input);
        ASSERT_EQ(reused.pieces.size(), layout.pieces.size()) << positions;

        for (size_t i = 0; i < layout.pieces.size(); ++i) {
            const auto& p = layout.pieces[i];
            const auto& q = reused.pieces[i];
            EXPECT_TRUE(p.item == q.item && p.position == q.position && p.column == q.column && p.columns == q.columns);
            if (i == 0)
                continue;
            const auto& before = layout.pieces[i - 1];
            // Pieces are ordered by position and begin row, then longer first (by negated end),
            // then item; the strict comparison also rules out duplicate pieces.
            EXPECT_LT(std::tuple(before.position, before.beginRow, -before.endRow, before.item),
                      std::tuple(p.position, p.beginRow, -p.endRow, p.item));
        }
        for (size_t i = 0; i < layout.pieces.size(); ++i) {
            for (size_t j = i + 1; j < layout.pieces.size(); ++j) {
                const auto& a = layout.pieces[i];
                const auto& b = layout.pieces[j];
                // With pieces sorted by begin row, b starts no earlier than a, so they overlap
                // exactly when b begins before a ends.
                if (a.position != b.position || b.beginRow >= a.endRow)
                    continue;
                EXPECT_NE(a.column, b.column) << a.item << " and " << b.item << " overlap";
                EXPECT_EQ(a.columns, b.columns) << "one cluster, one width";
            }
        }
        EXPECT_EQ(reused.headerBars.size(), layout.headerBars.size());
        EXPECT_EQ(reused.headerLanes, layout.headerLanes);
        // Header bars in order of first position, longer first, then item; overlapping bars never
        // share a lane.
        for (size_t i = 0; i < layout.headerBars.size(); ++i) {
            const auto& bar = layout.headerBars[i];
            EXPECT_LT(bar.lane, layout.headerLanes);
            if (i > 0) {
                const auto& before = layout.headerBars[i - 1];
                EXPECT_LT(std::tuple(before.firstPosition, -before.lastPosition, before.item),
                          std::tuple(bar.firstPosition, -bar.lastPosition, bar.item));
            }
            for (size_t j = 0; j < i; ++j) {
                const auto& other = layout.headerBars[j];
                // Header bars overlap when their inclusive position ranges meet.
                if (other.lastPosition >= bar.firstPosition && bar.lastPosition >= other.firstPosition) {
                    EXPECT_NE(other.lane, bar.lane) << other.item << " and " << bar.item << " overlap";
                }
            }
        }
        if (positions > 1) {
            EXPECT_GT(layout.headerBars.size(), 1u) << "the fixture must have whole days";
        }

        DayLayout collapsed = layout;
        // The reference: a fresh copy collapsed to five slots.
        collapseColumns(collapsed, 5);
        // Collapsed into a view's second layout that holds another collapse: the same result.
        DayLayout into = layout;
        collapseColumns(into, 2);
        // The three-argument form writes its result into `into`, which still holds a two-slot
        // collapse, so any stale marks or flags left there would show in the comparison.
        collapseColumns(layout, 5, into);
        ASSERT_EQ(into.pieces.size(), collapsed.pieces.size());
        for (size_t i = 0; i < into.pieces.size(); ++i) {
            const auto& p = into.pieces[i];
            const auto& q = collapsed.pieces[i];
            EXPECT_TRUE(p.item == q.item && p.column == q.column && p.columns == q.columns && p.hidden == q.hidden) << i;
        }
        ASSERT_EQ(into.overflows.size(), collapsed.overflows.size());
        for (size_t i = 0; i < into.overflows.size(); ++i) {
            EXPECT_EQ(into.overflows[i].items, collapsed.overflows[i].items);
            EXPECT_EQ(std::tuple(into.overflows[i].position, into.overflows[i].beginRow, into.overflows[i].endRow),
                      std::tuple(collapsed.overflows[i].position, collapsed.overflows[i].beginRow,
                                 collapsed.overflows[i].endRow));
        }
        EXPECT_EQ(into.headerBars.size(), collapsed.headerBars.size());
        // A multiset, so an item listed twice would be counted twice.
        std::multiset<std::pair<int, int>> listed; // (position, item) in the marks
        for (const auto& mark : collapsed.overflows) {
            // Sorted with no equal neighbours means each item is listed once in a mark.
            EXPECT_TRUE(std::is_sorted(mark.items.begin(), mark.items.end()));
            EXPECT_EQ(std::adjacent_find(mark.items.begin(), mark.items.end()), mark.items.end());
            for (int item : mark.items)
                listed.insert({mark.position, item});
        }
        size_t hidden = 0;
        for (const auto& piece : collapsed.pieces) {
            if (!piece.hidden)
                continue;
            ++hidden;
            int holders = 0;
            // A mark holds a hidden piece when it is at the same position, its rows cover the
            // piece's rows and it lists the item.
            for (const auto& mark : collapsed.overflows)
                holders += mark.position == piece.position && mark.beginRow <= piece.beginRow
                           && piece.endRow <= mark.endRow
                           && std::binary_search(mark.items.begin(), mark.items.end(), piece.item);
            EXPECT_EQ(holders, 1) << "item " << piece.item << " at position " << piece.position;
        }
        EXPECT_GT(hidden, 0u) << "the fixture must crowd the columns";
        // The listed entries and the hidden pieces have the same count; together with each hidden
        // piece having exactly one holder, no mark lists an item without a hidden piece there.
        EXPECT_EQ(listed.size(), hidden);
    }
}

TEST(PlannerLayout, WholeDaysGoToTheHeaderAndTimedEndsStayInTheRows)
{
    DayLayoutInput input;
    input.firstDay = kMonday;
    input.positions = 7;
    input.items = {
        {at(2026, 12, 7), at(2026, 12, 9)},         // 0: Monday and Tuesday, whole
        {at(2026, 12, 8, 10), at(2026, 12, 11, 12)}, // 1: Tuesday 10:00 to Friday 12:00
        {at(2026, 12, 5), at(2026, 12, 8)},          // 2: began on Saturday before, whole Monday
        {at(2026, 12, 13, 22), at(2026, 12, 14, 2)}, // 3: Sunday night into the next week
    };
    // The whole days of an item become a header bar, while its partial first and last days stay as
    // timed pieces.
    const DayLayout layout = layoutDays(input);
    struct Bar
    {
        int item, first, last, lane;
    };
    // Item 2 began before the shown week, so its bar is clipped to Monday, position 0. Item 1 has
    // whole days only on Wednesday and Thursday. Item 3 covers no whole day.
    const Bar bars[] = {{0, 0, 1, 0}, {1, 2, 3, 0}, {2, 0, 0, 1}};
    ASSERT_EQ(layout.headerBars.size(), std::size(bars));
    for (const Bar& expected : bars) {
        const auto it = std::find_if(layout.headerBars.begin(), layout.headerBars.end(),
                                     [&](const auto& bar) { return bar.item == expected.item; });
        ASSERT_NE(it, layout.headerBars.end()) << expected.item;
        EXPECT_EQ(it->firstPosition, expected.first) << expected.item;
        EXPECT_EQ(it->lastPosition, expected.last) << expected.item;
        EXPECT_EQ(it->lane, expected.lane) << expected.item;
    }
    // Two lanes: items 0 and 2 share Monday; item 1 (Wednesday, Thursday) takes the freed lane 0.
    EXPECT_EQ(layout.headerLanes, 2);

    std::vector<std::tuple<int, int, int, int>> pieces; // item, position, begin, end
    for (const auto& piece : layout.pieces)
        pieces.emplace_back(piece.item, piece.position, piece.beginRow, piece.endRow);
    std::sort(pieces.begin(), pieces.end());
    const std::vector<std::tuple<int, int, int, int>> expected = {
        {1, 1, 20, 48}, {1, 4, 0, 24}, {3, 6, 44, 48}};
    EXPECT_EQ(pieces, expected);
}

TEST(PlannerLayout, VisibleHoursClipPiecesAndKeepOutsideItemsAtTheEdge)
{
    DayLayoutInput input;
    input.firstDay = kMonday;
    input.positions = 1;
    input.firstVisibleRow = 15; // 07:30
    input.lastVisibleRow = 32;  // 16:00
    struct Case
    {
        const char* name;
        int fromHour, fromMinute, toHour, toMinute;
        int begin, end;
    };
    // Pieces are clamped to rows 15 to 32; an item wholly outside keeps one row at the nearer
    // edge, 15 to 16 or 31 to 32, so it stays visible.
    const Case cases[] = {
        {"06:00 to 09:00 starts at the first visible row", 6, 0, 9, 0, 15, 18},
        {"inside", 10, 0, 11, 30, 20, 23},
        {"over both edges", 7, 0, 20, 0, 15, 32},
        {"wholly before", 5, 0, 6, 0, 15, 16},
        {"wholly after", 17, 0, 18, 0, 31, 32},
        {"ends exactly at the first visible row", 6, 0, 7, 30, 15, 16},
    };
    for (const Case& c : cases) {
        input.items = {{at(2026, 12, 7, c.fromHour, c.fromMinute), at(2026, 12, 7, c.toHour, c.toMinute)}};
        const DayLayout layout = layoutDays(input);
        ASSERT_EQ(layout.pieces.size(), 1u) << c.name;
        EXPECT_EQ(layout.pieces[0].beginRow, c.begin) << c.name;
        EXPECT_EQ(layout.pieces[0].endRow, c.end) << c.name;
    }
}

TEST(PlannerLayout, MonthGridStartsOnMondayWithIsoWeekNumbers)
{
    struct Case
    {
        int year, month;
        QDate firstShown;
        std::array<int, MonthWeeks> weeks;
    };
    const Case cases[] = {
        {2027, 1, QDate(2026, 12, 28), {53, 1, 2, 3, 4, 5}},    // 2026 has 53 weeks
        {2026, 12, QDate(2026, 11, 30), {49, 50, 51, 52, 53, 1}},
        {2025, 1, QDate(2024, 12, 30), {1, 2, 3, 4, 5, 6}},     // 30 Dec 2024 is in week 1 of 2025
        {2021, 1, QDate(2020, 12, 28), {53, 1, 2, 3, 4, 5}},
        {2021, 2, QDate(2021, 2, 1), {5, 6, 7, 8, 9, 10}},      // a month that starts on Monday
        {2023, 1, QDate(2022, 12, 26), {52, 1, 2, 3, 4, 5}},    // 1 Jan 2023 is a Sunday of week 52
    };
    for (const Case& c : cases) {
        // No items, and a limit of -1 means no limit on items per day.
        const MonthLayout layout = layoutMonth(c.year, c.month, {}, -1);
        EXPECT_EQ(dateOfDay(layout.firstShownDay), c.firstShown) << c.year << "-" << c.month;
        // The grid has 42 cells, six weeks of seven days, so its last day is 41 days after the
        // first.
        EXPECT_EQ(dateOfDay(layout.lastShownDay()), c.firstShown.addDays(41)) << c.year << "-" << c.month;
        EXPECT_EQ(layout.weekNumbers, c.weeks) << c.year << "-" << c.month;
    }
}

TEST(PlannerLayout, MonthBarsBreakAtWeeksAndClipToTheGrid)
{
    // January 2027: the grid runs from Monday 28 December 2026 to Sunday 7 February 2027.
    const std::vector<TimeSpan> items = {
        {at(2026, 12, 30, 10), at(2027, 1, 5, 9)}, // 0: over new year and a week boundary
        {at(2026, 12, 20), at(2026, 12, 29, 12)},  // 1: began before the grid
        {at(2027, 1, 2), at(2027, 1, 4)},          // 2: ends at midnight: last day is Sunday 3rd
        {at(2027, 2, 6, 8), at(2027, 2, 12)},      // 3: runs past the grid
        {at(2027, 3, 1), at(2027, 3, 2)},          // 4: outside the grid
    };
    // Each bar is one item's run of days within one week row. Item 2 ends at midnight on the 4th,
    // so its last cell is Sunday 3 January. Item 3 starts on Saturday 6 February and is cut at the
    // grid's end. Item 4 in March gets no bar.
    const MonthLayout layout = layoutMonth(2027, 1, items, -1);
    struct Bar
    {
        int item, week, first, last;
        bool before, after;
    };
    const std::vector<Bar> expected = {
        {0, 0, 2, 6, false, true}, {0, 1, 0, 1, true, false}, {1, 0, 0, 1, true, false},
        {2, 0, 5, 6, false, false}, {3, 5, 5, 6, false, true},
    };
    std::vector<MonthBar> bars = layout.bars;
    // Sorted by item and week because the layout's own order of bars is not what this test checks.
    std::sort(bars.begin(), bars.end(), [](const MonthBar& a, const MonthBar& b) {
        return std::tie(a.item, a.week) < std::tie(b.item, b.week);
    });
    ASSERT_EQ(bars.size(), expected.size());
    for (size_t i = 0; i < bars.size(); ++i) {
        EXPECT_EQ(bars[i].item, expected[i].item) << i;
        EXPECT_EQ(bars[i].week, expected[i].week) << i;
        EXPECT_EQ(bars[i].firstColumn, expected[i].first) << i;
        EXPECT_EQ(bars[i].lastColumn, expected[i].last) << i;
        EXPECT_EQ(bars[i].continuesBefore, expected[i].before) << i;
        EXPECT_EQ(bars[i].continuesAfter, expected[i].after) << i;
    }
    // In week 0, item 1 (Mon-Tue) takes lane 0; item 0 (Wed-Sun) fits in lane 0 after it; item 2
    // (Sat-Sun) needs lane 1.
    for (const MonthBar& bar : layout.bars) {
        if (bar.week == 0) {
            EXPECT_EQ(bar.lane, bar.item == 2 ? 1 : 0) << bar.item;
        }
    }
}

TEST(PlannerLayout, MonthDaysOverTheLimitCountInTheOverflowMark)
{
    // Monday 4 January 2027 is cell 7 (week 1, column 0).
    std::vector<TimeSpan> items = {
        {at(2027, 1, 4), at(2027, 1, 7)}, // a three-day bar: lane 0 on Mon..Wed
        {at(2027, 1, 4, 8), at(2027, 1, 4, 9)},
        {at(2027, 1, 4, 10), at(2027, 1, 4, 11)},
        {at(2027, 1, 4, 12), at(2027, 1, 4, 13)},
        {at(2027, 1, 5, 8), at(2027, 1, 6, 9)}, // Tue..Wed, lane 1
    };
    struct Case
    {
        int limit;
        size_t shown;
        std::array<int, 3> hidden; // Mon, Tue, Wed of that week
    };
    // Monday has four items and Tuesday and Wednesday two each. With limit 2, lanes 0 and 1 show
    // the three-day bar and one Monday item, the Tuesday–Wednesday bar fits, and two Monday items
    // are hidden. Limit 1 keeps only the three-day bar, and limit 0 hides every item.
    const Case cases[] = {{-1, 5, {0, 0, 0}}, {2, 3, {2, 0, 0}}, {1, 1, {3, 1, 1}}, {0, 0, {4, 2, 2}}};
    for (const Case& c : cases) {
        const MonthLayout layout = layoutMonth(2027, 1, items, c.limit);
        EXPECT_EQ(layout.bars.size(), c.shown) << c.limit;
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(layout.hiddenItems[size_t(7 + column)], c.hidden[size_t(column)]) << c.limit << " " << column;
        for (const MonthBar& bar : layout.bars)
            EXPECT_TRUE(c.limit < 0 || bar.lane < c.limit);
    }
}

TEST(PlannerSelection, RowSelectionEndIsExclusiveAndGivesExactTimes)
{
    // Visible hours from 07:30 (row 15): rows 3 to 5 counted from there, on Wednesday.
    const RowSelection wednesday = RowSelection::rows(2, 15 + 3, 15 + 5);
    EXPECT_EQ(wednesday.beginRow(), 18);
    EXPECT_EQ(wednesday.endRow(), 20);
    // Position 2 counted from Monday 7 December is Wednesday the 9th; rows 18 to 20 are 09:00 to
    // 10:00.
    const TimeSpan span = wednesday.span(kMonday);
    EXPECT_EQ(span.from, at(2026, 12, 9, 9));
    EXPECT_EQ(span.to, at(2026, 12, 9, 10));

    const TimeSpan wholeDay = RowSelection::rows(0, 0, RowsPerDay).span(kMonday);
    EXPECT_EQ(wholeDay.from, at(2026, 12, 7));
    EXPECT_EQ(wholeDay.to, at(2026, 12, 8));

    struct Step
    {
        int rows;
        bool extend;
        int begin, end;
    };
    const Step steps[] = {
        {+1, true, 20, 22}, {-3, true, 18, 21}, {-1, false, 17, 18}, {-10, false, 15, 16}, // stops at row 15
        {+40, true, 15, 32},                                                               // and at row 31
    };
    // Anchor and cursor both start on row 20. Extending by +1 moves the cursor to 21, giving
    // 20–22. Extending by −3 moves it to 18, giving 18–21 with the anchor still covered. A plain
    // −1 collapses to 17–18. −10 clamps to row 15. Extending by +40 clamps the cursor to 31,
    // giving 15–32, since 32 is the exclusive upper bound.
    RowSelection selection = RowSelection::rows(0, 20, 21);
    for (const Step& step : steps) {
        selection = selection.moved(step.rows, step.extend, 15, 32);
        EXPECT_EQ(selection.beginRow(), step.begin) << step.rows;
        EXPECT_EQ(selection.endRow(), step.end) << step.rows;
    }
}

TEST(PlannerSelection, DaySelectionCoversWholeDaysInEitherDirection)
{
    const qint64 first = firstShownDayOfMonth(2027, 1);
    DaySelection selection{day(2026, 12, 30), day(2026, 12, 30)};
    // The bounds are inclusive day indexes of the grid's first and last cells. The selection
    // extends from 30 December by a week to 6 January, and its span ends at midnight starting 7
    // January.
    selection = selection.moved(7, true, first, first + MonthCells - 1);
    EXPECT_EQ(dateOfDay(selection.firstDay()), QDate(2026, 12, 30));
    EXPECT_EQ(dateOfDay(selection.lastDay()), QDate(2027, 1, 6));
    EXPECT_EQ(selection.span().from, at(2026, 12, 30));
    EXPECT_EQ(selection.span().to, at(2027, 1, 7));

    // The cursor moves from 6 January back 14 days to 23 December, is clamped to 28 December, and
    // the anchor stays on the 30th.
    selection = selection.moved(-14, true, first, first + MonthCells - 1); // the cursor goes before the anchor
    EXPECT_EQ(dateOfDay(selection.firstDay()), QDate(2026, 12, 28));       // clamped to the grid
    EXPECT_EQ(dateOfDay(selection.lastDay()), QDate(2026, 12, 30));
    // Without extending, the range collapses, and the cursor is clamped to the last cell, 7
    // February.
    selection = selection.moved(100, false, first, first + MonthCells - 1);
    EXPECT_EQ(selection.firstDay(), first + MonthCells - 1);
    EXPECT_EQ(selection.lastDay(), first + MonthCells - 1);
}

TEST(PlannerLayout, RomanMonthCaptions)
{
    EXPECT_EQ(romanMonthCaption(2026, 12), QStringLiteral("XII. 2026"));
    EXPECT_EQ(romanMonthCaption(2027, 4), QStringLiteral("IV. 2027"));
    EXPECT_EQ(romanMonthCaption(2027, 9), QStringLiteral("IX. 2027"));
    // A month outside 1 to 12 gives an empty caption.
    EXPECT_TRUE(romanMonthCaption(2027, 13).isEmpty());
}
