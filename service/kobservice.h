#pragma once
// The mail service: its start and stop handlers and the start of the connectors. The program
// (programs/beaconservice) runs it in an event loop under systemd; this object holds what a start
// makes: the global object (the process's application context while the service runs), the
// service's parameter services (lists load without a read-rights condition: the service acts for
// the system), the task host of records, the connector list and one refresh cycle per connector.
//
// ServiceStart writes "Starting Office Beacon service..." and the service folder to the log, reads
// the settings, refuses a start whose files are unsafe or whose password is not set, gives the mail
// threads a private folder for their temporary files, opens the database (which ensures `cisver`
// and runs the update script) and starts the connectors. Unless it says the service runs, the
// service must stop: the reason is in the log. ServiceStop writes "Stopping Office Beacon service...", stops the
// timers, asks the mail threads to end and waits for them (bounded) before it frees anything.
#include "paramrecords/paramservices.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace beacon {
class AppContextScope;
class TQDMconpopList;
} // namespace beacon

namespace beacon::service {

class TLNVGlobal;
class TConnectorCycles;

// The service reads and changes records for the system, not for a user: no read-rights condition
// is added to its lists and every record is its to read (nobody is logged in, and user 0 has no
// right to any record, so the client's rule would hide every row).
class TServiceParamServices : public TSqlParamServices
{
public:
    QString AddReadRights(const QString& text, int user) override;
    bool HasRight(TZelDBModel& connection, const TQDMParametryItem& record, const QString& right, int user) override;
    // A mail thread's own: the same rule over lists of its own on the thread's connection.
    std::unique_ptr<TParamServices> ForAnotherThread() const override;
};

// How a start ended.
enum class TServiceStart {
    Running,
    // The service's own configuration forbids it (settings unreadable, no password, files others
    // may change): starting again changes nothing until somebody mends it.
    Refused,
    // Anything else (the database cannot be reached or updated, the folder cannot be prepared, the
    // connectors cannot be loaded): a later start may succeed.
    Failed,
};

class TKobService
{
public:
    static const QString Name;        // "KobService"
    static const QString DisplayName; // "Office Beacon Service"

    explicit TKobService(const QString& folder);
    ~TKobService();

    // Fixes the clock of the global object (log stamps), for tests; before ServiceStart.
    std::function<QDateTime()> Clock;

    TServiceStart ServiceStart();
    // Returns false when a mail thread was still running when the time ran out: then nothing was
    // freed and the caller must end the process without destroying this object.
    bool ServiceStop(std::chrono::milliseconds wait = std::chrono::seconds(20));
    // Loads every connector ("SELECT * FROM conpop ") and starts its cycle.
    void StartConnectors();

    TLNVGlobal* Global() const { return m_global.get(); }
    TConnectorCycles* Cycles() const { return m_cycles.get(); }

private:
    void Release();

    QString m_folder;
    std::unique_ptr<TLNVGlobal> m_global;
    std::unique_ptr<AppContextScope> m_context;
    std::unique_ptr<TParamServices> m_services;
    TParamServices* m_previousServices = nullptr;
    TQDMReminderHost* m_previousHost = nullptr;
    bool m_installed = false;
    std::unique_ptr<TQDMconpopList> m_connectors;
    std::unique_ptr<TConnectorCycles> m_cycles;
};

} // namespace beacon::service
