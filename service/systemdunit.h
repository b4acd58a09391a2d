#pragma once
// The service under systemd, which takes the place of a service control manager: the unit file
// that INSTALL writes and UNINSTALL removes, and the readiness notice of a `Type=notify` unit.
//
// The unit starts the program with `--folder` naming the service folder, under the account that
// owns that folder (the folder holds the settings with the database password, readable by that
// account alone; a folder owned by root is refused: mail from the internet is not processed as
// root), after the Firebird server and the network, and restarts it when it fails, unless it was
// refused for its configuration (kExitConfigurationRefused). It runs in a sandbox: the system
// read-only and its folder alone writable, a private /tmp, no home folders, devices, capabilities
// or kernel settings, local and Internet sockets only and the system calls of an ordinary service
// (`systemd-analyze security` rates it "OK"). The unit
// folder is /etc/systemd/system unless BEACON_SYSTEMD_UNIT_DIR names another (tests); systemctl
// is asked to reload, enable and start (or stop and disable) only for the system's own folder on
// a machine that runs systemd.
#include <QString>

namespace beacon::service {

// The unit's file name: "kobservice.service".
extern const QString kUnitFileName;

// The exit code of a start refused for the service's configuration (EX_CONFIG of sysexits.h): the
// unit does not restart on it, as only somebody mending the files helps. A start that failed for
// anything else exits 1 and is restarted.
constexpr int kExitConfigurationRefused = 78;

// The text of the unit file.
QString ServiceUnitText(const QString& program, const QString& folder, const QString& user);

struct TUnitResult
{
    bool ok = false;
    QString message; // what happened, in Czech, for the user
};

TUnitResult InstallService(const QString& program, const QString& folder);
TUnitResult UninstallService();

// Tells systemd the service is ready (READY=1) or stopping (STOPPING=1); nothing outside systemd.
void NotifySystemd(const QByteArray& state);

} // namespace beacon::service
