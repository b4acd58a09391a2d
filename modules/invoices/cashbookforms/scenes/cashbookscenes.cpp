// The scenes of the cash book on a database of their own (embedded Firebird made from the shipped
// schema) with the demo organisations and the demo cash book: the list window "Peněžní deník", the
// document dialog on its three own pages, and the four prints.
#include "shell/scenes/scenes.h"

#include "modules/invoices/cashbookforms/cashbookprints.h"
#include "modules/invoices/cashbookforms/cashbookwindows.h"
#include "modules/invoices/records/cashbook.h"
#include "modules/invoices/records/cashbookdemo.h"
#include "modules/organizations/records/demo.h"
#include "modules/organizations/records/organisations.h"

#include "reportpreview.h"
#include "shell/forms/frmreport.h"
#include "testing/scenedatabase.h"

#include <QTabWidget>

namespace beacon {

namespace {

// The scene database with the demo organisations, the cash book and the own firm.
struct CashBookData : coretest::SceneDatabase
{
    std::unique_ptr<TQDMpendenList> list;
    std::unique_ptr<TRQMpendenList> workers;
    std::unique_ptr<TQDMeviorgList> own;

    // The demo organisations go in before the demo cash book, both filled with the same second
    // argument, and only then are the lists loaded from what was filled.
    CashBookData()
    {
        context.appDir = QStringLiteral(BEACON_DATA_DIR);
        FillOrganizationDemo(*model, 7);
        FillCashBookDemo(*model, 7);
        list = NewSQLObject<TQDMpendenList>();
        list->SetModel(model.get());
        list->LoadSQL(QStringLiteral("SELECT * FROM penden WHERE 1=1 ORDER BY ident"));
        own = NewSQLObject<TQDMeviorgList>();
        own->SetModel(model.get());
        own->LoadSQL(QStringLiteral("SELECT * FROM eviorg WHERE ident=1"));
        // The prints ask this source for the own firm, and the lambda captures `this`, so the
        // destructor clears the source before the lists are freed; otherwise a report made after
        // this data is gone would reach a freed list.
        TFormReport::SetOwnOrganisationSource([this] { return own->GetParamItem(0); });
    }
    ~CashBookData() override
    {
        TFormReport::SetOwnOrganisationSource({});
        list.reset();
        workers.reset();
        own.reset();
    }
    // The index must be one of the list's rows: what `GetDocument` returns is dereferenced as it
    // comes.
    TQDMpendenItem& Document(int index) { return *list->GetDocument(index); }
};

CashBookData& Attach(QWidget& window)
{
    return coretest::AttachSceneData<CashBookData>(window);
}

std::unique_ptr<QWidget> ListWindow()
{
    auto window = std::make_unique<TFrmlpenden>();
    CashBookData& data = Attach(*window);
    window->resize(1000, 340);
    window->SetList(data.list.get());
    return window;
}

// `page` is the index of the tab shown first; the registrations pass 0, 1 and 2 for the main page,
// "Podrobnosti" and "Poznámka".
std::unique_ptr<TFrmipenden> DocumentDialog(int page)
{
    auto dialog = std::make_unique<TFrmipenden>();
    CashBookData& data = Attach(*dialog);
    // The income from an organisation, paid through the bank.
    TQDMpendenItem& document = data.Document(3);
    // The document is put into edit mode before the invoice number is set and before the dialog
    // gets it, and it is never ended, so the dialog shows the value unsaved.
    document.BeginEdit();
    document.SetValueText(QStringLiteral("cisfak"), QStringLiteral("F2024-017"));
    dialog->resize(640, 460);
    dialog->SetItem(&document);
    // `PC` holds the dialog's pages, the generic page first and the dialog's own pages after it.
    dialog->PC->setCurrentIndex(page);
    return dialog;
}

// `fill` puts a print's content into the report from the scene's data; the preview is refreshed
// only after `fill` returns, so it shows what `fill` put.
std::unique_ptr<QWidget> Report(const std::function<void(TFormReport&, CashBookData&)>& fill)
{
    auto window = std::make_unique<TFormReport>();
    CashBookData& data = Attach(*window);
    fill(*window, data);
    window->UserRep()->refresh();
    window->resize(820, 700);
    return window;
}

} // namespace

void RegisterCashBookScenes(SceneRegistry& registry)
{
    registry.Add(QStringLiteral("cashbook-list"), ListWindow);
    // The registry takes windows as `std::unique_ptr<QWidget>`, so the dialog's typed pointer is
    // converted here.
    registry.Add(QStringLiteral("cashbook-document"), [] { return std::unique_ptr<QWidget>(DocumentDialog(0)); });
    registry.Add(QStringLiteral("cashbook-document-details"), [] { return std::unique_ptr<QWidget>(DocumentDialog(1)); });
    registry.Add(QStringLiteral("cashbook-document-note"), [] { return std::unique_ptr<QWidget>(DocumentDialog(2)); });
    registry.Add(QStringLiteral("cashbook-print-list"), [] {
        return Report([](TFormReport& report, CashBookData& data) {
            FillCashBookList(report, *data.list, QStringLiteral("Doklady za poslední měsíc"));
        });
    });
    registry.Add(QStringLiteral("cashbook-print-statement"), [] {
        return Report([](TFormReport& report, CashBookData& data) { FillCashBookStatement(report, *data.list, *data.model); });
    });
    registry.Add(QStringLiteral("cashbook-print-receipt"), [] {
        return Report([](TFormReport& report, CashBookData& data) {
            // The receipt of the document at index 4, with the own firm read from the `own` list
            // (ident 1).
            FillReceipt(report, data.Document(4), data.own->GetParamItem(0));
        });
    });
    registry.Add(QStringLiteral("cashbook-print-receipt-worker"), [] {
        return Report([](TFormReport& report, CashBookData& data) {
            // The worker list is kept in the scene data rather than in a local, so the document it
            // holds lives as long as the window's data, past the refresh that follows `fill`.
            data.workers = NewSQLObject<TRQMpendenList>();
            data.workers->SetModel(data.model.get());
            data.workers->LoadSQL(QStringLiteral("SELECT * FROM penden WHERE ident=3"));
            // The cast relies on the documents of a `TRQMpendenList` being `TRQMpendenItem`s.
            auto& document = static_cast<TRQMpendenItem&>(*data.workers->GetDocument(0));
            // The first contact of the own firm as the worker.
            TZelSelector s(data.model.get());
            // An aggregate without GROUP BY always gives exactly one row, so row 0 exists even
            // when the own firm has no contacts.
            s.SQL << QStringLiteral("SELECT MIN(ident) FROM evikon WHERE eviorg=1");
            s.Execute();
            document.BeginEdit();
            // Values are set in edit mode and not saved; the receipt is printed from the edited
            // document.
            document.SetNumber(QStringLiteral("evikon"), s.Rows.GetRow(0)->GetField(0)->GetAsInteger());
            document.SetValueText(QStringLiteral("subjec"), QStringLiteral("Kancelářský papír"));
            document.SetNumber(QStringLiteral("cenmno"), 5);
            document.SetNumber(QStringLiteral("cenkus"), 250);
            FillReceiptRqm(report, document, data.own->GetParamItem(0));
        });
    });
}

} // namespace beacon
