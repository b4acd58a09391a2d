#include "calendar/engine/clock.h"

#include <atomic>

namespace beacon {

namespace {

const SystemClock g_systemClock;
std::atomic<const CalendarClock*> g_clock{nullptr};

} // namespace

CalendarClock::~CalendarClock() = default;

WallTime SystemClock::Now() const
{
    return WallTime::FromDateTime(QDateTime::currentDateTime());
}

const CalendarClock& CurrentClock()
{
    const CalendarClock* clock = g_clock.load(std::memory_order_acquire);
    return clock ? *clock : g_systemClock;
}

const CalendarClock* SetCalendarClock(const CalendarClock* clock)
{
    return g_clock.exchange(clock, std::memory_order_acq_rel);
}

WallTime CalendarNow()
{
    return CurrentClock().Now();
}

} // namespace beacon
