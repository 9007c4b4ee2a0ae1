#pragma once
// The original sky's four layers while the world has an environment timeline: the dome, the two
// scrolled cloud planes and the fog overlay, each cross-faded from the previous period's texture
// to the current one's only where the two periods differ, so an unchanged layer is not drawn
// twice half transparent. Also the fog fade's goal following the timeline's fog colour.
//
// The plan (which mesh, which texture, which pipeline, which material) is made apart from the
// recording so the fades can be checked without a GPU.

#include "client/render/static_scene_passes.h"
#include "client/render/view_distance.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::size_t kSkyLayerCount = 4; // dome, first clouds, second clouds, fog overlay

struct SkyTextureEntry
{
    std::uint32_t slot = 0; // descriptor slot of the texture
    bool present = false;
    bool operator==(const SkyTextureEntry&) const = default;
};

// One period of the timeline as the sky sees it: its texture per layer (a missing table falls
// back to the sky's own textures) and the name of its overlay texture.
struct SkyTimelineEntry
{
    bool hasTable = false;
    std::array<SkyTextureEntry, kSkyLayerCount> textures{};
    std::string overlayName;
};

struct SkyLayerInputs
{
    float blend = 1; // the timeline's t, 0..1
    // The from and to periods; null where the timeline has none (the sky's own textures stand).
    const SkyTimelineEntry* from = nullptr;
    const SkyTimelineEntry* to = nullptr;
    std::array<SkyTextureEntry, kSkyLayerCount> defaults{};
    float fogFadeBlend = 0; // the distance fog fade's blend towards the close fog
    std::array<float, 2> cloudOffsets{};
};

enum class SkyMesh : std::uint8_t
{
    Dome,
    FirstClouds,
    SecondClouds,
};

enum class SkyPipeline : std::uint8_t
{
    Dome,  // opaque
    Cloud, // alpha blended
};

struct SkyMeshDraw
{
    SkyMesh mesh = SkyMesh::Dome;
    std::uint32_t slot = 0;
    SkyPipeline pipeline = SkyPipeline::Dome;
    float uvOffset = 0;
    std::array<float, 4> material{};
    bool operator==(const SkyMeshDraw&) const = default;
};

// The layer's texture entry of a period (the default one for no period or a period without a
// table).
SkyTextureEntry SkyLayerTexture(const SkyLayerInputs& inputs, const SkyTimelineEntry* entry, std::size_t layer);

// True while the fade runs (blend below 1) and the two periods' entries of the layer differ:
// by slot when both are present, otherwise by presence.
bool SkyLayerEntriesDiffer(const SkyLayerInputs& inputs, std::size_t layer);

// The draws in order: dome, overlay, first clouds, second clouds.
std::vector<SkyMeshDraw> PlanSkyLayers(const SkyLayerInputs& inputs);

// Records the plan over the sky's meshes (a mesh without indices is skipped) and leaves the uv
// transform at (1, 1, 0, 0) and the material at 0. The transform is the caller's.
void DrawSkyLayers(SceneDescriptorState& descriptors, platform::gpu::CommandList& list, const OriginalSkyDraw& sky,
                   const std::vector<SkyMeshDraw>& plan, platform::gpu::PipelineState& dome,
                   platform::gpu::PipelineState& cloud);

// The fog fade's goal follows the timeline's fog colour (whole numbers 0..255). A fade that has
// finished (current equals target after truncation) follows at once while the close fog is off;
// a running fade keeps fading towards the new goal.
void FollowTimelineFogColour(DistanceFogFade& fade, bool closeFog, const std::array<float, 3>& colour);

} // namespace native
