// The shared popup menu in the running world: the item action menu of a bag or worn item,
// quick travel and the flight glide, the item sources, the alternatives, the stat breakdown,
// the companion's appraisal and the universal search's keys.

#include "client/features/items/world_item_menu.h"

#include "client/data/cooked/table_records.h"
#include "client/features/items/bag_window.h"
#include "client/features/items/item_actions.h"
#include "client/features/items/item_automation.h"
#include "client/features/items/item_sources.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/ui/snapshot/hud_windows_view.h"
#include "client/ui/snapshot/popup_menu_view.h"
#include "client/world/warehouse_frames.h"
#include "client/world/world_state.h"
#include "platform/codepage.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace native
{
namespace
{

using MenuLock = std::lock_guard<std::mutex>;

// Bit 4 of the server's feature mask. requestItemSources sends its question only when this bit is
// set.
constexpr std::uint16_t kSourcesFeature = 0x10;
// Longest wait for a source reply. Once more than 5000 ms have passed, updateItemPanels shows the
// rows that can be built without one.
constexpr std::uint32_t kSourceWaitMs = 5000;
// Worn skins sit in the last equipment place.
constexpr std::uint8_t kSkinEquipSlot = 17;

// Narrows menu text for the session log. The menus themselves keep their UTF-16 labels.
std::string MenuUtf8(std::u16string_view text)
{
    return platform::Utf16ToUtf8(text);
}

} // namespace

// Opens the action menu only while left Ctrl is held and the cell holds an item. Every refusal
// returns false before popup_ is touched, so a menu already open stays as it was.
bool WorldItemMenu::openItemActionMenu(InventoryAddress address, std::int32_t x, std::int32_t y)
{
    if (!itemMenuEnabled_ || !world_.inWorld() || !worldState() || !world_.leftControlHeld() ||
        !InventoryAddressValid(address))
        return false;
    InventoryItem item;
    {
        // The item is copied and the lock let go at the end of this block. drawItemActionMenu
        // takes the same non-recursive mutex further down and would deadlock if it were still
        // held.
        MenuLock lock(worldState()->mutex);
        item = worldState()->inventory.at(InventoryAddressGroup(address), InventoryAddressSlot(address));
    }
    if (!item.occupied)
        return false;
    popup_.reset();
    popup_.open = true;
    popup_.itemAddress = address;
    popup_.item = item;
    popup_.x = x;
    popup_.y = y;
    // Kept beyond this menu: the source list and the alternatives list chosen from its rows open
    // at the same point.
    popupAnchor_ = {x, y};
    drawItemActionMenu();
    std::string labels;
    // The log line puts headers in square brackets and marks disabled rows, so "[A], B, C (off)"
    // is a header, a usable row and a greyed one.
    for (const PopupMenuEntry& entry : popup_.entries)
        labels += (labels.empty() ? "" : ", ") +
                  (entry.header ? "[" + MenuUtf8(entry.label) + "]"
                                : MenuUtf8(entry.label) + (entry.enabled ? "" : " (off)"));
    SessionLogPrintf("items: item menu of %u.%u opened (%s)", unsigned(InventoryAddressGroup(address)),
                     unsigned(InventoryAddressSlot(address)), labels.c_str());
    return true;
}

// Gathers what BuildItemActionList needs to decide which rows to offer. It locks the world state
// itself, so it must be called without the mutex held. Both the drawing of the menu and the check
// at the moment of choosing go through here, which keeps the two in agreement.
ItemActionFacts WorldItemMenu::itemActionFacts(InventoryAddress address)
{
    const std::shared_ptr<const std::map<std::uint16_t, ItemRecord>> definitions = world_.itemDefinitions();
    ItemFactsContext context;
    // The context holds a bare pointer; the local shared_ptr above keeps the map alive until the
    // facts are computed.
    context.definitions = definitions.get();
    context.remoteServices = world_.remoteItemServices();
    context.servicesAvailable = world_.services.blockReason() == 0;
    context.automationActive = world_.services.automationActive();
    context.marketAnywhere = marketAnywhere_;
    context.warehouseShown = world_.services.warehouseShown();
    context.skinPreviewActive = appearanceOverride_.active;
    ItemActionFacts facts = ComputeItemActionFacts(*worldState(), context, address);
    // Without a definition the costly part is skipped: no inventory copy and no search for
    // alternatives.
    if (!facts.hasDefinition)
        return facts;
    std::uint32_t level = 0;
    AuthoritativeInventory snapshot;
    {
        // Inventory and level are copied under one lock so that they belong to the same moment.
        // The search below then works on the copy without keeping the mutex from other threads.
        MenuLock lock(worldState()->mutex);
        snapshot = worldState()->inventory;
        level = worldState()->ownStatus.level;
    }
    facts.hasAlternatives = !FindAlternatives(snapshot, *definitions, address, level).empty();
    // Group 0 is the worn equipment, so this action is offered for bag items only.
    facts.spiritFoxAvailable = InventoryAddressGroup(address) != 0 && world_.services.spiritFoxShown();
    return facts;
}

// Rebuilds the rows for popup_.itemAddress and notes the inventory revision they were drawn at.
// updateItemPanels redraws when the revision has moved on. The lock comes after the rows are built
// because itemActionFacts takes the same mutex.
void WorldItemMenu::drawItemActionMenu()
{
    FillItemActionEntries(popup_, BuildItemActionList(itemActionFacts(popup_.itemAddress)));
    MenuLock lock(worldState()->mutex);
    popup_.revisionSeen = worldState()->inventory.revision;
}

PopupMenuView WorldItemMenu::popupMenuView(std::int32_t mouseX, std::int32_t mouseY, std::int32_t screenWidth,
                                           std::int32_t screenHeight) const
{
    // The item action menu carries no title of its own, so one is made from the item and its
    // definition. List and travel menus set popup_.title, and an empty string is passed for them.
    const std::u16string title =
        popup_.title.empty() ? ItemMenuTitle(popup_.item, world_.itemDefinitions().get()) : u"";
    return BuildPopupMenuView(popup_, title, screenWidth, screenHeight, mouseX, mouseY);
}

// Returns whether the press landed on the menu. A press on a row chooses it, one elsewhere on the
// menu leaves it open, and one outside closes it and returns false, so the caller can still use
// the press.
bool WorldItemMenu::popupMenuMouseDown(std::int32_t x, std::int32_t y, std::int32_t screenWidth,
                                       std::int32_t screenHeight)
{
    if (!popup_.open)
        return false;
    const auto [left, top] = PopupMenuCorner(popup_, screenWidth, screenHeight);
    const std::int32_t lx = x - left, ly = y - top;
    // Worked out before a row is chosen, because choosing can replace the entries and with them
    // the menu's height. The right and bottom edges are exclusive. With the corner at 100,50 a
    // press at 110,70 becomes 10,20 inside the menu.
    const bool inside = lx >= 0 && lx < kPopupMenuWidth && ly >= 0 && ly < PopupMenuHeight(popup_.entries);
    if (const std::optional<std::size_t> row = PopupMenuRowAt(popup_.entries, lx, ly))
    {
        choosePopupMenuEntry(*row);
        return inside;
    }
    if (!inside)
        popup_.open = false;
    return inside;
}

// Returns true when the menu used the key. PopupMenuKey does the row movement on popup_; here only
// a choice needs further work, and it takes the same path as a mouse press.
bool WorldItemMenu::popupMenuKeyDown(std::uint32_t virtualKey)
{
    switch (PopupMenuKey(popup_, virtualKey))
    {
    case PopupKeyResult::NotUsed:
        return false;
    case PopupKeyResult::Choose:
        choosePopupMenuEntry(static_cast<std::size_t>(popup_.keyboardRow));
        return true;
    case PopupKeyResult::Close:
        SessionLogPrintf("items: popup menu closed by Escape");
        return true;
    default:
        return true;
    }
}

// Serves three kinds of menu, told apart in this order: travel, the item action menu (not a list),
// and the plain lists. The row's value means something different in each: a travel choice, an
// index into actionRows, or an index into alternatives. A row that can't be chosen does nothing
// and leaves the menu open.
void WorldItemMenu::choosePopupMenuEntry(std::size_t index)
{
    if (index >= popup_.entries.size() || !PopupRowChoosable(popup_.entries[index]))
        return;
    // Copied out first, since the branches below may rewrite popup_ and its entries.
    const std::int32_t value = popup_.entries[index].value;
    if (popup_.travelMenu)
    {
        const TravelEffects effects =
            ChooseTravelRow(travel_, popup_, popupAnchor_, value, world_.leftControlHeld());
        world_.queuePackets(effects.packets);
        for (const WorldPacket& packet : effects.packets)
            SessionLogPrintf("travel: request %04X %zu bytes (first %u)", unsigned(packet.opcode),
                             packet.payload.size(),
                             packet.payload.empty() ? 0u : unsigned(packet.payload[0]));
        if (effects.saveLists)
            saveTravelLists();
        // A new request only sends a packet, and its menu is logged when the reply arrives in
        // takeTravelReplies. Without a request the menu as it now stands is logged here.
        if (effects.requestAgain)
            toggleTravelWindow(*effects.requestAgain, popupAnchor_);
        else
            logTravelMenu();
        return;
    }
    if (!popup_.listMenu)
    {
        if (value < 0 || static_cast<std::size_t>(value) >= popup_.actionRows.size())
            return;
        // Action, address and item are copied out of popup_ because the action may fill the same
        // popup with a new list.
        const std::uint8_t action = popup_.actionRows[static_cast<std::size_t>(value)].action;
        const InventoryAddress address = popup_.itemAddress;
        const InventoryItem before = popup_.item;
        InventoryItem now;
        {
            MenuLock lock(worldState()->mutex);
            now = worldState()->inventory.at(InventoryAddressGroup(address), InventoryAddressSlot(address));
        }
        // The rows on screen may be older than the world, so the list is built again for the same
        // cell. The action runs only if it is still offered and enabled there.
        const std::vector<ItemActionRow> fresh = BuildItemActionList(itemActionFacts(address));
        // Must come before runItemAction: comparing alternatives or finding a source reopens this
        // same popup, and closing it afterwards would hide the new list at once.
        popup_.open = false;
        // Only type and typeId have to match. A stack that went from 4 to 3 while the menu was
        // open still counts as the same item, while another item moved into the cell does not.
        const bool still =
            now.occupied && now.type == before.type && now.typeId == before.typeId &&
            std::any_of(fresh.begin(), fresh.end(),
                        [action](const ItemActionRow& row) { return row.action == action && row.enabled; });
        SessionLogPrintf("items: item action %u chosen%s", unsigned(action),
                         still ? "" : " (no longer offered)");
        if (still)
            runItemAction(action, address);
        return;
    }
    // A negative value turns into a huge index and fails the bounds check, so such a row opens
    // nothing. The list closes either way.
    if (static_cast<std::size_t>(value) < popup_.alternatives.size())
        world_.items.openItemInfo(popup_.alternatives[static_cast<std::size_t>(value)]);
    popup_.open = false;
}

// Carries out an action that choosePopupMenuEntry has just confirmed. The cell is read again,
// because the lock was released in between; the cases that need the item itself do nothing if the
// cell is now empty. Where an action needs a service window, the item is placed only after the
// window has opened.
void WorldItemMenu::runItemAction(std::uint8_t action, InventoryAddress address)
{
    InventoryItem item;
    {
        MenuLock lock(worldState()->mutex);
        item = worldState()->inventory.at(InventoryAddressGroup(address), InventoryAddressSlot(address));
    }
    switch (action)
    {
    case kItemActionEnhance:
        if (world_.services.openWithoutNpc(0))
            world_.services.placeFromBag(address);
        break;
    case kItemActionEnhanceTo:
    case kItemActionLinkAll:
    case kItemActionExtractAll:
        world_.services.openAutomation(action == kItemActionEnhanceTo ? kAutomateEnhance
                                       : action == kItemActionLinkAll ? kAutomateLinkAll
                                                                      : kAutomateExtractAll,
                                       address);
        break;
    case kItemActionLinkTessera:
    case kItemActionExtractTessera:
        if (world_.services.openWithoutNpc(1))
            world_.services.placeFromBag(address);
        break;
    case kItemActionRerollStats:
    case kItemActionRerollUntil:
        if (world_.services.openWithoutNpc(2))
        {
            // The item goes in first, then the slot that FindInventorySlot returns, if it finds
            // one. With no match the window simply stays open with the item alone. Both reroll
            // actions share these steps.
            world_.services.placeFromBag(address);
            AuthoritativeInventory snapshot;
            {
                MenuLock lock(worldState()->mutex);
                snapshot = worldState()->inventory;
            }
            const std::shared_ptr<const std::map<std::uint16_t, ItemRecord>> definitions =
                world_.itemDefinitions();
            if (const auto rune =
                    FindInventorySlot(*worldState(), snapshot, false, ItemDefinitionFlagged(*definitions)))
                world_.services.placeFromBag(*rune);
        }
        break;
    case kItemActionLock:
        world_.items.requestLockToggle(address);
        break;
    case kItemActionFavorite:
        world_.items.requestMarkToggle(address, 1);
        break;
    case kItemActionDetails:
        world_.items.openItemInfo(address);
        break;
    case kItemActionCompareAlternatives:
        showCompareAlternatives(address);
        break;
    case kItemActionFindSource:
        if (item.occupied)
            requestItemSources(item);
        break;
    case kItemActionLinkInChat:
        if (item.occupied)
            world_.services.linkInChat(item);
        break;
    case kItemActionAskSpiritFox:
        // The companion takes one flat cell number, with 24 cells to a group: bag 2, cell 5
        // becomes 2 * 24 + 5 = 53.
        world_.services.askCompanion(InventoryAddressGroup(address) * 24u + InventoryAddressSlot(address));
        break;
    case kItemActionDye:
        // A worn item: the dye window on its place.
        if (InventoryAddressGroup(address) == 0)
            world_.services.openDyeWindow(InventoryAddressSlot(address));
        break;
    case kItemActionRepair:
        // Asked with the item's price; the answer goes to the blacksmith being talked to.
        if (!world_.services.askRepair(InventoryAddressGroup(address), InventoryAddressSlot(address)))
            SessionLogPrintf("items: repair of %u/%u not asked", unsigned(InventoryAddressGroup(address)),
                             unsigned(InventoryAddressSlot(address)));
        break;
    case kItemActionUnequipSkin:
        unequipSkin();
        break;
    case kItemActionPreviewSkin:
        // Works as a toggle. While a preview is running, choosing the row on whichever item ends
        // it; a new preview is asked for only when none is active.
        if (appearanceOverride_.active)
        {
            EndSkinPreview(appearanceOverride_, *worldState());
            SessionLogPrintf("items: skin preview ended");
        }
        else if (RequestSkinPreview(appearanceOverride_, *worldState(), address))
            SessionLogPrintf("items: skin preview of %u.%u asked", unsigned(InventoryAddressGroup(address)),
                             unsigned(InventoryAddressSlot(address)));
        break;
    case kItemActionMoveToWarehouse:
        moveItemToWarehouse(address);
        break;
    case kItemActionListOnMarket:
        // The item waits for the board's registration panel, which opens with it placed.
        if (openMarketWithoutNpc() && world_.services.marketBoardShown())
            world_.services.listOnMarket(address);
        break;
    // Codes up to kItemActionAskSpiritFox without a case of their own are the ways of using an
    // item; higher unknown codes do nothing. This relies on the numeric order of the constants, so
    // a new code at or below that limit needs its own case unless it should use the item.
    default:
        if (action <= kItemActionAskSpiritFox)
            world_.items.useItem(address);
        break;
    }
}

// Asks the server for an item's sources, or shows the locally known ones at once when the server
// lacks the feature. A mask of 0x11 has the bit and sends a packet, 0x01 does not.
void WorldItemMenu::requestItemSources(const InventoryItem& item)
{
    bool offered = false;
    {
        MenuLock lock(worldState()->mutex);
        offered = (worldState()->serverFeatureMask & kSourcesFeature) != 0;
        if (offered)
            worldState()->outgoingPackets.push_back(BuildItemSourceRequest(item.type, item.typeId));
    }
    if (!offered)
    {
        showItemSources(item, std::nullopt);
        return;
    }
    // Only one request is remembered. Asking about a second item replaces the first, whose late
    // reply then no longer matches in updateItemPanels and is dropped.
    sourceRequest_ = {item, true, static_cast<std::uint32_t>(world_.nowMs())};
    SessionLogPrintf("items: sources of %u.%u asked", unsigned(item.type), unsigned(item.typeId));
}

// Opens the source list at the last anchor. Without a reply, after a timeout or when the server
// doesn't offer the feature, the rows come from the item and the client's own monster and NPC
// data.
void WorldItemMenu::showItemSources(const InventoryItem& item, const std::optional<ItemSourceReply>& reply)
{
    ItemSourceKnowledge knowledge;
    const std::shared_ptr<const std::vector<MonsterRecord>> monsters = world_.monsters();
    // The lambda holds its own shared_ptr, so the monster list lives as long as the lookup does.
    // Numbers index the list directly: with 10 monsters, 9 is the last that has a name.
    knowledge.monsterName = [monsters](std::uint16_t number) -> std::optional<std::u16string>
    {
        if (!monsters || number >= monsters->size())
            return std::nullopt;
        return (*monsters)[number].name;
    };
    knowledge.npcData = world_.npcQuestData();
    std::vector<PopupMenuEntry> rows = BuildItemSourceRows(item.type, item.typeId, reply, knowledge);
    std::u16string title = u"Find Source: ";
    // Only type and typeId are filled in, so the title names the kind of item and not the state of
    // the one that was clicked.
    title += ItemMenuTitle(InventoryItem{.type = item.type, .typeId = item.typeId},
                           world_.itemDefinitions().get());
    std::string shown;
    for (const PopupMenuEntry& row : rows)
        shown += (shown.empty() ? "" : " | ") + MenuUtf8(row.label);
    SessionLogPrintf("items: %s shown (%s)", MenuUtf8(title).c_str(), shown.c_str());
    // The title is moved away here, so the log line above has to come first.
    OpenPopupMenu(popup_, popupAnchor_, std::move(title), rows);
}

void WorldItemMenu::showCompareAlternatives(InventoryAddress address)
{
    AuthoritativeInventory snapshot;
    std::uint32_t level = 0;
    {
        MenuLock lock(worldState()->mutex);
        snapshot = worldState()->inventory;
        level = worldState()->ownStatus.level;
    }
    const std::shared_ptr<const std::map<std::uint16_t, ItemRecord>> definitions = world_.itemDefinitions();
    // The same search, with the same inputs, that sets hasAlternatives in itemActionFacts.
    std::vector<InventoryAddress> alternatives = FindAlternatives(snapshot, *definitions, address, level);
    std::vector<PopupMenuEntry> rows = BuildAlternativeRows(snapshot, *definitions, alternatives);
    OpenPopupMenu(popup_, popupAnchor_, u"Compare Alternatives", rows);
    // Stored after the menu has been opened and its rows built from the list. A chosen row's value
    // is an index into this vector, so its order must stay the one BuildAlternativeRows saw.
    popup_.alternatives = std::move(alternatives);
}

// Does nothing unless a travel menu is open, so callers can use it after any travel step without
// checking first.
void WorldItemMenu::logTravelMenu() const
{
    if (!popup_.open || !popup_.travelMenu)
        return;
    std::string rows;
    for (const PopupMenuEntry& row : popup_.entries)
        rows += (rows.empty() ? "" : " | ") + MenuUtf8(row.label);
    SessionLogPrintf("travel: menu %s (%s)", MenuUtf8(popup_.title).c_str(), rows.c_str());
}

std::u16string WorldItemMenu::travelMapName(std::uint16_t map)
{
    return world_.mapName(map);
}

// Opens no menu itself. It asks for the destinations, and the menu appears at this cursor position
// once takeTravelReplies has applied the answer.
void WorldItemMenu::toggleTravelWindow(std::uint32_t target, std::array<std::int32_t, 2> cursor)
{
    if (!world_.inWorld() || !worldState())
        return;
    if (!travel_.listsLoaded)
    {
        // Set before the reads, so the settings are read once only. A missing setting leaves its
        // list as it is and is not tried again.
        travel_.listsLoaded = true;
        if (const std::optional<std::u16string> favorites = world_.readSetting(u"D3D12", u"TRAVEL_FAVORITES"))
            travel_.favorites = ParseTravelIdList(*favorites);
        if (const std::optional<std::u16string> recents = world_.readSetting(u"D3D12", u"TRAVEL_RECENT"))
            travel_.recents = ParseTravelIdList(*recents);
    }
    // The target is not part of the packet. It waits in travel_ until the reply is applied.
    travel_.requestTarget = target;
    popupAnchor_ = cursor;
    world_.queuePackets({BuildTravelRequest(0)});
    SessionLogPrintf("travel: destinations asked (%zu favourites, %zu recent)", travel_.favorites.size(),
                     travel_.recents.size());
}

// The two writes are chained: if the favourites fail, the recent list is not written either, and
// one message covers both cases.
void WorldItemMenu::saveTravelLists()
{
    const bool saved =
        world_.writeSetting(u"D3D12", u"TRAVEL_FAVORITES", FormatTravelIdList(travel_.favorites)) &&
        world_.writeSetting(u"D3D12", u"TRAVEL_RECENT", FormatTravelIdList(travel_.recents));
    if (!saved)
        world_.chatText(31, "The travel lists could not be saved.");
}

// Sends an empty request. The answer arrives in the world state, and updateItemPanels opens it at
// the point stored here.
void WorldItemMenu::requestStatBreakdown(std::array<std::int32_t, 2> point)
{
    if (!world_.inWorld() || !worldState())
        return;
    popupAnchor_ = point;
    world_.queuePackets({WorldPacket{kStatBreakdownRequestOpcode, {}}});
    SessionLogPrintf("character: stat breakdown asked");
}

// The first string of an appraisal is the title and each later one a note row, so three strings
// give a title and two rows. All share one popup: when several come together, the last non-empty
// one stays on screen.
void WorldItemMenu::showCompanionAppraisals()
{
    for (const std::vector<std::string>& appraisal : world_.services.companionAppraisals())
    {
        // An empty appraisal has no title to read; front() below needs at least one string.
        if (appraisal.empty())
            continue;
        std::vector<PopupMenuEntry> rows;
        for (std::size_t i = 1; i < appraisal.size(); ++i)
            AddPopupNoteRow(rows, GameTextToWide(appraisal[i]));
        OpenPopupMenu(popup_, popupAnchor_, GameTextToWide(appraisal.front()), rows);
    }
}

// Moves the worn skin to the first free bag cell, searching bag by bag from cell 0. With nothing
// worn it ends silently; with no free cell it tells the player. If bag 1 is full and cell 3 of bag
// 2 is the first gap, the move is from 0.17 to 2.3.
void WorldItemMenu::unequipSkin()
{
    AuthoritativeInventory snapshot;
    {
        MenuLock lock(worldState()->mutex);
        snapshot = worldState()->inventory;
    }
    if (!snapshot.at(0, kSkinEquipSlot).occupied)
        return;
    // Bags are groups 1 to 5, so the count is capped to keep the loop within them.
    const std::uint8_t bags = static_cast<std::uint8_t>(std::min(InventoryBagCount(snapshot), 5u));
    for (std::uint8_t bag = 1; bag <= bags; ++bag)
        for (std::uint8_t slot = 0; slot < 24; ++slot)
            if (!snapshot.at(bag, slot).occupied)
            {
                world_.items.requestItemMove({0, kSkinEquipSlot, bag, slot, 0});
                SessionLogPrintf("items: skin taken off to %u.%u", unsigned(bag), unsigned(slot));
                return;
            }
    world_.chatText(31, "Your bags are full.");
}

// Picks the lowest warehouse cell that is both empty and on an available page. The loop stops at
// the first hit, and the lock is released before the move is requested. With no such cell nothing
// is sent.
void WorldItemMenu::moveItemToWarehouse(InventoryAddress address)
{
    std::optional<std::uint8_t> free;
    {
        MenuLock lock(worldState()->mutex);
        for (std::uint32_t cell = 0; cell < Warehouse::kSlotCount && !free; ++cell)
            if (!worldState()->warehouse.items[cell].occupied &&
                BagPageAvailable(worldState()->warehouse, cell))
                free = static_cast<std::uint8_t>(cell);
    }
    if (!free)
        return;
    world_.services.moveToWarehouse(address, *free);
    SessionLogPrintf("items: %u.%u moved to warehouse cell %u", unsigned(InventoryAddressGroup(address)),
                     unsigned(InventoryAddressSlot(address)), unsigned(*free));
}

// Returns true only if the market board was really opened, which the caller checks before listing
// an item. A missing server feature is explained in chat; the other refusals are silent.
bool WorldItemMenu::openMarketWithoutNpc()
{
    if (!world_.inWorld() || !worldState())
        return false;
    std::uint16_t features = 0;
    {
        MenuLock lock(worldState()->mutex);
        features = worldState()->serverFeatureMask;
    }
    if ((features & 0x01) == 0)
    {
        world_.chatText(31, "The market here needs the updated server.");
        return false;
    }
    if (!world_.services.available())
        return false;
    return world_.services.openMarketBoard();
}

// The regular step that brings replies and world changes into the one shared popup. Because all
// menus use popup_, a later step here replaces what an earlier one opened. Without a world state
// the popup is closed and nothing else runs.
void WorldItemMenu::updateItemPanels()
{
    if (!worldState())
    {
        popup_.open = false;
        return;
    }
    // Travel: the replies, then the timers.
    takeTravelReplies();
    std::optional<ItemSourceReply> sourceReply;
    std::optional<StatBreakdown> breakdown;
    {
        // Both replies are taken out of the world state, so each is handled once. A source reply
        // nobody is waiting for is dropped at the end of this call.
        MenuLock lock(worldState()->mutex);
        sourceReply = std::exchange(worldState()->itemSourceReply, std::nullopt);
        breakdown = std::exchange(worldState()->statBreakdown, std::nullopt);
    }
    const bool transfer = world_.transferLoading();
    const std::uint64_t now = world_.nowMs();
    // Runs after the travel replies, so the timers work on the state those replies left behind.
    StepTravelTimers(travel_, popup_, now, transfer);
    if (breakdown)
    {
        std::vector<PopupMenuEntry> rows = BuildStatBreakdownRows(*breakdown);
        OpenPopupMenu(popup_, popupAnchor_, u"Explain My Stats", rows);
        SessionLogPrintf("character: stat breakdown shown (%s)",
                         MenuUtf8(popup_.entries.front().label).c_str());
    }
    if (sourceRequest_.pending)
    {
        // A reply for another item does not end the wait; it is ignored and the time limit keeps
        // running.
        if (sourceReply && sourceReply->type == sourceRequest_.item.type &&
            sourceReply->typeId == sourceRequest_.item.typeId)
        {
            sourceRequest_.pending = false;
            showItemSources(sourceRequest_.item, sourceReply);
        }
        else if (static_cast<std::uint32_t>(now) - sourceRequest_.startMs > kSourceWaitMs)
        {
            // The wait is over. The difference is taken in 32-bit unsigned arithmetic, so it stays
            // right when the clock wraps: started at 0xFFFFFFF0 and now at 0x10 gives 32 ms.
            sourceRequest_.pending = false;
            showItemSources(sourceRequest_.item, std::nullopt);
        }
    }
    showCompanionAppraisals();
    // The item menu follows its item.
    if (popup_.open && !popup_.listMenu)
    {
        InventoryItem item;
        std::uint64_t revision = 0;
        {
            MenuLock lock(worldState()->mutex);
            item = worldState()->inventory.at(InventoryAddressGroup(popup_.itemAddress),
                                              InventoryAddressSlot(popup_.itemAddress));
            revision = worldState()->inventory.revision;
        }
        // An emptied cell or another kind of item closes the menu. If the item is still there but
        // the inventory has changed, the rows are rebuilt, since what can be done with it may have
        // changed too.
        if (!item.occupied || item.type != popup_.item.type || item.typeId != popup_.item.typeId)
            popup_.open = false;
        else if (revision != popup_.revisionSeen)
        {
            // The fresh copy supplies the title and is what a later choice is compared with.
            // drawItemActionMenu then records the new revision, so the same change is not drawn
            // again next time.
            popup_.item = item;
            drawItemActionMenu();
        }
    }
    // The Item Automation window's run.
    world_.services.stepAutomation();
}

// Applies queued travel replies and returns how many it took. Without an argument it takes them
// all; with one it takes only those that were already queued when the worker's count stood at
// queuedBefore, and leaves the newer ones for a later call.
std::size_t WorldItemMenu::takeTravelReplies(std::optional<std::uint64_t> queuedBefore)
{
    if (!worldState())
        return 0;
    std::vector<std::vector<std::uint8_t>> travelMessages;
    {
        MenuLock lock(worldState()->mutex);
        std::vector<std::vector<std::uint8_t>>& queued = worldState()->travelMessages;
        if (!queuedBefore)
            travelMessages.swap(queued);
        else
        {
            // The queue holds the newest of the replies the worker has counted.
            const std::uint64_t counted = worldState()->travelRepliesQueued;
            // Number of the oldest reply still queued. With 10 counted and 3 queued it is 7, so
            // queuedBefore 9 takes two and leaves one, while 5 takes none. The comparisons guard
            // the unsigned subtractions against wrapping.
            const std::uint64_t first = counted > queued.size() ? counted - queued.size() : 0;
            const std::size_t take = static_cast<std::size_t>(
                std::min<std::uint64_t>(queued.size(), *queuedBefore > first ? *queuedBefore - first : 0));
            travelMessages.assign(
                std::make_move_iterator(queued.begin()),
                std::make_move_iterator(queued.begin() + static_cast<std::ptrdiff_t>(take)));
            // The taken entries have been moved from and are only husks; they must leave the queue
            // before the lock is released.
            queued.erase(queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(take));
        }
    }
    const std::uint64_t now = world_.nowMs();
    for (const std::vector<std::uint8_t>& message : travelMessages)
    {
        // Remembered before the reply is applied, to notice the one that starts a flight.
        const bool wasFlying = travel_.flying;
        ApplyTravelMessage(travel_, popup_, popupAnchor_, message, now,
                           [this](std::uint16_t map) { return travelMapName(map); });
        SessionLogPrintf("travel: reply kind %u (%zu bytes)%s", message.empty() ? 0u : unsigned(message[0]),
                         message.size(), !wasFlying && travel_.flying ? ", flight started" : "");
        // A new flight starts its arrival log afresh. Otherwise a segment with the same number as
        // the last one reached on the previous flight would be passed over.
        if (!wasFlying && travel_.flying)
            glidedSegment_ = 0;
        logTravelMenu();
    }
    return travelMessages.size();
}

void WorldItemMenu::stepFlightGlide(float seconds)
{
    // A reference, so the additions below move the character itself.
    std::array<float, 3>& position = world_.position;
    const std::array<float, 3> delta = FlightGlideDelta(travel_.flightTarget, position, seconds);
    for (std::size_t axis = 0; axis < 3; ++axis)
        position[axis] += delta[axis];
    // Glided onto the point: standing, not falling.
    world_.glided();
    // Headings of 360 and above leave the view as it is. Others are degrees turned into radians
    // with the sign reversed: 90 becomes about -1.57.
    if (travel_.flightHeading < 360)
        world_.yaw = -static_cast<float>(travel_.flightHeading) * std::numbers::pi_v<float> / 180.0f;
    // Each segment's point once the glide has come within a unit of it.
    const float dx = travel_.flightTarget[0] - position[0], dz = travel_.flightTarget[2] - position[2];
    // Height is left out and squares are compared: offsets of 0.6 and 0.7 give 0.85, which is
    // close enough. Remembering the segment keeps this to one log line per point.
    if (travel_.flightSegment != glidedSegment_ && dx * dx + dz * dz < 1.0f)
    {
        glidedSegment_ = travel_.flightSegment;
        SessionLogPrintf("travel: glided to segment %u of %u at %.1f %.1f %.1f",
                         unsigned(travel_.flightSegment), unsigned(travel_.flightSegmentCount),
                         static_cast<double>(position[0]), static_cast<double>(position[1]),
                         static_cast<double>(position[2]));
    }
}

// Finds the first bag cell, in bag and cell order, holding an item with this key. Worn items in
// group 0 are not searched. It locks the world state, so the caller must not hold the mutex.
std::optional<InventoryAddress> WorldItemMenu::findBagItemByKey(std::uint16_t key)
{
    if (!worldState())
        return std::nullopt;
    MenuLock lock(worldState()->mutex);
    for (std::uint8_t group = 1; group <= 5; ++group)
        for (std::uint8_t slot = 0; slot < 24; ++slot)
        {
            const InventoryItem& item = worldState()->inventory.at(group, slot);
            if (item.occupied && item.key() == key)
                return MakeInventoryAddress(group, slot);
        }
    return std::nullopt;
}

void WorldItemMenu::buildUniversalSearchIndex()
{
    if (search_.indexBuilt)
        return;
    // Set at the start, so the index is built once. A table that is not loaded at this moment
    // stays out of the index.
    search_.indexBuilt = true;
    UniversalSearchIndex& index = search_.index;
    if (const std::shared_ptr<const std::map<std::uint16_t, ItemRecord>> definitions =
            world_.itemDefinitions())
        for (const auto& [key, record] : *definitions)
            index.add(kSearchItem, key, record.displayName);
    // Monsters and NPCs get id 0, because choosing one has no action in universalSearchKey; only
    // items and maps need a usable id.
    if (const std::shared_ptr<const std::vector<MonsterRecord>> monsters = world_.monsters())
        for (const MonsterRecord& monster : *monsters)
            index.add(kSearchMonster, 0, monster.name);
    if (const NpcQuestData* npcQuestData = world_.npcQuestData())
        for (const auto& [key, npc] : npcQuestData->npcs)
            index.add(kSearchNpc, 0, npc.name);
    for (std::uint16_t map = 0; map <= 85; ++map)
        index.add(kSearchMap, map, travelMapName(map));
    // Comes after the last name has been added and before universalSearchKey runs its first find.
    index.finish();
    SessionLogPrintf("search: index built (%zu names)", index.entries().size());
}

// Hands a key message to the search box and acts on the entry it chose. Returns whether the box
// used the key; translate is set on every path, even when there is no world. Choosing a monster or
// NPC has no further effect here.
bool WorldItemMenu::universalSearchKey(std::uint32_t message, std::uint32_t key, std::uint32_t keyData,
                                       bool control, bool& translate)
{
    translate = false;
    if (!world_.inWorld() || !worldState())
        return false;
    const bool wasOpen = search_.open;
    const UniversalSearchKeyResult result = UniversalSearchKey(search_, message, key, keyData, control);
    translate = result.translate;
    // Built on demand, and ahead of the find below, which needs the finished index.
    if (result.buildIndex)
        buildUniversalSearchIndex();
    if (search_.open != wasOpen)
        SessionLogPrintf("search: box %s", search_.open ? "opened" : "closed");
    if (message == kSearchChar && search_.open && result.consumed)
    {
        const auto found = search_.index.find(search_.query, kUniversalSearchResults);
        SessionLogPrintf("search: \"%s\" finds %zu%s%s", MenuUtf8(search_.query).c_str(), found.size(),
                         found.empty() ? "" : ", first ",
                         found.empty() ? "" : MenuUtf8(found.front()->name).c_str());
    }
    if (result.chosen != nullptr)
    {
        const UniversalSearchEntry& chosen = *result.chosen;
        if (chosen.kind == kSearchItem)
        {
            // The index covers all defined items, not just owned ones. If the item is in none of
            // the bags, nothing happens and the box stays open.
            if (const std::optional<InventoryAddress> cell = findBagItemByKey(chosen.id))
            {
                search_.open = false;
                world_.items.showBag(InventoryAddressGroup(*cell));
                SessionLogPrintf("search: %s shown in bag %u", MenuUtf8(chosen.name).c_str(),
                                 unsigned(InventoryAddressGroup(*cell)));
            }
        }
        else if (chosen.kind == kSearchMap)
        {
            search_.open = false;
            // The shift binds tighter than the or, so bit 16 is added above the 16-bit map number:
            // map 5 gives 65541, and map 0 gives 65536 and so differs from a plain 0.
            toggleTravelWindow(chosen.id | 1u << 16, popupAnchor_);
        }
    }
    return result.consumed;
}

HudSearchView WorldItemMenu::hudSearchView()
{
    // The view asks through this lambda whether an item is in the bags. Each question locks the
    // world state, so this must not be called with the mutex held.
    return BuildHudSearchView(search_, world_.inWorld() && worldState() != nullptr,
                              [this](std::uint16_t key) { return findBagItemByKey(key).has_value(); });
}

} // namespace native
