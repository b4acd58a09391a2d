// The scenes of the calendar's dialogs on a database of their own (calendarscenedata.h): the
// event dialog on each of its pages and as a record's task, the scope dialog of a change to a
// repeating item, the reminder dialog and the calendar dialog on each of its pages.
#include "shell/scenes/scenes.h"

#include "calendar/dialogs/frmicalitm.h"
#include "calendar/dialogs/frmicalmsg.h"
#include "calendar/dialogs/frmievical.h"
#include "calendar/dialogs/scenes/calendarscenedata.h"
#include "shell/gps/gpsbrowser.h"
#include "shell/gps/testing/mappageserver.h"

#include <QLabel>
#include <QTabWidget>

#include <stdexcept>

namespace beacon {

namespace {

using calscene::Attach;
using calscene::CalendarData;

// Builds an event dialog on its own scene data, gives it the scene's item and makes current the
// tab that `page` returns. `page` is a plain function pointer, so only lambdas without captures
// fit, as the registrations pass. The dialog is sized before the item is set, and the page is
// chosen after the item is set.
std::unique_ptr<TFrmiCalitm> ItemDialog(QWidget* (*page)(TFrmiCalitm&))
{
    auto dialog = std::make_unique<TFrmiCalitm>();
    // `Attach` ties the scene data to this dialog and returns it; `data.item` is the event shown.
    CalendarData& data = Attach(*dialog);
    dialog->resize(620, 480);
    dialog->SetItem(data.item);
    dialog->PC->setCurrentWidget(page(*dialog));
    return dialog;
}

// The map scene cannot go through `ItemDialog`. It needs the web engine prepared, a local map
// server, a shown window and a loaded map before it is returned.
std::unique_ptr<QWidget> ItemMap()
{
    PrepareWebEngine();
    auto dialog = std::make_unique<TFrmiCalitm>();
    CalendarData& data = Attach(*dialog);
    // The server is parented to the dialog, so Qt deletes it together with the dialog.
    auto* server = new gpstest::MapPageServer(dialog.get());
    // The server's address goes into the context's "web-server" setting before `SetItem` and
    // before the map page becomes current.
    data.context.settings[QStringLiteral("web-server")] = server->Address();
    dialog->resize(620, 480);
    dialog->SetItem(data.item);
    // The dialog is shown before the map tab is made current and its snapshot is taken.
    dialog->show();
    dialog->PC->setCurrentWidget(dialog->tsMapa);
    // If there is no GPS browser, the throw happens without calling `Snapshot`. A null snapshot
    // also throws, so the scene fails instead of yielding a map page that never loaded.
    if (!dialog->GPS || dialog->GPS->Snapshot(gpstest::kEngineWait).isNull())
        throw std::runtime_error("the map page did not load");
    return dialog;
}

// A record's task that follows one of its dates, as the record's page "Úkoly" opens it: subject,
// dates and recurrence fixed.
std::unique_ptr<QWidget> RecordTask()
{
    // The record task reuses the main-page event dialog and only switches it into record-task mode
    // afterwards.
    std::unique_ptr<TFrmiCalitm> dialog = ItemDialog([](TFrmiCalitm& d) { return d.tsMain; });
    dialog->ShowAsRecordTask(true);
    return dialog;
}

// The scope dialog gets no scene data or item; only its caption is filled in, from `CalendarText`
// with the key and the text given here.
std::unique_ptr<QWidget> ScopeDialog()
{
    auto dialog = std::make_unique<TFrmiCalitmChose>();
    dialog->lCaption->setText(CalendarText("caledar_update_type", "vyberte rozsah?"));
    dialog->resize(460, 130);
    return dialog;
}

std::unique_ptr<QWidget> ReminderDialog()
{
    auto dialog = std::make_unique<TFrmItemCalmsg>();
    CalendarData& data = Attach(*dialog);
    // Takes the item's last reminder, at index `Count() - 1` of its alert list, and puts it into
    // edit before the dialog receives it.
    TKobCalmsgItem* reminder = data.item->GetAlertList().GetReminder(data.item->GetAlertList().Count() - 1);
    reminder->BeginEdit();
    dialog->SetItem(reminder);
    return dialog;
}

// The calendar dialog works like `ItemDialog`, but on the scene's calendar, which is put into edit
// before `SetItem`.
std::unique_ptr<QWidget> CalendarDialog(QWidget* (*page)(TFrmiEvical&))
{
    auto dialog = std::make_unique<TFrmiEvical>();
    CalendarData& data = Attach(*dialog);
    data.calendar->BeginEdit();
    dialog->resize(520, 380);
    dialog->SetItem(data.calendar);
    dialog->PC->setCurrentWidget(page(*dialog));
    return dialog;
}

} // namespace

// Each key maps to a factory that builds one scene. The event-dialog keys differ only in the tab
// they open, while map, scope, record task and reminder have factories of their own.
void RegisterCalendarDialogScenes(SceneRegistry& registry)
{
    registry.Add(QStringLiteral("calendar-item-main"), [] { return ItemDialog([](TFrmiCalitm& d) { return d.tsMain; }); });
    registry.Add(QStringLiteral("calendar-item-files"), [] { return ItemDialog([](TFrmiCalitm& d) { return d.tsFiles; }); });
    registry.Add(QStringLiteral("calendar-item-map"), ItemMap);
    registry.Add(QStringLiteral("calendar-item-recurrence"), [] { return ItemDialog([](TFrmiCalitm& d) { return d.tsOpakovani; }); });
    registry.Add(QStringLiteral("calendar-item-security"), [] { return ItemDialog([](TFrmiCalitm& d) { return d.tsSecurity; }); });
    registry.Add(QStringLiteral("calendar-item-reminders"), [] { return ItemDialog([](TFrmiCalitm& d) { return d.tsZpravy; }); });
    registry.Add(QStringLiteral("calendar-item-scope"), ScopeDialog);
    registry.Add(QStringLiteral("calendar-record-task"), RecordTask);
    registry.Add(QStringLiteral("calendar-reminder"), ReminderDialog);
    registry.Add(QStringLiteral("calendar-dialog-main"), [] { return CalendarDialog([](TFrmiEvical& d) { return d.tsMain; }); });
    registry.Add(QStringLiteral("calendar-dialog-security"), [] { return CalendarDialog([](TFrmiEvical& d) { return d.tsSecurity; }); });
    registry.Add(QStringLiteral("calendar-dialog-reminders"), [] { return CalendarDialog([](TFrmiEvical& d) { return d.tsZpravy; }); });
}

} // namespace beacon
