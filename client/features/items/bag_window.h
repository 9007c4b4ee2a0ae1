#pragma once
// The bag window (the equipment, five bag tabs and the 24 cells of the current bag), the drop
// prompts it raises, the item information window and the tooltip of the item under the
// cursor. Requests go onto the world's outgoing queue under its mutex; the server's replies
// change the mirror, which the windows read as copies.

#include "client/features/items/bag_search.h"
#include "client/features/items/character_state_item.h"
#include "client/features/items/item_kinds.h"
#include "client/features/items/item_services.h"
#include "client/features/items/item_tooltip.h"
#include "client/net/inventory_updates.h"
#include "client/settings/d3d12_settings.h"
#include "client/ui/snapshot/inventory_view.h"
#include "client/ui/snapshot/item_detail_view.h"
#include "client/ui/snapshot/item_tooltip_view.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace native
{

struct WorldState;

struct ItemRect
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool contains(std::int32_t px, std::int32_t py) const
    {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
};

// Sheet-relative geometry of the bag window (the sheet covers 452 x 662 pixels).
inline constexpr std::int32_t kBagSheetWidth = 452;
inline constexpr std::int32_t kBagSheetHeight = 662;
std::optional<std::uint8_t> BagCellAtPoint(std::int32_t x, std::int32_t y);
std::optional<std::uint8_t> EquipSlotAtPoint(std::int32_t x, std::int32_t y);
// Bag 1-5 under the point; none beyond the usable bags.
std::optional<std::uint8_t> BagTabAtPoint(std::int32_t x, std::int32_t y, unsigned usableBags);
ItemRect BagCellRect(std::uint8_t cell);
ItemRect EquipSlotRect(std::uint8_t slot);
bool PointInSheetControl(std::int32_t x, std::int32_t y);

// The bag window's two organize buttons (window-relative): mode 0 stacks and sorts, mode 1 also
// groups the items by kind.
ItemRect OrganizeButtonRect(std::uint8_t mode);
inline constexpr ItemRect kBagSearchField{196, 11, 184, 22};
// The options of an organize request: bits 0 to 6 for mode 1, only bit 0 for mode 0, and the
// player's five organize settings in bits 7 to 11 (group junk, compact slots, favorites first,
// keep favorites, keep locked).
std::uint16_t OrganizeOptionsMask(std::uint8_t mode, const std::array<bool, 5>& settings);
// 0xFE0F: mode, the options (low byte first), the reserved masks of bags 1 to 5 (24 bits each,
// low byte first) and the preferred bags of Tessera, materials, consumables, equipment and
// jewelry: 23 bytes.
WorldPacket BuildOrganizeRequest(std::uint8_t mode, std::uint16_t options, const std::array<std::uint32_t, 5>& reserved,
                                 const std::array<std::uint8_t, 5>& preferredBags);

// The player's reserved bag slots: one mask per bag 1 to 5, bit s for slot s (bits 0 to 23),
// kept per character under "INVENTORY_RESERVED" as "%X,%X,%X,%X,%X".
using ReservedSlotMasks = std::array<std::uint32_t, 5>;
std::string FormatReservedSlots(const ReservedSlotMasks& masks);
// Five hexadecimal numbers of at most 0xFFFFFF separated by commas; any other text gives zeros.
ReservedSlotMasks ParseReservedSlots(std::string_view text);
// The sell-junk button's place on the sheet and the 0xFE11 request (1 asks for a preview, 0 sells).
inline constexpr ItemRect kSellJunkButton{354, 618, 44, 32};
WorldPacket BuildSellJunkRequest(std::uint8_t mode);

// The service box's kind of the drop confirmation: its answer goes to `confirmItemDrop`.
inline constexpr std::int32_t kPromptItemDrop = 22;

// What the items need from the program around them.
class ItemWindowHost
{
  public:
    virtual ~ItemWindowHost() = default;
    virtual WorldState* world() = 0; // null outside the world
    virtual const ItemDefinitionMap* itemDefinitions() = 0;
    virtual const SetItemTable* setItems() = 0;
    virtual std::string messageText(std::uint32_t number) = 0;
    virtual std::int32_t textWidth(const std::string& text) = 0;
    virtual void chatMessage(int channel, std::uint32_t number) = 0;
    virtual void chatText(int channel, const std::string& text) = 0;
    // The loaded character's race and sex.
    virtual std::pair<std::uint8_t, std::uint8_t> characterRaceAndSex() = 0;
    virtual bool leftControlHeld() = 0;
    virtual bool shiftHeld() { return false; }
    virtual bool controlHeld() { return leftControlHeld(); }
    // Item use: a chat line with its placeholders filled, an interface sound, whether an NPC
    // dialog or window is up, whether a skill cast holds the character, and a place's name.
    virtual void chatSubstituted(int channel, std::uint32_t number,
                                 const std::vector<std::pair<std::string, std::string>>& substitutions)
    {
        (void)substitutions;
        chatMessage(channel, number);
    }
    virtual void uiSound(std::int32_t slot) { (void)slot; }
    virtual bool npcBusy() { return false; }
    virtual bool skillCastRunning() { return false; }
    // The own character plays an action that holds the input (a sitting or emote motion).
    virtual bool characterActionHeld() { return false; }
    // The current map's board picture has a size of its own: such maps keep their own rules
    // for some items.
    virtual bool mapHasOwnImageSize() { return false; }
    virtual std::string placeName(std::uint16_t map) { return std::to_string(map); }
    // The sheet's Enhance, Link tessera and Recreate buttons (service 0, 1, 2); true when taken.
    virtual bool openItemService(std::uint8_t service, bool shift)
    {
        (void)service, (void)shift;
        return false;
    }
    // The Craft button: the crafting panel.
    virtual bool openCraftPanel() { return false; }
    // An item opened the NPC message window: the store without an NPC.
    virtual void openNpcMessageWindow() {}
    // A dye item was used from the bags: the dye window opens in dye item mode.
    virtual void useDyeItem(InventoryAddress address) { (void)address; }
    // A Rizudiv Adaduv was used from the bags: its synthesis window opens on it.
    virtual void openSynthesisWindow(InventoryAddress address) { (void)address; }
    // The NPC whose dialogue is open (0 without one, or for a window opened without an NPC):
    // the server checks moves made while a dialogue is open against that NPC.
    virtual std::uint32_t openNpcId() { return 0; }
    // A trade or an NPC shop is open: equipping and item use wait until it ends.
    virtual bool tradingOrShopping() { return false; }
    // The shared quantity popup: a stack dropped on the ground asks for its count there.
    virtual bool quantityPopupOpen() { return false; }
    virtual void openDropQuantity(InventoryAddress address, std::uint8_t bound) { (void)address, (void)bound; }
    // The sheet closed: a drop's quantity popup goes with it (a popup of another purpose stays).
    virtual void cancelDropQuantity() {}
    // The yes/no box of a single item's drop; false when another box is up (nothing asked).
    virtual bool showDropConfirmation(const std::u16string& text)
    {
        (void)text;
        return true;
    }
    // Ctrl and a right click on an item: the item action menu at the click; false when no menu
    // opened (the option is off), and the information window opens instead.
    virtual bool openItemActionMenu(InventoryAddress address, std::int32_t x, std::int32_t y)
    {
        (void)address, (void)x, (void)y;
        return false;
    }
    // An item's cast started on a character (the own one or one in view): its attribute cue.
    virtual void itemCastStarted(std::uint32_t character) { (void)character; }
    // A character-state packet's sound at a character in view: an effect cue sound (cue, no
    // name) or a named effect sound (cue 0).
    virtual void characterStateSound(std::uint32_t character, std::int32_t cue, std::optional<std::string_view> name)
    {
        (void)character, (void)cue, (void)name;
    }
    // The player settings of a section (the reserved slots live in the character's own, named
    // by its id); a write answers false when it failed.
    virtual std::optional<std::u16string> readSetting(std::u16string_view section, std::u16string_view key)
    {
        (void)section, (void)key;
        return std::nullopt;
    }
    virtual bool writeSetting(std::u16string_view section, std::u16string_view key, const std::u16string& value)
    {
        (void)section, (void)key, (void)value;
        return false;
    }
};

// The sheet's optional buttons, from the player's options: Enhance, Link tessera and Recreate
// (REMOTE_ITEM_SERVICES), the crafting browser and sell junk.
struct BagSheetButtons
{
    bool itemServices = false;
    bool craft = false;
    bool sellJunk = false;
};

// The drop confirmation (modal state 9 while its box is up). A stack's count is asked by the
// shared quantity popup, which drops the chosen count itself.
struct ItemDropPrompts
{
    bool dropPending = false;
    InventoryAddress dropAddress = 0;
    std::uint8_t dropQuantity = 0;
    int modalState = 0; // 9 while the drop confirmation is open
};

struct ItemInfoWindowState
{
    bool open = false;
    std::int32_t x = 40;
    std::int32_t y = 60;
    InventoryItem item;
    bool hasContent = false;
    std::vector<TooltipTextLine> lines;
    std::int32_t rowCount = 0;
    float scroll = 0.0f;
    bool closePressed = false;
    bool dragging = false;
    std::array<std::int32_t, 2> dragOffset{};
};

struct ItemWindowCounters
{
    std::uint64_t toggles = 0;
    std::uint64_t pageChanges = 0;
    std::uint64_t selections = 0;
};

class ItemWindows
{
  public:
    explicit ItemWindows(ItemWindowHost& host) : host_(host) {}

    // The sheet's origin for a viewport (it stands at the right edge, below the top bar).
    void setViewport(std::int32_t width, std::int32_t height);
    std::array<std::int32_t, 2> sheetOrigin() const { return {sheetX_, sheetY_}; }
    // Another window moves the sheet; it stays there until the viewport's size changes.
    void placeSheet(std::int32_t x, std::int32_t y)
    {
        sheetX_ = x;
        sheetY_ = y;
    }
    bool sheetOpen() const { return sheetOpen_; }
    std::uint8_t currentBag() const { return currentBag_; }
    bool holding() const { return holding_; }
    InventoryAddress heldAddress() const { return heldAddress_; }
    // Another window took the carried item (an NPC shop buying it): the carry ends here.
    void releaseHeld() { dropHold(); }
    const ItemDropPrompts& prompts() const { return prompts_; }
    const ItemInfoWindowState& infoWindow() const { return info_; }
    const ItemWindowCounters& counters() const { return counters_; }
    // The item-service request watchdog and the bag cells the service windows hold.
    PendingItemRequest& pendingRequest() { return pending_; }
    BusyBagCells& busyCells() { return busy_; }
    // Once a frame: the watchdog's text when the pending request has just timed out.
    std::optional<std::string> pollPendingRequest(std::uint32_t now);

    void toggleSheet();
    // A toggle that closes the sheet through the window manager (which closes it as Escape
    // does) still counts as a toggle.
    void countToggle() { ++counters_.toggles; }
    // Opens the sheet (when closed) on a bag 1 to 5.
    void showBag(std::uint8_t bag);
    void closeSheet();
    // The sheet, the information window and the prompts closed, nothing carried, pressed or
    // focused: how a new world finds them.
    void closeWindows();
    // Window-relative mouse input; true when the window used it.
    bool mouseDown(std::int32_t x, std::int32_t y);
    bool mouseUp(std::int32_t x, std::int32_t y);
    bool rightDown(std::int32_t x, std::int32_t y);
    // Whether a left press at the sheet-relative point grips the sheet to carry it: anywhere on
    // it off its controls, with nothing held and the bags known. A grip takes the search box's
    // focus, as any press off the box does.
    bool gripPress(std::int32_t rx, std::int32_t ry);
    // Drops the held item unless the drop confirmation is open.
    void resetModalFlag();

    void requestItemMove(InventoryMoveRequest request);
    // 0xFE07 with the slot's new lock state, or the notice that the server lacks locks.
    void requestLockToggle(InventoryAddress address);
    // 0xFE0C with the slot's marks with the given bits flipped (1 the favourite mark), or
    // nothing while the server's mark list has not come.
    void requestMarkToggle(InventoryAddress address, std::uint8_t bits);
    // 0xFE0F of the mode with the organize settings, or the notice that the server lacks
    // organizing.
    void requestOrganize(std::uint8_t mode);
    // The search box (shown when the player's settings enable it) and the keys and characters
    // it takes while it has the focus; true when the box used the message.
    void setSearchEnabled(bool enabled);
    bool searchFocused() const { return searchFocused_; }
    bool searchKeyMessage(bool keyDown, std::uint32_t virtualKey);
    bool searchCharacter(char16_t character);
    // The player's organize settings (all on until the settings are read).
    void setInventorySettings(const InventorySettings& settings) { settings_ = settings; }
    void setSheetButtons(const BagSheetButtons& buttons) { buttons_ = buttons; }
    // The reserved slots: read again whenever the world's character changes (once a world
    // tick), toggled by Shift and a press on a bag cell's mark badge and saved at once.
    void loadReservedSlots();
    void toggleReservedSlot(InventoryAddress address);
    const ReservedSlotMasks& reservedSlots() const { return reserved_; }
    // 0xFE11 with the mode, remembered as the pending one, or the notice that the server lacks
    // it. The preview's answer asks the player (the caller opens the prompt).
    void requestSellJunk(std::uint8_t mode);
    // The pending sell-junk mode, read and cleared by each result.
    std::optional<std::uint8_t> takePendingSellJunk() { return std::exchange(pendingSellJunk_, std::nullopt); }
    // The lock and mark answers have been shown: no cell waits for one any more.
    void markAnswersArrived();
    void beginItemDrop(InventoryAddress address);
    void confirmItemDrop(bool yes);
    void equipItem(InventoryAddress address, std::optional<std::uint8_t> preferredSlot);
    // An equipped item dropped on a bag cell: the swap is checked against the equip rules of
    // the item it would put on, and a refusal is told in the chat instead of being sent.
    void equipSwap(InventoryAddress source, std::uint8_t targetGroup, std::uint8_t targetSlot);
    ItemRequirementFacts requirementFacts();
    void useItem(InventoryAddress address);
    // The character-state item of equipment slot 13 (from the bag window, or a quick slot or
    // hot key, which only use an item of type 42).
    void useCharacterStateItem(bool fromBag);
    // An equip refused by the item's requirements: the reason's line with the refusal sound
    // (none for a missing definition), then the item's name.
    void showEquipRefusal(int reason, std::uint16_t itemCode);
    // Once a frame in the world: the use answers, the character-state packets and the timers.
    void updateItemUse(std::uint32_t nowMs);
    const ItemUseSession& itemUse() const { return itemUse_; }
    // The effect of an item of use kind 46 on the character whose use the reply answers.
    void showItemUseEffect(const ItemUseReply& reply, bool own, const ItemDefinitionMap& definitions);
    // The changed state's end cues since the last call.
    std::uint32_t takeStateEndCues() { return std::exchange(itemUse_.stateEndCues, 0u); }
    // The own transformation cue: the state cooldown starts with the seconds the worn
    // character-state item (slot 13) names; nothing without one.
    void startStateCooldown(std::uint32_t nowMs);
    // Once a frame with the skills of the effects on the character: the portable store's cue
    // is armed while a store skill's effect is on, and taken when the last one ends; true when
    // the store was open through it then (its window closes).
    bool followStoreSkillEffects(const std::vector<const SkillLevel*>& effectSkills);
    // A learned skill taken away by a skill reset or an effect purged: a store skill's cue is
    // cleared; true when the store was open through it.
    bool consumeStoreSkillCue(const SkillLevel& skill, bool restricted);
    // The cooldown of every bag cell for the bag window and the quick-slot bars.
    ItemCooldownView itemCooldowns();
    // The player's character is held by a cast or a waiting use.
    bool isItemUseLocked();
    // The character-state item's cast runs.
    bool itemCastActive() const { return itemUse_.state.castActive; }
    // A blow that knocks the character cancels the item's cast (its active flag only).
    void cancelItemCast() { itemUse_.state.castActive = false; }

    void openItemInfo(InventoryAddress address);
    void openItemInfoForRecord(const InventoryItem& item);
    bool infoMouseDown(std::int32_t x, std::int32_t y);
    bool infoMouseUp(std::int32_t x, std::int32_t y);
    bool infoWheel(std::int32_t x, std::int32_t y, std::int32_t delta);
    // The information window's part of the frame (closed when it has nothing to show).
    ItemDetailView itemInfoView(std::int32_t cursorX, std::int32_t cursorY);

    // The address under the cursor (none while an item is held or the sheet is closed).
    std::optional<InventoryAddress> hitTestSlots(std::int32_t x, std::int32_t y) const;
    // Once a frame: an item under the cursor for 1.5 seconds stops being new.
    void trackHover(std::int32_t x, std::int32_t y, float seconds);
    // The tooltip of the bag or equipment item under the cursor; invisible panels otherwise.
    ItemTooltipView bagSheetTooltip(std::int32_t x, std::int32_t y);
    // The tooltip of the item at an address, placed by the point, as a quick-slot cell shows
    // it (worn-item context); invisible when the slot is empty or the bags are not known.
    ItemTooltipView inventoryItemTooltip(InventoryAddress address, std::int32_t x, std::int32_t y);
    // The tooltip of an item offered rather than owned (a vendor's ware), placed by the point: no
    // instance of it exists, so it shows its full durability and no craft code.
    ItemTooltipView wareTooltip(std::uint8_t type, std::uint8_t typeId, std::uint8_t count, std::int32_t x,
                                std::int32_t y);
    // Once a frame: the tooltip of the item a quick-slot cell under the point holds (none off
    // such a cell); the session log names each new one.
    ItemTooltipView quickSlotTooltip(std::optional<InventoryAddress> address, std::int32_t x, std::int32_t y);
    // The bag window's part of the frame: closed while the sheet is, else a copy of the mirror,
    // the marks, the gold, the cells held by item windows, the carried item and the tooltip of
    // the item under the cursor.
    InventoryWindowView bagWindowView(std::int32_t cursorX, std::int32_t cursorY);

    const TooltipItemInfo* itemInfoFor(std::uint8_t type, std::uint8_t typeId);
    TooltipServices tooltipServices();
    TooltipFacts tooltipFacts();
    // A game master's account sees the item numbers in the tooltips while its '#' switch is on.
    void setItemNumberView(bool gameMaster, bool showNumbers)
    {
        gameMasterView_ = gameMaster;
        showItemNumbers_ = showNumbers;
    }
    // While an item service is used from afar the tooltips price items at their remote price.
    void setRemoteServicePrices(bool remote) { remoteServicePrices_ = remote; }
    // A tooltip request for an item of that type anchored at x, y on this window's screen.
    TooltipRequest tooltipRequest(std::uint8_t type, std::uint8_t typeId, std::int32_t x,
                                  std::int32_t y) const;

  private:
    std::optional<AuthoritativeInventory> snapshot();
    void dropHold() { holding_ = false; }
    void placeSheetAtHome();
    std::optional<std::pair<InventoryAddress, ItemRect>> slotUnder(std::int32_t rx, std::int32_t ry) const;
    // A press on a cell's mark or lock badge; true when it was one.
    bool pressBadge(std::int32_t rx, std::int32_t ry, const AuthoritativeInventory& inventory);
    void moveOrReport(const InventoryMoveRequest& request);
    void useBagItem(InventoryAddress address, const InventoryItem& item);
    void showItemUseMessages(const std::vector<ItemUseMessage>& messages, std::uint32_t itemCode);
    void updateCharacterState(std::uint32_t nowMs);
    // A character-state cast has ended on the character (none: the own one): its motion and
    // record follow.
    void endCastMotion(std::optional<std::uint32_t> character);

    ItemWindowHost& host_;
    bool sheetOpen_ = false;
    bool gameMasterView_ = false;
    bool showItemNumbers_ = false;
    bool remoteServicePrices_ = false;
    std::uint8_t currentBag_ = 1;
    bool holding_ = false;
    InventoryAddress heldAddress_ = 0;
    bool closePressed_ = false;
    std::optional<std::uint8_t> organizePressed_; // the organize button held down
    InventorySettings settings_;
    bool searchEnabled_ = false;
    bool searchFocused_ = false;
    InventorySearch search_;
    std::int32_t sheetX_ = 0;
    std::int32_t sheetY_ = 0;
    bool sheetPlaced_ = false; // the viewport placed it (a later call of the same size keeps it)
    std::int32_t viewportWidth_ = 1024;
    std::int32_t viewportHeight_ = 768;
    ItemDropPrompts prompts_;
    ItemInfoWindowState info_;
    ItemWindowCounters counters_;
    PendingItemRequest pending_;
    BusyBagCells busy_;
    BagSheetButtons buttons_;
    ReservedSlotMasks reserved_{};
    std::optional<std::uint32_t> reservedCharacter_;
    std::optional<std::uint8_t> pendingSellJunk_;
    std::optional<InventoryAddress> lockPending_;
    std::optional<std::pair<InventoryAddress, std::uint8_t>> markPending_; // the cell and the bits asked for
    const ItemDefinitionMap* cachedDefinitions_ = nullptr;
    std::map<std::uint16_t, TooltipItemInfo> infoCache_;
    std::map<std::uint16_t, std::int32_t> rememberedRows_;
    ItemUseSession itemUse_;
    std::optional<SkillLevel> storeSkillEffect_; // the store skill whose effect armed the cue
    std::optional<InventoryAddress> quickSlotTooltipShown_;
};

} // namespace native
