// The installation windows on embedded Firebird, offscreen: the worker of a diary row picked in the
// organisation tree (a folder picks nothing, an employee picks his contact), and the colour question
// on OK of an installation with cash entries (No keeps the colour, Yes sets 5).
#include "modules/orders/forms/installationforms.h"

#include "modules/orders/records/installations.h"
#include "modules/organizations/records/orgstructure.h"

#include "modules/orders/forms/tests/orderwindowsfixture.h"
#include "shell/forms/frmreport.h"

#include <QAction>
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace beacon {
namespace {

// Runs the installation windows on the order windows fixture with its clock at 1 June 2010 9:00.
class InstallationFormsTest : public ordertest::OrderWindowsFixture
{
protected:
    InstallationFormsTest() : OrderWindowsFixture(WallTime::FromDate(QDate(2010, 6, 1), 9, 0)) {}

    void SetUp() override
    {
        OrderWindowsFixture::SetUp();
        RegisterInstallationForms();
        m_installations = NewSQLObject<TRQMEvizakMontazList>();
        m_installations->SetModel(m_model.get());
    }
    void TearDown() override
    {
        m_installations.reset();
        OrderWindowsFixture::TearDown();
    }
    // A new unsaved installation made through the linker in the test's list; the reference stays
    // valid while that list lives.
    TRQMEvizakMontazItem& NewInstallation()
    {
        return *static_cast<TRQMEvizakMontazItem*>(Linker().NewItemInList(Installation::ObjectType, *m_installations));
    }

    std::unique_ptr<TRQMEvizakMontazList> m_installations;
};

TEST_F(InstallationFormsTest, TheWorkerIsAnEmployeePickedInTheTree)
{
    // Two contacts, 41 and 42, of organisation 1, and a tree whose node 1 is a folder and whose
    // node 2, under it, points at contact 42 through dettyp 80 and detide 42.
    Exec(QStringLiteral("INSERT INTO evikon (ident, typobj, usride, sysgrp, sysclr, eviorg) VALUES (41, 80, 7, 80, 1, 1);\n"
                        "INSERT INTO evikon (ident, typobj, usride, sysgrp, sysclr, eviorg) VALUES (42, 80, 7, 80, 1, 1);\n"
                        "INSERT INTO evitre (ident, typobj, usride, sysgrp, sysclr, evitre, dettyp, detide) VALUES (1, 200, 7, 200, 1, 0, 200, 0);\n"
                        "INSERT INTO evitre (ident, typobj, usride, sysgrp, sysclr, evitre, dettyp, detide) VALUES (2, 200, 7, 200, 1, 1, 80, 42);\n"));
    TRQMEvizakMontazItem& order = NewInstallation();
    // A diary row of the new installation that starts with worker 41.
    auto* row = static_cast<TRQMEvimonItem*>(Linker().NewItemInList(Installation::DiaryType, order.GetDiary()));
    row->ParamByName(QStringLiteral("evikon"))->GetValueField()->SetAsInteger(41);
    TFrmiEvimon window;
    window.SetItem(row);
    int pick = 0; // 0: Storno, 1: the folder, 2: the employee
    // Replaces the tree dialog: null acts as Storno, otherwise the root's first child, the folder,
    // or that folder's first child, the employee, is returned.
    window.PickNode = [&pick](QWidget*, TRQMTreeItem& root) -> TRQMTreeItem* {
        if (pick == 0)
            return nullptr;
        TRQMTreeItem* folder = root.GetChildren().GetNode(0);
        return pick == 1 ? folder : folder->GetChildren().GetNode(0);
    };
    const auto worker = [&] { return row->ParamByName(QStringLiteral("evikon"))->GetValueField()->GetText(); };
    // Neither Storno nor the folder changes the worker, which stays 41.
    for (int p : {0, 1}) {
        pick = p;
        window.actPickWorkerExecute();
        EXPECT_EQ(worker(), QStringLiteral("41")) << p;
    }
    pick = 2;
    window.actPickWorkerExecute();
    EXPECT_EQ(m_errors.count, 0) << qPrintable(m_errors.last.text);
    // Picking the employee node sets the worker to the contact the node points at, 42.
    EXPECT_EQ(worker(), QStringLiteral("42"));
}

TEST_F(InstallationFormsTest, OkOfAnInstallationWithCashEntriesAsksForTheColour)
{
    // Each pass uses a fresh installation with one advance, so the question is asked once per OK.
    for (const UiAnswer answer : {UiAnswer::No, UiAnswer::Yes}) {
        TRQMEvizakMontazItem& order = NewInstallation();
        TRQMpendenItem& entry = NewCashEntry(order, true, QDate(2010, 6, 1));
        entry.EndEdit();
        // Before OK the installation has colour 1.
        ASSERT_EQ(IntegerOrZero(order, QStringLiteral("sysclr")), 1);
        TFrmievizakMontaz window;
        window.SetItem(&order);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Montáž"));
        // The queued answer is the one the question asked on OK receives.
        m_ui->answers.push_back(answer);
        window.actOK->trigger();
        EXPECT_EQ(m_ui->questions.value(m_ui->questions.size() - 1),
                  QStringLiteral("Montáž již obsahuje výkaz. Přejete si nastavit barevné zvýraznění?"));
        // Yes sets colour 5; No leaves it at 1.
        EXPECT_EQ(IntegerOrZero(order, QStringLiteral("sysclr")), answer == UiAnswer::Yes ? 5 : 1);
    }
    // Two passes give exactly two questions.
    EXPECT_EQ(m_ui->questions.size(), 2);
}

TEST_F(InstallationFormsTest, EveryColumnOfTheListSorts)
{
    TFrmlRQMmontaz list;
    list.SetObject(m_installations.get());
    QStringList sortable;
    for (int i = 0; i < list.GrdMain->Header()->Count(); ++i) {
        if (list.GrdMain->Header()->At(i)->Sorted)
            sortable << list.GrdMain->Header()->At(i)->FieldName();
    }
    // Only these four columns sort, in the order they stand in the header.
    EXPECT_EQ(sortable, (QStringList{"ciszak", "adruli", "adrccp", "evifir"}));
}

} // namespace
} // namespace beacon

namespace beacon {
namespace {

TEST_F(InstallationFormsTest, TheSettlementPrintAddsWorkMaterialsAndOtherCosts)
{
    // The data directory with its trailing slash is set before anything is printed, as the scenes
    // set it.
    m_context.appDir = QStringLiteral(BEACON_DATA_DIR "/");
    TRQMEvizakMontazItem& order = NewInstallation();
    order.SetText(QStringLiteral("ciszak"), QStringLiteral("Z2010-007"));
    // The hourly rate 300 prices the work line and the 200 of sazost shows as other costs.
    order.SetNumber(QStringLiteral("sazhod"), 300);
    order.SetNumber(QStringLiteral("sazost"), 200);
    // Two diary rows of 6 and 4 hours make the 10 hours of the work line, 10 × 300 = 3000.
    for (double hours : {6.0, 4.0}) {
        auto* row = static_cast<TRQMEvimonItem*>(Linker().NewItemInList(Installation::DiaryType, order.GetDiary()));
        row->ParamByName(QStringLiteral("pochod"))->GetValueField()->SetAsFloat(hours);
        row->EndEdit();
    }
    // An advance of 500 and materials of 3000 on the same day; the expected total 3000 + 3000 +
    // 200 = 6200 leaves the advance out.
    TRQMpendenItem& advance = NewCashEntry(order, true, QDate(2010, 6, 1));
    advance.ParamByName(QStringLiteral("castka"))->GetValueField()->SetAsFloat(500);
    advance.EndEdit();
    TRQMpendenItem& material = NewCashEntry(order, false, QDate(2010, 6, 1));
    material.ParamByName(QStringLiteral("castka"))->GetValueField()->SetAsFloat(3000);
    material.EndEdit();

    TFormReport report;
    FillSettlementReport(report, order);
    EXPECT_EQ(report.Title(), QStringLiteral("Vyúčtování ML č. Z2010-007"));
    // The PDF is written to the test's temporary directory and read back as text through pdftotext
    // in layout mode, to standard output.
    const QString file = QDir(qEnvironmentVariable("BEACON_TEST_TMP")).filePath(QStringLiteral("vyuctovani.pdf"));
    report.ExportPDF(file);
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // Waits up to 60 seconds for the converter; simplified then collapses the layout's runs of
    // spaces so the phrases match with single spaces.
    process.waitForFinished(60000);
    const QString text = QString::fromUtf8(process.readAllStandardOutput()).simplified();
    for (const char* expected : {"Vyúčtování montáže: ", "Materiál celkem: 3000 Kč", "Práce: 10 hod × 300 Kč 3000 Kč",
                                 "Ostatní náklady 200 Kč", "Celkem: 6200 Kč"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("Vyplacená záloha"))) << "advances are no materials";

    TFormReport sheet;
    FillInstallationSheet(sheet, order);
    // The sheet's title also carries the installation number set above.
    EXPECT_EQ(sheet.Title(), QStringLiteral("Montážní list Z2010-007"));
}

} // namespace
} // namespace beacon
