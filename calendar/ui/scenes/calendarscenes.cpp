// The scenes of the calendar window on a database of its own (embedded Firebird made from the
// shipped schema) at a fixed clock, Wednesday 15 May 2024 10:00: a busy week of two calendars with
// overlapping meetings, whole-day items, a busy band, a task moved into free time and a finished
// item; the week, day, month and agenda pages, the due-alert window and the tray menu's entries.
#include "shell/scenes/scenes.h"

#include "base/appcontext.h"
#include "calendar/engine/clock.h"
#include "calendar/records/calendars.h"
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
    "INSERT INTO usride (ident, ncknam, realna, sysusr) VALUES (8, 'petr', 'Petr Šťastný', 0);\n"
    "UPDATE OR INSERT INTO cislst (ident, typpro, cisnam) VALUES (60, 'SYS', 'Barvy') MATCHING (ident);\n"
    "DELETE FROM cisval WHERE cislst=60;\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, valint, valflo) VALUES (96001, 60, 1, 'modrá', 10, 16769216, 0);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, valint, valflo) VALUES (96002, 60, 2, 'zelená', 20, 13434828, 0);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, valint, valflo) VALUES (96003, 60, 3, 'oranžová', 30, 10079487, 0);\n"
    "INSERT INTO evical (ident, typobj, usride, sysgrp, sysclr) VALUES (1, 1000, 7, 1000, 1);\n"
    "INSERT INTO evical (ident, typobj, usride, sysgrp, sysclr) VALUES (2, 1000, 7, 1000, 2);\n"
    "INSERT INTO calmsg (ident, evical, calitm, calpol, usride, msgtyp, msgtim, finish) VALUES (1, 1, 0, 0, 7, 1, 1, 0);\n"
    "SET GENERATOR GEN_EVICAL TO 100;\n"
    "SET GENERATOR GEN_CALMSG TO 100;\n";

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
        Name(1, QStringLiteral("Práce"));
        Name(2, QStringLiteral("Osobní"));
        auto work = Calendar(1);
        auto personal = Calendar(2);
        Item(*work, QStringLiteral("Porada týmu"), At(13, 9, 0), At(13, 10, 0), QStringLiteral("Zasedačka 2"), RepeatKind::Daily);
        Item(*work, QStringLiteral("Návštěva klienta"), At(14, 13, 0), At(14, 15, 0), QStringLiteral("Strojírny Žďár"));
        Item(*work, QStringLiteral("Rozpočet 2025"), At(14, 13, 30), At(14, 14, 30), QStringLiteral("s vedením"));
        Item(*work, QStringLiteral("Školení BOZP"), At(15), At(16), QString());
        Item(*work, QStringLiteral("Veletrh Brno"), At(16), At(18), QStringLiteral("stánek B12"));
        Item(*work, QStringLiteral("Zpracovat nabídku"), At(15, 11, 0), At(15, 12, 30), QStringLiteral("úkol"), RepeatKind::Once, 2);
        Item(*work, QStringLiteral("Obsazeno"), At(17, 13, 0), At(17, 16, 0), QString(), RepeatKind::Once, 3);
        Item(*personal, QStringLiteral("Zubař"), At(13, 15, 30), At(13, 16, 30), QStringLiteral("MUDr. Řehoř"));
        Item(*personal, QStringLiteral("Oběd s Petrem"), At(16, 12, 0), At(16, 13, 0), QString());
        Item(*personal, QStringLiteral("Tenis"), At(14, 17, 0), At(14, 18, 30), QString(), RepeatKind::Weekly, 0, RepeatBits::Tuesday);
        model->ExecScriptText(QStringLiteral("UPDATE calpol SET endoff=2 WHERE platod<'2024-05-13 12:00:00';"));
        calendars->SetModel(model.get());
        calendars->LoadSQL(QStringLiteral("SELECT * FROM evical WHERE 1=1"));
    }
    ~CalendarData() override
    {
        SetLinker(std::move(previousLinker));
    }

    void Name(int calendar, const QString& name)
    {
        auto item = Calendar(calendar);
        item->BeginEdit();
        item->ParamByName(QStringLiteral("nazkal"))->SetText(name);
        item->EndEdit();
        item->Save();
    }
    std::unique_ptr<TKobEvicalItem> Calendar(int ident)
    {
        auto calendar = NewSQLObject<TKobEvicalItem>();
        calendar->SetModel(model.get());
        calendar->LoadById(ident);
        calendar->SetRangeFrom(At(13));
        calendar->SetRangeTo(WallTime::FromDate(QDate(2024, 6, 10)));
        return calendar;
    }
    void Item(TKobEvicalItem& calendar, const QString& subject, WallTime from, WallTime to, const QString& description,
              int kind = RepeatKind::Once, int recordKind = 0, quint32 details = 0)
    {
        TKobCalitmItem* item = calendar.NewEvent();
        item->FieldByName(QStringLiteral("i_subjec"))->SetText(subject);
        item->FieldByName(QStringLiteral("i_descpt"))->SetText(description);
        SetTime(item->FieldByName(QStringLiteral("i_platod")), from);
        SetTime(item->FieldByName(QStringLiteral("i_platdo")), to);
        item->FieldByName(QStringLiteral("i_reptyp"))->SetAsInteger(kind);
        if (kind != RepeatKind::Once)
            item->FieldByName(QStringLiteral("i_repper"))->SetAsInteger(1);
        item->FieldByName(QStringLiteral("i_repdet"))->SetAsInteger(int(details));
        if (recordKind)
            item->FieldByName(QStringLiteral("i_typpla"))->SetAsInteger(recordKind);
        item->EndEdit();
        item->Save();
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
