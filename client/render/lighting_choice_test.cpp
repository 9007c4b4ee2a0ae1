#include "client/render/lighting_choice.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace native
