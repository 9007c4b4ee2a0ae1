#include "client/features/items/recreate_window.h"

#include "client/features/items/item_action_facts.h"
#include "client/features/items/item_kinds.h"
#include "client/features/items/service_window_frame.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <mutex>

namespace native
{

namespace
{

struct RecreateLayout
{
    ServiceBox close, back, roll;
    std::array<std::array<std::int32_t, 2>, 2> cells;
    std::int32_t cellCount;
    std::uint32_t description;
};

constexpr RecreateLayout kRecreateLayouts[2]{
    {{468, 12, 22, 22}, {94, 300, 66, 26}, {342, 379, 65, 27}, {{{357, 270}, {357, 91}}}, 2, 5506},
    {{483, 3, 22, 22}, {97, 302, 66, 26}, {349, 390, 65, 27}, {{{368, 146}, {0, 0}}}, 1, 5508},
};
constexpr ServiceBox kRecreateBody{0, 0, 505, 363};
constexpr std::uint32_t kRecreateFlashMs = 500;

std::optional<std::int32_t> RecreateCellAt(const RecreateLayout& layout, std::int32_t x, std::int32_t y,
                                           bool drop)
{
    return ServiceCellAt(std::span(layout.cells.data(), static_cast<std::size_t>(layout.cellCount)), x, y, drop);
}

RuneRollReply ReadRollRecord(const std::vector<std::uint8_t>& p)
{
    std::array<std::uint8_t, 24> bytes{};
    std::copy_n(p.begin(), std::min<std::size_t>(p.size(), 24), bytes.begin());
    RuneRollReply r;
    r.result = bytes[0];
    r.group = bytes[1];
    r.slot = bytes[2];
    std::copy(bytes.begin() + 3, bytes.end(), r.craftCode.begin());
    return r;
}

} // namespace

bool IsRecreateReply(std::uint16_t opcode)
{
    return opcode == kOpcodeRuneRoll || opcode == kOpcodeRecreateSingle;
}

std::optional<RuneRollReply> ParseRuneRollReply(const std::vector<std::uint8_t>& payload)
{
    if (payload.empty())
        return std::nullopt;
    return ReadRollRecord(payload);
}

std::optional<RuneRollReply> ParseRecreateSingleReply(const std::vector<std::uint8_t>& payload)
{
    if (payload.empty())
        return std::nullopt;
    if (payload[0] != 0)
    {
        RuneRollReply r;
        r.result = payload[0];
        return r;
    }
    if (payload.size() < 24)
        return std::nullopt;
    return ReadRollRecord(payload);
}

WorldPacket BuildRuneRollRequest(std::uint8_t runeGroup, std::uint8_t runeSlot, std::uint8_t itemGroup,
                                 std::uint8_t itemSlot, std::uint32_t npcId)
{
    WorldPacket packet{kOpcodeRuneRoll, {runeGroup, runeSlot, itemGroup, itemSlot}};
    for (int i = 0; i < 4; ++i)
        packet.payload.push_back(static_cast<std::uint8_t>(npcId >> (8 * i)));
    return packet;
}

WorldPacket BuildRecreateSingleRequest(std::uint8_t itemGroup, std::uint8_t itemSlot)
{
    return {kOpcodeRecreateSingle, {itemGroup, itemSlot}};
}

bool WriteCraftCode(AuthoritativeInventory& inventory, std::uint8_t group, std::uint8_t slot,
                    const std::array<char, 21>& code)
{
    if (group >= 6 || slot >= 24 || !inventory.at(group, slot).occupied)
        return false;
    std::array<char, 21> stored{};
    const auto end = std::find(code.begin(), code.end(), '\0');
    // Only a code of exactly 20 characters is kept; zero-filled behind its NUL.
    if (end - code.begin() == 20)
        std::copy(code.begin(), end, stored.begin());
    inventory.at(group, slot).craftCode = stored;
    return true;
}

// ---- The window -----------------------------------------------------------------------------

std::optional<AuthoritativeInventory> RecreateWindow::snapshot()
{
    return ServiceInventorySnapshot(host_.world());
}

void RecreateWindow::open(std::uint8_t mode, const std::u16string& nameLine, const std::u16string& titleLine)
{
    close();
    if (!host_.sheetOpen())
    {
        host_.endCarry();
        host_.openSheet();
    }
    state_.open = true;
    state_.mode = mode == 0 ? 0 : 1;
    const auto [sheetX, sheetY] = host_.sheetOrigin();
    state_.origin = {sheetX - 505 >= 0 ? sheetX - 505 : sheetX + 452, std::max(0, sheetY)};
    state_.nameLine = nameLine;
    state_.titleLine = titleLine;
    state_.description = host_.wrapText(host_.messageText(kRecreateLayouts[state_.mode].description), 193);
    if (WorldState* world = host_.world())
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        state_.seenMovesConfirmed = world->inventory.movesConfirmed;
    }
}

void RecreateWindow::close()
{
    if (!state_.open)
        return;
    clearCell(0);
    state_ = RecreateWindowState{};
}

bool RecreateWindow::cellAccepts(std::int32_t cell, InventoryAddress address)
{
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    if (!inventory || !InventoryAddressValid(address))
        return false;
    const InventoryItem& item = inventory->at(InventoryAddressGroup(address), InventoryAddressSlot(address));
    if (!item.occupied)
        return false;
    const std::uint8_t kind = ItemKindOfType(item.type);
    if (state_.mode == 1)
        return cell == 0 && IsEnchantableCategory(kind);
    if (cell == 0)
        return RuneRollKindAllowed(kind);
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    const ItemDefinition* definition =
        definitions ? FindItemDefinition(*definitions, item.type, item.typeId) : nullptr;
    return cell == 1 && state_.cells[0].set && definition != nullptr &&
           IsRecreationRuneCode(ReadItemRecordFields(*definition).specialCode);
}

void RecreateWindow::clearCell(std::int32_t cell)
{
    RecreateCell& c = state_.cells[cell];
    if (c.set && state_.mode == 0)
        host_.busyCells().mark(c.group, c.slot, 0);
    c = {};
    if (cell == 0 && state_.mode == 0)
        clearCell(1);
}

void RecreateWindow::setCell(std::int32_t cell, InventoryAddress address)
{
    clearCell(cell);
    if (cell == 0 && state_.mode == 0)
        clearCell(1);
    state_.cells[cell] = {InventoryAddressGroup(address), InventoryAddressSlot(address), true};
    if (state_.mode == 0)
        host_.busyCells().mark(state_.cells[cell].group, state_.cells[cell].slot, 1);
}

void RecreateWindow::toggleItem(InventoryAddress address)
{
    state_.pickedCell = -1;
    const std::int32_t cells = state_.mode == 0 ? 2 : 1;
    for (std::int32_t cell = 0; cell < cells; ++cell)
    {
        if (!cellAccepts(cell, address))
            continue;
        const RecreateCell& c = state_.cells[cell];
        if (c.set && c.group == InventoryAddressGroup(address) && c.slot == InventoryAddressSlot(address))
            clearCell(cell);
        else
            setCell(cell, address);
        return;
    }
}

void RecreateWindow::sendRequest()
{
    WorldState* world = host_.world();
    if (world == nullptr || !state_.cells[0].set)
        return;
    const RecreateCell& item = state_.cells[0];
    if (state_.mode == 0)
    {
        const RecreateCell& rune = state_.cells[1];
        if (!rune.set)
            return;
        {
            std::lock_guard<std::mutex> lock(world->mutex);
            world->outgoingPackets.push_back(
                BuildRuneRollRequest(rune.group, rune.slot, item.group, item.slot, host_.serviceNpcId()));
        }
        // Every manual roll wants its rune placed again.
        host_.busyCells().mark(rune.group, rune.slot, 0);
        state_.cells[1] = {};
        return;
    }
    std::lock_guard<std::mutex> lock(world->mutex);
    world->outgoingPackets.push_back(BuildRecreateSingleRequest(item.group, item.slot));
}

bool RecreateWindow::handleReply(const WorldPacket& packet)
{
    if (!IsRecreateReply(packet.opcode))
        return false;
    const bool rune = packet.opcode == kOpcodeRuneRoll;
    const std::optional<RuneRollReply> reply =
        rune ? ParseRuneRollReply(packet.payload) : ParseRecreateSingleReply(packet.payload);
    WorldState* world = host_.world();
    if (!reply || world == nullptr)
        return true;
    if (reply->result == 0)
    {
        {
            std::lock_guard<std::mutex> lock(world->mutex);
            if (WriteCraftCode(world->inventory, reply->group, reply->slot, reply->craftCode))
                ++world->inventory.revision;
        }
        state_.flashActive = true;
        state_.flashEndTick = host_.nowMs() + kRecreateFlashMs;
        host_.uiSound(14);
        return true;
    }
    if (!rune || reply->result == 1)
    {
        host_.chatText(18, host_.messageText(rune ? 5502 : 5503));
        host_.uiSound(15);
    }
    return true;
}

void RecreateWindow::update()
{
    if (!state_.open)
        return;
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    if (!inventory)
        return;
    if (inventory->movesConfirmed != state_.seenMovesConfirmed)
    {
        const auto& m = inventory->lastMove;
        bool matched = false;
        for (std::int32_t i = 0; i < 2 && !matched; ++i)
        {
            const RecreateCell& c = state_.cells[i];
            if (c.set && ((c.group == m[0] && c.slot == m[1]) || (c.group == m[2] && c.slot == m[3])))
            {
                clearCell(i);
                if (state_.pickedCell < 0)
                    host_.endCarry();
                matched = true;
            }
        }
        if (!matched)
            state_.seenMovesConfirmed = inventory->movesConfirmed;
    }
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    for (std::int32_t i = 0; i < 2; ++i)
    {
        const RecreateCell& c = state_.cells[i];
        if (!c.set)
            continue;
        const InventoryItem& item = inventory->at(c.group, c.slot);
        if (!item.occupied || definitions == nullptr ||
            FindItemDefinition(*definitions, item.type, item.typeId) == nullptr)
            clearCell(i);
    }
    if (state_.flashActive)
    {
        const std::int32_t left = static_cast<std::int32_t>(state_.flashEndTick - host_.nowMs());
        if (left > 0 && state_.cells[0].set)
            state_.flashLevel = std::clamp(left * 255 / static_cast<std::int32_t>(kRecreateFlashMs), 0, 255);
        else
        {
            state_.flashActive = false;
            state_.flashLevel = 0;
        }
    }
}

bool RecreateWindow::mouseDown(std::int32_t x, std::int32_t y)
{
    if (!state_.open)
        return false;
    const RecreateLayout& layout = kRecreateLayouts[state_.mode];
    state_.pressedPart = 0;
    state_.pickedCell = -1;
    const std::int32_t rx = x - state_.origin[0], ry = y - state_.origin[1];
    if (const auto cell = RecreateCellAt(layout, rx, ry, false); cell && state_.cells[*cell].set)
    {
        state_.pickedCell = *cell;
        return true;
    }
    if (layout.back.contains(rx, ry))
        state_.pressedPart = 2;
    else if (layout.roll.contains(rx, ry))
        state_.pressedPart = 3;
    else if (!kRecreateBody.contains(rx, ry))
        return false;
    else if (layout.close.contains(rx, ry))
        state_.pressedPart = 1;
    else if (kServiceScrollBar.contains(rx, ry))
        ScrollServiceDescription(ry, state_.description.size(), state_.descriptionScroll);
    else
        StartServiceWindowDrag(state_.pressedPart, state_.dragOffset, rx, ry);
    return true;
}

bool RecreateWindow::mouseMove(std::int32_t x, std::int32_t y)
{
    return state_.open && DragServiceWindow(state_.origin, state_.pressedPart, state_.dragOffset, x, y);
}

bool RecreateWindow::mouseUp(std::int32_t x, std::int32_t y)
{
    if (!state_.open)
        return false;
    const RecreateLayout& layout = kRecreateLayouts[state_.mode];
    const std::int32_t part = state_.pressedPart;
    state_.pressedPart = 0;
    const std::int32_t rx = x - state_.origin[0], ry = y - state_.origin[1];
    if (state_.pickedCell >= 0)
    {
        const std::int32_t cell = state_.pickedCell;
        state_.pickedCell = -1;
        if (RecreateCellAt(layout, rx, ry, true) != cell)
        {
            clearCell(cell);
            host_.endCarry();
        }
        return true;
    }
    if (const std::optional<InventoryAddress> carried = host_.carriedItem())
        if (const auto cell = RecreateCellAt(layout, rx, ry, true))
        {
            host_.endCarry();
            if (cellAccepts(*cell, *carried))
                setCell(*cell, *carried);
            return true;
        }
    if (part == 2 && layout.back.contains(rx, ry))
    {
        if (!host_.serviceRemote())
        {
            close();
            host_.backToServiceMenu();
        }
        return true;
    }
    if (part == 3 && layout.roll.contains(rx, ry))
    {
        if (state_.cells[0].set && (state_.mode == 1 || state_.cells[1].set))
            sendRequest();
        return true;
    }
    if (part == 1 && layout.close.contains(rx, ry))
    {
        close();
        host_.closeInteraction();
        return true;
    }
    return part != 0 || kRecreateBody.contains(rx, ry);
}

ItemCraftWindowView RecreateWindow::view(std::int32_t mouseX, std::int32_t mouseY)
{
    ItemCraftWindowView v;
    if (!state_.open)
        return v;
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    if (!inventory || definitions == nullptr)
        return v;
    const RecreateLayout& layout = kRecreateLayouts[state_.mode];
    const auto [ox, oy] = state_.origin;
    v.open = true;
    v.variant = state_.mode == 1;
    v.x = ox;
    v.y = oy;
    v.mouseX = mouseX;
    v.mouseY = mouseY;
    const std::int32_t rx = mouseX - ox, ry = mouseY - oy;
    const auto state = [&](const ServiceBox& box, std::int32_t part, bool enabled)
    { return ServiceButtonState(box, rx, ry, state_.pressedPart == part, enabled); };
    v.closeState = state(layout.close, 1, true);
    v.cancelState = state(layout.back, 2, true);
    v.actionState = state(layout.roll, 3, state_.cells[0].set && (state_.mode == 1 || state_.cells[1].set));
    v.headerTexts.push_back({state_.titleLine, ox + 65, oy + 19, 0xFFFFFFFF});
    v.texts.push_back({state_.nameLine, ox + 65, oy + 58, 0xFFFFCF73});
    ShowServiceDescription(v.texts, v.scrollBar, state_.description, state_.descriptionScroll, ox, oy);
    const std::optional<std::int32_t> hovered = RecreateCellAt(layout, rx, ry, false);
    for (std::int32_t i = 0; i < layout.cellCount; ++i)
    {
        const RecreateCell& c = state_.cells[i];
        if (!c.set)
            continue;
        const InventoryItem& item = inventory->at(c.group, c.slot);
        v.items.push_back({item, ox + layout.cells[i][0], oy + layout.cells[i][1]});
        if (state_.pickedCell == i)
        {
            v.held.shown = true;
            v.held.icon = {item, mouseX - 16, mouseY - 16};
        }
        if (hovered == i)
            if (const ItemDefinition* d = FindItemDefinition(*definitions, item.type, item.typeId))
                v.tooltipName = ServiceItemName(*d);
    }
    v.flareShown = state_.flashActive && state_.cells[0].set;
    v.flareX = ox + layout.cells[0][0] - 32;
    v.flareY = oy + layout.cells[0][1] - 32;
    v.flareAlpha = state_.flashLevel;
    return v;
}

} // namespace native
