/*
 * Stands in for the program behind EnhanceWindowHost, entirely in memory. A test fills the public
 * fields that the overrides answer from, drives a window, then reads what the window left in the
 * recording fields. World, definitions, busy cells and pending request are handed out by pointer
 * or reference, so window and test work on the same objects.
 */
#pragma once
// The program around an item-service window, as the window tests see it: a world with bags, the
// definitions, and records of what the window said, played and asked for.

#include "client/features/items/enhance_window.h"
#include "client/world/world_state.h"

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace native
{

class ServiceTestHost : public EnhanceWindowHost
{
  public:
    WorldState state{1, PlayerStatus{}, AuthoritativeInventory{}};
    // Keyed by type in the high byte and id in the low one: item 100/7 is 0x6407.
    ItemDefinitionMap definitions;
    BusyBagCells busy;
    PendingItemRequest pending;
    std::map<std::uint32_t, std::string> messages; // any other number reads "message N"
    std::vector<std::pair<int, std::string>> chat;
    std::vector<std::int32_t> sounds;
    // Stands still until a test advances it, so timed steps such as a craft delay run without real
    // waiting.
    std::uint32_t now = 1000;
    std::uint32_t npcId = 0;
    bool remote = false;
    bool context = true;
    std::optional<InventoryAddress> carried;
    // 0 means no popup is open, so a purpose under test has to be nonzero.
    std::int32_t popupPurpose = 0;
    std::int32_t popupBound = 0;
    std::int32_t interactionsClosed = 0;
    std::int32_t backs = 0;
    // Left of x = 560 a 505-wide window fits in the viewport, while a 580-wide one does not.
    std::array<std::int32_t, 2> sheet{560, 60};                        // the bag sheet's corner
    std::vector<std::tuple<std::uint8_t, std::uint8_t, bool>> answers; // enhance results
    std::vector<bool> answered;                                        // link and extract results

    WorldState* world() override { return &state; }
    const ItemDefinitionMap* itemDefinitions() override { return &definitions; }
    std::string messageText(std::uint32_t number) override
    {
        const auto found = messages.find(number);
        // The fallback lets a test recognise a message by number without registering its text.
        return found != messages.end() ? found->second : "message " + std::to_string(number);
    }
    std::vector<std::u16string> wrapText(const std::string& text, std::int32_t) override
    {
        // The width is ignored: the result is one line however long the text, so a test of
        // scrolling needs more lines from elsewhere.
        return {std::u16string(text.begin(), text.end())};
    }
    void chatText(int channel, const std::string& text) override { chat.emplace_back(channel, text); }
    void uiSound(std::int32_t slot) override { sounds.push_back(slot); }
    std::uint32_t nowMs() override { return now; }
    std::array<std::int32_t, 2> viewportSize() override { return {1024, 768}; }
    BusyBagCells& busyCells() override { return busy; }
    PendingItemRequest& pendingRequest() override { return pending; }
    std::uint32_t serviceNpcId() override { return npcId; }
    bool serviceRemote() override { return remote; }
    bool serviceContextSet() override { return context; }
    bool sheetOpen() override { return true; }
    void openSheet() override {}
    std::array<std::int32_t, 2> sheetOrigin() override { return sheet; }
    std::optional<InventoryAddress> carriedItem() override { return carried; }
    // Clearing the address lets a test see that a drop was taken: carried is empty afterwards.
    void endCarry() override { carried.reset(); }
    void openQuantityPopup(std::int32_t purpose, InventoryAddress, std::int32_t bound) override
    {
        popupPurpose = purpose;
        // The bound outlives closeQuantityPopup, which resets only the purpose, so it can still be
        // checked after closing.
        popupBound = bound;
    }
    bool quantityPopupOpen(std::int32_t purpose) override { return popupPurpose == purpose; }
    void closeQuantityPopup() override { popupPurpose = 0; }
    void closeInteraction() override { ++interactionsClosed; }
    void backToServiceMenu() override { ++backs; }
    void enhanceAnswered(std::uint8_t group, std::uint8_t slot, bool success) override
    {
        // Kept apart from the link and extract results, with group and slot, so a test can tell
        // which cell was answered.
        answers.emplace_back(group, slot, success);
    }
    // Only the outcome is kept, in call order; the other arguments are dropped.
    void linkAnswered(bool, std::uint8_t, std::uint8_t, bool success) override { answered.push_back(success); }
};

// An occupied bag cell.
inline InventoryItem ServiceTestItem(std::uint8_t type, std::uint8_t typeId, std::uint8_t count = 1)
{
    // Fields not set here keep the defaults of InventoryItem. ServiceTestItem(30, 1, 2) is a stack
    // of two of item 30/1.
    InventoryItem item;
    item.type = type;
    item.typeId = typeId;
    item.count = count;
    item.occupied = true;
    return item;
}

} // namespace native
