#pragma once
// Occlusion-query results that prove what the scene drew: the scene passes resolve per-slot
// queries into one readback buffer and flag them pending with whether geometry was expected;
// the results are read once the slot's frame has completed ("fenced") and folded into running
// statistics. Something that should be gone yet produced samples stops the run.

#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>

namespace native
{

inline constexpr std::uint32_t kVisibilityResultCount = 21;
inline constexpr std::uint32_t kVisibilityFrameSlots = 3;
inline constexpr std::uint32_t kVisibilityEntityKinds =
    4; // 0 NPCs, 1 monsters, 2 moving monsters, 3 moving NPCs

constexpr std::uint32_t CharacterResultIndex(std::uint32_t slot)
{
    return 2 * slot;
}
constexpr std::uint32_t AttachmentResultIndex(std::uint32_t slot)
{
    return 2 * slot + 1;
}
constexpr std::uint32_t PlayerResultIndex(std::uint32_t slot)
{
    return 6 + slot;
}
constexpr std::uint32_t EntityResultIndex(std::uint32_t kind, std::uint32_t slot)
{
    return 9 + 3 * kind + slot;
}

struct SampleStatistics
{
    std::uint64_t reads = 0;        // sampled frames
    std::uint64_t visibleReads = 0; // expected and non-zero
    std::uint64_t emptyReads = 0;   // not expected (and zero)
    std::uint64_t maximum = 0;
    std::uint64_t minimum = std::numeric_limits<std::uint64_t>::max();
    // Counted by the scene passes for the character group (animated frames, focus changes);
    // sums of the same shape for the others.
    std::uint64_t animatedFrames = 0;
    std::uint64_t focusChanges = 0;
    std::uint64_t equipmentReads = 0;
    std::uint64_t equipmentVisibleReads = 0;
    std::uint64_t equipmentMaximum = 0;
    std::uint64_t mostEquippedParts = 0;
};
using VisibilityStats = SampleStatistics;

// Adds the counts, keeps the larger maximum and the smaller minimum, adds the four counts that
// follow the minimum and keeps the larger of the last two.
SampleStatistics SumStatistics(const SampleStatistics& a, const SampleStatistics& b);

struct VisibilityReadback
{
    std::unique_ptr<platform::gpu::Resource> buffer; // kVisibilityResultCount u64, readback heap
    std::array<bool, kVisibilityResultCount> pending{};
    std::array<bool, kVisibilityResultCount> expected{}; // index 2s+1: equipment expected
    SampleStatistics character;
    SampleStatistics players;
    std::array<SampleStatistics, kVisibilityEntityKinds> entities;

    void create(platform::gpu::Device& device);
};

// The common reader: nothing when not pending; otherwise reads the result, clears the flag and
// updates the statistics, throwing violationText for samples that were not expected.
void ReadFencedSampleCount(VisibilityReadback& readback, std::uint32_t index, bool& pending, bool expected,
                           SampleStatistics& statistics, std::string_view readStep,
                           std::string_view violationText);

void ReadCharacterSamples(VisibilityReadback& readback, std::uint32_t slot);
void ReadNearbyPlayerSamples(VisibilityReadback& readback, std::uint32_t slot);
void ReadEntitySamples(VisibilityReadback& readback, std::uint32_t slot, std::uint32_t kind);

inline void ReadCharacterVisibilitySlot(VisibilityReadback& r, std::uint32_t slot)
{
    ReadCharacterSamples(r, slot);
}
inline void ReadPlayerVisibilitySlot(VisibilityReadback& r, std::uint32_t slot)
{
    ReadNearbyPlayerSamples(r, slot);
}
inline void ReadEntityVisibilitySlot(VisibilityReadback& r, std::uint32_t slot, std::uint32_t kind)
{
    ReadEntitySamples(r, slot, kind);
}

// Read every pending slot of the group(s), then return the running totals.
SampleStatistics CollectCharacterVisibility(VisibilityReadback& readback);
SampleStatistics CollectPlayerVisibility(VisibilityReadback& readback);
SampleStatistics CollectEntityVisibility(VisibilityReadback& readback);  // kinds 0, 3, 1, 2
SampleStatistics CollectMonsterVisibility(VisibilityReadback& readback); // kinds 1, 2
SampleStatistics CollectMovingMonsterVisibility(VisibilityReadback& readback);
SampleStatistics CollectMovingNpcVisibility(VisibilityReadback& readback);
SampleStatistics CollectNpcVisibility(VisibilityReadback& readback); // kinds 0, 3

} // namespace native
