// Layout cost of a month planner at 2,000 and 4,000 items, measured side by side. The items are
// spread over the month with a fixed seed, a tenth of them spanning several days.
#include "plannerlayout.h"

#include <QElapsedTimer>

#include <cstdio>
#include <random>

using namespace beacon::planner;

namespace {

std::vector<TimeSpan> monthItems(int count)
{
    std::mt19937 random(20261213);
    const WallTime start = startOfDay(dayOfDate(QDate(2027, 1, 1)));
    std::uniform_int_distribution<int> minute(0, 31 * 24 * 60 - 1);
    std::uniform_int_distribution<int> length(15, 240);
    std::uniform_int_distribution<int> days(1, 5);
    std::vector<TimeSpan> items;
    items.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const WallTime from = start + qint64(minute(random)) * 60;
        const qint64 duration = i % 10 == 0 ? days(random) * SecondsPerDay : length(random) * 60;
        items.push_back({from, from + duration});
    }
    return items;
}

double nanosecondsPerLayout(const std::vector<TimeSpan>& items, int rounds)
{
    size_t sink = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        sink += layoutMonth(2027, 1, items, 9).bars.size();
    const double elapsed = double(timer.nsecsElapsed());
    if (sink == 0)
        std::puts("no bars laid out");
    return elapsed / rounds;
}

} // namespace

int main()
{
    const auto small = monthItems(2000);
    const auto large = monthItems(4000);
    nanosecondsPerLayout(small, 20); // warm up
    double best2000 = 1e300;
    double best4000 = 1e300;
    for (int repeat = 0; repeat < 5; ++repeat) {
        best2000 = std::min(best2000, nanosecondsPerLayout(small, 200));
        best4000 = std::min(best4000, nanosecondsPerLayout(large, 200));
    }
    std::printf("month layout, 2000 items: %.1f us\n", best2000 / 1000.0);
    std::printf("month layout, 4000 items: %.1f us\n", best4000 / 1000.0);
    std::printf("ratio 4000/2000: %.2f (goal: at most 2.5)\n", best4000 / best2000);
    return best4000 / best2000 <= 2.5 ? 0 : 1;
}
