/*
 * Gives the windows in-memory hosts whose answers are fixed or set by the target, so a run does
 * not depend on a screen, a sound device or a settings store. The trade host builds its world, NPC
 * table and item table in its constructor and hands out pointers into them, so it must outlive the
 * windows that use it. The rewards host has a world too, but reads another host's when given one,
 * which lets both sets of windows work on the same state. Time moves only when a target adds to
 * the rewards host's clock.
 */
#pragma once
// The hosts the world fuzz targets run the windows over: an NPC trade host with a merchant
// beside the own character, and a rewards host with a clock and an item table.

#include "client/features/shop/raraviv_window.h"
#include "client/features/shop/reward_windows.h"
#include "client/features/shop/rotation_give.h"
#include "client/features/trade/npc_trade.h"
#include "client/net/player_status.h"
#include "client/world/nearby_entities.h"
#include "client/world/world_state.h"
#include "tools/realm/test_realm.h"

#include <memory>
#include <string>

namespace fuzz
{

// A merchant NPC 8100 (type 1, number 1) selling the realm's shop list, and two items.
class FuzzNpcTradeHost final : public native::NpcTradeHost
{
  public:
    explicit FuzzNpcTradeHost(std::uint32_t ownId = 1)
    {
        native::PlayerStatus status;
        // The same id goes into the status and into the world, so both name one own character.
        status.characterId = ownId;
        world_ = native::MakeWorldState(ownId, status, native::AuthoritativeInventory{});
        native::NearbyEntity npc;
        npc.kind = native::kEntityNpc;
        npc.id = 8100;
        npc.spawnFlags = 1;
        npc.type = 1;
        // The key repeats the entity's kind and id. A target starts its talk with this merchant by
        // passing 8100.
        world_->nearbyEntities.entities[{native::kEntityNpc, 8100}] = npc;
        native::NpcRecord merchant;
        merchant.type = 1;
        merchant.number = 1;
        for (const realm::RealmShopEntry& entry : realm::RealmShopList())
            merchant.merchantItems.push_back(entry.item);
        // The key packs the type above the number, 1 << 16 | 1 = 0x10001, and has to agree with
        // the type and number in the record and with the NPC's type above.
        data_.npcs[1u << 16 | 1] = merchant;
        native::ItemDefinition item;
        item.displayName = u"Item";
        // No byte of the record is zero: a one-byte field reads as 1 and a two-byte field as
        // 0x0101, or 257.
        item.rawRecord.assign(134, 1);
        items_[0x0101] = item;
        items_[0x1901] = item;
    }
    native::WorldState* world() override { return world_.get(); }
    const native::NpcQuestData* npcQuestData() override { return &data_; }
    const native::ItemDefinitionMap* itemDefinitions() override { return &items_; }
    std::u16string messageText(std::uint32_t) override { return u"<i> <b> <v>"; }
    void chatLine(std::int32_t, const std::u16string&) override {}
    void playUiSound(std::int32_t) override {}
    // The width is ignored and the whole text comes back as one row, even when it is empty.
    std::vector<std::u16string> wrapText(const std::u16string& text, std::int32_t) override { return {text}; }
    std::array<float, 3> playerPosition() override { return {0.0f, 0.0f, 1.0f}; }
    std::uint16_t currentMap() override { return 3; }
    std::uint8_t playerSide() override { return 0; }
    std::uint8_t playerFamily() override { return 0; }
    std::array<std::int32_t, 2> viewportSize() override { return {1024, 768}; }
    bool sheetOpen() override { return true; }
    void openSheet() override {}
    std::array<std::int32_t, 2> sheetOrigin() override { return {500, 40}; }
    bool sheetItemArea(std::int32_t, std::int32_t) override { return true; }
    std::optional<native::InventoryAddress> sheetCarriedItem() override { return std::nullopt; }
    void endSheetCarry() override {}
    // Opening a box is refused and messageBoxUp reports none, so the two answers agree.
    bool showMessageBox(std::int32_t, const std::u16string&) override { return false; }
    void closeMessageBoxOfKinds(const std::vector<std::int32_t>&) override {}
    bool messageBoxUp() override { return false; }
    std::optional<std::array<float, 3>> drawnNpcPosition(std::uint32_t) override { return std::nullopt; }
    bool drawnNpcBusy(std::uint32_t) override { return false; }
    bool wideValues() override { return wide; }
    void markBagCellBusy(std::uint8_t, std::uint8_t, bool) override {}
    void resetChatInput() override {}

    // Public so that a target can switch it at any time; wideValues reads it afresh on each call.
    bool wide = false;

  private:
    std::shared_ptr<native::WorldState> world_;
    native::NpcQuestData data_;
    native::ItemDefinitionMap items_;
};

// A world, a clock that moves 700 ms a frame and an item table of one item.
class FuzzRewardHost final : public native::ShopRewardsHost, public native::RaraVivHost, public native::RotationGiveHost
{
  public:
    // `shared`: another host's world the windows read instead of their own.
    explicit FuzzRewardHost(native::WorldState* shared = nullptr)
        : state(std::make_unique<native::WorldState>(1, native::PlayerStatus{}, native::AuthoritativeInventory{})),
          shared_(shared)
    {
        // Indexing creates the entry; only the name is set, and the other fields keep their
        // defaults.
        items[0x1901].displayName = u"Potion";
    }
    // The shared world wins when there is one. The own world is still built then, but it is
    // reached only through the public state member.
    native::WorldState* world() override { return shared_ != nullptr ? shared_ : state.get(); }
    std::uint64_t nowMs() override { return now; }
    // The low 32 bits of the same clock, so it wraps to zero after 2^32 ms, about 49.7 days of
    // host time.
    std::uint32_t tick() override { return static_cast<std::uint32_t>(now); }
    std::int32_t viewportWidth() override { return 1024; }
    std::int32_t viewportHeight() override { return 768; }
    std::int32_t cursorX() override { return 500; }
    std::int32_t cursorY() override { return 300; }
    const native::ItemDefinitionMap* itemDefinitions() override { return &items; }
    const native::BankStoredItems* bankStore() override { return &bank; }
    // The id is part of the text, so different ids can be told apart: id 12 gives "m<v>12".
    std::string messageText(std::uint32_t id) override { return "m<v>" + std::to_string(id); }
    void chatLine(const std::string&) override {}
    bool openNotice(const std::u16string&) override { return true; }
    void closeNotice(const std::u16string&) override {}
    // No setting is ever found, and writeSettings keeps nothing, so a written value is not read
    // back.
    std::optional<std::int32_t> readSetting(const char*) override { return std::nullopt; }
    void writeSettings(std::int32_t, std::int32_t) override {}

    std::unique_ptr<native::WorldState> state;
    native::BankStoredItems bank;
    // Nothing in this class advances the clock. A target that adds 700 after each frame sees 1000,
    // 1700, 2400 and so on.
    std::uint64_t now = 1000;
    native::ItemDefinitionMap items;

  private:
    // Borrowed, not owned: the host that lends its world must outlive this one.
    native::WorldState* shared_ = nullptr;
};

} // namespace fuzz
