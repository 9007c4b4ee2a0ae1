/*
 * Runs the player's own stall and the browsing of another player's stall as one window whose
 * marketMode is 0 for neither, 1 for the own stall and 2 for browsing. Input changes the window
 * state and queues requests; update() then reads the phase and flags in world->playerMarket and
 * opens, switches or closes the window by them. Selling goes from dropItem through the price panel
 * to placeItem, and buying from a dragged listing through askPurchase to answerPurchase. The
 * world's mutex guards the shared market data and is released before host calls and before a
 * packet is queued.
 */
#include "client/features/trade/player_market_window.h"

#include "client/features/items/item_kinds.h"
#include "client/features/trade/npc_trade.h"
#include "client/features/trade/world_requests.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace native
{
namespace
{

using MarketLock = std::lock_guard<std::mutex>;

constexpr std::int32_t kOwnWidth = 190, kOwnHeight = 386;
constexpr std::int32_t kBrowseWidth = 187, kBrowseHeight = 380;
constexpr std::int32_t kPriceWidth = 200, kPriceHeight = 110;

// Both edges inside.
bool InRect(std::int32_t x, std::int32_t y, std::int32_t rx, std::int32_t ry, std::int32_t w, std::int32_t h)
{
    return x >= rx && x <= rx + w && y >= ry && y <= ry + h;
}

// Takes a point already made relative to the window's corner.
bool InBox(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) { return x >= 0 && y >= 0 && x <= w && y <= h; }

// These boxes are relative to the window's corner. The stop and close boxes serve both the own
// stall and the browse window, so moving one moves it in both.
bool InTitleBox(std::int32_t rx, std::int32_t ry) { return InRect(rx, ry, 16, 63, 156, 54); }
bool InOpenButton(std::int32_t rx, std::int32_t ry) { return InRect(rx, ry, 23, 353, 62, 20); }
bool InStopButton(std::int32_t rx, std::int32_t ry) { return InRect(rx, ry, 116, 353, 46, 20); }
bool InCloseButton(std::int32_t rx, std::int32_t ry) { return InRect(rx, ry, 162, 2, 22, 22); }
// The price boxes are relative to the price panel's corner, not the stall's.
bool InPriceField(std::int32_t rx, std::int32_t ry) { return rx >= 25 && rx <= 136 && ry >= 35 && ry <= 50; }
bool InPriceOk(std::int32_t rx, std::int32_t ry) { return rx >= 24 && rx <= 89 && ry >= 64 && ry <= 89; }
bool InPriceCancel(std::int32_t rx, std::int32_t ry) { return rx >= 109 && rx <= 174 && ry >= 64 && ry <= 89; }
bool InPriceClose(std::int32_t rx, std::int32_t ry) { return rx >= 169 && rx <= 191 && ry >= 1 && ry <= 23; }

// A disabled button gives 3 whatever the pointer does, and a press shows only while the pointer is
// still over the button.
std::int32_t ButtonState(bool hovered, bool pressed, bool enabled)
{
    if (!enabled)
        return 3;
    return hovered ? (pressed ? 2 : 1) : 0;
}

// Drops the last whole character of game text (a trailing multi-byte sequence stays whole).
void DropLastCharacter(std::string& text)
{
    if (text.empty())
        return;
    // The check for an empty wide text matters because size() - 1 would wrap if the conversion
    // yields nothing.
    const std::u16string wide = GameTextToWide(text);
    text = WideToGameText(wide.substr(0, wide.empty() ? 0 : wide.size() - 1));
}

} // namespace

// Four columns and five rows at a pitch of 39 pixels. A cell covers 33 pixels with both edges, so
// the 6 pixels between two cells belong to neither and give -1. Cell 6 starts at x 20 + 2 * 39 =
// 98 and y 146 + 39 = 185.
std::int32_t MarketGridCellAt(std::int32_t rx, std::int32_t ry)
{
    for (std::int32_t n = 0; n < 20; ++n)
    {
        const std::int32_t x = 20 + (n % 4) * 39, y = 146 + (n / 4) * 39;
        if (rx >= x && rx <= x + 32 && ry >= y && ry <= y + 32)
            return n;
    }
    return -1;
}

std::array<std::int32_t, 2> PlaceLeftOf(std::array<std::int32_t, 2> sheet, std::int32_t width)
{
    // Without room on the left the window goes to the right, 452 pixels from the sheet's left
    // edge. For a width of 190, a sheet at 556 gives 366 and a sheet at 100 gives 552.
    if (sheet[0] - width < 0)
        return {sheet[0] + 452, sheet[1]};
    return {sheet[0] - width, sheet[1]};
}

// The own stall starts only while no other market mode, NPC dialog, service or trade window is up.
// The canOpen field of the state is a separate matter: it enables the Open button.
bool PlayerMarketWindow::canOpen() const
{
    return state_.marketMode == 0 && !trade_.dialogOpen() && trade_.serviceKind() == kServiceNone &&
           !trade_.tradeWindow().isOpen();
}

bool PlayerMarketWindow::openOwnStall()
{
    WorldState* world = host_.world();
    if (!world || !canOpen())
        return false;
    {
        MarketLock lock(world->mutex);
        // Phase 0 makes updateOwnStall ask for the setup once the player sits. A phase 2 left from
        // an earlier stall would skip that request.
        world->playerMarket.stallPhase = 0;
    }
    // No window shows yet; it appears when updateOwnStall sees phase 2.
    state_.marketMode = 1;
    SessionLogPrintf("market: own stall started");
    return true;
}

void PlayerMarketWindow::update(float seconds, bool browseOpened)
{
    if (!host_.world())
        return;
    // An own stall keeps its mode when a browse is reported. The switch comes before the branches
    // below, so the browse window is set up in this same update.
    if (browseOpened && state_.marketMode == 0)
        state_.marketMode = 2;
    // The player's OK took the notice away.
    if (state_.noticeShown && !host_.noticeBoxUp())
        state_.noticeShown = false;
    if (state_.marketMode == 1)
        updateOwnStall();
    else if (state_.marketMode == 2)
        updateBrowse();
    if (state_.stallWindowOpen && state_.titleEditing)
    {
        state_.caretPhase += seconds;
        if (state_.caretPhase > 1.0f)
            state_.caretPhase = 0.0f;
    }
}

void PlayerMarketWindow::updateOwnStall()
{
    WorldState* world = host_.world();
    std::uint32_t phase = 0;
    bool cancelled = false, opened = false, closed = false, seated = false;
    {
        MarketLock lock(world->mutex);
        PlayerMarketState& market = world->playerMarket;
        phase = market.stallPhase;
        cancelled = market.stallCancelled;
        opened = market.stallOpened;
        closed = market.stallClosed;
        // The flags are copied and cleared under one lock, so each event is acted on once and one
        // that is set later waits for the next update. The phase is only read.
        market.stallCancelled = market.stallOpened = market.stallClosed = false;
        seated = world->ownSitState == 1;
    }
    // Leaving the seat ends a stall that has reached phase 2. The mode is cleared here because
    // closeOwnStall does not touch it, and returns at once if the window never opened.
    if (phase == 2 && !seated)
    {
        closeOwnStall();
        state_.marketMode = 0;
        return;
    }
    if (state_.stallWindowOpen)
    {
        // A cancel comes before the other two events and drops them, as the window they would
        // change is going away.
        if (cancelled)
        {
            state_.marketMode = 0;
            closeOwnStall();
            return;
        }
        // The selling state and both buttons follow this event, not the click on Open. If opened
        // and closed arrive in one update, closed is applied last and wins.
        if (opened)
        {
            state_.selling = true;
            state_.canOpen = false;
            state_.canStop = true;
        }
        if (closed)
        {
            state_.selling = false;
            state_.canOpen = true;
            state_.canStop = false;
        }
        return;
    }
    if (phase == 2)
    {
        // The sheet has to be open first because the stall is placed by the sheet's origin.
        if (!host_.sheetOpen())
            host_.openSheet();
        state_.stallOrigin = PlaceLeftOf(host_.sheetOrigin(), kOwnWidth);
        state_.selling = false;
        state_.canOpen = true;
        state_.canStop = false;
        state_.closeSent = false;
        // -1 stands for no cell, since 0 is a real one.
        state_.selectedStallSlot = -1;
        state_.placeStallSlot = 0;
        state_.priceEditing = false;
        state_.pricePanelOpen = false;
        state_.priceText.clear();
        state_.titleText.clear();
        state_.titleEditing = false;
        state_.stallWindowOpen = true;
        state_.pressedPart = kMarketPartNone;
        SessionLogPrintf("market: own stall window opened at %d,%d", state_.stallOrigin[0], state_.stallOrigin[1]);
    }
    else if (phase == 0 && seated)
    {
        {
            // Phase 1 marks the request as sent. Neither branch here matches it, so later updates
            // wait instead of queuing the request again.
            MarketLock lock(world->mutex);
            world->playerMarket.stallPhase = 1;
        }
        QueueWorldPacket(world, BuildStallSetupRequest());
    }
}

// Ends the window but leaves marketMode to the caller. Calling it with no stall window open does
// nothing, and a notice box is closed only if this window raised it.
void PlayerMarketWindow::closeOwnStall()
{
    if (!state_.stallWindowOpen)
        return;
    WorldState* world = host_.world();
    if (world)
    {
        std::array<StallSlot, kStallSlots> stall;
        {
            MarketLock lock(world->mutex);
            stall = world->playerMarket.stall;
        }
        // Placing an item marked its bag cell busy; without this loop the cells would stay marked
        // after the stall is gone. It runs on a copy so that the host is called without the lock.
        for (const StallSlot& slot : stall)
            if (slot.used && slot.bag < 6 && slot.slot < 24)
                host_.markBagCellBusy(slot.bag, slot.slot, false);
        // The Close button has already queued both requests when closeSent is set, and they must
        // not go out twice.
        if (!state_.closeSent)
        {
            QueueWorldPacket(world, BuildStallStopRequest());
            QueueWorldPacket(world, BuildStallCloseRequest());
        }
    }
    // The window's notice goes with it.
    if (state_.noticeShown && host_.noticeBoxUp())
        host_.closeNoticeBox();
    state_.noticeShown = false;
    state_.titleText.clear();
    state_.priceText.clear();
    state_.pricePanelOpen = false;
    state_.stallWindowOpen = false;
    state_.pressedPart = kMarketPartNone;
    SessionLogPrintf("market: own stall window closed");
}

void PlayerMarketWindow::updateBrowse()
{
    WorldState* world = host_.world();
    // The first update after the mode switch only sets the window up; the distance and closing
    // checks start with the next one.
    if (!state_.browsing)
    {
        if (!host_.sheetOpen())
            host_.openSheet();
        state_.browseOrigin = PlaceLeftOf(host_.sheetOrigin(), kBrowseWidth);
        // Cleared so that this visit can send its own leave request.
        state_.leaveSent = false;
        state_.pendingListing = -1;
        state_.buySlot = state_.buyCount = 0;
        state_.pressedPart = kMarketPartNone;
        state_.browsing = true;
        SessionLogPrintf("market: browsing a stall at %d,%d", state_.browseOrigin[0], state_.browseOrigin[1]);
        return;
    }
    // Fetched before the lock, so the host is not called with the mutex held.
    const std::array<float, 3> own = host_.playerPosition();
    bool farAway = false, closed = false, gone = false;
    {
        MarketLock lock(world->mutex);
        PlayerMarketState& market = world->playerMarket;
        const auto& characters = world->nearbyCharacters.characters;
        // A seller who is not among the nearby characters is not counted as far away, so in that
        // case only the two flags below end the browsing.
        if (const auto seller = characters.find(market.sellerId); seller != characters.end())
        {
            const float dx = seller->second.x - own[0], dy = seller->second.y - own[1], dz = seller->second.z - own[2];
            farAway = std::sqrt(dx * dx + dy * dy + dz * dz) > kMarketBrowseReach;
        }
        closed = market.browseClosed;
        gone = market.sellerGone;
        // Cleared once read, so that message 447 is shown a single time.
        market.sellerGone = false;
    }
    if (farAway)
    {
        // Setting leaveSent keeps closeBrowse from queuing a second leave. When only closed or
        // gone ends the visit, closeBrowse sends the request itself.
        QueueWorldPacket(world, BuildStallLeaveRequest());
        state_.leaveSent = true;
    }
    if (gone)
        refuse(447);
    if (farAway || closed || gone)
    {
        closeBrowse();
        state_.marketMode = 0;
    }
}

// Also takes down the purchase prompt and the quantity popup, which would otherwise ask about a
// stall no longer shown. The popup serves other purposes too, so it is closed only when it was
// opened for a market purchase.
void PlayerMarketWindow::closeBrowse()
{
    if (!state_.browsing)
        return;
    host_.closeMessageBoxOfKinds({kPromptMarketPurchase});
    if (trade_.quantityPopup().isOpen() && trade_.quantityPopup().purpose() == kQuantityMarketPurchase)
        trade_.closeQuantityPopup();
    if (!state_.leaveSent)
        if (WorldState* world = host_.world())
            QueueWorldPacket(world, BuildStallLeaveRequest());
    state_.leaveSent = true;
    state_.browsing = false;
    state_.pressedPart = kMarketPartNone;
    SessionLogPrintf("market: browse window closed");
}

// Returns whether a market mode was active. Both closing functions can be called in turn because
// each does nothing unless its own window is open.
bool PlayerMarketWindow::close()
{
    if (state_.marketMode == 0)
        return false;
    host_.playUiSound(1);
    state_.marketMode = 0;
    state_.pressedPart = kMarketPartNone;
    closeOwnStall();
    closeBrowse();
    return true;
}

// Drops the window state alone: no request is queued, no sound is played and no busy bag cell is
// freed, unlike close().
void PlayerMarketWindow::reset() { state_ = PlayerMarketWindowState{}; }

void PlayerMarketWindow::refuse(std::uint32_t message)
{
    host_.chatLine(kRefusalChannel, host_.messageText(message));
}

void PlayerMarketWindow::showNotice(std::uint32_t message)
{
    // The flag is set only if the host accepted the box, because update() and closeOwnStall()
    // treat a set flag as a notice of this window.
    if (host_.showNoticeBox(host_.messageText(message), false))
    {
        state_.noticeShown = true;
        SessionLogPrintf("market: notice %u", static_cast<unsigned>(message));
    }
}

bool PlayerMarketWindow::contains(std::int32_t x, std::int32_t y) const
{
    if (state_.marketMode == 1 && state_.stallWindowOpen)
        return InBox(x - state_.stallOrigin[0], y - state_.stallOrigin[1], kOwnWidth, kOwnHeight);
    if (state_.marketMode == 2 && state_.browsing)
        return InBox(x - state_.browseOrigin[0], y - state_.browseOrigin[1], kBrowseWidth, kBrowseHeight);
    return false;
}

bool PlayerMarketWindow::textEntryActive() const
{
    return state_.marketMode == 1 && state_.stallWindowOpen && (state_.titleEditing || state_.priceEditing);
}

// Typing goes to titleText, and this is where it reaches the world's title, which the Open button
// sends. Without the guard any press elsewhere would overwrite the stored title with a stale or
// empty text.
void PlayerMarketWindow::commitTitle()
{
    if (!state_.titleEditing)
        return;
    state_.titleEditing = false;
    if (WorldState* world = host_.world())
    {
        MarketLock lock(world->mutex);
        world->ownStallTitle = state_.titleText;
    }
}

// The amount is clamped when editing ends, not at each key, so a typed 5000000000 stays visible
// until then and becomes 4000000000.
void PlayerMarketWindow::finishPriceEditing()
{
    state_.priceEditing = false;
    state_.priceText = ClampMarketPriceText(state_.priceText);
}

bool PlayerMarketWindow::mouseDown(std::int32_t x, std::int32_t y)
{
    if (state_.marketMode == 1 && state_.stallWindowOpen)
    {
        // While the panel is open every press is measured from its corner and taken by it, so the
        // stall beneath cannot be clicked.
        if (state_.pricePanelOpen)
            return ownMouseDown(x - state_.pricePanelOrigin[0], y - state_.pricePanelOrigin[1]);
        return ownMouseDown(x - state_.stallOrigin[0], y - state_.stallOrigin[1]);
    }
    if (state_.marketMode == 2 && state_.browsing)
        return browseMouseDown(x - state_.browseOrigin[0], y - state_.browseOrigin[1]);
    return false;
}

bool PlayerMarketWindow::ownMouseDown(std::int32_t rx, std::int32_t ry)
{
    // A press outside the field while it is being edited only ends the editing and clamps the
    // amount. The buttons react from the next press on.
    if (state_.pricePanelOpen)
    {
        if (InPriceField(rx, ry))
        {
            host_.resetChatInput();
            state_.priceEditing = true;
        }
        else if (state_.priceEditing)
            finishPriceEditing();
        else if (InPriceOk(rx, ry))
            state_.pressedPart = kMarketPartPriceOk;
        else if (InPriceCancel(rx, ry))
            state_.pressedPart = kMarketPartPriceCancel;
        else if (InPriceClose(rx, ry))
            state_.pressedPart = kMarketPartPriceClose;
        return true;
    }
    // The title and the placed items can be changed only while the stall is not selling.
    if (!state_.selling)
    {
        if (InTitleBox(rx, ry))
        {
            host_.resetChatInput();
            state_.titleEditing = true;
            // Each new edit starts from an empty text; the stored title stays as it was until the
            // commit.
            state_.titleText.clear();
            state_.caretPhase = 0.0f;
            return true;
        }
        // Any other press saves the title first, so a press on Open finds the typed text already
        // stored.
        commitTitle();
        if (const std::int32_t cell = MarketGridCellAt(rx, ry); cell >= 0)
        {
            WorldState* world = host_.world();
            bool used = false;
            if (world)
            {
                MarketLock lock(world->mutex);
                used = world->playerMarket.stall[static_cast<std::size_t>(cell)].used;
            }
            // A press on a filled cell selects it for taking back, which the release carries out.
            // An empty cell falls through to the checks below and can start a drag of the window.
            if (used)
            {
                state_.selectedStallSlot = cell;
                return true;
            }
        }
    }
    if (InCloseButton(rx, ry))
        state_.pressedPart = kMarketPartClose;
    else if (InOpenButton(rx, ry))
        state_.pressedPart = kMarketPartOpen;
    else if (InStopButton(rx, ry))
        state_.pressedPart = kMarketPartStop;
    else if (InBox(rx, ry, kOwnWidth, kOwnHeight))
    {
        state_.pressedPart = kMarketPartDrag;
        // Keeps the grabbed point under the pointer: a press at 40,10 inside the window and a
        // pointer later at 300,200 put the origin at 260,190.
        state_.dragOffset = {rx, ry};
    }
    else
        return false;
    return true;
}

bool PlayerMarketWindow::mouseUp(std::int32_t x, std::int32_t y)
{
    if (state_.marketMode == 1 && state_.stallWindowOpen)
        return ownMouseUp(x, y);
    if (state_.marketMode == 2 && state_.browsing)
        return browseMouseUp(x, y);
    return false;
}

bool PlayerMarketWindow::ownMouseUp(std::int32_t x, std::int32_t y)
{
    // The press is taken out of the state first, so every return below ends it. A button acts only
    // when press and release both fall on it.
    const std::int32_t part = state_.pressedPart;
    state_.pressedPart = kMarketPartNone;
    WorldState* world = host_.world();
    if (state_.pricePanelOpen)
    {
        const std::int32_t rx = x - state_.pricePanelOrigin[0], ry = y - state_.pricePanelOrigin[1];
        if (part == kMarketPartPriceOk && InPriceOk(rx, ry))
        {
            const std::optional<std::uint32_t> price = ParseMarketPrice(state_.priceText);
            // ParseMarketPrice keeps the low 32 bits of a negative number, so "-5" would become
            // 4294967291. The search for a digit other than zero lets "-0" through as a price of
            // 0.
            const bool negative = !state_.priceText.empty() && state_.priceText[0] == '-' &&
                                  state_.priceText.find_first_of("123456789") != std::string::npos;
            if (price && !negative)
            {
                // The panel closes before the total is checked, so if placeItem refuses the total
                // the item has to be dropped again, while a price refused below leaves the panel
                // open.
                state_.pricePanelOpen = false;
                placeItem(*price);
            }
            else if (price)
                host_.chatLine(kRefusalChannel, u"A market price cannot be below 0 gold.");
            else
                refuse(468);
        }
        else if ((part == kMarketPartPriceCancel && InPriceCancel(rx, ry)) ||
                 (part == kMarketPartPriceClose && InPriceClose(rx, ry)))
            state_.pricePanelOpen = false;
        return true;
    }
    const std::int32_t rx = x - state_.stallOrigin[0], ry = y - state_.stallOrigin[1];
    // With an item carried from the sheet and no press begun here, this release is a drop.
    // Returning false leaves it to the caller, and dropItem is the function that handles it.
    if (host_.sheetCarriedItem() && part == kMarketPartNone && state_.selectedStallSlot < 0)
        return false;
    if (part == kMarketPartStop && InStopButton(rx, ry) && state_.canStop && world)
        QueueWorldPacket(world, BuildStallStopRequest());
    // The window stays up after this; closeSent lets the later closeOwnStall skip the two
    // requests.
    if (part == kMarketPartClose && InCloseButton(rx, ry) && world)
    {
        QueueWorldPacket(world, BuildStallStopRequest());
        QueueWorldPacket(world, BuildStallCloseRequest());
        state_.closeSent = true;
    }
    if (!state_.selling && world)
    {
        if (part == kMarketPartOpen && InOpenButton(rx, ry) && state_.canOpen)
        {
            std::string title;
            bool anyItem = false;
            {
                // Reads the committed title, not the text being typed, and looks for at least one
                // filled slot. A missing title is reported before a missing item.
                MarketLock lock(world->mutex);
                title = world->ownStallTitle;
                for (const StallSlot& slot : world->playerMarket.stall)
                    anyItem = anyItem || slot.used;
            }
            if (title.empty())
                showNotice(10001);
            else if (!anyItem)
                showNotice(10002);
            else
            {
                // The selling state is not set here but when updateOwnStall sees stallOpened.
                QueueWorldPacket(world, BuildStallOpenRequest(title));
                SessionLogPrintf("market: stall opened with a %zu-byte title", title.size());
            }
        }
        else if (state_.selectedStallSlot >= 0)
        {
            const auto slot = static_cast<std::uint8_t>(state_.selectedStallSlot);
            // Cleared before the request so that one press takes an item back once.
            state_.selectedStallSlot = -1;
            StallSlot placed;
            {
                MarketLock lock(world->mutex);
                placed = world->playerMarket.stall[slot];
            }
            // The bag cell is freed right away, while the stall slot itself is not changed here.
            if (placed.used && placed.bag < 6 && placed.slot < 24)
                host_.markBagCellBusy(placed.bag, placed.slot, false);
            QueueWorldPacket(world, BuildStallTakeBackRequest(slot));
        }
    }
    // A release belongs to the window if the press began on it, even when the pointer has left it
    // since.
    return part != kMarketPartNone || InBox(rx, ry, kOwnWidth, kOwnHeight);
}

bool PlayerMarketWindow::mouseMove(std::int32_t x, std::int32_t y)
{
    if (state_.pressedPart != kMarketPartDrag)
        return false;
    if (state_.marketMode == 1)
        state_.stallOrigin = {x - state_.dragOffset[0], y - state_.dragOffset[1]};
    else if (state_.marketMode == 2)
        state_.browseOrigin = {x - state_.dragOffset[0], y - state_.dragOffset[1]};
    return true;
}

// True means that the window took the drop, which includes drops it refuses or ignores; false
// means that the drop was not on an open own stall.
bool PlayerMarketWindow::dropItem(InventoryAddress address, std::int32_t x, std::int32_t y)
{
    WorldState* world = host_.world();
    if (state_.marketMode != 1 || !state_.stallWindowOpen || !world)
        return false;
    const std::int32_t rx = x - state_.stallOrigin[0], ry = y - state_.stallOrigin[1];
    if (!InBox(rx, ry, kOwnWidth, kOwnHeight))
        return false;
    const std::int32_t cell = MarketGridCellAt(rx, ry);
    if (state_.selling || cell < 0)
        return true; // the item goes back to its cell
    const std::uint8_t bag = InventoryAddressGroup(address), slot = InventoryAddressSlot(address);
    InventoryItem item;
    std::array<StallSlot, kStallSlots> stall;
    {
        MarketLock lock(world->mutex);
        // An address outside the six bags of 24 cells leaves the item unoccupied instead of
        // reaching into the inventory.
        if (bag < 6 && slot < 24)
            item = world->inventory.at(bag, slot);
        stall = world->playerMarket.stall;
    }
    bool notTradeable = false;
    if (item.occupied)
        if (const ItemDefinitionMap* definitions = host_.itemDefinitions())
            if (const auto found = definitions->find(item.key()); found != definitions->end())
            {
                const ItemRecordFields fields = ReadItemRecordFields(found->second);
                // Either of the first two restriction flags bars the item from a stall; the third
                // is not consulted. An item without a definition counts as tradeable at this
                // point.
                notTradeable = fields.restrictionFlags[0] != 0 || fields.restrictionFlags[1] != 0;
            }
    // The result is 0 when the item may be placed, otherwise the number of the message to show.
    if (const std::uint32_t refusal =
            StallPlacementRefusal(stall, static_cast<std::uint8_t>(cell), notTradeable, bag, slot))
    {
        host_.playUiSound(kRefusalSound);
        refuse(refusal);
        return true;
    }
    // Only remembers the target. Nothing is queued and no cell is marked until the price is
    // confirmed, so cancelling the panel has nothing to undo.
    state_.placeStallSlot = static_cast<std::uint8_t>(cell);
    state_.placeBag = bag;
    state_.placeSlot = slot;
    state_.pricePanelOpen = true;
    state_.priceEditing = false;
    state_.priceText.clear();
    const auto [width, height] = host_.viewportSize();
    // Centred in the viewport, not over the stall: 1024 by 768 gives 412,329.
    state_.pricePanelOrigin = {(width - kPriceWidth) / 2, (height - kPriceHeight) / 2};
    return true;
}

void PlayerMarketWindow::placeItem(std::uint32_t price)
{
    WorldState* world = host_.world();
    if (!world)
        return;
    std::uint8_t count = 0;
    {
        MarketLock lock(world->mutex);
        if (state_.placeBag < 6 && state_.placeSlot < 24)
        {
            // The count is read now, not at the drop, because the cell may have changed while the
            // price was being typed. An emptied cell counts as 0.
            const InventoryItem& item = world->inventory.at(state_.placeBag, state_.placeSlot);
            count = item.occupied ? item.count : 0;
        }
    }
    if (!StallTotalFits(count, price))
    {
        refuse(468);
        return;
    }
    // The cell stays marked until the item is taken back or closeOwnStall frees it.
    host_.markBagCellBusy(state_.placeBag, state_.placeSlot, true);
    QueueWorldPacket(world, BuildStallPlaceRequest(state_.placeBag, state_.placeSlot, state_.placeStallSlot, price));
    SessionLogPrintf("market: item of bag %u cell %u placed at %u gold", static_cast<unsigned>(state_.placeBag),
                     static_cast<unsigned>(state_.placeSlot), static_cast<unsigned>(price));
}

std::optional<InventoryItem> PlayerMarketWindow::browsedItemAt(std::int32_t x, std::int32_t y) const
{
    WorldState* world = host_.world();
    if (state_.marketMode != 2 || !state_.browsing || world == nullptr)
        return std::nullopt;
    const std::int32_t cell = MarketGridCellAt(x - state_.browseOrigin[0], y - state_.browseOrigin[1]);
    if (cell < 0)
        return std::nullopt;
    MarketListing listing;
    {
        MarketLock lock(world->mutex);
        listing = world->playerMarket.listings[static_cast<std::size_t>(cell)];
    }
    if (listing.type == 0)
        return std::nullopt;
    return MarketListingToItem(listing);
}

// Works from the cell that view() chose, so the result matches what is highlighted. The contents
// are checked again under the lock because the world may have changed since that view was built.
std::optional<std::pair<InventoryItem, std::uint32_t>>
PlayerMarketWindow::hoveredItem(const PlayerMarketView& view) const
{
    WorldState* world = host_.world();
    if (world == nullptr || view.hoveredCell < 0 ||
        view.hoveredCell >= static_cast<std::int32_t>(kStallSlots))
        return std::nullopt;
    const auto cell = static_cast<std::size_t>(view.hoveredCell);
    MarketLock lock(world->mutex);
    if (view.ownShown)
    {
        const StallSlot& slot = world->playerMarket.stall[cell];
        // A stall slot holds only a bag address and a price; the item is read from the inventory,
        // so an emptied cell gives no result.
        if (!slot.used || slot.bag >= 6 || slot.slot >= 24 ||
            !world->inventory.at(slot.bag, slot.slot).occupied)
            return std::nullopt;
        return std::pair{world->inventory.at(slot.bag, slot.slot), slot.unitPrice};
    }
    const MarketListing& listing = world->playerMarket.listings[cell];
    if (!view.browseShown || listing.type == 0)
        return std::nullopt;
    return std::pair{MarketListingToItem(listing), listing.unitPrice};
}

bool PlayerMarketWindow::browseMouseDown(std::int32_t rx, std::int32_t ry)
{
    // Any press on a cell is taken, even an empty one, so unlike the own stall the browse window
    // cannot be dragged by its grid.
    if (const std::int32_t cell = MarketGridCellAt(rx, ry); cell >= 0)
    {
        MarketListing listing;
        if (WorldState* world = host_.world())
        {
            MarketLock lock(world->mutex);
            listing = world->playerMarket.listings[static_cast<std::size_t>(cell)];
        }
        // A listing without an item definition cannot be picked up, as the purchase prompt needs
        // its name.
        if (listing.type != 0 && itemKnown(listing.type, listing.typeId))
            state_.pendingListing = cell;
        return true;
    }
    if (InCloseButton(rx, ry))
        state_.pressedPart = kMarketPartClose;
    else if (InStopButton(rx, ry))
        state_.pressedPart = kMarketPartStop;
    else if (InBox(rx, ry, kBrowseWidth, kBrowseHeight))
    {
        state_.pressedPart = kMarketPartDrag;
        state_.dragOffset = {rx, ry};
    }
    else
        return false;
    return true;
}

bool PlayerMarketWindow::browseMouseUp(std::int32_t x, std::int32_t y)
{
    const std::int32_t part = state_.pressedPart;
    state_.pressedPart = kMarketPartNone;
    const std::int32_t listing = state_.pendingListing;
    const std::int32_t rx = x - state_.browseOrigin[0], ry = y - state_.browseOrigin[1];
    if (listing >= 0)
    {
        // The drag ends with this release wherever it happens; only a release on the sheet's item
        // area goes on to a purchase.
        state_.pendingListing = -1;
        if (host_.sheetOpen() && host_.sheetItemArea(x, y))
        {
            // Stored before the count is known, because buy() receives the count alone.
            state_.buySlot = static_cast<std::uint8_t>(listing);
            MarketListing chosen;
            if (WorldState* world = host_.world())
            {
                MarketLock lock(world->mutex);
                chosen = world->playerMarket.listings[static_cast<std::size_t>(listing)];
            }
            if (ListingHasStack(chosen))
            {
                // A purchase popup still open belongs to an earlier listing and is replaced. Its
                // answer reaches buy(), while a listing without a stack goes straight to the
                // prompt with a count of 1.
                if (trade_.quantityPopup().isOpen() && trade_.quantityPopup().purpose() == kQuantityMarketPurchase)
                    trade_.closeQuantityPopup();
                trade_.openQuantityPopup(kQuantityMarketPurchase, 0, static_cast<std::uint8_t>(listing), chosen.count);
            }
            else
            {
                state_.buyCount = 1;
                askPurchase();
            }
        }
        return true;
    }
    // Both buttons only ask to leave. The window stays until updateBrowse sees the browse closed,
    // and leaveSent then prevents a second request.
    if ((part == kMarketPartClose && InCloseButton(rx, ry)) || (part == kMarketPartStop && InStopButton(rx, ry)))
    {
        if (WorldState* world = host_.world())
            QueueWorldPacket(world, BuildStallLeaveRequest());
        state_.leaveSent = true;
        return true;
    }
    return part != kMarketPartNone || InBox(rx, ry, kBrowseWidth, kBrowseHeight);
}

void PlayerMarketWindow::askPurchase()
{
    WorldState* world = host_.world();
    if (!state_.browsing || !world)
        return;
    MarketListing listing;
    {
        MarketLock lock(world->mutex);
        // The remainder keeps the index inside the listing array whatever buySlot holds.
        listing = world->playerMarket.listings[state_.buySlot % kStallSlots];
    }
    std::u16string text = host_.messageText(839);
    text = ReplaceAllPlaceholdersWide(std::move(text), u"<i>", itemName(listing.type, listing.typeId));
    // The prompt names the price of the whole purchase, not of one piece. The text is plain
    // digits, so widening it character by character is enough.
    const std::string total = std::to_string(ListingTotalPrice(state_.buyCount, listing.unitPrice));
    text = ReplaceAllPlaceholdersWide(std::move(text), u"<b>", std::u16string(total.begin(), total.end()));
    host_.showMessageBox(kPromptMarketPurchase, text);
}

void PlayerMarketWindow::buy(std::int32_t count)
{
    if (count <= 0 || !state_.browsing)
        return;
    // The count travels as one byte and is limited before the cast; 300 becomes 255, where the
    // cast alone would give 44.
    state_.buyCount = static_cast<std::uint8_t>(std::min(count, 255));
    askPurchase();
}

void PlayerMarketWindow::answerPurchase(bool yes)
{
    // The browsing may have ended while the prompt was up, and an answer that comes after that is
    // ignored.
    if (!yes || !state_.browsing)
        return;
    // The request carries the listing and the count but no price.
    if (WorldState* world = host_.world())
        QueueWorldPacket(world, BuildStallBuyRequest(state_.buySlot, state_.buyCount));
    SessionLogPrintf("market: buying %u of listing %u", static_cast<unsigned>(state_.buyCount),
                     static_cast<unsigned>(state_.buySlot));
}

bool PlayerMarketWindow::character(char16_t code)
{
    if (state_.marketMode != 1 || !state_.stallWindowOpen)
        return false;
    // An open price panel takes precedence over the title: with its field not in use the key is
    // left to the caller. Code 13 ends an edit and code 8 deletes in both fields.
    if (state_.pricePanelOpen)
    {
        if (!state_.priceEditing)
            return false;
        if (code == 13)
            finishPriceEditing();
        else if (code == 8)
        {
            // The field accepts any printable ASCII character up to its limit. The price is the
            // leading number, so "12abc" reads as 12.
            if (!state_.priceText.empty())
                state_.priceText.pop_back();
        }
        else if (code >= 32 && code <= 126 && state_.priceText.size() < kMarketPriceLimit)
            state_.priceText.push_back(static_cast<char>(code));
        return true;
    }
    if (!state_.titleEditing)
        return false;
    if (code == 13)
        commitTitle();
    else if (code == 8)
        DropLastCharacter(state_.titleText);
    else if (code > 31)
    {
        // The limit counts bytes of the converted text, not characters, so a multi-byte character
        // that would cross it is dropped whole.
        const std::string text = WideToGameText(std::u16string(1, code));
        if (state_.titleText.size() + text.size() <= kStallTitleLimit)
            state_.titleText += text;
    }
    return true;
}

std::u16string PlayerMarketWindow::itemName(std::uint8_t type, std::uint8_t id) const
{
    const ItemDefinitionMap* items = host_.itemDefinitions();
    if (!items)
        return {};
    const auto found = items->find(static_cast<std::uint16_t>(type << 8 | id));
    if (found == items->end())
        return {};
    // The definition's own text is converted only when no display name is set.
    return found->second.displayName.empty() ? GameTextToWide(found->second.nameText) : found->second.displayName;
}

bool PlayerMarketWindow::itemKnown(std::uint8_t type, std::uint8_t id) const
{
    const ItemDefinitionMap* items = host_.itemDefinitions();
    return items != nullptr && items->count(static_cast<std::uint16_t>(type << 8 | id)) != 0;
}

PlayerMarketView PlayerMarketWindow::view(std::int32_t mouseX, std::int32_t mouseY) const
{
    PlayerMarketView v;
    WorldState* world = host_.world();
    if (!world)
        return v;
    v.mouseX = mouseX;
    v.mouseY = mouseY;
    const auto cellOf = [](const InventoryItem& item) {
        return item.occupied ? MarketCellView{item.type, item.typeId, item.count, 0} : MarketCellView{};
    };
    std::string title;
    if (state_.marketMode == 1 && state_.stallWindowOpen)
    {
        v.ownShown = true;
        v.x = state_.stallOrigin[0];
        v.y = state_.stallOrigin[1];
        {
            MarketLock lock(world->mutex);
            // The text being typed is shown while editing, the stored title otherwise.
            title = state_.titleEditing ? state_.titleText : world->ownStallTitle;
            for (std::size_t i = 0; i < kStallSlots; ++i)
            {
                const StallSlot& slot = world->playerMarket.stall[i];
                if (slot.used && slot.bag < 6 && slot.slot < 24)
                {
                    v.cells[i] = cellOf(world->inventory.at(slot.bag, slot.slot));
                    v.cells[i].unitPrice = slot.unitPrice;
                }
            }
        }
        v.titleColour = state_.titleEditing || !state_.selling ? 0xFFFFFFFF : 0xFFCCFF66;
        v.caret = state_.titleEditing && CaretBlink(state_.caretPhase);
        v.selling = state_.selling;
        const std::int32_t rx = mouseX - v.x, ry = mouseY - v.y;
        // An open price panel switches off hovering on the stall, just as it takes the stall's
        // presses.
        const bool hover = !state_.pricePanelOpen;
        v.openState = ButtonState(hover && InOpenButton(rx, ry), state_.pressedPart == kMarketPartOpen,
                                  state_.canOpen && !state_.selling);
        v.stopState = ButtonState(hover && InStopButton(rx, ry), state_.pressedPart == kMarketPartStop, state_.canStop);
        v.closeState = ButtonState(hover && InCloseButton(rx, ry), state_.pressedPart == kMarketPartClose, true);
        // While a cell is held for taking back no other cell is reported as hovered.
        v.heldCell = state_.selectedStallSlot;
        if (hover && state_.selectedStallSlot < 0)
            v.hoveredCell = MarketGridCellAt(rx, ry);
        if (state_.pricePanelOpen)
        {
            v.pricePanel = true;
            v.priceX = state_.pricePanelOrigin[0];
            v.priceY = state_.pricePanelOrigin[1];
            v.priceEditing = state_.priceEditing;
            v.priceText = state_.priceText;
            const std::int32_t px = mouseX - v.priceX, py = mouseY - v.priceY;
            v.priceOkState = ButtonState(InPriceOk(px, py), state_.pressedPart == kMarketPartPriceOk, true);
            v.priceCancelState = ButtonState(InPriceCancel(px, py), state_.pressedPart == kMarketPartPriceCancel, true);
            v.priceCloseState = ButtonState(InPriceClose(px, py), state_.pressedPart == kMarketPartPriceClose, true);
        }
    }
    else if (state_.marketMode == 2 && state_.browsing)
    {
        // Held for the whole branch because the seller and the listings are used in place. The
        // title is copied out, and the host wraps it after the lock has gone.
        MarketLock lock(world->mutex);
        const auto& characters = world->nearbyCharacters.characters;
        const auto seller = characters.find(world->playerMarket.sellerId);
        if (seller == characters.end())
            return v; // not drawn until the server closes the browse
        v.browseShown = true;
        v.width = kBrowseWidth;
        v.height = kBrowseHeight;
        v.x = state_.browseOrigin[0];
        v.y = state_.browseOrigin[1];
        title = seller->second.marketTitle;
        v.titleColour = 0xFFCCFF66;
        for (std::size_t i = 0; i < kStallSlots; ++i)
        {
            const MarketListing& listing = world->playerMarket.listings[i];
            if (listing.type != 0)
                v.cells[i] = {listing.type, listing.typeId, listing.count, listing.unitPrice};
        }
        const std::int32_t rx = mouseX - v.x, ry = mouseY - v.y;
        v.stopState = ButtonState(InStopButton(rx, ry), state_.pressedPart == kMarketPartStop, true);
        v.closeState = ButtonState(InCloseButton(rx, ry), state_.pressedPart == kMarketPartClose, true);
        v.heldCell = state_.pendingListing;
        if (state_.pendingListing < 0)
            v.hoveredCell = MarketGridCellAt(rx, ry);
    }
    else
        return v;
    // Title lines of at most 146 pixels in the font they are drawn with.
    if (!title.empty())
        v.titleLines = host_.wrapText(GameTextToWide(title), 146);
    // Runs after the cells of either window are filled, so an empty cell never counts as hovered.
    if (v.hoveredCell >= 0 && v.cells[static_cast<std::size_t>(v.hoveredCell)].itemType == 0)
        v.hoveredCell = -1;
    return v;
}

} // namespace native
