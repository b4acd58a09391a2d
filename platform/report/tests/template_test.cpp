// Templates: what a valid file gives, how placeholders read, and that every kind of fault in a
// template is refused with a message that names the file, the line and the reason.
#include "reporttestutil.h"

#include <QFile>

using namespace beacon::report;
using reporttest::parseTemplate;

namespace {

// Wraps a band list in a whole template: an XML declaration, a version 1 report element, then the
// page element. The default page is A4 with 10 mm margins, and the page line can be swapped out so
// the page tests can vary only that element.
QString wrap(const QString& body, const QString& page = QStringLiteral("<page size=\"A4\" margins=\"10\"/>"))
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report version=\"1\">\n") + page
           + QStringLiteral("\n") + body + QStringLiteral("\n</report>\n");
}

} // namespace

// Worked numbers: DL in landscape gives 220 × 110 mm. The four margins "12 8 10 6" land in
// QMarginsF order: left, top, right, bottom. The body starts at 16 mm, which is the top margin of
// 8 plus the 8 mm page header. It ends at 104 mm, which is 110 minus the bottom margin of 6,
// because the template has no page footer band.
TEST(ReportTemplate, ReadsPageFontBandsAndItems)
{
    const ReportTemplate t = parseTemplate(QStringLiteral(R"(<report version="1">
  <page size="DL" orientation="landscape" margins="12 8 10 6"/>
  <font family="DejaVu Serif" size="10" bold="1"/>
  <band name="zahlavi" auto="page-header" height="8">
    <text x="0" y="0" w="100" h="8" align="right">Strana [#page]/[#Pages]</text>
  </band>
  <band name="H_polozka" height="6" keep-with-next="1" page-break="before">
    <text x="1" y="0.5" w="50" h="5" font-size="8" bold="0" italic="1" valign="middle" wrap="1" frame="0.2"
          sides="lb" padding="0.5" color="#102030" fill="#eeeeee">Položka [nazpol] / [[kód]</text>
    <picture x="60" y="0" w="40" h="6" var="Logo" fit="stretch"/>
    <line x1="0" y1="5.8" x2="180" y2="5.8" width="0.3" color="red"/>
    <rect x="0" y="0" w="10" h="6" frame="0" fill="#ff0000"/>
  </band>
  <band name="podpis" auto="summary" height="20"><text x="0" y="0" w="50" h="5" stretch="1">[realna]</text></band>
</report>)"));

    EXPECT_NEAR(t.page.sizeMm().width(), 220, 0.01);
    EXPECT_NEAR(t.page.sizeMm().height(), 110, 0.01);
    EXPECT_EQ(t.page.margins, QMarginsF(12, 8, 10, 6));
    EXPECT_EQ(t.font.family, QStringLiteral("DejaVu Serif"));
    EXPECT_TRUE(t.font.bold);
    ASSERT_EQ(t.bands.size(), 3u);
    EXPECT_EQ(t.bands[0].kind, BandKind::PageHeader);
    EXPECT_EQ(t.bands[2].kind, BandKind::Summary);
    // Band names match without regard to case, so "h_POLOZKA" finds "H_polozka". A name that is
    // only part of a band's name, like "polozka", finds nothing and gives -1.
    EXPECT_EQ(t.bandIndex(QStringLiteral("h_POLOZKA")), 1);
    EXPECT_EQ(t.bandIndex(QStringLiteral("polozka")), -1);
    EXPECT_NEAR(t.bodyTop(), 16, 0.001);
    EXPECT_NEAR(t.bodyBottom(), 104, 0.001);

    const Band& b = t.bands[1];
    EXPECT_TRUE(b.keepWithNext);
    EXPECT_EQ(b.pageBreak, PageBreak::Before);
    // Items keep the order they have in the band. Each std::get below would throw
    // bad_variant_access if an item came back as a different kind.
    ASSERT_EQ(b.items.size(), 4u);
    const auto& text = std::get<TextItem>(b.items[0]);
    EXPECT_EQ(text.rect, QRectF(1, 0.5, 50, 5));
    // The band's text takes the family from the template's <font>. Its own font-size, bold and
    // italic attributes override only those fields.
    EXPECT_EQ(text.font.family, QStringLiteral("DejaVu Serif")); // inherited
    EXPECT_DOUBLE_EQ(text.font.size, 8);
    EXPECT_FALSE(text.font.bold); // overridden
    EXPECT_TRUE(text.font.italic);
    EXPECT_EQ(text.valign, VAlign::Middle);
    EXPECT_TRUE(text.wrap);
    EXPECT_EQ(text.sides, QStringLiteral("lb"));
    EXPECT_EQ(text.color, QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(text.fill, QColor(0xee, 0xee, 0xee));
    // Three segments: the literal "Položka ", the placeholder "nazpol", and one literal " /
    // [kód]". The "[[" escape gives a single "[" and merges with the text that follows it rather
    // than opening a placeholder.
    ASSERT_EQ(text.segments.size(), 3u);
    EXPECT_EQ(text.segments[1].text, QStringLiteral("nazpol"));
    EXPECT_EQ(text.segments[2].text, QStringLiteral(" / [kód]"));
    const auto& pic = std::get<PictureItem>(b.items[1]);
    // Picture variable names are stored in lower case, like placeholder names. fit="stretch" turns
    // keepAspect off.
    EXPECT_EQ(pic.var, QStringLiteral("logo"));
    EXPECT_FALSE(pic.keepAspect);
    EXPECT_EQ(std::get<LineItem>(b.items[2]).color, QColor(Qt::red));
    EXPECT_EQ(std::get<RectItem>(b.items[3]).fill, QColor(Qt::red));
    EXPECT_TRUE(std::get<TextItem>(t.bands[2].items[0]).stretch);
    // This band's text has no wrap attribute, yet wrap is on, because stretch="1" implies it.
    EXPECT_TRUE(std::get<TextItem>(t.bands[2].items[0]).wrap); // stretching text wraps
}

// Each named size is checked to within 0.5 mm. Landscape swaps width and height, and the size name
// is read without regard to case ("a4"). Only "custom" takes width and height from attributes.
TEST(ReportTemplate, PageSizes)
{
    struct Case { QString page; double w; double h; };
    const Case cases[] = {
        {QStringLiteral("<page size=\"A4\"/>"), 210, 297},
        {QStringLiteral("<page size=\"a4\" orientation=\"landscape\"/>"), 297, 210},
        {QStringLiteral("<page size=\"A5\"/>"), 148, 210},
        {QStringLiteral("<page size=\"DL\" orientation=\"landscape\" margins=\"5\"/>"), 220, 110},
        {QStringLiteral("<page size=\"C5\" margins=\"5\"/>"), 162, 229},
        {QStringLiteral("<page size=\"C6\" margins=\"5\"/>"), 114, 162},
        {QStringLiteral("<page size=\"custom\" width=\"100\" height=\"50\" margins=\"5\"/>"), 100, 50},
    };
    for (const Case& c : cases) {
        const ReportTemplate t = parseTemplate(wrap(QString(), c.page));
        EXPECT_NEAR(t.page.sizeMm().width(), c.w, 0.5) << c.page.toStdString();
        EXPECT_NEAR(t.page.sizeMm().height(), c.h, 0.5) << c.page.toStdString();
    }
}

// Placeholder names come out in lower case. Two adjacent placeholders give no empty literal
// between them. In "[[x] ]" the "[[" is a literal "[", and a lone "]" is kept as plain text, so
// the whole string is one literal. Names may hold letters with diacritics, digits, "_", "." and
// "-". Names that start with "#" must be one of the built-in report names.
TEST(ReportTemplate, Placeholders)
{
    struct Case { QString text; std::vector<Segment> expected; };
    const Case cases[] = {
        {QStringLiteral("plain"), {{QStringLiteral("plain"), false}}},
        {QStringLiteral("a [x] b"), {{QStringLiteral("a "), false}, {QStringLiteral("x"), true}, {QStringLiteral(" b"), false}}},
        {QStringLiteral("[FNazFir][tnazfir]"), {{QStringLiteral("fnazfir"), true}, {QStringLiteral("tnazfir"), true}}},
        {QStringLiteral("[[x] ]"), {{QStringLiteral("[x] ]"), false}}},
        {QStringLiteral("[#PAGE]/[#pages] [#title]"),
         {{QStringLiteral("#page"), true}, {QStringLiteral("/"), false}, {QStringLiteral("#pages"), true},
          {QStringLiteral(" "), false}, {QStringLiteral("#title"), true}}},
        {QStringLiteral("[čás_1.a-b]"), {{QStringLiteral("čás_1.a-b"), true}}},
    };
    for (const Case& c : cases) {
        const std::vector<Segment> got = parsePlaceholders(c.text);
        ASSERT_EQ(got.size(), c.expected.size()) << c.text.toStdString();
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].text, c.expected[i].text) << c.text.toStdString();
            EXPECT_EQ(got[i].placeholder, c.expected[i].placeholder) << c.text.toStdString();
        }
    }

    // Each refusal is checked only by a part of its message. The Czech wording here must change
    // together with the parser's messages.
    struct Bad { QString text; QString reason; };
    const Bad bad[] = {
        {QStringLiteral("a [x"), QStringLiteral("neuzavřená proměnná")},
        {QStringLiteral("[]"), QStringLiteral("prázdné jméno")},
        {QStringLiteral("[a b]"), QStringLiteral("neplatné jméno proměnné „a b“")},
        {QStringLiteral("[#foo]"), QStringLiteral("neznámá proměnná sestavy #foo")},
    };
    for (const Bad& b : bad) {
        // A call that returns is a failure. Only ReportError counts as a proper refusal; any other
        // exception escapes and fails the test.
        try {
            parsePlaceholders(b.text);
            ADD_FAILURE() << "accepted " << b.text.toStdString();
        } catch (const ReportError& e) {
            EXPECT_TRUE(e.message().contains(b.reason)) << e.message().toStdString();
        }
    }
}

TEST(ReportTemplate, FaultsAreRefusedWithFileLineAndReason)
{
    const QString header = QStringLiteral("<report version=\"1\">\n<page size=\"A4\" margins=\"10\"/>\n");
    struct Case { QString xml; QString message; };
    const Case cases[] = {
        {QStringLiteral("<report version=\"1\"><band name=\"a\" height=\"5\">"), QStringLiteral("Šablona test.ar, řádek 1: chybné XML")},
        {QStringLiteral("TPF0 TARUserRep"), QStringLiteral("Šablona test.ar, řádek 1: chybné XML")},
        {QStringLiteral("<html><body/></html>"), QStringLiteral("Šablona test.ar nemá podporovaný formát")},
        {QStringLiteral("<report/>"), QStringLiteral("řádek 1: chybí atribut version prvku <report>")},
        {QStringLiteral("<report version=\"2\"/>"), QStringLiteral("nepodporovaná verze šablony „2“")},
        {header + QStringLiteral("<table/>\n</report>"), QStringLiteral("řádek 3: neznámý prvek <table>")},
        {header + QStringLiteral("<band name=\"a\" heigth=\"5\"/>\n</report>"), QStringLiteral("řádek 3: neznámý atribut heigth prvku <band>")},
        {header + QStringLiteral("<band name=\"a\"/>\n</report>"), QStringLiteral("řádek 3: chybí atribut height prvku <band>")},
        {header + QStringLiteral("<band name=\"a\" height=\"-5\"/>\n</report>"), QStringLiteral("atribut height má neplatnou hodnotu „-5“")},
        {header + QStringLiteral("<band name=\"a\" height=\"5,5\"/>\n</report>"), QStringLiteral("atribut height má neplatnou hodnotu „5,5“")},
        {header + QStringLiteral("<band name=\"a\" height=\"5\"/>\n<band name=\"A\" height=\"5\"/>\n</report>"),
         QStringLiteral("řádek 4: pás A je definován dvakrát")},
        {header + QStringLiteral("<band name=\"a\" height=\"5\" auto=\"footer\"/>\n</report>"),
         QStringLiteral("atribut auto má neplatnou hodnotu „footer“ (možné: no, page-header, page-footer, summary)")},
        {header + QStringLiteral("<band name=\"a\" height=\"5\">\n<text x=\"0\" y=\"1\" w=\"10\" h=\"5\">x</text>\n</band>\n</report>"),
         QStringLiteral("řádek 4: prvek <text> přesahuje výšku pásu a (5 mm)")},
        {header + QStringLiteral("<band name=\"a\" height=\"5\">\n<line x1=\"0\" y1=\"1\" x2=\"195\" y2=\"1\"/>\n</band>\n</report>"),
         QStringLiteral("řádek 4: prvek <line> přesahuje šířku tiskové plochy (190 mm) v pásu a")},
        {header + QStringLiteral("<band name=\"a\" height=\"5\">\n<text x=\"0\" y=\"0\" w=\"10\" h=\"5\" color=\"modrá\">x</text>\n</band>\n</report>"),
         QStringLiteral("řádek 4: atribut color má neplatnou barvu „modrá“")},
        {header + QStringLiteral("<band name=\"a\" height=\"5\">\n<text x=\"0\" y=\"0\" w=\"10\" h=\"5\"\n align=\"justify\">x</text>\n</band>\n</report>"),
         QStringLiteral("atribut align má neplatnou hodnotu „justify“ (možné: left, center, right)")},
        {header + QStringLiteral("<band name=\"a\" height=\"5\">\n<text x=\"0\" y=\"0\" w=\"10\" h=\"5\">Cena [cena</text>\n</band>\n</report>"),
         QStringLiteral("Šablona test.ar, řádek 4: neuzavřená proměnná v textu „Cena [cena“")},
        {header + QStringLiteral("<band name=\"a\" height=\"5\">\n<text x=\"0\" y=\"0\" w=\"10\" h=\"5\">a<b>c</b></text>\n</band>\n</report>"),
         QStringLiteral("text smí obsahovat jen znaky")},
        {header + QStringLiteral("<band name=\"a\" height=\"5\">\n<picture x=\"0\" y=\"0\" w=\"10\" h=\"5\"/>\n</band>\n</report>"),
         QStringLiteral("řádek 4: chybí atribut var prvku <picture>")},
        {header + QStringLiteral("<band name=\"a\" height=\"5\">\n<rect x=\"0\" y=\"0\" w=\"0\" h=\"5\"/>\n</band>\n</report>"),
         QStringLiteral("prvek <rect> musí mít kladnou šířku i výšku")},
        {header + QStringLiteral("<band name=\"a\" height=\"300\"/>\n</report>"),
         QStringLiteral("Šablona test.ar: pás a (300 mm) je vyšší než místo na stránce (277 mm)")},
        {header + QStringLiteral("<band name=\"z\" auto=\"page-header\" height=\"200\"/>\n<band name=\"a\" height=\"100\"/>\n</report>"),
         QStringLiteral("pás a (100 mm) je vyšší než místo na stránce (77 mm)")},
        {QStringLiteral("<report version=\"1\">\n<page size=\"custom\" height=\"50\"/>\n</report>"),
         QStringLiteral("řádek 2: chybí atribut width prvku <page>")},
        {QStringLiteral("<report version=\"1\">\n<page size=\"A4\" width=\"50\"/>\n</report>"),
         QStringLiteral("šířku a výšku stránky lze zadat jen u formátu custom")},
        {QStringLiteral("<report version=\"1\">\n<page size=\"DL\" margins=\"60\"/>\n</report>"),
         QStringLiteral("řádek 2: okraje jsou větší než stránka")},
        {QStringLiteral("<report version=\"1\">\n<page size=\"A4\" margins=\"1 2 3\"/>\n</report>"),
         QStringLiteral("atribut margins má mít jedno nebo čtyři čísla")},
        {QStringLiteral("<report version=\"1\">\n<page size=\"A4\"/>\n<page size=\"A5\"/>\n</report>"),
         QStringLiteral("řádek 3: prvek <page> je uveden dvakrát")},
        {QStringLiteral("<report version=\"1\">\n<band name=\"a\" height=\"5\"/>\n<page size=\"A5\"/>\n</report>"),
         QStringLiteral("prvek <page> musí předcházet pásům")},
        {header + QStringLiteral("<band name=\"p\" auto=\"page-footer\" height=\"5\" keep-with-next=\"1\"/>\n</report>"),
         QStringLiteral("nemůže mít keep-with-next ani page-break")},
        {header + QStringLiteral("<band name=\"a\" height=\"5\" keep-with-next=\"ano\"/>\n</report>"),
         QStringLiteral("atribut keep-with-next má neplatnou hodnotu „ano“ (čekáno 0 nebo 1)")},
        {header + QStringLiteral("<band name=\"a\" height=\"5\">\n<text x=\"0\" y=\"0\" w=\"10\" h=\"5\" sides=\"lx\">a</text>\n</band>\n</report>"),
         QStringLiteral("atribut sides smí obsahovat jen písmena l, t, r, b")},
        {header + QStringLiteral("</report>\n<report version=\"1\"/>"), QStringLiteral("Šablona test.ar, řádek 4: ")},
    };
    // Matching by substring lets each case pin only the part of the message it is about, such as
    // the line, the reason or the allowed values.
    for (const Case& c : cases) {
        try {
            parseTemplate(c.xml);
            ADD_FAILURE() << "accepted: " << c.xml.toStdString();
        } catch (const ReportError& e) {
            EXPECT_TRUE(e.message().contains(c.message))
                << "got: " << e.message().toStdString() << "\nwanted: " << c.message.toStdString();
        }
    }
}

// Two files are written with mixed-case names, plus one in a subfolder. The lookup must return the
// path spelled as on disk, whatever case the caller used.
TEST(ReportTemplate, FoundByNameCaseInsensitivelyAndNeverOutsideTheFolder)
{
    auto dir = reporttest::scratch();
    const QString content = wrap(QStringLiteral("<band name=\"a\" height=\"5\"/>"));
    for (const QString& name : {QStringLiteral("ML-vyuctovani.AR"), QStringLiteral("faktura.ar")}) {
        QFile f(dir->filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content.toUtf8());
    }
    // The file sub/inner.ar really exists, so its refusal below shows that a name with a folder
    // part is rejected as invalid, not merely reported as missing.
    QDir(dir->path()).mkdir(QStringLiteral("sub"));
    QFile outside(dir->filePath(QStringLiteral("sub/inner.ar")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write(content.toUtf8());
    outside.close();

    struct Case { QString name; QString found; };
    const Case found[] = {
        {QStringLiteral("ML-vyuctovani.AR"), QStringLiteral("ML-vyuctovani.AR")},
        {QStringLiteral("ml-vyuctovani.ar"), QStringLiteral("ML-vyuctovani.AR")},
        {QStringLiteral("FAKTURA.AR"), QStringLiteral("faktura.ar")},
    };
    // The expected path is built from the on-disk spelling: "ml-vyuctovani.ar" resolves to
    // ".../ML-vyuctovani.AR".
    for (const Case& c : found)
        EXPECT_EQ(ReportTemplate::findInFolder(dir->path(), c.name), dir->filePath(c.found));

    struct Bad { QString name; QString message; };
    // The name is checked before any lookup. Names with "/" or "\\", ".." alone, or an empty name
    // are reported as invalid. Only a well-formed name that matches no file is reported as not
    // existing.
    const Bad bad[] = {
        {QStringLiteral("sub/inner.ar"), QStringLiteral("Název šablony „sub/inner.ar“ není platný")},
        {QStringLiteral("..\\faktura.ar"), QStringLiteral("není platný")},
        {QStringLiteral("../report/faktura.ar"), QStringLiteral("není platný")},
        {QStringLiteral(".."), QStringLiteral("není platný")},
        {QString(), QStringLiteral("není platný")},
        {QStringLiteral("zakazka.ar"), QStringLiteral("Šablona zakazka.ar neexistuje")},
    };
    for (const Bad& b : bad) {
        try {
            ReportTemplate::findInFolder(dir->path(), b.name);
            ADD_FAILURE() << "found " << b.name.toStdString();
        } catch (const ReportError& e) {
            EXPECT_TRUE(e.message().contains(b.message)) << e.message().toStdString();
        }
    }

    // Loading by folder and name goes through the same case-insensitive lookup. The loaded
    // template's sourceName keeps the on-disk spelling, not the spelling the caller asked for.
    ReportDocument doc;
    doc.loadTemplate(dir->path(), QStringLiteral("ml-VYUCTOVANI.ar"));
    EXPECT_EQ(doc.reportTemplate().sourceName, QStringLiteral("ML-vyuctovani.AR"));
    // Loading a path that does not exist is refused with ReportError, like any other fault in a
    // template.
    EXPECT_THROW(doc.loadTemplateFile(dir->filePath(QStringLiteral("chybi.ar"))), ReportError);
}

// The sample files are read through dataPath, so they are found under BEACON_TEST_DATA when it is
// set and under the folder the build passed in otherwise.
TEST(ReportTemplate, ShippedSampleTemplatesAreValid)
{
    // The sample templates of the tests and of report-render must stay loadable.
    for (const QString& name : {QStringLiteral("faktura.ar"), QStringLiteral("obalka_podlouhla.ar")}) {
        // loadFile throws ReportError on any fault, which fails the test with the parser's
        // message. A template that loads must also have at least one band.
        const ReportTemplate t = ReportTemplate::loadFile(reporttest::dataPath(name));
        EXPECT_FALSE(t.bands.empty()) << name.toStdString();
    }
}
