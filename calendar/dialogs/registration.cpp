#include "calendar/dialogs/calendardialogs.h"
#include "calendar/dialogs/frmicalitm.h"
#include "calendar/dialogs/frmicalmsg.h"
#include "calendar/dialogs/frmievical.h"
#include "calendar/records/recordtasks.h"
#include "linker/classregistry.h"

namespace beacon {

void RegisterCalendarDialogClasses()
{
    RegisterFormClass<TFrmiCalitm>(QStringLiteral("TFrmiCalitm"));
    RegisterFormClass<TFrmItemCalmsg>(QStringLiteral("TFrmItemCalmsg"));
    RegisterFormClass<TFrmiEvical>(QStringLiteral("TFrmiEvical"));
}

void InstallRecordTaskWindows()
{
    TRecordTaskWindows windows;
    windows.add = [](TQDMParametryItem& record, QWidget* parent) {
        TKobCalitmEventList& tasks = GetTasks(record);
        auto* task = static_cast<TKobCalitmItem*>(tasks.NewItem());
        task->SetModel(record.Connection());
        task->InitNew();
        task->SetNew(true);
        task->BeginEdit();
        {
            TFrmiCalitm dialog;
            dialog.SetItem(task);
            ExecModal(dialog, parent);
        }
        // OK ended the edit, which added the task; otherwise it goes.
        if (tasks.IndexOf(task) < 0)
            tasks.FreeItem(task);
    };
    windows.open = [](TQDMParametryItem&, TSQLItemObject& task, QWidget* parent) {
        task.BeginEdit();
        TFrmiCalitm dialog;
        dialog.SetItem(&task);
        ExecModal(dialog, parent);
    };
    SetRecordTaskWindows(std::move(windows));
}

} // namespace beacon
