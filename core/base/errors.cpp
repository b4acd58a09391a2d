#include "base/errors.h"

namespace beacon {

AbortError::AbortError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

} // namespace beacon
