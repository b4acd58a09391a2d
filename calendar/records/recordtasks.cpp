/*
 * Keeps reminder tasks of records other than calendar items in step with their date parameters,
 * through the callbacks of TCalendarReminderHost. GetTasks builds the record's TKobCalitmEventList
 * on first use, stores it in the record's task list slot and loads the calitm rows whose
 * reftyp/refeid name the record. TasksIfAny spares that query for types with no calendar-bound
 * definition. UpdateReminderTask makes, moves or removes a parameter's open task. ParamChanged
 * finishes it. ValidateTasks and SaveTasks bring subjects into line with the caption before
 * validating or writing, and DeleteTasks removes the stored tasks and their dependent rows by SQL.
 */
#include "calendar/records/recordtasks.h"

#include "base/appcontext.h"
#include "base/formatsettings.h"
#include "base/uiservices.h"
#include "calendar/engine/clock.h"
#include "calendar/records/calendars.h"
#include "calendar/records/occurrences.h"
#include "db/dbmodel.h"
#include "db/fields.h"

#include <cmath>

namespace beacon {

namespace {

// Only a non-null definition whose Typpar is 3 counts as a date here, so a caller can pass
// Definition() without checking it first.
bool IsDateDefinition(const TParamDefinition* definition)
{
    return definition && definition->Typpar == 3;
}

// A type has reminders when any of its definitions has a positive Stdusr (the calendar its tasks
// go to). Without a connection its definitions cannot be read, so the answer is false and no task
// list is made.
bool TypeHasReminders(TQDMParametryItem& record)
{
    if (!record.Connection())
        return false;
    for (const TParamDefinition& definition : record.Services().Definitions(*record.Connection(), record.ObjectType())) {
        if (definition.Stdusr > 0)
            return true;
    }
    return false;
}

// Every host callback returns early for a calendar item, so a task never gets tasks of its own.
bool IsCalendarItem(const TQDMParametryItem& record)
{
    return dynamic_cast<const TKobCalitmItem*>(&record) != nullptr;
}

// Calls f for every task of the list, from the last to the first.
template <typename F>
void ForEachTask(TKobCalitmEventList& tasks, F&& f)
{
    // The qualified calls use TSQLListObject's own Count and GetItem, not any override in the
    // event list.
    for (int i = tasks.TSQLListObject::Count() - 1; i >= 0; --i)
        f(*static_cast<TKobCalitmItem*>(tasks.TSQLListObject::GetItem(i)));
}

// UpdateReminderTask writes the definition's Nazpar into fldend, so an empty text (or a missing
// field) marks a task not bound to a definition; ValidateTasks and SaveTasks skip such tasks.
QString Followed(const TKobCalitmItem& task)
{
    const TZelField* f = task.FieldByName(QStringLiteral("fldend"));
    return f ? f->GetText() : QString();
}

} // namespace

// A new or unnumbered record gets an empty list without a query, because no stored task can name
// it yet.
TKobCalitmEventList& GetTasks(TQDMParametryItem& record)
{
    if (auto* tasks = dynamic_cast<TKobCalitmEventList*>(record.TaskList()))
        return *tasks;
    auto tasks = NewSQLObject<TKobCalitmEventList>(&record);
    tasks->SetModel(record.Connection());
    tasks->SetOwnerRecord(record.ObjectType(), record.Ident());
    if (!record.IsNew() && record.Ident() > 0) {
        BindInteger(tasks->GetParamFields(), QStringLiteral("reftyp"), record.ObjectType());
        BindInteger(tasks->GetParamFields(), QStringLiteral("refeid"), record.Ident());
        tasks->LoadSQL(QStringLiteral("SELECT * FROM calitm WHERE reftyp=:reftyp AND refeid=:refeid"));
    }
    // The reference is taken before the unique pointer moves into the record's slot; after the
    // move `tasks` is empty, and the reference stays valid while the record keeps the list.
    TKobCalitmEventList& made = *tasks;
    record.SetTaskList(std::move(tasks));
    return made;
}

QString RecordTaskText(TSQLItemObject& item, const QString& column)
{
    auto* task = dynamic_cast<TKobCalitmItem*>(&item);
    if (!task)
        return QString();
    if (column == QLatin1String("platod")) {
        // Checking OccurrencesLoaded first keeps GetOccurrences from being called for an unsaved
        // task, which would expand it.
        if (task->IsNew() && !task->OccurrencesLoaded())
            return QString();
        TKobCalpolList& occurrences = task->GetOccurrences();
        return occurrences.Count() > 0 ? DisplayTextOrEmpty(occurrences.GetItem(0)->FieldByName(column)) : QString();
    }
    if (column == QLatin1String("evical")) {
        TKobEvicalItem* calendar = task->Connection() ? FindCalendar(*task->Connection(), task->Calendar()) : nullptr;
        return calendar ? calendar->Name() : QString();
    }
    // Any other column is looked up by name among the task's parameters; a negative index (no such
    // parameter) gives empty text.
    const int index = task->GetParams().IndexOfName(column);
    return index >= 0 ? task->GetParams().GetParam(index)->GetText() : QString();
}

// A list already loaded is returned whatever the type; otherwise the definitions decide, so
// records of other types never query calitm here.
TKobCalitmEventList* TasksIfAny(TQDMParametryItem& record)
{
    if (auto* tasks = dynamic_cast<TKobCalitmEventList*>(record.TaskList()))
        return tasks;
    return TypeHasReminders(record) ? &GetTasks(record) : nullptr;
}

void TCalendarReminderHost::UpdateReminderTask(TQDMParametryItem& record, TQDMparamsItem& parameter)
{
    if (IsCalendarItem(record))
        return;
    const TParamDefinition* definition = parameter.Definition();
    const TZelField* value = parameter.GetValueField();
    // Only a date parameter whose definition names a calendar (Stdusr > 0) and that has a value
    // field drives a task.
    if (!IsDateDefinition(definition) || definition->Stdusr <= 0 || !value)
        return;
    TKobCalitmEventList& tasks = GetTasks(record);
    TKobCalitmItem* task = tasks.FindOpenTask(parameter.GetName());
    // The date is cut to its whole day, e.g. 45000.75 gives 45000. A day of 0 removes an existing
    // open task and makes no new one.
    const double day = std::floor(value->GetAsDateTime());
    if (task) {
        task->BeginEdit();
        if (day == 0) {
            task->Remove();
            return;
        }
    } else {
        if (day == 0)
            return;
        // A new task gets its model, its defaults and the definition's calendar before its fields
        // are written; SetNew makes saving insert it.
        task = static_cast<TKobCalitmItem*>(tasks.NewItem());
        task->SetModel(record.Connection());
        task->InitNew();
        task->BeginEdit();
        task->SetCalendar(definition->Stdusr);
        task->SetNew(true);
    }
    // The task spans one whole day from the day's start: day 45000 gives from 45000 and to 45001.
    // A day WallTime cannot hold falls back to a default WallTime.
    const WallTime from = WallTime::FromDays(day).value_or(WallTime());
    SetTime(task->FieldByName(QStringLiteral("i_platod")), from);
    TZelField* to = task->FieldByName(QStringLiteral("i_platdo"));
    SetTime(to, from.AddDays(1));
    // The end field is flagged modified on its own, even when it already held this value.
    if (to)
        to->SetModified(true);
    if (TZelField* subject = task->FieldByName(QStringLiteral("i_subjec")))
        subject->SetText(record.GetCaption());
    // fldstr keeps the parameter's name and fldend the definition's Nazpar (Followed reads it);
    // reftyp/refeid name the record, the keys GetTasks loads by.
    task->FieldByName(QStringLiteral("fldstr"))->SetText(parameter.GetName());
    task->FieldByName(QStringLiteral("fldend"))->SetText(definition->Nazpar);
    task->FieldByName(QStringLiteral("usride"))->SetAsInteger(CurrentUser());
    task->FieldByName(QStringLiteral("reftyp"))->SetAsInteger(record.ObjectType());
    task->FieldByName(QStringLiteral("refeid"))->SetAsInteger(record.Ident());
    if (TZelField* text = task->FieldByName(QStringLiteral("i_descpt")))
        text->SetText(definition->Cappar);
    task->EndEdit();
    // Marking the task modified after EndEdit makes SaveTasks treat it as moved and write it.
    task->SetModified(true);
}

void TCalendarReminderHost::ParamChanged(TQDMParametryItem& record, TQDMparamsItem& parameter)
{
    if (IsCalendarItem(record))
        return;
    TKobCalitmEventList* tasks = TasksIfAny(record);
    if (!tasks)
        return;
    // An open task of the changed parameter is finished as of the start of tomorrow, i.e. today's
    // day number plus one.
    if (TKobCalitmItem* task = tasks->FindOpenTask(parameter.GetName()))
        task->FinishAt(WallTime::FromDay(CalendarNow().Day() + 1));
}

void TCalendarReminderHost::ValidateTasks(TQDMParametryItem& record)
{
    auto* tasks = dynamic_cast<TKobCalitmEventList*>(record.TaskList());
    if (!tasks || IsCalendarItem(record))
        return;
    const QString caption = record.GetCaption();
    ForEachTask(*tasks, [&](TKobCalitmItem& task) {
        if (Followed(task).isEmpty())
            return;
        // The subject is written only when it differs from the caption, so a task whose subject
        // already matches is left untouched.
        if (TZelField* subject = task.FieldByName(QStringLiteral("i_subjec")); subject && subject->GetText() != caption)
            subject->SetText(caption);
        if (task.IsModified())
            task.Validate();
    });
}

void TCalendarReminderHost::SaveTasks(TQDMParametryItem& record)
{
    auto* tasks = dynamic_cast<TKobCalitmEventList*>(record.TaskList());
    if (!tasks || IsCalendarItem(record))
        return;
    const QString caption = record.GetCaption();
    ForEachTask(*tasks, [&](TKobCalitmItem& task) {
        // A bound task that is already stored stays linked only while it has no occurrence or its
        // first occurrence is not done; a done task keeps its old subject and times.
        bool linked = !Followed(task).isEmpty();
        if (linked && !task.IsNew()) {
            TKobCalpolList& occurrences = task.GetOccurrences();
            linked = occurrences.Count() == 0 || !occurrences.GetOccurrence(0)->IsDone();
        }
        if (!linked)
            return;
        if (TZelField* subject = task.FieldByName(QStringLiteral("i_subjec")); subject && subject->GetText() != caption)
            subject->SetText(caption);
        if (!task.IsModified())
            return;
        // A moved task: its window around the new date, its occurrences made anew, the user told.
        const std::optional<WallTime> from = task.From();
        if (from) {
            // The list's window runs from a day before the new from to five days after it: from
            // day 100 gives 99 to 105.
            tasks->SetRangeFrom(from->AddDays(-1));
            tasks->SetRangeTo(from->AddDays(5));
        }
        // The old occurrences are cleared so that saving the list makes them anew for the new
        // date.
        task.ClearOccurrences();
        Ui().ShowBalloon(biInfo, QStringLiteral("Nové upozornění"),
                         QStringLiteral("%1 dne %2").arg(caption, from ? DateTimeToStr(from->ToDays()) : QString()));
    });
    // GetTasks set the owner when the list was made; it is set again from the ident the record has
    // now, right before the tasks are written.
    tasks->SetOwnerRecord(record.ObjectType(), record.Ident());
    tasks->Save();
}

void TCalendarReminderHost::DeleteTasks(TQDMParametryItem& record)
{
    if (IsCalendarItem(record) || record.IsNew() || record.Ident() <= 0 || !record.Connection())
        return;
    // Every task of the record goes, also those the user may not read; the numbers are the
    // record's own.
    TZelDBModel& model = *record.Connection();
    // The subquery text is reused in each statement. The tasks themselves go last, because every
    // earlier statement selects through their calitm rows.
    const QString tasks = QStringLiteral("SELECT ident FROM calitm WHERE reftyp=%1 AND refeid=%2")
                              .arg(record.ObjectType())
                              .arg(record.Ident());
    model.ExecSQL({QStringLiteral("DELETE FROM calmsg WHERE calitm IN (%1)").arg(tasks)});
    model.ExecSQL({QStringLiteral("DELETE FROM calpol WHERE calitm IN (%1)").arg(tasks)});
    model.ExecSQL({QStringLiteral("DELETE FROM storag WHERE reftbl=%1 AND refeid IN (%2)")
                       .arg(TKobCalitmList::kTableCode)
                       .arg(tasks)});
    model.ExecSQL({QStringLiteral("DELETE FROM parval WHERE reftbl=%1 AND refeid IN (SELECT ident FROM evipar WHERE "
                                  "reftyp=%2 AND refeid IN (%3))")
                       .arg(TQDMEviparList::kTableCode)
                       .arg(TKobCalitmList::kObjectType)
                       .arg(tasks)});
    model.ExecSQL({QStringLiteral("DELETE FROM evipar WHERE reftyp=%1 AND refeid IN (%2)")
                       .arg(TKobCalitmList::kObjectType)
                       .arg(tasks)});
    model.ExecSQL({QStringLiteral("DELETE FROM calitm WHERE reftyp=%1 AND refeid=%2").arg(record.ObjectType()).arg(record.Ident())});
    // Emptying the slot keeps the tasks just deleted from being saved again with the record.
    record.SetTaskList(nullptr);
}

TQDMReminderHost* InstallCalendarReminders()
{
    // The function-static host lives for the rest of the process, so the pointer handed to
    // SetReminderHost stays valid.
    static TCalendarReminderHost host;
    return SetReminderHost(&host);
}

} // namespace beacon
