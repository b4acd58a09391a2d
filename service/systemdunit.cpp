/*
 * Writes and removes the systemd unit of the service, and sends systemd the service's readiness
 * notices. InstallService checks the service folder and the account that owns it, builds the text
 * with ServiceUnitText, and writes it in one step. ServiceUnitText quotes paths through UnitQuoted
 * and adds SandboxLines. Only when ManagedBySystemd holds does InstallService then reload systemd
 * and enable and start the unit, while UninstallService stops and disables it, deletes the file
 * and reloads. UnitDir is read again on each call, so one environment variable moves the file and
 * also turns off every systemctl call. NotifySystemd stands apart and sends one datagram to the
 * socket named in NOTIFY_SOCKET.
 */
#include "service/systemdunit.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace beacon::service {

// Serves both as the file name under UnitDir and as the unit name passed to systemctl, so the two
// always agree.
const QString kUnitFileName = QStringLiteral("kobservice.service");

namespace {

const QString kSystemUnitDir = QStringLiteral("/etc/systemd/system");

// An unset or empty variable gives the system folder; there is no caching, so a change to the
// variable takes effect on the next install or uninstall.
QString UnitDir()
{
    const QString dir = qEnvironmentVariable("BEACON_SYSTEMD_UNIT_DIR");
    return dir.isEmpty() ? kSystemUnitDir : dir;
}

// systemctl is for the system's own unit folder on a machine that runs systemd.
bool ManagedBySystemd()
{
    // The folder test is an exact string comparison, so any other spelling of the system folder,
    // such as one with a trailing slash, counts as a different folder and systemctl is not run.
    return UnitDir() == kSystemUnitDir && QFileInfo::exists(QStringLiteral("/run/systemd/system"))
           && !QStandardPaths::findExecutable(QStringLiteral("systemctl")).isEmpty();
}

// Returns an empty string on success, and otherwise the command line with the program's output;
// callers treat any non-empty result as a failure.
QString Systemctl(const QStringList& arguments)
{
    QProcess process;
    // Merging stderr into stdout puts systemctl's error text into the returned message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStandardPaths::findExecutable(QStringLiteral("systemctl")), arguments);
    // A program that fails to start, runs longer than 60 s, crashes or exits non-zero all count as
    // failures.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("systemctl %1: %2").arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAll()).trimmed());
    return QString();
}

// A path in a unit file: quoted, with the characters systemd gives a meaning escaped.
QString UnitQuoted(const QString& text)
{
    // Backslashes are doubled before the quotes and percent signs are escaped, so the backslashes
    // added by later escapes are not doubled again. For example, a"b%c becomes "a\"b%%c".
    QString out = text;
    out.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\"")).replace(u'%', QStringLiteral("%%"));
    out.replace(u'$', QStringLiteral("$$"));
    return u'"' + out + u'"';
}

// The sandbox of the service: it reads the system read-only, writes its own folder alone, sees no
// home folders, devices, kernel settings or other processes, keeps no capability, and makes only
// local and Internet sockets and the system calls of an ordinary service. A folder inside a home
// folder stays reachable (read-only but for itself).
QString SandboxLines(const QString& folder)
{
    // Without the trailing slash, a folder such as /homework would match. For /home/jana/beacon
    // this gives ProtectHome=read-only, which keeps the folder visible, and ReadWritePaths still
    // lets the service write there. For /var/lib/beacon it gives ProtectHome=yes.
    const bool inHome = folder.startsWith(QLatin1String("/home/")) || folder.startsWith(QLatin1String("/root/"))
                        || folder.startsWith(QLatin1String("/run/user/"));
    // The first SystemCallFilter allows the @system-service set and the second one removes
    // @privileged and @resources from it. A blocked call fails with EPERM instead of killing the
    // process. An empty CapabilityBoundingSet drops every capability.
    return QStringLiteral("ProtectSystem=strict\n"
                          "ReadWritePaths=%1\n"
                          "ProtectHome=%2\n"
                          "PrivateTmp=yes\n"
                          "PrivateDevices=yes\n"
                          "PrivateUsers=yes\n"
                          "PrivateMounts=yes\n"
                          "ProtectKernelTunables=yes\n"
                          "ProtectKernelModules=yes\n"
                          "ProtectKernelLogs=yes\n"
                          "ProtectControlGroups=yes\n"
                          "ProtectClock=yes\n"
                          "ProtectHostname=yes\n"
                          "ProtectProc=invisible\n"
                          "ProcSubset=pid\n"
                          "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6\n"
                          "RestrictNamespaces=yes\n"
                          "RestrictRealtime=yes\n"
                          "RestrictSUIDSGID=yes\n"
                          "LockPersonality=yes\n"
                          "RemoveIPC=yes\n"
                          "CapabilityBoundingSet=\n"
                          "SystemCallArchitectures=native\n"
                          "SystemCallFilter=@system-service\n"
                          "SystemCallFilter=~@privileged @resources\n"
                          "SystemCallErrorNumber=EPERM\n")
        .arg(UnitQuoted(folder), inHome ? QStringLiteral("read-only") : QStringLiteral("yes"));
}

} // namespace

// The five values go in with one arg call, so a "%%" that UnitQuoted put into a path is not read
// as a placeholder. %5 follows straight after the NoNewPrivileges line because each sandbox line
// already ends in a newline. The user name is written unquoted, and InstallService only passes
// names that match its pattern. RestartPreventExitStatus keeps a start refused for its
// configuration from being restarted. Type=notify makes systemd wait for READY=1 from
// NotifySystemd.
QString ServiceUnitText(const QString& program, const QString& folder, const QString& user)
{
    return QStringLiteral(
               "[Unit]\n"
               "Description=Office Beacon Service\n"
               "Wants=network-online.target\n"
               "After=network-online.target firebird3.0.service\n"
               "\n"
               "[Service]\n"
               "Type=notify\n"
               "ExecStart=%1 --folder %2\n"
               "User=%3\n"
               "UMask=0077\n"
               "Restart=on-failure\n"
               "RestartPreventExitStatus=%4\n"
               "RestartSec=30\n"
               "TimeoutStopSec=30\n"
               "NoNewPrivileges=yes\n"
               "%5"
               "\n"
               "[Install]\n"
               "WantedBy=multi-user.target\n")
        .arg(UnitQuoted(program), UnitQuoted(folder), user, QString::number(kExitConfigurationRefused),
             SandboxLines(folder));
}

TUnitResult InstallService(const QString& program, const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return {false, QStringLiteral("Složka služby %1 neexistuje.").arg(folder)};
    const QString user = info.owner();
    // An owner with no name, user id 0 and the nobody account are all refused. When the name is
    // empty, the message names root.
    if (user.isEmpty() || info.ownerId() == 0 || user == QLatin1String("nobody"))
        return {false, QStringLiteral("Složka služby %1 patří uživateli %2. Založte pro službu vlastní účet a předejte mu "
                                      "složku (chown), pak službu instalujte znovu.").arg(folder, user.isEmpty() ? QStringLiteral("root") : user)};
    // The pattern allows lowercase letters, digits, underscores and hyphens, with no digit or
    // hyphen at the start and an optional trailing $, so the name can stand unquoted in User=.
    static const QRegularExpression plainName(QStringLiteral("^[a-z_][a-z0-9_-]*[$]?$"));
    if (!plainName.match(user).hasMatch())
        return {false, QStringLiteral("Účet %1 nelze použít v souboru služby.").arg(user)};
    const QString path = UnitDir() + u'/' + kUnitFileName;
    // The result of mkpath is ignored; a folder that cannot be made shows up as a failed open
    // below.
    QDir().mkpath(UnitDir());
    QSaveFile file(path);
    // ExecStart and ReadWritePaths get the absolute folder path, even when the folder was given as
    // a relative path.
    const QByteArray text = ServiceUnitText(program, QDir(folder).absolutePath(), user).toUtf8();
    // QSaveFile writes to a temporary file and replaces the unit only on commit, so a short or
    // failed write leaves any earlier unit untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return {false, QStringLiteral("Soubor %1 nelze zapsat: %2").arg(path, file.errorString())};
    if (ManagedBySystemd()) {
        // daemon-reload has to come first so that systemd has read the new file before enable
        // --now enables and starts it. The first failing step returns, and the written file stays
        // in place.
        for (const QStringList& step : {QStringList{QStringLiteral("daemon-reload")},
                                        QStringList{QStringLiteral("enable"), QStringLiteral("--now"), kUnitFileName}}) {
            const QString failure = Systemctl(step);
            if (!failure.isEmpty())
                return {false, failure};
        }
    }
    return {true, QStringLiteral("Služba %1 byla nainstalována (%2).").arg(QStringLiteral("Office Beacon Service"), path)};
}

TUnitResult UninstallService()
{
    const QString path = UnitDir() + u'/' + kUnitFileName;
    // Stopping and disabling happen while the file still exists, and only if it does. A failure
    // returns before the file is deleted.
    if (ManagedBySystemd() && QFileInfo::exists(path)) {
        const QString failure = Systemctl({QStringLiteral("disable"), QStringLiteral("--now"), kUnitFileName});
        if (!failure.isEmpty())
            return {false, failure};
    }
    // A missing file is not an error, so uninstalling twice succeeds.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        return {false, QStringLiteral("Soubor %1 nelze odstranit.").arg(path)};
    if (ManagedBySystemd()) {
        // The reload after deleting makes systemd forget the unit.
        const QString failure = Systemctl({QStringLiteral("daemon-reload")});
        if (!failure.isEmpty())
            return {false, failure};
    }
    return {true, QStringLiteral("Služba %1 byla odinstalována.").arg(QStringLiteral("Office Beacon Service"))};
}

void NotifySystemd(const QByteArray& state)
{
    const QByteArray socketPath = qgetenv("NOTIFY_SOCKET");
    // Without NOTIFY_SOCKET, for example outside systemd, nothing is sent. The length check keeps
    // the copy inside sun_path and leaves at least one zero byte at the end of the zeroed address.
    if (socketPath.isEmpty() || socketPath.size() >= static_cast<qsizetype>(sizeof(sockaddr_un::sun_path)))
        return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.constData(), static_cast<size_t>(socketPath.size()));
    // "@" names a socket of the abstract namespace, whose name starts with a zero byte.
    if (address.sun_path[0] == '@')
        address.sun_path[0] = '\0';
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // The length covers the name bytes without a terminating zero; for an abstract socket, this
    // length is what bounds the name. The result of sendto is not checked.
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<size_t>(socketPath.size()));
    ::sendto(fd, state.constData(), static_cast<size_t>(state.size()), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address), length);
    ::close(fd);
}

} // namespace beacon::service
