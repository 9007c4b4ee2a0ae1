/*
 * Answers the windows' host calls from public fields that a test sets beforehand, and keeps what
 * the windows did in lists, counters and flags that it reads afterwards. The world is a real
 * WorldState, so packets a window queues there stay in its queue until sent() takes them. Several
 * calls have fixed answers, among them the message box, which is refused, and the sheet's item
 * area, which is never hit.
 */
#pragma once
// A recording host for the tests of the NPC windows and the trade window: a world with an
// inventory, an item table, and every chat line, sound, held cell and carry end it is told.

#include "client/features/trade/npc_trade.h"
#include "client/net/player_status.h"
#include "client/world/world_state.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace native
{

class NpcWindowTestHost : public NpcTradeHost
{
  public:
    NpcWindowTestHost()
    {
        PlayerStatus status;
        status.characterId = 1;
        status.money = 5000;
        world_ = MakeWorldState(1, status, AuthoritativeInventory{});
        world_->ownName = "Hero";
    }

    // An item definition with its class byte and its trade restriction flags.
    void defineItem(std::uint8_t type, std::uint8_t typeId, std::uint8_t itemClass = 0,
                    std::array<std::uint8_t, 3> restrictions = {})
    {
        ItemDefinition definition;
        // The name depends on the type alone: type 0 gives ItemA and type 27 gives ItemB, since 27
        // % 26 is 1. Items that differ only in typeId share a name.
        definition.displayName = u"Item" + std::u16string(1, static_cast<char16_t>(u'A' + type % 26));
        definition.fieldB = itemClass;
        // The restriction flags go to bytes 98 to 100, so the record has to be sized before the
        // loop writes them.
        definition.rawRecord.assign(134, 0);
        for (std::size_t i = 0; i < 3; ++i)
            definition.rawRecord[98 + i] = restrictions[i];
        // The type is the high byte of the key, so type 2 with typeId 5 is stored under 0x0205.
        // Defining the same pair again replaces the earlier entry.
        items[static_cast<std::uint16_t>(type << 8 | typeId)] = definition;
    }
    void setCell(std::uint8_t bag, std::uint8_t cell, std::uint8_t type, std::uint8_t typeId, std::uint8_t count)
    {
        InventoryItem& item = world_->inventory.at(bag, cell);
        // The cell is cleared first so that nothing of an earlier item stays behind. A count of 0
        // leaves it unoccupied.
        item = InventoryItem{};
        item.type = type;
        item.typeId = typeId;
        item.count = count;
        item.occupied = count != 0;
    }
    std::vector<WorldPacket> sent()
    {
        // Copies the queue and then empties it, so each call returns just what was queued since
        // the one before.
        std::vector<WorldPacket> out(world_->outgoingPackets.begin(), world_->outgoingPackets.end());
        world_->outgoingPackets.clear();
        return out;
    }
    // A bag has 24 cells, so bag 2 cell 5 is entry 53. The 144 entries cover bags 0 to 5, and
    // callers must stay within them.
    bool isBusy(std::uint8_t bag, std::uint8_t cell) const { return busy[bag * 24u + cell]; }
    WorldState& state() { return *world_; }

    // With inWorld off the windows see no world, while state() still reaches the same object.
    WorldState* world() override { return inWorld ? world_.get() : nullptr; }
    const NpcQuestData* npcQuestData() override { return nullptr; }
    const ItemDefinitionMap* itemDefinitions() override { return &items; }
    std::u16string messageText(std::uint32_t number) override
    {
        // The text is the number itself, so a chat line or notice reading 468 shows which message
        // was asked for.
        const std::string digits = std::to_string(number);
        return std::u16string(digits.begin(), digits.end());
    }
    void chatLine(std::int32_t channel, const std::u16string& text) override { chat.emplace_back(channel, text); }
    void playUiSound(std::int32_t slot) override { sounds.push_back(slot); }
    std::vector<std::u16string> wrapText(const std::u16string& text, std::int32_t) override
    {
        // Repeats the whole text instead of breaking it, which lets a test choose the line count
        // directly through wrappedLines.
        return std::vector<std::u16string>(wrappedLines, text);
    }
    std::array<float, 3> playerPosition() override { return {}; }
    std::uint16_t currentMap() override { return 3; }
    std::uint8_t playerSide() override { return 0; }
    std::uint8_t playerFamily() override { return family; }
    std::uint8_t playerSex() override { return sex; }
    std::array<std::int32_t, 2> viewportSize() override { return {1024, 768}; }
    bool sheetOpen() override { return sheet; }
    void openSheet() override { sheet = true; }
    std::array<std::int32_t, 2> sheetOrigin() override { return sheetAt; }
    bool sheetItemArea(std::int32_t, std::int32_t) override { return false; }
    std::optional<InventoryAddress> sheetCarriedItem() override { return carried; }
    void endSheetCarry() override
    {
        carried.reset();
        ++carryEnds;
    }
    bool showMessageBox(std::int32_t, const std::u16string&) override { return false; }
    void closeMessageBoxOfKinds(const std::vector<std::int32_t>&) override {}
    bool messageBoxUp() override { return false; }
    bool showNoticeBox(const std::u16string& text, bool) override
    {
        notices.push_back(text);
        // The notice stays up until closeNoticeBox runs or the test clears the flag, as the
        // player's OK would.
        noticeUp = true;
        return true;
    }
    bool noticeBoxUp() override { return noticeUp; }
    void closeNoticeBox() override { noticeUp = false; }
    std::optional<std::array<float, 3>> drawnNpcPosition(std::uint32_t) override { return std::nullopt; }
    bool drawnNpcBusy(std::uint32_t) override { return false; }
    bool wideValues() override { return false; }
    void markBagCellBusy(std::uint8_t bag, std::uint8_t cell, bool isBusy) override { busy[bag * 24u + cell] = isBusy; }
    void resetChatInput() override { ++chatResets; }
    void notifyBankWithdrawal(bool success) override { withdrawalAnswers.push_back(success); }

    bool inWorld = true;
    bool sheet = false;
    // A window 190 pixels wide fits left of this origin, at x 366; a test of the other side needs
    // an x below the window's width.
    std::array<std::int32_t, 2> sheetAt{556, 150};
    std::optional<InventoryAddress> carried;
    int carryEnds = 0;
    int chatResets = 0;
    std::size_t wrappedLines = 1;
    std::uint8_t family = 0;
    std::uint8_t sex = 0;
    ItemDefinitionMap items;
    std::vector<std::pair<std::int32_t, std::u16string>> chat;
    std::vector<std::int32_t> sounds;
    std::vector<std::u16string> notices; // the notice boxes shown
    bool noticeUp = false;               // the last one is still up
    std::vector<bool> withdrawalAnswers; // told to the reward features
    std::array<bool, 144> busy{};

  private:
    std::shared_ptr<WorldState> world_;
};

} // namespace native
