/*
 * Gathers the meshes of a world's animated props and buildings into shared GPU buffers, lists
 * their placements beside those of the static models, and records the draws for one view at a
 * time. GatherWorldObjectMeshes lays out vertices, normals and index ranges, BuildWorldObjectSet
 * uploads them and fills the instance lists, and DrawWorldObjects fades, culls and draws from
 * those lists. Fades, animation frames and the clock live in the set and are changed by animated
 * calls. In a frame the animated pass 0 has to come before the blended pass, because it measures
 * the elapsed time that both use.
 */
#include "client/render/world_object_set.h"

#include "client/render/scene_pass_helpers.h"
#include "client/render/static_scene_passes.h"
#include "client/render/view_culling.h"
#include "client/world/sky_dome.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace native
{
namespace
{

using namespace platform::gpu;

// Offsets count 32-bit values within root parameter 0: the material takes 20 to 23 and the
// lighting 36 to 47, so neither write touches the fog marker at 31.
constexpr std::uint32_t kWorldObjectMaterialOffset = 20;
constexpr std::uint32_t kWorldObjectLightingOffset = 36;
constexpr std::uint32_t kWorldObjectFogMarkerOffset = 31; // fogSettings.w
// The alpha test of the opaque objects: texels below 80/255 are cut.
constexpr float kWorldObjectAlphaReference = 80.0f / 255.0f;
// A quarter of pi, or 45 degrees. The drawing and the culling projection share it, so both cover
// the same cone and differ in their far plane.
constexpr float kWorldObjectFieldOfView = 0.7853982f;

// The order of the operands matters: swapping them flips the sign of the result, which would
// mirror the axes that VaniPlacementMatrix builds.
std::array<float, 3> WorldObjectCross(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

std::optional<std::array<float, 3>> WorldObjectUnit(const std::array<float, 3>& v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // The negated comparison also rejects NaN, for which any ordering test is false. Components so
    // large that their squares overflow give an infinite length and are rejected as well, so a
    // returned vector is finite.
    if (!(length > 1e-6f) || !std::isfinite(length))
        return std::nullopt;
    return std::array<float, 3>{v[0] / length, v[1] / length, v[2] / length};
}

float WorldObjectDistance(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

template <typename T>
void UploadWorldObjectArray(Device& device, std::unique_ptr<Resource>& out, const std::vector<T>& items)
{
    CreateLoginBuffer(device, out, items.data(), items.size() * sizeof(T));
}

// The bounding sphere of every frame of a prop: the middle of its box and the farthest vertex.
std::pair<std::array<float, 3>, float> VaniBounds(const VaniModel& model)
{
    // The limits start inverted so that the first vertex replaces both of them on each axis.
    std::array<float, 3> low{1e30f, 1e30f, 1e30f}, high{-1e30f, -1e30f, -1e30f};
    bool any = false;
    for (const VaniMesh& mesh : model.meshes)
        for (const VaniFrameVertex& v : mesh.frameVertices)
        {
            const std::array<float, 3> p{v.position.x, v.position.y, v.position.z};
            for (int c = 0; c < 3; ++c)
            {
                low[c] = std::min(low[c], p[c]);
                high[c] = std::max(high[c], p[c]);
            }
            any = true;
        }
    // Without vertices the inverted start values would give a meaningless box, so the model gets a
    // zero sphere at its origin.
    if (!any)
        return {{0, 0, 0}, 0.0f};
    const std::array<float, 3> centre{(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};
    // The radius needs a second walk because the centre is known only after the whole box is.
    // Vertices at (0,0,0) and (2,0,0) give the centre (1,0,0) and the radius 1. As the sphere
    // spans all frames, culling does not depend on the frame being shown.
    float radius = 0;
    for (const VaniMesh& mesh : model.meshes)
        for (const VaniFrameVertex& v : mesh.frameVertices)
            radius = std::max(radius, WorldObjectDistance(centre, {v.position.x, v.position.y, v.position.z}));
    return {centre, radius};
}

Matrix4 WorldObjectPerspective(float aspect, float nearPlane, float farPlane)
{
    return ScenePerspective(kWorldObjectFieldOfView, aspect, nearPlane, farPlane);
}

// The fixed-function lighting the lit vertex shader reads, as the scene builder shades a vertex:
// a directional draw gets the light direction in model space (through the inverse of the
// placement's 3 x 3, zero where it has none) with the flag that takes the ambient term from the
// vertex colour, the diffuse colour and a mid-grey ambient; otherwise no direction, the diffuse
// and the world's ambient colour.
std::array<float, 12> WorldObjectLighting(bool directional, const std::array<float, 6>& lighting,
                                          const Matrix4& transform)
{
    // The six lighting values are read as two triples, the first going into the point's position
    // and the second into its colour.
    ShadingPoint point;
    point.position = {lighting[0], lighting[1], lighting[2]};
    point.colour = {lighting[3], lighting[4], lighting[5]};
    std::array<float, 16> matrix{};
    for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t column = 0; column < 4; ++column)
            matrix[row * 4 + column] = transform[row][column];
    // The first argument has the opposite sense of this function's own flag, hence the negation.
    const ShadedVertex shaded = MakeShadedVertex(!directional, point, matrix);
    // Three groups of four, matching the twelve constants written from offset 36. The fourth value
    // of the first group carries the flag; the other two groups are padded with zero.
    return {shaded.normal[0],   shaded.normal[1],   shaded.normal[2],   static_cast<float>(shaded.derived),
            shaded.position[0], shaded.position[1], shaded.position[2], 0.0f,
            shaded.colour[0],   shaded.colour[1],   shaded.colour[2],   0.0f};
}

// Records only what changes: pipeline, texture, material, transform and the bound streams.
class WorldObjectRecorder
{
  public:
    // The set, frame and matrix are held by reference, so they must outlive the recorder; a
    // temporary matrix passed here would dangle. The remembered state starts empty, so the first
    // request of each kind is recorded whatever the list held before.
    WorldObjectRecorder(WorldObjectSet& set, SceneDescriptorState& descriptors, CommandList& list,
                        const WorldObjectFrame& frame, const Matrix4& viewProj)
        : set_(set), descriptors_(descriptors), list_(list), frame_(frame), viewProj_(viewProj)
    {
    }

    void bindBuffers()
    {
        // drawStaticParts replaces stream 0 and the index buffer, so alternating between static
        // and animated objects rebinds at each change, while a run of the same sort binds once.
        if (bound_ == Streams::Objects)
            return;
        const std::array<VertexBufferView, 2> views{set_.vertexView, set_.normalView};
        list_.iaSetVertexBuffers(0, 2, views.data());
        list_.iaSetIndexBuffer(&set_.indexView);
        bound_ = Streams::Objects;
    }

    void material(float x, float y, float z, float w)
    {
        // As the draws below fill them, x is the alpha reference, y the full-strength switch, z
        // the surface light switch and w the fade strength.
        const std::array<float, 4> values{x, y, z, w};
        if (material_ && *material_ == values)
            return;
        list_.setGraphicsRoot32BitConstants(0, 4, values.data(), kWorldObjectMaterialOffset);
        material_ = values;
    }

    void lighting(bool directional, const Matrix4& transform)
    {
        // Sent on each call without a comparison, since a directional result depends on the
        // placement and so differs from one instance to the next.
        const std::array<float, 12> columns = WorldObjectLighting(directional, frame_.lighting, transform);
        list_.setGraphicsRoot32BitConstants(0, 12, columns.data(), kWorldObjectLightingOffset);
    }

    // Root tables 3 and 2 on the surface light and the in-scatter beside it, or both back on the
    // heap's first descriptor.
    void surfaceLight(std::optional<std::uint32_t> slot)
    {
        // The table handles below point into the scene heap, so that heap has to be the bound one
        // before they are set.
        if (descriptors_.lastBoundHeap != descriptors_.sceneHeap)
            BindSceneDescriptors(descriptors_, list_, *descriptors_.sceneHeap);
        const std::uint64_t start = descriptors_.sceneHeap->gpuStart().ptr;
        const auto at = [&](std::uint32_t index) -> GpuDescriptorHandle
        { return {start + std::uint64_t(index) * descriptors_.descriptorIncrement}; };
        // The two tables take neighbouring descriptors: slot 10 puts descriptor 10 in table 3 and
        // descriptor 11 in table 2.
        list_.setGraphicsRootDescriptorTable(3, slot ? at(*slot) : at(0));
        list_.setGraphicsRootDescriptorTable(2, slot ? at(*slot + 1) : at(0));
    }

    // The modern lighting's marker in fogSettings.w: 2 plain, 3 + tone for foliage.
    void modernMarker(float value) { list_.setGraphicsRoot32BitConstants(0, 1, &value, kWorldObjectFogMarkerOffset); }

    void instanceTransform(const Matrix4& transform)
    {
        // The placement comes first in the product because positions are row vectors, with the
        // translation in the matrix's last row.
        SetTransform(list_, MultiplyMatrices(transform, viewProj_));
        // The view's own transform has now been overwritten, and static parts drawn next must send
        // it again or they would be moved by this instance's placement.
        viewTransform_ = false;
    }

    void pipeline(PipelineState& state)
    {
        if (pipeline_ == &state)
            return;
        list_.setPipelineState(state);
        pipeline_ = &state;
    }

    void texture(std::uint32_t slot)
    {
        // An empty optional equals no slot, so the first request is recorded even for slot 0.
        if (texture_ == slot)
            return;
        if (descriptors_.lastBoundHeap != descriptors_.sceneHeap)
            BindSceneDescriptors(descriptors_, list_, *descriptors_.sceneHeap);
        list_.setGraphicsRootDescriptorTable(
            1, {descriptors_.sceneHeap->gpuStart().ptr + std::uint64_t(slot) * descriptors_.descriptorIncrement});
        texture_ = slot;
    }

    // The ranges of one model, frame selecting the base vertex of an animated prop.
    void drawRanges(const std::vector<ObjectDrawRange>& ranges, std::uint32_t frame)
    {
        for (const ObjectDrawRange& range : ranges)
        {
            // Range textures count from the first scene slot: with that at 40, texture 3 binds
            // slot 43. A range without a texture takes the default one.
            texture(range.hasTexture ? frame_.firstSceneSlot + range.texture : frame_.defaultTexture);
            // The frames of a mesh lie one after another and share its indices, so a frame is
            // chosen by moving the base vertex. With 24 vertices a frame and a base of 100, frame
            // 3 starts at 3 * 24 + 100 = 172. The product is taken in 64 bits before it is
            // narrowed.
            const auto base = static_cast<std::int32_t>(std::int64_t(range.frameVertexCount) * frame + range.baseVertex);
            list_.drawIndexedInstanced(range.indexCount, 1, range.firstIndex, base, 0);
        }
    }

    // The scene parts of a static model: already in world space, so drawn with the view's
    // transform from the static scene buffer.
    void drawStaticParts(const StaticObjectEntry& entry, PipelineState& state)
    {
        // The geometry is dereferenced without a test; the callers check it for null before they
        // draw or queue a static entry.
        const StaticSceneGeometry& geometry = *frame_.geometry;
        if (bound_ != Streams::Static)
        {
            list_.iaSetVertexBuffers(0, 1, &geometry.vertexView);
            list_.iaSetIndexBuffer(&geometry.indexView);
            bound_ = Streams::Static;
        }
        if (!viewTransform_)
        {
            SetTransform(list_, viewProj_);
            viewTransform_ = true;
        }
        pipeline(state);
        // The range was checked against the part list when the set was built, but the draws come
        // from this frame's geometry, so the end is clamped to what that holds.
        const std::size_t end = std::min<std::size_t>(std::size_t{entry.firstPart} + entry.partCount, geometry.draws.size());
        for (std::size_t p = entry.firstPart; p < end; ++p)
        {
            const StaticPartDraw& part = geometry.draws[p];
            // Unlike the ranges of the animated models, a part's texture is used as a heap slot
            // directly, with no first slot added.
            texture(part.diffuseOnly ? frame_.defaultTexture : part.texture);
            list_.drawIndexedInstanced(part.indexCount, 1, part.firstIndex, part.baseVertex, 0);
        }
    }

  private:
    enum class Streams
    {
        None,
        Static,
        Objects,
    };
    WorldObjectSet& set_;
    SceneDescriptorState& descriptors_;
    CommandList& list_;
    const WorldObjectFrame& frame_;
    const Matrix4& viewProj_;
    Streams bound_ = Streams::None;
    // True while the transform constants hold the plain view projection, which lets consecutive
    // static models share one upload.
    bool viewTransform_ = false;
    std::optional<std::array<float, 4>> material_;
    PipelineState* pipeline_ = nullptr;
    std::optional<std::uint32_t> texture_;
};

// The placements of the static models into the set's kind lists, their parts marked.
void AddStaticWorldObjects(WorldObjectSet& set, const WorldStaticObjects& statics)
{
    // The parts belong to the caller and are changed through this pointer, which must not be null;
    // BuildWorldObjectSet tests it first.
    std::vector<StaticPartDraw>& parts = *statics.parts;
    for (const ScenePlacement& placement : statics.placements)
    {
        const auto kind = static_cast<std::size_t>(placement.kind);
        // The first part is tested before the subtraction, which would otherwise wrap below zero,
        // and no sum is formed that could overflow. With 10 parts, a placement of 3 from part 8
        // fails because 3 > 10 - 8. An empty placement is refused too.
        if (kind >= kWorldObjectKindCount || placement.partCount == 0 || placement.firstPart > parts.size() ||
            placement.partCount > parts.size() - placement.firstPart)
            throw std::runtime_error("World static object outside the scene parts");
        for (std::uint32_t p = 0; p < placement.partCount; ++p)
            parts[placement.firstPart + p].drawnAsObject = true;
        StaticObjectEntry entry;
        entry.position = placement.position;
        entry.centre = {placement.sphere[0], placement.sphere[1], placement.sphere[2]};
        entry.radius = placement.sphere[3];
        entry.firstPart = placement.firstPart;
        entry.partCount = placement.partCount;
        // The flag alone does not hide the entry: it is skipped in frames that also report the
        // modern objects as drawn.
        entry.modernReplaced = placement.hidden;
        set.staticObjects[kind].push_back(entry);
    }
}

// The tone foliage is drawn with under the modern lighting: brighter with the sun behind the
// camera, a fixed middle tone without a sun.
float WorldObjectFoliageTone(const std::array<float, 3>& sun, const Matrix4& view)
{
    if (sun[0] == 0 && sun[1] == 0 && sun[2] == 0)
        return 0.7f;
    // The third column of the view is its depth axis, so this is how far the sun direction runs
    // along the line of sight.
    const float facing = sun[0] * view[0][2] + sun[1] * view[1][2] + sun[2] * view[2][2];
    // A facing of -1 gives 1.25, clamped to 1, and a tone of 0.99; 0 gives 0.5 and 0.645; 1 gives
    // -0.25, clamped to 0, and 0.3. The tone stays below 1, so the marker 3 + tone stays below 4.
    const float s = std::clamp(0.5f - 0.75f * facing, 0.0f, 1.0f);
    return 0.3f + 0.69f * s;
}

} // namespace

WorldObjectMeshes GatherWorldObjectMeshes(const AnimatedWorldModels& models, std::uint64_t vertexBudget,
                                          std::uint64_t indexBudget)
{
    WorldObjectMeshes out;
    // Budgets count vertices and indices, not bytes, and are tested before anything of a mesh is
    // appended. With 900 of 1000 vertices held, 100 more pass and 101 throw.
    const auto checkBudget = [&](std::uint64_t vertices, std::uint64_t indices) {
        if (out.vertices.size() + vertices > vertexBudget || out.indices.size() + indices > indexBudget)
            throw std::runtime_error("Animated world GPU buffer budget exceeded");
    };
    for (const VaniModel& model : models.vaniModels)
    {
        // One list is added per model even if it has no meshes, so the lists can be indexed by the
        // model number that the instances carry.
        std::vector<ObjectDrawRange>& draws = out.vaniDraws.emplace_back();
        for (const VaniMesh& mesh : model.meshes)
        {
            checkBudget(mesh.frameVertices.size(), mesh.indices.size());
            // Must run before the mesh is appended, because the current sizes are its starting
            // offsets. The indices are copied unchanged and stay relative to the mesh; the base
            // vertex shifts them at the draw. A negative vertex count becomes 0 instead of
            // wrapping to a huge unsigned value.
            draws.push_back({static_cast<std::uint32_t>(out.indices.size()),
                             static_cast<std::uint32_t>(mesh.indices.size()),
                             static_cast<std::int32_t>(out.vertices.size()),
                             static_cast<std::uint32_t>(std::max(mesh.vertexCount, 0)), mesh.textureIndex.value_or(0),
                             mesh.textureIndex.has_value()});
            for (const VaniFrameVertex& v : mesh.frameVertices)
                out.vertices.push_back({v.position.x, v.position.y, v.position.z, v.colour, v.u, v.v});
            // Missing normals are zero vectors, surplus ones are dropped.
            for (std::size_t n = 0; n < mesh.frameVertices.size(); ++n)
                out.normals.push_back(n < mesh.normals.size()
                                          ? std::array<float, 3>{mesh.normals[n].x, mesh.normals[n].y, mesh.normals[n].z}
                                          : std::array<float, 3>{0, 0, 0});
            out.indices.insert(out.indices.end(), mesh.indices.begin(), mesh.indices.end());
        }
    }
    for (const StandaloneModel& model : models.buildingModels)
    {
        std::vector<ObjectDrawRange>& draws = out.maniDraws.emplace_back();
        for (std::size_t p = 0; p < model.parts.size(); ++p)
        {
            const ScenePart& part = model.parts[p];
            if (p >= model.partTextures.size())
                throw std::runtime_error("Animated building texture list shorter than its parts");
            checkBudget(part.vertices.size(), part.indices.size());
            const std::optional<std::uint32_t> texture = model.partTextures[p];
            // The zero frame size makes the frame number irrelevant for buildings: their base
            // vertex is the same for any frame.
            draws.push_back({static_cast<std::uint32_t>(out.indices.size()),
                             static_cast<std::uint32_t>(part.indices.size()),
                             static_cast<std::int32_t>(out.vertices.size()), 0, texture.value_or(0),
                             texture.has_value()});
            out.vertices.insert(out.vertices.end(), part.vertices.begin(), part.vertices.end());
            // Normals are a separate stream read with the same vertex index, so exactly one is
            // added per vertex, zero where the part has none.
            for (std::size_t n = 0; n < part.vertices.size(); ++n)
                out.normals.push_back(n < part.normals.size() ? part.normals[n] : std::array<float, 3>{0, 0, 0});
            out.indices.insert(out.indices.end(), part.indices.begin(), part.indices.end());
        }
    }
    return out;
}

// Builds a right-angled set of unit axes: z along direction A, x across direction B and z, y from
// those two. A = (0,0,5) and B = (0,2,0) give z = (0,0,1), x = (1,0,0) and y = (0,1,0), so the
// lengths of the directions do not scale the model. A zero direction, or B parallel to A, yields
// no matrix.
std::optional<Matrix4> VaniPlacementMatrix(const AnimatedModelInstance& placement)
{
    const auto z = WorldObjectUnit({placement.directionA.x, placement.directionA.y, placement.directionA.z});
    if (!z)
        return std::nullopt;
    const auto x = WorldObjectUnit(
        WorldObjectCross({placement.directionB.x, placement.directionB.y, placement.directionB.z}, *z));
    if (!x)
        return std::nullopt;
    // Needs no normalising, since z and x are unit vectors at right angles.
    const std::array<float, 3> y = WorldObjectCross(*z, *x);
    return Matrix4{{{(*x)[0], (*x)[1], (*x)[2], 0},
                    {y[0], y[1], y[2], 0},
                    {(*z)[0], (*z)[1], (*z)[2], 0},
                    {placement.position.x, placement.position.y, placement.position.z, 1}}};
}

std::unique_ptr<WorldObjectSet> BuildWorldObjectSet(Device* device, std::shared_ptr<const AnimatedWorldModels> models,
                                                    std::uint64_t clock, const WorldStaticObjects& statics)
{
    // Either source may be absent. With no static placement and no animated mesh there is nothing
    // to draw, and the caller gets null instead of an empty set.
    const bool anyStatic = statics.parts != nullptr && !statics.placements.empty();
    WorldObjectMeshes meshes = models ? GatherWorldObjectMeshes(*models) : WorldObjectMeshes{};
    const bool drawable = !meshes.vertices.empty() && !meshes.indices.empty();
    if (!drawable && !anyStatic)
        return nullptr;
    auto set = std::make_unique<WorldObjectSet>();
    set->lastClock = clock;
    if (anyStatic)
        AddStaticWorldObjects(*set, statics);
    // DrawWorldObjects dereferences the set's models without a test, so an empty collection takes
    // the place of a null pointer.
    if (!models)
        models = std::make_shared<const AnimatedWorldModels>();
    if (!drawable)
    {
        set->blendedDraws.reserve(set->staticObjects[static_cast<std::size_t>(SceneObjectKind::Grass)].size());
        set->animated = std::move(models);
        return set;
    }
    // Without a device the buffers and views are left unset, but the instance lists below are
    // still built.
    if (device != nullptr)
    {
        UploadWorldObjectArray(*device, set->vertexBuffer, meshes.vertices);
        UploadWorldObjectArray(*device, set->normalBuffer, meshes.normals);
        UploadWorldObjectArray(*device, set->indexBuffer, meshes.indices);
        set->vertexView = {set->vertexBuffer->gpuVirtualAddress(),
                           static_cast<std::uint32_t>(meshes.vertices.size() * sizeof(SceneVertex)), kStaticVertexBytes};
        // A normal is three floats, hence the stride of 12 bytes.
        set->normalView = {set->normalBuffer->gpuVirtualAddress(),
                           static_cast<std::uint32_t>(meshes.normals.size() * 12), 12};
        set->indexView = {set->indexBuffer->gpuVirtualAddress(), static_cast<std::uint32_t>(meshes.indices.size() * 4),
                          Format::R32Uint};
    }
    set->vaniDraws = std::move(meshes.vaniDraws);
    set->maniDraws = std::move(meshes.maniDraws);
    for (const VaniModel& model : models->vaniModels)
    {
        // Stored in model order, so the placements below can look their bounds up by model number.
        const auto [centre, radius] = VaniBounds(model);
        set->vaniCentre.push_back(centre);
        set->vaniRadius.push_back(radius);
    }
    // Group 0 is drawn in pass 0 with the alpha test, group 1 in the later pass, blended and
    // sorted by depth.
    for (std::size_t group = 0; group < 2; ++group)
        for (const AnimatedModelInstance& placement : models->vaniInstances[group])
        {
            // The scene builder gives only known models; a stray index or a placement without a
            // direction is left out rather than drawn wrongly.
            const std::optional<Matrix4> transform = VaniPlacementMatrix(placement);
            if (!transform || placement.model >= models->vaniModels.size())
                continue;
            VaniInstance instance;
            instance.model = placement.model;
            instance.transform = *transform;
            instance.position = {placement.position.x, placement.position.y, placement.position.z};
            // Culling uses the moved centre, while fading measures from the placement's position.
            // The radius is taken over unchanged because the matrix has unit axes and so does not
            // scale.
            instance.worldCentre = TransformPosition(*transform, set->vaniCentre[placement.model]);
            instance.radius = set->vaniRadius[placement.model];
            set->vani[group].push_back(instance);
        }
    for (std::size_t row = 0; row < models->animatedBuildings.size(); ++row)
    {
        const AnimatedBuildingInstance& building = models->animatedBuildings[row];
        if (building.building >= models->buildingModels.size() || building.animation >= models->maniAnimations.size())
            continue;
        // The original row is kept although stray buildings are skipped, because it later indexes
        // the frame's own list of placed buildings.
        set->mani.push_back({building.building, static_cast<std::uint32_t>(row),
                             {building.vectors[0].x, building.vectors[0].y, building.vectors[0].z}, 0});
    }
    // The most entries the blended pass can queue, so that filling the list while drawing does not
    // reallocate it.
    set->blendedDraws.reserve(set->vani[1].size() +
                              set->staticObjects[static_cast<std::size_t>(SceneObjectKind::Grass)].size());
    // Moved last, as the loops above still read the models through this pointer.
    set->animated = std::move(models);
    return set;
}

void AdvanceVaniFrame(VaniInstance& instance, std::uint32_t frameMs, std::int32_t frameCount)
{
    // The remainder is dropped at each step, so a call moves on by at most one frame however long
    // the gap was. Frame 3 of 4 wraps to 0, and a count of zero or less holds the prop at frame 0.
    instance.elapsedMs += frameMs;
    if (instance.elapsedMs < kVaniFrameMilliseconds)
        return;
    instance.elapsedMs = 0;
    instance.frame = frameCount > 0 ? (instance.frame + 1) % static_cast<std::uint32_t>(frameCount) : 0;
}

// Pass 0 draws the alpha-tested objects and other values the blended ones. With animate off, the
// view is drawn from the stored fades and frames without changing them, so an extra view does not
// advance time twice.
void DrawWorldObjects(WorldObjectSet& set, SceneDescriptorState& descriptors, CommandList& list,
                      LoginPipelineTable& pipelines, int pass, const WorldObjectFrame& frame, const Matrix4& view,
                      float aspect, float nearPlane, bool animate)
{
    const AnimatedWorldModels& models = *set.animated;
    const Matrix4 viewProj = MultiplyMatrices(view, WorldObjectPerspective(aspect, nearPlane, frame.viewFar));
    // Objects are culled against their own, pass-dependent distance, while the drawing projection
    // keeps the frame's far plane.
    const float cullFar = ObjectDrawDistance(pass == 0 ? 4 : 5, frame.viewDistanceLevel, frame.dungeon, frame.dungeonSky);
    FrustumPlanes planes;
    ExtractFrustumPlanes(planes, FlattenMatrix4(MultiplyMatrices(view, WorldObjectPerspective(aspect, nearPlane, cullFar))));
    const auto culled = [&](const std::array<float, 3>& centre, float radius) {
        return planes.classifySphere(centre[0], centre[1], centre[2], radius) != -1;
    };
    const float fadeRange = AtLeast100(cullFar);
    if (pass == 0 && animate)
    {
        // A clock that has not moved on gives 0 instead of an unsigned wrap, and the maximum below
        // keeps the stored time from going back. The clock counts nanoseconds: a step of
        // 16,000,000 becomes 0.016 seconds, and a fade step of 0.032.
        const std::uint64_t elapsed = frame.clock > set.lastClock ? frame.clock - set.lastClock : 0;
        set.frameSeconds = static_cast<float>(static_cast<double>(elapsed) / 1e9);
        set.lastClock = std::max(set.lastClock, frame.clock);
        set.frameMs = SecondsToMilliseconds(set.frameSeconds);
    }
    const float fadeStep = 2 * set.frameSeconds; // a fade takes half a second
    // The draw conditions call this before the culling test, so the strength of an object out of
    // view still follows its distance and is up to date when it comes into view.
    const auto fade = [&](float& value, const std::array<float, 3>& at, float radius) {
        if (animate)
            FadeByDistance(value, WorldObjectDistance(frame.eye, at), fadeRange, radius, fadeStep);
        return value > 0;
    };
    const bool culling = animate && frame.backfaceCulling;
    const bool modern = frame.modernLighting;
    const float tone = WorldObjectFoliageTone(frame.sunDirection, view);
    const auto replaced = [&](const StaticObjectEntry& entry) { return entry.modernReplaced && frame.modernObjectsDrawn; };
    WorldObjectRecorder recorder(set, descriptors, list, frame, viewProj);
    // The main view's blended objects are lit by the modern surface light once it is written.
    const bool surfaceLit = pass == 1 && animate && frame.surfaceLightSlot.has_value();
    // Becomes the third material value of the draws below, matching whether the surface light
    // tables are bound.
    const float z = surfaceLit ? 1.0f : 0.0f;
    if (surfaceLit)
        recorder.surfaceLight(frame.surfaceLightSlot);
    // The explicit reference return matters: a plain lambda would return a copy of the list, and
    // fades written to its entries would be lost.
    const auto kindList = [&](SceneObjectKind kind) -> std::vector<StaticObjectEntry>& {
        return set.staticObjects[static_cast<std::size_t>(kind)];
    };
    // Buildings, shapes and trees fade at their distance; full strength draws them opaque, below
    // it they dissolve through the alpha test. Trees are never culled: their leaves are sheets.
    const auto drawKind = [&](SceneObjectKind kind) {
        if (frame.geometry == nullptr)
            return;
        PipelineState& state = *pipelines[culling && kind != SceneObjectKind::Tree ? kCulledWorldObjectPipeline
                                                                                   : kAlphaTestedWorldObjectPipeline];
        for (StaticObjectEntry& entry : kindList(kind))
        {
            if (replaced(entry) || !fade(entry.fade, entry.position, entry.radius) || culled(entry.centre, entry.radius))
                continue;
            // An entry at fade 0.4 sends a full-strength switch of 0 and a strength of 0.4; at 1
            // the switch turns on.
            recorder.material(kWorldObjectAlphaReference, entry.fade >= 1 ? 1.0f : 0.0f, z, entry.fade);
            recorder.drawStaticParts(entry, state);
        }
    };

    if (pass == 0)
    {
        for (ManiInstance& instance : set.mani)
        {
            // The placements come from the frame and may be absent or fewer than the set's rows,
            // so the row is checked on each draw.
            if (frame.buildings == nullptr || instance.row >= frame.buildings->size() ||
                instance.model >= set.maniDraws.size())
                continue;
            const AnimatedObjectInstance& placed = (*frame.buildings)[instance.row];
            if (!placed.valid)
                continue;
            const float radius = models.buildingModels[instance.model].sphereRadius;
            if (!fade(instance.fade, instance.position, radius) || culled(placed.centre, radius))
                continue;
            recorder.bindBuffers();
            recorder.material(kWorldObjectAlphaReference, instance.fade >= 1 ? 1.0f : 0.0f, z, instance.fade);
            recorder.lighting(true, placed.transform);
            recorder.instanceTransform(placed.transform);
            recorder.pipeline(*pipelines[culling ? kCulledLitWorldObjectPipeline : kLitWorldObjectPipeline]);
            // The movement of a building lies in its transform for this frame, not in its
            // vertices, so frame 0 is passed.
            recorder.drawRanges(set.maniDraws[instance.model], 0);
        }
        drawKind(SceneObjectKind::Building);
        drawKind(SceneObjectKind::Shape);
        // Objects stand at full strength wherever they are in view: no fade.
        if (frame.geometry != nullptr)
            for (StaticObjectEntry& entry : kindList(SceneObjectKind::Object))
            {
                if (replaced(entry) || culled(entry.centre, entry.radius))
                    continue;
                recorder.material(kWorldObjectAlphaReference, 1, z, 1);
                recorder.drawStaticParts(entry, *pipelines[culling ? kCulledWorldObjectPipeline
                                                                   : kAlphaTestedWorldObjectPipeline]);
            }
        // Trees of the animated view get a foliage marker of their own. It has to be set back to 2
        // after them, or the props drawn next would be marked as foliage too.
        if (animate && modern)
            recorder.modernMarker(3.85f);
        drawKind(SceneObjectKind::Tree);
        if (modern)
            recorder.modernMarker(2);
        for (VaniInstance& instance : set.vani[0])
        {
            if (!fade(instance.fade, instance.position, instance.radius) || culled(instance.worldCentre, instance.radius))
                continue;
            recorder.bindBuffers();
            recorder.material(kWorldObjectAlphaReference, 1, z, instance.fade);
            recorder.lighting(true, instance.transform);
            // Reached just for props that passed the fade and culling tests, so a prop out of view
            // keeps its frame and its elapsed time.
            if (animate)
                AdvanceVaniFrame(instance, set.frameMs, models.vaniModels[instance.model].frameCount);
            recorder.instanceTransform(instance.transform);
            // Props are thin sheets seen from both sides: never culled.
            recorder.pipeline(*pipelines[kLitWorldObjectPipeline]);
            recorder.drawRanges(set.vaniDraws[instance.model], instance.frame);
        }
        // Leaves the strength at 1, so the last object's fade does not carry over into later draws
        // that read these constants.
        recorder.material(kWorldObjectAlphaReference, 0, z, 1);
        return;
    }

    set.blendedDraws.clear();
    // Depth along the view's third axis, including its translation. With an identity view moved by
    // 10 along z, the centre (1,2,3) has depth 13.
    const auto depthOf = [&](const std::array<float, 3>& c) {
        return c[0] * view[0][2] + c[1] * view[1][2] + c[2] * view[2][2] + view[3][2];
    };
    for (VaniInstance& instance : set.vani[1])
    {
        if (!fade(instance.fade, instance.position, instance.radius) || culled(instance.worldCentre, instance.radius))
            continue;
        // The queue points into the set's own lists, which must not grow or shrink until the draws
        // below are recorded.
        set.blendedDraws.push_back({depthOf(instance.worldCentre), &instance, nullptr});
    }
    if (frame.geometry != nullptr)
        for (StaticObjectEntry& entry : kindList(SceneObjectKind::Grass))
        {
            if (replaced(entry) || !fade(entry.fade, entry.position, entry.radius) || culled(entry.centre, entry.radius))
                continue;
            set.blendedDraws.push_back({depthOf(entry.centre), nullptr, &entry});
        }
    // Far to near, so each blends over what lies behind it; equal depths keep the list order
    // (the props before the grass).
    std::stable_sort(set.blendedDraws.begin(), set.blendedDraws.end(),
                     [](const SortedObjectDraw& a, const SortedObjectDraw& b) { return a.depth > b.depth; });
    // The lighting without a direction does not vary with the placement, so it is sent once,
    // before the first prop. Grass draws in between leave those constants alone.
    bool lit = false;
    for (const SortedObjectDraw& entry : set.blendedDraws)
    {
        if (entry.grass != nullptr)
        {
            recorder.material(0, 0, z, entry.grass->fade);
            if (modern)
                recorder.modernMarker(3 + std::min(tone, 0.99f));
            recorder.drawStaticParts(*entry.grass, *pipelines[kAnimatedWorldBlendPipeline]);
            // Set back after each grass entry because the sorted list mixes grass with props, and
            // the next entry may be a prop.
            if (modern)
                recorder.modernMarker(2);
            continue;
        }
        VaniInstance& instance = *entry.vani;
        recorder.material(0, 0, z, instance.fade);
        if (!lit)
        {
            recorder.lighting(false, instance.transform);
            lit = true;
        }
        recorder.bindBuffers();
        // The step comes before the draw, which reads the new frame number for its base vertex.
        if (animate)
            AdvanceVaniFrame(instance, set.frameMs, models.vaniModels[instance.model].frameCount);
        recorder.instanceTransform(instance.transform);
        recorder.pipeline(*pipelines[kLitAnimatedWorldBlendPipeline]);
        recorder.drawRanges(set.vaniDraws[instance.model], instance.frame);
    }
    // Clears the surface light switch along with the fade, in step with the tables being put back
    // below.
    recorder.material(0, 0, 0, 1);
    if (surfaceLit)
        recorder.surfaceLight(std::nullopt);
}

} // namespace native
