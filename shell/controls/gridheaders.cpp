/*
 * Implements the grid's column headers, the list that owns them and the width arrangement. A
 * header reaches its grid only through its list's grid pointer. Changing a caption, width or sort
 * mark therefore repaints, re-arranges or re-sorts only after the header is in a list that is
 * attached to a grid. The list takes ownership on Add, copies its read-only flag onto each header
 * and tells the grid whenever its headers change. SetGrid and the destructor keep the grid's
 * pointer back to the list consistent, and NewGridColumn picks the header class and default width
 * from a field kind.
 */
#include "shell/controls/gridheaders.h"

#include "shell/controls/eventgrid.h"

#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace beacon {

// --- TTvGrdHdr -----------------------------------------------------------------------------------

TTvGrdHdr::TTvGrdHdr(int columnWidth, TCellAlignment alignment)
    : Alignment(alignment)
    , m_columnWidth(columnWidth)
{
}

TTvGrdHdr::~TTvGrdHdr() = default;

void TTvGrdHdr::SetName(const QString& name)
{
    // The field name follows the component name only while it is unset, and SetFieldName in turn
    // fills an empty caption, so naming a fresh header sets all three.
    m_name = name;
    if (m_fieldName.isEmpty())
        SetFieldName(name);
}

void TTvGrdHdr::SetFieldName(const QString& name)
{
    m_fieldName = name;
    if (m_caption.isEmpty())
        m_caption = name;
}

void TTvGrdHdr::SetCaption(const QString& caption)
{
    m_caption = caption;
    if (m_list && m_list->m_grid)
        m_list->m_grid->Repaint();
}

void TTvGrdHdr::SetColumnWidth(int width)
{
    m_columnWidth = width;
    if (m_list && m_list->m_grid)
        m_list->m_grid->ArrangeColumns();
}

void TTvGrdHdr::SetSort(TCellSort sort)
{
    // One clock for every header: headers live on the GUI thread only.
    static unsigned long long clock = 0;
    // The order is taken only when a mark appears. If A is marked first it gets 1 and B then gets
    // 2, and A flipping from ascending to descending keeps 1, so A still sorts first. Clearing the
    // mark leaves the old number in place.
    if (m_sort == csNone && sort != csNone)
        m_sortOrder = ++clock;
    m_sort = sort;
    if (m_list && m_list->m_grid)
        m_list->m_grid->ChangeSort(*this);
}

QString FormatFloat(double value, const QString& format)
{
    // Reads only "%[width][.precision]f". "%9.3f" gives width 9 and precision 3, so 3.14159
    // becomes "    3.142", padded on the left to nine characters. "%f" gives width 0 and six
    // decimals, and any other text keeps width 0 and three decimals.
    static const QRegularExpression pattern(QStringLiteral("^%(\\d{0,2})(?:\\.(\\d{1,2}))?f$"));
    const QRegularExpressionMatch match = pattern.match(format);
    int width = 0;
    int precision = 3;
    if (match.hasMatch()) {
        width = match.captured(1).toInt();
        precision = match.captured(2).isEmpty() ? 6 : match.captured(2).toInt();
    }
    return QStringLiteral("%1").arg(value, width, 'f', precision);
}

QString TTvGrdFloatHdr::ValueText() const
{
    return FormatFloat(Value, ViewFormat);
}

// --- the column factory --------------------------------------------------------------------------

TTvGrdHdr* NewGridColumn(TTvGrdHdrList& list, const QString& fieldName, const QString& caption, int fieldKind,
                         int width, TCellWidthStyle widthStyle)
{
    std::unique_ptr<TTvGrdHdr> header;
    switch (fieldKind) {
    case 0: case 8: case 9: header = std::make_unique<TTvGrdIntHdr>(); break;
    case 2: case 3: header = std::make_unique<TTvGrdDateHdr>(); break;
    case 4: header = std::make_unique<TTvGrdFloatHdr>(); break;
    case 6: header = std::make_unique<TTvGrdMemoHdr>(); break;
    default: header = std::make_unique<TTvGrdStrHdr>(); break;
    }
    // The order matters. SetName first fills the empty field name and caption with "gh_" + field
    // name, and SetFieldName then corrects the field name while the caption stays. SetCaption
    // finally replaces the caption, even with an empty one.
    header->SetName(QStringLiteral("gh_") + fieldName);
    header->SetFieldName(fieldName);
    header->SetCaption(caption);
    header->MinWidth = 20;
    header->WidthStyle = widthStyle;
    // Defaults apply only to a width of 0, and a given width keeps the caller's style. A memo
    // keeps width 0 and becomes a space column. Unknown kinds get 80 but also become space
    // columns, whose arranged width ignores ColumnWidth.
    if (width == 0) {
        switch (fieldKind) {
        case 0: case 2: case 4: width = 80; break;
        case 3: width = 120; break;
        case 8: width = 20; break;
        case 9: width = 40; break;
        case 6: header->WidthStyle = wsSpace; break;
        default: width = 80; header->WidthStyle = wsSpace; break;
        }
    }
    header->SetColumnWidth(width);
    return list.Add(std::move(header));
}

// --- TTvGrdHdrList -------------------------------------------------------------------------------

TTvGrdHdrList::~TTvGrdHdrList()
{
    // The grid that still holds this list as its header is detached, so it is not left pointing at
    // a freed list.
    if (m_grid && m_grid->Header() == this)
        m_grid->SetHeader(nullptr);
}

TTvGrdHdr* TTvGrdHdrList::Add(std::unique_ptr<TTvGrdHdr> header)
{
    // Refuses a null header or one that already belongs to a list.
    if (!header || header->m_list)
        throw std::logic_error("a grid header belongs to one header list");
    header->m_list = this;
    // A new header takes the list's current read-only flag, and SetReadOnly later overwrites it on
    // every header.
    header->ReadOnly = m_readOnly;
    m_headers.push_back(std::move(header));
    if (m_grid)
        m_grid->HeadersChanged();
    // The returned pointer stays valid until Clear or the list's destruction frees the header.
    return m_headers.back().get();
}

void TTvGrdHdrList::Clear()
{
    // Destroys the headers, so every pointer that Add or At handed out dangles afterwards.
    m_headers.clear();
    if (m_grid)
        m_grid->HeadersChanged();
}

TTvGrdHdr* TTvGrdHdrList::Find(const QString& fieldName) const
{
    for (const auto& header : m_headers) {
        if (header->FieldName() == fieldName)
            return header.get();
    }
    return nullptr;
}

int TTvGrdHdrList::IndexOf(const TTvGrdHdr* header) const
{
    for (std::size_t i = 0; i < m_headers.size(); ++i) {
        if (m_headers[i].get() == header)
            return static_cast<int>(i);
    }
    return -1;
}

void TTvGrdHdrList::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    for (const auto& header : m_headers)
        header->ReadOnly = readOnly;
}

void TTvGrdHdrList::SetGrid(TTvEventGrid* grid)
{
    // Returns at once when nothing changes, so a call back with the same grid ends the exchange
    // with SetHeader. The previous grid is detached only if it still shows this list, and the new
    // one is attached only if it does not yet.
    if (m_grid == grid)
        return;
    TTvEventGrid* previous = m_grid;
    m_grid = grid;
    if (previous && previous->Header() == this)
        previous->SetHeader(nullptr);
    if (grid && grid->Header() != this)
        grid->SetHeader(this);
}

// --- arranging -----------------------------------------------------------------------------------

std::vector<int> ArrangeColumns(int gridWidth, const std::vector<const TTvGrdHdr*>& headers)
{
    std::vector<int> widths(headers.size(), 0);
    // Example with a grid 500 wide: 490 is available, and a fixed column of 100 leaves 390. A 50
    // percent column then takes 195, leaving 195, and two space columns get 97 each by integer
    // division.
    int available = gridWidth - 10;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (headers[i]->WidthStyle == wsFixed) {
            widths[i] = std::max(headers[i]->ColumnWidth(), headers[i]->MinWidth);
            available -= widths[i];
        }
    }
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (headers[i]->WidthStyle == wsByPercent) {
            // Each percentage is of what remains after the fixed columns and the earlier
            // percentage columns. Two 50 percent columns of 390 therefore get 195 and 97, not 195
            // each. MinWidth can push the total past the grid width, leaving available negative.
            widths[i] = std::max(available * headers[i]->ColumnWidth() / 100, headers[i]->MinWidth);
            available -= widths[i];
        }
    }
    const auto spaces = std::count_if(headers.begin(), headers.end(),
                                      [](const TTvGrdHdr* header) { return header->WidthStyle == wsSpace; });
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (headers[i]->WidthStyle == wsSpace)
            widths[i] = std::max(available / static_cast<int>(spaces), headers[i]->MinWidth);
    }
    return widths;
}

} // namespace beacon
