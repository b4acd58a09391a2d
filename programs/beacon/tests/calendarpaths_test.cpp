// The calendar window's commands walked as a user walks them, on the classes the program
// registers: the window the main window opens at start (and again from "Moduly" > "Kalendář"), its
// menus, drop-downs, buttons and the tray icon's entries, the real dialogs and wizards answered on
// the way, and the stored rows read back, in the window opened anew or in the record's dialog.
// The calendar's clock stands at Monday 13 May 2024 8:00.
#include "calendar/dialogs/frmicalitm.h"
#include "calendar/dialogs/frmievical.h"
#include "calendar/engine/clock.h"
#include "calendar/ui/calendarwindow.h"
#include "calendar/wizards/wizardframes.h"
#include "dayplanner.h"
#include "programfixture.h"
#include "shell/controls/boundcontrols.h"
#include "shell/controls/paramcontrols.h"
#include "shell/controls/pelcombo.h"
#include "shell/forms/frmreport.h"
#include "shell/wizard/frmwizard.h"
#include "shell/wizard/wizardpages.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

using namespace beacon;
using programtest::ClientOfTheProgram;
using shelltest::UserPath;

namespace {

class CalendarPaths : public ClientOfTheProgram
{
protected:
    void SetUp() override
    {
        // The program's report templates in the scratch installation's program folder.
        const QString templates = ScratchPath() + QStringLiteral("/prog/ar/");
        QDir().mkpath(templates);
        for (const QString& name : QDir(QStringLiteral(BEACON_DATA_DIR "ar")).entryList({QStringLiteral("cal_*.ar")}, QDir::Files))
            ASSERT_TRUE(QFile::copy(QStringLiteral(BEACON_DATA_DIR "ar/") + name, templates + name)) << name.toStdString();
        ClientOfTheProgram::SetUp();
    }

    // These paths count and pick the calendars the user makes in the window: the reminder
    // calendars a new database ships are taken away first.
    void BeforeLogin(TLNVGlobal& global) override
    {
        ClientOfTheProgram::BeforeLogin(global);
        for (const char* statement : {"UPDATE syspar SET stdusr = 0 WHERE stdusr IN (SELECT ident FROM evical)",
                                      "DELETE FROM parval WHERE reftbl = 14 AND refeid IN (SELECT ident FROM evical)",
                                      "DELETE FROM evical"})
            global.GetConnection().ExecSQL({QString::fromLatin1(statement)});
    }

    TFrmCalendar& Window() { return path->Child<TFrmCalendar>(); }

    // The window's command of that name, started as its menu, drop-down or button starts it.
    void Run(const char* action)
    {
        auto* command = Window().findChild<QAction*>(QLatin1String(action));
        ASSERT_NE(command, nullptr) << action;
        path->Trigger(command);
    }

    // The calendar window closed and opened again from the main window's menu.
    TFrmCalendar& OpenAnew()
    {
        path->CloseChild();
        EXPECT_EQ(path->ChildCount(), 0);
        path->Menu({QStringLiteral("Moduly"), QStringLiteral("Kalendář")});
        return Window();
    }

    template <class Frame>
    static Frame& Page(TFrmWizard& wizard)
    {
        auto* page = dynamic_cast<Frame*>(wizard.CurrentPage());
        if (!page)
            throw std::logic_error("the wizard shows another page");
        return *page;
    }

    // Finish, then "Zavřít" (the Next button's action after a good finish).
    static void Finish(TFrmWizard& wizard)
    {
        wizard.actFinish->trigger();
        ASSERT_EQ(wizard.NextButtonAction(), wizard.actClose) << "the finish failed";
        wizard.actClose->trigger();
    }

    static void Pick(QComboBox& combo, const QString& text)
    {
        const int index = combo.findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo.setCurrentIndex(index);
        emit combo.activated(index);
    }

    // "přidat..." of the calendar list: the calendar wizard with a name and no reminders.
    int AddCalendar(const QString& name)
    {
        path->Expect<TFrmWizard>([name](TFrmWizard& wizard) {
            UserPath::Type(Page<TFrameCalendar01>(wizard), QStringLiteral("enazkal"), name);
            wizard.actNext->trigger();
            wizard.actNext->trigger(); // the members, as offered
            Page<TFrameCalendar03>(wizard).emsgyes->click();
            wizard.actNext->trigger();
            Finish(wizard);
        });
        Run("actCalAdd");
        return path->Value(QStringLiteral("SELECT MAX(ident) FROM evical")).toInt();
    }

    // A calendar "Práce" added, the week page showing the week of Wednesday 15 May.
    int WorkCalendarOnTheWeekPage()
    {
        const int calendar = AddCalendar(QStringLiteral("Práce"));
        Window().SetActivePage(CalendarPage::Week);
        Window().GoToDate(WallTime::FromDate(QDate(2024, 5, 15)).Day());
        QCoreApplication::processEvents();
        return calendar;
    }

    // Selects rows [first, last] of a column of the week by mouse: a click, then a click with
    // Shift.
    void SelectWeekRows(int position, int first, int last)
    {
        if (Window().ActivePage() != CalendarPage::Week)
            path->Do([&] { Window().SetActivePage(CalendarPage::Week); });
        planner::DayPlanner& week = Window().WeekView();
        week.scrollToTime(QTime(7, 0));
        path->Do([&] {
            QTest::mouseClick(&week, Qt::LeftButton, {}, week.cellRect(position, first).center());
            QTest::mouseClick(&week, Qt::LeftButton, Qt::ShiftModifier, week.cellRect(position, last).center());
        });
    }

    // Clicks the week's item of that caption (the first found).
    void ClickWeekItem(const QString& caption)
    {
        planner::DayPlanner& week = Window().WeekView();
        week.scrollToTime(QTime(6, 0));
        for (int i = 0; i < week.items().size(); ++i) {
            if (week.items().at(i).caption == caption) {
                const QRect rect = week.itemRects(i).value(0);
                path->Do([&] { QTest::mouseClick(&week, Qt::LeftButton, {}, rect.center()); });
                ASSERT_EQ(week.selectedItem(), i);
                return;
            }
        }
        FAIL() << "no item " << caption.toStdString() << " in the week";
    }

    QStringList WeekCaptions()
    {
        QStringList captions;
        for (const planner::PlannerItem& item : Window().WeekView().items())
            captions << item.caption;
        captions.sort();
        return captions;
    }

    // Items as stored: "subject|from|to|kind" by ident (times to the minute).
    QStringList Items()
    {
        QStringList rows;
        for (const QString& row : path->Rows(QStringLiteral(
                 "SELECT i_subjec, CAST(i_platod AS VARCHAR(24)), CAST(i_platdo AS VARCHAR(24)), i_typpla FROM calitm "
                 "WHERE sysgrp<>1 ORDER BY ident"))) {
            QStringList parts = row.split(u'|');
            parts[1] = parts[1].left(16);
            parts[2] = parts[2].left(16);
            rows << parts.join(u'|');
        }
        return rows;
    }

    FixedClock clock{WallTime::FromDate(QDate(2024, 5, 13), 8, 0)};
    ClockScope clockScope{&clock};
};

TEST_F(CalendarPaths, CalendarsAreAddedEditedAndDeletedFromTheWindow)
{
    ASSERT_EQ(Window().CalendarGrid().count(), 0);
    const int calendar = AddCalendar(QStringLiteral("Porady"));
    ASSERT_GT(calendar, 0);
    ASSERT_EQ(Window().CalendarGrid().count(), 1);
    EXPECT_EQ(Window().CalendarGrid().item(0)->text(), QStringLiteral("Porady"));

    // "upravit...": the calendar's dialog, renamed.
    Window().CalendarGrid().setCurrentRow(0);
    path->Expect<TFrmiEvical>([](TFrmiEvical& dialog) {
        UserPath::Type(dialog, QStringLiteral("enazkal"), QStringLiteral("Porady vedení"));
        UserPath::PressOk(dialog);
    });
    Run("actCalEdi");
    EXPECT_EQ(path->Value(QStringLiteral("SELECT p.valstr FROM parval p JOIN syspar s ON s.ident=p.syspar WHERE s.typobj=1000 "
                                         "AND s.nazpar='nazkal' AND p.refeid=%1").arg(calendar)),
              QStringLiteral("Porady vedení"));
    TFrmCalendar& again = OpenAnew();
    ASSERT_EQ(again.CalendarGrid().count(), 1);
    EXPECT_EQ(again.CalendarGrid().item(0)->text(), QStringLiteral("Porady vedení"));

    // "odstranit" with an item in it: the question names the count, Yes removes the calendar.
    SelectWeekRows(0, 20, 21);
    path->Expect<TFrmiCalitm>([](TFrmiCalitm& dialog) {
        UserPath::Type(dialog, QStringLiteral("esubjec"), QStringLiteral("Rozpočet"));
        UserPath::PressOk(dialog);
    });
    Run("actItmAdd");
    ui->answers.push_back(UiAnswer::Yes);
    Window().CalendarGrid().setCurrentRow(0);
    Run("actCalDel");
    EXPECT_EQ(ui->questions, QStringList{QStringLiteral("Opravdu vymazat kalendář a v něm obsažených 1 událostí?")});
    // Removed into the recycle group (group 1, owned by no user), where only those who read that
    // group still see it: the administrator walking here does.
    EXPECT_EQ(path->Value(QStringLiteral("SELECT sysgrp || '|' || usride FROM evical WHERE ident=%1").arg(calendar)),
              QStringLiteral("1|2"));
    ASSERT_EQ(OpenAnew().CalendarGrid().count(), 1);
    EXPECT_EQ(Window().DefaultCalendar(), calendar);
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

TEST_F(CalendarPaths, NewItemsCopiesAndFinishingFromTheWindow)
{
    const int calendar = WorkCalendarOnTheWeekPage();

    // "nová standardní...": Wednesday 9:00 to 10:00 chosen by mouse.
    SelectWeekRows(2, 18, 19);
    path->Expect<TFrmiCalitm>([](TFrmiCalitm& dialog) {
        EXPECT_EQ(dialog.edplatod->text(), QStringLiteral("15.5.2024"));
        UserPath::Type(dialog, QStringLiteral("esubjec"), QStringLiteral("Porada týmu"));
        UserPath::PressOk(dialog);
    });
    Run("actItmAdd");
    // "nová pracovní...": the same hour is taken, the first free hour after it is offered.
    SelectWeekRows(2, 18, 19);
    path->Expect<TFrmiCalitm>([](TFrmiCalitm& dialog) {
        UserPath::Type(dialog, QStringLiteral("esubjec"), QStringLiteral("Nabídka"));
        UserPath::PressOk(dialog);
    });
    Run("actItmAddFree");
    // "nová událost teď": now, as long as the selection.
    SelectWeekRows(0, 30, 31);
    path->Expect<TFrmiCalitm>([](TFrmiCalitm& dialog) {
        UserPath::Type(dialog, QStringLiteral("esubjec"), QStringLiteral("Telefonát"));
        UserPath::PressOk(dialog);
    });
    Run("actItmAddNow");
    // "aktivní úkol": the task wizard, starting now.
    path->Expect<TFrmWizard>([](TFrmWizard& wizard) {
        UserPath::Type(Page<TFrameTask01>(wizard), QStringLiteral("esubjec"), QStringLiteral("Objednat materiál"));
        wizard.actNext->trigger();
        wizard.actNext->trigger();
        wizard.actNext->trigger();
        Finish(wizard);
    });
    Run("actItmAddTask");
    EXPECT_EQ(Items(), (QStringList{QStringLiteral("Porada týmu|2024-05-15 09:00|2024-05-15 10:00|1"),
                                    QStringLiteral("Nabídka|2024-05-15 10:00|2024-05-15 11:00|1"),
                                    QStringLiteral("Telefonát|2024-05-13 08:00|2024-05-13 09:00|1"),
                                    QStringLiteral("Objednat materiál|2024-05-13 08:00|2024-05-13 08:30|4")}));

    // "Kopírovat...": the item clicked, copied where it was clicked.
    ClickWeekItem(QStringLiteral("Porada týmu"));
    path->Expect<TFrmiCalitm>([](TFrmiCalitm& dialog) {
        EXPECT_EQ(dialog.esubjec->text(), QStringLiteral("Porada týmu"));
        UserPath::PressOk(dialog);
    });
    Run("actCopyItem");
    EXPECT_EQ(Items().filter(QStringLiteral("Porada týmu|")).size(), 2);

    // "Označit jako dokončené" and "Označit jako právě dokončené" from the item's menu.
    ClickWeekItem(QStringLiteral("Telefonát"));
    Run("actItemFinished");
    ClickWeekItem(QStringLiteral("Nabídka"));
    Run("actItemFinishedNow");
    EXPECT_EQ(path->Rows(QStringLiteral("SELECT i.i_subjec, CAST(p.platod AS VARCHAR(24)), p.endoff FROM calpol p JOIN calitm i "
                                        "ON i.ident=p.calitm WHERE p.endoff=2 ORDER BY i.ident")),
              (QStringList{QStringLiteral("Nabídka|2024-05-13 07:00:00.0000|2"),
                           QStringLiteral("Telefonát|2024-05-13 08:00:00.0000|2")}));

    // The item's prints from its dialog ("Další funkce..."): each comes up in front of the dialog,
    // which is still open behind it when the print is closed.
    ClickWeekItem(QStringLiteral("Porada týmu"));
    path->Expect<TFrmiCalitm>([this](TFrmiCalitm& dialog) {
        for (QAction* print : {dialog.actPrnTask, dialog.actPrnTaskOutMap}) {
            SCOPED_TRACE(print->text().toStdString());
            bool seen = false;
            path->Expect<TFormReport>([&](TFormReport& report) {
                seen = true;
                EXPECT_EQ(QApplication::activeModalWidget(), report.window()) << "the print is not in front";
                EXPECT_TRUE(report.window()->isModal());
                EXPECT_TRUE(report.window()->windowTitle().contains(QStringLiteral("Porada týmu")))
                    << report.window()->windowTitle().toStdString();
                report.window()->close();
            });
            ASSERT_TRUE(print->isVisible());
            print->trigger();
            EXPECT_TRUE(seen);
            EXPECT_TRUE(dialog.isVisible());
        }
        UserPath::PressCancel(dialog);
    });
    Run("actItemEdit");

    // What the window shows when opened anew, and the first item in its own dialog.
    TFrmCalendar& again = OpenAnew();
    again.SetActivePage(CalendarPage::Week);
    QCoreApplication::processEvents();
    EXPECT_EQ(WeekCaptions(), (QStringList{QStringLiteral("Nabídka"), QStringLiteral("Objednat materiál"), QStringLiteral("Porada týmu"),
                                           QStringLiteral("Porada týmu"), QStringLiteral("Telefonát")}));
    const int first = path->Value(QStringLiteral("SELECT MIN(ident) FROM calitm WHERE evical=%1").arg(calendar)).toInt();
    path->Reopen<TFrmiCalitm>(1010, first, [](TFrmiCalitm& dialog) {
        EXPECT_EQ(dialog.esubjec->text(), QStringLiteral("Porada týmu"));
        EXPECT_EQ(dialog.edplatod->text(), QStringLiteral("15.5.2024"));
    });

    // The tray's entry of the calendar: a task in that calendar, now.
    path->Expect<TFrmiCalitm>([](TFrmiCalitm& dialog) {
        UserPath::Type(dialog, QStringLiteral("esubjec"), QStringLiteral("Zavolat zpět"));
        UserPath::PressOk(dialog);
    });
    path->Tray({QStringLiteral("Práce"), QStringLiteral("Nový úkol")});
    EXPECT_EQ(Items().last(), QStringLiteral("Zavolat zpět|2024-05-13 08:00|2024-05-13 08:30|2"));
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

TEST_F(CalendarPaths, FavouriteViewsAreStoredChosenEditedAndDeleted)
{
    AddCalendar(QStringLiteral("Práce"));
    auto* views = Window().findChild<QComboBox*>(QStringLiteral("ecalvie"));
    ASSERT_NE(views, nullptr);
    // "nový pohled...": the view wizard with a name, the morning hours and the day page.
    const auto newView = [&](const QString& name, const QString& from, const QString& to, const QString& page) {
        path->Expect<TFrmWizard>([=](TFrmWizard& wizard) {
            UserPath::Type(Page<TFrameCalvie01>(wizard), QStringLiteral("enamvie"), name);
            wizard.actNext->trigger();
            if (!from.isEmpty()) {
                Pick(*Page<TFrameCalvie02>(wizard).eworkfr, from);
                Pick(*Page<TFrameCalvie02>(wizard).eworkto, to);
            }
            wizard.actNext->trigger();
            UserPath::Type(Page<TFrameCalvie03>(wizard), QStringLiteral("edefvie"), page);
            wizard.actNext->trigger();
            EXPECT_EQ(Page<TFrameCalvie04>(wizard).lbCalendars->count(), 1);
            wizard.actNext->trigger();
            Finish(wizard);
        });
        Run("actViewAdd");
    };
    newView(QStringLiteral("Dopoledne"), QStringLiteral("7:30"), QStringLiteral("12:00"), QStringLiteral("3"));
    EXPECT_EQ(path->Value(QStringLiteral("SELECT p.valstr FROM parval p JOIN syspar s ON s.ident=p.syspar WHERE s.typobj=1020 "
                                         "AND s.nazpar='namvie'")),
              QStringLiteral("Dopoledne"));
    EXPECT_EQ(views->currentText(), QStringLiteral("Dopoledne"));
    EXPECT_EQ(Window().ActivePage(), CalendarPage::Day);
    EXPECT_EQ(Window().DayView().firstVisibleRow(), 15);
    EXPECT_EQ(Window().DayView().lastVisibleRow(), 24);

    // With a stored view the window opens again, offers it and applies it.
    TFrmCalendar& again = OpenAnew();
    views = again.findChild<QComboBox*>(QStringLiteral("ecalvie"));
    EXPECT_EQ(views->currentText(), QStringLiteral("Dopoledne"));
    EXPECT_EQ(again.ActivePage(), CalendarPage::Day);
    newView(QStringLiteral("Týden"), QString(), QString(), QStringLiteral("2"));
    EXPECT_EQ(Window().ActivePage(), CalendarPage::Week);
    // Chosen in the combo as the user does.
    path->Do([&] {
        views->setFocus();
        QTest::keyClick(views, Qt::Key_Up);
    });
    EXPECT_EQ(views->currentText(), QStringLiteral("Dopoledne"));
    EXPECT_EQ(Window().ActivePage(), CalendarPage::Day);

    // "upravit pohled...": renamed; "zobrazit celý den"; "odstranit" of the chosen one.
    path->Expect<TFrmWizard>([](TFrmWizard& wizard) {
        UserPath::Type(Page<TFrameCalvie01>(wizard), QStringLiteral("enamvie"), QStringLiteral("Ráno"));
        for (int i = 0; i < 4; ++i)
            wizard.actNext->trigger();
        Finish(wizard);
    });
    Run("actViewEdit");
    EXPECT_EQ(views->currentText(), QStringLiteral("Ráno"));
    Run("actViewAllDay");
    EXPECT_EQ(Window().DayView().firstVisibleRow(), 0);
    EXPECT_EQ(Window().DayView().lastVisibleRow(), 48);
    Run("actViewDel");
    EXPECT_EQ(path->Rows(QStringLiteral("SELECT p.valstr FROM parval p JOIN syspar s ON s.ident=p.syspar JOIN calvie v ON "
                                        "v.ident=p.refeid WHERE s.typobj=1020 AND s.nazpar='namvie'")),
              QStringList{QStringLiteral("Týden")});
    views = OpenAnew().findChild<QComboBox*>(QStringLiteral("ecalvie"));
    ASSERT_EQ(views->count(), 1);
    EXPECT_EQ(views->currentText(), QStringLiteral("Týden"));
    EXPECT_EQ(Window().ActivePage(), CalendarPage::Week);
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

TEST_F(CalendarPaths, AWeeklySeriesHasItsOccurrenceOnTheLastDayTyped)
{
    const int calendar = WorkCalendarOnTheWeekPage();

    // Wednesday 9:00 to 10:00, weekly on Wednesdays, the last one Wednesday 29 May.
    SelectWeekRows(2, 18, 19);
    path->Expect<TFrmiCalitm>([](TFrmiCalitm& dialog) {
        UserPath::Type(dialog, QStringLiteral("esubjec"), QStringLiteral("Porada týmu"));
        Pick(*dialog.ereptyp, QStringLiteral("týdně"));
        for (TTvBitCheckBox* box : dialog.DayBoxes)
            if (box->text() == QStringLiteral("středa"))
                box->click();
        UserPath::Type(dialog, QStringLiteral("erepend"), QStringLiteral("29.5.2024"));
        UserPath::PressOk(dialog);
    });
    Run("actItmAdd");
    const int item = path->Value(QStringLiteral("SELECT MAX(ident) FROM calitm WHERE evical=%1").arg(calendar)).toInt();
    // Stored as the first day without an occurrence, as the item always keeps its end.
    EXPECT_EQ(path->Value(QStringLiteral("SELECT CAST(i_repend AS DATE) FROM calitm WHERE ident=%1").arg(item)),
              QStringLiteral("30.5.2024"));

    // The window opened anew: the week of the last day has it, the week after has none.
    TFrmCalendar& again = OpenAnew();
    again.SetActivePage(CalendarPage::Week);
    for (const auto& [day, captions] : {std::pair{QDate(2024, 5, 29), QStringList{QStringLiteral("Porada týmu")}},
                                        std::pair{QDate(2024, 6, 5), QStringList{}}}) {
        again.GoToDate(WallTime::FromDate(day).Day());
        QCoreApplication::processEvents();
        EXPECT_EQ(WeekCaptions(), captions) << day.toString(Qt::ISODate).toStdString();
    }
    EXPECT_EQ(path->Rows(QStringLiteral("SELECT CAST(platod AS VARCHAR(24)) FROM calpol WHERE calitm=%1 ORDER BY platod").arg(item)),
              (QStringList{QStringLiteral("2024-05-15 09:00:00.0000"), QStringLiteral("2024-05-22 09:00:00.0000"),
                           QStringLiteral("2024-05-29 09:00:00.0000")}));
    // The dialog opened again shows the last day as it was typed.
    path->Reopen<TFrmiCalitm>(1010, item, [](TFrmiCalitm& dialog) { EXPECT_EQ(dialog.erepend->text(), QStringLiteral("29.5.2024")); });
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

} // namespace
