/*
 * Builds three wizards of the calendar: one adds a calendar with a new user group, its members and
 * optional reminders, one adds a task, and one adds or edits a view. Each Setup makes or borrows
 * its record, sets it as the result object of the steps that edit it, and adds steps on the main
 * connection. The calendar wizard adds its later steps from NextStep, so the reminder step appears
 * only when it is chosen. Each FinishWizard runs the base finish first, then writes through
 * StoreInBracket, whose undo makes the records new again so that a failed finish can be retried.
 * Steps that validate report through ShowErrorMessage and return false to stay on their page.
 */
#include "calendar/wizards/calendarwizards.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "calendar/dialogs/frmicalmsg.h"
#include "calendar/engine/clock.h"
#include "calendar/records/calendars.h"
#include "calendar/records/reminders.h"
#include "calendar/wizards/wizardframes.h"
#include "definitions/codelists.h"
#include "global/clientglobal.h"
#include "linker/objectlinker.h"
#include "records/listcache.h"
#include "rights/recordrights.h"
#include "shell/admin/useradmin.h"
#include "shell/controls/paramsgrid.h"
#include "shell/errors/errorwindow.h"

namespace beacon {

namespace {

// Group whose member rows seed the members step of a new calendar (see Fill).
constexpr int kCalendarMembersGroup = 1000;
// Written into the task's typpla parameter by the task finish.
constexpr int kTaskKindMovable = 4;

// A new record of the object type made by the linker (main connection, InitNew, new, in edit).
template <class T>
std::unique_ptr<T> NewOfType(int type)
{
    std::unique_ptr<TQDMParametryItem> record = Linker().NewItemInList(type);
    // The record stays owned by `record` until the type check passes, so a mismatch frees it while
    // AbortError unwinds; only then is ownership moved to the typed pointer.
    auto* typed = dynamic_cast<T*>(record.get());
    if (!typed)
        throw AbortError(QStringLiteral("Třída typu objektu %1 není záznamem kalendáře").arg(type));
    record.release();
    return std::unique_ptr<T>(typed);
}

TZelField* ParamValue(TQDMParametryItem& record, const char* name)
{
    // nullptr when the record has no such parameter; every caller checks before reading or
    // writing.
    TQDMparamsItem* param = record.ParamByName(QString::fromLatin1(name));
    return param ? param->GetValueField() : nullptr;
}

void AddFieldTo(TKobWizardItem& step, const char* name, int kind, const QString& text)
{
    step.GetFields().AddField(QString::fromLatin1(name), kind, text);
}

// The finish step of the calendar's wizards, on the main connection.
TKobWizardItem* AddFinishStep(TKobWizardList& wizard)
{
    TKobWizardItem* finish = wizard.AddStep<TKobWizardFinish>(PageClass<TFrameFinish>());
    finish->SetModel(&App().GetConnection());
    return finish;
}

template <class Step, class Frame>
Step* AddCalendarStep(TKobWizardList& wizard, const char* name)
{
    // Steps are appended in call order, so the order of the calls in Setup is the order of the
    // pages.
    Step* step = wizard.AddStep<Step>(PageClass<Frame>());
    step->SetStepName(QString::fromLatin1(name));
    step->SetModel(&App().GetConnection());
    return step;
}

// Puts a record whose save was rolled back back to new, so the finish may run again.
void NewAgain(TSQLItemObject& record)
{
    // Marking the record new and zeroing ident, when the record has that field, lets the next Save
    // treat it as a record not yet stored.
    record.SetNew(true);
    if (TZelField* ident = record.FieldByName(QStringLiteral("ident")))
        ident->SetAsInteger(0);
}

// A step's record must have a text in the parameter; otherwise the message and false.
bool RequireText(TSQLObject* record, const char* param, const QString& message)
{
    // A record that isn't a TQDMParametryItem, or that lacks the parameter, fails like an empty
    // text; whitespace alone also counts as empty.
    auto* parametry = dynamic_cast<TQDMParametryItem*>(record);
    TZelField* value = parametry ? ParamValue(*parametry, param) : nullptr;
    if (!value || value->GetText().trimmed().isEmpty()) {
        ShowErrorMessage(message);
        return false;
    }
    return true;
}

// The finish's writes in one bracket on the main connection. A failure is rolled back, `undo` puts
// the records back for another try, and the message goes to the log and the wizard's log: false.
bool StoreInBracket(TKobWizardList& wizard, const std::function<void()>& work, const std::function<void()>& undo)
{
    try {
        // Only AbortError is handled here; undo runs after the bracket has failed and before the
        // message is logged.
        RunInBracket(App().GetConnection(), work);
    } catch (const AbortError& e) {
        undo();
        WriteLog(e.message());
        wizard.Log(e.message());
        return false;
    }
    return true;
}

} // namespace

// --- the calendar wizard -------------------------------------------------------------------------

TKobWizardCalendar::TKobWizardCalendar() = default;
TKobWizardCalendar::~TKobWizardCalendar() = default;

void TKobWizardCalendar::Setup(TSQLListObject& calendars)
{
    m_calendars = &calendars;
    Log(CalendarText("win_cal_finish_caption_calendar", "Průvodce přidáním nového kalendáře"));
    m_calendar = NewOfType<TKobEvicalItem>(TKobEvicalList::kObjectType);
    auto* first = AddCalendarStep<TKobWizardCalendar01, TFrameCalendar01>(*this, "AddCalendar01");
    first->SetResultObject(m_calendar.get());
    // The name parameter's starting text becomes DefaultName, which step 01 refuses as a name;
    // without the parameter it is empty.
    first->DefaultName = ParamValue(*m_calendar, "nazkal") ? ParamValue(*m_calendar, "nazkal")->GetText() : QString();
    // Step 02 is filled at once with copies of kCalendarMembersGroup's rows, so its page opens
    // with them.
    AddCalendarStep<TKobWizardCalendar02, TFrameCalendar02>(*this, "AddCalendar02")->Fill(App().GetConnection());
    // No finish step is added here: step 03's NextStep adds step 04 or the finish step.
    AddCalendarStep<TKobWizardCalendar03, TFrameCalendar03>(*this, "AddCalendar03");
}

bool TKobWizardCalendar::FinishWizard()
{
    // The base finish runs before any write.
    TKobWizardList::FinishWizard();
    TKobEvicalItem& calendar = *m_calendar;
    auto* membersStep = FindStep<TKobWizardCalendar02>();
    TQDMGrpusrList* members = membersStep ? membersStep->Members() : nullptr;
    const QString name = ParamValue(calendar, "nazkal") ? ParamValue(calendar, "nazkal")->GetText() : QString();
    Log(CalendarText("win_cal_finish_add_calendar", "přidán kalendář %s").replace(QLatin1String("%s"), name));
    TZelDBModel& connection = App().GetConnection();
    std::unique_ptr<TListCache> own;
    // `own` lives to the end of the method, so a cache it receives outlasts the bracket. Without
    // the group list the finish stops before writing anything.
    TQDMCisvalList* groups = CodeListValues(CodeList::UserGroups, &connection, own);
    if (!groups) {
        Log(QStringLiteral("Nelze načíst skupiny uživatelů"));
        return false;
    }
    // Caption of the new group: the calendar text, a dash, then the calendar's name.
    const QString groupName = CalendarText("caledar_grid_calendar", "kalendář") + QStringLiteral(" - ") + name;
    TQDMCisvalItem* group = nullptr;
    // Taken before the bracket; the undo reads it to decide whether the reminders are made new
    // again.
    const bool reminders = calendar.GetAlertList().Count() > 0;
    const bool stored = StoreInBracket(
        *this,
        [&] {
            // The group is a new value of the user-group list and is saved first, because its
            // Value becomes sysgrp of the calendar and of every member row.
            group = static_cast<TQDMCisvalItem*>(groups->NewItem());
            group->SetModel(&connection);
            group->InitNew();
            group->SetNew(true);
            group->BeginEdit();
            group->FieldByName(QStringLiteral("ciscap"))->SetText(groupName);
            group->EndEdit();
            group->Save();
            Log(CalendarText("win_cal_finish_new_group", "přidána skupina %s").replace(QLatin1String("%s"), groupName));
            calendar.FieldByName(QStringLiteral("sysgrp"))->SetAsInteger(group->Value());

            auto rows = std::make_unique<TQDMGrpusrList>();
            rows->SetModel(&connection);
            TReminderTexts names;
            names.Load(&connection);
            // Each member of step 02 becomes a new row of the new group, copying usride and the
            // four rights columns; with no members list no rows are made.
            for (int i = 0; members && i < members->Count(); ++i) {
                TQDMGrpusrItem* member = members->GetMember(i);
                auto* row = static_cast<TQDMGrpusrItem*>(rows->NewItem());
                row->SetModel(&connection);
                row->InitNew();
                row->BeginEdit();
                for (const char* column : {"usride", "isread", "iswrit", "isdele", "iscrea"})
                    row->FieldByName(QString::fromLatin1(column))->SetText(member->FieldByName(QString::fromLatin1(column))->GetText());
                row->FieldByName(QStringLiteral("sysgrp"))->SetAsInteger(group->Value());
                row->SetNew(true);
                row->EndEdit();
                // The log names the user by real name, or gives an empty name when the reminder
                // texts hold no user list.
                Log(CalendarText("win_cal_finish_add_user_to_group", "přidán uživatel %s do skupiny")
                        .replace(QLatin1String("%s"), names.Users() ? names.Users()->RealNameOf(member->UserIdent()) : QString()));
            }
            // Member rows and then the calendar are saved last, after the group whose Value they
            // carry.
            rows->Save();
            calendar.EndEdit();
            calendar.Save();
        },
        [&] {
            // Nothing stays: the group value leaves the list, the calendar and its reminders are
            // new again, and the edit goes on.
            if (group)
                groups->FreeItem(group);
            // The calendar is made new and put back into edit, so the pages may change it and
            // finish again.
            NewAgain(calendar);
            calendar.BeginEdit();
            for (int i = 0; reminders && i < calendar.GetAlertList().Count(); ++i)
                NewAgain(*calendar.GetAlertList().GetReminder(i));
        });
    if (!stored)
        return false;
    // Only after a stored finish: the context's user groups are set with nullptr when the context
    // is a TLNVGlobal, and the creatable calendars are forgotten.
    if (auto* global = dynamic_cast<TLNVGlobal*>(CurrentAppContext()))
        SetUserGroups(*global, nullptr);
    ForgetCreatableCalendars();
    Log(CalendarText("win_cal_finish_save", "kalendář uložen"));
    // Set only here, after a successful store.
    m_finished = true;
    return true;
}

TKobWizardCalendar01::TKobWizardCalendar01() = default;

bool TKobWizardCalendar01::ValidateStep()
{
    auto* calendar = dynamic_cast<TKobEvicalItem*>(GetResultObject());
    TZelField* name = calendar ? ParamValue(*calendar, "nazkal") : nullptr;
    const QString text = name ? name->GetText().trimmed() : QString();
    // Both texts are trimmed: with DefaultName "X", both "" and " X " are refused.
    if (text.isEmpty() || text == DefaultName.trimmed()) {
        ShowErrorMessage(CalendarText("error_enter_calendar_name", "Zadejte název kalendáře"));
        return false;
    }
    return true;
}

TKobWizardCalendar02::TKobWizardCalendar02()
{
    // The child list of this step is edited in a TFrmItemGrpusr frame.
    ChildEditor = [](QWidget* parent) { return std::unique_ptr<TFrmItem>(new TFrmItemGrpusr(parent)); };
}

void TKobWizardCalendar02::Fill(TZelDBModel& connection)
{
    auto members = std::make_unique<TQDMGrpusrList>();
    members->SetModel(&connection);
    auto source = std::make_unique<TQDMGrpusrList>();
    source->SetModel(&connection);
    // Source rows are read ordered by ident; the source list is freed when Fill returns, while the
    // copies stay.
    source->LoadSQL(QStringLiteral("SELECT * FROM grpusr WHERE sysgrp=%1 ORDER BY ident").arg(kCalendarMembersGroup));
    for (int i = 0; i < source->Count(); ++i) {
        auto* copy = static_cast<TQDMGrpusrItem*>(members->NewItem());
        copy->SetModel(&connection);
        copy->InitNew();
        copy->BeginEdit();
        for (const char* column : {"usride", "isread", "iswrit", "isdele", "iscrea"})
            copy->FieldByName(QString::fromLatin1(column))->SetText(source->GetMember(i)->FieldByName(QString::fromLatin1(column))->GetText());
        // Copies are new records; the finish copies their columns once more into rows of the new
        // group.
        copy->SetNew(true);
        copy->EndEdit();
    }
    // The step takes over the copies; Members reads them back through ChildList.
    SetChildList(std::move(members));
}

TQDMGrpusrList* TKobWizardCalendar02::Members() const
{
    // nullptr when no child list is set or when it is of another type.
    return dynamic_cast<TQDMGrpusrList*>(ChildList());
}

bool TKobWizardCalendar02::ValidateStep()
{
    // An empty list is refused, since each member becomes a group row and may get a reminder.
    if (!Members() || Members()->Count() == 0) {
        ShowErrorMessage(CalendarText("error_no_user", "Není vybrán žádný uživatel"));
        return false;
    }
    return true;
}

TKobWizardCalendar03::TKobWizardCalendar03() = default;

void TKobWizardCalendar03::Create(TSQLObject* owner)
{
    TKobWizardItem::Create(owner);
    // All three default to 1 and are read by NextStep through IntegerOrZero.
    AddFieldTo(*this, "msgyes", zft_integer, QStringLiteral("1"));
    AddFieldTo(*this, "msgtyp", zft_integer, QStringLiteral("1"));
    AddFieldTo(*this, "msgtim", zft_integer, QStringLiteral("1"));
    // Follows the AddFieldTo calls, once all three fields exist.
    HookFields();
}

TKobWizardItem* TKobWizardCalendar03::NextStep()
{
    auto* wizard = dynamic_cast<TKobWizardCalendar*>(GetWizard());
    // Outside a TKobWizardCalendar the base NextStep is used.
    if (!wizard)
        return TKobWizardItem::NextStep();
    // Later steps are dropped first, so going back and forward again rebuilds one step 04 or one
    // finish step instead of adding another.
    DropFollowingSteps();
    TKobCalmsgList& reminders = wizard->Calendar()->GetAlertList();
    // The calendar's reminders follow this step's choice each time the wizard passes it.
    for (int i = reminders.Count() - 1; i >= 0; --i) {
        TSQLItemObject* reminder = reminders.GetItem(i);
        if (reminder->IsNew())
            reminders.FreeItem(reminder);
    }
    TKobWizardItem* next = nullptr;
    // With msgyes 1 each member gets one reminder with msgtim and msgtyp, so three members give
    // three reminders to edit on step 04; any other value goes straight to the finish step.
    if (IntegerOrZero(*this, QStringLiteral("msgyes")) == 1) {
        next = AddCalendarStep<TKobWizardCalendar04, TFrameCalendar04>(*wizard, "AddCalendar04");
        auto* membersStep = wizard->FindStep<TKobWizardCalendar02>();
        TQDMGrpusrList* members = membersStep ? membersStep->Members() : nullptr;
        for (int i = 0; members && i < members->Count(); ++i)
            reminders.AddAlert(IntegerOrZero(*this, QStringLiteral("msgtim")), members->GetMember(i)->UserIdent(),
                               IntegerOrZero(*this, QStringLiteral("msgtyp")));
    } else {
        next = AddFinishStep(*wizard);
    }
    // The added step is made current and also returned.
    wizard->SetCurrentStep(next);
    return next;
}

TKobWizardCalendar04::TKobWizardCalendar04()
{
    // Reminders are edited per user in a TFrmItemCalmsg frame.
    ChildEditor = [](QWidget* parent) { return std::unique_ptr<TFrmItem>(new TFrmItemCalmsg(parent)); };
}

TKobWizardItem* TKobWizardCalendar04::NextStep()
{
    TKobWizardList* wizard = GetWizard();
    if (!wizard)
        return nullptr;
    // As in step 03, later steps are dropped before the finish step is added, so only one exists.
    DropFollowingSteps();
    TKobWizardItem* finish = AddFinishStep(*wizard);
    wizard->SetCurrentStep(finish);
    return finish;
}

// --- the task wizard -----------------------------------------------------------------------------

TKobWizardTask::TKobWizardTask() = default;
TKobWizardTask::~TKobWizardTask() = default;

void TKobWizardTask::Setup(TSQLListObject& events, TQDMParametryList& createCalendars, int calendar)
{
    (void)events; // the window reloads its events after the wizard; the item is saved by itself
    m_createCalendars = &createCalendars;
    Log(CalendarText("win_cal_finish_caption_task", "Průvodce přidáním nového úkolu"));
    // The wizard owns the item; steps 01 to 03 all edit it.
    m_item = NewOfType<TKobCalitmItem>(TKobCalitmList::kObjectType);
    // Only a positive calendar ident is written to evical; otherwise the field keeps the value the
    // new record got.
    if (calendar > 0)
        m_item->FieldByName(QStringLiteral("evical"))->SetAsInteger(calendar);
    AddCalendarStep<TKobWizardTask01, TFrameTask01>(*this, "AddTask01")->SetResultObject(m_item.get());
    AddCalendarStep<TKobWizardTask02, TFrameTask02>(*this, "AddTask02")->SetResultObject(m_item.get());
    AddCalendarStep<TKobWizardTask03, TFrameTask03>(*this, "AddTask03")->SetResultObject(m_item.get());
    // Unlike the calendar wizard, the finish step is fixed from the start.
    AddFinishStep(*this);
}

bool TKobWizardTask::FinishWizard()
{
    TKobWizardList::FinishWizard();
    TKobCalitmItem& item = *m_item;
    item.SetNew(true);
    auto* timing = FindStep<TKobWizardTask03>();
    const WallTime now = CalendarNow();
    WallTime start = now;
    // Without step 03, solution is 0, both offsets are 0 and the task starts now.
    const int solution = timing ? IntegerOrZero(*timing, QStringLiteral("solution")) : 0;
    // Float fields hold fractions of a day: the default away of 1/24 gives 3600 seconds.
    const auto seconds = [&](const char* field) {
        return timing ? qRound64(timing->FieldByName(QString::fromLatin1(field))->GetAsFloat() * WallTime::SecondsPerDay) : 0;
    };
    // solution 1 starts after the away delay, 2 at step 03's platod (or now when it holds no
    // time), and any other value starts now.
    if (solution == 1)
        start = now.AddSeconds(seconds("away"));
    else if (solution == 2 && timing)
        start = TimeOf(timing->FieldByName(QStringLiteral("platod"))).value_or(now);
    // The start is rounded before the end is derived, so the length counts from the rounded start.
    start = RoundToHalfHour(start);
    // End = start + len_days whole days + len_hours in seconds; with the defaults 0 and 1/48 the
    // task lasts 1800 seconds.
    const WallTime end =
        start.AddDays(timing ? IntegerOrZero(*timing, QStringLiteral("len_days")) : 0).AddSeconds(seconds("len_hours"));
    SetTime(ParamValue(item, "platod"), start);
    SetTime(ParamValue(item, "platdo"), end);
    if (TZelField* kind = ParamValue(item, "typpla"))
        kind->SetAsInteger(kTaskKindMovable);
    const bool stored = StoreInBracket(
        *this,
        [&] {
            // EndEdit, Validate and Save all run inside the bracket, so a failure in any of them
            // is rolled back.
            item.EndEdit();
            item.Validate();
            item.Save();
        },
        [&] {
            // The item is made new again and back in edit, so the pages can change it and finish
            // again.
            NewAgain(item);
            item.BeginEdit();
        });
    if (!stored)
        return false;
    m_finished = true;
    return true;
}

TKobWizardTask01::TKobWizardTask01() = default;

bool TKobWizardTask01::ValidateStep()
{
    return RequireText(GetResultObject(), "subjec", CalendarText("error_wizard_enter_task_subject", "Zadejte předmět úkolu"));
}

TKobWizardTask02::TKobWizardTask02() = default;

TKobWizardTask03::TKobWizardTask03() = default;

void TKobWizardTask03::Create(TSQLObject* owner)
{
    TKobWizardItem::Create(owner);
    // platod gets now exactly, dplatod gets now's day, and tplatod gets the rounded time of day.
    const WallTime now = CalendarNow();
    const WallTime rounded = RoundToHalfHour(now);
    AddFieldTo(*this, "solution", zft_integer, QStringLiteral("0"));
    AddFieldTo(*this, "away", zft_float, QString());
    AddFieldTo(*this, "len_days", zft_integer, QStringLiteral("0"));
    AddFieldTo(*this, "len_hours", zft_float, QString());
    AddFieldTo(*this, "dplatod", zft_date, QString());
    AddFieldTo(*this, "tplatod", zft_float, QString());
    AddFieldTo(*this, "platod", zft_datetime, QString());
    // Defaults in fractions of a day: away is one hour (1/24), len_hours half an hour (1/48).
    FieldByName(QStringLiteral("away"))->SetAsFloat(1.0 / 24);
    FieldByName(QStringLiteral("len_hours"))->SetAsFloat(1.0 / 48);
    SetTime(FieldByName(QStringLiteral("platod")), now);
    FieldByName(QStringLiteral("dplatod"))->SetAsDateTime(now.StartOfDay().ToDays());
    // The rounded time of day (a quarter to midnight rounds to the next day's 00:00).
    FieldByName(QStringLiteral("tplatod"))->SetAsFloat(double(rounded.SecondOfDay()) / WallTime::SecondsPerDay);
    HookFields();
}

void TKobWizardTask03::FieldChanged(TZelField& field)
{
    TKobWizardItem::FieldChanged(field);
    // Only dplatod or tplatod rebuild platod, so writing platod below does not come back here.
    if (field.Name() != QLatin1String("dplatod") && field.Name() != QLatin1String("tplatod"))
        return;
    const std::optional<WallTime> day = TimeOf(FieldByName(QStringLiteral("dplatod")));
    // Nothing changes while dplatod holds no time.
    if (!day)
        return;
    // tplatod is a fraction of a day: 0.5 gives 43200 seconds, so platod becomes noon of dplatod's
    // day.
    const qint64 seconds = qRound64(FieldByName(QStringLiteral("tplatod"))->GetAsFloat() * WallTime::SecondsPerDay);
    SetTime(FieldByName(QStringLiteral("platod")), WallTime::FromDay(day->Day(), seconds));
}

// --- the view wizard -----------------------------------------------------------------------------

TKobWizardView::TKobWizardView() = default;

TKobWizardView::~TKobWizardView() = default;

void TKobWizardView::Setup(TKobCalvieList& views, TKobCalvieItem* view, TQDMParametryList& calendars,
                           TQDMParametryList& createCalendars)
{
    (void)views; // the window reloads its views after the wizard
    m_calendars = &calendars;
    m_createCalendars = &createCalendars;
    Log(CalendarText("win_cal_finish_caption_view", "Průvodce přidáním nového pohledu"));
    // An existing view is borrowed from the caller and put into edit; a new one is owned by
    // m_newView and freed with the wizard.
    if (view) {
        m_view = view;
        m_view->BeginEdit();
    } else {
        m_newView = NewOfType<TKobCalvieItem>(TKobCalvieList::kObjectType);
        m_view = m_newView.get();
    }
    // The wizard and all four steps work on the one view.
    SetMainObject(m_view);
    AddCalendarStep<TKobWizardCalvie01, TFrameCalvie01>(*this, "AddCalView01")->SetResultObject(m_view);
    AddCalendarStep<TKobWizardCalvie02, TFrameCalvie02>(*this, "AddCalView02")->SetResultObject(m_view);
    AddCalendarStep<TKobWizardCalvie03, TFrameCalvie03>(*this, "AddCalView03")->SetResultObject(m_view);
    AddCalendarStep<TKobWizardCalvie04, TFrameCalvie04>(*this, "AddCalView04")->SetResultObject(m_view);
    AddFinishStep(*this);
}

bool TKobWizardView::FinishWizard()
{
    TKobWizardList::FinishWizard();
    // Taken before the save, so the undo makes the view new again only when it began new; an
    // existing view just goes back into edit.
    const bool isNew = m_view->IsNew();
    // A failed save is no success: the message shows on the finish page and the wizard stays.
    const bool stored = StoreInBracket(
        *this,
        [&] {
            m_view->EndEdit();
            m_view->Save();
        },
        [&] {
            if (isNew)
                NewAgain(*m_view);
            m_view->BeginEdit();
        });
    if (!stored)
        return false;
    Log(QString());
    m_finished = true;
    return true;
}

void TKobWizardView::CancelWizard()
{
    // Only an unfinished edit of an existing view is cancelled; a new view is freed with the
    // wizard.
    if (!m_finished && !m_newView && m_view)
        m_view->CancelEdit();
}

TKobWizardCalvie01::TKobWizardCalvie01() = default;

bool TKobWizardCalvie01::ValidateStep()
{
    return RequireText(GetResultObject(), "namvie", CalendarText("error_enter_view_name", "Zadejte název pohledu"));
}

TKobWizardCalvie02::TKobWizardCalvie02() = default;
TKobWizardCalvie03::TKobWizardCalvie03() = default;
TKobWizardCalvie04::TKobWizardCalvie04() = default;

} // namespace beacon
