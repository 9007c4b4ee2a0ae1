#pragma once
// Change counters of the world's models. A stamp is a number no counter has had before in this
// process, so a reader that remembers one never mistakes a model made anew (at the same place,
// or counting up from the start again) for the one it read.

#include <atomic>
#include <cstdint>

namespace native
{

inline std::uint64_t NextChangeStamp()
{
    static std::atomic<std::uint64_t> stamp{0};
    return stamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace native
