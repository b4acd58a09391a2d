#pragma once
// What the calendar window needs of the calendar's dialogs and wizards, in one place.
//
// The dialogs (library beacon_calendar_dialogs) are record windows of the object linker: after
// RegisterCalendarDialogClasses the class registry knows "TFrmiCalitm" (calendar items, object
// type 1010), "TFrmiEvical" (calendars, 1000) and "TFrmItemCalmsg" (one reminder), and the class
// configuration (`cfgcls.frmitm`) names the first two for their object types, so
// Linker().EditRecord / NewRecord open them.
//
// The wizards (library beacon_calendar_wizards, which links the dialogs) each run modally over the
// parent and return true when they finished and stored what they made; a cancelled wizard stores
// nothing and leaves its lists as they were. The calendar and task wizards offer "Opakovat
// průvodce" and run again while it is ticked.
class QWidget;

namespace beacon {

class TKobCalitmItem;
class TKobCalitmList;
class TKobCalpolItem;
class TKobCalvieItem;
class TKobCalvieList;
class TSQLListObject;

// Registers the dialog classes by name (the program's `main`, after RegisterCalendarClasses).
void RegisterCalendarDialogClasses();

// The tasks page of the record dialogs adds and opens a record's task in the event dialog. A new
// task starts tomorrow and ends the day after, takes the dialog's caption as its subject and
// "přidaný úkol" as its description, is one of the record's tasks from then on (whatever its own
// dialog ends with) and gets its occurrences from the week ahead when the record is saved. A task
// without an occurrence is not opened ("Ještě nebyla vygenerována položka úkolu"). In the event
// dialog a record's task keeps its subject and has no recurrence page; one that follows a date of
// the record keeps its dates too.
void InstallRecordTaskWindows();

// Edits one occurrence of the item in the item's dialog on a copy; for a repeating item the user
// then chooses whether the change applies to this occurrence, all of them or this and the later
// ones. The change is applied in one bracket on the main connection. True when a change was
// applied (false: cancelled, nothing changed, or the scope dialog cancelled); a failing change is
// rolled back and raised (AbortError).
bool EditOccurrence(TKobCalpolItem& occurrence, TKobCalitmItem& item, QWidget* parent = nullptr);

// The calendar wizard: a new calendar in `calendars` (a list of calendars, TKobEvicalList) with a
// user group of its own and default reminders.
bool RunCalendarWizard(TSQLListObject& calendars, QWidget* parent = nullptr);

// The task wizard: a new task (`typpla` 4) in `events` (TKobCalitmList of the chosen calendar);
// `createCalendars` are the calendars the user may create in (TKobEvicalCreateList) and `calendar`
// the one chosen in the window.
bool RunTaskWizard(TSQLListObject& events, TSQLListObject& createCalendars, int calendar, QWidget* parent = nullptr);

// The view wizard: `view` is a new view (made in `views`) or an existing one of `views` (the
// wizard begins its edit); `calendars` are every calendar of the window, `createCalendars` those
// the user may create in. The view is saved with its hidden calendars; a failed save keeps the
// wizard open with the message.
bool RunViewWizard(TKobCalvieList& views, TKobCalvieItem* view, TSQLListObject& calendars, TSQLListObject& createCalendars,
                   QWidget* parent = nullptr);

} // namespace beacon
