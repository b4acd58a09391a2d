#include "sheetcells.h"

#include <algorithm>

namespace beacon::sheets {

namespace {

bool before(int rowA, int columnA, int rowB, int columnB)
{
    return rowA < rowB || (rowA == rowB && columnA < columnB);
}

} // namespace

bool SheetCells::add(int row, int column, Cell cell)
{
    if (cell.kind == Cell::Kind::Empty)
        return true;
    if (qint64(m_cells.size()) >= maxCells)
        return false;
    m_cells.push_back(Entry{row, column, std::move(cell)});
    return true;
}

void SheetCells::finish()
{
    const auto order = [](const Entry& a, const Entry& b) { return before(a.row, a.column, b.row, b.column); };
    const auto samePlace = [](const Entry& a, const Entry& b) { return a.row == b.row && a.column == b.column; };
    // Writers keep cells in order; only a file that does not pays for the sort.
    if (!std::is_sorted(m_cells.begin(), m_cells.end(), order)
        || std::adjacent_find(m_cells.begin(), m_cells.end(), samePlace) != m_cells.end()) {
        std::stable_sort(m_cells.begin(), m_cells.end(), order);
        std::vector<Entry> unique;
        unique.reserve(m_cells.size());
        for (Entry& e : m_cells) {
            if (!unique.empty() && samePlace(unique.back(), e))
                unique.back() = std::move(e);
            else
                unique.push_back(std::move(e));
        }
        m_cells = std::move(unique);
    }
    m_rowCount = m_cells.empty() ? 0 : m_cells.back().row + 1;
    m_columnCount = 0;
    for (const Entry& e : m_cells)
        m_columnCount = std::max(m_columnCount, e.column + 1);
}

Cell SheetCells::cell(int row, int column) const
{
    const auto found = std::lower_bound(m_cells.begin(), m_cells.end(), std::pair{row, column},
                                        [](const Entry& e, const std::pair<int, int>& place) {
                                            return before(e.row, e.column, place.first, place.second);
                                        });
    if (found == m_cells.end() || found->row != row || found->column != column)
        return Cell();
    return found->cell;
}

} // namespace beacon::sheets
