#pragma once
// The report window "Sestava": every printed output of the client goes through it. A module makes
// the window, fills the report (a template from the application data folder's "ar", the title,
// text and picture variables, the bands in order) and then shows it, as an MDI child or modally,
// or previews, prints or exports it directly (the invoice's PDF is exported without a window).
//
// The window shows the pages (zoom in and out, whole page or page width, page by page), prints
// through the print dialog and exports to PDF, a spreadsheet (.xlsx: nothing here writes .xls),
// HTML and CSV. An export asks for the file with the proposed name "title.ext" (the title reduced
// to a safe file name: it often carries an organisation's name) and opens the result, or for CSV
// its folder. A failed export says why and opens nothing; ExportPDF & co. raise it to the caller,
// so an invoice never attaches a file that was not written.
//
// Long reports: laying the report out, drawing the preview, exporting and printing report their
// progress in a window with "Přerušit"; the user may stop them, which writes nothing (an export
// leaves any earlier file of that name as it was) and shows no error.
//
// Map pictures: MapSnapshot draws the map page of a place through the map provider that a program
// carrying the map-page browser installs (SetMapSnapshotProvider; the client's is in
// shell/client/reportmaps). Without one, or when the map cannot be drawn in time, the snapshot is
// an empty picture and the report shows no map there.
#include "shell/controls/dropdownbuttons.h"
#include "shell/forms/frmcustom.h"

#include "reportdocument.h"
#include "reporterror.h"

#include <QImage>
#include <QPrinter>
#include <functional>
#include <memory>

class QLabel;
class QMenuBar;
class QProgressDialog;
class QToolButton;

namespace beacon {

class TQDMParametryItem;
class TReportProgress;
class TZelFields;

namespace report {
class ReportPreview;
struct ReportLayout;
}

// Draws the map page of a location (the address text) in the size given at the zoom level and
// returns the picture; an empty picture when it cannot. It must not wait without a limit.
using MapSnapshotProvider = std::function<QImage(const QString& location, const QSize& size, int zoom)>;

class TFormReport : public TFrmCustomClose
{
    Q_OBJECT
public:
    explicit TFormReport(QWidget* parent = nullptr);
    ~TFormReport() override;

    // --- filling, in the order a module calls these ---------------------------------------------
    // No template, title, variables, pictures or bands.
    void ResetReport();
    // The template of that name in the application data folder's "ar" (the name's letter case
    // does not matter; a name with a folder part is refused). AbortError when it is missing or not
    // a report template.
    void LoadTemplate(const QString& name);
    const QString& TemplateName() const { return m_templateName; }
    // The title (window caption, PDF title, proposed file names). With an own organisation its
    // parameters become the variables (SetRecordVariables) and its first stored file of kind 5
    // the picture "logo"; then the band "title" is added.
    void SetTitle(const QString& title);
    const QString& Title() const { return m_title; }
    // Clears the variables; then one per parameter, named like it, with its text.
    void SetRecordVariables(TQDMParametryItem& record);
    // Keeps the variables; one per parameter named prefix + its name ("f" + "nazfir").
    void AddRecordVariables(const QString& prefix, TQDMParametryItem& record);
    // Clears the variables; one per field, named like it, with its display text.
    void SetFieldVariables(const TZelFields& fields);
    void SetVariable(const QString& name, const QString& value);
    void ClearVariables();
    // A null image clears the picture (a map that could not be drawn leaves the place empty).
    void SetPicture(const QString& name, const QImage& image);
    void SetPicture(const QString& name, const QPicture& drawing);
    // AbortError when the template has no such band.
    void AddBand(const QString& name);
    report::ReportDocument& Report() { return m_document; }

    // The map page of the location, width x (width * 2 / 3) pixels (see MapSnapshotProvider).
    QImage MapSnapshot(const QString& location, int width, int zoom);
    static void SetMapSnapshotProvider(MapSnapshotProvider provider);

    // --- showing and output ---------------------------------------------------------------------
    // Shows the window as a child of the main window's MDI area (a window of its own without one).
    void ShowReport();
    // A normal window of 820 x 500 shown modally over `over` (the main window when none is
    // given: a dialog that prints passes itself, so the report comes up in front of it); returns
    // when the user closed it. The window frees itself afterwards, as a closed report window does:
    // the caller must not keep it.
    void ShowModalReport(QWidget* over = nullptr);
    // The print preview dialog.
    void Preview();
    // The print dialog, then the pages on the chosen printer; a cancelled dialog prints nothing.
    void actprintExecute();
    // The exports of a file named by the caller: AbortError when the file could not be written,
    // SilentAbort when the user stopped it. The spreadsheet export returns its notes (texts cut to
    // fit a cell), the others nothing.
    void ExportPDF(const QString& file);
    QStringList ExportXLS(const QString& file);
    void ExportHTML(const QString& file);
    void ExportCSV(const QString& file);
    // The export actions: ask for the file (title + extension proposed), export, open the file
    // (CSV: its folder). A cancelled dialog does nothing; a failure is shown.
    void actExpPDFExecute();
    void actExpXLSExecute();
    void actExpHtmExecute();
    void actExpCSVExecute();

    // How long a layout, export or print runs before its progress window shows (milliseconds).
    int ProgressDelayMs = 400;
    // The own organisation whose parameters and logo head every report: by default the client's
    // (TLNVGlobal::OwnOrganisationRecord); a program without that global object may set another.
    static void SetOwnOrganisationSource(std::function<TQDMParametryItem*()> source);

    // The printer the print action and the preview dialog use (tests point it at a file).
    QPrinter& Printer() { return m_printer; }
    report::ReportPreview* UserRep() const { return m_preview; }
    // The page shown (1-based) and the number of pages of the preview.
    int CurrentPage() const;
    int PageCount() const;
    void ShowPage(int page);
    void ZoomIn();
    void ZoomOut();
    void FitToWidth();
    void FitInView();

    QMenuBar* mmTisk;
    QAction* actNahled;
    QAction* actTisk;
    QAction* actExpPDF;
    QAction* actExpXLS;
    QAction* actExpHtm;
    QAction* actExpCSV;
    TDDButton* bExport;
    QMenu* pmExport;
    QLabel* lPage;

private:
    // Lays the report out with the progress window; ReportCancelled when the user stopped.
    report::ReportLayout Layout(TReportProgress& progress);
    // Runs an output with its progress window, closed when it ends; the report layer's failures
    // become AbortError, a stop by the user SilentAbort.
    void RunOutput(const std::function<void(TReportProgress&)>& output);
    // The export action's common path.
    void ExportAction(const QString& extension, const std::function<void(const QString&)>& exporter, bool openFolder);
    void UpdatePageLabel();

    report::ReportDocument m_document;
    report::ReportPreview* m_preview;
    QPrinter m_printer;
    QString m_title;
    QString m_templateName;
    std::unique_ptr<TReportProgress> m_previewProgress;
};

// The own organisation whose parameters and logo head every report (see SetOwnOrganisationSource),
// or nullptr.
TQDMParametryItem* ReportOwnOrganisation();

// The file name an export proposes: the title as a safe file name (its folder parts, ".." and
// characters a file name cannot hold replaced) with the extension; "sestava" for an empty title.
QString ReportFileName(const QString& title, const QString& extension);

} // namespace beacon
