/*
 * Holds the rules for repairs, for the store and guild storage windows, and for the texts a guild
 * registers. ItemMaxDurability is the base of the repair part: the need for a repair, its price
 * and the restored value are derived from it. BuildRepairRequest writes the request,
 * ParseRepairResult decodes the answer and ApplyRepairResult carries it into the inventory,
 * leaving the parsed money untouched. The window functions work on plain pixel numbers, and the
 * text check runs its tests in a fixed order, the first failure deciding the result.
 */
#include "client/features/quests/service_rules.h"

#include "client/features/items/item_kinds.h"
#include "client/world/warehouse_frames.h"
#include "platform/codepage.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

// Bytes past the end read as 0, so a short packet gives zero fields instead of an access out of
// range.
std::uint8_t RepairPayloadU8(const WorldPacket& packet, std::size_t at)
{
    return at < packet.payload.size() ? packet.payload[at] : 0;
}

// The pointer refers into the map and holds as long as that entry does; an unknown key gives null.
const ItemRecord* FindServiceItem(const ItemDefinitionMap& items, std::uint16_t key)
{
    const auto found = items.find(key);
    return found == items.end() ? nullptr : &found->second;
}

std::int32_t ServiceItemDurability(const ItemRecord& record) { return ReadItemRecordFields(record).maxDurability; }
// The second price of the item record is what a repair of the whole durability is worth.
std::int32_t ServiceItemRepairValue(const ItemRecord& record)
{
    return static_cast<std::int32_t>(ReadItemRecordFields(record).altPrice);
}

} // namespace

// The price grows with the missing durability, in 400ths of a fifteenth of the repair value. For
// value 3000, full 400 and durability 200, q is 200 and the cost 200 / 400 * 200 = 100; a discount
// of 10 makes it 90.
std::int32_t RepairCost(std::int32_t repairValue, std::int32_t fullDurability, std::int32_t durability,
                        std::uint8_t discount)
{
    if (fullDurability == durability)
        return 0;
    // Rounded to float here although the next line multiplies in double; keeping q in double could
    // move a truncated price by one.
    const auto q = static_cast<float>(repairValue / 15.0);
    const auto cost = static_cast<std::int32_t>(std::trunc((fullDurability - durability) / 400.0 * q));
    // Any difference in durability costs at least 1, and this least price gets no discount.
    if (cost < 1)
        return 1;
    // The discount is truncated, not the price: 15 with a discount of 10 loses 1, not 1.5, and
    // costs 14.
    return cost - static_cast<std::int32_t>(std::trunc(discount * 0.01 * cost));
}

bool RepairableItemType(std::uint8_t type)
{
    return (type >= 1 && type <= 21) || (type >= 31 && type <= 36) || (type >= 45 && type <= 77) ||
           (type >= 81 && type <= 92);
}

// The maximum is the item's own durability plus that of each set gem. An unknown item has no
// answer, while an unknown gem just adds nothing.
std::optional<std::int32_t> ItemMaxDurability(const InventoryItem& item, const ItemDefinitionMap& items)
{
    const ItemRecord* record = FindServiceItem(items, item.key());
    if (!record)
        return std::nullopt;
    std::int32_t full = ServiceItemDurability(*record);
    for (const std::uint8_t link : item.gems)
        if (link != 0)
            if (const ItemRecord* linked = FindServiceItem(items, static_cast<std::uint16_t>(0x1E00 | link)))
                full += ServiceItemDurability(*linked);
    return full;
}

bool ItemNeedsRepair(const InventoryItem& item, const ItemDefinitionMap& items)
{
    const std::optional<std::int32_t> full = ItemMaxDurability(item, items);
    // An unknown item, or one above its maximum, counts as needing no repair.
    return full && item.durability < *full;
}

bool RepairNeeded(const AuthoritativeInventory& inventory, const ItemDefinitionMap& items)
{
    for (std::size_t slot = 0; slot < 10; ++slot)
    {
        const InventoryItem& item = inventory.groups[0][slot];
        if (item.occupied && ItemNeedsRepair(item, items))
            return true;
    }
    return false;
}

std::uint32_t RepairTotal(const AuthoritativeInventory& inventory, const ItemDefinitionMap& items, std::uint8_t discount)
{
    // Summed in 64 bits so that ten large prices cannot wrap; the result is capped at 0xFFFFFFFF
    // on return.
    std::uint64_t total = 0;
    for (std::size_t slot = 0; slot < 10; ++slot)
    {
        const InventoryItem& item = inventory.groups[0][slot];
        if (!item.occupied)
            continue;
        const std::optional<std::int32_t> full = ItemMaxDurability(item, items);
        const ItemRecord* record = FindServiceItem(items, item.key());
        if (!full || !record)
            continue;
        // A discount above 100 can make the price negative, and without the max the cast to
        // unsigned would turn it into a huge sum.
        total += static_cast<std::uint64_t>(std::max(0, RepairCost(ServiceItemRepairValue(*record), *full, item.durability, discount)));
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFu));
}

std::optional<std::int32_t> ItemRepairCost(const InventoryItem& item, std::uint8_t group, const ItemDefinitionMap& items)
{
    // Items in group 0 are accepted whatever their type; in the other groups the type must be a
    // repairable one.
    if (!item.occupied || (group != 0 && !RepairableItemType(item.type)))
        return std::nullopt;
    const ItemRecord* record = FindServiceItem(items, item.key());
    const std::optional<std::int32_t> full = ItemMaxDurability(item, items);
    if (!record || !full)
        return std::nullopt;
    // The price of a single item is worked out with no discount, unlike RepairTotal, which takes
    // one.
    return RepairCost(ServiceItemRepairValue(*record), *full, item.durability, 0);
}

std::pair<std::int32_t, std::int32_t> CostTooltipOrigin(std::int32_t cursorX, std::int32_t cursorY,
                                                        std::int32_t viewportWidth, std::int32_t viewportHeight)
{
    // The box of 90 by 50 sits left of the cursor, or 16 to its right when there is no room. With
    // the cursor at 500,300 in a large viewport it starts at 410,243.
    std::int32_t x = cursorX < 90 ? cursorX + 16 : cursorX - 90;
    if (x + 90 > viewportWidth)
        x = viewportWidth - 90;
    std::int32_t y = std::max(cursorY - 57, 0);
    if (y + 50 > viewportHeight)
        y = viewportHeight - 50;
    return {x, y};
}

WorldPacket BuildRepairRequest(std::uint8_t group, std::uint8_t slot, std::uint32_t npc)
{
    if (npc == 0)
        throw std::runtime_error("Repair request requires a world NPC identity");
    // The NPC identity follows low byte first: 0x00012345 is sent as 45 23 01 00.
    return WorldPacket{kOpcodeRepair,
                       {group, slot, static_cast<std::uint8_t>(npc), static_cast<std::uint8_t>(npc >> 8),
                        static_cast<std::uint8_t>(npc >> 16), static_cast<std::uint8_t>(npc >> 24)}};
}

RepairResult ParseRepairResult(const WorldPacket& packet)
{
    if (packet.opcode != kOpcodeRepair)
        throw std::runtime_error("Expected a 0554 repair result");
    RepairResult result;
    result.group = RepairPayloadU8(packet, 0);
    result.slot = RepairPayloadU8(packet, 1);
    // Four bytes, low first: 10 27 00 00 in hex gives 10000. The cast before the shift keeps the
    // top byte out of the sign bit of an int.
    for (std::size_t i = 0; i < 4; ++i)
        result.money |= static_cast<std::uint32_t>(RepairPayloadU8(packet, 2 + i)) << (8 * i);
    return result;
}

// Returns false, with nothing changed, just for a group or slot out of range. An empty slot is
// accepted and still raises the revision.
bool ApplyRepairResult(AuthoritativeInventory& inventory, const RepairResult& result, const ItemDefinitionMap& items)
{
    const auto restore = [&](InventoryItem& item)
    {
        if (!item.occupied)
            return;
        // An item without a record keeps its durability. The clamp comes before the cast because a
        // sum over 65535 would otherwise wrap to a small value.
        if (const std::optional<std::int32_t> full = ItemMaxDurability(item, items))
            item.durability = static_cast<std::uint16_t>(std::clamp(*full, 0, 0xFFFF));
    };
    // Slot 255 stands for the ten slots of group 0 together; the group in the result is then not
    // looked at.
    if (result.slot == 255)
    {
        for (std::size_t slot = 0; slot < 10; ++slot)
            restore(inventory.groups[0][slot]);
        ++inventory.equipmentChanges;
    }
    else
    {
        // Must come before the indexing below, since both numbers are taken straight from the
        // packet.
        if (result.group > 5 || result.slot > 23)
            return false;
        InventoryItem& item = inventory.groups[result.group][result.slot];
        if (item.occupied)
        {
            restore(item);
            if (result.group == 0)
                ++inventory.equipmentChanges;
        }
    }
    ++inventory.revision;
    return true;
}

std::int32_t StoreTabAt(std::int32_t x, std::int32_t y)
{
    if (x < 16 || x > 325 || y < 114 || y > 140)
        return 0;
    // Tabs are 52 apart and cover 49 pixels, ends included: the first is 16 to 64, the second 68
    // to 116. The three pixels between them give 0.
    for (std::int32_t n = 1; n <= 6; ++n)
        if (x >= 16 + (n - 1) * 52 && x <= 64 + (n - 1) * 52)
            return n;
    return 0;
}

std::array<std::int32_t, 2> StoreWindowOrigin(std::int32_t sheetX, std::int32_t sheetY)
{
    // Goes to the left of the sheet if 345 pixels are free there, otherwise to its right: a sheet
    // at 345 gives 0, one at 300 gives 752.
    return {sheetX - 345 >= 0 ? sheetX - 345 : sheetX + 452, sheetY};
}

std::array<std::int32_t, 2> GuildStorageOrigin(std::int32_t sheetX, std::int32_t sheetY)
{
    return {sheetX - 333 >= 0 ? sheetX - 333 : sheetX + 452, sheetY};
}

std::int32_t GuildStoragePageAt(std::int32_t x, std::int32_t y)
{
    // The strip (18, 105, 299, 31) holds the six buttons, each 51 pixels wide and 52 apart.
    if (x < 18 || x > 317 || y < 105 || y > 136)
        return 0;
    // The spans meet without a gap, x 62 being page 1 and x 63 page 2. The strip test above cuts
    // the outer ones, so page 1 starts at 18 and page 6 ends at 317.
    for (std::int32_t n = 1; n <= 6; ++n)
        if (x >= 11 + 52 * (n - 1) && x <= 62 + 52 * (n - 1))
            return n;
    return 0;
}

std::optional<std::uint32_t> GuildStorageCellAt(std::int32_t page, std::int32_t x, std::int32_t y)
{
    if (page < 1 || page > 6)
        return std::nullopt;
    for (std::int32_t row = 0; row < 5; ++row)
        for (std::int32_t column = 0; column < 8; ++column)
        {
            // Cells cover 33 pixels, ends included, at steps of 39, so the six pixels between them
            // hit nothing. The point 60,150 lies in column 1 (54 to 86) of row 0 (146 to 178).
            const std::int32_t cx = 15 + 39 * column;
            const std::int32_t cy = 146 + 39 * row;
            if (x >= cx && x <= cx + 32 && y >= cy && y <= cy + 32)
                return InventoryCellIndex(static_cast<std::uint32_t>(page), static_cast<std::uint32_t>(row),
                                          static_cast<std::uint32_t>(column));
        }
    return std::nullopt;
}

std::array<std::int32_t, 2> RepairWindowOrigin(std::int32_t sheetX, std::int32_t sheetY)
{
    return {sheetX - 255 >= 0 ? sheetX - 255 : sheetX + 452, sheetY};
}

std::optional<std::uint32_t> StoreCellAt(std::int32_t tab, std::int32_t x, std::int32_t y)
{
    if (tab < 1 || tab > 6)
        return std::nullopt;
    for (std::int32_t row = 0; row < 5; ++row)
        for (std::int32_t column = 0; column < 8; ++column)
        {
            // The same grid as in the guild storage from another corner: 100,200 falls in column 2
            // (98 to 130) and row 1 (193 to 225).
            const std::int32_t cx = 20 + column * 39;
            const std::int32_t cy = 154 + row * 39;
            if (x >= cx && x <= cx + 32 && y >= cy && y <= cy + 32)
                return InventoryCellIndex(static_cast<std::uint32_t>(tab), static_cast<std::uint32_t>(row),
                                          static_cast<std::uint32_t>(column));
        }
    return std::nullopt;
}

std::uint8_t GatekeeperDiscount(std::uint16_t map) { return map == 51 || map == 52 ? 10 : 0; }

// Turns CR LF into LF piece by piece, a piece ending after a line feed or at 2047 bytes. The pair
// is shortened when both bytes lie in one piece; a CR without a line feed stays.
std::string NormalizeLineEnds(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        end = std::min(end, start + 2047);
        std::string piece = text.substr(start, end - start);
        if (piece.size() >= 2 && piece[piece.size() - 2] == '\r' && piece.back() == '\n')
            piece.erase(piece.size() - 2, 1);
        out += piece;
        start = end;
    }
    return out;
}

} // namespace native

namespace native
{

namespace
{

bool PlainRegistryByte(std::uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
           c == '.' || c == '_';
}

} // namespace

// Walks the text by single bytes or double-byte pairs. Single bytes must be plain ASCII letters,
// digits or one of four signs, and pairs must decode to letters. An empty text passes, so callers
// have to refuse it themselves.
bool IsAllowedRegistryText(std::string_view text, std::uint32_t codePage)
{
    bool afterLetter = false;
    for (std::size_t i = 0; i < text.size();)
    {
        const auto c = static_cast<std::uint8_t>(text[i]);
        // With code page 0 no byte starts a pair. A lead byte at the very end has no partner and
        // also lands here, where the plain test refuses it.
        if (codePage == 0 || !platform::IsDBCSLeadByteEx(codePage, c) || i + 1 >= text.size())
        {
            if (!PlainRegistryByte(c))
                return false;
            // A combining mark has to follow a letter from a pair, so a plain letter before it
            // does not count.
            afterLetter = false;
            ++i;
            continue;
        }
        const std::u16string units = platform::MultiByteToWideChar(codePage, 0, text.substr(i, 2));
        if (units.empty())
            return false;
        for (const char16_t unit : units)
        {
            // Hangul fillers, which show as blank, and the half-width and full-width forms are
            // refused before the letter test can accept them.
            if (unit == 0x115F || unit == 0x1160 || unit == 0x3164 || (unit >= 0xFF00 && unit <= 0xFFEF))
                return false;
            // Combining marks pass after a letter, and several may follow one another since the
            // flag stays set. U+034F is left out of the range and must pass the letter test
            // instead.
            if (unit >= 0x0300 && unit <= 0x036F && unit != 0x034F)
            {
                if (!afterLetter)
                    return false;
                continue;
            }
            if (!platform::IsWideAlpha(unit))
                return false;
            afterLetter = true;
        }
        i += 2;
    }
    return true;
}

RegistryTextCheck ValidateGuildRegistryTexts(std::string_view name, std::string_view description,
                                             std::uint32_t codePage,
                                             const std::function<std::pair<int, std::string>(std::string_view)>& filter)
{
    // Each test covers both texts before the next begins, so a description starting with a space
    // gives 5039 even if the name holds a forbidden character. Testing for empty first also keeps
    // front() valid.
    for (const std::string_view text : {name, description})
        if (text.empty() || text.front() == ' ')
            return {5039, {}};
    for (const std::string_view text : {name, description})
        if (!IsAllowedRegistryText(text, codePage))
            return {5040, {}};
    // The filter is optional and sees only texts that passed the earlier tests. Kinds other than
    // 1, 2 and 4 let the text through, and kind 4 alone hands the found word back.
    if (filter)
        for (const std::string_view text : {name, description})
        {
            const auto [kind, word] = filter(text);
            if (kind == 1 || kind == 2)
                return {5042, {}};
            if (kind == 4)
                return {5043, word};
        }
    return {};
}

} // namespace native
