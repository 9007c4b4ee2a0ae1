// The gambling house against the test realm: the croupier's opponent choice seats the character
// at the cheapest table (0x3101), the world fades out and world\strip.wld loads in its place; a
// bet and a deal turn up nine cards that win, the winnings are taken, and leaving carries the
// final money back to the map through the map transfer.

#include "client/app/world_entry_flow.h"
#include "client/features/shop/world_reward_desk.h"
#include "client/app/world_test_hosts.h"
#include "client/foundation/run_report.h"
#include "client/ui/front_end_flow.h"
#include "client/world/world_state.h"
#include "tools/realm/realm_rewards_scene.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

namespace native
{
namespace
{

constexpr std::uint32_t kLeftDown = 0x0201;
constexpr std::uint32_t kLeftUp = 0x0202;

TEST(WorldGamblingRealm, AVisitDealsNineCardsAndCarriesTheFinalMoneyBack)
{
    realm::TestRealmConfig config = testing::OneCharacterRealmConfig();
    config.worldGambling = true;
    realm::TestRealm realm(config);

    testing::RealmWorld world(realm, testing::DemoTablesFlowConfig({u"world\\strip.wld"}));
    // The screen the renderer reports, on which the panel is placed.
    world.report.render.width = 1024;
    world.report.render.height = 768;
    WorldEntryFlow& flow = world.flow;
    const auto pump = [&world](auto&& condition) { return world.pump(condition); };
    ASSERT_TRUE(world.enter(realm::kRealmCroupierId));
    ASSERT_TRUE(pump([&] { return world.locked([](WorldState& s) { return s.ownStatus.money == 100000; }); }));

    // The croupier's service button opens the opponent choice; the first table, then Move.
    OpponentChoiceWindow& opponents = flow.rewards().opponents();
    ASSERT_TRUE(world.talkTo(realm::kRealmCroupierId));
    flow.trade().runNpcDialogButton(2);
    ASSERT_TRUE(opponents.open());
    const auto press = [&](std::int32_t rx, std::int32_t ry)
    {
        const std::int32_t x = opponents.origin[0] + rx, y = opponents.origin[1] + ry;
        EXPECT_TRUE(flow.trade().npcWindowsMouseDown(x, y));
        EXPECT_TRUE(flow.trade().npcWindowsMouseUp(x, y));
    };
    press(278 + 20, 101 + 5);
    EXPECT_EQ(opponents.chosen, 0);
    press(293 + 30, 323 + 10);
    EXPECT_TRUE(realm.waitForEvent("gambling-join 0", 5000));

    // The house holds only the dealer and the player: the croupier the world showed is gone
    // as the visit starts.
    ASSERT_TRUE(pump([&] { return flow.gamblingHouseRunning(); }));
    EXPECT_TRUE(world.locked(
        [](WorldState& s)
        {
            return s.nearbyEntities.entities.empty() && s.nearbyMonsters.records.empty() &&
                   s.nearbyCharacters.characters.empty();
        }));

    // The fade, the load of the house on the pool and the entry.
    ASSERT_TRUE(pump([&] { return flow.gamblingHouseEntered(); }));
    EXPECT_NE(world.report.world.world_source.find("strip.wld"), std::string::npos);

    // The panel's buttons (bet, deal, take, double, leave) on a 1024 x 768 screen: each is
    // pressed every tenth frame until the realm hears its request (the panel takes none while it
    // fades in, a reply is awaited, the cards turn or the winnings are counted).
    const auto button = [&](std::int32_t index, const char* event)
    {
        constexpr std::array<std::int32_t, 5> kButtonX{228, 311, 394, 518, 608};
        const std::intptr_t at = (156 + kButtonX[static_cast<std::size_t>(index)] + 41) | ((91 + 530 + 18) << 16);
        int frames = 0;
        return pump([&]
        {
            if (realm.waitForEvent(event, 0))
                return true;
            if (frames++ % 10 == 0)
            {
                flow.gamblingHouseMouse(kLeftDown, 0, at);
                flow.gamblingHouseMouse(kLeftUp, 0, at);
            }
            return false;
        });
    };
    // A press holds the pointer for the camera's drag and the release gives it back.
    {
        const std::intptr_t at = 300 | (300 << 16);
        flow.gamblingHouseMouse(kLeftDown, 0, at);
        EXPECT_TRUE(world.host.captured);
        flow.gamblingHouseMouse(kLeftUp, 0, at);
        EXPECT_FALSE(world.host.captured);
    }
    ASSERT_TRUE(button(0, "gambling-bet"));
    ASSERT_TRUE(button(1, "gambling-deal"));
    ASSERT_TRUE(button(2, "gambling-take"));
    ASSERT_TRUE(button(4, "gambling-leave"));

    // Bet 100 of 100000, three times the bet won and taken: the map again with 100200.
    ASSERT_TRUE(pump([&] {
        return !flow.gamblingHouseRunning() && world.report.world.world_source.find("strip.wld") == std::string::npos;
    }));
    EXPECT_EQ(world.locked([](WorldState& s) { return s.ownStatus.money; }), 100200u);
}

} // namespace
} // namespace native
