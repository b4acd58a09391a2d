/*
 * Fills the cash book's report windows from their templates: the document list with its signed
 * sum, the statement with running bank and cash balances, and two-copy receipts for ordinary and
 * worker documents. Every Fill routine first resets the report and loads its template, then sets
 * variables before each AddBand that shows them. Documents collects the list's non-null documents
 * for the list and statement, and Signed gives expenses a negative sign. FillReceiptCopies repeats
 * a receipt's bands twice and lets a callback add the payer and payee. The Print routines make a
 * TFormReport, delete it and rethrow if filling fails, and otherwise show it.
 */
#include "modules/invoices/cashbookforms/cashbookprints.h"

#include "modules/invoices/records/cashbook.h"
#include "modules/money/records/amountinwords.h"
#include "modules/money/records/moneyrounding.h"
#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/organisations.h"

#include "base/appcontext.h"
#include "base/uiservices.h"
#include "global/clientglobal.h"
#include "shell/forms/frmreport.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace beacon {

namespace {

// The title shared by the list and the statement.
const QString kTitle = QStringLiteral("Peněžní denník");

// Any document that is not an Expense counts as income. For example, an expense of 100 gives -100.
double Signed(TQDMpendenItem& document)
{
    const double amount = document.Number(QStringLiteral("castka"));
    return document.Code(QStringLiteral("privyd")) == CashBook::Expense ? -amount : amount;
}

// Gives null when the current context is not a TLNVGlobal, has no own-organisation accessor, or
// returns a record that is not a TQDMParametryItem. Receipts then leave out the own side's
// variables.
TQDMParametryItem* OwnOrganisationOfClient()
{
    auto* global = dynamic_cast<TLNVGlobal*>(CurrentAppContext());
    if (!global || !global->OwnOrganisationRecord)
        return nullptr;
    return dynamic_cast<TQDMParametryItem*>(global->OwnOrganisationRecord());
}

// Indices where GetDocument gives null are skipped, so counts and sums cover only the documents
// actually collected.
std::vector<TQDMpendenItem*> Documents(TQDMpendenList& list)
{
    std::vector<TQDMpendenItem*> documents;
    for (int i = 0; i < list.Count(); ++i) {
        if (TQDMpendenItem* document = list.GetDocument(i))
            documents.push_back(document);
    }
    return documents;
}

// The amount in words to the haléř, with its crowns and haléře, as the figure beside it shows.
QString AmountWords(TQDMpendenItem& document)
{
    return MoneyInWords(Money::FromDouble(document.Number(QStringLiteral("castka"))));
}

// The two copies of a receipt from the template; `parties` adds the variables of the payer and the
// payee of one copy (told whether the document is an expense).
void FillReceiptCopies(TFormReport& report, TQDMpendenItem& document, const QString& templateName,
                       const std::function<void(bool expense)>& parties)
{
    // The template is loaded once, and both copies below add their bands to it.
    report.ResetReport();
    report.LoadTemplate(templateName);
    report.SetTitle(QStringLiteral("Příjmový doklad"));
    const bool expense = document.Code(QStringLiteral("privyd")) == CashBook::Expense;
    // Each copy repeats the header and "organizace" bands, setting the record's and the parties'
    // variables again before them.
    for (int copy = 0; copy < 2; ++copy) {
        report.SetVariable(QStringLiteral("descpt"), expense ? QStringLiteral("Výdajový doklad") : QStringLiteral("Příjmový doklad"));
        report.AddBand(QStringLiteral("header"));
        report.SetRecordVariables(document);
        parties(expense);
        // Set after the record's variables, so the formatted amount replaces any value the record
        // gave "castka".
        report.SetVariable(QStringLiteral("castka"), MoneyText(document.Number(QStringLiteral("castka"))));
        report.SetVariable(QStringLiteral("cslovy"), AmountWords(document));
        report.AddBand(QStringLiteral("organizace"));
    }
}

} // namespace

// Converts through Money::FromDouble and formats with the Money overload.
QString MoneyText(double amount)
{
    return MoneyText(Money::FromDouble(amount));
}

// Rows show each amount unsigned, but the sum is signed. For example, incomes of 500 and 200 and
// an expense of 300 total 400. "pocdok" counts only the documents collected.
void FillCashBookList(TFormReport& report, TQDMpendenList& list, const QString& heading)
{
    report.ResetReport();
    report.LoadTemplate(QStringLiteral("penden.ar"));
    report.SetTitle(kTitle);
    report.SetVariable(QStringLiteral("poznam"), heading);
    report.AddBand(QStringLiteral("caption"));
    report.AddBand(QStringLiteral("header"));
    double sum = 0;
    const std::vector<TQDMpendenItem*> documents = Documents(list);
    for (TQDMpendenItem* document : documents) {
        report.SetRecordVariables(*document);
        report.SetVariable(QStringLiteral("evifir"), document->GetOrganisationName());
        report.SetVariable(QStringLiteral("castka"), MoneyText(document->Number(QStringLiteral("castka"))));
        report.AddBand(QStringLiteral("row"));
        sum += Signed(*document);
    }
    report.SetVariable(QStringLiteral("pocdok"), QString::number(documents.size()));
    report.SetVariable(QStringLiteral("castka"), MoneyText(sum));
    report.AddBand(QStringLiteral("celkem"));
}

void FillCashBookStatement(TFormReport& report, TQDMpendenList& list, TZelDBModel& connection)
{
    std::vector<TQDMpendenItem*> documents = Documents(list);
    // By the day booked; documents of one day keep the list's order.
    std::stable_sort(documents.begin(), documents.end(), [](TQDMpendenItem* a, TQDMpendenItem* b) {
        const QDate da = a->Date(QStringLiteral("datpri"));
        const QDate db = b->Date(QStringLiteral("datpri"));
        // Undated documents sort after dated ones and compare equal among themselves, so they end
        // up last in the list's order.
        return da.isValid() && (!db.isValid() || da < db);
    });
    double bank = 0;
    double cash = 0;
    // Opening balances are read only when the first sorted document has a date, which means at
    // least one document has one. Otherwise both start at 0.
    if (!documents.empty() && documents.front()->Date(QStringLiteral("datpri")).isValid()) {
        const QDate first = documents.front()->Date(QStringLiteral("datpri"));
        bank = BankBalanceBefore(connection, first);
        cash = CashBalanceBefore(connection, first);
    }
    report.ResetReport();
    report.LoadTemplate(QStringLiteral("penden2.ar"));
    report.SetTitle(kTitle);
    report.SetVariable(QStringLiteral("poznam"), QStringLiteral("Výpis peněžního deníku"));
    report.SetVariable(QStringLiteral("banka"), MoneyText(bank));
    report.SetVariable(QStringLiteral("hotovost"), MoneyText(cash));
    report.AddBand(QStringLiteral("caption"));
    report.AddBand(QStringLiteral("header"));
    for (TQDMpendenItem* document : documents) {
        // A document that is not posted gives no row and does not change either balance.
        if (document->Code(QStringLiteral("zaucto")) != CashBook::Posted)
            continue;
        report.SetRecordVariables(*document);
        report.SetVariable(QStringLiteral("evifir"), document->GetOrganisationName());
        report.SetVariable(QStringLiteral("castka"), MoneyText(Signed(*document)));
        // Only the Bank payment method goes to the bank balance; any other goes to cash. For
        // example, an opening bank balance of 1000 and a posted bank expense of 200 print a row
        // with "banka" at 800.
        if (document->Code(QStringLiteral("zpupla")) == CashBook::Bank)
            bank += Signed(*document);
        else
            cash += Signed(*document);
        report.SetVariable(QStringLiteral("banka"), MoneyText(bank));
        report.SetVariable(QStringLiteral("hotovost"), MoneyText(cash));
        report.AddBand(QStringLiteral("row"));
    }
}

void FillReceipt(TFormReport& report, TQDMpendenItem& document, TQDMParametryItem* own)
{
    TQDMeviorgItem& organisation = document.GetOrganisation();
    // An organisation with an ident of 0 or less counts as none, so its "f" or "t" variables are
    // left out.
    TQDMParametryItem* partner = organisation.Ident() > 0 ? &organisation : nullptr;
    FillReceiptCopies(report, document, QStringLiteral("prijmovy_doklad.ar"), [&](bool expense) {
        // The payer as "f", the payee as "t": the own firm pays an expense and receives an income.
        TQDMParametryItem* from = expense ? own : partner;
        TQDMParametryItem* to = expense ? partner : own;
        if (from)
            report.AddRecordVariables(QStringLiteral("f"), *from);
        if (to)
            report.AddRecordVariables(QStringLiteral("t"), *to);
    });
}

// The own organisation is always "f" and the worker always "t". Only the captions swap: an expense
// makes "from" the payer ("Plátce"), and an income makes it the payee ("Příjemce").
void FillReceiptRqm(TFormReport& report, TRQMpendenItem& document, TQDMParametryItem* own)
{
    TQDMevikonItem& worker = document.GetWorker();
    FillReceiptCopies(report, document, QStringLiteral("prijmovy_doklad_rqm.ar"), [&](bool expense) {
        report.SetVariable(QStringLiteral("from"), expense ? QStringLiteral("Plátce") : QStringLiteral("Příjemce"));
        report.SetVariable(QStringLiteral("target"), expense ? QStringLiteral("Příjemce") : QStringLiteral("Plátce"));
        if (own)
            report.AddRecordVariables(QStringLiteral("f"), *own);
        if (worker.Ident() > 0)
            report.AddRecordVariables(QStringLiteral("t"), worker);
    });
}

void PrintCashBookList(TQDMpendenList& list, QWidget* parent)
{
    // An empty optional means the dialog was cancelled, and no report is made.
    const std::optional<QString> heading = Ui().InputText(QStringLiteral("Nadpis"), QStringLiteral("text"), QString());
    if (!heading)
        return;
    // A report that fails to fill is deleted before the error goes on, so no half-filled window is
    // shown.
    auto* report = new TFormReport(parent);
    try {
        FillCashBookList(*report, list, *heading);
    } catch (...) {
        delete report;
        throw;
    }
    report->ShowReport();
}

void PrintCashBookStatement(TQDMpendenList& list, QWidget* parent)
{
    // The statement's opening balances need a connection, so without one nothing is printed.
    if (!list.Connection())
        return;
    auto* report = new TFormReport(parent);
    try {
        FillCashBookStatement(*report, list, *list.Connection());
    } catch (...) {
        delete report;
        throw;
    }
    report->ShowReport();
}

void PrintReceipt(TQDMpendenItem& document, QWidget* parent)
{
    auto* report = new TFormReport(parent);
    try {
        // Worker documents get the worker's template. Every other document gets the general
        // receipt with its organisation.
        if (auto* worker = dynamic_cast<TRQMpendenItem*>(&document))
            FillReceiptRqm(*report, *worker, OwnOrganisationOfClient());
        else
            FillReceipt(*report, document, OwnOrganisationOfClient());
    } catch (...) {
        delete report;
        throw;
    }
    report->ShowReport();
}

} // namespace beacon
