#pragma once
// Reminder tasks of business records: a date parameter whose definition names a calendar
// (`stdusr`) keeps a task in that calendar from the date to the next day. The record core reaches
// this through TQDMReminderHost; the program installs the calendar's host at start-up with
// InstallCalendarReminders() (as it registers the classes), and until then date parameters keep
// no tasks.
//
// The tasks of a record are a TKobCalitmEventList that the record owns (its task list slot), loaded
// on first use with the tasks whose `reftyp`/`refeid` name the record. A change of the date moves
// the task, an empty date removes it; saving the record writes its tasks (a moved task's stored
// occurrences are made anew, and the user is told in a balloon "Nové upozornění"); deleting the
// record deletes all its tasks, those the user may not read included.
//
// A record type loads its tasks only when one of its definitions names a calendar (or its tasks
// were loaded already): the parameter changes of every other record need no query.
#include "calendar/records/calendaritems.h"
#include "paramrecords/paramrecord.h"

namespace beacon {

class TCalendarReminderHost : public TQDMReminderHost
{
public:
    void UpdateReminderTask(TQDMParametryItem& record, TQDMparamsItem& parameter) override;
    void ParamChanged(TQDMParametryItem& record, TQDMparamsItem& parameter) override;
    void ValidateTasks(TQDMParametryItem& record) override;
    void SaveTasks(TQDMParametryItem& record) override;
    void DeleteTasks(TQDMParametryItem& record) override;
};

// The record's tasks, made and loaded on first use (in its task list slot).
TKobCalitmEventList& GetTasks(TQDMParametryItem& record);
// The record's tasks when loaded or when its type can have any, else nullptr.
TKobCalitmEventList* TasksIfAny(TQDMParametryItem& record);

// The text of a record's task in a column of the record dialog's tasks page: "platod" the from of
// its first occurrence (none while it has no occurrence; a new task is not expanded), "evical" the
// name of its calendar among those the user may create items in, any other column the task's
// parameter of that name (empty when it has none).
QString RecordTaskText(TSQLItemObject& task, const QString& column);

// Installs the calendar's reminder host for the process (returns the previous host).
TQDMReminderHost* InstallCalendarReminders();

} // namespace beacon
