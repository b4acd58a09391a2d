#pragma once
// The dialogs and wizards the calendar window opens but does not make itself: the event dialog of
// one occurrence, the choice of a deletion's scope, and the calendar, task and view wizards. Each
// is a slot the program fills at start-up (the dialogs' library registers its windows here); a
// slot left empty makes its action do nothing, and tests fill the slots with scripted stand-ins.
// Records of a type (a new item, a calendar, the record a task belongs to) are edited through the
// object linker's record window instead (TKOBLinker::EditRecord), which needs no slot.
#include <functional>

class QWidget;

namespace beacon {

class TKobCalpolItem;
class TKobCalitmList;
class TKobEvicalList;
class TKobEvicalCreateList;
class TKobCalvieItem;
class TKobCalvieList;

struct CalendarDialogs
{
    // The event dialog of the occurrence, which applies the change by the scope the user chooses
    // inside one bracket; true on OK.
    std::function<bool(TKobCalpolItem& occurrence, QWidget* parent)> EditOccurrence;
    // "Provedení změn" with the text given: the scope of a change to a repeating item (0 cancel,
    // 1 this one, 2 all, 3 this and later).
    std::function<int(const QString& text, QWidget* parent)> ChooseScope;
    // The calendar wizard over the calendar list, modal; `again` := its "Opakovat průvodce" box.
    std::function<void(TKobEvicalList& calendars, QWidget* parent, bool& again)> CalendarWizard;
    // The task wizard over the default calendar's events and the creatable calendars, its first
    // step given that calendar; `again` as above.
    std::function<void(TKobCalitmList& events, TKobEvicalCreateList& calendars, int calendar, QWidget* parent,
                       bool& again)>
        TaskWizard;
    // The view wizard over a view record (new, or in edit), the creatable calendars and all
    // readable calendars.
    std::function<void(TKobCalvieItem& view, TKobEvicalCreateList& creatable, TKobEvicalList& calendars,
                       QWidget* parent)>
        ViewWizard;
};

// The process's slots (filled in main before windows open).
CalendarDialogs& CalendarDialogSlots();

} // namespace beacon
