/*
 * Shows one report document in a window with a ReportPreview over it. Callers fill the document
 * through the template, title, variable, picture and band methods, then show it in the MDI area or
 * modally, and print it, preview it or export it to PDF, XLSX, HTML or CSV. Each output lays the
 * document out afresh through Layout inside RunOutput, which supplies a TReportProgress and turns
 * report-layer errors into AbortError, or into SilentAbort when the user cancelled. The map
 * snapshot provider and the own-organisation source are process-wide hooks shared by every report
 * window. Layout refuses a document without a template, so LoadTemplate must come before any
 * output.
 */
#include "shell/forms/frmreport.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "base/uiservices.h"
#include "base/utilities.h"
#include "global/clientglobal.h"
#include "paramrecords/paramrecord.h"
#include "records/storedfiles.h"
#include "shell/base/mainwindow.h"

#include "reportexport.h"
#include "reportlayout.h"
#include "reportpainter.h"
#include "reportpreview.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace beacon {

namespace {

// The own organisation's logo is its first stored file of this kind.
constexpr int kLogoFileKind = 5;

MapSnapshotProvider& MapProvider()
{
    // A function-local static, so every report window shares one provider, made on first use.
    static MapSnapshotProvider provider;
    return provider;
}

std::function<TQDMParametryItem*()>& OwnOrganisationSource()
{
    static std::function<TQDMParametryItem*()> source;
    return source;
}

TQDMParametryItem* OwnOrganisation()
{
    // An installed source always wins, even when it returns null; only without one is the record
    // read from a TLNVGlobal application context.
    if (OwnOrganisationSource())
        return OwnOrganisationSource()();
    auto* global = dynamic_cast<TLNVGlobal*>(CurrentAppContext());
    if (!global || !global->OwnOrganisationRecord)
        return nullptr;
    return dynamic_cast<TQDMParametryItem*>(global->OwnOrganisationRecord());
}

// A failure of the report layer as the user sees it.
[[noreturn]] void RaiseReportError(const report::ReportError& e)
{
    // Cancellation is told apart by its dynamic type and becomes the silent abort the actions
    // swallow; every other report error carries its message on.
    if (dynamic_cast<const report::ReportCancelled*>(&e))
        throw SilentAbort();
    throw AbortError(e.message());
}

} // namespace

// --- progress ------------------------------------------------------------------------------------

// The progress window of one long operation, made when the first step arrives; it appears only
// when the work lasts (ProgressDelayMs) and is modal, so nothing else happens to the report
// meanwhile. Its steps handle the window's events (the cancel button among them) once it shows.
class TReportProgress
{
public:
    TReportProgress(TFormReport& owner) : m_owner(owner) {}
    // m_dialog is a QPointer, so a dialog already destroyed together with its owner leaves null
    // here, and deleting null does nothing.
    ~TReportProgress() { delete m_dialog; }
    TReportProgress(const TReportProgress&) = delete;
    TReportProgress& operator=(const TReportProgress&) = delete;

    bool Step(const QString& caption, int done, int total)
    {
        if (!m_dialog) {
            // The dialog is made at the first step, as a child of the owner, and shows only after
            // ProgressDelayMs.
            m_dialog = new QProgressDialog(caption, QStringLiteral("Přerušit"), 0, total, &m_owner);
            m_dialog->setObjectName(QStringLiteral("ReportProgress"));
            m_dialog->setWindowTitle(m_owner.Title().isEmpty() ? QStringLiteral("Sestava") : m_owner.Title());
            m_dialog->setWindowModality(Qt::ApplicationModal);
            m_dialog->setMinimumDuration(m_owner.ProgressDelayMs);
            // With auto-reset and auto-close off, reaching the maximum leaves the dialog as it is;
            // it goes away only when this object is destroyed.
            m_dialog->setAutoReset(false);
            m_dialog->setAutoClose(false);
        } else if (m_dialog->labelText() != caption) {
            m_dialog->setLabelText(caption);
        }
        // The maximum is set at every step because each phase may report a different total.
        m_dialog->setMaximum(total);
        m_dialog->setValue(done);
        // This turns false once "Přerušit" is pressed; what stops the work is up to the report
        // layer that called.
        return !m_dialog->wasCanceled();
    }
    report::ReportProgress Phase(const QString& caption)
    {
        // For example, Phase("Tisknu") called with (3, 10) runs Step("Tisknu", 3, 10).
        return [this, caption](int done, int total) { return Step(caption, done, total); };
    }

private:
    TFormReport& m_owner;
    QPointer<QProgressDialog> m_dialog;
};

TQDMParametryItem* ReportOwnOrganisation()
{
    return OwnOrganisation();
}

QString ReportFileName(const QString& title, const QString& extension)
{
    // A blank title gives "sestava": the title "  Výkaz " with ".pdf" gives
    // FileNameOfText("Výkaz.pdf").
    const QString stem = title.trimmed().isEmpty() ? QStringLiteral("sestava") : title.trimmed();
    return FileNameOfText(stem + extension);
}

TFormReport::TFormReport(QWidget* parent)
    : TFrmCustomClose(QStringLiteral("FormReport"), QSize(820, 500), parent)
    , m_preview(new report::ReportPreview(this))
    , m_printer(QPrinter::HighResolution)
{
    setWindowTitle(QStringLiteral("Sestava"));
    m_preview->setObjectName(QStringLiteral("UserRep"));
    m_preview->view()->setViewMode(QPrintPreviewWidget::SinglePageView);
    // The preview's progress object is made at its first step and dropped when the preview reports
    // refreshed, which closes its dialog.
    m_preview->setProgress([this](int done, int total) {
        if (!m_previewProgress)
            m_previewProgress = std::make_unique<TReportProgress>(*this);
        return m_previewProgress->Step(QStringLiteral("Připravuji listy"), done, total);
    });
    connect(m_preview, &report::ReportPreview::refreshed, this, [this] {
        m_previewProgress.reset();
        UpdatePageLabel();
    });
    connect(m_preview->view(), &QPrintPreviewWidget::previewChanged, this, &TFormReport::UpdatePageLabel);

    // Only Tisk has a key, the platform's Print sequence; CSV is offered only in the Export
    // drop-down, not in the Tisk menu.
    actNahled = AddFormAction("actNahled", QStringLiteral("Náhled na tisk"), QKeySequence(), Qt::WindowShortcut);
    actTisk = AddFormAction("actTisk", QStringLiteral("Tisk"), QKeySequence::Print, Qt::WindowShortcut);
    actExpPDF = AddFormAction("actExpPDF", QStringLiteral("Export do PDF"), QKeySequence(), Qt::WindowShortcut);
    actExpXLS = AddFormAction("actExpXLS", QStringLiteral("Export do EXCELu"), QKeySequence(), Qt::WindowShortcut);
    actExpHtm = AddFormAction("actExpHtm", QStringLiteral("Export do HTML"), QKeySequence(), Qt::WindowShortcut);
    actExpCSV = AddFormAction("actExpCSV", QStringLiteral("Export do CSV"), QKeySequence(), Qt::WindowShortcut);
    connect(actNahled, &QAction::triggered, this, &TFormReport::Preview);
    connect(actTisk, &QAction::triggered, this, &TFormReport::actprintExecute);
    connect(actExpPDF, &QAction::triggered, this, &TFormReport::actExpPDFExecute);
    connect(actExpXLS, &QAction::triggered, this, &TFormReport::actExpXLSExecute);
    connect(actExpHtm, &QAction::triggered, this, &TFormReport::actExpHtmExecute);
    connect(actExpCSV, &QAction::triggered, this, &TFormReport::actExpCSVExecute);

    mmTisk = new QMenuBar(this);
    mmTisk->setObjectName(QStringLiteral("mmTisk"));
    QMenu* print = mmTisk->addMenu(QStringLiteral("Tisk"));
    print->addAction(actNahled);
    print->addAction(actTisk);
    print->addSeparator();
    print->addAction(actExpPDF);
    print->addAction(actExpXLS);
    print->addAction(actExpHtm);

    auto* pTop = new QWidget(this);
    pTop->setObjectName(QStringLiteral("pTop"));
    auto* top = new QHBoxLayout(pTop);
    top->setContentsMargins(4, 4, 4, 4);
    const auto actionButton = [pTop](QAction* action) {
        // The caption is copied from the action once, when the button is made.
        auto* button = new QPushButton(action->text(), pTop);
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        return button;
    };
    top->addWidget(actionButton(actNahled));
    top->addWidget(actionButton(actTisk));
    pmExport = new QMenu(this);
    pmExport->setObjectName(QStringLiteral("pmExport"));
    pmExport->addAction(actExpPDF);
    pmExport->addAction(actExpXLS);
    pmExport->addAction(actExpHtm);
    pmExport->addAction(actExpCSV);
    bExport = new TDDButton(QStringLiteral("Export..."), pTop);
    bExport->setObjectName(QStringLiteral("bExport"));
    QFont bold = bExport->font();
    bold.setBold(true);
    bExport->setFont(bold);
    bExport->SetDropDownMenu(pmExport);
    top->addWidget(bExport);
    top->addSpacing(16);
    const auto toolButton = [pTop](const QString& text, const QString& tip, const std::function<void()>& slot) {
        auto* button = new QToolButton(pTop);
        button->setText(text);
        button->setToolTip(tip);
        // pTop is the connection's context, so the slot is disconnected once the panel is
        // destroyed.
        connect(button, &QToolButton::clicked, pTop, slot);
        return button;
    };
    top->addWidget(toolButton(QStringLiteral("−"), QStringLiteral("Zmenšit"), [this] { ZoomOut(); }));
    top->addWidget(toolButton(QStringLiteral("+"), QStringLiteral("Zvětšit"), [this] { ZoomIn(); }));
    top->addWidget(toolButton(QStringLiteral("Celá stránka"), QString(), [this] { FitInView(); }));
    top->addWidget(toolButton(QStringLiteral("Šířka stránky"), QString(), [this] { FitToWidth(); }));
    top->addSpacing(16);
    // ShowPage ignores a page out of range, so ◀ on the first page only refreshes the label.
    top->addWidget(toolButton(QStringLiteral("◀"), QStringLiteral("Předchozí stránka"), [this] { ShowPage(CurrentPage() - 1); }));
    lPage = new QLabel(pTop);
    lPage->setObjectName(QStringLiteral("lPage"));
    top->addWidget(lPage);
    top->addWidget(toolButton(QStringLiteral("▶"), QStringLiteral("Další stránka"), [this] { ShowPage(CurrentPage() + 1); }));
    top->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(mmTisk);
    layout->addWidget(pTop);
    layout->addWidget(m_preview, 1);
    m_preview->setDocument(&m_document);
    UpdatePageLabel();
}

TFormReport::~TFormReport()
{
    // m_document and m_previewProgress are members, destroyed before the base widget deletes its
    // child preview; detaching the document and the callback that captures this keeps the preview
    // from reaching them afterwards.
    m_preview->setDocument(nullptr);
    m_preview->setProgress({});
}

// --- filling -------------------------------------------------------------------------------------

void TFormReport::ResetReport()
{
    // The window title is left as it was.
    m_document.reset();
    m_title.clear();
    m_templateName.clear();
}

void TFormReport::LoadTemplate(const QString& name)
{
    m_templateName = name;
    try {
        // Templates are looked up under the application folder joined directly with "ar".
        m_document.loadTemplate(App().GetAppDir() + QStringLiteral("ar"), name);
    } catch (const report::ReportError& e) {
        RaiseReportError(e);
    }
}

void TFormReport::SetTitle(const QString& title)
{
    m_title = title;
    m_document.setTitle(title);
    setWindowTitle(title.isEmpty() ? QStringLiteral("Sestava") : title);
    // The own organisation's parameters replace all variables, so variables set before SetTitle
    // are lost; set them after it.
    if (TQDMParametryItem* own = OwnOrganisation()) {
        SetRecordVariables(*own);
        // Only the first stored file of the logo kind is used, and its contents are copied into
        // memory first.
        if (TQDMstoragItem* logo = own->GetFiles().FindByType(kLogoFileKind)) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            logo->WriteContentsTo(buffer);
            try {
                m_document.setPictureData(QStringLiteral("logo"), bytes);
            } catch (const report::ReportError& e) {
                // A logo that is no picture leaves the place empty; the report goes on.
                WriteLog(e.message());
            }
        }
    }
    // Every call adds a further "title" band.
    AddBand(QStringLiteral("title"));
}

void TFormReport::SetRecordVariables(TQDMParametryItem& record)
{
    // Clears first; AddRecordVariables alone adds under a prefix without clearing, so several
    // records can be added after this.
    m_document.clearVariables();
    AddRecordVariables(QString(), record);
}

void TFormReport::AddRecordVariables(const QString& prefix, TQDMParametryItem& record)
{
    std::vector<std::pair<QString, QString>> values;
    TQDMparamsList& params = record.GetParams();
    values.reserve(size_t(params.Count()));
    for (int i = 0; i < params.Count(); ++i)
        values.emplace_back(params.GetParam(i)->GetName(), params.GetParam(i)->GetText());
    m_document.addVariables(prefix, values);
}

void TFormReport::SetFieldVariables(const TZelFields& fields)
{
    // Replaces all variables with the fields' display texts.
    m_document.clearVariables();
    for (int i = 0; i < fields.Count(); ++i)
        m_document.setVariable(fields.GetField(i)->Name(), DisplayTextOrEmpty(fields.GetField(i)));
}

void TFormReport::SetVariable(const QString& name, const QString& value)
{
    m_document.setVariable(name, value);
}

void TFormReport::ClearVariables()
{
    m_document.clearVariables();
}

void TFormReport::SetPicture(const QString& name, const QImage& image)
{
    // A null image removes the picture instead of setting an empty one.
    if (image.isNull())
        m_document.clearPicture(name);
    else
        m_document.setPicture(name, image);
}

void TFormReport::SetPicture(const QString& name, const QPicture& drawing)
{
    m_document.setPicture(name, drawing);
}

void TFormReport::AddBand(const QString& name)
{
    try {
        m_document.addBand(name);
    } catch (const report::ReportError& e) {
        RaiseReportError(e);
    }
}

QImage TFormReport::MapSnapshot(const QString& location, int width, int zoom)
{
    // Without a provider, or with a width of 0 or less, the result is a null image.
    if (!MapProvider() || width <= 0)
        return QImage();
    // The height is two thirds of the width, rounded: a width of 300 gives 200, a width of 100
    // gives 67.
    const QSize size(width, int(width * 2.0 / 3.0 + 0.5));
    QImage image = MapProvider()(location, size, zoom);
    if (image.isNull())
        return image;
    // An image of another size is stretched to exactly this size, ignoring its aspect ratio.
    return image.size() == size ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void TFormReport::SetMapSnapshotProvider(MapSnapshotProvider provider)
{
    MapProvider() = std::move(provider);
}

void TFormReport::SetOwnOrganisationSource(std::function<TQDMParametryItem*()> source)
{
    OwnOrganisationSource() = std::move(source);
}

// --- showing -------------------------------------------------------------------------------------

void TFormReport::ShowReport()
{
    QWidget* main = MainWindow();
    QMdiArea* area = main ? main->findChild<QMdiArea*>() : nullptr;
    // Inside the main window's MDI area when there is one; otherwise a top-level window that is
    // deleted when closed.
    if (area) {
        ShowInMdi(*area, this);
        return;
    }
    setAttribute(Qt::WA_DeleteOnClose);
    resize(820, 500);
    show();
}

void TFormReport::ShowModalReport(QWidget* over)
{
    resize(820, 500);
    ExecModal(*this, over ? over : MainWindow());
}

void TFormReport::Preview()
{
    try {
        std::optional<report::ReportLayout> layout;
        // The layout is made once, before the dialog, and every repaint of the dialog prints that
        // same layout.
        RunOutput([&](TReportProgress& progress) { layout = Layout(progress); });
        QPrintPreviewDialog dialog(&m_printer, this);
        dialog.setWindowTitle(QStringLiteral("Náhled na tisk"));
        connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [&layout, this](QPrinter* printer) {
            try {
                report::printLayout(*layout, *printer);
            } catch (const report::ReportError& e) {
                // Painting errors are shown inside the slot rather than thrown out of the dialog's
                // signal.
                ShowError(e.message());
            }
        });
        dialog.resize(820, 600);
        dialog.exec();
    } catch (const SilentAbort&) {
    } catch (const AbortError& e) {
        ShowError(e.message());
    }
}

void TFormReport::actprintExecute()
{
    QPrintDialog dialog(&m_printer, this);
    dialog.setWindowTitle(QStringLiteral("Tisk"));
    // A cancelled print dialog does nothing, without laying out the report.
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        RunOutput([this](TReportProgress& progress) {
            report::printLayout(Layout(progress), m_printer, progress.Phase(QStringLiteral("Tisknu")));
        });
    } catch (const SilentAbort&) {
    } catch (const AbortError& e) {
        ShowError(e.message());
    }
}

int TFormReport::CurrentPage() const
{
    return m_preview->view()->currentPage();
}

int TFormReport::PageCount() const
{
    return m_preview->pageCount();
}

void TFormReport::ShowPage(int page)
{
    if (page >= 1 && page <= PageCount())
        m_preview->view()->setCurrentPage(page);
    UpdatePageLabel();
}

void TFormReport::ZoomIn()
{
    m_preview->view()->zoomIn(1.25);
}

void TFormReport::ZoomOut()
{
    m_preview->view()->zoomOut(1.25);
}

void TFormReport::FitToWidth()
{
    m_preview->view()->fitToWidth();
}

void TFormReport::FitInView()
{
    m_preview->view()->fitInView();
}

void TFormReport::UpdatePageLabel()
{
    const int pages = PageCount();
    // With no pages the label reads "Strana 0 z 0".
    lPage->setText(pages > 0 ? QStringLiteral("Strana %1 z %2").arg(CurrentPage()).arg(pages) : QStringLiteral("Strana 0 z 0"));
}

// --- exports -------------------------------------------------------------------------------------

report::ReportLayout TFormReport::Layout(TReportProgress& progress)
{
    if (!m_document.hasTemplate())
        throw report::ReportError(QStringLiteral("Sestava nemá šablonu"));
    return report::layoutReport(m_document, progress.Phase(QStringLiteral("Připravuji listy")));
}

void TFormReport::RunOutput(const std::function<void(TReportProgress&)>& output)
{
    // The progress object lives for this one output, so its dialog closes when the output ends or
    // fails.
    TReportProgress progress(*this);
    try {
        output(progress);
    } catch (const report::ReportError& e) {
        RaiseReportError(e);
    }
}

void TFormReport::ExportPDF(const QString& file)
{
    RunOutput([&](TReportProgress& progress) {
        report::exportPdf(Layout(progress), file,
                          progress.Phase(QStringLiteral("Ukládám %1").arg(QFileInfo(file).fileName())));
    });
}

QStringList TFormReport::ExportXLS(const QString& file)
{
    QStringList notes;
    // The notes returned by the XLSX export are passed on for the action to show.
    RunOutput([&](TReportProgress& progress) { notes = report::exportXlsx(Layout(progress), file); });
    return notes;
}

void TFormReport::ExportHTML(const QString& file)
{
    RunOutput([&](TReportProgress& progress) { report::exportHtml(Layout(progress), file); });
}

void TFormReport::ExportCSV(const QString& file)
{
    RunOutput([&](TReportProgress& progress) { report::exportCsv(Layout(progress), file); });
}

void TFormReport::ExportAction(const QString& extension, const std::function<void(const QString&)>& exporter,
                               bool openFolder)
{
    AppContext* context = CurrentAppContext();
    const QString folder = context ? context->GetUsrDir() : QString();
    // The save dialog proposes the user folder joined with the file name from the title.
    const QString file = SelectSaveFile(folder + ReportFileName(m_title, extension));
    if (file.isEmpty())
        return;
    try {
        exporter(file);
    } catch (const SilentAbort&) {
        return;
    } catch (const AbortError& e) {
        ShowError(e.message());
        return;
    }
    // Opens the written file, or its folder when openFolder is set, as it is for CSV.
    Ui().OpenPath(openFolder ? QFileInfo(file).absolutePath() : file);
}

void TFormReport::actExpPDFExecute()
{
    ExportAction(QStringLiteral(".pdf"), [this](const QString& file) { ExportPDF(file); }, false);
}

void TFormReport::actExpXLSExecute()
{
    ExportAction(QStringLiteral(".xlsx"), [this](const QString& file) {
        const QStringList notes = ExportXLS(file);
        if (!notes.isEmpty())
            Ui().ShowMessage(notes.join(QLatin1Char('\n')));
    }, false);
}

void TFormReport::actExpHtmExecute()
{
    ExportAction(QStringLiteral(".htm"), [this](const QString& file) { ExportHTML(file); }, false);
}

void TFormReport::actExpCSVExecute()
{
    ExportAction(QStringLiteral(".csv"), [this](const QString& file) { ExportCSV(file); }, true);
}

} // namespace beacon
