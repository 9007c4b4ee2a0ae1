#pragma once
// Three small sheet tables of the older game (ExcelXml folder), each also accepted in its
// cooked JSON form: functional pet sizes and item add options, which complete the monster and
// item definitions, and the Rizudiv Adaduv types of the crafting windows. All are optional:
// a missing or unreadable sheet gives an empty table (and a session-log line).

#include "client/data/cooked/definition_records.h"
#include "client/data/tables/cooked_rows.h"

#include <cstdint>
#include <vector>

namespace native
{

class GameData;

// ExcelXml\FunctionalPetSize.xml: one row per sheet row from 3 to the row count (at most
// 65,536), unreadable cells reading 0.
std::vector<PetSizeRow> LoadPetSizeSheet(const GameData& gameData);

// Rows whose monster id is a monster index get the pet-size flag and the five sizes; a later
// row for the same monster overwrites an earlier one.
void ApplyPetSizes(std::vector<MonsterRecord>& monsters, const std::vector<PetSizeRow>& rows);

// ExcelXml\ItemAddOptionData.xml: rows with a type and a type id that are not 0.
std::vector<ItemAddOptionRow> LoadItemAddOptionSheet(const GameData& gameData);

// Each row reaches the item key (type << 8) | (typeId & 0xFF), when the items hold it.
void ApplyItemAddOptions(ItemDefinitionMap& items, const std::vector<ItemAddOptionRow>& rows);

struct CraftRecipeTable
{
    std::vector<ChaoticSquareTypeRow> rows; // sheet order

    // The first row with that id, or null.
    const ChaoticSquareTypeRow* find(std::int32_t id) const;
    // The id of the first row with that type and type id, or 0.
    std::int32_t typeFor(std::int32_t type, std::int32_t typeId) const;
};

// ExcelXml\ChaoticsquareType.xml: one row per sheet row from 3 to the row count (at most
// 65,536), unreadable cells reading 0 or an empty text.
CraftRecipeTable LoadCraftRecipeTable(const GameData& gameData);

} // namespace native
