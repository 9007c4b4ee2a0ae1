// The realm's neighbours: Dara stands two steps ahead of the spawn and Oren keeps a stall under
// its sign; a player card asked for Dara comes back with her four worn items, which the player
// card takes over and opens with, and which the realm records.

#include "client/app/world_entry_flow.h"
#include "client/app/world_test_hosts.h"
#include "client/features/skills_party/player_card.h"
#include "client/features/skills_party/player_menu.h"
#include "client/world/world_state.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace native
{
namespace
{

TEST(WorldInspectRealm, ANeighbourIsInspectedAndAStallHolderShowsItsTitle)
{
    realm::TestRealmConfig config;
    config.accounts = {{"alice", "wonder", 0, 4242, 0}};
    config.servers = {{1, 0, 10, 1000, "Ashfall", {127, 0, 0, 1}, 0}};
    config.characters = {realm::ParseRealmCharacter("2:101:Aria:0:2:1")};
    config.worldLeaveReplies = true;
    config.worldNeighbours = true;
    realm::TestRealm realm(config);

    testing::RealmWorld world(realm, testing::DemoTablesFlowConfig());
    WorldEntryFlow& flow = world.flow;
    const auto locked = [&](auto&& read)
    {
        std::lock_guard lock(flow.worldState()->mutex);
        return read(*flow.worldState());
    };
    flow.EnterWorld();
    ASSERT_TRUE(world.pump([&] { return flow.inWorld(); }));
    ASSERT_TRUE(world.pump([&] {
        return locked([](WorldState& s)
                      {
                          const auto oren = s.nearbyCharacters.characters.find(realm::kRealmStallHolderId);
                          return s.nearbyCharacters.characters.contains(realm::kRealmNeighbourId) &&
                                 oren != s.nearbyCharacters.characters.end() && oren->second.marketOpen;
                      });
    }));
    EXPECT_EQ(locked([](WorldState& s) { return s.nearbyCharacters.characters.at(realm::kRealmStallHolderId).marketTitle; }),
              "Oren's Fine Blades");

    // The menu offers Inspect on Dara (no stall) and View stall, not Inspect, on Oren.
    PlayerMenuContext dara;
    dara.targetId = realm::kRealmNeighbourId;
    dara.ownId = 101;
    dara.targetKnown = true;
    const std::vector<std::int32_t> daraActions = PlayerMenuActions(dara);
    EXPECT_NE(std::find(daraActions.begin(), daraActions.end(), 9), daraActions.end());
    PlayerMenuContext oren = dara;
    oren.targetId = realm::kRealmStallHolderId;
    oren.targetMarketOpen = 1;
    const std::vector<std::int32_t> orenActions = PlayerMenuActions(oren);
    EXPECT_EQ(std::find(orenActions.begin(), orenActions.end(), 9), orenActions.end());
    EXPECT_NE(std::find(orenActions.begin(), orenActions.end(), 4), orenActions.end());

    // Inspect at a step's distance sends the card request; the answer opens the card.
    PlayerMenuActionInput input;
    input.targetId = realm::kRealmNeighbourId;
    input.targetSeen = true;
    input.selectedId = realm::kRealmNeighbourId;
    input.distance = 2.5f;
    const PlayerMenuResult result = RunPlayerMenuAction(9, input);
    ASSERT_TRUE(result.packet);
    locked([&](WorldState& s) { s.outgoingPackets.push_back(*result.packet); return 0; });
    EXPECT_TRUE(realm.waitForEvent("player-card 9060", 5000));
    ASSERT_TRUE(world.pump([&] { return locked([](WorldState& s) { return s.playerCardItems.has_value(); }); }));
    PlayerCard card;
    card.subjectId = *result.cardId;
    auto answer = locked([](WorldState& s) { return s.playerCardItems; });
    StepPlayerCard(card, answer, 400, 400, std::nullopt, std::nullopt);
    EXPECT_TRUE(card.open);
    ASSERT_EQ(card.items.size(), 4u);
    EXPECT_EQ(card.items[3].slot, 5);
    EXPECT_EQ(CraftCodeText(card.items[3].item), "Brin's blade");
}

} // namespace
} // namespace native
