/*
 * Builds the two printable reports of an organisation on a new report window. Each function resets
 * the report, loads its template and sets the title, then adds bands in order, and each band takes
 * the variables set just before it. The envelope fills one "adr" band from the organisation's
 * parameters under the prefix "t". The contact sheet fills a caption and the organisation band,
 * then one "polozka" band per contact, then blank "polozka" bands from BlankLine. The caller owns
 * the returned report.
 */
#include "modules/organizations/forms/organisationprints.h"

#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/organisations.h"
#include "shell/forms/frmreport.h"

namespace beacon {

namespace {

// Empty lines of the sheet: dots where the reader writes an address and the numbers.
void BlankLine(TFormReport& report)
{
    // Clearing first keeps the last contact's values out of the blank line, so this band gets only
    // the four dotted fields.
    report.ClearVariables();
    report.SetVariable(QStringLiteral("firema"), QString(48, u'.'));
    for (const char* name : {"firtel", "firmob", "soumob"})
        report.SetVariable(QString::fromLatin1(name), QString(26, u'.'));
    report.AddBand(QStringLiteral("polozka"));
}

} // namespace

std::unique_ptr<TFormReport> PrintLongEnvelope(TQDMeviorgItem& organisation)
{
    auto report = std::make_unique<TFormReport>();
    report->ResetReport();
    report->LoadTemplate(QStringLiteral("obalka_podlouhla.ar"));
    report->SetTitle(QStringLiteral("Podlouhlá obálka"));
    report->AddBand(QStringLiteral("header"));
    report->AddRecordVariables(QStringLiteral("t"), organisation);
    report->AddBand(QStringLiteral("adr"));
    return report;
}

std::unique_ptr<TFormReport> PrintContactSheet(TQDMeviorgItem& organisation)
{
    auto report = std::make_unique<TFormReport>();
    report->ResetReport();
    report->LoadTemplate(QStringLiteral("organizace.ar"));
    report->SetTitle(organisation.ParamByName(QStringLiteral("nazfir"))->GetText());
    report->SetRecordVariables(organisation);
    report->AddBand(QStringLiteral("caption"));
    report->SetRecordVariables(organisation);
    const QString location = organisation.ParamByName(QStringLiteral("gpsloc"))->GetText();
    report->SetPicture(QStringLiteral("gpsloc"),
                       location.trimmed().isEmpty() ? QImage() : report->MapSnapshot(location, 420, 0));
    report->AddBand(QStringLiteral("organizace"));
    report->AddBand(QStringLiteral("h_polozka"));
    TQDMevikonList& contacts = organisation.GetContacts();
    for (int i = 0; i < contacts.Count(); ++i) {
        report->ClearVariables();
        // The empty prefix gives the contact's parameters their bare names, the same names
        // BlankLine fills with dots.
        report->AddRecordVariables(QString(), *contacts.GetContact(i));
        report->AddBand(QStringLiteral("polozka"));
    }
    // Example: two contacts give two filled lines and four blank ones; no contacts give nine blank
    // lines.
    const int blank = contacts.Count() == 0 ? 9 : 4;
    for (int i = 0; i < blank; ++i)
        BlankLine(*report);
    return report;
}

} // namespace beacon
