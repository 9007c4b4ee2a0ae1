/*
 * Checks the memory thresholds with values exactly on them and one byte below, then the view
 * distance scale in all three lighting modes and the fallback to level 1 for range options outside
 * 0 to 2.
 */
#include "client/render/lighting_choice.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

namespace native
{
namespace
{

TEST(DefaultLighting, ChosenByAdapterMemory)
{
    constexpr std::uint64_t gib = std::uint64_t{1} << 30;
    const std::pair<std::uint64_t, LightingChoice> cases[] = {
        {8 * gib, {1, 2}},     {7 * gib, {1, 2}},         {7 * gib - 1, {1, 1}},
        {7 * gib / 2, {1, 1}}, {7 * gib / 2 - 1, {0, 2}}, {0, {0, 2}}};
    for (const auto& [memory, choice] : cases)
    {
        const LightingChoice chosen = DefaultLightingChoice(memory);
        EXPECT_EQ(chosen.mode, choice.mode) << memory;
        EXPECT_EQ(chosen.presetRow, choice.presetRow) << memory;
    }
}

TEST(WorldViewDistance, ScaleFollowsTheModernPathAndLevelTheRangeOption)
{
    ModernSettings settings{};
    settings[16] = 3; // "3x"
    EXPECT_EQ(WorldViewDistanceScale(0, settings), 1.0f);
    EXPECT_EQ(WorldViewDistanceScale(1, settings), 3.0f);
    EXPECT_EQ(WorldViewDistanceScale(2, settings), 3.0f);
    settings[16] = 1;
    EXPECT_EQ(WorldViewDistanceScale(1, settings), 1.5f);
    // Setting 16 picks the scale, 1 giving 1.5 and 3 giving 3.0, while 4 is rejected with an
    // exception. The check uses mode 1 because mode 0 returns before it reads the settings.
    settings[16] = 4;
    EXPECT_THROW(WorldViewDistanceScale(1, settings), std::out_of_range);

    const std::pair<std::int32_t, std::int32_t> levels[] = {{0, 0}, {1, 1}, {2, 2}, {-1, 1}, {3, 1}};
    for (const auto& [option, level] : levels)
        EXPECT_EQ(WorldViewDistanceLevel(option), level) << option;
}

} // namespace
} // namespace native
