// The shared popup menu in the running world: the item action menu of a bag or worn item,
// quick travel and the flight glide, the item sources, the alternatives, the stat breakdown,
// the companion's appraisal and the universal search's keys.

#include "client/app/world_entry_flow.h"

#include "client/app/world_frame.h"
#include "client/features/trade/world_item_services.h"
#include "client/features/chat/item_links.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/features/chat/chat_log.h"
#include "client/features/quests/quest_services.h"
#include "client/features/quests/service_rules.h"
#include "client/features/trade/npc_trade.h"
#include "client/features/trade/quantity_popup.h"
#include "client/features/trade/world_market_desk.h"
#include "client/world/warehouse_frames.h"
#include "client/ui/message_texts.h"
#include "client/world/world_state.h"
#include "platform/codepage.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace native
{
namespace
{

using MenuLock = std::lock_guard<std::mutex>;

// Bit of the server's feature mask that must be set before an item source request is queued;
// without it the sources are shown at once with no reply.
constexpr std::uint16_t kSourcesFeature = 0x10;
// Milliseconds to wait for a source reply. The test is strictly greater, so a reply is still
// awaited at exactly 5000.
constexpr std::uint32_t kSourceWaitMs = 5000;
// Worn skins sit in the last equipment place.
constexpr std::uint8_t kSkinEquipSlot = 17;

std::string MenuUtf8(std::u16string_view text)
{
    return platform::Utf16ToUtf8(text);
}

} // namespace

// Opens the item menu only in the world, with left control held and on an occupied cell; every
// refusal returns false before popup_ is touched. The item is copied under the mutex and the lock
// is released before drawItemActionMenu, which locks the same non-recursive mutex itself.
bool WorldEntryFlow::openItemActionMenu(InventoryAddress address, std::int32_t x, std::int32_t y)
{
    if (!itemMenuEnabled_ || !inWorld_ || !worldState_ || !leftControlHeld() || !InventoryAddressValid(address))
        return false;
    InventoryItem item;
    {
        MenuLock lock(worldState_->mutex);
        item = worldState_->inventory.at(InventoryAddressGroup(address), InventoryAddressSlot(address));
    }
    if (!item.occupied)
        return false;
    // Travel, list and item menus share popup_, so it is reset before the item fields are filled.
    // The address has to be in place before drawItemActionMenu, which reads it from popup_.
    popup_.reset();
    popup_.open = true;
    popup_.itemAddress = address;
    popup_.item = item;
    popup_.x = x;
    popup_.y = y;
    // Kept apart from the popup's own position, because a menu that follows from this one, such as
    // the sources or the alternatives, opens at this anchor.
    popupAnchor_ = {x, y};
    drawItemActionMenu();
    std::string labels;
    // Builds the log text only: a header H, an enabled row A and a disabled row B give "[H], A, B
    // (off)".
    for (const PopupMenuEntry& entry : popup_.entries)
        labels += (labels.empty() ? "" : ", ") +
                  (entry.header ? "[" + MenuUtf8(entry.label) + "]" : MenuUtf8(entry.label) + (entry.enabled ? "" : " (off)"));
    SessionLogPrintf("items: item menu of %u.%u opened (%s)", unsigned(InventoryAddressGroup(address)),
                     unsigned(InventoryAddressSlot(address)), labels.c_str());
    return true;
}

// World id of the NPC whose dialog is open; 0 stands for no open dialog.
std::uint32_t WorldEntryFlow::openNpcId()
{
    return trade_->dialogOpen() ? trade_->identity().worldId : 0;
}

// True for an open trade window, or for a dialog whose service is the shop; a dialog with any
// other service does not count.
bool WorldEntryFlow::tradingOrShopping()
{
    return trade_->tradeWindow().isOpen() || (trade_->dialogOpen() && trade_->serviceKind() == kServiceShop);
}

bool WorldEntryFlow::quantityPopupOpen()
{
    return trade_->quantityPopup().isOpen();
}

void WorldEntryFlow::openDropQuantity(InventoryAddress address, std::uint8_t bound)
{
    trade_->openQuantityPopup(kQuantityItemDrop, address, 0, bound);
}

// Closes the quantity popup only when it was opened for a drop, so one open for another purpose
// stays. Does nothing when trade_ is not set.
void WorldEntryFlow::cancelDropQuantity()
{
    if (!trade_)
        return;
    const QuantityPopup& popup = trade_->quantityPopup();
    if (popup.isOpen() && popup.purpose() == kQuantityItemDrop)
        trade_->closeQuantityPopup();
}

bool WorldEntryFlow::showDropConfirmation(const std::u16string& text)
{
    return showServiceBox(kPromptItemDrop, text);
}

// Collects what decides which actions an item offers. It locks the world mutex itself, so the
// caller must not hold it. The action list is built from these facts both when the menu is drawn
// and again when a row is chosen.
ItemActionFacts WorldEntryFlow::itemActionFacts(InventoryAddress address)
{
    ItemFactsContext context;
    context.definitions = itemDefinitions_.get();
    context.remoteServices = remoteItemServices_;
    context.servicesAvailable = itemServices_->blockReason() == 0;
    context.automationActive =
        itemServices_->itemAutomation().running() || itemServices_->recreate().autoRerollActive();
    context.marketAnywhere = marketAnywhere_;
    context.warehouseShown = trade_->serviceKind() == kServiceStore;
    context.skinPreviewActive = appearanceOverride_.active;
    ItemActionFacts facts = ComputeItemActionFacts(*worldState_, context, address);
    // Without a definition the remaining facts are left as computed; this return also comes before
    // itemDefinitions_ is dereferenced below.
    if (!facts.hasDefinition)
        return facts;
    std::uint32_t level = 0;
    // Inventory and level are copied together under one lock, so they belong to the same moment
    // and the search for alternatives runs without holding the mutex.
    AuthoritativeInventory snapshot;
    {
        MenuLock lock(worldState_->mutex);
        snapshot = worldState_->inventory;
        level = worldState_->ownStatus.level;
    }
    facts.hasAlternatives = !FindAlternatives(snapshot, *itemDefinitions_, address, level).empty();
    const CompanionStatusView companion = companion_.view(nowMs());
    const CompanionKind* kind = FindCompanionKind(companion_.status().companion);
    // Needs a visible companion of a known kind with ability number 3, and an item in a bag: group
    // 0 holds worn items and is excluded.
    facts.spiritFoxAvailable = companion.visible != 0 && InventoryAddressGroup(address) != 0 && kind != nullptr &&
                               kind->abilityNumber == 3;
    return facts;
}

// Rebuilds the rows for popup_.itemAddress and notes the inventory revision, which
// updateItemPanels compares to decide on a redraw. The facts are gathered before the lock is
// taken, because itemActionFacts locks the same mutex and would deadlock inside it.
void WorldEntryFlow::drawItemActionMenu()
{
    FillItemActionEntries(popup_, BuildItemActionList(itemActionFacts(popup_.itemAddress)));
    MenuLock lock(worldState_->mutex);
    popup_.revisionSeen = worldState_->inventory.revision;
}

PopupMenuView WorldEntryFlow::popupMenuView(std::int32_t mouseX, std::int32_t mouseY, std::int32_t screenWidth,
                                            std::int32_t screenHeight) const
{
    // Only a menu without a title of its own gets one made from its item; otherwise an empty
    // string is passed along with popup_, which carries the title.
    const std::u16string title = popup_.title.empty() ? ItemMenuTitle(popup_.item, itemDefinitions_.get()) : u"";
    return BuildPopupMenuView(popup_, title, screenWidth, screenHeight, mouseX, mouseY);
}

// Returns whether the click landed on the menu. A click on a row chooses it, a click elsewhere
// inside is swallowed without effect, and a click outside closes the menu and returns false, so
// the caller can still use it.
bool WorldEntryFlow::popupMenuMouseDown(std::int32_t x, std::int32_t y, std::int32_t screenWidth,
                                        std::int32_t screenHeight)
{
    if (!popup_.open)
        return false;
    const auto [left, top] = PopupMenuCorner(popup_, screenWidth, screenHeight);
    // Menu-relative position: with the corner at 100, 50 a click at 130, 60 becomes 30, 10. The
    // inside test is made before a row is chosen, since choosing can replace the entries that the
    // height is computed from.
    const std::int32_t lx = x - left, ly = y - top;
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

// Returns true when the menu used the key. Only NotUsed gives false, so a key that merely moves
// within the menu is consumed as well.
bool WorldEntryFlow::popupMenuKeyDown(std::uint32_t virtualKey)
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

// Handles a chosen row for all menu kinds: travel menus first, then item action menus, then list
// menus. An index past the end or a row that cannot be chosen is ignored and leaves the menu as it
// is.
void WorldEntryFlow::choosePopupMenuEntry(std::size_t index)
{
    if (index >= popup_.entries.size() || !PopupRowChoosable(popup_.entries[index]))
        return;
    const std::int32_t value = popup_.entries[index].value;
    if (popup_.travelMenu)
    {
        // ChooseTravelRow works on the travel state and the popup and hands back the side effects,
        // which are carried out here: packets to queue, lists to save, and possibly a new
        // destination request.
        const TravelEffects effects = ChooseTravelRow(travel_, popup_, popupAnchor_, value, leftControlHeld());
        queuePackets(effects.packets);
        for (const WorldPacket& packet : effects.packets)
            SessionLogPrintf("travel: request %04X %zu bytes (first %u)", unsigned(packet.opcode), packet.payload.size(),
                             packet.payload.empty() ? 0u : unsigned(packet.payload[0]));
        if (effects.saveLists)
            saveTravelLists();
        // A repeated request goes through toggleTravelWindow at the same anchor, and its menu
        // comes with the reply; otherwise the menu as it now stands is logged.
        if (effects.requestAgain)
            toggleTravelWindow(*effects.requestAgain, popupAnchor_);
        else
            logTravelMenu();
        return;
    }
    if (!popup_.listMenu)
    {
        // The row's value, not its position on screen, indexes actionRows, so header rows among
        // the entries do not shift the action. A value outside the list is dropped.
        if (value < 0 || static_cast<std::size_t>(value) >= popup_.actionRows.size())
            return;
        const std::uint8_t action = popup_.actionRows[static_cast<std::size_t>(value)].action;
        const InventoryAddress address = popup_.itemAddress;
        // Address and item are copied out of popup_ first, as the action may reuse the popup for
        // another menu.
        const InventoryItem before = popup_.item;
        InventoryItem now;
        {
            MenuLock lock(worldState_->mutex);
            now = worldState_->inventory.at(InventoryAddressGroup(address), InventoryAddressSlot(address));
        }
        // The world can change between drawing and choosing, so the action list is built afresh.
        // The action runs only if the cell still holds the same type and id and the action is
        // still enabled. If the menu was drawn for type 3, id 10 and the cell now holds type 3, id
        // 11, the menu closes and nothing runs.
        const std::vector<ItemActionRow> fresh = BuildItemActionList(itemActionFacts(address));
        // Closed before the action runs: comparing alternatives or finding sources opens a new
        // menu in the same popup_, and closing afterwards would shut that one.
        popup_.open = false;
        const bool still = now.occupied && now.type == before.type && now.typeId == before.typeId &&
                           std::any_of(fresh.begin(), fresh.end(),
                                       [action](const ItemActionRow& row) { return row.action == action && row.enabled; });
        SessionLogPrintf("items: item action %u chosen%s", unsigned(action), still ? "" : " (no longer offered)");
        if (still)
            runItemAction(action, address);
        return;
    }
    // In a list menu the value indexes the alternatives. A negative value such as -1 turns into a
    // huge unsigned number and fails the range test, so such a row just closes the menu.
    if (static_cast<std::size_t>(value) < popup_.alternatives.size())
        items_->openItemInfo(popup_.alternatives[static_cast<std::size_t>(value)]);
    popup_.open = false;
}

// Carries out one action on a cell, mostly by handing the address to the service that owns the
// window or request. The item copied here is used only by the source and chat link actions, which
// need its contents and check that the cell is occupied.
void WorldEntryFlow::runItemAction(std::uint8_t action, InventoryAddress address)
{
    InventoryItem item;
    {
        MenuLock lock(worldState_->mutex);
        item = worldState_->inventory.at(InventoryAddressGroup(address), InventoryAddressSlot(address));
    }
    switch (action)
    {
    case kItemActionEnhance:
        // The item is placed only when the window really opened; the tessera and reroll actions
        // below follow the same pattern with window numbers 1 and 2.
        if (itemServices_->openWithoutNpc(0, false))
            itemServices_->placeFromBag(address);
        break;
    case kItemActionEnhanceTo:
    case kItemActionLinkAll:
    case kItemActionExtractAll:
        itemServices_->openItemAutomation(action == kItemActionEnhanceTo ? kAutomateEnhance
                                          : action == kItemActionLinkAll ? kAutomateLinkAll
                                                                         : kAutomateExtractAll,
                                          address);
        break;
    case kItemActionLinkTessera:
    case kItemActionExtractTessera:
        if (itemServices_->openWithoutNpc(1, false))
            itemServices_->placeFromBag(address);
        break;
    case kItemActionRerollStats:
    case kItemActionRerollUntil:
        if (itemServices_->openWithoutNpc(2, false))
        {
            // The item goes in first, then the rune, searched for in an inventory copied after
            // that. When no matching rune is found, nothing further is placed and the window stays
            // open.
            itemServices_->placeFromBag(address);
            AuthoritativeInventory snapshot;
            {
                MenuLock lock(worldState_->mutex);
                snapshot = worldState_->inventory;
            }
            if (const auto rune = FindInventorySlot(*worldState_, snapshot, false, ItemDefinitionFlagged(*itemDefinitions_)))
                itemServices_->placeFromBag(*rune);
        }
        break;
    case kItemActionLock:
        items_->requestLockToggle(address);
        break;
    case kItemActionFavorite:
        items_->requestMarkToggle(address, 1);
        break;
    case kItemActionDetails:
        items_->openItemInfo(address);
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
            linkItemInChat(item);
        break;
    case kItemActionAskSpiritFox:
        // The companion takes one flat cell number, 24 cells to a group: group 2, slot 5 gives 2 *
        // 24 + 5 = 53.
        companion_.askAboutItem(*worldState_, nowMs(),
                                InventoryAddressGroup(address) * 24u + InventoryAddressSlot(address), companionSinks());
        break;
    case kItemActionDye:
        // A worn item: the dye window on its place.
        if (InventoryAddressGroup(address) == 0 && config_.openDyeWindow)
            config_.openDyeWindow(InventoryAddressSlot(address));
        break;
    case kItemActionRepair:
        // Asked with the item's price; the answer goes to the blacksmith being talked to.
        if (!quests_->askItemRepair(InventoryAddressGroup(address), InventoryAddressSlot(address)))
            SessionLogPrintf("items: repair of %u/%u not asked", unsigned(InventoryAddressGroup(address)),
                             unsigned(InventoryAddressSlot(address)));
        break;
    case kItemActionUnequipSkin:
        unequipSkin();
        break;
    case kItemActionPreviewSkin:
        // The same action starts and ends the preview: while one is active, choosing it on any
        // item ends that preview instead of starting another.
        if (appearanceOverride_.active)
        {
            EndSkinPreview(appearanceOverride_, *worldState_);
            SessionLogPrintf("items: skin preview ended");
        }
        else if (RequestSkinPreview(appearanceOverride_, *worldState_, address))
            SessionLogPrintf("items: skin preview of %u.%u asked", unsigned(InventoryAddressGroup(address)),
                             unsigned(InventoryAddressSlot(address)));
        break;
    case kItemActionMoveToWarehouse:
        moveItemToWarehouse(address);
        break;
    case kItemActionListOnMarket:
        // The item waits for the board's registration panel, which opens with it placed.
        if (openMarketWithoutNpc() && market_->auction().state().open)
            market_->listItem(address);
        break;
    default:
        // Action numbers up to kItemActionAskSpiritFox without a case of their own are passed on
        // as a plain use of the item; higher unknown numbers do nothing. A new action above that
        // limit therefore needs its own case.
        if (action <= kItemActionAskSpiritFox)
            items_->useItem(address);
        break;
    }
}

// Asks the server where an item comes from, or shows what is known locally when the server lacks
// the feature. The answer is not awaited here: updateItemPanels picks it up, or gives up after
// kSourceWaitMs.
void WorldEntryFlow::requestItemSources(const InventoryItem& item)
{
    bool offered = false;
    {
        // The feature mask and the outgoing queue both belong to the shared world state, so the
        // test and the push happen under one lock.
        MenuLock lock(worldState_->mutex);
        offered = (worldState_->serverFeatureMask & kSourcesFeature) != 0;
        if (offered)
            worldState_->outgoingPackets.push_back(BuildItemSourceRequest(item.type, item.typeId));
    }
    if (!offered)
    {
        showItemSources(item, std::nullopt);
        return;
    }
    // There is a single pending request. Asking for another item overwrites it, after which a late
    // reply for the first item no longer matches and is dropped.
    sourceRequest_ = {item, true, static_cast<std::uint32_t>(nowMs())};
    SessionLogPrintf("items: sources of %u.%u asked", unsigned(item.type), unsigned(item.typeId));
}

// Builds the source rows from the server's reply, if there is one, and from the client's own
// monster and NPC data. With no reply it still opens the menu, using whatever rows the local data
// gives.
void WorldEntryFlow::showItemSources(const InventoryItem& item, const std::optional<ItemSourceReply>& reply)
{
    ItemSourceKnowledge knowledge;
    const std::shared_ptr<const std::vector<MonsterRecord>> monsters = frame_->monsters;
    // The lambda holds its own shared pointer, so the monster list stays alive as long as the
    // lambda does. A missing list or a number past its end yields no name.
    knowledge.monsterName = [monsters](std::uint16_t number) -> std::optional<std::u16string>
    {
        if (!monsters || number >= monsters->size())
            return std::nullopt;
        return (*monsters)[number].name;
    };
    // Points into npcQuestData_ without owning it, so the knowledge must not outlive this call.
    if (npcQuestData_)
        knowledge.npcData = &*npcQuestData_;
    std::vector<PopupMenuEntry> rows = BuildItemSourceRows(item.type, item.typeId, reply, knowledge);
    std::u16string title = u"Find Source: ";
    // Only type and id are filled in, so the title names the kind of item and not this particular
    // piece's other properties.
    title += ItemMenuTitle(InventoryItem{.type = item.type, .typeId = item.typeId}, itemDefinitions_.get());
    std::string shown;
    for (const PopupMenuEntry& row : rows)
        shown += (shown.empty() ? "" : " | ") + MenuUtf8(row.label);
    SessionLogPrintf("items: %s shown (%s)", MenuUtf8(title).c_str(), shown.c_str());
    OpenPopupMenu(popup_, popupAnchor_, std::move(title), rows);
}

// Opens the list of alternatives for an item. The search and the rows use one copied inventory, so
// the rows and the addresses behind them agree.
void WorldEntryFlow::showCompareAlternatives(InventoryAddress address)
{
    AuthoritativeInventory snapshot;
    std::uint32_t level = 0;
    {
        MenuLock lock(worldState_->mutex);
        snapshot = worldState_->inventory;
        level = worldState_->ownStatus.level;
    }
    std::vector<InventoryAddress> alternatives = FindAlternatives(snapshot, *itemDefinitions_, address, level);
    std::vector<PopupMenuEntry> rows = BuildAlternativeRows(snapshot, *itemDefinitions_, alternatives);
    OpenPopupMenu(popup_, popupAnchor_, u"Compare Alternatives", rows);
    // Moved last, since the rows above are built from this list. choosePopupMenuEntry later uses a
    // row's value as an index into it.
    popup_.alternatives = std::move(alternatives);
}

// Puts a link to the item into the chat input. The visible text comes from the item's definition,
// so without a definition nothing is inserted.
void WorldEntryFlow::linkItemInChat(const InventoryItem& item)
{
    if (!itemDefinitions_)
        return;
    const auto found = itemDefinitions_->find(item.key());
    if (found == itemDefinitions_->end())
        return;
    ItemLinkItem link;
    link.type = item.type;
    link.typeId = item.typeId;
    link.quality = item.durability;
    link.gems = item.gems;
    // The count is the link's craft size, so the item's craft code must be at least that long.
    std::copy_n(item.craftCode.begin(), link.craft.size(), link.craft.begin());
    const bool inserted =
        chatLine_->insertItemLink(ItemChatLinkText(item, found->second), ItemLinkDataOf(link));
    // insertItemLink returns false when the link does not fit the input; that is only logged.
    SessionLogPrintf(inserted ? "chat: item link %u.%u put into the input" : "chat: item link %u.%u does not fit",
                     unsigned(item.type), unsigned(item.typeId));
}

void WorldEntryFlow::logTravelMenu() const
{
    if (!popup_.open || !popup_.travelMenu)
        return;
    std::string rows;
    for (const PopupMenuEntry& row : popup_.entries)
        rows += (rows.empty() ? "" : " | ") + MenuUtf8(row.label);
    SessionLogPrintf("travel: menu %s (%s)", MenuUtf8(popup_.title).c_str(), rows.c_str());
}

std::u16string WorldEntryFlow::travelMapName(std::uint16_t map)
{
    // Map names are game text: converted with the game's code page.
    const std::uint32_t id = MapNameMessageId(map);
    if (id == 0)
        return {};
    const std::string name = FindMessageText(frontEnd_.messages(), id);
    // A failed lookup can return a text beginning with "GetMsg Error" instead of an empty one;
    // both count as no name, so the error text does not reach a menu or the search index.
    if (name.empty() || name.rfind("GetMsg Error", 0) == 0)
        return {};
    return GameTextToWide(name);
}

// Despite its name it does not open a menu itself: it stores the target and anchor and queues the
// destination request. The menu appears when updateItemPanels applies the reply.
void WorldEntryFlow::toggleTravelWindow(std::uint32_t target, std::array<std::int32_t, 2> cursor)
{
    if (!inWorld_ || !worldState_)
        return;
    if (!travel_.listsLoaded)
    {
        // Set before the settings are read, so they are read once per travel state; a missing
        // setting leaves its list as it was and is not looked up again.
        travel_.listsLoaded = true;
        if (const std::optional<std::u16string> favorites = readSetting(u"D3D12", u"TRAVEL_FAVORITES"))
            travel_.favorites = ParseTravelIdList(*favorites);
        if (const std::optional<std::u16string> recents = readSetting(u"D3D12", u"TRAVEL_RECENT"))
            travel_.recents = ParseTravelIdList(*recents);
    }
    travel_.requestTarget = target;
    popupAnchor_ = cursor;
    queuePackets({BuildTravelRequest(0)});
    SessionLogPrintf("travel: destinations asked (%zu favourites, %zu recent)", travel_.favorites.size(),
                     travel_.recents.size());
}

void WorldEntryFlow::saveTravelLists()
{
    // The writes are joined with &&, so when the favourites cannot be written the recent list is
    // not tried; either failure gives the same single message.
    const bool saved = writeSetting(u"D3D12", u"TRAVEL_FAVORITES", FormatTravelIdList(travel_.favorites)) &&
                       writeSetting(u"D3D12", u"TRAVEL_RECENT", FormatTravelIdList(travel_.recents));
    if (!saved)
        chatText(31, "The travel lists could not be saved.");
}

// Queues a request with an empty payload and remembers the point; the reply is opened as a menu
// there by updateItemPanels.
void WorldEntryFlow::requestStatBreakdown(std::array<std::int32_t, 2> point)
{
    if (!inWorld_ || !worldState_)
        return;
    popupAnchor_ = point;
    queuePackets({WorldPacket{kStatBreakdownRequestOpcode, {}}});
    SessionLogPrintf("character: stat breakdown asked");
}

// Turns each appraisal into a menu: the first string is the title, the others become note rows.
// They all open in the one popup_, so with several at once the last non-empty one stays on screen.
void WorldEntryFlow::showCompanionAppraisals()
{
    for (const std::vector<std::string>& appraisal : companion_.appraisals())
    {
        if (appraisal.empty())
            continue;
        std::vector<PopupMenuEntry> rows;
        for (std::size_t i = 1; i < appraisal.size(); ++i)
            AddPopupNoteRow(rows, GameTextToWide(appraisal[i]));
        OpenPopupMenu(popup_, popupAnchor_, GameTextToWide(appraisal.front()), rows);
    }
}

// Moves the worn skin to the first free bag cell, lowest bag first and then lowest slot. With bag
// 1 full and slot 3 the first free one in bag 2, the move goes to 2.3. No free cell gives a chat
// message and no request.
void WorldEntryFlow::unequipSkin()
{
    AuthoritativeInventory snapshot;
    {
        MenuLock lock(worldState_->mutex);
        snapshot = worldState_->inventory;
    }
    if (!snapshot.at(0, kSkinEquipSlot).occupied)
        return;
    // At most five bags are searched, even if the count is larger; bag numbers start at 1 because
    // group 0 is the worn equipment.
    const std::uint8_t bags = static_cast<std::uint8_t>(std::min(InventoryBagCount(snapshot), 5u));
    for (std::uint8_t bag = 1; bag <= bags; ++bag)
        for (std::uint8_t slot = 0; slot < 24; ++slot)
            if (!snapshot.at(bag, slot).occupied)
            {
                items_->requestItemMove({0, kSkinEquipSlot, bag, slot, 0});
                SessionLogPrintf("items: skin taken off to %u.%u", unsigned(bag), unsigned(slot));
                return;
            }
    chatText(31, "Your bags are full.");
}

// Sends the item to the lowest warehouse cell that is empty and on an available page. When there
// is none, nothing is sent.
void WorldEntryFlow::moveItemToWarehouse(InventoryAddress address)
{
    std::optional<std::uint8_t> free;
    {
        MenuLock lock(worldState_->mutex);
        // The loop also ends as soon as a cell is found, which is what makes the result the lowest
        // one.
        for (std::uint32_t cell = 0; cell < Warehouse::kSlotCount && !free; ++cell)
            if (!worldState_->warehouse.items[cell].occupied && BagPageAvailable(worldState_->warehouse, cell))
                free = static_cast<std::uint8_t>(cell);
    }
    if (!free)
        return;
    trade_->sendNpcInteractionRequest({InventoryAddressGroup(address), InventoryAddressSlot(address), kStoreGroup, *free});
    SessionLogPrintf("items: %u.%u moved to warehouse cell %u", unsigned(InventoryAddressGroup(address)),
                     unsigned(InventoryAddressSlot(address)), unsigned(*free));
}

// Opens the market board away from an NPC. It needs, in this order, the world, the server's market
// bit and available item services; only the missing bit is explained to the player here.
bool WorldEntryFlow::openMarketWithoutNpc()
{
    if (!inWorld_ || !worldState_)
        return false;
    std::uint16_t features = 0;
    {
        MenuLock lock(worldState_->mutex);
        features = worldState_->serverFeatureMask;
    }
    if ((features & 0x01) == 0)
    {
        chatText(31, "The market here needs the updated server.");
        return false;
    }
    if (!itemServices_->itemServicesAvailable())
        return false;
    return market_->openBoardWithoutNpc();
}

// Brings the popup menus up to date with what the server sent and with the inventory, then
// advances item automation. Replies are taken out under one short lock and handled after it,
// because redrawing the item menu locks the mutex again. Without a world state it only closes the
// popup.
void WorldEntryFlow::updateItemPanels()
{
    if (!worldState_)
    {
        popup_.open = false;
        return;
    }
    // Travel: the replies, then the timers.
    std::vector<std::vector<std::uint8_t>> travelMessages;
    std::optional<ItemSourceReply> sourceReply;
    std::optional<StatBreakdown> breakdown;
    bool transfer = false;
    {
        MenuLock lock(worldState_->mutex);
        // The swap and the exchanges empty the shared fields, so each reply is handled once. A
        // source reply with no matching request pending is thereby discarded.
        travelMessages.swap(worldState_->travelMessages);
        sourceReply = std::exchange(worldState_->itemSourceReply, std::nullopt);
        breakdown = std::exchange(worldState_->statBreakdown, std::nullopt);
    }
    transfer = transferTask_.valid() || travelPending_;
    const std::uint64_t now = nowMs();
    for (const std::vector<std::uint8_t>& message : travelMessages)
    {
        // Remembered to notice the message that starts a flight: only then is glidedSegment_
        // cleared, so the segments of the new flight are reported from the start.
        const bool wasFlying = travel_.flying;
        ApplyTravelMessage(travel_, popup_, popupAnchor_, message, now,
                           [this](std::uint16_t map) { return travelMapName(map); });
        SessionLogPrintf("travel: reply kind %u (%zu bytes)%s", message.empty() ? 0u : unsigned(message[0]),
                         message.size(), !wasFlying && travel_.flying ? ", flight started" : "");
        if (!wasFlying && travel_.flying)
            glidedSegment_ = 0;
        logTravelMenu();
    }
    StepTravelTimers(travel_, popup_, now, transfer);
    if (breakdown)
    {
        std::vector<PopupMenuEntry> rows = BuildStatBreakdownRows(*breakdown);
        OpenPopupMenu(popup_, popupAnchor_, u"Explain My Stats", rows);
        // Reading the first entry requires that the breakdown always produces at least one row.
        SessionLogPrintf("character: stat breakdown shown (%s)", MenuUtf8(popup_.entries.front().label).c_str());
    }
    if (sourceRequest_.pending)
    {
        // Type and id must both match the pending item, so a reply to an earlier, overwritten
        // request is not shown under the wrong title.
        if (sourceReply && sourceReply->type == sourceRequest_.item.type &&
            sourceReply->typeId == sourceRequest_.item.typeId)
        {
            sourceRequest_.pending = false;
            showItemSources(sourceRequest_.item, sourceReply);
        }
        else if (static_cast<std::uint32_t>(now) - sourceRequest_.startMs > kSourceWaitMs)
        {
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
            MenuLock lock(worldState_->mutex);
            item = worldState_->inventory.at(InventoryAddressGroup(popup_.itemAddress),
                                             InventoryAddressSlot(popup_.itemAddress));
            revision = worldState_->inventory.revision;
        }
        // A different or vanished item closes the menu. If the item is the same but the revision
        // moved, the rows are rebuilt; the revision covers the whole inventory, so a change in
        // another cell also triggers this, and it can matter, for instance to the alternatives.
        if (!item.occupied || item.type != popup_.item.type || item.typeId != popup_.item.typeId)
            popup_.open = false;
        else if (revision != popup_.revisionSeen)
        {
            popup_.item = item;
            // Runs after the lock has been released, since it locks the mutex itself; it also
            // updates revisionSeen, so one change does not cause a redraw on every pass.
            drawItemActionMenu();
        }
    }
    // The Item Automation window's run.
    itemServices_->itemAutomation().step();
}

// Moves the character towards the flight target for one step, sets its heading and reports when a
// segment's point is reached. Position changes come only from FlightGlideDelta.
void WorldEntryFlow::stepFlightGlide(float seconds)
{
    const std::array<float, 3> delta = FlightGlideDelta(travel_.flightTarget, position_, seconds);
    for (std::size_t axis = 0; axis < 3; ++axis)
        position_[axis] += delta[axis];
    // Glided onto the point: standing, not falling.
    frame_->physics = CharacterPhysicsState{};
    // Set after the reset, which would otherwise wipe it, and taken from the height just reached,
    // so the ground goes along with the glide.
    frame_->physics.supportHeight = position_[1];
    frame_->jumping = false;
    // Headings are whole degrees below 360, turned into negative radians: 90 gives about -1.571. A
    // value of 360 or more leaves the view direction unchanged.
    if (travel_.flightHeading < 360)
        yaw_ = -static_cast<float>(travel_.flightHeading) * std::numbers::pi_v<float> / 180.0f;
    report_.world.world_final_position = position_;
    // Each segment's point once the glide has come within a unit of it.
    const float dx = travel_.flightTarget[0] - position_[0], dz = travel_.flightTarget[2] - position_[2];
    // Only the horizontal distance counts, compared as a square: offsets 0.6 and 0.7 give 0.85 and
    // count as reached, 0.8 and 0.7 give 1.13 and do not. glidedSegment_ keeps a segment from
    // being logged again on later steps.
    if (travel_.flightSegment != glidedSegment_ && dx * dx + dz * dz < 1.0f)
    {
        glidedSegment_ = travel_.flightSegment;
        SessionLogPrintf("travel: glided to segment %u of %u at %.1f %.1f %.1f", unsigned(travel_.flightSegment),
                         unsigned(travel_.flightSegmentCount), static_cast<double>(position_[0]),
                         static_cast<double>(position_[1]), static_cast<double>(position_[2]));
    }
}

// Finds the first bag cell holding an item with this key, lowest bag and slot first; worn items in
// group 0 are not searched. It returns an address and not a reference, because the cell may change
// once the lock is released.
std::optional<InventoryAddress> WorldEntryFlow::findBagItemByKey(std::uint16_t key)
{
    if (!worldState_)
        return std::nullopt;
    MenuLock lock(worldState_->mutex);
    for (std::uint8_t group = 1; group <= 5; ++group)
        for (std::uint8_t slot = 0; slot < 24; ++slot)
        {
            const InventoryItem& item = worldState_->inventory.at(group, slot);
            if (item.occupied && item.key() == key)
                return MakeInventoryAddress(group, slot);
        }
    return std::nullopt;
}

// Fills the search index on first use. The flag is set at the start and the index is not rebuilt
// here, so it keeps the names that were loaded at that moment.
void WorldEntryFlow::buildUniversalSearchIndex()
{
    if (search_.indexBuilt)
        return;
    search_.indexBuilt = true;
    UniversalSearchIndex& index = search_.index;
    if (itemDefinitions_)
        for (const auto& [key, record] : *itemDefinitions_)
            index.add(kSearchItem, key, record.displayName);
    if (frame_->monsters)
        for (const MonsterRecord& monster : *frame_->monsters)
            index.add(kSearchMonster, 0, monster.name);
    if (npcQuestData_)
        for (const auto& [key, npc] : npcQuestData_->npcs)
            index.add(kSearchNpc, 0, npc.name);
    // The upper bound is included, so 86 map numbers, 0 to 85, are looked up.
    for (std::uint16_t map = 0; map <= 85; ++map)
        index.add(kSearchMap, map, travelMapName(map));
    index.finish();
    SessionLogPrintf("search: index built (%zu names)", index.entries().size());
}

// Passes a key message to the search box and acts on a chosen entry. The return value tells
// whether the key was consumed; translate is a separate answer for the caller and is set to false
// first, so it is defined on the early return too.
bool WorldEntryFlow::universalSearchKey(std::uint32_t message, std::uint32_t key, std::uint32_t keyData, bool control,
                                        bool& translate)
{
    translate = false;
    if (!inWorld_ || !worldState_)
        return false;
    const bool wasOpen = search_.open;
    const UniversalSearchKeyResult result = UniversalSearchKey(search_, message, key, keyData, control);
    translate = result.translate;
    if (result.buildIndex)
        buildUniversalSearchIndex();
    if (search_.open != wasOpen)
        SessionLogPrintf("search: box %s", search_.open ? "opened" : "closed");
    if (message == kSearchChar && search_.open && result.consumed)
    {
        const auto found = search_.index.find(search_.query, kUniversalSearchResults);
        SessionLogPrintf("search: \"%s\" finds %zu%s%s", MenuUtf8(search_.query).c_str(), found.size(),
                         found.empty() ? "" : ", first ", found.empty() ? "" : MenuUtf8(found.front()->name).c_str());
    }
    // An item is shown in its bag, and a map leads to a travel request. An item that is in no bag
    // leaves the box open, and a chosen monster or NPC has no action here.
    if (result.chosen != nullptr)
    {
        const UniversalSearchEntry& chosen = *result.chosen;
        if (chosen.kind == kSearchItem)
        {
            if (const std::optional<InventoryAddress> cell = findBagItemByKey(chosen.id))
            {
                search_.open = false;
                items_->showBag(InventoryAddressGroup(*cell));
                SessionLogPrintf("search: %s shown in bag %u", MenuUtf8(chosen.name).c_str(),
                                 unsigned(InventoryAddressGroup(*cell)));
            }
        }
        else if (chosen.kind == kSearchMap)
        {
            search_.open = false;
            // The shift binds before the or, so bit 16 is set above the map number: map 12 becomes
            // 65548. Map 0 becomes 65536 and so remains distinct from a plain zero.
            toggleTravelWindow(chosen.id | 1u << 16, popupAnchor_);
        }
    }
    return result.consumed;
}

} // namespace native
