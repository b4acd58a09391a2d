/*
 * Keeps lists by key in a map that owns them. Get makes a missing list with its factory, binds it
 * to the connection the source gives, and stores it only once its loader returns. Set swaps or
 * erases a list, Find only looks one up, and the destructor empties the map.
 */
#include "records/listcache.h"

namespace beacon {

TListCache::TListCache(ConnectionSource connection) : m_connection(std::move(connection)) {}

TListCache::~TListCache()
{
    Clear();
}

TSQLListObject& TListCache::Get(const QString& key, const ListFactory& factory, const ListLoader& loader)
{
    auto found = m_lists.find(key);
    if (found != m_lists.end())
        return *found->second;
    std::unique_ptr<TSQLListObject> list = factory();
    list->SetModel(&m_connection());
    loader(*list);
    return *m_lists.emplace(key, std::move(list)).first->second;
}

void TListCache::Set(const QString& key, std::unique_ptr<TSQLListObject> list)
{
    if (list)
        m_lists[key] = std::move(list);
    else
        m_lists.erase(key);
}

TSQLListObject* TListCache::Find(const QString& key) const
{
    auto found = m_lists.find(key);
    return found == m_lists.end() ? nullptr : found->second.get();
}

void TListCache::Clear()
{
    m_lists.clear();
}

} // namespace beacon
