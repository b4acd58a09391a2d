// beacon: the desktop client. Only the wiring lives here: the classes of every part built into
// the program are registered (clientclasses.cpp), the desktop's user-interface services, the
// object linker and the reports' map pictures installed, the global object made from the
// settings, and the main window run.
// The start-up says whether the program goes on, ends, starts itself again or failed (settings or
// database unreadable: exit code 1); `main` acts on it.
//
//   beacon [SETTINGS-FILE] [--quit-after-start]
//
// --quit-after-start closes the main window as soon as it has been shown (used by the test of the
// run command, which starts the client without a display).
#include "base/utilities.h"
#include "clientclasses.h"
#include "dataupgrades.h"
#include "global/clientglobal.h"
#include "linker/objectlinker.h"
#include "modules/organizations/records/organisations.h"
#include "shell/client/clientwindow.h"
#include "shell/client/logindialog.h"
#include "shell/client/startup.h"
#include "shell/client/reportmaps.h"
#include "shell/errors/guardedapplication.h"
#include "shell/forms/frmcustom.h"
#include "shell/gps/gpsbrowser.h"
#include "shell/ui/qtuiservices.h"
#include "stopsignals.h"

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

} // namespace

int main(int argc, char** argv)
{
    // Before any thread exists, so that every thread inherits the mask: SIGTERM, SIGINT and SIGHUP
    // end the program the way "Konec" does, read on the event loop.
    BlockStopSignals();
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

    RegisterClientClasses();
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
    bool stopSignalled = false;
    {
        auto window = std::make_unique<TFrmmTarvesco>(*global);
        const TStopSignals stopSignals([&](int) {
            stopSignalled = true;
            window->EndOnRequest();
        });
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
    // Ended by a signal (the session ends) nobody may be there to close a message: the log and the
    // standard error say it then.
    if (!SaveClientSettings(*global, !stopSignalled && !quitAfterStart))
        exitCode = exitCode == 0 ? 1 : exitCode;
    if (result == TStartupResult::Failed)
        exitCode = kStartupFailedExitCode;
    if (result == TStartupResult::Restart)
        ui.StartProgram(global->ProgramDir() + global->ProgramFileName(), {global->SettingsFileName()});
    return exitCode;
}
