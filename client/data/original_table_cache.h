#pragma once
// Parsed original tables shared once per game-data handle. A table is built on demand by
// its loader, outside the lock, and stored only when the loader finished; a loader that
// throws leaves nothing behind, so the next request tries again.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>

namespace native
{

class OriginalTableCache
{
  public:
    // The table cached under key, built by loader (a callable returning the table by value)
    // when the key is absent. Two callers that miss at once both load; the first to insert
    // wins and both receive that table. One key always holds one table type.
    template <typename Loader>
    auto get(std::string_view key, Loader&& loader)
        -> std::shared_ptr<const std::decay_t<std::invoke_result_t<Loader&>>>
    {
        using Table = std::decay_t<std::invoke_result_t<Loader&>>;
        if (auto cached = find(key, typeid(Table)))
        {
            return std::static_pointer_cast<const Table>(cached);
        }
        std::shared_ptr<const void> built = std::make_shared<const Table>(loader());
        return std::static_pointer_cast<const Table>(insert(key, typeid(Table), std::move(built)));
    }

  private:
    struct Entry
    {
        std::type_index type;
        std::shared_ptr<const void> table;
    };

    std::shared_ptr<const void> find(std::string_view key, std::type_index type);
    std::shared_ptr<const void> insert(std::string_view key, std::type_index type,
                                       std::shared_ptr<const void> table);

    std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> tables_;
};

} // namespace native
