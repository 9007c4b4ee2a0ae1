// The bank and the guild house keeper against the test realm: the banker's action opens the
// bank with the items the realm keeps, one is dragged over the bags and lands in the bag cell
// the realm names; the guild house keeper's action opens its window over the service table the
// game data's guild house table reads over the defaults, and the service manager hides it; the
// guild's leader buys a service level there and the level the realm answers is held.

#include "client/app/world_entry_flow.h"
#include "client/app/world_test_hosts.h"
#include "client/features/items/bag_window.h"
#include "client/foundation/run_report.h"
#include "client/ui/front_end_flow.h"
#include "client/world/guild_model.h"
#include "client/world/world_state.h"
#include "tools/fixtures/demo_tables.h"
#include "tools/realm/realm_bank_scene.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <mutex>

namespace native
{
namespace
{

realm::TestRealmConfig BankRealmConfig()
{
    realm::TestRealmConfig config;
    config.accounts = {{"alice", "wonder", 0, 4242, 0}};
    config.servers = {{1, 0, 10, 1000, "Ashfall", {127, 0, 0, 1}, 0}};
    config.characters = {realm::ParseRealmCharacter("2:101:Aria:0:2:1")};
    config.worldLeaveReplies = true;
    config.worldInventory = true;
    config.worldBank = true;
    config.worldGuildScene = true;
    config.worldGuildInvitation = false;
    config.worldGuildHouse = true;
    return config;
}

TEST(WorldBankRealm, AStoredItemIsWithdrawnIntoTheBagCellTheRealmNames)
{
    realm::TestRealm realm(BankRealmConfig());
    testing::RealmWorld world(realm, testing::DemoTablesFlowConfig());
    WorldEntryFlow& flow = world.flow;
    const auto cell = [&](std::uint8_t bag, std::uint8_t slot)
    {
        std::lock_guard lock(flow.worldState()->mutex);
        return flow.worldState()->inventory.at(bag, slot);
    };
    flow.EnterWorld();
    ASSERT_TRUE(world.pump([&] { return flow.inWorld(); }));
    ASSERT_TRUE(world.pump([&] { return flow.trade().bankStore().occupiedCount() == 3; }));
    flow.quests().saveAnnouncementShown();

    // The banker's main button opens the bank beside the item sheet, on its first tab.
    flow.trade().startNpcInteraction(realm::kRealmBankerId);
    ASSERT_TRUE(flow.trade().dialogOpen());
    flow.trade().runNpcDialogButton(2);
    ASSERT_EQ(flow.trade().serviceKind(), kNpcWindowBank);
    const BankWindowState& bank = flow.trade().bankWindow().state();
    StorageWindowView view = flow.trade().bankView(bank.x + 15 + 39 + 16, bank.y + 146 + 16);
    ASSERT_TRUE(view.open);
    ASSERT_EQ(view.items.size(), 2u); // the sword and the potions
    EXPECT_EQ(view.tooltipName, u"Demo Sword");
    EXPECT_EQ(view.texts.front().text, u"Banker");
    // The second tab holds the charm.
    EXPECT_TRUE(flow.trade().npcWindowsMouseDown(bank.x + 80, bank.y + 120));
    EXPECT_TRUE(flow.trade().npcWindowsMouseUp(bank.x + 80, bank.y + 120));
    view = flow.trade().bankView(0, 0);
    ASSERT_EQ(view.items.size(), 1u);
    EXPECT_EQ(view.items[0].item.type, 42);

    // Back on the first tab, the sword is dragged onto a bag cell of the sheet.
    flow.trade().npcWindowsMouseDown(bank.x + 20, bank.y + 120);
    flow.trade().npcWindowsMouseUp(bank.x + 20, bank.y + 120);
    std::optional<std::pair<std::uint8_t, std::uint8_t>> free;
    for (std::uint8_t slot = 0; slot < 24 && !free; ++slot)
        if (!cell(1, slot).occupied)
            free = {1, slot};
    ASSERT_TRUE(free);
    EXPECT_TRUE(flow.trade().npcWindowsMouseDown(bank.x + 15 + 39 + 16, bank.y + 146 + 16));
    EXPECT_TRUE(bank.carrying);
    const auto [sheetX, sheetY] = flow.items().sheetOrigin();
    const ItemRect target = BagCellRect(0);
    EXPECT_TRUE(flow.trade().npcWindowsMouseUp(sheetX + target.x + 10, sheetY + target.y + 10));
    EXPECT_TRUE(realm.waitForEvent("bank-withdraw 1 npc " + std::to_string(realm::kRealmBankerId) + " into 1." +
                                       std::to_string(free->second),
                                   5000));
    ASSERT_TRUE(world.pump([&] { return flow.trade().bankStore().places[1].type == 0; }));
    EXPECT_TRUE(cell(1, free->second).occupied);
    EXPECT_EQ(cell(1, free->second).type, 1);
    EXPECT_EQ(flow.trade().bankStore().places[1].type, 0);
    EXPECT_EQ(flow.trade().bankView(0, 0).items.size(), 1u);
}

TEST(WorldBankRealm, TheGuildHouseKeeperOpensItsWindowOverTheGuildHouseTable)
{
    realm::TestRealm realm(BankRealmConfig());
    testing::RealmWorld world(realm, testing::DemoTablesFlowConfig());
    WorldEntryFlow& flow = world.flow;
    flow.EnterWorld();
    ASSERT_TRUE(world.pump([&] { return flow.inWorld(); }));
    flow.quests().saveAnnouncementShown();
    // The block of the demo guild house table: the guild shop's second level costs 1200 Merit;
    // the storage's highest levels keep the defaults.
    const ServiceAttributeTable& table = flow.trade().guildHouseWindows().serviceAttributes();
    EXPECT_EQ(FindServiceAttribute(table, 2, 1)->price, 1200);
    EXPECT_EQ(FindServiceAttribute(table, 6, 5)->price, 5000);

    // The keeper's window: the guild ranking first, then the services held.
    // The keeper comes with the guild scene, after the world is ready.
    ASSERT_TRUE(world.pump(
        [&]
        {
            flow.trade().startNpcInteraction(realm::kRealmGuildHouseKeeperId);
            return flow.trade().dialogOpen();
        }));
    flow.trade().runNpcDialogButton(2);
    ASSERT_EQ(flow.trade().serviceKind(), kNpcWindowGuildHouse);
    const GuildHouseView house = flow.trade().guildHouseView(0, 0);
    ASSERT_TRUE(house.open);
    EXPECT_EQ(house.texts.front().text, u"House Keeper");
    EXPECT_TRUE(realm.waitForEvent("guild-merit-request", 5000));
    // The service manager over it hides it.
    flow.trade().openServiceManagerWindow();
    ASSERT_EQ(flow.trade().serviceKind(), kNpcWindowServiceManager);
    EXPECT_FALSE(flow.trade().guildHouseView(0, 0).open);
    EXPECT_TRUE(flow.trade().serviceManagerView(0, 0).open);
}

TEST(WorldBankRealm, TheLeaderBuysAServiceLevelAndItsRowMovesUp)
{
    realm::TestRealm realm(BankRealmConfig());
    testing::RealmWorld world(realm, testing::DemoTablesFlowConfig());
    WorldEntryFlow& flow = world.flow;
    flow.EnterWorld();
    ASSERT_TRUE(world.pump([&] { return flow.inWorld(); }));
    flow.quests().saveAnnouncementShown();
    ASSERT_TRUE(world.pump(
        [&]
        {
            flow.trade().startNpcInteraction(realm::kRealmGuildHouseKeeperId);
            return flow.trade().dialogOpen() && !flow.guildModel().upgrades.empty() &&
                   !flow.guildModel().members.empty();
        }));
    // The manager asks for the guild's Merit as it opens; the realm answers with its figure.
    flow.trade().openServiceManagerWindow();
    ASSERT_TRUE(world.pump([&] { return flow.guildModel().houseFigure == realm::kRealmGuildMerit; }));
    flow.trade().startNpcInteraction(realm::kRealmGuildHouseKeeperId);
    flow.trade().openServiceManagerWindow();
    const ServiceManagerState& manager = flow.trade().guildHouseWindows().serviceManager();
    ASSERT_TRUE(manager.open);
    ASSERT_TRUE(manager.canManage) << "the realm's character leads its guild";
    // "Manager" shows the offers; the Merit the realm keeps makes some affordable.
    flow.trade().npcWindowsMouseDown(manager.x + 150, manager.y + 320);
    flow.trade().npcWindowsMouseUp(manager.x + 150, manager.y + 320);
    ASSERT_EQ(manager.status.mode, 1);
    // The window's own step works out the Merit left over the upkeep.
    flow.trade().updateNpcServices();
    ASSERT_GT(manager.status.availableMerit, 0u);
    for (std::int32_t row = 0; row < 8 && !manager.purchaseChosen; ++row)
    {
        flow.trade().npcWindowsMouseDown(manager.x + 520, manager.y + 86 + 43 * row + 8);
        flow.trade().npcWindowsMouseUp(manager.x + 520, manager.y + 86 + 43 * row + 8);
    }
    ASSERT_TRUE(manager.purchaseChosen) << "an affordable row's button asks";
    const ServiceAttribute chosen = manager.chosenService;
    const auto heldLevel = [&]() -> int
    {
        for (const GuildUpgrade& upgrade : flow.guildModel().upgrades)
            if (static_cast<std::uint16_t>(upgrade.id) == chosen.key)
                return upgrade.level;
        return -1;
    };
    ASSERT_EQ(heldLevel() + 1, chosen.level);
    flow.trade().answerYesNoPrompt(kPromptServicePurchase, true);
    EXPECT_TRUE(realm.waitForEvent(
        "guild-service-buy " + std::to_string(chosen.key) + " " + std::to_string(chosen.level), 5000));
    ASSERT_TRUE(world.pump([&] { return heldLevel() == chosen.level; }));
    // The Merit the realm took is the guild's now.
    ASSERT_TRUE(world.pump([&] { return flow.guildModel().houseFigure == realm::kRealmGuildMerit - 500; }));
}

} // namespace
} // namespace native
