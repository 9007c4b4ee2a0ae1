/*
 * Runs the exchange window between the packets waiting in the shared world state and the requests
 * that the player's input produces. update() drains the packets into model_; the input handlers
 * read that model to decide what is allowed and queue requests, so apart from the close button an
 * action shows in the model only once a packet reports it. A press is remembered in pressedPart_
 * or pressedCell_ on mouse down and acted on at mouse up. The world mutex is held only while
 * shared fields are read or stamped, and view() copies what the drawing needs into one record.
 */
#include "client/features/trade/trade_window.h"

#include "client/features/items/item_kinds.h"
#include "client/features/trade/npc_trade.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/net/player_status.h"
#include "client/ui/layout_helpers.h"
#include "client/ui/window_layout_tables.h"
#include "client/world/world_state.h"

#include <deque>
#include <mutex>

namespace native
{
namespace
{

using TradeWindowLock = std::lock_guard<std::mutex>;

// Width of the item sheet, needed to find its right edge when the window doesn't fit on its left.
constexpr std::int32_t kTradeSheetWidth = 452;
// Channel for messages that arrive with exchange packets; refusals decided on this side go to
// kRefusalChannel.
constexpr std::int32_t kTradeMessageChannel = 22;

// The left and top edges belong to the box, the right and bottom ones do not: x 170 with width 23
// takes 170 to 192.
bool TradeBoxHit(std::int32_t rx, std::int32_t ry, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    return rx >= x && rx < x + w && ry >= y && ry < y + h;
}

// Like the other hit tests here, this takes coordinates relative to the window's corner, not the
// screen.
bool TradeCloseHit(std::int32_t rx, std::int32_t ry)
{
    return TradeBoxHit(rx, ry, 170, 7, 23, 23);
}
bool TradeReadyHit(std::int32_t rx, std::int32_t ry)
{
    return TradeBoxHit(rx, ry, 28, 411, 66, 28);
}
// The button sits at x 66 to 131 in the extended form and at 105 to 170 otherwise. The first range
// overlaps the ready button (28 to 93), which is why mouseDown() and view() test ready only
// outside the extended form.
bool TradeAcceptHit(bool extended, std::int32_t rx, std::int32_t ry)
{
    return TradeBoxHit(rx, ry, extended ? 66 : 105, 411, 66, 28);
}
bool TradeMoneyFieldHit(std::int32_t rx, std::int32_t ry)
{
    return TradeBoxHit(rx, ry, 70, 377, 114, 21);
}
// Bounds the whole grid including the gaps between cells, so a hit still needs TradeGridCellAt to
// name a cell.
bool TradeOwnGridHit(std::int32_t rx, std::int32_t ry)
{
    return TradeBoxHit(rx, ry, 25, 293, 151, 73);
}

// 0 normal, 1 under the mouse, 2 under the mouse while its part is pressed.
std::int32_t TradeButtonState(bool hovered, bool pressed)
{
    return hovered ? (pressed ? 2 : 1) : 0;
}

// Measures the text after conversion to game text, which need not equal the number of UTF-16
// units.
std::int32_t GameTextLength(const std::u16string& text)
{
    return static_cast<std::int32_t>(WideToGameText(text).size());
}

} // namespace

// The step of 199 is one less than the window's width, so the two share a column. A sheet at x 199
// puts the window at 0; one at 150 would give -49, so with a sheet width of 452 the window goes to
// 602.
std::array<std::int32_t, 2> TradeWindowOrigin(std::int32_t sheetX, std::int32_t sheetY, std::int32_t sheetWidth)
{
    return {sheetX >= 199 ? sheetX - 199 : sheetX + sheetWidth, sheetY};
}

// Cells are 33 pixels wide at a step of 39, which leaves gaps of 6 that belong to no cell. With rx
// 67 and ry at row + 42 the match is i = 5, whose corner is (64, row + 39); rx 60 falls between
// columns and gives nullopt.
std::optional<std::int32_t> TradeGridCellAt(std::int32_t rx, std::int32_t ry, std::int32_t row)
{
    for (std::int32_t i = 0; i < 8; ++i)
    {
        const std::int32_t cx = 25 + 39 * (i % 4), cy = row + 39 * (i / 4);
        if (rx >= cx && rx <= cx + 32 && ry >= cy && ry <= cy + 32)
            return i;
    }
    return std::nullopt;
}

// Covers the window alone; the money popup has its own position and is not counted.
bool TradeWindow::contains(std::int32_t x, std::int32_t y) const
{
    return model_.open && TradeBoxHit(x - x_, y - y_, 0, 0, kTradeWindowWidth, kTradeWindowHeight);
}

void TradeWindow::queue(const WorldPacket& packet)
{
    QueueWorldPacket(host_.world(), packet);
}

// Frees the bag cells behind the own offers. It finds them through ownOfferSource, so it must run
// before those entries are reset; entries outside bags 0 to 5 or slots 0 to 23 are skipped.
void TradeWindow::clearOwnMarks()
{
    for (const PersonalMarketSource& source : model_.ownOfferSource)
        if (source.bag < 6 && source.slot < 24)
            host_.markBagCellBusy(source.bag, source.slot, false);
}

// Leaves moneyText_ as it is; the text is emptied when the popup is next opened.
void TradeWindow::closeMoneyPopup()
{
    moneyPopupOpen_ = false;
    moneyFocus_ = false;
}

// Shared by the closing packets and the close button, so both release the same things. It does not
// clear model_.open; the button does that itself just before the call.
void TradeWindow::endWindowState()
{
    clearOwnMarks();
    pressedPart_ = kTradeNoPart;
    pressedCell_ = -1;
    closeMoneyPopup();
    // A bag item picked up for the trade stays in the bag.
    if (host_.sheetCarriedItem())
        host_.endSheetCarry();
}

void TradeWindow::update()
{
    WorldState* world = host_.world();
    if (!world)
        return;
    std::deque<WorldPacket> packets;
    AuthoritativeInventory inventory;
    {
        // Swapping the queue out keeps the lock short and lets new packets be added while these
        // are applied. The inventory is copied under the same lock, and only when there is a
        // packet to use it; that one copy serves the whole batch.
        TradeWindowLock lock(world->mutex);
        packets.swap(world->personalMarketPackets);
        if (packets.empty())
            return;
        inventory = world->inventory;
    }
    for (const WorldPacket& packet : packets)
    {
        // Read before the packet changes the model, so that a repeated opening packet neither
        // moves an open window nor empties its money text.
        const bool wasOpen = model_.open;
        PersonalMarketResult result;
        // A packet that throws is counted and logged, and the rest of the batch is still applied.
        try
        {
            result = ApplyPersonalMarketPacket(model_, packet, inventory);
            ++counters_.packetsApplied;
        }
        catch (const std::exception& failure)
        {
            ++counters_.packetsFailed;
            SessionLogPrintf("trade: packet 0x%04X skipped: %s", static_cast<unsigned>(packet.opcode), failure.what());
            continue;
        }
        if (result.completed)
        {
            // The money is worked out from the current status inside the lock: own money less the
            // own offer plus the partner's, so 5000 with nothing offered and 250 received becomes
            // 5250. This needs both amounts to be still in model_ after the closing packet.
            TradeWindowLock lock(world->mutex);
            StampRevision(world->ownStatus, MarketMoneyAfterExchange(world->ownStatus.money, model_));
            ++counters_.settled;
            SessionLogPrintf("trade: settled, money %u", static_cast<unsigned>(world->ownStatus.money));
        }
        if (result.opened && !wasOpen)
        {
            // The sheet has to be open first, because the window's place is taken from the sheet's
            // origin.
            if (!host_.sheetOpen())
                host_.openSheet();
            const auto [sheetX, sheetY] = host_.sheetOrigin();
            const auto [x, y] = TradeWindowOrigin(sheetX, sheetY, kTradeSheetWidth);
            x_ = x;
            y_ = y;
            pressedPart_ = kTradeNoPart;
            pressedCell_ = -1;
            closeMoneyPopup();
            moneyText_.clear();
            SessionLogPrintf("trade: window opened with %u at %d,%d%s", static_cast<unsigned>(model_.peerId),
                             static_cast<int>(x_), static_cast<int>(y_), model_.extended ? " (duel)" : "");
        }
        // Both closing opcodes release the marks and the popup, whether the exchange was settled
        // or broken off.
        const bool ended = (packet.opcode == 0x0A04 || packet.opcode == 0x2408) && result.wasOpen;
        if (ended)
        {
            endWindowState();
            SessionLogPrintf("trade: window closed (%s)", result.completed ? "settled" : "ended");
        }
        // Folds the extended opcodes onto the plain ones for the log line below: 0x2409 becomes
        // 0x0A05 and 0x240E becomes 0x0A0A. Opcodes under 0x2409 stay as they are.
        const std::uint16_t family = packet.opcode >= 0x2409 ? static_cast<std::uint16_t>(packet.opcode - 0x2409 + 0x0A05)
                                                             : packet.opcode;
        if (family == 0x0A05 || family == 0x0A0A)
            SessionLogPrintf("trade: marks ready %d/%d accepted %d/%d", model_.ownConfirmed ? 1 : 0,
                             model_.peerConfirmed ? 1 : 0, model_.ownLocked ? 1 : 0, model_.peerLocked ? 1 : 0);
        if (result.showMessage && result.messageId != 0)
            host_.chatLine(kTradeMessageChannel, host_.messageText(result.messageId));
        // Not tied to the message id: a packet that asks for a message but has id 0 still plays
        // the sound, without a chat line.
        if (result.showMessage)
            host_.playUiSound(kRefusalSound);
    }
}

bool TradeWindow::mouseDown(std::int32_t x, std::int32_t y)
{
    if (!model_.open)
        return false;
    // While the popup is open it takes every click, even one beside it, so nothing in the window
    // behind can be pressed.
    if (moneyPopupOpen_)
    {
        const std::int32_t px = x - moneyPopupX_, py = y - moneyPopupY_;
        if (InPanelBox25x35(px, py))
        {
            host_.resetChatInput();
            moneyFocus_ = true;
            return true;
        }
        // The first click outside the field only ends the editing, so pressing OK takes a second
        // one. While the popup stays open, focus is lost only here or on Enter, and both clamp the
        // text before OK can parse it.
        if (moneyFocus_)
        {
            moneyFocus_ = false;
            moneyText_ = ClampMarketPriceText(moneyText_);
            return true;
        }
        if (InPanelBox24x64(px, py))
            pressedPart_ = kTradeMoneyOkPart;
        else if (InPanelBox109x64(px, py))
            pressedPart_ = kTradeMoneyCancelPart;
        else if (InPanelBox169x1(px, py))
            pressedPart_ = kTradeMoneyClosePart;
        return true;
    }
    const std::int32_t rx = x - x_, ry = y - y_;
    if (!TradeBoxHit(rx, ry, 0, 0, kTradeWindowWidth, kTradeWindowHeight))
        return false;
    if (TradeMoneyFieldHit(rx, ry))
    {
        // After the own ready mark is set the click is swallowed, and the amount stays fixed until
        // the mark is cleared. The extended form has no ready step and is not held back.
        if (!model_.extended && model_.ownConfirmed)
            return true;
        host_.resetChatInput();
        moneyPopupOpen_ = true;
        moneyFocus_ = true;
        moneyText_.clear();
        // The popup is centred on the viewport once, at opening: 1024 by 768 gives (412, 329) for
        // its 200 by 110 box.
        const auto [w, h] = host_.viewportSize();
        const UiPoint at = CenteredWindowOrigin200(w, h);
        moneyPopupX_ = at.x;
        moneyPopupY_ = at.y;
        return true;
    }
    if (TradeOwnGridHit(rx, ry))
    {
        const std::optional<std::int32_t> cell = TradeGridCellAt(rx, ry, kTradeOwnGridRow);
        if (cell && model_.ownOffer[static_cast<std::size_t>(*cell)].occupied && *cell != pressedCell_)
        {
            // With the ready mark set the cell is not pressed, but the click is still used up;
            // otherwise it would fall through and start a drag. Gaps and empty cells do fall
            // through.
            if (model_.extended || !model_.ownConfirmed)
                pressedCell_ = *cell;
            return true;
        }
    }
    if (TradeAcceptHit(model_.extended, rx, ry))
        pressedPart_ = kTradeAcceptPart;
    else if (!model_.extended && TradeReadyHit(rx, ry))
        pressedPart_ = kTradeReadyPart;
    else if (TradeCloseHit(rx, ry))
        pressedPart_ = kTradeClosePart;
    else
    {
        // Whatever no button claims drags the window. The grabbed point is kept so the corner
        // doesn't jump to the mouse: grabbed at rx 100 and moved to x -500, the window goes to
        // -600.
        pressedPart_ = kTradeDragPart;
        dragOffsetX_ = rx;
        dragOffsetY_ = ry;
    }
    return true;
}

bool TradeWindow::mouseMove(std::int32_t x, std::int32_t y)
{
    if (!model_.open || pressedPart_ != kTradeDragPart)
        return false;
    // Not clamped: the window may be moved partly or wholly off the screen.
    x_ = x - dragOffsetX_;
    y_ = y - dragOffsetY_;
    return true;
}

bool TradeWindow::mouseUp(std::int32_t x, std::int32_t y)
{
    if (!model_.open)
        return false;
    if (moneyPopupOpen_)
    {
        const std::int32_t part = pressedPart_;
        // Cleared before anything else, so a release ends the press even when it misses the
        // button.
        pressedPart_ = kTradeNoPart;
        const std::int32_t px = x - moneyPopupX_, py = y - moneyPopupY_;
        if (part == kTradeMoneyOkPart && InPanelBox24x64(px, py))
        {
            // Text that gives no amount leaves the popup open with a message, so the player can
            // correct it.
            if (const std::optional<std::uint32_t> amount = ParseMarketPrice(moneyText_))
            {
                closeMoneyPopup();
                queue(BuildMarketMoneyRequest(model_.extended, *amount));
                SessionLogPrintf("trade: money %u offered", static_cast<unsigned>(*amount));
            }
            else
                host_.chatLine(kRefusalChannel, host_.messageText(468));
        }
        else if ((part == kTradeMoneyCancelPart && InPanelBox109x64(px, py)) ||
                 (part == kTradeMoneyClosePart && InPanelBox169x1(px, py)))
            closeMoneyPopup();
        return true;
    }
    // No hit test here: an offer once pressed is withdrawn wherever the mouse is released. The bag
    // cell is freed at once, while the offer stays in the model until a packet removes it.
    if (pressedCell_ >= 0)
    {
        const PersonalMarketSource& source = model_.ownOfferSource[static_cast<std::size_t>(pressedCell_)];
        if (source.bag < 6 && source.slot < 24)
            host_.markBagCellBusy(source.bag, source.slot, false);
        queue(BuildMarketWithdrawRequest(model_.extended, static_cast<std::uint8_t>(pressedCell_)));
        pressedCell_ = -1;
        return true;
    }
    const std::int32_t part = pressedPart_;
    pressedPart_ = kTradeNoPart;
    const std::int32_t rx = x - x_, ry = y - y_;
    switch (part)
    {
    case kTradeClosePart:
        if (TradeCloseHit(rx, ry))
        {
            // The window closes at once without waiting for a reply. State 2, which leaves the
            // exchange, is queued only if there is a partner to leave.
            const bool partner = model_.peerId != kNoExchangePeer;
            model_.open = false;
            endWindowState();
            if (partner)
                queue(BuildMarketStateRequest(model_.extended, 2));
            SessionLogPrintf("trade: window closed by the player");
        }
        return true;
    case kTradeAcceptPart:
        if (TradeAcceptHit(model_.extended, rx, ry))
        {
            // In this request 0 accepts and 1 takes the acceptance back. The extended form may
            // send it at any time; a trade needs both ready marks first, and until then the click
            // does nothing.
            if (model_.extended)
                queue(BuildMarketStateRequest(true, model_.ownLocked ? 1 : 0));
            else if (model_.ownConfirmed && model_.peerConfirmed)
            {
                queue(BuildMarketStateRequest(false, model_.ownLocked ? 1 : 0));
                SessionLogPrintf("trade: accept %s", model_.ownLocked ? "withdrawn" : "sent");
            }
        }
        return true;
    case kTradeReadyPart:
        if (TradeReadyHit(rx, ry))
        {
            // Here 1 sets the mark and 0 clears it, the reverse of the accept request. The model
            // still holds the old mark, so the log line tests it the same way.
            queue(BuildMarketConfirmRequest(model_.ownConfirmed ? 0 : 1));
            SessionLogPrintf("trade: ready %s", model_.ownConfirmed ? "cleared" : "set");
        }
        return true;
    case kTradeDragPart:
        return true;
    default:
        return false;
    }
}

// While the field has focus each key is used up, including those that change nothing.
bool TradeWindow::key(char16_t character)
{
    if (!textEntryCapturesKeys())
        return false;
    // Enter clamps and ends the editing but sends nothing; that is left to the OK button.
    if (character == 13)
    {
        moneyFocus_ = false;
        moneyText_ = ClampMarketPriceText(moneyText_);
    }
    else if (character == 8)
    {
        // pop_back on an empty string is undefined, so backspace needs this test.
        if (!moneyText_.empty())
            moneyText_.pop_back();
    }
    else if (character >= 32 && character <= 126 && moneyText_.size() < kTradeMoneyTextLimit)
        moneyText_.push_back(static_cast<char>(character));
    return true;
}

// The result tells whether the drop landed on the window, not whether the item was offered: a
// refused item also returns true.
bool TradeWindow::dropItem(InventoryAddress address, std::int32_t x, std::int32_t y)
{
    if (!model_.open || moneyPopupOpen_)
        return false;
    const std::int32_t rx = x - x_, ry = y - y_;
    if (!TradeBoxHit(rx, ry, 0, 0, kTradeWindowWidth, kTradeWindowHeight))
        return false;
    const std::uint8_t bag = InventoryAddressGroup(address), slot = InventoryAddressSlot(address);
    // Bag 0 is turned away here although the busy marks allow it. In a trade the own ready mark
    // also stops new offers.
    if (bag == 0 || bag >= 6 || slot >= 24 || (!model_.extended && model_.ownConfirmed))
        return true;
    const std::optional<std::int32_t> cell = TradeGridCellAt(rx, ry, kTradeOwnGridRow);
    if (!cell || model_.ownOffer[static_cast<std::size_t>(*cell)].occupied)
        return true;
    WorldState* world = host_.world();
    if (!world)
        return true;
    InventoryItem item;
    {
        // The item is copied under the lock, so the checks below all see the same state of the
        // cell.
        TradeWindowLock lock(world->mutex);
        item = world->inventory.at(bag, slot);
    }
    if (!item.occupied)
        return true;
    bool notTradeable = false;
    if (const ItemDefinitionMap* definitions = host_.itemDefinitions())
        if (const auto found = definitions->find(item.key()); found != definitions->end())
        {
            // The first two flags bar an item from both forms, the third only from the extended
            // one. An item without a definition passes this step and is judged by its kind alone.
            const ItemRecordFields fields = ReadItemRecordFields(found->second);
            notTradeable = fields.restrictionFlags[0] != 0 || fields.restrictionFlags[1] != 0 ||
                           (model_.extended && fields.restrictionFlags[2] != 0);
        }
    // Zero means the item may be offered; another value is the id of the message to show.
    if (const std::uint32_t refusal = MarketOfferRefusal(notTradeable, ItemKindOfType(item.type)))
    {
        host_.playUiSound(kRefusalSound);
        host_.chatLine(kRefusalChannel, host_.messageText(refusal));
        SessionLogPrintf("trade: item %u/%u refused (message %u)", static_cast<unsigned>(item.type),
                         static_cast<unsigned>(item.typeId), static_cast<unsigned>(refusal));
        return true;
    }
    if (IsOfferedInMarket(model_, bag, slot))
        return true;
    // A single item goes straight into the cell, while a stack is offered later through
    // offerCount(). The callback may be empty, and calling an empty std::function would throw, so
    // a stack is then ignored.
    if (item.count <= 1)
        offerCount(address, static_cast<std::uint8_t>(*cell), 1);
    else if (askCount_)
        askCount_(address, static_cast<std::uint8_t>(*cell), item.count);
    return true;
}

// Checks the state and ranges again, because the quantity popup may answer after the window has
// closed. The count travels in one byte, hence the limit of 255. The bag cell is marked busy
// before the request is answered.
void TradeWindow::offerCount(InventoryAddress address, std::uint8_t cell, std::int32_t count)
{
    const std::uint8_t bag = InventoryAddressGroup(address), slot = InventoryAddressSlot(address);
    if (!model_.open || bag == 0 || bag >= 6 || slot >= 24 || cell >= 8 || count <= 0 || count > 255)
        return;
    host_.markBagCellBusy(bag, slot, true);
    queue(BuildMarketStockRequest(model_.extended, bag, slot, static_cast<std::uint8_t>(count), cell));
    SessionLogPrintf("trade: item at %u/%u offered in cell %u (count %d)", static_cast<unsigned>(bag),
                     static_cast<unsigned>(slot), static_cast<unsigned>(cell), static_cast<int>(count));
}

// Without an open exchange or a world the result is a default record, which leaves `open` unset
// for the drawing.
TradeWindowView TradeWindow::view(std::int32_t mouseX, std::int32_t mouseY)
{
    TradeWindowView v;
    WorldState* world = host_.world();
    if (!model_.open || !world)
        return v;
    v.open = true;
    v.x = x_;
    v.y = y_;
    {
        // The names are read from shared state, so they are converted while the lock is held. A
        // partner who is not found nearby leaves partnerName empty.
        TradeWindowLock lock(world->mutex);
        if (const std::optional<std::string> name = NearbyCharacterName(world->nearbyCharacters, model_.peerId))
            v.partnerName = GameTextToWide(*name);
        v.ownName = GameTextToWide(world->ownName);
    }
    v.partnerNameLength = GameTextLength(v.partnerName);
    v.ownNameLength = GameTextLength(v.ownName);
    v.ownOffers = model_.ownOffer;
    for (std::size_t i = 0; i < 8; ++i)
        if (model_.peerOffer[i].used)
            v.partnerOffers[i] = model_.peerOffer[i].item;
    v.ownMoney = model_.ownMoney;
    v.partnerMoney = model_.peerMoney;
    v.ownAccepted = model_.ownLocked;
    v.partnerAccepted = model_.peerLocked;
    v.ownReady = model_.ownConfirmed;
    v.partnerReady = model_.peerConfirmed;
    const std::int32_t rx = mouseX - x_, ry = mouseY - y_;
    if (!moneyPopupOpen_)
        v.closeState = TradeButtonState(TradeCloseHit(rx, ry), pressedPart_ == kTradeClosePart);
    v.acceptState = TradeButtonState(TradeAcceptHit(model_.extended, rx, ry), pressedPart_ == kTradeAcceptPart);
    if (!model_.extended)
        v.readyState = TradeButtonState(TradeReadyHit(rx, ry), pressedPart_ == kTradeReadyPart);
    v.pressedCell = pressedCell_;
    v.mouseX = mouseX;
    v.mouseY = mouseY;
    v.moneyPopupOpen = moneyPopupOpen_;
    v.moneyPopupX = moneyPopupX_;
    v.moneyPopupY = moneyPopupY_;
    v.moneyFocus = moneyFocus_;
    v.moneyText = moneyText_;
    const std::int32_t px = mouseX - moneyPopupX_, py = mouseY - moneyPopupY_;
    v.moneyOkState = TradeButtonState(InPanelBox24x64(px, py), pressedPart_ == kTradeMoneyOkPart);
    v.moneyCancelState = TradeButtonState(InPanelBox109x64(px, py), pressedPart_ == kTradeMoneyCancelPart);
    v.moneyCloseState = TradeButtonState(InPanelBox169x1(px, py), pressedPart_ == kTradeMoneyClosePart);
    v.extended = model_.extended;
    // No item is hovered while an offer is pressed or the popup is open. hoveredSource is 2 for
    // the partner's grid and 1 for the own one.
    if (pressedCell_ < 0 && !moneyPopupOpen_)
    {
        if (const auto cell = TradeGridCellAt(rx, ry, kTradePartnerGridRow);
            cell && model_.peerOffer[static_cast<std::size_t>(*cell)].used)
        {
            v.hoveredItem = model_.peerOffer[static_cast<std::size_t>(*cell)].item;
            v.hoveredSource = 2;
        }
        else if (const auto own = TradeGridCellAt(rx, ry, kTradeOwnGridRow);
                 own && model_.ownOffer[static_cast<std::size_t>(*own)].occupied)
        {
            v.hoveredItem = model_.ownOffer[static_cast<std::size_t>(*own)];
            v.hoveredSource = 1;
        }
        // An item without a definition is still reported as hovered, just without a name.
        if (v.hoveredSource != 0)
            if (const ItemDefinitionMap* definitions = host_.itemDefinitions())
                if (const auto found = definitions->find(v.hoveredItem.key()); found != definitions->end())
                    v.hoveredItemName = found->second.displayName;
    }
    return v;
}

} // namespace native
