// The scenes of the calendar window on a database of its own (embedded Firebird made from the
// shipped schema) holding the demo week of a new database, at a fixed clock, Wednesday 15 May 2024
// 10:00: two calendars with overlapping meetings, whole-day items, a busy band and a task; the
// week, day, month and agenda pages, the due-alert window and the tray menu's entries.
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
    FixedClock clock{At(15, 10, 0)};
    std::unique_ptr<ClockScope> clockScope;
    std::unique_ptr<TKOBLinker> previousLinker;
    std::unique_ptr<TKobEvicalList> calendars = NewSQLObject<TKobEvicalList>();

    CalendarData()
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
        // The demo week of a new database, from Monday 13 May.
        FillCalendarDemo(*model, 7, QDate(2024, 5, 15));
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

} // namespace

void RegisterCalendarScenes(SceneRegistry& registry)
{
    registry.Add(QStringLiteral("calendar-week"), [] {
        std::unique_ptr<TFrmCalendar> window = Window(CalendarPage::Week, new CalendarData);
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
        auto* list = alerts.release();
        QObject::connect(window.get(), &QObject::destroyed, [list] { delete list; });
        window->SetList(list);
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
