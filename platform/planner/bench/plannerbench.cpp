// Layout cost of the planners from 2,000 to 32,000 items, the sizes taking turns: the month grid,
// the day view (one position) and the week view (seven positions). Items are spread over the shown
// days with a fixed seed, a tenth of them spanning several days. The day and week figures include
// the collapse of crowded columns that the view does before it paints. Each sample repeats the
// layout for at least a quarter of a second of the thread's CPU time, so one preemption or a tick
// of the clock moves it little; the best of five samples counts. The goal is growth within n log n:
// 32,000 items in at most (32,000 log 32,000) / (2,000 log 2,000) = 21.8 times the time of 2,000.
#include "plannerlayout.h"

#include <QElapsedTimer>

#include <ctime>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

using namespace beacon::planner;

namespace {

constexpr qint64 FirstDay = 46388; // 1 January 2027

std::vector<TimeSpan> spreadItems(int count, int days)
{
    std::mt19937 random(20261213);
    const WallTime start = startOfDay(FirstDay);
    std::uniform_int_distribution<int> minute(0, days * 24 * 60 - 1);
    std::uniform_int_distribution<int> length(15, 240);
    std::uniform_int_distribution<int> spanDays(1, 5);
    std::vector<TimeSpan> items;
    items.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const WallTime from = start + qint64(minute(random)) * 60;
        const qint64 duration = i % 10 == 0 ? spanDays(random) * SecondsPerDay : length(random) * 60;
        items.push_back({from, from + duration});
    }
    return items;
}

using Layout = std::function<size_t(const std::vector<TimeSpan>&)>;

double ThreadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

struct Sample
{
    double cpu = 0;  // nanoseconds of the thread's CPU time per layout
    double wall = 0; // nanoseconds of wall-clock time per layout
};

// Layouts repeated until a quarter of a second of CPU time has passed.
Sample samplePerLayout(const Layout& layout, const std::vector<TimeSpan>& items)
{
    constexpr double kSampleNs = 250e6;
    size_t sink = 0;
    int rounds = 0;
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = ThreadCpuNanoseconds();
    double cpu = 0;
    do {
        sink += layout(items);
        ++rounds;
        cpu = ThreadCpuNanoseconds() - cpuStart;
    } while (cpu < kSampleNs);
    const double elapsed = double(wall.nsecsElapsed());
    if (sink == 0)
        std::puts("nothing laid out");
    return {cpu / rounds, elapsed / rounds};
}

// As the view does it: the input, the layout and its copy collapsed to the columns that fit are made
// again in the buffers of the last ones.
Layout dayViewLayout(int positions)
{
    auto input = std::make_shared<DayLayoutInput>();
    auto layout = std::make_shared<DayLayout>();
    auto collapsed = std::make_shared<DayLayout>();
    return [positions, input, layout, collapsed](const std::vector<TimeSpan>& items) {
        input->firstDay = FirstDay;
        input->positions = positions;
        input->firstVisibleRow = 14; // 7:00 to 19:00, as a working day is usually shown
        input->lastVisibleRow = 38;
        input->items.assign(items.begin(), items.end());
        layoutDays(*input, *layout);
        collapseColumns(*layout, 6, *collapsed);
        return collapsed->pieces.size() + collapsed->headerBars.size();
    };
}

// Best of five samples for each size, the sizes taking turns so a change of the machine's load
// falls on all. Returns whether the growth from the least to the most stays within n log n.
bool measure(const char* name, const Layout& layout, int days)
{
    const int sizes[] = {2000, 4000, 8000, 16000, 32000};
    std::vector<std::vector<TimeSpan>> items;
    for (const int size : sizes)
        items.push_back(spreadItems(size, days));
    samplePerLayout(layout, items.front()); // warm up
    std::vector<Sample> best(items.size(), Sample{1e300, 1e300});
    for (int repeat = 0; repeat < 5; ++repeat)
        for (size_t i = 0; i < items.size(); ++i) {
            const Sample sample = samplePerLayout(layout, items[i]);
            best[i].cpu = std::min(best[i].cpu, sample.cpu);
            best[i].wall = std::min(best[i].wall, sample.wall);
        }
    std::printf("%s layout, CPU (wall) per layout:", name);
    for (size_t i = 0; i < items.size(); ++i)
        std::printf(" %d items %.1f us (%.1f us)%s", sizes[i], best[i].cpu / 1000.0, best[i].wall / 1000.0,
                    i + 1 < items.size() ? "," : "\n");
    const double n0 = sizes[0];
    const double n1 = sizes[std::size(sizes) - 1];
    const double allowed = (n1 * std::log(n1)) / (n0 * std::log(n0));
    const double ratio = best.back().cpu / best.front().cpu;
    std::printf("%s growth %d -> %d items: CPU %.1fx, wall %.1fx (goal: at most %.1fx, n log n)\n", name, sizes[0],
                sizes[std::size(sizes) - 1], ratio, best.back().wall / best.front().wall, allowed);
    return ratio <= allowed;
}

Layout monthLayout()
{
    return [](const std::vector<TimeSpan>& items) { return layoutMonth(2027, 1, items, 9).bars.size(); };
}

// One layout at one size, repeated, and nothing else: what a profiler is pointed at.
int once(const char* name, int count, int rounds)
{
    Layout layout;
    int days = 0;
    if (std::strcmp(name, "month") == 0) {
        layout = monthLayout();
        days = 31;
    } else if (std::strcmp(name, "day") == 0) {
        layout = dayViewLayout(1);
        days = 1;
    } else if (std::strcmp(name, "week") == 0) {
        layout = dayViewLayout(7);
        days = 7;
    } else {
        std::fprintf(stderr, "unknown layout %s (month, day or week)\n", name);
        return 2;
    }
    const std::vector<TimeSpan> items = spreadItems(count, days);
    size_t sink = 0;
    for (int round = 0; round < rounds; ++round)
        sink += layout(items);
    std::printf("%s, %d items, %d rounds: %zu shown\n", name, count, rounds, sink);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--once") == 0)
        return once(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc != 1) {
        std::fprintf(stderr, "usage: planner_bench [--once month|day|week ITEMS ROUNDS]\n");
        return 2;
    }
    bool met = measure("month", monthLayout(), 31);
    met = measure("day", dayViewLayout(1), 1) && met;
    met = measure("week", dayViewLayout(7), 7) && met;
    return met ? 0 : 1;
}
