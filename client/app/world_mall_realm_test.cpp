// The item mall against the test realm: the balance, the waiting gift and the server's clock
// arrive at world entry; a purchase (0x2602) comes back with its bag cell, a gift is sent after
// its two questions, and a gift box cell dropped on the bags (0x2607) moves into them.

#include "client/app/world_entry_flow.h"
#include "client/app/world_test_hosts.h"
#include "client/features/shop/point_shop.h"
#include "client/world/world_state.h"
#include "tools/fixtures/demo_tables.h"
#include "tools/realm/realm_mall_scene.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <mutex>

namespace native
{
namespace
{

TEST(WorldMallRealm, PurchaseGiftAndGiftBoxTake)
{
    realm::TestRealmConfig config;
    config.accounts = {{"alice", "wonder", 0, 4242, 0}};
    config.servers = {{1, 0, 10, 1000, "Ashfall", {127, 0, 0, 1}, 0}};
    config.characters = {realm::ParseRealmCharacter("2:101:Aria:0:2:1")};
    config.worldLeaveReplies = true;
    config.worldInventory = true;
    config.worldItemMall = true;
    realm::TestRealm realm(config);

    testing::RealmWorld world(realm, testing::DemoTablesFlowConfig());
    WorldEntryFlow& flow = world.flow;
    flow.shopQueuesRead = true;
    CashTable cash;
    for (const char* code : {"DEMO-1", "DEMO-SKIN"})
    {
        CashProduct product;
        product.name = code;
        product.key = code;
        product.values = {100, 5, 1, 0};
        product.items[0].item = 150001;
        cash.products.push_back(product);
    }
    PointShop shop;
    PointShopContext context;
    context.width = 1024;
    context.height = 768;
    context.cash = &cash;
    context.worldState = true;
    context.messageText = [](std::uint32_t n) { return std::to_string(n); };
    std::vector<std::uint32_t> messages;
    // The application's drain: the replies into the model, their placements into the bags.
    const auto drain = [&]
    {
        WorldState& state = *flow.worldState();
        std::lock_guard lock(state.mutex);
        while (!state.itemMallPackets.empty())
        {
            const ItemMallReplyResult result = ApplyItemMallReply(shop.model, cash, state.itemMallPackets.front());
            state.itemMallPackets.pop_front();
            for (const ItemMallMessage& message : result.messages)
                messages.push_back(message.number);
            for (const ItemMallPlacement& placement : result.placements)
                WriteInventorySlot(state.inventory, placement, 0);
        }
        return true;
    };
    const auto send = [&](const std::optional<WorldPacket>& packet)
    {
        ASSERT_TRUE(packet);
        std::lock_guard lock(flow.worldState()->mutex);
        flow.worldState()->outgoingPackets.push_back(*packet);
    };
    flow.EnterWorld();
    ASSERT_TRUE(world.pump([&] { return flow.inWorld(); }));
    ASSERT_TRUE(world.pump([&] { return drain() && shop.model.balance == 5000 && shop.model.cells[0].type == 25; }));
    {
        std::lock_guard lock(flow.worldState()->mutex);
        EXPECT_TRUE(flow.worldState()->serverClockKnown);
        EXPECT_LE(std::abs(flow.worldState()->serverClockOffset), 2);
        EXPECT_EQ(flow.worldState()->cosmeticSet.count(2001), 1u);
    }

    // The costume tab's first product, bought after the question.
    shop.toggleFromHud(context);
    shop.state.tab = 4;
    shop.selectProduct(context, 1);
    ASSERT_TRUE(shop.startPurchase(context).openModal);
    send(shop.confirm(context, true).request);
    EXPECT_TRUE(realm.waitForEvent("mall-purchase DEMO-SKIN", 5000));
    ASSERT_TRUE(world.pump([&] { return drain() && shop.model.balance == 3800; }));
    EXPECT_EQ(messages.back(), 824u);

    // A gift asks for the recipient, then once more before it goes.
    ASSERT_TRUE(shop.startGift(context).openModal);
    for (const char c : std::string("Brin"))
        shop.typeRecipient(static_cast<char16_t>(c), std::string(1, c));
    const PointShopEffects second = shop.confirm(context, true);
    EXPECT_TRUE(second.openModal);
    EXPECT_FALSE(second.request);
    send(shop.confirm(context, true).request);
    EXPECT_TRUE(realm.waitForEvent("mall-gift DEMO-SKIN Brin", 5000));
    ASSERT_TRUE(world.pump([&] { return drain() && shop.model.balance == 2600; }));
    EXPECT_EQ(messages.back(), 827u);

    // The gift box's potion dropped on the bags' list moves into them.
    send(MakeGiftBoxTake(0));
    EXPECT_TRUE(realm.waitForEvent("mall-take 0", 5000));
    ASSERT_TRUE(world.pump([&] { return drain() && shop.model.cells[0].type == 0; }));
    std::lock_guard lock(flow.worldState()->mutex);
    bool potion = false;
    for (std::size_t group = 1; group < 6; ++group)
        for (std::size_t slot = 0; slot < 24; ++slot)
            potion = potion || (flow.worldState()->inventory.at(group, slot).occupied &&
                                flow.worldState()->inventory.at(group, slot).type == 25 &&
                                flow.worldState()->inventory.at(group, slot).count == 3);
    EXPECT_TRUE(potion);
}

} // namespace
} // namespace native
