#pragma once
// The world's moving look: the environment timeline stepped each frame (sky colour, fog colour
// and the two light colours, the cross-fade of the periods' skies), the water sheet with its
// current animation frame, and the vertex-animated props posed by time. The CPU half keeps the
// state and poses the meshes; the GPU half uploads and draws them through the scene shader.

#include "client/render/gpu_utilities.h"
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

// Frames a second of a vertex-animated prop; consecutive frames are blended.
inline constexpr float kVaniFramesPerSecond = 10.0f;

struct WorldMotionState
{
    EnvironmentTimelineState timeline;
    WaterAnimation water;
    double seconds = 0; // the animated props' clock
    // One motion state per animated building, its placement rebuilt whenever the state changed,
    // and the opacity of its distance fade; made on the first step.
    std::vector<WorldObjectMotionState> buildingMotions;
    std::vector<AnimatedObjectInstance> buildingInstances;
    std::vector<float> buildingOpacity;
    // The props' fades, model group 4 and then 5.
    std::array<std::vector<float>, 2> propOpacity;
};

// What the distance fades of the animated objects read of the world view.
struct WorldObjectView
{
    std::array<float, 3> eye{};
    std::int32_t viewDistanceLevel = 0;
    bool inDungeon = false;
    bool dungeonHasSky = false;
};

// What the timeline shows this frame. Without a timeline the defaults stand: the default
// colour B as sky and fog colour and no light colour (packed 0, read as white).
struct EnvironmentLook
{
    std::array<float, 3> skyColour{};  // colour B, 0..1
    std::array<float, 3> fogColour{};  // the same colour: the fog fades into the sky
    std::uint32_t worldLight = 0;      // 0xRRGGBB, never below 0x010101 while a timeline runs
    std::uint32_t characterLight = 0;
    // The sky textures to cross-fade: the previous period's at weight 1 - blend, the current
    // period's at weight blend.
    std::array<std::optional<std::uint32_t>, 4> previousSky{};
    std::array<std::optional<std::uint32_t>, 4> currentSky{};
    float blend = 1;
};

// One frame: steps the timeline to the minute of the day (selector false), the water by the
// step's 1/2000 s units, the props' clock by the step and each animated building's motion by the
// step's whole milliseconds.
void AdvanceWorldMotion(WorldMotionState& state, const WorldScene& scene, std::uint32_t minute, float step,
                        const std::array<float, 3>& defaultColourB);

// Fades each animated building (as the frame's first object kind, its bounding radius as margin)
// and each prop (its model group's kind) in or out at the edge of its draw distance, over half a
// second.
void FadeWorldObjects(WorldMotionState& state, const WorldScene& scene, const WorldObjectView& view, float step);

EnvironmentLook CurrentEnvironmentLook(const WorldMotionState& state, const WorldScene& scene,
                                       const std::array<float, 3>& defaultColourB);

// The scene texture of the water's current frame; none without frames or for an absent one.
std::optional<std::uint32_t> CurrentWaterTexture(const WorldScene& scene, const WaterAnimation& water);

// The mesh of an instance at the time: the two frames around seconds x frames a second blended
// by position, colours and texture coordinates of the earlier frame, placed by the instance
// (z along direction A, x along B x z, y = z x x, then moved to the position).
std::vector<SceneVertex> PoseAnimatedMesh(const VaniModel& model, const VaniMesh& mesh,
                                          const AnimatedModelInstance& instance, double seconds,
                                          float framesPerSecond = kVaniFramesPerSecond);

// Where an animated building stands: at the row's first vector facing along the second with up
// along the third, moved by its MANI record's motion.
AnimatedObjectPlacement AnimatedBuildingPlacement(const AnimatedBuildingInstance& instance);

// One part of an animated building under its placed transform, in world space.
std::vector<SceneVertex> PoseAnimatedBuilding(const ScenePart& part, const Matrix4& transform);

// The timeline's sky in place of the scene's fixed one: the dome and the two cloud planes each
// show the previous period's texture faded out and the current one's faded in by the look's
// blend. A period without a texture for a layer shows the scene's own texture of that layer.
void DrawTimelineSky(SceneDescriptorState& descriptors, platform::gpu::CommandList& list, const OriginalSkyDraw& sky,
                     const EnvironmentLook& look, std::uint32_t firstSceneSlot,
                     platform::gpu::PipelineState& opaque, platform::gpu::PipelineState& blended);

// GPU buffers of one frame's water sheet, posed props and animated buildings (made per frame;
// the caller keeps them until the GPU is done with them).
struct WorldMotionMeshes
{
    struct Draw
    {
        StaticMeshBuffers buffers;
        TextureBinding texture;
        float opacity = 1; // below 1 while fading: drawn blended
    };
    std::optional<Draw> water;
    std::vector<Draw> props;
};

// Texture bindings are the scene's texture numbers plus firstSceneSlot; a part without a
// texture binds whiteSlot.
WorldMotionMeshes BuildWorldMotionMeshes(platform::gpu::Device& device, const WorldScene& scene,
                                         const WorldMotionState& state, std::uint32_t firstSceneSlot,
                                         std::uint32_t whiteSlot);

// Draws the props with the opaque pipeline (the fading ones blended at their opacity), then the
// water with the blended one, under the constants the frame has set. Objects faded out or placed
// nowhere have no mesh.
void DrawWorldMotionMeshes(SceneDescriptorState& descriptors, platform::gpu::CommandList& list,
                           const WorldMotionMeshes& meshes, platform::gpu::PipelineState& opaque,
                           platform::gpu::PipelineState& water);

// Writes the look into the scene constants (renderer settings 2 and 3 the packed lights, fog
// from start to end in the fog colour) and draws the props with the opaque pipeline, then the
// water with the blended one. The transform, root signature and topology are the caller's.
void DrawWorldMotion(SceneDescriptorState& descriptors, platform::gpu::CommandList& list,
                     const WorldMotionMeshes& meshes, const EnvironmentLook& look, float fogStart, float fogEnd,
                     platform::gpu::PipelineState& opaque, platform::gpu::PipelineState& water);

} // namespace native
