#pragma once
// A database that refused a connection: the message is the engine's own text (kept as the
// detail), Reason() says why in Czech for the user.
#include "base/errors.h"

#include <exception>

namespace beacon {

class ConnectRefused : public AbortError
{
public:
    ConnectRefused(const QString& message, const QString& reason) : AbortError(message), m_reason(reason) {}
    const QString& Reason() const noexcept { return m_reason; }

private:
    QString m_reason;
};

// The Czech reason of a refused connection, or empty for any other failure.
inline QString ConnectRefusedReason(const std::exception& e)
{
    const auto* refused = dynamic_cast<const ConnectRefused*>(&e);
    return refused ? refused->Reason() : QString();
}

} // namespace beacon
