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
    // Now as an instant (UTC). The wall clock alone cannot tell the two passages of the hour an
    // autumn change repeats; what falls due by real time (reminders) asks this. By default the
    // instant of Now() (the first passage).
    virtual QDateTime NowInstant() const;
};

// QDateTime::currentDateTime() on the local wall clock.
class SystemClock : public CalendarClock
{
public:
    WallTime Now() const override;
    QDateTime NowInstant() const override;
};

// A clock that shows what it was set to: a wall time (its instant the first passage), or an
// instant (the wall time it shows there).
class FixedClock : public CalendarClock
{
public:
    explicit FixedClock(WallTime now) : m_now(now) {}
    WallTime Now() const override { return m_now; }
    QDateTime NowInstant() const override;
    void Set(WallTime now)
    {
        m_now = now;
        m_instant = QDateTime();
    }
    void SetInstant(const QDateTime& instant)
    {
        m_instant = instant.toUTC();
        m_now = WallTime::FromInstant(instant);
    }

private:
    WallTime m_now;
    QDateTime m_instant;
};

// The installed clock (never null).
const CalendarClock& CurrentClock();
// Installs a clock (nullptr restores the system clock) and returns the previous one. The slot does
// not own the clock.
const CalendarClock* SetCalendarClock(const CalendarClock* clock);
WallTime CalendarNow();
QDateTime CalendarInstant();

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
