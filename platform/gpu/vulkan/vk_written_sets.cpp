/*
 * Finds an already written set by hashing its content words and probing a table of entry indexes,
 * then comparing the words themselves. A miss gives 0, and the caller can then hand its new set to
 * keep, which appends the words and an entry. Dropping entries shifts the later indexes, so the
 * slots are then rebuilt from the stored hashes.
 */
#include "platform/gpu/vulkan/vk_written_sets.h"

#include <algorithm>
#include <bit>

namespace platform::gpu::vk
{

std::uint64_t WrittenSetTable::Hash(std::span<const std::uint64_t> contents)
{
    // Two lanes over alternate words, so that neither's multiplications wait for the other's;
    // each step turns the product so that high bits reach the low ones the slots are taken by.
    std::uint64_t a = 0x9E3779B97F4A7C15ull;
    // The length seeds one lane, so that lists differing by a trailing zero word start from
    // different states.
    std::uint64_t b = 0xC2B2AE3D27D4EB4Full ^ contents.size();
    std::size_t i = 0;
    for (; i + 1 < contents.size(); i += 2)
    {
        a = std::rotl((a ^ contents[i]) * 0xBF58476D1CE4E5B9ull, 29);
        b = std::rotl((b ^ contents[i + 1]) * 0x94D049BB133111EBull, 29);
    }
    if (i < contents.size())
        a = std::rotl((a ^ contents[i]) * 0xBF58476D1CE4E5B9ull, 29);
    std::uint64_t h = a ^ std::rotl(b, 32);
    h = (h ^ (h >> 31)) * 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

std::size_t WrittenSetTable::slotOf(std::span<const std::uint64_t> contents, std::uint64_t hash) const
{
    const std::size_t mask = slots_.size() - 1;
    // The probe wraps around and ends at a match or an empty slot; keep leaves at least half the
    // slots empty, so there is one to reach.
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask)
    {
        const std::int32_t index = slots_[slot];
        if (index < 0)
            return slot;
        const Entry& e = entries_[static_cast<std::size_t>(index)];
        if (e.hash == hash && e.count == contents.size() &&
            std::equal(contents.begin(), contents.end(), words_.begin() + e.first))
            return slot;
    }
}

std::uint64_t WrittenSetTable::find(std::span<const std::uint64_t> contents, std::uint64_t cycle)
{
    // Before the first keep there are no slots, and slotOf's mask would wrap around to all ones.
    if (entries_.empty())
        return 0;
    const std::int32_t index = slots_[slotOf(contents, Hash(contents))];
    if (index < 0)
        return 0;
    Entry& e = entries_[static_cast<std::size_t>(index)];
    e.lastUse = cycle;
    return e.set;
}

void WrittenSetTable::keep(std::span<const std::uint64_t> contents, std::uint64_t set, std::uint64_t cycle)
{
    // Counts the entry about to be added: 64 slots take 32 entries, and the 33rd (66 > 64) doubles
    // them. Growing comes before slotOf, since it moves the slots.
    if ((entries_.size() + 1) * 2 > slots_.size())
        grow();
    const std::uint64_t hash = Hash(contents);
    const std::size_t slot = slotOf(contents, hash);
    if (slots_[slot] >= 0)
        return;
    slots_[slot] = static_cast<std::int32_t>(entries_.size());
    entries_.push_back({hash, static_cast<std::uint32_t>(words_.size()), static_cast<std::uint32_t>(contents.size()), set,
                        cycle});
    words_.insert(words_.end(), contents.begin(), contents.end());
}

void WrittenSetTable::clear()
{
    if (entries_.empty())
        return;
    entries_.clear();
    words_.clear();
    std::fill(slots_.begin(), slots_.end(), -1);
}

void WrittenSetTable::keepUsedSince(std::uint64_t cycle, std::vector<std::pair<std::uint64_t, std::uint64_t>>& dropped)
{
    // The kept entries and their words move toward the front in their order.
    std::size_t kept = 0;
    std::size_t keptWords = 0;
    for (const Entry& e : entries_)
    {
        if (e.lastUse < cycle)
        {
            // Earlier moves wrote only below keptWords, which is at most e.first, so this word is
            // still the entry's own.
            dropped.emplace_back(words_[e.first], e.set);
            continue;
        }
        Entry moved = e;
        // With counts 3, 2 and 4 and the first entry dropped, the second's words move from 3 to 0
        // and the third's from 5 to 2.
        std::copy(words_.begin() + e.first, words_.begin() + e.first + e.count, words_.begin() + keptWords);
        moved.first = static_cast<std::uint32_t>(keptWords);
        keptWords += e.count;
        entries_[kept++] = moved;
    }
    if (kept == entries_.size())
        return;
    entries_.resize(kept);
    words_.resize(keptWords);
    // Old slots hold indexes from before the move, and emptying single slots would cut probe runs
    // that pass through them.
    std::fill(slots_.begin(), slots_.end(), -1);
    placeEntries();
}

void WrittenSetTable::grow()
{
    slots_.assign(std::max<std::size_t>(64, slots_.size() * 2), -1);
    placeEntries();
}

void WrittenSetTable::placeEntries()
{
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i)
    {
        // The stored hash spares rereading the words, and the entries are distinct, so the first
        // empty slot will do.
        std::size_t slot = entries_[i].hash & mask;
        while (slots_[slot] >= 0)
            slot = (slot + 1) & mask;
        slots_[slot] = static_cast<std::int32_t>(i);
    }
}

} // namespace platform::gpu::vk
