#pragma once
// The loaders that turn the numbers the server names monsters, mounts and NPCs by into entity
// models: each finds the record of its MON catalog (Monster\Monster.MON, the four
// Vehicle\*.MON, Npc\Npc.MON), checks that it can be built (usable clips, some geometry, every
// clip file present) and assembles it under the catalog's folder. A record that cannot be
// built is declined with a text and no exception, so the entity keeps its stand-in; broken
// data throws. Catalogs are read once per game data handle and shared. The strip loader
// builds every record of a named catalog of the Strip folder.
//
// The world's model jobs run MakeNearbyEntityModelLoader on their threads for the nearby
// monsters and NPCs; the drawing side takes the model from the job's result.

#include "client/world/entity_model.h"
#include "client/world/model_jobs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

class GameData;

inline constexpr const char16_t* kMonsterModelCatalog = u"Monster\\Monster.MON";
inline constexpr const char16_t* kNpcModelCatalog = u"Npc\\Npc.MON";
// NPC model number that marks an NPC drawn without a model.
inline constexpr std::uint32_t kModelFreeNpcModel = 55;

// A loader's answer: the model, or a declined build's text; a model-free NPC has neither but
// carries its actor.
struct EntityModelBuild
{
    std::optional<EntityModel> model;
    std::string failure;
    bool modelless = false;
    std::optional<NpcActor> actor;
};

// A background build's answer as the frame takes it: the model shared with whoever draws it,
// or the build's failure text (a thrown failure's too).
struct SharedModelBuild
{
    std::shared_ptr<const EntityModel> model;
    std::string error;
};
SharedModelBuild ShareModelBuild(const std::function<EntityModelBuild()>& build);

// Whether every usable clip slot's file exists under folder\ANI.
bool ModelClipFilesExist(const GameData& data, std::u16string_view folder, const ModelCatalogRecord& record);
bool MonsterOrNpcClipFilesExist(const GameData& data, bool npc, const ModelCatalogRecord& record);

// Throws "Monster template outside original source", "Monster model outside original
// catalog", the catalog reader's and the assembly's texts. Declines: "Monster source has no
// ordinary walk/run/idle clip" (only the idle clip is needed with idleOnly), "Monster source
// has no ordinary geometry", "Monster model has a missing original clip".
EntityModelBuild LoadMonsterModel(const GameData& data, std::uint16_t number, bool idleOnly);
// Declines: "Mount race outside the four vehicle catalogs", "Mount record outside the original
// vehicle catalog", "Mount source has no ordinary idle clip 6", "Mount source has no ordinary
// geometry", "Mount model has a missing original clip".
EntityModelBuild LoadMountModel(const GameData& data, std::uint8_t race, std::uint8_t index);
// The NPC of table 1 to 13 at its 1-based ordinal (another key takes catalog record 0).
// Throws "NPC template model outside original catalog". Declines: "NPC source has no ordinary
// idle clip 6", "NPC source model has no ordinary geometry", "NPC source has no ordinary
// walk/run clip" (moving only), "NPC model has a missing original clip". An actor whose rates
// are unusable is loaded without movement.
EntityModelBuild LoadNpcModel(const GameData& data, std::uint8_t table, std::uint16_t ordinal, bool moving);
// Every record of Strip\<name>, in catalog order; one that cannot be built is absent.
std::vector<std::optional<EntityModel>> LoadStripModels(const GameData& data, std::string_view name);

// The assembled monster of definition `number`; a declined build throws its text.
EntityModel AssembleMonsterEntityModel(const GameData& data, std::uint16_t number);

// What the world's motion step reads of a model.
EntityMotionFacts MotionFactsOf(const EntityModel& model);

// How a click finds an entity drawn with its model: an upright strip of this half width from its
// feet up to where its name stands. A monster is as wide as its definition's width byte; an NPC
// 0.3 each side, 1.0 for the wide ones (type 12, the model-free 55).
struct EntityPickSize
{
    float halfWidth = 0.0f;
    float height = 0.0f;
};
// None for a model of neither kind, or whose height or width leaves nothing to click.
std::optional<EntityPickSize> EntityPickSizeOf(const EntityMotionFacts& facts);
// An entity drawn as its stand-in (its model not shown yet, or declined) stands as tall as a
// standing body: a monster as wide as its definition's width byte (1.2 when that is 0), an NPC
// by its table as its model would be (1.0 each side in table 12, else 0.3).
EntityPickSize StandInPickSize(std::int32_t kind, std::uint8_t npcTable, std::uint8_t monsterWidth);

// The model jobs' loader over one game data handle: monsters by their definition number, NPCs
// by their table and ordinal (walking ones with their walk and run clips). A declined build
// ends the job with its text, and the entity keeps its stand-in.
EntityModelLoader MakeNearbyEntityModelLoader(std::shared_ptr<const GameData> data);

} // namespace native
