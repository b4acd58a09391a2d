#include "plannerlayout.h"

#include <QString>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <bit>
#include <functional>

namespace beacon::planner {

namespace {

// Julian day of 30 December 1899. A plain number, not a QDate, so that it is safe to use during
// static initialisation of other files.
constexpr qint64 kEpochJulianDay = 2415019;

// Floor division: wall times before the epoch still belong to the day they fall in.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

std::optional<WallTime> wallTimeFromDateTimeNumber(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Years 1..9999 lie between these day numbers; beyond them QDate and the format disagree.
    if (value < -693593.0 || value >= 2958466.0)
        return std::nullopt;
    const double whole = std::trunc(value);
    const qint64 day = static_cast<qint64>(whole);
    const qint64 seconds = std::llround(std::fabs(value - whole) * double(SecondsPerDay));
    return day * SecondsPerDay + seconds;
}

double dateTimeNumberFromWallTime(WallTime time)
{
    const qint64 day = dayOf(time);
    const qint64 seconds = time - startOfDay(day);
    const double fraction = double(seconds) / double(SecondsPerDay);
    // Days before the epoch keep the time as a positive fraction after the negative day part.
    if (day < 0)
        return double(day) - fraction;
    return double(day) + fraction;
}

WallTime wallTimeFromDateTime(const QDateTime& dateTime)
{
    return startOfDay(dayOfDate(dateTime.date())) + dateTime.time().msecsSinceStartOfDay() / 1000;
}

QDateTime dateTimeFromWallTime(WallTime time)
{
    const qint64 day = dayOf(time);
    const int seconds = int(time - startOfDay(day));
    const QDateTime asUtc(dateOfDay(day), QTime(0, 0).addSecs(seconds), Qt::UTC);
    if (!asUtc.isValid())
        return QDateTime();
    // The wall clock read with the offsets in force a day before and a day after: clocks change
    // at most once within that, so one of the two (or both, in a repeated hour) shows this wall
    // clock. Neither does in the hour the clock skips; the offset before the change counts then.
    const qint64 wall = asUtc.toSecsSinceEpoch();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const auto offsetAt = [&](qint64 instant) {
        return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(instant, Qt::UTC));
    };
    const int before = offsetAt(wall - SecondsPerDay);
    const int after = offsetAt(wall + SecondsPerDay);
    const qint64 withBefore = wall - before;
    const qint64 withAfter = wall - after;
    const bool beforeShows = offsetAt(withBefore) == before;
    const bool afterShows = offsetAt(withAfter) == after;
    qint64 instant = withBefore;
    if (beforeShows && afterShows)
        instant = std::min(withBefore, withAfter);
    else if (afterShows)
        instant = withAfter;
    return QDateTime::fromSecsSinceEpoch(instant); // local time
}

qint64 dayOfDate(const QDate& date)
{
    return date.toJulianDay() - kEpochJulianDay;
}

QDate dateOfDay(qint64 day)
{
    return QDate::fromJulianDay(day + kEpochJulianDay);
}

qint64 dayOf(WallTime time)
{
    return floorDiv(time, SecondsPerDay);
}

int roundToRow(qint64 secondsFromMidnight)
{
    qint64 q = floorDiv(secondsFromMidnight, SecondsPerRow);
    const qint64 r = secondsFromMidnight - q * SecondsPerRow;
    if (2 * r > SecondsPerRow || (2 * r == SecondsPerRow && (q % 2) != 0))
        ++q;
    return int(q);
}

qint64 lastShownDay(WallTime from, WallTime to)
{
    // 0.01 day: an end up to 14 minutes 24 seconds after midnight stays on the day before.
    constexpr qint64 tail = SecondsPerDay / 100;
    return std::max(dayOf(from), dayOf(to - tail));
}

std::vector<DayPiece> dayPieces(const TimeSpan& span, qint64 firstDay, qint64 lastDay)
{
    std::vector<DayPiece> pieces;
    appendDayPieces(span, firstDay, lastDay, pieces);
    return pieces;
}

void appendDayPieces(const TimeSpan& span, qint64 firstDay, qint64 lastDay, std::vector<DayPiece>& pieces)
{
    const WallTime from = span.from;
    const WallTime to = std::max(span.to, span.from);
    const qint64 startDay = dayOf(from);
    const qint64 endDay = lastShownDay(from, to);
    for (qint64 day = std::max(startDay, firstDay); day <= std::min(endDay, lastDay); ++day) {
        DayPiece piece;
        piece.day = day;
        piece.beginRow = day == startDay ? std::min(roundToRow(from - startOfDay(day)), RowsPerDay) : 0;
        if (day == endDay) {
            const qint64 endSeconds = to - startOfDay(day);
            piece.endRow = endSeconds >= SecondsPerDay ? RowsPerDay
                                                       : std::min(roundToRow(endSeconds), RowsPerDay);
        } else {
            piece.endRow = RowsPerDay;
        }
        if (piece.endRow <= piece.beginRow) {
            if (piece.beginRow >= RowsPerDay)
                piece.beginRow = RowsPerDay - 1;
            piece.endRow = piece.beginRow + 1;
        }
        pieces.push_back(piece);
    }
}

namespace {

// Reusable buffers for lane assignment, so a layout with many groups allocates once.
struct LaneScratch
{
    std::vector<std::vector<int>> endingAt; // lanes by the coordinate where they become free
    std::vector<quint64> free;              // bit set of free lanes
};

// Intervals [begin, end) in [first, last), sorted by begin, each get the lowest lane free at their
// begin. `interval` reads an element's interval, `store` records its lane. Coordinates lie in
// [minCoordinate, maxCoordinate] (rows of a day, columns of a week: a small range), so lanes are
// released by buckets and the lowest free lane is found in a bit set: linear in the number of
// intervals plus the range and the lanes, with no per-interval logarithm.
template <typename It, typename Interval, typename Store>
void assignLanesInto(It first, It last, Interval interval, Store store, int minCoordinate, int maxCoordinate,
                     LaneScratch& scratch)
{
    const size_t range = size_t(std::max(0, maxCoordinate - minCoordinate) + 1);
    if (scratch.endingAt.size() < range)
        scratch.endingAt.resize(range);
    for (size_t i = 0; i < range; ++i)
        scratch.endingAt[i].clear();
    scratch.free.clear();
    int nextLane = 0;
    size_t lowestWord = 0;           // no free lane sits in a word below this
    int released = minCoordinate - 1; // lanes ending at or before this are free
    for (It it = first; it != last; ++it) {
        const auto [begin, end] = interval(*it);
        while (released < begin) {
            ++released;
            for (int lane : scratch.endingAt[size_t(released - minCoordinate)]) {
                scratch.free[size_t(lane / 64)] |= quint64(1) << (lane % 64);
                lowestWord = std::min(lowestWord, size_t(lane / 64));
            }
            scratch.endingAt[size_t(released - minCoordinate)].clear();
        }
        while (lowestWord < scratch.free.size() && scratch.free[lowestWord] == 0)
            ++lowestWord;
        int lane;
        if (lowestWord < scratch.free.size()) {
            quint64& word = scratch.free[lowestWord];
            lane = int(lowestWord) * 64 + std::countr_zero(word);
            word &= word - 1;
        } else {
            lane = nextLane++;
            if (size_t(lane / 64) >= scratch.free.size())
                scratch.free.push_back(0);
        }
        store(*it, lane);
        scratch.endingAt[size_t(std::max(end, begin) - minCoordinate)].push_back(lane);
    }
}

// What the day layout reuses from call to call.
struct DayScratch
{
    std::vector<DayLayout::Piece> unsorted; // the pieces in item order
    std::vector<int> offsets;               // the counting sort's running places by key
    std::vector<DayPiece> itemPieces;       // one item's pieces
    LaneScratch lanes;
};

} // namespace

std::vector<int> assignLanes(const std::vector<std::pair<int, int>>& sortedIntervals)
{
    std::vector<int> lanes(sortedIntervals.size());
    if (sortedIntervals.empty())
        return lanes;
    int low = sortedIntervals.front().first;
    int high = low;
    for (const auto& [begin, end] : sortedIntervals) {
        low = std::min(low, begin);
        high = std::max({high, begin, end});
    }
    LaneScratch scratch;
    auto out = lanes.begin();
    assignLanesInto(
        sortedIntervals.begin(), sortedIntervals.end(), [](const std::pair<int, int>& interval) { return interval; },
        [&out](const std::pair<int, int>&, int lane) { *out++ = lane; }, low, high, scratch);
    return lanes;
}

DayLayout layoutDays(const DayLayoutInput& input)
{
    DayLayout layout;
    layoutDays(input, layout);
    return layout;
}

void layoutDays(const DayLayoutInput& input, DayLayout& layout)
{
    layout.pieces.clear();
    layout.headerBars.clear();
    layout.overflows.clear();
    layout.headerLanes = 0;
    const int positions = std::max(1, input.positions);
    const int firstRow = std::clamp(input.firstVisibleRow, 0, RowsPerDay - 1);
    const int lastRow = std::clamp(input.lastVisibleRow, firstRow + 1, RowsPerDay);
    const qint64 lastDay = input.firstDay + positions - 1;

    // A view lays out again on every change; fresh buffers of a few hundred kilobytes would cost
    // more in page faults than the layout itself, so the thread keeps its scratch buffers.
    thread_local DayScratch scratch;
    scratch.unsorted.clear();
    const int rowsShown = lastRow - firstRow;
    // Pieces are placed in order of (position, begin row, longer first), ties in item order: a
    // counting sort over that key (a few thousand values), stable because items come in order.
    const size_t keys = size_t(positions) * size_t(rowsShown) * size_t(rowsShown);
    scratch.offsets.assign(keys + 1, 0);
    auto keyOf = [&](const DayLayout::Piece& piece) {
        return (size_t(piece.position) * size_t(rowsShown) + size_t(piece.beginRow - firstRow)) * size_t(rowsShown)
               + size_t(lastRow - piece.endRow);
    };
    for (int item = 0; item < int(input.items.size()); ++item) {
        const TimeSpan& span = input.items[size_t(item)];
        const qint64 startDay = dayOf(span.from);
        const qint64 endDay = lastShownDay(span.from, std::max(span.to, span.from));
        int headerFirst = -1;
        int headerLast = -1;
        scratch.itemPieces.clear();
        appendDayPieces(span, input.firstDay, lastDay, scratch.itemPieces);
        for (const DayPiece& piece : scratch.itemPieces) {
            const int position = int(piece.day - input.firstDay);
            if (piece.wholeDay()) {
                // The whole days of an item are consecutive, so they make one header bar.
                if (headerFirst < 0)
                    headerFirst = position;
                headerLast = position;
                continue;
            }
            DayLayout::Piece shown;
            shown.item = item;
            shown.position = position;
            shown.beginRow = std::clamp(piece.beginRow, firstRow, lastRow);
            shown.endRow = std::clamp(piece.endRow, firstRow, lastRow);
            if (shown.endRow <= shown.beginRow) {
                if (piece.beginRow >= lastRow)
                    shown.beginRow = lastRow - 1;
                shown.endRow = shown.beginRow + 1;
            }
            shown.startsBefore = piece.day > startDay;
            shown.endsAfter = piece.day < endDay;
            ++scratch.offsets[keyOf(shown) + 1];
            scratch.unsorted.push_back(shown);
        }
        if (headerFirst >= 0)
            layout.headerBars.push_back({item, headerFirst, headerLast, 0});
    }
    for (size_t key = 0; key < keys; ++key)
        scratch.offsets[key + 1] += scratch.offsets[key];
    layout.pieces.resize(scratch.unsorted.size());
    for (const DayLayout::Piece& piece : scratch.unsorted)
        layout.pieces[size_t(scratch.offsets[keyOf(piece)]++)] = piece;

    // Side-by-side columns per position: lanes assigned in that order, and every overlap cluster
    // gets the number of columns its busiest moment needs.
    size_t start = 0;
    while (start < layout.pieces.size()) {
        size_t stop = start;
        while (stop < layout.pieces.size() && layout.pieces[stop].position == layout.pieces[start].position)
            ++stop;
        const auto first = layout.pieces.begin() + std::ptrdiff_t(start);
        const auto last = layout.pieces.begin() + std::ptrdiff_t(stop);
        assignLanesInto(
            first, last, [](const DayLayout::Piece& piece) { return std::pair<int, int>(piece.beginRow, piece.endRow); },
            [](DayLayout::Piece& piece, int lane) { piece.column = lane; }, firstRow, lastRow, scratch.lanes);
        size_t clusterStart = start;
        int clusterEnd = -1;
        int clusterColumns = 0;
        auto closeCluster = [&](size_t clusterStop) {
            for (size_t i = clusterStart; i < clusterStop; ++i)
                layout.pieces[i].columns = clusterColumns;
        };
        for (size_t i = start; i < stop; ++i) {
            const DayLayout::Piece& piece = layout.pieces[i];
            if (piece.beginRow >= clusterEnd) {
                closeCluster(i);
                clusterStart = i;
                clusterColumns = 0;
            }
            clusterColumns = std::max(clusterColumns, piece.column + 1);
            clusterEnd = std::max(clusterEnd, piece.endRow);
        }
        closeCluster(stop);
        start = stop;
    }

    // Header bars stack in lanes the same way, over positions instead of rows.
    std::sort(layout.headerBars.begin(), layout.headerBars.end(), [](const auto& a, const auto& b) {
        if (a.firstPosition != b.firstPosition)
            return a.firstPosition < b.firstPosition;
        if (a.lastPosition != b.lastPosition)
            return a.lastPosition > b.lastPosition;
        return a.item < b.item;
    });
    assignLanesInto(
        layout.headerBars.begin(), layout.headerBars.end(),
        [](const DayLayout::HeaderBar& bar) { return std::pair<int, int>(bar.firstPosition, bar.lastPosition + 1); },
        [&layout](DayLayout::HeaderBar& bar, int lane) {
            bar.lane = lane;
            layout.headerLanes = std::max(layout.headerLanes, lane + 1);
        },
        0, positions, scratch.lanes);
}

qint64 firstShownDayOfMonth(int year, int month)
{
    const QDate first(year, month, 1);
    return dayOfDate(first) - (first.dayOfWeek() - 1);
}

MonthLayout layoutMonth(int year, int month, const std::vector<TimeSpan>& items, int maxItemsPerDay)
{
    MonthLayout layout;
    layout.firstShownDay = firstShownDayOfMonth(year, month);
    for (int week = 0; week < MonthWeeks; ++week)
        layout.weekNumbers[size_t(week)] = dateOfDay(layout.firstShownDay + 7 * week).weekNumber();

    // One segment per item and week row it touches. Within a week: earlier starts first, then
    // longer bars, so multi-day bars keep the upper lanes; ties keep the item order. The order key
    // has only 6 x 7 x 7 values, so two passes (count, then place) sort the segments in linear time
    // straight into one buffer.
    struct Segment
    {
        int item;
        int lane;
        qint8 week;
        qint8 firstColumn;
        qint8 lastColumn;
        bool before;
        bool after;
    };
    const qint64 first = layout.firstShownDay;
    const qint64 last = layout.lastShownDay();
    auto forEachSegment = [&](auto&& visit) {
        for (int item = 0; item < int(items.size()); ++item) {
            const TimeSpan& span = items[size_t(item)];
            const qint64 startDay = dayOf(span.from);
            const qint64 endDay = lastShownDay(span.from, std::max(span.to, span.from));
            if (endDay < first || startDay > last)
                continue;
            const qint64 shownStart = std::max(startDay, first);
            const qint64 shownEnd = std::min(endDay, last);
            for (int week = int((shownStart - first) / 7); week <= int((shownEnd - first) / 7); ++week) {
                const qint64 monday = first + 7 * week;
                const qint64 segStart = std::max(shownStart, monday);
                const qint64 segEnd = std::min(shownEnd, monday + 6);
                visit(Segment{item, 0, qint8(week), qint8(segStart - monday), qint8(segEnd - monday),
                              segStart > startDay, segEnd < endDay});
            }
        }
    };
    constexpr int keys = MonthWeeks * 7 * 7;
    auto keyOf = [](const Segment& segment) {
        return (segment.week * 7 + segment.firstColumn) * 7 + (6 - segment.lastColumn);
    };
    std::array<size_t, keys + 1> offsets{};
    forEachSegment([&](const Segment& segment) { ++offsets[size_t(keyOf(segment)) + 1]; });
    for (int key = 0; key < keys; ++key)
        offsets[size_t(key) + 1] += offsets[size_t(key)];
    std::vector<Segment> segments(offsets[keys]);
    forEachSegment([&](const Segment& segment) { segments[offsets[size_t(keyOf(segment))]++] = segment; });

    LaneScratch scratch;
    size_t weekStart = 0;
    while (weekStart < segments.size()) {
        size_t weekStop = weekStart;
        while (weekStop < segments.size() && segments[weekStop].week == segments[weekStart].week)
            ++weekStop;
        assignLanesInto(
            segments.begin() + std::ptrdiff_t(weekStart), segments.begin() + std::ptrdiff_t(weekStop),
            [](const Segment& segment) { return std::pair<int, int>(segment.firstColumn, segment.lastColumn + 1); },
            [](Segment& segment, int lane) { segment.lane = lane; }, 0, 7, scratch);
        weekStart = weekStop;
    }

    for (const Segment& s : segments) {
        if (maxItemsPerDay >= 0 && s.lane >= maxItemsPerDay) {
            for (int column = s.firstColumn; column <= s.lastColumn; ++column)
                ++layout.hiddenItems[size_t(s.week * 7 + column)];
            continue;
        }
        layout.bars.push_back({s.item, s.week, s.firstColumn, s.lastColumn, s.lane, s.before, s.after});
    }
    return layout;
}

RowSelection RowSelection::moved(int rows, bool extend, int firstRow, int lastRow) const
{
    RowSelection result = *this;
    result.cursorRow = std::clamp(cursorRow + rows, firstRow, std::max(firstRow, lastRow - 1));
    if (!extend)
        result.anchorRow = result.cursorRow;
    return result;
}

TimeSpan RowSelection::span(qint64 firstDay) const
{
    const WallTime day = startOfDay(firstDay + position);
    return {day + beginRow() * SecondsPerRow, day + endRow() * SecondsPerRow};
}

RowSelection RowSelection::rows(int position, int beginRow, int endRow)
{
    RowSelection selection;
    selection.position = position;
    selection.anchorRow = std::clamp(beginRow, 0, RowsPerDay - 1);
    selection.cursorRow = std::clamp(std::max(endRow, beginRow + 1) - 1, 0, RowsPerDay - 1);
    return selection;
}

DaySelection DaySelection::moved(qint64 days, bool extend, qint64 minDay, qint64 maxDay) const
{
    DaySelection result = *this;
    result.cursorDay = std::clamp(cursorDay + days, minDay, maxDay);
    if (!extend)
        result.anchorDay = result.cursorDay;
    return result;
}

QString romanMonthCaption(int year, int month)
{
    static const char* const numerals[] = {"I", "II", "III", "IV", "V", "VI",
                                           "VII", "VIII", "IX", "X", "XI", "XII"};
    if (month < 1 || month > 12)
        return QString();
    return QStringLiteral("%1. %2").arg(QLatin1String(numerals[month - 1])).arg(year);
}

void collapseColumns(DayLayout& layout, int maxColumns)
{
    const int slotCount = std::max(1, maxColumns);
    // Per position and row, how many hidden pieces cover it (a difference array: +1 at a hidden
    // piece's begin, -1 at its end), so the rows of the overflow marks come out in one pass.
    std::vector<int> coverChange;
    int positions = 0;
    for (const DayLayout::Piece& piece : layout.pieces)
        positions = std::max(positions, piece.position + 1);
    for (DayLayout::Piece& piece : layout.pieces) {
        if (piece.columns <= slotCount)
            continue;
        piece.columns = slotCount;
        if (piece.column < slotCount - 1)
            continue;
        piece.hidden = true;
        if (coverChange.empty())
            coverChange.assign(size_t(positions * (RowsPerDay + 1)), 0);
        ++coverChange[size_t(piece.position * (RowsPerDay + 1) + piece.beginRow)];
        --coverChange[size_t(piece.position * (RowsPerDay + 1) + piece.endRow)];
    }
    if (coverChange.empty())
        return;
    // Runs of covered rows become the marks; each row remembers the mark that covers it.
    std::vector<int> markOfRow(size_t(positions * RowsPerDay), -1);
    for (int position = 0; position < positions; ++position) {
        int covering = 0;
        int mark = -1;
        for (int row = 0; row < RowsPerDay; ++row) {
            covering += coverChange[size_t(position * (RowsPerDay + 1) + row)];
            if (covering == 0) {
                if (mark >= 0)
                    layout.overflows[size_t(mark)].endRow = row;
                mark = -1;
                continue;
            }
            if (mark < 0) {
                mark = int(layout.overflows.size());
                DayLayout::Overflow run;
                run.position = position;
                run.beginRow = row;
                run.column = slotCount - 1;
                run.columns = slotCount;
                layout.overflows.push_back(std::move(run));
            }
            markOfRow[size_t(position * RowsPerDay + row)] = mark;
        }
        if (mark >= 0)
            layout.overflows[size_t(mark)].endRow = RowsPerDay;
    }
    // A piece covers consecutive rows, so it lies in exactly one mark; an item has at most one
    // piece per position, so no mark lists an item twice. The marks list their items in item
    // order: the hidden pieces are taken by item (a counting pass over the item numbers, linear
    // where sorting each mark's list grew faster than the items).
    int items = 0;
    for (const DayLayout::Piece& piece : layout.pieces) {
        if (piece.hidden)
            items = std::max(items, piece.item + 1);
    }
    std::vector<int> firstOfItem(size_t(items) + 1, 0);
    for (const DayLayout::Piece& piece : layout.pieces) {
        if (piece.hidden)
            ++firstOfItem[size_t(piece.item) + 1];
    }
    for (size_t item = 0; item < size_t(items); ++item)
        firstOfItem[item + 1] += firstOfItem[item];
    std::vector<int> markByItem(static_cast<size_t>(firstOfItem[size_t(items)]));
    std::vector<int> itemByItem(markByItem.size());
    for (const DayLayout::Piece& piece : layout.pieces) {
        if (!piece.hidden)
            continue;
        const size_t at = size_t(firstOfItem[size_t(piece.item)]++);
        markByItem[at] = markOfRow[size_t(piece.position * RowsPerDay + piece.beginRow)];
        itemByItem[at] = piece.item;
    }
    for (size_t i = 0; i < markByItem.size(); ++i)
        layout.overflows[size_t(markByItem[i])].items.push_back(itemByItem[i]);
}

} // namespace beacon::planner
