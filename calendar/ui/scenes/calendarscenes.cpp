// The scenes of the calendar window on a database of its own (embedded Firebird made from the
// shipped schema) holding the demo week of a new database, at a fixed clock, Wednesday 15 May 2024
// 10:00: two calendars with overlapping meetings, whole-day items, a busy band, a task and (in the
// week) a done visit; the week, day, month and agenda pages, the due-alert window and the tray
// menu's entries; and the weeks of the clocks' changes in 2026 (29 March, 25 October) with the
// night's items.
#include "shell/scenes/scenes.h"

#include "base/appcontext.h"
#include "calendar/engine/clock.h"
#include "calendar/records/calendars.h"
#include "calendar/records/demo.h"
#include "calendar/records/fieldtimes.h"
#include "calendar/records/registration.h"
#include "calendar/records/reminders.h"
#include "calendar/ui/calendarwindow.h"
#include "calendar/ui/duealerts.h"
#include "db/connectiontypes.h"
#include "db/dbmodel.h"
#include "db/firebird/firebirdmodel.h"
#include "dayplanner.h"
#include "fbtestdb.h"
#include "linker/objectlinker.h"
#include "testing/schemadatabase.h"
#include "testing/testcontext.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

namespace beacon {

namespace {

const char* const kFixture =
    "DELETE FROM usride;\n"
    "INSERT INTO usride (ident, ncknam, realna, sysusr) VALUES (7, 'jana', 'Jana Dvořáková', 0);\n"
    "INSERT INTO usride (ident, ncknam, realna, sysusr) VALUES (8, 'petr', 'Petr Šťastný', 0);\n";

WallTime At(int d, int h = 0, int m = 0)
{
    return WallTime::FromDate(QDate(2024, 5, d), h, m);
}

struct CalendarData : QObject
{
    fbtest::TestDatabase db{coretest::SchemaTemplate()};
    std::unique_ptr<TZelDBModel> model;
    coretest::TestContext context;
    std::unique_ptr<AppContextScope> scope;
    FixedClock clock;
    std::unique_ptr<ClockScope> clockScope;
    std::unique_ptr<TKOBLinker> previousLinker;
    std::unique_ptr<TKobEvicalList> calendars = NewSQLObject<TKobEvicalList>();

    // The demo week of `today` (a Wednesday), the clock at its 10:00.
    explicit CalendarData(const QDate& today = QDate(2024, 5, 15)) : clock(WallTime::FromDate(today, 10, 0))
    {
        RegisterNativeInterbase();
        RegisterCoreClasses();
        RegisterCalendarClasses();
        model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
        context.user = 7;
        context.connection = model.get();
        context.settings[QStringLiteral("show_alerts")] = QStringLiteral("true");
        scope = std::make_unique<AppContextScope>(&context);
        clockScope = std::make_unique<ClockScope>(&clock);
        previousLinker = SetLinker(std::make_unique<TKOBTarvescoLinker>());
        model->ExecScriptText(QString::fromUtf8(kFixture));
        // The demo week of a new database, from the Monday of that week.
        FillCalendarDemo(*model, 7, today);
        calendars->SetModel(model.get());
        calendars->LoadSQL(QStringLiteral("SELECT * FROM evical WHERE 1=1"));
    }
    ~CalendarData() override
    {
        SetLinker(std::move(previousLinker));
    }
};

std::unique_ptr<TFrmCalendar> Window(int page, CalendarData* data)
{
    auto window = std::make_unique<TFrmCalendar>();
    data->setParent(window.get());
    window->resize(1100, 720);
    window->SetActivePage(page);
    window->SetObject(data->calendars.get());
    window->SetVisibleRows(14, 40);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    window->TasksTimer().stop();
    window->AlertTimer().stop();
    return window;
}

// The week of a change of the clocks: the demo week (its daily meeting at 9:00 every day) and two
// items of the change's night in the first calendar: a night shift from Saturday 22:00 to Sunday
// 6:00 and a job from 1:30 to 3:30 on the Sunday, drawn at their wall times; the whole day shown.
std::unique_ptr<QWidget> ClockChangeWeek(const QDate& sunday)
{
    auto* data = new CalendarData(sunday.addDays(-4));
    const auto at = [](const QDate& day, int hour, int minute) {
        return QStringLiteral("'%1 %2:%3:00'")
            .arg(day.toString(QStringLiteral("yyyy-MM-dd")))
            .arg(hour, 2, 10, QLatin1Char('0'))
            .arg(minute, 2, 10, QLatin1Char('0'));
    };
    const struct
    {
        const char* subject;
        QString from, to;
    } night[] = {{"Noční služba", at(sunday.addDays(-1), 22, 0), at(sunday, 6, 0)},
                 {"Záloha serveru", at(sunday, 1, 30), at(sunday, 3, 30)}};
    for (const auto& item : night)
        data->model->ExecSQL({QStringLiteral("INSERT INTO calitm (ident, typobj, usride, sysgrp, sysclr, evical, i_subjec, i_platod, "
                                             "i_platdo, i_reptyp, i_typpla) SELECT GEN_ID(GEN_CALITM, 1), 1010, 7, 1000, 4, MIN(ident), "
                                             "'%1', %2, %3, 1, 0 FROM evical")
                                  .arg(QString::fromUtf8(item.subject), item.from, item.to)});
    std::unique_ptr<TFrmCalendar> window = Window(CalendarPage::Week, data);
    window->SetVisibleRows(0, 48);
    window->RefreshNow();
    window->WeekView().scrollToTime(QTime(0, 0));
    return window;
}

} // namespace

void RegisterCalendarScenes(SceneRegistry& registry)
{
    registry.Add(QStringLiteral("calendar-week-summer-time"), [] { return ClockChangeWeek(QDate(2026, 3, 29)); });
    registry.Add(QStringLiteral("calendar-week-winter-time"), [] { return ClockChangeWeek(QDate(2026, 10, 25)); });
    registry.Add(QStringLiteral("calendar-week"), [] {
        auto* data = new CalendarData;
        std::unique_ptr<TFrmCalendar> window = Window(CalendarPage::Week, data);
        // Monday's visit to the dentist is done: drawn black on grey.
        data->model->ExecSQL({QStringLiteral("UPDATE calpol SET endoff=2 WHERE calitm IN (SELECT ident FROM calitm WHERE "
                                             "i_subjec='Zubař')")});
        window->RefreshNow();
        window->WeekView().scrollToTime(QTime(7, 0));
        return std::unique_ptr<QWidget>(std::move(window));
    });
    registry.Add(QStringLiteral("calendar-day"), [] {
        auto* data = new CalendarData;
        std::unique_ptr<TFrmCalendar> window = Window(CalendarPage::Day, data);
        window->GoToDate(At(14).Day());
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        window->DayView().scrollToTime(QTime(7, 0));
        return std::unique_ptr<QWidget>(std::move(window));
    });
    registry.Add(QStringLiteral("calendar-month"), [] {
        return std::unique_ptr<QWidget>(Window(CalendarPage::Month, new CalendarData));
    });
    registry.Add(QStringLiteral("calendar-agenda"), [] {
        auto* data = new CalendarData;
        std::unique_ptr<TFrmCalendar> window = Window(CalendarPage::Agenda, data);
        window->SetAgenda(At(13).Day(), At(17).Day(), QString(), AgendaFilter::All);
        window->SearchAgenda();
        return std::unique_ptr<QWidget>(std::move(window));
    });
    registry.Add(QStringLiteral("calendar-duealerts"), [] {
        auto* data = new CalendarData;
        auto alerts = NewSQLObject<TKobCalmsgAlertList>();
        alerts->SetModel(data->model.get());
        const WallTime now = WallTime::FromDate(QDate(2024, 5, 16), 11, 50);
        TKobCalmsgAlertList::ExpandForCheck(*data->model, now);
        alerts->LoadDue(7, now);
        auto window = std::make_unique<TFrmListCallst>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        data->setParent(window.get());
        window->SetList(std::shared_ptr<TKobCalmsgAlertList>(alerts.release()));
        window->resize(700, 300);
        return std::unique_ptr<QWidget>(std::move(window));
    });
    registry.Add(QStringLiteral("calendar-traymenu"), [] {
        auto* data = new CalendarData;
        auto holder = std::make_unique<QWidget>();
        auto* window = new TFrmCalendar(holder.get());
        window->hide();
        data->setParent(holder.get());
        window->SetObject(data->calendars.get());
        auto* menu = new QMenu(holder.get());
        window->AddTrayMenuItems(*menu);
        // The calendar submenus as the user sees them opened: their entries listed under each.
        auto* layout = new QVBoxLayout(holder.get());
        auto* flat = new QMenu(holder.get());
        for (QAction* action : menu->actions()) {
            flat->addAction(action);
            if (QMenu* sub = action->menu()) {
                for (QAction* entry : sub->actions()) {
                    QAction* shown = flat->addAction(QStringLiteral("      ") + entry->text());
                    shown->setEnabled(entry->isEnabled());
                }
            }
        }
        flat->setWindowFlags(Qt::Widget);
        layout->addWidget(flat);
        holder->resize(300, 330);
        return holder;
    });
}

} // namespace beacon
