/*
 * Loads the Firebird client library at run time and turns its status vectors into Error
 * exceptions. TheClient loads it once, through a function-local static, from the name LibraryName
 * holds; g_loaded is set at that moment, so SetClientLibrary refuses any later change. master()
 * and Status both go through TheClient, so the first of them triggers the load. A failed load is
 * kept and never retried: every later call throws ClientMissing with the same reason.
 */
#include "fbclient.h"
#include "fbstatus_p.h"

#include <QFile>
#include <firebird/Interface.h>
#include <ibase.h>

#include <atomic>
#include <dlfcn.h>
#include <stdexcept>

using namespace Firebird;

namespace beacon::fb {

// ---------------------------------------------------------------------------------------------
// Errors and status

Error::Error(const QString& text, int sqlCode, qint64 engineCode, bool connectionLost)
    : std::runtime_error(text.toStdString())
    , m_text(text)
    , m_sqlCode(sqlCode)
    , m_engineCode(engineCode)
    , m_connectionLost(connectionLost)
{
}

// Only the first engine code of the status vector is compared, the one check stored in
// m_engineCode.
bool Error::isWriteConflict() const noexcept
{
    switch (m_engineCode) {
    case isc_no_dup:
    case isc_unique_key_violation:
    case isc_lock_conflict:
    case isc_deadlock:
    case isc_update_conflict: return true;
    default: return false;
    }
}

namespace {

// Whether a status vector names a lost connection anywhere in it: the network, the server or the
// database gone (the first code may be a general one, such as "connection lost to database").
bool NamesLostConnection(const intptr_t* errors)
{
    if (!errors)
        return false;
    // Items are a tag and its value; isc_arg_cstring carries a length and a pointer and so takes
    // three slots. For {gds, X, cstring, len, ptr, gds, isc_net_read_err, end}, the walk moves 0
    // to 2 to 5 and stops there, returning true.
    for (const intptr_t* item = errors; *item != isc_arg_end;) {
        if (*item == isc_arg_gds) {
            switch (item[1]) {
            case isc_network_error:
            case isc_net_connect_err:
            case isc_net_read_err:
            case isc_net_write_err:
            case isc_lost_db_connection:
            case isc_shutdown:
            case isc_shutinprog:
            case isc_att_shutdown:
            case isc_net_server_shutdown:
            case isc_bad_db_handle: return true;
            default: break;
            }
        }
        item += *item == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

using SqlCodeFunction = decltype(&isc_sqlcode);

struct Client
{
    IMaster* master = nullptr;
    SqlCodeFunction sqlCode = nullptr;
    QString failure;
};

// Set inside the one-time initializer before Load runs, so even a failed load counts as loaded.
std::atomic<bool> g_loaded{false};

QString& LibraryName()
{
    static QString name = QStringLiteral("libfbclient.so.2");
    return name;
}

Client Load(const QString& fileName)
{
    Client client;
    // Never unloaded: the engine's threads and interfaces live as long as the process.
    void* handle = ::dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
        client.failure = QString::fromLocal8Bit(::dlerror());
        return client;
    }
    using MasterFunction = IMaster* (*)();
    const auto getMaster = reinterpret_cast<MasterFunction>(::dlsym(handle, "fb_get_master_interface"));
    client.sqlCode = reinterpret_cast<SqlCodeFunction>(::dlsym(handle, "isc_sqlcode"));
    if (!getMaster || !client.sqlCode) {
        client.failure = QStringLiteral("%1 is not a Firebird client library").arg(fileName);
        return client;
    }
    IMaster* candidate = getMaster();
    // A probe: the dispatcher is released at once, and open asks for its own each time.
    IProvider* dispatcher = candidate && candidate->getUtilInterface() ? candidate->getDispatcher() : nullptr;
    if (!dispatcher) {
        client.failure = QStringLiteral("%1 gives no engine").arg(fileName);
        return client;
    }
    dispatcher->release();
    client.master = candidate;
    return client;
}

const Client& TheClient()
{
    // A function-local static is initialized once even when several threads call at once.
    static const Client client = [] {
        g_loaded = true;
        return Load(LibraryName());
    }();
    if (!client.master)
        throw ClientMissing(QStringLiteral("The Firebird client library is not available: %1").arg(client.failure));
    return client;
}

} // namespace

void SetClientLibrary(const QString& fileName)
{
    if (g_loaded)
        throw std::logic_error("fb::SetClientLibrary after the client library was loaded");
    LibraryName() = fileName;
}

bool ClientLoaded()
{
    return g_loaded;
}

IMaster* master()
{
    return TheClient().master;
}

Status::Status() : m_status(master()->getStatus()), m_wrapper(m_status) {}

Status::~Status()
{
    m_status->dispose();
}

bool Status::failed() const
{
    return (m_status->getState() & IStatus::STATE_ERRORS) != 0;
}

void Status::check(const QString& context)
{
    if (!failed())
        return;
    // formatStatus may report more than the buffer holds; bounding qstrnlen by min(length, 4096)
    // keeps the read inside the buffer, so a length of 5000 reads at most 4096 bytes.
    char buffer[4096];
    const unsigned length = master()->getUtilInterface()->formatStatus(buffer, sizeof buffer, m_status);
    QString text = QString::fromUtf8(buffer, int(qstrnlen(buffer, qMin<size_t>(length, sizeof buffer)))).trimmed();
    const intptr_t* errors = m_status->getErrors();
    const int sqlCode = int(TheClient().sqlCode(errors));
    // 0 when the vector does not start with an engine code.
    const qint64 engineCode = errors && errors[0] == isc_arg_gds ? qint64(errors[1]) : 0;
    const bool lost = NamesLostConnection(errors);
    // Resets the status before throwing, so a Status that is kept and reused (for every execute or
    // fetch) does not report this failure again.
    m_wrapper.clearException();
    if (!context.isEmpty())
        text = context + QStringLiteral(": ") + text;
    throw Error(text, sqlCode, engineCode, lost);
}

} // namespace beacon::fb
