// obchecker: the on-line updater. It asks the update server for new packages, downloads the
// chosen ones, installs them into the program, common and user folders and starts the client
// again. The client starts it with the name of its settings file; the switches are described in
// updater/wizard/livewizard.h.
//
//   obchecker SETTINGS-FILE [url ADDRESS] [debug] [-run] [-countdown] [db] [install]
//
// With "install" the run is unattended: no window waits for anyone, and the exit code says whether
// everything offered was installed (0) or not (1); it needs no display.
#include "base/utilities.h"
#include "global/clientglobal.h"
#include "shell/errors/guardedapplication.h"
#include "shell/forms/frmcustom.h"
#include "shell/ui/qtuiservices.h"
#include "updater/wizard/livepages.h"
#include "updater/wizard/livewizard.h"

#include <QFileInfo>

#include <cstdio>

#ifndef BEACON_BUILD
#error "the build defines BEACON_BUILD"
#endif
BEACON_PROGRAM_BUILD(BEACON_BUILD)

using namespace beacon;

namespace {

bool Unattended(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]).compare(QStringLiteral("install"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const bool unattended = Unattended(argc, argv);
    if (!DisplayAvailable()) {
        if (!unattended) {
            std::fputs("obchecker: no display. Start it in a desktop session, or run it unattended:\n"
                       "  obchecker SETTINGS-FILE install\n",
                       stderr);
            return 2;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TGuardedApplication app(argc, argv);
    InstallQtTranslations();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    auto services = std::make_unique<QtUiServices>();
    SetUiServices(std::move(services));

    std::unique_ptr<TLNVGlobal> global = NewSQLObject<TLNVGlobal>();
    global->SetProgramDir(QCoreApplication::applicationDirPath());
    global->SetArguments(arguments);
    AppContextScope context(global.get());
    global->InitNew();
    global->ReadSettingsOnly();
    global->SetBuildNumber(GetFileBuild(QCoreApplication::applicationFilePath()));

    TFrmWizardLive window(*global, arguments);
    if (window.LiveWizard().install) {
        for (const QString& line : window.LiveWizard().LogLines())
            std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
        return window.LiveWizard().InstallResult() ? 0 : 1;
    }
    ExecModal(window);
    return 0;
}
