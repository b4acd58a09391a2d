// Speed of the recurrence expansion (a benchmark program, never a test).
//
//   calendar_recurrence_bench [rounds]
//
// 1. A year of 200 recurring items of each rule kind (daily, weekly on day sets, monthly by day,
//    monthly by n-th weekday, yearly): occurrences per second of Expand against libical's
//    recurrence iterator over the same rules and the same year, in the same run, in CPU time of the
//    thread (wall beside it). libical's iterator is started at the window
//    (icalrecur_iterator_set_start), so it is not charged for the years before. Each sample repeats
//    the year until a tenth of a second of CPU time has passed. Goal: at least 50 times libical's
//    rate for each kind; the program fails when a kind misses it.
// 2. The next month of a series that started 20 years ago against one that started last month
//    (daily, weekly and monthly series; the expansion resumes where it stopped, as `lstgen` makes
//    it). Goal: equal within 1.5x.
// Each side runs `rounds` times (default 5), the two sides of a ratio taking turns so that a
// change of the machine's load falls on both; the best time of each counts.
#include "calendar/engine/recurrence.h"
#include "calendar/engine/testing/icaloracle.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <ctime>
#include <functional>
#include <random>

using namespace beacon;

namespace {

using icaloracle::MakeRule;

// 200 items of one kind starting during 2024.
struct RuleKind
{
    const char* name;
    std::vector<RecurrenceRule> rules;
};

std::vector<RuleKind> ItemsOfEachKind()
{
    std::mt19937 random(200);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const auto make = [&](const std::function<RecurrenceRule(const QDate&, int)>& rule) {
        std::vector<RecurrenceRule> rules;
        for (int i = 0; i < 200; ++i) {
            const QDate first = QDate(2024, 1, 1).addDays(pick(0, 364));
            rules.push_back(rule(first, pick(7, 17)));
        }
        return rules;
    };
    const auto own = [](const QDate& first) { return WeekdayBit(DayOfWeek(DayOfDate(first))); };
    return {
        {"daily", make([&](const QDate& first, int hour) { return MakeRule(RepeatKind::Daily, pick(1, 3), 0, first, hour); })},
        {"weekly on day sets", make([&](const QDate& first, int hour) {
             return MakeRule(RepeatKind::Weekly, pick(1, 2), own(first) | (quint32(pick(0, 0x7F)) << 1), first, hour);
         })},
        {"monthly by day", make([&](const QDate& first, int hour) {
             return MakeRule(RepeatKind::Monthly, pick(1, 2), RepeatBits::SameDayOfMonth, first, hour);
         })},
        {"monthly by n-th weekday", make([&](const QDate& first, int hour) {
             return MakeRule(RepeatKind::Monthly, pick(1, 2), RepeatBits::SameWeekdayOfMonth, first, hour);
         })},
        {"yearly", make([&](const QDate& first, int hour) { return MakeRule(RepeatKind::Yearly, 1, 0, first, hour); })},
    };
}

struct Timing
{
    qint64 nanoseconds = 0;
    qint64 occurrences = 0;
    double cpuNanoseconds = 0; // of the thread
};

double ThreadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

Timing Run(const std::function<qint64()>& work)
{
    QElapsedTimer timer;
    const double cpu = ThreadCpuNanoseconds();
    timer.start();
    const qint64 count = work();
    return Timing{timer.nsecsElapsed(), count, ThreadCpuNanoseconds() - cpu};
}

// The work repeated until a tenth of a second of CPU time has passed: the time and the occurrences
// of one repetition.
Timing RunLong(const std::function<qint64()>& work)
{
    Timing total;
    int repetitions = 0;
    do {
        const Timing one = Run(work);
        total.nanoseconds += one.nanoseconds;
        total.cpuNanoseconds += one.cpuNanoseconds;
        total.occurrences = one.occurrences;
        ++repetitions;
    } while (total.cpuNanoseconds < 100e6);
    return Timing{total.nanoseconds / repetitions, total.occurrences, total.cpuNanoseconds / repetitions};
}

qint64 OursOverYear(const std::vector<RecurrenceRule>& rules, qint64 first, qint64 last)
{
    qint64 count = 0;
    for (const RecurrenceRule& rule : rules)
        count += qint64(Expand(rule, first, last).occurrences.size());
    return count;
}

qint64 LibicalOverYear(const std::vector<RecurrenceRule>& rules, qint64 first, qint64 last)
{
    const QByteArray windowStart = icaloracle::Stamp(WallTime::FromDay(first));
    qint64 count = 0;
    for (const RecurrenceRule& rule : rules) {
        for (const QByteArray& text : icaloracle::RulesOf(rule)) {
            const icalrecurrencetype recurrence = icalrecurrencetype_from_string(text.constData());
            icalrecur_iterator* iterator =
                icalrecur_iterator_new(recurrence, icaltime_from_string(icaloracle::Stamp(rule.from).constData()));
            if (rule.FirstDay() < first)
                icalrecur_iterator_set_start(iterator, icaltime_from_string(windowStart.constData()));
            for (icaltimetype t = icalrecur_iterator_next(iterator); !icaltime_is_null_time(t);
                 t = icalrecur_iterator_next(iterator)) {
                if (DayOfDate(QDate(t.year, t.month, t.day)) > last)
                    break;
                ++count;
            }
            icalrecur_iterator_free(iterator);
        }
    }
    return count;
}

// The next month of each series, resumed at its first day, repeated so the time is measurable.
qint64 NextMonth(const std::vector<RecurrenceRule>& series, qint64 monthStart, qint64 monthEnd, int repeat)
{
    qint64 count = 0;
    for (int r = 0; r < repeat; ++r) {
        for (const RecurrenceRule& rule : series)
            count += qint64(Expand(rule, monthStart, monthEnd).occurrences.size());
    }
    return count;
}

std::vector<RecurrenceRule> SeriesFrom(const QDate& first)
{
    const quint32 own = WeekdayBit(DayOfWeek(DayOfDate(first)));
    return {MakeRule(RepeatKind::Daily, 1, 0, first, 9), MakeRule(RepeatKind::Daily, 3, 0, first, 10),
            MakeRule(RepeatKind::Weekly, 1, own | RepeatBits::Friday, first, 11),
            MakeRule(RepeatKind::Weekly, 2, own, first, 12),
            MakeRule(RepeatKind::Monthly, 1, RepeatBits::SameDayOfMonth, first, 13),
            MakeRule(RepeatKind::Monthly, 1, RepeatBits::SameWeekdayOfMonth, first, 14),
            MakeRule(RepeatKind::Yearly, 1, 0, first, 15)};
}

double Rate(const Timing& t)
{
    return t.nanoseconds > 0 ? double(t.occurrences) * 1e9 / double(t.nanoseconds) : 0;
}

double CpuRate(const Timing& t)
{
    return t.cpuNanoseconds > 0 ? double(t.occurrences) * 1e9 / t.cpuNanoseconds : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    // 1. A year of 200 items of each kind.
    const qint64 yearFirst = DayOfDate(QDate(2025, 1, 1));
    const qint64 yearLast = DayOfDate(QDate(2025, 12, 31));
    constexpr double kGoal = 50;
    bool met = true;
    std::printf("A year (2025) of 200 recurring items of each kind, best of %d, CPU time (wall beside):\n", rounds);
    for (const RuleKind& kind : ItemsOfEachKind()) {
        Timing ours{std::numeric_limits<qint64>::max(), 0, 1e300};
        Timing theirs{std::numeric_limits<qint64>::max(), 0, 1e300};
        for (int r = 0; r < rounds; ++r) {
            const Timing a = RunLong([&] { return OursOverYear(kind.rules, yearFirst, yearLast); });
            const Timing b = RunLong([&] { return LibicalOverYear(kind.rules, yearFirst, yearLast); });
            if (a.cpuNanoseconds < ours.cpuNanoseconds)
                ours = a;
            if (b.cpuNanoseconds < theirs.cpuNanoseconds)
                theirs = b;
        }
        const double ratio = CpuRate(ours) / CpuRate(theirs);
        const bool kindMet = ratio >= kGoal && ours.occurrences == theirs.occurrences;
        met = met && kindMet;
        std::printf("  %-24s ours %6lld occurrences in %8.3f ms (%8.3f ms), libical %6lld in %8.3f ms (%8.3f ms): "
                    "%.1fx CPU, %.1fx wall (goal: at least %.0fx)%s%s\n",
                    kind.name, ours.occurrences, ours.cpuNanoseconds / 1e6, ours.nanoseconds / 1e6, theirs.occurrences,
                    theirs.cpuNanoseconds / 1e6, theirs.nanoseconds / 1e6, ratio, Rate(ours) / Rate(theirs), kGoal,
                    ours.occurrences == theirs.occurrences ? "" : "  (occurrence counts differ!)", kindMet ? "" : "  MISSED");
    }

    // 2. The next month of an old series against a young one.
    const qint64 monthStart = DayOfDate(QDate(2025, 6, 1));
    const qint64 monthEnd = DayOfDate(QDate(2025, 6, 30));
    const std::vector<RecurrenceRule> old = SeriesFrom(QDate(2005, 5, 2));
    const std::vector<RecurrenceRule> young = SeriesFrom(QDate(2025, 5, 5));
    const int repeat = 20000;
    Timing oldTime{std::numeric_limits<qint64>::max(), 0};
    Timing youngTime{std::numeric_limits<qint64>::max(), 0};
    for (int r = 0; r < rounds; ++r) {
        const Timing a = Run([&] { return NextMonth(old, monthStart, monthEnd, repeat); });
        const Timing b = Run([&] { return NextMonth(young, monthStart, monthEnd, repeat); });
        if (a.nanoseconds < oldTime.nanoseconds)
            oldTime = a;
        if (b.nanoseconds < youngTime.nanoseconds)
            youngTime = b;
    }
    std::printf("The next month (June 2025) of %zu series, %d times, best of %d:\n", old.size(), repeat, rounds);
    std::printf("  started 20 years ago  %9.3f ms (%lld occurrences)\n", oldTime.nanoseconds / 1e6, oldTime.occurrences);
    std::printf("  started last month    %9.3f ms (%lld occurrences)\n", youngTime.nanoseconds / 1e6,
                youngTime.occurrences);
    std::printf("  old / young: %.2fx (goal: within 1.5x)\n",
                double(oldTime.nanoseconds) / double(std::max<qint64>(1, youngTime.nanoseconds)));
    return met ? 0 : 1;
}
