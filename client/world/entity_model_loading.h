#pragma once
// The loader the world's model jobs run for the nearby monsters: the monster's definition names
// its record of the monster catalog (Monster\Monster.MON), whose clips, meshes and textures are
// assembled into an EntityModel on the job's thread. The drawing side takes the model from
// the job's result; until it uploads models, every entity keeps its stand-in figure.

#include "client/world/entity_model.h"
#include "client/world/model_jobs.h"

#include <cstdint>
#include <memory>

namespace native
{

class GameData;

inline constexpr const char16_t* kMonsterModelCatalog = u"Monster\\Monster.MON";

// The assembled monster of definition `number`. Throws "Monster template outside original
// source", "Monster model outside original catalog", "Monster source has no ordinary walk/run/
// idle clip", "Monster source has no ordinary geometry", the catalog reader's and the
// assembly's texts.
EntityModel AssembleMonsterEntityModel(const GameData& data, std::uint16_t number);

// The model jobs' loader over one game data handle. The catalog is read once, by the first job
// that needs it. An NPC's request is declined: its model is chosen by its NPC table, which the
// nearby record does not keep.
EntityModelLoader MakeNearbyEntityModelLoader(std::shared_ptr<const GameData> data);

} // namespace native
