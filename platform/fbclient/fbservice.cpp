#include "fbservice.h"
#include "fbstatus_p.h"

#include <firebird/Interface.h>
#include <ibase.h>

using namespace Firebird;

namespace beacon::fb {

namespace {
struct Spb
{
    Spb(Status& st, unsigned kind) : st(st)
    {
        b = master()->getUtilInterface()->getXpbBuilder(st.w(), kind, nullptr, 0);
        st.check();
    }
    ~Spb() { b->dispose(); }
    void tag(unsigned char t)
    {
        b->insertTag(st.w(), t);
        st.check();
    }
    void text(unsigned char t, const QString& value)
    {
        b->insertString(st.w(), t, value.toUtf8().constData());
        st.check();
    }
    void integer(unsigned char t, int value)
    {
        b->insertInt(st.w(), t, value);
        st.check();
    }
    Status& st;
    IXpbBuilder* b;
};

void startService(IService* svc, Spb& spb)
{
    Status& st = spb.st;
    const unsigned length = spb.b->getBufferLength(st.w());
    const unsigned char* buffer = spb.b->getBuffer(st.w());
    st.check();
    svc->start(st.w(), length, buffer);
    st.check();
}
} // namespace

ServiceManager::ServiceManager(const ServiceParams& params)
{
    Status st;
    Spb spb(st, IXpbBuilder::SPB_ATTACH);
    spb.text(isc_spb_user_name, params.user.isEmpty() ? QStringLiteral("SYSDBA") : params.user);
    if (!params.password.isEmpty())
        spb.text(isc_spb_password, params.password);
    const unsigned length = spb.b->getBufferLength(st.w());
    const unsigned char* buffer = spb.b->getBuffer(st.w());
    st.check();
    const QByteArray name =
        (params.server.isEmpty() ? QStringLiteral("service_mgr") : params.server + QStringLiteral(":service_mgr"))
            .toUtf8();
    IProvider* provider = master()->getDispatcher();
    m_svc = provider->attachServiceManager(st.w(), name.constData(), length, buffer);
    provider->release();
    st.check();
}

ServiceManager::~ServiceManager()
{
    IgnoringErrors([this] {
        EndHandle(m_svc, [](IService* service, CheckStatusWrapper* status) { service->detach(status); });
    });
}

void ServiceManager::drain(const LineHandler& onLine)
{
    Status st;
    const unsigned char items[] = {isc_info_svc_line};
    std::vector<unsigned char> buffer(32768);
    for (;;) {
        m_svc->query(st.w(), 0, nullptr, sizeof items, items, unsigned(buffer.size()), buffer.data());
        st.check();
        const unsigned char* p = buffer.data();
        const unsigned char* end = p + buffer.size();
        bool gotLine = false;
        while (p < end && *p != isc_info_end) {
            const unsigned char item = *p++;
            if (item == isc_info_svc_line) {
                if (end - p < 2)
                    throw Error(QStringLiteral("Malformed service reply"));
                const unsigned length = unsigned(p[0]) | (unsigned(p[1]) << 8);
                p += 2;
                if (unsigned(end - p) < length)
                    throw Error(QStringLiteral("Malformed service reply"));
                if (length > 0) {
                    gotLine = true;
                    if (onLine)
                        onLine(QString::fromUtf8(reinterpret_cast<const char*>(p), int(length)));
                }
                p += length;
            } else if (item == isc_info_truncated || item == isc_info_data_not_ready) {
                gotLine = true; // more to come
            } else {
                throw Error(QStringLiteral("Unexpected service reply item %1").arg(item));
            }
        }
        if (!gotLine)
            return;
    }
}

void ServiceManager::backup(const QString& database, const QString& backupFile, const LineHandler& onLine,
                            const BackupOptions& options)
{
    Status st;
    Spb spb(st, IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_backup);
    spb.text(isc_spb_dbname, database);
    spb.text(isc_spb_bkp_file, backupFile);
    const int flags = (options.ignoreLimbo ? isc_spb_bkp_ignore_limbo : 0)
                      | (options.nonTransportable ? isc_spb_bkp_non_transportable : 0);
    if (flags != 0)
        spb.integer(isc_spb_options, flags);
    spb.tag(isc_spb_verbose);
    startService(m_svc, spb);
    drain(onLine);
}

void ServiceManager::restore(const QString& backupFile, const QString& database, bool replaceExisting,
                             const LineHandler& onLine)
{
    Status st;
    Spb spb(st, IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_restore);
    spb.text(isc_spb_bkp_file, backupFile);
    spb.text(isc_spb_dbname, database);
    spb.integer(isc_spb_options, replaceExisting ? isc_spb_res_replace : isc_spb_res_create);
    spb.tag(isc_spb_verbose);
    startService(m_svc, spb);
    drain(onLine);
}

void ServiceManager::addUser(const QString& name, const QString& password)
{
    Status st;
    Spb spb(st, IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_add_user);
    spb.text(isc_spb_sec_username, name);
    spb.text(isc_spb_sec_password, password);
    startService(m_svc, spb);
    drain({});
}

} // namespace beacon::fb
