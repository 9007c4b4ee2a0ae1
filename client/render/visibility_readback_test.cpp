/*
 * Checks the readers' rules on a test device by writing sample counts straight into the readback
 * buffer and raising the flags that go with them. Each test first reads legal results and compares
 * the statistics, then plants samples where none were expected and checks the exact message, and
 * last passes an index out of range.
 */
#include "client/render/visibility_readback.h"
#include "platform/gpu/test_gpu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace native
{
namespace
{

using namespace platform::gpu;

// Results are written into the readback buffer by hand here; the layer's own tests show that
// resolved occlusion queries land there with exact sample counts.
class VisibilityReadbackTest : public ::testing::Test
{
  protected:
    void SetUp() override { readback.create(*gpu.device); }

    // Stands in for the scene pass: stores one u64 at its byte offset, then sets both flags,
    // without which the readers would skip the result or judge it wrongly.
    void resolve(std::uint32_t index, std::uint64_t samples, bool expected)
    {
        void* data = nullptr;
        ASSERT_EQ(kOk, readback.buffer->map(0, nullptr, &data));
        std::memcpy(static_cast<std::uint8_t*>(data) + index * 8, &samples, 8);
        readback.buffer->unmap(0, nullptr);
        readback.pending[index] = true;
        readback.expected[index] = expected;
    }

    // Catches runtime_error only. The range checks throw out_of_range, which is a logic_error and
    // would pass through, so those cases use EXPECT_THROW.
    void expectThrow(const std::function<void()>& f, const std::string& text)
    {
        try
        {
            f();
            ADD_FAILURE() << "expected " << text;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ(text, e.what());
        }
    }

    TestGpu gpu;
    VisibilityReadback readback;
};

TEST_F(VisibilityReadbackTest, CharacterSlotRules)
{
    // Slot 0: a visible character hidden behind the interface, equipment visible.
    resolve(CharacterResultIndex(0), 0, true);
    resolve(AttachmentResultIndex(0), 40, true);
    // Slot 1: an empty slot that drew nothing.
    resolve(CharacterResultIndex(1), 0, false);
    resolve(AttachmentResultIndex(1), 0, false);
    ReadCharacterSamples(readback, 0);
    ReadCharacterSamples(readback, 1);
    ReadCharacterSamples(readback, 1); // not pending again: nothing changes
    ReadCharacterSamples(readback, 2); // never resolved
    // A copy, so the violations planted further down do not alter the values compared here.
    const SampleStatistics s = readback.character;
    EXPECT_EQ(2u, s.reads);
    EXPECT_EQ(0u, s.visibleReads);
    EXPECT_EQ(1u, s.emptyReads);
    EXPECT_EQ(0u, s.minimum);
    EXPECT_EQ(1u, s.equipmentReads);
    EXPECT_EQ(1u, s.equipmentVisibleReads);
    EXPECT_EQ(40u, s.equipmentMaximum);

    // The attachment result of slot 2 is not needed, since the character count throws before it is
    // looked at.
    resolve(CharacterResultIndex(2), 1, false);
    expectThrow([&] { ReadCharacterSamples(readback, 2); },
                "Empty slot unexpectedly rendered character geometry");
    // The 900 character samples are expected and pass, which lets the check reach the 3 unexpected
    // attachment samples.
    resolve(CharacterResultIndex(0), 900, true);
    resolve(AttachmentResultIndex(0), 3, false);
    expectThrow([&] { ReadCharacterSamples(readback, 0); },
                "Unequipped or empty slot unexpectedly rendered attachment geometry");
    EXPECT_THROW(ReadCharacterSamples(readback, 3), std::out_of_range);
}

TEST_F(VisibilityReadbackTest, PlayersAndEntitiesFoldIntoTheirGroups)
{
    resolve(PlayerResultIndex(0), 12, true);
    resolve(PlayerResultIndex(2), 0, false);
    resolve(EntityResultIndex(1, 0), 5, true);
    resolve(EntityResultIndex(2, 1), 30, true);
    resolve(EntityResultIndex(0, 2), 0, false);
    const SampleStatistics players = CollectPlayerVisibility(readback);
    EXPECT_EQ(2u, players.reads);
    EXPECT_EQ(1u, players.visibleReads);
    EXPECT_EQ(1u, players.emptyReads);
    EXPECT_EQ(12u, players.maximum);
    const SampleStatistics monsters = CollectMonsterVisibility(readback);
    EXPECT_EQ(2u, monsters.visibleReads);
    EXPECT_EQ(30u, monsters.maximum);
    EXPECT_EQ(5u, monsters.minimum);
    const SampleStatistics npcs = CollectNpcVisibility(readback);
    EXPECT_EQ(1u, npcs.emptyReads);
    EXPECT_EQ(std::numeric_limits<std::uint64_t>::max(), npcs.minimum); // never expected
    // The untouched minimum of the NPCs gives way to the monsters' 5.
    EXPECT_EQ(5u, SumStatistics(npcs, monsters).minimum);
    // All three entity results were already read by the two collects above; the total stays 3
    // because cleared flags stop a second count.
    EXPECT_EQ(3u, CollectEntityVisibility(readback).reads);

    resolve(PlayerResultIndex(1), 2, false);
    expectThrow([&] { ReadNearbyPlayerSamples(readback, 1); },
                "Removed nearby players unexpectedly rendered geometry");
    resolve(EntityResultIndex(3, 0), 2, false);
    // The reader takes slot before kind, the reverse of EntityResultIndex.
    expectThrow([&] { ReadEntitySamples(readback, 0, 3); },
                "Removed/unsupported entities unexpectedly rendered geometry");
    EXPECT_THROW(ReadEntitySamples(readback, 0, 4), std::out_of_range);
}

} // namespace
} // namespace native
