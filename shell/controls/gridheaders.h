#pragma once
// The typed column headers of the event grid and the list that owns them. A header names the field
// its column shows, carries the caption, alignment, sort mark and width rules, and holds the value
// of the cell being drawn: the grid asks the window's cell-data handler to write the header's
// Value, then draws it (an integer in decimal, a float through ViewFormat, the others as text).
//
// Headers keep a component name ("gh_" + field name when the base forms make them) so the window
// translation finds their captions. A header list owns its headers; a grid does not own its list.
#include <QString>

#include <memory>
#include <vector>

namespace beacon {

class TTvEventGrid;
class TTvGrdHdrList;

enum TCellSort { csNone, csAcs, csDesc };
enum TCellWidthStyle { wsFixed, wsByPercent, wsSpace };
enum TCellAlignment {
    caTopLeft, caTopCenter, caTopRight,
    caMiddleLeft, caCenter, caMiddleRight,
    caBottomLeft, caBottomCenter, caBottomRight
};

class TTvGrdHdr
{
public:
    virtual ~TTvGrdHdr();
    TTvGrdHdr(const TTvGrdHdr&) = delete;
    TTvGrdHdr& operator=(const TTvGrdHdr&) = delete;

    TTvGrdHdrList* Header() const { return m_list; }
    // The component name; setting it also names an unnamed field.
    const QString& Name() const { return m_name; }
    void SetName(const QString& name);
    // Setting the field name also sets an empty caption to it.
    const QString& FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& name);
    const QString& Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    // Re-arranges the grid's columns when the header belongs to one.
    int ColumnWidth() const { return m_columnWidth; }
    void SetColumnWidth(int width);
    // Fires the grid's change of sort (and repaints) when Sorted is on. A header that gains a mark
    // takes the lowest sort priority; one that changes direction keeps its place.
    TCellSort Sort() const { return m_sort; }
    void SetSort(TCellSort sort);
    // The sort mark without any event (the other headers on a plain click).
    void ResetSort() { m_sort = csNone; }
    // When the header last gained a sort mark: the lower, the earlier, the higher its priority.
    unsigned long long SortOrder() const { return m_sortOrder; }

    TCellAlignment Alignment = caTopLeft;
    bool ReadOnly = true;
    TCellWidthStyle WidthStyle = wsFixed;
    int MinWidth = 0;
    int MaxWidth = 0; // kept for the windows' sake; the arrangement does not apply it
    // Whether a click on the header cycles its sort mark (none, ascending, descending).
    bool Sorted = false;
    // Whether the cursor may stop in the column.
    bool Entered = true;

    // The value of the cell being drawn as the grid shows it.
    virtual QString ValueText() const = 0;
    // Empties the value before the cell-data handler is asked.
    virtual void ClearValue() = 0;

protected:
    explicit TTvGrdHdr(int columnWidth, TCellAlignment alignment = caTopLeft);

private:
    friend class TTvGrdHdrList;
    TTvGrdHdrList* m_list = nullptr;
    QString m_name;
    QString m_fieldName;
    QString m_caption;
    int m_columnWidth;
    TCellSort m_sort = csNone;
    unsigned long long m_sortOrder = 0;
};

// Text values: strings, dates and memos.
class TTvGrdTextHdr : public TTvGrdHdr
{
public:
    QString Value;
    QString ValueText() const override { return Value; }
    void ClearValue() override { Value.clear(); }

protected:
    using TTvGrdHdr::TTvGrdHdr;
};

class TTvGrdStrHdr : public TTvGrdTextHdr
{
public:
    TTvGrdStrHdr() : TTvGrdTextHdr(120) {}
};

class TTvGrdDateHdr : public TTvGrdTextHdr
{
public:
    TTvGrdDateHdr() : TTvGrdTextHdr(80) {}
};

class TTvGrdMemoHdr : public TTvGrdTextHdr
{
public:
    TTvGrdMemoHdr() : TTvGrdTextHdr(80) {}
};

class TTvGrdIntHdr : public TTvGrdHdr
{
public:
    TTvGrdIntHdr() : TTvGrdHdr(45, caTopRight) {}
    int Value = 0;
    QString ValueText() const override { return QString::number(Value); }
    void ClearValue() override { Value = 0; }
};

class TTvGrdFloatHdr : public TTvGrdHdr
{
public:
    TTvGrdFloatHdr() : TTvGrdHdr(70, caTopRight) {}
    double Value = 0;
    // A printf-like float format: "%[width][.precision]f" (only that form is read; "%9.3f" by
    // default), never handed to printf itself.
    QString ViewFormat = QStringLiteral("%9.3f");
    QString ValueText() const override;
    void ClearValue() override { Value = 0; }
};

// The value in a "%[width][.precision]f" format; any other format gives three decimals.
QString FormatFloat(double value, const QString& format);

class TTvGrdHdrList
{
public:
    TTvGrdHdrList() = default;
    ~TTvGrdHdrList();
    TTvGrdHdrList(const TTvGrdHdrList&) = delete;
    TTvGrdHdrList& operator=(const TTvGrdHdrList&) = delete;

    // Appends the header, owns it and sets the grid's column count.
    TTvGrdHdr* Add(std::unique_ptr<TTvGrdHdr> header);
    template <class H>
    H* Add(const QString& fieldName, const QString& caption = QString())
    {
        auto header = std::make_unique<H>();
        header->SetFieldName(fieldName);
        if (!caption.isEmpty())
            header->SetCaption(caption);
        return static_cast<H*>(Add(std::move(header)));
    }
    // Frees every header.
    void Clear();
    // The first header whose field name equals the name exactly (case matters), or nullptr.
    TTvGrdHdr* Find(const QString& fieldName) const;
    int Count() const { return static_cast<int>(m_headers.size()); }
    TTvGrdHdr* At(int index) const { return m_headers.at(static_cast<std::size_t>(index)).get(); }
    int IndexOf(const TTvGrdHdr* header) const;

    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    // Setting the grid also makes this list the grid's header list.
    TTvEventGrid* Grid() const { return m_grid; }
    void SetGrid(TTvEventGrid* grid);

private:
    friend class TTvEventGrid;
    friend class TTvGrdHdr;
    std::vector<std::unique_ptr<TTvGrdHdr>> m_headers;
    TTvEventGrid* m_grid = nullptr;
    bool m_readOnly = true;
};

// The column widths for a grid of that width: fixed columns their width (at least MinWidth), then
// percentage columns each their share of what is still available, then the space columns share
// the rest equally; each at least MinWidth. Ten pixels of the width stay free.
std::vector<int> ArrangeColumns(int gridWidth, const std::vector<const TTvGrdHdr*>& headers);

// The column factory of every grid: a header of the class that fits the field kind (0, 8, 9
// integer; 2, 3 date; 4 float; 6 memo; others text) named "gh_" + field name, minimum width 20,
// appended to the list. A width of 0 takes the kind's default (0, 2, 4: 80; 3: 120; 8: 20; 9: 40;
// 6: fills the rest; others 80 and fill the rest).
TTvGrdHdr* NewGridColumn(TTvGrdHdrList& list, const QString& fieldName, const QString& caption, int fieldKind,
                         int width, TCellWidthStyle widthStyle);

} // namespace beacon
