// The cash book's prints read back from their PDF (the statement's balances, the receipt's amount
// in words) and its windows offscreen with scripted answers: transfers and a statement import from
// the list window's menus, the document dialog's pages and its invoice search.
#include "modules/invoices/cashbookforms/cashbookprints.h"
#include "modules/invoices/cashbookforms/cashbookwindows.h"
#include "modules/invoices/records/cashbook.h"

#include "reportlayout.h"
#include "shell/forms/frmreport.h"
#include "shell/testing/errorwindows.h"
#include "shell/testing/modaldialogs.h"
#include "modules/invoices/forms/invoiceforms.h"
#include "modules/invoices/records/invoices.h"
#include "linker/objectlinker.h"
#include "shell/testing/scriptedui.h"
#include "modules/invoices/records/tests/cashbookfixture.h"

#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>

namespace beacon {
namespace {

using namespace beacon::CashBook;

class CashBookForms : public cashtest::CashBookFixture
{
protected:
    void SetUp() override
    {
        CashBookFixture::SetUp();
        // The application directory is set only once the base fixture's setup has run.
        m_context.appDir = QStringLiteral(BEACON_DATA_DIR);
    }

    // The report's text as poppler reads it from its PDF, blanks between words made single.
    QString PdfText(TFormReport& report)
    {
        // Every call writes the same file in the fixture's scratch folder, overwriting the
        // previous print.
        const QString file = ScratchPath() + QStringLiteral("/tisk.pdf");
        report.ExportPDF(file);
        QProcess process;
        // `-layout` keeps each printed row's figures on one line in column order, and "-" sends
        // the text to standard output. After `simplified()` a thousands blank and a blank between
        // columns look alike, so "2 000,00 0,00" reads as the two figures 2000 and 0.
        process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
        // This waits for up to 60 seconds; if pdftotext is missing or fails, this expectation
        // fails and the text comes back empty.
        EXPECT_TRUE(process.waitForFinished(60000));
        return QString::fromUtf8(process.readAllStandardOutput()).simplified();
    }

    // The scripted UI answers input prompts from `inputs` in order, answers file dialogs with
    // `fileToOpen` and records prompts, dialogs and messages; `errors.last` holds the last error
    // window shown.
    coretest::UiServicesScope<shelltest::ScriptedUi> ui;
    shelltest::ErrorWindowsScope errors;
};

TEST_F(CashBookForms, StatementOfAnEmptyListOpensAtZeroWithoutRows)
{
    TFormReport report;
    // The fixture's list is empty here.
    FillCashBookStatement(report, *m_list, *m_model);
    const QString text = PdfText(report);
    EXPECT_TRUE(text.contains(QStringLiteral("Výpis peněžního deníku"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Počáteční zůstatek 0,00 0,00"))) << qPrintable(text);
    // The column titles and nothing after them.
    EXPECT_TRUE(text.endsWith(QStringLiteral("Hotovost"))) << qPrintable(text);
}

// The statement starts at its first document's day with the balances of all documents before that
// day.
TEST_F(CashBookForms, StatementRunsTheBalancesOnFromThoseBefore)
{
    Saved(Income, Bank, 2000, QDate(2009, 1, 10));
    auto shown = NewSQLObject<TQDMpendenList>();
    shown->SetModel(m_model.get());
    // `shown` holds only the transfer's two documents. The bank's 2000 from January is the
    // starting balance, the expense of 500 takes the bank to 1500 with cash at 0, and the income
    // brings cash to 500.
    MakeTransfer(*shown, TransferDirection::BankToCash, QDate(2009, 2, 5), 500);
    TFormReport report;
    FillCashBookStatement(report, *shown, *m_model);
    const QString text = PdfText(report);
    // Before the transfer's day the bank holds 2000; the expense from the bank, then the income.
    EXPECT_TRUE(text.contains(QStringLiteral("Počáteční zůstatek 2 000,00 0,00"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("-500,00 1 500,00 0,00"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("500,00 1 500,00 500,00"))) << qPrintable(text);
}

// Amounts of six and seven digits, and the balances they make, print whole in the cash book's
// prints: no figure loses its leading digits to a column too narrow for it.
TEST_F(CashBookForms, LargeAmountsAndBalancesPrintWhole)
{
    // The list's total traced: 100868.50 − 9999999.99 + 1234567.89 − 10 = −8664573.60. The
    // statement over the December documents starts at bank 100868.50 and cash −9999999.99, then
    // runs the bank to 1335436.39 and then to 1335426.39.
    Saved(Income, Bank, 100868.5, QDate(2009, 1, 10));
    TQDMpendenItem& largest = Saved(Expense, Cash, 9999999.99, QDate(2009, 1, 12));
    // The widest day, a variable symbol of ten digits and an expense's number.
    Saved(Income, Bank, 1234567.89, QDate(2009, 12, 28), true, QStringLiteral("1234567890"));
    Saved(Expense, Bank, 10, QDate(2009, 12, 29));
    auto later = NewSQLObject<TQDMpendenList>();
    later->SetModel(m_model.get());
    // This selects the two documents of late December, as the assertion below checks.
    later->LoadSQL(QStringLiteral("SELECT * FROM penden WHERE ident IN (SELECT refeid FROM parval WHERE syspar=126 "
                                  "AND valdat >= '2009-12-01')"));
    ASSERT_EQ(later->Count(), 2);
    struct Print
    {
        const char* name;
        std::function<void(TFormReport&)> fill;
        QStringList figures;
    };
    const Print prints[] = {
        {"list", [&](TFormReport& report) { FillCashBookList(report, *m_list, QStringLiteral("Leden a únor")); },
         {QStringLiteral("100 868,50"), QStringLiteral("9 999 999,99"), QStringLiteral("1 234 567,89"),
          QStringLiteral("-8 664 573,60")}},
        {"statement", [&](TFormReport& report) { FillCashBookStatement(report, *later, *m_model); },
         {QStringLiteral("100 868,50 -9 999 999,99"), QStringLiteral("1 335 436,39 -9 999 999,99"),
          QStringLiteral("-10,00 1 335 426,39 -9 999 999,99")}},
        {"receipt", [&](TFormReport& report) { FillReceipt(report, largest, nullptr); }, {QStringLiteral("9 999 999,99")}},
    };
    for (const Print& print : prints) {
        SCOPED_TRACE(print.name);
        TFormReport report;
        print.fill(report);
        // `cuts` names every field whose text the layout would clip; the whole list is printed on
        // failure.
        EXPECT_TRUE(report::layoutReport(report.Report()).cuts.isEmpty())
            << report::layoutReport(report.Report()).cuts.join(u'\n').toStdString();
        const QString text = PdfText(report);
        for (const QString& figure : print.figures)
            EXPECT_TRUE(text.contains(figure)) << figure.toStdString() << "\n" << qPrintable(text);
    }
}

TEST_F(CashBookForms, ReceiptPrintsTwoCopiesWithTheAmountInWords)
{
    TQDMeviorgItem& firm = SavedOrganisation(QStringLiteral("Dodavatel Žluťoučký s.r.o."));
    TQDMpendenItem& expense = Saved(Expense, Cash, 1234, QDate(2009, 3, 2));
    expense.BeginEdit();
    expense.SetNumber(QStringLiteral("evifir"), firm.Ident());
    expense.EndEdit();
    SaveInBracket(*m_model, expense);
    TFormReport report;
    FillReceipt(report, expense, nullptr);
    const QString text = PdfText(report);
    // The receipt prints two copies, so each text appears exactly twice: 1234 in words, and the
    // firm that was set on the expense and saved.
    EXPECT_EQ(text.count(QStringLiteral("Výdajový doklad")), 2) << qPrintable(text);
    EXPECT_EQ(text.count(QStringLiteral("jedentisícdvěstětřicetčtyři koruny české")), 2) << qPrintable(text);
    EXPECT_EQ(text.count(QStringLiteral("Dodavatel Žluťoučký s.r.o.")), 2) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("D2009-001"))) << qPrintable(text);
}

TEST_F(CashBookForms, ListWindowTransfersWhatTheUserTyped)
{
    TFrmlpenden window;
    window.SetList(m_list.get());
    // A bad amount makes nothing and says why.
    ui->inputs = {QStringLiteral("5.2.2009"), QStringLiteral("0 OR 1=1")};
    window.actPrevodNaHotovost->trigger();
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM penden")), 0);
    EXPECT_TRUE(errors.last.text.contains(QStringLiteral("není kladné číslo"))) << qPrintable(errors.last.text);
    ui->inputs = {QStringLiteral("5.2.2009"), QStringLiteral("500")};
    window.actPrevodNaHotovost->trigger();
    // There are two prompts per trigger; the fourth is the second run's amount prompt.
    EXPECT_EQ(ui->inputPrompts.size(), 4);
    EXPECT_EQ(ui->inputPrompts.at(3), QStringLiteral("Převod|castka|0"));
    // There is one row per transfer document, ordered by document, each with a pair of its values.
    EXPECT_EQ(Committed(QStringLiteral("SELECT p.valnum, z.valnum FROM parval p JOIN parval z ON z.refeid = p.refeid "
                                       "AND z.syspar = 122 WHERE p.syspar = 118 ORDER BY p.refeid")),
              QStringList({"2|2", "1|1"}));
    // A transfer to cash moves 500 from the bank to the cash desk, so the balances before March
    // are −500 and +500.
    EXPECT_DOUBLE_EQ(BankBalanceBefore(*m_model, QDate(2009, 3, 1)), -500);
    EXPECT_DOUBLE_EQ(CashBalanceBefore(*m_model, QDate(2009, 3, 1)), 500);
    // After the transfer the window's list holds both new documents.
    EXPECT_EQ(m_list->Count(), 2);
}

TEST_F(CashBookForms, ListWindowImportsTheChosenStatement)
{
    TFrmlpenden window;
    window.SetList(m_list.get());
    ui->fileToOpen = QStringLiteral(BEACON_STATEMENTS_DIR "/interni.txt");
    window.actCSOB2->trigger();
    ASSERT_EQ(ui->fileDialogs.size(), 1u);
    // The statement import asks for one file, filtered to "*.txt"; the chosen statement yields two
    // documents.
    EXPECT_EQ(ui->fileDialogs.front().second.filterMask, QStringLiteral("*.txt"));
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM penden")), 2);
    EXPECT_EQ(m_list->Count(), 2);
    // Cancelling the file dialog does nothing.
    ui->fileToOpen.clear();
    window.actCSOB->trigger();
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM penden")), 2);
}

TEST_F(CashBookForms, DocumentDialogShowsItsPagesAndNeedsTheInvoicesToFindOne)
{
    TQDMpendenItem& document = Saved(Income, Bank, 100, QDate(2009, 3, 2));
    TFrmipenden dialog;
    document.BeginEdit();
    // The document is in edit mode before the dialog gets it, as in the scene dialog.
    dialog.SetItem(&document);
    QStringList pages;
    for (int i = 0; i < dialog.PC->count(); ++i)
        pages << dialog.PC->tabText(i);
    // Whatever the first, generic page is titled, the dialog's own pages follow it.
    EXPECT_EQ(pages.mid(0, 3), QStringList({dialog.PC->tabText(0), "Podrobnosti", "Poznámka"}));
    EXPECT_NE(dialog.findChild<QWidget*>(QStringLiteral("ecastka")), nullptr);
    EXPECT_NE(dialog.findChild<QWidget*>(QStringLiteral("eoperac")), nullptr);
    EXPECT_NE(dialog.findChild<QWidget*>(QStringLiteral("epoznam")), nullptr);
    // No invoice forms are registered in this test, so the search shows a message instead of a
    // window.
    dialog.actFindfak->trigger();
    EXPECT_EQ(ui->messages, QStringList{QStringLiteral("Faktury nejsou v tomto programu k dispozici.")});
}

TEST_F(CashBookForms, FindInvoiceOffersTheInvoicesNoDocumentPaysAndLinksThePickedOne)
{
    // The invoice classes, forms and a linker make the invoice list window reachable; the previous
    // linker is put back at the end.
    RegisterInvoiceClasses();
    RegisterInvoiceForms();
    auto previous = SetLinker(std::make_unique<TKOBTarvescoLinker>());
    Exec(QStringLiteral("INSERT INTO evifak (ident, typobj, usride, sysgrp, sysclr) VALUES (31, 50, 7, 50, 0);\n"
                        "INSERT INTO evifak (ident, typobj, usride, sysgrp, sysclr) VALUES (32, 50, 7, 50, 0);\n"
                        "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (GEN_ID(GEN_PARVAL, 1), 5, 31, 700, 'F2009-001');\n"
                        "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (GEN_ID(GEN_PARVAL, 1), 5, 32, 700, 'F2009-002');"));
    // Invoice 31 is paid by a document already.
    TQDMpendenItem& paid = Saved(Income, Bank, 100, QDate(2009, 3, 2));
    paid.BeginEdit();
    paid.SetValueText(QStringLiteral("cisfak"), QStringLiteral("F2009-001"));
    paid.EndEdit();
    SaveInBracket(*m_model, paid);
    // Saving the number "F2009-001" links the document to invoice 31.
    ASSERT_EQ(paid.Number(QStringLiteral("evifak")), 31);

    TQDMpendenItem& document = Saved(Income, Bank, 200, QDate(2009, 3, 3));
    TFrmipenden dialog;
    document.BeginEdit();
    dialog.SetItem(&document);
    QStringList offered;
    // This runs when the invoices' list window opens modally: it records the idents offered, then
    // picks with the choice button.
    shelltest::WhenModal<TFrmlevifak>([&](TFrmlevifak& window) {
        for (int i = 0; i < window.GetList()->Count(); ++i)
            offered << QString::number(window.GetList()->GetItem(i)->Ident());
        window.bChoice->click();
    });
    dialog.actFindfak->trigger();
    // Invoice 31 is already paid by a document, so only 32 is offered, and picking it sets
    // `evifak`.
    EXPECT_EQ(offered, QStringList{"32"});
    EXPECT_EQ(document.Number(QStringLiteral("evifak")), 32);
    SetLinker(std::move(previous));
}

} // namespace
} // namespace beacon
