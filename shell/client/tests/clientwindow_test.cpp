// The client's main window on an embedded database, driven by mouse and keyboard offscreen: the
// current MDI child's menus in the menu bar, the same actions on its grid's context menu.
#include "global/clientglobal.h"
#include "inifile.h"
#include "rights/users.h"
#include "shell/admin/codelistwindows.h"
#include "shell/admin/useradmin.h"
#include "shell/client/clientwindow.h"
#include "shell/client/logindialog.h"
#include "shell/testing/modaldialogs.h"
#include "shell/testing/scriptedui.h"
#include "shell/testing/userpath.h"
#include "testing/embeddeddatabase.h"
#include "testing/scratchclient.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

using namespace beacon;

namespace {

const QString kPassword = QStringLiteral("Modrá-Lampa-42");

class ClientWindowTest : public coretest::EmbeddedDatabaseTest
{
protected:
    void SetUp() override
    {
        coretest::EmbeddedDatabaseTest::SetUp();
        m_client = std::make_unique<coretest::ScratchClient>(ScratchPath() + QLatin1Char('/'), m_db->path());
        TLNVGlobal& global = m_client->Global();
        global.SetBuildNumber(2);
        AddUserWithAllRights(GetUsers(global), GetUserGroups(global), QStringLiteral("spravce"), QStringLiteral("Správce"),
                             kPassword, 2);
        ASSERT_TRUE(TryLogin(global, QStringLiteral("spravce"), kPassword, {}).loggedIn);
        window = std::make_unique<TFrmmTarvesco>(global);
        window->ApplyLogin();
        window->resize(1000, 600);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override
    {
        if (window) {
            window->MdiArea()->closeAllSubWindows();
            window.reset();
        }
        m_client.reset();
    }

    // The titles of the menu bar's visible menus, left to right.
    QStringList MenuTitles() const
    {
        QStringList titles;
        for (QAction* action : window->menuBar()->actions()) {
            if (action->isVisible() && action->menu())
                titles << action->text();
        }
        return titles;
    }

    template <class Form>
    Form& Child(int index) const
    {
        auto* form = qobject_cast<Form*>(window->MdiArea()->subWindowList().at(index)->widget());
        EXPECT_NE(form, nullptr);
        return *form;
    }

    // Opens the menu bar's menu of the title with a click and returns it (nullptr when it did not
    // open).
    QMenu* ClickMenuTitle(const QString& title) const
    {
        QMenuBar* bar = window->menuBar();
        for (QAction* action : bar->actions()) {
            if (action->text() == title && action->isVisible()) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(action).center());
                QMenu* menu = action->menu();
                return menu && menu->isVisible() ? menu : nullptr;
            }
        }
        return nullptr;
    }

    // Clicks the item of the open pop-up menu.
    static void ClickItem(QMenu& menu, QAction* item)
    {
        const QRect place = menu.actionGeometry(item);
        ASSERT_FALSE(place.isEmpty()) << item->text().toStdString();
        QTest::mouseClick(&menu, Qt::LeftButton, {}, place.center());
    }

    coretest::UiServicesScope<shelltest::ScriptedUi> ui;
    std::unique_ptr<coretest::ScratchClient> m_client;
    std::unique_ptr<TFrmmTarvesco> window;
};

TEST_F(ClientWindowTest, TheCurrentChildsMenusStandInTheMenuBarAndLeaveWithIt)
{
    const QStringList bare = MenuTitles();
    EXPECT_EQ(bare, (QStringList{"Systém", "Moduly", "Číselníky", "Okno", "Nápověda"}));

    window->actUsrideExecute();
    auto& users = Child<TFrmlusride>(0);
    EXPECT_EQ(MenuTitles(), (QStringList{"Systém", "Moduly", "Číselníky", "Položky", "Okno", "Nápověda"}));
    EXPECT_EQ(window->MergedChildMenus(), users.MergedMenus());

    // Another child takes the place of the first one's menus; activating the first brings them back.
    window->actSysgrpExecute();
    auto& groups = Child<TFrmListSysgrp>(1);
    EXPECT_EQ(MenuTitles(), (QStringList{"Systém", "Moduly", "Číselníky", "Položky", "Okno", "Nápověda"}));
    EXPECT_EQ(window->MergedChildMenus(), groups.MergedMenus());
    window->MdiArea()->setActiveSubWindow(window->MdiArea()->subWindowList().at(0));
    EXPECT_EQ(window->MergedChildMenus(), users.MergedMenus());

    // A dialog over the window leaves them in place.
    shelltest::WhenModal<TFrmItemGrpusr>([](TFrmItemGrpusr& dialog) { dialog.CloseWindow(TModalResult::Cancel); });
    window->MdiArea()->setActiveSubWindow(window->MdiArea()->subWindowList().at(1));
    groups.actAll->trigger();
    EXPECT_EQ(window->MergedChildMenus(), groups.MergedMenus());

    // Closing the current child brings the other's menus; closing the last leaves the bare bar.
    window->MdiArea()->closeActiveSubWindow();
    QCoreApplication::processEvents();
    ASSERT_EQ(window->MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(window->MergedChildMenus(), users.MergedMenus());
    window->MdiArea()->closeActiveSubWindow();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->MdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(window->MergedChildMenus().isEmpty());
    EXPECT_EQ(MenuTitles(), bare);
}

TEST_F(ClientWindowTest, TheWindowGoesWithItsChildrenStillOpen)
{
    window->actUsrideExecute();
    window->actSysgrpExecute();
    ASSERT_EQ(window->MdiArea()->subWindowList().size(), 2);
    window.reset();
}

TEST_F(ClientWindowTest, EveryActionOfTheChildsMenuIsReachedByMouse)
{
    window->actSysgrpExecute();
    auto& groups = Child<TFrmListSysgrp>(0);
    groups.GrdMain->SetActiveRow(1);
    QMenu* items = ClickMenuTitle(QStringLiteral("Položky"));
    ASSERT_NE(items, nullptr) << "the menu did not open";
    QStringList texts;
    for (QAction* action : items->actions()) {
        if (!action->isSeparator() && action->isVisible()) {
            texts << action->text();
            EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
            EXPECT_FALSE(items->actionGeometry(action).isEmpty()) << action->text().toStdString();
        }
    }
    EXPECT_EQ(texts, (QStringList{"Přidat", "Vlasnosti", "Odstranit", "Přidaní práv", "Přidat všem"}));

    // "Přidat všem" by mouse: the rights dialog of the mass grant comes up.
    bool opened = false;
    shelltest::WhenModal<TFrmItemGrpusr>([&](TFrmItemGrpusr& dialog) {
        opened = true;
        dialog.CloseWindow(TModalResult::Cancel);
    });
    ClickItem(*items, groups.actAll);
    EXPECT_TRUE(opened);
    EXPECT_FALSE(items->isVisible());

    // The code lists' "Hodnoty" opens the values of the active list.
    window->Action(QStringLiteral("actCislst"))->trigger();
    ASSERT_EQ(window->MdiArea()->subWindowList().size(), 2);
    auto& lists = Child<TFrmLcislst>(1);
    lists.GrdMain->SetActiveRow(1);
    items = ClickMenuTitle(QStringLiteral("Položky"));
    ASSERT_NE(items, nullptr);
    ASSERT_TRUE(items->actions().contains(lists.actCisval));
    ClickItem(*items, lists.actCisval);
    ASSERT_EQ(window->MdiArea()->subWindowList().size(), 3);
    EXPECT_NE(qobject_cast<TFrmLcisval*>(window->MdiArea()->subWindowList().at(2)->widget()), nullptr);
}

TEST_F(ClientWindowTest, TheGridsContextMenuOffersTheSameActionsOnTheRowClicked)
{
    window->actSysgrpExecute();
    auto& groups = Child<TFrmListSysgrp>(0);
    ASSERT_GE(groups.RowCount(), 2);
    QWidget* cells = groups.GrdMain->viewport();
    const QPoint second = groups.GrdMain->visualRect(groups.GrdMain->model()->index(1, 0)).center();
    QTest::mouseClick(cells, Qt::RightButton, {}, second);
    QContextMenuEvent request(QContextMenuEvent::Mouse, second, cells->mapToGlobal(second));
    QApplication::sendEvent(cells, &request);
    EXPECT_EQ(groups.GrdMain->ActiveRow(), 2);
    ASSERT_TRUE(groups.ppGrid->isVisible());
    QList<QAction*> offered;
    for (QAction* action : groups.ppGrid->actions()) {
        if (!action->isSeparator())
            offered << action;
    }
    EXPECT_EQ(offered, (QList<QAction*>{groups.actAdd, groups.actEdit, groups.actDel, groups.actAllAdd, groups.actAll}));

    // "Přidaní práv" from the context menu grants in the group of the row clicked.
    bool opened = false;
    shelltest::WhenModal<TFrmItemGrpusr>([&](TFrmItemGrpusr& dialog) {
        opened = true;
        dialog.CloseWindow(TModalResult::Cancel);
    });
    ClickItem(*groups.ppGrid, groups.actAllAdd);
    EXPECT_TRUE(opened);
}

// Asked to end from outside (SIGTERM) with a dialog open over two children: the dialog is answered
// as a user who cancels, the children close without a question, the placement is written and the
// program ends; nothing is left in the window list.
TEST_F(ClientWindowTest, AnEndRequestCancelsTheOpenDialogAndEndsWithoutAsking)
{
    window->actUsrideExecute();
    window->actSysgrpExecute();
    ASSERT_EQ(window->MdiArea()->subWindowList().size(), 2);
    shelltest::UserPath path(*window, {});
    bool asked = false;
    path.Expect<TFrmiusride>([&](TFrmiusride&) {
        asked = true;
        window->EndOnRequest();
    });
    path.Trigger(window->Action(QStringLiteral("actEasyNewUser")));
    EXPECT_TRUE(asked);
    QTest::qWaitFor([&] { return ui->terminateRequests > 0; }, 5000);
    EXPECT_EQ(ui->terminateRequests, 1);
    EXPECT_TRUE(ui->questions.isEmpty()) << ui->questions.join(u'\n').toStdString();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->MdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(GetUsers(m_client->Global()).Count(), 1) << "the cancelled new user was stored";
    const IniFile ini(m_client->Global().GetIniFileName());
    EXPECT_TRUE(ini.sectionExists(QStringLiteral("FORM-FrmmTarvesco")));
}

} // namespace
