#include "calendar/dialogs/calendardialogs.h"
#include "calendar/dialogs/frmicalitm.h"
#include "calendar/dialogs/frmicalmsg.h"
#include "calendar/dialogs/frmievical.h"
#include "calendar/engine/clock.h"
#include "calendar/records/calendaritems.h"
#include "calendar/records/fieldtimes.h"
#include "calendar/records/occurrences.h"
#include "calendar/records/recordtasks.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "linker/objectlinker.h"

namespace beacon {

namespace {

// A task opened from a record's tasks page: in the event dialog the linker names for tasks, with
// its subject fixed and without the recurrence page; a task that follows a date of the record keeps
// its dates as the record gives them. The task is saved with the record, so a change or OK marks it
// modified.
void OpenTask(TKobCalitmItem& task, QWidget* parent)
{
    task.BeginEdit();
    std::unique_ptr<TKOBWindow> made = Linker().GetItemFormClass(TKobCalitmList::kObjectType).NewWindow(nullptr);
    auto* dialog = dynamic_cast<TFrmiCalitm*>(made.get());
    if (!dialog)
        throw AbortError(QStringLiteral("Úkol lze otevřít jen v okně položky kalendáře"));
    dialog->SetItem(&task);
    task.SetModified(false);
    const TZelField* followed = task.FieldByName(QStringLiteral("fldend"));
    dialog->ShowAsRecordTask(followed && !followed->GetText().trimmed().isEmpty());
    const bool ok = ExecModal(*dialog, parent) == TModalResult::Ok;
    if (ok || task.IsModified())
        task.SetModified(true);
}

} // namespace

void RegisterCalendarDialogClasses()
{
    RegisterFormClass<TFrmiCalitm>(QStringLiteral("TFrmiCalitm"));
    RegisterFormClass<TFrmItemCalmsg>(QStringLiteral("TFrmItemCalmsg"));
    RegisterFormClass<TFrmiEvical>(QStringLiteral("TFrmiEvical"));
}

void InstallRecordTaskWindows()
{
    TRecordTaskWindows windows;
    windows.add = [](TQDMParametryItem& record, const QString& caption, QWidget* parent) {
        TKobCalitmEventList& tasks = GetTasks(record);
        auto* task = static_cast<TKobCalitmItem*>(tasks.NewItem());
        const qint64 today = CalendarNow().Day();
        try {
            task->SetModel(record.Connection());
            task->InitNew();
            task->BeginEdit();
            task->SetCalendar(0);
            task->SetNew(true);
            SetTime(task->FieldByName(QStringLiteral("i_platod")), WallTime::FromDay(today + 1));
            SetTime(task->FieldByName(QStringLiteral("i_platdo")), WallTime::FromDay(today + 2));
            task->FieldByName(QStringLiteral("i_subjec"))->SetText(caption);
            task->FieldByName(QStringLiteral("usride"))->SetAsInteger(CurrentUser());
            task->FieldByName(QStringLiteral("reftyp"))->SetAsInteger(record.ObjectType());
            task->FieldByName(QStringLiteral("refeid"))->SetAsInteger(record.Ident());
            task->FieldByName(QStringLiteral("i_descpt"))->SetText(Translate(QStringLiteral("caledar_task_new_added"),
                                                                             QStringLiteral("přidaný úkol")));
            // Ended, the task is one of the record's: it stays there, whatever its dialog ends with.
            task->EndEdit();
        } catch (...) {
            if (tasks.IndexOf(task) < 0)
                tasks.FreeItem(task);
            throw;
        }
        OpenTask(*task, parent);
        // Its occurrences are made anew from the days around it when the record is saved.
        tasks.SetRangeFrom(WallTime::FromDay(today));
        tasks.SetRangeTo(WallTime::FromDay(today + 6));
        task->ClearOccurrences();
    };
    windows.open = [](TQDMParametryItem&, TSQLItemObject& item, QWidget* parent) {
        auto* task = dynamic_cast<TKobCalitmItem*>(&item);
        if (!task)
            return;
        // Only a task with an occurrence is opened (a new one gets its first when the record is
        // saved).
        if (task->GetOccurrences().Count() == 0)
            throw AbortError(Translate(QStringLiteral("caledar_task_not_created_task"),
                                       QStringLiteral("Ještě nebyla vygenerována položka úkolu")));
        OpenTask(*task, parent);
    };
    SetRecordTaskWindows(std::move(windows));
}

} // namespace beacon
