/*
 * Opens and closes Firebird attachments and transactions. open builds a database parameter block
 * through Builder and addString, then attaches to or creates the database under a process-wide
 * mutex; start builds a transaction parameter block the same way. Each step is followed by
 * Status::check, which throws Error, so a failure stops the build at the step that failed. The
 * move operations take the raw handle and leave the source null, so only one object ever ends a
 * handle. A Transaction keeps a pointer to the Attachment it was started on.
 */
#include "fbclient.h"
#include "fbstatus_p.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <mutex>
#include <utility>

using namespace Firebird;

namespace beacon::fb {

// ---------------------------------------------------------------------------------------------
// Attachment

namespace {
// The UTF-8 bytes stay alive in the local array until insertString returns; the check right after
// makes a failed insert throw here instead of at a later step.
void addString(IXpbBuilder* b, Status& st, unsigned char tag, const QString& value)
{
    const QByteArray bytes = value.toUtf8();
    b->insertString(st.w(), tag, bytes.constData());
    st.check();
}

// Owns a parameter-block builder of the given kind (DPB or TPB) and disposes of it when the scope
// ends, including when a check throws halfway through. length and buffer report failures only
// through st, so the caller must check after calling them.
struct Builder
{
    Builder(Status& st, unsigned kind) : st(st)
    {
        b = master()->getUtilInterface()->getXpbBuilder(st.w(), kind, nullptr, 0);
        st.check();
    }
    ~Builder() { b->dispose(); }
    IXpbBuilder* operator->() const { return b; }
    unsigned length() { return b->getBufferLength(st.w()); }
    const unsigned char* buffer() { return b->getBuffer(st.w()); }
    Status& st;
    IXpbBuilder* b;
};
} // namespace

Attachment::~Attachment()
{
    // A destructor must not throw, so a failing detach goes through IgnoringErrors.
    IgnoringErrors([this] { detach(); });
}

Attachment::Attachment(Attachment&& other) noexcept
    : m_att(std::exchange(other.m_att, nullptr)), m_codec(std::move(other.m_codec))
{
}

Attachment& Attachment::operator=(Attachment&& other) noexcept
{
    // Without the self-move guard, detach would end the very handle that is then taken back from
    // other.
    if (this != &other) {
        IgnoringErrors([this] { detach(); });
        m_att = std::exchange(other.m_att, nullptr);
        m_codec = std::move(other.m_codec);
    }
    return *this;
}

Attachment Attachment::attach(const ConnectParams& params)
{
    return open(params, nullptr);
}

Attachment Attachment::create(const ConnectParams& params, const CreateParams& create)
{
    return open(params, &create);
}

// With empty user, password and role, no forced writes and no create, the block holds only the
// UTF-8 file-name tag and lc_ctype with the codec's name.
Attachment Attachment::open(const ConnectParams& params, const CreateParams* create)
{
    // Built first, so an unknown character-set name throws before any engine call is made.
    auto codec = std::make_unique<Codec>(params.charset);
    Status st;
    Builder dpb(st, IXpbBuilder::DPB);
    dpb->insertTag(st.w(), isc_dpb_utf8_filename);
    st.check();
    addString(dpb.b, st, isc_dpb_lc_ctype, codec->name());
    if (!params.user.isEmpty())
        addString(dpb.b, st, isc_dpb_user_name, params.user);
    if (!params.password.isEmpty())
        addString(dpb.b, st, isc_dpb_password, params.password);
    if (!params.role.isEmpty())
        addString(dpb.b, st, isc_dpb_sql_role_name, params.role);
    if (params.forcedWrites) {
        dpb->insertInt(st.w(), isc_dpb_force_write, *params.forcedWrites ? 1 : 0);
        st.check();
    }
    if (create) {
        dpb->insertInt(st.w(), isc_dpb_sql_dialect, 3);
        st.check();
        if (!create->defaultCharset.isEmpty())
            addString(dpb.b, st, isc_dpb_set_db_charset, create->defaultCharset);
        if (create->pageSize > 0) {
            dpb->insertInt(st.w(), isc_dpb_page_size, create->pageSize);
            st.check();
        }
    }
    // Length and buffer are read before the single check that covers them both.
    const unsigned length = dpb.length();
    const unsigned char* buffer = dpb.buffer();
    st.check();

    IProvider* provider = master()->getDispatcher();
    const QByteArray name = params.database.toUtf8();
    IAttachment* att = nullptr;
    {
        // The client library reads the process's user with getpwuid, whose result is one buffer
        // for the whole process: two threads attaching at once would write it together.
        static std::mutex attaching;
        const std::lock_guard lock(attaching);
        att = create ? provider->createDatabase(st.w(), name.constData(), length, buffer)
                     : provider->attachDatabase(st.w(), name.constData(), length, buffer);
    }
    // The provider is released before the check, because a throwing check would otherwise leave it
    // unreleased.
    provider->release();
    st.check();
    // The Attachment is put together only after a successful attach or create, so a failure leaves
    // no half-built object and the codec is simply destroyed.
    Attachment a;
    a.m_att = att;
    a.m_codec = std::move(codec);
    return a;
}

void Attachment::detach()
{
    EndHandle(m_att, [](IAttachment* att, CheckStatusWrapper* status) { att->detach(status); });
}

void Attachment::dropDatabase()
{
    if (!m_att)
        throw Error(QStringLiteral("Not attached"));
    Status st;
    // m_att is cleared only after the check succeeds; after a failed drop the object still holds
    // the handle, and its destructor still detaches it.
    m_att->dropDatabase(st.w());
    st.check();
    m_att = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Transaction

Transaction::~Transaction()
{
    // Guarded because rollback throws "No active transaction" on a null handle.
    if (m_tra)
        IgnoringErrors([this] { rollback(); });
}

// Only the handle is cleared in other; its attachment pointer is copied and stays as it was, which
// is harmless since other's destructor sees no handle.
Transaction::Transaction(Transaction&& other) noexcept
    : m_tra(std::exchange(other.m_tra, nullptr)), m_attachment(other.m_attachment)
{
}

Transaction& Transaction::operator=(Transaction&& other) noexcept
{
    if (this != &other) {
        if (m_tra)
            IgnoringErrors([this] { rollback(); });
        m_tra = std::exchange(other.m_tra, nullptr);
        m_attachment = other.m_attachment;
    }
    return *this;
}

// With the default options the block is write, read committed, record versions, nowait. With wait
// set and lockTimeoutSeconds 5, isc_tpb_lock_timeout 5 is added; without wait the timeout is
// ignored.
void Transaction::start(Attachment& attachment, const TransactionOptions& options)
{
    if (m_tra)
        throw Error(QStringLiteral("The transaction is already active"));
    if (!attachment.isAttached())
        throw Error(QStringLiteral("Not attached"));
    Status st;
    Builder tpb(st, IXpbBuilder::TPB);
    tpb->insertTag(st.w(), options.readOnly ? isc_tpb_read : isc_tpb_write);
    tpb->insertTag(st.w(), isc_tpb_read_committed);
    tpb->insertTag(st.w(), isc_tpb_rec_version);
    tpb->insertTag(st.w(), options.wait ? isc_tpb_wait : isc_tpb_nowait);
    if (options.wait && options.lockTimeoutSeconds > 0)
        tpb->insertInt(st.w(), isc_tpb_lock_timeout, options.lockTimeoutSeconds);
    st.check();
    const unsigned length = tpb.length();
    const unsigned char* buffer = tpb.buffer();
    st.check();
    ITransaction* tra = attachment.handle()->startTransaction(st.w(), length, buffer);
    st.check();
    // Both members are set only after a successful start, so a failed start leaves this object
    // inactive and able to start again.
    m_tra = tra;
    m_attachment = &attachment;
}

void Transaction::commit()
{
    if (!m_tra)
        throw Error(QStringLiteral("No active transaction"));
    Status st;
    m_tra->commit(st.w());
    if (st.failed())
        st.check(); // still active: the caller may roll back
    m_tra = nullptr;
}

void Transaction::rollback()
{
    if (!m_tra)
        throw Error(QStringLiteral("No active transaction"));
    EndHandle(m_tra, [](ITransaction* tra, CheckStatusWrapper* status) { tra->rollback(status); });
}

} // namespace beacon::fb
