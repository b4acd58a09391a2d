#pragma once
// The calendar's writes that belong together (an item with its occurrences and reminders, a
// re-planned task, an import) run in one bracket on the connection: the caller's when one is open,
// else one of their own that commits when the work succeeds and rolls back when it fails. The
// work's failure is what the caller sees; a failing rollback is only logged.
#include "base/appcontext.h"
#include "base/errors.h"
#include "db/dbmodel.h"

#include <functional>

namespace beacon {

inline void InBracket(TZelDBModel& model, const std::function<void()>& work)
{
    if (model.InBracket()) {
        work();
        return;
    }
    model.BeginWork();
    try {
        work();
    } catch (...) {
        if (model.InBracket()) {
            try {
                model.RollbackWork();
            } catch (const std::exception& e) {
                WriteLog(QStringLiteral("ROLLBACK: ") + ErrorText(e));
            }
        }
        throw;
    }
    model.CommitWork();
}

} // namespace beacon
