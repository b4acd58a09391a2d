// The report's XLSX export in one process with the layers that handle zip packages through QuaZip
// (Word documents, reading workbooks). The workbook writer's zip functions carry the same names as
// QuaZip's, so a program that let both be linked in the usual way would call one library's zip
// code from the other and crash or write broken files. This program links all three layers and
// uses all three zip writers and readers, interleaved.
#include "fileword.h"
#include "reportexport.h"
#include "reporttestutil.h"
#include "sheetreader.h"

#include <gtest/gtest.h>

using namespace beacon;
using namespace beacon::report;

namespace {

const QString kTemplate = QStringLiteral(R"(<report version="1">
  <page size="A4" margins="10"/>
  <band name="row" height="10">
    <text x="0" y="0" w="50" h="5">[a]</text>
    <text x="60" y="0" w="50" h="5">[b]</text>
  </band>
</report>)");

} // namespace

TEST(ReportWithZipLayers, XlsxExportDocxAndWorkbookReadingShareOneProcess)
{
    auto dir = reporttest::scratch();
    ReportDocument doc;
    doc.setTemplate(reporttest::parseTemplate(kTemplate));
    doc.setTitle(QStringLiteral("Přehled"));
    const QList<QPair<QString, QString>> values = {
        {QStringLiteral("Žluťoučký kůň"), QStringLiteral("12,50")},
        {QStringLiteral("Ďábelské ódy"), QStringLiteral("=1+1")},
    };
    for (const auto& [a, b] : values) {
        doc.setVariable(QStringLiteral("a"), a);
        doc.setVariable(QStringLiteral("b"), b);
        doc.addBand(QStringLiteral("row"));
    }
    const ReportLayout layout = layoutReport(doc);

    // A Word document first, so QuaZip's zip code has run before the workbook is written.
    const QString docxFile = dir->filePath(QStringLiteral("dopis.docx"));
    {
        TFileWord word;
        word.NewDocument();
        TWordTable* table = word.GetTables().AddTable(1, 2);
        ASSERT_TRUE(table->SetCellText(1, 1, QStringLiteral("Vážený pane")));
        ASSERT_TRUE(table->SetCellText(2, 1, QStringLiteral("příloha")));
        word.SaveAs(docxFile);
        word.CloseDocument(false);
    }

    const QString xlsxFile = dir->filePath(QStringLiteral("prehled.xlsx"));
    exportXlsx(layout, xlsxFile);
    exportXlsx(layout, xlsxFile); // and once more over the first one

    const auto sheet = sheets::SheetReader::open(xlsxFile);
    ASSERT_EQ(sheet->rowCount(), values.size());
    for (int row = 0; row < values.size(); ++row) {
        EXPECT_EQ(sheet->text(row, 0), values[row].first) << row;
        EXPECT_EQ(sheet->text(row, 1), values[row].second) << row;
    }

    // The Word document written before the workbook reads back intact.
    TFileWord again;
    again.NewDocument(docxFile);
    ASSERT_EQ(again.GetTables().Count(), 1);
    TWordTable* table = again.GetTables().GetTable(1);
    EXPECT_EQ(table->GetCellRange(1, 1).Text(), QStringLiteral("Vážený pane"));
    EXPECT_EQ(table->GetCellRange(2, 1).Text(), QStringLiteral("příloha"));
    again.CloseDocument(false);
}
