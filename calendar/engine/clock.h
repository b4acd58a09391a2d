#pragma once
// "Now" as the calendar sees it: the local wall clock, behind a small interface so that a test can
// fix it. Every computation of the calendar that starts from the present (a new item's start, the
// due reminders, finishing a task now, reminders of occurrences already over) asks CalendarNow().
//
// The process has one clock slot. It holds the system clock until a program or a test installs
// another; ClockScope installs one for its own lifetime. Reading the clock is safe from any thread
// (the alert check runs on a worker); installing one is done before such threads run, as at
// start-up or at the beginning of a test.
#include "calendar/engine/walltime.h"

namespace beacon {

class CalendarClock
{
public:
    virtual ~CalendarClock();
    virtual WallTime Now() const = 0;
};

// QDateTime::currentDateTime() on the local wall clock.
class SystemClock : public CalendarClock
{
public:
    WallTime Now() const override;
};

// A clock that shows what it was set to.
class FixedClock : public CalendarClock
{
public:
    explicit FixedClock(WallTime now) : m_now(now) {}
    WallTime Now() const override { return m_now; }
    void Set(WallTime now) { m_now = now; }

private:
    WallTime m_now;
};

// The installed clock (never null).
const CalendarClock& CurrentClock();
// Installs a clock (nullptr restores the system clock) and returns the previous one. The slot does
// not own the clock.
const CalendarClock* SetCalendarClock(const CalendarClock* clock);
WallTime CalendarNow();

class ClockScope
{
public:
    explicit ClockScope(const CalendarClock* clock) : m_previous(SetCalendarClock(clock)) {}
    ~ClockScope() { SetCalendarClock(m_previous); }
    ClockScope(const ClockScope&) = delete;
    ClockScope& operator=(const ClockScope&) = delete;

private:
    const CalendarClock* m_previous;
};

} // namespace beacon
