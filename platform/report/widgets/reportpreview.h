#pragma once
// The on-screen side of the report layer: a preview widget over a ReportDocument and printing on a
// QPrinter. Both draw through the same layout and painter as the PDF and PNG outputs.
#include "reportlayout.h"

#include <QPointer>
#include <QWidget>

class QPrinter;
class QPrintPreviewWidget;

namespace beacon::report {

// Prints the laid-out pages on `printer` in the template's paper size; throws ReportError when the
// printer cannot be started. The progress counts the pages printed; a cancelled print aborts the
// printer's job.
void printLayout(const ReportLayout& layout, QPrinter& printer, const ReportProgress& progress = {});

// Shows a document's pages. Programs often show the report first and fill it afterwards, so every
// change of the document schedules a new layout (coalesced on a zero-delay timer).
class ReportPreview : public QWidget
{
    Q_OBJECT
public:
    explicit ReportPreview(QWidget* parent = nullptr);
    ~ReportPreview() override;

    // The document must outlive the widget or be detached with setDocument(nullptr).
    void setDocument(ReportDocument* document);
    ReportDocument* document() const { return m_document; }

    QPrintPreviewWidget* view() const { return m_view; }
    int pageCount() const;
    // Lays the document out again now (normally done by the timer after a change).
    void refresh();
    // The last layout error, empty when the report laid out fine ("Sestava byla přerušena" when
    // the progress stopped it).
    QString lastError() const { return m_error; }
    // The progress of laying out and drawing the pages (a long report); the preview shows nothing
    // when it says stop. A change that arrives meanwhile is laid out after the current one.
    void setProgress(ReportProgress progress) { m_progress = std::move(progress); }

signals:
    void refreshed();

private:
    void scheduleRefresh();
    void paintRequested(QPrinter* printer);

    ReportDocument* m_document = nullptr;
    QPrintPreviewWidget* m_view = nullptr;
    bool m_scheduled = false;
    bool m_refreshing = false;
    bool m_pending = false;
    QString m_error;
    ReportProgress m_progress;
};

} // namespace beacon::report
