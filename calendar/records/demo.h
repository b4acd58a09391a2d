#pragma once
// Demo content of the calendar for a new database: two calendars of the owner, "Práce" and
// "Osobní", with a full week from the Monday of `today`'s week: a daily meeting and a weekly
// report, overlapping appointments, whole-day items, a task, a busy band and a weekly game, each
// with a reminder 15 minutes ahead. The rows are stored as the calendar keeps them; the calendar
// window makes their occurrences when it first shows them.
class QDate;

namespace beacon {

class TZelDBModel;

// Fills the database in one bracket and returns true; false and nothing written when it holds
// calendar items already (the empty calendars a new database brings do not count). AbortError
// when anything fails (rolled back).
bool FillCalendarDemo(TZelDBModel& connection, int owner, const QDate& today);

} // namespace beacon
