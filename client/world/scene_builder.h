#pragma once
// Builds a drawable scene from a world description: the field's terrain patches with their
// lightmaps and texture layers, the dungeon geometry, the placed models of the model groups
// and the environment objects, and the textures of every part, within the scene's budgets.

#include "client/world/world_file.h"
#include "client/world/server_map.h"
#include "client/world/world_scene.h"

#include <array>
#include <string_view>
#include <vector>

namespace native
{

class GameData;
struct FieldPatchSummary;

// The budgets follow worldMode; the position is checked against the field in world mode. The
// server map source says whether the labels and the server map beside the world file are read,
// or the areas it carries stand (a compiled world). Throws std::runtime_error (std::out_of_range
// from the terrain) with the refusal's text; nothing of a failed build is returned.
// A field's patch boxes, group spheres and block layer masks come from `patchSummaries` when it
// is given (a converted world stores them, one per patch in row order), else they are worked
// out of the built patches and the description's samples.
WorldScene BuildWorldScene(const GameData& gameData, std::u16string_view worldPath,
                           WorldDescription description, bool worldMode, const std::array<float, 3>& position,
                           const SceneLoadObserver& observer, const ServerMapSource& serverMap = {},
                           const std::vector<FieldPatchSummary>* patchSummaries = nullptr);

// A scene from a description a compiled world supplies: reports the first stage, then builds it
// as BuildWorldScene does with the given server map source.
WorldScene BuildWorldSceneFromDescription(const GameData& gameData, std::u16string_view worldPath,
                                          WorldDescription description, bool worldMode,
                                          const std::array<float, 3>& position,
                                          const SceneLoadObserver& observer, const ServerMapSource& serverMap,
                                          const std::vector<FieldPatchSummary>* patchSummaries = nullptr);

} // namespace native
