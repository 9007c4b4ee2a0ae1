#pragma once
// Look-ups in a key-ordered table that start where the key's entry stood last time: the walks
// of a frame mostly ask for the same keys as the frame before, and a table changes far less
// often than it is read.

#include <cstddef>

namespace native
{

// The key's entry of a key-ordered table, tried first in the place it had when last found there
// (a place whose entry has another key is passed over); `at` is left at the entry's place, or
// at the table's end without one.
template <class Table>
typename Table::const_iterator FindFromPlace(const Table& table, const typename Table::key_type& key,
                                             std::size_t& at)
{
    if (at < table.size())
        if (const auto placed = table.begin() + static_cast<std::ptrdiff_t>(at); placed->first == key)
            return placed;
    const auto found = table.find(key);
    at = static_cast<std::size_t>(found - table.begin());
    return found;
}

} // namespace native
