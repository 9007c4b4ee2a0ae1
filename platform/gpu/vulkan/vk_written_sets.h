#pragma once
// The descriptor sets an allocator has written since its reset, found by what was written into
// them (a list of 64-bit words: the layout, then each binding's type, view or buffer, offset and
// range). Every set's words sit in one array and the table is open addressing over it, so that
// keeping a set, finding one and forgetting them all at the next reset allocate nothing once the
// room for a frame's sets is there. A set is its 64-bit handle; 0 is none.

#include <cstdint>
#include <span>
#include <vector>

namespace platform::gpu::vk
{

class WrittenSetTable
{
  public:
    std::uint64_t find(std::span<const std::uint64_t> contents) const;
    // A set with the same contents already kept stays the one found.
    void keep(std::span<const std::uint64_t> contents, std::uint64_t set);
    // Forgets every set and keeps the room.
    void clear();
    std::size_t size() const { return entries_.size(); }

  private:
    struct Entry
    {
        std::uint64_t hash = 0;
        std::uint32_t first = 0, count = 0; // in words_
        std::uint64_t set = 0;
    };
    static std::uint64_t Hash(std::span<const std::uint64_t> contents);
    // The slot holding the contents, or the empty slot where they would go.
    std::size_t slotOf(std::span<const std::uint64_t> contents, std::uint64_t hash) const;
    void grow();

    std::vector<std::uint64_t> words_;
    std::vector<Entry> entries_;
    std::vector<std::int32_t> slots_; // entry index or -1; a power of two, over twice the entries
};

} // namespace platform::gpu::vk
