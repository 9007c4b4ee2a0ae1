#pragma once
// The world's placed objects: every vertex-animated prop (VANI) and every animated building
// (MANI) mesh lives in one vertex, one normal and one index buffer made once per scene, so a
// frame binds them once and picks a prop's animation frame by the base vertex of its draws
// (nothing is uploaded per frame); the static models (buildings, shapes, trees, grass and
// objects), whose parts already lie in world space in the static scene buffer, are sorted into
// one list per kind, so each kind is drawn with its own pipeline, fade and order instead of by
// the plain static pass. The set keeps the placements, their distance fades and the animation
// clock; the buildings' motion states stay with the world motion stepper, whose placed matrices
// the drawing reads.

#include "client/foundation/matrix_math.h"
#include "client/render/gpu_utilities.h"
#include "client/render/login_pipelines.h"
#include "client/render/static_scene_geometry.h"
#include "client/world/world_object_motion.h"
#include "client/world/world_scene.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace native
{

// How long a prop shows each of its animation frames.
inline constexpr std::uint32_t kVaniFrameMilliseconds = 100;
// Beyond these the meshes could not be drawn from one buffer set.
inline constexpr std::uint64_t kWorldObjectVertexBudget = 12000000;
inline constexpr std::uint64_t kWorldObjectIndexBudget = 36000000;

struct ObjectDrawRange
{
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
    std::int32_t baseVertex = 0;
    std::uint32_t frameVertexCount = 0; // props: vertices per frame; buildings: 0
    std::uint32_t texture = 0;          // the scene's texture number
    bool hasTexture = false;            // false: drawn with the renderer's default texture
};

struct VaniInstance
{
    std::uint32_t model = 0;
    Matrix4 transform = kIdentityMatrix4;
    std::array<float, 3> position{};
    std::array<float, 3> worldCentre{};
    float radius = 0;
    std::uint32_t frame = 0;
    std::uint32_t elapsedMs = 0;
    float fade = 0;
};

struct ManiInstance
{
    std::uint32_t model = 0;
    std::uint32_t row = 0; // the animated building row whose motion state places it
    std::array<float, 3> position{};
    float fade = 0;
};

// A static model placed in the world: its parts are a run of the static scene's parts.
struct StaticObjectEntry
{
    std::array<float, 3> position{}; // its distance to the eye drives the fade
    std::array<float, 3> centre{};   // the bounding sphere culled against the view
    float radius = 0;
    std::uint32_t firstPart = 0;
    std::uint32_t partCount = 0;
    float fade = 0;
    bool modernReplaced = false; // left out while the modern objects draw this frame
};

inline constexpr std::size_t kWorldObjectKindCount = 5; // SceneObjectKind Building .. Object

// One entry of the blended pass, sorted far to near: a prop of group 5 or a grass model.
struct SortedObjectDraw
{
    float depth = 0;
    VaniInstance* vani = nullptr;
    StaticObjectEntry* grass = nullptr;
};

// The meshes gathered on the CPU before the upload (24-byte scene vertices).
struct WorldObjectMeshes
{
    std::vector<SceneVertex> vertices;
    std::vector<std::array<float, 3>> normals; // one per vertex
    std::vector<std::uint32_t> indices;        // relative to each range's base vertex
    std::vector<std::vector<ObjectDrawRange>> vaniDraws;
    std::vector<std::vector<ObjectDrawRange>> maniDraws;
};

struct WorldObjectSet
{
    std::shared_ptr<const AnimatedWorldModels> animated;
    std::unique_ptr<platform::gpu::Resource> vertexBuffer;
    std::unique_ptr<platform::gpu::Resource> normalBuffer;
    std::unique_ptr<platform::gpu::Resource> indexBuffer;
    platform::gpu::VertexBufferView vertexView{};
    platform::gpu::VertexBufferView normalView{};
    platform::gpu::IndexBufferView indexView{};
    std::vector<std::vector<ObjectDrawRange>> vaniDraws;
    std::vector<std::vector<ObjectDrawRange>> maniDraws;
    std::vector<float> vaniRadius; // per model: the bounding radius over all its frames
    std::vector<std::array<float, 3>> vaniCentre;
    // Model group 4 (opaque) and model group 5 (blended).
    std::array<std::vector<VaniInstance>, 2> vani;
    std::vector<ManiInstance> mani;
    // The static models by SceneObjectKind, each list in scene order.
    std::array<std::vector<StaticObjectEntry>, kWorldObjectKindCount> staticObjects;
    std::uint64_t lastClock = 0; // nanoseconds of the model clock
    std::uint32_t frameMs = 0;
    float frameSeconds = 0;
    std::vector<SortedObjectDraw> blendedDraws;
};

// Throws std::runtime_error "Animated world GPU buffer budget exceeded" past the budgets (given
// for tests) and "Animated building texture list shorter than its parts" for a building whose
// texture list misses a part.
WorldObjectMeshes GatherWorldObjectMeshes(const AnimatedWorldModels& models,
                                          std::uint64_t vertexBudget = kWorldObjectVertexBudget,
                                          std::uint64_t indexBudget = kWorldObjectIndexBudget);

// The prop's placement matrix: z along direction A, x along B x z, y = z x x, then moved to its
// position; none when the directions are zero or parallel.
std::optional<Matrix4> VaniPlacementMatrix(const AnimatedModelInstance& placement);

// The scene's static models and the static scene's parts they were placed as; every part of a
// placed model is marked drawnAsObject, so the plain static pass leaves it to the object passes.
struct WorldStaticObjects
{
    std::span<const ScenePlacement> placements;
    std::vector<StaticPartDraw>* parts = nullptr; // none: no placement is taken
};

// The set for the scene's animated and static models, or none when there is nothing to draw
// (no static model and no mesh holding both vertices and indices). Without a device (tests)
// nothing is uploaded; the views stay zero. Throws std::runtime_error "World static object
// outside the scene parts" for a placement of an unknown kind, without parts or past the scene's
// parts (the parts marked before it keep their mark), and the budget texts of
// GatherWorldObjectMeshes.
std::unique_ptr<WorldObjectSet> BuildWorldObjectSet(platform::gpu::Device* device,
                                                    std::shared_ptr<const AnimatedWorldModels> models,
                                                    std::uint64_t clock, const WorldStaticObjects& statics = {});

// What a frame's object drawing reads besides the set.
struct WorldObjectFrame
{
    std::uint64_t clock = 0;            // the model clock, nanoseconds
    std::array<float, 3> eye{};
    std::int32_t viewDistanceLevel = 0;
    bool dungeon = false;               // a world without an original field
    bool dungeonSky = false;
    bool backfaceCulling = false;       // the player's setting
    float viewFar = 1000;
    std::uint32_t defaultTexture = 0;   // descriptor slot for a draw without a texture
    std::uint32_t firstSceneSlot = 0;   // the scene's texture 0
    std::array<float, 6> lighting{1, 1, 1, 1, 1, 1}; // diffuse rgb, ambient rgb
    // The animated buildings' placed matrices, by building row (the motion stepper's).
    const std::vector<AnimatedObjectInstance>* buildings = nullptr;
    // The static scene buffer the static models' parts are drawn from; none: they are skipped.
    const StaticSceneGeometry* geometry = nullptr;
    bool modernObjectsDrawn = false; // the modern objects replace the models marked for it
    bool modernLighting = false;     // the modern lighting pass lights this frame
    std::array<float, 3> sunDirection{}; // zero: no sun this frame
    // The scene heap's slot of the modern surface light, the in-scatter in the slot after it,
    // while the lighting pass has written them this frame: the blended objects take their light.
    std::optional<std::uint32_t> surfaceLightSlot;
};

// Pass 0 draws the animated buildings, the static buildings, shapes, objects and trees and the
// props of group 4 alpha-tested; pass 1 the props of group 5 and the grass blended far to near. With animate (the main view) pass 0 advances the clock and the prop
// frames and both passes step the fades; without it (the water's mirrored view) the state is
// drawn as the main view left it, never with a culled pipeline.
void DrawWorldObjects(WorldObjectSet& set, SceneDescriptorState& descriptors, platform::gpu::CommandList& list,
                      LoginPipelineTable& pipelines, int pass, const WorldObjectFrame& frame, const Matrix4& view,
                      float aspect, float nearPlane, bool animate);

// One frame step of a prop: at most one frame forward once the frame time is reached.
void AdvanceVaniFrame(VaniInstance& instance, std::uint32_t frameMs, std::int32_t frameCount);

} // namespace native
