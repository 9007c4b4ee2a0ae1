/*
 * Runs the cube window from the right click that opens it to the server's answer. An item sent or
 * dropped into the first cell goes through check(), which applies CheckVarudezCombine to a copy of
 * the inventory and remembers the target that combine() later sends. The cells store bag addresses
 * rather than items, so update() and view() look the items up again each time. Bag slots in use
 * are marked busy in the host and freed by clearCell() and close(). The reply is handled whether
 * or not the window is still open, since combine() closes it at once.
 */
#include "client/features/items/varudez_cube.h"

#include "client/foundation/session_log.h"

#include "client/features/items/service_window_frame.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <mutex>

namespace native
{

namespace
{

// Boxes are relative to the window's origin, so the mouse handlers and view() subtract the origin
// before testing them.
constexpr ServiceBox kCubeClose{392, 2, 22, 22};
constexpr ServiceBox kCubeCancel{337, 208, 66, 26};
constexpr ServiceBox kCubeCombine{266, 208, 65, 27};
constexpr ServiceBox kCubeBody{0, 0, kVarudezCubeWidth, kVarudezCubeHeight};
constexpr std::array<std::array<std::int32_t, 2>, 2> kCubeCells{{{320, 22}, {320, 129}}};
// The description stands left of the cells, above the buttons.
constexpr std::size_t kCubeDescriptionRows = 9;
constexpr std::uint32_t kCubeDescription = 510;
constexpr std::uint32_t kCubeCreated = 52;
constexpr int kCubeRefusalChannel = 12;
constexpr int kCubeCreatedChannel = 5;

// Falls back to the display name when there is no nameText. Each UTF-16 unit from 0x80 up becomes
// one '?', since the result is a byte string.
std::string CubeItemName(const ItemDefinition& definition)
{
    if (!definition.nameText.empty())
        return definition.nameText;
    std::string out;
    for (const char16_t c : definition.displayName)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

} // namespace

// The reply carries the same opcode as the request.
bool IsVarudezCubeReply(std::uint16_t opcode)
{
    return opcode == kOpcodeVarudezCube;
}

bool IsItemServiceWindowOpen(std::int32_t serviceKind)
{
    switch (serviceKind)
    {
    case 7:
    case 13:
    case 14:
    case 15:
    case 17:
    case 18:
    case 21:
    case 22:
        return true;
    default:
        return false;
    }
}

// The payload is four bytes: where the cube lies, then which Varudez to combine. It names the
// Varudez by type and id, not by the bag slot it was taken from.
WorldPacket BuildVarudezCubeRequest(std::uint8_t cubeGroup, std::uint8_t cubeSlot, std::uint8_t targetType,
                                    std::uint8_t targetId)
{
    WorldPacket packet;
    packet.opcode = kOpcodeVarudezCube;
    packet.payload = {cubeGroup, cubeSlot, targetType, targetId};
    return packet;
}

VarudezCubeRules VarudezCubeRulesFromPru(const PruData& pru)
{
    VarudezCubeRules rules;
    rules.cubeType = pru.itemType;
    rules.cubeId = pru.itemTypeId;
    rules.maxLevel = pru.maxLevel;
    // The table's order is kept on purpose: CheckVarudezCombine takes the first cost row and the
    // first series that fit.
    for (const PruLevelGroup& group : pru.groups)
        rules.levelCosts.push_back({group.level, group.need});
    for (const PruMaterial& material : pru.materials)
        rules.series.push_back({material.weaponType, material.weaponTypeId, material.armorType, material.armorTypeId});
    rules.present = true;
    return rules;
}

// The code starts at 4, becomes 2 once the item has a definition, and turns to 0 or 1 only after
// the series, level and cost have all been found. An early return therefore already carries the
// right refusal.
VarudezCombineCheck CheckVarudezCombine(const VarudezCubeRules& rules, const AuthoritativeInventory& inventory,
                                        const ItemDefinitionMap& definitions, InventoryAddress address)
{
    VarudezCombineCheck out;
    InventoryItem item;
    if (InventoryAddressValid(address))
        item = inventory.at(InventoryAddressGroup(address), InventoryAddressSlot(address));
    // An unoccupied cell is looked up as type 0, id 0. Whatever that finds, it can't pass the type
    // test below, so an empty cell is never combinable.
    const std::uint8_t type = item.occupied ? item.type : 0, id = item.occupied ? item.typeId : 0;
    if (FindItemDefinition(definitions, type, id) == nullptr)
        return out;
    out.code = 2;
    if (type != kVarudezItemType)
        return out;
    std::optional<std::int32_t> first;
    for (const VarudezSeries& s : rules.series)
    {
        // The range is half open: with firstId 11 and maxLevel 10 the ids 11 to 20 belong to the
        // series. A row's second series is tried only when its first does not fit.
        if (s.type == kVarudezItemType && s.firstId <= id && id < s.firstId + rules.maxLevel)
            first = s.firstId;
        else if (s.type2 == kVarudezItemType && s.firstId2 <= id && id < s.firstId2 + rules.maxLevel)
            first = s.firstId2;
        if (first)
            break;
    }
    if (!first)
        return out;
    // Type in the high byte, id in the low one: id 3 gives 0x5F03. combine() and view() take the
    // id back out with & 0xFF.
    out.target = static_cast<std::uint16_t>(kVarudezItemType << 8 | id);
    // With firstId 11, id 13 is level 3. The result is narrowed to a byte, so 256 would wrap to 0,
    // which the next test refuses.
    const std::uint8_t level = static_cast<std::uint8_t>(id - *first + 1);
    if (level == 0 || level > rules.maxLevel)
        return out;
    // The first row whose minimum the level reaches wins, so rows must run from the highest
    // minimum down. With {5, 3} before {1, 8}, level 6 needs 3 and level 2 needs 8; the other way
    // round, level 6 would need 8 too.
    const auto cost = std::find_if(rules.levelCosts.begin(), rules.levelCosts.end(),
                                   [&](const VarudezLevelCost& c) { return c.minLevel <= level; });
    if (cost == rules.levelCosts.end() || cost->count <= 0)
        return out;
    // The need is kept in a byte, as the cell that holds it.
    out.need = static_cast<std::uint8_t>(std::min(cost->count, 255));
    // Adds up all stacks of this exact id in groups 1 to 5, not just the addressed one: stacks of
    // 4 and 3 together meet a need of 7.
    std::int32_t held = 0;
    for (std::uint8_t g = 1; g <= 5; ++g)
        for (std::uint8_t s = 0; s < 24; ++s)
        {
            const InventoryItem& cell = inventory.at(g, s);
            if (cell.occupied && cell.type == kVarudezItemType && cell.typeId == id)
                held += cell.count;
        }
    out.code = held < out.need ? 1 : 0;
    return out;
}

std::uint32_t VarudezCombineMessage(std::uint8_t code)
{
    return code == 1 ? 511 : 494;
}

// ---- The window -----------------------------------------------------------------------------

void VarudezCubeWindow::resetAtWorldEntry(const std::optional<VarudezCubeRules>& rules)
{
    // Must come before the state is replaced: close() needs the old addresses to free the busy bag
    // slots.
    close();
    state_ = VarudezCubeState{};
    rules_ = rules.value_or(VarudezCubeRules{});
    // Set from the optional itself, so passing rules is what enables the cube, whatever their own
    // flag says.
    rules_.present = rules.has_value();
    const auto [w, h] = host_.viewportSize();
    // 210 and 122 are half the window's 420 by 245, rounded down. A 1024 by 768 screen puts the
    // origin at 302, 262.
    state_.origin = {w / 2 - 210, h / 2 - 122};
}

bool VarudezCubeWindow::useCube(InventoryAddress address, bool serviceWindowOpen)
{
    if (!rules_.present || !InventoryAddressValid(address))
        return false;
    const std::optional<AuthoritativeInventory> inventory = ServiceInventorySnapshot(host_.world());
    if (!inventory)
        return false;
    const InventoryItem& item = inventory->at(InventoryAddressGroup(address), InventoryAddressSlot(address));
    if (!item.occupied || item.type != rules_.cubeType || item.typeId != rules_.cubeId)
        return false;
    // With another service window open the click still counts as taken, but nothing opens.
    if (!serviceWindowOpen)
        open(address);
    return true;
}

void VarudezCubeWindow::open(InventoryAddress cube)
{
    // Frees whatever an already open window holds before the new cube address overwrites the old
    // one.
    close();
    state_.active = true;
    state_.pressedPart = 0;
    state_.pressedCell = -1;
    state_.cubeAddress = cube;
    host_.busyCells().mark(InventoryAddressGroup(cube), InventoryAddressSlot(cube), 1);
    // Wrapped once here; view() only places the finished lines.
    state_.descriptionLines = host_.wrapText(host_.messageText(kCubeDescription), 210);
    SessionLogPrintf("items: varudez cube window at %d,%d", state_.origin[0], state_.origin[1]);
}

void VarudezCubeWindow::clearCell(std::int32_t cell)
{
    VarudezCubeCell& c = state_.cells[cell];
    // The address is the only record of which bag slot to free, so it is used before the cell is
    // reset.
    if (c.filled)
        host_.busyCells().mark(InventoryAddressGroup(c.address), InventoryAddressSlot(c.address), 0);
    c = {};
}

void VarudezCubeWindow::close()
{
    // A closed window returns here without touching the result mark it shares with the random
    // creation. That is why a mark set by a reply after combine() is not wiped by a further
    // close().
    if (!state_.active)
        return;
    if (InventoryAddressValid(state_.cubeAddress))
        host_.busyCells().mark(InventoryAddressGroup(state_.cubeAddress), InventoryAddressSlot(state_.cubeAddress),
                               0);
    clearCell(0);
    clearCell(1);
    creation_.clearResultMark();
    state_.active = false;
    state_.pressedCell = -1;
    state_.pressedPart = 0;
}

// Gives nullopt, with no chat line, when there is no inventory or no definitions yet. A refusal is
// told to the player here, so callers only look at the code.
std::optional<VarudezCombineCheck> VarudezCubeWindow::check(InventoryAddress address)
{
    const std::optional<AuthoritativeInventory> inventory = ServiceInventorySnapshot(host_.world());
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    if (!inventory || definitions == nullptr)
        return std::nullopt;
    const VarudezCombineCheck result = CheckVarudezCombine(rules_, *inventory, *definitions, address);
    state_.target = result.target;
    if (result.code != 0)
        host_.chatText(kCubeRefusalChannel, host_.messageText(VarudezCombineMessage(result.code)));
    return result;
}

void VarudezCubeWindow::sendItem(InventoryAddress address)
{
    if (!state_.active || !rules_.present)
        return;
    // Emptied before the check, so a refused item leaves the first cell empty.
    clearCell(0);
    const std::optional<VarudezCombineCheck> result = check(address);
    // The right click takes the stack without holding its bag cell.
    if (result && result->code == 0)
    {
        state_.cells[0] = {address, true, result->need};
        SessionLogPrintf("items: varudez cube takes %u %u, %u needed", unsigned(InventoryAddressGroup(address)),
                         unsigned(InventoryAddressSlot(address)), unsigned(result->need));
    }
}

void VarudezCubeWindow::dropVarudez(InventoryAddress address)
{
    if (!rules_.present)
        return;
    const std::optional<VarudezCombineCheck> result = check(address);
    if (!result || result->code != 0)
        return;
    // The old stack is released before the new one is marked. If the same stack is dropped again,
    // the other order would free the slot that was just marked.
    clearCell(0);
    clearCell(1);
    creation_.clearResultMark();
    state_.cells[0] = {address, true, result->need};
    host_.busyCells().mark(InventoryAddressGroup(address), InventoryAddressSlot(address), 1);
}

void VarudezCubeWindow::combine()
{
    if (!state_.active || !state_.cells[0].filled)
        return;
    host_.uiSound(0);
    // Without a world nothing is queued or counted, yet the window still closes. The lock covers
    // only the packet queue and the counter and is released before close() runs.
    if (WorldState* world = host_.world())
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        world->outgoingPackets.push_back(BuildVarudezCubeRequest(
            InventoryAddressGroup(state_.cubeAddress), InventoryAddressSlot(state_.cubeAddress), kVarudezItemType,
            static_cast<std::uint8_t>(state_.target & 0xFF)));
        ++requests_;
    }
    close();
    host_.closeInteraction();
}

bool VarudezCubeWindow::mouseDown(std::int32_t x, std::int32_t y)
{
    if (!state_.active)
        return false;
    state_.pressedPart = 0;
    state_.pressedCell = -1;
    const std::int32_t rx = x - state_.origin[0], ry = y - state_.origin[1];
    // The body box covers the buttons and cells as well, so it has to be tested last; earlier,
    // each press would start a drag. A press on Combine with an empty first cell sets no part but
    // is still taken, so it doesn't drag the window either.
    if (kCubeClose.contains(rx, ry))
        state_.pressedPart = 1;
    else if (kCubeCancel.contains(rx, ry))
        state_.pressedPart = 2;
    else if (kCubeCombine.contains(rx, ry))
        state_.pressedPart = state_.cells[0].filled ? 3 : 0;
    else if (const auto cell = ServiceCellAt(kCubeCells, rx, ry, false))
        state_.pressedCell = *cell;
    else if (kCubeBody.contains(rx, ry))
        StartServiceWindowDrag(state_.pressedPart, state_.dragOffset, rx, ry);
    else
        return false;
    return true;
}

bool VarudezCubeWindow::mouseMove(std::int32_t x, std::int32_t y)
{
    return state_.active && DragServiceWindow(state_.origin, state_.pressedPart, state_.dragOffset, x, y);
}

bool VarudezCubeWindow::mouseUp(std::int32_t x, std::int32_t y)
{
    if (!state_.active)
        return false;
    // The press is copied and cleared first, so it is over whichever branch returns. A button acts
    // only when pressed and released inside its own box.
    const std::int32_t part = state_.pressedPart, pressedCell = state_.pressedCell;
    state_.pressedPart = 0;
    state_.pressedCell = -1;
    const std::int32_t rx = x - state_.origin[0], ry = y - state_.origin[1];
    if ((part == 1 && kCubeClose.contains(rx, ry)) || (part == 2 && kCubeCancel.contains(rx, ry)))
    {
        host_.uiSound(0);
        close();
        host_.closeInteraction();
        return true;
    }
    if (part == 3 && kCubeCombine.contains(rx, ry))
    {
        combine();
        return true;
    }
    if (pressedCell >= 0)
    {
        // Releasing anywhere but on the same cell takes the item out. Outside both cells the
        // look-up is empty, which also compares unequal.
        if (ServiceCellAt(kCubeCells, rx, ry, false) != pressedCell)
            clearCell(pressedCell);
        return true;
    }
    // Only the first cell accepts a carried item. The address is a copy, so it is still there
    // after endCarry(), and the release counts as taken even if dropVarudez() refuses the item.
    if (const std::optional<InventoryAddress> carried = host_.carriedItem())
        if (ServiceCellAt(kCubeCells, rx, ry, true) == 0)
        {
            host_.endCarry();
            dropVarudez(*carried);
            return true;
        }
    // A release that ends a press on a button or a drag is taken even outside the window.
    return part != 0 || kCubeBody.contains(rx, ry);
}

bool VarudezCubeWindow::handleReply(const WorldPacket& packet, bool serviceWindowOpen)
{
    if (!IsVarudezCubeReply(packet.opcode))
        return false;
    const std::optional<ItemResultReply> reply = ParseItemResultReply(packet.payload);
    // A payload that can't be parsed is still reported as taken, because the opcode belongs to the
    // cube.
    if (!reply)
        return true;
    if (reply->result != 0)
    {
        // Results above 3 are taken but change nothing.
        if (reply->result <= 3 && !serviceWindowOpen)
        {
            close();
            host_.closeInteraction();
        }
        return true;
    }
    WorldState* world = host_.world();
    if (world == nullptr)
        return true;
    bool wrote = false;
    {
        // The lock covers just the inventory write, and the revision moves only when the item was
        // really written.
        std::lock_guard<std::mutex> lock(world->mutex);
        wrote = ApplyItemResult(world->inventory, *reply);
        if (wrote)
            ++world->inventory.revision;
    }
    creation_.markResult(MakeInventoryAddress(reply->group, reply->slot));
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    // The chat line and sound need the item's definition; without one the inventory is still
    // updated, only without notice.
    if (const ItemDefinition* d =
            definitions ? FindItemDefinition(*definitions, reply->type, reply->typeId) : nullptr)
    {
        host_.chatText(kCubeCreatedChannel,
                       ReplaceFirstPlaceholder(host_.messageText(kCubeCreated), "<i>", CubeItemName(*d)));
        host_.uiSound(14);
    }
    return true;
}

void VarudezCubeWindow::update()
{
    if (!state_.active)
        return;
    const std::optional<AuthoritativeInventory> inventory = ServiceInventorySnapshot(host_.world());
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    if (!inventory || definitions == nullptr)
        return;
    // A cell refers to its stack by address, so once that slot is empty or holds an unknown item,
    // the cell is cleared and its busy mark goes with it.
    for (std::int32_t i = 0; i < 2; ++i)
    {
        const VarudezCubeCell& c = state_.cells[i];
        if (!c.filled)
            continue;
        const InventoryItem& item = inventory->at(InventoryAddressGroup(c.address), InventoryAddressSlot(c.address));
        if (!item.occupied || FindItemDefinition(*definitions, item.type, item.typeId) == nullptr)
            clearCell(i);
    }
}

VarudezCubeView VarudezCubeWindow::view(std::int32_t mouseX, std::int32_t mouseY)
{
    VarudezCubeView v;
    if (!state_.active)
        return v;
    const std::optional<AuthoritativeInventory> inventory = ServiceInventorySnapshot(host_.world());
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    // Returns the view with open not set, so an active window is not reported open until both the
    // inventory and the definitions are there.
    if (!inventory || definitions == nullptr)
        return v;
    const auto [ox, oy] = state_.origin;
    v.open = true;
    v.x = ox;
    v.y = oy;
    v.mouseX = mouseX;
    v.mouseY = mouseY;
    const std::int32_t rx = mouseX - ox, ry = mouseY - oy;
    v.closeState = ServiceButtonState(kCubeClose, rx, ry, state_.pressedPart == 1);
    v.cancelState = ServiceButtonState(kCubeCancel, rx, ry, state_.pressedPart == 2);
    // Combine also depends on the first cell being filled, the same condition that mouseDown() and
    // combine() test.
    v.combineState = ServiceButtonState(kCubeCombine, rx, ry, state_.pressedPart == 3, state_.cells[0].filled);
    // At most nine rows, 16 apart: the last starts at 60 + 8 * 16 = 188, above the buttons at 208.
    // Lines wrapped to 210 from x 20 end by 230, left of the cells at 320.
    for (std::size_t row = 0; row < kCubeDescriptionRows && row < state_.descriptionLines.size(); ++row)
        v.texts.push_back({state_.descriptionLines[row], ox + 20, oy + 60 + 16 * static_cast<std::int32_t>(row)});
    const std::optional<std::int32_t> hovered = ServiceCellAt(kCubeCells, rx, ry, false);
    InventoryItem hoveredItem;
    for (std::int32_t i = 0; i < 2; ++i)
    {
        const VarudezCubeCell& c = state_.cells[i];
        InventoryItem item;
        std::uint32_t tint = 0xFFFFFFFF;
        if (c.filled)
        {
            item = inventory->at(InventoryAddressGroup(c.address), InventoryAddressSlot(c.address));
            // The first cell shows how many will be used, not the size of the stack: a stack of 40
            // with a need of 5 shows 5.
            if (i == 0)
                item.count = c.count;
        }
        else if (i == 1 && state_.cells[0].filled)
        {
            // The next level's Varudez, shown until the server makes it.
            item.type = kVarudezItemType;
            // Ids in a series rise by one per level, so the next level of target 0x5F03 is id 4.
            item.typeId = static_cast<std::uint8_t>((state_.target & 0xFF) + 1);
            item.count = 1;
            item.occupied = true;
            tint = 0xFFFF0000;
        }
        else
            continue;
        v.items.push_back({item, ox + kCubeCells[i][0], oy + kCubeCells[i][1], tint});
        if (hovered == i)
            hoveredItem = item;
        // Only a filled cell can be held; the preview in the second cell has no bag item behind
        // it.
        if (state_.pressedCell == i && c.filled)
        {
            v.held.shown = true;
            v.held.icon = {item, mouseX - 16, mouseY - 16};
        }
    }
    // The preview gets a tooltip too, as long as its id has a definition. The item passed on
    // carries the count shown in the cell.
    if (hoveredItem.occupied)
        if (const ItemDefinition* d = FindItemDefinition(*definitions, hoveredItem.type, hoveredItem.typeId))
        {
            v.tooltipName = ServiceItemName(*d);
            v.tooltipItem = hoveredItem;
        }
    return v;
}

} // namespace native
