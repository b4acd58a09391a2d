// The report window on a real database: the title block takes the own organisation's parameters
// and its stored logo, the exports propose the title as a file name and write files that poppler,
// openpyxl and Python read back, a failed or stopped export opens nothing, printing goes through
// the print dialog, the preview pages and zooms, and the map picture comes from the map provider.
#include "shell/forms/frmreport.h"

#include "reportpreview.h"
#include "shell/testing/errorwindows.h"
#include "shell/testing/scriptedui.h"
#include "testfiles.h"
#include "testing/paramsfixture.h"
#include "qstringprint.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

namespace beacon {
namespace {

using paramtest::TZakazkItem;
using paramtest::TZakazkList;

// The template lands on disk as ar/Zakazky.ar under the application folder. The title band prints
// [#title], the own organisation's [popis] and [cislo], and the "logo" picture. "row" and "velky"
// print the same text and differ only in height, 8 against 40, so "velky" fills pages much sooner.
// "pata" is marked as the page footer and prints [#page]/[#pages].
const char* kTemplate = R"(<report version="1">
  <page size="A5" margins="10"/>
  <band name="title" height="24">
    <text x="0" y="0" w="90" h="8" bold="1">[#title]</text>
    <text x="0" y="8" w="90" h="8">Dodavatel: [popis], zakázka [cislo]</text>
    <picture x="100" y="0" w="28" h="20" var="logo"/>
  </band>
  <band name="row" height="8"><text x="0" y="0" w="120" h="8">Řádek [n]: [text]</text></band>
  <band name="velky" height="40"><text x="0" y="0" w="120" h="8">Řádek [n]: [text]</text></band>
  <band name="pata" auto="page-footer" height="8"><text x="0" y="0" w="120" h="8">Strana [#page]/[#pages]</text></band>
</report>)";

// Makes a 60 by 40 picture of one colour, encoded as JPEG into memory through a QBuffer;
// AttachToOwn writes these bytes to disk as the logo file.
QByteArray JpegBytes()
{
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(QColor(20, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// Returns the tool's standard output as UTF-8. A run that takes over 60 seconds or exits with a
// nonzero code fails the test, with its error output as the message, yet still returns what it
// printed.
QString RunTool(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The scripted UI answers file dialogs and records the paths handed to the desktop. The error
// scope counts error windows. Each test gets its own scratch folder as the application folder,
// which is where the template is looked up.
struct ReportWindowTest : paramtest::ParamsFixture
{
    coretest::UiServicesScope<shelltest::ScriptedUi> ui;
    shelltest::ErrorWindowsScope errors;
    std::unique_ptr<QTemporaryDir> dir = testfiles::ScratchDir(QStringLiteral("report-window"));
    // The order standing for the own organisation. The form reaches it only through the source set
    // in SetUp, so the pointer AttachToOwn replaces is what the next LoadTemplate sees.
    std::unique_ptr<TZakazkItem> own;
    std::unique_ptr<TFormReport> form;

    void SetUp() override
    {
        ParamsFixture::SetUp();
        m_context.appDir = dir->path() + u'/';
        testfiles::WriteBytes(dir->filePath(QStringLiteral("ar/Zakazky.ar")), QByteArray(kTemplate));
        // Order 1 is the own organisation. Parameter 401 holds the number 7 and 402 the text,
        // which the title block then shows as [cislo] and [popis].
        Exec(QStringLiteral("INSERT INTO zakazk VALUES (1, 40, 7, 40, 0, 'vlastní');\n"
                            "INSERT INTO parval VALUES (1, 5, 1, 401, NULL, 7, NULL, NULL);\n"
                            "INSERT INTO parval VALUES (2, 5, 1, 402, 'Žluťoučký kůň s.r.o.', NULL, NULL, NULL);\n"));
        own = StoredOrder(1);
        // The source is static and its lambda captures this fixture, so TearDown has to empty it
        // before the fixture goes.
        TFormReport::SetOwnOrganisationSource([this] { return own.get(); });
        form = std::make_unique<TFormReport>();
        form->resize(820, 500);
    }
    void TearDown() override
    {
        // The form goes first, then both static hooks are emptied, so no later test calls this
        // fixture's lambda or a map provider a test installed.
        form.reset();
        TFormReport::SetOwnOrganisationSource({});
        TFormReport::SetMapSnapshotProvider({});
        ParamsFixture::TearDown();
    }
    // Attaches a file of that kind to the own organisation and stores it.
    void AttachToOwn(int kind, const QString& name, const QByteArray& bytes)
    {
        const QString path = dir->filePath(name);
        testfiles::WriteBytes(path, bytes);
        // The file is set inside an edit, then stored in a bracket. The order is read back from
        // the database so own holds what was saved, not the edited copy.
        own->BeginEdit();
        own->GetFiles().SetFile(kind, path);
        own->EndEdit();
        SaveInBracket(*m_model, *own);
        own = StoredOrder(1);
    }
    void Fill(int rows, const QString& band = QStringLiteral("row"))
    {
        // The name is upper case while the file is Zakazky.ar, and another test loads
        // "zakazky.ar"; both must find it.
        form->LoadTemplate(QStringLiteral("ZAKAZKY.AR"));
        // The slash in the title is turned into an underscore in the file name the exports propose
        // ("Zakázky A_S.pdf").
        form->SetTitle(QStringLiteral("Zakázky A/S"));
        for (int n = 1; n <= rows; ++n) {
            form->SetVariable(QStringLiteral("n"), QString::number(n));
            // Row 2 carries tags, quotes, a semicolon and "=1+1", so each export shows whether
            // user text comes through unchanged or escaped.
            form->SetVariable(QStringLiteral("text"), n == 2 ? QStringLiteral("<b>\"tučně\"; =1+1</b>") : QStringLiteral("položka"));
            form->AddBand(band);
        }
    }
};

TEST_F(ReportWindowTest, TheTitleBlockTakesTheOwnOrganisationAndItsLogoWhenItHasOne)
{
    struct Case
    {
        int fileKind;
        bool logo;
    };
    // Kind 1 is a text file and gives no logo; kind 5 is a JPEG and gives one. The order matters:
    // the second pass runs with both files attached.
    for (const Case& c : {Case{1, false}, Case{5, true}}) {
        SCOPED_TRACE(c.fileKind);
        if (c.fileKind == 5)
            AttachToOwn(5, QStringLiteral("logo.jpg"), JpegBytes());
        else
            AttachToOwn(1, QStringLiteral("smlouva.txt"), "smlouva");
        form->ResetReport();
        // A leftover variable is set before the template loads; after SetTitle it must be gone,
        // since the own organisation's variables replace everything.
        form->SetVariable(QStringLiteral("zbytek"), QStringLiteral("z minula"));
        form->LoadTemplate(QStringLiteral("zakazky.ar"));
        form->SetTitle(QStringLiteral("Přehled"));
        report::ReportDocument& doc = form->Report();
        EXPECT_EQ(doc.title(), QStringLiteral("Přehled"));
        EXPECT_EQ(doc.variable(QStringLiteral("popis")), QStringLiteral("Žluťoučký kůň s.r.o."));
        EXPECT_EQ(doc.variable(QStringLiteral("cislo")), QStringLiteral("7"));
        EXPECT_EQ(doc.variable(QStringLiteral("zbytek")), QString()) << "the own organisation's variables replace all";
        // The picture is set exactly when the stored JPEG exists, checked as a pair for both
        // cases.
        EXPECT_EQ(!report::isNull(doc.picture(QStringLiteral("logo"))), c.logo);
        ASSERT_EQ(doc.bands().size(), 1u) << "the title band is added with or without a logo";
    }
    // "f" + the parameter name, the earlier variables kept.
    form->AddRecordVariables(QStringLiteral("f"), *own);
    // AddRecordVariables adds prefixed copies ("f" + "popis") and keeps the unprefixed ones
    // already there.
    EXPECT_EQ(form->Report().variable(QStringLiteral("fpopis")), QStringLiteral("Žluťoučký kůň s.r.o."));
    EXPECT_EQ(form->Report().variable(QStringLiteral("popis")), QStringLiteral("Žluťoučký kůň s.r.o."));
    // SetFieldVariables replaces every variable: "jmeno" appears and the prefixed "fpopis"
    // disappears.
    TZelFields fields;
    fields.AddField(QStringLiteral("jmeno"), zft_string, QStringLiteral("Jan Novák"));
    form->SetFieldVariables(fields);
    EXPECT_EQ(form->Report().variable(QStringLiteral("jmeno")), QStringLiteral("Jan Novák"));
    EXPECT_EQ(form->Report().variable(QStringLiteral("fpopis")), QString());

    // A missing template raises an AbortError whose message names the file; an unknown band name
    // raises too.
    try {
        form->LoadTemplate(QStringLiteral("chybi.ar"));
        ADD_FAILURE() << "a missing template loads";
    } catch (const AbortError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("chybi.ar"))) << e.message().toStdString();
    }
    EXPECT_THROW(form->AddBand(QStringLiteral("neni")), AbortError);
}

TEST_F(ReportWindowTest, ExportsProposeTheTitleWriteTheFileAndOpenItOrItsFolder)
{
    Fill(3);
    struct Case
    {
        QAction* action;
        QString extension;
        bool opensFolder;
    };
    // PDF, XLSX and HTML exports hand the written file to the desktop, while CSV hands over its
    // folder.
    const Case cases[] = {{form->actExpPDF, QStringLiteral(".pdf"), false},
                          {form->actExpXLS, QStringLiteral(".xlsx"), false},
                          {form->actExpHtm, QStringLiteral(".htm"), false},
                          {form->actExpCSV, QStringLiteral(".csv"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension.toStdString());
        // The records are cleared for each case, so every case must show exactly one save dialog
        // and one opened path.
        ui->fileDialogs.clear();
        ui->paths.clear();
        const QString file = dir->filePath(QStringLiteral("vystup") + c.extension);
        ui->fileToSave = file;
        c.action->trigger();
        ASSERT_EQ(ui->fileDialogs.size(), 1u);
        EXPECT_EQ(ui->fileDialogs[0].second.fileName, QStringLiteral("Zakázky A_S") + c.extension);
        EXPECT_EQ(ui->paths, QStringList{c.opensFolder ? dir->path() : file});
        EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
    }
    // With "-" as the output, pdftotext writes the page text to standard output, keeping the
    // layout.
    const QString pdf = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), dir->filePath("vystup.pdf"), "-"});
    EXPECT_TRUE(pdf.contains(QStringLiteral("Dodavatel: Žluťoučký kůň s.r.o., zakázka 7"))) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(QStringLiteral("Řádek 3: položka"))) << pdf.toStdString();
    // pdfinfo lists the document's metadata, so finding "Zakázky A/S" shows the title, slash
    // included, is stored in the PDF.
    EXPECT_TRUE(RunTool(QStringLiteral("pdfinfo"), {dir->filePath("vystup.pdf")}).contains(QStringLiteral("Zakázky A/S")));
    // Prints the first sheet's rows with cells joined by "|". The row 2 text must come back
    // unchanged, tags, quotes and "=1+1" included.
    const QByteArray sheet = testfiles::RunPython(QStringLiteral(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
for row in ws.iter_rows(values_only=True):
    print("|".join("" if v is None else str(v) for v in row))
)"),
                                                  {dir->filePath("vystup.xlsx")});
    EXPECT_TRUE(QString::fromUtf8(sheet).contains(QStringLiteral("Řádek 2: <b>\"tučně\"; =1+1</b>"))) << sheet.toStdString();
    // The raw tag must not appear in the HTML bytes, so the user text is escaped rather than
    // written as markup.
    const QByteArray html = testfiles::ReadBytes(dir->filePath("vystup.htm"));
    EXPECT_FALSE(html.contains("<b>\"tučně\"")) << "user text is escaped";
    // Reads the CSV with a BOM-aware UTF-8 and ";" as the separator. The row 2 text, with its own
    // semicolon and quotes, must come back as one whole field.
    const QByteArray csv = testfiles::RunPython(QStringLiteral(R"(
import csv, sys
for row in csv.reader(open(sys.argv[1], encoding="utf-8-sig", newline=""), delimiter=";"):
    print("|".join(row))
)"),
                                                {dir->filePath("vystup.csv")});
    EXPECT_TRUE(QString::fromUtf8(csv).contains(QStringLiteral("Řádek 2: <b>\"tučně\"; =1+1</b>"))) << csv.toStdString();
}

TEST_F(ReportWindowTest, ACancelledDialogAFailedExportAndAStoppedExportOpenNothing)
{
    // 400 tall bands make the PDF export long enough for its progress window to appear.
    Fill(400, QStringLiteral("velky"));
    // An empty file name is the scripted dialog being cancelled.
    ui->fileToSave.clear();
    form->actExpPDF->trigger();
    EXPECT_TRUE(ui->paths.isEmpty());

    // The folder "neni" does not exist, so the file cannot be created.
    const QString missing = dir->filePath(QStringLiteral("neni/vystup.pdf"));
    ui->fileToSave = missing;
    form->actExpPDF->trigger();
    EXPECT_EQ(errors.count, 1);
    EXPECT_TRUE(errors.last.text.startsWith(QStringLiteral("Soubor %1 nelze vytvořit").arg(missing))) << errors.last.text.toStdString();
    EXPECT_TRUE(ui->paths.isEmpty());

    // A long export shows its progress; "Přerušit" stops it: no file, no message, nothing opened.
    const QString file = dir->filePath(QStringLiteral("dlouha.pdf"));
    ui->fileToSave = file;
    // A delay of zero shows the progress window at once, not after a wait.
    form->ProgressDelayMs = 0;
    QStringList captions;
    bool cancelled = false;
    // The handler posts itself again on each event loop turn until the progress window is visible
    // with a caption starting "Ukládám", then cancels once. It can only run if the export
    // processes events while it works; cancelled stays false otherwise.
    const std::function<void()> cancelWhenShown = [&] {
        auto* progress = form->findChild<QProgressDialog*>(QStringLiteral("ReportProgress"));
        if (progress && progress->isVisible() && !cancelled) {
            captions << progress->labelText();
            if (progress->labelText().startsWith(QStringLiteral("Ukládám"))) {
                progress->cancel();
                cancelled = true;
                return;
            }
        }
        if (!cancelled)
            QTimer::singleShot(0, form.get(), cancelWhenShown);
    };
    QTimer::singleShot(0, form.get(), cancelWhenShown);
    form->actExpPDF->trigger();
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(captions.contains(QStringLiteral("Ukládám dlouha.pdf"))) << captions.join(u',').toStdString();
    // After the stop, no target file and no hidden PDF remain in the folder, and the error count
    // is still the one from the missing folder.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(errors.count, 1);
    EXPECT_TRUE(ui->paths.isEmpty());
    EXPECT_EQ(form->findChild<QProgressDialog*>(QStringLiteral("ReportProgress")), nullptr) << "the progress window goes";
    EXPECT_TRUE(QDir(dir->path()).entryList({QStringLiteral("*.pdf")}, QDir::Files | QDir::Hidden).isEmpty());
    // Called directly (an invoice's PDF), a stopped export is silent and a failed one raises.
    EXPECT_THROW(form->ExportPDF(missing), AbortError);
}

TEST_F(ReportWindowTest, PrintingGoesThroughThePrintDialogAndThePreviewDialogShowsThePages)
{
    Fill(3);
    const QString file = dir->filePath(QStringLiteral("tisk.pdf"));
    // Printing is sent to a PDF file, so whether the print went through can be checked as the file
    // existing.
    form->Printer().setOutputFormat(QPrinter::PdfFormat);
    form->Printer().setOutputFileName(file);
    // First the user cancels the dialog, then confirms it.
    for (const bool accept : {false, true}) {
        // The timer fires inside the modal dialog's event loop. The first pass rejects the print
        // dialog and the second accepts it, so the file exists only after the second.
        QTimer::singleShot(0, form.get(), [accept] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
        form->actTisk->trigger();
        EXPECT_EQ(QFile::exists(file), accept);
    }
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
    EXPECT_TRUE(RunTool(QStringLiteral("pdftotext"), {file, "-"}).contains(QStringLiteral("Řádek 3: položka")));

    // "Náhled na tisk": the print preview dialog with the report's pages.
    int previewPages = -1;
    // The preview dialog is read and closed from inside its own loop; three 8-high rows on an A5
    // page make one page.
    QTimer::singleShot(0, form.get(), [&previewPages] {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        previewPages = dialog->findChild<QPrintPreviewWidget*>()->pageCount();
        dialog->reject();
    });
    form->actNahled->trigger();
    EXPECT_EQ(previewPages, 1);
}

TEST_F(ReportWindowTest, ThePreviewShowsThePagesPageByPageAndZooms)
{
    // Shown, so the preview lays out its pages. QTRY_VERIFY keeps processing events until the
    // count passes 1, since the pages are counted after the bands are added.
    form->show();
    Fill(30, QStringLiteral("velky"));
    QTRY_VERIFY(form->PageCount() > 1);
    const int pages = form->PageCount();
    EXPECT_EQ(form->lPage->text(), QStringLiteral("Strana 1 z %1").arg(pages));
    form->ShowPage(2);
    EXPECT_EQ(form->CurrentPage(), 2);
    EXPECT_EQ(form->lPage->text(), QStringLiteral("Strana 2 z %1").arg(pages));
    // Asking for a page past the last keeps the current one: the page stays 2.
    form->ShowPage(pages + 1);
    EXPECT_EQ(form->CurrentPage(), 2) << "no page past the last";
    // One zoom in raises the factor; two zoom outs then bring it below where it started.
    const qreal zoom = form->UserRep()->view()->zoomFactor();
    form->ZoomIn();
    EXPECT_GT(form->UserRep()->view()->zoomFactor(), zoom);
    form->ZoomOut();
    form->ZoomOut();
    EXPECT_LT(form->UserRep()->view()->zoomFactor(), zoom);
    // Bands added after showing appear.
    form->SetVariable(QStringLiteral("n"), QStringLiteral("31"));
    form->AddBand(QStringLiteral("row"));
    form->AddBand(QStringLiteral("row"));
    QTRY_VERIFY(form->PageCount() > pages);
    EXPECT_EQ(form->UserRep()->lastError(), QString());
}

TEST_F(ReportWindowTest, TheMapPictureComesFromTheMapProviderInTheSizeOfTheReport)
{
    // With no provider installed, the map picture is a null image.
    EXPECT_TRUE(form->MapSnapshot(QStringLiteral("CZ, Brno, Veveří 95"), 420, 0).isNull()) << "no map without a browser";
    QStringList asked;
    // The provider records each request as "location|widthxheight|zoom" and returns a green image
    // half the requested size.
    TFormReport::SetMapSnapshotProvider([&](const QString& location, const QSize& size, int zoom) {
        asked << QStringLiteral("%1|%2x%3|%4").arg(location).arg(size.width()).arg(size.height()).arg(zoom);
        QImage image(size / 2, QImage::Format_RGB32);
        image.fill(Qt::green);
        return image;
    });
    const QImage map = form->MapSnapshot(QStringLiteral("CZ, Brno, Veveří 95"), 720, 15);
    // Only a width of 720 is passed; the request is for 720x480, a height of two thirds of the
    // width. The zoom of 15 is passed on unchanged, and the half-size answer comes back scaled to
    // 720x480.
    EXPECT_EQ(asked, QStringList{QStringLiteral("CZ, Brno, Veveří 95|720x480|15")});
    EXPECT_EQ(map.size(), QSize(720, 480));
    form->SetPicture(QStringLiteral("gpsloc"), map);
    EXPECT_FALSE(report::isNull(form->Report().picture(QStringLiteral("gpsloc"))));
    // Setting a null image clears the picture that was set.
    form->SetPicture(QStringLiteral("gpsloc"), QImage());
    EXPECT_TRUE(report::isNull(form->Report().picture(QStringLiteral("gpsloc"))));
}

} // namespace
} // namespace beacon
