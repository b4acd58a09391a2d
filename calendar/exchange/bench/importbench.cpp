// Speed of iCalendar imports and of the first view after them, on an embedded database (a
// benchmark, never a test):
//  1. a daily series that began 20 years ago against one that began on 1 January of this year:
//     import, then the first view of this week (which expands what the week needs); the rows
//     stored and the time of each, and their ratio;
//  2. N one-time events (default 40000) in one month: import (with the progress it reports),
//     then that month opened.
// Times are wall and CPU (the process's, the embedded engine's threads included). The series are in
// Europe/Prague and so is the bench's local zone, whatever the machine's: elsewhere the series'
// comparison measured other work. A part that stores nothing fails the bench.
// The database is made under BEACON_TEST_TMP (a memory file system keeps the disk's flush at each
// commit out of the comparison).
// Usage: calendar_import_bench [events]
#include "calendar/engine/clock.h"
#include "calendar/exchange/calendarexchange.h"
#include "calendar/exchange/icalendartree.h"
#include "calendar/records/calendars.h"
#include "calendar/records/occurrences.h"
#include "calendar/records/recordtasks.h"
#include "calendar/records/registration.h"
#include "calendar/records/reminders.h"

#include "base/appcontext.h"
#include "db/connectiontypes.h"
#include "db/dbmodel.h"
#include "db/statementlog.h"
#include "db/firebird/firebirdmodel.h"
#include "fbtestdb.h"
#include "linker/classregistry.h"
#include "linker/objectlinker.h"
#include "testing/schemadatabase.h"
#include "testing/testcontext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>

using namespace beacon;

namespace {

const char* kSeed = R"(
INSERT INTO usride (ident, ncknam, realna) VALUES (7, 'petr', 'Petr Novák');
INSERT INTO evical (ident, typobj, usride, sysgrp, sysclr) VALUES (1, 1000, 7, 1000, 3);
INSERT INTO evical (ident, typobj, usride, sysgrp, sysclr) VALUES (2, 1000, 7, 1000, 3);
INSERT INTO evical (ident, typobj, usride, sysgrp, sysclr) VALUES (3, 1000, 7, 1000, 3);
INSERT INTO evical (ident, typobj, usride, sysgrp, sysclr) VALUES (4, 1000, 7, 1000, 3);
SET GENERATOR GEN_EVICAL TO 100;
)";

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Seconds of wall-clock and of CPU time.
struct Took
{
    double wall = 0;
    double cpu = 0;
};

class Stopwatch
{
public:
    Stopwatch() { m_wall.start(); }
    Took Lap()
    {
        const double cpu = CpuSeconds();
        const Took took{m_wall.nsecsElapsed() / 1e9, cpu - m_cpu};
        m_wall.restart();
        m_cpu = cpu;
        return took;
    }

private:
    QElapsedTimer m_wall;
    double m_cpu = CpuSeconds();
};

struct Bench
{
    coretest::TestContext context;
    std::unique_ptr<fbtest::TestDatabase> db;
    std::unique_ptr<TZelDBModel> model;

    std::unique_ptr<TKobEvicalItem> Calendar(int ident, std::optional<WallTime> from, std::optional<WallTime> to)
    {
        auto calendar = NewSQLObject<TKobEvicalItem>();
        calendar->SetModel(model.get());
        calendar->LoadById(ident);
        calendar->SetRangeFrom(from);
        calendar->SetRangeTo(to);
        return calendar;
    }

    int Rows(int calendar)
    {
        auto query = NewSQLObject<TKobCalpolList>();
        query->SetModel(model.get());
        query->LoadSQL(QStringLiteral("SELECT * FROM calpol WHERE evical=%1").arg(calendar));
        return query->Count();
    }

    // Import of the bytes into the calendar showing the window, then the window opened: the time of each.
    std::pair<Took, Took> ImportAndShow(int ident, const QByteArray& bytes, WallTime from, WallTime to, int* steps = nullptr)
    {
        Stopwatch watch;
        {
            auto calendar = Calendar(ident, from, to);
            const auto tree = ParseICalendar(bytes);
            ImportICalendar(*calendar, *tree, [&](int, int) {
                if (steps)
                    ++*steps;
            });
        }
        const Took import = watch.Lap();
        {
            auto calendar = Calendar(ident, from, to);
            calendar->GetEvents().FillAll();
        }
        return {import, watch.Lap()};
    }
};

QByteArray DailySeries(const QDate& first)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:daily@bench\r\nSUMMARY:Denní porada\r\nDTSTART;TZID=Europe/Prague:"
           + first.toString(QStringLiteral("yyyyMMdd")).toLatin1() + "T090000\r\nDURATION:PT30M\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

} // namespace

int main(int argc, char** argv)
{
    // The series are read in Europe/Prague; the local clock is that zone's before Qt reads it.
    setenv("TZ", "Europe/Prague", 1);
    tzset();
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 40000;
    try {
        fbtest::ensurePrivateEngineEnvironment();
        RegisterNativeInterbase();
        RegisterCoreClasses();
        RegisterCalendarClasses();
        InstallCalendarReminders();
        SetLinker(std::make_unique<TKOBTarvescoLinker>());
        Bench bench;
        bench.context.user = 7;
        AppContextScope scope(&bench.context);
        bench.db = std::make_unique<fbtest::TestDatabase>(coretest::SchemaTemplate());
        bench.model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), bench.db->path(), QString(), QString());
        bench.context.connection = bench.model.get();
        bench.model->ExecScriptText(QString::fromUtf8(coretest::kWithoutShippedCalendars) + QString::fromUtf8(kSeed));
        std::unique_ptr<TZelStatementLog> log;
        if (qEnvironmentVariableIsSet("BENCH_STATEMENTS")) {
            log = std::make_unique<TZelStatementLog>(qEnvironmentVariable("BENCH_STATEMENTS"));
            bench.model->StatementLog = log.get();
        }

        const QDate today = CalendarNow().Date();
        const WallTime weekFrom = WallTime::FromDate(today.addDays(1 - today.dayOfWeek()));
        const WallTime weekTo = weekFrom.AddDays(7);
        // A first import warms the statements' and the zones' caches up for both.
        bench.ImportAndShow(3, DailySeries(today.addYears(-1)), weekFrom, weekTo);
        const auto old = bench.ImportAndShow(1, DailySeries(today.addYears(-20)), weekFrom, weekTo);
        const auto young = bench.ImportAndShow(2, DailySeries(QDate(today.year(), 1, 1)), weekFrom, weekTo);
        const int oldRows = bench.Rows(1);
        const int youngRows = bench.Rows(2);
        std::printf("daily series from %d: import %.3f s (CPU %.3f s), first week view %.3f s (CPU %.3f s), %d rows stored\n",
                    today.year() - 20, old.first.wall, old.first.cpu, old.second.wall, old.second.cpu, oldRows);
        std::printf("daily series from 1 January %d: import %.3f s (CPU %.3f s), first week view %.3f s (CPU %.3f s), %d rows stored\n",
                    today.year(), young.first.wall, young.first.cpu, young.second.wall, young.second.cpu, youngRows);
        if (oldRows == 0 || youngRows == 0) {
            std::fprintf(stderr, "a series stored no occurrence: the comparison would be of empty imports\n");
            return 1;
        }
        std::printf("ratio old/young (import + view): wall %.2f, CPU %.2f\n",
                    (old.first.wall + old.second.wall) / (young.first.wall + young.second.wall),
                    (old.first.cpu + old.second.cpu) / (young.first.cpu + young.second.cpu));

        const QDate month(today.year(), today.month(), 1);
        QByteArray bytes = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
        for (int i = 0; i < count; ++i) {
            const QDate day = month.addDays(i % month.daysInMonth());
            const int minute = (i / month.daysInMonth()) % (20 * 60);
            bytes += "BEGIN:VEVENT\r\nUID:one-" + QByteArray::number(i) + "@bench\r\nSUMMARY:Událost " + QByteArray::number(i)
                     + "\r\nDTSTART:" + day.toString(QStringLiteral("yyyyMMdd")).toLatin1() + 'T'
                     + QTime(2 + minute / 60, minute % 60).toString(QStringLiteral("HHmm00")).toLatin1()
                     + "\r\nDURATION:PT30M\r\nEND:VEVENT\r\n";
        }
        bytes += "END:VCALENDAR\r\n";
        int steps = 0;
        const auto many = bench.ImportAndShow(4, bytes, WallTime::FromDate(month), WallTime::FromDate(month.addMonths(1)), &steps);
        const int manyRows = bench.Rows(4);
        std::printf("%d one-time events in one month: import %.2f s (CPU %.2f s, %d progress reports), the month opened %.2f s "
                    "(CPU %.2f s), together %.2f s (CPU %.2f s), %d rows stored\n",
                    count, many.first.wall, many.first.cpu, steps, many.second.wall, many.second.cpu, many.first.wall + many.second.wall,
                    many.first.cpu + many.second.cpu, manyRows);
        if (manyRows != count) {
            std::fprintf(stderr, "%d of %d events stored\n", manyRows, count);
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(ErrorText(e)));
        return 2;
    }
}
