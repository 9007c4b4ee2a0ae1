/*
 * Runs two NPC windows that turn bag items into a new one: the remake takes three items of one
 * kind, the creation an item of class 62 and a vial. Slots hold bag addresses, not items, so each
 * use looks the item up again in a copy of the inventory. press notes what was hit and click acts
 * on the release; a request queues a packet and frees the input slots. applyReply stores the
 * produced item and leaves its address in a pending result that both windows share; update moves
 * it into the result slot and empties slots whose item has gone, and view builds what is drawn.
 */
#include "client/features/trade/combination_windows.h"

#include "client/features/items/item_kinds.h"
#include "client/features/items/item_services.h"
#include "client/features/trade/npc_trade.h"
#include "client/foundation/session_log.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <mutex>

namespace native
{
namespace
{

using CombinationLock = std::lock_guard<std::mutex>;

// x and y are the corner of the 32 by 32 square that takes the mouse, iconX and iconY the corner
// the item is drawn at. The remake draws 3 pixels further in, the creation at the same corner.
struct CombinationSquare
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t iconX = 0;
    std::int32_t iconY = 0;
};

// Inputs first, the result last.
constexpr std::array<CombinationSquare, 4> kRemakeSquares{
    {{287, 121, 290, 124}, {357, 121, 360, 124}, {426, 121, 429, 124}, {357, 281, 360, 284}}};
constexpr std::array<CombinationSquare, 3> kCreationSquares{{{360, 74, 360, 74}, {360, 165, 360, 165}, {360, 283, 360, 283}}};

// Corners of the cancel button (66 by 26) and the random button (65 by 27), relative to the
// window. The random button starts at y 379 or 390, below the 363 high window rectangle, so it has
// to be tested before the window's bounds.
struct CombinationAreas
{
    std::int32_t cancelX = 0;
    std::int32_t cancelY = 0;
    std::int32_t randomX = 0;
    std::int32_t randomY = 0;
};
constexpr CombinationAreas kRemakeAreas{94, 300, 342, 379};
constexpr CombinationAreas kCreationAreas{97, 302, 349, 390};

constexpr std::int32_t kCombinationWidth = 505;
constexpr std::int32_t kCombinationHeight = 363;
// Used when the window opens on the sheet's right: it then starts this far from the sheet's left
// edge.
constexpr std::int32_t kCombinationSheetWidth = 452;
constexpr std::uint32_t kRemakeDescription = 5507;
constexpr std::uint32_t kCreationDescription = 5521;
constexpr std::int32_t kCreationItemClass = 62;
constexpr std::uint32_t kCreationRefusal = 494;

// Any kind other than the remake is handled as the creation throughout.
bool IsRemake(std::int32_t kind)
{
    return kind == kNpcWindowRemake;
}

// This count is also the index of the result square, which is why loops that include the result
// run to i <= count.
std::size_t CombinationInputCount(std::int32_t kind)
{
    return IsRemake(kind) ? 3 : 2;
}

// The index is not checked: it may go up to 3 for the remake and 2 for the creation.
const CombinationSquare& CombinationSquareOf(std::int32_t kind, std::size_t index)
{
    return IsRemake(kind) ? kRemakeSquares[index] : kCreationSquares[index];
}

const CombinationAreas& CombinationAreasOf(std::int32_t kind)
{
    return IsRemake(kind) ? kRemakeAreas : kCreationAreas;
}

bool OnCombinationSquare(const CombinationSquare& s, std::int32_t rx, std::int32_t ry)
{
    return NpcPointInRect(rx, ry, s.x, s.y, 32, 32);
}

// The 53 by 53 drop zone starts 8 pixels up and left of the slot.
bool InCombinationDropZone(const CombinationSquare& s, std::int32_t rx, std::int32_t ry)
{
    // The far edges are excluded: the creation's first slot at (360, 74) takes drops from 352 to
    // 404 across and 66 to 118 down.
    return rx >= s.x - 8 && rx < s.x - 8 + 53 && ry >= s.y - 8 && ry < s.y - 8 + 53;
}

bool OnCombinationClose(std::int32_t rx, std::int32_t ry)
{
    return NpcPointInRect(rx, ry, 468, 12, 22, 22);
}

bool OnCombinationCancel(std::int32_t kind, std::int32_t rx, std::int32_t ry)
{
    const CombinationAreas& a = CombinationAreasOf(kind);
    return NpcPointInRect(rx, ry, a.cancelX, a.cancelY, 66, 26);
}

bool OnCombinationRandom(std::int32_t kind, std::int32_t rx, std::int32_t ry)
{
    const CombinationAreas& a = CombinationAreasOf(kind);
    return NpcPointInRect(rx, ry, a.randomX, a.randomY, 65, 27);
}

bool InCombinationWindow(std::int32_t rx, std::int32_t ry)
{
    return NpcPointInRect(rx, ry, 0, 0, kCombinationWidth, kCombinationHeight);
}

// Looks only at the used flags; whether the items are still in the bag is settled by update and,
// for the remake, again when the request is made.
bool CombinationInputsUsed(std::int32_t kind, const CombinationWindowState& s)
{
    for (std::size_t i = 0; i < CombinationInputCount(kind); ++i)
        if (!s.inputs[i].used)
            return false;
    return true;
}

// The used test comes first because an empty slot still has some bag and cell value, which must
// not match a real cell.
bool SlotNames(const WindowSlot& slot, std::uint8_t bag, std::uint8_t cell)
{
    return slot.used && slot.bag == bag && slot.cell == cell;
}

bool IsVialClass(std::uint8_t itemClass)
{
    return itemClass >= 93 && itemClass <= 98;
}

} // namespace

// Gives nothing for another opcode, an empty payload or a success that is too short. A refusal
// needs just its code byte, while a success needs 35 bytes: code, bag, cell, type, type id, two of
// durability, six gems, the count and 21 of craft code.
std::optional<CombinationReply> ParseCombinationReply(const WorldPacket& packet)
{
    if ((packet.opcode != kOpcodeRemake && packet.opcode != kOpcodeCreation) || packet.payload.empty())
        return std::nullopt;
    const std::vector<std::uint8_t>& p = packet.payload;
    CombinationReply reply;
    reply.opcode = packet.opcode;
    reply.code = p[0];
    // Refusals leave before the length check, with the address and the item at their defaults.
    if (reply.code != 0)
        return reply;
    if (p.size() < 35)
        return std::nullopt;
    reply.bag = p[1];
    reply.cell = p[2];
    InventoryItem& item = reply.item;
    item.type = p[3];
    item.typeId = p[4];
    // Low byte first: 0x2C then 0x01 gives 300.
    item.durability = static_cast<std::uint16_t>(p[5] | p[6] << 8);
    std::copy(p.begin() + 7, p.begin() + 13, item.gems.begin());
    item.count = p[13];
    std::copy(p.begin() + 14, p.begin() + 35, item.craftCode.begin());
    // Everything after the craft code's end is cleared, as every stored craft code keeps it.
    const auto end = std::find(item.craftCode.begin(), item.craftCode.end(), '\0');
    // When none of the 21 bytes is zero, end is the end of the array and nothing is cleared.
    std::fill(end, item.craftCode.end(), '\0');
    // The packet has no such flag, and without it itemAt would treat the stored cell as empty.
    item.occupied = true;
    return reply;
}

// The three bags come first, then the three cells, then the NPC id low byte first: 8150 goes out
// as D6 1F 00 00. The slots are not checked here; requestRemake does that.
WorldPacket BuildRemakeRequest(const std::array<WindowSlot, 3>& inputs, std::uint32_t npc)
{
    return WorldPacket{kOpcodeRemake,
                       {inputs[0].bag, inputs[1].bag, inputs[2].bag, inputs[0].cell, inputs[1].cell, inputs[2].cell,
                        static_cast<std::uint8_t>(npc), static_cast<std::uint8_t>(npc >> 8),
                        static_cast<std::uint8_t>(npc >> 16), static_cast<std::uint8_t>(npc >> 24)}};
}

// Here each bag is followed by its own cell, unlike the remake's grouped order.
WorldPacket BuildCreationRequest(const WindowSlot& item, const WindowSlot& vial, std::uint32_t npc)
{
    return WorldPacket{kOpcodeCreation,
                       {item.bag, item.cell, vial.bag, vial.cell, static_cast<std::uint8_t>(npc),
                        static_cast<std::uint8_t>(npc >> 8), static_cast<std::uint8_t>(npc >> 16),
                        static_cast<std::uint8_t>(npc >> 24)}};
}

// Turns the milliseconds left into an opacity. Rising gives 250 - left / 2, so 500 left is 0 and
// 300 left is 100; falling gives left / 2, so 100 left is 50. Signed 64-bit arithmetic lets 250 -
// half go below zero, where max turns it into 0.
std::int32_t TimedPanelAlpha(std::uint32_t left, bool falling)
{
    const std::int64_t half = static_cast<std::int64_t>(left / 2);
    return static_cast<std::int32_t>(std::max<std::int64_t>(0, falling ? half : 250 - half));
}

// A null reference means no input holds an item yet, and any enchantable item may be the first.
// After that type and type id must both match; gems, durability and count play no part.
bool RemakeItemAccepted(const InventoryItem& item, const InventoryItem* reference)
{
    if (!IsEnchantableCategory(ItemKindOfType(item.type)))
        return false;
    return !reference || (item.type == reference->type && item.typeId == reference->typeId);
}

// Slot 0 needs a stack of at least 2, and a vial is taken only once slot 0 is filled. Any other
// slot number gives false, so the result slot can't be dropped on.
bool CreationSlotAccepts(std::int32_t slot, std::uint8_t itemClass, std::uint8_t count, bool slot0Used)
{
    if (slot == 0)
        return itemClass == kCreationItemClass && count >= 2;
    return slot == 1 && IsVialClass(itemClass) && slot0Used;
}

// ---- Helpers --------------------------------------------------------------------------------

std::optional<AuthoritativeInventory> CombinationWindows::snapshot() const
{
    // Copies the whole inventory under the world's lock, so callers can read it at leisure without
    // holding the mutex. std::mutex can't be locked twice by one thread, so this must not be
    // called while the lock is held.
    WorldState* world = host_.world();
    if (!world)
        return std::nullopt;
    CombinationLock lock(world->mutex);
    return world->inventory;
}

std::optional<InventoryItem> CombinationWindows::itemAt(const std::optional<AuthoritativeInventory>& inventory,
                                                        const WindowSlot& slot) const
{
    // Bags run 0 to 5 and cells 0 to 23; the test must come before at is asked for the cell. An
    // unused slot, an empty cell and an absent inventory all give the same empty answer.
    if (!inventory || !slot.used || slot.bag > 5 || slot.cell > 23)
        return std::nullopt;
    const InventoryItem& item = inventory->at(slot.bag, slot.cell);
    if (!item.occupied)
        return std::nullopt;
    return item;
}

// The class byte of the item's definition (record byte 3): 62 a creation item, 93 to 98 a vial.
std::optional<std::uint8_t> CombinationWindows::itemClassOf(const InventoryItem& item) const
{
    // Without definitions, or for an item they don't list, there is no class: dropCreation then
    // refuses with a chat line, while placeItem ignores the item.
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    if (!definitions)
        return std::nullopt;
    const auto found = definitions->find(item.key());
    if (found == definitions->end())
        return std::nullopt;
    return found->second.fieldB;
}

bool CombinationWindows::hasDefinition(const InventoryItem& item) const
{
    // Missing definitions count as no definition, so update then empties every used slot.
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    return definitions && definitions->count(item.key()) != 0;
}

// Frees the bag cell a slot names but leaves the slot as it is, so it has to run before the slot
// is cleared or overwritten; afterwards the address is lost and the cell would stay busy.
void CombinationWindows::unmark(const WindowSlot& slot)
{
    if (slot.used && slot.bag < 6 && slot.cell < 24)
        host_.markBagCellBusy(slot.bag, slot.cell, false);
}

void CombinationWindows::mark(const WindowSlot& slot)
{
    if (slot.used && slot.bag < 6 && slot.cell < 24)
        host_.markBagCellBusy(slot.bag, slot.cell, true);
}

// Index 0 or 1 is an input, 2 the result. Clearing the result also drops the pending result,
// because the creation's update puts that back into the slot each frame for as long as it is set.
void CombinationWindows::clearCreationSlot(std::int32_t index)
{
    WindowSlot& slot = index == 2 ? creation_.result : creation_.inputs[static_cast<std::size_t>(index)];
    unmark(slot);
    slot = {};
    if (index == 2)
        pendingResultSet_ = false;
}

// ---- Open and reset -------------------------------------------------------------------------

void CombinationWindows::open(std::int32_t kind, const NpcWindowFrame&)
{
    // Resetting first frees the cells that an earlier opening still held busy.
    reset(kind);
    CombinationWindowState& s = stateOf(kind);
    const auto [sheetX, sheetY] = host_.sheetOrigin();
    // The window goes left of the sheet when it fits: a sheet at 600 gives 600 - 505 = 95. A sheet
    // at 300 is too near the edge, so the window goes to 300 + 452 = 752.
    s.x = sheetX >= kCombinationWidth ? sheetX - kCombinationWidth : sheetX + kCombinationSheetWidth;
    s.y = sheetY;
    s.open = true;
    s.description.lines =
        host_.wrapText(host_.messageText(IsRemake(kind) ? kRemakeDescription : kCreationDescription),
                       kCombinationWrapWidth);
    s.description.scroll = 0.0f;
    // reset drops the pending result only for the creation, so this line is what keeps an older
    // result out of a newly opened remake window.
    pendingResultSet_ = false;
    if (WorldState* world = host_.world())
    {
        CombinationLock lock(world->mutex);
        // Starting from the present revision keeps a move made before the opening from being held
        // against the new slots.
        s.seenRevision = world->inventory.revision;
    }
    SessionLogPrintf("npc: %s window opened at %d,%d", IsRemake(kind) ? "remake" : "creation", static_cast<int>(s.x),
                     static_cast<int>(s.y));
}

// Puts everything but the position back to its defaults, which also closes the window. The bag
// cells must be freed first, while the slots still name them. The creation's result is freed as
// well since update marks it busy; the remake's result is not marked.
void CombinationWindows::reset(std::int32_t kind)
{
    CombinationWindowState& s = stateOf(kind);
    for (const WindowSlot& slot : s.inputs)
        unmark(slot);
    if (!IsRemake(kind))
    {
        unmark(s.result);
        pendingResultSet_ = false;
    }
    const std::int32_t x = s.x, y = s.y;
    s = CombinationWindowState{};
    s.x = x;
    s.y = y;
}

// ---- Input ----------------------------------------------------------------------------------

void CombinationWindows::moveTo(std::int32_t kind, std::int32_t x, std::int32_t y)
{
    // Hit tests and drawing are worked out from this corner, so nothing else has to be moved
    // along.
    CombinationWindowState& s = stateOf(kind);
    s.x = x;
    s.y = y;
}

// Notes what lies under the press for click to finish on the release, and returns whether the
// window took it. The order of the tests decides: slots and buttons come before the body, which
// would otherwise start a drag over them.
bool CombinationWindows::press(std::int32_t kind, NpcWindowFrame& frame, std::int32_t x, std::int32_t y)
{
    CombinationWindowState& s = stateOf(kind);
    const std::int32_t rx = x - s.x, ry = y - s.y;
    s.heldSlot = -1;
    frame.pressedPart = kNpcPressedNothing;
    for (std::size_t i = 0; i <= CombinationInputCount(kind); ++i)
        if (OnCombinationSquare(CombinationSquareOf(kind, i), rx, ry))
        {
            // An empty slot can be held too; the press is taken, and view then finds no item to
            // draw at the cursor.
            s.heldSlot = static_cast<std::int32_t>(i);
            return true;
        }
    if (OnCombinationClose(rx, ry))
    {
        frame.pressedPart = kNpcPressedClose;
        return true;
    }
    if (OnCombinationCancel(kind, rx, ry))
    {
        frame.pressedPart = kNpcPressedFirstButton;
        return true;
    }
    if (OnCombinationRandom(kind, rx, ry))
    {
        // With an input missing the press is still taken but not remembered, so the release can't
        // send a request.
        if (CombinationInputsUsed(kind, s))
            frame.pressedPart = kNpcPressedSecondButton;
        return true;
    }
    if (!InCombinationWindow(rx, ry))
        return false;
    const NpcDescriptionGeometry& g = kCombinationDescription;
    // Whatever remains of the window outside the 13 pixel wide scroll bar becomes a drag handle,
    // and the grab offset keeps the point under the cursor.
    if (!NpcPointInRect(rx, ry, g.barX, g.barY, 13, g.barHeight))
    {
        frame.grabX = rx;
        frame.grabY = ry;
        frame.pressedPart = kNpcPressedBody;
        return true;
    }
    // Only the 19 pixel ends of the bar scroll, one step up or down; a press between them is taken
    // without effect.
    if (NpcDescriptionScrollable(g, s.description) > 0)
    {
        if (NpcPointInRect(rx, ry, g.barX, g.barY, 13, 19))
            ScrollNpcDescription(g, s.description, -1.0f);
        else if (NpcPointInRect(rx, ry, g.barX, g.barY + g.barHeight - 19, 13, 19))
            ScrollNpcDescription(g, s.description, 1.0f);
    }
    return true;
}

// Finishes on the release what press began. A button acts only when the release is on the same
// button, a held slot is emptied when let go outside its drop zone, and an item carried from the
// sheet is put into the input under it. The return value tells the caller about cancel and close.
CombinationClick CombinationWindows::click(std::int32_t kind, NpcWindowFrame& frame, std::int32_t x, std::int32_t y,
                                           bool& consumed)
{
    CombinationWindowState& s = stateOf(kind);
    const std::int32_t rx = x - s.x, ry = y - s.y;
    // Read and cleared at once, so one press can serve only one release whichever way the method
    // leaves.
    const std::int32_t part = frame.pressedPart;
    frame.pressedPart = kNpcPressedNothing;
    // The early returns below rely on this; only the last path works out its own answer.
    consumed = true;
    if (part == kNpcPressedFirstButton && OnCombinationCancel(kind, rx, ry))
    {
        reset(kind);
        return CombinationClick::Cancel;
    }
    if (part == kNpcPressedSecondButton && OnCombinationRandom(kind, rx, ry))
    {
        if (IsRemake(kind))
            requestRemake(frame);
        else
            requestCreation(frame);
        return CombinationClick::None;
    }
    const std::int32_t held = s.heldSlot;
    s.heldSlot = -1;
    // A release within the slot's own zone leaves the item where it is, so a plain click on a slot
    // doesn't empty it.
    if (held >= 0 && !InCombinationDropZone(CombinationSquareOf(kind, static_cast<std::size_t>(held)), rx, ry))
    {
        if (IsRemake(kind))
        {
            WindowSlot& slot = held == 3 ? s.result : s.inputs[static_cast<std::size_t>(held)];
            // The remake's result never marked its cell, so only the three inputs have one to
            // free.
            if (held < 3)
                unmark(slot);
            slot = {};
        }
        else
            clearCreationSlot(held);
        host_.endSheetCarry();
        return CombinationClick::None;
    }
    if (const std::optional<InventoryAddress> carried = host_.sheetCarriedItem())
    {
        // The loop stops before the result, so nothing can be dropped there.
        for (std::size_t i = 0; i < CombinationInputCount(kind); ++i)
            if (InCombinationDropZone(CombinationSquareOf(kind, i), rx, ry))
            {
                if (IsRemake(kind))
                    dropRemake(static_cast<std::int32_t>(i), *carried);
                else
                    dropCreation(static_cast<std::int32_t>(i), *carried);
                return CombinationClick::None;
            }
    }
    if (part == kNpcPressedClose && OnCombinationClose(rx, ry))
    {
        reset(kind);
        return CombinationClick::Close;
    }
    // An item let go over the window but on no input ends its carry here and is placed nowhere.
    if (InCombinationWindow(rx, ry) && host_.sheetCarriedItem())
        host_.endSheetCarry();
    // A release outside still counts when the press began on a button or the body, so the end of a
    // drag isn't passed on.
    consumed = part != kNpcPressedNothing || InCombinationWindow(rx, ry);
    return CombinationClick::None;
}

void CombinationWindows::dropRemake(std::int32_t target, InventoryAddress carried)
{
    // The carry ends whether or not the item is accepted.
    host_.endSheetCarry();
    const std::uint8_t bag = InventoryAddressGroup(carried), cell = InventoryAddressSlot(carried);
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    const std::optional<InventoryItem> item = itemAt(inventory, WindowSlot{bag, cell, true});
    std::optional<InventoryItem> reference;
    // The first input that still holds an item sets the kind for the others. The target slot
    // counts too, so an item of another kind can't replace even a lone input; that one has to be
    // taken out first.
    for (const WindowSlot& slot : remake_.inputs)
        if ((reference = itemAt(inventory, slot)))
            break;
    if (!item || !RemakeItemAccepted(*item, reference ? &*reference : nullptr))
        return;
    WindowSlot& slot = remake_.inputs[static_cast<std::size_t>(target)];
    // The old occupant's cell is freed before the slot is overwritten.
    unmark(slot);
    remake_.result = {};
    // One bag cell may fill only one input, so another slot naming it is emptied. Its mark needs
    // no separate care, as the same cell is marked again below.
    for (WindowSlot& other : remake_.inputs)
        if (SlotNames(other, bag, cell))
            other = {};
    slot = {bag, cell, true};
    mark(slot);
}

void CombinationWindows::refuseCreation()
{
    host_.chatLine(kRefusalChannel, host_.messageText(kCreationRefusal));
    ++counters_.refused;
}

void CombinationWindows::dropCreation(std::int32_t target, InventoryAddress carried)
{
    host_.endSheetCarry();
    const std::uint8_t bag = InventoryAddressGroup(carried), cell = InventoryAddressSlot(carried);
    const std::optional<InventoryItem> item = itemAt(snapshot(), WindowSlot{bag, cell, true});
    const std::optional<std::uint8_t> itemClass = item ? itemClassOf(*item) : std::nullopt;
    // A missing item, an unknown class and an unsuitable slot all end in the same refusal, and the
    // slots stay as they were.
    if (!item || !itemClass || !CreationSlotAccepts(target, *itemClass, item->count, creation_.inputs[0].used))
    {
        refuseCreation();
        return;
    }
    clearCreationSlot(target);
    for (std::int32_t i = 0; i < 2; ++i)
        if (SlotNames(creation_.inputs[static_cast<std::size_t>(i)], bag, cell))
            clearCreationSlot(i);
    // The shown result belongs to the earlier inputs; clearing it frees its cell and forgets the
    // pending address.
    clearCreationSlot(2);
    WindowSlot& slot = creation_.inputs[static_cast<std::size_t>(target)];
    slot = {bag, cell, true};
    mark(slot);
}

// Places a bag item without a drop position. A cell that is already an input is taken out again,
// so a second call undoes the first; otherwise the item goes to the first free remake slot, or to
// the creation slot its class calls for.
void CombinationWindows::placeItem(std::int32_t kind, std::uint8_t bag, std::uint8_t cell)
{
    CombinationWindowState& s = stateOf(kind);
    if (!s.open)
        return;
    s.heldSlot = -1;
    for (std::size_t i = 0; i < CombinationInputCount(kind); ++i)
        if (SlotNames(s.inputs[i], bag, cell))
        {
            unmark(s.inputs[i]);
            s.inputs[i] = {};
            return;
        }
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    const std::optional<InventoryItem> item = itemAt(inventory, WindowSlot{bag, cell, true});
    if (IsRemake(kind))
    {
        // With all three inputs taken nothing happens, since there is no position to say which one
        // to replace.
        const auto free = std::find_if(s.inputs.begin(), s.inputs.end(), [](const WindowSlot& w) { return !w.used; });
        if (free == s.inputs.end() || !item)
            return;
        std::optional<InventoryItem> reference;
        for (const WindowSlot& slot : s.inputs)
            if ((reference = itemAt(inventory, slot)))
                break;
        if (!RemakeItemAccepted(*item, reference ? &*reference : nullptr))
            return;
        *free = {bag, cell, true};
        mark(*free);
        return;
    }
    // A class is present only when the item is, so item->count can be read further down without
    // another test.
    const std::optional<std::uint8_t> itemClass = item ? itemClassOf(*item) : std::nullopt;
    if (!itemClass)
        return;
    std::int32_t target = -1;
    if (*itemClass == kCreationItemClass)
        target = 0;
    else if (IsVialClass(*itemClass))
        target = 1;
    else
        return;
    // Emptied before the check, so a refusal leaves the slot free: a single item of class 62
    // clears slot 0 and is then refused for its count of 1.
    clearCreationSlot(target);
    if (!CreationSlotAccepts(target, *itemClass, item->count, creation_.inputs[0].used))
    {
        refuseCreation();
        return;
    }
    clearCreationSlot(2);
    WindowSlot& slot = creation_.inputs[static_cast<std::size_t>(target)];
    slot = {bag, cell, true};
    mark(slot);
}

// Looks the three items up once more, since the bag may have changed after they were placed, and
// queues the request only when all exist with the same type and type id and an NPC is selected.
void CombinationWindows::requestRemake(const NpcWindowFrame& frame)
{
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    const std::optional<InventoryItem> first = itemAt(inventory, remake_.inputs[0]);
    bool match = first.has_value();
    for (const WindowSlot& slot : remake_.inputs)
    {
        const std::optional<InventoryItem> item = itemAt(inventory, slot);
        // match is false from the start when the first item is missing, and the && then stops
        // before first is read.
        match = match && item && item->type == first->type && item->typeId == first->typeId;
    }
    if (match && host_.world() && frame.npcSelected)
    {
        QueueWorldPacket(host_.world(), BuildRemakeRequest(remake_.inputs, frame.npcId));
        ++counters_.requests;
        SessionLogPrintf("npc: remake requested for %u/%u, %u/%u, %u/%u", remake_.inputs[0].bag, remake_.inputs[0].cell,
                         remake_.inputs[1].bag, remake_.inputs[1].cell, remake_.inputs[2].bag, remake_.inputs[2].cell);
    }
    // The inputs are freed whether or not a request went out, and only after the packet and the
    // log line have read their addresses.
    for (WindowSlot& slot : remake_.inputs)
    {
        unmark(slot);
        slot = {};
    }
}

void CombinationWindows::requestCreation(const NpcWindowFrame& frame)
{
    // Only the used flags are tested here, with no new look at the items; update empties slots
    // whose item has gone.
    if (host_.world() && frame.npcSelected && creation_.inputs[0].used && creation_.inputs[1].used)
    {
        QueueWorldPacket(host_.world(), BuildCreationRequest(creation_.inputs[0], creation_.inputs[1], frame.npcId));
        ++counters_.requests;
        SessionLogPrintf("npc: creation requested");
    }
    // Has to follow the request, which is built from these two slots.
    clearCreationSlot(0);
    clearCreationSlot(1);
}

// ---- Replies and the frame step -------------------------------------------------------------

bool CombinationWindows::applyReply(const WorldPacket& packet)
{
    // False only for opcodes of other features. A reply that can't be read, or one that comes
    // without a world, is still taken.
    if (packet.opcode != kOpcodeRemake && packet.opcode != kOpcodeCreation)
        return false;
    const std::optional<CombinationReply> reply = ParseCombinationReply(packet);
    WorldState* world = host_.world();
    if (!reply || !world)
        return true;
    bool stored = false;
    if (reply->code == 0)
    {
        // The lock covers just the inventory write and is released before the sound and the log
        // below.
        CombinationLock lock(world->mutex);
        if (reply->bag < 6 && reply->cell < 24)
            world->inventory.at(reply->bag, reply->cell) = reply->item;
        // The higher revision is what tells readers that compare it, such as update, to look
        // again.
        ++world->inventory.revision;
        stored = true;
    }
    if (stored)
    {
        // The address waits here until update runs for an open window, which then fills its result
        // slot.
        pendingResultSet_ = true;
        pendingResultCell_ = {reply->bag, reply->cell, true};
        ++counters_.produced;
        host_.playUiSound(14);
        SessionLogPrintf("npc: %s produced item %u/%u in %u/%u", packet.opcode == kOpcodeRemake ? "remake" : "creation",
                         static_cast<unsigned>(reply->item.type), static_cast<unsigned>(reply->item.typeId),
                         static_cast<unsigned>(reply->bag), static_cast<unsigned>(reply->cell));
        return true;
    }
    SessionLogPrintf("npc: 0x%04X refused with code %u", static_cast<unsigned>(packet.opcode),
                     static_cast<unsigned>(reply->code));
    if (packet.opcode == kOpcodeCreation)
    {
        // Code 2 alone has a chat line for the creation; other codes go only to the log.
        if (reply->code == 2)
            host_.chatLine(kRefusalChannel, host_.messageText(2030));
        return true;
    }
    // The remake tells two refusals apart, 2 with message 5511 and 3 with 5513; other codes stay
    // in the log without a sound.
    if (reply->code == 2 || reply->code == 3)
    {
        host_.chatLine(kItemNoticeChannel, host_.messageText(reply->code == 2 ? 5511 : 5513));
        host_.playUiSound(15);
    }
    return true;
}

// The frame step of one window: it takes over a pending result, empties slots touched by a move or
// whose item has gone, and runs the remake's glow. A window whose kind is no longer the current
// one is reset instead.
void CombinationWindows::update(std::int32_t kind, std::int32_t currentKind, std::uint32_t now)
{
    CombinationWindowState& s = stateOf(kind);
    if (!s.open)
        return;
    if (currentKind != kind)
    {
        reset(kind);
        return;
    }
    if (!host_.world())
        return;
    const bool remake = IsRemake(kind);
    if (pendingResultSet_)
    {
        // The remake takes the result once and starts its glow. The creation keeps it pending,
        // sets and marks the slot again each frame, and stops when clearCreationSlot(2) or a reset
        // drops it.
        s.result = pendingResultCell_;
        if (remake)
        {
            s.glowOn = true;
            s.glowDeadline = now + kRemakeGlowMs;
            s.glowFalling = false;
            pendingResultSet_ = false;
        }
        else
            mark(s.result);
    }
    // Taken after the result slot is filled, so the checks below cover the new item as well.
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    const std::size_t inputs = CombinationInputCount(kind);
    // The remake's result has no mark to free, while the creation's must go through
    // clearCreationSlot or the pending address would bring it back.
    const auto emptySlot = [&](std::size_t index) {
        if (index == inputs)
        {
            if (remake)
                s.result = {};
            else
                clearCreationSlot(2);
        }
        else
        {
            unmark(s.inputs[index]);
            s.inputs[index] = {};
        }
    };
    const auto slotAt = [&](std::size_t index) -> const WindowSlot& { return index == inputs ? s.result : s.inputs[index]; };
    if (inventory && inventory->revision != s.seenRevision)
    {
        // The last move as two addresses, bag and cell of each end. A slot naming either one no
        // longer holds what the player put there.
        const std::array<std::uint8_t, 4>& changed = inventory->lastMove;
        bool matched = false;
        // One slot is emptied per frame, and the revision counts as seen only when none matches.
        // For a move from 1/2 to 1/5 with both cells used as inputs, the first frame empties one,
        // the second the other, and the third accepts the revision.
        for (std::size_t i = 0; i <= inputs && !matched; ++i)
        {
            const WindowSlot& slot = slotAt(i);
            if (SlotNames(slot, changed[0], changed[1]) || SlotNames(slot, changed[2], changed[3]))
            {
                emptySlot(i);
                host_.endSheetCarry();
                matched = true;
            }
        }
        if (!matched)
            s.seenRevision = inventory->revision;
    }
    for (std::size_t i = 0; i <= inputs; ++i)
    {
        const WindowSlot& slot = slotAt(i);
        if (!slot.used)
            continue;
        const std::optional<InventoryItem> item = itemAt(inventory, slot);
        // Catches what the move check doesn't, such as a cell emptied in another way or an item
        // without a definition.
        if (!item || !hasDefinition(*item))
            emptySlot(i);
    }
    if (remake && s.glowOn && s.result.used)
    {
        // The unsigned difference read as signed holds when the clock wraps: a deadline of 0x10
        // with now at 0xFFFFFFF0 leaves 32. A deadline that has passed gives a negative number and
        // ends the glow.
        const std::int32_t left = static_cast<std::int32_t>(s.glowDeadline - now);
        if (left > 0)
        {
            // By value: the interface's own timed panel takes its flag by reference.
            s.glowAlpha = TimedPanelAlpha(static_cast<std::uint32_t>(left), static_cast<bool>(s.glowFalling));
            // The last 200 milliseconds fade out, starting with the next frame: at 200 left the
            // rising alpha is 150, and at 199 the falling one is 99.
            if (left <= 200)
                s.glowFalling = true;
        }
        else
        {
            s.glowOn = false;
            s.glowDeadline = 0;
            s.glowFalling = false;
            s.glowAlpha = 0;
        }
    }
}

// ---- The view -------------------------------------------------------------------------------

CombinationWindowView CombinationWindows::view(std::int32_t kind, const NpcWindowFrame& frame, bool dialogActive,
                                               std::int32_t mouseX, std::int32_t mouseY)
{
    // Returned with its defaults when the window is closed, another kind is in front or the dialog
    // is not active.
    CombinationWindowView v;
    const CombinationWindowState& s = stateOf(kind);
    if (!s.open || frame.kind != kind || !dialogActive)
        return v;
    const bool remake = IsRemake(kind);
    const std::int32_t rx = mouseX - s.x, ry = mouseY - s.y;
    v.open = true;
    v.remake = remake;
    v.x = s.x;
    v.y = s.y;
    v.titleSprite = frame.titleSprite;
    v.closeState = NpcButtonState(OnCombinationClose(rx, ry), frame.pressedPart, kNpcPressedClose);
    v.cancelState = NpcButtonState(OnCombinationCancel(kind, rx, ry), frame.pressedPart, kNpcPressedFirstButton);
    // State 3 shows the button disabled, by the same test that makes press ignore it.
    v.randomState = CombinationInputsUsed(kind, s)
                        ? NpcButtonState(OnCombinationRandom(kind, rx, ry), frame.pressedPart, kNpcPressedSecondButton)
                        : 3;
    v.scrollBar = NpcDescriptionScrollBar(kCombinationDescription, s.description, s.x, s.y);
    if (auto name = NpcHeaderText(frame.npcName, kNpcNameColour, s.x, 65, s.y + 58))
        v.texts.push_back(std::move(*name));
    AppendNpcDescriptionTexts(kCombinationDescription, s.description, s.x, s.y, v.texts);
    if (auto title = NpcHeaderText(frame.serviceTitle, kNpcWhite, s.x, 65, s.y + 19))
        v.outlinedTexts.push_back(std::move(*title));
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    const std::size_t inputs = CombinationInputCount(kind);
    for (std::size_t i = 0; i <= inputs; ++i)
    {
        const WindowSlot& slot = i == inputs ? s.result : s.inputs[i];
        const CombinationSquare& square = CombinationSquareOf(kind, i);
        std::optional<InventoryItem> item = itemAt(inventory, slot);
        if (!item)
        {
            if (!remake && i == 1)
            {
                // The empty vial slot shows what belongs there, in red.
                InventoryItem placeholder;
                placeholder.type = 0x65;
                placeholder.typeId = 0x08;
                placeholder.occupied = true;
                v.placedItems.push_back({placeholder, s.x + square.iconX, s.y + square.iconY, 0xFFFF0000});
            }
            continue;
        }
        // Changes only this copy: the creation's first slot shows the 2 it requires and the others
        // 1, however large the stack in the bag is.
        item->count = !remake && i == 0 ? 2 : 1;
        v.placedItems.push_back({*item, s.x + square.iconX, s.y + square.iconY, 0xFFFFFFFF});
        if (OnCombinationSquare(square, rx, ry))
        {
            v.tooltipItem = *item;
            // The item is shown in the tooltip even without a definition; only its name is then
            // left out.
            if (const ItemDefinitionMap* definitions = host_.itemDefinitions())
                if (const auto found = definitions->find(item->key()); found != definitions->end())
                    v.tooltipName = found->second.displayName;
        }
    }
    // The item is looked up again, so the flare goes out with it even while the glow is still
    // running.
    if (remake && s.glowOn && itemAt(inventory, s.result))
    {
        v.flareShown = true;
        v.flareX = s.x + 325;
        v.flareY = s.y + 249;
        v.flareAlpha = s.glowAlpha;
    }
    if (s.heldSlot >= 0)
    {
        const WindowSlot& slot =
            static_cast<std::size_t>(s.heldSlot) == inputs ? s.result : s.inputs[static_cast<std::size_t>(s.heldSlot)];
        // The held item is drawn at half opacity with its centre on the cursor, 16 being half of
        // 32. It stays visible in its slot too, as nothing moves before the release.
        if (const std::optional<InventoryItem> item = itemAt(inventory, slot))
            v.heldItem = {{*item, mouseX - 16, mouseY - 16, 0x7FFFFFFF}, true};
    }
    v.mouseX = mouseX;
    v.mouseY = mouseY;
    return v;
}

} // namespace native
