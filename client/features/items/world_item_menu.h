#pragma once
// The shared popup menu in the running world: the item action menu of a bag or worn item, quick
// travel and the flight glide, the item sources, the alternatives, the stat breakdown, the
// companion's appraisal and the universal search's keys, with the state they keep.

#include "client/features/items/appearance_override.h"
#include "client/features/items/item_action_facts.h"
#include "client/features/items/popup_menu.h"
#include "client/features/items/quick_travel.h"
#include "client/features/items/universal_search.h"
#include "client/net/authoritative_inventory.h"
#include "client/world/item_panel_messages.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

class ItemWindows;
struct HudSearchView;
struct ItemRecord;
struct MonsterRecord;
struct NpcQuestData;
struct WorldPacket;
struct WorldState;

// What the item menu does through the NPC dealings, the market, the blacksmith, the companion and
// the chat (the world entry flow answers each over its own objects).
struct ItemMenuServices
{
    // The item-service windows: the reason they are refused (0 when they are not), an automation
    // or an automatic reroll running, a window opened without an NPC (0 Enhance, 1 Link, 2 the
    // reroll) with a bag item placed in it, the automation of an item action started, whether the
    // services are there at all and one step of the automation's run.
    std::function<int()> blockReason;
    std::function<bool()> automationActive;
    std::function<bool(int window)> openWithoutNpc;
    std::function<void(InventoryAddress address)> placeFromBag;
    std::function<void(std::uint8_t action, InventoryAddress address)> openAutomation;
    std::function<bool()> available;
    std::function<void()> stepAutomation;
    // The store shown, and an item moved into its free cell.
    std::function<bool()> warehouseShown;
    std::function<void(InventoryAddress address, std::uint8_t cell)> moveToWarehouse;
    // The market board: shown, an item put on its registration panel, opened without its NPC.
    std::function<bool()> marketBoardShown;
    std::function<void(InventoryAddress address)> listOnMarket;
    std::function<bool()> openMarketBoard;
    // The blacksmith being talked to asked to repair the item; false when it was not asked.
    std::function<bool(std::uint8_t group, std::uint8_t slot)> askRepair;
    // The own companion: shown with the spirit fox's ability, asked about a bag cell, its
    // appraisals waiting to be shown.
    std::function<bool()> spiritFoxShown;
    std::function<void(std::uint32_t cell)> askCompanion;
    std::function<std::vector<std::vector<std::string>>()> companionAppraisals;
    // The dye window on a worn item's place; the item's link put into the chat input.
    std::function<void(std::uint8_t slot)> openDyeWindow;
    std::function<void(const InventoryItem& item)> linkInChat;
};

// What the item menu reaches of the world session; the world entry flow makes it over its bag
// window, the own character's place and its world state.
struct ItemMenuWorld
{
    ItemWindows& items;
    std::array<float, 3>& position; // the own character's, moved by the flight's glide
    float& yaw;
    std::function<bool()> inWorld;
    std::function<WorldState*()> worldState; // null before the first entry
    std::function<std::shared_ptr<const std::map<std::uint16_t, ItemRecord>>()> itemDefinitions;
    std::function<std::shared_ptr<const std::vector<MonsterRecord>>()> monsters;
    std::function<const NpcQuestData*()> npcQuestData; // null until it was read
    std::function<bool()> remoteItemServices;
    std::function<bool()> leftControlHeld;
    std::function<std::uint64_t()> nowMs;
    std::function<void(const std::vector<WorldPacket>& packets)> queuePackets;
    std::function<std::optional<std::u16string>(std::u16string_view section, std::u16string_view key)>
        readSetting;
    std::function<bool(std::u16string_view section, std::u16string_view key, const std::u16string& value)>
        writeSetting;
    std::function<void(int channel, const std::string& text)> chatText;
    // A map's name (empty when the message table has none).
    std::function<std::u16string(std::uint16_t map)> mapName;
    // A map transfer loads, or a travel waits for one.
    std::function<bool()> transferLoading;
    // The glide set the character on its point: standing, not falling.
    std::function<void()> glided;
    ItemMenuServices services;
};

class WorldItemMenu
{
  public:
    explicit WorldItemMenu(ItemMenuWorld world) : world_(std::move(world)) {}
    WorldItemMenu(const WorldItemMenu&) = delete;
    WorldItemMenu& operator=(const WorldItemMenu&) = delete;

    // Ctrl and a right click on an item (with the option on): its action menu; true when it opened.
    bool openItemActionMenu(InventoryAddress address, std::int32_t x, std::int32_t y);
    // The shared popup menu: the item action menu, quick travel, the item sources, the
    // alternatives, the stat breakdown and the companion's appraisal. The press and key handlers
    // answer whether they took the event; screen sizes are interface pixels.
    bool popupMenuMouseDown(std::int32_t x, std::int32_t y, std::int32_t screenWidth,
                            std::int32_t screenHeight);
    bool popupMenuKeyDown(std::uint32_t virtualKey);
    void closePopupMenu() { popup_.open = false; }
    // A new world: no menu open, no skin preview kept.
    void resetPopupMenu() { popup_.reset(); }
    void resetAppearanceOverride() { appearanceOverride_ = {}; }
    const PopupMenu& popupMenu() const { return popup_; }
    PopupMenuView popupMenuView(std::int32_t mouseX, std::int32_t mouseY, std::int32_t screenWidth,
                                std::int32_t screenHeight) const;
    void setItemMenuEnabled(bool on) { itemMenuEnabled_ = on; }
    void setMarketAnywhere(bool on) { marketAnywhere_ = on; }
    // The market board without its NPC (the item menu's "List on Market", the HUD's market
    // button); true when it opened.
    bool openMarketWithoutNpc();
    // The item menu's "Unequip Skin": the worn skin to the first free bag place.
    void unequipSkin();
    // The skin preview the server keeps in force while the weapons it was taken for stay on.
    const AppearanceOverride& appearanceOverride() const { return appearanceOverride_; }
    AppearanceOverride& mutableAppearanceOverride() { return appearanceOverride_; }
    // Asks the server for the travel destinations from here (Ctrl+T with target 0); the menu
    // opens at the cursor when they come.
    void toggleTravelWindow(std::uint32_t target, std::array<std::int32_t, 2> cursor);
    const TravelState& travel() const { return travel_; }
    // The stat window's Shift and click: asks for the stat breakdown, shown at the click.
    void requestStatBreakdown(std::array<std::int32_t, 2> point);
    // The universal search box (Ctrl+Space): a key message; true when the box took it.
    // translate is set when the key should still be translated into characters.
    bool universalSearchKey(std::uint32_t message, std::uint32_t key, std::uint32_t keyData, bool control,
                            bool& translate);
    void setUniversalSearchEnabled(bool on) { search_.enabled = on; }
    const UniversalSearchState& universalSearch() const { return search_; }
    // The first bag cell (bags 1 to 5) holding an item of the key.
    std::optional<InventoryAddress> findBagItemByKey(std::uint16_t key);
    // The search box's view for the frame.
    HudSearchView hudSearchView();

    // Each world tick: the travel, source and stat replies, the timers, the appraisals, the item
    // menu following its item and the automation's run.
    void updateItemPanels();
    // The travel replies in the order they came: all of them, or only those the worker had
    // queued before its count reached `queuedBefore`; answers how many were taken.
    std::size_t takeTravelReplies(std::optional<std::uint64_t> queuedBefore = std::nullopt);
    // While flying: the glide towards the flight's point.
    void stepFlightGlide(float seconds);

  private:
    WorldState* worldState() const { return world_.worldState(); }
    void drawItemActionMenu();
    ItemActionFacts itemActionFacts(InventoryAddress address);
    void choosePopupMenuEntry(std::size_t index);
    void runItemAction(std::uint8_t action, InventoryAddress address);
    void requestItemSources(const InventoryItem& item);
    void showItemSources(const InventoryItem& item, const std::optional<ItemSourceReply>& reply);
    void showCompareAlternatives(InventoryAddress address);
    void saveTravelLists();
    void moveItemToWarehouse(InventoryAddress address);
    std::u16string travelMapName(std::uint16_t map);
    void logTravelMenu() const;
    void buildUniversalSearchIndex();
    void showCompanionAppraisals();

    ItemMenuWorld world_;
    // The popup menu and what fills it.
    PopupMenu popup_;
    std::array<std::int32_t, 2> popupAnchor_{};
    bool itemMenuEnabled_ = true;
    bool marketAnywhere_ = true;
    AppearanceOverride appearanceOverride_;
    TravelState travel_;
    std::uint8_t glidedSegment_ = 0; // the last flight segment whose point the glide reached
    struct SourceRequest
    {
        InventoryItem item;
        bool pending = false;
        std::uint32_t startMs = 0;
    } sourceRequest_;
    UniversalSearchState search_;
};

} // namespace native
