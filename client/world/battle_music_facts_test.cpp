#include "client/world/battle_music_facts.h"

#include "client/world/world_state.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

NearbyPlayer Player(std::uint32_t id, std::optional<std::uint8_t> faction, float x)
{
    NearbyPlayer player;
    player.id = id;
    player.appearanceKnown = faction.has_value();
    player.faction = faction;
    player.x = x;
    return player;
}

// The decision sees an enemy only in a player of the other faction, in view with its
// appearance known, alive and not at a market stall, closer than 80 units.
TEST(BattleMusicFacts, OnlyALivingPresentPlayerOfTheOtherFactionWithinEightyIsAnEnemy)
{
    const std::shared_ptr<WorldState> state = MakeWorldState(5, PlayerStatus{}, AuthoritativeInventory{});
    auto& characters = state->nearbyCharacters.characters;
    const auto enemyNear = [&state]
    {
        WorldAudioFrame frame;
        CopyBattleMusicFacts(*state, 1, frame);
        EXPECT_TRUE(frame.battleFactsKnown);
        EXPECT_EQ(frame.ownId, 5u);
        return IsEnemyNearby(7, frame.ownId, frame.ownFaction, {0.0f, 0.0f, 0.0f}, frame.characters);
    };
    characters[10] = Player(10, 1, 5.0f);          // a friend
    characters[11] = Player(11, std::nullopt, 5.0f); // appearance not known yet
    characters[12] = Player(12, 0, 80.0f);          // an enemy just out of range
    EXPECT_FALSE(enemyNear());

    characters[13] = Player(13, 0, 79.9f);
    EXPECT_TRUE(enemyNear());
    characters[13].dead = true;
    EXPECT_FALSE(enemyNear());
    characters[13].dead = false;
    characters[13].marketOpen = true;
    EXPECT_FALSE(enemyNear());
}

// A duel or a guild battle under way holds the decision (the duel's music plays on the
// battle-music voice); idle, nothing holds it.
TEST(BattleMusicFacts, ADuelOrAGuildBattleHoldsTheDecision)
{
    const std::shared_ptr<WorldState> state = MakeWorldState(5, PlayerStatus{}, AuthoritativeInventory{});
    const auto blocked = [&state]
    {
        WorldAudioFrame frame;
        CopyBattleMusicFacts(*state, 1, frame);
        return frame.combatBlocked;
    };
    EXPECT_FALSE(blocked());
    state->duelChallenge.state = 1;
    EXPECT_TRUE(blocked());
    state->duelChallenge.state = 0;
    state->duelState.state = 3;
    EXPECT_TRUE(blocked());
    state->duelState.state = 0;
    EXPECT_FALSE(blocked());
}

} // namespace
} // namespace native
