// Layout cost of the planners at 2,000 and 4,000 items, measured side by side: the month grid, the
// day view (one position) and the week view (seven positions). Items are spread over the shown
// days with a fixed seed, a tenth of them spanning several days. The day and week figures include
// the collapse of crowded columns that the view does before it paints.
#include "plannerlayout.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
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

double nanosecondsPerLayout(const Layout& layout, const std::vector<TimeSpan>& items, int rounds)
{
    size_t sink = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        sink += layout(items);
    const double elapsed = double(timer.nsecsElapsed());
    if (sink == 0)
        std::puts("nothing laid out");
    return elapsed / rounds;
}

// As the view does it: the input and the layout are made again in the buffers of the last ones, then
// the layout is copied and collapsed to the columns that fit.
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
        *collapsed = *layout;
        collapseColumns(*collapsed, 6);
        return collapsed->pieces.size() + collapsed->headerBars.size();
    };
}

// Best of five for each size, the two sizes taking turns so a change of the machine's load falls on
// both. Returns whether the growth stays within the goal.
bool measure(const char* name, const Layout& layout, int days, int rounds)
{
    const auto small = spreadItems(2000, days);
    const auto large = spreadItems(4000, days);
    nanosecondsPerLayout(layout, small, rounds / 10 + 1); // warm up
    double best2000 = 1e300;
    double best4000 = 1e300;
    for (int repeat = 0; repeat < 5; ++repeat) {
        best2000 = std::min(best2000, nanosecondsPerLayout(layout, small, rounds));
        best4000 = std::min(best4000, nanosecondsPerLayout(layout, large, rounds));
    }
    const double ratio = best4000 / best2000;
    std::printf("%s layout: 2000 items %.1f us, 4000 items %.1f us, ratio %.2f (goal: at most 2.5)\n", name,
                best2000 / 1000.0, best4000 / 1000.0, ratio);
    return ratio <= 2.5;
}

} // namespace

int main()
{
    bool met = measure("month", [](const std::vector<TimeSpan>& items) {
        return layoutMonth(2027, 1, items, 9).bars.size();
    }, 31, 200);
    met = measure("day", dayViewLayout(1), 1, 100) && met;
    met = measure("week", dayViewLayout(7), 7, 100) && met;
    return met ? 0 : 1;
}
