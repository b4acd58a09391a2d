// The order and device windows on an embedded copy of the shipped schema, offscreen: invoices
// from marked expenses and from work reports (stored only on OK), the permit table bound to its
// parameters, the nest and connection counts, GPS text from the clipboard, the encoded map page,
// the balloon of an order without number, the extra-parameter dialog and the order print.
#include "modules/orders/forms/orderforms.h"

#include "modules/invoices/forms/invoiceforms.h"
#include "modules/invoices/records/invoices.h"
#include "modules/orders/forms/tests/orderwindowsfixture.h"
#include "modules/orders/records/orders.h"
#include "modules/organizations/records/organisations.h"
#include "modules/workreports/records/workreports.h"
#include "paramrecords/extraparams.h"
#include "shell/controls/pelcombo.h"
#include "shell/forms/frmreport.h"
#include "shell/testing/modaldialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace beacon {
namespace {

// Order window tests on the fixture's database with the clock fixed at 2024-04-10 09:00. Helpers
// create stored organisations, orders with expense lines, and panels linked to an order.
class OrderFormsTest : public ordertest::OrderWindowsFixture
{
protected:
    // The fixed day is what the work-report test expects in faktdn.
    OrderFormsTest() : OrderWindowsFixture(WallTime::FromDate(QDate(2024, 4, 10), 9, 0)) {}

    void SetUp() override
    {
        // Must run first: the base SetUp provides the model, the linker and the scripted UI that
        // the registrations and lists below rely on.
        OrderWindowsFixture::SetUp();
        m_context.appDir = QStringLiteral(BEACON_DATA_DIR "/");
        // Registers the parameter, invoice, work-report and order classes and forms so the linker
        // can open their windows by type.
        RegisterParamFormClasses();
        RegisterInvoiceClasses();
        RegisterInvoiceForms();
        RegisterWorkReportClasses();
        RegisterOrderForms();
        // Lists need the model before NewIn adds records to them.
        m_orders.SetModel(m_model.get());
        m_devices.SetModel(m_model.get());
        // Used as evifir of every Order and as vlapro in the storno test; its name is checked in
        // the combo and in the print.
        m_customer = Organisation(QStringLiteral("Reklama Novák s.r.o."));
    }

    int Organisation(const QString& name)
    {
        auto organisation = NewRecordOn<TQDMeviorgItem>(*m_model);
        organisation->BeginEdit();
        organisation->ParamByName(QStringLiteral("nazfir"))->SetText(name);
        organisation->EndEdit();
        SaveInBracket(*m_model, *organisation);
        // The ident is read after SaveInBracket has stored the record.
        return organisation->Ident();
    }
    // A stored order of the customer with expenses of these prices.
    TQDMevizakItem& Order(std::initializer_list<double> expenses)
    {
        auto& order = NewIn<TQDMevizakItem>(m_orders);
        // The print test looks for "Zakázka ZB-1".
        order.SetText(QStringLiteral("ciszak"), QStringLiteral("ZB-1"));
        order.SetNumParam(QStringLiteral("evifir"), m_customer);
        // Lines are named "Výdaj 1", "Výdaj 2" and so on; the tests find them by these names.
        int n = 0;
        for (double price : expenses) {
            auto& line = NewIn<TQDMfakpolItem>(order.GetLines());
            line.ParamByName(QStringLiteral("nazpol"))->SetText(QStringLiteral("Výdaj %1").arg(++n));
            // Quantity 1 makes each line's total equal its price: lines of 200 and 300 sum to 500.
            line.SetNumParam(QStringLiteral("mnozst"), 1);
            line.SetNumParam(QStringLiteral("cenjed"), price);
            line.EndEdit();
        }
        order.EndEdit();
        SaveInBracket(*m_model, order);
        return order;
    }
    TQDMeviproItem& Panel(int order, const QString& nest)
    {
        auto& panel = NewIn<TQDMeviproItem>(m_devices);
        // The panel reaches its order through a link row, which is new, initialised, given evizak
        // and closed before the panel is saved.
        auto* link = panel.GetOrderLinks().NewItem();
        link->SetModel(m_model.get());
        link->SetNew(true);
        link->InitNew();
        link->FieldByName(QStringLiteral("evizak"))->SetAsInteger(order);
        link->EndEdit();
        // Every panel gets ciskom "00001", which the id and map tests expect.
        panel.SetText(QStringLiteral("ciskom"), QStringLiteral("00001"));
        panel.SetText(QStringLiteral("cishni"), nest);
        panel.EndEdit();
        SaveInBracket(*m_model, panel);
        return panel;
    }
    // Exports the PDF and reads pdftotext -layout output from stdout ("-"), waiting up to 60 s. If
    // the tool cannot run, the text is empty and the print checks fail.
    static QStringList Pdf(TFormReport& report, const QString& file)
    {
        report.ExportPDF(file);
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    }

    TQDMevizakList m_orders;
    TQDMeviproList m_devices;
    int m_customer = 0;
};

TEST_F(OrderFormsTest, InvoiceFromMarkedExpensesMarksThemOnlyWhenStored)
{
    TQDMevizakItem& order = Order({100, 200, 300});
    TQDMfakpolList& expenses = order.GetLines();
    expenses.GetLine(1)->SetSelected(true);
    expenses.GetLine(2)->SetSelected(true);
    // sysclr is read as 0 when missing; invoiced lines get Order::DoneColour.
    const auto colour = [&](int i) { return IntegerOrZero(*expenses.GetLine(i), QStringLiteral("sysclr")); };

    // WhenModal handles the next TFrmievifak shown modally, so it must be queued before the call
    // that opens the dialog.
    shelltest::WhenModal<TFrmievifak>([](TFrmievifak& dialog) {
        EXPECT_EQ(dialog.Invoice()->GetLines().Count(), 2);
        dialog.actCancel->trigger();
    });
    EXPECT_EQ(InvoiceFromExpenses(order, 1, nullptr), 0);
    EXPECT_NE(colour(1), Order::DoneColour) << "Storno marks nothing";
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM evifak")), 0);

    shelltest::WhenModal<TFrmievifak>([](TFrmievifak& dialog) { dialog.actOK->trigger(); });
    const int invoice = InvoiceFromExpenses(order, 1, nullptr);
    EXPECT_EQ(m_errors.count, 0) << m_errors.last.text.toStdString();
    ASSERT_GT(invoice, 0);
    EXPECT_EQ(Committed(QStringLiteral("SELECT CAST(SUM(v.valnum) AS INTEGER) FROM parval v JOIN syspar s ON "
                                       "s.ident=v.syspar JOIN fakpol f ON f.ident=v.refeid WHERE s.typobj=60 AND "
                                       "s.nazpar='cendph' AND f.refeid=%1 AND f.reftyp=50").arg(invoice)),
              QStringList{QStringLiteral("500")});
    EXPECT_NE(colour(0), Order::DoneColour);
    EXPECT_EQ(colour(1), Order::DoneColour);
    EXPECT_EQ(colour(2), Order::DoneColour);

    // None marked: the active expense alone.
    for (int i = 0; i < 3; ++i)
        expenses.GetLine(i)->SetSelected(false);
    shelltest::WhenModal<TFrmievifak>([](TFrmievifak& dialog) {
        ASSERT_EQ(dialog.Invoice()->GetLines().Count(), 1);
        EXPECT_EQ(dialog.Invoice()->GetLines().GetLine(0)->ParamByName(QStringLiteral("nazpol"))->GetText(),
                  QStringLiteral("Výdaj 1"));
        dialog.actCancel->trigger();
    });
    InvoiceFromExpenses(order, 1, nullptr);
}

TEST_F(OrderFormsTest, InvoiceFromWorkReportsUpdatesTheOrderOnlyWhenStored)
{
    TQDMevizakItem& order = Order({});
    const int other = Order({}).Ident();
    // One report tied to both orders: 4 hours at 500.
    auto report = NewWorkReport(*m_model, {order.Ident(), other}, Order::ObjectType);
    report->FieldByName(QStringLiteral("nazpol"))->SetText(QStringLiteral("Montáž panelu"));
    report->FieldByName(QStringLiteral("mnopol"))->SetAsFloat(4);
    report->FieldByName(QStringLiteral("jedpol"))->SetAsInteger(WorkReport::UnitHours);
    report->FieldByName(QStringLiteral("jedcen"))->SetAsFloat(500);
    report->EndEdit();
    SaveInBracket(*m_model, *report);

    shelltest::WhenModal<TFrmievifak>([](TFrmievifak& dialog) { dialog.actCancel->trigger(); });
    EXPECT_EQ(InvoiceFromWorkReports(order, nullptr), 0);
    // Cancel returns 0 and writes no fakcis.
    EXPECT_EQ(order.Text(QStringLiteral("fakcis")), QString()) << "Storno leaves the order";

    shelltest::WhenModal<TFrmievifak>([](TFrmievifak& dialog) {
        TQDMfakpolList& lines = dialog.Invoice()->GetLines();
        ASSERT_EQ(lines.Count(), 1);
        EXPECT_EQ(lines.GetLine(0)->NumParam(QStringLiteral("cendph")), 2000) << "a report on two orders bills each its whole 4 × 500";
        dialog.actOK->trigger();
    });
    ASSERT_GT(InvoiceFromWorkReports(order, nullptr), 0);
    // On OK the invoice number is written to the order and the order is saved.
    EXPECT_EQ(order.Text(QStringLiteral("fakcis")), QStringLiteral("F2024-001"));
    EXPECT_FALSE(order.IsModified()) << "saved with the invoice number";
    EXPECT_EQ(order.DateParam(QStringLiteral("faktdn")), QDate(2024, 4, 10));
}

TEST_F(OrderFormsTest, PermitTableBindsItsFortyFourParameters)
{
    TQDMevizakItem& order = Order({});
    order.BeginEdit();
    TFrmievizak_pan window;
    window.SetItem(&order);
    int bound = 0;
    // Each permit row prefix joined with each column name gives a parameter name; its control is
    // "e" + name inside tsPermits.
    for (const TPermitRow& row : kPermitRows) {
        for (const char* column : kPermitColumns) {
            const QString name = QLatin1String(row.prefix) + QLatin1String(column);
            auto* control = window.tsPermits->findChild<QWidget*>(QStringLiteral("e") + name);
            ASSERT_TRUE(control) << name.toStdString();
            TQDMparamsItem* parameter = order.FindParam(name);
            ASSERT_TRUE(parameter) << name.toStdString();
            if (auto* edit = qobject_cast<QLineEdit*>(control)) {
                // A line edit must show the parameter's text as soon as it changes.
                parameter->SetText(name + QStringLiteral("!"));
                EXPECT_EQ(edit->text(), name + QStringLiteral("!"));
            } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
                // A combo set to value 1 must show the parameter's own text, and that text must be
                // non-empty, so 1 is a real choice.
                parameter->GetValueField()->SetAsInteger(1);
                EXPECT_EQ(combo->currentText(), parameter->GetText()) << name.toStdString();
                EXPECT_FALSE(combo->currentText().isEmpty()) << name.toStdString();
            } else {
                ADD_FAILURE() << "no edit or combo for " << name.toStdString();
            }
            ++bound;
        }
    }
    // 44 is rows × columns; a change in either table changes the count.
    EXPECT_EQ(bound, 44);
}

TEST_F(OrderFormsTest, CountLabelsShowPanelsSharingTheNumbers)
{
    const int order = Order({}).Ident();
    // Three panels share nest hn-00007 on one order.
    Panel(order, QStringLiteral("hn-00007"));
    Panel(order, QStringLiteral("hn-00007"));
    TQDMeviproItem& panel = Panel(order, QStringLiteral("hn-00007"));
    panel.BeginEdit();
    TFrmievipro_pan window;
    window.SetItem(&panel);
    // The count "(3)" includes the panel being shown; nothing is connected, so "(0)".
    EXPECT_EQ(window.lNestCount->text(), QStringLiteral("(3)"));
    EXPECT_EQ(window.lConnectionCount->text(), QStringLiteral("(0)"));
    panel.SetText(QStringLiteral("cishni"), QStringLiteral("hn-00008"));
    EXPECT_EQ(window.lNestCount->text(), QStringLiteral("(0)")) << "the typed number is not stored yet";
    // Generating gives hn-00001 for the nest; the id keeps ciskom 00001 and derives cispid
    // "X00001".
    window.actGenerateNestExecute();
    EXPECT_EQ(panel.Text(QStringLiteral("cishni")), QStringLiteral("hn-00001"));
    window.actGenerateIdExecute();
    EXPECT_EQ(panel.Text(QStringLiteral("ciskom")), QStringLiteral("00001"));
    EXPECT_EQ(panel.Text(QStringLiteral("cispid")), QStringLiteral("X00001"));
}

TEST_F(OrderFormsTest, StornoInANewOrganisationKeepsThePreviousOne)
{
    TQDMeviproItem& panel = Panel(Order({}).Ident(), QString());
    panel.BeginEdit();
    // vlapro holds the customer before the window binds, so the combo starts on its name.
    panel.ParamByName(QStringLiteral("vlapro"))->GetValueField()->SetAsInteger(m_customer);
    TFrmievipro_pan window;
    window.SetItem(&panel);
    auto* add = window.findChild<QPushButton*>(QStringLiteral("bNew_vlapro"));
    ASSERT_TRUE(add);
    const int organisations = CountRows(QStringLiteral("SELECT COUNT(*) FROM eviorg"));
    // The new-organisation dialog is cancelled.
    shelltest::WhenModal<TFrmiparamsSheets>([](TFrmiparamsSheets& dialog) { dialog.actCancel->trigger(); });
    add->click();
    // After cancel the previous owner, the row count and the combo text are all unchanged.
    EXPECT_EQ(RoundedIntegerOrZero(panel.ParamByName(QStringLiteral("vlapro"))->GetValueField()), m_customer);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM eviorg")), organisations) << "nothing stored";
    auto* owner = window.findChild<TPelComboBox*>(QStringLiteral("evlapro"));
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->currentText(), QStringLiteral("Reklama Novák s.r.o."));
}

TEST_F(OrderFormsTest, GpsFromTheClipboardAndTheMapPageEncoded)
{
    // Each case gives clipboard text, whether it is taken, and the expected x and y with decimal
    // commas.
    const struct {
        const char* text;
        bool taken;
        const char* x;
        const char* y;
    } cases[] = {
        {"50.0875, 14.4213", true, "50,0875", "14,4213"},
        {"50.0875,14.4213,7", true, "50,0875", "14,4213,7"},
        {"50.0875 14.4213", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        QString x;
        QString y;
        EXPECT_EQ(GpsFromClipboardText(QLatin1String(c.text), x, y), c.taken) << c.text;
        EXPECT_EQ(x, QLatin1String(c.x)) << c.text;
        EXPECT_EQ(y, QLatin1String(c.y)) << c.text;
    }

    // The mapserver setting gives the map page's host.
    m_context.settings[QStringLiteral("mapserver")] = QStringLiteral("https://mapy.firma.cz");
    TQDMeviproItem& panel = Panel(Order({}).Ident(), QString());
    panel.BeginEdit();
    // An address with & and # tests that the query is encoded.
    panel.SetText(QStringLiteral("lokadr"), QStringLiteral("Na Příkopě 5&x=1#a"));
    TFrmievipro_pan window;
    window.SetItem(&panel);
    QApplication::clipboard()->setText(QStringLiteral("50.0875, 14.4213"));
    window.actFromClipboardExecute();
    EXPECT_EQ(panel.Text(QStringLiteral("gpssox")), QStringLiteral("50,0875"));
    window.actShowExecute();
    // The scripted UI records opened URLs instead of opening them.
    ASSERT_EQ(m_ui->opened.size(), 1);
    const QUrl page(m_ui->opened.first());
    EXPECT_EQ(page.host(), QStringLiteral("mapy.firma.cz"));
    EXPECT_EQ(page.path(), QStringLiteral("/tarvesco/show_gps.asp"));
    const QUrlQuery query(page);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("x"), QUrl::FullyDecoded), QStringLiteral("50,0875"));
    // The description is ciskom, a space, the address and a trailing space. It decodes back
    // intact, and no key "a" appears, so & and # were encoded.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("description"), QUrl::FullyDecoded),
              QStringLiteral("00001 Na Příkopě 5&x=1#a "));
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("a"))) << "the address cannot add keys";
}

TEST_F(OrderFormsTest, AnOwnOrderWithoutNumberAnnouncesItInABalloon)
{
    TTVMevizakList own;
    own.SetModel(m_model.get());
    // A new own order with an empty number must raise the balloon as soon as the window binds it.
    auto& order = NewIn<TTVMevizakItem>(own);
    TFrmiEvizak_tarvesco window;
    window.SetItem(&order);
    EXPECT_EQ(m_ui->balloons, QStringList{QStringLiteral("1|Číslo zakázky|pokud ponecháte číslo zakázky prázdné, bude "
                                                         "automaticky doplněno při uložení pořadovým číslem v roce")});
    // The customer page exists and the description page is among PC's pages.
    EXPECT_TRUE(window.tsCustomer);
    EXPECT_GE(window.PC->indexOf(window.tsPopis), 0);
}

TEST_F(OrderFormsTest, ParameterDialogCreatesATypedNameOnceAndKeepsIt)
{
    TQDMevizakItem& order = Order({});
    TQDMEviparList& extra = order.GetExtraParams();
    auto& parameter = NewIn<TQDMEviparItem>(extra);
    TFrmiEviparItem dialog;
    dialog.SetItem(&parameter);
    // A blank name creates nothing.
    EXPECT_EQ(dialog.NameTyped(QStringLiteral("  ")), nullptr);
    TSQLItemObject* made = dialog.NameTyped(QStringLiteral("Osvětlení"));
    ASSERT_TRUE(made);
    const int ident = made->Ident();
    // A created name stays selected and is found, not created again, the second time: one cispar
    // row with typobj 3. nazpar stores that row's ident as text.
    EXPECT_EQ(dialog.enazpar->currentText(), QStringLiteral("Osvětlení")) << "the chosen name stays";
    made = dialog.NameTyped(QStringLiteral("Osvětlení"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Ident(), ident) << "the second time it is found";
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM cispar WHERE nazpar='Osvětlení' AND typobj=3")), 1);
    EXPECT_EQ(parameter.ParamByName(QStringLiteral("nazpar"))->GetValueField()->GetText(), QString::number(ident));
    // A typed value goes straight to hodpar.
    dialog.ValueTyped(QStringLiteral("LED"));
    EXPECT_EQ(parameter.ParamByName(QStringLiteral("hodpar"))->GetText(), QStringLiteral("LED"));
}

TEST_F(OrderFormsTest, OrderPrintRowsAndText)
{
    TFormReport empty;
    // An order without lines still fills the empty rows.
    FillOrderReport(empty, Order({}));
    // title, caption, order, header, 12 empty rows, totals
    EXPECT_EQ(empty.Report().bands().size(), 17u);

    TQDMevizakItem& order = Order({1200, 800});
    TFormReport report;
    FillOrderReport(report, order);
    EXPECT_EQ(report.Report().bands().size(), 11u) << "two lines and four empty rows";
    const QString text = Pdf(report, ScratchPath() + QStringLiteral("/zakazka.pdf")).join(QLatin1Char('\n'));
    EXPECT_TRUE(text.contains(QStringLiteral("Zakázka ZB-1"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Reklama Novák s.r.o."))) << text.toStdString();
    // Lines print in order, with the total after the first line.
    const qsizetype first = text.indexOf(QStringLiteral("Výdaj 1"));
    const qsizetype total = text.indexOf(QStringLiteral("Celkem:"));
    EXPECT_TRUE(first >= 0 && first < text.indexOf(QStringLiteral("Výdaj 2")) && total > first) << text.toStdString();
}

} // namespace
} // namespace beacon
