#pragma once
// The creature a character keeps beside it (equipment index 14): the monster model numbered
// 4000 plus the creature item's model number, with the clips it has, its textures appended to
// the scene's list and shared with the drawing code. No creature is always a normal outcome.

#include "client/world/character_parts.h"
#include "client/world/texture_image.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace native
{

class GameData;
class ItemDefinitionHandle;
struct CharacterSlotRecord;

inline constexpr std::uint8_t kCreatureEquipmentIndex = 14;
inline constexpr std::uint16_t kCreatureMonsterBase = 4000;

// Shared; texture indices point into the scene's list.
struct RosterCreatureModel
{
    std::vector<CharacterPart> parts;
    std::map<std::uint32_t, CharacterAnimation> clips; // by clip slot 0..8
    std::uint8_t kind = 0;
    std::uint8_t hasMonster = 0;
    float nameHeight = 0.0f;
    std::uint8_t sizeClass = 1; // its monster record's, which scales it (1: its own size)
};

// The monster number of a creature item's model number: 4000 + the number, as 16 bits.
std::uint16_t CreatureMonsterNumber(std::uint32_t modelNumber);

// None without a creature item, for an item the definitions do not hold, or when its monster
// model fails or is declined (its idle clip alone is loaded).
std::shared_ptr<const RosterCreatureModel> LoadRosterCreatureModel(const GameData& data,
                                                                   const CharacterSlotRecord& record,
                                                                   ItemDefinitionHandle& items,
                                                                   std::vector<TextureImage>& textures);

} // namespace native
