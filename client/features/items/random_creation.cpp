/*
 * Turns three material items and a catalyst stack from the bags into one server request, and
 * writes the item the reply describes back into the bags. The free functions hold the item rules
 * and the packet layouts, while the window keeps cells that store bag addresses, not items, and
 * looks the contents up in a fresh inventory snapshot when it needs them. A filled cell keeps its
 * bag slot marked busy, so filling and emptying go through paired helpers. An item enters by right
 * click or drop, a catalyst only after its quantity is confirmed, and send() empties the input
 * cells. A reply only notes the result's address; the next update() puts it in the result cell and
 * also drops cells whose items moved or vanished.
 */
#include "client/features/items/random_creation.h"

#include "client/features/items/item_kinds.h"
#include "client/features/items/item_service_fields.h"
#include "client/features/items/service_window_frame.h"
#include "client/foundation/session_log.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <mutex>

namespace native
{

namespace
{

constexpr ServiceBox kCreationClose{483, 3, 22, 22};
constexpr ServiceBox kCreationCancel{97, 302, 66, 26};
constexpr ServiceBox kCreationRandom{349, 390, 65, 27};
// Indexed like the window's cells: three materials, the catalyst, then the result. The top row is
// spaced 53 pixels apart (308, 361, 414), the side of a drop square, so neighbouring drop squares
// meet without overlapping.
constexpr std::array<std::array<std::int32_t, 2>, 5> kCreationCells{
    {{308, 94}, {361, 94}, {414, 94}, {361, 202}, {361, 320}}};

// The 32 x 32 cells; a drop counts on the 53 x 53 square 8 pixels up and left of a cell.
std::optional<std::int32_t> CreationCellAt(std::int32_t x, std::int32_t y, bool drop)
{
    return ServiceCellAt(kCreationCells, x, y, drop);
}

// Reads a little-endian 16-bit value. A record too short to hold it gives 0, which stays under the
// threshold of 36 in RandomCreationCatalystNeed, so such a material asks for no catalyst.
std::uint16_t CreationCreationGrade(const ItemDefinition& definition)
{
    const auto& r = definition.rawRecord;
    if (r.size() < kItemCreationGradeOffset + 2)
        return 0;
    return static_cast<std::uint16_t>(r[kItemCreationGradeOffset] | r[kItemCreationGradeOffset + 1] << 8);
}

} // namespace

bool IsRandomCreationReply(std::uint16_t opcode)
{
    // A reply carries the same opcode as its request, so the two constants serve both directions.
    return opcode == kOpcodeRandomCreationTessera || opcode == kOpcodeRandomCreationVarudez;
}

// Byte layout of a success: 0 result, 1 group, 2 slot, 3 type, 4 type id, 5-6 durability, 7-12
// gems, 13 count, 14-34 craft code.
std::optional<ItemResultReply> ParseItemResultReply(const std::vector<std::uint8_t>& p)
{
    if (p.empty())
        return std::nullopt;
    ItemResultReply r;
    r.result = p[0];
    // This test must precede the length check, since a failure may be a single byte; {3} parses to
    // result 3 with the other fields left at zero.
    if (r.result != 0)
        return r;
    if (p.size() < 35)
        return std::nullopt;
    r.group = p[1];
    r.slot = p[2];
    r.type = p[3];
    r.typeId = p[4];
    // Low byte first: 0x2C 0x01 gives 0x012C, which is 300.
    r.durability = static_cast<std::uint16_t>(p[5] | p[6] << 8);
    std::copy(p.begin() + 7, p.begin() + 13, r.gems.begin());
    r.count = p[13];
    std::copy(p.begin() + 14, p.begin() + 35, r.craftCode.begin());
    return r;
}

bool ApplyItemResult(AuthoritativeInventory& inventory, const ItemResultReply& reply)
{
    // The bags are 6 groups of 24 slots. The indices come straight from the packet, so they are
    // checked before at() is called with them.
    if (reply.result != 0 || reply.group >= 6 || reply.slot >= 24)
        return false;
    InventoryItem& item = inventory.at(reply.group, reply.slot);
    // An empty slot may still hold bytes of its former item, so it is reset first. An occupied
    // slot keeps whatever fields the reply does not carry.
    if (!item.occupied)
    {
        item = InventoryItem{};
        item.occupied = true;
    }
    item.type = reply.type;
    item.typeId = reply.typeId;
    item.count = reply.count;
    item.durability = reply.durability;
    item.gems = reply.gems;
    // Up to the NUL, zero-filled behind it, so that equal items stay equal.
    item.craftCode = {};
    // Without a NUL, find returns the end and all 21 characters are copied.
    const auto end = std::find(reply.craftCode.begin(), reply.craftCode.end(), '\0');
    std::copy(reply.craftCode.begin(), end, item.craftCode.begin());
    return true;
}

// The three material cells share one rule, so only cell 3 is told apart. The definition is tested
// first because the field readers below dereference it.
std::uint8_t RandomCreationCellRule(std::int32_t cell, std::uint8_t mode, std::uint8_t type,
                                    const ItemDefinition* definition)
{
    if (definition == nullptr)
        return 5;
    const std::uint8_t kind = ItemKindOfType(type);
    const ItemRecordFields fields = ReadItemRecordFields(*definition);
    if (cell == 3)
    {
        // Each mode has its own catalyst character: 'U' for mode 0, a backslash otherwise. A 'U'
        // item offered in mode 1 falls through to the refusal.
        if (fields.specialCode == (mode == 0 ? 'U' : '\\'))
            return 2;
        // Materials offered to the catalyst cell are ignored without a message, which lets
        // sendItem pass a fourth material here without troubling the player.
        return kind == 30 || kind == 95 ? 3 : 4;
    }
    const std::uint8_t grade = ReadItemServiceFields(*definition).costGrade;
    // Mode 0 goes by the item's kind, and a cost grade of 30 or 99 shuts a Tessera out. Mode 1
    // below goes by the raw type and reads no grade.
    if (kind == 30 && mode == 0 && grade != 30 && grade != 99)
        return 0;
    if (type == 95 && mode == 1)
        return 1;
    return 4;
}

// Mode 1 needs a single catalyst as soon as one material is in. Otherwise each filled cell with a
// creation grade of 36 or more adds one, so grades 36, 35 and 36 need 2 and the result never
// exceeds 3. A material without a definition adds nothing in that case.
std::uint8_t RandomCreationCatalystNeed(std::uint8_t mode,
                                        const std::array<const ItemDefinition*, 3>& materials,
                                        const std::array<bool, 3>& filled)
{
    std::uint8_t need = 0;
    for (std::size_t i = 0; i < 3; ++i)
    {
        if (!filled[i])
            continue;
        if (mode == 1)
            return 1;
        if (materials[i] != nullptr && CreationCreationGrade(*materials[i]) >= 36)
            ++need;
    }
    return need;
}

bool RandomCreationReady(const std::array<bool, 3>& filled, std::uint8_t need, std::uint8_t catalystCount)
{
    return filled[0] && filled[1] && filled[2] && (need == 0 || catalystCount >= need);
}

std::uint8_t RandomCreationPlaceholderId(std::uint8_t mode)
{
    return mode == 0 ? 247 : 248;
}

// Payload of 13 bytes: 0-2 the material groups, 3-5 their slots, 6-7 the catalyst's group and
// slot, 8 its count, 9-12 the NPC id with the low byte first. Groups and slots stand in separate
// runs, not in pairs.
WorldPacket BuildRandomCreationRequest(std::uint8_t mode, const std::array<RandomCreationCell, 4>& cells,
                                       std::uint8_t catalystCount, std::uint32_t npcId)
{
    WorldPacket packet{mode == 0 ? kOpcodeRandomCreationTessera : kOpcodeRandomCreationVarudez,
                       std::vector<std::uint8_t>(13, 0)};
    std::vector<std::uint8_t>& p = packet.payload;
    for (std::size_t i = 0; i < 3; ++i)
    {
        // 0xFF marks an empty cell; group 0 could not, because it is a real bag group.
        p[i] = cells[i].filled ? InventoryAddressGroup(cells[i].address) : 0xFF;
        p[3 + i] = cells[i].filled ? InventoryAddressSlot(cells[i].address) : 0;
    }
    p[6] = cells[3].filled ? InventoryAddressGroup(cells[3].address) : 0xFF;
    p[7] = cells[3].filled ? InventoryAddressSlot(cells[3].address) : 0;
    p[8] = cells[3].filled ? catalystCount : 0;
    for (int i = 0; i < 4; ++i)
        p[9 + i] = static_cast<std::uint8_t>(npcId >> (8 * i));
    return packet;
}

// ---- The window -----------------------------------------------------------------------------

std::optional<AuthoritativeInventory> RandomCreationWindow::snapshot()
{
    // The caller gets its own copy, so later changes to the world do not show in it. None means
    // there is no inventory to work with, and callers then do nothing.
    return ServiceInventorySnapshot(host_.world());
}

// Null covers several cases alike: no definition table, an invalid address, an empty slot or an
// unlisted item. RandomCreationCellRule answers it with 5, and update() empties the cell.
const ItemDefinition* RandomCreationWindow::definitionAt(const AuthoritativeInventory& inventory,
                                                         InventoryAddress address) const
{
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    if (definitions == nullptr || !InventoryAddressValid(address))
        return nullptr;
    const InventoryItem& item = inventory.at(InventoryAddressGroup(address), InventoryAddressSlot(address));
    return item.occupied ? FindItemDefinition(*definitions, item.type, item.typeId) : nullptr;
}

// Worked out anew from the given inventory on every call and not stored, so it follows each change
// of material. The catalyst and result cells play no part.
std::uint8_t RandomCreationWindow::need(const AuthoritativeInventory& inventory) const
{
    std::array<const ItemDefinition*, 3> materials{};
    std::array<bool, 3> filled{};
    for (std::size_t i = 0; i < 3; ++i)
    {
        filled[i] = state_.cells[i].filled;
        if (filled[i])
            materials[i] = definitionAt(inventory, state_.cells[i].address);
    }
    return RandomCreationCatalystNeed(state_.mode, materials, filled);
}

void RandomCreationWindow::open(std::uint8_t mode, const std::u16string& title,
                                const std::u16string& subtitle)
{
    // Closing first releases the busy marks of a window that is still open; it has to come before
    // the new state is filled in, because close() resets that state.
    close();
    if (!host_.sheetOpen())
    {
        host_.endCarry();
        host_.openSheet();
    }
    state_.active = true;
    state_.mode = mode;
    const auto [sheetX, sheetY] = host_.sheetOrigin();
    // Left of the bag sheet, or right of it when the left is off the screen.
    state_.origin = {sheetX - kRandomCreationWidth >= 0 ? sheetX - kRandomCreationWidth : sheetX + 452,
                     std::max(0, sheetY)};
    state_.title = title;
    state_.subtitle = subtitle;
    state_.description = host_.wrapText(host_.messageText(mode == 0 ? 5522 : 5523), 193);
    if (WorldState* world = host_.world())
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        // Moves confirmed before the window opened must not empty its cells, so update() counts
        // from here.
        state_.movesSeen = world->inventory.movesConfirmed;
    }
}

void RandomCreationWindow::close()
{
    if (!state_.active)
        return;
    // The cells go one by one before the state is reset, because their addresses are needed to
    // free the busy marks in the bags.
    for (std::int32_t i = 0; i < 5; ++i)
        clearCell(i);
    if (host_.quantityPopupOpen(kQuantityRandomCreationCatalyst))
        host_.closeQuantityPopup();
    state_ = RandomCreationState{};
}

// The one way to empty a cell: it frees the bag slot's mark and resets what belongs to that cell.
// Emptying cell 4 also drops resultShown, otherwise the next update() would put the result
// straight back. An already empty cell is harmless here.
void RandomCreationWindow::clearCell(std::int32_t cell)
{
    RandomCreationCell& c = state_.cells[cell];
    if (c.filled)
        host_.busyCells().mark(InventoryAddressGroup(c.address), InventoryAddressSlot(c.address), 0);
    c = {};
    if (cell == 3)
        state_.catalystCount = 0;
    if (cell == 4)
        state_.resultShown = false;
}

void RandomCreationWindow::markResult(InventoryAddress address)
{
    state_.resultAddress = address;
    state_.resultShown = true;
}

// Does not release what the cell held before, so callers run clearCell on it first.
void RandomCreationWindow::setCell(std::int32_t cell, InventoryAddress address)
{
    // Comes before the new mark: if the item placed is the shown result itself, clearing
    // afterwards would free the slot that has just become busy.
    clearCell(4);
    state_.cells[cell] = {address, true};
    host_.busyCells().mark(InventoryAddressGroup(address), InventoryAddressSlot(address), 1);
    SessionLogPrintf("items: random creation cell %d holds %u %u", static_cast<int>(cell),
                     static_cast<unsigned>(InventoryAddressGroup(address)),
                     static_cast<unsigned>(InventoryAddressSlot(address)));
}

// Handles both drops and right clicks. Cell 4 is rejected because the result is never placed by
// hand, and an empty bag slot is passed over.
void RandomCreationWindow::placeInCell(std::int32_t cell, InventoryAddress address)
{
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    if (!inventory || !InventoryAddressValid(address) || cell < 0 || cell > 3)
        return;
    const InventoryItem& item = inventory->at(InventoryAddressGroup(address), InventoryAddressSlot(address));
    if (!item.occupied)
        return;
    switch (RandomCreationCellRule(cell, state_.mode, item.type, definitionAt(*inventory, address)))
    {
    case 0:
    case 1:
        clearCell(cell);
        // An item already lying in another cell is taken out there, so one bag slot does not fill
        // two material cells. This runs before setCell, since clearing later would remove the
        // fresh busy mark.
        for (std::int32_t i = 0; i < 4; ++i)
            if (state_.cells[i].filled && state_.cells[i].address == address)
                clearCell(i);
        setCell(cell, address);
        break;
    case 2:
    {
        // A stack smaller than the need opens no popup: with three materials of grade 36, a stack
        // of 2 is passed over. Otherwise only the address is remembered, and the cell stays as it
        // is until confirmQuantity.
        const std::uint8_t needed = need(*inventory);
        if (item.count >= needed)
        {
            state_.pendingCatalyst = address;
            host_.openQuantityPopup(kQuantityRandomCreationCatalyst, address,
                                    std::min<std::int32_t>(item.count, 3));
        }
        break;
    }
    case 3:
        break;
    // Refused and unknown items get the same chat message.
    default:
        host_.chatText(31, host_.messageText(494));
        break;
    }
}

void RandomCreationWindow::sendItem(InventoryAddress address)
{
    // The search for the item runs over the input cells before any free one is looked for, so a
    // second click removes instead of adding. Otherwise the first empty cell is tried and no later
    // one, even if the item is refused there. With all four full, nothing happens.
    for (std::int32_t i = 0; i < 4; ++i)
        if (state_.cells[i].filled && state_.cells[i].address == address)
        {
            clearCell(i);
            return;
        }
    for (std::int32_t i = 0; i < 4; ++i)
        if (!state_.cells[i].filled)
        {
            placeInCell(i, address);
            return;
        }
}

// Answers the popup opened by placeInCell. The need is worked out again because materials may have
// changed in the meantime; a quantity below it leaves the cells alone and keeps the pending
// address for another try.
void RandomCreationWindow::confirmQuantity(std::int32_t quantity)
{
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    if (!state_.active || !inventory || quantity < need(*inventory) || quantity <= 0)
        return;
    clearCell(3);
    clearCell(4);
    setCell(3, state_.pendingCatalyst);
    // Set last, because clearCell(3) puts the count back to zero.
    state_.catalystCount = static_cast<std::uint8_t>(std::min(quantity, 255));
}

// Goes by the live need, so adding a high-grade material after the catalyst can make the window
// unready again.
bool RandomCreationWindow::ready()
{
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    if (!inventory)
        return false;
    return RandomCreationReady({state_.cells[0].filled, state_.cells[1].filled, state_.cells[2].filled},
                               need(*inventory), state_.catalystCount);
}

void RandomCreationWindow::send()
{
    WorldState* world = host_.world();
    // ready() takes its snapshot before the world mutex is locked below, so the lock is held only
    // for building and queuing the packet.
    if (world == nullptr || !ready())
        return;
    std::array<RandomCreationCell, 4> cells{state_.cells[0], state_.cells[1], state_.cells[2],
                                            state_.cells[3]};
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        world->outgoingPackets.push_back(
            BuildRandomCreationRequest(state_.mode, cells, state_.catalystCount, host_.serviceNpcId()));
    }
    ++requests_;
    SessionLogPrintf("items: random creation request in mode %u with %u catalysts",
                     static_cast<unsigned>(state_.mode), static_cast<unsigned>(state_.catalystCount));
    // The cells are emptied at once, without waiting for the reply, which also stops a second
    // click from repeating the request. It follows the packet and the log line because clearing
    // cell 3 zeroes the catalyst count.
    for (std::int32_t i = 0; i < 4; ++i)
        clearCell(i);
}

// True means the opcode belongs here, not that an item was made; a failure or a malformed payload
// is swallowed too. The item is written even when the window has been closed, and only the result
// mark depends on it being open.
bool RandomCreationWindow::handleReply(const WorldPacket& packet)
{
    if (!IsRandomCreationReply(packet.opcode))
        return false;
    const std::optional<ItemResultReply> reply = ParseItemResultReply(packet.payload);
    WorldState* world = host_.world();
    if (!reply || reply->result != 0 || world == nullptr)
        return true;
    bool wrote = false;
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        wrote = ApplyItemResult(world->inventory, *reply);
        // Raised under the same lock as the write, so a reader holding the mutex sees the item and
        // the new revision together.
        if (wrote)
            ++world->inventory.revision;
    }
    if (!wrote)
        return true;
    SessionLogPrintf("items: random creation made item %u/%u in %u %u", static_cast<unsigned>(reply->type),
                     static_cast<unsigned>(reply->typeId), static_cast<unsigned>(reply->group),
                     static_cast<unsigned>(reply->slot));
    if (state_.active)
    {
        // Only the address is noted; update() fills cell 4 and marks the slot busy.
        state_.resultAddress = MakeInventoryAddress(reply->group, reply->slot);
        state_.resultShown = true;
    }
    host_.uiSound(14);
    return true;
}

void RandomCreationWindow::update()
{
    if (!state_.active)
        return;
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    if (!inventory)
        return;
    // While an item is being carried the check waits, and movesSeen stays behind so that the move
    // is handled later.
    if (inventory->movesConfirmed != state_.movesSeen && !host_.carriedItem())
    {
        const auto& m = inventory->lastMove;
        bool matched = false;
        for (std::int32_t i = 0; i < 5 && !matched; ++i)
        {
            const RandomCreationCell& c = state_.cells[i];
            const std::uint8_t g = InventoryAddressGroup(c.address), s = InventoryAddressSlot(c.address);
            // The last move holds two group and slot pairs, and a cell is affected if it points at
            // either of them.
            if (c.filled && ((g == m[0] && s == m[1]) || (g == m[2] && s == m[3])))
            {
                clearCell(i);
                // Drops a press in progress, so that mouseUp does not act on a cell that has just
                // been emptied.
                state_.pressedCell = -1;
                matched = true;
            }
        }
        // Stored only when no cell matches. After a match the same move is looked at again on the
        // next update, so a move that touches two cells empties both, one per call.
        if (!matched)
            state_.movesSeen = inventory->movesConfirmed;
    }
    if (state_.resultShown && (!state_.cells[4].filled || state_.cells[4].address != state_.resultAddress))
    {
        // clearCell(4) resets resultShown, so the flag is kept aside and put back; without that,
        // the mark would be lost as the cell is filled.
        const bool shown = state_.resultShown;
        clearCell(4);
        state_.cells[4] = {state_.resultAddress, true};
        state_.resultShown = shown;
        host_.busyCells().mark(InventoryAddressGroup(state_.resultAddress),
                               InventoryAddressSlot(state_.resultAddress), 1);
    }
    // Catches items that vanished without a matching move, such as a slot emptied by the server.
    for (std::int32_t i = 0; i < 5; ++i)
        if (state_.cells[i].filled && definitionAt(*inventory, state_.cells[i].address) == nullptr)
            clearCell(i);
}

// Buttons only record the press here and act in mouseUp. The window body is tested last, since it
// lies under everything else and would turn each click into a drag. Pressing an empty cell is
// consumed but records no cell.
bool RandomCreationWindow::mouseDown(std::int32_t x, std::int32_t y)
{
    if (!state_.active)
        return false;
    state_.pressedPart = 0;
    state_.pressedCell = -1;
    const std::int32_t rx = x - state_.origin[0], ry = y - state_.origin[1];
    if (kCreationClose.contains(rx, ry))
        state_.pressedPart = 1;
    else if (kCreationCancel.contains(rx, ry))
        state_.pressedPart = 2;
    else if (kCreationRandom.contains(rx, ry))
        state_.pressedPart = 3;
    else if (kServiceScrollBar.contains(rx, ry))
        ScrollServiceDescription(ry, state_.description.size(), state_.descriptionScroll);
    else if (const auto cell = CreationCellAt(rx, ry, false))
        state_.pressedCell = state_.cells[*cell].filled ? *cell : -1;
    else if (rx >= 0 && ry >= 0 && rx < kRandomCreationWidth && ry < kRandomCreationHeight)
        StartServiceWindowDrag(state_.pressedPart, state_.dragOffset, rx, ry);
    else
        return false;
    return true;
}

bool RandomCreationWindow::mouseMove(std::int32_t x, std::int32_t y)
{
    return state_.active && DragServiceWindow(state_.origin, state_.pressedPart, state_.dragOffset, x, y);
}

bool RandomCreationWindow::mouseUp(std::int32_t x, std::int32_t y)
{
    if (!state_.active)
        return false;
    // The press is copied and cleared first, so no path below leaves a button or a drag active.
    const std::int32_t part = state_.pressedPart, pressedCell = state_.pressedCell;
    state_.pressedPart = 0;
    state_.pressedCell = -1;
    const std::int32_t rx = x - state_.origin[0], ry = y - state_.origin[1];
    const bool inWindow = rx >= 0 && ry >= 0 && rx < kRandomCreationWidth && ry < kRandomCreationHeight;
    if (part == 1 && kCreationClose.contains(rx, ry))
    {
        close();
        host_.closeInteraction();
        return true;
    }
    if (part == 2 && kCreationCancel.contains(rx, ry))
    {
        close();
        host_.backToServiceMenu();
        return true;
    }
    if (part == 3 && kCreationRandom.contains(rx, ry))
    {
        send();
        return true;
    }
    if (pressedCell >= 0)
    {
        // Letting go anywhere but on the same cell takes the item out. Outside all cells the
        // lookup is empty, which also compares unequal.
        if (CreationCellAt(rx, ry, false) != pressedCell)
            clearCell(pressedCell);
        return true;
    }
    if (const std::optional<InventoryAddress> carried = host_.carriedItem())
        if (const auto cell = CreationCellAt(rx, ry, true); cell && *cell < 4)
        {
            host_.endCarry();
            placeInCell(*cell, *carried);
            return true;
        }
    // A drag or button press that ends outside the window is still consumed, so it does not reach
    // what lies below.
    return inWindow || part != 0;
}

ItemCraftWindowView RandomCreationWindow::view(std::int32_t mouseX, std::int32_t mouseY)
{
    ItemCraftWindowView v;
    if (!state_.active)
        return v;
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    // Returns a view that is not open, though the window's own state stays active.
    if (!inventory || definitions == nullptr)
        return v;
    const auto [ox, oy] = state_.origin;
    v.open = true;
    v.variant = state_.mode == 1;
    v.x = ox;
    v.y = oy;
    v.mouseX = mouseX;
    v.mouseY = mouseY;
    const std::int32_t rx = mouseX - ox, ry = mouseY - oy;
    const auto state = [&](const ServiceBox& box, std::int32_t part)
    { return ServiceButtonState(box, rx, ry, state_.pressedPart == part); };
    v.closeState = state(kCreationClose, 1);
    v.cancelState = state(kCreationCancel, 2);
    // An unready window shows state 3 whatever the mouse does.
    v.actionState = ready() ? state(kCreationRandom, 3) : 3;
    v.headerTexts.push_back({state_.title, ox + 65, oy + 22, 0xFFFFCF73});
    v.headerTexts.push_back({state_.subtitle, ox + 65, oy + 46, 0xFFFFFFFF});
    ShowServiceDescription(v.texts, v.scrollBar, state_.description, state_.descriptionScroll, ox, oy);
    const std::optional<std::int32_t> hovered = CreationCellAt(rx, ry, false);
    InventoryItem hoveredItem;
    for (std::int32_t i = 0; i < 5; ++i)
    {
        const RandomCreationCell& c = state_.cells[i];
        InventoryItem item;
        std::uint32_t tint = 0xFFFFFFFF;
        if (c.filled)
        {
            item = inventory->at(InventoryAddressGroup(c.address), InventoryAddressSlot(c.address));
            // The bag stack's own count is replaced: the catalyst shows the chosen amount, and the
            // other cells show 1.
            item.count = i == 3 ? state_.catalystCount : 1;
        }
        else if (i == 3)
        {
            item.type = 100;
            item.typeId = RandomCreationPlaceholderId(state_.mode);
            item.count = need(*inventory);
            item.occupied = true;
            tint = 0xFFFF0000;
        }
        else
            continue;
        v.items.push_back({item, ox + kCreationCells[i][0], oy + kCreationCells[i][1], tint});
        if (hovered == i)
            hoveredItem = item;
        if (state_.pressedCell == i && c.filled)
        {
            v.held.shown = true;
            // Half of the 32-pixel icon, which centres it on the mouse.
            v.held.icon = {item, mouseX - 16, mouseY - 16};
        }
    }
    // Stays false when no filled or placeholder cell is hovered, and also when the bag slot behind
    // a cell has become empty.
    if (hoveredItem.occupied)
        if (const ItemDefinition* d = FindItemDefinition(*definitions, hoveredItem.type, hoveredItem.typeId))
        {
            v.tooltipName = ServiceItemName(*d);
            v.tooltipItem = hoveredItem;
        }
    return v;
}

} // namespace native
