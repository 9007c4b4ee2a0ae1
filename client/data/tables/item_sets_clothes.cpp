/*
 * Reads two small item tables, the dual layer clothes and the item sets, and finds the clothes row
 * for an item key. For both, a cooked table replaces the original file entirely instead of being
 * merged with it. The clothes table is shared through the game data's table store, while the set
 * table is built anew on each call. Both parsers take a 16-bit count, skip two bytes and then read
 * that many entries.
 */
#include "client/data/tables/item_sets_clothes.h"

#include "client/data/cooked/cooked_small_tables.h"
#include "client/data/cooked/cooked_table.h"
#include "client/data/game_data.h"
#include "client/data/tables/kdata_envelope.h"
#include "client/data/tables/original_table_bytes.h"
#include "client/data/tables/original_table_loading.h"

#include <stdexcept>
#include <utility>

namespace native
{
namespace
{

constexpr const char* kDualLayerFile = "Item\\DualLayerClothes.KData";
constexpr const char* kSetItemFile = "Item\\SetItem.KData";
// Must stay equal to two bytes for itemId plus two for each entry of parts, because the size check
// relies on it.
constexpr std::size_t kDualLayerRow = 14;

std::string SetText(OriginalTableBytes& in)
{
    const std::uint32_t length = in.u32();
    // The length is checked before anything is taken, so a bad one is reported as a text error and
    // not as a truncated file.
    if (length > in.remaining())
    {
        throw std::runtime_error("Truncated SetItem.KData text");
    }
    return TextBeforeZero(in.take(length));
}

} // namespace

DualLayerClothes ParseDualLayerClothesFile(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() <= 3)
    {
        throw std::runtime_error("Truncated DualLayerClothes.KData");
    }
    OriginalTableBytes in(bytes, "Truncated DualLayerClothes.KData records");
    const std::uint16_t count = in.u16();
    in.skip(2);
    // All rows are checked at once before the table is allocated: a count of 3 needs 42 bytes
    // after the header.
    if (in.remaining() < std::size_t{count} * kDualLayerRow)
    {
        in.truncated();
    }
    DualLayerClothes rows(count);
    for (DualLayerPart& row : rows)
    {
        row.itemId = in.u16();
        for (std::uint16_t& part : row.parts)
        {
            part = in.u16();
        }
    }
    return rows;
}

std::shared_ptr<const DualLayerClothes> LoadDualLayerClothes(const GameData& gameData)
{
    const auto load = [&]
    {
        if (const CookedTable cooked = LoadCookedTable(gameData, "dlcl"))
        {
            return ReadCookedDualLayerClothes(*cooked);
        }
        return LoadOptionalKDataTable(gameData, kDualLayerFile,
                                      [](const std::vector<std::uint8_t>& plain)
                                      { return ParseDualLayerClothesFile(plain); });
    };
    return gameData.originalTables().get("DualLayerClothes.KData", load);
}

DualLayerLookup FindDualLayerPart(const DualLayerClothes& table, bool enabled, std::uint64_t itemKey)
{
    DualLayerLookup lookup;
    if (!enabled)
    {
        return lookup;
    }
    lookup.enabled = true;
    // Bits 32 to 39 of the key must not be 0 for a search to start. Otherwise the result is
    // enabled but has no part, the same as when no row matches.
    if (((itemKey >> 32) & 0xFF) == 0)
    {
        return lookup;
    }
    // The low 16 bits select the row: key 0x100000203 passes the check above and looks for item id
    // 0x0203.
    const auto itemId = static_cast<std::uint16_t>(itemKey & 0xFFFF);
    for (const DualLayerPart& row : table)
    {
        if (row.itemId == itemId)
        {
            lookup.part = row;
            // The first row in file order wins when an id occurs twice.
            break;
        }
    }
    return lookup;
}

SetItemTable ParseSetItemFile(std::span<const std::uint8_t> bytes)
{
    OriginalTableBytes in(bytes, "Truncated SetItem.KData");
    const std::uint16_t count = in.u16();
    in.skip(2);
    SetItemTable sets;
    for (std::uint16_t index = 0; index < count; ++index)
    {
        // Six bytes are the least a set can start with: its 16-bit id and the 32-bit length of its
        // name.
        if (in.remaining() < 6)
        {
            in.truncated();
        }
        SetItem set;
        set.setId = in.u16();
        set.name = SetText(in);
        for (SetItemMember& member : set.members)
        {
            member.value1 = in.u16();
            member.value2 = in.u16();
        }
        for (std::optional<std::string>& bonus : set.bonuses)
        {
            std::string text = SetText(in);
            // An empty text, "0" and "0.0" stand for no bonus and leave the entry unset, so later
            // bonuses keep their places. The match is exact: "0.00" would be stored.
            if (!text.empty() && text != "0" && text != "0.0")
            {
                bonus = std::move(text);
            }
        }
        sets.push_back(std::move(set));
    }
    return sets;
}

SetItemTable LoadSetItemTable(const GameData& gameData)
{
    if (const CookedTable cooked = LoadCookedTable(gameData, "seti"))
    {
        return ReadCookedSetItems(*cooked);
    }
    return LoadOptionalKDataTable(gameData, kSetItemFile,
                                  [](const std::vector<std::uint8_t>& plain)
                                  { return ParseSetItemFile(plain); });
}

} // namespace native
