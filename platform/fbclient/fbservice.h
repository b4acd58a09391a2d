#pragma once
// The engine's service manager: backup and restore (their verbose output delivered line by line)
// and adding a user to the security database.
#include "fbclient.h"

#include <functional>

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
    void addUser(const QString& name, const QString& password);

private:
    void drain(const LineHandler& onLine);
    Firebird::IService* m_svc = nullptr;
};

} // namespace beacon::fb
