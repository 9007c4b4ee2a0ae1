#pragma once
// The world's moving look: the environment timeline stepped each frame (sky colour, fog colour
// and the two light colours, the cross-fade of the periods' skies), the water sheet with its
// current animation frame, and the animated buildings' motion states, whose placed matrices the
// world objects are drawn with (world_object_set.h). The CPU half keeps the state; the GPU half
// uploads and draws the water through the scene shader.

#include "client/render/gpu_utilities.h"
#include "client/render/sky_layers.h"
#include "client/render/static_scene_passes.h"
#include "client/world/environment_timeline.h"
#include "client/world/world_object_motion.h"
#include "client/world/world_scene.h"
#include "client/world/world_water.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace native
{

struct WorldMotionState
{
    EnvironmentTimelineState timeline;
    WaterAnimation water;
    // One motion state per animated building and its placement, rebuilt whenever the state
    // changed; made on the first step.
    std::vector<WorldObjectMotionState> buildingMotions;
    std::vector<AnimatedObjectInstance> buildingInstances;
};

// What the timeline shows this frame. Without a timeline the defaults stand: the default
// colour B as sky and fog colour and no light colour (packed 0, read as white).
struct EnvironmentLook
{
    std::array<float, 3> skyColour{};  // colour B, 0..1
    std::array<float, 3> fogColour{};  // the same colour: the fog fades into the sky
    std::uint32_t worldLight = 0;      // 0xRRGGBB, never below 0x010101 while a timeline runs
    std::uint32_t characterLight = 0;
};

// One frame: steps the timeline to the minute of the day (selector false), the water by the
// step's 1/2000 s units and each animated building's motion by the step's whole milliseconds.
void AdvanceWorldMotion(WorldMotionState& state, const WorldScene& scene, std::uint32_t minute, float step,
                        const std::array<float, 3>& defaultColourB);

EnvironmentLook CurrentEnvironmentLook(const WorldMotionState& state, const std::array<float, 3>& defaultColourB);

// The scene texture of the water's current frame; none without frames or for an absent one.
std::optional<std::uint32_t> CurrentWaterTexture(const WorldScene& scene, const WaterAnimation& water);

// Where an animated building stands: at the row's first vector facing along the second with up
// along the third, moved by its MANI record's motion.
AnimatedObjectPlacement AnimatedBuildingPlacement(const AnimatedBuildingInstance& instance);

// The periods' sky textures as the sky layers take them: a period's texture number plus
// firstSceneSlot where it names one that loaded, absent otherwise; a period past the scene's
// texture records has no table.
std::vector<SkyTimelineEntry> TimelineSkyEntries(const WorldScene& scene, std::uint32_t firstSceneSlot);

// The sky layers' inputs of this frame: the timeline's from and to periods and blend over the
// sky's own textures and cloud scrolls. Without an active timeline both periods are absent.
SkyLayerInputs TimelineSkyInputs(const WorldMotionState& state, const std::vector<SkyTimelineEntry>& entries,
                                 const OriginalSkyDraw& sky, float fogFadeBlend);

// GPU buffers of one frame's water sheet (made per frame; the caller keeps them until the GPU is
// done with them).
struct WorldMotionMeshes
{
    struct Draw
    {
        StaticMeshBuffers buffers;
        TextureBinding texture;
        std::vector<std::uint8_t> vertexBytes, indexBytes; // what the buffers were filled with
    };
    std::optional<Draw> water;
};

// Texture bindings are the scene's texture numbers plus firstSceneSlot; a part without a
// texture binds whiteSlot.
WorldMotionMeshes BuildWorldMotionMeshes(platform::gpu::Device& device, const WorldScene& scene,
                                         const WorldMotionState& state, std::uint32_t firstSceneSlot,
                                         std::uint32_t whiteSlot);

// The same for a frame slot whose meshes of an earlier frame are given: the sheet's buffers are
// kept while the scene's sheet holds what they were filled with, and only its texture follows
// the frame.
void UpdateWorldMotionMeshes(WorldMotionMeshes& meshes, platform::gpu::Device& device, const WorldScene& scene,
                             const WorldMotionState& state, std::uint32_t firstSceneSlot, std::uint32_t whiteSlot);

// The original water: the current frame's texture on the sheet with the blended pipeline,
// material (0, 0, 0, 1) and no fog (the fog constants are zeroed; the caller sets the frame's
// again). The transform, root signature and topology are the caller's.
void DrawOriginalWater(SceneDescriptorState& descriptors, platform::gpu::CommandList& list,
                       const WorldMotionMeshes& meshes, platform::gpu::PipelineState& blended);

// Writes the look's packed lights into the renderer settings constants (2 and 3) and draws the
// original water.
void DrawWorldMotion(SceneDescriptorState& descriptors, platform::gpu::CommandList& list,
                     const WorldMotionMeshes& meshes, const EnvironmentLook& look,
                     platform::gpu::PipelineState& blended);

} // namespace native
