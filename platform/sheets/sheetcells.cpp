/*
 * Collects a sheet's cells as small entries in the order they are added; finish() then sorts them
 * by row and column, keeps only the last entry for each place and records the extent, and after
 * that cell() rebuilds a full Cell from an entry. All texts live in m_texts, and entries hold only
 * an index into it. setSharedTexts replaces that whole table, so it has to come before any text
 * cell is added. Each text or error cell added with add() appends its own text after the shared
 * ones.
 */
#include "sheetcells.h"

#include <algorithm>

namespace beacon::sheets {

namespace {

bool before(int rowA, int columnA, int rowB, int columnB)
{
    return rowA < rowB || (rowA == rowB && columnA < columnB);
}

} // namespace

// At most a million entries are reserved, plus room for half as many single-cell texts beyond the
// shared ones. For example, a hint of 3,000,000 reserves 1,000,000 entries and m_sharedCount +
// 500,000 texts. A negative hint reserves no entries.
void SheetCells::reserve(qint64 cells)
{
    // Growing by steps would copy every cell again and again; memory reserved and never touched
    // costs next to nothing.
    const qint64 ahead = std::clamp<qint64>(cells, 0, 1'000'000);
    if (ahead > qint64(m_cells.capacity()))
        m_cells.reserve(std::size_t(ahead));
    if (m_sharedCount + ahead / 2 > qint64(m_texts.capacity()))
        m_texts.reserve(std::size_t(m_sharedCount + ahead / 2));
}

bool SheetCells::add(int row, int column, const Cell& cell)
{
    Q_ASSERT(column >= 0 && column < maxColumns);
    // An empty cell reports success without taking a slot, so it never counts toward maxCells.
    if (cell.kind == Cell::Kind::Empty)
        return true;
    if (full())
        return false;
    Entry entry{row, qint16(column), cell.kind, {}};
    switch (cell.kind) {
    case Cell::Kind::Text:
    case Cell::Kind::Error:
        entry.text = qint64(m_texts.size());
        m_texts.push_back(cell.text);
        break;
    case Cell::Kind::DateTime:
    case Cell::Kind::Time:
        // A date or time that is not valid is stored as a marker (invalidDay, or -1 ms), so cell()
        // gives back an invalid QDate or QTime rather than an invented one.
        entry.moment.day = cell.date.isValid() ? qint32(cell.date.toJulianDay()) : invalidDay;
        entry.moment.msecs = cell.time.isValid() ? cell.time.msecsSinceStartOfDay() : -1;
        break;
    // Number, Boolean, Duration and NoResult keep only the number.
    default:
        entry.number = cell.number;
        break;
    }
    m_cells.push_back(entry);
    return true;
}

void SheetCells::setSharedTexts(std::vector<QString> texts)
{
    m_texts = std::move(texts);
    m_sharedCount = qsizetype(m_texts.size());
}

bool SheetCells::addSharedText(int row, int column, qsizetype index)
{
    Q_ASSERT(column >= 0 && column < maxColumns);
    if (full())
        return false;
    Entry entry{row, qint16(column), Cell::Kind::Text, {}};
    // The index is stored unchecked; cell() later reads m_texts at it, so it must be below
    // sharedTextCount().
    entry.text = index;
    m_cells.push_back(entry);
    return true;
}

void SheetCells::finish()
{
    const auto order = [](const Entry& a, const Entry& b) { return before(a.row, a.column, b.row, b.column); };
    const auto samePlace = [](const Entry& a, const Entry& b) { return a.row == b.row && a.column == b.column; };
    // Writers keep cells in order; only a file that does not pays for the sort.
    if (!std::is_sorted(m_cells.begin(), m_cells.end(), order)
        || std::adjacent_find(m_cells.begin(), m_cells.end(), samePlace) != m_cells.end()) {
        // stable_sort keeps entries for the same place in the order they were added, so the loop
        // below keeps the last one: if A1 is added as 5 and then as 7, it holds 7.
        std::stable_sort(m_cells.begin(), m_cells.end(), order);
        std::vector<Entry> unique;
        unique.reserve(m_cells.size());
        for (const Entry& e : m_cells) {
            if (!unique.empty() && samePlace(unique.back(), e))
                unique.back() = e;
            else
                unique.push_back(e);
        }
        m_cells = std::move(unique);
    }
    // The list is sorted, so the last entry has the highest row; the widest column needs a full
    // scan.
    m_rowCount = m_cells.empty() ? 0 : m_cells.back().row + 1;
    m_columnCount = 0;
    for (const Entry& e : m_cells)
        m_columnCount = std::max(m_columnCount, e.column + 1);
}

Cell SheetCells::cell(int row, int column) const
{
    // Callers mostly walk a sheet row by row, column by column: the place after the cell found
    // last is tried first, and only a place outside it is searched for.
    const std::size_t next = m_next.load(std::memory_order_relaxed);
    const auto entryBefore = [&](std::size_t i) { return before(m_cells[i].row, m_cells[i].column, row, column); };
    std::vector<Entry>::const_iterator found;
    // The hint is used only when the entry before it lies before the place and the entry at it
    // does not, which is exactly where lower_bound would land; otherwise a binary search runs.
    if (next <= m_cells.size() && (next == 0 || entryBefore(next - 1)) && (next == m_cells.size() || !entryBefore(next))) {
        found = m_cells.begin() + std::ptrdiff_t(next); // the place's cell, or the first after it
    } else {
        found = std::lower_bound(m_cells.begin(), m_cells.end(), std::pair{row, column},
                                 [](const Entry& e, const std::pair<int, int>& place) {
                                     return before(e.row, e.column, place.first, place.second);
                                 });
    }
    if (found == m_cells.end() || found->row != row || found->column != column)
        return Cell();
    // Stored only on a hit, so the next column of the same row is found at once.
    m_next.store(std::size_t(found - m_cells.begin()) + 1, std::memory_order_relaxed);
    Cell cell;
    cell.kind = found->kind;
    switch (found->kind) {
    case Cell::Kind::Text:
    case Cell::Kind::Error:
        cell.text = m_texts[std::size_t(found->text)];
        break;
    case Cell::Kind::DateTime:
    case Cell::Kind::Time:
        // The markers written by add() become invalid values again.
        if (found->moment.day != invalidDay)
            cell.date = QDate::fromJulianDay(found->moment.day);
        if (found->moment.msecs >= 0)
            cell.time = QTime::fromMSecsSinceStartOfDay(found->moment.msecs);
        break;
    default:
        cell.number = found->number;
        break;
    }
    return cell;
}

} // namespace beacon::sheets
