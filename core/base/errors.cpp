#include "base/errors.h"

namespace beacon {

AbortError::AbortError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

DatabaseError::DatabaseError(const QString& message, const QString& reason)
    : AbortError(message)
    , m_reason(reason.isEmpty() ? message : reason)
{
}

QString ErrorText(const std::exception& e)
{
    if (const auto* abort = dynamic_cast<const AbortError*>(&e))
        return abort->message();
    return QString::fromUtf8(e.what());
}

void ThrowWithContext(const QString& context, const std::exception& e)
{
    QString message = context + QStringLiteral("\r\n") + ErrorText(e);
    // A write conflict or a lost connection stays one with its context, so a caller up the stack
    // can still retry, or knows the work itself was not at fault; a refused statement keeps the
    // engine's reason.
    if (const auto* conflict = dynamic_cast<const WriteConflictError*>(&e))
        throw WriteConflictError(message, conflict->reason());
    if (dynamic_cast<const ConnectionLostError*>(&e))
        throw ConnectionLostError(message);
    if (const auto* refused = dynamic_cast<const DatabaseError*>(&e))
        throw DatabaseError(message, refused->reason());
    throw AbortError(message);
}

} // namespace beacon
