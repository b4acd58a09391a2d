#include "clientclasses.h"

#include "calendar/dialogs/calendardialogs.h"
#include "calendar/dialogs/frmicalitm.h"
#include "calendar/records/calendars.h"
#include "calendar/records/occurrences.h"
#include "calendar/records/recordtasks.h"
#include "calendar/records/registration.h"
#include "calendar/ui/calendardialogs.h"
#include "calendar/ui/calendarprints.h"
#include "calendar/ui/calendarwindow.h"
#include "db/connectiontypes.h"
#include "db/dbase/dbasemodel.h"
#include "db/firebird/firebirdmodel.h"
#include "db/odbc/adomodels.h"
#include "db/paradox/bdemodels.h"
#include "db/texttables/txtmodel.h"
#include "db/xmltables/xmlmodel.h"
#include "linker/objectlinker.h"
#include "modules/assets/forms/assetforms.h"
#include "modules/assets/records/assets.h"
#include "modules/invoices/cashbookforms/cashbookwindows.h"
#include "modules/invoices/forms/invoiceforms.h"
#include "modules/invoices/records/cashbookregistration.h"
#include "modules/invoices/records/invoices.h"
#include "modules/mail/forms/connectorforms.h"
#include "modules/orders/forms/budgetforms.h"
#include "modules/orders/forms/installationforms.h"
#include "modules/orders/forms/orderforms.h"
#include "modules/organizations/forms/organisationforms.h"
#include "modules/organizations/records/organisations.h"
#include "modules/organizations/records/registration.h"
#include "modules/organizations/structure/orgstructureforms.h"
#include "modules/workreports/forms/workreportforms.h"
#include "modules/workreports/records/workreports.h"
#include "shell/forms/frmcustom.h"
#include "shell/forms/frmiparams.h"
#include "shell/forms/frmreport.h"

#include <QLabel>

namespace beacon {

namespace {

// The calendar window opens the event dialog, the scope choice and the wizards of the calendar's
// dialog libraries. The calendar and task wizards run again by themselves while their "Opakovat
// průvodce" box is ticked, so the window is never asked to repeat them.
void ConnectCalendarDialogs()
{
    CalendarDialogs& dialogs = CalendarDialogSlots();
    dialogs.EditOccurrence = [](TKobCalpolItem& occurrence, QWidget* parent) {
        TKobCalitmItem* item = occurrence.GetEvent();
        return item != nullptr && EditOccurrence(occurrence, *item, parent);
    };
    dialogs.ChooseScope = [](const QString& text, QWidget* parent) {
        TFrmiCalitmChose chooser;
        chooser.lCaption->setText(text);
        ExecModal(chooser, parent);
        return chooser.Result();
    };
    dialogs.CalendarWizard = [](TKobEvicalList& calendars, QWidget* parent, bool& again) {
        again = false;
        RunCalendarWizard(calendars, parent);
    };
    dialogs.TaskWizard = [](TKobCalitmList& events, TKobEvicalCreateList& creatable, int calendar, QWidget* parent,
                          bool& again) {
        again = false;
        RunTaskWizard(events, creatable, calendar, parent);
    };
    dialogs.ViewWizard = [](TKobCalvieItem& view, TKobEvicalCreateList& creatable, TKobEvicalList& calendars,
                          QWidget* parent) {
        // The window hands over a view of its own list of views.
        if (auto* views = dynamic_cast<TKobCalvieList*>(view.OwnerList()))
            RunViewWizard(*views, &view, calendars, creatable, parent);
    };
    // The event dialog's two print actions show the calendar's print of one item in a report
    // window of its own, modal over the dialog: the dialog is modal, so a report in the main
    // window's area behind it could not be reached until the dialog closed.
    SetCalendarItemPrint([](TKobCalitmItem& item, bool withMap, QWidget* dialog) {
        if (std::unique_ptr<TFormReport> report = PrintCalendarItem(item, withMap))
            report.release()->ShowModalReport(dialog);
    });
}

void RegisterEveryClass()
{
    RegisterNativeInterbase();
    RegisterNativeTxt();
    RegisterNativeXml();
    RegisterNativeDBF();
    RegisterAdoModels();
    RegisterBdeModels();
    RegisterCoreClasses();
    RegisterOrganizationClasses();
    RegisterCashBookClasses();
    RegisterCashBookForms();
    RegisterMailConnectorClasses();
    RegisterOrganizationForms();
    RegisterMailForms();
    RegisterCalendarClasses();
    RegisterWorkReportClasses();
    RegisterWorkReportFormClasses();
    RegisterAssetClasses();
    RegisterAssetFormClasses();
    RegisterInvoiceClasses();
    RegisterInvoiceForms();
    RegisterCalendarDialogClasses();
    RegisterCalendarWindows();
    ConnectCalendarDialogs();
    RegisterOrderForms();
    RegisterBudgetOrderForms();
    RegisterInstallationForms();
    RegisterParamFormClasses();
    RegisterOrgStructureForms();
    // Date parameters whose definition names a calendar keep their reminder tasks there, and the
    // record dialogs list them.
    InstallCalendarReminders();
    SetRecordTasksPage({[](TQDMParametryItem& record) -> TSQLListObject& { return GetTasks(record); }, RecordTaskText});
    InstallRecordTaskWindows();
}

} // namespace

void RegisterClientClasses()
{
    static const bool registered = [] {
        RegisterEveryClass();
        return true;
    }();
    (void)registered;
}

} // namespace beacon
