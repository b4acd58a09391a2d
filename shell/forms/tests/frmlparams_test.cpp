// The list window of parameter records on a real database: sorting by parameter columns in the
// order they were clicked, the clipboard text of the marked or active records, setting a value on
// many records only when the user may write all of them (one bracket), and picking mode.
#include "shell/forms/frmlparams.h"

#include "shell/testing/errorwindows.h"
#include "shell/testing/scriptedui.h"
#include "testing/paramsfixture.h"
#include "qstringprint.h"

#include <QPushButton>

namespace beacon {
namespace {

struct ListFormTest : paramtest::ParamsFixture
{
    coretest::UiServicesScope<shelltest::ScriptedUi> ui;
    shelltest::ErrorWindowsScope errors;
    std::unique_ptr<paramtest::TZakazkList> list;
    TFrmlParams form;

    void SetUp() override
    {
        ParamsFixture::SetUp();
        m_context.settings[QStringLiteral("select")] = QString();
        // Orders 1 to 3 are the user's; 4 is user 8's in group 41, which user 7 only reads.
        Exec(QStringLiteral("INSERT INTO grpusr VALUES (4, 41, 7, 1, 0, 0, 0);\n"
                            "INSERT INTO zakazk VALUES (1, 40, 7, 40, 0, 'a');\n"
                            "INSERT INTO zakazk VALUES (2, 40, 7, 40, 0, 'b');\n"
                            "INSERT INTO zakazk VALUES (3, 40, 7, 40, 0, 'c');\n"
                            "INSERT INTO zakazk VALUES (4, 40, 8, 41, 0, 'd');\n"
                            "INSERT INTO parval VALUES (1, 5, 1, 401, NULL, 2, NULL, NULL);\n"
                            "INSERT INTO parval VALUES (2, 5, 1, 402, 'Beta', NULL, NULL, NULL);\n"
                            "INSERT INTO parval VALUES (3, 5, 2, 401, NULL, 1, NULL, NULL);\n"
                            "INSERT INTO parval VALUES (4, 5, 2, 402, 'Gama', NULL, NULL, NULL);\n"
                            "INSERT INTO parval VALUES (5, 5, 3, 401, NULL, 2, NULL, NULL);\n"
                            "INSERT INTO parval VALUES (6, 5, 3, 402, 'Alfa', NULL, NULL, NULL);\n"
                            "INSERT INTO parval VALUES (7, 5, 4, 401, NULL, 1, NULL, NULL);\n"
                            "INSERT INTO parval VALUES (8, 5, 4, 402, 'Delta', NULL, NULL, NULL);\n"));
        list = LoadedOrders();
        ASSERT_EQ(list->Count(), 4);
        form.AddColumn(QStringLiteral("popis"), QStringLiteral("Popis"), wsSpace, 0, zft_string)->Sorted = true;
        form.AddColumn(QStringLiteral("cislo"), QStringLiteral("Číslo"), wsFixed, 0, zft_string)->Sorted = true;
        form.resize(600, 300);
        form.SetObject(list.get());
    }
    QStringList Names()
    {
        QStringList names;
        for (int row = 0; row < form.GrdMain->model()->rowCount(); ++row)
            names << form.GrdMain->model()->index(row, 0).data().toString();
        return names;
    }
};

TEST_F(ListFormTest, ColumnsSortInTheOrderTheyWereClickedAndTheThirdClickKeepsTheOrder)
{
    EXPECT_EQ(Names(), (QStringList{"Beta", "Gama", "Alfa", "Delta"}));
    form.GrdMain->HeaderClicked(1, Qt::NoModifier);      // the number first
    form.GrdMain->HeaderClicked(0, Qt::ControlModifier); // then the text
    EXPECT_EQ(Names(), (QStringList{"Delta", "Gama", "Alfa", "Beta"}));
    form.GrdMain->HeaderClicked(1, Qt::NoModifier); // the number descending alone
    EXPECT_EQ(Names().mid(0, 2), (QStringList{"Alfa", "Beta"}));
    form.GrdMain->HeaderClicked(1, Qt::NoModifier); // no sort: the rows stay as they are
    EXPECT_EQ(Names().mid(0, 2), (QStringList{"Alfa", "Beta"}));
    form.actReopenExecute();
    EXPECT_EQ(Names(), (QStringList{"Beta", "Gama", "Alfa", "Delta"})) << "the load order comes back on reload";
}

TEST_F(ListFormTest, TheClipboardTextHasTheNamesThenTheMarkedOrTheActiveRecord)
{
    EXPECT_EQ(form.ExportText(), QStringLiteral("cislo\tpopis\tstav\t\r\n2\tBeta\t\t\r\n"));
    list->GetParamItem(1)->SetSelected(true);
    list->GetParamItem(3)->SetSelected(true);
    EXPECT_EQ(form.ExportText(), QStringLiteral("cislo\tpopis\tstav\t\r\n1\tGama\t\t\r\n1\tDelta\t\t\r\n"));
}

TEST_F(ListFormTest, SettingAValueOnManyRecordsNeedsTheRightOnEachAndIsOneBracket)
{
    list->GetParamItem(0)->SetSelected(true);
    list->GetParamItem(3)->SetSelected(true);
    EXPECT_FALSE(form.SetParamValue(402, QStringLiteral("Hromadně")));
    EXPECT_EQ(errors.count, 1);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM parval WHERE valstr='Hromadně'")), 0);

    list->GetParamItem(3)->SetSelected(false);
    list->GetParamItem(2)->SetSelected(true);
    EXPECT_TRUE(form.SetParamValue(402, QStringLiteral("Hromadně")));
    EXPECT_EQ(Committed(QStringLiteral("SELECT refeid FROM parval WHERE valstr='Hromadně' ORDER BY refeid")),
              (QStringList{"1", "3"}));
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM parlog")), 2);
    EXPECT_FALSE(m_model->InTransaction());
    EXPECT_EQ(form.GrdMain->model()->index(0, 0).data().toString(), QStringLiteral("Hromadně"));
}

TEST_F(ListFormTest, PickingShowsOznacitAndStoresTheRow)
{
    form.ShowMarkButton();
    EXPECT_FALSE(form.bChoice->isHidden());
    EXPECT_TRUE(form.bSelect->isHidden());
    EXPECT_EQ(form.bChoice->text(), QStringLiteral("Označit"));
    form.GrdMain->SetActiveRow(3);
    form.bChoice->Click();
    EXPECT_EQ(m_context.settings[QStringLiteral("select")], QStringLiteral("2"));
    EXPECT_EQ(form.StoredResult(), TModalResult::Ok);
}

} // namespace
} // namespace beacon
