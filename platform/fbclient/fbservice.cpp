#include "fbservice.h"
#include "fbstatus_p.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QIODevice>
#include <QThread>
#include <algorithm>
#include <vector>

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

// The file name that makes the backup and restore services use their output and input streams.
const QString kStdout = QStringLiteral("stdout");
const QString kStdin = QStringLiteral("stdin");
// The lengths of a service's request and reply buffers travel in two bytes, so both stay below
// 64 KiB, the piece of a backup sent with its three bytes of item and length included.
constexpr int kReplyBuffer = 65000;
constexpr int kMaxPiece = 64000;

unsigned ReadShort(const unsigned char*& p, const unsigned char* end)
{
    if (end - p < 2)
        throw Error(QStringLiteral("Malformed service reply"));
    const unsigned value = unsigned(p[0]) | (unsigned(p[1]) << 8);
    p += 2;
    return value;
}

unsigned ReadLong(const unsigned char*& p, const unsigned char* end)
{
    if (end - p < 4)
        throw Error(QStringLiteral("Malformed service reply"));
    const unsigned value = unsigned(p[0]) | (unsigned(p[1]) << 8) | (unsigned(p[2]) << 16) | (unsigned(p[3]) << 24);
    p += 4;
    return value;
}

// One reply of the service: the text or data it carried, how many bytes of input it asks for, and
// whether it has more to give.
struct Reply
{
    QByteArray data;
    unsigned inputWanted = 0;
    bool more = false;
    bool running = false;
};

Reply ParseReply(const std::vector<unsigned char>& buffer)
{
    Reply reply;
    const unsigned char* p = buffer.data();
    const unsigned char* end = p + buffer.size();
    while (p < end && *p != isc_info_end) {
        const unsigned char item = *p++;
        switch (item) {
        case isc_info_svc_line:
        case isc_info_svc_to_eof: {
            const unsigned length = ReadShort(p, end);
            if (unsigned(end - p) < length)
                throw Error(QStringLiteral("Malformed service reply"));
            reply.data.append(reinterpret_cast<const char*>(p), qsizetype(length));
            p += length;
            break;
        }
        case isc_info_svc_stdin:
            reply.inputWanted = ReadLong(p, end);
            break;
        case isc_info_svc_running:
            reply.running = ReadLong(p, end) != 0;
            break;
        case isc_info_truncated:
        case isc_info_data_not_ready:
        case isc_info_svc_timeout:
            reply.more = true;
            break;
        default:
            throw Error(QStringLiteral("Unexpected service reply item %1").arg(item));
        }
    }
    return reply;
}

// The backup action with its database, file and options.
void AddBackup(Spb& spb, const QString& database, const QString& backupFile, const BackupOptions& options)
{
    spb.tag(isc_action_svc_backup);
    spb.text(isc_spb_dbname, database);
    spb.text(isc_spb_bkp_file, backupFile);
    const int flags = (options.ignoreLimbo ? isc_spb_bkp_ignore_limbo : 0)
                      | (options.nonTransportable ? isc_spb_bkp_non_transportable : 0);
    if (flags != 0)
        spb.integer(isc_spb_options, flags);
}

// The verbose restore action with its file, database and whether it replaces one.
void AddRestore(Spb& spb, const QString& backupFile, const QString& database, bool replaceExisting)
{
    spb.tag(isc_action_svc_restore);
    spb.text(isc_spb_bkp_file, backupFile);
    spb.text(isc_spb_dbname, database);
    spb.integer(isc_spb_options, replaceExisting ? isc_spb_res_replace : isc_spb_res_create);
    spb.tag(isc_spb_verbose);
}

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
    AddBackup(spb, database, backupFile, options);
    spb.tag(isc_spb_verbose);
    startService(m_svc, spb);
    drain(onLine);
}

void ServiceManager::restore(const QString& backupFile, const QString& database, bool replaceExisting,
                             const LineHandler& onLine)
{
    Status st;
    Spb spb(st, IXpbBuilder::SPB_START);
    AddRestore(spb, backupFile, database, replaceExisting);
    startService(m_svc, spb);
    drain(onLine);
}

void ServiceManager::backupToDevice(const QString& database, QIODevice& out, const ProgressHandler& onProgress,
                                    const BackupOptions& options)
{
    Status st;
    Spb spb(st, IXpbBuilder::SPB_START);
    AddBackup(spb, database, kStdout, options);
    startService(m_svc, spb);

    const unsigned char items[] = {isc_info_svc_to_eof};
    std::vector<unsigned char> buffer(kReplyBuffer);
    qint64 total = 0;
    for (;;) {
        m_svc->query(st.w(), 0, nullptr, sizeof items, items, unsigned(buffer.size()), buffer.data());
        st.check();
        const Reply reply = ParseReply(buffer);
        if (!reply.data.isEmpty()) {
            if (out.write(reply.data) != reply.data.size())
                throw Error(QStringLiteral("The backup cannot be written: %1").arg(out.errorString()));
            total += reply.data.size();
            if (onProgress)
                onProgress(total);
        }
        if (reply.data.isEmpty() && !reply.more)
            return;
    }
}

void ServiceManager::restoreFromDevice(QIODevice& in, const QString& database, bool replaceExisting,
                                       const LineHandler& onLine, const ProgressHandler& onProgress)
{
    Status st;
    Spb spb(st, IXpbBuilder::SPB_START);
    AddRestore(spb, kStdin, database, replaceExisting);
    startService(m_svc, spb);

    // While the service reads the backup, each query hands it the piece it asked for and takes the
    // output lines that are ready (a query asking for input does not wait for a line). Once the
    // backup has ended, or the service stopped asking, the rest of the output is read as usual.
    const unsigned char items[] = {isc_info_svc_running, isc_info_svc_stdin, isc_info_svc_line};
    std::vector<unsigned char> buffer(kReplyBuffer);
    // What goes to the service: isc_info_svc_line, two bytes of length, the bytes it asked for.
    std::vector<unsigned char> send;
    unsigned wanted = 0;
    bool ended = false;
    qint64 total = 0;
    while (!ended) {
        send.clear();
        if (wanted > 0) {
            const int piece = int(std::min<unsigned>(wanted, kMaxPiece));
            send.resize(3 + std::size_t(piece));
            const qint64 got = in.read(reinterpret_cast<char*>(send.data() + 3), piece);
            if (got < 0)
                throw Error(QStringLiteral("The backup cannot be read: %1").arg(in.errorString()));
            // An empty piece tells the service the backup has ended.
            ended = got == 0;
            send.resize(3 + std::size_t(got));
            send[0] = isc_info_svc_line;
            send[1] = static_cast<unsigned char>(got & 0xff);
            send[2] = static_cast<unsigned char>((got >> 8) & 0xff);
            total += got;
            if (onProgress && got > 0)
                onProgress(total);
        }
        m_svc->query(st.w(), unsigned(send.size()), send.empty() ? nullptr : send.data(), sizeof items, items,
                     unsigned(buffer.size()), buffer.data());
        st.check();
        const Reply reply = ParseReply(buffer);
        if (onLine && !reply.data.isEmpty())
            onLine(QString::fromUtf8(reply.data));
        wanted = reply.inputWanted;
        if (!reply.running && wanted == 0)
            break;
        if (reply.data.isEmpty() && wanted == 0 && !reply.more)
            QThread::msleep(10); // busy with what it has: no need to ask again at once
    }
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

DatabaseLocation SplitDatabaseString(const QString& databaseString)
{
    const QString text = databaseString.trimmed();
    const qsizetype colon = text.indexOf(u':');
    // Counted from 0: a ":" at 0 or 1 is no server's (a drive letter "C:" comes before one at 1).
    if (colon <= 1)
        return {QString(), text};
    return {text.left(colon), text.mid(colon + 1)};
}

} // namespace beacon::fb
