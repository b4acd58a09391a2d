// The windows of work reports on an embedded copy of the shipped schema: the dialog's worker pick,
// its day and time controls, the prices right, the orders found by typed order and product numbers,
// removing a record with Delete, saving on OK, the list with the records of the current report and
// the print read back from its PDF.
#include "modules/workreports/forms/workreportforms.h"

#include "base/formatsettings.h"
#include "linker/objectlinker.h"
#include "modules/orders/records/orders.h"
#include "modules/organizations/records/organisations.h"
#include "modules/organizations/records/registration.h"
#include "modules/workreports/records/workreports.h"
#include "shell/controls/boundcontrols.h"
#include "shell/forms/frmreport.h"
#include "shell/testing/errorwindows.h"
#include "shell/testing/modaldialogs.h"
#include "shell/testing/scriptedui.h"
#include "testing/embeddeddatabase.h"
#include "testing/testcontext.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace beacon {
namespace {

// Reads a datetime field of the item as "yyyy-MM-dd HH:mm", for comparing in the tests.
QString TimeText(const TSQLItemObject& item, const char* name)
{
    return FormatSettings::ToQDateTime(item.FieldByName(QLatin1String(name))->GetAsDateTime())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Fixture on the embedded schema. The context grants the prices right, and the fixture adds two
// workers and two saved organisations. It makes a new, unsaved report on both organisations,
// starting 6 May 2024 at 8:00.
class WorkReportFormsTest : public coretest::EmbeddedDatabaseTest
{
protected:
    void SetUp() override
    {
        EmbeddedDatabaseTest::SetUp();
        m_context.connection = m_model.get();
        m_context.appDir = QStringLiteral(BEACON_DATA_DIR "/");
        m_context.rightsMask = 1u << WorkReport::PricesRight;
        RegisterOrganizationClasses();
        // The replaced linker is kept for TearDown.
        m_previousLinker = SetLinker(std::make_unique<TKOBTarvescoLinker>());
        Exec(QStringLiteral(
            "INSERT INTO usride (ident, ncknam, realna, sysusr, paynaz, paycen, payjed) VALUES (11, 'jnovak', 'Jan Novák', 0, 'Montáž', 300, 1);\n"
            "INSERT INTO usride (ident, ncknam, realna, sysusr, paynaz, paycen, payjed) VALUES (12, 'kmala', 'Klára Malá', 0, 'Doprava', 12, 3);\n"));
        for (const char* name : {"Strojírny Žďár", "Pekárna U Dvořáků"}) {
            auto organisation = NewRecordOn<TQDMeviorgItem>(*m_model);
            organisation->BeginEdit();
            organisation->ParamByName(QStringLiteral("nazfir"))->SetText(QString::fromUtf8(name));
            organisation->EndEdit();
            SaveInBracket(*m_model, *organisation);
            m_records.push_back(organisation->Ident());
        }
        m_report = NewWorkReport(*m_model, m_records, Organisation::ObjectType);
        m_report->FieldByName(QStringLiteral("platod"))->SetAsDateTime(FormatSettings::FromQDateTime(QDateTime(QDate(2024, 5, 6), QTime(8, 0))));
    }
    // The report is freed before the linker is restored and the database closes.
    void TearDown() override
    {
        m_report.reset();
        SetLinker(std::move(m_previousLinker));
        EmbeddedDatabaseTest::TearDown();
    }

    // setCurrentIndex alone does not emit activated, so the signal is emitted to act as a user's
    // pick. A failed ASSERT returns from this helper only.
    static void Pick(QComboBox& combo, const QString& text)
    {
        const int index = combo.findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo.setCurrentIndex(index);
        emit combo.activated(index);
    }

    coretest::TestContext m_context;
    // Declared after m_context, so the scope opens on a built context and closes before it goes.
    AppContextScope m_scope{&m_context};
    coretest::UiServicesScope<shelltest::ScriptedUi> m_ui;
    shelltest::ErrorWindowsScope m_errors;
    std::unique_ptr<TKOBLinker> m_previousLinker;
    std::vector<int> m_records;
    std::unique_ptr<TQDMPaymenItem> m_report;
};

TEST_F(WorkReportFormsTest, PickingAWorkerAddsHimAndNamesTheWorkOnlyWhenItIsEmpty)
{
    TFrmipaymen dialog;
    dialog.SetItem(m_report.get());
    // Jan Novák's paynaz is 'Montáž' and his payjed is 1. Both go into the still-empty report.
    Pick(*dialog.cUsride, QStringLiteral("Jan Novák"));
    // The combo returns to index 0 after each pick.
    EXPECT_EQ(dialog.cUsride->currentIndex(), 0) << "the combo returns to its empty item";
    ASSERT_EQ(dialog.GrdUsers->rowCount(), 1);
    EXPECT_EQ(dialog.GrdUsers->item(0, 0)->text(), QStringLiteral("jnovak"));
    EXPECT_EQ(TextOrEmpty(*m_report, QStringLiteral("nazpol")), QStringLiteral("Montáž"));
    EXPECT_EQ(TextOrEmpty(*m_report, QStringLiteral("jedpol")), QStringLiteral("1"));

    // The work has a name now: the next worker leaves name and unit alone.
    Pick(*dialog.cUsride, QStringLiteral("Klára Malá"));
    EXPECT_EQ(dialog.GrdUsers->rowCount(), 2);
    EXPECT_EQ(TextOrEmpty(*m_report, QStringLiteral("nazpol")), QStringLiteral("Montáž"));
    EXPECT_EQ(TextOrEmpty(*m_report, QStringLiteral("jedpol")), QStringLiteral("1"));
}

TEST_F(WorkReportFormsTest, DayAndTimeControlsFollowTheReportAndSetIt)
{
    TFrmipaymen dialog;
    dialog.SetItem(m_report.get());
    EXPECT_EQ(dialog.dplatod->date(), QDate(2024, 5, 6));
    EXPECT_EQ(dialog.tplatod->currentText(), QStringLiteral("8:00"));
    // The time combo offers 48 times. 8:00, 10:30 and 13:30 are among them.
    EXPECT_EQ(dialog.tplatod->count(), 48);

    // The quantity in hours moves the end; its controls follow.
    m_report->FieldByName(QStringLiteral("jedpol"))->SetAsInteger(1);
    // The quantity uses a comma decimal. 8:00 plus 2.5 hours gives the end 10:30.
    m_report->FieldByName(QStringLiteral("mnopol"))->SetText(QStringLiteral("2,5"));
    EXPECT_EQ(dialog.tplatdo->currentText(), QStringLiteral("10:30"));

    // A time picked in the window sets the report's start, and the end moves with it.
    dialog.tplatod->setCurrentIndex(dialog.tplatod->findText(QStringLiteral("13:30")));
    EXPECT_EQ(TimeText(*m_report, "platod"), QStringLiteral("2024-05-06 13:30"));
    EXPECT_EQ(TimeText(*m_report, "platdo"), QStringLiteral("2024-05-06 16:00"));
    // Only the end's day changes, and its 16:00 stays.
    dialog.dplatdo->setDate(QDate(2024, 5, 7));
    EXPECT_EQ(TimeText(*m_report, "platdo"), QStringLiteral("2024-05-07 16:00"));

    // An end between the offered times keeps its time when only its day changes.
    m_report->FieldByName(QStringLiteral("mnopol"))->SetText(QStringLiteral("2,75"));
    EXPECT_EQ(TimeText(*m_report, "platdo"), QStringLiteral("2024-05-06 16:15"));
    EXPECT_EQ(dialog.tplatdo->currentIndex(), -1);
    dialog.dplatdo->setDate(QDate(2024, 5, 8));
    EXPECT_EQ(TimeText(*m_report, "platdo"), QStringLiteral("2024-05-08 16:15"));
}

TEST_F(WorkReportFormsTest, PricesShowOnlyWithThePricesRight)
{
    {
        TFrmipaymen dialog;
        dialog.SetItem(m_report.get());
        for (QWidget* control : dialog.PriceControls)
            EXPECT_FALSE(control->isHidden());
    }
    m_context.rightsMask = 0;
    TFrmipaymen dialog;
    dialog.SetItem(m_report.get());
    // The list must not be empty, or the loop below would check nothing.
    ASSERT_FALSE(dialog.PriceControls.empty());
    for (QWidget* control : dialog.PriceControls)
        EXPECT_TRUE(control->isHidden());
}

// Two stored orders and a device (a product) joined to the second.
class WorkReportSearchTest : public WorkReportFormsTest
{
protected:
    // Orders Z2024-007 and Z2024-008 are saved. A device with product number 00042 gets an order
    // link to the second order. The link is set up as new before its fields are edited. m_report
    // is then replaced by a report of the order type with no records.
    void SetUp() override
    {
        WorkReportFormsTest::SetUp();
        RegisterOrderClasses();
        for (const char* number : {"Z2024-007", "Z2024-008"}) {
            auto order = NewRecordOn<TQDMevizakItem>(*m_model);
            order->BeginEdit();
            order->SetText(QStringLiteral("ciszak"), QLatin1String(number));
            order->EndEdit();
            SaveInBracket(*m_model, *order);
            m_orders.push_back(order->Ident());
        }
        auto device = NewRecordOn<TQDMeviproItem>(*m_model);
        device->BeginEdit();
        device->SetText(QStringLiteral("ciskom"), QStringLiteral("00042"));
        TSQLItemObject* link = device->GetOrderLinks().NewItem();
        link->SetModel(m_model.get());
        link->SetNew(true);
        link->InitNew();
        link->BeginEdit();
        link->FieldByName(QStringLiteral("evizak"))->SetAsInteger(m_orders[1]);
        link->EndEdit();
        device->EndEdit();
        SaveInBracket(*m_model, *device);
        m_report = NewWorkReport(*m_model, {}, Order::ObjectType);
    }
    std::vector<int> m_orders;
};

TEST_F(WorkReportSearchTest, TypedNumbersLinkTheOrderTheyFindOnceAndUnknownOnesSaySo)
{
    TFrmipaymen dialog;
    dialog.SetItem(m_report.get());
    // Cases run in order on one dialog, so links accumulate. Each case's links is the grid
    // expected after that case.
    struct Case {
        const char* edit;
        const char* typed;
        const char* error; // empty: the order is linked
        QStringList links; // the grid afterwards
        bool enter = false; // Enter in the edit instead of "přidat"
    };
    const Case cases[] = {
        {"eciszak", "Z2024-007", "", {"Z2024-007"}},
        {"eciszak", "Z2024-999", "takové číslo zakázky neexistuje", {"Z2024-007"}, true},
        // A device's number is no order number, and a product number is no order's.
        {"eciszak", "00042", "takové číslo zakázky neexistuje", {"Z2024-007"}},
        {"eciskom", "Z2024-007", "takové číslo produktu neexistuje", {"Z2024-007"}},
        {"eciszak", "", "takové číslo zakázky neexistuje", {"Z2024-007"}},
        {"eciszak", "x' OR '1'='1", "takové číslo zakázky neexistuje", {"Z2024-007"}},
        // The product finds the order it is joined to.
        {"eciskom", " 00042 ", "", {"Z2024-007", "Z2024-008"}, true},
        // The same order a second time, by its number or by its product.
        {"eciszak", "Z2024-007", "Tento záznam je již k výkazu připojen", {"Z2024-007", "Z2024-008"}},
        {"eciskom", "00042", "Tento záznam je již k výkazu připojen", {"Z2024-007", "Z2024-008"}},
    };
    // SCOPED_TRACE names the edit and the typed text in any failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " " + c.typed);
        const int errors = m_errors.count;
        const bool byOrder = QLatin1String(c.edit) == QLatin1String("eciszak");
        QLineEdit* edit = byOrder ? dialog.eciszak : dialog.eciskom;
        edit->setText(QString::fromUtf8(c.typed));
        // Enter in the edit must act like the edit's button.
        if (c.enter)
            QTest::keyClick(edit, Qt::Key_Return);
        else
            QTest::mouseClick(byOrder ? dialog.btnZakazka : dialog.btnProdukt, Qt::LeftButton);
        // A case with an error expects one more error window, whose text starts with that message.
        if (*c.error) {
            EXPECT_EQ(m_errors.count, errors + 1);
            EXPECT_TRUE(m_errors.last.text.startsWith(QString::fromUtf8(c.error))) << m_errors.last.text.toStdString();
        } else {
            EXPECT_EQ(m_errors.count, errors) << m_errors.last.text.toStdString();
        }
        // The grid's first column lists the linked records.
        QStringList shown;
        for (int row = 0; row < dialog.GrdZakazky->rowCount(); ++row)
            shown << dialog.GrdZakazky->item(row, 0)->text();
        EXPECT_EQ(shown, c.links);
    }
    // The report itself holds the two links. The one at position 1 came through the product and is
    // the second order, of the order type.
    TQDMPayzakList& links = m_report->GetLinks();
    ASSERT_EQ(links.Count(), 2);
    EXPECT_EQ(links.Link(1)->RecordIdent(), m_orders[1]);
    EXPECT_EQ(links.Link(1)->ObjectType(), Order::ObjectType);
}

TEST_F(WorkReportFormsTest, DeleteRemovesTheRecordAndOkSavesTheReport)
{
    // The handler runs inside EditWorkReport. It checks the two records in creation order, deletes
    // the first with Delete, renames the work and presses OK.
    shelltest::WhenModal<TFrmipaymen>([](TFrmipaymen& dialog) {
        ASSERT_EQ(dialog.GrdZakazky->rowCount(), 2);
        EXPECT_EQ(dialog.GrdZakazky->item(1, 0)->text(), QStringLiteral("Pekárna U Dvořáků"));
        dialog.GrdZakazky->setCurrentCell(0, 0);
        QTest::keyClick(dialog.GrdZakazky, Qt::Key_Delete);
        EXPECT_EQ(dialog.GrdZakazky->rowCount(), 1);
        dialog.enazpol->setText(QStringLiteral("Servis"));
        dialog.actOK->trigger();
    });
    // EditWorkReport returns true once the dialog ends with OK.
    ASSERT_TRUE(EditWorkReport(*m_report, nullptr));
    EXPECT_EQ(m_errors.count, 0) << m_errors.last.text.toStdString();
    // Committed rows show the saved name and only the record that was left.
    EXPECT_EQ(Committed(QStringLiteral("SELECT nazpol FROM paymen")), QStringList{QStringLiteral("Servis")});
    EXPECT_EQ(Committed(QStringLiteral("SELECT refeid FROM payzak")), QStringList{QString::number(m_records[1])});
}

TEST_F(WorkReportFormsTest, ListShowsTheRecordsOfTheCurrentReportAndPrints)
{
    // The report is filled in: 4 hours at 450 per unit, with worker 11.
    m_report->FieldByName(QStringLiteral("nazpol"))->SetText(QStringLiteral("Oprava lisu"));
    m_report->FieldByName(QStringLiteral("jedpol"))->SetAsInteger(1);
    m_report->FieldByName(QStringLiteral("mnopol"))->SetAsFloat(4);
    m_report->FieldByName(QStringLiteral("jedcen"))->SetAsFloat(450);
    m_report->AddWorker(11);
    m_report->EndEdit();
    SaveInBracket(*m_model, *m_report);
    TQDMPaymenList list;
    list.SetModel(m_model.get());
    // Loading May 2024 for worker 11 finds just this report.
    LoadWorkReports(list, 11, QDate(2024, 5, 1), QDate(2024, 5, 31));
    ASSERT_EQ(list.Count(), 1);

    TFrmlpaymen window;
    window.SetList(&list);
    // RefreshLinks fills the records grid from the current report: both organisations, with the
    // type text in column 2.
    window.RefreshLinks();
    ASSERT_EQ(window.GrdLinks->rowCount(), 2);
    EXPECT_EQ(window.GrdLinks->item(0, 0)->text(), QStringLiteral("Strojírny Žďár"));
    EXPECT_EQ(window.GrdLinks->item(0, 2)->text(), QStringLiteral("Organizace"));
    EXPECT_TRUE(window.actVykaz->isEnabled());

    TFormReport report;
    FillWorkReportPrint(report, list);
    const QString file = ScratchPath() + QStringLiteral("/vykaz.pdf");
    // The print is exported to PDF and read back with pdftotext in layout mode, with up to 60
    // seconds for it to finish.
    report.ExportPDF(file);
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    // The PDF text must contain the title, the worker, the work, the start 6 May 2024 8:00, the 4
    // hours and the total 1800 (4 × 450).
    for (const QString& expected : {QStringLiteral("Výkaz práce"), QStringLiteral("Jan Novák"), QStringLiteral("Oprava lisu"),
                                    QStringLiteral("6.5.2024 8:00"), QStringLiteral("4 hod"), QStringLiteral("1800")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
}

} // namespace
} // namespace beacon
