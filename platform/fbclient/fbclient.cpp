#include "fbclient.h"
#include "fbstatus_p.h"

#include <firebird/Interface.h>
#include <ibase.h>

using namespace Firebird;

namespace beacon::fb {

// ---------------------------------------------------------------------------------------------
// Errors and status

Error::Error(const QString& text, int sqlCode, qint64 engineCode)
    : std::runtime_error(text.toStdString()), m_text(text), m_sqlCode(sqlCode), m_engineCode(engineCode)
{
}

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

IMaster* master()
{
    static IMaster* const m = []() -> IMaster* {
        IMaster* candidate = fb_get_master_interface();
        if (!candidate || !candidate->getUtilInterface())
            return nullptr;
        IProvider* dispatcher = candidate->getDispatcher();
        if (!dispatcher)
            return nullptr;
        dispatcher->release();
        return candidate;
    }();
    if (!m)
        throw ClientMissing(QStringLiteral("The Firebird client library is not available"));
    return m;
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
    char buffer[4096];
    const unsigned length = master()->getUtilInterface()->formatStatus(buffer, sizeof buffer, m_status);
    QString text = QString::fromUtf8(buffer, int(qstrnlen(buffer, qMin<size_t>(length, sizeof buffer)))).trimmed();
    const intptr_t* errors = m_status->getErrors();
    const int sqlCode = int(isc_sqlcode(errors));
    const qint64 engineCode = errors && errors[0] == isc_arg_gds ? qint64(errors[1]) : 0;
    m_wrapper.clearException();
    if (!context.isEmpty())
        text = context + QStringLiteral(": ") + text;
    throw Error(text, sqlCode, engineCode);
}

} // namespace beacon::fb
