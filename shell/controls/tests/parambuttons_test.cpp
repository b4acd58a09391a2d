// The buttons of a parameter-record list on a real database: marking by a word in any case, the
// grid's Insert toggling the mark through the hub, and the colour menu, which colours only when the
// user may write every record it is given, all in one bracket.
#include "shell/controls/parambuttons.h"

#include "shell/testing/scriptedui.h"
#include "testing/paramsfixture.h"
#include "qstringprint.h"

#include <QMenu>
#include <QTest>

namespace beacon {
namespace {

// Checks the select and colour buttons over a list of orders loaded from the database, with a grid
// on the same source. The fixture adds code list 60 with two colours and three orders, the third
// owned by user 8 in group 41. It also adds one parameter value carrying the text Oprava KOTLE,
// which the marking test shows belongs to the second order. Marks() reads each record's Selected
// flag in list order.
struct ParamButtonsTest : paramtest::ParamsFixture
{
    coretest::UiServicesScope<shelltest::ScriptedUi> ui;
    std::unique_ptr<paramtest::TZakazkList> list;
    TKOBSourceParams source;
    TKobParamsGrid grid;
    TKobParamButton select;
    TKobParamButton colour;

    void SetUp() override
    {
        ParamsFixture::SetUp();
        // User 7 reads and writes group 40; group 41 is user 8's, where user 7 may not write.
        Exec(QStringLiteral(
            "INSERT INTO cislst VALUES (60, 'SYS', 'Barvy', 0);\n"
            "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (60, 60, 3, 'žlutá', 10, 0, 65535);\n"
            "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (61, 60, 4, 'zelená', 20, 0, 65280);\n"
            "INSERT INTO grpusr VALUES (4, 41, 7, 1, 0, 0, 0);\n"
            "INSERT INTO zakazk VALUES (1, 40, 7, 40, 0, 'první');\n"
            "INSERT INTO zakazk VALUES (2, 40, 7, 40, 0, 'druhá');\n"
            "INSERT INTO zakazk VALUES (3, 40, 8, 41, 0, 'cizí');\n"
            "INSERT INTO parval VALUES (1, 5, 2, 402, 'Oprava KOTLE', NULL, NULL, NULL);\n"));
        list = LoadedOrders();
        // The tests index the records 0 to 2 as orders 1 to 3, matching the stored colours read
        // back by ident.
        ASSERT_EQ(list->Count(), 3);
        // Both buttons and the grid share one source, through which the grid's Insert reaches the
        // marks.
        for (TKobParamButton* button : {&select, &colour})
            button->SetSource(&source);
        grid.SetSource(&source);
        grid.AddColumn(QStringLiteral("popis"), QStringLiteral("Popis"), wsSpace, 0, zft_string);
        grid.SetParams(list.get());
        select.SetButtonType(btSelect);
        select.SetParams(list.get());
        colour.SetButtonType(btColor);
        colour.SetParams(list.get());
    }
    std::vector<bool> Marks()
    {
        std::vector<bool> marks;
        for (int i = 0; i < list->Count(); ++i)
            marks.push_back(list->GetParamItem(i)->Selected());
        return marks;
    }
};

TEST_F(ParamButtonsTest, TypesSetCaptionsMenusAndTheColoursOfCodeList60)
{
    EXPECT_EQ(select.text(), QStringLiteral("vybrat..."));
    EXPECT_EQ(colour.text(), QStringLiteral("zvýraznění..."));
    ASSERT_NE(colour.DropDownMenu(), nullptr);
    // The colour menu holds one action per value of code list 60.
    EXPECT_EQ(colour.DropDownMenu()->actions().size(), 2);
    EXPECT_EQ(colour.DropDownMenu()->actions().front()->text(), QStringLiteral("žlutá"));
    ASSERT_NE(select.DropDownMenu(), nullptr);
    QStringList entries;
    for (QAction* action : select.DropDownMenu()->actions())
        entries << action->text();
    EXPECT_EQ(entries, (QStringList{"o(d)značit", "změnit vše", "označit vše", "označit hledáním", "označit barvu"}));
    EXPECT_TRUE(select.isEnabled());
}

TEST_F(ParamButtonsTest, MarkingBySearchIgnoresCaseAndInsertInTheGridTogglesThroughTheHub)
{
    // The search word kotle matches Oprava KOTLE on the second order despite the different case.
    select.MarkBySearch(QStringLiteral("kotle"));
    EXPECT_EQ(Marks(), (std::vector<bool>{false, true, false}));
    grid.setFocus();
    // Insert toggles the mark of the grid's active row, which is the first record.
    QTest::keyClick(&grid, Qt::Key_Insert); // row 1 is active
    EXPECT_EQ(Marks(), (std::vector<bool>{true, true, false}));
    // InvertMarks flips every mark.
    select.InvertMarks();
    EXPECT_EQ(Marks(), (std::vector<bool>{false, false, true}));
    // No order has colour 4 yet, and marking by a colour leaves the existing marks as they are.
    select.MarkByColour(4);
    EXPECT_EQ(Marks(), (std::vector<bool>{false, false, true})) << "a colour no record has marks nothing";
}

TEST_F(ParamButtonsTest, AClickOnVybratTogglesTheMarkAndItsArrowDropsTheMenu)
{
    select.resize(101, 25);
    select.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&select));
    // Split tells whether the button has a click area of its own beside its arrow.
    ASSERT_TRUE(select.Split());
    EXPECT_FALSE(colour.Split()) << "a menu button without a click of its own drops its menu from anywhere";
    const QPoint body(20, 12);
    // A point half an arrow width in from the right edge lies inside the arrow area.
    const QPoint arrow(select.width() - TDDButton::kArrowWidth / 2, 12);
    // A click on the body toggles the mark of the active record, here the first, without opening
    // the menu.
    QTest::mouseClick(&select, Qt::LeftButton, {}, body);
    EXPECT_EQ(Marks(), (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(select.DropDownMenu()->isVisible());
    QTest::mouseClick(&select, Qt::LeftButton, {}, body);
    EXPECT_EQ(Marks(), (std::vector<bool>{false, false, false})) << "a second click takes the mark away";
    QTest::mousePress(&select, Qt::LeftButton, {}, arrow);
    EXPECT_TRUE(select.DropDownMenu()->isVisible());
    // The menu is hidden before the release so the release reaches the button, and the release
    // must not toggle a mark.
    select.DropDownMenu()->hide();
    QTest::mouseRelease(&select, Qt::LeftButton, {}, arrow);
    EXPECT_EQ(Marks(), (std::vector<bool>{false, false, false}));
}

TEST_F(ParamButtonsTest, TheColourMenuColoursOnlyRecordsTheUserMayWriteInOneBracket)
{
    list->GetParamItem(0)->SetSelected(true);
    list->GetParamItem(2)->SetSelected(true);
    // User 7 may not write order 3, so the whole colouring is refused with one message and no
    // record changes.
    colour.SetColour(3);
    EXPECT_EQ(ui->messages, QStringList{"Nemáte dostatečná oprávnění pro zápis údajů"});
    EXPECT_EQ(Committed(QStringLiteral("SELECT sysclr FROM zakazk ORDER BY ident")), (QStringList{"0", "0", "0"}))
        << "one record without the right: none is coloured";

    list->GetParamItem(2)->SetSelected(false);
    list->GetParamItem(1)->SetSelected(true);
    colour.SetColour(3);
    // With two writable records, both get colour 3 and the bracket is closed afterwards.
    EXPECT_EQ(Committed(QStringLiteral("SELECT sysclr FROM zakazk ORDER BY ident")), (QStringList{"3", "3", "0"}));
    EXPECT_FALSE(m_model->InTransaction());

    // Without marks, the record under the cursor.
    list->GetParamItem(0)->SetSelected(false);
    list->GetParamItem(1)->SetSelected(false);
    // The active row is 1-based, so this is the first order. It alone gets colour 4, while the
    // second keeps 3.
    source.SetActiveRow(1);
    colour.SetColour(4);
    EXPECT_EQ(Committed(QStringLiteral("SELECT sysclr FROM zakazk ORDER BY ident")), (QStringList{"4", "3", "0"}));
}

} // namespace
} // namespace beacon
