#pragma once
// A report template: page set-up, default font and named bands of positioned items. Templates are
// XML files of our own format kept under the names the programs ask for ("faktura.ar"); every
// length is in millimetres. Parsing needs no GUI, so a template can be checked anywhere.
//
//   <report version="1">
//     <page size="A4|A3|A5|B5|Letter|DL|C4|C5|C6|C65|custom" width=".." height=".."
//           orientation="portrait|landscape" margins="left top right bottom"/>
//     <font family="DejaVu Sans" size="9" bold="0" italic="0"/>
//     <band name="polozka" height="6" auto="page-header|page-footer|summary"
//           keep-with-next="0|1" page-break="none|before|after">
//       <text x y w h font-family font-size bold italic underline align="left|center|right"
//             valign="top|middle|bottom" wrap stretch frame sides="ltrb" padding color fill>
//         Položka [nazpol] pro [tnazfir], strana [#page]/[#pages], [[ je hranatá závorka</text>
//       <picture x y w h var="logo" fit="keep-aspect|stretch"/>
//       <line x1 y1 x2 y2 width color/>
//       <rect x y w h frame color fill/>
//     </band>
//   </report>
//
// Bands without `auto` are added by the program and keep the variable values of that moment; the
// automatic ones are filled when the report is laid out, with the final values.
#include "reporterror.h"

#include <QColor>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <variant>
#include <vector>

namespace beacon::report {

// A piece of item text: literal text, or a placeholder. Placeholder names are case-folded; the
// names starting with '#' are the report's own values (#page, #pages, #title).
struct Segment
{
    QString text;
    bool placeholder = false;
};

// Splits "a [x] b [[ c" into segments; throws ReportError with a plain reason on a bad placeholder.
std::vector<Segment> parsePlaceholders(const QString& text);

enum class Align { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };
enum class BandKind { Explicit, PageHeader, PageFooter, Summary };
enum class PageBreak { None, Before, After };

struct FontSpec
{
    QString family = QStringLiteral("DejaVu Sans");
    double size = 9;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

struct TextItem
{
    QRectF rect;
    std::vector<Segment> segments;
    FontSpec font;
    Align align = Align::Left;
    VAlign valign = VAlign::Top;
    bool wrap = false;
    bool stretch = false;
    double frame = 0;      // frame line width, 0 = none
    QString sides = QStringLiteral("ltrb");
    double padding = 0;
    QColor color = Qt::black;
    QColor fill;           // invalid = transparent
};

struct PictureItem
{
    QRectF rect;
    QString var;           // case-folded picture variable name
    bool keepAspect = true;
};

struct LineItem
{
    QPointF from;
    QPointF to;
    double width = 0.2;
    QColor color = Qt::black;
};

struct RectItem
{
    QRectF rect;
    double frame = 0.2;
    QColor color = Qt::black;
    QColor fill;
};

using Item = std::variant<TextItem, PictureItem, LineItem, RectItem>;

struct Band
{
    QString name;
    BandKind kind = BandKind::Explicit;
    double height = 0;
    bool keepWithNext = false;
    PageBreak pageBreak = PageBreak::None;
    std::vector<Item> items;
};

struct PageSetup
{
    QPageSize pageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins = QMarginsF(15, 15, 15, 15);

    // Paper size in millimetres with the orientation applied.
    QSizeF sizeMm() const;
    QPageLayout pageLayout() const; // zero margins: every position is relative to the paper
};

class ReportTemplate
{
public:
    // Parses and validates; throws ReportError naming the source and the line of the fault.
    static ReportTemplate parse(const QByteArray& xml, const QString& sourceName);
    static ReportTemplate loadFile(const QString& path);
    // The file of template `name` in `folder`, matched case-insensitively (programs ask for
    // "ML-vyuctovani.AR" as well as "faktura.ar"). A name with a path in it is refused.
    static QString findInFolder(const QString& folder, const QString& name);

    QString sourceName;
    PageSetup page;
    FontSpec font;
    std::vector<Band> bands;

    // Index of the band named `name` (case-insensitive), or -1.
    int bandIndex(const QString& name) const;
    // Height of the area between the automatic page headers and footers.
    double bodyTop() const;
    double bodyBottom() const;
};

} // namespace beacon::report
