// The preview follows a document that is filled after it is shown, and printing goes through the
// same layout (checked on a PDF printer with poppler).
#include "reportpreview.h"
#include "reporttestutil.h"

#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace beacon::report;
using reporttest::run;

namespace {

// Checks that ReportPreview lays out a ReportDocument again as it changes and that printLayout
// sends a finished layout to a QPrinter. The list template has 10 mm rows and a 10 mm page footer
// on A5, so page counts follow directly from row counts; addRows adds one row band per number. The
// preview test waits on the refreshed signal, and the print test reads a PDF printer's output back
// with pdfinfo and pdftotext.
const QString kList = QStringLiteral(R"(<report version="1">
  <page size="A5" margins="10"/>
  <band name="row" height="10"><text x="0" y="0" w="100" h="10">Řádek [n]</text></band>
  <band name="pata" auto="page-footer" height="10"><text x="0" y="0" w="100" h="10">Strana [#page]/[#pages]</text></band>
</report>)");

void addRows(ReportDocument& doc, int from, int to)
{
    for (int i = from; i <= to; ++i) {
        doc.setVariable(QStringLiteral("n"), QString::number(i));
        doc.addBand(QStringLiteral("row"));
    }
}

} // namespace

TEST(ReportPreview, FollowsADocumentFilledAfterItIsShown)
{
    ReportDocument doc;
    doc.setTemplate(reporttest::parseTemplate(kList));
    ReportPreview preview;
    QSignalSpy refreshed(&preview, &ReportPreview::refreshed);
    preview.setDocument(&doc);
    preview.resize(600, 800);
    preview.show();
    // The first refresh follows showing the preview; an empty document still has one page.
    ASSERT_TRUE(refreshed.wait(5000));
    EXPECT_EQ(preview.pageCount(), 1);

    // A5 body: 210 - 20 - 10 = 180 mm, 18 rows a page; 40 rows are 3 pages. Many changes, one
    // new layout.
    refreshed.clear();
    addRows(doc, 1, 40);
    ASSERT_TRUE(refreshed.wait(5000));
    QCoreApplication::processEvents();
    // After the events are processed only one refresh has arrived, although 40 rows were added one
    // variable and band at a time.
    EXPECT_EQ(refreshed.count(), 1);
    EXPECT_EQ(preview.pageCount(), 3);
    EXPECT_TRUE(preview.lastError().isEmpty());

    preview.setDocument(nullptr);
    // Detaching the document triggers one more refresh, which is consumed before counting starts
    // again.
    ASSERT_TRUE(refreshed.wait(5000));
    refreshed.clear();
    addRows(doc, 41, 60); // no longer followed
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshed.count(), 0);
}

TEST(ReportPreview, PrintsThePagesOfTheLayout)
{
    auto dir = reporttest::scratch();
    ReportDocument doc;
    doc.setTemplate(reporttest::parseTemplate(kList));
    doc.setTitle(QStringLiteral("Seznam řádků"));
    addRows(doc, 1, 40);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir->filePath(QStringLiteral("tisk.pdf"));
    printer.setOutputFileName(pdf);
    printLayout(layoutReport(doc), printer);

    const auto info = run(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n")))) << info.out.toStdString();
    // A5 is 148 x 210 mm, which is about 419.53 x 595.28 pt; the pattern accepts the width printed
    // as 419.5... or rounded to 420.
    EXPECT_TRUE(info.out.contains(QRegularExpression(QStringLiteral("Page size:\\s+(419\\.5\\d*|420) x 595")))) << info.out.toStdString();
    const auto text = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("3"), QStringLiteral("-l"),
                                                        QStringLiteral("3"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.out.contains(QStringLiteral("Řádek 40"))) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("Strana 3/3"))) << text.out.toStdString();
    // 18 rows fill each page, so page 3 holds rows 37 to 40; the newline keeps this check from
    // matching some other text that only starts with "Řádek 36".
    EXPECT_FALSE(text.out.contains(QStringLiteral("Řádek 36\n"))) << text.out.toStdString();
}
