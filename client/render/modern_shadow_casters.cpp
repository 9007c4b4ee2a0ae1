/*
 * Records the sun-shadow casters of one cascade into a command list, as depth only. The frustum
 * planes of the cascade matrix cull every group; what remains is drawn in three stages, terrain,
 * then textured static and animated parts, then skinned parts, each with its own pipeline. Terrain
 * and static parts use the cascade matrix alone, while the later draws overwrite it with their own
 * placement times that matrix, so the static parts have to come first. One texture binder serves
 * the second and third stages and remembers the last heap and slot.
 */
#include "client/render/modern_shadow_casters.h"

#include "client/render/gpu_failure.h"
#include "client/render/login_pipelines.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/view_culling.h"

#include <algorithm>

namespace native
{
namespace
{

// The terrain's index layout: a block of 16 tiles of 1536 indices at full resolution.
constexpr std::uint32_t kShadowTilesPerCell = 16;
constexpr std::uint32_t kShadowTileIndices = 1536;
// 16 * 1536 = 24576 indices per cell, so 64 cells fill a patch of 1024 tiles.
constexpr std::uint32_t kShadowCellIndices = kShadowTilesPerCell * kShadowTileIndices;
constexpr std::uint32_t kShadowPatchTiles = 1024;
// Counted in 32-bit values, not bytes: the four uv constants fill values 16 to 19 of root
// parameter 0.
constexpr std::uint32_t kShadowUvTransformOffset = 16;

// Binds a texture slot of a heap to table 1 only when it changes; shared by every static and
// animated caster of one call.
class ShadowTextureBinder
{
  public:
    ShadowTextureBinder(SceneDescriptorState& descriptors, platform::gpu::CommandList& list)
        : descriptors_(descriptors), list_(list)
    {
    }

    // Heap and slot are compared together, because the same slot number in another heap is a
    // different texture.
    void bind(platform::gpu::DescriptorHeap& heap, std::uint32_t slot)
    {
        // The slot is compared as 64 bits, so no 32-bit slot can equal the initial -1.
        if (heap_ == &heap && slot_ == std::int64_t{slot})
            return;
        // A descriptor table must point into the heap set on the list, so the heap is switched
        // before the table is set.
        if (descriptors_.lastBoundHeap != &heap)
            BindSceneDescriptors(descriptors_, list_, heap);
        // The cast makes the byte offset a 64-bit product; slot 3 with an increment of 32 lies 96
        // bytes past the heap's start.
        list_.setGraphicsRootDescriptorTable(
            1, {heap.gpuStart().ptr + std::uint64_t(slot) * descriptors_.descriptorIncrement});
        heap_ = &heap;
        slot_ = slot;
    }

  private:
    SceneDescriptorState& descriptors_;
    platform::gpu::CommandList& list_;
    platform::gpu::DescriptorHeap* heap_ = nullptr;
    std::int64_t slot_ = -1; // none bound yet
};

} // namespace

// Each description is a copy of the one before it, so a change to an earlier one carries into the
// later ones. The first failure throws and leaves the pipelines already made in `out`.
void CreateModernShadowCasterPipelines(platform::gpu::Device& device, const platform::gpu::RootSignature& root,
                                       const LoginShaders& shaders, ModernShadowCasterPipelines& out)
{
    using namespace platform::gpu;
    GraphicsPipelineStateDesc common;
    common.rootSignature = &root;
    // With culling off, a single-sided mesh casts whichever way it faces the sun.
    common.rasterizer.cullMode = CullMode::None;
    common.rasterizer.depthClipEnable = true;
    // Pushes depth back further the steeper a surface lies to the light, which keeps lit surfaces
    // from shadowing themselves.
    common.rasterizer.slopeScaledDepthBias = 2.0f;
    common.depthStencil = {true, true, ComparisonFunc::Less};
    common.numRenderTargets = 0;
    common.rtvFormats = {};
    common.dsvFormat = Format::D16Unorm;
    common.blend[0].writeMask = 0;

    GraphicsPipelineStateDesc terrain = common;
    terrain.vs = &shaders.vertex("VSMain", false);
    terrain.inputLayout = BaseInputLayout();
    ThrowIfFailed(device.createGraphicsPipelineState(terrain, out.terrain), "Create modern terrain shadow pipeline");
    // Keeps the terrain's vertex shader and layout; the added pixel shader is why this stage needs
    // a texture bound for each draw.
    GraphicsPipelineStateDesc caster = terrain;
    caster.ps = &shaders.pixel("PSShadowCaster");
    ThrowIfFailed(device.createGraphicsPipelineState(caster, out.caster), "Create modern shadow caster pipeline");
    GraphicsPipelineStateDesc skinned = caster;
    skinned.vs = &shaders.vertex("VSSkin", false);
    skinned.inputLayout = SkinInputLayout();
    ThrowIfFailed(device.createGraphicsPipelineState(skinned, out.skinned), "Create modern skinned shadow pipeline");
}

void DrawModernShadowCasters(ModernShadowCasterPipelines& pipelines, SceneDescriptorState& descriptors,
                             platform::gpu::CommandList& list, const Matrix4& cascadeViewProjection,
                             const ModernShadowCasterScene& scene)
{
    // Terrain and static vertices are already in world space, so this one transform serves all of
    // them.
    SetTransform(list, cascadeViewProjection);
    const float uv[4] = {1, 1, 0, 0};
    list.setGraphicsRoot32BitConstants(0, 4, uv, kShadowUvTransformOffset);
    FrustumPlanes planes;
    ExtractFrustumPlanes(planes, FlattenMatrix4(cascadeViewProjection));
    // A negative class counts as inside the cascade. The skinned parts do not use this test but a
    // wider one of their own.
    const auto passes = [&](const std::array<float, 3>& centre, float radius) {
        return planes.classifySphere(centre[0], centre[1], centre[2], radius) < 0;
    };
    list.setPipelineState(*pipelines.terrain);

    const StaticSceneGeometry* geometry = scene.geometry;
    // Clamped to the parts that exist, and 0 without geometry. The same number is later the index
    // of the first part that is not terrain.
    const std::uint32_t blocks =
        geometry != nullptr ? std::min<std::uint32_t>(scene.terrainBlockCount, static_cast<std::uint32_t>(geometry->draws.size())) : 0;
    for (std::uint32_t p = 0; p < blocks; ++p)
    {
        const StaticPartDraw& patch = geometry->draws[p];
        // An empty std::function throws when called, so it is tested before the call.
        const TerrainLodRingEntry* lod = scene.terrainLod && scene.lodEntry ? scene.lodEntry(p) : nullptr;
        // The runs are indexed by tile, so an entry without exactly one run per tile is ignored
        // and the patch casts whole cells.
        if (lod != nullptr && lod->runs.size() != kShadowPatchTiles)
            lod = nullptr;
        // Gives the reference below something to bind to; a patch without spheres then draws
        // nothing.
        static const std::vector<BoundingSphere> kNoCells;
        const std::vector<BoundingSphere>& cells =
            scene.cellSpheres != nullptr && p < scene.cellSpheres->size() ? (*scene.cellSpheres)[p] : kNoCells;
        list.iaSetVertexBuffers(0, 1, &patch.vertexView);
        // Two passes over the cells change the index buffer once per pass instead of per tile:
        // pass 0 draws from the patch's own indices, pass 1 from the ring's. Without a ring entry,
        // pass 0 does everything.
        for (int run = 0; run < (lod != nullptr ? 2 : 1); ++run)
        {
            list.iaSetIndexBuffer(run == 0 ? &patch.indexView : &lod->indexView);
            for (std::uint32_t b = 0; b < cells.size(); ++b)
            {
                const BoundingSphere& sphere = cells[b];
                if (!passes({sphere.x, sphere.y, sphere.z}, sphere.radius))
                    continue;
                if (lod == nullptr)
                {
                    // Cells lie one after another in the index buffer: cell 2 starts at index
                    // 49152.
                    list.drawIndexedInstanced(kShadowCellIndices, 1, b * kShadowCellIndices, 0, 0);
                    continue;
                }
                // Tiles the camera's level of detail dropped cast at full resolution.
                for (std::uint32_t k = 0; k < kShadowTilesPerCell; ++k)
                {
                    // Tile number within the patch: cell 3, k = 5 gives tile 53.
                    const std::uint32_t tile = b * kShadowTilesPerCell + k;
                    // Keeps the run lookup in range should there be more than 64 spheres.
                    if (tile >= kShadowPatchTiles)
                        break;
                    // A run packs the index count in the high 32 bits and the first index in the
                    // low 32: 3 << 32 | 7 means 3 indices from index 7. A count of 0 sends the
                    // tile to pass 0, any other to pass 1, so no tile is drawn twice.
                    const std::uint64_t range = lod->runs[tile];
                    const auto count = static_cast<std::uint32_t>(range >> 32);
                    if (run == 0 && count == 0)
                        list.drawIndexedInstanced(kShadowTileIndices, 1, tile * kShadowTileIndices, 0, 0);
                    else if (run == 1 && count != 0)
                        list.drawIndexedInstanced(count, 1, static_cast<std::uint32_t>(range & 0xFFFFFFFFu), 0, 0);
                }
            }
        }
    }

    list.setPipelineState(*pipelines.caster);
    ShadowTextureBinder textures(descriptors, list);
    if (geometry != nullptr)
    {
        list.iaSetVertexBuffers(0, 1, &geometry->vertexView);
        list.iaSetIndexBuffer(&geometry->indexView);
        const auto drawPart = [&](const StaticPartDraw& part) {
            // Both choices are slots of the scene heap; a part with diffuse colour only still gets
            // a valid texture for the pixel shader.
            textures.bind(*descriptors.sceneHeap, part.diffuseOnly ? scene.defaultTexture : part.texture);
            list.drawIndexedInstanced(part.indexCount, 1, part.firstIndex, part.baseVertex, 0);
        };
        for (std::size_t i = blocks; i < geometry->draws.size(); ++i)
        {
            const StaticPartDraw& part = geometry->draws[i];
            // Parts marked as drawn with an object are left to the object loop below, which
            // reaches them through the object's part range.
            if (part.drawnAsObject || part.hidden)
                continue;
            // A radius of 0 means the part has no bounds, so it is drawn without a test.
            if (part.boundsRadius > 0 && !passes(part.boundsCentre, part.boundsRadius))
                continue;
            drawPart(part);
        }
        if (scene.objects != nullptr)
            for (const SceneObjectKind kind :
                 {SceneObjectKind::Building, SceneObjectKind::Shape, SceneObjectKind::Tree, SceneObjectKind::Object})
                for (const StaticObjectEntry& entry : scene.objects->staticObjects[static_cast<std::size_t>(kind)])
                {
                    // Objects have no fade: they cast whenever they are in the cascade.
                    const bool faded = kind != SceneObjectKind::Object && entry.fade <= 0;
                    // A replaced object is left out only while the modern objects are really
                    // drawn; otherwise it would cast no shadow at all.
                    if (faded || (entry.modernReplaced && scene.modernObjectsDrawn) || !passes(entry.centre, entry.radius))
                        continue;
                    // Added as size_t so the sum cannot wrap at 32 bits, then clamped: first part
                    // 2 with 5 parts in a list of 3 ends at 3.
                    const std::size_t end = std::min<std::size_t>(std::size_t{entry.firstPart} + entry.partCount,
                                                                  geometry->draws.size());
                    for (std::size_t p = entry.firstPart; p < end; ++p)
                        drawPart(geometry->draws[p]);
                }
    }

    if (scene.objects != nullptr && scene.objects->vertexView.sizeInBytes != 0)
    {
        WorldObjectSet& set = *scene.objects;
        list.iaSetVertexBuffers(0, 1, &set.vertexView);
        list.iaSetIndexBuffer(&set.indexView);
        const auto drawRanges = [&](const std::vector<ObjectDrawRange>& ranges, std::uint32_t frame) {
            for (const ObjectDrawRange& range : ranges)
            {
                // A range's texture counts from the first scene slot, while the default texture is
                // already a heap slot.
                textures.bind(*descriptors.sceneHeap,
                              range.hasTexture ? scene.firstSceneSlot + range.texture : scene.defaultTexture);
                // The vertices of a model's frames follow one another: 100 vertices per frame,
                // frame 3 and base vertex 20 give 320.
                list.drawIndexedInstanced(range.indexCount, 1, range.firstIndex,
                                          static_cast<std::int32_t>(std::int64_t(range.frameVertexCount) * frame +
                                                                    range.baseVertex),
                                          0);
            }
        };
        for (const ManiInstance& instance : set.mani)
        {
            // The row picks the placement matrix and the model picks the draw ranges; both are
            // checked before they are used as indices.
            if (scene.buildings == nullptr || instance.row >= scene.buildings->size() ||
                instance.model >= set.maniDraws.size() || instance.fade <= 0)
                continue;
            const AnimatedObjectInstance& placed = (*scene.buildings)[instance.row];
            const float radius = set.animated->buildingModels[instance.model].sphereRadius;
            if (!placed.valid || !passes(placed.centre, radius))
                continue;
            // Row vectors: the left matrix applies first, so the model is placed in the world and
            // then projected into the cascade.
            SetTransform(list, MultiplyMatrices(placed.transform, cascadeViewProjection));
            drawRanges(set.maniDraws[instance.model], 0);
        }
        for (const VaniInstance& instance : set.vani[0])
        {
            if (instance.fade <= 0 || !passes(instance.worldCentre, instance.radius))
                continue;
            SetTransform(list, MultiplyMatrices(instance.transform, cascadeViewProjection));
            // These props move by choosing a frame's vertices, whereas the buildings above stay on
            // frame 0 and move by their matrix.
            drawRanges(set.vaniDraws[instance.model], instance.frame);
        }
    }

    if (scene.skinned == nullptr || scene.skinned->empty())
        return;
    list.setPipelineState(*pipelines.skinned);
    for (const SkinnedShadowCaster& part : *scene.skinned)
    {
        // A part a little outside a plane still casts: its point one unit above its feet may be
        // up to 8 units out.
        const Matrix4& w = part.world;
        const std::array<float, 3> point{w[3][0], w[3][1] + 1.0f, w[3][2]};
        bool inside = true;
        // The signed distance is negative outside a plane: -7.9 still casts, -8.1 on any one plane
        // drops the part.
        for (const auto& plane : planes.planes)
            if (plane[0] * point[0] + plane[1] * point[1] + plane[2] * point[2] + plane[3] < -8.0f)
                inside = false;
        // The binder takes the heap by reference, so a part without one cannot be drawn.
        if (!inside || part.heap == nullptr)
            continue;
        SetTransform(list, MultiplyMatrices(part.world, cascadeViewProjection));
        // Bound by address rather than through a heap, so the heap switch that may follow does not
        // concern it.
        list.setGraphicsRootShaderResourceView(4, part.palette);
        textures.bind(*part.heap, part.texture);
        list.iaSetVertexBuffers(0, 1, &part.vertexView);
        list.iaSetIndexBuffer(&part.indexView);
        list.drawIndexedInstanced(part.indexCount, 1, 0, 0, 0);
    }
}

} // namespace native
