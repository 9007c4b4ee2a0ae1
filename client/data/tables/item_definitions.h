#pragma once
// The item table Item\item.KData as the model side and the world read it: every item's
// definition (its model number, names and the fixed fields of its record) keyed by
// (item type << 8) | (its position within the type + 1). The file comes in two record forms,
// 81 bytes (episode 0) and 134 bytes (episode 1); a cooked table "item" is read first and
// wins over the original file key by key.

#include "client/data/cooked/definition_records.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace native
{

class GameData;

inline constexpr std::size_t kItemRecordBytesEpisode0 = 81;
inline constexpr std::size_t kItemRecordBytesEpisode1 = 134;

// One original Item.KData file (its .KData envelope removed here) in the given form. Throws
// "Unsupported Item.KData episode format" for an episode other than 0 or 1, "Character asset
// exceeds 32 MiB", "Truncated character asset", the count/extent text of the character
// files for an item count or text length the bytes cannot hold, and the envelope's errors.
// A type keeps at most 255 items; a record whose first two bytes are 0 is an empty slot.
ItemDefinitionMap ParseItemDefinitionTable(std::span<const std::uint8_t> bytes, int episode);

// 1 when the file parses in the 134-byte form, else 0 when it parses in the 81-byte form,
// else 1 (so that the real parse reports the 134-byte form's failure).
int DetectItemTableEpisode(std::span<const std::uint8_t> bytes);

// The cooked table "item" merged with Item\item.KData (the cooked item wins where both hold a
// key); only the file without a cooked table; empty without either. Failures pass.
ItemDefinitionMap LoadItemDefinitions(const GameData& gameData);

// The definitions shared under "Item.KData definitions", loaded on first use.
std::shared_ptr<const ItemDefinitionMap> SharedItemDefinitions(const GameData& gameData);

// A copy of the shared definitions, for callers that keep their own.
ItemDefinitionMap CopyItemDefinitions(const GameData& gameData);

// The model number of the item (type, id) in the map; nothing when the map has no such key.
std::optional<std::uint8_t> LookupItemModelNumber(const ItemDefinitionMap& definitions, std::uint8_t itemType,
                                                  std::uint8_t itemId);

// The item lookups of one assembly: the shared definitions are fetched by the first lookup
// and kept.
class ItemDefinitionHandle
{
  public:
    explicit ItemDefinitionHandle(const GameData& gameData) : gameData_(gameData) {}

    std::optional<std::uint8_t> LookupItemModelNumber(std::uint8_t itemType, std::uint8_t itemId);
    const ItemDefinitionMap& definitions();

  private:
    const GameData& gameData_;
    std::shared_ptr<const ItemDefinitionMap> definitions_;
};

// Item types 19 and 34 dress each other as appearance items.
bool IsAppearanceTwinType(std::uint8_t itemType);

} // namespace native
