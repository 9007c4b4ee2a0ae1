/*
 * Loads three optional sheets from the game data and applies two of them to tables already in
 * memory. Each loader gives LoadOptionalSheet a file name, a reader for the cooked form and a
 * function that walks the worksheet's rows; a missing or damaged file ends as an empty list and a
 * log line. The pet sizes and item options are then merged into monster records and item
 * definitions by the Apply functions, which must run after those tables are filled, because they
 * change existing entries and add none. The craft recipes stay in a table of their own with two
 * lookups.
 */
#include "client/data/tables/sheet_tables.h"

#include "client/data/game_data.h"
#include "client/data/tables/excel_sheet.h"
#include "client/data/tables/original_table_loading.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

constexpr const char* kPetSizeFile = "ExcelXml\\FunctionalPetSize.xml";
constexpr const char* kItemAddOptionFile = "ExcelXml\\ItemAddOptionData.xml";
constexpr const char* kCraftRecipeFile = "ExcelXml\\ChaoticsquareType.xml";
// The last row number read from the pet-size and recipe sheets, whatever row count the sheet
// states. The item-option sheet is bounded by its stored rows instead.
constexpr std::int32_t kSheetRowLimit = 65536;

// Tells the two forms apart by the first byte that is not a space, tab or line break: '{' means
// cooked, while XML starts with '<'. Empty or all-blank bytes count as not cooked and go on to the
// sheet reader.
bool IsCookedForm(const std::vector<std::uint8_t>& bytes)
{
    const auto first =
        std::find_if(bytes.begin(), bytes.end(),
                     [](std::uint8_t c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; });
    return first != bytes.end() && *first == '{';
}

// The rows of an optional sheet: the cooked reader for a cooked file, else readSheet on
// worksheet 1. Any std::runtime_error gives an empty list and a log line.
template <typename Row, typename ReadCooked, typename ReadSheet>
std::vector<Row> LoadOptionalSheet(const GameData& gameData, const char* file, ReadCooked readCooked,
                                   ReadSheet readSheet)
{
    // Both readers are called inside the try block, so an error thrown halfway through the rows
    // discards the rows read so far and gives the empty list. Exceptions not derived from
    // std::runtime_error, such as std::bad_alloc, pass through to the caller.
    try
    {
        const std::u16string name = AssetName(file);
        if (!gameData.exists(name))
        {
            throw std::runtime_error("file is missing");
        }
        const std::vector<std::uint8_t> bytes = gameData.read(name);
        if (IsCookedForm(bytes))
        {
            return readCooked(bytes);
        }
        const ExcelSheet sheet = LoadExcelSheet(bytes, 1);
        // An unreadable sheet is reported through the valid flag, so it is turned into an
        // exception here to share the logging below.
        if (!sheet.valid)
        {
            throw std::runtime_error("not an Excel XML sheet");
        }
        return readSheet(sheet);
    }
    catch (const std::runtime_error& error)
    {
        LogOptionalTableEmpty(file, error.what());
        return {};
    }
}

// The result of the sheet call is ignored: the value starts at 0, so a cell that the call does not
// fill reads as 0. FloatCell and TextCell work the same way, with 0.0 and an empty text.
std::int32_t IntCell(const ExcelSheet& sheet, std::int32_t row, const char* column)
{
    std::int32_t value = 0;
    sheet.intCell(row, column, value);
    return value;
}

float FloatCell(const ExcelSheet& sheet, std::int32_t row, const char* column)
{
    float value = 0.0f;
    sheet.floatCell(row, column, value);
    return value;
}

std::string TextCell(const ExcelSheet& sheet, std::int32_t row, const char* column)
{
    std::string value;
    sheet.textCell(row, column, value);
    return value;
}

} // namespace

// In the sheet form each row from 3 up to the last gives one entry, also when its cells are blank.
// ApplyPetSizes does the matching to monsters afterwards.
std::vector<PetSizeRow> LoadPetSizeSheet(const GameData& gameData)
{
    return LoadOptionalSheet<PetSizeRow>(gameData, kPetSizeFile, LoadCookedPetSizes,
                                         [](const ExcelSheet& sheet)
                                         {
                                             std::vector<PetSizeRow> rows;
                                             const std::int32_t last =
                                                 std::min(sheet.rowCount, kSheetRowLimit);
                                             // Row numbers are used as the sheet counts them and
                                             // the last one is included: a rowCount of 5 reads
                                             // rows 3, 4 and 5, and one below 3 reads nothing.
                                             for (std::int32_t r = 3; r <= last; ++r)
                                             {
                                                 PetSizeRow row;
                                                 row.monsterId = IntCell(sheet, r, "MonsterID");
                                                 row.dyeingSize = FloatCell(sheet, r, "DyeingSize");
                                                 row.pointShopSize = FloatCell(sheet, r, "PointShopSize");
                                                 row.particleEffectSize =
                                                     FloatCell(sheet, r, "ParticleEffectSize");
                                                 row.effectSize3d = FloatCell(sheet, r, "3DEffectSize");
                                                 row.effectHeight3d = FloatCell(sheet, r, "3DEffectHeight");
                                                 rows.push_back(row);
                                             }
                                             return rows;
                                         });
}

// The monster id is used directly as an index into monsters. Where two rows name the same monster
// the later one wins, and monsters without a row keep their values and their hasPetSize flag.
void ApplyPetSizes(std::vector<MonsterRecord>& monsters, const std::vector<PetSizeRow>& rows)
{
    for (const PetSizeRow& row : rows)
    {
        // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295 and is
        // skipped like any other index past the end.
        const auto index = static_cast<std::uint32_t>(row.monsterId);
        if (index >= monsters.size())
        {
            continue;
        }
        MonsterRecord& monster = monsters[index];
        monster.hasPetSize = true;
        monster.dyeingSize = row.dyeingSize;
        monster.pointShopSize = row.pointShopSize;
        monster.particleEffectSize = row.particleEffectSize;
        monster.effectHeight3d = row.effectHeight3d;
        monster.effectSize3d = row.effectSize3d;
    }
}

// Unlike the other two loaders, this one drops sheet rows that do not name an item.
std::vector<ItemAddOptionRow> LoadItemAddOptionSheet(const GameData& gameData)
{
    return LoadOptionalSheet<ItemAddOptionRow>(
        gameData, kItemAddOptionFile, LoadCookedItemAddOptions,
        [](const ExcelSheet& sheet)
        {
            std::vector<ItemAddOptionRow> rows;
            // Limited by the rows the sheet really holds as well as by its stated count. With a
            // rowCount of 1000 and 10 stored rows the loop stops at row 10. The minimum is taken
            // in 64 bits because the two counts have different types; it cannot exceed rowCount,
            // so it fits the 32-bit result.
            const std::int32_t last =
                std::min<std::int64_t>(sheet.rowCount, static_cast<std::int64_t>(sheet.rows.size()));
            for (std::int32_t r = 3; r <= last; ++r)
            {
                ItemAddOptionRow row;
                row.type = IntCell(sheet, r, "Type");
                row.typeId = IntCell(sheet, r, "TypeID");
                // Both parts of the item's key are needed, so a row with either one blank or zero
                // is left out.
                if (row.type == 0 || row.typeId == 0)
                {
                    continue;
                }
                row.criticalHitDamage = IntCell(sheet, r, "CriticalHitDamage");
                rows.push_back(row);
            }
            return rows;
        });
}

// Only the critical hit damage of items already in the map is changed. A row for an unknown item
// is ignored, and the last of several rows for one item wins.
void ApplyItemAddOptions(ItemDefinitionMap& items, const std::vector<ItemAddOptionRow>& rows)
{
    for (const ItemAddOptionRow& row : rows)
    {
        // The map key holds the type in the high byte and the type id in the low byte: type 14
        // with id 22 gives 14 * 256 + 22 = 3606.
        const auto key = static_cast<std::uint16_t>((static_cast<std::uint32_t>(row.type) << 8) |
                                                    (static_cast<std::uint32_t>(row.typeId) & 0xFF));
        const auto found = items.find(key);
        if (found != items.end())
        {
            found->second.criticalHitDamage = row.criticalHitDamage;
        }
    }
}

// The first row with this id, or null when there is none. The pointer leads into rows, so it must
// not be kept after the table is destroyed or its rows change.
const ChaoticSquareTypeRow* CraftRecipeTable::find(std::int32_t id) const
{
    const auto found =
        std::find_if(rows.begin(), rows.end(), [&](const ChaoticSquareTypeRow& row) { return row.id == id; });
    return found == rows.end() ? nullptr : &*found;
}

// The lookup in the other direction, from an item's type and type id to the recipe id. The first
// matching row decides, and 0 means no match.
std::int32_t CraftRecipeTable::typeFor(std::int32_t type, std::int32_t typeId) const
{
    for (const ChaoticSquareTypeRow& row : rows)
    {
        if (row.type == type && row.typeId == typeId)
        {
            return row.id;
        }
    }
    return 0;
}

// A file that cannot be read leaves rows empty, so find then gives null and typeFor gives 0 and
// callers need no separate check for a failed load.
CraftRecipeTable LoadCraftRecipeTable(const GameData& gameData)
{
    CraftRecipeTable table;
    table.rows =
        LoadOptionalSheet<ChaoticSquareTypeRow>(gameData, kCraftRecipeFile, LoadCookedChaoticSquareTypes,
                                                [](const ExcelSheet& sheet)
                                                {
                                                    std::vector<ChaoticSquareTypeRow> rows;
                                                    const std::int32_t last =
                                                        std::min(sheet.rowCount, kSheetRowLimit);
                                                    for (std::int32_t r = 3; r <= last; ++r)
                                                    {
                                                        ChaoticSquareTypeRow row;
                                                        // The id that find searches for and typeFor returns;
                                                        // TYPE and TYPEID below are the pair typeFor
                                                        // compares.
                                                        row.id = IntCell(sheet, r, "CHAOTICSQUARE_TYPE");
                                                        row.type = IntCell(sheet, r, "TYPE");
                                                        row.typeId = IntCell(sheet, r, "TYPEID");
                                                        row.background = TextCell(sheet, r, "IMG_BG");
                                                        row.list = TextCell(sheet, r, "IMG_LIST");
                                                        row.success = TextCell(sheet, r, "IMG_SUCCESS");
                                                        row.okButton = TextCell(sheet, r, "IMG_OK_BTN");
                                                        row.closeButton = TextCell(sheet, r, "IMG_CLOSE_BTN");
                                                        row.useMessage = IntCell(sheet, r, "USE_MSG");
                                                        row.successMessage = IntCell(sheet, r, "SUCCESS_MSG");
                                                        row.failMessage = IntCell(sheet, r, "FAILD_MSG");
                                                        rows.push_back(row);
                                                    }
                                                    return rows;
                                                });
    return table;
}

} // namespace native
