#pragma once
// Shared lists kept for the length of a run: the code lists, the object types with their
// parameter definitions, the user groups. Each is made on its first request by its factory,
// bound to the cache's connection and loaded by its loader, then kept. The running client keeps
// one cache on its main connection (so every window sees the same lists); a program without the
// client's global object (the mail service, a tool) keeps its own cache on its own connection, and
// the same code builds the same lists from it.
#include "records/recordbase.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>

namespace beacon {

class TZelDBModel;

class TListCache
{
public:
    using ListFactory = std::function<std::unique_ptr<TSQLListObject>()>;
    using ListLoader = std::function<void(TSQLListObject&)>;
    // Gives the connection a new list is bound to; called only when a list is made.
    using ConnectionSource = std::function<TZelDBModel&()>;

    explicit TListCache(ConnectionSource connection);
    ~TListCache();
    TListCache(const TListCache&) = delete;
    TListCache& operator=(const TListCache&) = delete;

    // The list cached under the key, made and loaded on first request. A load that fails leaves
    // nothing cached and raises, so the next request tries again.
    TSQLListObject& Get(const QString& key, const ListFactory& factory, const ListLoader& loader);
    // Replaces (or with nullptr drops) the list cached under the key.
    void Set(const QString& key, std::unique_ptr<TSQLListObject> list);
    // The cached list, or nullptr.
    TSQLListObject* Find(const QString& key) const;
    // Drops every list (before the connection they are bound to closes).
    void Clear();

private:
    ConnectionSource m_connection;
    std::map<QString, std::unique_ptr<TSQLListObject>> m_lists;
};

} // namespace beacon
