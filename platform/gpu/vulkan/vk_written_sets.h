#pragma once
// The descriptor sets an allocator has written, found by what was written into them (a list of
// 64-bit words: the layout, then each binding's type, view or buffer, the identity of its resource,
// offset and range). Every set's words sit in one array and the table is open addressing over it,
// so that keeping a set, finding one and forgetting some or all of them allocate nothing once the
// room for a frame's sets is there. Each set remembers the last cycle (the allocator's resets) it
// was found or kept in, so that the sets a frame no longer draws with can be let go. A set is its
// 64-bit handle; 0 is none.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace platform::gpu::vk
{

class WrittenSetTable
{
  public:
    // The set with these contents, marked as used in the cycle; 0 when none is kept.
    std::uint64_t find(std::span<const std::uint64_t> contents, std::uint64_t cycle = 0);
    // A set with the same contents already kept stays the one found.
    void keep(std::span<const std::uint64_t> contents, std::uint64_t set, std::uint64_t cycle = 0);
    // Forgets every set and keeps the room.
    void clear();
    // Forgets the sets last used before the cycle, adding each as (first word of its contents,
    // set) to `dropped`; the others are still found, with the room kept.
    void keepUsedSince(std::uint64_t cycle, std::vector<std::pair<std::uint64_t, std::uint64_t>>& dropped);
    std::size_t size() const { return entries_.size(); }

  private:
    struct Entry
    {
        std::uint64_t hash = 0;
        std::uint32_t first = 0, count = 0; // in words_
        std::uint64_t set = 0;
        std::uint64_t lastUse = 0; // cycle
    };
    static std::uint64_t Hash(std::span<const std::uint64_t> contents);
    // The slot holding the contents, or the empty slot where they would go.
    std::size_t slotOf(std::span<const std::uint64_t> contents, std::uint64_t hash) const;
    void grow();
    void placeEntries(); // every entry into the emptied slots

    std::vector<std::uint64_t> words_;
    std::vector<Entry> entries_;
    std::vector<std::int32_t> slots_; // entry index or -1; a power of two, over twice the entries
};

} // namespace platform::gpu::vk
