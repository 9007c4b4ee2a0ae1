// The cape weaver against the test realm: its dialog opens the cape customisation window, the
// realm's cape goes into the slot, a front pattern and a colour are chosen and Combine sends
// the design; the realm's answer writes it onto the cape and takes the fee, and the window and
// the interaction close. A second visit removes the design again.

#include "client/app/world_entry_flow.h"
#include "client/features/trade/world_market_desk.h"
#include "client/app/world_test_hosts.h"
#include "client/foundation/run_report.h"
#include "client/ui/front_end_flow.h"
#include "client/world/world_state.h"
#include "tools/realm/realm_cape_scene.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>


namespace native
{
namespace
{

TEST(WorldCapeRealm, CombineWritesTheDesignAndDeleteTakesItOff)
{
    realm::TestRealmConfig config = testing::OneCharacterRealmConfig();
    config.worldCape = true;
    realm::TestRealm realm(config);

    testing::RealmWorld world(realm, testing::DemoTablesFlowConfig());
    WorldEntryFlow& flow = world.flow;
    const auto pump = [&world](auto&& condition) { return world.pump(condition); };
    const auto locked = [&world](auto&& read) { return world.locked(read); };
    ASSERT_TRUE(world.enter(realm::kRealmCapeWeaverId));
    ASSERT_TRUE(pump([&] {
        return locked([](WorldState& s)
                      { return s.inventory.at(realm::kRealmCapeBag, realm::kRealmCapeSlot).occupied &&
                               s.ownStatus.level == realm::kRealmCapeLevel &&
                               s.ownStatus.money == realm::kRealmCapeGold; });
    }));

    // The weaver's service button opens the window beside the bag sheet.
    CapeWindow& cape = flow.market().cape();
    flow.trade().startNpcInteraction(realm::kRealmCapeWeaverId);
    ASSERT_TRUE(flow.trade().dialogOpen());
    flow.trade().runNpcDialogButton(2);
    ASSERT_TRUE(cape.open());
    EXPECT_EQ(cape.patternCounts().patterns, 2); // the demo's emblem lists
    const auto click = [&](std::int32_t rx, std::int32_t ry)
    {
        const std::int32_t x = cape.origin()[0] + rx, y = cape.origin()[1] + ry;
        EXPECT_TRUE(flow.trade().npcWindowsMouseDown(x, y));
        EXPECT_TRUE(flow.trade().npcWindowsMouseUp(x, y));
    };
    cape.placeBagItem(MakeInventoryAddress(realm::kRealmCapeBag, realm::kRealmCapeSlot));
    ASSERT_TRUE(cape.design().itemPlaced);
    click(335, 160);     // the front pattern forward: pattern 0
    click(335, 160);     // and pattern 1
    click(300, 100);     // the front part selected
    click(409 + 5, 221 + 34 + 5); // colour 6
    click(30, 460);      // Combine
    EXPECT_TRUE(realm.waitForEvent("cape-design 1 20 2 0 0 6 35 35", 5000));
    ASSERT_TRUE(pump([&] { return !cape.open(); }));
    EXPECT_FALSE(flow.trade().dialogOpen());
    EXPECT_EQ(locked([](WorldState& s) { return s.inventory.at(realm::kRealmCapeBag, realm::kRealmCapeSlot).gems; }),
              (std::array<std::uint8_t, 6>{2, 0, 0, 6, 35, 35}));
    EXPECT_EQ(locked([](WorldState& s) { return s.ownStatus.money; }), realm::kRealmCapeGold - realm::kRealmCapeFee);

    // A second visit: Delete takes the design off.
    flow.trade().startNpcInteraction(realm::kRealmCapeWeaverId);
    ASSERT_TRUE(flow.trade().dialogOpen());
    flow.trade().runNpcDialogButton(2);
    ASSERT_TRUE(cape.open());
    cape.placeBagItem(MakeInventoryAddress(realm::kRealmCapeBag, realm::kRealmCapeSlot));
    EXPECT_EQ(cape.design().pattern[0], 1);
    click(150, 460); // Delete
    EXPECT_TRUE(realm.waitForEvent("cape-clear 1 20", 5000));
    ASSERT_TRUE(pump([&] { return !cape.open(); }));
    EXPECT_EQ(locked([](WorldState& s) { return s.inventory.at(realm::kRealmCapeBag, realm::kRealmCapeSlot).gems; }),
              (std::array<std::uint8_t, 6>{}));
}

} // namespace
} // namespace native
