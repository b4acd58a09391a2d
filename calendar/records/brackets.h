#pragma once
// The calendar's writes that belong together (an item with its occurrences and reminders, a
// re-planned task, an import) run in one bracket on the connection: the caller's when one is open,
// else one of their own that commits when the work succeeds and rolls back when it fails. The
// work's failure is what the caller sees; a failing rollback is only logged.
#include "db/dbmodel.h"
#include "records/recordbase.h"

#include <functional>

namespace beacon {

inline void InBracket(TZelDBModel& model, const std::function<void()>& work)
{
    if (model.InBracket())
        work();
    else
        RunInBracket(model, work);
}

} // namespace beacon
