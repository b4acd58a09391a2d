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

std::vector<DayPiece> dayPieces(const TimeSpan& span, qint64 firstDay, qint64 lastDay)
{
    std::vector<DayPiece> pieces;
    appendDayPieces(span, firstDay, lastDay, pieces);
    return pieces;
}

namespace {

// The day pieces of an item handed to `visit` one by one, so a layout of many items keeps them in
// registers instead of a buffer it reads back.
template <typename Visit>
void forEachDayPiece(const TimeSpan& span, qint64 firstDay, qint64 lastDay, Visit&& visit)
{
    const WallTime from = span.from;
    const WallTime to = std::max(span.to, span.from);
    const qint64 startDay = dayOf(from);
    const qint64 endDay = lastShownDay(from, to);
    for (qint64 day = std::max(startDay, firstDay); day <= std::min(endDay, lastDay); ++day) {
        DayPiece piece;
        piece.day = day;
        piece.beginRow = day == startDay ? std::min(roundToRow(from - startOfDay(day)), RowsPerDay) : 0;
        // An end past midnight (within the 0.01 day that stays on this day) rounds to row 48 or
        // later, so the limit alone covers it.
        piece.endRow = day == endDay ? std::min(roundToRow(to - startOfDay(day)), RowsPerDay) : RowsPerDay;
        // A piece shorter than a row still gets one; one that would begin at midnight after the
        // day gets the day's last row. Without branches, as whether a piece is that short is
        // random over many items: when it is, its end is at most its begin, else the two limits
        // change nothing (a begin of 48 always means such a piece).
        piece.beginRow = std::min(piece.beginRow, RowsPerDay - 1);
        piece.endRow = std::max(piece.endRow, piece.beginRow + 1);
        visit(piece);
    }
}

} // namespace

void appendDayPieces(const TimeSpan& span, qint64 firstDay, qint64 lastDay, std::vector<DayPiece>& pieces)
{
    forEachDayPiece(span, firstDay, lastDay, [&pieces](const DayPiece& piece) { pieces.push_back(piece); });
}

namespace {

// Intervals [begin, end) that come sorted by begin each get the lowest lane free at their begin.
// Coordinates lie in [minCoordinate, maxCoordinate] (rows of a day, columns of a week, positions:
// a small range), so lanes are released by buckets and the lowest free lane is found in a bit set:
// linear in the number of intervals plus the range and the lanes, with no per-interval logarithm.
// The intervals are fed one at a time, so a caller can assign lanes in the same pass that walks
// its items; its buffers are kept from one restart to the next.
class LaneAllocator
{
public:
    void restart(int minCoordinate, int maxCoordinate)
    {
        const size_t range = size_t(std::max(0, maxCoordinate - minCoordinate) + 1);
        if (m_endingAt.size() < range)
            m_endingAt.resize(range);
        for (size_t i = 0; i < range; ++i)
            m_endingAt[i].clear();
        m_free.clear();
        m_minCoordinate = minCoordinate;
        m_nextLane = 0;
        m_lowestWord = 0;
        m_released = minCoordinate - 1;
    }

    int take(int begin, int end)
    {
        while (m_released < begin) {
            ++m_released;
            std::vector<int>& ending = m_endingAt[size_t(m_released - m_minCoordinate)];
            for (int lane : ending) {
                m_free[size_t(lane / 64)] |= quint64(1) << (lane % 64);
                m_lowestWord = std::min(m_lowestWord, size_t(lane / 64));
            }
            ending.clear();
        }
        while (m_lowestWord < m_free.size() && m_free[m_lowestWord] == 0)
            ++m_lowestWord;
        int lane;
        if (m_lowestWord < m_free.size()) {
            quint64& word = m_free[m_lowestWord];
            lane = int(m_lowestWord) * 64 + std::countr_zero(word);
            word &= word - 1;
        } else {
            lane = m_nextLane++;
            if (size_t(lane / 64) >= m_free.size())
                m_free.push_back(0);
        }
        m_endingAt[size_t(std::max(end, begin) - m_minCoordinate)].push_back(lane);
        return lane;
    }

private:
    std::vector<std::vector<int>> m_endingAt; // lanes by the coordinate where they become free
    std::vector<quint64> m_free;              // bit set of free lanes
    int m_minCoordinate = 0;
    int m_nextLane = 0;
    size_t m_lowestWord = 0; // no free lane sits in a word below this
    int m_released = 0;      // lanes ending at or before this are free
};

// What the day layout reuses from call to call. The pieces travel through the sort as 8-byte
// entries and become full pieces only once, in their final order: at tens of thousands of items
// the pieces no longer fit the processor's caches, and every pass over 28-byte pieces (written in
// item order, scattered into place, walked for the lanes, walked again for the cluster widths) was
// a trip to memory that made the time per item grow with the items.
struct DayScratch
{
    // A timed piece before its place is known: its item, position and rows, and whether it
    // starts before and ends after its day.
    struct Entry
    {
        int item;
        quint32 position : 18;
        quint32 beginRow : 6;
        quint32 endRow : 6;
        quint32 startsBefore : 1;
        quint32 endsAfter : 1;
    };
    std::vector<Entry> unsorted;            // in item order
    std::vector<Entry> sorted;              // in key order (only grows, so it is never cleared)
    std::vector<int> offsets;               // the counting sort's running places by key
    std::vector<int> columns;               // the column of each sorted entry (only grows)
    std::vector<std::pair<size_t, int>> clusters; // each overlap cluster's end (exclusive) and width
    std::vector<DayLayout::HeaderBar> bars; // the header bars in item order
    std::vector<DayLayout::HeaderBar> barsByLast;
    std::vector<int> barOffsets;
    LaneAllocator lanes;
};

// The most positions a day layout has room for in its entries (about 700 years of days): far
// more than a view can show.
constexpr int MaxDayPositions = (1 << 18) - 1;
static_assert(sizeof(DayScratch::Entry) == 8);

// Stable counting sort of `from` into `to` by a key in [0, keys).
template <typename T, typename Key>
void countingSort(const std::vector<T>& from, std::vector<T>& to, size_t keys, std::vector<int>& offsets, Key key)
{
    offsets.assign(keys + 1, 0);
    for (const T& element : from)
        ++offsets[size_t(key(element)) + 1];
    for (size_t k = 0; k < keys; ++k)
        offsets[k + 1] += offsets[k];
    to.resize(from.size());
    for (const T& element : from)
        to[size_t(offsets[size_t(key(element))]++)] = element;
}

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
    LaneAllocator allocator;
    allocator.restart(low, high);
    for (size_t i = 0; i < sortedIntervals.size(); ++i)
        lanes[i] = allocator.take(sortedIntervals[i].first, sortedIntervals[i].second);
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
    const int positions = std::clamp(input.positions, 1, MaxDayPositions);
    const int firstRow = std::clamp(input.firstVisibleRow, 0, RowsPerDay - 1);
    const int lastRow = std::clamp(input.lastVisibleRow, firstRow + 1, RowsPerDay);
    const qint64 lastDay = input.firstDay + positions - 1;

    // A view lays out again on every change; fresh buffers of a few hundred kilobytes would cost
    // more in page faults than the layout itself, so the thread keeps its scratch buffers.
    thread_local DayScratch scratch;
    scratch.unsorted.clear();
    scratch.bars.clear();
    const int rowsShown = lastRow - firstRow;
    // Pieces are placed in order of (position, begin row, longer first), ties in item order: a
    // counting sort over that key (a few thousand values), stable because items come in order.
    const size_t keys = size_t(positions) * size_t(rowsShown) * size_t(rowsShown);
    scratch.offsets.assign(keys + 1, 0);
    auto keyOf = [firstRow, lastRow, rowsShown](const DayScratch::Entry& entry) {
        return (size_t(entry.position) * size_t(rowsShown) + size_t(int(entry.beginRow) - firstRow)) * size_t(rowsShown)
               + size_t(lastRow - int(entry.endRow));
    };
    for (int item = 0; item < int(input.items.size()); ++item) {
        const TimeSpan& span = input.items[size_t(item)];
        const qint64 startDay = dayOf(span.from);
        const qint64 endDay = lastShownDay(span.from, std::max(span.to, span.from));
        int headerFirst = -1;
        int headerLast = -1;
        forEachDayPiece(span, input.firstDay, lastDay, [&](const DayPiece& piece) {
            const int position = int(piece.day - input.firstDay);
            if (piece.wholeDay()) {
                // The whole days of an item are consecutive, so they make one header bar.
                if (headerFirst < 0)
                    headerFirst = position;
                headerLast = position;
                return;
            }
            // Clipped to the visible rows; a piece wholly above them keeps their first row, one
            // wholly below their last (clipped, such a piece begins at firstRow or lastRow and its
            // end is at most its begin; the limits change nothing for the others). Without
            // branches: about half the pieces of a day lie outside its working hours, at random.
            const int beginRow = std::min(std::clamp(piece.beginRow, firstRow, lastRow), lastRow - 1);
            const int endRow = std::max(std::clamp(piece.endRow, firstRow, lastRow), beginRow + 1);
            const DayScratch::Entry entry{item, quint32(position), quint32(beginRow), quint32(endRow),
                                          quint32(piece.day > startDay), quint32(piece.day < endDay)};
            ++scratch.offsets[keyOf(entry) + 1];
            scratch.unsorted.push_back(entry);
        });
        if (headerFirst >= 0)
            scratch.bars.push_back({item, headerFirst, headerLast, 0});
    }
    for (size_t key = 0; key < keys; ++key)
        scratch.offsets[key + 1] += scratch.offsets[key];
    const size_t pieceCount = scratch.unsorted.size();
    if (scratch.sorted.size() < pieceCount)
        scratch.sorted.resize(pieceCount);
    if (scratch.columns.size() < pieceCount)
        scratch.columns.resize(pieceCount);
    for (const DayScratch::Entry& entry : scratch.unsorted)
        scratch.sorted[size_t(scratch.offsets[keyOf(entry)]++)] = entry;

    // Side-by-side columns per position: lanes assigned in that order, and every overlap cluster
    // gets the number of columns its busiest moment needs. The widths are known only at a
    // cluster's end, so this pass keeps the columns and the clusters apart and the next one makes
    // the pieces.
    scratch.clusters.clear();
    size_t clusterStart = 0;
    int clusterEnd = -1;
    int clusterColumns = 0;
    int position = -1;
    auto closeCluster = [&](size_t stop) {
        if (stop > clusterStart)
            scratch.clusters.push_back({stop, clusterColumns});
        clusterStart = stop;
        clusterColumns = 0;
    };
    for (size_t i = 0; i < pieceCount; ++i) {
        const DayScratch::Entry entry = scratch.sorted[i];
        const int beginRow = int(entry.beginRow);
        const int endRow = int(entry.endRow);
        if (int(entry.position) != position) {
            position = int(entry.position);
            scratch.lanes.restart(firstRow, lastRow);
            clusterEnd = -1;
        }
        if (beginRow >= clusterEnd)
            closeCluster(i);
        const int column = scratch.lanes.take(beginRow, endRow);
        scratch.columns[i] = column;
        clusterColumns = std::max(clusterColumns, column + 1);
        clusterEnd = std::max(clusterEnd, endRow);
    }
    closeCluster(pieceCount);

    layout.pieces.reserve(pieceCount);
    size_t cluster = 0;
    for (size_t i = 0; i < pieceCount; ++i) {
        if (scratch.clusters[cluster].first <= i)
            ++cluster;
        const DayScratch::Entry entry = scratch.sorted[i];
        // Written in place: a piece made aside and copied in stalls on its own stores.
        DayLayout::Piece& piece = layout.pieces.emplace_back();
        piece.item = entry.item;
        piece.position = int(entry.position);
        piece.beginRow = int(entry.beginRow);
        piece.endRow = int(entry.endRow);
        piece.column = scratch.columns[i];
        piece.columns = scratch.clusters[cluster].second;
        piece.startsBefore = entry.startsBefore != 0;
        piece.endsAfter = entry.endsAfter != 0;
    }

    // Header bars stack in lanes the same way, over positions instead of rows: in order of first
    // position, longer first, then item (two stable counting passes, the minor key first).
    countingSort(scratch.bars, scratch.barsByLast, size_t(positions), scratch.barOffsets,
                 [positions](const DayLayout::HeaderBar& bar) { return positions - 1 - bar.lastPosition; });
    countingSort(scratch.barsByLast, layout.headerBars, size_t(positions), scratch.barOffsets,
                 [](const DayLayout::HeaderBar& bar) { return bar.firstPosition; });
    scratch.lanes.restart(0, positions);
    for (DayLayout::HeaderBar& bar : layout.headerBars) {
        bar.lane = scratch.lanes.take(bar.firstPosition, bar.lastPosition + 1);
        layout.headerLanes = std::max(layout.headerLanes, bar.lane + 1);
    }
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

    LaneAllocator lanes;
    int week = -1;
    for (Segment& segment : segments) {
        if (segment.week != week) {
            week = segment.week;
            lanes.restart(0, 7);
        }
        segment.lane = lanes.take(segment.firstColumn, segment.lastColumn + 1);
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
    collapseColumns(layout, maxColumns, layout);
}

void collapseColumns(const DayLayout& base, int maxColumns, DayLayout& collapsed)
{
    const int slotCount = std::max(1, maxColumns);
    const bool inPlace = &base == &collapsed;
    if (!inPlace) {
        collapsed.headerBars = base.headerBars;
        collapsed.headerLanes = base.headerLanes;
        collapsed.overflows = base.overflows;
        collapsed.pieces.clear();
        collapsed.pieces.reserve(base.pieces.size());
    }
    // The thread keeps these buffers for the same reason the day layout keeps its own.
    struct Hidden
    {
        int item;
        int row; // position * RowsPerDay + begin row
    };
    thread_local struct
    {
        std::vector<int> coverChange;
        std::vector<Hidden> hidden;
        std::vector<int> markOfRow;
        std::vector<int> firstOfItem;
        std::vector<int> markByItem;
        std::vector<int> itemsOfMark;
    } scratch;
    // One pass over the pieces copies and narrows them and notes the hidden ones compactly, with,
    // per position and row, how many hidden pieces cover it (a difference array: +1 at a hidden
    // piece's begin, -1 at its end), so the rows of the overflow marks come out in one more pass
    // over the rows alone.
    scratch.coverChange.clear();
    scratch.hidden.clear();
    int positions = 0; // up to the last position with a hidden piece
    int items = 0;     // up to the last hidden item
    for (size_t i = 0; i < base.pieces.size(); ++i) {
        // Read from the base and written field by field where it lands (the same piece in place):
        // a piece copied whole after a change of one field stalls on that store.
        const DayLayout::Piece& piece = base.pieces[i];
        if (!inPlace)
            collapsed.pieces.push_back(piece);
        if (piece.columns <= slotCount)
            continue;
        DayLayout::Piece& narrowed = collapsed.pieces[i];
        narrowed.columns = slotCount;
        if (piece.column < slotCount - 1)
            continue;
        narrowed.hidden = true;
        if (piece.position >= positions) {
            positions = piece.position + 1;
            scratch.coverChange.resize(size_t(positions * (RowsPerDay + 1)), 0);
        }
        items = std::max(items, piece.item + 1);
        ++scratch.coverChange[size_t(piece.position * (RowsPerDay + 1) + piece.beginRow)];
        --scratch.coverChange[size_t(piece.position * (RowsPerDay + 1) + piece.endRow)];
        scratch.hidden.push_back({piece.item, piece.position * RowsPerDay + piece.beginRow});
    }
    if (scratch.hidden.empty())
        return;
    // Runs of covered rows become the marks; each row remembers the mark that covers it.
    const size_t firstMark = collapsed.overflows.size();
    scratch.markOfRow.assign(size_t(positions * RowsPerDay), -1);
    for (int position = 0; position < positions; ++position) {
        int covering = 0;
        int mark = -1;
        for (int row = 0; row < RowsPerDay; ++row) {
            covering += scratch.coverChange[size_t(position * (RowsPerDay + 1) + row)];
            if (covering == 0) {
                if (mark >= 0)
                    collapsed.overflows[size_t(mark)].endRow = row;
                mark = -1;
                continue;
            }
            if (mark < 0) {
                mark = int(collapsed.overflows.size());
                DayLayout::Overflow run;
                run.position = position;
                run.beginRow = row;
                run.column = slotCount - 1;
                run.columns = slotCount;
                collapsed.overflows.push_back(std::move(run));
            }
            scratch.markOfRow[size_t(position * RowsPerDay + row)] = mark;
        }
        if (mark >= 0)
            collapsed.overflows[size_t(mark)].endRow = RowsPerDay;
    }
    // A piece covers consecutive rows, so it lies in exactly one mark; an item has at most one
    // piece per position, so no mark lists an item twice. The marks list their items in item
    // order: the hidden pieces are taken by item (a counting pass over the item numbers, linear
    // where sorting each mark's list grew faster than the items), and each mark's list is made
    // at its final size.
    scratch.firstOfItem.assign(size_t(items) + 1, 0);
    scratch.itemsOfMark.assign(collapsed.overflows.size() - firstMark, 0);
    for (Hidden& hidden : scratch.hidden) {
        ++scratch.firstOfItem[size_t(hidden.item) + 1];
        hidden.row = scratch.markOfRow[size_t(hidden.row)]; // from here on the mark
        ++scratch.itemsOfMark[size_t(hidden.row) - firstMark];
    }
    for (size_t mark = firstMark; mark < collapsed.overflows.size(); ++mark)
        collapsed.overflows[mark].items.reserve(size_t(scratch.itemsOfMark[mark - firstMark]));
    for (size_t item = 0; item < size_t(items); ++item)
        scratch.firstOfItem[item + 1] += scratch.firstOfItem[item];
    scratch.markByItem.resize(scratch.hidden.size());
    for (const Hidden& hidden : scratch.hidden)
        scratch.markByItem[size_t(scratch.firstOfItem[size_t(hidden.item)]++)] = hidden.row;
    // Now firstOfItem[item] is where the item's marks end.
    size_t at = 0;
    for (int item = 0; item < items; ++item) {
        for (const size_t end = size_t(scratch.firstOfItem[size_t(item)]); at < end; ++at)
            collapsed.overflows[size_t(scratch.markByItem[at])].items.push_back(item);
    }
}

} // namespace beacon::planner
