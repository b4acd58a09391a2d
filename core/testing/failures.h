#pragma once
// The message of the failure an action raises, for tests that check what the user would read.
#include "base/errors.h"

#include <QString>
#include <functional>

namespace beacon::coretest {

// The message of the AbortError the action raises; an empty text when it raises none.
inline QString MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const AbortError& e) {
        return e.message();
    }
    return QString();
}

} // namespace beacon::coretest
