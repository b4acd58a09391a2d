// BeaconService: the mail service. Only the wiring lives here: the back-ends and record classes
// the service uses are registered, the service started on its folder, SIGTERM and SIGINT turned
// into its stop handler on the event loop, and systemd told when it is ready.
//
// The two signals are blocked in every thread from the first line on and read through a signalfd:
// the database client library installs handlers of its own for them, which shut its connections
// down under the running service; a blocked signal never reaches a handler.
//
//   BeaconService [--folder DIR]          run the service (in the foreground; systemd runs it so)
//   BeaconService INSTALL|UNINSTALL [SILENT] [--folder DIR]
//                                         write (or remove) the systemd unit; SILENT prints nothing
//
// The folder holds beacon.ini, beacon.upd and beacon.log; without --folder it is the program's own.
// Exit codes: 0 after a stop by signal; 1 when the service could not start (the log says why) and
// a later start may succeed, so systemd starts it again; 78 (kExitConfigurationRefused) when the
// start was refused for its configuration, which systemd does not restart; 2 for a wrong command
// line.
#include "service/kobservice.h"
#include "service/systemdunit.h"

#include "modules/mail/records/mailconnectors.h"
#include "modules/organizations/records/registration.h"

#include "db/connectiontypes.h"
#include "db/firebird/firebirdmodel.h"
#include "db/odbc/adomodels.h"
#include "linker/classregistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/signalfd.h>
#include <unistd.h>

using namespace beacon;
using namespace beacon::service;

namespace {

// "INSTALL", "-install", "/Install" ...: the switch without its sign, upper-cased.
QString SwitchName(const QString& argument)
{
    QString name = argument;
    if (name.startsWith(u'-') || name.startsWith(u'/'))
        name.remove(0, 1);
    return name.toUpper();
}

void Print(const QString& text, bool silent)
{
    if (!silent)
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread exists, so that every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tarvesco Office Beacon"));

    QString folder = QCoreApplication::applicationDirPath();
    bool install = false;
    bool uninstall = false;
    bool silent = false;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--folder") && i + 1 < arguments.size()) {
            folder = arguments.at(++i);
            continue;
        }
        const QString name = SwitchName(argument);
        if (name == QLatin1String("INSTALL"))
            install = true;
        else if (name == QLatin1String("UNINSTALL"))
            uninstall = true;
        else if (name == QLatin1String("SILENT"))
            silent = true;
        else {
            std::fprintf(stderr, "BeaconService: unknown argument %s\n"
                                 "usage: BeaconService [--folder DIR] | INSTALL|UNINSTALL [SILENT] [--folder DIR]\n",
                         argument.toLocal8Bit().constData());
            return 2;
        }
    }
    folder = QDir(folder).absolutePath();
    if (install || uninstall) {
        const TUnitResult result = install ? InstallService(QCoreApplication::applicationFilePath(), folder) : UninstallService();
        Print(result.message, silent && result.ok);
        return result.ok ? 0 : 1;
    }

    RegisterNativeInterbase();
    RegisterAdoModels();
    RegisterCoreClasses();
    RegisterOrganizationClasses();
    RegisterMailConnectorClasses();

    const int stopFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (stopFd < 0)
        return 1;

    auto service = std::make_unique<TKobService>(folder);
    const TServiceStart start = service->ServiceStart();
    if (start != TServiceStart::Running) {
        service->ServiceStop();
        return start == TServiceStart::Refused ? kExitConfigurationRefused : 1;
    }
    NotifySystemd("READY=1");

    int exitCode = 0;
    QSocketNotifier notifier(stopFd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        signalfd_siginfo info{};
        [[maybe_unused]] const ssize_t read = ::read(stopFd, &info, sizeof info);
        notifier.setEnabled(false);
        NotifySystemd("STOPPING=1");
        if (!service->ServiceStop()) {
            // A mail thread still runs: nothing may be freed under it, so the process ends here.
            std::fflush(nullptr);
            ::_exit(1);
        }
        service.reset();
        app.exit(exitCode);
    });
    return app.exec();
}
