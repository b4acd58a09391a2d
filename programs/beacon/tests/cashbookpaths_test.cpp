// The cash book as a user keeps it: "Moduly" > "Peněžní deník", the list's buttons and the
// document's window with "Najít fakturu", the statement imports of "Banka" > "ČSOB" on the sample
// statements the program ships, and the transfers of "Převody"; each walked to the window's OK (or
// the menu's end), the stored rows read back and the document opened anew.
#include "programpathfixture.h"

#include "modules/invoices/cashbookforms/cashbookwindows.h"
#include "modules/invoices/forms/invoiceforms.h"
#include "modules/invoices/records/cashbook.h"
#include "modules/invoices/records/invoices.h"
#include "shell/controls/paramcontrols.h"
#include "shell/forms/filterdialogs.h"

#include <QMenu>

using namespace beacon;
using namespace beacon::pathtest;

namespace {


class CashBookPaths : public FirmPathTest
{
protected:
    TFrmlpenden& OpenCashBook()
    {
        path->Expect<TFrmlParqry>(UserPath::PressOk);
        path->Menu({QStringLiteral("Moduly"), QStringLiteral("Peněžní deník")});
        return path->Child<TFrmlpenden>();
    }

    template <class Control>
    static Control& Field(QWidget& window, const char* parameter)
    {
        auto* control = window.findChild<Control*>(QStringLiteral("e") + QLatin1String(parameter));
        if (!control)
            throw std::logic_error("the window has no control of the parameter");
        return *control;
    }

    int LastDocument() const { return Number(QStringLiteral("SELECT MAX(ident) FROM penden")); }

    // "privyd zpupla castka zaucto" of a stored document.
    QString Codes(int document) const
    {
        return QStringLiteral("%1 %2 %3 %4")
            .arg(StoredNumber(kDocumentCode, document, QStringLiteral("privyd")))
            .arg(StoredNumber(kDocumentCode, document, QStringLiteral("zpupla")))
            .arg(Stored(kDocumentCode, document, QStringLiteral("castka"), "valnum"))
            .arg(StoredNumber(kDocumentCode, document, QStringLiteral("zaucto")));
    }
};

// "přidat" stores a posted cash expense with its number, "upravit" changes its amount and note,
// "odstranit" recycles it.
TEST_F(CashBookPaths, TheListAddsEditsAndDeletesADocument)
{
    TFrmlpenden& book = OpenCashBook();
    path->Expect<TFrmipenden>([](TFrmipenden& document) {
        UserPath::Choose(Field<TQDMComboBox>(document, "privyd"), QStringLiteral("výdaj"));
        UserPath::Choose(Field<TQDMComboBox>(document, "zpupla"), QStringLiteral("hotově"));
        UserPath::Type(Field<TQDMEdit>(document, "castka"), QStringLiteral("1250,50"));
        UserPath::Type(Field<TQDMDateEdit>(document, "datode"), QStringLiteral("3.2.2024"));
        UserPath::PressOk(document);
    });
    path->Click(book.bAdd);
    const int document = LastDocument();
    ASSERT_GT(document, 0);
    EXPECT_EQ(Codes(document), QStringLiteral("2 1 1250,5 1"));
    EXPECT_EQ(Stored(kDocumentCode, document, QStringLiteral("cisdok")), QStringLiteral("D2024-001"));
    EXPECT_TRUE(Stored(kDocumentCode, document, QStringLiteral("datpri"), "valdat").startsWith(QStringLiteral("3.2.2024")))
        << "booked on the day sent";

    book.GrdMain->SetActiveRow(1);
    path->Expect<TFrmipenden>([](TFrmipenden& window) {
        UserPath::Type(Field<TQDMEdit>(window, "castka"), QStringLiteral("1300"));
        window.PC->setCurrentWidget(window.tsPoznamka);
        UserPath::Type(Field<TQdmMemo>(window, "poznam"), QStringLiteral("Kancelářské potřeby"));
        UserPath::PressOk(window);
    });
    path->Click(book.bEdit);
    EXPECT_EQ(Codes(document), QStringLiteral("2 1 1300 1"));
    EXPECT_EQ(Stored(kDocumentCode, document, QStringLiteral("cisdok")), QStringLiteral("D2024-001")) << "kept";
    path->Reopen<TFrmipenden>(CashBook::ObjectType, document, [](TFrmipenden& window) {
        EXPECT_EQ(Field<TQDMEdit>(window, "castka").text(), QStringLiteral("1300"));
        EXPECT_EQ(Field<TQdmMemo>(window, "poznam").toPlainText(), QStringLiteral("Kancelářské potřeby"));
    });

    book.GrdMain->SetActiveRow(1);
    path->Click(book.bDelete);
    EXPECT_EQ(path->Value(QStringLiteral("SELECT sysgrp FROM penden WHERE ident=%1").arg(document)), QStringLiteral("1"));
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

// "Najít fakturu" in the document's "Akce": the invoices no document pays yet, in the invoices'
// list to pick from; the picked one is the invoice the stored document pays.
TEST_F(CashBookPaths, ADocumentFindsTheInvoiceItPays)
{
    // An issued invoice, stored as the invoice window stores it.
    auto invoices = NewSQLObject<TQDMevifakList>();
    invoices->SetModel(m_model.get());
    auto& invoice = NewDemoRecord<TQDMevifakItem>(*invoices, admin);
    invoice.ParamByName(QStringLiteral("odbeid"))->GetValueField()->SetAsInteger(1);
    auto& line = NewDemoRecord<TQDMfakpolItem>(invoice.GetLines(), admin);
    line.ParamByName(QStringLiteral("nazpol"))->SetText(QStringLiteral("Dodávka"));
    line.ParamByName(QStringLiteral("cendph"))->SetText(QStringLiteral("500"));
    line.EndEdit();
    invoice.EndEdit();
    SaveInBracket(*m_model, invoice);

    TFrmlpenden& book = OpenCashBook();
    path->Expect<TFrmipenden>([this](TFrmipenden& document) {
        UserPath::Choose(Field<TQDMComboBox>(document, "privyd"), QStringLiteral("příjem"));
        UserPath::Type(Field<TQDMEdit>(document, "castka"), QStringLiteral("500"));
        path->Trigger(document.actFindfak);
        UserPath::PressOk(document);
    });
    path->Expect<TFrmlevifak>([](TFrmlevifak& picker) {
        ASSERT_EQ(picker.GrdMain->RowLimit(), 1);
        picker.GrdMain->SetActiveRow(1);
        picker.bChoice->click();
    });
    path->Click(book.bAdd);
    const int document = LastDocument();
    EXPECT_EQ(StoredNumber(kDocumentCode, document, QStringLiteral("evifak")), invoice.Ident());
    path->Reopen<TFrmipenden>(CashBook::ObjectType, document, [](TFrmipenden&) {});
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

// "Banka" > "ČSOB" imports the sample statements the program ships: each record a document of the
// bank (incomes and expenses by their sign), not posted, with its symbols, account and note. The
// other sample holds the same payments in the other format: importing it updates the documents the
// first import made (same day, amount and symbol) and adds none.
TEST_F(CashBookPaths, TheShippedStatementsAreImportedFromTheBankMenu)
{
    struct Case
    {
        const char* item;
        const char* file;
        int added;
    };
    const Case cases[] = {
        {"ČSOB txt", "csob-ukazka.txt", 3},
        {"ČSOB - Interní sestava sestava", "csob-interni-ukazka.txt", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        TFrmlpenden& book = OpenCashBook();
        const int before = Number(QStringLiteral("SELECT COUNT(*) FROM penden"));
        ui->fileToOpen = QStringLiteral(BEACON_DATA_DIR "vypisy/") + QLatin1String(c.file);
        path->Menu({QStringLiteral("Banka"), QStringLiteral("ČSOB"), QString::fromUtf8(c.item)});
        EXPECT_EQ(Number(QStringLiteral("SELECT COUNT(*) FROM penden")), before + c.added);
        EXPECT_EQ(book.GrdMain->RowLimit(), 3) << "the list shows them";
        const QStringList documents = path->Rows(QStringLiteral("SELECT ident FROM penden ORDER BY ident"));
        ASSERT_EQ(documents.size(), 3);
        QStringList codes;
        for (const QString& document : documents)
            codes << Codes(document.toInt());
        EXPECT_EQ(codes, (QStringList{QStringLiteral("1 2 36300 2"), QStringLiteral("2 2 8470 2"), QStringLiteral("2 2 450 2")}));
        EXPECT_EQ(Stored(kDocumentCode, documents.at(0).toInt(), QStringLiteral("vssymb")), QStringLiteral("20240017"));
        EXPECT_TRUE(Stored(kDocumentCode, documents.at(1).toInt(), QStringLiteral("poznam"), "valtxt")
                        .contains(QStringLiteral("Kancelářské potřeby Horák a.s.")));
        path->Reopen<TFrmipenden>(CashBook::ObjectType, documents.at(0).toInt(), [](TFrmipenden& window) {
            EXPECT_EQ(Field<TQDMEdit>(window, "castka").text(), QStringLiteral("36300"));
        });
        path->CloseChild();
    }
    // The operation of the second format's code ("DWCOJB": 14) on the document the first made.
    EXPECT_EQ(StoredNumber(kDocumentCode, Number(QStringLiteral("SELECT MIN(ident) FROM penden")), QStringLiteral("operac")), 14);
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

// "Převody": the day and the amount asked, then an expense from one side and an income to the
// other, both posted.
TEST_F(CashBookPaths, ATransferStoresAnExpenseAndAnIncome)
{
    struct Case
    {
        const char* item;
        const char* codes; // the expense, then the income
    };
    const Case cases[] = {
        {"Hotovost -> Banka", "2 1 500 1|1 2 500 1"},
        {"Banka -> Hotovost", "2 2 500 1|1 1 500 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        TFrmlpenden& book = OpenCashBook();
        const int before = book.GrdMain->RowLimit();
        ui->inputs = {QStringLiteral("5.2.2024"), QStringLiteral("500")};
        path->Menu({QStringLiteral("Převody"), QString::fromUtf8(c.item)});
        const QStringList documents =
            path->Rows(QStringLiteral("SELECT ident FROM penden WHERE ident > (SELECT MAX(ident) - 2 FROM penden) ORDER BY ident"));
        ASSERT_EQ(documents.size(), 2);
        EXPECT_EQ(Codes(documents.at(0).toInt()) + u'|' + Codes(documents.at(1).toInt()), QString::fromUtf8(c.codes));
        EXPECT_EQ(book.GrdMain->RowLimit(), before + 2);
        path->CloseChild();
    }
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

} // namespace
