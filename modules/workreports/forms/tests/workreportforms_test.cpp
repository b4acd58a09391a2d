// The windows of work reports on an embedded copy of the shipped schema: the dialog's worker pick,
// its day and time controls, the prices right, removing a record with Delete, saving on OK, the list
// with the records of the current report and the print read back from its PDF.
#include "modules/workreports/forms/workreportforms.h"

#include "base/formatsettings.h"
#include "linker/objectlinker.h"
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
#include <QProcess>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace beacon {
namespace {

QString TimeText(const TSQLItemObject& item, const char* name)
{
    return FormatSettings::ToQDateTime(item.FieldByName(QLatin1String(name))->GetAsDateTime())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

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
    void TearDown() override
    {
        m_report.reset();
        SetLinker(std::move(m_previousLinker));
        EmbeddedDatabaseTest::TearDown();
    }

    static void Pick(QComboBox& combo, const QString& text)
    {
        const int index = combo.findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo.setCurrentIndex(index);
        emit combo.activated(index);
    }

    coretest::TestContext m_context;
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
    Pick(*dialog.cUsride, QStringLiteral("Jan Novák"));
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
    EXPECT_EQ(dialog.tplatod->count(), 48);

    // The quantity in hours moves the end; its controls follow.
    m_report->FieldByName(QStringLiteral("jedpol"))->SetAsInteger(1);
    m_report->FieldByName(QStringLiteral("mnopol"))->SetText(QStringLiteral("2,5"));
    EXPECT_EQ(dialog.tplatdo->currentText(), QStringLiteral("10:30"));

    // A time picked in the window sets the report's start, and the end moves with it.
    dialog.tplatod->setCurrentIndex(dialog.tplatod->findText(QStringLiteral("13:30")));
    EXPECT_EQ(TimeText(*m_report, "platod"), QStringLiteral("2024-05-06 13:30"));
    EXPECT_EQ(TimeText(*m_report, "platdo"), QStringLiteral("2024-05-06 16:00"));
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
    ASSERT_FALSE(dialog.PriceControls.empty());
    for (QWidget* control : dialog.PriceControls)
        EXPECT_TRUE(control->isHidden());
}

TEST_F(WorkReportFormsTest, DeleteRemovesTheRecordAndOkSavesTheReport)
{
    shelltest::WhenModal<TFrmipaymen>([](TFrmipaymen& dialog) {
        ASSERT_EQ(dialog.GrdZakazky->rowCount(), 2);
        EXPECT_EQ(dialog.GrdZakazky->item(1, 0)->text(), QStringLiteral("Pekárna U Dvořáků"));
        dialog.GrdZakazky->setCurrentCell(0, 0);
        QTest::keyClick(dialog.GrdZakazky, Qt::Key_Delete);
        EXPECT_EQ(dialog.GrdZakazky->rowCount(), 1);
        dialog.enazpol->setText(QStringLiteral("Servis"));
        dialog.actOK->trigger();
    });
    ASSERT_TRUE(EditWorkReport(*m_report, nullptr));
    EXPECT_EQ(m_errors.count, 0) << m_errors.last.text.toStdString();
    EXPECT_EQ(Committed(QStringLiteral("SELECT nazpol FROM paymen")), QStringList{QStringLiteral("Servis")});
    EXPECT_EQ(Committed(QStringLiteral("SELECT refeid FROM payzak")), QStringList{QString::number(m_records[1])});
}

TEST_F(WorkReportFormsTest, ListShowsTheRecordsOfTheCurrentReportAndPrints)
{
    m_report->FieldByName(QStringLiteral("nazpol"))->SetText(QStringLiteral("Oprava lisu"));
    m_report->FieldByName(QStringLiteral("jedpol"))->SetAsInteger(1);
    m_report->FieldByName(QStringLiteral("mnopol"))->SetAsFloat(4);
    m_report->FieldByName(QStringLiteral("jedcen"))->SetAsFloat(450);
    m_report->AddWorker(11);
    m_report->EndEdit();
    SaveInBracket(*m_model, *m_report);
    TQDMPaymenList list;
    list.SetModel(m_model.get());
    LoadWorkReports(list, 11, QDate(2024, 5, 1), QDate(2024, 5, 31));
    ASSERT_EQ(list.Count(), 1);

    TFrmlpaymen window;
    window.SetList(&list);
    window.RefreshLinks();
    ASSERT_EQ(window.GrdLinks->rowCount(), 2);
    EXPECT_EQ(window.GrdLinks->item(0, 0)->text(), QStringLiteral("Strojírny Žďár"));
    EXPECT_EQ(window.GrdLinks->item(0, 2)->text(), QStringLiteral("Organizace"));
    EXPECT_TRUE(window.actVykaz->isEnabled());

    TFormReport report;
    FillWorkReportPrint(report, list);
    const QString file = ScratchPath() + QStringLiteral("/vykaz.pdf");
    report.ExportPDF(file);
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    for (const QString& expected : {QStringLiteral("Výkaz práce"), QStringLiteral("Jan Novák"), QStringLiteral("Oprava lisu"),
                                    QStringLiteral("6.5.2024 8:00"), QStringLiteral("4 hod"), QStringLiteral("1800")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
}

} // namespace
} // namespace beacon
