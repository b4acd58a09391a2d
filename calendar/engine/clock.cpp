/*
 * Holds the process's one clock slot as an atomic pointer that reads back as a static system clock
 * while empty, so CalendarNow and CalendarInstant answer through whatever SetCalendarClock last
 * installed.
 */
#include "calendar/engine/clock.h"

#include <atomic>

namespace beacon {

namespace {

const SystemClock g_systemClock;
std::atomic<const CalendarClock*> g_clock{nullptr};

} // namespace

CalendarClock::~CalendarClock() = default;

QDateTime CalendarClock::NowInstant() const
{
    return Now().ToInstant().toUTC();
}

WallTime SystemClock::Now() const
{
    return WallTime::FromDateTime(QDateTime::currentDateTime());
}

QDateTime SystemClock::NowInstant() const
{
    return QDateTime::currentDateTimeUtc();
}

QDateTime FixedClock::NowInstant() const
{
    // An instant from SetInstant wins; Set clears it, and the base class then derives the instant
    // from the fixed wall time.
    return m_instant.isValid() ? m_instant : CalendarClock::NowInstant();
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

QDateTime CalendarInstant()
{
    return CurrentClock().NowInstant();
}

} // namespace beacon
