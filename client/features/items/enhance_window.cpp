/*
 * Runs the enhance service window: the player fills three cells with a target, its material and a
 * Varudez, and the window sends one request and books the server's answer. The free functions
 * build and read the packets, change an inventory by a reply and compute costs and banners; the
 * class keeps the cells, popup and effects. Placed items are only references to bag cells, marked
 * busy while they are set. A press on Enhance goes through start and sendRequest into the world's
 * outgoing packets, and handleReply applies the answer and refills the cells for another try. The
 * update drops cells whose items have moved or gone. Direct access to the shared world takes its
 * mutex, mostly for a short copy.
 */
#include "client/features/items/enhance_window.h"

#include "client/features/items/item_kinds.h"
#include "client/features/items/item_service_fields.h"
#include "client/features/items/service_window_frame.h"
#include "client/foundation/session_log.h"
#include "client/ui/layout_helpers.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <mutex>

namespace native
{

namespace
{

using Box = ServiceBox;

// These three boxes are relative to the window's corner; the popup boxes further down are relative
// to the popup's own corner.
constexpr Box kClose{468, 12, 22, 22};
constexpr Box kBack{78, 297, 96, 27};
constexpr Box kEnhance{348, 374, 65, 27};
// The order is the cell index used throughout: 0 the target, 1 the material, 2 the Varudez. The
// view draws the icons three pixels inside these corners, so a change here must be repeated there.
constexpr std::array<std::array<std::int32_t, 2>, 3> kCellPositions{{{356, 272}, {416, 110}, {299, 110}}};
// mouseDown, mouseUp and view each centre the popup from this size. They must agree, or the
// buttons would be drawn in one place and pressed in another.
constexpr std::int32_t kPopupWidth = 253, kPopupHeight = 215;
constexpr Box kPopupYes{46, 175, 65, 25};
constexpr Box kPopupNo{145, 175, 65, 25};
constexpr Box kPopupOk{95, 175, 65, 25};

// Widens byte by byte without decoding, so it suits ASCII names.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Cuts at the first NUL. With no NUL all 21 characters come back, and the test for exactly 20 in
// ApplyEnhanceReply then refuses the code.
std::string CraftCodeString(const std::array<char, 21>& code)
{
    const auto end = std::find(code.begin(), code.end(), '\0');
    return std::string(code.begin(), end);
}

} // namespace

// Twelve bytes: eight single fields in the order the server reads them, then the NPC id with its
// low byte first. An id of 0x01020304 is sent as 04 03 02 01.
WorldPacket BuildEnhanceRequest(const EnhanceRequest& r)
{
    WorldPacket packet{kOpcodeEnhance, {}};
    packet.payload = {r.varudezGroup,     r.varudezSlot, r.materialGroup, r.materialSlot,
                      r.materialQuantity, r.targetGroup, r.targetSlot,    static_cast<std::uint8_t>(r.protect ? 1 : 0)};
    for (int i = 0; i < 4; ++i)
        packet.payload.push_back(static_cast<std::uint8_t>(r.npcId >> (8 * i)));
    return packet;
}

bool IsEnhanceReply(std::uint16_t opcode)
{
    // The answer uses the same opcode as the request, so direction alone tells them apart.
    return opcode == kOpcodeEnhance;
}

// Reads a fixed layout: result, three bytes each for Varudez and material, two for the target,
// four of gold and 21 of craft code. That makes 34 bytes; a shorter packet gives nothing, and
// extra bytes at the end are ignored.
std::optional<EnhanceReply> ParseEnhanceReply(const WorldPacket& packet)
{
    if (packet.opcode != kOpcodeEnhance || packet.payload.size() < 34)
        return std::nullopt;
    const std::vector<std::uint8_t>& p = packet.payload;
    EnhanceReply r;
    r.success = p[0] != 0;
    r.varudezGroup = p[1];
    r.varudezSlot = p[2];
    r.varudezCount = p[3];
    r.materialGroup = p[4];
    r.materialSlot = p[5];
    r.materialCount = p[6];
    r.targetGroup = p[7];
    r.targetSlot = p[8];
    // Each byte is widened before its shift. A plain byte would become a signed int, and the top
    // byte of a large sum would run into the sign bit.
    r.gold = static_cast<std::uint32_t>(p[9]) | static_cast<std::uint32_t>(p[10]) << 8 |
             static_cast<std::uint32_t>(p[11]) << 16 | static_cast<std::uint32_t>(p[12]) << 24;
    std::copy(p.begin() + 13, p.begin() + 34, r.craftCode.begin());
    return r;
}

// Changes the inventory only after the addresses and both items have been checked, so an outcome
// that isn't valid means nothing was touched. The function takes no lock; handleReply holds the
// world's mutex around it.
EnhanceOutcome ApplyEnhanceReply(AuthoritativeInventory& inventory, const EnhanceReply& reply,
                                 const ItemDefinitionMap& definitions)
{
    EnhanceOutcome outcome;
    // A code that is not exactly 20 characters is taken as empty; what is kept is zero-filled
    // behind its NUL, so that equal items stay equal.
    std::array<char, 21> code{};
    const std::string text = CraftCodeString(reply.craftCode);
    if (text.size() == 20)
        std::copy(text.begin(), text.end(), code.begin());
    // at() is reached with checked numbers: six groups of 24 cells. The material is checked
    // separately below, because a bad material address skips that part alone.
    const bool varudezValid = reply.varudezGroup < 6 && reply.varudezSlot < 24;
    const bool targetValid = reply.targetGroup < 6 && reply.targetSlot < 24;
    if (!varudezValid || !targetValid)
        return outcome;
    InventoryItem& varudez = inventory.at(reply.varudezGroup, reply.varudezSlot);
    InventoryItem& target = inventory.at(reply.targetGroup, reply.targetSlot);
    const ItemDefinition* varudezDefinition =
        varudez.occupied ? FindItemDefinition(definitions, varudez.type, varudez.typeId) : nullptr;
    const ItemDefinition* targetDefinition =
        target.occupied ? FindItemDefinition(definitions, target.type, target.typeId) : nullptr;
    if (varudezDefinition == nullptr || targetDefinition == nullptr)
        return outcome;
    outcome.valid = true;
    outcome.success = reply.success;
    outcome.itemKey = target.key();
    const std::uint8_t newStep = EnchantLevelFromCraftCode(code);
    if (reply.success)
        outcome.step = newStep;
    else
    {
        // With codes L, M and N the level before the attempt is read from the target's craft code,
        // which is still the old one here; the overwrite comes at the end. For other codes old
        // equals newStep and no level counts as lost. Going from 7 to 4 gives levelsLost 3.
        const std::uint8_t special = ReadItemRecordFields(*varudezDefinition).specialCode;
        const bool keepsOld = special == 'L' || special == 'M' || special == 'N';
        const std::int32_t old = keepsOld ? EnchantLevelFromCraftCode(target.craftCode) : newStep;
        outcome.levelsLost = std::max(old - static_cast<std::int32_t>(newStep), 0);
        // On a failure the step reported is the one that was tried for: the old level plus the
        // Varudez's step, where 0 counts as 1, capped at 20. From 7 that is 8, and 19 with a step
        // of 3 gives 20.
        const std::uint16_t stepSize = ReadItemServiceFields(*varudezDefinition).enhanceStep;
        outcome.step = static_cast<std::uint8_t>(std::min<std::int32_t>(old + (stepSize == 0 ? 1 : stepSize), 20));
    }
    // The reply carries what is left, not what was used. Zero empties the cell by its flag; the
    // other fields stay as they were.
    if (reply.varudezCount == 0)
        varudez.occupied = false;
    else
        varudez.count = reply.varudezCount;
    if (reply.materialGroup < 6 && reply.materialSlot < 24)
    {
        InventoryItem& material = inventory.at(reply.materialGroup, reply.materialSlot);
        if (reply.materialCount == 0)
            material.occupied = false;
        else
            material.count = reply.materialCount;
    }
    // The target was occupied when it was checked above. It can be empty by now only if the reply
    // named the same cell for the Varudez or the material and that count was zero.
    if (target.occupied)
        target.craftCode = code;
    return outcome;
}

// Every grade has a price. Below 30 and at 31 it is 4095, the listed grades have their own, 40 to
// 95 cost 1040000 and 100 upwards 9800000.
std::uint32_t EnhanceGoldCost(std::uint8_t g)
{
    if (g < 30 || g == 31)
        return 4095;
    switch (g)
    {
    case 30: return 1000;
    case 32: return 11250;
    case 33: return 22965;
    case 34: return 41280;
    case 35: return 137900;
    case 36: return 365000;
    case 37: return 480000;
    case 38: return 627000;
    case 39: return 814000;
    case 96: return 2500000;
    case 97: return 3500000;
    case 98: return 5500000;
    case 99: return 7500000;
    default: break;
    }
    return g <= 95 ? 1040000 : 9800000;
}

std::string GroupedGold(std::uint32_t gold)
{
    std::string digits = std::to_string(gold), out;
    for (std::size_t i = 0; i < digits.size(); ++i)
    {
        // A comma goes in wherever a multiple of three digits is still to come. 1040000 has six
        // left at i = 1 and three at i = 4, giving 1,040,000. The test on i keeps 365000 from
        // starting with a comma.
        if (i != 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

// State 1 is a success, 2 a failure without loss and 3 a failure that cost levels. The second
// value is the end time: state 2 lasts 700 ms, the others 1000.
EnhanceResultBanner MakeEnhanceResultBanner(bool success, std::int32_t levelsLost, std::uint32_t now)
{
    if (success)
        return {1, now + 1000, 0};
    if (levelsLost <= 0)
        return {2, now + 700, 0};
    return {3, now + 1000, levelsLost};
}

// Presses and hovering use this test, and releases use the drop test below. Both take
// window-relative points and return the cell index.
std::optional<std::int32_t> EnchantCellAt(std::int32_t x, std::int32_t y)
{
    return ServiceCellAt(kCellPositions, x, y, false);
}

std::optional<std::int32_t> EnchantCellDropAt(std::int32_t x, std::int32_t y)
{
    return ServiceCellAt(kCellPositions, x, y, true);
}

// ---- The window -----------------------------------------------------------------------------

std::optional<AuthoritativeInventory> EnhanceWindow::snapshot()
{
    // Returned by value, so a caller's references into it stay good for as long as its own copy
    // lives, whatever happens to the world meanwhile.
    return ServiceInventorySnapshot(host_.world());
}

// Null covers every reason a cell can't be used: not set, no definitions, address out of range,
// bag cell empty. Callers treat a non-null result as proof that the cell may be passed to at().
const ItemDefinition* EnhanceWindow::definitionAt(const AuthoritativeInventory& inventory, const EnhanceCell& cell) const
{
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    if (!cell.set || definitions == nullptr || cell.group >= 6 || cell.slot >= 24)
        return nullptr;
    const InventoryItem& item = inventory.at(cell.group, cell.slot);
    return item.occupied ? FindItemDefinition(*definitions, item.type, item.typeId) : nullptr;
}

// Releases the busy mark in the bag and leaves the cell itself set. Callers clear or replace the
// cell afterwards, as the address is needed here first.
void EnhanceWindow::unmark(const EnhanceCell& cell)
{
    if (cell.set)
        host_.busyCells().mark(cell.group, cell.slot, 0);
}

// Closing first releases the marks of an earlier session and resets its state. The bag sheet must
// be open before its origin is read, since the window is placed beside it.
void EnhanceWindow::open(const std::u16string& nameLine, const std::u16string& titleLine)
{
    close();
    state_.open = true;
    if (!host_.sheetOpen())
    {
        host_.endCarry();
        host_.openSheet();
    }
    // Left of the bag sheet, or right of it when there is no room on the left.
    const auto [sheetX, sheetY] = host_.sheetOrigin();
    const UiPoint place = PanelLeftOfPoint(sheetX, sheetY, kServiceSheetWidth);
    state_.origin = {place.x, place.y};
    state_.nameLine = nameLine;
    state_.titleLine = titleLine;
    // Wrapped once here; drawing and scrolling then work on the finished lines.
    state_.description = host_.wrapText(host_.messageText(5470), 193);
    SessionLogPrintf("items: enhance window at %d,%d", state_.origin[0], state_.origin[1]);
    if (WorldState* world = host_.world())
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        // Moves confirmed before the window opened are taken as seen, so that update doesn't
        // compare them with the new cells.
        state_.seenMoves = world->inventory.movesConfirmed;
    }
}

// Releases the marks before the state is replaced, because the addresses are gone afterwards. The
// reset also drops an armed refill, so an answer that comes after closing still changes the
// inventory but puts nothing back into the cells.
void EnhanceWindow::close()
{
    if (!state_.open)
        return;
    for (const EnhanceCell& cell : state_.cells)
        unmark(cell);
    if (host_.quantityPopupOpen(kQuantityEnhanceMaterial))
        host_.closeQuantityPopup();
    state_ = EnhanceWindowState{};
    SessionLogPrintf("items: enhance window closed");
}

// Doesn't release a mark already held by cell 0; placeInCell and placeItem call clearCell(0)
// beforehand, and a new caller must do the same.
void EnhanceWindow::setTarget(InventoryAddress address)
{
    state_.cells[0] = {InventoryAddressGroup(address), InventoryAddressSlot(address), true};
    host_.busyCells().mark(state_.cells[0].group, state_.cells[0].slot, 1);
    // Reset first, so that every early way out leaves {0, 0}, which the rest of the code reads as
    // no material known.
    state_.requiredMaterial = {};
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    if (!inventory)
        return;
    if (const ItemDefinition* definition = definitionAt(*inventory, state_.cells[0]))
        state_.requiredMaterial = ItemCodeToTypeId(ReadItemServiceFields(*definition).materialCode);
    SessionLogPrintf("items: enhance target %u %u, material %u/%u", unsigned(state_.cells[0].group),
                     unsigned(state_.cells[0].slot), unsigned(state_.requiredMaterial.first),
                     unsigned(state_.requiredMaterial.second));
}

// Releases the previous cell before storing the new one. The quantity is kept apart from the bag's
// count, because a part of a stack may be used; it goes into the request and onto the icon.
void EnhanceWindow::setMaterial(InventoryAddress address, std::uint8_t quantity)
{
    unmark(state_.cells[1]);
    state_.cells[1] = {InventoryAddressGroup(address), InventoryAddressSlot(address), true};
    state_.materialQuantity = quantity;
    host_.busyCells().mark(state_.cells[1].group, state_.cells[1].slot, 1);
    SessionLogPrintf("items: enhance material %u %u x%u", unsigned(state_.cells[1].group), unsigned(state_.cells[1].slot),
                     unsigned(quantity));
}

// The target carries the other two: clearing cell 0 empties all three, since material and Varudez
// were chosen to suit it. Cells 1 and 2 are cleared alone, and another index does nothing.
void EnhanceWindow::clearCell(std::int32_t index)
{
    if (index == 1 || index == 2)
    {
        unmark(state_.cells[index]);
        // Only the flag goes; group and slot keep their values. sendRequest still holds a
        // reference to a cell it clears this way.
        state_.cells[index].set = false;
        if (index == 1)
            state_.materialQuantity = 0;
        return;
    }
    if (index == 0)
    {
        for (const EnhanceCell& cell : state_.cells)
            unmark(cell);
        state_.cells = {};
        state_.materialQuantity = 0;
        state_.requiredMaterial = {};
    }
}

// Puts a bag item into a named cell. A refused item changes nothing, as each branch makes its
// checks before it clears or overwrites what is there.
void EnhanceWindow::placeInCell(std::int32_t cell, InventoryAddress address)
{
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    if (!inventory || definitions == nullptr || !InventoryAddressValid(address))
        return;
    const InventoryItem& item = inventory->at(InventoryAddressGroup(address), InventoryAddressSlot(address));
    if (!item.occupied)
        return;
    if (cell == 0)
    {
        if (!IsEnchantableCategory(ItemKindOfType(item.type)))
            return;
        // A new target may ask for another material, so the material and the Varudez of the old
        // one are taken out as well.
        clearCell(0);
        setTarget(address);
        host_.uiSound(static_cast<std::int32_t>(ItemPlaceSoundSlot(item.type)));
    }
    else if (cell == 1)
    {
        if (!state_.cells[0].set || item.type != state_.requiredMaterial.first ||
            item.typeId != state_.requiredMaterial.second)
            return;
        // A single piece goes straight in. For a stack the quantity popup is opened and the
        // address is kept as pending; the cell stays as it is until an amount is set.
        if (item.count <= 1)
            setMaterial(address, 1);
        else
        {
            state_.pendingMaterial = address;
            host_.openQuantityPopup(kQuantityEnhanceMaterial, address, item.count);
        }
    }
    else if (cell == 2)
    {
        const ItemDefinition* target = definitionAt(*inventory, state_.cells[0]);
        const ItemDefinition* varudez = FindItemDefinition(*definitions, item.type, item.typeId);
        bool weapon = false;
        if (target == nullptr || item.type != 95 || varudez == nullptr)
            return;
        // Safe to index, because a non-null definition for cell 0 has already shown that the cell
        // is set, in range and occupied.
        const InventoryItem& targetItem = inventory->at(state_.cells[0].group, state_.cells[0].slot);
        if (!ItemFitsKind(*varudez, ItemKindOfType(targetItem.type), weapon))
            return;
        unmark(state_.cells[2]);
        state_.cells[2] = {InventoryAddressGroup(address), InventoryAddressSlot(address), true};
        host_.busyCells().mark(state_.cells[2].group, state_.cells[2].slot, 1);
        SessionLogPrintf("items: enhance Varudez %u %u", unsigned(state_.cells[2].group), unsigned(state_.cells[2].slot));
    }
}

// Places an item without a named cell: its kind decides where it goes, and an item that is already
// in its cell is taken out again.
void EnhanceWindow::placeItem(InventoryAddress address)
{
    state_.pressedCell = -1;
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    if (!inventory || definitions == nullptr || !InventoryAddressValid(address))
        return;
    const std::uint8_t group = InventoryAddressGroup(address), slot = InventoryAddressSlot(address);
    const InventoryItem& item = inventory->at(group, slot);
    if (!item.occupied)
        return;
    const auto isCell = [&](std::int32_t i)
    { return state_.cells[i].set && state_.cells[i].group == group && state_.cells[i].slot == slot; };
    if (IsEnchantableCategory(ItemKindOfType(item.type)))
    {
        // Must be read before clearCell(0), which drops the flag isCell looks at. Otherwise the
        // same item would be placed again instead of being removed.
        const bool wasTarget = isCell(0);
        clearCell(0);
        if (!wasTarget)
        {
            setTarget(address);
            host_.uiSound(static_cast<std::int32_t>(ItemPlaceSoundSlot(item.type)));
        }
        return;
    }
    // A Varudez that doesn't fit the target isn't refused here; it goes on to the material test
    // below.
    if (item.type == 95 && state_.cells[0].set)
    {
        const ItemDefinition* target = definitionAt(*inventory, state_.cells[0]);
        const ItemDefinition* varudez = FindItemDefinition(*definitions, item.type, item.typeId);
        bool weapon = false;
        if (target != nullptr && varudez != nullptr &&
            ItemFitsKind(*varudez, ItemKindOfType(inventory->at(state_.cells[0].group, state_.cells[0].slot).type), weapon))
        {
            if (isCell(2))
                clearCell(2);
            else
                placeInCell(2, address);
            return;
        }
    }
    if (state_.cells[0].set && item.type == state_.requiredMaterial.first && item.typeId == state_.requiredMaterial.second)
    {
        if (isCell(1))
            clearCell(1);
        else
            placeInCell(1, address);
    }
}

// Kind 4 shows Yes and No; any other kind shows a single OK. The text is wrapped now, so the view
// needs only to place the lines.
void EnhanceWindow::showPopup(std::uint8_t kind, const std::string& text)
{
    state_.popupKind = kind;
    state_.popupLines = host_.wrapText(text, 204);
    state_.popupShown = true;
    SessionLogPrintf("items: enhance box %u: %s", unsigned(kind), text.c_str());
}

// Decides whether the request can go at once, must be refused or needs a question first. mouseUp
// calls it when all three cells are set.
void EnhanceWindow::start()
{
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    if (!inventory || definitions == nullptr)
        return;
    const ItemDefinition* varudez = definitionAt(*inventory, state_.cells[2]);
    const std::uint8_t step =
        state_.cells[0].set ? EnchantLevelFromCraftCode(inventory->at(state_.cells[0].group, state_.cells[0].slot).craftCode) : 0;
    // A Varudez with code 'e' works up to step 9 and is refused from 10 on. The refusal empties
    // the material and Varudez cells and leaves the target in place.
    if (varudez == nullptr || (ReadItemRecordFields(*varudez).specialCode == 'e' && step > 9))
    {
        showPopup(22, host_.messageText(10115));
        clearCell(1);
        clearCell(2);
        return;
    }
    // With a 'g' item in the bags and a charge flag on the Varudez the player is asked first.
    // mouseUp sends the request for either answer: Yes with protection, No without it.
    if (BagsHoldSpecialItem(*inventory, *definitions, 'g') && ReadItemServiceFields(*varudez).chargeFlag != 0)
    {
        state_.questionPending = true;
        showPopup(4, host_.messageText(10116));
        return;
    }
    sendRequest(false);
}

// Reads inventory and cells afresh, because a question may have stood open since start looked at
// them. Each failed check ends without a packet, and the cells stay filled.
void EnhanceWindow::sendRequest(bool protect)
{
    WorldState* world = host_.world();
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    if (world == nullptr || definitions == nullptr || !inventory || !state_.open)
        return;
    const ItemDefinition* varudez = definitionAt(*inventory, state_.cells[2]);
    if (varudez == nullptr)
        return;
    const ItemServiceFields v = ReadItemServiceFields(*varudez);
    const std::uint32_t cost = EnhanceGoldCost(v.costGrade);
    const InventoryItem* target =
        state_.cells[0].set ? &inventory->at(state_.cells[0].group, state_.cells[0].slot) : nullptr;
    const std::uint8_t step = target != nullptr ? EnchantLevelFromCraftCode(target->craftCode) : 0;
    // The lower limit is inclusive, the upper one exclusive, and 0 means no limit. With 5 and 10
    // the steps 5 to 9 pass.
    if ((v.minStep != 0 && step < v.minStep) || (v.maxStep != 0 && step >= v.maxStep))
    {
        showPopup(22, host_.messageText(10117));
        return;
    }
    const ItemDefinition* targetDefinition = definitionAt(*inventory, state_.cells[0]);
    bool weapon = false, fits = false;
    if (targetDefinition != nullptr && target != nullptr)
        fits = ItemFitsKind(*varudez, ItemKindOfType(target->type), weapon);
    std::uint32_t gold = 0;
    {
        // Held just long enough to read the money. The popup and chat calls that follow run
        // without the mutex.
        std::lock_guard<std::mutex> lock(world->mutex);
        gold = world->ownStatus.money;
    }
    if (gold < cost)
    {
        showPopup(22, ReplaceFirstPlaceholder(host_.messageText(weapon ? 10102 : 10103), "<b>", GroupedGold(cost)));
        return;
    }
    const EnhanceCell& varudezCell = state_.cells[2];
    // The material is derived again from the target as it is now and compared with the one noted
    // when the target was placed. This catches a bag cell whose item has changed in the meantime;
    // {0, 0} never matches.
    const bool materialMatches =
        targetDefinition != nullptr &&
        ItemCodeToTypeId(ReadItemServiceFields(*targetDefinition).materialCode) == state_.requiredMaterial &&
        (state_.requiredMaterial.first != 0 || state_.requiredMaterial.second != 0);
    if (!materialMatches || inventory->at(varudezCell.group, varudezCell.slot).type != 95 || !fits)
    {
        host_.chatText(31, "Enchant: place the item, its material and the Varudez again.");
        return;
    }
    EnhanceRequest request;
    request.varudezGroup = varudezCell.group;
    request.varudezSlot = varudezCell.slot;
    // The cell can be empty even though start needs all three: update may have cleared it while
    // the question was open. The request then keeps its default material address, and the quantity
    // is 0.
    if (state_.cells[1].set)
    {
        request.materialGroup = state_.cells[1].group;
        request.materialSlot = state_.cells[1].slot;
    }
    request.materialQuantity = state_.materialQuantity;
    request.targetGroup = state_.cells[0].group;
    request.targetSlot = state_.cells[0].slot;
    request.protect = protect;
    request.npcId = host_.serviceNpcId();
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        world->outgoingPackets.push_back(BuildEnhanceRequest(request));
    }
    ++counters_.requests;
    SessionLogPrintf("items: enhance request for %u %u (Varudez %u %u, material %u %u x%u)", unsigned(request.targetGroup),
                     unsigned(request.targetSlot), unsigned(request.varudezGroup), unsigned(request.varudezSlot),
                     unsigned(request.materialGroup), unsigned(request.materialSlot), unsigned(request.materialQuantity));
    // Starts the wait for an answer, which handleReply ends.
    host_.pendingRequest().start(kOpcodeEnhance, host_.nowMs());
    // Saved before the cells are cleared, because clearCell(1) sets the material quantity to 0.
    // The target stays in its cell, ready for the next attempt.
    state_.refill = {true,
                     varudezCell.group,
                     varudezCell.slot,
                     request.materialGroup,
                     request.materialSlot,
                     inventory->at(varudezCell.group, varudezCell.slot).typeId,
                     state_.materialQuantity};
    clearCell(1);
    clearCell(2);
}

// After an answer, puts a Varudez of the same kind and the same amount of material back, provided
// the answered target still lies in cell 0.
void EnhanceWindow::refillCells(std::uint8_t group, std::uint8_t slot)
{
    const EnhanceRefill refill = state_.refill;
    // Disarmed before any check, so one request leads to one refill at most, whether or not it
    // succeeds.
    state_.refill = {};
    if (!refill.armed || !state_.open || !state_.cells[0].set || state_.cells[0].group != group ||
        state_.cells[0].slot != slot)
        return;
    WorldState* world = host_.world();
    if (world == nullptr)
        return;
    AuthoritativeInventory inventory;
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        inventory = world->inventory;
        // Locked cells count as empty.
        for (std::size_t i = 0; i < AuthoritativeInventory::kRecordCount; ++i)
            if (world->inventoryMarks.locked[i])
                inventory.groups[i / 24][i % 24].occupied = false;
    }
    // A cell the player has filled since the request is left alone. placeInCell repeats the usual
    // checks, so a Varudez that no longer fits the target isn't put in.
    if (!state_.cells[2].set)
        if (const auto found = FindItemInBags(inventory, MakeInventoryAddress(refill.varudezGroup, refill.varudezSlot), 95,
                                              refill.varudezTypeId))
            placeInCell(2, *found);
    if (refill.materialQuantity != 0 && !state_.cells[1].set)
        if (const auto found = FindItemInBags(inventory, MakeInventoryAddress(refill.materialGroup, refill.materialSlot),
                                              state_.requiredMaterial.first, state_.requiredMaterial.second))
        {
            const InventoryItem& item = inventory.at(InventoryAddressGroup(*found), InventoryAddressSlot(*found));
            if (item.occupied && item.count != 0)
                setMaterial(*found, std::min(item.count, refill.materialQuantity));
        }
}

// Returns true for every packet with this opcode, even one that can't be used, so that no other
// handler tries it.
bool EnhanceWindow::handleReply(const WorldPacket& packet)
{
    if (!IsEnhanceReply(packet.opcode))
        return false;
    // Comes before parsing, so that a reply too short to read still ends the wait.
    host_.pendingRequest().answer(kOpcodeEnhance);
    const std::optional<EnhanceReply> reply = ParseEnhanceReply(packet);
    WorldState* world = host_.world();
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    if (!reply || world == nullptr || definitions == nullptr)
        return true;
    ++counters_.replies;
    EnhanceOutcome outcome;
    {
        // Inventory, money and both counters change under one lock, so no reader sees the new
        // items with the old gold. Sound, chat and refill wait until it is released; refillCells
        // locks the same mutex itself.
        std::lock_guard<std::mutex> lock(world->mutex);
        outcome = ApplyEnhanceReply(world->inventory, *reply, *definitions);
        if (outcome.valid)
        {
            world->ownStatus.money = reply->gold;
            ++world->ownStatusUpdates;
            ++world->inventory.revision;
        }
    }
    if (!outcome.valid)
        return true;
    SessionLogPrintf("items: enhance answer for %u %u: %s at step %u", unsigned(reply->targetGroup),
                     unsigned(reply->targetSlot), outcome.success ? "enhanced" : "failed", unsigned(outcome.step));
    host_.enhanceAnswered(reply->targetGroup, reply->targetSlot, outcome.success);
    // Must follow the inventory change, since it looks for items by the counts the server has just
    // reported.
    refillCells(reply->targetGroup, reply->targetSlot);
    const std::uint32_t now = host_.nowMs();
    state_.flashActive = outcome.success;
    // A success flashes for 500 ms. A failure switches off a flash that is still running.
    state_.flashEnd = outcome.success ? now + 500 : 0;
    state_.flashFalling = false;
    state_.banner = MakeEnhanceResultBanner(outcome.success, outcome.levelsLost, now);
    std::string text = host_.messageText(outcome.success ? 67 : 68);
    // A name that isn't found leaves the placeholder empty. On a failure the step filled in next
    // is the one that was tried for, as ApplyEnhanceReply set it.
    text = ReplaceFirstPlaceholder(text, "<i>", ItemNameByKey(*definitions, outcome.itemKey).value_or(""));
    text = ReplaceFirstPlaceholder(text, "<v>", std::to_string(outcome.step));
    host_.chatText(18, text);
    host_.uiSound(outcome.success ? 14 : 15);
    return true;
}

// Brings the window in line with the bags and advances the timed effects. It works on a copy taken
// under the mutex, so clearing cells and calling the host happen without the lock.
void EnhanceWindow::update()
{
    if (!state_.open)
        return;
    WorldState* world = host_.world();
    if (world == nullptr)
        return;
    AuthoritativeInventory inventory;
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        inventory = world->inventory;
    }
    // Waits while a popup is open; the counter stays behind, so the move is looked at afterwards.
    if (inventory.movesConfirmed != state_.seenMoves && !state_.popupShown &&
        !host_.quantityPopupOpen(kQuantityEnhanceMaterial))
    {
        bool matched = false;
        // Two addresses, group and slot each, for the two ends of the move. A cell at either end
        // no longer refers to the item the player placed.
        const auto& m = inventory.lastMove;
        for (std::int32_t i = 0; i < 3 && !matched; ++i)
        {
            const EnhanceCell& cell = state_.cells[i];
            if (cell.set && ((cell.group == m[0] && cell.slot == m[1]) || (cell.group == m[2] && cell.slot == m[3])))
            {
                if (i == 0)
                    clearCell(0);
                else
                    clearCell(i);
                matched = true;
            }
        }
        if (matched && state_.pressedCell < 0)
            host_.endCarry();
        // The counter catches up only when no cell matched. After a match the next update tests
        // the same move again, so a move that touches two cells clears them one after the other; a
        // cleared cell can't match twice.
        if (!matched)
            state_.seenMoves = inventory.movesConfirmed;
    }
    // Catches items that vanished without a move. This runs with a popup open as well, and losing
    // the target empties all three cells.
    for (std::int32_t i = 0; i < 3; ++i)
        if (state_.cells[i].set && definitionAt(inventory, state_.cells[i]) == nullptr)
            clearCell(i);
    const std::uint32_t now = host_.nowMs();
    if (state_.flashActive && state_.cells[0].set)
    {
        // The signed difference stays right when the millisecond clock wraps: an end of 5 seen at
        // 0xFFFFFFFB gives 10 ms left.
        const std::int32_t left = static_cast<std::int32_t>(state_.flashEnd - now);
        if (left > 0)
            state_.flashAlpha = TimedPanelAlpha(static_cast<std::uint32_t>(left), state_.flashFalling);
        else
        {
            state_.flashActive = false;
            state_.flashEnd = 0;
            state_.flashFalling = false;
            state_.flashAlpha = 0;
        }
    }
    if (state_.banner.state != 0 && state_.banner.valueAt(now) == 0)
        state_.banner = {};
}

// Records what was pressed and returns whether the window takes the press. Buttons act on release
// over the same button, so sliding off cancels: 1 is close, 2 back, 3 enhance, 6 Yes or OK, 7 No.
bool EnhanceWindow::mouseDown(std::int32_t x, std::int32_t y)
{
    if (!state_.open)
        return false;
    state_.pressedPart = 0;
    const std::int32_t rx = x - state_.origin[0], ry = y - state_.origin[1];
    // The area that takes presses reaches 40 pixels below the nominal height.
    const bool inWindow = rx >= 0 && ry >= 0 && rx < kEnhanceWindowWidth && ry < kEnhanceWindowHeight + 40;
    // An open popup blocks everything beneath it: presses on the window are taken but do nothing.
    if (state_.popupShown)
    {
        const auto [vw, vh] = host_.viewportSize();
        const std::int32_t px = x - (vw - kPopupWidth) / 2, py = y - (vh - kPopupHeight) / 2;
        if (state_.popupKind == 4 ? kPopupYes.contains(px, py) : kPopupOk.contains(px, py))
            state_.pressedPart = 6;
        else if (state_.popupKind == 4 && kPopupNo.contains(px, py))
            state_.pressedPart = 7;
        return inWindow || (px >= 0 && py >= 0 && px < kPopupWidth && py < kPopupHeight);
    }
    // A filled cell comes before the buttons, and the press starts dragging its item. An empty
    // cell falls through and is treated as window background.
    if (const auto cell = EnchantCellAt(rx, ry); cell && state_.cells[*cell].set)
    {
        state_.pressedCell = *cell;
        return true;
    }
    if (kBack.contains(rx, ry))
        state_.pressedPart = 2;
    else if (kEnhance.contains(rx, ry))
        state_.pressedPart = 3;
    else if (!inWindow)
        return false;
    else if (kClose.contains(rx, ry))
        state_.pressedPart = 1;
    else if (kServiceScrollBar.contains(rx, ry))
        ScrollServiceDescription(ry, state_.description.size(), state_.descriptionScroll);
    else
        StartServiceWindowDrag(state_.pressedPart, state_.dragOffset, rx, ry);
    return true;
}

bool EnhanceWindow::mouseMove(std::int32_t x, std::int32_t y)
{
    return state_.open && DragServiceWindow(state_.origin, state_.pressedPart, state_.dragOffset, x, y);
}

bool EnhanceWindow::mouseUp(std::int32_t x, std::int32_t y)
{
    if (!state_.open)
        return false;
    const std::int32_t part = state_.pressedPart;
    // Cleared before anything else, so every way out of this method ends the press; the local copy
    // decides what it meant.
    state_.pressedPart = 0;
    const std::int32_t rx = x - state_.origin[0], ry = y - state_.origin[1];
    const bool inWindow = rx >= 0 && ry >= 0 && rx < kEnhanceWindowWidth && ry < kEnhanceWindowHeight + 40;
    if (state_.popupShown)
    {
        const auto [vw, vh] = host_.viewportSize();
        const std::int32_t px = x - (vw - kPopupWidth) / 2, py = y - (vh - kPopupHeight) / 2;
        std::int32_t answer = 0;
        if (part == 6 && (state_.popupKind == 4 ? kPopupYes : kPopupOk).contains(px, py))
            answer = 1;
        else if (part == 7 && kPopupNo.contains(px, py))
            answer = 2;
        if (answer != 0)
        {
            // The popup is put away before sendRequest runs, because that may open a new one for a
            // refusal. Hiding it afterwards would swallow the new message.
            state_.popupShown = false;
            state_.popupLines.clear();
            if (state_.questionPending)
            {
                state_.questionPending = false;
                sendRequest(answer == 1);
            }
        }
        return inWindow || part != 0;
    }
    if (state_.pressedCell >= 0)
    {
        const std::int32_t cell = state_.pressedCell;
        state_.pressedCell = -1;
        // Releasing over the same cell keeps the item, and releasing anywhere else takes it out.
        // Outside all cells the optional is empty, which also counts as different.
        if (EnchantCellDropAt(rx, ry) != cell)
            clearCell(cell);
        return true;
    }
    // An item carried from the bags and released over a cell is offered to that cell. The carry
    // ends and the release is taken even when placeInCell refuses the item.
    if (const std::optional<InventoryAddress> carried = host_.carriedItem())
        if (const auto cell = EnchantCellDropAt(rx, ry))
        {
            host_.endCarry();
            placeInCell(*cell, *carried);
            return true;
        }
    if (part == 1 && kClose.contains(rx, ry))
    {
        close();
        host_.closeInteraction();
        return true;
    }
    if (part == 2 && kBack.contains(rx, ry))
    {
        // With a remote service the press is taken but leads nowhere, and the window stays open.
        if (!host_.serviceRemote())
        {
            close();
            host_.backToServiceMenu();
        }
        return true;
    }
    if (part == 3 && kEnhance.contains(rx, ry))
    {
        // The same condition that enables the button in the view, so a greyed button does nothing.
        if (state_.cells[0].set && state_.cells[1].set && state_.cells[2].set)
            start();
        return true;
    }
    return inWindow || part != 0;
}

// Builds a complete picture from the state and a fresh inventory snapshot. A closed window or a
// missing inventory gives a view that isn't open.
EnchantWindowView EnhanceWindow::view(std::int32_t mouseX, std::int32_t mouseY)
{
    EnchantWindowView v;
    if (!state_.open)
        return v;
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    if (!inventory)
        return v;
    const auto [ox, oy] = state_.origin;
    v.open = true;
    v.x = ox;
    v.y = oy;
    v.mouseX = mouseX;
    v.mouseY = mouseY;
    const std::int32_t rx = mouseX - ox, ry = mouseY - oy;
    // 3 is disabled, 2 pressed, 1 under the pointer and 0 idle, tested in that order. Nothing
    // lights up under the pointer while a popup is shown.
    const auto buttonState = [&](const Box& box, std::int32_t part, bool enabled)
    {
        if (!enabled)
            return 3;
        if (state_.pressedPart == part)
            return 2;
        return !state_.popupShown && box.contains(rx, ry) ? 1 : 0;
    };
    const bool ready = state_.cells[0].set && state_.cells[1].set && state_.cells[2].set;
    v.closeState = buttonState(kClose, 1, true);
    v.buttonStates = {buttonState(kBack, 2, true), buttonState(kEnhance, 3, ready)};
    v.texts.push_back({state_.nameLine, ox + 65, oy + 58, 0xFFFFCF73});
    v.outlinedTexts.push_back({state_.titleLine, ox + 65, oy + 19, 0xFFFFFFFF});
    ShowServiceDescription(v.texts, v.scrollBar, state_.description, state_.descriptionScroll, ox, oy);
    const std::uint8_t banner = state_.banner.valueAt(host_.nowMs());
    const auto itemAt = [&](const EnhanceCell& cell) { return inventory->at(cell.group, cell.slot); };
    if (state_.cells[0].set)
        v.placedItems.push_back({itemAt(state_.cells[0]), ox + 359, oy + 275, banner == 2 ? 0xFF707070u : 0xFFFFFFFFu});
    if (state_.cells[2].set)
        v.placedItems.push_back({itemAt(state_.cells[2]), ox + 302, oy + 113});
    if (state_.cells[1].set)
    {
        // A copy, so the icon can show the chosen quantity in place of the whole stack's count.
        InventoryItem material = itemAt(state_.cells[1]);
        material.count = state_.materialQuantity;
        v.placedItems.push_back({material, ox + 419, oy + 113});
    }
    else if (state_.cells[0].set && (state_.requiredMaterial.first != 0 || state_.requiredMaterial.second != 0))
    {
        // While the material cell is empty, a faint icon shows what the target needs; the low
        // alpha in the tint sets it apart from a placed item.
        InventoryItem wanted;
        wanted.type = state_.requiredMaterial.first;
        wanted.typeId = state_.requiredMaterial.second;
        wanted.occupied = true;
        v.placedItems.push_back({wanted, ox + 419, oy + 113, 0x45FFFFFF});
    }
    v.flareShown = state_.flashActive && state_.cells[0].set;
    v.flareX = ox + 324;
    v.flareY = oy + 240;
    v.flareAlpha = state_.flashAlpha;
    // Both failures show the failure banner; the levels lost tell them apart.
    v.result = banner == 1 ? 1 : banner >= 2 ? 3 : 0;
    v.levelsLost = state_.banner.levelsLost;
    if (state_.popupShown)
    {
        const auto [vw, vh] = host_.viewportSize();
        DialogMessageView& m = v.message;
        m.shown = true;
        m.x = (vw - kPopupWidth) / 2;
        m.y = (vh - kPopupHeight) / 2;
        m.twoButtons = state_.popupKind == 4;
        m.okState = state_.pressedPart == 6 ? 2 : 0;
        m.cancelState = state_.pressedPart == 7 ? 2 : 0;
        // Lines are 18 pixels apart, so the third one starts 45 + 36 = 81 pixels below the popup's
        // top.
        for (std::size_t i = 0; i < state_.popupLines.size(); ++i)
            m.texts.push_back({state_.popupLines[i], m.x + 26, m.y + 45 + 18 * static_cast<std::int32_t>(i)});
        // Leaves before the dragged icon and the tooltip, which must not appear over the popup.
        return v;
    }
    if (state_.pressedCell >= 0 && state_.cells[state_.pressedCell].set)
    {
        v.draggedItem.shown = true;
        v.draggedItem.icon = {itemAt(state_.cells[state_.pressedCell]), mouseX - 16, mouseY - 16};
    }
    if (const auto cell = EnchantCellAt(rx, ry))
    {
        const ItemDefinitionMap* definitions = host_.itemDefinitions();
        const ItemDefinition* d = nullptr;
        InventoryItem pointed;
        if (state_.cells[*cell].set)
        {
            d = definitionAt(*inventory, state_.cells[*cell]);
            pointed = itemAt(state_.cells[*cell]);
        }
        else if (*cell == 1 && state_.cells[0].set && definitions != nullptr)
        {
            // The empty material cell describes the material the item asks for.
            d = FindItemDefinition(*definitions, state_.requiredMaterial.first, state_.requiredMaterial.second);
            pointed.type = state_.requiredMaterial.first;
            pointed.typeId = state_.requiredMaterial.second;
            pointed.count = 1;
            pointed.occupied = true;
        }
        if (d != nullptr)
        {
            // Falls back on the plain name when the definition has no display name.
            v.tooltipName = d->displayName.empty() ? Wide(d->nameText) : d->displayName;
            v.tooltipItem = pointed;
        }
    }
    return v;
}

} // namespace native
