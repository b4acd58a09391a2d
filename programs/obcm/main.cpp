// obcm: the connection manager. Only the wiring lives here: the database back-ends the connection
// test can reach are registered, the desktop's user-interface services installed, and the window
// runs until it is closed ("Spustit aplikaci" closes it after starting the client).
//
//   obcm [ANY [clientonly]]
//
// The client starts it without arguments when it cannot open its database; an installer may pass
// "clientonly" as the second argument to be offered loading a configuration file at once.
#include "connmgr/frmconnmgr.h"
#include "db/firebird/firebirdmodel.h"
#include "db/odbc/adomodels.h"
#include "shell/errors/guardedapplication.h"
#include "shell/ui/qtuiservices.h"

#include <QGuiApplication>
#include <QIcon>

#include <cstdio>

using namespace beacon;

int main(int argc, char** argv)
{
    if (!DisplayAvailable()) {
        std::fputs("obcm: no display. The connection manager is a desktop program; start it in a desktop session,\n"
                   "or without one under a virtual display:  xvfb-run -a obcm\n",
                   stderr);
        return 2;
    }
    TGuardedApplication app(argc, argv);
    InstallQtTranslations();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Office Beacon"));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("network-server-database")));

    RegisterNativeInterbase();
    RegisterAdoModels();
    auto services = std::make_unique<QtUiServices>();
    QtUiServices& ui = *services;
    SetUiServices(std::move(services));

    int exitCode = 0;
    {
        TFrmConnMgr window(QCoreApplication::applicationDirPath(), QCoreApplication::arguments().mid(1));
        window.show();
        exitCode = ui.Exec();
    }
    SetUiServices(nullptr);
    return exitCode;
}
