/*
 * Starts and stops the mail service. ServiceStart installs the global object, the parameter
 * services and the task host, then reads the settings, prepares the private temporary folder,
 * opens the database and starts one refresh cycle per connector, returning at the first step that
 * fails. The previous services and task host are kept so Release can put them back. Release runs
 * from ServiceStop only once every mail thread has ended, and also from the destructor.
 */
#include "service/kobservice.h"

#include "service/connectorcycle.h"
#include "service/recordtasks.h"
#include "service/serviceglobal.h"

#include "modules/mail/records/mailconnectors.h"

#include "base/errors.h"
#include "db/dbmodel.h"
#include "paramrecords/paramservices.h"

#include <QDir>
#include <QFile>

namespace beacon::service {

// Returns the list's query text unchanged, so no read-rights condition is ever added.
QString TServiceParamServices::AddReadRights(const QString& text, int)
{
    return text;
}

// Grants every right on every record, whatever the user.
bool TServiceParamServices::HasRight(TZelDBModel&, const TQDMParametryItem&, const QString&, int)
{
    return true;
}

// Each call gives a new instance of the same rule for the calling thread.
std::unique_ptr<TParamServices> TServiceParamServices::ForAnotherThread() const
{
    return std::make_unique<TServiceParamServices>();
}

const QString TKobService::Name = QStringLiteral("KobService");
const QString TKobService::DisplayName = QStringLiteral("Office Beacon Service");

TKobService::TKobService(const QString& folder)
    : m_folder(folder)
{
}

TKobService::~TKobService()
{
    Release();
}

TServiceStart TKobService::ServiceStart()
{
    m_global = NewSQLObject<TLNVGlobal>();
    // Set before InitNew and before the first WriteLog below, so every log stamp uses it.
    if (Clock)
        m_global->Clock = Clock;
    m_global->SetServiceFolder(m_folder);
    m_global->InitNew();
    m_context = std::make_unique<AppContextScope>(m_global.get());
    m_services = std::make_unique<TServiceParamServices>();
    // SetParamServices hands back the services that were in place. They and the previous task host
    // are kept for Release, and m_installed tells Release there is something to restore.
    m_previousServices = SetParamServices(m_services.get());
    m_previousHost = InstallServiceTasks();
    m_installed = true;

    TLNVGlobal& global = *m_global;
    global.WriteLog(QStringLiteral("Starting Office Beacon service..."));
    global.WriteLog(QDir::toNativeSeparators(global.ServiceFolder()));
    try {
        global.LoadSettings();
    } catch (const AbortError&) {
        return TServiceStart::Refused; // logged by LoadSettings
    }
    const QString refusal = global.StartRefusal();
    if (!refusal.isEmpty()) {
        global.WriteLog(refusal);
        return TServiceStart::Refused;
    }
    // Attachments and HTML parts of received mail wait in a folder only the service can read.
    const QString tmp = global.ServiceFolder() + QStringLiteral("tmp/");
    // mkpath also succeeds when the folder already exists. The permissions are set again at each
    // start: owner read, write and search only.
    if (!QDir().mkpath(tmp)
        || !QFile::setPermissions(tmp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        global.WriteLog(QStringLiteral("Nelze připravit složku %1").arg(tmp));
        return TServiceStart::Failed;
    }
    global.SetSetting(QStringLiteral("tmp"), tmp);
    try {
        // The connection is opened before the connectors load, because their list reads the
        // database through it.
        global.GetConnection();
    } catch (const ConnectionUnavailable&) {
        return TServiceStart::Failed; // the reason is logged
    } catch (const std::exception& e) {
        global.WriteLog(QStringLiteral("Nepodařilo se pripojit k databázi\r\n") + ErrorText(e));
        return TServiceStart::Failed;
    }
    try {
        StartConnectors();
    } catch (const std::exception& e) {
        global.WriteLog(QStringLiteral("Konektory pošty se nepodařilo načíst\r\n") + ErrorText(e));
        return TServiceStart::Failed;
    }
    return TServiceStart::Running;
}

void TKobService::StartConnectors()
{
    m_connectors = NewSQLObject<TQDMconpopList>();
    m_connectors->SetModel(&m_global->GetConnection());
    m_connectors->SetObjectType(Connector::ObjectType);
    m_connectors->LoadSQL(QStringLiteral("SELECT * FROM conpop "));
    m_cycles = std::make_unique<TConnectorCycles>();
    TLNVGlobal* global = m_global.get();
    m_connectors->Busy = true;
    // Both lambdas hold the raw global pointer, and Release frees the cycles before the global
    // object. The interval lambda runs at each arming, and a non-numeric "mail-refresh" gives 0,
    // which means one cycle only.
    m_cycles->StartAll(
        *m_connectors, [global] { return global->NewConnection(); },
        [global] { return global->GetSetting(QStringLiteral("mail-refresh")).trimmed().toInt(); }, *global);
    m_connectors->Busy = false;
}

bool TKobService::ServiceStop(std::chrono::milliseconds wait)
{
    if (!m_global)
        return true;
    m_global->WriteLog(QStringLiteral("Stopping Office Beacon service..."));
    // When Stop returns false, nothing is released, since a running thread may still use it.
    if (m_cycles && !m_cycles->Stop(wait)) {
        m_global->WriteLog(QStringLiteral("Vlákna pošty neskončila včas; služba končí bez uvolnění."));
        return false;
    }
    Release();
    return true;
}

void TKobService::Release()
{
    // The cycles go first: destroying them ends their runners' threads before the connectors and
    // the connection are freed. Each later step checks or resets its object, so a second call
    // finds nothing left to do.
    m_cycles.reset();
    m_connectors.reset();
    if (m_global) {
        try {
            // Errors while closing are swallowed, since Release also runs from the destructor.
            m_global->CloseConnection();
        } catch (...) {
        }
    }
    if (m_installed) {
        SetReminderHost(m_previousHost);
        SetParamServices(m_previousServices);
        m_installed = false;
    }
    m_context.reset();
    m_services.reset();
    m_global.reset();
}

} // namespace beacon::service
