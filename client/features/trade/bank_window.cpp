/*
 * Runs the bank window: hit tests, carrying a stored item, asking for its withdrawal and building
 * the view to draw. A press on an occupied cell starts a carry and a release over the bag sends a
 * request; the store and the inventory change only when applyReply gets the answer. Position, tab
 * and carried place live in state_, while the pressed part and the NPC are in the frame the caller
 * passes in. press must come before click, which acts on what press recorded.
 */
#include "client/features/trade/bank_window.h"

#include "client/features/items/bag_window.h"
#include "client/features/items/item_kinds.h"
#include "client/features/trade/npc_trade.h"
#include "client/foundation/session_log.h"
#include "client/ui/layout_helpers.h"
#include "client/world/world_state.h"

#include <mutex>

namespace native
{
namespace
{

using BankLock = std::lock_guard<std::mutex>;

// Window-relative pixels. A pitch of 39 with 32-pixel items leaves 7 between cells. Hit test,
// drawing and tooltip share these values, which keeps them aligned.
constexpr std::int32_t kGridLeft = 15;
constexpr std::int32_t kGridTop = 146;
constexpr std::int32_t kGridPitch = 39;
constexpr std::int32_t kItemSize = 32;

bool BankOnClose(std::int32_t rx, std::int32_t ry)
{
    return NpcPointInRect(rx, ry, 303, 11, 22, 22);
}

bool BankInWindow(std::int32_t rx, std::int32_t ry)
{
    return NpcPointInRect(rx, ry, 0, 0, kBankWindowWidth, kBankWindowHeight);
}

// Tabs and grid: a press here never drags the window.
bool BankInList(std::int32_t rx, std::int32_t ry)
{
    return NpcPointInRect(rx, ry, 15, 114, 305, 220);
}

bool BankInGrid(std::int32_t rx, std::int32_t ry)
{
    // Eight columns and five rows: 7 * 39 + 32 = 305 wide and 4 * 39 + 32 = 188 high, so a new
    // pitch or item size needs new numbers here.
    return NpcPointInRect(rx, ry, kGridLeft, kGridTop, 305, 188);
}

} // namespace

std::int32_t BankTabAt(std::int32_t rx, std::int32_t ry)
{
    if (!NpcPointInRect(rx, ry, 11, 114, 309, 28))
        return 0;
    // Tabs are 52 pixels wide from x 11: rx 100 gives 89 / 52 = 1, so tab 2. From 271 on the
    // answer is 6. The 0 above means no tab.
    return rx > 270 ? 6 : (rx - 11) / 52 + 1;
}

// Takes screen coordinates, unlike the helpers above. The cell goes through the same BagCellIndex
// call as in view, so the place picked is the one drawn there.
std::optional<std::uint8_t> BankPlaceAt(const BankWindowState& state, std::int32_t x, std::int32_t y)
{
    if (!BankInGrid(x - state.x, y - state.y))
        return std::nullopt;
    const GridCell cell = HitTestSlotGrid(state.x, state.y, kGridLeft, kGridTop, kGridPitch, kItemSize, 5, 8, x, y);
    if (!cell.found)
        return std::nullopt;
    return BagCellIndex(state.currentTab, cell.row, cell.column);
}

void BankWindow::open()
{
    // The bag sheet is where a withdrawal is dropped, so it has to be open too. A carry on the
    // sheet is ended only if the sheet is opened here.
    if (!host_.sheetOpen())
    {
        host_.openSheet();
        host_.endSheetCarry();
    }
    // Beside the item sheet: to its left when there is room, else to its right.
    const auto [sheetX, sheetY] = host_.sheetOrigin();
    // The window needs its full width to the left of the sheet: with sheetX equal to
    // kBankWindowWidth it lands at x 0, and one pixel less sends it to the right.
    state_.x = sheetX >= kBankWindowWidth ? sheetX - kBankWindowWidth : sheetX + kBagSheetWidth;
    state_.y = sheetY;
    state_.currentTab = 1;
    state_.carrying = false;
    SessionLogPrintf("npc: bank window opened at %d,%d with %zu stored items", static_cast<int>(state_.x),
                     static_cast<int>(state_.y), store_.occupiedCount());
}

void BankWindow::moveTo(std::int32_t x, std::int32_t y)
{
    state_.x = x;
    state_.y = y;
}

// Returns whether the window took the press. What an earlier press left behind is cleared first,
// so a lost release cannot carry over.
bool BankWindow::press(NpcWindowFrame& frame, std::int32_t x, std::int32_t y)
{
    const std::int32_t rx = x - state_.x, ry = y - state_.y;
    frame.pressedPart = kNpcPressedNothing;
    state_.carrying = false;
    if (BankInGrid(rx, ry))
    {
        const std::optional<std::uint8_t> place = BankPlaceAt(state_, x, y);
        // An empty cell starts no carry, but the press is still taken by the list test below.
        if (place && store_.places[*place].type != 0)
        {
            state_.carriedPlace = *place;
            state_.carrying = true;
        }
    }
    else if (const std::int32_t tab = BankTabAt(rx, ry); tab != 0)
    {
        state_.currentTab = tab;
        return true;
    }
    if (BankOnClose(rx, ry))
    {
        frame.pressedPart = kNpcPressedClose;
        return true;
    }
    if (BankInList(rx, ry))
        return true;
    if (!BankInWindow(rx, ry))
        return false;
    // Only the bare window surface gets here, so only it records a grab offset, measured from the
    // window's corner.
    frame.pressedPart = kNpcPressedBody;
    frame.grabX = rx;
    frame.grabY = ry;
    return true;
}

bool BankWindow::overBagArea(std::int32_t x, std::int32_t y)
{
    if (!host_.sheetOpen())
        return false;
    const auto [sx, sy] = host_.sheetOrigin();
    const std::int32_t rx = x - sx, ry = y - sy;
    // The bag's list area, and the bag cells of this sheet, which lie a little lower.
    return NpcPointInRect(rx, ry, 14, 314, 231, 152) || BagCellAtPoint(rx, ry).has_value();
}

// Handles the release. Closing needs press and release both on the button. Returns false only for
// a release outside the window whose press hit neither the button nor the body and which did not
// drop a carried item on the bag.
bool BankWindow::click(NpcWindowFrame& frame, std::int32_t x, std::int32_t y, bool& close)
{
    close = false;
    const std::int32_t rx = x - state_.x, ry = y - state_.y;
    // Read and reset at once, so a press is acted on by one release at most, whichever branch
    // returns.
    const std::int32_t pressed = frame.pressedPart;
    frame.pressedPart = kNpcPressedNothing;
    if (host_.sheetCarriedItem() && BankInGrid(rx, ry))
    {
        // Nothing goes into the bank: the bag item stays where it was.
        host_.endSheetCarry();
        return true;
    }
    const bool carried = state_.carrying;
    // The carry ends wherever the mouse is; away from the bag no request goes out and the item
    // stays in the bank.
    state_.carrying = false;
    if (carried && overBagArea(x, y))
    {
        WorldState* world = host_.world();
        if (frame.npcSelected && world)
        {
            // This only asks. store_ is left alone until the answer arrives, so the item is still
            // drawn in its place meanwhile. The reward choice request is reused, with the place as
            // the choice.
            QueueWorldPacket(world, BuildRewardChoiceRequest(static_cast<std::uint8_t>(state_.carriedPlace), frame.npcId));
            ++counters_.requests;
            SessionLogPrintf("npc: bank withdrawal of place %d asked of NPC %u", static_cast<int>(state_.carriedPlace),
                             frame.npcId);
        }
    }
    else if (pressed == kNpcPressedClose && BankOnClose(rx, ry))
        close = true;
    else if (pressed == kNpcPressedNothing && !BankInWindow(rx, ry))
        return false;
    return true;
}

// True means the opcode belongs to the bank, not that the content was applied: an invalid list or
// claim also returns true.
bool BankWindow::applyReply(const WorldPacket& packet)
{
    if (packet.opcode == kOpcodeBankList)
    {
        if (ApplyBankList(store_, packet))
        {
            ++counters_.lists;
            SessionLogPrintf("npc: bank list applied, %zu stored items", store_.occupiedCount());
        }
        return true;
    }
    if (packet.opcode != kOpcodeBankWithdraw)
        return false;
    const RewardClaim claim = ParseBankWithdrawReply(packet);
    WorldState* world = host_.world();
    // The cell comes from the packet and indexes store_.places below, so its range must be checked
    // first.
    if (!claim.valid || claim.cell >= kBankPlaces || !world)
        return true;
    host_.notifyBankWithdrawal(claim.group != 0);
    const BankPlace place = store_.places[claim.cell];
    // Stays 0 when the item has no definition. The lookup key holds the type in the high byte and
    // the id in the low one: type 3, id 5 gives 0x0305.
    std::uint16_t durability = 0;
    if (const ItemDefinitionMap* definitions = host_.itemDefinitions())
        if (const auto found = definitions->find(static_cast<std::uint16_t>(place.type << 8 | place.typeId));
            found != definitions->end())
            durability = ReadItemRecordFields(found->second).maxDurability;
    bool moved = false;
    {
        // The inventory is changed under the world's mutex. The lock covers just the move, so the
        // lookup before it and the logging after it do not hold it.
        BankLock lock(world->mutex);
        moved = MoveBankItemToBag(store_, world->inventory, claim, durability);
    }
    // Group 0 counts as refused even if the move reported success.
    if (moved && claim.group != 0)
        ++counters_.withdrawals;
    else
        ++counters_.refused;
    SessionLogPrintf("npc: bank place %u %s bag %u cell %u", static_cast<unsigned>(claim.cell),
                     moved ? "withdrawn into" : "not withdrawn: invalid", static_cast<unsigned>(claim.group),
                     static_cast<unsigned>(claim.slot));
    return true;
}

StorageWindowView BankWindow::view(const NpcWindowFrame& frame, bool dialogActive, std::int32_t mouseX,
                                  std::int32_t mouseY) const
{
    StorageWindowView v;
    // For another window kind or without an active dialog the caller gets a default view with
    // nothing filled in.
    if (frame.kind != kNpcWindowBank || !dialogActive)
        return v;
    const std::int32_t wx = state_.x, wy = state_.y, rx = mouseX - wx, ry = mouseY - wy;
    v.open = true;
    v.isBank = true;
    v.x = wx;
    v.y = wy;
    v.titleSprite = frame.titleSprite;
    // Holding the button (2) wins over hovering it (1).
    v.closeState = frame.pressedPart == kNpcPressedClose ? 2 : BankOnClose(rx, ry) ? 1 : 0;
    for (std::int32_t n = 1; n <= kBankTabs; ++n)
    {
        StorageTabView& tab = v.tabs[static_cast<std::size_t>(n - 1)];
        tab.current = n == state_.currentTab;
        // Both edges count, so tab 1 covers x 11 to 62 and tab 2 covers 63 to 114, without
        // overlap.
        tab.highlighted = rx >= 11 + 52 * (n - 1) && rx <= 62 + 52 * (n - 1) && ry >= 114 && ry <= 142;
    }
    if (auto name = NpcHeaderText(frame.npcName, kNpcNameColour, wx, 90, wy + 52))
        v.texts.push_back(std::move(*name));
    if (auto title = NpcHeaderText(frame.serviceTitle, kNpcWhite, wx, 90, wy + 19))
        v.outlinedTexts.push_back(std::move(*title));
    // Marks the item occupied without looking, so call it only for a place whose type is not 0.
    const auto itemOf = [](const BankPlace& place)
    {
        InventoryItem item;
        item.type = place.type;
        item.typeId = place.typeId;
        item.count = place.count;
        item.occupied = true;
        return item;
    };
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    for (std::int32_t row = 0; row < 5; ++row)
        for (std::int32_t column = 0; column < 8; ++column)
        {
            const std::optional<std::uint8_t> index = BagCellIndex(state_.currentTab, row, column);
            if (!index || store_.places[*index].type == 0)
                continue;
            const std::int32_t ix = wx + kGridLeft + kGridPitch * column, iy = wy + kGridTop + kGridPitch * row;
            const InventoryItem item = itemOf(store_.places[*index]);
            v.items.push_back({item, ix, iy, 0xFFFFFFFF});
            // No tooltip during a carry. Both edges count, but 33 pixels still fit in the pitch of
            // 39, so at most one item matches.
            if (!state_.carrying && mouseX >= ix && mouseX <= ix + kItemSize && mouseY >= iy &&
                mouseY <= iy + kItemSize)
            {
                v.tooltipItem = item;
                if (definitions)
                    if (const auto found = definitions->find(item.key()); found != definitions->end())
                        v.tooltipName = found->second.displayName;
            }
        }
    // The place is range-checked before it is used as an index.
    if (state_.carrying && state_.carriedPlace >= 0 && state_.carriedPlace < static_cast<std::int64_t>(kBankPlaces))
    {
        const BankPlace& place = store_.places[static_cast<std::size_t>(state_.carriedPlace)];
        // Tested again because a bank list applied during the carry may have emptied the place.
        // The offset of 16 centres the 32-pixel item on the mouse.
        if (place.type != 0)
            v.carriedItem = {{itemOf(place), mouseX - 16, mouseY - 16, 0x7FFFFFFF}, true};
    }
    v.mouseX = mouseX;
    v.mouseY = mouseY;
    return v;
}

} // namespace native
