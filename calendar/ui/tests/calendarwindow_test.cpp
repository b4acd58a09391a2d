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

TEST_F(CalendarWindow, ADueAlertShownSnoozedShownAgainAndFinished)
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
    EXPECT_EQ(sounds, QStringList{QStringLiteral("knock")});
    EXPECT_EQ(window.AlertTimer().interval(), 300000);
    // The next check finds the same reminder waiting: it stays in the list but is not announced again.
    window.actAlertExecute();
    Settle();
    EXPECT_EQ(window.Alerts()->ShownCount(), 1);
    EXPECT_EQ(m_ui->balloons.size(), 1);
    EXPECT_EQ(sounds.size(), 1);

    window.OpenAlertWindow();
    TFrmListCallst* alerts = window.AlertWindow();
    ASSERT_TRUE(alerts);
    ASSERT_EQ(alerts->RowCount(), 1);
    alerts->SetSelect(1);
    alerts->SetCurrentRow(0);
    alerts->SetAway(1);
    const int away = 1;
    alerts->actSnoozeExecute();
    Settle();
    EXPECT_FALSE(window.AlertWindow()); // no row left: the window closed

    // Before the postponed time nothing comes; after it the reminder comes once more.
    const auto lead = ReminderLeadSeconds(*m_model, away);
    ASSERT_TRUE(lead);
    m_clock.Set(At(2024, 5, 13, 9, 50).AddSeconds(*lead - 60));
    window.actAlertExecute();
    Settle();
    EXPECT_EQ(window.Alerts()->ShownCount(), 0);
    m_clock.Set(At(2024, 5, 13, 9, 50).AddSeconds(*lead));
    window.actAlertExecute();
    Settle();
    ASSERT_EQ(window.Alerts()->ShownCount(), 1);
    EXPECT_EQ(m_ui->balloons.size(), 2); // postponed: announced again
    window.OpenAlertWindow();
    window.AlertWindow()->SetCurrentRow(0);
    window.AlertWindow()->actFinishExecute();
    Settle();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calpol WHERE calitm=%1 AND endoff=2").arg(ident)), 1);
    window.actAlertExecute();
    Settle();
    EXPECT_EQ(window.Alerts()->ShownCount(), 0);
    // Checks stop when the setting is off; the timer keeps running.
    m_context.settings[QStringLiteral("show_alerts")] = QStringLiteral("false");
    const int balloons = m_ui->balloons.size();
    window.actAlertExecute();
    Settle();
    EXPECT_EQ(m_ui->balloons.size(), balloons);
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
