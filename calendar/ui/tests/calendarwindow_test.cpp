// The calendar window on embedded Firebird at a fixed clock: the pages on stored occurrences, the
// agenda search ahead of what was expanded, two windows expanding one series, the due-alert window,
// the actions and tray entries through the scripted dialogs, and the prints read back from PDF.
#include "calendar/ui/tests/calendaruifixture.h"

#include "calendar/engine/timetexts.h"
#include "calendar/ui/calendarprints.h"
#include "calendar/ui/duealerts.h"
#include "shell/forms/frmreport.h"
#include "dayplanner.h"
#include "monthplanner.h"

#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QComboBox>
#include <QDateEdit>

#include <gtest/gtest.h>

namespace beacon::caltest {
namespace {

// The item window the linker opens in these tests: the item as the user left it, saved on OK.
struct ScriptedItemWindow : TKOBItemWindow
{
    static inline QStringList shown;      // subject|from|to|calendar of each item shown
    static inline bool accept = true;
    TQDMParametryItem* item = nullptr;
    void SetItem(TSQLItemObject* record) override { item = dynamic_cast<TQDMParametryItem*>(record); }
    void SetOkEnabled(bool) override {}
    void ShowError(const QString&) override {}
    int ShowModal() override
    {
        auto* event = dynamic_cast<TKobCalitmItem*>(item);
        if (event) {
            if (event->ParamByName(QStringLiteral("subjec"))->GetText().isEmpty())
                event->FieldByName(QStringLiteral("i_subjec"))->SetText(QStringLiteral("Nová událost"));
            shown << QStringLiteral("%1|%2|%3|%4")
                         .arg(event->ParamByName(QStringLiteral("subjec"))->GetText(),
                              event->From() ? event->From()->ToDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString(),
                              event->To() ? event->To()->ToDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString())
                         .arg(event->Calendar());
        }
        item->EndEdit();
        return accept ? ModalResult::Ok : ModalResult::Cancel;
    }
};

class CalendarWindow : public CalendarUiFixture
{
protected:
    void SetUp() override
    {
        CalendarUiFixture::SetUp();
        static const bool registered = [] {
            RegisterFormClass<ScriptedItemWindow>(QStringLiteral("TFrmiCalitm"));
            RegisterCalendarWindows();
            return true;
        }();
        (void)registered;
        ScriptedItemWindow::shown.clear();
        ScriptedItemWindow::accept = true;
        m_context.appDir = QStringLiteral(BEACON_DATA_DIR);
    }

    // Starts of the week page's items as "d.M HH:mm".
    static QStringList Starts(const planner::PlannerView& view)
    {
        QStringList starts;
        for (const planner::PlannerItem& item : view.items())
            starts << planner::dateOfDay(planner::dayOf(item.from)).toString(QStringLiteral("d.M ")) +
                      QTime(0, 0).addSecs(int(item.from % planner::SecondsPerDay)).toString(QStringLiteral("HH:mm"));
        starts.sort();
        return starts;
    }

    int StoredOccurrences(int item) const
    {
        return Count(QStringLiteral("SELECT COUNT(*) FROM calpol WHERE calitm=%1").arg(item));
    }

    // Clicks a button of a window by its name, as the user does, and lets what it posted run.
    static void Click(QWidget& window, const char* button)
    {
        auto* pushButton = window.findChild<QPushButton*>(QLatin1String(button));
        ASSERT_NE(pushButton, nullptr) << button;
        QTest::mouseClick(pushButton, Qt::LeftButton);
        Settle();
    }

    static QString PdfText(TFormReport& report, const QString& file)
    {
        report.ExportPDF(file);
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }
};

TEST_F(CalendarWindow, ADailyItemStaysAtTenAcrossTheOctoberChange)
{
    if (!m_model)
        GTEST_SKIP();
    m_clock.Set(At(2024, 10, 23, 8, 0));
    auto calendar = Calendar(1, At(2024, 10, 21), At(2024, 10, 22));
    NewItem(*calendar, QStringLiteral("Ranní porada"), At(2024, 10, 21, 10, 0), At(2024, 10, 21, 10, 30), RepeatKind::Daily, 1);
    TFrmCalendar& window = OpenWindow(CalendarPage::Week);
    ASSERT_EQ(window.WeekMonday(), At(2024, 10, 21).Day());
    // Sunday 27 October is the day the clock goes back; the item stays at 10:00 on the wall clock.
    EXPECT_EQ(Starts(window.WeekView()),
              (QStringList{"21.10 10:00", "22.10 10:00", "23.10 10:00", "24.10 10:00", "25.10 10:00", "26.10 10:00",
                           "27.10 10:00"}));
    EXPECT_EQ(window.WeekView().items().front().caption, QStringLiteral("Ranní porada"));
}

TEST_F(CalendarWindow, PagesShowTheirRangeAndHideHiddenCalendars)
{
    if (!m_model)
        GTEST_SKIP();
    auto first = Calendar(1, At(2024, 5, 13), At(2024, 5, 20));
    NewItem(*first, QStringLiteral("Schůzka"), At(2024, 5, 15, 9, 0), At(2024, 5, 15, 10, 0));
    NewItem(*first, QStringLiteral("Příští týden"), At(2024, 5, 21, 9, 0), At(2024, 5, 21, 10, 0));
    NewItem(*first, QStringLiteral("Celý den"), At(2024, 5, 16), At(2024, 5, 17));
    TFrmCalendar& window = OpenWindow(CalendarPage::Week);
    EXPECT_EQ(Starts(window.WeekView()), (QStringList{"15.5 09:00", "16.5 00:00"}));

    window.SetActivePage(CalendarPage::Month);
    Settle();
    EXPECT_EQ(window.MonthView().items().size(), 3);

    window.SetActivePage(CalendarPage::Day);
    window.GoToDate(At(2024, 5, 15).Day());
    Settle();
    EXPECT_EQ(Starts(window.DayView()), QStringList{"15.5 09:00"});
    EXPECT_TRUE(window.DayText().contains(QStringLiteral("15.5.2024")));

    // Hiding the user's only readable calendar strikes it out; with no calendar visible the window
    // has no calendar condition, so the readable calendars still show.
    window.ToggleCalendar(0);
    Settle();
    EXPECT_TRUE(window.CalendarGrid().item(0)->font().strikeOut());
    EXPECT_EQ(window.DayView().items().size(), 1);
}

TEST_F(CalendarWindow, TheAgendaFindsAnOccurrenceNotExpandedYet)
{
    if (!m_model)
        GTEST_SKIP();
    auto calendar = Calendar(1, At(2024, 5, 13), At(2024, 5, 14));
    TKobCalitmItem* item = NewItem(*calendar, QStringLiteral("Kontrola SKLADU"), At(2024, 5, 13, 14, 0), At(2024, 5, 13, 15, 0),
                                   RepeatKind::Weekly, 1, RepeatBits::Monday);
    const int ident = item->Ident();
    const int before = StoredOccurrences(ident);
    TFrmCalendar& window = OpenWindow(CalendarPage::Agenda);
    window.SetAgenda(At(2024, 8, 12).Day(), At(2024, 8, 14).Day(), QStringLiteral("skladu"), AgendaFilter::All);
    window.SearchAgenda();
    ASSERT_EQ(window.AgendaGrid().rowCount(), 1);
    EXPECT_EQ(window.AgendaGrid().item(0, 1)->text(), QStringLiteral("12.8.2024 14:00"));
    EXPECT_EQ(window.AgendaGrid().item(0, 3)->text(), QStringLiteral("Kontrola SKLADU"));
    EXPECT_GT(StoredOccurrences(ident), before);

    // Text that matches nothing, and the open/done filter.
    window.SetAgenda(At(2024, 8, 12).Day(), At(2024, 8, 14).Day(), QStringLiteral("žádná shoda"), AgendaFilter::All);
    window.SearchAgenda();
    EXPECT_EQ(window.AgendaGrid().rowCount(), 0);
    window.SetAgenda(At(2024, 8, 12).Day(), At(2024, 8, 14).Day(), QString(), AgendaFilter::Done);
    window.SearchAgenda();
    EXPECT_EQ(window.AgendaGrid().rowCount(), 0);
}

TEST_F(CalendarWindow, TwoWindowsOnTwoConnectionsLeaveOneSetOfOccurrences)
{
    if (!m_model)
        GTEST_SKIP();
    auto calendar = Calendar(1, At(2024, 5, 13), At(2024, 5, 14));
    const int ident = NewItem(*calendar, QStringLiteral("Denně"), At(2024, 5, 13, 8, 0), At(2024, 5, 13, 9, 0),
                              RepeatKind::Daily, 1)->Ident();
    auto second = Open();
    auto otherCalendars = NewSQLObject<TKobEvicalList>();
    otherCalendars->SetModel(second.get());
    otherCalendars->LoadSQL(QStringLiteral("SELECT * FROM evical WHERE 1=1"));
    TFrmCalendar other;
    other.SetActivePage(CalendarPage::Month);
    other.SetObject(otherCalendars.get());
    TFrmCalendar& window = OpenWindow(CalendarPage::Month);
    Settle();
    window.GoForward();
    other.GoForward();
    Settle();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM (SELECT platod FROM calpol WHERE calitm=%1 GROUP BY platod "
                                   "HAVING COUNT(*)>1)").arg(ident)),
              0);
    // The whole of June and the days the month page shows around it.
    EXPECT_GE(StoredOccurrences(ident), 30 + 14);
}

TEST_F(CalendarWindow, ADueAlertIsOfferedAtEveryCheckUntilItIsHandled)
{
    if (!m_model)
        GTEST_SKIP();
    m_context.settings[QStringLiteral("show_alerts")] = QStringLiteral("true");
    auto calendar = Calendar(1, At(2024, 5, 13), At(2024, 5, 14));
    // Calendar 1's default reminder for user 7 comes 15 minutes ahead.
    const int ident = NewItem(*calendar, QStringLiteral("Návštěva"), At(2024, 5, 13, 10, 0), At(2024, 5, 13, 11, 0))->Ident();
    TFrmCalendar& window = OpenWindow(CalendarPage::Week);
    m_clock.Set(At(2024, 5, 13, 9, 50));
    window.actAlertExecute();
    Settle();
    ASSERT_TRUE(window.Alerts());
    EXPECT_EQ(window.Alerts()->ShownCount(), 1);
    ASSERT_EQ(m_ui->balloons.size(), 1);
    EXPECT_TRUE(m_ui->balloons.front().contains(QStringLiteral("Upozornění na 1 novou událost")));
    EXPECT_EQ(m_ui->sounds, QStringList{QStringLiteral("knock")});
    EXPECT_EQ(window.AlertTimer().interval(), 300000);
    // A balloon missed is offered again: every check announces what is still due, with its sound,
    // and so does "Kontrola událostí" (Ctrl+T).
    QMetaObject::invokeMethod(&window.AlertTimer(), "timeout"); // the timer fires
    Settle();
    EXPECT_EQ(window.Alerts()->ShownCount(), 1);
    EXPECT_EQ(m_ui->balloons.size(), 2);
    QAction* check = window.findChild<QAction*>(QStringLiteral("actAlert"));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    check->trigger();
    Settle();
    EXPECT_EQ(m_ui->balloons.size(), 3);
    EXPECT_EQ(m_ui->sounds, (QStringList{QStringLiteral("knock"), QStringLiteral("knock"), QStringLiteral("knock")}));

    // "Ukončit upozornění" silences it; "Znovu upozornit" brings it back at the next check.
    window.WeekView().setSelectedItem(0);
    window.actItemEndAlertExecute();
    window.actAlertExecute();
    Settle();
    EXPECT_EQ(window.Alerts()->ShownCount(), 0);
    EXPECT_EQ(m_ui->balloons.size(), 3);
    window.WeekView().setSelectedItem(0);
    window.actItemClearAlertExecute();
    window.actAlertExecute();
    Settle();
    EXPECT_EQ(window.Alerts()->ShownCount(), 1);
    EXPECT_EQ(m_ui->balloons.size(), 4);

    // Postponed in the due-alert window: quiet until the postponed time, then offered again.
    window.OpenAlertWindow();
    TFrmListCallst* alerts = window.AlertWindow();
    ASSERT_TRUE(alerts);
    ASSERT_EQ(alerts->RowCount(), 1);
    alerts->SetSelect(1);
    alerts->SetCurrentRow(0);
    alerts->SetAway(1);
    const int away = 1;
    Click(*alerts, "bSnooze");
    EXPECT_FALSE(window.AlertWindow()); // no row left: the window closed
    const auto lead = ReminderLeadSeconds(*m_model, away);
    ASSERT_TRUE(lead);
    m_clock.Set(At(2024, 5, 13, 9, 50).AddSeconds(*lead - 60));
    window.actAlertExecute();
    Settle();
    EXPECT_EQ(window.Alerts()->ShownCount(), 0);
    EXPECT_EQ(m_ui->balloons.size(), 4);
    m_clock.Set(At(2024, 5, 13, 9, 50).AddSeconds(*lead));
    window.actAlertExecute();
    Settle();
    ASSERT_EQ(window.Alerts()->ShownCount(), 1);
    EXPECT_EQ(m_ui->balloons.size(), 5);
    // Marked done: handled, never offered again.
    window.OpenAlertWindow();
    window.AlertWindow()->SetCurrentRow(0);
    Click(*window.AlertWindow(), "bFinish");
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calpol WHERE calitm=%1 AND endoff=2").arg(ident)), 1);
    window.actAlertExecute();
    Settle();
    EXPECT_EQ(window.Alerts()->ShownCount(), 0);
    EXPECT_EQ(m_ui->balloons.size(), 5);
    // Checks stop when the setting is off; the timer keeps running.
    m_context.settings[QStringLiteral("show_alerts")] = QStringLiteral("false");
    window.actAlertExecute();
    Settle();
    EXPECT_EQ(m_ui->balloons.size(), 5);
    EXPECT_TRUE(window.AlertTimer().isActive());
}

// A check that comes while the due-alert window acts on its rows (the timer or Ctrl+T fire inside
// the dialog "otevřít" opened) leaves the window and its rows alone and follows when the action
// has ended; run under the sanitizers, a freed row would be reported here. In "all rows" mode a row
// that fails leaves the others to be done and the grid shows what is left.
TEST_F(CalendarWindow, AChecksDuringAnActionWaitsAndAFailingRowLeavesTheOthersDone)
{
    if (!m_model)
        GTEST_SKIP();
    m_context.settings[QStringLiteral("show_alerts")] = QStringLiteral("true");
    auto calendar = Calendar(1, At(2024, 5, 13), At(2024, 5, 14));
    const int first = NewItem(*calendar, QStringLiteral("První"), At(2024, 5, 13, 10, 0), At(2024, 5, 13, 11, 0))->Ident();
    const int second = NewItem(*calendar, QStringLiteral("Druhá"), At(2024, 5, 13, 10, 0), At(2024, 5, 13, 10, 30))->Ident();
    const int third = NewItem(*calendar, QStringLiteral("Třetí"), At(2024, 5, 13, 9, 30), At(2024, 5, 13, 11, 0))->Ident();
    TFrmCalendar& window = OpenWindow(CalendarPage::Week);
    m_clock.Set(At(2024, 5, 13, 9, 50));
    window.actAlertExecute();
    Settle();
    window.OpenAlertWindow();
    QPointer<TFrmListCallst> alerts = window.AlertWindow();
    ASSERT_TRUE(alerts);
    ASSERT_EQ(alerts->RowCount(), 3);
    const int balloons = m_ui->balloons.size();

    // "otevřít" on all rows: inside the first dialog both the timer and Ctrl+T ask for a check.
    int opened = 0;
    CalendarDialogSlots().EditOccurrence = [&](TKobCalpolItem&, QWidget*) {
        if (++opened == 1) {
            QMetaObject::invokeMethod(&window.AlertTimer(), "timeout"); // the timer fires
            window.findChild<QAction*>(QStringLiteral("actAlert"))->trigger(); // Ctrl+T
            Settle();
            EXPECT_TRUE(alerts) << "a check closed the window while it acted";
            EXPECT_EQ(m_ui->balloons.size(), balloons) << "a check ran while the window acted";
        }
        return false; // cancelled: every row stays
    };
    alerts->SetSelect(2);
    Click(*alerts, "bOpen");
    EXPECT_EQ(opened, 3);
    // The check that waited has run: a new list, the window closed, the balloon again.
    Settle();
    EXPECT_EQ(m_ui->balloons.size(), balloons + 1);
    EXPECT_FALSE(alerts);
    ASSERT_EQ(window.Alerts()->ShownCount(), 3);

    // The second item's occurrence cannot be marked done; the other two are, and the grid keeps the
    // one that failed, named in the message.
    m_model->ExecScriptText(QStringLiteral("ALTER TABLE calpol ADD CONSTRAINT calpol_never_done CHECK (calitm <> %1 OR endoff IS NULL "
                                           "OR endoff = 0);\n").arg(second));
    window.OpenAlertWindow();
    alerts = window.AlertWindow();
    ASSERT_TRUE(alerts);
    alerts->SetSelect(2);
    const int errorsBefore = m_errors.count;
    Click(*alerts, "bFinish");
    const QString done = QStringLiteral("SELECT COUNT(*) FROM calpol WHERE calitm=%1 AND endoff=2");
    EXPECT_EQ(Count(done.arg(first)), 1);
    EXPECT_EQ(Count(done.arg(second)), 0);
    EXPECT_EQ(Count(done.arg(third)), 1);
    ASSERT_TRUE(alerts);
    ASSERT_EQ(alerts->RowCount(), 1);
    EXPECT_EQ(alerts->Row(0)->Subject, QStringLiteral("Druhá"));
    EXPECT_TRUE(ErrorSince(errorsBefore).startsWith(QStringLiteral("Druhá: "))) << ErrorSince(errorsBefore).toStdString();
}

// Two checks under way at once on the spooler's worker ("threaded"): each fills a list of its own,
// the later one's is kept, and the due-alert window opened on the first keeps its rows.
TEST_F(CalendarWindow, TwoChecksOnTheWorkerEachKeepTheirOwnList)
{
    if (!m_model)
        GTEST_SKIP();
    m_context.settings[QStringLiteral("show_alerts")] = QStringLiteral("true");
    m_context.settings[QStringLiteral("threaded")] = QStringLiteral("true");
    auto calendar = Calendar(1, At(2024, 5, 13), At(2024, 5, 14));
    NewItem(*calendar, QStringLiteral("Souběh"), At(2024, 5, 13, 10, 0), At(2024, 5, 13, 11, 0));
    TFrmCalendar& window = OpenWindow(CalendarPage::Week);
    m_clock.Set(At(2024, 5, 13, 9, 50));
    window.actAlertExecute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_ui->Snapshot(m_ui->balloons).size() == 1; }, 60000));
    window.OpenAlertWindow();
    QPointer<TFrmListCallst> alerts = window.AlertWindow();
    ASSERT_TRUE(alerts);
    TKobCalmsgAlertList* shownList = alerts->List();
    // The timer and Ctrl+T at once: two jobs queued one after the other.
    QMetaObject::invokeMethod(&window.AlertTimer(), "timeout"); // the timer fires
    window.actAlertExecute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_ui->Snapshot(m_ui->balloons).size() == 3; }, 60000));
    Settle();
    ASSERT_TRUE(window.Alerts());
    EXPECT_NE(window.Alerts(), shownList);
    EXPECT_EQ(window.Alerts()->ShownCount(), 1);
    window.OpenAlertWindow();
    ASSERT_TRUE(window.AlertWindow());
    EXPECT_EQ(window.AlertWindow()->List(), window.Alerts());
    EXPECT_EQ(window.AlertWindow()->RowCount(), 1);
}

TEST_F(CalendarWindow, NewItemsTakeTheSelectionAndTheTrayTakesItsCalendar)
{
    if (!m_model)
        GTEST_SKIP();
    TFrmCalendar& window = OpenWindow(CalendarPage::Week);
    window.SetVisibleRows(15, 32); // from 07:30
    // Rows 3 to 5 of Wednesday counted from the first visible row.
    window.WeekView().setSelection(planner::RowSelection::rows(2, 15 + 3, 15 + 5));
    window.actItmAddExecute();
    ASSERT_EQ(ScriptedItemWindow::shown.size(), 1);
    EXPECT_EQ(ScriptedItemWindow::shown.back(), QStringLiteral("Nová událost|2024-05-15 09:00|2024-05-15 10:00|1"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calitm WHERE evical=1")), 1);

    // The tray submenu of calendar 2 (user 7 may create there through no group: only his own
    // calendar 1 is offered).
    QMenu menu;
    window.AddTrayMenuItems(menu);
    QStringList names;
    for (QAction* action : menu.findChildren<QAction*>())
        if (!action->objectName().isEmpty())
            names << action->objectName();
    EXPECT_TRUE(names.contains(QStringLiteral("miNotifyActive")));
    EXPECT_TRUE(names.contains(QStringLiteral("miNotifyNewNowTask_1")));
    EXPECT_FALSE(names.contains(QStringLiteral("miNotifyNewNowTask_2")));
    for (QAction* action : menu.findChildren<QAction*>())
        if (action->objectName() == QStringLiteral("miNotifyNewTskTask_1"))
            action->trigger();
    ASSERT_EQ(ScriptedItemWindow::shown.size(), 2);
    EXPECT_EQ(ScriptedItemWindow::shown.back(), QStringLiteral("Nová událost|2024-05-13 08:00|2024-05-13 08:30|1"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calitm WHERE evical=1 AND i_typpla=2")), 1);

    // A calendar the user may not create in gives the message and makes nothing.
    window.NewItemNow(2);
    EXPECT_EQ(m_ui->messages.size(), 1);
    EXPECT_EQ(ScriptedItemWindow::shown.size(), 2);
}

TEST_F(CalendarWindow, DeletingTheOnlyOccurrenceOfAOneTimeItemRemovesIt)
{
    if (!m_model)
        GTEST_SKIP();
    auto calendar = Calendar(1, At(2024, 5, 13), At(2024, 5, 14));
    const int ident = NewItem(*calendar, QStringLiteral("Jednou"), At(2024, 5, 14, 9, 0), At(2024, 5, 14, 10, 0))->Ident();
    TFrmCalendar& window = OpenWindow(CalendarPage::Week);
    ASSERT_EQ(window.WeekView().items().size(), 1);
    window.WeekView().setSelectedItem(0);
    window.actItemRemoveExecute();
    Settle();
    EXPECT_EQ(StoredOccurrences(ident), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calitm WHERE ident=%1 AND sysgrp<>1").arg(ident)), 0);
    EXPECT_TRUE(window.WeekView().items().isEmpty());
}

TEST_F(CalendarWindow, AReloadWaitsWhileTheEventDialogIsOpen)
{
    if (!m_model)
        GTEST_SKIP();
    auto calendar = Calendar(1, At(2024, 5, 13), At(2024, 5, 14));
    NewItem(*calendar, QStringLiteral("Upravovaná"), At(2024, 5, 14, 9, 0), At(2024, 5, 14, 10, 0));
    TFrmCalendar& window = OpenWindow(CalendarPage::Week);
    window.WeekView().setSelectedItem(0);
    TKobCalpolItem* edited = nullptr;
    bool waitedInside = false;
    CalendarDialogSlots().EditOccurrence = [&](TKobCalpolItem& occurrence, QWidget*) {
        edited = &occurrence;
        // A timer's reload comes while the dialog is open: the shown rows stay as they are.
        window.RefreshNow();
        waitedInside = window.ReloadWaiting() && &window.Shown() && window.SelectedOccurrence() == edited;
        return true;
    };
    window.actItemEditExecute();
    EXPECT_TRUE(waitedInside);
    Settle();
    EXPECT_FALSE(window.ReloadWaiting());
    EXPECT_EQ(window.WeekView().items().size(), 1);
}

TEST_F(CalendarWindow, EndingAndRenewingRemindersLeavesThemWaiting)
{
    if (!m_model)
        GTEST_SKIP();
    auto calendar = Calendar(1, At(2024, 5, 13), At(2024, 5, 14));
    const int ident = NewItem(*calendar, QStringLiteral("Připomenout"), At(2024, 5, 14, 9, 0), At(2024, 5, 14, 10, 0))->Ident();
    TFrmCalendar& window = OpenWindow(CalendarPage::Week);
    window.WeekView().setSelectedItem(0);
    const QString waiting = QStringLiteral("SELECT COUNT(*) FROM calmsg WHERE calitm=%1 AND calpol>0 AND finish=%2");
    ASSERT_TRUE(window.SelectedOccurrence());
    window.actItemEndAlertExecute();
    EXPECT_EQ(Count(waiting.arg(ident).arg(0)), 0);
    EXPECT_EQ(Count(waiting.arg(ident).arg(1)), 1);
    window.actItemClearAlertExecute();
    EXPECT_EQ(Count(waiting.arg(ident).arg(0)), 1);
}

// A favourite view stored by the view wizard opens the window again, is offered by its name and,
// chosen, sets the page and the hours shown.
TEST_F(CalendarWindow, AStoredViewOpensTheWindowAgainAndIsChosen)
{
    if (!m_model)
        GTEST_SKIP();
    m_model->ExecScriptText(QStringLiteral(
        "INSERT INTO calvie (ident, typobj, usride, sysgrp, sysclr) VALUES (500, 1020, 7, 1020, 1);\n"
        "INSERT INTO calvie (ident, typobj, usride, sysgrp, sysclr) VALUES (501, 1020, 7, 1020, 1);\n"
        "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) SELECT 9001, 18, 500, ident, 'Celý týden' FROM syspar "
        "WHERE typobj=1020 AND nazpar='namvie';\n"
        "INSERT INTO parval (ident, reftbl, refeid, syspar, valnum) SELECT 9002, 18, 500, ident, 2 FROM syspar "
        "WHERE typobj=1020 AND nazpar='defvie';\n"
        "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) SELECT 9003, 18, 501, ident, 'Dopoledne dne' FROM syspar "
        "WHERE typobj=1020 AND nazpar='namvie';\n"
        "INSERT INTO parval (ident, reftbl, refeid, syspar, valnum) SELECT 9004, 18, 501, ident, 3 FROM syspar "
        "WHERE typobj=1020 AND nazpar='defvie';\n"
        "INSERT INTO parval (ident, reftbl, refeid, syspar, valnum) SELECT 9005, 18, 501, ident, 0.3125 FROM syspar "
        "WHERE typobj=1020 AND nazpar='workfr';\n"
        "INSERT INTO parval (ident, reftbl, refeid, syspar, valnum) SELECT 9006, 18, 501, ident, 0.5 FROM syspar "
        "WHERE typobj=1020 AND nazpar='workto';\n"));
    const auto names = [](QComboBox& combo) {
        QStringList texts;
        for (int i = 0; i < combo.count(); ++i)
            texts << combo.itemText(i);
        return texts;
    };
    {
        TFrmCalendar& window = OpenWindow(CalendarPage::Month);
        auto* views = window.findChild<QComboBox*>(QStringLiteral("ecalvie"));
        ASSERT_NE(views, nullptr);
        EXPECT_EQ(names(*views), (QStringList{QStringLiteral("Celý týden"), QStringLiteral("Dopoledne dne")}));
        // The first view applies: the week page.
        EXPECT_EQ(window.ActivePage(), CalendarPage::Week);
        m_window.reset();
    }
    EXPECT_EQ(m_context.settings[QStringLiteral("lst-view")], QStringLiteral("500"));

    // Opened again, the other view chosen in the combo as the user does.
    TFrmCalendar& window = OpenWindow(CalendarPage::Month);
    auto* views = window.findChild<QComboBox*>(QStringLiteral("ecalvie"));
    ASSERT_EQ(views->currentText(), QStringLiteral("Celý týden"));
    window.show();
    views->setFocus();
    QTest::keyClick(views, Qt::Key_Down);
    Settle();
    EXPECT_EQ(window.ChosenView(), 501);
    EXPECT_EQ(window.ActivePage(), CalendarPage::Day);
    EXPECT_EQ(window.DayView().firstVisibleRow(), 15);
    EXPECT_EQ(window.DayView().lastVisibleRow(), 24);
    m_window.reset();
    EXPECT_EQ(m_context.settings[QStringLiteral("lst-view")], QStringLiteral("501"));
}

// The window's own choices come from their code lists: the year and month of the month page (40,
// 81), the agenda's filter (88) and the due-alert window's rows (87).
TEST_F(CalendarWindow, TheChoicesComeFromTheirCodeLists)
{
    if (!m_model)
        GTEST_SKIP();
    m_context.settings[QStringLiteral("show_alerts")] = QStringLiteral("true");
    TFrmCalendar& window = OpenWindow(CalendarPage::Month);
    const auto texts = [&](const char* name) {
        auto* combo = window.findChild<QComboBox*>(QLatin1String(name));
        QStringList all;
        for (int i = 0; combo && i < combo->count(); ++i)
            all << combo->itemText(i);
        return all;
    };
    EXPECT_EQ(texts("eevimes"), (QStringList{"leden", "únor", "březen", "duben", "květen", "červen", "červenec", "srpen", "září",
                                             "říjen", "listopad", "prosinec"}));
    const QStringList years = texts("eevirok");
    EXPECT_EQ(years.size(), 111);
    EXPECT_EQ(years.front(), QStringLiteral("1990"));
    EXPECT_EQ(window.findChild<QComboBox*>(QStringLiteral("eevirok"))->currentText(), QStringLiteral("2024"));
    EXPECT_EQ(window.findChild<QComboBox*>(QStringLiteral("eevimes"))->currentText(), QStringLiteral("květen"));
    EXPECT_EQ(window.MonthCaption(5), QStringLiteral("květen"));
    EXPECT_EQ(texts("etypkon"), (QStringList{"vše", "nedokončené", "dokončené"}));

    auto calendar = Calendar(1, At(2024, 5, 13), At(2024, 5, 14));
    NewItem(*calendar, QStringLiteral("Návštěva"), At(2024, 5, 13, 10, 0), At(2024, 5, 13, 11, 0));
    m_clock.Set(At(2024, 5, 13, 9, 50));
    window.actAlertExecute();
    Settle();
    window.OpenAlertWindow();
    ASSERT_TRUE(window.AlertWindow());
    auto* rows = window.AlertWindow()->findChild<QComboBox*>(QStringLiteral("eSelect"));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->count(), 2);
    EXPECT_EQ(rows->itemText(0), QStringLiteral("vybraný řádek"));
    EXPECT_EQ(rows->itemText(1), QStringLiteral("všechny řádky"));
    EXPECT_EQ(rows->currentData().toInt(), 1);
}

// What a page leaves behind: the month's selected day starts the agenda, the week's selected
// column is the current day of the day page.
TEST_F(CalendarWindow, PagesHandOnTheDayTheUserChose)
{
    if (!m_model)
        GTEST_SKIP();
    TFrmCalendar& window = OpenWindow(CalendarPage::Month);
    planner::DaySelection day;
    day.anchorDay = day.cursorDay = At(2024, 5, 22).Day();
    window.MonthView().setSelection(day);
    window.SetActivePage(CalendarPage::Agenda);
    Settle();
    EXPECT_EQ(window.findChild<QDateEdit*>(QStringLiteral("eage_fr"))->date(), QDate(2024, 5, 22));

    window.SetActivePage(CalendarPage::Week);
    window.GoToDate(At(2024, 5, 13).Day());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Settle();
    // A click into Thursday's column, at 9:00.
    window.WeekView().scrollToTime(QTime(8, 0));
    const QRect thursday = window.WeekView().cellRect(3, 18);
    QTest::mouseClick(&window.WeekView(), Qt::LeftButton, {}, thursday.center());
    ASSERT_EQ(window.WeekView().selection().position, 3);
    EXPECT_EQ(window.CurrentDay(), At(2024, 5, 16).Day());
    window.SetActivePage(CalendarPage::Day);
    Settle();
    EXPECT_EQ(window.CurrentDay(), At(2024, 5, 16).Day());
    EXPECT_TRUE(window.DayText().contains(QStringLiteral("16.5.2024")));
}

// The Delete key on the agenda's rows deletes the chosen occurrence, as on the planners.
TEST_F(CalendarWindow, TheDeleteKeyOnTheAgendaDeletesTheChosenOccurrence)
{
    if (!m_model)
        GTEST_SKIP();
    auto calendar = Calendar(1, At(2024, 5, 13), At(2024, 5, 14));
    const int ident = NewItem(*calendar, QStringLiteral("Jednou"), At(2024, 5, 14, 9, 0), At(2024, 5, 14, 10, 0))->Ident();
    TFrmCalendar& window = OpenWindow(CalendarPage::Agenda);
    window.SetAgenda(At(2024, 5, 13).Day(), At(2024, 5, 17).Day(), QString(), AgendaFilter::All);
    window.SearchAgenda();
    ASSERT_EQ(window.AgendaGrid().rowCount(), 1);
    window.show();
    window.AgendaGrid().setFocus();
    window.AgendaGrid().setCurrentCell(0, 3);
    QTest::keyClick(&window.AgendaGrid(), Qt::Key_Delete);
    Settle();
    EXPECT_EQ(StoredOccurrences(ident), 0);
    EXPECT_EQ(window.AgendaGrid().rowCount(), 0);
}

// A user who may read no calendar gets the missing-calendar message from every new-item command.
TEST_F(CalendarWindow, WithoutAReadableCalendarNewItemsGiveTheMessage)
{
    if (!m_model)
        GTEST_SKIP();
    m_model->ExecScriptText(QStringLiteral("UPDATE evical SET usride=8, sysgrp=2000 WHERE ident=1;\n"));
    TFrmCalendar& window = OpenWindow(CalendarPage::Week);
    ASSERT_EQ(window.CalendarGrid().count(), 0);
    using Action = void (TFrmCalendar::*)();
    const Action actions[] = {&TFrmCalendar::actItmAddExecute, &TFrmCalendar::actItmAddFreeExecute,
                              &TFrmCalendar::actItmAddNowExecute, &TFrmCalendar::actItmAddTaskExecute,
                              &TFrmCalendar::actCopyItemExecute};
    for (Action action : actions)
        (window.*action)();
    window.NewAllDayItem(1);
    // Copying needs a selected occurrence first: nothing is asked.
    EXPECT_EQ(m_ui->messages.size(), 5);
    for (const QString& message : m_ui->messages)
        EXPECT_TRUE(message.startsWith(QStringLiteral("Není vytvořen žádný kalendář."))) << message.toStdString();
    EXPECT_TRUE(ScriptedItemWindow::shown.isEmpty());
}

TEST_F(CalendarWindow, ThePrintsReadBackFromPdf)
{
    if (!m_model)
        GTEST_SKIP();
    auto calendar = Calendar(1, At(2024, 5, 13), At(2024, 5, 14));
    NewItem(*calendar, QStringLiteral("Porada vedení"), At(2024, 5, 13, 9, 0), At(2024, 5, 13, 10, 0));
    NewItem(*calendar, QStringLiteral("Oběd s klientem"), At(2024, 5, 14, 12, 0), At(2024, 5, 14, 13, 0));
    NewItem(*calendar, QStringLiteral("Školení"), At(2024, 5, 15, 8, 0), At(2024, 5, 15, 9, 0));
    QTemporaryDir dir;
    TFrmCalendar& window = OpenWindow(CalendarPage::Agenda);
    window.SetAgenda(At(2024, 5, 13).Day(), At(2024, 5, 17).Day(), QString(), AgendaFilter::All);
    window.SearchAgenda();
    {
        std::unique_ptr<TFormReport> report = PrintPage(window);
        const QString text = PdfText(*report, dir.filePath(QStringLiteral("agenda.pdf")));
        // Three days: a day line before the first row of each.
        const int monday = text.indexOf(QStringLiteral("13.5.2024"));
        const int meeting = text.indexOf(QStringLiteral("Porada vedení"));
        const int tuesday = text.indexOf(QStringLiteral("14.5.2024"));
        const int lunch = text.indexOf(QStringLiteral("Oběd s klientem"));
        const int wednesday = text.indexOf(QStringLiteral("15.5.2024"));
        EXPECT_TRUE(monday >= 0 && monday < meeting && meeting < tuesday && tuesday < lunch && lunch < wednesday)
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Školení")));
        EXPECT_EQ(text.count(QStringLiteral("pondělí")), 1);
    }
    for (int page : {CalendarPage::Week, CalendarPage::Day, CalendarPage::Month}) {
        window.SetActivePage(page);
        window.GoToDate(At(2024, 5, 13).Day());
        Settle();
        std::unique_ptr<TFormReport> report = PrintPage(window);
        const QString text = PdfText(*report, dir.filePath(QStringLiteral("page%1.pdf").arg(page)));
        EXPECT_TRUE(text.contains(QStringLiteral("Kalendář"))) << text.toStdString();
        if (page == CalendarPage::Week)
            EXPECT_TRUE(text.contains(QStringLiteral("týden 20"))) << text.toStdString();
        if (page == CalendarPage::Day)
            EXPECT_TRUE(text.contains(QStringLiteral("pondělí, 13.5.2024 [týden 20]"))) << text.toStdString();
        if (page == CalendarPage::Month)
            EXPECT_TRUE(text.contains(QStringLiteral("2024, květen"))) << text.toStdString();
        // The header lanes are the window's own again.
        if (page == CalendarPage::Week)
            EXPECT_EQ(window.WeekView().headerItemHeight(), 20);
    }
}

TEST_F(CalendarWindow, TheItemPrintStatesItsLength)
{
    if (!m_model)
        GTEST_SKIP();
    auto calendar = Calendar(1, At(2024, 5, 13), At(2024, 5, 14));
    TKobCalitmItem* item = NewItem(*calendar, QStringLiteral("Výjezd"), At(2024, 5, 13, 8, 0), At(2024, 5, 15, 14, 0));
    std::unique_ptr<TFormReport> report = PrintCalendarItem(*item, false);
    QTemporaryDir dir;
    const QString text = PdfText(*report, dir.filePath(QStringLiteral("item.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("2 dny, 06:00"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Výjezd")));
}

} // namespace
} // namespace beacon::caltest
