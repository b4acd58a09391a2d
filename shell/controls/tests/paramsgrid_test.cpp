// The grid of a parameter-record list and its hub, on a real database: cells from the records'
// parameter texts asked only for what is drawn, the colours of code list 60 and the marks, Shift
// marking a range, and the hub passing the active row to the other linked controls.
#include "shell/controls/paramsgrid.h"

#include "testing/paramsfixture.h"
#include "qstringprint.h"

#include <QTest>

namespace beacon {
namespace {

struct Listener : TKobSourceClient
{
    std::vector<int> messages;
    void ReceiveMessage(TKobSourceClient*, int message) override { messages.push_back(message); }
};

struct ParamsGridTest : paramtest::ParamsFixture
{
    std::unique_ptr<paramtest::TZakazkList> list;
    TKOBSourceParams source;
    TKobParamsGrid grid;

    void SetUp() override
    {
        ParamsFixture::SetUp();
        // Colour 3 is a yellow back with blue text; order 2 has it.
        Exec(QStringLiteral(
            "INSERT INTO cislst VALUES (60, 'SYS', 'Barvy', 0);\n"
            "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (60, 60, 3, 'žlutá', 10, 0, 65535);\n"
            "INSERT INTO zakazk VALUES (1, 40, 7, 40, 0, 'první');\n"
            "INSERT INTO zakazk VALUES (2, 40, 7, 40, 3, 'druhá');\n"
            "INSERT INTO zakazk VALUES (3, 40, 7, 40, 0, 'třetí');\n"
            "INSERT INTO zakazk VALUES (4, 40, 7, 40, 0, 'čtvrtá');\n"
            "INSERT INTO zakazk VALUES (5, 40, 7, 40, 0, 'pátá');\n"
            "INSERT INTO parval VALUES (1, 5, 1, 402, 'Alfa', NULL, NULL, NULL);\n"
            "INSERT INTO parval VALUES (2, 5, 2, 402, 'Beta', NULL, NULL, NULL);\n"
            "INSERT INTO parval VALUES (3, 5, 2, 401, NULL, 12.5, NULL, NULL);\n"));
        list = LoadedOrders();
        grid.setObjectName(QStringLiteral("GrdMain"));
        grid.AddColumn(QStringLiteral("popis"), QStringLiteral("Popis"), wsSpace, 0, zft_string);
        grid.AddColumn(QStringLiteral("cislo"), QStringLiteral("Číslo"), wsFixed, 0, zft_string);
        grid.SetSource(&source);
        grid.resize(400, 300);
        grid.SetParams(list.get());
    }
    QString Cell(int row, int col) { return grid.model()->index(row - 1, col).data().toString(); }
};

TEST(SourceParams, ControlsOutlivingTheirSourceForgetIt)
{
    // A window's source is a member, destroyed before the child controls: linked or not, they
    // must not reach it afterwards (their destructors unlink themselves).
    Listener linkedLater;
    Listener unlinked;
    {
        TKOBSourceParams source;
        linkedLater.SetSource(&source);
        unlinked.SetSource(&source);
        unlinked.SetSource(nullptr);
        unlinked.SetSource(&source);
        EXPECT_EQ(linkedLater.Source(), &source);
    }
    EXPECT_EQ(linkedLater.Source(), nullptr);
    EXPECT_EQ(unlinked.Source(), nullptr);
}

TEST_F(ParamsGridTest, RowsShowTheParameterTextsAndTheFirstRowBecomesActive)
{
    EXPECT_EQ(grid.model()->rowCount(), 5);
    EXPECT_EQ(grid.ActiveRow(), 1);
    EXPECT_EQ(source.ActiveRow(), 1);
    EXPECT_EQ(Cell(1, 0), QStringLiteral("Alfa"));
    EXPECT_EQ(Cell(2, 1), QStringLiteral("12,5")) << "numbers in the Czech form";
    EXPECT_EQ(Cell(3, 0), QStringLiteral("nic")) << "a record without the value shows the default";
    EXPECT_EQ(grid.Header()->At(0)->Name(), QStringLiteral("gh_GrdMain_popis"));
    grid.OnGetParamTxt = [](TQDMParametryItem*, const QString& name, QString& text) {
        if (name == QLatin1String("popis"))
            text = text.toUpper();
    };
    grid.Repaint();
    EXPECT_EQ(Cell(1, 0), QStringLiteral("ALFA"));
}

TEST_F(ParamsGridTest, ColoursComeFromTheRecordsColourAndMarksAreRed)
{
    EXPECT_EQ(grid.model()->index(1, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 255, 0));
    EXPECT_FALSE(grid.model()->index(0, 0).data(Qt::BackgroundRole).isValid()) << "no colour: the grid's own";
    list->GetParamItem(2)->SetSelected(true);
    grid.Repaint();
    EXPECT_EQ(grid.model()->index(2, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(grid.SelectedBrush(3).color(), QColor(Qt::red)) << "the active row of a marked record is red";
    EXPECT_EQ(grid.SelectedBrush(1).style(), Qt::NoBrush);
}

TEST_F(ParamsGridTest, ShiftDownMarksTheRowsPassedAndTheHubTellsTheOthers)
{
    Listener other;
    source.Link(&other);
    source.Link(&other);
    grid.setFocus();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
    std::vector<bool> marked;
    for (int i = 0; i < list->Count(); ++i)
        marked.push_back(list->GetParamItem(i)->Selected());
    EXPECT_EQ(marked, (std::vector<bool>{true, true, true, true, false})) << "the four records passed";
    EXPECT_EQ(source.ActiveRow(), 4);
    EXPECT_EQ(other.messages, (std::vector<int>{ksmActiveRow, ksmActiveRow, ksmActiveRow}))
        << "linked once, told of every move";
    QTest::keyClick(&grid, Qt::Key_Insert);
    EXPECT_EQ(other.messages.back(), ksmToggleMark);
    source.Unlink(&other);
}

TEST_F(ParamsGridTest, DrawingAsksTheVisibleRowsOnlyWithoutAStatementPerRow)
{
    // A thousand more records: loading them is the list's business; the grid asks no statement
    // of its own per row when it draws.
    Exec(QStringLiteral("EXECUTE BLOCK AS DECLARE n INTEGER = 10; BEGIN WHILE (n < 1010) DO BEGIN"
                        " INSERT INTO zakazk VALUES (:n, 40, 7, 40, 0, 'hromadná');"
                        " INSERT INTO parval VALUES (:n, 5, :n, 402, 'Řádek ' || :n, NULL, NULL, NULL);"
                        " n = n + 1; END END;\n"));
    list->Reload();
    grid.SetParams(list.get());
    ASSERT_EQ(grid.model()->rowCount(), 1005);
    NewStatements();
    grid.show();
    grid.viewport()->repaint();
    grid.scrollToBottom();
    grid.viewport()->repaint();
    EXPECT_TRUE(NewStatements().empty()) << "drawing reads nothing from the database";
    EXPECT_EQ(Cell(1005, 0), QStringLiteral("Řádek 1009"));
}

} // namespace
} // namespace beacon
