// Every output of a report, read back by an independent tool: PDF by poppler (pdfinfo, pdftotext,
// pdfimages), HTML by Python's html.parser, CSV by Python's csv module, XLSX by openpyxl, and the
// report-render tool end to end. A rendered invoice page is kept as a PNG for people to look at.
#include "reportexport.h"
#include "reportpainter.h"
#include "reporttestutil.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

using namespace beacon::report;
using reporttest::dataPath;
using reporttest::python;
using reporttest::run;

namespace {

// Exercises every export of a report and reads each result back with an outside tool: poppler's
// command-line programs for PDF, Python's html.parser, csv and openpyxl for HTML, CSV and XLSX,
// and QImage for PNG. The helpers build two kinds of document, an invoice from a template file and
// a small inline template filled with awkward values, and turn tool output into Qt values. Each
// Python snippet prints JSON; pythonJson parses it and jsonRows flattens it into string rows for
// comparison. Each test fills a ReportDocument, runs layoutReport on it and hands the layout to an
// export function, in that order. The constant below is a sentence dense with Czech diacritics,
// used to check that accented text survives each format.
const QString kPangram = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy");

QByteArray logoJpeg()
{
    // A red field with a blue rectangle, so that a rendered page can be searched for both colours
    // where the logo sits.
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    QPainter p(&image);
    p.fillRect(40, 40, 220, 120, QColor(30, 30, 200));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG is lossy, so the PNG test checks colour ranges rather than exact values.
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// A signature as a vector drawing: a curve and a word that must stay text in the PDF.
QPicture signatureDrawing()
{
    QPicture picture;
    QPainter p(&picture);
    p.setPen(QPen(Qt::darkBlue, 2));
    QPainterPath path(QPointF(0, 60));
    path.cubicTo(40, 0, 80, 120, 160, 40);
    p.drawPath(path);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    p.drawText(QPointF(10, 90), QStringLiteral("Podpis-vektor"));
    p.end();
    // Fixes the picture's bounds at 200 x 100 instead of leaving them to be computed from what was
    // drawn.
    picture.setBoundingRect(QRect(0, 0, 200, 100));
    return picture;
}

// The invoice as the invoice print fills it: bands per line, the issuer and the signature set after
// the last band.
void fillInvoice(ReportDocument& doc, int lines)
{
    // An empty name from dataPath gives the test data directory, and the template file is looked
    // up in it.
    doc.loadTemplate(dataPath(QString()), QStringLiteral("FAKTURA.ar"));
    doc.setTitle(QStringLiteral("Faktura 2024001"));
    doc.setPictureData(QStringLiteral("logo"), logoJpeg());
    // The "f" prefix groups the issuer's fields; the customer's fields below use the "t" prefix.
    doc.addVariables(QStringLiteral("f"), {{QStringLiteral("nazfir"), QStringLiteral("Beacon s.r.o.")},
                                           {QStringLiteral("adresa"), QStringLiteral("Dlouhá 12")},
                                           {QStringLiteral("psc"), QStringLiteral("110 00")},
                                           {QStringLiteral("mesto"), QStringLiteral("Praha 1")},
                                           {QStringLiteral("ico"), QStringLiteral("12345678")},
                                           {QStringLiteral("dic"), QStringLiteral("CZ12345678")}});
    doc.addBand(QStringLiteral("header"));
    doc.addVariables(QStringLiteral("t"), {{QStringLiteral("nazfir"), QStringLiteral("Ďábelské ódy a.s.")},
                                           {QStringLiteral("adresa"), QStringLiteral("Úzká 5")},
                                           {QStringLiteral("psc"), QStringLiteral("602 00")},
                                           {QStringLiteral("mesto"), QStringLiteral("Brno")}});
    // Variables are set before the band that shows them, since the tests expect each band to print
    // the values current when it is added.
    doc.setVariable(QStringLiteral("cisfak"), QStringLiteral("2024001"));
    doc.setVariable(QStringLiteral("datvys"), QStringLiteral("5.3.2024"));
    doc.setVariable(QStringLiteral("datspl"), QStringLiteral("19.3.2024"));
    doc.setVariable(QStringLiteral("varsym"), QStringLiteral("2024001"));
    doc.addBand(QStringLiteral("faktura"));
    doc.addBand(QStringLiteral("h_polozka"));
    for (int i = 1; i <= lines; ++i) {
        doc.setVariable(QStringLiteral("nazpol"), QStringLiteral("Položka číslo %1").arg(i));
        doc.setVariable(QStringLiteral("mnozst"), QString::number(i));
        doc.setVariable(QStringLiteral("jedpol"), QStringLiteral("ks"));
        doc.setVariable(QStringLiteral("cenaks"), QStringLiteral("10,00"));
        doc.setVariable(QStringLiteral("cendph"), QStringLiteral("%1,00").arg(i * 10));
        doc.addBand(QStringLiteral("polozka"));
    }
    // This matches the 40-line invoice: 10 x (1 + 2 + ... + 40) = 8200. It is fixed text and is
    // not recomputed for other line counts.
    doc.setVariable(QStringLiteral("celkem"), QStringLiteral("8 200,00"));
    doc.addBand(QStringLiteral("celkem"));
    doc.setVariable(QStringLiteral("faktzl"), kPangram);
    doc.addBand(QStringLiteral("dodatek"));
    doc.setVariable(QStringLiteral("realna"), QStringLiteral("Jan Novák"));
    doc.setVariable(QStringLiteral("email"), QStringLiteral("jan.novak@example.cz"));
    doc.setPicture(QStringLiteral("signature"), signatureDrawing());
}

// Page 0 means the whole document; a positive page limits pdftotext to that single page with -f
// and -l. The -layout option keeps text from one printed line on one line of output, and "-" sends
// the text to standard output.
QString pdfText(const QString& pdf, int page = 0)
{
    QStringList args{QStringLiteral("-layout")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    args << pdf << QStringLiteral("-");
    const auto r = run(QStringLiteral("pdftotext"), args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.out;
}

QString pdfInfo(const QString& pdf)
{
    const auto r = run(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.out;
}

// Picks the value after "Key:" from pdfinfo output; the key is put into the pattern unescaped, and
// a missing key yields an empty string.
QString infoLine(const QString& info, const QString& key)
{
    const QRegularExpression re(QStringLiteral("^%1:\\s*(.*)$").arg(key), QRegularExpression::MultilineOption);
    return re.match(info).captured(1).trimmed();
}

QJsonValue pythonJson(const QString& code, const QStringList& args)
{
    const auto r = python(code, args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QJsonParseError error;
    // QJsonDocument only holds an object or an array, so the script's output is wrapped as the
    // value of "v". That lets a script print any JSON value, such as a list, an object or a
    // string.
    const QJsonDocument json = QJsonDocument::fromJson(("{\"v\":" + r.out + "}").toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
    return json.object().value(QStringLiteral("v"));
}

std::vector<QStringList> jsonRows(const QJsonValue& value)
{
    std::vector<QStringList> rows;
    for (const QJsonValue& row : value.toArray()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells << (cell.isNull() ? QString() : cell.toString());
        rows.push_back(cells);
    }
    return rows;
}

// A one-band report whose texts carry the awkward values: reading order differs from the order of
// the items in the file.
const QString kCells = QStringLiteral(R"(<report version="1">
  <page size="A4" margins="10"/>
  <band name="h" auto="page-header" height="5"><text x="0" y="0" w="50" h="5">hlavička</text></band>
  <band name="row" height="10">
    <text x="100" y="0" w="50" h="5">[b]</text>
    <text x="0" y="5" w="50" h="5">[c]</text>
    <text x="0" y="0" w="50" h="5" wrap="1">[a]</text>
    <line x1="0" y1="9" x2="150" y2="9"/>
  </band>
  <band name="cara" height="2"><line x1="0" y1="1" x2="150" y2="1"/></band>
  <band name="souhrn" auto="summary" height="5"><text x="0" y="0" w="50" h="5">Celkem [n]</text></band>
</report>)");

// Three rows of values for the texts [a], [b] and [c]: a CSV separator, quotes and a CRLF break;
// HTML markup, an ampersand and a formula; an empty value, surrounding spaces and the pangram.
const std::vector<std::array<QString, 3>> kAwkward = {
    {QStringLiteral("a;b"), QStringLiteral("řekl \"ahoj\""), QStringLiteral("řádek 1\r\nřádek 2")},
    {QStringLiteral("<script>alert('x')</script>"), QStringLiteral("A & B <b>"), QStringLiteral("=1+2")},
    {QString(), QStringLiteral("  mezery  "), kPangram},
};

ReportLayout awkwardLayout(ReportDocument& doc, const QString& title)
{
    // setTemplate takes a parsed inline template here, while fillInvoice loads a template file.
    doc.setTemplate(reporttest::parseTemplate(kCells));
    doc.setTitle(title);
    for (const auto& row : kAwkward) {
        doc.setVariable(QStringLiteral("a"), row[0]);
        doc.setVariable(QStringLiteral("b"), row[1]);
        doc.setVariable(QStringLiteral("c"), row[2]);
        doc.addBand(QStringLiteral("row"));
        doc.addBand(QStringLiteral("cara")); // no text: no row in the exports
    }
    doc.setVariable(QStringLiteral("n"), QStringLiteral("3"));
    // The summary band's [n] is filled at layout time, so n must be set before layoutReport runs.
    return layoutReport(doc);
}

std::vector<QStringList> awkwardRows()
{
    // The expected rows leave out the page-header text, which the CSV and XLSX tests do not expect
    // but the HTML test finds among the spans.
    std::vector<QStringList> rows;
    for (const auto& row : kAwkward)
        rows.push_back({row[0], row[1], row[2]}); // reading order: top left, top right, below
    rows.push_back({QStringLiteral("Celkem 3")});
    return rows;
}

} // namespace

TEST(ReportOutput, PdfCarriesTheValuesCzechTextPagesAndTitle)
{
    auto dir = reporttest::scratch();
    ReportDocument doc;
    fillInvoice(doc, 40);
    const ReportLayout layout = layoutReport(doc);
    // 40 invoice lines must spill over exactly one page break; later checks split the expected
    // texts between these two pages.
    ASSERT_EQ(layout.pages.size(), 2u);
    const QString pdf = dir->filePath(QStringLiteral("faktura.pdf"));
    exportPdf(layout, pdf);

    const QString info = pdfInfo(pdf);
    EXPECT_EQ(infoLine(info, QStringLiteral("Pages")), QStringLiteral("2"));
    EXPECT_EQ(infoLine(info, QStringLiteral("Title")), QStringLiteral("Faktura 2024001"));
    // pdfinfo prints the size in points followed by "(A4)" when it recognises the paper.
    EXPECT_TRUE(infoLine(info, QStringLiteral("Page size")).contains(QStringLiteral("(A4)"))) << info.toStdString();

    const QString first = pdfText(pdf, 1);
    const QString second = pdfText(pdf, 2);
    for (const QString& expected : {QStringLiteral("Faktura 2024001"), QStringLiteral("Strana 1 z 2"),
                                    QStringLiteral("Beacon s.r.o."), QStringLiteral("Ďábelské ódy a.s."),
                                    QStringLiteral("Číslo faktury:"), QStringLiteral("Položka číslo 1 "),
                                    QStringLiteral("Strana 1/2")})
        EXPECT_TRUE(first.contains(expected)) << expected.toStdString() << "\n" << first.toStdString();
    for (const QString& expected : {QStringLiteral("Strana 2 z 2"), QStringLiteral("Položka číslo 40"),
                                    QStringLiteral("8 200,00 Kč"), kPangram, QStringLiteral("Vystavil: Jan Novák"),
                                    QStringLiteral("Podpis-vektor")})
        EXPECT_TRUE(second.contains(expected)) << expected.toStdString() << "\n" << second.toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("Vystavil"))) << "the summary prints once, at the end";
    // A "[" left on the page would be a placeholder that was not replaced.
    EXPECT_FALSE(first.contains(QStringLiteral("[")));

    // Rows in the order they were added, across the page break.
    const QString all = pdfText(pdf);
    qsizetype last = -1;
    for (int i = 1; i <= 40; ++i) {
        // \b stops, for example, "Položka číslo 4" from being found inside "Položka číslo 40".
        const qsizetype at = all.indexOf(QRegularExpression(QStringLiteral("Položka číslo %1\\b").arg(i)));
        // Each row must appear after the previous one in the text of the whole document; -1 lets
        // the first row appear anywhere.
        ASSERT_GT(at, last) << i;
        last = at;
    }

    // The JPEG logo is embedded as an image; the vector signature is not turned into one.
    const auto images = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    ASSERT_EQ(images.exitCode, 0) << images.err.toStdString();
    // pdfimages -list prints a header line and a separator line before one line per image, so
    // mid(2) leaves only the images. Exactly one is expected: the logo.
    const QStringList imageLines = images.out.split(u'\n', Qt::SkipEmptyParts).mid(2);
    EXPECT_EQ(imageLines.size(), 1) << images.out.toStdString();
}

TEST(ReportOutput, EnvelopeIsADlPage)
{
    auto dir = reporttest::scratch();
    ReportDocument doc;
    doc.loadTemplate(dataPath(QString()), QStringLiteral("obalka_podlouhla.ar"));
    doc.setTitle(QStringLiteral("Podlouhlá obálka"));
    doc.setVariable(QStringLiteral("fnazfir"), QStringLiteral("Beacon s.r.o."));
    doc.addBand(QStringLiteral("header"));
    doc.addVariables(QStringLiteral("t"), {{QStringLiteral("nazfir"), QStringLiteral("Žluťoučký kůň s.r.o.")},
                                           {QStringLiteral("mesto"), QStringLiteral("Ústí nad Labem")}});
    doc.addBand(QStringLiteral("adr"));
    const QString pdf = dir->filePath(QStringLiteral("obalka.pdf"));
    exportPdf(layoutReport(doc), pdf);
    const QString info = pdfInfo(pdf);
    EXPECT_EQ(infoLine(info, QStringLiteral("Pages")), QStringLiteral("1"));
    // The value reads like "623.622 x 311.811 pts", so the split gives width at index 0 and height
    // at index 2.
    const QStringList size = infoLine(info, QStringLiteral("Page size")).split(u' ');
    ASSERT_GE(size.size(), 3) << info.toStdString();
    // A point is 1/72 inch: 220 mm / 25.4 x 72 = 623.6 pt and 110 mm gives 311.8 pt.
    EXPECT_NEAR(size[0].toDouble(), 623.6, 0.5); // 220 x 110 mm
    EXPECT_NEAR(size[2].toDouble(), 311.8, 0.5);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Žluťoučký kůň s.r.o."))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Ústí nad Labem"))) << text.toStdString();
}

TEST(ReportOutput, AFailedExportReportsAndLeavesNoFile)
{
    auto dir = reporttest::scratch();
    ReportDocument doc;
    const ReportLayout layout = awkwardLayout(doc, QStringLiteral("X"));
    // This directory is never created, so every export into it must fail to open its file.
    const QString missing = dir->filePath(QStringLiteral("chybi"));
    // Each case pairs a file name with the export that writes it, so all five formats go through
    // the same failure checks.
    struct Case { QString name; std::function<void(const QString&)> write; };
    const Case cases[] = {
        {QStringLiteral("a.pdf"), [&](const QString& p) { exportPdf(layout, p); }},
        {QStringLiteral("a.png"), [&](const QString& p) { exportPng(layout, 0, p); }},
        {QStringLiteral("a.htm"), [&](const QString& p) { exportHtml(layout, p); }},
        {QStringLiteral("a.csv"), [&](const QString& p) { exportCsv(layout, p); }},
        {QStringLiteral("a.xlsx"), [&](const QString& p) { exportXlsx(layout, p); }},
    };
    for (const Case& c : cases) {
        const QString path = missing + u'/' + c.name;
        try {
            c.write(path);
            // Reached only if the export returned without throwing.
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const ReportError& e) {
            // The message must begin with the fixed wording and the full path that could not be
            // created.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Soubor %1 nelze vytvořit").arg(path))) << e.message().toStdString();
        }
        // A failed export must not leave a partial file behind.
        EXPECT_FALSE(QFile::exists(path));
    }
    // Page index 5 is outside this layout's pages, so exportPng must throw instead of writing an
    // image.
    EXPECT_THROW(exportPng(layout, 5, dir->filePath(QStringLiteral("b.png"))), ReportError);
    // QDir::Hidden also lists dot-files, so a hidden temporary file left by any export would fail
    // this check.
    EXPECT_TRUE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no temporary files left";
}

TEST(ReportOutput, ACancelledLayoutOrPdfStopsWhereTheUserSaidAndLeavesTheOldFile)
{
    auto dir = reporttest::scratch();
    ReportDocument doc;
    // On A5 with 10 mm margins the body is 210 - 20 = 190 mm with no header or footer, so three 60
    // mm rows fit a page and 12 rows make 4 pages.
    doc.setTemplate(reporttest::parseTemplate(QStringLiteral(R"(<report version="1">
  <page size="A5" margins="10"/>
  <band name="row" height="60"><text x="0" y="0" w="100" h="10">Řádek [n]</text></band>
</report>)")));
    for (int i = 1; i <= 12; ++i) {
        doc.setVariable(QStringLiteral("n"), QString::number(i));
        doc.addBand(QStringLiteral("row"));
    }
    std::vector<std::pair<int, int>> steps;
    // The callback returns false the first time done reaches 5, so layout must stop at that call
    // and throw ReportCancelled. Six calls are expected in total, the last one reporting (5, 12).
    EXPECT_THROW(layoutReport(doc, [&](int done, int total) {
                     steps.emplace_back(done, total);
                     return done < 5;
                 }),
                 ReportCancelled);
    EXPECT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps.back(), std::make_pair(5, 12));

    // A layout run without a callback must complete.
    const ReportLayout layout = layoutReport(doc);
    ASSERT_EQ(layout.pages.size(), 4u);
    const QString path = dir->filePath(QStringLiteral("stara.pdf"));
    {
        // A file from an earlier run; the cancelled export must leave it untouched.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("stará sestava");
    }
    int pagesSeen = 0;
    // The PDF export reports progress per page out of 4 and is cancelled once done reaches 2.
    EXPECT_THROW(exportPdf(layout, path, [&](int done, int total) {
                     EXPECT_EQ(total, 4);
                     pagesSeen = done;
                     return done < 2;
                 }),
                 ReportCancelled);
    EXPECT_EQ(pagesSeen, 2);
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("stará sestava")) << "a cancelled export replaces nothing";
    // Only the old file may remain: nothing half-written under the target name and no temporary
    // file beside it.
    EXPECT_EQ(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("stara.pdf")});
}

TEST(ReportOutput, HtmlEscapesUserText)
{
    auto dir = reporttest::scratch();
    ReportDocument doc;
    // The title carries markup, an ampersand and quotes, which must come back as the literal text
    // of the <title> element.
    const ReportLayout layout = awkwardLayout(doc, QStringLiteral("<b>Výpis</b> & \"spol\""));
    const QString path = dir->filePath(QStringLiteral("vypis.htm"));
    exportHtml(layout, path);

    // The parser keeps the set of all tag names seen, the title text, and each piece of text that
    // sits directly inside a span. It tracks only the innermost open tag, so text inside an
    // element nested in a span is not collected.
    const QString parser = QStringLiteral(R"(
import json, sys
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__(); self.tags = set(); self.texts = []; self.title = ''; self.where = None
    def handle_starttag(self, tag, attrs):
        self.tags.add(tag); self.where = tag
    def handle_endtag(self, tag):
        self.where = None
    def handle_data(self, data):
        if self.where == 'title': self.title += data
        elif self.where == 'span': self.texts.append(data)
p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); p.close()
print(json.dumps({'tags': sorted(p.tags), 'texts': p.texts, 'title': p.title}))
)");
    const QJsonObject result = pythonJson(parser, {path}).toObject();
    QStringList tags;
    for (const QJsonValue& t : result.value(QStringLiteral("tags")).toArray())
        tags << t.toString();
    EXPECT_FALSE(tags.contains(QStringLiteral("script"))) << tags.join(u',').toStdString();
    EXPECT_FALSE(tags.contains(QStringLiteral("b"))) << tags.join(u',').toStdString();
    // Output without an svg element fails here.
    EXPECT_TRUE(tags.contains(QStringLiteral("svg")));
    EXPECT_EQ(result.value(QStringLiteral("title")).toString(), QStringLiteral("<b>Výpis</b> & \"spol\""));

    QStringList texts;
    // Line ends are compared as LF: HTML readers normalise CRLF.
    auto lf = [](QString s) { return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); };
    for (const QJsonValue& t : result.value(QStringLiteral("texts")).toArray())
        texts << lf(t.toString());
    for (const auto& row : kAwkward) {
        for (const QString& value : row) {
            // The empty value produces no text, so it is not looked for.
            if (!value.isEmpty()) {
                EXPECT_TRUE(texts.contains(lf(value))) << value.toStdString();
            }
        }
    }
    // The page-header band reaches the HTML, unlike the CSV and XLSX rows.
    EXPECT_TRUE(texts.contains(QStringLiteral("hlavička")));

    // Pictures travel inside the file: the JPEG logo and the vector signature as PNG data.
    ReportDocument invoice;
    fillInvoice(invoice, 3);
    const QString invoicePath = dir->filePath(QStringLiteral("faktura.htm"));
    exportHtml(layoutReport(invoice), invoicePath);
    const QString images = QStringLiteral(R"(
import json, sys
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__(); self.src = []
    def handle_starttag(self, tag, attrs):
        if tag == 'img': self.src.append(dict(attrs).get('src', '')[:22])
p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); p.close()
print(json.dumps(p.src))
)");
    const QJsonArray sources = pythonJson(images, {invoicePath}).toArray();
    // Two images are expected, both as PNG data URIs: the JPEG logo and the vector signature.
    EXPECT_EQ(sources, (QJsonArray{QStringLiteral("data:image/png;base64,"), QStringLiteral("data:image/png;base64,")}));
}

TEST(ReportOutput, CsvQuotesSeparatorsQuotesAndLineBreaks)
{
    auto dir = reporttest::scratch();
    ReportDocument doc;
    const ReportLayout layout = awkwardLayout(doc, QStringLiteral("Výpis"));
    const QString path = dir->filePath(QStringLiteral("vypis.csv"));
    exportCsv(layout, path);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file starts with the UTF-8 byte order mark.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Records end with CRLF, and the summary text is the last record.
    EXPECT_TRUE(bytes.endsWith("Celkem 3\r\n"));

    // utf-8-sig drops the byte order mark, and newline='' lets the csv module see line breaks
    // inside quoted fields as part of the field.
    const QString reader = QStringLiteral(R"(
import csv, json, sys
with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:
    print(json.dumps(list(csv.reader(f, delimiter=';'))))
)");
    std::vector<QStringList> expected = awkwardRows();
    // Row 1, column c holds "=1+2", which the export prefixes with an apostrophe.
    expected[1][2] = QStringLiteral("'=1+2"); // a formula-like text is defused
    EXPECT_EQ(jsonRows(pythonJson(reader, {path})), expected);
}

TEST(ReportOutput, CsvDefusesTextsThatASpreadsheetWouldRun)
{
    const QString kOne = QStringLiteral(R"(<report version="1">
  <page size="A4" margins="10"/>
  <band name="row" height="5"><text x="0" y="0" w="50" h="5">[a]</text><text x="50" y="0" w="50" h="5">[b]</text></band>
</report>)");
    // A value to write, paired with the field a CSV reader must return for it.
    const struct
    {
        QString value;
        QString field; // as a CSV reader gives it back
    } cases[] = {
        {QStringLiteral("=HYPERLINK(\"http://example.cz\";\"klik\")"), QStringLiteral("'=HYPERLINK(\"http://example.cz\";\"klik\")")},
        {QStringLiteral("@SUM(A1)"), QStringLiteral("'@SUM(A1)")},
        {QStringLiteral("+420 123 456 789"), QStringLiteral("'+420 123 456 789")},
        {QStringLiteral("-2+3"), QStringLiteral("'-2+3")},
        {QStringLiteral("\tTAB"), QStringLiteral("'\tTAB")},
        {QStringLiteral("\rCR"), QStringLiteral("'\rCR")},
        {QStringLiteral("-12,50"), QStringLiteral("-12,50")},
        {QStringLiteral("-1 234,50"), QStringLiteral("-1 234,50")},
        {QStringLiteral("42"), QStringLiteral("42")},
        {QStringLiteral("a=b"), QStringLiteral("a=b")},
    };
    ReportDocument doc;
    doc.setTemplate(reporttest::parseTemplate(kOne));
    for (const auto& c : cases) {
        doc.setVariable(QStringLiteral("a"), c.value);
        // A second column on each row, so that every record has two fields.
        doc.setVariable(QStringLiteral("b"), QStringLiteral("x"));
        doc.addBand(QStringLiteral("row"));
    }
    auto dir = reporttest::scratch();
    const QString path = dir->filePath(QStringLiteral("vzorce.csv"));
    exportCsv(layoutReport(doc), path);
    const QString reader = QStringLiteral(R"(
import csv, json, sys
with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:
    print(json.dumps(list(csv.reader(f, delimiter=';'))))
)");
    const std::vector<QStringList> rows = jsonRows(pythonJson(reader, {path}));
    // One record per added band: the template has no other bands with text.
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], (QStringList{cases[i].field, QStringLiteral("x")})) << cases[i].value.toStdString();
}

TEST(ReportOutput, XlsxCutsATextTooLongForACellWithAMarkAndKeepsTheRest)
{
    auto dir = reporttest::scratch();
    ReportDocument doc;
    doc.setTemplate(reporttest::parseTemplate(kCells));
    // 40000 + 5 = 40005 characters, more than the 32767 a spreadsheet cell can hold.
    const QString longText = QString(40000, u'x') + QStringLiteral("KONEC");
    doc.setVariable(QStringLiteral("a"), QStringLiteral("první"));
    doc.setVariable(QStringLiteral("b"), longText);
    doc.setVariable(QStringLiteral("c"), QStringLiteral("=1+2"));
    doc.addBand(QStringLiteral("row"));
    doc.setVariable(QStringLiteral("b"), QStringLiteral("krátký"));
    doc.addBand(QStringLiteral("row"));
    const QString path = dir->filePath(QStringLiteral("dlouhy.xlsx"));
    // exportXlsx returns a note for each cell it had to cut; only the long text is cut, so one
    // note is expected. The note names the cell B1 (column B, row 1) and the original length.
    const QStringList notes = exportXlsx(layoutReport(doc), path);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].startsWith(u"Buňka B1: text má 40005 znaků")) << notes[0].toStdString();

    const QString reader = QStringLiteral(R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps([[c.value for c in r] for r in ws.iter_rows()]))
)");
    const std::vector<QStringList> rows = jsonRows(pythonJson(reader, {path}));
    // Two row bands and the summary band, whose [n] is never set in this test.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], u"první");
    // The cut text, including its mark, fills the cell's 32767-character limit exactly.
    EXPECT_EQ(rows[0][1].size(), 32767);
    EXPECT_TRUE(rows[0][1].endsWith(xlsxCutMark));
    // Most of the original text is kept ahead of the mark.
    EXPECT_TRUE(rows[0][1].startsWith(QString(32000, u'x')));
    // Unlike CSV, XLSX gets no apostrophe: the value is stored as a text cell, so a spreadsheet
    // will not run it.
    EXPECT_EQ(rows[0][2], u"=1+2") << "a text cell, as it stands";
    // The second row keeps the "a" and "c" values from the first, because only "b" was set again.
    EXPECT_EQ(rows[1], (QStringList{QStringLiteral("první"), QStringLiteral("krátký"), QStringLiteral("=1+2")}));
}

TEST(ReportOutput, XlsxHoldsTheRowsAsTextCells)
{
    auto dir = reporttest::scratch();
    ReportDocument doc;
    // The title is long and contains characters that are not allowed in a sheet name, so the
    // expected sheet name is taken from sheetName rather than written out.
    const QString title = QStringLiteral("Peněžní deník 2024/03: [výpis] s velmi dlouhým názvem");
    const ReportLayout layout = awkwardLayout(doc, title);
    const QString path = dir->filePath(QStringLiteral("vypis.xlsx"));
    exportXlsx(layout, path);

    const QString reader = QStringLiteral(R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
rows = [[c.value for c in r] for r in ws.iter_rows()]
types = sorted({c.data_type for r in ws.iter_rows() for c in r if c.value is not None})
print(json.dumps({'sheets': wb.sheetnames, 'rows': rows, 'types': types, 'title': wb.properties.title}))
)");
    const QJsonObject result = pythonJson(reader, {path}).toObject();
    EXPECT_EQ(result.value(QStringLiteral("sheets")).toArray().size(), 1);
    // The single sheet must have the name sheetName gives for the title.
    EXPECT_EQ(result.value(QStringLiteral("sheets")).toArray().at(0).toString(), sheetName(title));
    EXPECT_EQ(result.value(QStringLiteral("title")).toString(), title);
    EXPECT_EQ(result.value(QStringLiteral("types")).toArray(), QJsonArray{QStringLiteral("s")}) << "text cells only, no formula";

    std::vector<QStringList> rows = jsonRows(result.value(QStringLiteral("rows")));
    for (QStringList& row : rows) {
        while (!row.isEmpty() && row.back().isEmpty())
            row.removeLast(); // openpyxl pads rows to the widest one
    }
    std::vector<QStringList> expected = awkwardRows();
    for (QStringList& row : expected)
        row.replaceInStrings(QStringLiteral("\r\n"), QStringLiteral("\n")); // a cell's line break is LF
    EXPECT_EQ(rows, expected);
}

TEST(ReportOutput, SheetNames)
{
    struct Case { QString title; QString sheet; };
    const Case cases[] = {
        {QStringLiteral("Faktura 2024001"), QStringLiteral("Faktura 2024001")},
        {QStringLiteral("A/S [1]: *?\\"), QStringLiteral("A_S _1__ ___")},
        {QStringLiteral("Peněžní deník s velmi dlouhým názvem listu"), QStringLiteral("Peněžní deník s velmi dlouhým n")},
        {QStringLiteral("'citace'"), QStringLiteral("citace")},
        {QString(), QStringLiteral("Sestava")},
        {QStringLiteral("   "), QStringLiteral("Sestava")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sheetName(c.title), c.sheet) << c.title.toStdString();
        EXPECT_LE(sheetName(c.title).size(), 31);
    }
}

TEST(ReportOutput, PngPageForPeopleToLookAt)
{
    // Kept in the build tree: testtmp/report-artefacts/faktura-1.png and -2.png.
    const QDir artefacts(QDir(reporttest::tmpPath()).filePath(QStringLiteral("report-artefacts")));
    // mkpath also creates any missing parent directories and succeeds when the directory already
    // exists.
    QDir().mkpath(artefacts.path());
    ReportDocument doc;
    fillInvoice(doc, 40);
    const ReportLayout layout = layoutReport(doc);
    for (int page = 0; page < 2; ++page)
        exportPng(layout, page, artefacts.filePath(QStringLiteral("faktura-%1.png").arg(page + 1)), 150);

    QImage image(artefacts.filePath(QStringLiteral("faktura-1.png")));
    ASSERT_FALSE(image.isNull());
    // 210 mm / 25.4 x 150 = 1240.2 and 297 mm gives 1754.1, both truncated to whole pixels.
    EXPECT_EQ(image.size(), QSize(1240, 1754)); // A4 at 150 dpi
    // The logo box (x 150..195 mm, y 26..54 mm on the paper) shows the logo's red and blue.
    const double px = 150 / 25.4;
    bool red = false;
    bool blue = false;
    for (int y = int(26 * px); y < int(54 * px); ++y) {
        for (int x = int(150 * px); x < int(195 * px); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Loose thresholds, since JPEG compression shifts the colours of the logo.
            red = red || (c.red() > 150 && c.blue() < 80);
            blue = blue || (c.blue() > 150 && c.red() < 80);
        }
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(blue);
    // Outside the logo and the header band the top-right corner is paper white.
    EXPECT_EQ(image.pixelColor(int(205 * px), int(5 * px)), QColor(Qt::white));
}

TEST(ReportOutput, RenderToolFillsATemplateFromAScript)
{
    auto dir = reporttest::scratch();
    QImage logo(60, 40, QImage::Format_RGB32);
    logo.fill(Qt::darkGreen);
    ASSERT_TRUE(logo.save(dir->filePath(QStringLiteral("logo.jpg")), "JPEG"));
    const QString script = dir->filePath(QStringLiteral("faktura.json"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Steps run in order: a picture file relative to the script, variables with a prefix, bands, a
    // band repeated three times, then "clear" followed by one more "polozka" band.
    f.write(QStringLiteral(R"({
  "title": "Faktura 77",
  "steps": [
    {"picture": {"logo": "logo.jpg"}},
    {"prefix": "f", "set": {"nazfir": "Beacon s.r.o."}},
    {"band": "header"},
    {"set": {"cisfak": "77", "nazpol": "Šroub M6", "cendph": "12,00"}},
    {"band": "faktura"}, {"band": "h_polozka"}, {"band": "polozka", "repeat": 3},
    {"clear": true}, {"band": "polozka"},
    {"set": {"realna": "Eva Dvořáková"}}
  ]
})").toUtf8());
    f.close();

    struct Case { QString out; QString probe; };
    // An empty probe means only that the file exists is checked, because PDF, PNG and XLSX are not
    // plain text.
    const Case cases[] = {
        {QStringLiteral("f.pdf"), QString()},
        {QStringLiteral("f.png"), QString()},
        {QStringLiteral("f.csv"), QStringLiteral("Šroub M6")},
        {QStringLiteral("f.html"), QStringLiteral("Eva Dvořáková")},
        {QStringLiteral("f.xlsx"), QString()},
    };
    for (const Case& c : cases) {
        const QString out = dir->filePath(c.out);
        // REPORT_RENDER is the path of the tool given at build time; its arguments are the
        // template, the script and the output, and only the output's extension differs between
        // cases.
        const auto r = run(QStringLiteral(REPORT_RENDER), {dataPath(QStringLiteral("faktura.ar")), script, out});
        ASSERT_EQ(r.exitCode, 0) << c.out.toStdString() << ": " << r.err.toStdString();
        ASSERT_TRUE(QFile::exists(out)) << c.out.toStdString();
        if (!c.probe.isEmpty()) {
            QFile file(out);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(c.probe)) << c.out.toStdString();
        }
    }
    const QString text = pdfText(dir->filePath(QStringLiteral("f.pdf")));
    // Three and not four: the band added after "clear" must not show the item name again.
    EXPECT_EQ(text.count(QStringLiteral("Šroub M6")), 3) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Vystavil: Eva Dvořáková"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Faktura 77")));

    // A broken template: the tool says why and fails.
    QFile bad(dir->filePath(QStringLiteral("zly.ar")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<report version=\"1\">\n<band name=\"a\"/>\n</report>\n");
    bad.close();
    const auto r = run(QStringLiteral(REPORT_RENDER), {bad.fileName(), script, dir->filePath(QStringLiteral("g.pdf"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Šablona zly.ar, řádek 2: chybí atribut height prvku <band>"))) << r.err.toStdString();
    // A failed render must not leave the output file behind.
    EXPECT_FALSE(QFile::exists(dir->filePath(QStringLiteral("g.pdf"))));

    // The check mode names the broken file and passes the good one.
    const auto check = run(QStringLiteral(REPORT_RENDER),
                           {QStringLiteral("--check"), dataPath(QStringLiteral("faktura.ar")), bad.fileName()});
    EXPECT_EQ(check.exitCode, 1);
    // --check writes a line per good template to standard output and a line per broken one to
    // standard error; the exit code is 1 when any one fails.
    EXPECT_TRUE(check.out.contains(QStringLiteral("faktura.ar: 9 band(s), OK"))) << check.out.toStdString();
    EXPECT_TRUE(check.err.contains(QStringLiteral("Šablona zly.ar, řádek 2"))) << check.err.toStdString();
}
