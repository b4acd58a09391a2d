/*
 * Builds the layer's exception, keeping the QString message beside the std::string copy that
 * what() returns.
 */
#include "dbferror.h"

namespace beacon::dbf {

DbfError::DbfError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

} // namespace beacon::dbf
