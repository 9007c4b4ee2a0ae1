/*
 * Turns raw occlusion sample counts into running statistics and throws when something that should
 * have drawn nothing has samples. A reader takes one frame slot: it checks the pending flag,
 * copies the result out of the mapped buffer, clears the flag and folds the count into its group's
 * totals. The collect functions run a reader over every slot and return those totals. Nothing here
 * waits for the GPU, so the slot's frame must have completed before it is read.
 */
#include "client/render/visibility_readback.h"

#include "client/render/gpu_failure.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace native
{

using namespace platform::gpu;

namespace
{

constexpr std::string_view kPlayerRead = "Read fenced nearby-player query";
constexpr std::string_view kPlayerViolation = "Removed nearby players unexpectedly rendered geometry";
constexpr std::string_view kEntityRead = "Read fenced entity-only query";
constexpr std::string_view kEntityViolation = "Removed/unsupported entities unexpectedly rendered geometry";

// Keeps a slot from running into the next group's results: slot 3 would give character index 6,
// which is the first player result.
void CheckSlot(std::uint32_t slot)
{
    if (slot >= kVisibilityFrameSlots)
        throw std::out_of_range("visibility frame slot");
}

// Maps [first, first + count) results, copies them and unmaps with nothing written.
void ReadResults(VisibilityReadback& r, std::uint32_t first, std::uint32_t count, std::uint64_t* out,
                 std::string_view step)
{
    // The range is in bytes at 8 per result, so the pair of slot 1 (first 2, count 2) covers bytes
    // 16 to 32.
    const Range range{std::size_t(first) * 8, std::size_t(first + count) * 8};
    void* data = nullptr;
    ThrowIfFailed(r.buffer->map(0, &range, &data), step);
    // The mapped pointer stands for the start of the buffer, not of the range, hence the added
    // offset.
    std::memcpy(out, static_cast<const std::uint8_t*>(data) + range.begin, std::size_t(count) * 8);
    const Range written{};
    r.buffer->unmap(0, &written);
}

// An expected object may be hidden, so its zero is legal: it lowers the minimum to 0 without
// counting as visible. Reads that expected nothing leave the maximum and minimum alone.
void Count(std::uint64_t samples, bool expected, SampleStatistics& s, std::string_view violation)
{
    ++s.reads;
    if (expected)
    {
        if (samples != 0)
            ++s.visibleReads;
        s.maximum = std::max(s.maximum, samples);
        s.minimum = std::min(s.minimum, samples);
    }
    else if (samples != 0)
        throw std::runtime_error(std::string(violation));
    else
        ++s.emptyReads;
}

} // namespace

// A default SampleStatistics is neutral here: its counts are 0 and its minimum is the largest u64,
// so a group that never expected anything does not change the other's minimum.
SampleStatistics SumStatistics(const SampleStatistics& a, const SampleStatistics& b)
{
    SampleStatistics s;
    s.reads = a.reads + b.reads;
    s.visibleReads = a.visibleReads + b.visibleReads;
    s.emptyReads = a.emptyReads + b.emptyReads;
    s.maximum = std::max(a.maximum, b.maximum);
    s.minimum = std::min(a.minimum, b.minimum);
    s.animatedFrames = a.animatedFrames + b.animatedFrames;
    s.focusChanges = a.focusChanges + b.focusChanges;
    s.equipmentReads = a.equipmentReads + b.equipmentReads;
    s.equipmentVisibleReads = a.equipmentVisibleReads + b.equipmentVisibleReads;
    s.equipmentMaximum = std::max(a.equipmentMaximum, b.equipmentMaximum);
    s.mostEquippedParts = std::max(a.mostEquippedParts, b.mostEquippedParts);
    return s;
}

void VisibilityReadback::create(Device& device)
{
    ThrowIfFailed(device.createCommittedResource(HeapType::Readback,
                                                 ResourceDesc::Buffer(kVisibilityResultCount * 8),
                                                 kStateCopyDest, nullptr, buffer),
                  "Create fenced visibility readback");
    // Flags left from an earlier buffer would make the readers take results the new one does not
    // hold. The statistics are kept.
    pending = {};
    expected = {};
}

void ReadFencedSampleCount(VisibilityReadback& r, std::uint32_t index, bool& pending, bool expected,
                           SampleStatistics& statistics, std::string_view readStep,
                           std::string_view violationText)
{
    if (!pending)
        return;
    std::uint64_t samples = 0;
    ReadResults(r, index, 1, &samples, readStep);
    // Cleared before the check that may throw, so a violation is reported once and a later call
    // for the same index returns early.
    pending = false;
    Count(samples, expected, statistics, violationText);
}

void ReadCharacterSamples(VisibilityReadback& r, std::uint32_t slot)
{
    CheckSlot(slot);
    const std::uint32_t index = CharacterResultIndex(slot);
    // The character's flag stands for both results of the slot; the attachment's own flag is not
    // consulted.
    if (!r.pending[index])
        return;
    std::uint64_t pair[2];
    ReadResults(r, index, 2, pair, "Read fenced character-only GPU samples");
    r.pending[index] = false;
    r.pending[index + 1] = false;
    Count(pair[0], r.expected[index], r.character, "Empty slot unexpectedly rendered character geometry");
    // An expected attachment with zero samples counts as a read but not as visible; an unexpected
    // zero leaves no trace in the statistics.
    if (r.expected[index + 1])
    {
        ++r.character.equipmentReads;
        if (pair[1] != 0)
            ++r.character.equipmentVisibleReads;
        r.character.equipmentMaximum = std::max(r.character.equipmentMaximum, pair[1]);
    }
    else if (pair[1] != 0)
        throw std::runtime_error("Unequipped or empty slot unexpectedly rendered attachment geometry");
}

void ReadNearbyPlayerSamples(VisibilityReadback& r, std::uint32_t slot)
{
    CheckSlot(slot);
    const std::uint32_t index = PlayerResultIndex(slot);
    ReadFencedSampleCount(r, index, r.pending[index], r.expected[index], r.players, kPlayerRead,
                          kPlayerViolation);
}

void ReadEntitySamples(VisibilityReadback& r, std::uint32_t slot, std::uint32_t kind)
{
    CheckSlot(slot);
    // Kind 4 would give index 9 + 3 * 4 = 21, one past the last result.
    if (kind >= kVisibilityEntityKinds)
        throw std::out_of_range("visibility entity kind");
    const std::uint32_t index = EntityResultIndex(kind, slot);
    ReadFencedSampleCount(r, index, r.pending[index], r.expected[index], r.entities[kind], kEntityRead,
                          kEntityViolation);
}

namespace
{

SampleStatistics CollectKinds(VisibilityReadback& r, std::initializer_list<std::uint32_t> kinds)
{
    SampleStatistics sum;
    for (std::uint32_t kind : kinds)
    {
        for (std::uint32_t slot = 0; slot < kVisibilityFrameSlots; ++slot)
            ReadEntitySamples(r, slot, kind);
        // Each kind's totals run on across calls, so they are added once per kind, after its slots
        // are read.
        sum = SumStatistics(sum, r.entities[kind]);
    }
    return sum;
}

} // namespace

SampleStatistics CollectCharacterVisibility(VisibilityReadback& r)
{
    for (std::uint32_t slot = 0; slot < kVisibilityFrameSlots; ++slot)
        ReadCharacterSamples(r, slot);
    return r.character;
}

SampleStatistics CollectPlayerVisibility(VisibilityReadback& r)
{
    for (std::uint32_t slot = 0; slot < kVisibilityFrameSlots; ++slot)
        ReadNearbyPlayerSamples(r, slot);
    return r.players;
}

SampleStatistics CollectEntityVisibility(VisibilityReadback& r)
{
    return CollectKinds(r, {0, 3, 1, 2});
}
SampleStatistics CollectMonsterVisibility(VisibilityReadback& r)
{
    return CollectKinds(r, {1, 2});
}
SampleStatistics CollectMovingMonsterVisibility(VisibilityReadback& r)
{
    return CollectKinds(r, {2});
}
SampleStatistics CollectMovingNpcVisibility(VisibilityReadback& r)
{
    return CollectKinds(r, {3});
}
SampleStatistics CollectNpcVisibility(VisibilityReadback& r)
{
    return CollectKinds(r, {0, 3});
}

} // namespace native
