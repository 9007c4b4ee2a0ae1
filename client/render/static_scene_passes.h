#pragma once
// The passes that draw what does not animate by itself: the original sky, the scene's static
// meshes and terrain blocks, and single static models (ground drops, placed props). State
// changes are tracked across consecutive meshes so that scenes sorted by material bind little.

#include "client/render/character_model_drawing.h"
#include "client/render/gpu_utilities.h"
#include "client/render/static_scene_geometry.h"
#include "client/render/terrain_lod_ring.h"
#include "client/render/textured_quad.h"
#include "client/render/view_culling.h"
#include "client/render/view_distance.h"
#include "client/render/world_rendering_hooks.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_scene.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <optional>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace native
{

// ---- textured meshes ---------------------------------------------------------------------

struct MeshDraw
{
    platform::gpu::VertexBufferView vertexView;
    platform::gpu::IndexBufferView indexView;
    std::uint32_t indexCount = 0;
};

struct TextureBinding
{
    std::uint32_t descriptor = 0;
    bool enabled = false;
};

// Nothing for a disabled binding. Otherwise uvTransform = (1, 1, s, s), material = (1 when v >= 0
// else 0, 0, 0, v), the pipeline, the scene heap (when not bound), table 1 and one indexed draw.
void DrawTexturedMesh(SceneDescriptorState& descriptors, platform::gpu::CommandList& list,
                      const MeshDraw& mesh, TextureBinding texture, platform::gpu::PipelineState& pipeline,
                      float uvShift, float material);

// ---- sky ------------------------------------------------------------------------------------

struct OriginalSkyDraw
{
    bool loaded = false;
    MeshDraw dome;
    MeshDraw clouds;    // first cloud plane
    MeshDraw farClouds; // second cloud plane
    // the four sky textures: dome, clouds, far clouds, blend layer
    std::array<TextureBinding, 4> textures{};
    float blendFactor = 0; // the weather's sky blend
    float cloudScroll = 0;
    float farCloudScroll = 0;
};

struct SkyRenderer
{
    SceneDescriptorState* descriptors = nullptr;
    LoginPipelineTable* pipelines = nullptr;
    const OriginalSkyDraw* sky = nullptr;
    // The environment timeline's sky; empty without an active timeline.
    std::function<void(platform::gpu::CommandList&)> drawTimelineSky;
};

// Perspective with a fixed aspect of 1.25, never fogged.
void DrawOriginalSky(SkyRenderer& renderer, platform::gpu::CommandList& list, const Matrix4& view);

// The left-handed perspective projection of the scene (depth 0..1).
Matrix4 ScenePerspective(float fieldOfView, float aspect, float nearPlane, float farPlane);

// ---- static scene and terrain blocks ---------------------------------------------------------

inline constexpr std::uint32_t kTerrainBlockTiles = 1024;
inline constexpr std::uint32_t kTerrainBlockCells = 64;
inline constexpr std::uint32_t kTilesPerTerrainCell = 16;
inline constexpr std::uint32_t kTerrainTileIndices = 1536;

struct StaticSceneRenderer
{
    SceneDescriptorState* descriptors = nullptr;
    LoginPipelineTable* pipelines = nullptr;
    const StaticSceneGeometry* geometry = nullptr;
    const std::vector<SceneTerrainBlockLayers>* terrainBlocks = nullptr;
    const std::vector<std::vector<BoundingSphere>>* cellSpheres = nullptr; // 64 per block
    bool terrainLod = false;
    // The ring's entry of a block this frame, or none.
    std::function<const TerrainLodRingEntry*(std::uint32_t block)> lodEntry;
    // Whether the modern terrain replaces the original terrain at (x, z); empty without one.
    std::function<bool(float x, float z)> modernTerrainCovers;
    std::uint64_t visibleCells = 0;
    std::uint64_t totalCells = 0;
};

struct StaticSceneFrame
{
    FrustumPlanes frustum;
    std::array<float, 3> eye{};
    float farPlane = 0;
    bool world = false;
    bool backfaceCulling = false; // the BACKFACE_CULLING setting
    bool modernLighting = false;  // the modern bit of the frame
    bool skyLoaded = false;
    bool modernSurfaces = false; // the frame carries a modern surfaces callback
};

// The scene meshes in order, the first ones being terrain blocks. The login pipeline is the one
// bound when this starts.
void DrawStaticScene(StaticSceneRenderer& renderer, platform::gpu::CommandList& list,
                     const StaticSceneFrame& frame);

void DrawSceneTerrainBlock(StaticSceneRenderer& renderer, platform::gpu::CommandList& list,
                           std::uint32_t blockIndex, const std::array<bool, kTerrainBlockCells>& cellVisible,
                           bool modernLighting);

// ---- static models ---------------------------------------------------------------------------

// Records the model's pending texture uploads once; nothing for a model already uploaded.
using PendingTextureUploader = std::function<void(platform::gpu::CommandList&, UploadedCharacterModel&)>;

// The one-bone palette that holds the identity matrix.
const Pose& IdentityPose();

// A model of the character kind drawn whole, opaque, with the identity palette.
void DrawStaticModel(CharacterDrawRenderer& renderer, platform::gpu::CommandList& list,
                     UploadedCharacterModel& model, const Matrix4& viewProjection, std::uint32_t frameSlot,
                     const PendingTextureUploader& upload);

// The world matrix of a drop at a position with a facing (x, z).
using DropPlacement = std::function<Matrix4(const UiVector3& position, std::array<float, 2> facing)>;

// Every drop of a kind below 4 whose model is loaded is placed facing (0, -1), drawn and copied
// into visibleDrops (emptied first); the others draw nothing and get no label.
void DrawGroundDrops(CharacterDrawRenderer& renderer, platform::gpu::CommandList& list,
                     const std::vector<UiGroundDrop>& drops,
                     const std::array<UploadedCharacterModel*, 4>& dropModels,
                     std::vector<UiGroundDrop>& visibleDrops, const Matrix4& viewProjection,
                     std::uint32_t frameSlot, const DropPlacement& placement,
                     const PendingTextureUploader& upload);

// Every prop whose model the renderer holds takes the prop's matrix and alpha 1 and is drawn.
void DrawPlacedProps(CharacterDrawRenderer& renderer, platform::gpu::CommandList& list,
                     const std::vector<UiPlacedProp>& props,
                     const std::function<UploadedCharacterModel*(std::uint32_t id)>& findProp,
                     const Matrix4& viewProjection, std::uint32_t frameSlot,
                     const PendingTextureUploader& upload);

// ---- the passes over the scene renderer --------------------------------------------------------

// What the scene renderer keeps for the static passes: the original sky's motion (the weather's
// blend factor and the two cloud scrolls), the ground drops drawn this frame (their labels read
// them) and the terrain cell counters of the statistics.
struct StaticScenePassState
{
    float skyBlendFactor = 0;
    std::array<float, 2> cloudScrolls{};
    std::vector<UiGroundDrop> visibleDrops;
    std::uint64_t visibleTerrainCells = 0;
    std::uint64_t totalTerrainCells = 0;
    // The terrain's level of detail as index data, and the world view's distance and fog.
    TerrainLodRing terrainLodRing;
    ViewDistanceState viewDistance;
    std::optional<float> gmFogStartApplied, gmFogEndApplied; // the GM fog targets last handed over
};

class SceneRenderer;
struct SceneDeviceResources;
struct SceneResources;
struct ScenePassFrame;
struct SceneFrameTargets;
struct SceneLightingInputs;

// What the world drawing code adds to the static passes; empty members do nothing.
struct StaticPassHooks
{
    std::function<void(platform::gpu::CommandList&)> drawTimelineSky; // set while a timeline is active
    std::function<bool(float x, float z)> modernTerrainCovers;        // set when a modern terrain exists
    std::function<const TerrainLodRingEntry*(std::uint32_t block)> lodEntry;
    DropPlacement dropPlacement;
    PendingTextureUploader uploadPendingTexture;
};

// The sky from the scene's meshes and layer with the pass's motion values; the static scene from
// the scene's geometry, blocks and cell spheres.
SkyRenderer SkyRendererOf(SceneDeviceResources& gpu, const SceneResources& scene,
                          const StaticScenePassState& state, OriginalSkyDraw& sky, const StaticPassHooks& hooks);
StaticSceneRenderer StaticSceneRendererOf(SceneDeviceResources& gpu, const SceneResources& scene,
                                          const StaticPassHooks& hooks);

void DrawOriginalSky(SceneRenderer& renderer, platform::gpu::CommandList& list, const Matrix4& view,
                     const StaticPassHooks& hooks = {});
// The static scene loop; the cell counters land in the renderer's statistics.
void DrawStaticScene(SceneRenderer& renderer, platform::gpu::CommandList& list, const StaticSceneFrame& frame,
                     const StaticPassHooks& hooks = {});
void DrawGroundDropsAndProps(SceneRenderer& renderer, platform::gpu::CommandList& list,
                             const UiFrameSnapshot& snapshot, std::uint32_t frameSlot,
                             const StaticPassHooks& hooks = {});

// ---- the modern world block ----------------------------------------------------------------------

// What the modern terrain and objects draw; where a member is empty the renderer's own modern
// terrain and objects draw themselves (a caster member left empty draws no renderer casters).
struct ModernWorldHooks
{
    std::function<void(platform::gpu::CommandList&, ModernShadowResult&)> drawObjectCasters; // modern objects
    std::function<void(platform::gpu::CommandList&, ModernShadowResult&)>
        drawRendererCasters; // the renderer's own
    std::function<void(platform::gpu::CommandList&, const Matrix4&, const Matrix4&)> drawModernTerrain;
    std::function<void(platform::gpu::CommandList&, const Matrix4&, const Matrix4&)> drawModernObjects;
};

// Shadow cascades, modern surfaces and the lighting pass of a frame with modern lighting, then the
// scene root and constants again.
void DrawModernWorldBlock(SceneRenderer& renderer, platform::gpu::CommandList& list,
                          const ScenePassFrame& frame, SceneFrameTargets& targets,
                          const SceneLightingInputs& inputs, const ModernWorldHooks& hooks = {});

} // namespace native
