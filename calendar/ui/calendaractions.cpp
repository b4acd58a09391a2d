// The commands of the calendar window: calendars, new items in several ways, editing, copying,
// deleting and finishing occurrences, reminder shortcuts, views, the tray entries and printing.
#include "calendar/ui/calendarwindow.h"

#include "calendar/engine/clock.h"
#include "calendar/records/calendaritems.h"
#include "calendar/records/calendars.h"
#include "calendar/records/occurrences.h"
#include "calendar/records/reminders.h"
#include "calendar/records/tasksplanner.h"
#include "calendar/ui/calendardialogs.h"
#include "calendar/ui/calendaritemlist.h"
#include "calendar/ui/calendarprints.h"
#include "base/appcontext.h"
#include "base/errors.h"
#include "base/uiservices.h"
#include "linker/objectlinker.h"
#include "paramrecords/paramservices.h"
#include "rights/recordrights.h"
#include "shell/base/mainwindow.h"
#include "shell/forms/frmreport.h"
#include "db/dbmodel.h"
#include "dayplanner.h"
#include "monthplanner.h"

#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMdiSubWindow>
#include <QTableWidget>

namespace beacon {

namespace {

// The ways a new item gets its times, passed as the int `how`: NewItemFromSelection handles
// Standard, Working and Now; NewItemInCalendar handles AllDay, Now, Free and Task.
enum NewHow { Standard, Working, Now, AllDay, Free, Task };

// The calendar list's own connection when it has one, otherwise the application's, so actions save
// on the same connection the calendars were loaded on.
TZelDBModel& MainConnection(TKobEvicalList* calendars)
{
    if (calendars && calendars->Connection())
        return *calendars->Connection();
    return App().GetConnection();
}

// The occurrence as stored, apart from the shown list (whose rows carry their items' columns):
// what an action changes and saves.
std::unique_ptr<TKobCalpolAlertItem> StoredOccurrence(TZelDBModel& connection, int ident)
{
    // A fresh record loaded by ident, owned by the caller, so saving it never touches the rows the
    // window shows.
    auto occurrence = NewSQLObject<TKobCalpolAlertItem>();
    occurrence->SetModel(&connection);
    occurrence->LoadById(ident);
    // As read: nothing changed yet (a from that reads as changed would set its reminders waiting
    // again when it is saved).
    occurrence->GetFields().SetModified(false);
    return occurrence;
}

} // namespace

// One set of slots for the process, built on first call and shared by every calendar window.
CalendarDialogs& CalendarDialogSlots()
{
    static CalendarDialogs dialogs;
    return dialogs;
}

// --- calendars -------------------------------------------------------------------------------------

void TFrmCalendar::actCalAddExecute()
{
    const auto& wizard = CalendarDialogSlots().CalendarWizard;
    if (!wizard || !m_calendars)
        return;
    // The wizard runs again as long as it sets `again`, and the list is reloaded after each run,
    // so the next run sees the calendar just made.
    bool again = true;
    while (again) {
        again = false;
        WithDialog([&] { wizard(*m_calendars, this, again); });
        CalendarsChanged(true);
    }
}

// The list is read anew only on request. The creatable calendars are always dropped and rebuilt,
// because they derive from the list, and only then are the grid, the default calendars and the
// pages refreshed.
void TFrmCalendar::CalendarsChanged(bool reload)
{
    if (reload) {
        m_calendars->ClearAll();
        m_calendars->LoadSQL(QStringLiteral("SELECT * FROM evical WHERE 1=1"));
    }
    ForgetCreatableCalendars();
    m_creatable.reset();
    RefreshCalendars();
    FillDefaultCalendars();
    Refresh();
}

void TFrmCalendar::actCalEdiExecute()
{
    TKobEvicalItem* calendar = ChosenCalendar();
    if (!calendar)
        return;
    WithDialog([&] { Linker().EditRecord(*calendar, this, true); });
    // The edited record belongs to the list itself, so the list is not read again; only the state
    // derived from it is rebuilt.
    CalendarsChanged(false);
}

void TFrmCalendar::actCalDelExecute()
{
    TKobEvicalItem* calendar = ChosenCalendar();
    if (!calendar)
        return;
    // Only the calendar's owner may delete the whole calendar; anyone else gets an error and
    // nothing changes.
    if (IntegerOrZero(*calendar, QStringLiteral("usride")) != CurrentUser()) {
        ShowError(Translated(QStringLiteral("error_must_owner_calendar"),
                             QStringLiteral("Pro odstranění celého kalendáře potřebujete být vlastník kalendáře!")));
        return;
    }
    // The question is asked only when the calendar holds events; an empty one is deleted at once.
    // "%d" in the translated text becomes the count, for example 12.
    const int count = calendar->CountEvents();
    if (count > 0 &&
        Ui().Ask(Translated(QStringLiteral("calendar_delete_question"),
                            QStringLiteral("Opravdu vymazat kalendář a v něm obsažených %d událostí?"))
                     .replace(QStringLiteral("%d"), QString::number(count))) != UiAnswer::Yes)
        return;
    RunInBracket(MainConnection(m_calendars), [calendar] {
        // The record is saved only if Remove agrees, and both steps run inside one bracket on the
        // main connection.
        if (calendar->Remove())
            calendar->Save();
    });
    CalendarsChanged(true);
}

// --- new items -------------------------------------------------------------------------------------

std::optional<std::pair<WallTime, WallTime>> TFrmCalendar::SelectionTimes(bool keepInitial) const
{
    switch (ActivePage()) {
    case CalendarPage::Month: {
        const planner::DaySelection selection = cMonth->selection();
        // The month page gives whole days from the first day's midnight to the day after the last;
        // selecting 13 to 15 May gives 13 May 00:00 to 16 May 00:00.
        return std::pair{WallTime::FromDay(selection.firstDay()), WallTime::FromDay(selection.lastDay() + 1)};
    }
    case CalendarPage::Week:
    case CalendarPage::Day: {
        const planner::DayPlanner& planner = ActivePage() == CalendarPage::Week ? *cWeek : *cDay;
        // On the week page, an untouched selection (rows 1 to 2 past m_firstRow) yields no times
        // when keepInitial is set. The day page, and a touched week selection, always yield the
        // span rounded to half hours.
        const planner::RowSelection selection = planner.selection();
        // The week's selection as it stands when nobody touched it: the item keeps its own times.
        if (keepInitial && ActivePage() == CalendarPage::Week && selection.beginRow() - m_firstRow == 1 &&
            selection.endRow() - m_firstRow == 2)
            return std::nullopt;
        const planner::TimeSpan span = planner.selectionSpan();
        return std::pair{RoundToHalfHour(WallTime::FromSeconds(span.from)), RoundToHalfHour(WallTime::FromSeconds(span.to))};
    }
    // Other pages give no times, so the new item keeps those it was created with.
    default: return std::nullopt;
    }
}

TKobCalitmItem* TFrmCalendar::StartNewItem(TKobEvicalItem& calendar)
{
    // The creatable calendars take the window of the range shown.
    const auto [from, to] = ShownRange();
    CreatableCalendars().SetRangeFrom(from);
    CreatableCalendars().SetRangeTo(to);
    return calendar.NewEvent();
}

void TFrmCalendar::FinishNewItem(TKobCalitmItem& item, TKobEvicalItem& calendar, bool planSoon)
{
    // Anything but OK, including a dialog that never ran, counts as cancel.
    int result = ModalResult::Cancel;
    WithDialog([&] { result = Linker().EditRecord(item, this, true); });
    if (result != ModalResult::Ok)
        calendar.ReloadEvents(); // the unsaved item goes with the list
    Refresh();
    if (planSoon)
        PlanSoon(5);
}

void TFrmCalendar::NewItemFromSelection(int how)
{
    TKobEvicalItem* calendar = CreatableCalendar(m_evical);
    if (!calendar)
        return;
    TKobCalitmItem* item = StartNewItem(*calendar);
    const auto setTimes = [item](WallTime from, WallTime to) {
        SetTime(item->FieldByName(QStringLiteral("i_platod")), from);
        SetTime(item->FieldByName(QStringLiteral("i_platdo")), to);
    };
    // Now starts at the current time rounded to a half hour. On the week or day page the length is
    // the selection's, rounded (09:00–10:30 gives 5,400 s); elsewhere it is one day. Standard asks
    // with keepInitial, Working without, so Working always takes the selection.
    if (how == Now) {
        const WallTime from = RoundToHalfHour(CalendarNow());
        qint64 length = WallTime::SecondsPerDay;
        if (ActivePage() == CalendarPage::Week || ActivePage() == CalendarPage::Day) {
            const planner::DayPlanner& planner = ActivePage() == CalendarPage::Week ? *cWeek : *cDay;
            const planner::TimeSpan span = planner.selectionSpan();
            length = RoundToHalfHour(WallTime::FromSeconds(span.to - span.from)).Seconds();
        }
        setTimes(from, from.AddSeconds(length));
    } else if (const auto times = SelectionTimes(how == Standard)) {
        auto [from, to] = *times;
        // Working keeps the selection's length but moves it into the calendar's first free time.
        if (how == Working) {
            const Occurrence free = PlaceInFirstFreeTime(MainConnection(m_calendars), calendar->Ident(), from, to);
            from = free.from;
            to = free.to;
        }
        setTimes(from, to);
    }
    // Every new item here asks for planning soon after the dialog closes.
    FinishNewItem(*item, *calendar, true);
}

void TFrmCalendar::actItmAddExecute()
{
    NewItemFromSelection(Standard);
}

void TFrmCalendar::actItmAddFreeExecute()
{
    NewItemFromSelection(Working);
}

void TFrmCalendar::actItmAddNowExecute()
{
    NewItemFromSelection(Now);
}

TKobCalitmItem* TFrmCalendar::SelectedItemWith(const QString& right, TKobCalpolShowItem*& occurrence) const
{
    // The occurrence is handed back even when the right is lacking; the item is null if nothing is
    // selected, it has no item, or the right is missing.
    occurrence = SelectedOccurrence();
    TKobCalitmItem* item = occurrence ? occurrence->GetEvent() : nullptr;
    return item && item->HasRight(right) ? item : nullptr;
}

void TFrmCalendar::actCopyItemExecute()
{
    TKobCalpolShowItem* occurrence = nullptr;
    TKobCalitmItem* source = SelectedItemWith(Right::Read, occurrence);
    if (!source)
        return;
    TKobEvicalItem* calendar = CreatableCalendar(m_evical);
    if (!calendar)
        return;
    TKobCalitmItem* item = StartNewItem(*calendar);
    // The copy takes every column of the source, is then marked new so saving inserts it, and is
    // moved to the target calendar by both its column and its calendar ident.
    item->AssignRecord(*source, 0);
    item->SetNew(true);
    item->FieldByName(QStringLiteral("evical"))->SetAsInteger(calendar->Ident());
    item->SetCalendar(calendar->Ident());
    // With keepInitial, an untouched week selection leaves the copy at the source's times.
    if (const auto times = SelectionTimes(true)) {
        SetTime(item->FieldByName(QStringLiteral("i_platod")), times->first);
        SetTime(item->FieldByName(QStringLiteral("i_platdo")), times->second);
    }
    FinishNewItem(*item, *calendar, true);
}

void TFrmCalendar::actItmAddTaskExecute()
{
    const auto& wizard = CalendarDialogSlots().TaskWizard;
    bool again = true;
    while (again) {
        again = false;
        // The calendar and the slot are checked on every pass, so a wizard that removes the last
        // creatable calendar ends the loop.
        TKobEvicalItem* calendar = CreatableCalendar(m_evical);
        if (!calendar || !wizard)
            return;
        WithDialog([&] { wizard(calendar->GetEvents(), CreatableCalendars(), calendar->Ident(), this, again); });
        Refresh();
        PlanSoon(5);
    }
}

// --- tray entries ----------------------------------------------------------------------------------

void TFrmCalendar::NewItemInCalendar(int ident, int how)
{
    TKobEvicalItem* calendar = CreatableCalendar(ident);
    if (!calendar)
        return;
    TKobCalitmItem* item = StartNewItem(*calendar);
    // Now is rounded once; Now and Task start there.
    const WallTime now = RoundToHalfHour(CalendarNow());
    const auto setTimes = [item](WallTime from, WallTime to) {
        SetTime(item->FieldByName(QStringLiteral("i_platod")), from);
        SetTime(item->FieldByName(QStringLiteral("i_platdo")), to);
    };
    switch (how) {
    case AllDay: {
        // All day runs from today's midnight to the next, unrounded.
        const WallTime today = CalendarNow().StartOfDay();
        setTimes(today, today.AddDays(1));
        break;
    }
    // The item's own default length, counted from now.
    case Now: setTimes(now, now.AddSeconds(item->Duration())); break;
    case Free: {
        // A half hour after now, rounded again, then moved into the calendar's first free time;
        // from 10:00 the window to search is 10:00 to 10:30.
        const WallTime to = RoundToHalfHour(now.AddSeconds(WallTime::SecondsPerHalfHour));
        const Occurrence free = PlaceInFirstFreeTime(MainConnection(m_calendars), ident, now, to);
        setTimes(free.from, free.to);
        break;
    }
    case Task:
        setTimes(now, RoundToHalfHour(now.AddSeconds(WallTime::SecondsPerHalfHour)));
        // A task is stored with i_typpla 2 and a half-hour span.
        item->FieldByName(QStringLiteral("i_typpla"))->SetAsInteger(2);
        break;
    default: break;
    }
    // Tray items do not ask for planning, unlike items made from the window.
    FinishNewItem(*item, *calendar, false);
}

void TFrmCalendar::NewAllDayItem(int calendar)
{
    NewItemInCalendar(calendar, AllDay);
}

void TFrmCalendar::NewItemNow(int calendar)
{
    NewItemInCalendar(calendar, Now);
}

void TFrmCalendar::NewFreeItem(int calendar)
{
    NewItemInCalendar(calendar, Free);
}

void TFrmCalendar::NewTask(int calendar)
{
    NewItemInCalendar(calendar, Task);
}

void TFrmCalendar::ShowWindow()
{
    // The main window is restored first. Then the window's MDI host, if it has one, is shown,
    // raised and made the active sub-window, and finally the top-level window is raised.
    RestoreMainWindow();
    if (QWidget* host = HostWindow()) {
        host->show();
        host->raise();
        if (auto* sub = qobject_cast<QMdiSubWindow*>(host); sub && sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
    }
    window()->raise();
    window()->activateWindow();
}

void TFrmCalendar::AddTrayMenuItems(QMenu& menu)
{
    QAction* show = menu.addAction(Translated(QStringLiteral("caledar_show_calendar"), QStringLiteral("Zobrazit kalendář")),
                                   this, [this] { ShowWindow(); });
    show->setObjectName(QStringLiteral("miNotifyActive"));
    TKobEvicalCreateList& creatable = CreatableCalendars();
    struct Entry
    {
        const char* key;
        const char* caption;
        const char* name;
        void (TFrmCalendar::*handler)(int);
    };
    // Four entries per creatable calendar, one submenu each; the table is static and shared by
    // every call.
    static const Entry entries[] = {
        {"caledar_task_day", "Nová celodenní událost", "miNotifyNewStdTask_", &TFrmCalendar::NewAllDayItem},
        {"caledar_task_now", "Nová událost teď", "miNotifyNewNowTask_", &TFrmCalendar::NewItemNow},
        {"caledar_task_free", "Nová volná událost", "miNotifyNewWrkTask_", &TFrmCalendar::NewFreeItem},
        {"caledar_todo_new", "Nový úkol", "miNotifyNewTskTask_", &TFrmCalendar::NewTask},
    };
    for (int i = 0; i < creatable.Count(); ++i) {
        TKobEvicalItem* calendar = creatable.GetCalendar(i);
        QMenu* sub = menu.addMenu(calendar->Name());
        sub->menuAction()->setObjectName(QStringLiteral("miNotifyNewTask"));
        for (const Entry& entry : entries) {
            QAction* action = sub->addAction(Translated(QString::fromLatin1(entry.key), QString::fromUtf8(entry.caption)));
            // The calendar's ident ends the name, so calendar 12 gives "miNotifyNewNowTask_12",
            // which the handler reads back after the last underscore.
            action->setObjectName(QString::fromLatin1(entry.name) + QString::number(calendar->Ident()));
            connect(action, &QAction::triggered, this, [this, action, handler = entry.handler] {
                // The calendar is named by the entry itself, whatever the window's default is.
                const int ident = action->objectName().section(u'_', -1).toInt();
                // A failure inside the handler is shown to the user instead of leaving the slot as
                // an exception.
                RunShowingError([this, handler, ident] { (this->*handler)(ident); });
            });
        }
    }
}

// --- occurrences -----------------------------------------------------------------------------------

bool TFrmCalendar::EditOccurrenceDialog(TKobCalpolItem& occurrence)
{
    TKobCalitmItem* item = occurrence.GetEvent();
    if (!item)
        return false;
    bool ok = false;
    WithDialog([&] {
        // An item with refeid above 0 belongs to another record, and that owner record is edited
        // in its record window. Otherwise the occurrence dialog slot is used, and an empty slot
        // leaves the result false.
        if (IntegerOrZero(*item, QStringLiteral("refeid")) > 0) {
            if (TQDMParametryItem* record = item->GetOwnerRecord())
                ok = Linker().EditRecord(*record, this, true) == ModalResult::Ok;
        } else if (const auto& dialog = CalendarDialogSlots().EditOccurrence) {
            ok = dialog(occurrence, this);
        }
    });
    return ok;
}

bool TFrmCalendar::OpenAlertOccurrence(TKobCalmsgAlertItem& row)
{
    // The loaded record is a temporary that lives until the end of this statement, so the dialog
    // works on it before it is freed.
    return EditOccurrenceDialog(*StoredOccurrence(MainConnection(m_calendars), row.OccurrenceIdent()));
}

void TFrmCalendar::EditSelected(bool checkRight)
{
    TKobCalpolShowItem* occurrence = SelectedOccurrence();
    if (!occurrence)
        return;
    TKobCalitmItem* item = occurrence->GetEvent();
    // Without the right check, editing is allowed on any item and planning is not requested
    // afterwards.
    if (!item || (checkRight && !item->HasRight(Right::Write)))
        return;
    // The pages are refreshed only when the dialog ends with OK.
    if (EditOccurrenceDialog(*occurrence)) {
        Refresh();
        if (checkRight)
            PlanSoon(5);
    }
}

void TFrmCalendar::actItemEditExecute()
{
    EditSelected(true);
}

void TFrmCalendar::actItemRemoveExecute()
{
    TKobCalpolShowItem* occurrence = nullptr;
    TKobCalitmItem* item = SelectedItemWith(Right::Delete, occurrence);
    if (!item)
        return;
    // A single item is always deleted whole; only repeating items ask for a scope, and an empty
    // ChooseScope slot deletes nothing.
    int scope = OccurrenceScope::All;
    if (item->IsRepeating()) {
        const auto& choose = CalendarDialogSlots().ChooseScope;
        if (!choose)
            return;
        WithDialog([&] {
            scope = choose(Translated(QStringLiteral("caledar_delete_type"), QStringLiteral("vyberte způsob mazání?")), this);
        });
    }
    if (scope == OccurrenceScope::Cancel)
        return;
    TZelDBModel& connection = MainConnection(m_calendars);
    // The deletion by scope runs inside one bracket on the main connection.
    RunInBracket(connection, [&] { TKobCalitmItem::DeleteOccurrence(*item, *occurrence, scope); });
    // The default calendar's tasks fill the time that came free.
    if (m_evical > 0) {
        auto maker = NewSQLObject<TKobCalpolTasksMaker>();
        maker->SetModel(&connection);
        maker->SetCalendarIdent(m_evical);
        maker->MakeTasks();
    }
    Refresh();
    PlanSoon(5);
}

void TFrmCalendar::MarkDone(TKobCalpolItem& occurrence, bool moveToNow)
{
    occurrence.BeginEdit();
    if (moveToNow) {
        const auto from = occurrence.From();
        const auto to = occurrence.To();
        // Only an occurrence with both times on the same day is moved; others keep their times.
        if (from && to && from->Day() == to->Day()) {
            const WallTime end = RoundToHalfHour(CalendarNow());
            // The occurrence keeps its length and is moved to end at the rounded current time; 90
            // minutes marked when now rounds to 14:00 become 12:30 to 14:00.
            occurrence.SetTimes(RoundToHalfHour(end.AddSeconds(-(*to - *from))), end);
        }
    }
    occurrence.EndEdit();
    // Done is set after the edit has ended, and then everything is saved in one bracket.
    occurrence.SetDone(true);
    SaveInBracket(MainConnection(m_calendars), occurrence);
}

void TFrmCalendar::actItemFinishedExecute()
{
    if (TKobCalpolShowItem* occurrence = SelectedOccurrence()) {
        // The stored occurrence is changed instead of the shown row, and Refresh then reads the
        // rows anew.
        MarkDone(*StoredOccurrence(MainConnection(m_calendars), occurrence->Ident()), false);
        Refresh();
    }
}

void TFrmCalendar::actItemFinishedNowExecute()
{
    if (TKobCalpolShowItem* occurrence = SelectedOccurrence()) {
        MarkDone(*StoredOccurrence(MainConnection(m_calendars), occurrence->Ident()), true);
        Refresh();
    }
}

void TFrmCalendar::actAgeFinishExecute()
{
    // Only from the agenda page; the agenda search and planners are refilled instead of a full
    // Refresh.
    if (ActivePage() != CalendarPage::Agenda)
        return;
    if (TKobCalpolShowItem* occurrence = SelectedOccurrence()) {
        MarkDone(*StoredOccurrence(MainConnection(m_calendars), occurrence->Ident()), false);
        SearchAgenda();
        FillPlanners();
    }
}

void TFrmCalendar::actItemClearAlertExecute()
{
    if (TKobCalpolShowItem* shown = SelectedOccurrence()) {
        std::unique_ptr<TKobCalpolAlertItem> occurrence = StoredOccurrence(MainConnection(m_calendars), shown->Ident());
        // Every reminder of the stored occurrence is reset, and the occurrence is then saved in
        // one bracket.
        occurrence->GetAlertList().ResetAll();
        SaveInBracket(MainConnection(m_calendars), *occurrence);
    }
}

void TFrmCalendar::actItemEndAlertExecute()
{
    if (TKobCalpolShowItem* shown = SelectedOccurrence()) {
        std::unique_ptr<TKobCalpolAlertItem> occurrence = StoredOccurrence(MainConnection(m_calendars), shown->Ident());
        occurrence->GetAlertList().FinishAll();
        SaveInBracket(MainConnection(m_calendars), *occurrence);
    }
}

// --- views -----------------------------------------------------------------------------------------

void TFrmCalendar::RunViewWizard(bool newView)
{
    const auto& wizard = CalendarDialogSlots().ViewWizard;
    if (!wizard || !m_calendars)
        return;
    TKobCalvieItem* view = nullptr;
    if (newView) {
        view = dynamic_cast<TKobCalvieItem*>(Linker().NewItemInList(TKobCalvieList::kObjectType, Views()));
    } else {
        // Editing starts from the current view, found by m_calvie; if it is missing, nothing
        // opens.
        view = dynamic_cast<TKobCalvieItem*>(Views().FindById(m_calvie));
        if (view)
            view->BeginEdit();
    }
    if (!view)
        return;
    WithDialog([&] { wizard(*view, CreatableCalendars(), *m_calendars, this); });
    // A new view becomes the current one only if it received an ident, that is, once it was
    // stored.
    if (newView && view->Ident() > 0)
        m_calvie = view->Ident();
    LoadViews();
    ApplyView();
}

void TFrmCalendar::actViewAddExecute()
{
    RunViewWizard(true);
}

void TFrmCalendar::actViewEditExecute()
{
    RunViewWizard(false);
}

void TFrmCalendar::actViewDelExecute()
{
    TKobCalvieList& views = Views();
    // The last view is never deleted.
    if (views.Count() < 2)
        return;
    for (int i = 0; i < views.Count(); ++i) {
        if (views.GetItem(i)->Ident() == m_calvie) {
            views.DeleteItem(i);
            SaveInBracket(MainConnection(m_calendars), views);
            break;
        }
    }
    // The current view is cleared even if no row matched, and the views are then loaded and
    // applied again.
    m_calvie = 0;
    LoadViews();
    ApplyView();
}

void TFrmCalendar::actViewAllDayExecute()
{
    // Every row of the day becomes visible, from row 0 to RowsPerDay.
    SetVisibleRows(0, planner::RowsPerDay);
    Refresh();
}

// --- printing --------------------------------------------------------------------------------------

void TFrmCalendar::actPrintExecute()
{
    std::unique_ptr<TFormReport> report = PrintPage(*this);
    // The report leaves the unique_ptr before it is shown, so it is not destroyed when this method
    // returns; a null report shows nothing.
    if (report)
        report.release()->ShowReport();
}

// --- registration ----------------------------------------------------------------------------------

void RegisterCalendarWindows()
{
    // Both forms are registered under their class names, so they can be created by name.
    RegisterFormClass<TFrmCalendar>(QStringLiteral("TFrmCalendar"));
    RegisterFormClass<TFrmlcalitm>(QStringLiteral("TFrmlcalitm"));
}

} // namespace beacon
