// The report document and its layout: values a band takes when it is added, values the automatic
// bands see at the end, empty text for cleared variables, and how bands fill and break pages.
#include "reportlayout.h"
#include "reporttestutil.h"

#include "reportpainter.h"

using namespace beacon::report;
using reporttest::parseTemplate;

namespace {

// Body between header and footer: 297 - 10 - 10 (margins) - 10 (header) - 7 (footer) = 260 mm.
const QString kRows = QStringLiteral(R"(<report version="1">
  <page size="A4" margins="10"/>
  <band name="hlava" auto="page-header" height="10"><text x="0" y="0" w="100" h="10">[#title] [nadpis]</text></band>
  <band name="h_polozka" height="10" keep-with-next="1"><text x="0" y="0" w="100" h="10">Položka</text></band>
  <band name="polozka" height="10">
    <text x="0" y="0" w="100" h="10">[nazpol]</text>
    <text x="100" y="0" w="50" h="10">[cena] Kč</text>
    <picture x="150" y="0" w="20" h="10" var="podpis"/>
  </band>
  <band name="velky" height="100"><text x="0" y="0" w="10" h="5">velký</text></band>
  <band name="novy" height="10" page-break="before"><text x="0" y="0" w="10" h="5">nová</text></band>
  <band name="konec" height="10" page-break="after"><text x="0" y="0" w="10" h="5">konec</text></band>
  <band name="memo" height="6"><text x="0" y="0" w="40" h="6" stretch="1">[descpt]</text></band>
  <band name="podpis" auto="summary" height="30">
    <text x="0" y="0" w="100" h="10">Vystavil: [realna], [cena]</text>
    <picture x="100" y="0" w="30" h="30" var="podpis"/>
  </band>
  <band name="pata" auto="page-footer" height="7"><text x="0" y="0" w="100" h="7">Strana [#page]/[#pages]</text></band>
</report>)");

// Builds an 8×8 picture of one colour, so a test can tell which picture a band captured by reading
// a single pixel: red before a change, blue after it.
QImage solid(Qt::GlobalColor color)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The placed text of item `item` of every flow band named `band`.
QStringList texts(const ReportLayout& layout, const QString& band, size_t item = 0)
{
    // Only flow bands are scanned, so headers and footers never appear here; `item` picks the text
    // within the band, e.g. item 1 of "polozka" is the price with its " Kč" suffix.
    QStringList out;
    for (const PlacedBand* placed : layout.flowBands()) {
        if (layout.band(*placed).name == band)
            out << placed->texts[item];
    }
    return out;
}

} // namespace

TEST(ReportDocument, AddedBandsKeepTheirValuesAndTheSummarySeesTheFinalOnes)
{
    ReportDocument doc;
    doc.setTemplate(parseTemplate(kRows));
    doc.setTitle(QStringLiteral("Faktura 2024001"));
    doc.setPicture(QStringLiteral("podpis"), solid(Qt::red));
    doc.setVariable(QStringLiteral("nazpol"), QStringLiteral("Šroub"));
    doc.setVariable(QStringLiteral("cena"), QStringLiteral("10,50"));
    // Each added band captures the variables and pictures as they are at this moment; later
    // changes must not reach it.
    doc.addBand(QStringLiteral("polozka"));
    doc.setVariable(QStringLiteral("NAZPOL"), QStringLiteral("Matice")); // names ignore case
    doc.setVariable(QStringLiteral("cena"), QStringLiteral("2,00"));
    // Band names are matched ignoring case, so "Polozka" adds the same band again.
    doc.addBand(QStringLiteral("Polozka"));
    // Set after the last band, as the invoice sets the issuer and the signature: only the
    // automatic bands can show these.
    doc.setVariable(QStringLiteral("realna"), QStringLiteral("Jan Novák"));
    // The summary is filled at layout, so it must show 12,50 while the two rows keep 10,50 and
    // 2,00.
    doc.setVariable(QStringLiteral("cena"), QStringLiteral("12,50"));
    doc.setVariable(QStringLiteral("nadpis"), QStringLiteral("konečný"));
    // Replacing the picture after the rows: the rows keep red, and only the summary gets blue.
    doc.setPicture(QStringLiteral("podpis"), solid(Qt::blue));

    const ReportLayout layout = layoutReport(doc);
    EXPECT_EQ(texts(layout, QStringLiteral("polozka"), 0), (QStringList{QStringLiteral("Šroub"), QStringLiteral("Matice")}));
    EXPECT_EQ(texts(layout, QStringLiteral("polozka"), 1), (QStringList{QStringLiteral("10,50 Kč"), QStringLiteral("2,00 Kč")}));
    EXPECT_EQ(texts(layout, QStringLiteral("podpis"), 0), QStringList{QStringLiteral("Vystavil: Jan Novák, 12,50")});

    const auto flow = layout.flowBands();
    // Two added rows plus the summary; the header and footer are not counted as flow bands.
    ASSERT_EQ(flow.size(), 3u);
    // `pictures` is indexed like the band's items, so index 2 is the row's picture item and index
    // 1 the summary's.
    EXPECT_EQ(std::get<QImage>(flow[0]->pictures[2]).pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(std::get<QImage>(flow[2]->pictures[1]).pixelColor(0, 0), QColor(Qt::blue));
    // The header is filled at layout, so it joins the title and the final value of nadpis with the
    // space from its template text.
    EXPECT_EQ(layout.pages[0].bands.front().texts[0], QStringLiteral("Faktura 2024001 konečný")); // header
    EXPECT_EQ(layout.pages[0].bands.back().texts[0], QStringLiteral("Strana 1/1"));               // footer
}

TEST(ReportDocument, MissingAndClearedVariablesPrintEmpty)
{
    ReportDocument doc;
    doc.setTemplate(parseTemplate(kRows));
    doc.setPicture(QStringLiteral("podpis"), solid(Qt::red));
    // The prefix is joined to each name, so nazfir becomes fnazfir here and tnazfir below; lookups
    // ignore case.
    doc.addVariables(QStringLiteral("f"), {{QStringLiteral("nazfir"), QStringLiteral("Beacon s.r.o.")}});
    doc.addVariables(QStringLiteral("t"), {{QStringLiteral("nazfir"), QStringLiteral("Odběratel a.s.")}});
    EXPECT_EQ(doc.variable(QStringLiteral("FNAZFIR")), QStringLiteral("Beacon s.r.o."));
    EXPECT_EQ(doc.variable(QStringLiteral("tnazfir")), QStringLiteral("Odběratel a.s."));

    doc.addBand(QStringLiteral("polozka")); // never set: empty, not the placeholder
    doc.setVariable(QStringLiteral("nazpol"), QStringLiteral("Šroub"));
    doc.setVariable(QStringLiteral("cena"), QStringLiteral("1"));
    doc.addBand(QStringLiteral("polozka"));
    doc.clearVariables(); // the empty lines to fill in by hand
    doc.addBand(QStringLiteral("polozka"));
    // Clearing also drops the prefixed variables, not only those set one by one.
    EXPECT_EQ(doc.variable(QStringLiteral("fnazfir")), QString());
    EXPECT_FALSE(isNull(doc.picture(QStringLiteral("podpis")))) << "clearing the variables keeps pictures";

    const ReportLayout layout = layoutReport(doc);
    EXPECT_EQ(texts(layout, QStringLiteral("polozka"), 0), (QStringList{QString(), QStringLiteral("Šroub"), QString()}));
    // The literal part of a text stays when its placeholder is empty, so an unset price still
    // prints " Kč".
    EXPECT_EQ(texts(layout, QStringLiteral("polozka"), 1), (QStringList{QStringLiteral(" Kč"), QStringLiteral("1 Kč"), QStringLiteral(" Kč")}));
    // The summary is filled after the clearing, so both of its placeholders print empty around the
    // literal comma.
    EXPECT_EQ(texts(layout, QStringLiteral("podpis"), 0), QStringList{QStringLiteral("Vystavil: , ")});

    // Reset drops the template, the added bands and the pictures; with no template, adding a band
    // throws.
    doc.reset();
    EXPECT_FALSE(doc.hasTemplate());
    EXPECT_TRUE(doc.bands().empty());
    EXPECT_TRUE(isNull(doc.picture(QStringLiteral("podpis"))));
    EXPECT_THROW(doc.addBand(QStringLiteral("polozka")), ReportError);
}

TEST(ReportDocument, BandsTheTemplateDoesNotOfferAreRefused)
{
    ReportDocument doc;
    doc.setTemplate(parseTemplate(kRows));
    struct Case { QString band; QString message; };
    // Three refusals: a name the template lacks, and the page footer and summary, which are filled
    // at layout and may not be added; each message names the template source and the band.
    const Case cases[] = {
        {QStringLiteral("radek"), QStringLiteral("Šablona test.ar nemá pás radek")},
        {QStringLiteral("pata"), QStringLiteral("Pás pata šablony test.ar se tiskne sám")},
        {QStringLiteral("podpis"), QStringLiteral("Pás podpis šablony test.ar se tiskne sám")},
    };
    for (const Case& c : cases) {
        try {
            doc.addBand(c.band);
            ADD_FAILURE() << "added " << c.band.toStdString();
        } catch (const ReportError& e) {
            EXPECT_TRUE(e.message().contains(c.message)) << e.message().toStdString();
        }
    }
    // A refused band leaves nothing behind in the document.
    EXPECT_TRUE(doc.bands().empty());
    // Bytes that do not decode as a picture are refused with ReportError.
    EXPECT_THROW(doc.setPictureData(QStringLiteral("logo"), QByteArray("not a picture")), ReportError);
}

TEST(ReportLayout, BandsFillPagesAndNeverSplit)
{
    // 260 mm of body: 26 bands of 10 mm per page; the 30 mm summary follows the last band.
    struct Case { int rows; int pages; int rowsOnLastPage; bool summaryOnNewPage; };
    // Each case gives the rows added, the page count, the rows on the last page, and whether the
    // summary stands alone at the top of a new page. With 27 rows, 26 fill page one, and the 27th
    // (10 mm) and the summary (30 mm) share page two. With 1000 rows, 38 full pages hold 988,
    // leaving 12 rows and the summary for page 39.
    const Case cases[] = {
        {0, 1, 0, false},
        {1, 1, 1, false},
        {23, 1, 23, false},  // 230 + 30 = 260: summary just fits
        {24, 2, 0, true},    // 240 + 30 > 260: summary moves on
        {26, 2, 0, true},
        {27, 2, 1, false},
        {260, 11, 0, true},  // exactly 10 full pages, then the summary alone
        {1000, 39, 12, false},
    };
    for (const Case& c : cases) {
        ReportDocument doc;
        doc.setTemplate(parseTemplate(kRows));
        doc.setTitle(QStringLiteral("Seznam"));
        for (int i = 0; i < c.rows; ++i) {
            // Numbering the rows lets the check below confirm that each row appears once and in
            // order across the pages.
            doc.setVariable(QStringLiteral("nazpol"), QString::number(i + 1));
            doc.addBand(QStringLiteral("polozka"));
        }
        const ReportLayout layout = layoutReport(doc);
        SCOPED_TRACE(c.rows);
        ASSERT_EQ(int(layout.pages.size()), c.pages);

        // Every page: the header first, the footer last with its number; flow bands inside the body
        // and in the order they were added.
        int expected = 1;
        for (size_t p = 0; p < layout.pages.size(); ++p) {
            const auto& bands = layout.pages[p].bands;
            // Every page has at least a header and a footer, even a page that holds only the
            // summary.
            ASSERT_GE(bands.size(), 2u);
            EXPECT_EQ(layout.band(bands.front()).name, QStringLiteral("hlava"));
            EXPECT_EQ(layout.band(bands.back()).name, QStringLiteral("pata"));
            EXPECT_EQ(bands.back().texts[0], QStringLiteral("Strana %1/%2").arg(p + 1).arg(c.pages));
            // The footer sits on the bottom margin: 297 - 10 - 7 = 280 mm from the top of the
            // paper.
            EXPECT_DOUBLE_EQ(bands.back().top, 297 - 10 - 7);
            for (size_t b = 1; b + 1 < bands.size(); ++b) {
                // Flow bands stay between 20 mm (10 mm margin plus 10 mm header) and 280 mm, with
                // a tiny tolerance for rounding.
                EXPECT_GE(bands[b].top, 20 - 1e-9);
                EXPECT_LE(bands[b].top + bands[b].height, 280 + 1e-9);
                if (layout.band(bands[b]).name == u"polozka") {
                    EXPECT_EQ(bands[b].texts[0], QString::number(expected++));
                }
            }
        }
        // After the last page, every row number from 1 to rows has been matched exactly once.
        EXPECT_EQ(expected, c.rows + 1);
        const auto& last = layout.pages.back().bands;
        const int rowsOnLast = int(std::count_if(last.begin(), last.end(), [&](const PlacedBand& b) {
            return layout.band(b).name == u"polozka";
        }));
        EXPECT_EQ(rowsOnLast, c.rowsOnLastPage);
        ASSERT_GE(last.size(), 3u);
        // The footer is last, so the summary must be the band just before it, even with zero rows.
        EXPECT_EQ(layout.band(last[last.size() - 2]).name, QStringLiteral("podpis")) << "summary is the last flow band";
        if (c.summaryOnNewPage) {
            // A summary pushed onto a new page starts right at the 20 mm body top.
            EXPECT_DOUBLE_EQ(last[last.size() - 2].top, 20);
        }
    }
}

TEST(ReportLayout, KeepWithNextAndPageBreaks)
{
    struct Case
    {
        QString name;
        std::vector<QString> bands; // added in this order
        std::vector<int> pageOf;    // expected page (1-based) of each added band
    };
    // 25 rows take 250 mm; the keep-with-next header (10 mm) alone would reach 260 mm, but with
    // its row it would need 270 mm.
    std::vector<QString> keep(25, QStringLiteral("polozka"));
    keep.push_back(QStringLiteral("h_polozka"));
    keep.push_back(QStringLiteral("polozka"));
    std::vector<int> keepPages(25, 1);
    keepPages.push_back(2); // the column header would fit as the 26th band, but not with its row
    keepPages.push_back(2);

    // 24 rows leave 20 mm, exactly room for the header and its row, so all 26 bands stay on page
    // one.
    std::vector<QString> fits(24, QStringLiteral("polozka"));
    fits.push_back(QStringLiteral("h_polozka"));
    fits.push_back(QStringLiteral("polozka"));
    std::vector<int> fitsPages(26, 1);

    // "novy" forces a new page unless the page has no flow band yet, so a second "novy" opens page
    // three. "konec" ends its page. Two 100 mm bands take 200 mm; the third would need 300 mm and
    // moves on, with the row after it.
    const Case cases[] = {
        {QStringLiteral("header moves with its row"), keep, keepPages},
        {QStringLiteral("header stays when both fit"), fits, fitsPages},
        {QStringLiteral("break before"),
         {QStringLiteral("polozka"), QStringLiteral("novy"), QStringLiteral("novy"), QStringLiteral("polozka")},
         {1, 2, 3, 3}},
        {QStringLiteral("break before on an empty page adds no page"), {QStringLiteral("novy"), QStringLiteral("polozka")}, {1, 1}},
        {QStringLiteral("break after"),
         {QStringLiteral("konec"), QStringLiteral("polozka"), QStringLiteral("konec"), QStringLiteral("konec")},
         {1, 2, 2, 3}},
        {QStringLiteral("tall bands"),
         {QStringLiteral("velky"), QStringLiteral("velky"), QStringLiteral("velky"), QStringLiteral("polozka")},
         {1, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ReportDocument doc;
        doc.setTemplate(parseTemplate(kRows));
        for (const QString& band : c.bands)
            doc.addBand(band);
        const ReportLayout layout = layoutReport(doc);
        std::vector<int> pageOf(c.bands.size(), 0);
        for (size_t p = 0; p < layout.pages.size(); ++p) {
            for (const PlacedBand& b : layout.pages[p].bands) {
                // Only placed bands with a non-negative instance are recorded; that instance is
                // the position of the added band and indexes pageOf.
                if (b.instance >= 0)
                    pageOf[size_t(b.instance)] = int(p) + 1;
            }
        }
        EXPECT_EQ(pageOf, c.pageOf);
    }
}

TEST(ReportLayout, StretchedTextGrowsItsBand)
{
    ReportDocument doc;
    doc.setTemplate(parseTemplate(kRows));
    doc.setVariable(QStringLiteral("descpt"), QStringLiteral("krátký"));
    doc.addBand(QStringLiteral("memo"));
    // Sixty words must wrap many times in the 40 mm column, so the stretched item grows its band
    // well past the declared 6 mm.
    QString longText;
    for (int i = 0; i < 60; ++i)
        longText += QStringLiteral("slovo%1 ").arg(i);
    doc.setVariable(QStringLiteral("descpt"), longText);
    doc.addBand(QStringLiteral("memo"));
    // Three explicit lines, so the band should be about three line heights tall: between 9.9 and
    // 13.5 mm.
    doc.setVariable(QStringLiteral("descpt"), QStringLiteral("první\ndruhý\ntřetí"));
    doc.addBand(QStringLiteral("memo"));
    // A plain row after the memos checks that the grown bands push the next ones down.
    doc.addBand(QStringLiteral("polozka"));

    const ReportLayout layout = layoutReport(doc);
    const auto flow = layout.flowBands();
    ASSERT_EQ(flow.size(), 5u);
    EXPECT_DOUBLE_EQ(flow[0]->height, 6) << "short text keeps the declared height";
    // 60 words in 40 mm at 9 pt are a dozen lines or more, each about 3.7 mm.
    EXPECT_GT(flow[1]->height, 40);
    EXPECT_LT(flow[1]->height, 120);
    // The stretched item's measured height becomes the band's height.
    EXPECT_DOUBLE_EQ(flow[1]->itemHeights[0], flow[1]->height);
    EXPECT_GT(flow[2]->height, 3 * 3.3);
    EXPECT_LT(flow[2]->height, 3 * 4.5);
    // The bands follow each other without overlapping.
    for (size_t i = 1; i < flow.size(); ++i)
        EXPECT_NEAR(flow[i]->top, flow[i - 1]->top + flow[i - 1]->height, 1e-9);

    // Drawn at any resolution, the wrapped text ends inside its grown band and near its bottom:
    // the drawing wraps exactly as the layout measured.
    ReportDocument single;
    single.setTemplate(parseTemplate(kRows));
    single.setVariable(QStringLiteral("descpt"), longText);
    single.addBand(QStringLiteral("memo"));
    // Clearing before the row leaves its texts empty, so any ink found under the memo column comes
    // only from the memo.
    single.clearVariables();
    single.addBand(QStringLiteral("polozka")); // 10 mm of empty text under the memo column
    const ReportLayout one = layoutReport(single);
    const PlacedBand& memo = *one.flowBands()[0];
    const double bottom = memo.top + memo.height;
    for (double dpi : {72.0, 150.0, 300.0}) {
        // The scan runs from the memo's top to 9 mm below its bottom, across x 10 to 50 mm: the
        // column's 40 mm after the 10 mm margin.
        const QImage page = renderPage(one, 0, dpi);
        const double pxPerMm = dpi / 25.4;
        int lowest = -1;
        for (int y = int(memo.top * pxPerMm); y < int((bottom + 9) * pxPerMm); ++y) {
            for (int x = int(10 * pxPerMm); x < int(50 * pxPerMm); ++x) {
                // A pixel darker than mid-grey counts as ink; lowest ends as the bottom-most row
                // that has ink.
                if (qGray(page.pixel(x, y)) < 128)
                    lowest = y;
            }
        }
        ASSERT_GE(lowest, 0) << dpi;
        const double lowestMm = lowest / pxPerMm;
        // At every resolution, the last line must end at most 0.3 mm past the band and within 4 mm
        // of its bottom.
        EXPECT_LE(lowestMm, bottom + 0.3) << dpi;
        EXPECT_GE(lowestMm, bottom - 4) << dpi;
    }
}

TEST(ReportDocument, ChangesAreAnnounced)
{
    ReportDocument doc;
    int calls = 0;
    // The listener is set before the template, so the template counts too: template, title, band
    // and variable make four calls, and the revision reaches 4.
    doc.setChangeListener([&calls] { ++calls; });
    doc.setTemplate(parseTemplate(kRows));
    doc.setTitle(QStringLiteral("A"));
    doc.addBand(QStringLiteral("polozka"));
    doc.setVariable(QStringLiteral("realna"), QStringLiteral("x")); // the summary shows it
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(doc.revision(), 4u);
}

// The pieces of every band named `name`, page by page: (page, piece, top, height, shown text).
struct ShownPiece
{
    // Zero-based index of the page that holds this piece.
    size_t page;
    // Position of this piece in the band's split, counted from 0.
    int piece;
    double top;
    double height;
    // The text of the band's first item that is shown in this piece only.
    QString text;
};

// Walks every page rather than the flow list, so a band split over several pages yields one entry
// per page.
std::vector<ShownPiece> piecesOf(const ReportLayout& layout, const QString& name)
{
    std::vector<ShownPiece> out;
    for (size_t p = 0; p < layout.pages.size(); ++p)
        for (const PlacedBand& placed : layout.pages[p].bands)
            if (layout.band(placed).name == name)
                out.push_back({p, placed.piece, placed.top, placed.height, placed.shownText(0)});
    return out;
}

TEST(ReportLayout, TextTallerThanAPageGoesOnOverTheNextPagesLineByLine)
{
    const ReportTemplate t = parseTemplate(kRows);
    QString words;
    // 600 words make a memo far taller than the 260 mm body, so it has to be split over pages.
    for (int i = 0; i < 600; ++i)
        words += QStringLiteral("slovo%1 ").arg(i);
    const QString token = QString(3000, u'x') + QStringLiteral("KONEC"); // one word wider than any box
    for (const QString& text : {words, token}) {
        ReportDocument doc;
        doc.setTemplate(t);
        // Rows before and after the memo check where the split memo starts and that the next band
        // follows its last piece.
        doc.setVariable(QStringLiteral("nazpol"), QStringLiteral("před"));
        doc.addBand(QStringLiteral("polozka"));
        doc.setVariable(QStringLiteral("descpt"), text);
        doc.addBand(QStringLiteral("memo"));
        doc.setVariable(QStringLiteral("nazpol"), QStringLiteral("po"));
        doc.addBand(QStringLiteral("polozka"));
        const ReportLayout layout = layoutReport(doc);

        const auto pieces = piecesOf(layout, QStringLiteral("memo"));
        ASSERT_GE(pieces.size(), 2u) << "a text of several pages";
        QString shown;
        for (size_t k = 0; k < pieces.size(); ++k) {
            EXPECT_EQ(pieces[k].piece, int(k));
            EXPECT_EQ(pieces[k].page, pieces[0].page + k) << "one piece per page";
            EXPECT_GE(pieces[k].top, t.bodyTop() - 1e-9);
            EXPECT_LE(pieces[k].top + pieces[k].height, t.bodyBottom() + 1e-9) << "never over the footer";
            shown += pieces[k].text;
        }
        // Page indexes count from zero, so 1 is the second page.
        EXPECT_EQ(pieces[0].page, 1u) << "it starts on a new page, after the band before it";
        // Joining the pieces must give back the value exactly, spaces included, both for the words
        // and for the single long token.
        EXPECT_EQ(shown, text) << "nothing lost, nothing twice";
        // Splitting over pages is not a cut, so no cut may be reported.
        EXPECT_TRUE(layout.cuts.isEmpty()) << layout.cuts.join(u'\n').toStdString();
        // The band after it follows its last piece; the exports see the memo once, whole.
        EXPECT_EQ(texts(layout, QStringLiteral("memo")), QStringList{text});
        EXPECT_EQ(texts(layout, QStringLiteral("polozka")), (QStringList{QStringLiteral("před"), QStringLiteral("po")}));
        const auto after = piecesOf(layout, QStringLiteral("polozka"));
        EXPECT_EQ(after.back().page, pieces.back().page);
        // The row after the memo starts exactly where the last piece ends.
        EXPECT_NEAR(after.back().top, pieces.back().top + pieces.back().height, 1e-9);
        if (text == words) { // pictures for people to look at: testtmp/report-artefacts/memo-*.png
            const QDir artefacts(QDir(reporttest::tmpPath()).filePath(QStringLiteral("report-artefacts")));
            QDir().mkpath(artefacts.path());
            // Only the first two pieces are exported, as memo-1.png and memo-2.png, for someone to
            // inspect by eye.
            for (size_t k = 0; k < 2; ++k)
                exportPng(layout, int(pieces[k].page), artefacts.filePath(QStringLiteral("memo-%1.png").arg(k + 1)), 75);
        }
    }
}

TEST(ReportLayout, TextsStayInTheirBoxesAndWhatIsCutIsReported)
{
    const QString xml = QStringLiteral(R"(<report version="1">
  <page size="A4" margins="10"/>
  <band name="adresa" height="20">
    <text x="0" y="0" w="40" h="5">[url]</text>
    <text x="0" y="10" w="40" h="5" wrap="1">[slovo]</text>
  </band>
</report>)");
    // An unwrapped value of 150 letters after its prefix, far wider than the 40 mm box.
    const QString url = QStringLiteral("https://example.cz/") + QString(150, u'a');
    ReportDocument doc;
    doc.setTemplate(parseTemplate(xml));
    doc.setVariable(QStringLiteral("url"), QStringLiteral("krátká"));
    doc.setVariable(QStringLiteral("slovo"), QStringLiteral("krátké"));
    doc.addBand(QStringLiteral("adresa"));
    // Values that fit their boxes report no cut.
    EXPECT_TRUE(layoutReport(doc).cuts.isEmpty());

    doc.setVariable(QStringLiteral("url"), url);
    // A 400-letter word has no break point, so the wrapped box cannot hold it either.
    doc.setVariable(QStringLiteral("slovo"), QString(400, u'm'));
    doc.addBand(QStringLiteral("adresa"));
    const ReportLayout layout = layoutReport(doc);
    ASSERT_EQ(layout.cuts.size(), 2) << layout.cuts.join(u'\n').toStdString();
    // Each cut names the page, the band and the start of the text that was cut.
    EXPECT_TRUE(layout.cuts[0].startsWith(u"Strana 1, pás „adresa“: text „https://example.cz/aaa")) << layout.cuts[0].toStdString();
    EXPECT_TRUE(layout.cuts[1].contains(u"mmmm")) << layout.cuts[1].toStdString();

    // Nothing is drawn outside the boxes: right of them, and between and below them.
    const double dpi = 150;
    const double pxPerMm = dpi / 25.4;
    const QImage page = renderPage(layout, 0, dpi);
    // This template has no automatic bands, so bands[1] is the second, overfull adresa band.
    const double top = layout.pages[0].bands[1].top;
    const auto inkIn = [&](double x0, double y0, double x1, double y1) {
        int ink = 0;
        for (int y = int(y0 * pxPerMm); y < int(y1 * pxPerMm); ++y)
            for (int x = int(x0 * pxPerMm); x < int(x1 * pxPerMm); ++x)
                ink += qGray(page.pixel(x, y)) < 200;
        return ink;
    };
    EXPECT_GT(inkIn(10, top, 50, top + 5), 0) << "the start of the address is there";
    EXPECT_GT(inkIn(10, top + 10, 50, top + 15), 0) << "the start of the word is there";
    // With the margin, the boxes span 10 to 50 mm; the scan starts 0.5 mm to their right and
    // covers the whole band height.
    EXPECT_EQ(inkIn(50.5, top, 200, top + 20), 0) << "nothing right of the boxes";
    // The gap between the first box (0–5 mm) and the second (10–15 mm), trimmed by 0.3 mm at each
    // end.
    EXPECT_EQ(inkIn(10, top + 5.3, 50, top + 9.7), 0) << "nothing between the boxes";
    EXPECT_EQ(inkIn(10, top + 15.3, 50, top + 20), 0) << "nothing below the boxes";
}

// The cut list takes a short cut for short lines of simple letters; it must agree with the text
// laid out as the painter lays it out, from well inside the box to just past its edge, for wide
// and narrow letters, accents, dashes and quotes, pairs that kern and letters that join.
TEST(ReportLayout, ACutIsReportedExactlyWhenTheTextPassesItsBox)
{
    const QString xml = QStringLiteral(R"(<report version="1">
  <page size="A4" margins="10"/>
  <band name="radek" height="8"><text x="0" y="0" w="30" h="6" padding="0.5">[text]</text></band>
</report>)");
    const QString units[] = {QStringLiteral("W"), QStringLiteral("i"), QStringLiteral("ščřžýáíé"),
                             QStringLiteral("12 345,50 "), QStringLiteral("„—“…€"), QStringLiteral("AVTaWo"),
                             QStringLiteral("ffiffl"), QStringLiteral("Ωπ")};
    for (const QString& unit : units) {
        int passing = 0;
        // The text grows one character at a time and is always a prefix of the unit repeated: for
        // "AVTaWo" it runs "A", "AV", "AVT" and so on, up to 80 characters.
        for (QString text = unit.left(1); text.size() <= 80; text += unit.at(text.size() % unit.size())) {
            ReportDocument doc;
            doc.setTemplate(parseTemplate(xml));
            doc.setVariable(QStringLiteral("text"), text);
            doc.addBand(QStringLiteral("radek"));
            const ReportLayout layout = layoutReport(doc);
            const PlacedBand& placed = *layout.flowBands()[0];
            const auto& item = std::get<TextItem>(layout.band(placed).items[0]);
            // The reference lays the text out as the painter does, within the item's laid-out
            // height less the padding on both sides, e.g. 6 - 2 × 0.5 = 5 mm if the item keeps its
            // height.
            const bool passes = TextBlock(item, text).passes(placed.itemHeights[0] - 2 * item.padding);
            // A cut must be reported exactly when the reference says the text passes its box.
            EXPECT_EQ(!layout.cuts.isEmpty(), passes) << text.toStdString();
            passing += passes;
        }
        // Some lengths must pass and some must fit, so every unit crosses the edge within 80
        // characters.
        EXPECT_GT(passing, 0) << "the text grew past the box: " << unit.toStdString();
        EXPECT_LT(passing, 80) << "the text started inside the box: " << unit.toStdString();
    }
}
