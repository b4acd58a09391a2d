/*
 * Builds the print window of a report: a toolbar with one "Tisk..." button sits above a page
 * preview bound to a report document the window owns. LoadTemplate fills that document from a
 * template in the application folder's "ar" folder. Printing asks for a printer first, then
 * refreshes the preview, lays the document out and prints it; a ReportError is shown as an error
 * rather than passed on.
 */
#include "shell/admin/reportwindow.h"

#include "base/appcontext.h"
#include "reportdocument.h"
#include "reporterror.h"
#include "reportpreview.h"

#include <QHBoxLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace beacon {

TFrmReport::TFrmReport(QWidget* parent)
    : TFrmCustomClose(QStringLiteral("FormReport"), QSize(800, 640), parent)
    , m_document(std::make_unique<report::ReportDocument>())
    , m_preview(new report::ReportPreview(this))
{
    setWindowTitle(QStringLiteral("Sestava"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(6, 4, 6, 0);
    auto* print = new QPushButton(QStringLiteral("Tisk..."), this);
    print->setObjectName(QStringLiteral("bPrint"));
    connect(print, &QPushButton::clicked, this, &TFrmReport::actPrintExecute);
    bar->addWidget(print);
    bar->addStretch(1);
    layout->addLayout(bar);
    layout->addWidget(m_preview, 1);
    m_preview->setDocument(m_document.get());
    SetStartsMaximized(true);
}

TFrmReport::~TFrmReport()
{
    // The document member is freed right after this body, but the preview is a child widget that
    // the QWidget base deletes later, so it is detached here so it never points at a freed
    // document.
    m_preview->setDocument(nullptr);
}

void TFrmReport::LoadTemplate(const QString& name)
{
    m_document->loadTemplate(App().GetAppDir() + QStringLiteral("ar"), name);
    setWindowTitle(name);
}

void TFrmReport::actPrintExecute()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    // A cancelled dialog prints nothing and does not refresh the preview.
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        // The preview is refreshed before the layout so the printed pages come from the document's
        // current state.
        m_preview->refresh();
        report::printLayout(report::layoutReport(*m_document), printer);
    } catch (const report::ReportError& e) {
        ShowError(e.message());
    }
}

} // namespace beacon
