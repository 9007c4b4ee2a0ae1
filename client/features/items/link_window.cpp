/*
 * Drives the window for linking a Tessera into an item's socket or extracting one. Clicks and
 * drops fill up to three places (target, Tessera, aid), each stored as a bag address and marked
 * busy until released. Pressing a button queues a rate request; its reply becomes a confirm popup,
 * and accepting that queues the real request. The result reply is then written into the shared
 * inventory under the world mutex. Free functions build and parse the packets, apply replies and
 * check fit, while the class keeps the window state and view() turns it into a drawable snapshot.
 */
#include "client/features/items/link_window.h"

#include "client/features/items/item_action_facts.h"
#include "client/features/items/item_kinds.h"
#include "client/features/items/item_service_fields.h"
#include "client/features/items/service_window_frame.h"
#include "client/foundation/session_log.h"
#include "client/ui/layout_helpers.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace native
{

namespace
{

using LinkBox = ServiceBox;

// Boxes are x, y, width, height relative to the window's origin, so mouse positions must have the
// origin subtracted before testing.
constexpr LinkBox kLinkClose{468, 12, 22, 22};
constexpr LinkBox kLinkBack{78, 297, 96, 27};
constexpr LinkBox kLink{274, 406, 124, 27};
constexpr LinkBox kLinkExtract{410, 406, 64, 27};
constexpr LinkBox kLinkTargetDrop{341, 68, 82, 80};
constexpr LinkBox kLinkSocketDrop{266, 188, 232, 77};
constexpr LinkBox kLinkSocketRow{270, 206, 227, 32};
constexpr LinkBox kLinkAidCell{350, 306, 52, 52};
// The popup is centred in the viewport, not in the window, and its button boxes are relative to
// the popup's own corner. mouseDown, mouseUp and view each repeat that centring and must stay in
// step.
constexpr std::int32_t kLinkPopupWidth = 253, kLinkPopupHeight = 215;
constexpr LinkBox kLinkPopupOk{46, 175, 65, 25};
constexpr LinkBox kLinkPopupCancel{145, 175, 65, 25};
constexpr LinkBox kLinkPopupSingleOk{95, 175, 65, 25};
// Everything below the body down to the Link and Extract buttons belongs to the window.
constexpr std::int32_t kLinkReachHeight = 440;

// Widens byte by byte without decoding, so it suits plain ASCII names; a multi-byte character
// would come out as several units.
std::u16string LinkWide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Reads a little-endian value. There is no bounds check: the caller must have made sure that at +
// 3 lies inside the payload, as the parsers do with their size tests.
std::uint32_t LinkU32At(const std::vector<std::uint8_t>& p, std::size_t at)
{
    return static_cast<std::uint32_t>(p[at]) | static_cast<std::uint32_t>(p[at + 1]) << 8 |
           static_cast<std::uint32_t>(p[at + 2]) << 16 | static_cast<std::uint32_t>(p[at + 3]) << 24;
}

// Appends the low byte first, so 0x01020304 goes out as 04 03 02 01, matching LinkU32At.
void LinkPutU32(std::vector<std::uint8_t>& p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Codes that may sit in the aid cell. placeAid treats ':' as an extraction tool and the other two
// as link aids.
bool LinkIsAidCode(std::uint8_t code)
{
    return code == '$' || code == ':' || code == 'E';
}

// The bag is 6 groups of 24 slots. Addresses in server replies pass through here before they index
// the inventory.
bool LinkCellValid(std::uint8_t group, std::uint8_t slot)
{
    return group < 6 && slot < 24;
}

} // namespace

// Asks for chance and price only. The payload is six bytes and carries no NPC id, unlike the
// request that performs the link.
WorldPacket BuildLinkRateRequest(const LinkRateRequest& r)
{
    return {kOpcodeLinkRate,
            {r.tesseraGroup, r.tesseraSlot, r.targetGroup, r.targetSlot, r.aidGroup, r.aidSlot}};
}

// Same six address bytes as the rate request, followed by the NPC id, for a payload of ten bytes.
WorldPacket BuildLinkRequest(const LinkRequest& r)
{
    WorldPacket packet{kOpcodeLink,
                       {r.tesseraGroup, r.tesseraSlot, r.targetGroup, r.targetSlot, r.aidGroup, r.aidSlot}};
    LinkPutU32(packet.payload, r.npcId);
    return packet;
}

WorldPacket BuildExtractRateRequest(const ExtractRequest& r)
{
    return {kOpcodeExtractRate, {r.targetGroup, r.targetSlot, r.toolFlag, r.socket, r.toolGroup, r.toolSlot}};
}

// Repeats the rate request's six bytes in the same order and appends the NPC id, so both must be
// filled from the same selection.
WorldPacket BuildExtractRequest(const ExtractRequest& r)
{
    WorldPacket packet{kOpcodeExtract,
                       {r.targetGroup, r.targetSlot, r.toolFlag, r.socket, r.toolGroup, r.toolSlot}};
    LinkPutU32(packet.payload, r.npcId);
    return packet;
}

bool IsItemServiceReply(std::uint16_t opcode)
{
    // The subtraction wraps in 16 bits, so an opcode below 0x0801 turns into a large number and
    // fails: 0x0800 gives 0xFFFF. The accepted opcodes are 0x0801, 0x0802, 0x0809 and 0x080A.
    const std::uint16_t d = static_cast<std::uint16_t>(opcode - 0x0801);
    return d == 0 || d == 1 || d == 8 || d == 9;
}

// Serves both rate replies. A wrong opcode or a short payload returns early, before valid is set,
// so callers must test valid before using the numbers.
ServiceRate ParseServiceRateReply(const WorldPacket& packet)
{
    ServiceRate rate;
    if ((packet.opcode != kOpcodeLinkRate && packet.opcode != kOpcodeExtractRate) ||
        packet.payload.size() < 13)
        return rate;
    // Bytes 1 to 8 hold a little-endian double; byte 0 is not read. The bits are assembled in an
    // integer and copied with memcpy, which avoids an unaligned or aliasing read. A rate of 55.9
    // is later cut to 55.
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<std::uint64_t>(packet.payload[1 + i]) << (8 * i);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    // Only a value a 64-bit integer holds is truncated; anything else (NaN too) reads as 0.
    if (value > -9.2e18 && value < 9.2e18)
        rate.rate = static_cast<std::uint32_t>(static_cast<std::int64_t>(value));
    rate.cost = LinkU32At(packet.payload, 9);
    rate.valid = true;
    return rate;
}

// Twelve single bytes come first and the gold takes bytes 12 to 15, hence the minimum of 16.
// Addresses and socket are passed on unchecked; ApplyLinkReply does the range tests.
std::optional<LinkReply> ParseLinkReply(const WorldPacket& packet)
{
    if (packet.opcode != kOpcodeLink || packet.payload.size() < 16)
        return std::nullopt;
    const std::vector<std::uint8_t>& p = packet.payload;
    LinkReply r;
    r.success = p[0] != 0;
    r.tesseraGroup = p[1];
    r.tesseraSlot = p[2];
    r.tesseraCount = p[3];
    r.targetGroup = p[4];
    r.targetSlot = p[5];
    r.socket = p[6];
    r.tesseraTypeId = p[7];
    r.returnedGroup = p[8];
    r.returnedSlot = p[9];
    r.returnedTypeId = p[10];
    r.returnedCount = p[11];
    r.gold = LinkU32At(p, 12);
    return r;
}

// Four header bytes, then four columns of six bytes (groups, slots, type ids, counts), then gold
// at 4 + 4 * 6 = 28, which makes 32 bytes in all.
std::optional<ExtractReply> ParseExtractReply(const WorldPacket& packet)
{
    if (packet.opcode != kOpcodeExtract || packet.payload.size() < 32)
        return std::nullopt;
    const std::vector<std::uint8_t>& p = packet.payload;
    ExtractReply r;
    r.success = p[0] != 0;
    r.targetGroup = p[1];
    r.targetSlot = p[2];
    r.socket = p[3];
    // The columns are stored one after another rather than row by row, so returned stack 2 reads
    // bytes 6, 12, 18 and 24.
    for (std::size_t i = 0; i < 6; ++i)
    {
        r.groups[i] = p[4 + i];
        r.slots[i] = p[10 + i];
        r.typeIds[i] = p[16 + i];
        r.counts[i] = p[22 + i];
    }
    r.gold = LinkU32At(p, 28);
    return r;
}

// Overwrites the whole cell with a fresh record, so nothing of an earlier item such as gems or
// durability survives. An address outside the bag is ignored.
void PlaceTesseraStack(AuthoritativeInventory& inventory, std::uint8_t group, std::uint8_t slot,
                       std::uint8_t typeId, std::uint8_t count)
{
    if (!LinkCellValid(group, slot))
        return;
    InventoryItem stack;
    stack.type = 30;
    stack.typeId = typeId;
    stack.count = count;
    stack.occupied = true;
    inventory.at(group, slot) = stack;
}

// Writes a link answer into the inventory and works out which message to show. It takes no lock
// itself; handleResult calls it with the world mutex held.
ServiceResult ApplyLinkReply(AuthoritativeInventory& inventory, const LinkReply& reply)
{
    ServiceResult result;
    const bool targetValid = LinkCellValid(reply.targetGroup, reply.targetSlot);
    if (reply.success && targetValid && reply.socket < 6)
    {
        InventoryItem& target = inventory.at(reply.targetGroup, reply.targetSlot);
        if (target.occupied)
            target.gems[reply.socket] = reply.tesseraTypeId;
    }
    // Runs on failure as well as success, because the reply carries the Tessera count left in
    // either case. A count of 0 empties the cell; any other count updates a cell that is still
    // occupied.
    if (LinkCellValid(reply.tesseraGroup, reply.tesseraSlot))
    {
        InventoryItem& tessera = inventory.at(reply.tesseraGroup, reply.tesseraSlot);
        if (reply.tesseraCount == 0)
            tessera.occupied = false;
        else if (tessera.occupied)
            tessera.count = reply.tesseraCount;
    }
    // Group 0 in the reply means that no stack comes back, so a returned stack can land only in
    // groups 1 to 5.
    if (reply.returnedGroup != 0)
        PlaceTesseraStack(inventory, reply.returnedGroup, reply.returnedSlot, reply.returnedTypeId,
                          reply.returnedCount);
    result.success = reply.success;
    result.messageId = reply.success ? 55 : 56;
    result.channel = 18;
    // Without an occupied target the key stays unset, and handleResult then prints no message.
    if (targetValid && inventory.at(reply.targetGroup, reply.targetSlot).occupied)
        result.targetKey = inventory.at(reply.targetGroup, reply.targetSlot).key();
    // A key is the type in the high byte and the type id in the low byte. 0x1E is 30, the Tessera
    // type, so type id 5 gives 0x1E05.
    result.tesseraKey = static_cast<std::uint16_t>(0x1E00 | reply.tesseraTypeId);
    return result;
}

// Clears the sockets first, then places the returned stacks, then reads the target again for its
// durability and message. Like ApplyLinkReply it relies on the caller holding the world mutex.
ServiceResult ApplyExtractReply(AuthoritativeInventory& inventory, const ExtractReply& reply,
                                const ItemDefinitionMap& definitions)
{
    ServiceResult result;
    result.success = reply.success;
    const bool targetValid = LinkCellValid(reply.targetGroup, reply.targetSlot);
    if (targetValid && inventory.at(reply.targetGroup, reply.targetSlot).occupied)
    {
        // Socket 255 stands for every socket at once. Values from 6 to 254 change nothing.
        InventoryItem& target = inventory.at(reply.targetGroup, reply.targetSlot);
        // A failed attempt loses the Tessera all the same.
        if (reply.socket == 255)
            target.gems.fill(0);
        else if (reply.socket < 6)
            target.gems[reply.socket] = 0;
    }
    // Stacks come back only on success; an entry with count 0 is an unused row and is skipped.
    if (reply.success)
        for (std::size_t i = 0; i < 6; ++i)
            if (reply.counts[i] != 0)
                PlaceTesseraStack(inventory, reply.groups[i], reply.slots[i], reply.typeIds[i],
                                  reply.counts[i]);
    // Tested again because a returned stack may have been written into the target's own cell,
    // which replaces the item there.
    if (targetValid && inventory.at(reply.targetGroup, reply.targetSlot).occupied)
    {
        InventoryItem& target = inventory.at(reply.targetGroup, reply.targetSlot);
        if (const ItemDefinition* definition = FindItemDefinition(definitions, target.type, target.typeId))
        {
            // Durability may not stay above the maximum computed from the item's definition: 130
            // with a maximum of 100 becomes 100, while 80 stays 80.
            const std::uint16_t most = ReadItemRecordFields(*definition).maxDurability;
            target.durability = std::min(target.durability, most);
            result.targetKey = target.key();
            result.messageId = reply.success ? 57 : 58;
            result.channel = reply.success ? 18 : 31;
        }
    }
    return result;
}

// Compares from socket 0 and stops at the first empty one, so a search for type id 0 also returns
// false.
bool HasGem(const InventoryItem& item, std::uint8_t typeId)
{
    for (const std::uint8_t gem : item.gems)
    {
        if (gem == 0)
            return false;
        if (gem == typeId)
            return true;
    }
    return false;
}

// Counts the unbroken run of gems from socket 0, which is also the zero-based index of the first
// empty socket: {5, 9, 0, 0, 0, 0} gives 2. placeTessera uses it in that second sense. A full item
// gives 6, which is not a valid socket.
std::uint8_t FilledGemCount(const InventoryItem& item)
{
    std::uint8_t n = 0;
    while (n < 6 && item.gems[n] != 0)
        ++n;
    return n;
}

// An unknown Tessera never fits. An item without a definition skips the level test and is judged
// by its kind alone.
bool TesseraFitsItem(const InventoryItem& item, std::uint8_t typeId, const ItemDefinitionMap& definitions)
{
    const ItemDefinition* tessera = FindItemDefinition(definitions, 30, typeId);
    if (tessera == nullptr)
        return false;
    if (const ItemDefinition* definition = FindItemDefinition(definitions, item.type, item.typeId))
        if (ReadItemRecordFields(*definition).requiredLevel < ReadItemServiceFields(*tessera).minTargetLevel)
            return false;
    // The call needs a variable here, but its value is not used; the returned answer alone
    // decides.
    bool weapon = false;
    return ItemFitsKind(*tessera, ItemKindOfType(item.type), weapon);
}

// Hit test for the drawn icons: 0 is the target cell, 1 to 6 are the sockets. Icons are 32 wide on
// a 39 pixel pitch, so socket 3 starts at 262 + 78 = 340 and the 7 pixel gaps between them hit
// nothing.
std::optional<std::int32_t> LinkCellAt(std::int32_t x, std::int32_t y)
{
    if (LinkBox{360, 89, 32, 32}.contains(x, y))
        return 0;
    for (std::int32_t k = 0; k < 6; ++k)
        if (LinkBox{262 + 39 * k, 202, 32, 32}.contains(x, y))
            return k + 1;
    return std::nullopt;
}

// Hit test for choosing a socket to extract from. It uses larger areas than LinkCellAt, starting 4
// pixels further right, and also counts sockets from 1.
std::optional<std::int32_t> LinkSocketButtonAt(std::int32_t x, std::int32_t y)
{
    for (std::int32_t k = 0; k < 6; ++k)
        if (LinkBox{266 + 39 * k, 202, 37, 38}.contains(x, y))
            return k + 1;
    return std::nullopt;
}

// Puts the cost in place of the first <b> and the rate in place of the first <v>.
std::string LinkMessageWithNumbers(std::string text, std::uint32_t rate, std::uint32_t cost)
{
    text = ReplaceFirstPlaceholder(text, "<b>", GroupedGold(cost));
    return ReplaceFirstPlaceholder(text, "<v>", std::to_string(rate));
}

// ---- The window -----------------------------------------------------------------------------

std::optional<AuthoritativeInventory> LinkWindow::snapshot()
{
    return ServiceInventorySnapshot(host_.world());
}

// Gives null for an empty cell as well as for a missing definition table, so one null test covers
// both for the callers.
const ItemDefinition* LinkWindow::definitionOf(const InventoryItem& item) const
{
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    if (definitions == nullptr || !item.occupied)
        return nullptr;
    return FindItemDefinition(*definitions, item.type, item.typeId);
}

// A value of 1 marks a bag cell as used by this window and 0 releases it. Each cell placed in the
// window needs a matching release before its address is forgotten.
void LinkWindow::mark(std::uint8_t group, std::uint8_t slot, std::uint8_t value)
{
    host_.busyCells().mark(group, slot, value);
}

void LinkWindow::open(const std::u16string& nameLine, const std::u16string& titleLine)
{
    // Closing first releases the busy marks of a window that is still open; resetting the state
    // alone would lose their addresses.
    close();
    state_.open = true;
    // The window is placed next to the bag sheet, so the sheet is opened before its origin is
    // read.
    if (!host_.sheetOpen())
    {
        host_.endCarry();
        host_.openSheet();
    }
    const auto [sheetX, sheetY] = host_.sheetOrigin();
    // Left of the bag sheet, or right of it when there is no room on the left.
    const UiPoint place = PanelLeftOfPoint(sheetX, sheetY, kServiceSheetWidth);
    state_.origin = {place.x, place.y};
    state_.nameLine = nameLine;
    state_.titleLine = titleLine;
    state_.description = host_.wrapText(host_.messageText(5178), 200);
    // Takes the current move count as already seen. Otherwise the first update would treat a move
    // made before opening as a new one.
    if (WorldState* world = host_.world())
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        state_.seenMoves = world->inventory.movesConfirmed;
    }
    SessionLogPrintf("items: link window at %d,%d", state_.origin[0], state_.origin[1]);
}

// Releases the busy marks while the state still holds their addresses, then resets everything,
// popups included. Calling it on a closed window does nothing.
void LinkWindow::close()
{
    if (!state_.open)
        return;
    SessionLogPrintf("items: link window closed");
    if (state_.tessera.set)
        mark(state_.tessera.group, state_.tessera.slot, 0);
    if (state_.target.set)
        mark(state_.target.group, state_.target.slot, 0);
    if (state_.aidSet)
        mark(InventoryAddressGroup(state_.aid), InventoryAddressSlot(state_.aid), 0);
    state_ = LinkWindowState{};
}

void LinkWindow::removeTessera()
{
    if (state_.tessera.set)
        mark(state_.tessera.group, state_.tessera.slot, 0);
    state_.tessera = {};
}

// Also returns aidMode to 0. The modes are 0 for no aid, 1 for a link aid and 2 for an extraction
// tool.
void LinkWindow::removeAid()
{
    if (state_.aidSet)
        mark(InventoryAddressGroup(state_.aid), InventoryAddressSlot(state_.aid), 0);
    state_.aidSet = false;
    state_.aid = 0;
    state_.aidMode = 0;
}

// The Tessera leaves together with the target, because its fit and its socket were worked out for
// that item. The aid stays in its cell.
void LinkWindow::clearItems()
{
    if (state_.target.set)
        mark(state_.target.group, state_.target.slot, 0);
    state_.target = {};
    removeTessera();
}

void LinkWindow::closePopups()
{
    state_.question = {};
    state_.message = {};
}

// Tries to put a Tessera beside the current target. The caller must already know that the address
// holds a Tessera, since the lookups here assume type 30. Returns true only if it was placed; the
// fit, duplicate and capacity refusals also write a chat line.
bool LinkWindow::placeTessera(const AuthoritativeInventory& inventory, InventoryAddress address,
                              bool checkOtherGems)
{
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    if (definitions == nullptr || !state_.target.set)
        return false;
    const InventoryItem& target = inventory.at(state_.target.group, state_.target.slot);
    const InventoryItem& item = inventory.at(InventoryAddressGroup(address), InventoryAddressSlot(address));
    if (!TesseraFitsItem(target, item.typeId, *definitions))
    {
        host_.chatText(31, host_.messageText(62));
        return false;
    }
    if (HasGem(target, item.typeId))
    {
        host_.chatText(31, host_.messageText(63));
        return false;
    }
    // With this check on, a gem in the target that has no Tessera definition stops the placing
    // without a message. placeItem asks for the check and dropCarried does not.
    if (checkOtherGems)
        for (const std::uint8_t gem : target.gems)
            if (gem != 0 && FindItemDefinition(*definitions, 30, gem) == nullptr)
                return false;
    const ItemDefinition* targetDefinition = FindItemDefinition(*definitions, target.type, target.typeId);
    const ItemDefinition* tessera = FindItemDefinition(*definitions, 30, item.typeId);
    // A Tessera can need more than one socket. With a free capacity of 1 and a socketCount of 2
    // the difference is -1, so it is refused; 2 and 2 gives 0 and passes.
    if (targetDefinition == nullptr || tessera == nullptr ||
        FreeGemCapacity(target, *targetDefinition, *definitions) -
                ReadItemRecordFields(*tessera).socketCount <
            0)
    {
        host_.chatText(31, host_.messageText(64));
        return false;
    }
    // The earlier Tessera is released only after every check has passed, so a refused one leaves
    // the previous choice in place.
    removeTessera();
    state_.tessera = {InventoryAddressGroup(address), InventoryAddressSlot(address), true};
    state_.tesseraSocket = FilledGemCount(target);
    mark(state_.tessera.group, state_.tessera.slot, 1);
    SessionLogPrintf("items: link Tessera %u %u for socket %u", unsigned(state_.tessera.group),
                     unsigned(state_.tessera.slot), unsigned(state_.tesseraSocket));
    return true;
}

// Puts an aid in its cell and sets the mode from its code. The caller must have checked the code
// with LinkIsAidCode, because anything other than ':' becomes a link aid.
void LinkWindow::placeAid(InventoryAddress address, std::uint8_t special, std::uint8_t type)
{
    // Must run before the mode is set, since removeAid puts aidMode back to 0.
    removeAid();
    if (special == ':')
    {
        // An extraction tool and a Tessera exclude each other, so the Tessera is taken out. The
        // socket choice is dropped too, and extraction stays disabled until a filled socket is
        // clicked.
        state_.selectedSocket = -1;
        removeTessera();
        state_.aidMode = 2;
    }
    else
        state_.aidMode = 1;
    host_.uiSound(static_cast<std::int32_t>(ItemPlaceSoundSlot(type)));
    state_.aidSet = true;
    state_.aid = address;
    mark(InventoryAddressGroup(address), InventoryAddressSlot(address), 1);
}

// Sorts a bag item into the right place by its kind: Tessera, aid or target. Naming a cell that is
// already placed takes it out again.
void LinkWindow::placeItem(InventoryAddress address)
{
    // Any attempt to place something drops the socket choice, even if nothing ends up being
    // placed.
    state_.selectedSocket = -1;
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    if (!inventory || !InventoryAddressValid(address))
        return;
    const std::uint8_t group = InventoryAddressGroup(address), slot = InventoryAddressSlot(address);
    const InventoryItem& item = inventory->at(group, slot);
    const ItemDefinition* definition = definitionOf(item);
    if (definition == nullptr)
        return;
    const std::uint8_t kind = ItemKindOfType(item.type);
    if (kind == 30)
    {
        // While an extraction tool is in the cell, Tesserae are ignored without a message.
        if (state_.aidMode == 2)
            return;
        if (state_.tessera.set && state_.tessera.group == group && state_.tessera.slot == slot)
        {
            removeTessera();
            return;
        }
        // A Tessera goes only to a target that is still in its cell.
        if (state_.target.set && inventory->at(state_.target.group, state_.target.slot).occupied)
            placeTessera(*inventory, address, true);
        return;
    }
    // Items of these kinds are considered only for the aid cell. One without an aid code is
    // ignored instead of becoming the target.
    if (kind == 24 || kind == 25 || kind == 27 || kind == 28 || kind == 29 || kind == 39 || kind == 95 ||
        kind == 100)
    {
        const std::uint8_t special = ReadItemRecordFields(*definition).specialCode;
        if (!LinkIsAidCode(special))
            return;
        if (state_.aidSet && state_.aid == address)
        {
            removeAid();
            return;
        }
        placeAid(address, special, item.type);
        return;
    }
    if (state_.target.set && state_.target.group == group && state_.target.slot == slot)
    {
        clearItems();
        return;
    }
    // Drops the old target and its Tessera first, so their busy marks are released before the new
    // address overwrites them.
    clearItems();
    state_.target = {group, slot, true};
    mark(group, slot, 1);
    SessionLogPrintf("items: link target %u %u", unsigned(group), unsigned(slot));
}

// Handles the release of a carried item over the window. True means the drop was used up, even
// when the item was refused; false leaves the carry running so that mouseUp can go on with its
// other checks.
bool LinkWindow::dropCarried(std::int32_t x, std::int32_t y, InventoryAddress address)
{
    const std::int32_t rx = x - state_.origin[0], ry = y - state_.origin[1];
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    if (!state_.open || !inventory || !InventoryAddressValid(address))
        return false;
    const InventoryItem& item = inventory->at(InventoryAddressGroup(address), InventoryAddressSlot(address));
    if (!item.occupied)
        return false;
    const std::uint8_t kind = ItemKindOfType(item.type);
    const auto placeSound = [&] { host_.uiSound(static_cast<std::int32_t>(ItemPlaceSoundSlot(item.type))); };
    if (kLinkTargetDrop.contains(rx, ry))
    {
        // The carry ends and the sound plays before the kind is tested, so an item that cannot be
        // linked is still put down.
        host_.endCarry();
        placeSound();
        if (IsUnlinkableKind(kind))
            return true;
        clearItems();
        state_.target = {InventoryAddressGroup(address), InventoryAddressSlot(address), true};
        mark(state_.target.group, state_.target.slot, 1);
        state_.selectedSocket = -1;
        return true;
    }
    if (kLinkAidCell.contains(rx, ry))
    {
        host_.endCarry();
        const ItemDefinition* definition = definitionOf(item);
        const std::uint8_t special = definition ? ReadItemRecordFields(*definition).specialCode : 0;
        if (LinkIsAidCode(special))
            placeAid(address, special, item.type);
        return true;
    }
    if (kLinkSocketDrop.contains(rx, ry))
    {
        host_.endCarry();
        // A Tessera needs a target that is still in its cell, and it is turned away while an
        // extraction tool is placed.
        if (kind != 30 || !state_.target.set || state_.aidMode == 2 ||
            !inventory->at(state_.target.group, state_.target.slot).occupied)
            return true;
        placeSound();
        placeTessera(*inventory, address, false);
        return true;
    }
    return false;
}

// The popup must be one of the two in state_, because the log tells them apart by address. Kind 1
// has OK and Cancel, kind 2 a single OK, and kind 25 is the waiting message without a usable
// button.
void LinkWindow::showPopup(LinkPopup& popup, std::uint8_t kind, const std::string& text)
{
    popup.kind = kind;
    popup.lines = host_.wrapText(text, 204);
    popup.shown = true;
    SessionLogPrintf("items: link %s kind %u: %s", &popup == &state_.question ? "question" : "message", unsigned(kind),
                     text.c_str());
}

// Starts the link sequence and may run twice for one click. The first pass can stop at a question;
// mouseUp then sets confirmed and calls it again, and that second pass sends the request.
void LinkWindow::requestLinkRate()
{
    WorldState* world = host_.world();
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    if (!state_.target.set || world == nullptr || definitions == nullptr)
        return;
    // Remembers which kind of request the coming confirm popup belongs to. answerPopup reads it to
    // choose between linking and extracting.
    state_.linkRequest = true;
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    if (!state_.question.shown)
    {
        const ItemDefinition* tessera =
            state_.tessera.set ? definitionOf(inventory->at(state_.tessera.group, state_.tessera.slot))
                               : nullptr;
        // The question appears only if the bags hold an item with code '9', the Tessera has its
        // charge flag set and the user has not agreed yet. In other cases confirmed is set at once
        // and the request goes out.
        if (BagsHoldSpecialItem(*inventory, *definitions, '9') && !state_.confirmed && tessera != nullptr &&
            ReadItemServiceFields(*tessera).chargeFlag != 0)
        {
            showPopup(state_.question, 1, host_.messageText(10101));
            return;
        }
        state_.confirmed = true;
    }
    if (!state_.confirmed || !state_.tessera.set)
        return;
    LinkRateRequest request{state_.tessera.group, state_.tessera.slot, state_.target.group,
                            state_.target.slot};
    if (state_.aidSet)
    {
        request.aidGroup = InventoryAddressGroup(state_.aid);
        request.aidSlot = InventoryAddressSlot(state_.aid);
    }
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        world->outgoingPackets.push_back(BuildLinkRateRequest(request));
    }
    ++counters_.requests;
    host_.pendingRequest().start(kOpcodeLinkRate, host_.nowMs());
    // The waiting message stays up until handleRate replaces it with the answer, or until a
    // timeout or a moved item closes it.
    showPopup(state_.message, 25, host_.messageText(10107));
}

// Asks for the price of an extraction. With an extraction tool it names one socket and the tool's
// cell; without one those fields keep their defaults.
void LinkWindow::requestExtractRate()
{
    WorldState* world = host_.world();
    if (!state_.target.set || world == nullptr)
        return;
    state_.linkRequest = false;
    ExtractRequest request{state_.target.group, state_.target.slot};
    if (state_.aidMode == 2)
    {
        request.toolFlag = 1;
        // The selection counts from 1 and the packet from 0, so socket 3 is sent as 2. The max
        // turns the unselected value -1 into 0; without it, -2 would be cast to 254.
        request.socket = static_cast<std::uint8_t>(std::max(state_.selectedSocket - 1, 0));
        request.toolGroup = InventoryAddressGroup(state_.aid);
        request.toolSlot = InventoryAddressSlot(state_.aid);
    }
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        world->outgoingPackets.push_back(BuildExtractRateRequest(request));
    }
    ++counters_.requests;
    host_.pendingRequest().start(kOpcodeExtractRate, host_.nowMs());
    showPopup(state_.message, 25, host_.messageText(10108));
}

// Takes the user's answer to the message popup, 1 for OK and 2 for Cancel. Only OK on a kind 1
// popup sends the link or extract request; any other combination just dismisses it.
void LinkWindow::answerPopup(std::uint8_t answer)
{
    if (!state_.message.shown)
        return;
    if (state_.message.kind != 1)
    {
        state_.message = {};
        return;
    }
    if (answer != 1)
    {
        state_.message = {};
        state_.confirmed = false;
        return;
    }
    WorldState* world = host_.world();
    // Without a world or a service context nothing is sent, and the popup stays open.
    if (world == nullptr || !host_.serviceContextSet())
        return;
    if (state_.linkRequest)
    {
        if (state_.tessera.set)
        {
            // The Tessera leaves the window once its request is sent. Its mark must go now,
            // because the reset further down clears the address without releasing it.
            mark(state_.tessera.group, state_.tessera.slot, 0);
            LinkRequest request{state_.tessera.group, state_.tessera.slot};
            if (state_.target.set)
            {
                request.targetGroup = state_.target.group;
                request.targetSlot = state_.target.slot;
            }
            if (state_.aidSet)
            {
                request.aidGroup = InventoryAddressGroup(state_.aid);
                request.aidSlot = InventoryAddressSlot(state_.aid);
            }
            request.npcId = host_.serviceNpcId();
            {
                std::lock_guard<std::mutex> lock(world->mutex);
                world->outgoingPackets.push_back(BuildLinkRequest(request));
            }
            ++counters_.requests;
            host_.pendingRequest().start(kOpcodeLink, host_.nowMs());
            SessionLogPrintf("items: link request for %u %u (Tessera %u %u)", unsigned(request.targetGroup),
                             unsigned(request.targetSlot), unsigned(request.tesseraGroup), unsigned(request.tesseraSlot));
        }
    }
    else
    {
        // Extraction needs a free bag cell for what comes back. The test and the queueing share
        // one lock, so no other holder of the mutex can fill the last cell in between.
        bool room = false;
        ExtractRequest request{state_.target.group, state_.target.slot};
        if (state_.aidMode == 2)
        {
            request.toolFlag = 1;
            request.socket = static_cast<std::uint8_t>(std::max(state_.selectedSocket - 1, 0));
            request.toolGroup = InventoryAddressGroup(state_.aid);
            request.toolSlot = InventoryAddressSlot(state_.aid);
        }
        request.npcId = host_.serviceNpcId();
        {
            std::lock_guard<std::mutex> lock(world->mutex);
            room = HasFreeBagCell(world->inventory);
            if (room)
                world->outgoingPackets.push_back(BuildExtractRequest(request));
        }
        if (room)
        {
            ++counters_.requests;
            host_.pendingRequest().start(kOpcodeExtract, host_.nowMs());
        }
        else
            host_.chatText(22, host_.messageText(241));
        // The socket is forgotten after each attempt, so another extraction with the tool needs a
        // fresh choice.
        state_.selectedSocket = -1;
    }
    // The target and the aid stay placed, so the next attempt can start from the same item.
    // confirmed is cleared so that the question is considered again for the next link.
    closePopups();
    state_.tessera = {};
    state_.confirmed = false;
}

// Gives up the wait and closes the popups. The placed items keep their cells and marks, so the
// user can simply press the button again.
void LinkWindow::requestTimedOut()
{
    if (!state_.open || !waiting())
        return;
    closePopups();
    state_.confirmed = false;
}

// Checks the cells as they are in the given inventory, not just the set flags, since a placed item
// may have left its cell. A type id of 0 does not count as a Tessera.
bool LinkWindow::linkEnabled(const AuthoritativeInventory& inventory) const
{
    if (!state_.target.set || !state_.tessera.set)
        return false;
    const InventoryItem& tessera = inventory.at(state_.tessera.group, state_.tessera.slot);
    return inventory.at(state_.target.group, state_.target.slot).occupied && tessera.occupied &&
           tessera.typeId != 0;
}

// Extraction needs a target with a gem and no live Tessera beside it. A link aid (mode 1) blocks
// it, and a tool (mode 2) also needs a chosen socket; with no aid, no choice is needed.
bool LinkWindow::extractEnabled(const AuthoritativeInventory& inventory) const
{
    if (!state_.target.set)
        return false;
    const InventoryItem& target = inventory.at(state_.target.group, state_.target.slot);
    if (!target.occupied || !HasAnyGem(target))
        return false;
    if (state_.tessera.set)
    {
        const InventoryItem& tessera = inventory.at(state_.tessera.group, state_.tessera.slot);
        if (tessera.occupied && tessera.typeId != 0)
            return false;
    }
    return state_.aidMode != 1 && (state_.aidMode != 2 || state_.selectedSocket >= 1);
}

void LinkWindow::handleRate(const WorldPacket& packet)
{
    const ServiceRate rate = ParseServiceRateReply(packet);
    // Automation is offered the rate before the window state is looked at, so it can take a reply
    // while this window is closed.
    if (rate.valid && host_.automationTakesRate(rate.rate, rate.cost))
        return;
    WorldState* world = host_.world();
    if (!rate.valid || !state_.open || world == nullptr || !waiting())
        return;
    ++counters_.replies;
    // The money is copied under the lock and used after it is released, so the mutex is not held
    // during the host calls that follow.
    std::uint32_t gold = 0;
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        gold = world->ownStatus.money;
    }
    const bool link = packet.opcode == kOpcodeLinkRate;
    // Too little gold leads to a kind 2 popup with a single OK, so no request can follow from it.
    // With 500 gold a cost of 500 still passes.
    if (gold < rate.cost)
    {
        showPopup(state_.message, 2,
                  LinkMessageWithNumbers(host_.messageText(link ? 10010 : 10013), rate.rate, rate.cost));
        state_.confirmed = false;
        return;
    }
    const std::uint8_t faction = host_.characterFaction();
    std::string text;
    if (link)
    {
        text = LinkMessageWithNumbers(host_.messageText(faction == 0 ? 10011 : 10012), rate.rate, rate.cost);
        if (state_.aidSet)
            text += " " + host_.messageText(801);
    }
    else if (state_.aidMode == 2)
        text = LinkMessageWithNumbers(host_.messageText(840), rate.rate, rate.cost);
    else
        text = LinkMessageWithNumbers(host_.messageText(faction == 0 ? 10014 : 10015), rate.rate, rate.cost);
    // Replaces the waiting message with the confirm popup. Its OK leads to answerPopup, which
    // sends the request itself.
    showPopup(state_.message, 1, text);
}

// Applies the final answer. It does not ask whether the window is open, because the inventory has
// to follow the reply even after the user has closed it.
void LinkWindow::handleResult(const WorldPacket& packet)
{
    WorldState* world = host_.world();
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    if (world == nullptr || definitions == nullptr)
        return;
    const bool link = packet.opcode == kOpcodeLink;
    const std::optional<LinkReply> linked = link ? ParseLinkReply(packet) : std::nullopt;
    const std::optional<ExtractReply> extracted = link ? std::nullopt : ParseExtractReply(packet);
    if (!linked && !extracted)
        return;
    ++counters_.replies;
    ServiceResult result;
    std::uint8_t group = 0, slot = 0;
    {
        // Gold, items and both counters change under one lock, so a reader that takes the mutex
        // cannot see the new gold with the old items. Chat and sound come after it is released.
        std::lock_guard<std::mutex> lock(world->mutex);
        world->ownStatus.money = linked ? linked->gold : extracted->gold;
        ++world->ownStatusUpdates;
        result = linked ? ApplyLinkReply(world->inventory, *linked)
                        : ApplyExtractReply(world->inventory, *extracted, *definitions);
        ++world->inventory.revision;
    }
    group = linked ? linked->targetGroup : extracted->targetGroup;
    slot = linked ? linked->targetSlot : extracted->targetSlot;
    SessionLogPrintf("items: %s answer for %u %u: %s", link ? "link" : "extract", unsigned(group), unsigned(slot),
                     result.success ? "success" : "failure");
    // Reported before the message checks below, so the host learns the outcome even when no chat
    // line can be built.
    host_.linkAnswered(link, group, slot, result.success);
    if (result.messageId == 0 || !result.targetKey)
        return;
    const std::string itemName = ItemNameByKey(*definitions, *result.targetKey).value_or("");
    const std::string tesseraName =
        result.tesseraKey ? ItemNameByKey(*definitions, *result.tesseraKey).value_or("") : std::string();
    // The whole line is dropped if a needed name is unknown, rather than shown with a gap. The
    // result sound is skipped with it.
    if (itemName.empty() || (result.tesseraKey && tesseraName.empty()))
        return;
    std::string text = ReplaceFirstPlaceholder(host_.messageText(result.messageId), "<i>", itemName);
    if (result.tesseraKey)
        text = ReplaceFirstPlaceholder(text, "<r>", tesseraName);
    host_.chatText(result.channel, text);
    host_.uiSound(result.success ? 14 : 15);
}

// Entry point for incoming packets. False means the opcode is not one of the four service replies;
// true means it was consumed, even if its payload proves too short to parse.
bool LinkWindow::handleReply(const WorldPacket& packet)
{
    if (!IsItemServiceReply(packet.opcode))
        return false;
    // Reported as answered before parsing, so a reply that is later rejected for its size still
    // counts as the answer to the request.
    host_.pendingRequest().answer(packet.opcode);
    if (packet.opcode == kOpcodeLinkRate || packet.opcode == kOpcodeExtractRate)
        handleRate(packet);
    else
        handleResult(packet);
    return true;
}

// Keeps the placed cells in line with the bag: when an item is moved or disappears, its place in
// the window is cleared.
void LinkWindow::update()
{
    if (!state_.open)
        return;
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    // Nothing is checked while the question is up. seenMoves is left alone too, so a move
    // confirmed meanwhile is still noticed on the first update afterwards.
    if (!inventory || state_.question.shown)
        return;
    // Holds two cells as group, slot, group, slot. A placed cell is affected if it is either of
    // the two.
    const auto& m = inventory->lastMove;
    const auto named = [&](std::uint8_t group, std::uint8_t slot)
    { return (m[0] == group && m[1] == slot) || (m[2] == group && m[3] == slot); };
    const bool moved = inventory->movesConfirmed != state_.seenMoves;
    state_.seenMoves = inventory->movesConfirmed;
    // A stored address means a cell, not an item, so after a move it could point at something
    // else. The target and Tessera are dropped and a popup about them is closed.
    if (moved && ((state_.target.set && named(state_.target.group, state_.target.slot)) ||
                  (state_.tessera.set && named(state_.tessera.group, state_.tessera.slot))))
    {
        const bool wasShown = state_.message.shown;
        clearItems();
        closePopups();
        if (wasShown)
            return;
    }
    if (state_.aidSet)
    {
        const std::uint8_t group = InventoryAddressGroup(state_.aid), slot = InventoryAddressSlot(state_.aid);
        const InventoryItem& aid = inventory->at(group, slot);
        const ItemDefinition* definition = aid.occupied && aid.type != 0 ? definitionOf(aid) : nullptr;
        // If the cell now holds an item that is not an aid, only the aid is dropped. If the aid
        // was moved or its cell is empty, an open popup is closed as well.
        if (definition != nullptr && !LinkIsAidCode(ReadItemRecordFields(*definition).specialCode))
            removeAid();
        else if ((moved && named(group, slot)) || !aid.occupied || aid.type == 0)
        {
            removeAid();
            closePopups();
        }
    }
}

// Records which part was pressed; the action follows in mouseUp. Parts are 1 close, 2 back, 3
// link, 4 extract, 6 OK and 7 Cancel. Returns true when the press belongs to the window.
bool LinkWindow::mouseDown(std::int32_t x, std::int32_t y)
{
    if (!state_.open)
        return false;
    state_.pressedPart = 0;
    const std::int32_t rx = x - state_.origin[0], ry = y - state_.origin[1];
    const bool inWindow = rx >= 0 && ry >= 0 && rx < kLinkWindowWidth && ry < kLinkReachHeight;
    // The question takes precedence over the message, here as in mouseUp and view, so clicks reach
    // the popup that is drawn.
    LinkPopup* popup = state_.question.shown  ? &state_.question
                       : state_.message.shown ? &state_.message
                                              : nullptr;
    if (popup != nullptr)
    {
        const auto [vw, vh] = host_.viewportSize();
        const std::int32_t px = x - (vw - kLinkPopupWidth) / 2, py = y - (vh - kLinkPopupHeight) / 2;
        if (popup->kind == 1 && kLinkPopupOk.contains(px, py))
            state_.pressedPart = 6;
        else if (popup->kind == 1 && kLinkPopupCancel.contains(px, py))
            state_.pressedPart = 7;
        else if (popup->kind == 2 && kLinkPopupSingleOk.contains(px, py))
            state_.pressedPart = 6;
        // While a popup is up, the window beneath it swallows presses without acting on them.
        // Presses outside both are passed on.
        return inWindow || (px >= 0 && py >= 0 && px < kLinkPopupWidth && py < kLinkPopupHeight);
    }
    if (kLinkBack.contains(rx, ry))
        state_.pressedPart = 2;
    else if (kLink.contains(rx, ry))
        state_.pressedPart = 3;
    else if (kLinkExtract.contains(rx, ry))
        state_.pressedPart = 4;
    if (state_.pressedPart != 0)
        return true;
    if (!inWindow)
        return false;
    // Only notes that a drag out of the cell has begun: 1 for the target, 2 for the aid. The item
    // stays placed until mouseUp sees where it is released.
    if (state_.target.set && LinkBox{360, 89, 32, 32}.contains(rx, ry))
    {
        state_.dragOut = 1;
        return true;
    }
    if (state_.aidSet && kLinkAidCell.contains(rx, ry))
    {
        state_.dragOut = 2;
        return true;
    }
    // Socket choice matters only with an extraction tool. An empty socket cannot be chosen, and
    // the earlier choice then remains.
    if (state_.aidMode == 2 && state_.target.set)
        if (const auto socket = LinkSocketButtonAt(rx, ry))
            if (const std::optional<AuthoritativeInventory> inventory = snapshot())
                if (inventory->at(state_.target.group, state_.target.slot).gems[*socket - 1] != 0)
                    state_.selectedSocket = *socket;
    if (kLinkClose.contains(rx, ry))
        state_.pressedPart = 1;
    else if (kServiceScrollBar.contains(rx, ry))
        ScrollServiceDescription(ry, state_.description.size(), state_.descriptionScroll);
    else if (!kLinkSocketRow.contains(rx, ry) && !kLinkSocketDrop.contains(rx, ry))
        StartServiceWindowDrag(state_.pressedPart, state_.dragOffset, rx, ry);
    return true;
}

bool LinkWindow::mouseMove(std::int32_t x, std::int32_t y)
{
    return state_.open && DragServiceWindow(state_.origin, state_.pressedPart, state_.dragOffset, x, y);
}

// Acts only if the button is released over the same part that was pressed. The order matters:
// popups come first, then a drag out of a cell, then a carried item, and the buttons last.
bool LinkWindow::mouseUp(std::int32_t x, std::int32_t y)
{
    if (!state_.open)
        return false;
    const std::int32_t part = state_.pressedPart;
    state_.pressedPart = 0;
    const std::int32_t rx = x - state_.origin[0], ry = y - state_.origin[1];
    const bool inWindow = rx >= 0 && ry >= 0 && rx < kLinkWindowWidth && ry < kLinkReachHeight;
    LinkPopup* popup = state_.question.shown  ? &state_.question
                       : state_.message.shown ? &state_.message
                                              : nullptr;
    if (popup != nullptr)
    {
        const auto [vw, vh] = host_.viewportSize();
        const std::int32_t px = x - (vw - kLinkPopupWidth) / 2, py = y - (vh - kLinkPopupHeight) / 2;
        std::uint8_t answer = 0;
        if (part == 6 && (popup->kind == 2 ? kLinkPopupSingleOk : kLinkPopupOk).contains(px, py))
            answer = 1;
        else if (part == 7 && kLinkPopupCancel.contains(px, py))
            answer = 2;
        if (answer != 0 && popup == &state_.question)
        {
            // Cleared before the request is repeated, because a shown question would hide the
            // waiting message that requestLinkRate puts up.
            state_.question = {};
            state_.confirmed = answer == 1;
            if (answer == 1)
                requestLinkRate();
        }
        else if (answer != 0)
            answerPopup(answer);
        return inWindow || part != 0;
    }
    if (state_.dragOut != 0)
    {
        const std::uint8_t dragOut = state_.dragOut;
        state_.dragOut = 0;
        // Letting go inside the cell's own area cancels the drag and leaves the item placed.
        // Taking out the target also takes out its Tessera.
        if (dragOut == 1 && !kLinkTargetDrop.contains(rx, ry))
        {
            clearItems();
            host_.endCarry();
        }
        else if (dragOut == 2 && !kLinkAidCell.contains(rx, ry))
            removeAid();
        return true;
    }
    if (const std::optional<InventoryAddress> carried = host_.carriedItem())
        if (dropCarried(x, y, *carried))
            return true;
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    if (part == 1 && kLinkClose.contains(rx, ry))
    {
        close();
        host_.closeInteraction();
        return true;
    }
    if (part == 2 && kLinkBack.contains(rx, ry))
    {
        // For a remote service the button does nothing, but the click is still consumed.
        if (!host_.serviceRemote())
        {
            close();
            host_.backToServiceMenu();
        }
        return true;
    }
    if (part == 3 && kLink.contains(rx, ry))
    {
        // Tested again on release with a fresh snapshot, since the items may have changed after
        // the press.
        if (inventory && linkEnabled(*inventory))
            requestLinkRate();
        return true;
    }
    if (part == 4 && kLinkExtract.contains(rx, ry))
    {
        if (inventory && extractEnabled(*inventory))
            requestExtractRate();
        return true;
    }
    return inWindow || part != 0;
}

// Builds the drawing data for one frame from a single inventory copy, so every part of it shows
// the same moment. A closed window, or a missing inventory or definition table, gives a default
// view.
LinkWindowView LinkWindow::view(std::int32_t mouseX, std::int32_t mouseY)
{
    LinkWindowView v;
    if (!state_.open)
        return v;
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    if (!inventory || definitions == nullptr)
        return v;
    const auto [ox, oy] = state_.origin;
    v.open = true;
    v.x = ox;
    v.y = oy;
    v.mouseX = mouseX;
    v.mouseY = mouseY;
    const std::int32_t rx = mouseX - ox, ry = mouseY - oy;
    const bool popupShown = state_.question.shown || state_.message.shown;
    // States are 0 normal, 1 hovered, 2 pressed and 3 disabled. Disabled wins over pressed, and
    // hovering is suppressed while a popup is up.
    const auto buttonState = [&](const LinkBox& box, std::int32_t part, bool enabled)
    {
        if (!enabled)
            return 3;
        if (state_.pressedPart == part)
            return 2;
        return !popupShown && box.contains(rx, ry) ? 1 : 0;
    };
    v.closeState = buttonState(kLinkClose, 1, true);
    v.buttonStates = {buttonState(kLinkBack, 2, true), buttonState(kLink, 3, linkEnabled(*inventory)),
                      buttonState(kLinkExtract, 4, extractEnabled(*inventory))};
    v.texts.push_back({state_.nameLine, ox + 65, oy + 58, 0xFFFFCF73});
    v.outlinedTexts.push_back({state_.titleLine, ox + 65, oy + 19, 0xFFFFFFFF});
    ShowServiceDescription(v.texts, v.scrollBar, state_.description, state_.descriptionScroll, ox, oy);
    // Left edge of socket j, counted from 1: socket 3 lies at ox + 262 + 78. The value is copied
    // under a new name because ox is a structured binding, which not every language standard lets
    // a lambda capture directly.
    const auto socketX = [x = ox](std::int32_t j) { return x + 262 + 39 * (j - 1); };
    // Later hits replace earlier ones, and the survivor becomes the tooltip at the end.
    std::optional<InventoryItem> hovered;
    if (state_.target.set)
    {
        const InventoryItem& target = inventory->at(state_.target.group, state_.target.slot);
        v.placedItems.push_back({target, ox + 360, oy + 89});
        for (std::int32_t j = 1; j <= 6; ++j)
        {
            if (target.gems[j - 1] == 0)
                continue;
            // A socket stores only a type id, so a stack of one Tessera is made up for the icon
            // and the tooltip.
            InventoryItem gem;
            gem.type = 30;
            gem.typeId = target.gems[j - 1];
            gem.count = 1;
            gem.occupied = true;
            // With an extraction tool, every gem but the chosen one is darkened. Before a choice
            // is made selectedSocket is -1, so all of them are dark.
            const bool dimmed = state_.aidMode == 2 && j != state_.selectedSocket;
            v.placedItems.push_back({gem, socketX(j), oy + 202, dimmed ? 0xFF333333u : 0xFFFFFFFFu});
            if (LinkCellAt(rx, ry) == j)
                hovered = gem;
        }
        const ItemDefinition* definition = definitionOf(target);
        const std::int32_t sockets = definition ? ReadItemRecordFields(*definition).socketCount : 0;
        // Marks the sockets the item does not have. An item with 4 sockets gets marks on 5 and 6.
        for (std::int32_t j = sockets + 1; j <= 6; ++j)
            v.slotMarks.push_back({socketX(j), oy + 202, 0x5AFF0000});
        // A Tessera with a socketCount above 1 uses up further sockets. Two gems, one of them with
        // a socketCount of 3, give filled = 2 and extra = 2, so sockets 3 and 4 are marked as
        // taken.
        std::int32_t filled = 0, extra = 0;
        for (const std::uint8_t gem : target.gems)
            if (gem != 0)
            {
                ++filled;
                if (const ItemDefinition* tessera = FindItemDefinition(*definitions, 30, gem))
                    extra += std::max(0, ReadItemRecordFields(*tessera).socketCount - 1);
            }
        for (std::int32_t j = filled + 1; j <= std::min(filled + extra, 6); ++j)
            v.slotMarks.push_back({socketX(j), oy + 202, 0x5A5F0000});
        if (LinkCellAt(rx, ry) == 0)
            hovered = target;
    }
    // Previews the Tessera in the first empty socket. tesseraSocket counts from 0, so the value 6
    // of a full item is beyond the last socket and draws nothing.
    if (state_.tessera.set && state_.tesseraSocket + 1 <= 6)
    {
        const InventoryItem& tessera = inventory->at(state_.tessera.group, state_.tessera.slot);
        v.placedItems.push_back({tessera, socketX(state_.tesseraSocket + 1), oy + 202});
        if (LinkCellAt(rx, ry) == state_.tesseraSocket + 1)
            hovered = tessera;
    }
    if (state_.aidSet)
    {
        const InventoryItem& aid =
            inventory->at(InventoryAddressGroup(state_.aid), InventoryAddressSlot(state_.aid));
        v.placedItems.push_back({aid, ox + 360, oy + 316});
        if (kLinkAidCell.contains(rx, ry))
            hovered = aid;
    }
    const LinkPopup* popup = state_.question.shown  ? &state_.question
                             : state_.message.shown ? &state_.message
                                                    : nullptr;
    if (popup != nullptr)
    {
        const auto [vw, vh] = host_.viewportSize();
        DialogMessageView& m = v.message;
        m.shown = true;
        m.x = (vw - kLinkPopupWidth) / 2;
        m.y = (vh - kLinkPopupHeight) / 2;
        m.twoButtons = popup->kind == 1;
        m.okState = state_.pressedPart == 6 ? 2 : 0;
        m.cancelState = state_.pressedPart == 7 ? 2 : 0;
        // The waiting message has no button to press.
        if (popup->kind == 25)
            m.okState = 3;
        for (std::size_t i = 0; i < popup->lines.size(); ++i)
            m.texts.push_back({popup->lines[i], m.x + 26, m.y + 45 + 18 * static_cast<std::int32_t>(i)});
        // Returning here leaves out the dragged icon and the tooltip while a popup is up.
        return v;
    }
    // The dragged icon is drawn at the mouse, shifted by 16 so that a 32 pixel icon is centred on
    // it. No tooltip is shown during a drag or while a bag item is carried.
    if (state_.dragOut != 0)
    {
        const InventoryItem item =
            state_.dragOut == 1
                ? inventory->at(state_.target.group, state_.target.slot)
                : inventory->at(InventoryAddressGroup(state_.aid), InventoryAddressSlot(state_.aid));
        v.draggedItem.shown = true;
        v.draggedItem.icon = {item, mouseX - 16, mouseY - 16};
    }
    else if (!host_.carriedItem() && hovered)
        if (const ItemDefinition* d = definitionOf(*hovered))
        {
            // Falls back to the plain definition name when there is no display name.
            v.tooltipName = d->displayName.empty() ? LinkWide(d->nameText) : d->displayName;
            v.tooltipItem = *hovered;
        }
    return v;
}

} // namespace native
