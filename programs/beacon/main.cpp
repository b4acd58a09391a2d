// beacon: the desktop client. Only the wiring lives here: the database back-ends and the classes
// of every part built into the program are registered, the calendar's reminder tasks of records,
// the desktop's user-interface services, the object linker and the reports' map pictures
// installed, the global object made from the settings, and the main window run.
// The start-up says whether the program goes on, ends, starts itself again or failed (settings or
// database unreadable: exit code 1); `main` acts on it.
//
//   beacon [SETTINGS-FILE] [--quit-after-start]
//
// --quit-after-start closes the main window as soon as it has been shown (used by the test of the
// run command, which starts the client without a display).
#include "base/utilities.h"
#include "calendar/dialogs/calendardialogs.h"
#include "calendar/dialogs/frmicalitm.h"
#include "calendar/records/calendars.h"
#include "calendar/records/occurrences.h"
#include "calendar/records/recordtasks.h"
#include "calendar/records/registration.h"
#include "calendar/ui/calendardialogs.h"
#include "calendar/ui/calendarprints.h"
#include "calendar/ui/calendarwindow.h"
#include "dataupgrades.h"
#include "db/connectiontypes.h"
#include "db/dbase/dbasemodel.h"
#include "db/firebird/firebirdmodel.h"
#include "db/odbc/adomodels.h"
#include "db/paradox/bdemodels.h"
#include "db/texttables/txtmodel.h"
#include "db/xmltables/xmlmodel.h"
#include "global/clientglobal.h"
#include "linker/objectlinker.h"
#include "modules/assets/forms/assetforms.h"
#include "modules/assets/records/assets.h"
#include "modules/invoices/cashbookforms/cashbookwindows.h"
#include "modules/invoices/records/cashbookregistration.h"
#include "modules/invoices/forms/invoiceforms.h"
#include "modules/invoices/records/invoices.h"
#include "modules/mail/forms/connectorforms.h"
#include "modules/organizations/forms/organisationforms.h"
#include "modules/organizations/records/organisations.h"
#include "modules/orders/forms/budgetforms.h"
#include "modules/orders/forms/installationforms.h"
#include "modules/orders/forms/orderforms.h"
#include "modules/organizations/records/registration.h"
#include "modules/organizations/structure/orgstructureforms.h"
#include "modules/workreports/forms/workreportforms.h"
#include "modules/workreports/records/workreports.h"
#include "shell/client/clientwindow.h"
#include "shell/client/logindialog.h"
#include "shell/client/reportmaps.h"
#include "shell/errors/guardedapplication.h"
#include "shell/forms/frmcustom.h"
#include "shell/forms/frmiparams.h"
#include "shell/forms/frmreport.h"
#include "shell/forms/frmlparams.h"
#include "shell/gps/gpsbrowser.h"
#include "shell/ui/qtuiservices.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QTimer>

#include <cstdio>

#ifndef BEACON_BUILD
#error "the build defines BEACON_BUILD"
#endif
BEACON_PROGRAM_BUILD(BEACON_BUILD)

using namespace beacon;

namespace {

const QString kQuitAfterStart = QStringLiteral("--quit-after-start");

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
    // The event dialog's two print actions show the calendar's print of one item.
    SetCalendarItemPrint([](TKobCalitmItem& item, bool withMap, QWidget*) {
        if (std::unique_ptr<TFormReport> report = PrintCalendarItem(item, withMap))
            report.release()->ShowReport();
    });
}

void RegisterClasses()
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

int main(int argc, char** argv)
{
    if (!DisplayAvailable()) {
        std::fputs("beacon: no display. The client is a desktop program; start it in a desktop session, or\n"
                   "without one under a virtual display:  xvfb-run -a beacon\n",
                   stderr);
        return 2;
    }
    PrepareWebEngine();
    TGuardedApplication app(argc, argv);
    InstallQtTranslations();
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("x-office-address-book")));
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool quitAfterStart = arguments.removeAll(kQuitAfterStart) > 0;

    RegisterClasses();
    auto services = std::make_unique<QtUiServices>();
    QtUiServices& ui = *services;
    SetUiServices(std::move(services));
    SetLinker(std::make_unique<TKOBTarvescoLinker>());
    InstallReportMaps();

    std::unique_ptr<TLNVGlobal> global = NewSQLObject<TLNVGlobal>();
    global->SetProgramDir(QCoreApplication::applicationDirPath());
    global->SetArguments(arguments);
    AppContextScope context(global.get());
    // The own firm's name and record for the first run, the reports and the dialog "Nastavení údajů
    // organizace".
    InstallOwnOrganisation(*global);
    if (!LoadClientSettings(*global))
        return kStartupFailedExitCode;
    global->SetBuildNumber(GetFileBuild(QCoreApplication::applicationFilePath()));

    TStartupResult result = TStartupResult::End;
    int exitCode = 0;
    {
        auto window = std::make_unique<TFrmmTarvesco>(*global);
        TStartupOptions options;
        // The start-up runs them once the updates are done, for the builds the updates left undone.
        options.dataUpgrade = [&](int build) { UpgradeData(*global, build); };
        options.loginDialog = [&] {
            TFrmLogin dialog;
            dialog.SetItem(global.get());
            ExecModal(dialog, window.get());
            return dialog.LoggedIn();
        };
        result = window->Startup(options);
        if (result == TStartupResult::GoOn && !ui.TerminateRequested()) {
            window->show();
            // The windows the start opened (the calendar) close first: closing the main window over
            // open windows asks whether to, and nobody answers here.
            if (quitAfterStart)
                QTimer::singleShot(0, window.get(), [&] {
                    QTimer::singleShot(0, window.get(), [&] {
                        if (window->CloseAllChildren())
                            window->close();
                    });
                });
            exitCode = ui.Exec();
        }
    }
    global->CloseConnection();
    try {
        global->Save();
    } catch (const AbortError&) {
        exitCode = exitCode == 0 ? 1 : exitCode;
    }
    if (result == TStartupResult::Failed)
        exitCode = kStartupFailedExitCode;
    if (result == TStartupResult::Restart)
        ui.StartProgram(global->ProgramDir() + global->ProgramFileName(), {global->SettingsFileName()});
    return exitCode;
}
