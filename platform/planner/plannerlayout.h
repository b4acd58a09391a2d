#pragma once
// The widget-free half of the planner: wall-clock time arithmetic and the layout of items onto the
// half-hour rows of a day/week planner and onto the 6x7 grid of a month planner. Everything in here
// works on exact integers (seconds and row numbers); the date-time number (days since 30 December
// 1899 as a double) and QDateTime are converted once, at the boundary, so row rounding and day
// steps are never off by a floating-point hair.
#include <QDate>
#include <QDateTime>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace beacon::planner {

// Seconds since 30 December 1899 00:00 on the wall clock (no time zone).
using WallTime = qint64;

inline constexpr qint64 SecondsPerDay = 86400;
inline constexpr qint64 SecondsPerRow = 1800;
inline constexpr int RowsPerDay = 48;
inline constexpr int MonthWeeks = 6;
inline constexpr int MonthCells = MonthWeeks * 7;

// Boundary conversions. A date-time number that is not finite or lies outside years 1..9999 gives
// nothing; negative numbers follow the date-time convention (the integer part counts days back,
// the fraction is the time of that day).
std::optional<WallTime> wallTimeFromDateTimeNumber(double value);
double dateTimeNumberFromWallTime(WallTime time);
WallTime wallTimeFromDateTime(const QDateTime& dateTime); // its own wall-clock fields
// The local date-time that shows this wall clock, always valid. Where the clock is put forward
// (02:00 to 02:59 on the last Sunday of March in Central Europe) the wall time does not exist:
// it is read with the offset in force before the change, so it becomes the time as far after the
// change as it lay after its start (02:30 becomes 03:30 summer time). Where the clock is put back
// and an hour is repeated, the first of the two is taken (summer time).
QDateTime dateTimeFromWallTime(WallTime time);

// Day numbers count days since 30 December 1899 (day 0); a wall time belongs to the day it falls in.
qint64 dayOfDate(const QDate& date);
QDate dateOfDay(qint64 day);
// Inline, as the layouts take these for every item.
inline qint64 dayOf(WallTime time)
{
    // Floor division: wall times before the epoch still belong to the day they fall in.
    return time / SecondsPerDay - (time % SecondsPerDay < 0 ? 1 : 0);
}
inline WallTime startOfDay(qint64 day) { return day * SecondsPerDay; }

// Nearest half-hour row of a number of seconds after midnight; a tie goes to the even row, as the
// half-hour rounding of the calendar does.
inline int roundToRow(qint64 secondsFromMidnight)
{
    const qint64 q = secondsFromMidnight / SecondsPerRow - (secondsFromMidnight % SecondsPerRow < 0 ? 1 : 0);
    const qint64 twiceRest = 2 * (secondsFromMidnight - q * SecondsPerRow);
    // Without branches: over many items which way a time rounds is a coin toss for the processor.
    return int(q + qint64((twiceRest > SecondsPerRow) | ((twiceRest == SecondsPerRow) & ((q & 1) != 0))));
}

// The last day an item [from, to) is shown on: the day of (to - 0.01 day), never before the day of
// from. An item that ends a few minutes after midnight does not leave a sliver on the next day.
inline qint64 lastShownDay(WallTime from, WallTime to)
{
    // 0.01 day: an end up to 14 minutes 24 seconds after midnight stays on the day before.
    constexpr qint64 tail = SecondsPerDay / 100;
    return std::max(dayOf(from), dayOf(to - tail));
}

struct TimeSpan
{
    WallTime from = 0;
    WallTime to = 0;
};

// One day's piece of an item in absolute half-hour rows [beginRow, endRow), 0 <= begin < end <= 48.
struct DayPiece
{
    qint64 day = 0;
    int beginRow = 0;
    int endRow = 0;
    bool wholeDay() const { return beginRow == 0 && endRow == RowsPerDay; }
};

// The pieces of an item on the days [firstDay, lastDay]. Begin rows round the time of day of from
// (0 on the following days), end rows round the time of day of to on the last shown day (48 on the
// days before). A piece too short to cover a row still gets one row, so no item disappears.
std::vector<DayPiece> dayPieces(const TimeSpan& span, qint64 firstDay, qint64 lastDay);
// The same pieces appended to a caller's buffer, so a layout of many items allocates once.
void appendDayPieces(const TimeSpan& span, qint64 firstDay, qint64 lastDay, std::vector<DayPiece>& pieces);

// Interval lanes: intervals [begin, end) sorted by begin get the lowest lane free at their begin.
// Linear in the intervals plus the span of their coordinates (rows or days: small). Returns one
// lane per interval, in the input order.
std::vector<int> assignLanes(const std::vector<std::pair<int, int>>& sortedIntervals);

// Layout of a day/week planner: `positions` day columns starting at `firstDay` (1 to 262,143), rows
// [firstVisibleRow, lastVisibleRow) shown.
struct DayLayoutInput
{
    qint64 firstDay = 0;
    int positions = 1;
    int firstVisibleRow = 0;
    int lastVisibleRow = RowsPerDay;
    std::vector<TimeSpan> items;
};

struct DayLayout
{
    // A timed piece in the rows, clipped to the visible rows. A piece that lies wholly outside them
    // is kept as one row at the nearest edge, so the view never silently drops an item.
    struct Piece
    {
        int item = 0;
        int position = 0;
        int beginRow = 0;  // absolute, >= firstVisibleRow
        int endRow = 0;    // absolute, exclusive, <= lastVisibleRow
        int column = 0;    // side-by-side column among the overlapping pieces
        int columns = 1;   // columns of its overlap cluster
        bool startsBefore = false; // the item began on an earlier day
        bool endsAfter = false;    // the item goes on to a later day
        bool hidden = false;       // collapsed into an overflow mark (collapseColumns)
    };
    // Where pieces were collapsed: a +n mark in the last column slot of its rows, for the items
    // it stands for.
    struct Overflow
    {
        int position = 0;
        int beginRow = 0;
        int endRow = 0;
        int column = 0;
        int columns = 1;
        std::vector<int> items; // ascending, each once
    };
    // A whole-day item in the header, spanning the positions [firstPosition, lastPosition].
    struct HeaderBar
    {
        int item = 0;
        int firstPosition = 0;
        int lastPosition = 0;
        int lane = 0;
    };
    std::vector<Piece> pieces;
    std::vector<HeaderBar> headerBars;
    std::vector<Overflow> overflows;
    int headerLanes = 0;
};

DayLayout layoutDays(const DayLayoutInput& input);
// The same layout made into `layout`, whose buffers are reused: a view that lays out again on every
// change keeps one and allocates nothing once it has seen its largest item count.
void layoutDays(const DayLayoutInput& input, DayLayout& layout);

// At most `maxColumns` (>= 1) side-by-side slots per position: a cluster that needs more keeps
// its first maxColumns - 1 columns, narrowed to that many slots, and hides the pieces of the
// others; the last slot shows one overflow mark per run of rows that hidden pieces cover.
void collapseColumns(DayLayout& layout, int maxColumns);
// The same collapse of `base` made into `collapsed` (a view keeps both), whose buffers are reused;
// the same as copying base into collapsed and collapsing that.
void collapseColumns(const DayLayout& base, int maxColumns, DayLayout& collapsed);

// Layout of a month planner: six weeks from the Monday on or before the first of the month.
struct MonthBar
{
    int item = 0;
    int week = 0;        // 0..5
    int firstColumn = 0; // 0 = Monday
    int lastColumn = 0;
    int lane = 0;
    bool continuesBefore = false;
    bool continuesAfter = false;
};

struct MonthLayout
{
    qint64 firstShownDay = 0;
    std::array<int, MonthWeeks> weekNumbers{}; // ISO 8601 week of each row's Monday
    std::vector<MonthBar> bars;                 // the bars that are shown (lane < limit)
    std::array<int, MonthCells> hiddenItems{};  // per cell: items over the limit (the +n mark)
    qint64 lastShownDay() const { return firstShownDay + MonthCells - 1; }
};

// maxItemsPerDay < 0 means no limit; 0 shows no bar (every item counts in the +n mark).
qint64 firstShownDayOfMonth(int year, int month);
MonthLayout layoutMonth(int year, int month, const std::vector<TimeSpan>& items, int maxItemsPerDay);

// Selection of a day/week planner: one position and a half-open row range [begin, end).
struct RowSelection
{
    int position = 0;
    int anchorRow = 0;
    int cursorRow = 0;

    int beginRow() const { return std::min(anchorRow, cursorRow); }
    int endRow() const { return std::max(anchorRow, cursorRow) + 1; }
    // The cursor moved by `rows` (kept inside [firstRow, lastRow)); without `extend` the anchor
    // follows, so the selection collapses to the one row.
    RowSelection moved(int rows, bool extend, int firstRow, int lastRow) const;
    // The selection as wall-clock times, given the day of position 0.
    TimeSpan span(qint64 firstDay) const;
    static RowSelection rows(int position, int beginRow, int endRow);
    bool operator==(const RowSelection&) const = default;
};

// Selection of a month planner: a range of days.
struct DaySelection
{
    qint64 anchorDay = 0;
    qint64 cursorDay = 0;

    qint64 firstDay() const { return std::min(anchorDay, cursorDay); }
    qint64 lastDay() const { return std::max(anchorDay, cursorDay); }
    DaySelection moved(qint64 days, bool extend, qint64 minDay, qint64 maxDay) const;
    TimeSpan span() const { return {startOfDay(firstDay()), startOfDay(lastDay() + 1)}; }
    bool operator==(const DaySelection&) const = default;
};

// Month caption in Roman numerals ("XII. 2026").
QString romanMonthCaption(int year, int month);

} // namespace beacon::planner
