/*
 * Returns the template database's path, taken from a preprocessor macro.
 */
#include "testing/schemadatabase.h"

namespace beacon::coretest {

QString SchemaTemplate()
{
    // The macro's bytes are read as UTF-8, so non-ASCII path characters come through intact.
    return QString::fromUtf8(BEACON_FB_TEMPLATE_SCHEMA);
}

} // namespace beacon::coretest
