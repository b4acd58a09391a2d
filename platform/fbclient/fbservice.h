#pragma once
// The engine's service manager: backup and restore (their verbose output delivered line by line)
// and adding a user to the security database.
//
// A backup file named to the service lies on the disks of the machine the service runs on. For a
// server elsewhere (or one that cannot write where the user keeps his files) the backup is
// streamed through the service connection instead: the service writes the backup to its output,
// which this side reads to the end, and a restore reads the backup from this side as the service
// asks for it.
#include "fbclient.h"

#include <functional>

class QIODevice;

namespace Firebird {
class IService;
}

namespace beacon::fb {

struct ServiceParams
{
    // Empty: the embedded engine of this process; "host" or "host/port": that server.
    QString server;
    QString user;
    QString password;
};

using LineHandler = std::function<void(const QString& line)>;
// Called after each piece of a streamed backup with the bytes moved so far.
using ProgressHandler = std::function<void(qint64 bytes)>;

// Where a database string points: "host:path" or "host/port:path" names a server, and a plain path
// (no ":", or a drive letter's ":" as its second character) the embedded engine (server empty).
struct DatabaseLocation
{
    QString server;
    QString path;
};
DatabaseLocation SplitDatabaseString(const QString& databaseString);

// What a backup leaves out or how it writes the file.
struct BackupOptions
{
    // Transactions in limbo (of an unfinished two-phase commit) are not backed up.
    bool ignoreLimbo = false;
    // The file in the engine's native format, readable only on the same platform.
    bool nonTransportable = false;
};

class ServiceManager
{
public:
    explicit ServiceManager(const ServiceParams& params);
    ~ServiceManager();
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    // Paths are on the machine the service runs on. Each call returns when the service is done
    // and throws Error when it failed; onLine receives every output line before that.
    void backup(const QString& database, const QString& backupFile, const LineHandler& onLine = {},
                const BackupOptions& options = {});
    void restore(const QString& backupFile, const QString& database, bool replaceExisting,
                 const LineHandler& onLine = {});
    // The backup streamed into the device (open for writing) instead of a file on the service's
    // machine. The service gives no output lines then (they would run into the backup's bytes).
    // Throws Error when the service failed or the device refused a write; what the device holds
    // then is no backup.
    void backupToDevice(const QString& database, QIODevice& out, const ProgressHandler& onProgress = {},
                        const BackupOptions& options = {});
    // The restore reading the backup from the device (open for reading) as the service asks for
    // it. The engine gives no verbose lines then, only those of a failure.
    void restoreFromDevice(QIODevice& in, const QString& database, bool replaceExisting,
                           const LineHandler& onLine = {}, const ProgressHandler& onProgress = {});
    void addUser(const QString& name, const QString& password);

private:
    void drain(const LineHandler& onLine);
    Firebird::IService* m_svc = nullptr;
};

} // namespace beacon::fb
