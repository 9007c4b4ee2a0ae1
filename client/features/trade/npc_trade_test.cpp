/*
 * Exercises the client's NPC trade logic end to end against a fake host, from walking up to an NPC
 * through its dialog, shop, prompts and windows to the packets sent and the replies read back. The
 * fake host owns the world, item table, NPC records and player state; tests change these, call the
 * trade object, then inspect queued packets, chat, sounds and the current message box. Reading the
 * packets also empties the queue, so a check covers what was sent since the previous read. Shop
 * tests must open the dialog first, and a prompt must be cleared from the host before the next can
 * appear.
 */
#include "client/features/items/item_kinds.h"
#include "client/features/trade/npc_requests.h"
#include "client/features/trade/npc_trade.h"
#include "client/net/player_status.h"
#include "client/world/nearby_entities.h"
#include "client/world/world_state.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace native
{
namespace
{

// In hexadecimal 0x1FA4, which is why the sale packet checked later ends in the bytes A4 1F 00 00,
// low byte first.
constexpr std::uint32_t kMerchantId = 8100;

// Builds a 134-byte item record that is zero except for the fields the trade rules read. A stack
// above 1 makes buying and selling go through the quantity popup, while familyRule and saleClass
// steer refusals and confirmation questions.
ItemDefinition TradeTestItem(std::uint8_t stack, std::uint8_t familyRule, std::uint8_t saleClass)
{
    ItemDefinition item;
    item.displayName = u"Thing";
    item.rawRecord.assign(134, 0);
    // The value 77 returns in the shop reply test: a bought item's durability is filled from this
    // record, since the expected value appears nowhere in the reply bytes.
    item.rawRecord[40] = 77; // the full durability
    item.rawRecord[kItemStackSizeOffset] = stack;
    item.rawRecord[kItemFamilyRuleOffset] = familyRule;
    item.rawRecord[kItemSaleClassOffset] = saleClass;
    return item;
}

// Answers the trade code from plain public fields, so a test sets up a situation by assignment and
// reads the effects from the recorded chat, sounds and box. Nothing here closes a box or empties a
// slot in reaction to a packet; tests play those parts themselves.
class FakeTradeHost : public NpcTradeHost
{
  public:
    FakeTradeHost()
    {
        PlayerStatus status;
        status.characterId = 1;
        status.money = 1000;
        world_ = MakeWorldState(1, status, AuthoritativeInventory{});
        NpcRecord merchant;
        merchant.type = 1;
        merchant.number = 1;
        merchant.name = u"Lake Keeper";
        merchant.greeting = u"Welcome.";
        // A sword (type 1), a potion stack (type 25), a charm (type 42) for families 2 and 3.
        merchant.merchantItems = {0x0101, 0x1901, 0x2A01};
        // NPC records are keyed by type in the upper bits and number in the lower 16, so type 1,
        // number 1 gives 0x10001. A placed entity with no record under its key can be talked to
        // but opens no dialog.
        data.npcs[1u << 16 | 1] = merchant;
        // Item keys hold the type in the high byte and the type id in the low byte: 0x1901 is type
        // 0x19 = 25, id 1. The merchant's ware list uses the same encoding.
        items[0x0101] = TradeTestItem(1, 0, 0);
        items[0x1901] = TradeTestItem(50, 0, 0);
        items[0x2A01] = TradeTestItem(1, 5, 0);
        items[0x1C01] = TradeTestItem(1, 0, 2); // kind 28
        items[0x1101] = TradeTestItem(1, 0, 2); // plain, sale class 2
        items[0x1201] = TradeTestItem(1, 0, 1); // plain, sale class 1
        placeNpc(kMerchantId, 1, 1, {10.0f, 0.0f, 10.0f});
    }

    // Adds an NPC to the nearby entities, or replaces the one with the same id. The entity keeps
    // the NPC's type in spawnFlags and its number in type, and those two values together select
    // the NPC record, so swapping them would look up a different one.
    void placeNpc(std::uint32_t id, std::uint8_t type, std::uint16_t number, std::array<float, 3> at)
    {
        NearbyEntity npc;
        npc.kind = kEntityNpc;
        npc.id = id;
        npc.spawnFlags = type;
        npc.type = number;
        npc.spawnX = at[0];
        npc.spawnY = at[1];
        npc.spawnZ = at[2];
        world_->nearbyEntities.entities[{kEntityNpc, id}] = npc;
    }
    // Overwrites a whole slot, so nothing of the earlier item survives. The type id is fixed at 1
    // to match the item table's keys, and a count of 0 leaves the slot unoccupied, which is how
    // tests empty one.
    void setSlot(std::uint8_t bag, std::uint8_t slot, std::uint8_t type, std::uint8_t count)
    {
        InventoryItem& item = world_->inventory.at(bag, slot);
        item = InventoryItem{};
        item.type = type;
        item.typeId = 1;
        item.count = count;
        item.occupied = count != 0;
    }
    // Returns the queued packets and clears the queue. Calls that ignore the result are there to
    // drop packets, such as the talk request, that would otherwise be counted in the next check.
    std::vector<WorldPacket> sent()
    {
        std::vector<WorldPacket> out(world_->outgoingPackets.begin(), world_->outgoingPackets.end());
        world_->outgoingPackets.clear();
        return out;
    }

    // Null stands for being outside the world, so callers have to test it. The world object itself
    // stays alive, and the packet queue can still be read while inWorld is false.
    WorldState* world() override { return inWorld ? world_.get() : nullptr; }
    const NpcQuestData* npcQuestData() override { return &data; }
    const ItemDefinitionMap* itemDefinitions() override { return &items; }
    // Gives the message number as its text, so an expected string such as 5154 shows which message
    // was chosen. Messages 52 and 10089 also carry a placeholder, which lets tests see the item
    // name filled in: 10089 becomes "10089 Thing".
    std::u16string messageText(std::uint32_t number) override
    {
        const std::string digits = std::to_string(number);
        std::u16string text(digits.begin(), digits.end());
        return number == 10089 || number == 52 ? text + (number == 52 ? u" <i>" : u" <b>") : text;
    }
    void chatLine(std::int32_t channel, const std::u16string& text) override { chat.push_back({channel, text}); }
    void playUiSound(std::int32_t slot) override { sounds.push_back(slot); }
    // Returns the text as one line whatever the width, so line positions in the talk view don't
    // depend on font metrics.
    std::vector<std::u16string> wrapText(const std::u16string& text, std::int32_t) override { return {text}; }
    std::array<float, 3> playerPosition() override { return player; }
    std::uint16_t currentMap() override { return 3; }
    std::uint8_t playerSide() override { return 0; }
    std::uint8_t playerFamily() override { return family; }
    std::array<std::int32_t, 2> viewportSize() override { return {1024, 768}; }
    bool sheetOpen() override { return sheet; }
    void openSheet() override { sheet = true; }
    std::array<std::int32_t, 2> sheetOrigin() override { return {556, 48}; }
    // The height is ignored: any point from x = 556 rightwards, the sheet's left edge, counts as
    // the item area. A drop at (700, 300) therefore lands on the sheet.
    bool sheetItemArea(std::int32_t x, std::int32_t) override { return x >= 556; }
    std::optional<InventoryAddress> sheetCarriedItem() override { return carried; }
    void endSheetCarry() override { carried.reset(); }
    // One box at a time: while boxKind is non-zero a new box is refused and the old text stays.
    // Tests set boxKind back to 0 before answering, as a real box would be gone by then, and so
    // that a follow-up question can be shown.
    bool showMessageBox(std::int32_t kind, const std::u16string& text) override
    {
        if (boxKind != 0)
            return false;
        boxKind = kind;
        boxText = text;
        return true;
    }
    void closeMessageBoxOfKinds(const std::vector<std::int32_t>&) override {}
    bool messageBoxUp() override { return boxKind != 0; }
    std::optional<std::array<float, 3>> drawnNpcPosition(std::uint32_t) override { return std::nullopt; }
    bool drawnNpcBusy(std::uint32_t) override { return npcBusy; }
    bool ownActionHeld() override { return held; }
    bool wideValues() override { return false; }
    void markBagCellBusy(std::uint8_t bag, std::uint8_t cell, bool isBusy) override
    {
        // Flat index over 6 bags of 24 cells, so bag 5, cell 23 is the last entry, 5 * 24 + 23 =
        // 143. There is no range check, so bag must stay below 6 and cell below 24.
        busy[bag * 24u + cell] = isBusy;
    }
    void resetChatInput() override { ++chatResets; }

    std::array<bool, 144> busy{};
    int chatResets = 0;
    NpcQuestData data;
    ItemDefinitionMap items;
    std::vector<std::pair<std::int32_t, std::u16string>> chat;
    std::vector<std::int32_t> sounds;
    std::array<float, 3> player{0.0f, 0.0f, 0.0f};
    std::uint8_t family = 0;
    bool sheet = false;
    bool inWorld = true;
    std::optional<InventoryAddress> carried;
    std::int32_t boxKind = 0;
    std::u16string boxText;
    bool npcBusy = false;
    bool held = false;

  private:
    std::shared_ptr<WorldState> world_;
};

struct TradeFixture : ::testing::Test
{
    // Must be declared before trade: members are built in order and destroyed in reverse, so the
    // host exists for the whole life of the trade object that is constructed from it.
    FakeTradeHost host;
    NpcTrade trade{host};

    // Brings a test to an open shop with an empty packet queue. It can be called again after the
    // dialog has closed, and it moves the player back into range each time. It returns void
    // because the fatal ASSERT macros need that; when one fails, it leaves this helper but not the
    // calling test.
    void openShop()
    {
        // The merchant stands at z = 10, so this is 1.5 units away, well inside the 3 units beyond
        // which the dialog closes.
        host.player = {10.0f, 0.0f, 8.5f};
        trade.startNpcInteraction(kMerchantId);
        ASSERT_TRUE(trade.dialogOpen());
        host.sent();
        trade.runNpcDialogButton(2);
        ASSERT_EQ(trade.serviceKind(), kServiceShop);
    }
};

TEST_F(TradeFixture, TheApproachWalksUntilTwoUnitsAwayThenTalksOnce)
{
    const NpcApproachTarget target{2, kMerchantId, 5};
    trade.beginNpcApproach(target);
    // The player is 30 units above the merchant throughout this test; a distance that included
    // height would never come down to 2.
    host.player = {10.0f, 30.0f, 7.99f}; // 2.01 away: another step, whatever the height
    const std::optional<NpcApproachMove> step = trade.npcApproachStep(target, 5.0f, 0.1f);
    ASSERT_TRUE(step);
    EXPECT_GT(step->move[2], 0.0f);
    EXPECT_TRUE(host.sent().empty());
    host.player = {10.0f, 30.0f, 8.0f}; // exactly 2.0
    host.npcBusy = true; // the NPC still walks: the talk waits
    // An empty step has two meanings: arrived but waiting, or finished. The approaching flag tells
    // them apart, and it stays set here so that a later call can still start the talk.
    EXPECT_FALSE(trade.npcApproachStep(target, 5.0f, 0.1f));
    EXPECT_TRUE(trade.approaching());
    EXPECT_TRUE(host.sent().empty());
    host.npcBusy = false;
    host.held = true; // so does the own character's held action
    EXPECT_FALSE(trade.npcApproachStep(target, 5.0f, 0.1f));
    EXPECT_TRUE(trade.approaching());
    EXPECT_TRUE(host.sent().empty());
    host.held = false;
    // With both holds gone, the same call at the same spot ends the approach, sends the talk
    // request and opens the dialog. The single packet counted below shows that the waiting calls
    // queued nothing.
    EXPECT_FALSE(trade.npcApproachStep(target, 5.0f, 0.1f));
    EXPECT_FALSE(trade.approaching());
    const std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, kOpcodeNpcTalk);
    EXPECT_TRUE(trade.dialogOpen());
    EXPECT_TRUE(trade.dialogWindow().windowOpen);
    EXPECT_EQ(trade.dialogWindow().npcName, u"Lake Keeper");
    EXPECT_EQ(trade.dialogWindow().title, u"5154");
    EXPECT_EQ(trade.dialogWindow().mainLabel, u"5294");
    // A second talk while the dialog is open starts nothing.
    trade.startNpcInteraction(kMerchantId);
    EXPECT_TRUE(host.sent().empty());
}

TEST_F(TradeFixture, AnotherTargetEndsTheApproachAndAnUnknownNpcOnlyTalks)
{
    trade.beginNpcApproach({2, kMerchantId, 5});
    // The target passed with a step is compared with the one the approach began with; a mismatch
    // drops the approach instead of redirecting it.
    EXPECT_FALSE(trade.npcApproachStep(NpcApproachTarget{1, 7000, 1}, 5.0f, 0.1f));
    EXPECT_FALSE(trade.approaching());
    // Type 9, number 9 has no record in the host's data, so the talk request goes out but there is
    // nothing to build a dialog from.
    host.placeNpc(8200, 9, 9, {0, 0, 0});
    trade.startNpcInteraction(8200);
    EXPECT_EQ(host.sent().size(), 1u);
    EXPECT_FALSE(trade.dialogOpen());
}

TEST_F(TradeFixture, WalkingBeyondThreeUnitsClosesTheDialog)
{
    openShop();
    // The limit is inclusive: 10 - 7 = 3.0 keeps the dialog, while 10 - 6.99 = 3.01 closes it
    // together with the shop.
    host.player = {10.0f, 0.0f, 7.0f}; // exactly 3.0
    trade.updateNpcDialogDistance();
    EXPECT_TRUE(trade.dialogOpen());
    EXPECT_EQ(trade.counters().distanceCloses, 0u);
    host.player = {10.0f, 0.0f, 6.99f};
    trade.updateNpcDialogDistance();
    EXPECT_FALSE(trade.dialogOpen());
    EXPECT_EQ(trade.serviceKind(), kServiceNone);
    EXPECT_EQ(trade.counters().dialogsOpened, 1u);
    EXPECT_EQ(trade.counters().distanceCloses, 1u);
    // Closed any other way, the dialog is not counted as walked away from.
    openShop();
    trade.closeNpcDialog();
    EXPECT_EQ(trade.counters().dialogsOpened, 2u);
    EXPECT_EQ(trade.counters().distanceCloses, 1u);
}

TEST_F(TradeFixture, PurchasesAreSentAtOnceAskedOrRefusedByTheItem)
{
    openShop();
    // Buying takes the index into the merchant's ware list. In the packet, byte 4 is that index
    // and byte 5 the count, here 0 and 1.
    trade.buyFromNpcShop(0); // a plain sword: at once
    std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, kOpcodeShopBuy);
    EXPECT_EQ(sent[0].payload[4], 0);
    EXPECT_EQ(sent[0].payload[5], 1);

    trade.buyFromNpcShop(1); // a stack: the popup, bounded by the stack size
    EXPECT_TRUE(host.sent().empty());
    ASSERT_TRUE(trade.quantityPopup().isOpen());
    // When buying, the upper bound comes from the item's stack size, 50 for this potion; when
    // selling, it comes from the count held in the slot.
    EXPECT_EQ(trade.quantityPopup().entry().bound, 50);
    trade.confirmQuantityPopup(50);
    sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload[4], 1);
    EXPECT_EQ(sent[0].payload[5], 50);

    trade.buyFromNpcShop(2); // a charm for families 2 and 3, asked by family 0: refused
    EXPECT_TRUE(host.sent().empty());
    ASSERT_EQ(host.chat.size(), 1u);
    // Refusals go to chat channel 31 with sound 6. Successful trades and item notices use channel
    // 18 and play no sound in these tests.
    EXPECT_EQ(host.chat[0], (std::pair<std::int32_t, std::u16string>{31, u"456"}));
    EXPECT_EQ(host.sounds, std::vector<std::int32_t>{6});
    host.family = 3; // admitted: asked first, sent on yes
    trade.buyFromNpcShop(2);
    EXPECT_EQ(host.boxKind, kPromptShopBuy);
    EXPECT_EQ(host.boxText, u"10089 Thing");
    // Stands for the player dismissing the box; the answer is then delivered separately with the
    // kind of prompt it belongs to.
    host.boxKind = 0;
    trade.answerYesNoPrompt(kPromptShopBuy, true);
    sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload[4], 2);
    // A yes after the dialog closed sends nothing.
    trade.closeNpcDialog();
    trade.answerYesNoPrompt(kPromptShopBuy, true);
    EXPECT_TRUE(host.sent().empty());
}

TEST_F(TradeFixture, SalesAskByKindAndSaleClass)
{
    openShop();
    host.setSlot(1, 0, 28, 1);   // kind 28: 10088
    host.setSlot(1, 1, 0x11, 1); // sale class 2: 860
    host.setSlot(1, 2, 0x12, 1); // sale class 1: at once
    host.setSlot(1, 3, 25, 4);   // a stack: the popup
    host.setSlot(0, 5, 0x12, 1); // equipped: nothing
    // This item also has sale class 2, yet the question is 10088 and not 860, so the check on kind
    // 28 takes precedence over the sale class.
    trade.sellToNpcShop(MakeInventoryAddress(1, 0));
    EXPECT_EQ(host.boxText, u"10088");
    host.boxKind = 0;
    trade.answerYesNoPrompt(kPromptShopSell, false);
    EXPECT_TRUE(host.sent().empty());
    trade.sellToNpcShop(MakeInventoryAddress(1, 1));
    EXPECT_EQ(host.boxText, u"860");
    host.boxKind = 0;
    // The slot is looked at again when the answer arrives, because the bag can change while the
    // question is up. Relying on the state at asking time would offer an item that is gone.
    host.setSlot(1, 1, 0x11, 0); // the slot emptied meanwhile: a yes sends nothing
    trade.answerYesNoPrompt(kPromptShopSell, true);
    EXPECT_TRUE(host.sent().empty());
    trade.sellToNpcShop(MakeInventoryAddress(1, 2));
    std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    // Bag 1, slot 2, count 1, then the merchant's id as four bytes, low byte first: 0x1FA4 = 8100.
    EXPECT_EQ(sent[0].payload, (std::vector<std::uint8_t>{1, 2, 1, 0xA4, 0x1F, 0, 0}));
    trade.sellToNpcShop(MakeInventoryAddress(0, 5));
    EXPECT_TRUE(host.sent().empty());
    trade.sellToNpcShop(MakeInventoryAddress(1, 3));
    ASSERT_TRUE(trade.quantityPopup().isOpen());
    // The bound is the 4 pieces in the slot, not the stack size of 50, so the player can't enter
    // more than is there.
    EXPECT_EQ(trade.quantityPopup().entry().bound, 4);
    trade.confirmQuantityPopup(3);
    sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, kOpcodeShopSell);
    EXPECT_EQ(sent[0].payload[2], 3);
}

TEST_F(TradeFixture, ShopRepliesRewriteTheSlotAndTheMoneyOrRefuse)
{
    openShop();
    WorldState& world = *host.world();
    // A first byte of 0 means success. Then follow bag, slot, item type, type id and count, and
    // the new money total, low byte first: 20 03 00 00 is 0x0320 = 800. The total replaces the old
    // money rather than being added to it.
    world.npcServicePackets.push_back({0x0702, {0, 1, 4, 1, 1, 1, 0x20, 0x03, 0, 0}});   // bought
    world.npcServicePackets.push_back({0x0702, {1}});                                 // refused
    // Bags run from 0 to 5, so this reply points outside the inventory. It must not write a slot,
    // and it leaves no chat line: the five packets produce two lines in all.
    world.npcServicePackets.push_back({0x0702, {0, 6, 0, 1, 1, 1, 0x10, 0, 0, 0}});   // bag 6
    world.npcServicePackets.push_back({0x0999, {}});                                   // not a shop reply
    // A count of 0 empties the slot, and this has to work even though item 9/9 is not in the item
    // table. The money still becomes 0x0330 = 816.
    world.npcServicePackets.push_back({0x0703, {0, 1, 4, 9, 9, 0, 0x30, 0x03, 0, 0}}); // sold out, unknown item
    // One update drains the whole queue in arrival order. The buy at slot 4 is applied first and
    // the sale of the same slot last, so the slot ends up empty and the last total stands.
    trade.updateNpcServices();
    EXPECT_TRUE(world.npcServicePackets.empty());
    EXPECT_FALSE(world.inventory.at(1, 4).occupied);
    EXPECT_EQ(world.ownStatus.money, 0x0330u);
    ASSERT_EQ(host.chat.size(), 2u);
    EXPECT_EQ(host.chat[0], (std::pair<std::int32_t, std::u16string>{18, u"52 Thing"}));
    EXPECT_EQ(host.chat[1], (std::pair<std::int32_t, std::u16string>{31, u"303"}));
    EXPECT_EQ(host.sounds, std::vector<std::int32_t>{6});
    // The purchase is repeated alone so that the filled slot can be inspected, as the earlier sale
    // had already cleared it.
    world.npcServicePackets.push_back({0x0702, {0, 1, 4, 1, 1, 1, 0x20, 0x03, 0, 0}});
    trade.updateNpcServices();
    EXPECT_TRUE(world.inventory.at(1, 4).occupied);
    EXPECT_EQ(world.inventory.at(1, 4).durability, 77);
}

TEST_F(TradeFixture, ItemNoticesNameTheirItemAndSkipUnknownItems)
{
    WorldState& world = *host.world();
    world.itemNotices.push_back({52, 1, 1});
    world.itemNotices.push_back({52, 9, 9}); // not in the item table
    // The update takes both notices off the queue, including the one without a known item, so a
    // skipped notice isn't tried again on the next update.
    trade.updateNpcServices();
    EXPECT_TRUE(world.itemNotices.empty());
    ASSERT_EQ(host.chat.size(), 1u);
    EXPECT_EQ(host.chat[0], (std::pair<std::int32_t, std::u16string>{18, u"52 Thing"}));
}

TEST_F(TradeFixture, QuestMoneyRewardsDoNotWrap)
{
    WorldState& world = *host.world();
    // This leaves room for 0xFF = 255 more before the 32-bit total is full.
    world.ownStatus.money = 0xFFFFFF00u;
    std::vector<std::uint8_t> p(31, 0);
    p[0] = 1;
    p[4] = 1;
    p[6] = 1;
    // The reward sits low byte first, so 00 02 is 0x0200 = 512. Plain addition would wrap to 0x100
    // = 256; the total is expected to stop at 0xFFFFFFFF instead.
    p[12] = 0x00;
    p[13] = 0x02;
    world.npcServicePackets.push_back({0x0903, p});
    trade.updateNpcServices();
    EXPECT_EQ(world.ownStatus.money, 0xFFFFFFFFu);
}

TEST_F(TradeFixture, TheShopWindowBuysByCarryingAndPages)
{
    openShop();
    // Opening the shop also opens the item sheet, which the player needs as the place to drop
    // purchases and pick up things to sell.
    EXPECT_TRUE(host.sheet);
    const NpcShopWindow& shop = trade.shopWindow();
    // The shop is placed so that its right edge meets the sheet's left edge at x = 556.
    EXPECT_EQ(shop.originX, 556 - kNpcShopWidth);
    // Carried from the first cell to the sheet: bought.
    EXPECT_TRUE(trade.npcWindowsMouseDown(shop.originX + 25, shop.originY + 150));
    EXPECT_TRUE(trade.npcWindowsMouseUp(700, 300));
    EXPECT_EQ(host.sent().size(), 1u);
    // Dropped back on the shop: nothing.
    trade.npcWindowsMouseDown(shop.originX + 25, shop.originY + 150);
    trade.npcWindowsMouseUp(shop.originX + 100, shop.originY + 200);
    EXPECT_TRUE(host.sent().empty());
    // A bag item carried onto the grid is sold.
    host.setSlot(1, 2, 0x12, 1);
    host.carried = MakeInventoryAddress(1, 2);
    EXPECT_TRUE(trade.npcWindowsMouseUp(shop.originX + 100, shop.originY + 200));
    // The trade code has to end the sheet's carry itself, both on a sale and on a drop that sells
    // nothing; otherwise the item would stay on the pointer.
    EXPECT_FALSE(host.carried);
    EXPECT_EQ(host.sent().size(), 1u);
    // Let go over the shop's title, it goes back to its cell unsold.
    host.carried = MakeInventoryAddress(1, 2);
    EXPECT_TRUE(trade.npcWindowsMouseUp(shop.originX + 100, shop.originY + 20));
    EXPECT_FALSE(host.carried);
    EXPECT_TRUE(host.sent().empty());
    // The close button ends the interaction.
    trade.npcWindowsMouseDown(shop.originX + 240, shop.originY + 15);
    trade.npcWindowsMouseUp(shop.originX + 240, shop.originY + 15);
    EXPECT_FALSE(trade.dialogOpen());
    EXPECT_EQ(trade.serviceKind(), kServiceNone);
}

// The shop's frame record: wares of the shown page at their icon corners, page buttons that are
// unavailable at either end (a list of exactly 30 has an empty second page), the carried ware at
// the pointer, and nothing once another window or none is up.
TEST_F(TradeFixture, TheShopRecordShowsThePageItsButtonsAndTheCarriedWare)
{
    NpcRecord& merchant = host.data.npcs[1u << 16 | 1];
    // The wares are replaced before the shop opens. Thirty entries fill one page of 6 columns and
    // 5 rows exactly, the boundary case for counting pages.
    merchant.merchantItems.assign(30, 0x0101);
    merchant.merchantItems[7] = 0x1901;
    EXPECT_FALSE(trade.shopView(0, 0).open);
    openShop();
    const NpcShopWindow& shop = trade.shopWindow();
    const std::int32_t x = shop.originX, y = shop.originY;
    // The view is given the pointer position and derives button states from it: 0 is idle, 1 under
    // the pointer, 2 held down and 3 unavailable. Here the pointer is on the close button.
    NpcShopView view = trade.shopView(x + 240, y + 15);
    ASSERT_TRUE(view.open);
    EXPECT_EQ(view.name, u"Lake Keeper");
    EXPECT_EQ(view.closeState, 1);
    EXPECT_EQ(view.prevState, 3);
    EXPECT_EQ(view.nextState, 0);
    EXPECT_EQ(view.pageCount, 2);
    ASSERT_EQ(view.wares.size(), 30u);
    // Index 7: row 1, column 1.
    EXPECT_EQ(view.wares[7].type, 0x19);
    // Cells are 39 apart in both directions and a row holds 6, so index 7 = 1 * 6 + 1 lies one
    // step right and one step down from the first cell.
    EXPECT_EQ(view.wares[7].x, x + 20 + 39);
    EXPECT_EQ(view.wares[7].y, y + 146 + 39);
    trade.npcWindowsMouseDown(x + 190, y + 350);
    EXPECT_EQ(trade.shopView(x + 190, y + 350).nextState, 2);
    // The page turns on release; until then the button is merely shown as held.
    trade.npcWindowsMouseUp(x + 190, y + 350);
    view = trade.shopView(x + 20, y + 350);
    EXPECT_EQ(view.page, 1);
    EXPECT_TRUE(view.wares.empty());
    EXPECT_EQ(view.nextState, 3);
    EXPECT_EQ(view.prevState, 1);
    // Going back to the first page is needed for the next step, since the second page has no ware
    // to pick up.
    trade.npcWindowsMouseDown(x + 20, y + 350);
    trade.npcWindowsMouseUp(x + 20, y + 350);
    // A ware carried toward the bags follows the pointer.
    trade.npcWindowsMouseDown(x + 25 + 39, y + 150 + 39);
    view = trade.shopView(400, 300);
    ASSERT_TRUE(view.carriedShown);
    EXPECT_EQ(view.carried.type, 0x19);
    // The carried icon is drawn 16 left of and above the pointer: 400 - 16 = 384 and 300 - 16 =
    // 284.
    EXPECT_EQ(view.carried.x, 384);
    EXPECT_EQ(view.carried.y, 284);
    trade.closeNpcDialog();
    EXPECT_FALSE(trade.shopView(0, 0).open);
}

TEST_F(TradeFixture, DialogButtonsOfServicesThatAreMissingEndTheInteraction)
{
    host.placeNpc(8101, 2, 1, {10.0f, 0.0f, 10.0f});
    NpcRecord gatekeeper;
    gatekeeper.type = 2;
    gatekeeper.number = 1;
    // The host reports side 0, so the main button is disabled for this player although the dialog
    // itself opens.
    gatekeeper.values = {0, 0, 0, 2}; // side 1 only
    host.data.npcs[2u << 16 | 1] = gatekeeper;
    host.player = {10.0f, 0.0f, 9.0f};
    trade.startNpcInteraction(8101);
    ASSERT_TRUE(trade.dialogOpen());
    EXPECT_FALSE(trade.dialogWindow().mainEnabled);
    // Running the disabled button still closes the dialog instead of leaving it open with no
    // effect.
    trade.runNpcDialogButton(2);
    EXPECT_FALSE(trade.dialogOpen());
}

TEST_F(TradeFixture, TheSecondYesSendsTheResetAndTheSkillResetNeedsEmptyBags)
{
    host.placeNpc(8106, 13, 3, {10.0f, 0.0f, 10.0f});
    NpcRecord sage;
    sage.type = 13;
    sage.number = 3;
    host.data.npcs[13u << 16 | 3] = sage;
    host.player = {10.0f, 0.0f, 9.0f};
    // Starts a fresh talk for each round, because pressing either button closes the dialog; the
    // question box is what remains. The talk packet is dropped so that later only reset packets
    // are counted.
    const auto ask = [&](std::int32_t button)
    {
        trade.startNpcInteraction(8106);
        host.sent();
        trade.runNpcDialogButton(button);
        EXPECT_FALSE(trade.dialogOpen());
    };
    const auto answer = [&](bool yes)
    {
        // The kind is saved before the box is cleared, and the box is cleared before answering:
        // the first yes brings up the second question, which the host would refuse while a box is
        // still up.
        const std::int32_t kind = host.boxKind;
        host.boxKind = 0;
        trade.answerYesNoPrompt(kind, yes);
    };
    struct Case
    {
        std::int32_t button;
        bool fullBag;
        std::vector<std::u16string> questions;
        std::vector<std::uint16_t> sent;
        bool refused;
    };
    // The main button asks the stat questions, the quest button the skill questions; one item
    // in bag 5 refuses the skill reset after its second yes.
    const Case cases[] = {
        {2, false, {u"5172", u"5169"}, {kOpcodeStatReset}, false},
        {3, true, {u"5173", u"5170"}, {}, true},
        {3, false, {u"5173", u"5170"}, {kOpcodeSkillReset}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.button);
        // Runs for each case, so the item placed for the refused one is cleared again before the
        // next. Bag 5, slot 23 is the last cell of the last bag, which shows that the emptiness
        // check reaches the end.
        host.setSlot(5, 23, c.fullBag ? 1 : 0, c.fullBag ? 1 : 0);
        // The refusal is recognised by the last chat line, so lines from an earlier round must be
        // gone.
        host.chat.clear();
        ask(c.button);
        for (const std::u16string& question : c.questions)
        {
            EXPECT_EQ(host.boxText, question);
            answer(true);
        }
        std::vector<std::uint16_t> opcodes;
        for (const WorldPacket& packet : host.sent())
            opcodes.push_back(packet.opcode);
        EXPECT_EQ(opcodes, c.sent);
        EXPECT_EQ(!host.chat.empty() && host.chat.back().second == u"5171", c.refused);
    }
    // A no ends the questions.
    ask(2);
    answer(false);
    // No second question follows a no; a new box would have set the kind again.
    EXPECT_EQ(host.boxKind, 0);
    EXPECT_TRUE(host.sent().empty());
}

TEST_F(TradeFixture, TheTalkRecordPlacesTheHeaderLinesAndButtonStates)
{
    host.player = {10.0f, 0.0f, 9.0f};
    trade.startNpcInteraction(kMerchantId);
    ASSERT_TRUE(trade.dialogOpen());
    const NpcDialogWindow& d = trade.dialogWindow();
    const NpcTalkView v = trade.talkView(d.originX + 60, d.originY + 340); // over the first button
    ASSERT_TRUE(v.open);
    ASSERT_FALSE(v.texts.empty());
    EXPECT_EQ(v.texts[0].text, u"Lake Keeper");
    EXPECT_EQ(v.texts[0].colour, 0xFFFFCF73u);
    // The name is centred in a span 155 wide that begins 65 from the left. Eleven letters of 6
    // make 66, so it starts (155 - 66) / 2 = 44 further in, at 109.
    EXPECT_EQ(v.texts[0].x, d.originX + 65 + (155 - 6 * 11) / 2);
    EXPECT_EQ(v.texts[0].y, d.originY + 58);
    EXPECT_EQ(v.texts[1].text, u"Welcome.");
    EXPECT_EQ(v.texts[1].y, d.originY + 94);
    // The pointer is over this button, so it reads 1 when enabled, but a disabled button stays at
    // 3 even under the pointer.
    EXPECT_EQ(v.firstButtonState, d.mainEnabled ? 1 : 3);
    EXPECT_EQ(v.secondButtonState, d.questEnabled ? 0 : 3);
    EXPECT_TRUE(v.options.empty());
    trade.closeNpcDialog();
    EXPECT_FALSE(trade.talkView(0, 0).open);
}

// The points the NPC windows cover: the talk dialog while it shows, then the shop in its place,
// and the services' own windows through the extension; none once the interaction ends.
TEST_F(TradeFixture, TheNpcWindowsCoverTheDialogTheShopAndTheServicesWindows)
{
    struct Services final : NpcServiceExtension
    {
        bool runNpcAction(char) override { return false; }
        bool runQuestButton() override { return false; }
        bool questButtonEnabled(const NpcRecord&) override { return false; }
        bool mouseDown(std::int32_t, std::int32_t) override { return false; }
        bool mouseUp(std::int32_t, std::int32_t) override { return false; }
        bool mouseMove(std::int32_t, std::int32_t) override { return false; }
        bool mouseWheel(std::int32_t, std::int32_t, std::int32_t) override { return false; }
        void npcReply(const WorldPacket&) override {}
        bool answerPrompt(std::int32_t, bool) override { return false; }
        void serviceWindowsClosed() override {}
        // Claims a single point well away from the dialog, so a hit at (5, 5) can come from
        // nowhere but the extension.
        bool covers(std::int32_t x, std::int32_t y) const override { return x == 5 && y == 5; }
    } services;
    EXPECT_FALSE(trade.npcWindowsOpen());
    host.player = {10.0f, 0.0f, 9.0f};
    trade.startNpcInteraction(kMerchantId);
    ASSERT_TRUE(trade.dialogOpen());
    EXPECT_TRUE(trade.npcWindowsOpen());
    const NpcDialogWindow& d = trade.dialogWindow();
    EXPECT_TRUE(trade.npcWindowsCover(d.originX, d.originY));
    EXPECT_TRUE(trade.npcWindowsCover(d.originX + kNpcDialogWidth - 1, d.originY + kNpcDialogHeight - 1));
    EXPECT_FALSE(trade.npcWindowsCover(d.originX + kNpcDialogWidth + 1, d.originY)); // its right edge is its own
    EXPECT_FALSE(trade.npcWindowsCover(5, 5));
    trade.setServiceExtension(&services);
    EXPECT_TRUE(trade.npcWindowsCover(5, 5));
    // The extension is a local of this test while the trade object belongs to the fixture and
    // outlives it, so the pointer is taken out before the local goes away.
    trade.setServiceExtension(nullptr);
    trade.openNpcShop();
    const NpcShopWindow& shop = trade.shopWindow();
    EXPECT_TRUE(trade.npcWindowsCover(shop.originX + 10, shop.originY + 10));
    trade.closeNpcDialog();
    EXPECT_FALSE(trade.npcWindowsOpen());
    EXPECT_FALSE(trade.npcWindowsCover(shop.originX + 10, shop.originY + 10));
}

// The remake option opens the remake window as the kind that is up; another window resets it.
TEST_F(TradeFixture, TheRemakeWindowIsTheNpcWindowThatIsUp)
{
    host.player = {10.0f, 0.0f, 9.0f};
    trade.startNpcInteraction(kMerchantId);
    trade.openCombinationWindow(kNpcWindowRemake);
    EXPECT_EQ(trade.serviceKind(), kNpcWindowRemake);
    EXPECT_EQ(trade.npcWindowFrame().npcName, u"Lake Keeper");
    EXPECT_TRUE(trade.combinationView(0, 0).open);
    EXPECT_EQ(trade.openWindows().back(), "npc-remake");
    trade.openNpcShop();
    // The remake window's own state is checked after an update has run, once the shop has become
    // the current service.
    trade.updateNpcServices();
    EXPECT_FALSE(trade.combinationWindows().state(kNpcWindowRemake).open);
    EXPECT_FALSE(trade.combinationView(0, 0).open);
}

TEST_F(TradeFixture, AConfirmedDropIsSentOnlyWhileTheStackIsThere)
{
    host.setSlot(1, 3, 25, 4);
    // Dropping uses the same quantity popup but needs neither an NPC nor an open dialog. The
    // packet is bag, slot and the confirmed count, with no NPC id after it.
    trade.openQuantityPopup(kQuantityItemDrop, MakeInventoryAddress(1, 3), 0, 4);
    trade.confirmQuantityPopup(2);
    std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload, (std::vector<std::uint8_t>{1, 3, 2}));
    // The popup still opens for the emptied slot with the bound of 4 it is given; it is the
    // confirmation that looks at the slot and sends nothing.
    host.setSlot(1, 3, 25, 0);
    trade.openQuantityPopup(kQuantityItemDrop, MakeInventoryAddress(1, 3), 0, 4);
    trade.confirmQuantityPopup(2);
    EXPECT_TRUE(host.sent().empty());
}

TEST_F(TradeFixture, NothingHappensOutsideTheWorld)
{
    host.inWorld = false;
    trade.startNpcInteraction(kMerchantId);
    EXPECT_FALSE(trade.dialogOpen());
    // This call and the next have no expectation of their own: they pass by returning normally
    // when the host hands out a null world.
    trade.updateNpcServices();
    trade.answerYesNoPrompt(kPromptShopBuy, true);
}

} // namespace
} // namespace native
