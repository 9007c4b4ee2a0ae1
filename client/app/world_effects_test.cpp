/*
 * Drives the effects runtime with effect files held in memory and a small world state, with no
 * renderer. The tests queue events or swap maps, step update by hand, and then read which effects
 * the owners wear, how many map effects are placed and how often a file was loaded.
 */
#include "client/app/world_effects.h"

#include "client/data/cooked/world_asset_records.h"
#include "client/render/effects/effect_test_support.h"
#include "client/world/entity_effect_events.h"
#include "client/world/world_state.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

using effect_testing::EffectFiles;
using effect_testing::EmptyEffectData;
using effect_testing::GroupLibrary;
using effect_testing::SteadyDefinition;

struct WorldEffectsFixture
{
    // Declared before the effects because their loader comes from it; members are destroyed in
    // reverse order, so the effects go first.
    EffectFiles files;
    std::unique_ptr<WorldEffects> effects;
    // 101 is the player's own character, so events for it resolve to sources.ownPosition and need
    // no entry among the nearby characters.
    WorldState state{101, PlayerStatus{}, AuthoritativeInventory{}};
    EffectAnchorSources sources;

    WorldEffectsFixture()
    {
        files.files[u"Effect\\up.EFT"] = GroupLibrary({SteadyDefinition(2, 1)});
        files.files[u"Effect\\Map.EFT"] = GroupLibrary({SteadyDefinition(4, 1, true)});
        files.files[u"Effect\\LevelUp.EFT"] = GroupLibrary({SteadyDefinition(4, 1)});
        files.files[u"Effect\\RevengeMark_Notice_01.EFT"] = GroupLibrary({SteadyDefinition(4, 1)});
        files.files[u"Effect\\RevengeMark_Loop_01.EFT"] = GroupLibrary({SteadyDefinition(4, 1, true)});
        effects = std::make_unique<WorldEffects>(std::make_shared<EmptyEffectData>(), files.loader());
        sources.state = &state;
        sources.ownPosition = {10, 0, 10};
    }
};

TEST(WorldEffectsTest, TheRuntimeIsMadeOnceAndTheMapsEffectsFollowTheMap)
{
    WorldEffectsFixture f;
    f.effects->reset();
    // The second call takes the clearing path, which is why the load count below stays at 1.
    f.effects->reset();
    EXPECT_EQ(f.files.loads[u"Effect\\up.EFT"], 1); // loaded before play, once

    WorldEnvironment environment;
    environment.maniText = "Map.EFT";
    environment.effects = {{{{{5, 0, 5}, {0, 0, -1}, {0, 1, 0}}}, 0}, {{{{50, 0, 50}, {0, 0, -1}, {0, 1, 0}}}, 0}};
    f.effects->spawnMapEffects(&environment);
    EXPECT_EQ(f.effects->mapEffectsPlaced(), 2u);
    // The empty visibility function counts as everything visible, so the row at 50, 50 shows as
    // well as the one at 5, 5.
    f.effects->update(0.5f, f.sources, {});
    EXPECT_EQ(f.effects->system()->visibleMapEffects().size(), 2u);
    EXPECT_FALSE(f.effects->buildDrawList(EftBillboardFrames{}, {}).empty());

    // The fixture holds no such file, so the load fails after the old map's two effects were
    // already cleared.
    environment.maniText = "Missing.EFT";
    f.effects->spawnMapEffects(&environment);
    EXPECT_EQ(f.effects->mapEffectsPlaced(), 0u);
    EXPECT_TRUE(f.effects->system()->mapEffects().empty());
}

TEST(WorldEffectsTest, QueuedEventsDressTheirOwnersAndOwnersThatLeaveLoseTheirEffects)
{
    WorldEffectsFixture f;
    f.effects->reset();
    NearbyPlayer player;
    player.id = 9001;
    player.x = 12;
    f.state.nearbyCharacters.characters[9001] = player;
    const auto known = [](std::uint32_t) { return true; };
    // The payload's first two bytes, low byte first, are 0x2329, which is 9001, the player placed
    // above.
    WorldPacket level{0x0229, {0x29, 0x23, 0, 0, 1, 0, 0, 0}};
    f.state.effectEvents.push_back(*MakeRevengeMarkEvent(f.state.revengeMarkLevels, level, known));
    f.state.effectEvents.push_back(MakeLevelUpEffectEvent(101, 0));
    f.state.effectEvents.push_back(MakeLevelUpEffectEvent(555, 0)); // nobody: nothing attached
    f.effects->update(0.1f, f.sources, {});
    EXPECT_TRUE(f.state.effectEvents.empty());
    EXPECT_TRUE(f.effects->system()->isWearing(9001, 262));
    EXPECT_TRUE(f.effects->system()->isWearing(101, 3));
    EXPECT_EQ(f.effects->system()->owners(), (std::vector<std::uint32_t>{101, 9001}));

    // The notice ends and the mark follows it; the level-up fades after its 2.5 seconds.
    for (int i = 0; i < 30; ++i)
        f.effects->update(0.1f, f.sources, {});
    // The 30 steps of 0.1 and the one before them make about 3.1 seconds, past the 2.5 of the
    // level-up.
    EXPECT_TRUE(f.effects->system()->isWearing(9001, 265));
    EXPECT_FALSE(f.effects->system()->isWearing(101, 3));

    // With the character gone its id no longer resolves, so the next update removes the owner with
    // everything it wears.
    f.state.nearbyCharacters.characters.erase(9001);
    f.effects->update(0.1f, f.sources, {});
    EXPECT_FALSE(f.effects->system()->isWearing(9001, 265));
}

} // namespace
} // namespace native
