/*
 * Lays a ReportDocument out and draws it, either onto a printer or into a print preview.
 * printLayout sets the printer up from the template and paints every page, turning each failed
 * step into a ReportError. ReportPreview hosts a QPrintPreviewWidget, which calls paintRequested
 * and so runs layout and printLayout. Document changes reach the widget through a listener that
 * calls scheduleRefresh, which coalesces them. refresh uses m_refreshing and m_pending to defer a
 * refresh that arrives while pages are still being drawn.
 */
#include "reportpreview.h"

#include "reportpainter.h"

#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>
#include <QVBoxLayout>

namespace beacon::report {

void printLayout(const ReportLayout& layout, QPrinter& printer, const ReportProgress& progress)
{
    printer.setFullPage(true);
    printer.setPageLayout(layout.reportTemplate->page.pageLayout());
    // A name the caller already set is kept; only an unnamed job takes the report's title.
    if (printer.docName().isEmpty())
        printer.setDocName(layout.title);
    QPainter painter;
    if (!painter.begin(&printer))
        throw ReportError(QStringLiteral("Sestavu %1 nelze vytisknout: tiskárnu nelze spustit").arg(layout.title));
    // printer.resolution() is in dots per inch, so dividing by 25.4 gives dots per millimetre (600
    // dpi gives about 23.6).
    if (!paintPages(painter, printer, layout, printer.resolution() / 25.4, progress, [&printer] { printer.abort(); }))
        throw ReportError(QStringLiteral("Sestavu %1 nelze vytisknout: nelze přidat stránku").arg(layout.title));
    if (!painter.end())
        throw ReportError(QStringLiteral("Sestavu %1 nelze vytisknout").arg(layout.title));
}

ReportPreview::ReportPreview(QWidget* parent) : QWidget(parent)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    m_view = new QPrintPreviewWidget(this);
    box->addWidget(m_view);
    connect(m_view, &QPrintPreviewWidget::paintRequested, this, &ReportPreview::paintRequested);
}

ReportPreview::~ReportPreview()
{
    // Clears the document's callback so it no longer points at this widget.
    if (m_document)
        m_document->setChangeListener({});
}

void ReportPreview::setDocument(ReportDocument* document)
{
    if (m_document)
        m_document->setChangeListener({});
    m_document = document;
    if (m_document) {
        // The QPointer turns null once the widget is deleted, so a late change notification then
        // does nothing.
        QPointer<ReportPreview> self(this);
        m_document->setChangeListener([self] {
            if (self)
                self->scheduleRefresh();
        });
    }
    scheduleRefresh();
}

void ReportPreview::scheduleRefresh()
{
    // Several changes before the timer fires yield a single refresh.
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void ReportPreview::refresh()
{
    // Cleared before drawing so that a change arriving during the layout schedules a further pass.
    m_scheduled = false;
    // A progress that handles events may let a scheduled refresh in while the pages are drawn.
    if (m_refreshing) {
        m_pending = true;
        return;
    }
    m_refreshing = true;
    m_view->updatePreview();
    m_refreshing = false;
    emit refreshed();
    if (m_pending) {
        m_pending = false;
        scheduleRefresh();
    }
}

int ReportPreview::pageCount() const
{
    return m_view->pageCount();
}

void ReportPreview::paintRequested(QPrinter* printer)
{
    // Cleared on every pass; with no document or template the preview stays empty and lastError()
    // is empty.
    m_error.clear();
    if (!m_document || !m_document->hasTemplate())
        return;
    try {
        printLayout(layoutReport(*m_document, m_progress), *printer, m_progress);
    } catch (const ReportError& e) {
        // The preview shows what it can; the caller sees the reason through lastError().
        m_error = e.message();
    }
}

} // namespace beacon::report
