// Speed of the calendar window (a benchmark, never a test):
//  1. the week page of a calendar of 200 weekly items whose occurrences are stored for five years
//     back, against a calendar of the same items begun this week: opening and reloading the week
//     should cost by the range shown, not by the history (the ratio is printed; goal <= 1.2);
//  2. the month page painting 2,000 and 4,000 items (goal: 4,000 within 2.5x of 2,000).
//
//   calendar_window_bench [rounds]
#include "calendar/engine/clock.h"
#include "calendar/records/calendars.h"
#include "calendar/records/occurrences.h"
#include "calendar/records/registration.h"
#include "calendar/ui/calendarwindow.h"
#include "db/connectiontypes.h"
#include "db/dbmodel.h"
#include "db/firebird/firebirdmodel.h"
#include "fbtestdb.h"
#include "linker/objectlinker.h"
#include "monthplanner.h"
#include "testing/schemadatabase.h"
#include "testing/testcontext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <cstdio>

using namespace beacon;

namespace {

// The fixed time every run sees is Wednesday 15 May 2024 at 10:00. The week shown is therefore the
// one that begins on 13 May, the Monday that Fill builds around, so a change to one date must
// follow the other.
const WallTime kNow = WallTime::FromDate(QDate(2024, 5, 15), 10, 0);

// 200 weekly items of calendar 1 begun `yearsBack` years before this week, each expanded (stored
// occurrences and the expansion marker) up to next Monday.
void Fill(TZelDBModel& model, int yearsBack)
{
    // The Monday of the week kNow falls in, and the end of that week (monday + 7) bounds both the
    // stored occurrences and the expansion marker.
    const QDate monday(2024, 5, 13);
    // With yearsBack 5 this is 13 May 2019, also a Monday (1,827 days earlier, an exact multiple
    // of 7), so every item keeps the same weekday in both runs; with 0 it is 13 May 2024 itself.
    const QDate start = monday.addYears(-yearsBack);
    // User 7 owns calendar 1 here; main makes user 7 the current user, so the window reads the
    // calendar as its owner.
    model.ExecScriptText(QString::fromUtf8(coretest::kWithoutShippedCalendars) +
                         QStringLiteral("INSERT INTO usride (ident, ncknam, realna) VALUES (7, 'jana', 'Jana');\n"
                                        "INSERT INTO evical (ident, typobj, usride, sysgrp, sysclr) VALUES (1, 1000, 7, 1000, 1);\n"));
    // Item i (1 to 200) starts on day i mod 7 of the week at 08:00–09:00, and one row per week is
    // stored until 20 May. From 2019 that is 1,834 days, 262 rows per item and 52,400 in all;
    // begun this week, one row each, 200 in all. Occurrence idents p are written by hand, counting
    // from 1.
    const QString block = QStringLiteral(
        "EXECUTE BLOCK AS DECLARE i INTEGER = 0; DECLARE d TIMESTAMP; DECLARE p INTEGER = 0; BEGIN "
        "WHILE (i < 200) DO BEGIN "
        "  i = i + 1; "
        "  INSERT INTO calitm (ident, typobj, usride, sysgrp, sysclr, evical, i_subjec, i_platod, i_platdo, i_reptyp, i_repper, "
        "    i_repdet, lstgen) VALUES (:i, 1010, 7, 1000, 1, 1, 'Položka ' || :i, DATEADD(MOD(:i, 7) DAY TO TIMESTAMP '%1 08:00:00'), "
        "    DATEADD(MOD(:i, 7) DAY TO TIMESTAMP '%1 09:00:00'), 3, 1, 0, TIMESTAMP '%2 00:00:00'); "
        "  d = DATEADD(MOD(:i, 7) DAY TO TIMESTAMP '%1 08:00:00'); "
        "  WHILE (d < TIMESTAMP '%2 00:00:00') DO BEGIN "
        "    p = p + 1; "
        "    INSERT INTO calpol (ident, calitm, evical, platod, platdo, lesson, endoff) VALUES (:p, :i, 1, :d, DATEADD(1 HOUR TO :d), 1, 0); "
        "    d = DATEADD(7 DAY TO d); "
        "  END "
        "END "
        "END")
                              .arg(start.toString(QStringLiteral("yyyy-MM-dd")), monday.addDays(7).toString(QStringLiteral("yyyy-MM-dd")));
    // The whole block runs as a single statement, so all 52,400 inserts happen on the server
    // without a round trip per row.
    model.ExecSQL({block});
    // Generators move past the idents written by hand, so any row the window or engine creates
    // later gets an ident above 52,400 and 200 instead of colliding with them.
    model.ExecSQL({QStringLiteral("SET GENERATOR GEN_CALPOL TO 10000000")});
    model.ExecSQL({QStringLiteral("SET GENERATOR GEN_CALITM TO 1000")});
}

// Seconds per reload of the week page (after one warm-up).
double WeekReload(TZelDBModel& model, int rounds, int& shown)
{
    // Every calendar in the database (here only calendar 1) is loaded on the benchmark's
    // connection and handed to the window as its object.
    auto calendars = NewSQLObject<TKobEvicalList>();
    calendars->SetModel(&model);
    calendars->LoadSQL(QStringLiteral("SELECT * FROM evical WHERE 1=1"));
    TFrmCalendar window;
    window.SetActivePage(CalendarPage::Week);
    window.SetObject(calendars.get());
    // Pending events are processed before the first reload. That reload is the warm-up, so the
    // timed rounds do not include first-time setup.
    QCoreApplication::processEvents();
    window.RefreshNow();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        window.RefreshNow();
    // The count shown after the last reload is printed beside the time, so one can see whether
    // both calendars put the same number of occurrences on the week.
    shown = window.Shown().Count();
    // Nanoseconds over all rounds become seconds per round; for example, 10 rounds taking
    // 500,000,000 ns in total give 0.05 s.
    return timer.nsecsElapsed() / 1e9 / rounds;
}

// The month planner is timed alone, with no database: items are built in memory and each round
// sets and paints them into an image.
double MonthPaint(int items, int rounds)
{
    planner::MonthPlanner month;
    month.resize(1000, 700);
    month.setYearMonth(2024, 5);
    QList<planner::PlannerItem> list;
    // 29 April 2024 is the Monday that opens a May 2024 month grid. Its 42 cells (six weeks)
    // receive the items in turn: 2,000 items give 47 or 48 per day, and 4,000 give 95 or 96.
    const qint64 first = planner::dayOfDate(QDate(2024, 4, 29));
    for (int i = 0; i < items; ++i) {
        planner::PlannerItem item;
        const qint64 day = first + i % 42;
        // Start hours go from 08:00 to 17:00 by i mod 10, so items of one day overlap in varied
        // ways.
        item.from = planner::startOfDay(day) + (8 + i % 10) * 3600;
        // Every 13th item (i = 0, 13, 26, …) spans two days, so painting also has to lay out items
        // that cross day boundaries; the rest last one hour.
        item.to = item.from + ((i % 13 == 0) ? 2 * planner::SecondsPerDay : 3600);
        item.caption = QStringLiteral("Položka %1").arg(i);
        list << item;
    }
    QImage image(1000, 700, QImage::Format_ARGB32);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        // The items are set again in each round, so the time counts their layout as well as the
        // painting.
        month.setItems(list);
        month.render(&image);
    }
    return timer.nsecsElapsed() / 1e9 / rounds;
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is used unless the caller chose another, so the benchmark runs
    // without a display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Rounds come from the first argument, at least 1 (atoi gives 0 for text, which becomes 1),
    // and 10 if no argument is given.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    RegisterNativeInterbase();
    RegisterCoreClasses();
    RegisterCalendarClasses();
    SetLinker(std::make_unique<TKOBTarvescoLinker>());
    // Every pass reads time from this clock for as long as clockScope lives, that is, the whole of
    // main.
    FixedClock clock(kNow);
    ClockScope clockScope(&clock);

    double seconds[2] = {0, 0};
    int shown[2] = {0, 0};
    int stored[2] = {0, 0};
    // The five-year pass goes first, into index 0, and the pass begun this week into index 1; each
    // opens a new database from the schema template, so the two never share rows.
    for (int years : {5, 0}) {
        fbtest::TestDatabase db{coretest::SchemaTemplate()};
        auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
        coretest::TestContext context;
        context.user = 7;
        context.connection = model.get();
        AppContextScope scope(&context);
        Fill(*model, years);
        TZelSelector count(model.get());
        count.SQL << QStringLiteral("SELECT COUNT(*) AS n FROM calpol");
        count.Execute();
        const int index = years ? 0 : 1;
        // The number of rows stored is printed as proof of the history's size: 52,400 against 200.
        stored[index] = IntegerOrZero(count.Rows.GetRow(0)->FindField(QStringLiteral("n")));
        seconds[index] = WeekReload(*model, rounds, shown[index]);
    }
    std::printf("week page, 200 weekly items: 5 years of history %d rows stored, %.4f s per reload (%d shown)\n", stored[0],
                seconds[0], shown[0]);
    std::printf("week page, 200 weekly items: begun this week %d rows stored, %.4f s per reload (%d shown)\n", stored[1],
                seconds[1], shown[1]);
    std::printf("ratio old/new: %.2f (goal <= 1.2)\n", seconds[0] / seconds[1]);
    const double m2 = MonthPaint(2000, rounds);
    // Twice the items should cost at most 2.5 times as long; a ratio near 2 means painting grows
    // with the number of items.
    const double m4 = MonthPaint(4000, rounds);
    std::printf("month page paint: 2000 items %.4f s, 4000 items %.4f s, ratio %.2f (goal <= 2.5)\n", m2, m4, m4 / m2);
    return 0;
}
