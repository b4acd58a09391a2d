/*
 * Returns the client global's list cache when the current app context is one; otherwise builds,
 * once, a cache in the caller's pointer that reads through the given connection.
 */
#include "global/sharedlists.h"

#include "global/clientglobal.h"

#include <stdexcept>

namespace beacon {

TListCache& ClientOrOwnLists(std::unique_ptr<TListCache>& own, TZelDBModel* connection)
{
    if (auto* global = dynamic_cast<TLNVGlobal*>(CurrentAppContext()))
        return global->Lists();
    if (!own) {
        if (!connection)
            throw std::logic_error("shared lists are read on a connection");
        own = std::make_unique<TListCache>([connection]() -> TZelDBModel& { return *connection; });
    }
    return *own;
}

} // namespace beacon
