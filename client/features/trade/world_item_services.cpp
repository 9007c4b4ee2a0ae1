/*
 * Runs the item service windows (enhance, link, random creation, recreate, cube, square) along
 * with the crafting panel and item automation, and decides which may be open. The service kind
 * kept by links_.trade is the shared state: an opener that works through it closes or checks the
 * other windows, then sets the kind, and update() shuts a window whose kind has been replaced.
 * remote_ marks windows opened without an NPC, which are exempt from that check, and npcId_ holds
 * the NPC of the current service. Input, dialog options and server replies are offered to these
 * windows first and then to next_, if there is one. The short methods at the end pass the windows'
 * own requests on to links_.
 */
#include "client/features/trade/world_item_services.h"

#include "client/features/trade/world_market_desk.h"
#include "client/data/tables/sheet_tables.h"
#include "client/features/items/item_action_facts.h"
#include "client/features/items/item_kinds.h"
#include "client/features/items/service_window_frame.h"
#include "client/features/trade/npc_dialog.h"
#include "client/features/trade/personal_market.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/settings/d3d12_settings.h"
#include "client/ui/layout_helpers.h"
#include "client/ui/window_layout_tables.h"
#include "client/world/interface_artwork.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace native
{

// Opens service 0 (enhance), 1 (link) or 2 (recreate). The result is true on every path, also
// after a refusal or an unknown service, so it means the request was dealt with and not that a
// window is open.
bool ItemServiceDesk::openWithoutNpc(std::uint8_t service, bool shift)
{
    // Asked before closeAll(), which clears remote_: blockReason() needs the old flag to let one
    // remote window replace another.
    const std::uint8_t reason = blockReason();
    if (reason != 0)
    {
        chatText(31, RemoteServiceRefusalText(service, reason));
        return true;
    }
    // Keeps the index into names below within its three entries.
    if (service > 2)
        return true;
    // closeAll() resets remote_, so the flag can only be set afterwards. No service kind is set on
    // this path; remote_ alone keeps update() from closing the new window.
    closeAll();
    remote_ = true;
    // Shift matters to recreate alone, where it selects mode 1 instead of mode 0.
    if (service == 0)
        enhance_.open(u"Enhance", u"Enhance");
    else if (service == 1)
        link_.open(u"Link", u"Link");
    else
        recreate_.open(shift ? 1 : 0, u"Recreate", u"Recreate");
    const char* names[] = {"enhance", "link", "recreate"};
    SessionLogPrintf("items: %s window opened without an NPC", names[service]);
    return true;
}

// Opens enhance (0) or link (1) for the NPC being talked to. Recreate and random creation come in
// through runDialogOption() instead. On false nothing has been closed or changed.
bool ItemServiceDesk::openFromNpc(std::uint8_t service)
{
    if (!links_.trade.dialogOpen() || service > 1)
        return false;
    // Must come before the id and the kind are stored, because closeAll() sets npcId_ back to 0.
    closeAll();
    npcId_ = links_.trade.identity().worldId;
    // remote_ is false here, so the kind has to match the window: otherwise the next update()
    // would close it again.
    links_.trade.setServiceKind(service == 0 ? kServiceEnhance : kServiceLink);
    const std::optional<NpcRecord>& npc = links_.trade.dialogNpc();
    const std::u16string name = npc ? npc->name : std::u16string();
    // The second line is the NPC's own title, as over its head; the service's name stands in
    // for an NPC that has none.
    const std::optional<std::uint32_t> titleId =
        npc ? NpcServiceTitleId(npc->type, npc->kind, links_.tradeHost.currentMap()) : std::nullopt;
    const std::u16string title = titleId        ? GameTextToWide(links_.messageText(*titleId))
                                 : service == 0 ? std::u16string(u"Enhance")
                                                : std::u16string(u"Link");
    if (service == 0)
        enhance_.open(name, title);
    else
        link_.open(name, title);
    SessionLogPrintf("items: %s window opened at NPC %u titled \"%s\"", service == 0 ? "enhance" : "link",
                     static_cast<unsigned>(npcId_), WideToUtf8(title).c_str());
    return true;
}

void ItemServiceDesk::requestTimedOut()
{
    enhance_.dropRefill();
    link_.requestTimedOut();
}

// Gives the first reason that applies, or 0 when a service may open. The order decides which
// refusal the player reads: someone who is both trading (3) and dead (5) is told about the trade.
std::uint8_t ItemServiceDesk::blockReason()
{
    if (!links_.remote || links_.worldState == nullptr)
        return 1;
    // An open window blocks only while remote_ is false. With link opened remotely, asking for
    // enhance passes this test and openWithoutNpc() swaps the windows; with link opened at an NPC
    // the same request ends in reason 2.
    if ((links_.trade.dialogOpen() || serviceWindowOpen()) && !remote_)
        return 2;
    if (links_.trade.tradeWindow().isOpen())
        return 3;
    // The own stall keeps its items on show: they may not be enhanced or linked meanwhile.
    if (links_.market->stall().state().marketMode == 1)
        return 4;
    {
        // The lock covers just the read of the shared status and is released before the items are
        // asked below.
        std::lock_guard<std::mutex> lock(links_.worldState->mutex);
        if (links_.worldState->ownStatus.dead)
            return 5;
    }
    if (links_.items.holding())
        return 6;
    return 0;
}

// Hands a bag item to the first open window in this order. False means that none of the six is
// open, so the caller may use the item otherwise; true does not say that the window accepted it.
bool ItemServiceDesk::placeFromBag(InventoryAddress address)
{
    if (link_.isOpen())
    {
        link_.placeItem(address);
        return true;
    }
    if (creation_.isOpen())
    {
        creation_.sendItem(address);
        return true;
    }
    if (recreate_.isOpen())
    {
        recreate_.toggleItem(address);
        return true;
    }
    if (cube_.isOpen())
    {
        cube_.sendItem(address);
        return true;
    }
    if (square_.isOpen())
    {
        square_.sendItem(address);
        return true;
    }
    if (!enhance_.isOpen())
        return false;
    enhance_.placeItem(address);
    return true;
}

// Tells whether an item service is in progress, counting the six windows and also what the current
// service kind stands for. The crafting panel, automation and next_ are left out here, while
// windowsOpen() includes those and ignores the kind.
bool ItemServiceDesk::serviceWindowOpen()
{
    return enhance_.isOpen() || link_.isOpen() || creation_.isOpen() || recreate_.isOpen() || cube_.isOpen() ||
           square_.isOpen() || IsItemServiceWindowOpen(links_.trade.serviceKind());
}

// Gives the square its cell positions and its gold text handling. Cell i takes entry i of the
// layout table, so the order of that table is the order of the cells.
void ItemServiceDesk::setUpSquare()
{
    std::array<std::array<std::int32_t, 2>, 25> cells{};
    const std::array<UiPoint, 25>& layout = CraftingLayoutTable();
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = {layout[i].x, layout[i].y};
    square_.setCellLayout(cells);
    // Both arguments are functions: the square calls them itself when it has to limit or read a
    // typed amount.
    square_.setGoldText(ClampMarketPriceText, ParseMarketPrice);
}

// Prepares the cube and the square for a newly entered world. Null game data is allowed: the cube
// then gets no rules and the square an empty recipe table.
void ItemServiceDesk::enterWorld(const GameData* gameData)
{
    // The cube's rules are the game data's one PRU table; without it, or with a cooked form
    // that does not read, the cube does nothing.
    std::optional<VarudezCubeRules> cubeRules;
    if (gameData != nullptr)
    {
        if (const std::optional<std::string> pru = ReadUniqueAssetByBaseName(*gameData, u"PRU.ini"))
        {
            // A table that cannot be parsed must not stop world entry. The assignment happens only
            // after both calls have returned, so an exception leaves cubeRules empty.
            try
            {
                // The span only views the bytes held by pru, which stays alive until the end of
                // this block.
                cubeRules = VarudezCubeRulesFromPru(LoadPruData(
                    std::span(reinterpret_cast<const std::uint8_t*>(pru->data()), pru->size())));
            }
            catch (const std::exception& error)
            {
                SessionLogPrintf("items: the cube's rules do not read: %s", error.what());
            }
        }
    }
    // Called with or without rules, so that the cube is reset on each world entry.
    cube_.resetAtWorldEntry(cubeRules);
    square_.close();
    square_.setRecipeTable(gameData != nullptr ? LoadCraftRecipeTable(*gameData) : CraftRecipeTable{});
}

// True means that the item is the square, even if another service window keeps it from opening;
// false leaves the item to other handlers.
bool ItemServiceDesk::useChaoticSquare(InventoryAddress address)
{
    if (!square_.isSquare(address))
        return false;
    if (!serviceWindowOpen())
        openChaoticSquare(address);
    return true;
}

// Ends a running talk, clears the other windows and opens the square on the given bag item.
// Callers check beforehand that the address holds one.
bool ItemServiceDesk::openChaoticSquare(InventoryAddress address)
{
    if (links_.trade.dialogOpen())
        links_.trade.closeNpcDialog();
    closeAll();
    square_.open(address);
    // Has to follow closeAll(), which turns this very kind back into kServiceNone. Without the
    // kind the next update() would close the square.
    links_.trade.setServiceKind(kServiceRizudivAdaduv);
    SessionLogPrintf("items: rizudiv adaduv opened on bag %u slot %u",
                     static_cast<unsigned>(InventoryAddressGroup(address)),
                     static_cast<unsigned>(InventoryAddressSlot(address)));
    return true;
}

// Opens the crafting panel, which needs the square beside it. If the square is not open yet, the
// bags are searched for one and it is opened first. False means that crafting is disabled, the
// world is missing or something blocks it; a missing square is answered in chat and returns true.
bool ItemServiceDesk::openCraftPanel()
{
    if (!craftPanel_.enabled() || links_.worldState == nullptr)
        return false;
    // Handled before blockReason(), which would count the open square itself as a service in the
    // way.
    if (square_.isOpen() && links_.trade.serviceKind() == kServiceRizudivAdaduv)
        return craftPanel_.open();
    if (blockReason() != 0)
        return false;
    // blockReason() lets an open dialog through only while remote_ is set, so this applies when a
    // remote window was opened earlier.
    if (links_.trade.dialogOpen())
        links_.trade.closeNpcDialog();
    const ItemDefinitionMap* definitions = itemDefinitions();
    const std::optional<AuthoritativeInventory> inventory = ServiceInventorySnapshot(links_.worldState.get());
    // Stays empty when the inventory or the definitions are unavailable as well as when no item
    // matches, so all these cases lead to the same chat line.
    std::optional<InventoryAddress> found;
    if (inventory && definitions != nullptr)
        found = FindInventorySlot(*links_.worldState, *inventory, true,
                                  [definitions](const InventoryItem& item)
                                  {
                                      // The square is recognised by the special code 'c' in its
                                      // definition. Items without a definition are passed over.
                                      const ItemDefinition* d = FindItemDefinition(*definitions, item.type, item.typeId);
                                      return d != nullptr && ReadItemRecordFields(*d).specialCode == 'c';
                                  });
    if (!found)
    {
        chatText(31, "Crafting needs a Rizudiv Adaduv in your bags.");
        return true;
    }
    // This runs closeAll(), which also closes the crafting panel, so the panel can only be opened
    // after it.
    openChaoticSquare(*found);
    if (craftPanel_.open())
    {
        const auto [x, y] = craftPanel_.origin();
        SessionLogPrintf("items: crafting panel opened at %d,%d beside the rizudiv adaduv at %d,%d (%zu favourites, "
                         "%zu recent)",
                         x, y, square_.square().x, square_.square().y, craftPanel_.favourites().size(),
                         craftPanel_.recents().size());
    }
    return true;
}

// Opens automation next to whatever else is open: it neither uses closeAll() nor is closed by it,
// and it sets no service kind. The position depends on the number of rows, so the rows are counted
// first.
void ItemServiceDesk::openItemAutomation(std::uint8_t mode, InventoryAddress address)
{
    automation_.open(mode, address);
    if (automation_.isOpen())
    {
        const std::int32_t rows = automation_.rowCount();
        const auto [x, y] = automation_.origin(rows);
        SessionLogPrintf("items: item automation opened in mode %u on bag %u slot %u at %d,%d with %d rows",
                         static_cast<unsigned>(mode), static_cast<unsigned>(InventoryAddressGroup(address)),
                         static_cast<unsigned>(InventoryAddressSlot(address)), x, y, rows);
    }
}

void ItemServiceDesk::enhanceAnswered(std::uint8_t group, std::uint8_t slot, bool success)
{
    automation_.onEnhanceReply(group, slot, success);
}

bool ItemServiceDesk::automationTakesRate(std::uint32_t rate, std::uint32_t cost)
{
    return automation_.takeRate(rate, cost);
}

void ItemServiceDesk::linkAnswered(bool link, std::uint8_t group, std::uint8_t slot, bool success)
{
    automation_.onLinkReply(link, group, slot, success);
}

std::optional<std::u16string> ItemServiceDesk::readSetting(std::u16string_view section,
                                                                           std::u16string_view key)
{
    return links_.readSetting(section, key);
}

bool ItemServiceDesk::writeSetting(std::u16string_view section, std::u16string_view key,
                                                   const std::u16string& value)
{
    return links_.writeSetting(section, key, value);
}

// The kind is tested first, so the square sees the click only while it is the current service.
bool ItemServiceDesk::chaoticSquareRightClick(std::int32_t x, std::int32_t y)
{
    return links_.trade.serviceKind() == kServiceRizudivAdaduv && square_.rightClick(x, y);
}

// Returns true whenever the item is the cube, also when an open service keeps it shut, so that the
// caller does not use the item in some other way.
bool ItemServiceDesk::useVarudezCube(InventoryAddress address)
{
    // Read before the cube opens, since serviceWindowOpen() counts the cube too.
    const bool busy = serviceWindowOpen();
    // Only tells whether it is the cube: another item-service window keeps the cube shut.
    if (!cube_.useCube(address, true))
        return false;
    if (busy)
        return true;
    // The cube is no NPC's service: a talk that is going on ends first.
    if (links_.trade.dialogOpen())
        links_.trade.closeNpcDialog();
    // No closeAll() is needed: busy was false, so none of the six windows is open.
    cube_.open(address);
    // Ties the cube to its kind; update() closes it as soon as another kind takes over.
    links_.trade.setServiceKind(kServiceVarudezCube);
    SessionLogPrintf("items: varudez cube opened on bag %u slot %u",
                     static_cast<unsigned>(InventoryAddressGroup(address)),
                     static_cast<unsigned>(InventoryAddressSlot(address)));
    return true;
}

// Brings the windows into line with the current service kind, then lets each one do its own work.
// The checks come first, so a window that has lost its service is closed before its update runs.
void ItemServiceDesk::update()
{
    // A window opened at an NPC closes when another service window replaces it.
    if (!remote_ && link_.isOpen() && links_.trade.serviceKind() != kServiceLink)
        link_.close();
    // Unlike link, enhance is also left alone while npcId_ is 0, when no NPC is on record for it.
    if (!remote_ && npcId_ != 0 && enhance_.isOpen() && links_.trade.serviceKind() != kServiceEnhance)
        enhance_.close();
    // Needs no test of remote_, because this window is opened only from an NPC's dialog.
    if (creation_.isOpen() && links_.trade.serviceKind() != kServiceRandomCreation)
        creation_.close();
    // Recreate has one kind for each mode: a window in mode 0 belongs to kServiceRecreateRunes,
    // any other to kServiceRecreateSingle.
    if (!remote_ && recreate_.isOpen() &&
        links_.trade.serviceKind() != (recreate_.state().mode == 0 ? kServiceRecreateRunes : kServiceRecreateSingle))
        recreate_.close();
    // The cube also ends the interaction: an open dialog is closed, otherwise the kind goes back
    // to kServiceNone.
    if (cube_.isOpen() && links_.trade.serviceKind() != kServiceVarudezCube)
    {
        cube_.close();
        closeInteraction();
    }
    if (square_.isOpen() && links_.trade.serviceKind() != kServiceRizudivAdaduv)
        square_.close();
    enhance_.update();
    link_.update();
    creation_.update();
    recreate_.update();
    cube_.update();
    // There is no mouse event here, so the square gets the position stored by the last press,
    // release or move.
    square_.update(pointer_[0], pointer_[1]);
    craftPanel_.update();
    // Rebuilt on each pass for covers(), which reads this box instead of asking automation. It is
    // empty while automation is closed.
    automationBox_.reset();
    if (automation_.isOpen())
    {
        const std::int32_t rows = automation_.rowCount();
        const auto [x, y] = automation_.origin(rows);
        // Stored as x, y, width and height. The height grows by 25 for each row: 3 rows give 224 +
        // 75 = 299.
        automationBox_ = std::array<std::int32_t, 4>{x, y, kItemAutomationWidth, 224 + 25 * rows};
    }
}

bool ItemServiceDesk::windowsOpen() const
{
    return enhance_.isOpen() || link_.isOpen() || creation_.isOpen() || recreate_.isOpen() || cube_.isOpen() ||
           square_.isOpen() || craftPanel_.isOpen() || automation_.isOpen() ||
           (next_ != nullptr && next_->windowsOpen());
}

// Tells whether a point lies on an open window, here or in next_.
bool ItemServiceDesk::covers(std::int32_t x, std::int32_t y) const
{
    // Left and top edges belong to the window, right and bottom edges do not: an origin of 100
    // with a width of 50 covers 100 to 149.
    const auto on = [&](std::array<std::int32_t, 2> origin, std::int32_t width, std::int32_t height)
    { return x >= origin[0] && y >= origin[1] && x < origin[0] + width && y < origin[1] + height; };
    if (enhance_.isOpen() && on(enhance_.state().origin, kEnhanceWindowWidth, kEnhanceWindowHeight))
        return true;
    if (link_.isOpen() && on(link_.state().origin, kLinkWindowWidth, kLinkWindowHeight))
        return true;
    if (creation_.isOpen() && on(creation_.state().origin, kRandomCreationWidth, kRandomCreationHeight))
        return true;
    if (recreate_.isOpen())
    {
        const std::array<std::int32_t, 2> origin = recreate_.state().origin;
        if (on(origin, kEnhanceWindowWidth, kEnhanceWindowHeight))
            return true;
        // The automatic reroll's panel hangs under the rune window.
        if (recreate_.autoRerollEnabled() && recreate_.state().mode == 0 &&
            on({origin[0], origin[1] + kEnhanceWindowHeight}, kAutoRerollWidth, kAutoRerollHeight))
            return true;
    }
    if (cube_.isOpen() && on(cube_.state().origin, kVarudezCubeWidth, kVarudezCubeHeight))
        return true;
    if (square_.isOpen())
    {
        const ChaoticSquareState& square = square_.square();
        if (on({square.x, square.y}, kRizudivAdaduvWidth, kRizudivAdaduvHeight))
            return true;
        // The panel is tested inside the square's branch, so it covers nothing while the square is
        // closed.
        if (craftPanel_.isOpen() && on(craftPanel_.origin(), kCraftPanelWidth, kCraftPanelHeight))
            return true;
    }
    // Uses the box from the last update(), so a window that has just opened or changed its rows
    // counts from the next update on.
    if (automationBox_ && on({(*automationBox_)[0], (*automationBox_)[1]}, (*automationBox_)[2], (*automationBox_)[3]))
        return true;
    return next_ != nullptr && next_->covers(x, y);
}

// Closes the six service windows and the crafting panel, but not automation. An NPC's service kind
// stays as it is; the openers that follow set their own.
void ItemServiceDesk::closeAll()
{
    craftPanel_.close();
    enhance_.close();
    link_.close();
    creation_.close();
    recreate_.close();
    cube_.close();
    square_.close();
    // The cube and the square are no NPC's: their kind goes with them.
    if (links_.trade.serviceKind() == kServiceVarudezCube || links_.trade.serviceKind() == kServiceRizudivAdaduv)
        links_.trade.setServiceKind(kServiceNone);
    // Cleared last, so an opener has to set remote_ or npcId_ after this call.
    remote_ = false;
    npcId_ = 0;
}

bool ItemServiceDesk::runNpcAction(char letter)
{
    return next_ != nullptr && next_->runNpcAction(letter);
}

// Maps the option codes of an NPC's dialog to windows: 'y' is recreate in mode 0, '{' recreate in
// mode 1, '|' random creation in mode 0 and '}' random creation in mode 1. Any other code goes to
// next_.
bool ItemServiceDesk::runDialogOption(char code)
{
    if (code == 'y' || code == '{')
        return openRecreateAtNpc(code == 'y' ? 0 : 1);
    if (code != '|' && code != '}')
        return next_ != nullptr && next_->runDialogOption(code);
    const std::optional<NpcRecord>& npc = links_.trade.dialogNpc();
    // Checked before closeAll(), so a refused option leaves the open windows alone.
    if (!npc || !links_.trade.dialogOpen())
        return false;
    closeAll();
    npcId_ = links_.trade.identity().worldId;
    links_.trade.setServiceKind(kServiceRandomCreation);
    const std::optional<std::uint32_t> title = NpcServiceTitleId(npc->type, npc->kind, links_.tradeHost.currentMap());
    const std::uint8_t mode = code == '|' ? 0 : 1;
    // Without a title of its own the NPC gets an empty second line here, whereas
    // openRecreateAtNpc() falls back to "Recreate".
    creation_.open(mode, npc->name, title ? GameTextToWide(links_.messageText(*title)) : std::u16string());
    const auto [x, y] = creation_.state().origin;
    SessionLogPrintf("items: random creation window opened in mode %u at %d,%d", static_cast<unsigned>(mode), x, y);
    return true;
}

bool ItemServiceDesk::openRecreateAtNpc(std::uint8_t mode)
{
    const std::optional<NpcRecord>& npc = links_.trade.dialogNpc();
    if (!npc || !links_.trade.dialogOpen())
        return false;
    closeAll();
    npcId_ = links_.trade.identity().worldId;
    // This choice has to agree with the one in update(), or the window would be closed on the next
    // pass.
    links_.trade.setServiceKind(mode == 0 ? kServiceRecreateRunes : kServiceRecreateSingle);
    const std::optional<std::uint32_t> title = NpcServiceTitleId(npc->type, npc->kind, links_.tradeHost.currentMap());
    recreate_.open(mode, npc->name, title ? GameTextToWide(links_.messageText(*title)) : std::u16string(u"Recreate"));
    SessionLogPrintf("items: recreate window opened in mode %u at NPC %u", static_cast<unsigned>(mode),
                     static_cast<unsigned>(npcId_));
    return true;
}

bool ItemServiceDesk::runQuestButton()
{
    return next_ != nullptr && next_->runQuestButton();
}

bool ItemServiceDesk::questButtonEnabled(const NpcRecord& npc)
{
    return next_ != nullptr && next_->questButtonEnabled(npc);
}

// Offers the press to one window after another; the first to return true ends the search, so the
// order is the priority where windows overlap. Automation comes first, the crafting panel before
// the square, and next_ last. Release and move keep the same order.
bool ItemServiceDesk::mouseDown(std::int32_t x, std::int32_t y)
{
    // Stored before any window is asked, so the position is current even when the first one takes
    // the event.
    pointer_ = {x, y};
    if (automation_.mouseDown(x, y))
        return true;
    if (enhance_.mouseDown(x, y))
        return true;
    if (link_.mouseDown(x, y))
        return true;
    if (creation_.mouseDown(x, y))
        return true;
    if (recreate_.mouseDown(x, y))
        return true;
    if (cube_.mouseDown(x, y))
        return true;
    if (craftPanel_.mouseDown(x, y))
        return true;
    if (square_.mouseDown(x, y))
        return true;
    return next_ != nullptr && next_->mouseDown(x, y);
}

bool ItemServiceDesk::mouseUp(std::int32_t x, std::int32_t y)
{
    pointer_ = {x, y};
    if (automation_.mouseUp())
        return true;
    if (enhance_.mouseUp(x, y))
        return true;
    if (link_.mouseUp(x, y))
        return true;
    if (creation_.mouseUp(x, y))
        return true;
    if (recreate_.mouseUp(x, y))
        return true;
    if (cube_.mouseUp(x, y))
        return true;
    if (craftPanel_.mouseUp())
        return true;
    if (square_.mouseUp(x, y))
        return true;
    return next_ != nullptr && next_->mouseUp(x, y);
}

bool ItemServiceDesk::mouseMove(std::int32_t x, std::int32_t y)
{
    pointer_ = {x, y};
    if (automation_.mouseMove(x, y))
        return true;
    if (enhance_.mouseMove(x, y))
        return true;
    if (link_.mouseMove(x, y))
        return true;
    if (creation_.mouseMove(x, y))
        return true;
    if (recreate_.mouseMove(x, y))
        return true;
    if (cube_.mouseMove(x, y))
        return true;
    if (craftPanel_.mouseMove(x, y))
        return true;
    if (square_.mouseMove(x, y))
        return true;
    return next_ != nullptr && next_->mouseMove(x, y);
}

// Only the crafting panel and the square are asked before next_. The panel receives the raw delta,
// the square a number of rows.
bool ItemServiceDesk::mouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta)
{
    if (craftPanel_.wheel(x, y, delta))
        return true;
    if (square_.wheel(x, y, WheelDeltaToRows(delta)))
        return true;
    return next_ != nullptr && next_->mouseWheel(x, y, delta);
}

// Offers a server reply to each window until one claims it; what nobody claims goes to next_. A
// reply is not tied to an open window here: each handler decides for itself.
void ItemServiceDesk::npcReply(const WorldPacket& packet)
{
    if (link_.handleReply(packet) || enhance_.handleReply(packet))
        return;
    if (recreate_.handleReply(packet))
    {
        // An empty payload is logged as 255, unlike the square and the cube, whose empty replies
        // are logged as 0.
        SessionLogPrintf("items: recreate reply %04X result %u", static_cast<unsigned>(packet.opcode),
                         static_cast<unsigned>(packet.payload.empty() ? 255 : packet.payload[0]));
        return;
    }
    if (creation_.handleReply(packet))
    {
        SessionLogPrintf("items: random creation reply %zu bytes", packet.payload.size());
        return;
    }
    // Noted before the reply is handled, so the test below uses the state in which the reply
    // arrived, whatever handleReply() does to the square.
    const bool squareOpen = square_.isOpen();
    if (square_.handleReply(packet))
    {
        // The crafting panel hears about a craft only if the square was open, and an empty payload
        // is reported to it as result 0. Recipe details are passed on in either case.
        if (squareOpen && (packet.opcode == kOpcodeRecipeCraft || packet.opcode == kOpcodeFreeCraft))
            craftPanel_.onCraftResult(packet.payload.empty() ? 0 : packet.payload[0]);
        else if (packet.opcode == kOpcodeRecipeDetail)
            craftPanel_.onRecipeDetail();
        SessionLogPrintf("items: rizudiv adaduv reply %04X result %u", static_cast<unsigned>(packet.opcode),
                         static_cast<unsigned>(packet.payload.empty() ? 0 : packet.payload[0]));
        return;
    }
    if (cube_.handleReply(packet, serviceWindowOpen()))
    {
        SessionLogPrintf("items: varudez cube reply result %u",
                         static_cast<unsigned>(packet.payload.empty() ? 0 : packet.payload[0]));
        return;
    }
    if (next_ != nullptr)
        next_->npcReply(packet);
}

bool ItemServiceDesk::answerPrompt(std::int32_t kind, bool yes)
{
    return next_ != nullptr && next_->answerPrompt(kind, yes);
}

// Follows the closing of the NPC's service windows. The pending request is disarmed first,
// whichever windows stay open.
void ItemServiceDesk::serviceWindowsClosed()
{
    pendingRequest().armed = false;
    // Enhance, link and recreate can also be opened without an NPC, and then they outlive this
    // call.
    if (!remote_)
    {
        enhance_.close();
        link_.close();
        recreate_.close();
    }
    creation_.close();
    if (next_ != nullptr)
        next_->serviceWindowsClosed();
}

// Brings the number from the quantity popup to the window that asked for it. If that window has
// closed in the meantime, the answer falls through to next_.
bool ItemServiceDesk::quantityConfirmed(std::int32_t purpose, std::uint16_t itemAddress,
                                                        std::int32_t quantity)
{
    if (purpose == kQuantityEnhanceMaterial && enhance_.isOpen())
    {
        // The limit comes before the cast to eight bits: 300 becomes 255 and 0 becomes 1, while a
        // bare cast would turn 256 into 0.
        enhance_.setMaterial(itemAddress, static_cast<std::uint8_t>(std::clamp(quantity, 1, 255)));
        return true;
    }
    if (purpose == kQuantityRandomCreationCatalyst && creation_.isOpen())
    {
        creation_.confirmQuantity(quantity);
        return true;
    }
    return next_ != nullptr && next_->quantityConfirmed(purpose, itemAddress, quantity);
}

WorldState* ItemServiceDesk::world()
{
    return links_.tradeHost.world();
}

const ItemDefinitionMap* ItemServiceDesk::itemDefinitions()
{
    return links_.tradeHost.itemDefinitions();
}

std::string ItemServiceDesk::messageText(std::uint32_t number)
{
    return links_.messageText(number);
}

std::vector<std::u16string> ItemServiceDesk::wrapText(const std::string& text, std::int32_t width)
{
    return links_.tradeHost.wrapText(GameTextToWide(text), width);
}

void ItemServiceDesk::chatText(int channel, const std::string& text)
{
    links_.chatText(channel, text);
}

void ItemServiceDesk::uiSound(std::int32_t slot)
{
    links_.tradeHost.playUiSound(slot);
}

// A difference stays right across the wrap: from 4294967290 to 4 it comes out as 10.
std::uint32_t ItemServiceDesk::nowMs()
{
    // The low 32 bits of the clock; differences are taken in unsigned arithmetic.
    return static_cast<std::uint32_t>(links_.nowMs());
}

std::array<std::int32_t, 2> ItemServiceDesk::viewportSize()
{
    return links_.tradeHost.viewportSize();
}

BusyBagCells& ItemServiceDesk::busyCells()
{
    return links_.items.busyCells();
}

PendingItemRequest& ItemServiceDesk::pendingRequest()
{
    return links_.items.pendingRequest();
}

bool ItemServiceDesk::sheetOpen()
{
    return links_.tradeHost.sheetOpen();
}

void ItemServiceDesk::openSheet()
{
    links_.tradeHost.openSheet();
}

std::array<std::int32_t, 2> ItemServiceDesk::sheetOrigin()
{
    return links_.tradeHost.sheetOrigin();
}

std::optional<InventoryAddress> ItemServiceDesk::carriedItem()
{
    return links_.tradeHost.sheetCarriedItem();
}

void ItemServiceDesk::endCarry()
{
    links_.tradeHost.endSheetCarry();
}

void ItemServiceDesk::openQuantityPopup(std::int32_t purpose, InventoryAddress address, std::int32_t bound)
{
    links_.trade.openQuantityPopup(purpose, address, 0, bound);
}

// The popup serves several purposes, so being open is not enough: its purpose has to match as
// well.
bool ItemServiceDesk::quantityPopupOpen(std::int32_t purpose)
{
    return links_.trade.quantityPopup().isOpen() && links_.trade.quantityPopup().purpose() == purpose;
}

void ItemServiceDesk::closeQuantityPopup()
{
    links_.trade.closeQuantityPopup();
}

// Ends the service on the trade side without closing a window itself. With a dialog open the whole
// talk is closed; otherwise only the kind is reset.
void ItemServiceDesk::closeInteraction()
{
    remote_ = false;
    if (links_.trade.dialogOpen())
        links_.trade.closeNpcDialog();
    else
        links_.trade.setServiceKind(kServiceNone);
}

// Leads from a service window back to where the player came from. Without an open dialog there is
// nothing to return to, and only the two fields are cleared.
void ItemServiceDesk::backToServiceMenu()
{
    remote_ = false;
    npcId_ = 0;
    if (!links_.trade.dialogOpen())
        return;
    // The creation and rune Recreate windows go back to the NPC's dialog page, the single-item
    // Recreate ends the talk, and the smith's windows return to the smith.
    if (links_.trade.serviceKind() == kServiceRecreateSingle)
        links_.trade.closeNpcDialog();
    else if (links_.trade.serviceKind() == kServiceRandomCreation ||
             links_.trade.serviceKind() == kServiceRecreateRunes)
    {
        // The kind is dropped before the dialog page comes back, so update() will close a creation
        // or rune window that is still open.
        links_.trade.setServiceKind(kServiceNone);
        links_.trade.openNpcDialogWindow();
    }
    else if (next_ != nullptr)
        next_->runNpcAction('f');
}

std::uint8_t ItemServiceDesk::characterFaction()
{
    return links_.tradeHost.playerSide();
}

} // namespace native
