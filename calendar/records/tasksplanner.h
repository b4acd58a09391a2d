#pragma once
// Re-planning of tasks into a calendar's free time. Items of record kind 2 and 4 are tasks without
// a fixed time: their occurrences (`lesson` 2 or 4) that are not done are moved, from now on, into
// the time the calendar's other occurrences leave free, so a task that was not done slides forward
// instead of staying in the past. A kind-2 task moves whole to the first gap long enough for it; a
// kind-4 task is cut into pieces that fill the gaps one after another. The free-time arithmetic is
// the engine's (calendar/engine/freetime.h); this loads the occurrences and stores the result.
//
// What blocks time: every occurrence in the planning range that is not all-day, except the task
// occurrences still to do (those are what is being moved). Done pieces of a kind-4 task stay where
// they are and count: only the rest of the task's length is planned again. Each task is changed in
// one transaction of its own (the move, or the removal of its open pieces with their reminders and
// the new pieces), so a failure or another client planning the same calendar at that moment leaves
// either the old or the new plan of a task, never a mix, and a failure part way leaves the tasks
// planned before it. Repeating items are expanded up to the planning range first, so a series not
// yet expanded there still blocks time.
//
// The planner uses only the connection it is given; MakeTasksJob is the spooled job of the calendar
// window, which opens a connection of its own in the thread that runs it.
#include "calendar/engine/freetime.h"
#include "calendar/engine/recurrence.h"
#include "calendar/records/occurrences.h"

#include <QList>

namespace beacon {

class TZelDBModel;

class TKobCalpolTasksMaker : public TKobCalpolList
{
public:
    TKobCalpolTasksMaker();

    int CalendarIdent() const { return m_calendar; }
    void SetCalendarIdent(int evical) { m_calendar = evical; }
    WallTime RangeStart() const { return m_start; }
    WallTime RangeEnd() const { return m_end; }

    // Re-plans every open task occurrence of the calendar (see the header). The caller sets the
    // calendar and the connection first.
    void MakeTasks();
    // The range the tasks of the calendar span: from the earliest to the latest from and to of the
    // items with a task occurrence (the open ones first, then widened by those of any task
    // occurrence); today and today + 5 days when there are none.
    void ComputeRange();
    // Loads the calendar's occurrences that touch [from, to], and the open task occurrences that
    // begin before `to`, ordered by their from; items in the recycle group are left out.
    void LoadRange(WallTime to, WallTime from);
    // A row already in the list is refused; the occurrence blocks time unless it is an open task.
    bool AcceptItem(TSQLItemObject& item) override;
    // The earliest start at or after `from` where `length` seconds overlap no blocking occurrence.
    WallTime FindFirstFreeTime(WallTime from, qint64 length) const;
    // The blocking occurrences of the list, ordered by their from (all-day ones never block).
    std::vector<BusyTime> BusyTimes() const;

private:
    void MoveWhole(TKobCalpolItem& occurrence, WallTime itemFrom, qint64 length);
    void CutIntoGaps(int itemIdent, int calendar, WallTime itemFrom, qint64 length);

    int m_calendar = 0;
    WallTime m_start;
    WallTime m_end;
};

// The occurrence is an open task: `lesson` 2 or 4 and not done.
bool IsOpenTask(const TKobCalpolItem& occurrence);

// A new "working" item in the first free time of a calendar: the from and to (of the user's
// selection) moved to the first free time at or after the from, rounded to the half hour.
Occurrence PlaceInFirstFreeTime(TZelDBModel& connection, int calendar, WallTime from, WallTime to);

// The calendar window's job: re-plans each calendar on a new connection of the application
// context, opened and closed in the calling thread. A failure of one calendar is logged ("ERROR"
// and the reason) and the next calendar is planned; a connection that cannot be opened is raised.
void MakeTasksJob(const QList<int>& calendars);

} // namespace beacon
