// The scenes of the invoice windows on a database of their own (embedded Firebird made from the
// shipped schema): a small firm's issued and received invoices with lines at 21 %, 12 % and 0 %
// and a payment. The invoice window on its main, lines and payments pages, the line dialog with
// and without VAT breakdown, the list "Fakturace", the after-save actions and the invoice's first
// page.
#include "shell/scenes/scenes.h"

#include "modules/invoices/forms/invoiceforms.h"
#include "modules/invoices/forms/invoiceprint.h"
#include "modules/invoices/records/cashbook.h"
#include "modules/invoices/records/invoices.h"
#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/organisations.h"

#include "base/formatsettings.h"
#include "calendar/engine/clock.h"
#include "reportpreview.h"
#include "shell/forms/frmreport.h"
#include "testing/scenedatabase.h"

#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>

namespace beacon {

namespace {

// A line priced by its gross alone when gross is non-zero (quantity and unit price unused),
// otherwise by quantity times unit price.
struct LineData
{
    const char* text;
    double rate, quantity, unitPrice, gross;
};

// Scene data attached to a window: a temporary application folder with the two invoice templates,
// a fixed clock, three firms, four invoices and one payment, all saved to the scene database.
struct InvoiceData : coretest::SceneDatabase
{
    QTemporaryDir appDir;
    // The fixed clock makes every value taken from "now" the same in each run.
    FixedClock clock{WallTime::FromDate(QDate(2024, 3, 8), 9, 0)};
    // The scope holds a pointer to clock, which is declared first, so the clock is built before
    // the scope and destroyed after it.
    ClockScope clockScope{&clock};
    std::unique_ptr<TQDMeviorgList> organisations = NewSQLObject<TQDMeviorgList>();
    std::unique_ptr<TQDMevifakList> invoices = NewSQLObject<TQDMevifakList>();

    InvoiceData()
    {
        QDir().mkpath(appDir.filePath(QStringLiteral("ar")));
        for (const char* name : {"faktura.ar", "faktura_dph.ar"})
            QFile::copy(QStringLiteral(BEACON_REPORT_TEMPLATES_DIR "/") + QString::fromLatin1(name),
                        appDir.filePath(QStringLiteral("ar/") + QString::fromLatin1(name)));
        // context.appDir ends with '/', the folder into which the templates were just copied under
        // "ar/".
        context.appDir = appDir.path() + u'/';
        // User 7 is deleted before the insert, so the script runs even when a row with that ident
        // already exists.
        model->ExecScriptText(QStringLiteral(
            "DELETE FROM usride WHERE ident=7;\n"
            "INSERT INTO usride (ident, ncknam, realna, secema, sysusr) VALUES (7, 'jana', 'Jana Dvořáková', "
            "'jana.dvorakova@beacon-demo.cz', 0);\n"));
        organisations->SetModel(model.get());
        invoices->SetModel(model.get());
        // The first firm becomes the own organisation through the lambda below, which returns item
        // 0 of the organisation list; no person is given, so it gets no contact.
        Firm(QStringLiteral("Beacon Demo s.r.o."), QStringLiteral("Náměstí Míru 12"), QStringLiteral("Brno"), QStringLiteral("60200"),
             QStringLiteral("27182818"), {});
        const int pekarna = Firm(QStringLiteral("Pekárna U Dvořáků"), QStringLiteral("Husova 5"), QStringLiteral("Jihlava"),
                                 QStringLiteral("58601"), QStringLiteral("45612378"), QStringLiteral("Petr Dvořák"));
        const int strojirny = Firm(QStringLiteral("Strojírny Žďár a.s."), QStringLiteral("Tovární 1"), QStringLiteral("Žďár nad Sázavou"),
                                   QStringLiteral("59101"), QStringLiteral("60708090"), QStringLiteral("Ing. Eva Šťastná"));
        // The lambda captures this; the destructor clears the source before freeing the lists, so
        // a report never reaches a freed list.
        TFormReport::SetOwnOrganisationSource([this] { return organisations->GetParamItem(0); });
        // Lines at 21, 12 and 0 % give three rows in the VAT breakdown; the last line is
        // gross-only.
        Issue(pekarna, QDate(2024, 2, 12), {{"Servis pece – roční prohlídka", 21, 1, 4500, 0},
                                            {"Náhradní těsnění", 21, 4, 125.5, 0},
                                            {"Odborná literatura", 12, 2, 350, 0},
                                            {"Doprava", 0, 0, 0, 250}});
        Issue(strojirny, QDate(2024, 2, 28), {{"Revize rozvaděčů dle ČSN 33 1500", 21, 12, 850, 0}});
        Issue(pekarna, QDate(2024, 3, 4), {{"Montáž nové pece", 21, 1, 48600, 0}, {"Školení obsluhy", 21, 3, 1200, 0}});
        // The received invoice gets its number set by hand after the lines and is saved
        // separately.
        TQDMevifakItem& received = NewInvoice(strojirny, QDate(2024, 3, 6), Invoice::KindReceived, {{"Díly lisu", 21, 10, 980, 0}});
        received.ParamByName(QStringLiteral("cisfak"))->SetText(QStringLiteral("2024/0315"));
        received.Save();
        // The first invoice created gets the one payment, which the payments page and the first
        // printed page show.
        Pay(*invoices->GetInvoice(0), QDate(2024, 2, 20));
        // Reloading from the database lets the scenes see the saved rows in ident order instead of
        // the items built above.
        invoices->ClearAll();
        invoices->LoadSQL(QStringLiteral("SELECT * FROM evifak WHERE 1=1 ORDER BY ident"));
    }
    ~InvoiceData() override
    {
        TFormReport::SetOwnOrganisationSource({});
        // The lists are released here, while the base database still exists.
        invoices.reset();
        organisations.reset();
    }

    int Firm(const QString& name, const QString& street, const QString& town, const QString& zip, const QString& ico,
             const QString& person)
    {
        auto* firm = static_cast<TQDMeviorgItem*>(organisations->NewItem());
        firm->SetModel(model.get());
        firm->SetNew(true);
        firm->InitNew();
        firm->BeginEdit();
        for (auto [parameter, text] : {std::pair{"nazfir", name}, std::pair{"adresa", street}, std::pair{"adrmes", town},
                                       std::pair{"adrpsc", zip}, std::pair{"firico", ico}})
            firm->ParamByName(QString::fromLatin1(parameter))->SetText(text);
        // Every firm gets the same account number.
        firm->ParamByName(QStringLiteral("uctcis"))->SetText(QStringLiteral("2400123456"));
        firm->EndEdit();
        // Only firms with a person get a contact, and its e-mail address is the one the invoice
        // e-mail picks as recipient.
        if (!person.isEmpty()) {
            auto* contact = static_cast<TQDMevikonItem*>(firm->GetContacts().NewItem());
            contact->SetModel(model.get());
            contact->SetNew(true);
            contact->InitNew();
            contact->BeginEdit();
            contact->ParamByName(QStringLiteral("jmepri"))->SetText(person);
            contact->ParamByName(QStringLiteral("firema"))->SetText(QStringLiteral("fakturace@example.cz"));
            contact->EndEdit();
        }
        // The firm is saved here; the contact has no save call of its own.
        firm->Save();
        return firm->Ident();
    }

    // Returns the invoice unsaved while it stays in the list; Issue saves it, and the received
    // invoice is saved after its number is set.
    TQDMevifakItem& NewInvoice(int customer, const QDate& supply, int kind, std::initializer_list<LineData> lines)
    {
        auto* invoice = static_cast<TQDMevifakItem*>(invoices->NewItem());
        invoice->SetModel(model.get());
        invoice->SetNew(true);
        invoice->InitNew();
        invoice->BeginEdit();
        invoice->SetNumParam(QStringLiteral("odbeid"), customer);
        invoice->SetNumParam(QStringLiteral("drufak"), kind);
        invoice->SetNumParam(QStringLiteral("uhrada"), CashBook::Bank);
        invoice->SetDateParam(QStringLiteral("danpln"), supply);
        for (const LineData& data : lines) {
            auto* line = static_cast<TQDMfakpolItem*>(invoice->GetLines().NewItem());
            line->SetModel(model.get());
            line->SetNew(true);
            line->InitNew();
            line->BeginEdit();
            line->ParamByName(QStringLiteral("nazpol"))->SetText(QString::fromUtf8(data.text));
            // Gross-only lines get a different unit code than lines priced by quantity.
            line->SetNumParam(QStringLiteral("jedpol"), data.gross != 0 ? 7 : 1);
            line->SetNumParam(QStringLiteral("prodph"), data.rate);
            // Each line gets either a gross or a quantity with a unit price, never both.
            if (data.gross != 0) {
                line->SetNumParam(QStringLiteral("cendph"), data.gross);
            } else {
                line->SetNumParam(QStringLiteral("mnozst"), data.quantity);
                line->SetNumParam(QStringLiteral("cenjed"), data.unitPrice);
            }
            line->EndEdit();
        }
        invoice->EndEdit();
        return *invoice;
    }

    void Issue(int customer, const QDate& supply, std::initializer_list<LineData> lines)
    {
        NewInvoice(customer, supply, Invoice::KindIssued, lines).Save();
    }

    // The prefill fills the document from the invoice; the date and subject then override it, and
    // only the document is saved, not the invoice.
    void Pay(TQDMevifakItem& invoice, const QDate& day)
    {
        TQDMpendenList& payments = invoice.GetPayments();
        TQDMpendenItem& document = payments.AddDocument();
        document.BeginEdit();
        FillPaymentDocument(document, invoice, PaymentPrefill::FromWindow);
        document.SetDate(QStringLiteral("datode"), day);
        document.SetValueText(QStringLiteral("subjec"), QStringLiteral("Úhrada faktury"));
        document.EndEdit();
        document.Save();
    }
};

InvoiceData& Attach(QWidget& window)
{
    return coretest::AttachSceneData<InvoiceData>(window);
}

// Page 0 is the main page, 1 the lines and 2 the payments. The invoice is put into edit before
// SetItem, and ShowSheet is called as well as setCurrentWidget so that the page shown is also
// bound.
std::unique_ptr<TFrmievifak> InvoiceWindow(int page)
{
    auto window = std::make_unique<TFrmievifak>();
    InvoiceData& data = Attach(*window);
    TQDMevifakItem& invoice = *data.invoices->GetInvoice(0);
    invoice.BeginEdit();
    window->resize(700, 470);
    window->SetItem(&invoice);
    QWidget* pages[] = {window->tsMain, window->tsPolozky, window->tsPenden};
    window->PC->setCurrentWidget(pages[page]);
    window->ShowSheet(pages[page]);
    return window;
}

std::unique_ptr<QWidget> LineDialog(bool usesVat)
{
    auto dialog = std::make_unique<TFrmifakpol>();
    InvoiceData& data = Attach(*dialog);
    // With VAT, the line dialog uses the first invoice; without it, the second, with "usedph" set
    // to 0 so SetItem hides the VAT editors.
    TQDMevifakItem& invoice = *data.invoices->GetInvoice(usesVat ? 0 : 1);
    if (!usesVat)
        invoice.SetNumParam(QStringLiteral("usedph"), 0);
    TQDMfakpolItem& line = *invoice.GetLines().GetLine(0);
    line.BeginEdit();
    dialog->resize(460, 330);
    dialog->SetItem(&line);
    return dialog;
}

std::unique_ptr<QWidget> InvoiceList()
{
    auto window = std::make_unique<TFrmlevifak>();
    InvoiceData& data = Attach(*window);
    window->resize(820, 300);
    window->SetObject(data.invoices.get());
    return window;
}

std::unique_ptr<QWidget> AfterSave()
{
    // The scene data must exist before the window, whose constructor takes the invoice, so it
    // hangs on a holder widget. The holder is reparented into the window to live as long as it,
    // and hidden.
    auto* holder = new QWidget;
    InvoiceData& data = Attach(*holder);
    auto window = std::make_unique<TFrmIDoEvifak>(*data.invoices->GetInvoice(2));
    holder->setParent(window.get());
    holder->hide();
    window->resize(460, 330);
    return window;
}

std::unique_ptr<QWidget> InvoicePrint()
{
    auto window = std::make_unique<TFormReport>();
    InvoiceData& data = Attach(*window);
    PrintInvoice(*window, *data.invoices->GetInvoice(0));
    // The report is refreshed so its pages exist before FitToWidth scales them.
    window->UserRep()->refresh();
    window->resize(820, 1000);
    window->FitToWidth();
    return window;
}

} // namespace

void RegisterInvoiceScenes(SceneRegistry& registry)
{
    // InvoiceWindow returns a TFrmievifak pointer, which is converted to the QWidget pointer the
    // registry takes.
    registry.Add(QStringLiteral("invoice-window"), [] { return std::unique_ptr<QWidget>(InvoiceWindow(0)); });
    registry.Add(QStringLiteral("invoice-window-lines"), [] { return std::unique_ptr<QWidget>(InvoiceWindow(1)); });
    registry.Add(QStringLiteral("invoice-window-payments"), [] { return std::unique_ptr<QWidget>(InvoiceWindow(2)); });
    registry.Add(QStringLiteral("invoice-line"), [] { return LineDialog(true); });
    registry.Add(QStringLiteral("invoice-line-without-vat"), [] { return LineDialog(false); });
    registry.Add(QStringLiteral("invoice-list"), InvoiceList);
    registry.Add(QStringLiteral("invoice-after-save"), AfterSave);
    registry.Add(QStringLiteral("invoice-print"), InvoicePrint);
}

} // namespace beacon
