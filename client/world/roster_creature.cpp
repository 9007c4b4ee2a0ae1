/*
 * Resolves the item worn in the creature slot to a monster model and repackages that model for a
 * scene that shares one texture list. The item's type and id pick a definition, its model number
 * picks the monster, and the loaded parts, clips and textures are moved out. Every null result
 * comes before the first append, so it leaves the caller's texture list as it was.
 */
#include "client/world/roster_creature.h"

#include "client/data/tables/item_definitions.h"
#include "client/net/character_slot_record.h"
#include "client/world/entity_model.h"
#include "client/world/entity_model_loading.h"

#include <stdexcept>

namespace native
{

std::uint16_t CreatureMonsterNumber(std::uint32_t modelNumber)
{
    // The sum is cut to 16 bits: 25 gives 4025, while 61536 wraps to 0.
    return static_cast<std::uint16_t>(kCreatureMonsterBase + modelNumber);
}

std::shared_ptr<const RosterCreatureModel> LoadRosterCreatureModel(const GameData& data,
                                                                   const CharacterSlotRecord& record,
                                                                   ItemDefinitionHandle& items,
                                                                   std::vector<TextureImage>& textures)
{
    const std::uint8_t type = record.itemType(kCreatureEquipmentIndex);
    if (type == 0)
        return nullptr;
    const ItemDefinitionMap& definitions = items.definitions();
    // Type 2 with id 5 looks up 2 * 256 + 5 = 517.
    const auto found =
        definitions.find(static_cast<std::uint16_t>(type * 256 + record.itemId(kCreatureEquipmentIndex)));
    if (found == definitions.end())
        return nullptr;
    EntityModelBuild build;
    try
    {
        build = LoadMonsterModel(data, CreatureMonsterNumber(found->second.modelNumber), true);
    }
    catch (const std::runtime_error&)
    {
        return nullptr;
    }
    if (!build.model)
        return nullptr;
    EntityModel& model = *build.model;
    auto creature = std::make_shared<RosterCreatureModel>();
    // Taken before the append: with 10 textures already listed, the model's own index 2 becomes
    // 12.
    const auto base = static_cast<std::uint32_t>(textures.size());
    for (TextureImage& texture : model.textures)
        textures.push_back(std::move(texture));
    for (CharacterPart& part : model.parts)
    {
        part.textureIndex += base;
        if (part.dyeTexturePresent != 0)
            part.dyeTextureIndex += base;
        creature->parts.push_back(std::move(part));
    }
    // Empty clip slots are skipped, so the map keeps the original slot numbers with gaps.
    for (std::size_t slot = 0; slot < model.clips.size(); ++slot)
        if (model.clips[slot])
            creature->clips.emplace(static_cast<std::uint32_t>(slot), std::move(*model.clips[slot]));
    creature->kind = model.kind;
    creature->hasMonster = model.monster ? 1 : 0;
    creature->nameHeight = model.nameHeight;
    if (model.monster)
        creature->sizeClass = model.monster->sizeClass;
    return creature;
}

} // namespace native
