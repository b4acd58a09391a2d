// The tray icon under the offscreen platform, which has no notification area: balloons appear in
// the program's own balloon, clicks on it reach the balloon-click handler, the popup menu is filled
// anew at every popup, and ShowBalloon from a worker thread is handed to the GUI thread.
#include "shell/tray/notifyicon.h"

#include "shell/base/mainwindow.h"
#include "shell/tray/inappballoon.h"
#include "testing/eventloop.h"
#include "qstringprint.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <thread>

namespace beacon {
namespace {

using test::ProcessEventsUntil;

// Each test gets a fresh icon that is shown and registered as the process's icon, so balloons take
// the in-app path.
class NotifyIconTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The in-app expectations hold only where the platform offers no tray.
        ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "these tests expect a desktop without a tray";
        icon.SetTitle(QStringLiteral("Office Beacon"));
        icon.SetVisible(true);
        // ShowBalloon finds the icon through this registration; TearDown clears it before the icon
        // is destroyed.
        SetGlobalNotifyIcon(&icon);
    }
    void TearDown() override { SetGlobalNotifyIcon(nullptr); }

    TNotifyIcon icon;
};

TEST_F(NotifyIconTest, WithoutATrayTheBalloonAppearsInTheProgramsOwnWindow)
{
    EXPECT_FALSE(icon.UsesSystemTray());
    int shown = 0;
    icon.OnBalloonShow = [&] { ++shown; };
    // Called on the GUI thread, so the balloon is already shown on return, without running the
    // event loop.
    ShowBalloon(2, QStringLiteral("T"), QStringLiteral("x"));
    TInAppBalloon* balloon = icon.InAppBalloon();
    ASSERT_NE(balloon, nullptr);
    EXPECT_TRUE(balloon->isVisible());
    EXPECT_EQ(balloon->Title(), QStringLiteral("T"));
    EXPECT_EQ(balloon->Text(), QStringLiteral("x"));
    EXPECT_EQ(balloon->Kind(), biWarning);
    // No timeout was set, so the default of 20 s arrives as 20000 ms.
    EXPECT_EQ(balloon->TimeoutMs(), 20000);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(icon.InfoBalloon().Sound());
}

TEST_F(NotifyIconTest, TheInAppBalloonHidesAfterItsTime)
{
    int dismissed = 0;
    int hidden = 0;
    icon.OnBalloonDismiss = [&] { ++dismissed; };
    icon.OnBalloonHide = [&] { ++hidden; };
    // Set before the send; SetTimeout alone would send nothing.
    icon.InfoBalloon().SetTimeout(10);
    icon.InfoBalloon().SetBalloon(QStringLiteral("Zadejte uživatelské jméno"), QStringLiteral("Přihlášení"), biInfo);
    TInAppBalloon* balloon = icon.InAppBalloon();
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->TimeoutMs(), 10000);
    // The balloon's own timer, run out early.
    balloon->findChild<QTimer*>()->start(1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !balloon->isVisible(); }));
    // A time-out reports both the dismissal and the hiding.
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(hidden, 1);
}

TEST_F(NotifyIconTest, AClickOnTheBalloonReachesItsHandlerEvenWhileTheIconIsDisabled)
{
    int clicked = 0;
    int iconClicks = 0;
    icon.OnBalloonClick = [&] { ++clicked; };
    icon.OnClick = [&] { ++iconClicks; };
    // Enabled gates only tray activations; BalloonClicked does not check it.
    icon.Enabled = false;
    ShowBalloon(2, QStringLiteral("Office Calendar"), QStringLiteral("Upozornění na 1 novou událost"));
    TInAppBalloon* balloon = icon.InAppBalloon();
    ASSERT_NE(balloon, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(balloon));
    QTest::mouseClick(balloon->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(clicked, 1);
    EXPECT_FALSE(balloon->isVisible()) << "a click hides the balloon";
    // Emitting the tray's signal directly stands for a click on the icon.
    emit icon.SystemTrayIcon().activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(iconClicks, 0) << "a disabled icon ignores clicks";
    icon.Enabled = true;
    emit icon.SystemTrayIcon().activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(iconClicks, 1);
}

TEST_F(NotifyIconTest, ALongBalloonIsCutToTheLimits)
{
    // 100 and 300 units exceed the title limit of 63 and the text limit of 255.
    ShowBalloon(1, QString(100, u'T'), QString(300, u'x'));
    ASSERT_NE(icon.InAppBalloon(), nullptr);
    EXPECT_EQ(icon.InAppBalloon()->Title().size(), 63);
    EXPECT_EQ(icon.InAppBalloon()->Text().size(), 255);
}

TEST_F(NotifyIconTest, AnIconNotShownShowsNoBalloonAndKeepsItsTitleForLater)
{
    // Makes the icon not shown, so SendBalloon returns before creating the in-app balloon.
    icon.SetVisible(false);
    icon.SetTitle(QString(200, u'a'));
    ShowBalloon(1, QStringLiteral("T"), QStringLiteral("x"));
    EXPECT_EQ(icon.InAppBalloon(), nullptr);
    EXPECT_EQ(icon.Title().size(), 200);
    // The tip is cut to 127 while Title keeps all 200 characters.
    EXPECT_EQ(icon.SystemTrayIcon().toolTip().size(), 127) << "the tip is cut";
    icon.SetVisible(true);
    ShowBalloon(1, QStringLiteral("T"), QStringLiteral("x"));
    EXPECT_NE(icon.InAppBalloon(), nullptr);
}

TEST_F(NotifyIconTest, OnlyATextChangeSendsTheBalloon)
{
    int shown = 0;
    icon.OnBalloonShow = [&] { ++shown; };
    // Title, kind and timeout are stored without sending.
    icon.InfoBalloon().SetTitle(QStringLiteral("Nové upozornění"));
    icon.InfoBalloon().SetIcon(biInfo);
    icon.InfoBalloon().SetTimeout(15);
    EXPECT_EQ(shown, 0);
    icon.InfoBalloon().SetText(QStringLiteral("Kontrola smlouvy"));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(icon.InAppBalloon()->TimeoutMs(), 15000);
    // Equal text returns early in SetText, so the counter stays.
    icon.InfoBalloon().SetText(QStringLiteral("Kontrola smlouvy"));
    EXPECT_EQ(shown, 1) << "no change, nothing sent";
    // The normalised text is empty, so the balloon is withdrawn instead of shown.
    icon.InfoBalloon().SetText(QString());
    EXPECT_FALSE(icon.InAppBalloon()->isVisible()) << "an empty text takes the balloon away";
}

TEST_F(NotifyIconTest, ShowBalloonFromAWorkerThreadIsHandedToTheGuiThread)
{
    // Only queues the work; the join alone runs none of it.
    std::thread worker([] { ShowBalloon(2, QStringLiteral("Office Calendar"), QStringLiteral("Upozornění na 3 nové události")); });
    worker.join();
    EXPECT_EQ(icon.InAppBalloon(), nullptr) << "no widget was made off the GUI thread";
    // Processing events runs the queued call on this thread.
    ASSERT_TRUE(ProcessEventsUntil([&] { return icon.InAppBalloon() && icon.InAppBalloon()->isVisible(); }));
    EXPECT_EQ(icon.InAppBalloon()->Text(), QStringLiteral("Upozornění na 3 nové události"));
}

TEST_F(NotifyIconTest, WithoutATrayIconObjectABalloonShowsNothing)
{
    SetGlobalNotifyIcon(nullptr);
    // With no registered icon the call only logs.
    EXPECT_NO_THROW(ShowBalloon(1, QStringLiteral("T"), QStringLiteral("x")));
    EXPECT_EQ(icon.InAppBalloon(), nullptr);
}

TEST_F(NotifyIconTest, ThePopupMenuIsFilledAnewAtEveryPopup)
{
    QMenu menu;
    icon.SetPopupMenu(&menu);
    QStringList windows{QStringLiteral("Kalendář")};
    icon.OnPopupMenu = [&](QMenu& popup) {
        // Entries are added newest first, so the second fill must put the new entry on top.
        for (auto it = windows.crbegin(); it != windows.crend(); ++it)
            popup.addAction(*it);
        popup.addSeparator();
        popup.addAction(QStringLiteral("Zobrazit aplikaci"));
        popup.addAction(QStringLiteral("Ukončit aplikaci"));
    };
    const auto texts = [&] {
        QStringList shown;
        for (QAction* action : menu.actions())
            shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return shown;
    };
    // Emitting aboutToShow directly runs the fill without opening the menu.
    emit menu.aboutToShow();
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("Kalendář"), QStringLiteral("-"), QStringLiteral("Zobrazit aplikaci"),
                                    QStringLiteral("Ukončit aplikaci")}));
    windows << QStringLiteral("Faktury");
    emit menu.aboutToShow();
    // Five entries, not nine: the menu was emptied before the second fill.
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("Faktury"), QStringLiteral("Kalendář"), QStringLiteral("-"),
                                    QStringLiteral("Zobrazit aplikaci"), QStringLiteral("Ukončit aplikaci")}));
}

TEST_F(NotifyIconTest, ADoubleClickRunsTheDefaultItemAndTheHandlers)
{
    QMenu menu;
    QAction* show = menu.addAction(QStringLiteral("Zobrazit aplikaci"));
    menu.setDefaultAction(show);
    // No left menu is set, so the double click falls back to this menu's default action.
    icon.SetPopupMenu(&menu);
    int triggered = 0;
    int doubleClicks = 0;
    int clicks = 0;
    QObject::connect(show, &QAction::triggered, [&] { ++triggered; });
    icon.OnDblClick = [&] { ++doubleClicks; };
    icon.OnClick = [&] { ++clicks; };
    emit icon.SystemTrayIcon().activated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(triggered, 1);
    EXPECT_EQ(doubleClicks, 1);
    // Left is no longer in DblClicks, so the double click falls through to the single-click
    // branch.
    icon.DblClicks = Qt::RightButton;
    emit icon.SystemTrayIcon().activated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(doubleClicks, 1) << "not a handled double click: it counts as a click";
    EXPECT_EQ(clicks, 1);
}

TEST_F(NotifyIconTest, TheIconComesFromTheImageListUntilOneIsSetDirectly)
{
    QPixmap red(16, 16);
    red.fill(Qt::red);
    QPixmap blue(16, 16);
    blue.fill(Qt::blue);
    icon.SetImages({QIcon(red), QIcon(blue)});
    icon.SetImageIndex(1);
    EXPECT_EQ(icon.ImageIndex(), 1);
    EXPECT_EQ(icon.Icon().pixmap(16, 16).toImage().pixel(8, 8), QColor(Qt::blue).rgb());
    icon.SetIcon(QIcon(red));
    EXPECT_EQ(icon.ImageIndex(), -1);
    // Out of range: the index is stored but the red icon stays.
    icon.SetImageIndex(7);
    EXPECT_EQ(icon.Icon().pixmap(16, 16).toImage().pixel(8, 8), QColor(Qt::red).rgb()) << "an invalid index keeps the icon";
}

TEST_F(NotifyIconTest, MinimisingToTheTrayHidesTheMainWindowAndAClickRestoresIt)
{
    QWidget main;
    main.resize(400, 300);
    // Must precede SetMinimizeTo, which hooks the main window present at that moment.
    SetMainWindow(&main);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // Starts with the icon not shown, so Shown below reflects the minimising alone.
    icon.SetVisible(false);
    int minimized = 0;
    icon.OnMinimizeTo = [&] { ++minimized; };
    icon.SetMinimizeTo(true);
    main.showMinimized();
    // The hide is deferred by a zero timer, so events must run before it happens.
    ASSERT_TRUE(ProcessEventsUntil([&] { return minimized == 1; }));
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(icon.Shown());
    // DblToRestore is false and there is no left menu, so a single click restores.
    emit icon.SystemTrayIcon().activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(icon.Shown()) << "the icon goes when the window is back";
    // Unhooks the window before the local widget is destroyed.
    icon.SetMinimizeTo(false);
    SetMainWindow(nullptr);
}

} // namespace
} // namespace beacon
