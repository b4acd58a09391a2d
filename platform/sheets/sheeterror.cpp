/*
 * Keeps the message as a QString and, converted, as what() text.
 */
#include "sheeterror.h"

namespace beacon::sheets {

SheetError::SheetError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

} // namespace beacon::sheets
