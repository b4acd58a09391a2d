#pragma once
// Waiting out another client's lock on a row. The connection's transactions do not wait on a lock
// (a statement that meets a row another open transaction changed fails at once), which is right for
// a user's edit; the calendar's own short writes to a series (expanding an item, rebuilding its
// occurrences) are what another client may be doing to the same item at that moment, so they try
// again a few times, a little later each time, before they report the conflict.
#include "base/errors.h"

#include <QThread>
#include <functional>

namespace beacon {

// Runs the statement; on a lock conflict waits (10 ms, doubling up to half a second, about four
// seconds in all) and runs it again; the last conflict is raised as the message for the user.
inline void RetryOnLockConflict(const std::function<void()>& statement)
{
    unsigned long wait = 10;
    for (int attempt = 0;; ++attempt) {
        try {
            statement();
            return;
        } catch (const WriteConflictError& e) {
            if (attempt >= 12)
                throw AbortError(QStringLiteral("Položku kalendáře právě mění jiný uživatel, zkuste to prosím znovu.\r\n")
                                 + e.message());
        }
        QThread::msleep(wait);
        wait = std::min<unsigned long>(wait * 2, 500);
    }
}

} // namespace beacon
