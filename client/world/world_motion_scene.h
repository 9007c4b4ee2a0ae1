#pragma once
// The parts of a world scene that move: the animated world models (vertex-animated props and
// the motion records of animated buildings), the environment timeline with the textures of its
// periods' skies, and the water sheet with its animation frames. The scene builder runs these
// steps in world mode; drawing and animating them belong to the renderer.

#include "client/world/scene_texture_cache.h"
#include "client/world/world_file.h"
#include "client/world/world_scene.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

class GameData;

inline constexpr std::uint64_t kAnimatedFrameVertexBudget = 12000000;

// A vertex-animated placement kept by the builder for the animated model step.
struct AnimatedPlacement
{
    std::uint32_t name = 0; // index into the group's names
    CookedVec3 position;
    CookedVec3 directionA;
    CookedVec3 directionB;
};

// The placements of model groups 4 and 5 whose names end in ".VANI".
using AnimatedPlacements = std::array<std::vector<AnimatedPlacement>, 2>;

// Loads each named VANI model of groups 4 and 5 once and places its instances, then the MANI
// records of the environment and, for the rows that pair one with a building of model group 0,
// the building's mesh (once per building) and the animated building. Sources share the
// build's byte counter; a model that fails to load is left out (its "Load False" line is the
// loader's). Throws "Animated world frame vertex budget exceeded" past 12,000,000 frame vertices
// and the loader's budget text.
AnimatedWorldModels LoadAnimatedWorldModels(const GameData& gameData, WorldScene& scene, const WorldFile& world,
                                            const WorldEnvironment& environment,
                                            const AnimatedPlacements& placements, std::uint64_t& sourceBytes,
                                            const std::array<float, 6>& lightColours);

// The texture of a model mesh by its name: none for an empty name; a name longer than 4 bytes
// ends in "dds"; looked up under "Entity\Texture".
std::optional<std::uint32_t> AcquireNamedEntityTexture(SceneTextureCache& cache, std::set<std::u16string>& failed,
                                                       const std::string& name);

// The first timeline file of the world that exists, read with the textures of its periods'
// sky names (each name loaded once). A timeline that cannot be read leaves the scene without
// one and adds "Environment timeline refused <path>: <reason>".
void LoadEnvironmentTimelineInto(WorldScene& scene, SceneTextureCache& cache, const GameData& gameData,
                                 std::u16string_view worldPath);

// The water sheet of a field world naming a water file ("Entity\Water"): a missing file is noted
// "Load False water <name>" and the defaults stand; every frame name gets its texture or none.
void LoadWaterInto(WorldScene& scene, SceneTextureCache& cache, const GameData& gameData,
                   const std::string& waterName);

} // namespace native
