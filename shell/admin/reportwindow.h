#pragma once
// The window of a report the administration windows print: the report layer's page preview of a
// report filled by the caller, with "Tisk..." to a printer. Templates are read from the "ar"
// folder of the application data folder.
#include "shell/forms/frmcustom.h"

#include <memory>

namespace beacon {

namespace report {
class ReportDocument;
class ReportPreview;
} // namespace report

class TFrmReport : public TFrmCustomClose
{
    Q_OBJECT
public:
    explicit TFrmReport(QWidget* parent = nullptr);
    ~TFrmReport() override;

    report::ReportDocument& Report() { return *m_document; }
    report::ReportPreview* Preview() const { return m_preview; }
    // Loads the named template from the application data folder's "ar" folder.
    void LoadTemplate(const QString& name);
    // The print dialog, then the report on the chosen printer.
    void actPrintExecute();

private:
    std::unique_ptr<report::ReportDocument> m_document;
    report::ReportPreview* m_preview;
};

} // namespace beacon
