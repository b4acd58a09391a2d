#pragma once
// Which cache of shared lists (code lists, object types, user groups) a window or a tool reads:
// the running client's, which every window shares, or, in a program without the client's global
// object (a tool, the mail service, a test), a cache of the caller's own on its connection.
#include "records/listcache.h"

#include <memory>

namespace beacon {

class TZelDBModel;

// The client's lists; otherwise the cache in `own`, made on first use and bound to the
// connection. std::logic_error when there is neither a client nor a connection.
TListCache& ClientOrOwnLists(std::unique_ptr<TListCache>& own, TZelDBModel* connection);

} // namespace beacon
