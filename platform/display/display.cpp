/*
 * True when QT_QPA_PLATFORM names a platform, or DISPLAY or WAYLAND_DISPLAY is set and not empty.
 */
#include "display.h"

#include <QtGlobal>

namespace beacon {

bool DisplayAvailable()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace beacon
