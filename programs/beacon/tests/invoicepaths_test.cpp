// Invoices as a user makes and settles them: "Nová vydaná faktura" and "Nová přijatá faktura" of
// the main window, the list "Fakturace" with its buttons and actions, the invoice window's lines,
// customer, payments page and "Další funkce...", and the after-save window "Pokračování na faktuře"
// with its PDF, e-mail and payment; each walked to the window's OK, the stored rows read back and
// the invoice opened anew.
#include "programpathfixture.h"

#include "modules/invoices/cashbookforms/cashbookwindows.h"
#include "modules/invoices/forms/invoiceforms.h"
#include "modules/invoices/records/cashbook.h"
#include "modules/invoices/records/invoices.h"
#include "modules/organizations/forms/correspondenceforms.h"
#include "modules/organizations/forms/organisationforms.h"
#include "modules/organizations/records/correspondence.h"
#include "shell/controls/paramcontrols.h"
#include "shell/forms/filterdialogs.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

using namespace beacon;
using namespace beacon::pathtest;

namespace {

const QString kCustomer = QStringLiteral("Pekárna U Dvořáků");

// The entry of a drop-down menu with that text (nullptr when there is none).
QAction* Entry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu ? menu->actions() : QList<QAction*>()) {
        if (QString(action->text()).remove(u'&') == text)
            return action;
    }
    return nullptr;
}

class InvoicePaths : public FirmPathTest
{
protected:
    void BeforeLogin(TLNVGlobal& global) override
    {
        FirmPathTest::BeforeLogin(global);
        auto partners = NewSQLObject<TQDMeviorgList>();
        partners->SetModel(&global.GetConnection());
        auto& partner = NewDemoRecord<TQDMeviorgItem>(*partners, 0);
        partner.ParamByName(QStringLiteral("nazfir"))->SetText(kCustomer);
        partner.ParamByName(QStringLiteral("uctcis"))->SetText(QStringLiteral("19-2000145399"));
        partner.EndEdit();
        auto& person = NewDemoRecord<TQDMevikonItem>(partner.GetContacts(), 0);
        person.ParamByName(QStringLiteral("jmepri"))->SetText(QStringLiteral("Jiří Dvořák"));
        person.ParamByName(QStringLiteral("firema"))->SetText(QStringLiteral("jiri@dvorak.example"));
        person.EndEdit();
        SaveInBracket(global.GetConnection(), partner);
        m_customer = partner.Ident();
        m_person = person.Ident();
    }

    // The invoice window expected: its customer chosen and one line added in the line dialog, typed
    // as the user types them; then OK. The dialogs of later steps are expected after these.
    void ExpectNewInvoice(const QString& number)
    {
        path->Expect<TFrmievifak>([this, number](TFrmievifak& window) {
            UserPath::Choose(*window.eodbeid, kCustomer);
            if (!number.isEmpty())
                UserPath::Type(*window.ecisfak, number);
            ShowPage(*window.PC, window.tsPolozky);
            UserPath::Choose(*window.eusedph, QStringLiteral("ano"));
            path->Click(Named(window, "bAddFakpol"));
            EXPECT_EQ(window.ecencel->text(), QStringLiteral("2420"));
            UserPath::PressOk(window);
        });
        path->Expect<TFrmifakpol>([](TFrmifakpol& line) {
            UserPath::Type(*line.enazpol, QStringLiteral("Servis pece"));
            UserPath::Type(*line.emnozst, QStringLiteral("2"));
            UserPath::Type(*line.ecenjed, QStringLiteral("1000"));
            UserPath::Choose(*line.eprodph, QStringLiteral("21"));
            UserPath::PressOk(line);
        });
    }

    TFrmlevifak& OpenInvoices()
    {
        path->Expect<TFrmlParqry>(UserPath::PressOk);
        path->Menu({QStringLiteral("Moduly"), QStringLiteral("Fakturace")});
        return path->Child<TFrmlevifak>();
    }

    static void PutCursorOn(TFrmlParams& list, int ident)
    {
        list.GrdMain->SetActiveRow(list.GetList()->IndexOf(list.GetList()->FindById(ident)) + 1);
    }

    int LastInvoice() const { return Number(QStringLiteral("SELECT MAX(ident) FROM evifak")); }
    int LastDocument() const { return Number(QStringLiteral("SELECT MAX(ident) FROM penden")); }
    // The documents that pay the invoice (`evifak`), by ident.
    QStringList PaymentsOf(int invoice) const
    {
        return path->Rows(QStringLiteral("SELECT refeid FROM parval WHERE reftbl=4 AND syspar=%1 AND valnum=%2 ORDER BY refeid")
                              .arg(CashBook::SysparInvoice)
                              .arg(invoice));
    }
    QString IssuedNumber(int n) const
    {
        return QStringLiteral("F%1-%2").arg(QDate::currentDate().year()).arg(n, 3, 10, QLatin1Char('0'));
    }

    int m_customer = 0;
    int m_person = 0;
};

// The two new invoices of the main window: each stored with its customer, line and totals; the
// issued one numbered and followed by "Pokračování na faktuře", whose payment document is stored
// linked to it; the received one keeps the number typed and goes on to nothing.
TEST_F(InvoicePaths, TheNewInvoicesOfTheMenuAreStoredAndAnIssuedOneGoesOnToItsFollowUp)
{
    struct Case
    {
        const char* action;
        const char* typedNumber;
        int kind; // drufak
        bool followUp;
    };
    const Case cases[] = {
        {"Nová vydaná faktura", "", 2, true},
        {"Nová přijatá faktura", "DOD-2024/77", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        ExpectNewInvoice(QString::fromUtf8(c.typedNumber));
        if (c.followUp) {
            path->Expect<TFrmIDoEvifak>([this](TFrmIDoEvifak& after) {
                EXPECT_TRUE(after.lHeading->text().contains(IssuedNumber(1))) << after.lHeading->text().toStdString();
                path->Click(after.bPayment);
                path->Click(after.bClose);
            });
            path->Expect<TFrmipenden>([](TFrmipenden& document) {
                EXPECT_EQ(document.findChild<TQDMEdit*>(QStringLiteral("ecastka"))->text(), QStringLiteral("2420"));
                UserPath::PressOk(document);
            });
        }
        path->Menu({QStringLiteral("Moduly"), QString::fromUtf8(c.action)});

        const int invoice = LastInvoice();
        ASSERT_GT(invoice, 0);
        const QString number = c.followUp ? IssuedNumber(1) : QString::fromUtf8(c.typedNumber);
        EXPECT_EQ(Stored(kInvoiceCode, invoice, QStringLiteral("cisfak")), number);
        EXPECT_EQ(StoredNumber(kInvoiceCode, invoice, QStringLiteral("drufak")), c.kind);
        EXPECT_EQ(StoredNumber(kInvoiceCode, invoice, QStringLiteral("odbeid")), m_customer);
        EXPECT_EQ(StoredNumber(kInvoiceCode, invoice, QStringLiteral("cencel")), 2420);
        const QStringList lines = path->Rows(QStringLiteral("SELECT ident FROM fakpol WHERE reftyp=50 AND refeid=%1").arg(invoice));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(Stored(kLineCode, lines.front().toInt(), QStringLiteral("nazpol"), "valtxt"), QStringLiteral("Servis pece"));
        EXPECT_EQ(StoredNumber(kLineCode, lines.front().toInt(), QStringLiteral("cendph")), 2420);
        const QStringList payments = PaymentsOf(invoice);
        ASSERT_EQ(payments.size(), c.followUp ? 1 : 0);
        if (c.followUp) {
            EXPECT_EQ(StoredNumber(kDocumentCode, payments.front().toInt(), QStringLiteral("castka")), 2420);
            EXPECT_EQ(StoredNumber(kDocumentCode, payments.front().toInt(), QStringLiteral("privyd")), CashBook::Income);
        }
        path->Reopen<TFrmievifak>(Invoice::ObjectType, invoice, [&](TFrmievifak& window) {
            EXPECT_EQ(window.ecisfak->text(), number);
            EXPECT_EQ(window.eodbeid->currentText(), kCustomer);
            ShowPage(*window.PC, window.tsPenden);
            EXPECT_EQ(window.Payments->GrdMain->RowLimit(), c.followUp ? 1 : 0);
        });
    }
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

// The list's buttons: "přidat" stores a new issued invoice (numbered, without the follow-up,
// which only the main window's action opens), "upravit" changes its line and customer (the
// customer made in the invoice window), "odstranit" recycles it.
TEST_F(InvoicePaths, TheListAddsEditsAndDeletesAnInvoice)
{
    TFrmlevifak& list = OpenInvoices();
    ExpectNewInvoice({});
    path->Click(list.bAdd);
    const int invoice = LastInvoice();
    ASSERT_GT(invoice, 0);
    EXPECT_EQ(Stored(kInvoiceCode, invoice, QStringLiteral("cisfak")), IssuedNumber(1));
    EXPECT_EQ(list.GrdMain->ParamText(list.ActiveRecord(), QStringLiteral("odbeid")), kCustomer) << "the column \"odběratel\"";

    PutCursorOn(list, invoice);
    path->Expect<TFrmievifak>([this](TFrmievifak& window) {
        path->Click(window.bAddOdbe);
        EXPECT_EQ(window.eodbeid->currentText(), QStringLiteral("Mlýn Horní Ves"));
        ShowPage(*window.PC, window.tsPolozky);
        window.GrdFakpol->SetActiveRow(1);
        path->Click(Named(window, "bEditFakpol"));
        EXPECT_EQ(window.ecencel->text(), QStringLiteral("3630"));
        UserPath::PressOk(window);
    });
    path->Expect<TFrmieviorg_files>([](TFrmieviorg_files& organisation) {
        UserPath::Type(*organisation.enazfir, QStringLiteral("Mlýn Horní Ves"));
        UserPath::PressOk(organisation);
    });
    path->Expect<TFrmifakpol>([](TFrmifakpol& line) {
        EXPECT_EQ(line.emnozst->text(), QStringLiteral("2"));
        UserPath::Type(*line.emnozst, QStringLiteral("3"));
        UserPath::PressOk(line);
    });
    path->Click(list.bEdit);
    const int mill = Number(QStringLiteral("SELECT refeid FROM apvorg WHERE valstr='Mlýn Horní Ves'"));
    ASSERT_GT(mill, 0);
    EXPECT_EQ(StoredNumber(7, mill, QStringLiteral("typfir")), 7);
    EXPECT_EQ(StoredNumber(kInvoiceCode, invoice, QStringLiteral("odbeid")), mill);
    EXPECT_EQ(StoredNumber(kInvoiceCode, invoice, QStringLiteral("cencel")), 3630);
    EXPECT_EQ(Number(QStringLiteral("SELECT COUNT(*) FROM fakpol WHERE refeid=%1").arg(invoice)), 1);
    path->Reopen<TFrmievifak>(Invoice::ObjectType, invoice, [](TFrmievifak& window) {
        EXPECT_EQ(window.eodbeid->currentText(), QStringLiteral("Mlýn Horní Ves"));
        EXPECT_EQ(window.ecencel->text(), QStringLiteral("3630"));
    });

    PutCursorOn(list, invoice);
    path->Click(list.bDelete);
    EXPECT_EQ(path->Value(QStringLiteral("SELECT sysgrp FROM evifak WHERE ident=%1").arg(invoice)), QStringLiteral("1"));
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

// The payments page of a stored invoice with the buttons of a list: "přidat" prefills a document
// from the invoice (due date, amount, link), "upravit" changes it, "vybrat..." marks it,
// "zvýraznění..." colours it, "odstranit" recycles it; each stored at once.
TEST_F(InvoicePaths, ThePaymentsPageAddsEditsMarksColoursAndRemovesDocuments)
{
    TFrmlevifak& list = OpenInvoices();
    ExpectNewInvoice({});
    path->Click(list.bAdd);
    const int invoice = LastInvoice();
    ASSERT_GT(invoice, 0);

    PutCursorOn(list, invoice);
    int document = 0;
    path->Expect<TFrmievifak>([&](TFrmievifak& window) {
        ShowPage(*window.PC, window.tsPenden);
        TFrmlParams& payments = *window.Payments;
        EXPECT_EQ(payments.bAkce->text(), QStringLiteral("další..."));
        path->Click(payments.bAdd);
        ASSERT_EQ(payments.GrdMain->RowLimit(), 1);
        document = payments.ActiveRecord() ? payments.ActiveRecord()->Ident() : 0;
        path->Click(payments.bEdit);
        path->Click(payments.bSelect);
        EXPECT_TRUE(payments.ActiveRecord()->Selected()) << "marked";
        path->Trigger(Entry(payments.bColor->DropDownMenu(), QStringLiteral("zelená")));
        UserPath::PressCancel(window);
    });
    path->Expect<TFrmipenden>([this](TFrmipenden& prefilled) {
        EXPECT_EQ(prefilled.findChild<TQDMEdit*>(QStringLiteral("ecastka"))->text(), QStringLiteral("2420"));
        EXPECT_EQ(prefilled.findChild<TQDMDateEdit*>(QStringLiteral("edatode"))->text(),
                  path->Value(QStringLiteral("SELECT p.valdat FROM parval p WHERE p.reftbl=5 AND p.syspar="
                                             "(SELECT ident FROM syspar WHERE typobj=50 AND nazpar='datspl') AND p.refeid=%1")
                                  .arg(LastInvoice()))
                      .section(u' ', 0, 0))
            << "the due date";
        UserPath::PressOk(prefilled);
    });
    path->Expect<TFrmipenden>([](TFrmipenden& stored) {
        stored.PC->setCurrentWidget(stored.tsPoznamka);
        UserPath::Type(*stored.findChild<TQdmMemo*>(QStringLiteral("epoznam")), QStringLiteral("zaplaceno převodem"));
        UserPath::PressOk(stored);
    });
    path->Click(list.bEdit);

    ASSERT_GT(document, 0);
    EXPECT_EQ(PaymentsOf(invoice), QStringList{QString::number(document)});
    EXPECT_EQ(StoredNumber(kDocumentCode, document, QStringLiteral("castka")), 2420);
    EXPECT_EQ(Stored(kDocumentCode, document, QStringLiteral("poznam"), "valtxt"), QStringLiteral("zaplaceno převodem"));
    EXPECT_EQ(path->Value(QStringLiteral("SELECT sysclr FROM penden WHERE ident=%1").arg(document)), QStringLiteral("2"));

    PutCursorOn(list, invoice);
    path->Expect<TFrmievifak>([this](TFrmievifak& window) {
        ShowPage(*window.PC, window.tsPenden);
        window.Payments->GrdMain->SetActiveRow(1);
        path->Click(window.Payments->bDelete);
        UserPath::PressCancel(window);
    });
    path->Click(list.bEdit);
    EXPECT_EQ(path->Value(QStringLiteral("SELECT sysgrp FROM penden WHERE ident=%1").arg(document)), QStringLiteral("1"));
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

// "Další funkce..." of the invoice window: the payment document shown or added ("Doklad neexistuje!"
// answered Yes), an unlinked document found by the variable symbol and linked ("Vyhledat doklad..."),
// one of the payments picked to pay it ("Platby"), and the invoice's PDF stored with it ("Uložit
// fakturu do formátu PDF").
TEST_F(InvoicePaths, TheFurtherFunctionsAddFindAndLinkPaymentsAndAttachThePdf)
{
    TFrmlevifak& list = OpenInvoices();
    ExpectNewInvoice({});
    path->Click(list.bAdd);
    const int invoice = LastInvoice();
    ASSERT_GT(invoice, 0);
    const QString symbol = path->Value(QStringLiteral("SELECT valstr FROM parval WHERE reftbl=5 AND refeid=%1 AND syspar="
                                                      "(SELECT ident FROM syspar WHERE typobj=50 AND nazpar='varsym')")
                                           .arg(invoice));
    // A bank payment entered in the cash book before the invoice was linked to it.
    auto documents = NewSQLObject<TQDMpendenList>();
    documents->SetModel(m_model.get());
    TQDMpendenItem& paid = documents->AddDocument();
    paid.BeginEdit();
    paid.SetNumber(QStringLiteral("privyd"), CashBook::Income);
    paid.SetNumber(QStringLiteral("castka"), 2420);
    paid.SetValueText(QStringLiteral("vssymb"), symbol);
    paid.EndEdit();
    SaveInBracket(*m_model, paid);

    QTemporaryDir folder;
    ui->fileToSave = folder.filePath(QStringLiteral("faktura.pdf"));
    ui->answers.push_back(UiAnswer::Yes);
    PutCursorOn(list, invoice);
    path->Expect<TFrmievifak>([&](TFrmievifak& window) {
        path->Trigger(window.actPendenAddEdit);
        EXPECT_EQ(ui->questions, QStringList{QStringLiteral("Doklad neexistuje!\r\nPřejete si přidat nový?")});
        path->Trigger(window.actPenden2);
        path->Trigger(window.actPenden);
        path->Trigger(window.actTiskFakturaPDF);
        ShowPage(*window.PC, window.tsPenden);
        EXPECT_EQ(window.Payments->GrdMain->RowLimit(), 2);
        UserPath::PressCancel(window);
    });
    path->Expect<TFrmipenden>(UserPath::PressOk);
    path->Expect<TFrmlParams>([](TFrmlParams& picker) {
        ASSERT_EQ(picker.GrdMain->RowLimit(), 1) << "the unlinked document of the symbol";
        picker.GrdMain->SetActiveRow(1);
        // The picker's own "Označit".
        picker.bChoice->click();
    });
    // "Platby": the invoice's payments to pick the one that pays it.
    path->Expect<TFrmlParams>([](TFrmlParams& picker) {
        ASSERT_EQ(picker.GrdMain->RowLimit(), 2);
        picker.GrdMain->SetActiveRow(2);
        picker.bChoice->click();
    });
    path->Click(list.bEdit);

    const QStringList payments = PaymentsOf(invoice);
    ASSERT_EQ(payments.size(), 2);
    EXPECT_TRUE(payments.contains(QString::number(paid.Ident())));
    const int added = payments.at(payments.at(0).toInt() == paid.Ident() ? 1 : 0).toInt();
    EXPECT_EQ(StoredNumber(kDocumentCode, added, QStringLiteral("zaucto")), CashBook::Posted);
    EXPECT_EQ(Stored(kDocumentCode, paid.Ident(), QStringLiteral("cisfak")), IssuedNumber(1));
    EXPECT_EQ(path->Rows(QStringLiteral("SELECT filena FROM storag WHERE reftbl=5 AND refeid=%1").arg(invoice)),
              QStringList{QStringLiteral("faktura.pdf")});
    EXPECT_EQ(ui->paths, QStringList{ui->fileToSave}) << "the PDF opened";
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

// "Další úkoly" of the list opens the after-save window of the invoice in the active row: "Poslat
// emailem" shows the e-mail with the PDF; Storno stores nothing for the mail service, "Odeslat"
// (saved) stores it to be sent to the customer's person. "Přidat doklad peněžního deníku" adds the
// payment document.
TEST_F(InvoicePaths, TheEmailOfAnInvoiceIsStoredOnlyWhenItIsSent)
{
    TFrmlevifak& list = OpenInvoices();
    ExpectNewInvoice({});
    path->Click(list.bAdd);
    const int invoice = LastInvoice();
    ASSERT_GT(invoice, 0);

    for (const bool send : {false, true}) {
        SCOPED_TRACE(send ? "sent" : "cancelled");
        PutCursorOn(list, invoice);
        path->Expect<TFrmIDoEvifak>([this](TFrmIDoEvifak& after) {
            path->Click(after.bEmail);
            path->Click(after.bClose);
        });
        path->Expect<TFrmiEvipos>([send](TFrmiEvipos& mail) {
            EXPECT_TRUE(mail.esubjec->text().startsWith(QStringLiteral("Faktura č.  F"))) << mail.esubjec->text().toStdString();
            EXPECT_EQ(mail.eodesla->currentText(), QStringLiteral("Jiří Dvořák"));
            EXPECT_EQ(mail.lOdesla->text(), QStringLiteral("Příjemce:"));
            if (send)
                UserPath::PressOk(mail);
            else
                UserPath::PressCancel(mail);
        });
        path->Trigger(list.actOtherActions);
        const QStringList letters = path->Rows(QStringLiteral("SELECT ident FROM evipos"));
        ASSERT_EQ(letters.size(), send ? 1 : 0) << "Storno leaves nothing for the mail service to send";
        if (send) {
            const int letter = letters.front().toInt();
            EXPECT_EQ(StoredNumber(kLetterCode, letter, QStringLiteral("stitek")), Correspondence::LabelToSend);
            EXPECT_EQ(StoredNumber(kLetterCode, letter, QStringLiteral("odesla")), m_person);
            EXPECT_EQ(Stored(kLetterCode, letter, QStringLiteral("subjec")), QStringLiteral("Faktura č.  ") + IssuedNumber(1));
            EXPECT_EQ(path->Rows(QStringLiteral("SELECT filena FROM storag WHERE reftbl=9 AND refeid=%1").arg(letter)),
                      QStringList{IssuedNumber(1) + QStringLiteral(".pdf")});
        }
    }

    PutCursorOn(list, invoice);
    path->Expect<TFrmipenden>(UserPath::PressOk);
    path->Trigger(list.actAddpenden);
    EXPECT_EQ(PaymentsOf(invoice).size(), 1);
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

} // namespace
