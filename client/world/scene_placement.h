#pragma once
// Places the models of a world into a scene: each distinct model file is read and converted
// once, then its draw parts are copied in, turned and moved to every placement. In world mode
// a placement also brings its collision triangles, a shade list and a placement record. Every
// limit that keeps a scene within its memory and GPU budgets is checked here, part by part.

#include "client/data/cooked/world_asset_records.h"
#include "client/world/dungeon_geometry.h"
#include "client/world/world_scene.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace native
{

class GameData;

inline constexpr std::uint64_t kSceneSourceFileLimit = 67108864;
inline constexpr std::uint64_t kSceneSourceBudget = 134217728;
inline constexpr std::uint64_t kWorldSceneVertexLimit = 12000000;
inline constexpr std::uint64_t kWorldSceneIndexLimit = 36000000;
inline constexpr std::uint64_t kLoginSceneVertexLimit = 1000000;
inline constexpr std::uint64_t kLoginSceneIndexLimit = 3000000;
inline constexpr std::size_t kWorldScenePartLimit = 200000;
inline constexpr std::size_t kLoginScenePartLimit = 10000;
inline constexpr std::size_t kWorldCollisionTriangleLimit = 2000000;

struct PlacementShade
{
    std::uint64_t part = 0;
    std::vector<float> shades; // one per vertex
};

// The state one scene build shares between its placements. The parts are assembled here and
// handed to the scene by the builder.
struct SceneAssemblyContext
{
    // The limits follow the mode; the builder presets the counters with its terrain.
    SceneAssemblyContext(const GameData& data, WorldScene& target, std::vector<ScenePart>& assembled, bool world)
        : gameData(data), worldMode(world), scene(target), parts(assembled),
          vertexLimit(world ? kWorldSceneVertexLimit : kLoginSceneVertexLimit),
          indexLimit(world ? kWorldSceneIndexLimit : kLoginSceneIndexLimit)
    {
    }

    std::map<std::u16string, std::vector<ScenePart>> sources;
    const GameData& gameData;
    std::uint64_t sourceBytesUsed = 0;
    std::map<std::u16string, std::array<float, 6>> modelBoxes;
    std::map<std::u16string, std::array<float, 4>> modelSpheres;
    std::map<std::u16string, std::uint32_t> lightmapCounts;
    std::map<std::u16string, QmodModelSummary> summaries;
    bool worldMode = false;
    std::map<std::u16string, std::vector<ScenePart>> objectCollisionParts;
    std::map<std::u16string, std::vector<ScenePart>> collisionParts;
    WorldScene& scene;
    std::vector<ScenePart>& parts; // the scene's parts while they are assembled
    std::uint64_t verticesUsed = 0;
    std::uint64_t vertexLimit = 0;
    std::uint64_t indicesUsed = 0;
    std::uint64_t indexLimit = 0;
    std::map<std::uint64_t, std::u16string> lightmapRequests;
    std::vector<PlacementShade> partShades;
};

// Kinds given to PlaceSceneObject; no kind for the dungeon geometry and the animated groups.
std::optional<SceneObjectKind> SceneKindOfGroup(std::size_t group);

// Adds the model at `path` (a .QMOD or .DG asset) to the scene, at the placement or, without
// one (the dungeon geometry), where it stands.
void PlaceSceneObject(SceneAssemblyContext& context, const std::u16string& path,
                      const std::optional<WorldObjectPlacement>& placement, bool collide,
                      std::optional<SceneObjectKind> kind);

// One QMOD model (original or cooked) on its own, untransformed: its draw parts, bounds and
// collision triangles (from the draw parts when the model has no collision positions and at
// most 65535 vertices, else from its collision meshes). Throws what the readers throw; an index
// outside its part throws std::out_of_range.
StandaloneModel BuildStandaloneModel(const std::string& name, std::span<const std::uint8_t> bytes);

} // namespace native
