// The invoice's windows and print on embedded Firebird, offscreen with a scripted user interface:
// the printed invoice read back from its PDF (lines at three rates, the breakdown by rate, the
// amount to pay, Czech letters, a line without quantity), the print without VAT breakdown, the
// line dialog hiding the VAT fields, the PDF attached to the invoice, and the e-mail row made for
// the mail service under a safe file name.
#include "modules/invoices/forms/invoiceforms.h"
#include "modules/invoices/forms/invoiceprint.h"
#include "modules/invoices/records/tests/invoicesfixture.h"
#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/correspondence.h"

#include "records/storedfiles.h"
#include "shell/controls/paramcontrols.h"
#include "shell/forms/frmreport.h"
#include "linker/objectlinker.h"
#include "shell/testing/errorwindows.h"
#include "shell/testing/modaldialogs.h"
#include "shell/testing/scriptedui.h"
#include "testfiles.h"
#include "testing/dbtestutil.h"

#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QProcess>

using namespace beacon;
using namespace beacon::invoicetest;

namespace {

// Starts the program, waits up to 60 seconds, and expects exit code 0; it returns standard output
// read as UTF-8. The checks are non-fatal expectations, so a failed run still hands its output to
// the caller. The tests use it for pdftotext and pdfinfo.
QString RunTool(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Each test gets a scripted user interface, a scope for error windows, and its own scratch
// directory, which serves as the application directory. The own organisation lives in `own` for as
// long as the fixture does.
struct InvoiceFormsTest : InvoicesFixture
{
    coretest::UiServicesScope<shelltest::ScriptedUi> ui;
    shelltest::ErrorWindowsScope errors;
    std::unique_ptr<QTemporaryDir> dir = testfiles::ScratchDir(QStringLiteral("invoice-forms"));
    // Holds the supplier record whose address the report source lambda captures. It must outlive
    // every report made in a test, so it is a member rather than a local in SetUp.
    std::unique_ptr<TQDMeviorgList> own;

    void SetUp() override
    {
        InvoicesFixture::SetUp();
        // The trailing slash is kept because the templates are copied to "ar/" under this
        // directory.
        m_context.appDir = dir->path() + u'/';
        // Both templates are copied because MakeInvoiceReport picks one by the invoice:
        // faktura_dph.ar with VAT breakdown and faktura.ar without, as the first two tests assert.
        for (const char* name : {"faktura.ar", "faktura_dph.ar"}) {
            QFile source(QStringLiteral(BEACON_REPORT_TEMPLATES_DIR "/") + QString::fromLatin1(name));
            ASSERT_TRUE(source.open(QIODevice::ReadOnly));
            testfiles::WriteBytes(dir->filePath(QStringLiteral("ar/") + QString::fromLatin1(name)), source.readAll());
        }
        own = NewSQLObject<TQDMeviorgList>();
        own->SetModel(m_model.get());
        auto& firm = NewIn<TQDMeviorgItem>(*own);
        firm.ParamByName(QStringLiteral("nazfir"))->SetText(QStringLiteral("Žluťoučký dodavatel s.r.o."));
        firm.ParamByName(QStringLiteral("firico"))->SetText(QStringLiteral("12345678"));
        firm.EndEdit();
        firm.Save();
        // The lambda keeps a raw pointer into `own`. TearDown clears the source before `own` is
        // destroyed, so no report made afterwards reaches a freed record.
        TQDMParametryItem* record = &firm;
        TFormReport::SetOwnOrganisationSource([record] { return record; });
    }
    void TearDown() override
    {
        // Cleared before the base teardown so nothing later can call the lambda with its pointer
        // into the fixture.
        TFormReport::SetOwnOrganisationSource({});
        InvoicesFixture::TearDown();
    }

    // A saved issued invoice for a customer with one contact.
    TQDMevifakItem& SavedInvoice(bool usesVat, const QString& number = QString())
    {
        // With an empty number the invoice keeps the one its save gives, and the first test
        // expects that to be the year's first number.
        auto& invoice = NewInvoice(usesVat);
        const int customer = SavedOrganisation(QStringLiteral("Odběratel Čížek a syn"));
        // The organisation just saved is taken as the last one in the list.
        auto& organisation = *m_organisations->GetOrganisation(m_organisations->Count() - 1);
        auto& contact = NewIn<TQDMevikonItem>(organisation.GetContacts());
        contact.ParamByName(QStringLiteral("jmepri"))->SetText(QStringLiteral("Jan Čížek"));
        contact.ParamByName(QStringLiteral("firema"))->SetText(QStringLiteral("jan@cizek.example"));
        contact.EndEdit();
        organisation.Save();
        SetNumber(invoice, QStringLiteral("odbeid"), customer);
        if (!number.isEmpty())
            invoice.ParamByName(QStringLiteral("cisfak"))->SetText(number);
        // Each line gives its price a different way: 2 × 500 at 21 % (base 1000, gross 1210), a
        // base of 500 at 12 % (gross 560), and a gross of 121 at 0 %. So VAT is 210 + 60 = 270 and
        // the amount to pay is 1210 + 560 + 121 = 1891.
        AddLine(invoice, QStringLiteral("Montáž rozvaděče"), {{"prodph", 21}, {"mnozst", 2}, {"cenjed", 500}});
        AddLine(invoice, QStringLiteral("Kniha – Účetnictví"), {{"prodph", 12}, {"cenbez", 500}});
        AddLine(invoice, QStringLiteral("Poštovné"), {{"prodph", 0}, {"cendph", 121}});
        invoice.EndEdit();
        invoice.Save();
        return invoice;
    }

    // "-layout" keeps each printed row on one text line with its columns, so the tests can find a
    // row by its label; "-" sends the text to standard output.
    QString PdfText(const QString& pdf) { return RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}); }
};

} // namespace

TEST_F(InvoiceFormsTest, ThePrintedInvoiceWithVatBreakdownReadsBackFromItsPdf)
{
    TQDMevifakItem& invoice = SavedInvoice(true);
    const int year = invoice.DateParam(QStringLiteral("datvys")).year();
    const QString number = InvoiceNumber(year, 1);
    ASSERT_EQ(invoice.TextParam(QStringLiteral("cisfak")), number);
    // 1000 at 21 %, 500 at 12 %, 121 at 0 %: VAT 270, to pay 1891.
    ASSERT_EQ(invoice.NumParam(QStringLiteral("cencel")), 1891);

    // Read back as stored: the lines keep the order they were entered in.
    const int ident = invoice.Ident();
    // Reloading from the database checks the stored order of the lines, not the order of the
    // objects still in memory.
    m_invoices->ClearAll();
    m_invoices->LoadSQL(QStringLiteral("SELECT * FROM evifak WHERE ident=%1").arg(ident));
    ASSERT_EQ(m_invoices->Count(), 1);
    // The report is made from the reloaded copy, not from the invoice object the test built.
    std::unique_ptr<TFormReport> report = MakeInvoiceReport(*m_invoices->GetInvoice(0));
    EXPECT_EQ(report->TemplateName(), QStringLiteral("faktura_dph.ar"));
    const QString pdf = dir->filePath(QStringLiteral("faktura.pdf"));
    report->ExportPDF(pdf);
    const QString text = PdfText(pdf);
    // Amounts appear as the print formats them: a blank groups the thousands and a comma marks the
    // haléře.
    for (const QString& expected :
         {QStringLiteral("Faktura ") + number, QStringLiteral("Žluťoučký dodavatel s.r.o."), QStringLiteral("Odběratel Čížek a syn"),
          QStringLiteral("Montáž rozvaděče"), QStringLiteral("Kniha – Účetnictví"), QStringLiteral("Poštovné"),
          QStringLiteral("1 000,00"), QStringLiteral("1 210,00"), QStringLiteral("560,00"), QStringLiteral("121,00"),
          QStringLiteral("Celkem k úhradě:"), QStringLiteral("1 891,00 Kč"), QStringLiteral("270,00 Kč")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    EXPECT_LT(text.indexOf(QStringLiteral("Montáž")), text.indexOf(QStringLiteral("Kniha")));
    EXPECT_LT(text.indexOf(QStringLiteral("Kniha")), text.indexOf(QStringLiteral("Poštovné")));
    // The breakdown: one row per rate the lines carry, with base and VAT.
    const QStringList rows = text.split(u'\n');
    // (Compared without blanks: the layout puts as many between the columns as fit.)
    const auto rowWith = [&rows](const QString& rate) {
        // `row` is a copy, so removing blanks leaves `rows` intact; the compacted copy is
        // returned. For example, "21 %    1 000,00    210,00" becomes "21%1000,00210,00". The
        // first row that starts with the rate wins, and an empty string means no row does.
        for (QString row : rows)
            if (row.remove(u' ').startsWith(rate))
                return row;
        return QString();
    };
    EXPECT_EQ(rowWith(QStringLiteral("21%")), QStringLiteral("21%1000,00210,00"));
    EXPECT_EQ(rowWith(QStringLiteral("12%")), QStringLiteral("12%500,0060,00"));
    EXPECT_EQ(rowWith(QStringLiteral("0%")), QStringLiteral("0%121,000,00")) << text.toStdString();
    // The whole invoice, with its breakdown, must fit on one page.
    EXPECT_TRUE(RunTool(QStringLiteral("pdfinfo"), {pdf}).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b"))));
}

TEST_F(InvoiceFormsTest, WithoutBreakdownTheSimpleInvoiceAndALineWithoutQuantityPrints)
{
    // The same three lines, but without VAT breakdown, so MakeInvoiceReport takes the simple
    // template.
    TQDMevifakItem& invoice = SavedInvoice(false);
    std::unique_ptr<TFormReport> report = MakeInvoiceReport(invoice);
    EXPECT_EQ(report->TemplateName(), QStringLiteral("faktura.ar"));
    const QString pdf = dir->filePath(QStringLiteral("jednoducha.pdf"));
    report->ExportPDF(pdf);
    const QString text = PdfText(pdf);
    // The heading of the breakdown table must be absent.
    EXPECT_FALSE(text.contains(QStringLiteral("Sazba DPH")));
    EXPECT_TRUE(text.contains(QStringLiteral("Celkem k úhradě:")));
    // Gross 1000 + 560 + 121.
    EXPECT_TRUE(text.contains(QStringLiteral("1 681,00 Kč"))) << text.toStdString();
    // The postage has no quantity: its price per unit is its gross price, not "inf".
    for (const QString& row : text.split(u'\n')) {
        if (row.contains(QStringLiteral("Poštovné"))) {
            // simplified() collapses the layout's runs of blanks, leaving the name, the unit price
            // and the line total.
            EXPECT_EQ(row.simplified(), QStringLiteral("Poštovné 121,00 121,00"));
        }
    }
    EXPECT_FALSE(text.contains(QStringLiteral("inf")));
}

TEST_F(InvoiceFormsTest, TheLineDialogHidesTheVatFieldsWithoutBreakdown)
{
    // Both modes run on a fresh invoice and line. The dialog is destroyed before its line is
    // freed, so it never holds a freed item.
    for (bool usesVat : {true, false}) {
        auto& invoice = NewInvoice(usesVat);
        auto& line = NewIn<TQDMfakpolItem>(invoice.GetLines());
        auto dialog = std::make_unique<TFrmifakpol>();
        dialog->SetItem(&line);
        // Both the edit fields (e…) and their labels (l…) for rate, base and VAT. The gross price
        // field stays visible in both modes.
        const std::vector<QWidget*> vatControls{dialog->eprodph, dialog->ecenbez, dialog->ehoddph,
                                                dialog->lprodph, dialog->lcenbez, dialog->lhoddph};
        for (QWidget* control : vatControls)
            EXPECT_EQ(control->isHidden(), !usesVat) << control->objectName().toStdString();
        EXPECT_FALSE(dialog->ecendph->isHidden());
        // The line is written with its invoice, never alone.
        EXPECT_TRUE(dialog->bUp->isHidden());
        EXPECT_FALSE(dialog->actDown->isEnabled());
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Položka faktury"));
        dialog.reset();
        invoice.GetLines().FreeItem(&line);
    }
}

TEST_F(InvoiceFormsTest, ThePdfIsAttachedAndTheEmailRowIsMadeUnderASafeName)
{
    auto& invoice = NewInvoice(true);
    SetNumber(invoice, QStringLiteral("drufak"), Invoice::KindReceived);
    // The number has slashes and "..", so a file name built from it directly would leave the
    // invoice's directory.
    TQDMevifakItem& received = SavedInvoice(true, QStringLiteral("../../etc/DOD 7"));
    Q_UNUSED(invoice);
    std::unique_ptr<TFormReport> report = MakeInvoiceReport(received);
    // The final false is passed through to SendInvoiceByEmail; the returned ident of the new
    // letter must be positive.
    const int letter = SendInvoiceByEmail(received, *report, false);
    ASSERT_GT(letter, 0);

    // The invoice keeps the PDF among its files, under the safe name.
    const QStringList invoiceFiles = Committed(QStringLiteral("SELECT f.filena FROM storag f WHERE f.reftbl=5 AND f.refeid=%1").arg(received.Ident()));
    ASSERT_EQ(invoiceFiles.size(), 1);
    EXPECT_FALSE(invoiceFiles.front().contains(u'/'));
    EXPECT_TRUE(invoiceFiles.front().endsWith(QStringLiteral(".pdf")));

    // The e-mail: to send, to the customer's contact, with the PDF; the mail service takes it from here.
    auto letters = NewSQLObject<TQDMeviposList>();
    letters->SetModel(m_model.get());
    // Loads every letter: the one SendInvoiceByEmail made must be the only one.
    letters->LoadSQL(QStringLiteral("SELECT * FROM evipos WHERE 1=1"));
    ASSERT_EQ(letters->Count(), 1);
    TQDMeviposItem& mail = *letters->GetLetter(0);
    EXPECT_EQ(mail.Ident(), letter);
    EXPECT_EQ(mail.IntParam(QStringLiteral("drupos")), Correspondence::KindEmail);
    EXPECT_EQ(mail.IntParam(QStringLiteral("stitek")), Correspondence::LabelToSend);
    // The letter is tied to the invoice's customer organisation.
    EXPECT_EQ(mail.IntParam(QStringLiteral("evifir")), static_cast<int>(received.NumParam(QStringLiteral("odbeid"))));
    EXPECT_EQ(mail.GetOdeslaContact().GetCaption(), QStringLiteral("Jan Čížek"));
    // The subject keeps the number as typed, with two blanks after "č."; only the file name is
    // made safe.
    EXPECT_EQ(mail.ParamByName(QStringLiteral("subjec"))->GetText(), QStringLiteral("Faktura č.  ../../etc/DOD 7"));
    EXPECT_TRUE(mail.ParamByName(QStringLiteral("descpt"))->GetText().startsWith(QStringLiteral("Dobrý den,")));
    ASSERT_EQ(mail.GetFiles().Count(), 1);
    TQDMstoragItem& file = *mail.GetFiles().GetFile(0);
    // The letter's attachment is the same stored file name the invoice keeps.
    EXPECT_EQ(file.FieldByName(QStringLiteral("filena"))->GetText(), invoiceFiles.front());
    // Reads the attachment's stored bytes into memory; a PDF starts with "%PDF".
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    file.WriteContentsTo(buffer);
    EXPECT_TRUE(bytes.startsWith("%PDF"));
}

TEST_F(InvoiceFormsTest, TheInvoiceWindowShowsTheCustomerAndTheTotalsOfTheLines)
{
    // A grpusr row with all four flags (read, write, delete, create) set to 1. The failed-save
    // test inserts the same row before it opens the invoice window.
    Exec(QStringLiteral("INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (9001, 50, 7, 1, 1, 1, 1);"));
    const int customer = SavedOrganisation(QStringLiteral("Pekárna U Dvořáků"));
    TQDMeviorgItem& organisation = *m_organisations->GetOrganisation(m_organisations->Count() - 1);
    organisation.BeginEdit();
    organisation.ParamByName(QStringLiteral("adresa"))->SetText(QStringLiteral("Husova 5"));
    organisation.ParamByName(QStringLiteral("firico"))->SetText(QStringLiteral("45612378"));
    organisation.EndEdit();
    organisation.Save();

    auto& invoice = NewInvoice();
    auto window = std::make_unique<TFrmievifak>();
    window->SetItem(&invoice);
    // The window opens on its main tab.
    EXPECT_EQ(window->PC->currentWidget(), window->tsMain);
    EXPECT_TRUE(window->ladresa->text().isEmpty());
    // Setting the customer refreshes the labels without any call on the window. The tax number
    // shown is "CZ" followed by the company number.
    SetNumber(invoice, QStringLiteral("odbeid"), customer);
    EXPECT_EQ(window->ladresa->text(), QStringLiteral("Husova 5"));
    EXPECT_EQ(window->lfirico->text(), QStringLiteral("45612378"));
    EXPECT_EQ(window->lfirdic->text(), QStringLiteral("CZ45612378"));

    AddLine(invoice, QStringLiteral("Servis"), {{"prodph", 21}, {"cenbez", 1000}});
    // The grid and the total follow lines added to the invoice only after RefreshLines. A base of
    // 1000 at 21 % gives a total of 1210.
    window->RefreshLines();
    EXPECT_EQ(window->GrdFakpol->model()->rowCount(), 1);
    EXPECT_EQ(window->ecencel->text(), QStringLiteral("1210"));
}

namespace {

// The amount at the end of a printed row that contains the label ("1 121,41" of "Celkem k
// úhradě: 1 121,41 Kč"); empty when no row has the label.
Money LastAmountOf(const QString& text, const QString& label)
{
    // Matches a Czech amount at the end of a row, optionally followed by "Kč". In "Celkem k
    // úhradě: 1 121,41 Kč" it captures "1 121,41", which becomes "1121.41" and then 1121.41.
    static const QRegularExpression amount(QStringLiteral("(-?\\d{1,3}(?: \\d{3})*,\\d{2})(?: Kč)?\\s*$"));
    for (const QString& row : text.split(u'\n')) {
        if (!row.contains(label))
            continue;
        const QRegularExpressionMatch match = amount.match(row);
        if (match.hasMatch())
            return Money::FromDouble(match.captured(1).remove(u' ').replace(u',', u'.').toDouble());
    }
    // Records the failure but returns an empty Money, so the caller's sums still run and report
    // their own mismatch.
    ADD_FAILURE() << "no amount on a row with " << label.toStdString() << "\n" << text.toStdString();
    return {};
}

} // namespace

TEST_F(InvoiceFormsTest, AnInvoiceTypedByGrossPricesPrintsWhatAddsUp)
{
    // Lines typed as a gross price alone, and with haléře that whole crowns would lose.
    auto& invoice = NewInvoice(true);
    SetNumber(invoice, QStringLiteral("odbeid"), SavedOrganisation(QStringLiteral("Odběratel")));
    AddLine(invoice, QStringLiteral("Montáž"), {{"prodph", 21}, {"cendph", 1000}});
    AddLine(invoice, QStringLiteral("Drobnost"), {{"prodph", 21}, {"cendph", 0.5}});
    // The unit price is without VAT: 3 × 33,30 gives a base of 99,90, printed on the row below.
    AddLine(invoice, QStringLiteral("Šrouby"), {{"prodph", 21}, {"mnozst", 3}, {"cenjed", 33.30}});
    AddLine(invoice, QStringLiteral("Hřebík"), {{"prodph", 21}, {"mnozst", 1}, {"cenjed", 0.01}});
    AddLine(invoice, QStringLiteral("Kniha"), {{"prodph", 12}, {"cendph", 99.99}});
    invoice.EndEdit();
    invoice.Validate();
    SaveInBracket(*m_model, invoice);

    std::unique_ptr<TFormReport> report = MakeInvoiceReport(invoice);
    const QString pdf = dir->filePath(QStringLiteral("brutto.pdf"));
    report->ExportPDF(pdf);
    const QString text = PdfText(pdf);
    // Each line as typed: 3 × 33,30 is 99,90 without VAT.
    QString screws;
    for (const QString& row : text.split(u'\n'))
        if (row.contains(QStringLiteral("Šrouby")))
            screws = row.simplified();
    // The columns in order: name, quantity, unit price, rate, base and gross.
    EXPECT_EQ(screws, QStringLiteral("Šrouby 3 33,30 21 % 99,90 120,88"));
    // The sum of the printed gross prices and the printed rounding is the amount to pay, and so is
    // the sum of the printed bases, VAT and rounding.
    Money gross;
    // The last amount on each line's row is its gross price.
    for (const char* label : {"Montáž", "Drobnost", "Šrouby", "Hřebík", "Kniha"})
        gross += LastAmountOf(text, QString::fromUtf8(label));
    const Money rounding = LastAmountOf(text, QStringLiteral("Zaokrouhlení DPH:"));
    const Money toPay = LastAmountOf(text, QStringLiteral("Celkem k úhradě:"));
    EXPECT_EQ(gross + rounding, toPay) << text.toStdString();
    QStringList rows;
    Money breakdown;
    for (const QString& row : text.split(u'\n')) {
        // Only breakdown rows start with a rate ("12 %"); line rows start with their name. Groups
        // 2 and 3 are the base and the VAT, split at the first run of two or more blanks.
        static const QRegularExpression rateRow(QStringLiteral("^\\s*(\\d+) %\\s+(\\S.*\\S)\\s{2,}(\\S.*)$"));
        const QRegularExpressionMatch match = rateRow.match(row);
        if (!match.hasMatch())
            continue;
        rows << match.captured(1);
        for (int part : {2, 3})
            breakdown += Money::FromDouble(match.captured(part).remove(u' ').replace(u',', u'.').toDouble());
    }
    // The rates appear in increasing order, and only the two the lines carry.
    EXPECT_EQ(rows, QStringList({"12", "21"})) << text.toStdString();
    EXPECT_EQ(breakdown + rounding, toPay) << text.toStdString();
    EXPECT_EQ(toPay, Money::FromDouble(1221.41));
    EXPECT_TRUE(text.contains(QStringLiteral("1 221,41 Kč"))) << text.toStdString();
    // The gross 1000 at 21 % is 826 + 174: what was typed is what is paid.
    EXPECT_TRUE(text.contains(QStringLiteral("826,00"))) << text.toStdString();
}

TEST_F(InvoiceFormsTest, TheWindowShowsTheBreakdownOfEveryRateTheLinesCarry)
{
    auto& invoice = NewInvoice(true);
    auto window = std::make_unique<TFrmievifak>();
    window->SetItem(&invoice);
    // Walks lZaklad1, lZaklad2 and so on until a label is missing, pairing each with the lDph
    // label of the same row as "base|VAT".
    const auto shown = [&window] {
        QStringList rows;
        for (int row = 1; auto* base = window->pnlRozpis->findChild<QLabel*>(QStringLiteral("lZaklad%1").arg(row)); ++row)
            rows << base->text() + u'|' + window->pnlRozpis->findChild<QLabel*>(QStringLiteral("lDph%1").arg(row))->text();
        return rows;
    };
    // An invoice with no lines shows no breakdown rows.
    EXPECT_EQ(shown(), QStringList());
    AddLine(invoice, QStringLiteral("Servis"), {{"prodph", 21}, {"cenbez", 1000}});
    AddLine(invoice, QStringLiteral("Kniha"), {{"prodph", 12}, {"cenbez", 500}});
    AddLine(invoice, QStringLiteral("Poštovné"), {{"prodph", 0}, {"cendph", 121}});
    AddLine(invoice, QStringLiteral("Materiál"), {{"prodph", 9}, {"cendph", 109}});
    window->RefreshLines();
    // Rates outside the old 0/9/19 boxes too, in increasing order, as the print shows them.
    EXPECT_EQ(shown(), QStringList({"121,00|0,00", "100,00|9,00", "500,00|60,00", "1 000,00|210,00"}));
    QStringList rates;
    // Collects the rate captions, the labels that end in "%:", in the order findChildren returns
    // them.
    for (QLabel* label : window->pnlRozpis->findChildren<QLabel*>())
        if (label->text().endsWith(QStringLiteral("%:")))
            rates << label->text();
    EXPECT_EQ(rates, QStringList({"0 %:", "9 %:", "12 %:", "21 %:"}));
    EXPECT_FALSE(window->pnlRozpis->isHidden());
    // Without VAT breakdown there is none to show.
    SetNumber(invoice, QStringLiteral("usedph"), 0);
    EXPECT_TRUE(window->pnlRozpis->isHidden());
    SetNumber(invoice, QStringLiteral("usedph"), 1);
    EXPECT_EQ(shown().size(), 4);
}

TEST_F(InvoiceFormsTest, AFailedSaveSaysWhyInCzechAndKeepsNoNumber)
{
    Exec(QStringLiteral("INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (9001, 50, 7, 1, 1, 1, 1);"));
    Exec(QStringLiteral("CREATE EXCEPTION refused 'refused';"));
    // The trigger raises the exception for a parval insert whose value is 666, the gross price the
    // line below is given. So the first save fails in the database, and the save after it is
    // changed to 600 goes through.
    Exec(QStringLiteral("CREATE TRIGGER refuse_line FOR parval BEFORE INSERT AS BEGIN "
                        "IF (NEW.reftbl = 6 AND NEW.syspar = 737 AND NEW.valnum = 666) THEN EXCEPTION refused; END;"));
    // Registers the invoice classes and forms so the linker can open TFrmievifak. SetLinker
    // returns the previous linker, which is put back after the second save.
    RegisterInvoiceClasses();
    RegisterInvoiceForms();
    auto previous = SetLinker(std::make_unique<TKOBTarvescoLinker>());
    auto& invoice = NewInvoice();
    SetNumber(invoice, QStringLiteral("odbeid"), SavedOrganisation(QStringLiteral("Odběratel")));
    auto& line = AddLine(invoice, QStringLiteral("Servis"), {{"prodph", 21}, {"cendph", 666}});
    // The invoice window's OK, then the save the linker runs: it fails, and says why in Czech.
    const auto edit = [&] {
        // Queues a click on OK for when the window is shown modally; EditRecord then runs the
        // save.
        shelltest::WhenModal<TFrmievifak>([](TFrmievifak& window) { window.bOK->click(); });
        Linker().EditRecord(invoice, nullptr, true);
    };
    try {
        edit();
        ADD_FAILURE() << "the refused line was saved";
    } catch (const AbortError& e) {
        // The message starts in Czech and carries no SQL statement text.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Fakturu se nepodařilo uložit:"))) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(QStringLiteral("INSERT"))) << e.message().toStdString();
    }
    // After the failure the invoice is still new and has no number.
    EXPECT_TRUE(invoice.IsNew());
    EXPECT_EQ(Text(invoice, QStringLiteral("cisfak")), QString());
    // Put right and saved again through the window: the number the failure gave back.
    line.BeginEdit();
    SetNumber(line, QStringLiteral("cendph"), 600);
    line.EndEdit();
    edit();
    SetLinker(std::move(previous));
    EXPECT_FALSE(invoice.IsNew());
    // Exactly one committed value, the first number of the year, so the failed save used up no
    // number.
    EXPECT_EQ(Committed(QStringLiteral("SELECT valstr FROM parval WHERE reftbl = 5 AND syspar = 700")),
              QStringList{InvoiceNumber(invoice.DateParam(QStringLiteral("datvys")).year(), 1)});
}
