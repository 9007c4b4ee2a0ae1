/*
 * Holds tables with their static type erased, next to the type each was stored as. Both find and
 * insert compare that type under the lock, which is what makes the static cast in get valid.
 */
#include "client/data/original_table_cache.h"

namespace native
{
namespace
{

void CheckType(std::string_view key, std::type_index stored, std::type_index asked)
{
    if (stored != asked)
    {
        throw std::logic_error("Original table cache key " + std::string(key) + " holds another table type");
    }
}

} // namespace

std::shared_ptr<const void> OriginalTableCache::find(std::string_view key, std::type_index type)
{
    std::lock_guard lock(mutex_);
    const auto found = tables_.find(key);
    if (found == tables_.end())
    {
        return nullptr;
    }
    CheckType(key, found->second.type, type);
    return found->second.table;
}

std::shared_ptr<const void> OriginalTableCache::insert(std::string_view key, std::type_index type,
                                                       std::shared_ptr<const void> table)
{
    std::lock_guard lock(mutex_);
    // The Entry argument takes over table before the key is looked up, so on a duplicate key only
    // the stored entry still has a table to return.
    const auto [position, inserted] = tables_.try_emplace(std::string(key), Entry{type, std::move(table)});
    if (!inserted)
    {
        CheckType(key, position->second.type, type);
    }
    return position->second.table;
}

} // namespace native
