/*
 * Turns the item table into a map of definitions and serves lookups on it. Loading takes the
 * cooked table first, then finds the record form of the original file by trial parses, parses it
 * once more for the result and merges that in. The shared map comes from the same path through the
 * game data's table store and gets its add option values before it is handed out as const. The
 * body parser walks types and positions in file order, and an item's key follows from that place
 * alone.
 */
#include "client/data/tables/item_definitions.h"

#include "client/data/cooked/cooked_definitions.h"
#include "client/data/cooked/cooked_table.h"
#include "client/data/game_data.h"
#include "client/data/tables/kdata_envelope.h"
#include "client/data/tables/original_table_bytes.h"
#include "client/data/tables/original_table_loading.h"
#include "client/data/tables/sheet_tables.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace native
{
namespace
{

constexpr const char* kItemTableFile = "Item\\item.KData";
// Compared with the body after the envelope is removed, not with the size of the file on disk.
constexpr std::size_t kItemTableMaxBytes = 0x2000000;
constexpr std::uint32_t kItemTextLimit = 65536;
// The position plus 1 has to fit the low byte of the key: position 254 gives 0xFF, while 255 would
// carry into the type byte.
constexpr std::size_t kItemsPerTypeKept = 255;

// Little-endian fields of one record.
struct ItemRecordBytes
{
    // The accessors below do not check their offsets, so the caller must supply a record long
    // enough for the fields it reads.
    std::span<const std::uint8_t> bytes;

    std::uint8_t u8(std::size_t at) const { return bytes[at]; }
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8); }
    std::uint32_t u32(std::size_t at) const
    {
        // Each byte is widened before its shift, because a promoted byte shifted by 24 could reach
        // the sign bit of an int.
        return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
               static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
    }
};

// Needs the 134-byte form: the offsets go up to 97, past the end of an 81-byte record. They are
// not in ascending order and may overlap, as fieldC is the low byte of the 16-bit fieldAA at 18.
// The jobs take bytes 7 to 12 and the restore values start at 50, two bytes apiece.
void FillEpisode1Fields(ItemDefinition& item, ItemRecordBytes r)
{
    item.fieldA = r.u16(34);
    item.fieldB = r.u8(3);
    item.fieldC = r.u8(18);
    item.fieldD = r.u8(38);
    item.fieldE = r.u16(4);
    item.fieldF = r.u8(6);
    for (std::size_t i = 0; i < item.jobs.size(); ++i)
    {
        item.jobs[i] = r.u8(7 + i);
    }
    item.fieldH = r.u8(13);
    item.fieldI = r.u16(40);
    item.fieldJ = r.u8(83);
    item.fieldK = r.u16(30);
    item.fieldL = r.u8(32);
    item.fieldM = r.u8(97);
    item.fieldN = r.u32(84);
    item.fieldO = r.u32(74);
    item.fieldP = r.u8(15);
    item.fieldQ = r.u32(70);
    item.fieldR = r.u8(39);
    item.itemTrait = r.u16(20);
    item.fieldT = r.u16(16);
    item.fieldU = r.u16(22);
    item.fieldV = r.u16(24);
    item.fieldW = r.u32(26);
    item.fieldX = r.u8(33);
    item.fieldY = r.u8(36);
    item.fieldZ = r.u16(78);
    item.fieldAA = r.u16(18);
    for (std::size_t i = 0; i < item.restoreValues.size(); ++i)
    {
        item.restoreValues[i] = r.u16(50 + 2 * i);
    }
    item.fieldAD = r.u8(1);
    // Keeps the bytes that no field above covers. The 81-byte form leaves rawRecord empty.
    item.rawRecord.assign(r.bytes.begin(), r.bytes.end());
}

std::string ReadItemText(OriginalTableBytes& in)
{
    const std::uint32_t length = in.checkedCount(kItemTextLimit, 1);
    // The cursor moves past the whole stored length, however much of the text is kept.
    return TextBeforeZero(in.take(length));
}

ItemDefinitionMap ParseItemBody(std::span<const std::uint8_t> body, std::size_t recordBytes)
{
    if (body.size() > kItemTableMaxBytes)
    {
        throw std::runtime_error("Character asset exceeds 32 MiB");
    }
    OriginalTableBytes in(body, "Truncated character asset");
    if (body.size() < 4)
    {
        in.truncated();
    }
    const std::uint8_t types = in.u8();
    in.skip(3);
    ItemDefinitionMap items;
    // The counter is wider than the type byte so that the loop ends when types is 255; an 8-bit
    // counter would wrap to 0 and go on.
    for (std::uint32_t type = 1; type <= types; ++type)
    {
        // The count is checked against the bytes left before any item is read. With 134-byte
        // records an item is reckoned at 144 bytes, so a count of 2 with 145 bytes left is
        // refused.
        const std::uint32_t count = in.checkedCount(0xFFFFFFFFu, recordBytes + 10);
        for (std::uint32_t position = 0; position < count; ++position)
        {
            std::string name = ReadItemText(in);
            std::string description = ReadItemText(in);
            const ItemRecordBytes record{in.take(recordBytes)};
            // Both texts and the record are read before an item is dropped, so the cursor already
            // stands at the next one. An empty slot still uses up its position: if the second item
            // of type 1 is empty, the third keeps key 0x0103.
            if ((record.u8(0) == 0 && record.u8(1) == 0) || position >= kItemsPerTypeKept)
            {
                continue;
            }
            ItemDefinition item;
            item.modelNumber = record.u8(2);
            item.displayName = GameTextToWide(name);
            if (recordBytes == kItemRecordBytesEpisode1)
            {
                FillEpisode1Fields(item, record);
            }
            else
            {
                item.fieldA = record.u8(32);
                item.fieldB = record.u8(3);
                item.fieldAD = record.u8(1);
            }
            // The move comes after displayName has been made from name.
            item.nameText = std::move(name);
            item.descriptionText = std::move(description);
            // Keys only grow through the file (type by type, position by position).
            items.emplace_hint(items.end(), static_cast<std::uint16_t>(type << 8 | (position + 1)), std::move(item));
        }
    }
    return items;
}

ItemDefinitionMap LoadItemDefinitionSource(const GameData& gameData)
{
    const auto readFile = [&]() -> std::optional<ItemDefinitionMap>
    {
        const std::u16string name = AssetName(kItemTableFile);
        // A missing file gives no value, while a file that exists but cannot be parsed throws out
        // of the load.
        if (!gameData.exists(name))
        {
            return std::nullopt;
        }
        std::vector<std::uint8_t> file = gameData.read(name);
        const WipeTableBytesOnExit wipe(file);
        // The file is parsed at least twice, as the detection keeps nothing of its trial parses.
        return ParseItemDefinitionTable(file, DetectItemTableEpisode(file));
    };
    CookedTable cooked = LoadCookedTable(gameData, "item");
    if (!cooked)
    {
        return readFile().value_or(ItemDefinitionMap{});
    }
    ItemDefinitionMap items;
    {
        const WipeTableBytesOnExit wipe(*cooked);
        items = ReadCookedItemTable(*cooked);
    }
    if (std::optional<ItemDefinitionMap> original = readFile())
    {
        // A cooked item always wins; the original file only adds the keys it lacks.
        items.merge(*original);
    }
    return items;
}

} // namespace

ItemDefinitionMap ParseItemDefinitionTable(std::span<const std::uint8_t> bytes, int episode)
{
    if (episode != 0 && episode != 1)
    {
        throw std::runtime_error("Unsupported Item.KData episode format");
    }
    std::vector<std::uint8_t> body = ReadKDataEnvelope(bytes);
    const WipeTableBytesOnExit wipe(body);
    // The items hold copies of their texts and record bytes, so nothing in the map points into
    // body after the return.
    return ParseItemBody(body, episode == 0 ? kItemRecordBytesEpisode0 : kItemRecordBytesEpisode1);
}

int DetectItemTableEpisode(std::span<const std::uint8_t> bytes)
{
    // The order decides for a file that both forms can read: the 134-byte form is tried first and
    // wins.
    for (const int episode : {1, 0})
    {
        try
        {
            (void)ParseItemDefinitionTable(bytes, episode);
            return episode;
        }
        catch (const std::runtime_error&)
        {
        }
    }
    return 1;
}

ItemDefinitionMap LoadItemDefinitions(const GameData& gameData)
{
    return LoadItemDefinitionSource(gameData);
}

std::shared_ptr<const ItemDefinitionMap> SharedItemDefinitions(const GameData& gameData)
{
    // The add option sheet's critical hit damage is written into the definitions every reader
    // shares.
    return gameData.originalTables().get("Item.KData definitions",
                                         [&]
                                         {
                                             ItemDefinitionMap items = LoadItemDefinitions(gameData);
                                             // Without items there is nothing to write into, so
                                             // the add option sheet is not read at all.
                                             if (items.empty())
                                                 return items;
                                             const std::vector<ItemAddOptionRow> rows =
                                                 LoadItemAddOptionSheet(gameData);
                                             ApplyItemAddOptions(items, rows);
                                             if (!rows.empty())
                                                 SessionLogPrintf("tables: %zu item add option rows written into "
                                                                  "%zu item definitions",
                                                                  rows.size(), items.size());
                                             return items;
                                         });
}

ItemDefinitionMap CopyItemDefinitions(const GameData& gameData)
{
    // The copy includes the add option values, which a map straight from LoadItemDefinitions does
    // not have.
    return *SharedItemDefinitions(gameData);
}

std::optional<std::uint8_t> LookupItemModelNumber(const ItemDefinitionMap& definitions, std::uint8_t itemType,
                                                  std::uint8_t itemId)
{
    // Ids count from 1 as in the parser: type 2 and id 1 give key 0x0201.
    const auto found = definitions.find(static_cast<std::uint16_t>(itemType << 8 | itemId));
    if (found == definitions.end())
    {
        return std::nullopt;
    }
    return found->second.modelNumber;
}

const ItemDefinitionMap& ItemDefinitionHandle::definitions()
{
    // A load that throws leaves the pointer null, so the next call tries again. The check has no
    // lock, so one handle must not make its first lookup from two threads at once. The returned
    // reference stays valid while the handle lives.
    if (!definitions_)
    {
        definitions_ = SharedItemDefinitions(gameData_);
    }
    return *definitions_;
}

std::optional<std::uint8_t> ItemDefinitionHandle::LookupItemModelNumber(std::uint8_t itemType, std::uint8_t itemId)
{
    // The qualification is needed because the member of the same name hides the free function.
    return native::LookupItemModelNumber(definitions(), itemType, itemId);
}

bool IsAppearanceTwinType(std::uint8_t itemType)
{
    return itemType == 19 || itemType == 34;
}

} // namespace native
