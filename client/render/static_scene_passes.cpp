/*
 * Records the scene's sky, static parts, terrain blocks, placed models and modern surfaces onto a
 * command list. The overloads that take a SceneRenderer gather non-owning views of its resources,
 * fill in defaults for missing hooks and pass them to the lower-level draws. Those draws share one
 * root layout: constants in parameter 0 and textures in tables 1 to 3. Several of them skip
 * binding what is already bound, so code that changes the list's state in between must also reset
 * the matching trackers.
 */
#include "client/render/static_scene_passes.h"

#include "client/render/eft_renderer.h"
#include "client/render/entity_models.h"
#include "client/render/login_pipelines.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_frame_targets.h"
#include "client/render/scene_lighting_inputs.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/scene_pass_hooks.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/world/character_placement.h"

#include <cmath>
#include <stdexcept>

namespace native
{

using platform::gpu::CommandList;
using platform::gpu::PipelineState;

namespace
{

// Returns the pipeline of a slot and throws std::logic_error when the slot is empty, so a missing
// pipeline stops the draw before a null one reaches the command list.
PipelineState& StaticScenePassesPipeline(LoginPipelineTable& table, LoginPipelineSlot slot)
{
    if (!table[slot])
        throw std::logic_error("Scene pipeline is missing");
    return *table[slot];
}

void SetFourConstants(CommandList& list, std::uint32_t offset, float a, float b, float c, float d)
{
    const float values[4] = {a, b, c, d};
    list.setGraphicsRoot32BitConstants(0, 4, values, offset);
}

// Offsets into root parameter 0, counted in 32-bit values and not in bytes. Each group is four
// values wide: 16 to 19, 20 to 23 and 28 to 31. The gap at 24 to 27 takes the frame's renderer
// settings, written at the end of DrawModernWorldBlock.
constexpr std::uint32_t kStaticScenePassesUvTransformOffset = 16;
constexpr std::uint32_t kMaterialOffset = 20;
constexpr std::uint32_t kFogSettingsOffset = 28;

// Turns a slot of the scene heap into a GPU handle: with an increment of 32, slot 5 lies 160 past
// the heap's start. A descriptor table must point into the heap that is currently bound, so the
// scene heap is bound again first if a model's own heap was used last.
platform::gpu::GpuDescriptorHandle MainHeapHandle(SceneDescriptorState& descriptors, CommandList& list,
                                                  std::uint32_t slot)
{
    platform::gpu::DescriptorHeap& heap = *descriptors.sceneHeap;
    if (descriptors.lastBoundHeap != &heap)
        BindSceneDescriptors(descriptors, list, heap);
    return {heap.gpuStart().ptr + std::uint64_t(slot) * descriptors.descriptorIncrement};
}

} // namespace

// A texture that is not enabled drops the whole draw. The shift moves both UV axes alike. A
// material of zero or more sets the first material constant to 1 and passes the value in the
// fourth; callers give -1 to leave that switch at 0.
void DrawTexturedMesh(SceneDescriptorState& descriptors, CommandList& list, const MeshDraw& mesh,
                      TextureBinding texture, PipelineState& pipeline, float uvShift, float material)
{
    if (!texture.enabled)
        return;
    SetFourConstants(list, kStaticScenePassesUvTransformOffset, 1, 1, uvShift, uvShift);
    SetFourConstants(list, kMaterialOffset, material >= 0 ? 1.0f : 0.0f, 0, 0, material);
    list.setPipelineState(pipeline);
    list.setGraphicsRootDescriptorTable(1, MainHeapHandle(descriptors, list, texture.descriptor));
    list.iaSetVertexBuffers(0, 1, &mesh.vertexView);
    list.iaSetIndexBuffer(&mesh.indexView);
    list.drawIndexedInstanced(mesh.indexCount, 1, 0, 0, 0);
}

// Builds a perspective matrix for row vectors, with the view's z copied into w. Depth runs from 0
// at the near plane to 1 at the far plane: at z = near the third column gives range * near - range
// * near = 0, and at z = far it gives far, which the division by w turns into 1. The field of view
// is vertical and in radians; at a right angle and an aspect of 1.25, height is 1 and width 0.8.
Matrix4 ScenePerspective(float fieldOfView, float aspect, float nearPlane, float farPlane)
{
    const float height = 1.0f / std::tan(fieldOfView * 0.5f);
    const float width = height / aspect;
    const float range = farPlane / (farPlane - nearPlane);
    return {{{width, 0, 0, 0}, {0, height, 0, 0}, {0, 0, range, 1}, {0, 0, -range * nearPlane, 0}}};
}

// Draws the layers back to front: dome, the fourth texture blended over the same dome, clouds,
// then far clouds. The transform and the zeroed fog constants are set before the timeline hook is
// tried, so the hook can rely on them. The fog constants are not put back afterwards; a later draw
// that needs other values must set them.
void DrawOriginalSky(SkyRenderer& renderer, CommandList& list, const Matrix4& view)
{
    const OriginalSkyDraw& sky = *renderer.sky;
    if (!sky.loaded)
        return;
    SetTransform(list, MultiplyMatrices(view, ScenePerspective(0.785398f, 1.25f, 0.1f, 1000000.0f)));
    SetFourConstants(list, kFogSettingsOffset, 0, 0, 0, 0);
    if (renderer.drawTimelineSky)
    {
        renderer.drawTimelineSky(list);
        return;
    }

    LoginPipelineTable& pipelines = *renderer.pipelines;
    DrawTexturedMesh(*renderer.descriptors, list, sky.dome, sky.textures[0],
                     StaticScenePassesPipeline(pipelines, kSkyDomePipeline), 0, -1);
    // Rounds the factor down to a step of 1/255, so 0.5 becomes 127/255. Anything below 1/255
    // becomes 0, and the extra dome draw is then skipped.
    const float blend = std::floor(sky.blendFactor * 255.0f) / 255.0f;
    if (blend > 0)
        DrawTexturedMesh(*renderer.descriptors, list, sky.dome, sky.textures[3],
                         StaticScenePassesPipeline(pipelines, kSkyCloudPipeline), 0, blend);
    DrawTexturedMesh(*renderer.descriptors, list, sky.clouds, sky.textures[1],
                     StaticScenePassesPipeline(pipelines, kSkyCloudPipeline), sky.cloudScroll, -1);
    DrawTexturedMesh(*renderer.descriptors, list, sky.farClouds, sky.textures[2],
                     StaticScenePassesPipeline(pipelines, kSkyCloudPipeline), sky.farCloudScroll, -1);
    // Clears the cloud scroll and the material values, which would otherwise carry over into the
    // next draws that read these constants.
    SetFourConstants(list, kStaticScenePassesUvTransformOffset, 1, 1, 0, 0);
    SetFourConstants(list, kMaterialOffset, 0, 0, 0, 0);
}

// Walks the draw records in order. The first blockCount of them are terrain and are culled cell by
// cell; the rest are culled as whole parts and drawn from the shared buffers. The cell counters
// start again at zero on each call, and totalCells also includes cells that were culled or are
// covered by modern terrain.
void DrawStaticScene(StaticSceneRenderer& renderer, CommandList& list, const StaticSceneFrame& frame)
{
    renderer.visibleCells = 0;
    renderer.totalCells = 0;
    LoginPipelineTable& pipelines = *renderer.pipelines;
    const StaticSceneGeometry& geometry = *renderer.geometry;
    const std::size_t blockCount = renderer.terrainBlocks != nullptr ? renderer.terrainBlocks->size() : 0;

    // Starts from the assumption that the caller has already bound the login scene pipeline: if
    // the first part needs that one, no pipeline is set here.
    PipelineState* current = pipelines[kLoginScenePipeline].get();
    // The trackers are 64 bits wide so that -1 cannot equal any 32-bit texture slot.
    constexpr std::int64_t kNone = -1;
    std::int64_t lastTexture = kNone;
    std::int64_t lastLightmap = kNone;
    bool buffersBound = false;

    for (std::size_t i = 0; i < geometry.draws.size(); ++i)
    {
        if (i < blockCount)
        {
            static const std::vector<BoundingSphere> kNoSpheres;
            const std::vector<BoundingSphere>& spheres =
                renderer.cellSpheres != nullptr && i < renderer.cellSpheres->size()
                    ? (*renderer.cellSpheres)[i]
                    : kNoSpheres;
            const bool modernCovers = renderer.modernTerrainCovers && frame.modernSurfaces;
            std::array<bool, kTerrainBlockCells> visible{};
            bool any = false;
            for (std::uint32_t c = 0; c < kTerrainBlockCells; ++c)
            {
                // A block without its sphere list is never culled by it.
                const BoundingSphere sphere = c < spheres.size() ? spheres[c] : BoundingSphere{0, 0, 0, -1};
                // A cell that the modern terrain covers is left out here, so that the same ground
                // is not drawn twice.
                if (modernCovers && renderer.modernTerrainCovers(sphere.x, sphere.z))
                    continue;
                // A negative result from classifySphere means the sphere is not culled; zero or
                // more rejects it.
                visible[c] = sphere.radius < 0 ||
                             frame.frustum.classifySphere(sphere.x, sphere.y, sphere.z, sphere.radius) < 0;
                if (visible[c])
                {
                    ++renderer.visibleCells;
                    any = true;
                }
            }
            renderer.totalCells += kTerrainBlockCells;
            if (any)
            {
                DrawSceneTerrainBlock(renderer, list, static_cast<std::uint32_t>(i), visible,
                                      frame.modernLighting);
                // The terrain block has bound its own pipelines, buffers and tables, including
                // table 3, which the lightmaps use too. The scene pipeline is bound again and the
                // trackers are forgotten; otherwise the next part could draw with terrain state
                // that the trackers take for its own.
                current = &StaticScenePassesPipeline(pipelines, kLoginScenePipeline);
                list.setPipelineState(*current);
                lastTexture = kNone;
                lastLightmap = kNone;
                buffersBound = false;
            }
            continue;
        }

        const StaticPartDraw& mesh = geometry.draws[i];
        if (mesh.hidden || mesh.drawnAsObject)
            continue;
        const auto& centre = mesh.boundsCentre;
        if (mesh.boundsRadius > 0 &&
            frame.frustum.classifySphere(centre[0], centre[1], centre[2], mesh.boundsRadius) >= 0)
            continue;
        if (frame.world)
        {
            const float dx = centre[0] - frame.eye[0], dy = centre[1] - frame.eye[1],
                        dz = centre[2] - frame.eye[2];
            // Drops a part only when even the nearest point of its sphere lies beyond the far
            // plane. With a far plane of 1000 and a radius of 50, a centre 1040 away stays and one
            // 1060 away goes. Comparing squares avoids a square root.
            const float reach = frame.farPlane + mesh.boundsRadius;
            if (dx * dx + dy * dy + dz * dz > reach * reach)
                continue;
        }

        const bool culled = frame.world && frame.backfaceCulling;
        // Lightmaps give way to modern lighting, but only while a sky is loaded. A diffuse-only
        // part takes the diffuse pipeline even if it has a lightmap, because that case is tested
        // first below.
        const bool lightmap = mesh.hasLightmap && !(frame.modernLighting && frame.skyLoaded);
        LoginPipelineSlot slot;
        if (mesh.diffuseOnly)
            slot = culled ? kCulledDiffuseScenePipeline : kDiffuseScenePipeline;
        else if (lightmap)
            slot = culled ? kCulledLightmapScenePipeline : kLightmapScenePipeline;
        else
            slot = culled ? kCulledScenePipeline : kLoginScenePipeline;
        PipelineState& pipeline = StaticScenePassesPipeline(pipelines, slot);
        if (&pipeline != current)
        {
            list.setPipelineState(pipeline);
            current = &pipeline;
        }

        if (lastTexture != std::int64_t(mesh.texture))
        {
            list.setGraphicsRootDescriptorTable(1, MainHeapHandle(*renderer.descriptors, list, mesh.texture));
            lastTexture = mesh.texture;
        }
        if (lightmap && !mesh.diffuseOnly && lastLightmap != std::int64_t(mesh.lightmapTexture))
        {
            list.setGraphicsRootDescriptorTable(
                3, MainHeapHandle(*renderer.descriptors, list, mesh.lightmapTexture));
            lastLightmap = mesh.lightmapTexture;
        }

        // The shared buffers are bound once and stay until a terrain block replaces them. The
        // lightmap stream has an entry for every vertex, zeros for unlit parts, so one baseVertex
        // addresses both streams.
        if (!buffersBound)
        {
            const platform::gpu::VertexBufferView views[2] = {geometry.vertexView, geometry.lightmapView};
            list.iaSetVertexBuffers(0, geometry.lightmapBuffer ? 2 : 1, views);
            list.iaSetIndexBuffer(&geometry.indexView);
            buffersBound = true;
        }
        list.drawIndexedInstanced(mesh.indexCount, 1, mesh.firstIndex, mesh.baseVertex, 0);
    }
}

// Draws one block layer by layer, joining neighbouring visible tiles into longer index runs. An
// index outside either list throws std::out_of_range. It changes the pipeline, the buffers and
// tables 1 to 3 without restoring them, so the caller has to bind its own again.
void DrawSceneTerrainBlock(StaticSceneRenderer& renderer, CommandList& list, std::uint32_t blockIndex,
                           const std::array<bool, kTerrainBlockCells>& cellVisible, bool modernLighting)
{
    const StaticPartDraw& part = renderer.geometry->draws.at(blockIndex);
    const SceneTerrainBlockLayers& block = renderer.terrainBlocks->at(blockIndex);
    LoginPipelineTable& pipelines = *renderer.pipelines;
    SceneDescriptorState& descriptors = *renderer.descriptors;

    // The part's own view already begins at its first vertex, which is why the draws below pass a
    // base vertex of 0.
    list.iaSetVertexBuffers(0, 1, &part.vertexView);
    const TerrainLodRingEntry* ring =
        renderer.terrainLod && renderer.lodEntry ? renderer.lodEntry(blockIndex) : nullptr;
    if (ring != nullptr && ring->runs.size() != kTerrainBlockTiles)
        ring = nullptr; // an entry of another size falls back to the default runs
    list.iaSetIndexBuffer(ring != nullptr ? &ring->indexView : &part.indexView);
    // Gives the first index and index count of a tile. A ring entry packs both into 64 bits, the
    // first index in the low half and the count in the high half: 0x0000000600000012 means 6
    // indices from index 18. Without a ring entry, tiles lie one after another at a fixed size.
    const auto tileRun = [&](std::uint32_t tile) -> std::pair<std::uint32_t, std::uint32_t>
    {
        if (ring != nullptr)
        {
            const std::uint64_t run = ring->runs[tile];
            return {static_cast<std::uint32_t>(run & 0xFFFFFFFFu), static_cast<std::uint32_t>(run >> 32)};
        }
        return {tile * kTerrainTileIndices, kTerrainTileIndices};
    };

    list.setGraphicsRootDescriptorTable(3, MainHeapHandle(descriptors, list, block.colourTexture));

    // The masks are used only when there is exactly one per tile; otherwise every layer counts on
    // every tile.
    const bool fullMask = block.tileMasks.size() == kTerrainBlockTiles;
    bool firstLayerSeen = false;
    PipelineState* current = nullptr;
    struct Run
    {
        std::uint32_t first;
        std::uint32_t count;
    };
    // Allocated once for the worst case of one run per tile, then cleared and reused for each
    // layer.
    std::vector<Run> runs;
    runs.reserve(kTerrainBlockTiles);

    for (const SceneTerrainLayer& layer : block.layers)
    {
        runs.clear();
        bool present = false;
        for (std::uint32_t c = 0; c < kTerrainBlockCells; ++c)
        {
            for (std::uint32_t k = 0; k < kTilesPerTerrainCell; ++k)
            {
                const std::uint32_t tile = c * kTilesPerTerrainCell + k;
                // Bit layerBit of a tile's mask tells whether the layer lies on it: mask 5 has
                // layers 0 and 2 but not layer 1. While masks apply, a layer whose bit is 8 or
                // higher lies on no tile. Modern lighting ignores the masks.
                const bool counted =
                    modernLighting || !fullMask ||
                    (layer.layerBit < 8 && ((block.tileMasks[tile] >> layer.layerBit) & 1) != 0);
                if (!counted)
                    continue;
                const auto [first, count] = tileRun(tile);
                if (count == 0)
                    continue;
                // Set before the visibility test, so a layer counts as present even if all its
                // cells are culled. Were it set after, the first layer could vanish from the count
                // as the camera turns, and the next layer would switch from blended to first.
                present = true;
                if (!cellVisible[c])
                    continue;
                // Extends the last run when this tile's indices follow it directly: a run of 6
                // from 18 and a tile of 6 at 24 become a run of 12 from 18. A culled tile between
                // two visible ones leaves a gap and starts a new run.
                if (!runs.empty() && runs.back().first + runs.back().count == first)
                    runs.back().count += count;
                else
                    runs.push_back({first, count});
            }
        }
        if (!present)
            continue;
        const bool first = !firstLayerSeen;
        firstLayerSeen = true;
        if (runs.empty())
            continue;

        PipelineState& pipeline =
            StaticScenePassesPipeline(pipelines, first ? kFirstTerrainLayerPipeline : kBlendedTerrainLayerPipeline);
        if (&pipeline != current)
        {
            list.setPipelineState(pipeline);
            current = &pipeline;
        }
        // The first value is the tiling scale, so a tilingSize of 128 gives 8.
        SetFourConstants(list, kMaterialOffset, 1024.0f / layer.tilingSize, first ? 0.0f : 8.0f, 0, 0);
        list.setGraphicsRootDescriptorTable(1, MainHeapHandle(descriptors, list, layer.texture));
        list.setGraphicsRootDescriptorTable(2, MainHeapHandle(descriptors, list, layer.mask));
        for (const Run& run : runs)
            list.drawIndexedInstanced(run.count, 1, run.first, 0, 0);
    }
    // Clears the tiling values so that parts drawn after the block do not read them as material
    // constants.
    SetFourConstants(list, kMaterialOffset, 0, 0, 0, 0);
}

// One identity matrix for models drawn without animation. It is built on first use and lives until
// the program ends, so the reference may be kept.
const Pose& IdentityPose()
{
    static const Pose pose{{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}};
    return pose;
}

// Draws an unanimated model with its current world matrix. The upload comes first, so a pending
// texture's upload is recorded ahead of the draw that uses it. A model with its own heap is drawn
// from that heap and any other from the scene's; MainHeapHandle switches back when a later draw
// needs the scene heap.
void DrawStaticModel(CharacterDrawRenderer& renderer, CommandList& list, UploadedCharacterModel& model,
                     const Matrix4& viewProjection, std::uint32_t frameSlot,
                     const PendingTextureUploader& upload)
{
    if (upload)
        upload(list, model);
    platform::gpu::DescriptorHeap& heap =
        model.heap != nullptr ? *model.heap : *renderer.descriptors->sceneHeap;
    if (renderer.descriptors->lastBoundHeap != &heap)
        BindSceneDescriptors(*renderer.descriptors, list, heap);
    SetTransform(list, MultiplyMatrices(model.model.world, viewProjection));
    DrawCharacterModel(renderer, list, model.model, IdentityPose(), frameSlot, 0, heap, 1.0f, false, {});
}

// Drops of the same kind share one model, so its matrix and alpha are overwritten for each drop
// and the draw is recorded before the next drop changes them. Without a placement the model keeps
// the matrix it had. visibleDrops ends up holding the drops whose kind has a model, in input
// order; no frustum test is made here.
void DrawGroundDrops(CharacterDrawRenderer& renderer, CommandList& list,
                     const std::vector<UiGroundDrop>& drops,
                     const std::array<UploadedCharacterModel*, 4>& dropModels,
                     std::vector<UiGroundDrop>& visibleDrops, const Matrix4& viewProjection,
                     std::uint32_t frameSlot, const DropPlacement& placement,
                     const PendingTextureUploader& upload)
{
    visibleDrops.clear();
    for (const UiGroundDrop& drop : drops)
    {
        if (drop.kind >= dropModels.size() || dropModels[drop.kind] == nullptr)
            continue;
        UploadedCharacterModel& model = *dropModels[drop.kind];
        if (placement)
            model.model.world = placement(drop.position, {0.0f, -1.0f});
        model.drawAlpha = static_cast<float>(drop.alpha);
        DrawStaticModel(renderer, list, model, viewProjection, frameSlot, upload);
        visibleDrops.push_back(drop);
    }
}

// A prop whose id has no model is skipped. The matrix is stored in the found model just before its
// draw, so props that resolve to the same model still come out at their own places.
void DrawPlacedProps(CharacterDrawRenderer& renderer, CommandList& list,
                     const std::vector<UiPlacedProp>& props,
                     const std::function<UploadedCharacterModel*(std::uint32_t id)>& findProp,
                     const Matrix4& viewProjection, std::uint32_t frameSlot,
                     const PendingTextureUploader& upload)
{
    for (const UiPlacedProp& prop : props)
    {
        UploadedCharacterModel* model = findProp(prop.id);
        if (model == nullptr)
            continue;
        model->model.world = prop.world;
        model->drawAlpha = 1.0f;
        DrawStaticModel(renderer, list, *model, viewProjection, frameSlot, upload);
    }
}

// Fills the caller's sky record from the scene and returns a renderer that points to it, so the
// record must stay alive as long as the renderer is used. Texture slots keep the order
// DrawOriginalSky expects: dome, clouds, far clouds, then the layer blended over the dome.
SkyRenderer SkyRendererOf(SceneDeviceResources& gpu, const SceneResources& scene,
                          const StaticScenePassState& state, OriginalSkyDraw& sky, const StaticPassHooks& hooks)
{
    sky.loaded = scene.skyLoaded;
    const auto meshOf = [](const StaticMeshBuffers& mesh) {
        return MeshDraw{mesh.vertexView, mesh.indexView, mesh.indexCount};
    };
    sky.dome = meshOf(scene.skyMeshes[0]);
    sky.clouds = meshOf(scene.skyMeshes[1]);
    sky.farClouds = meshOf(scene.skyMeshes[2]);
    for (std::size_t i = 0; i < sky.textures.size(); ++i)
        sky.textures[i] = {scene.skyLayer.textures[i], true};
    sky.blendFactor = state.skyBlendFactor;
    sky.cloudScroll = state.cloudScrolls[0];
    sky.farCloudScroll = state.cloudScrolls[1];

    SkyRenderer out;
    out.descriptors = &gpu.quad.descriptors;
    out.pipelines = gpu.pipelines ? &gpu.pipelines->current() : nullptr;
    out.sky = &sky;
    out.drawTimelineSky = hooks.drawTimelineSky;
    return out;
}

// Collects pointers into the scene and the device without owning anything, so both must outlive
// the result. The coverage test stays empty without modern terrain, and no cell is then left out
// on its account; with it, a hook takes precedence over the terrain's own contains().
StaticSceneRenderer StaticSceneRendererOf(SceneDeviceResources& gpu, const SceneResources& scene,
                                          const StaticPassHooks& hooks)
{
    StaticSceneRenderer out;
    out.descriptors = &gpu.quad.descriptors;
    out.pipelines = gpu.pipelines ? &gpu.pipelines->current() : nullptr;
    out.geometry = &scene.geometry;
    out.terrainBlocks = &scene.terrainBlockLayers;
    out.cellSpheres = &scene.terrainCellSpheres;
    out.terrainLod = scene.terrainLodActive;
    out.lodEntry = hooks.lodEntry;
    if (scene.modernTerrain && hooks.modernTerrainCovers)
        out.modernTerrainCovers = hooks.modernTerrainCovers;
    else if (scene.modernTerrain)
        out.modernTerrainCovers = [terrain = scene.modernTerrain.get()](float x, float z) {
            return terrain->contains(x, z);
        };
    return out;
}

void DrawOriginalSky(SceneRenderer& renderer, CommandList& list, const Matrix4& view,
                     const StaticPassHooks& hooks)
{
    OriginalSkyDraw sky;
    SkyRenderer sceneSky =
        SkyRendererOf(renderer.gpu(), renderer.resources(), renderer.staticScenePass(), sky, hooks);
    DrawOriginalSky(sceneSky, list, view);
}

void DrawStaticScene(SceneRenderer& renderer, CommandList& list, const StaticSceneFrame& frame,
                     const StaticPassHooks& hooks)
{
    StaticSceneRenderer scene = StaticSceneRendererOf(renderer.gpu(), renderer.resources(), hooks);
    // Without a hook, detail entries come from the pass's own ring. It is captured by reference,
    // which is enough because the renderer using it ends with this call.
    if (!scene.lodEntry)
    {
        const TerrainLodRing& ring = renderer.staticScenePass().terrainLodRing;
        scene.lodEntry = [&ring](std::uint32_t block) { return ring.entry(block); };
    }
    DrawStaticScene(scene, list, frame);
    // The counters live in the local renderer, so they are copied into the pass state before it
    // goes away.
    renderer.staticScenePass().visibleTerrainCells = scene.visibleCells;
    renderer.staticScenePass().totalTerrainCells = scene.totalCells;
}

// Draws ground drops, then placed props, then missiles, with one view-projection matrix. Each
// group looks up its models in a different table, and an entry without a model is left out.
void DrawGroundDropsAndProps(SceneRenderer& renderer, CommandList& list, const UiFrameSnapshot& snapshot,
                             std::uint32_t frameSlot, const StaticPassHooks& hooks)
{
    const SceneResources& scene = renderer.resources();
    CharacterDrawRenderer drawing = CharacterDrawingOf(renderer);
    const Matrix4 viewProjection = ToMatrix4(renderer.frameState().viewProjection);
    std::array<UploadedCharacterModel*, 4> dropModels{};
    for (std::size_t kind = 0; kind < dropModels.size(); ++kind)
        dropModels[kind] = scene.worldModels[kind].get();
    // A drop stands upright on its place, unscaled; its textures go up before its first draw.
    const DropPlacement placement =
        hooks.dropPlacement ? hooks.dropPlacement
                            : [](const UiVector3& position, std::array<float, 2> facing)
    { return MonsterPlacementTransform(position, {facing[0], 0.0f, facing[1]}); };
    const PendingTextureUploader upload =
        hooks.uploadPendingTexture ? hooks.uploadPendingTexture : PendingTextureUploader(UploadPendingTexture);
    DrawGroundDrops(drawing, list, snapshot.drops, dropModels, renderer.staticScenePass().visibleDrops,
                    viewProjection, frameSlot, placement, upload);
    DrawPlacedProps(
        drawing, list, snapshot.props,
        [&](std::uint32_t id) -> UploadedCharacterModel*
        {
            const auto found = scene.propModels.find(id);
            return found != scene.propModels.end() ? found->second.get() : nullptr;
        },
        viewProjection, frameSlot, hooks.uploadPendingTexture);
    // Missiles in flight, whole and opaque, with the entity models loaded for them.
    EntityModelTable& entityModels = renderer.actorPass().entityModels;
    for (const MissileDrawRecord& missile : snapshot.missiles)
    {
        const auto found = entityModels.find(missile.modelId);
        if (found == entityModels.end() || !found->second.model)
            continue;
        UploadedCharacterModel& model = *found->second.model;
        model.model.world = missile.world;
        model.drawAlpha = 1.0f;
        DrawStaticModel(drawing, list, model, viewProjection, frameSlot, upload);
    }
}

// Records the modern passes in a fixed order: shadow casters per cascade, surfaces, lighting, then
// the views that let effects read the lit result. Each stage is left out when its callback or
// targets are missing. The callbacks may bind roots of their own, so the scene's root and
// constants are put back at the end whichever stages ran.
void DrawModernWorldBlock(SceneRenderer& renderer, CommandList& list, const ScenePassFrame& frame,
                          SceneFrameTargets& targets, const SceneLightingInputs& inputs,
                          const ModernWorldHooks& hooks)
{
    SceneDeviceResources& gpu = renderer.gpu();
    const SceneResources& scene = renderer.resources();
    SceneFrameState& state = renderer.frameState();
    for (std::uint32_t cascade = 0; cascade < targets.shadowCascadeCount && targets.modernShadows; ++cascade)
    {
        // A fresh result for each cascade; unless the callback marks it valid, no casters are
        // drawn for that cascade.
        ModernShadowResult result;
        targets.modernShadows(result, list, cascade, inputs);
        if (!result.valid)
            continue;
        // Starting the cascade may draw with the lighting's own root: the casters bind theirs.
        list.setGraphicsRootSignature(*gpu.rootSignature);
        BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
        if (scene.modernObjects)
        {
            if (hooks.drawObjectCasters)
                hooks.drawObjectCasters(list, result);
            else
                scene.modernObjects->drawShadows(list, result.viewProjection);
            // The modern objects bind their own root; the renderer's casters need the scene's.
            list.setGraphicsRootSignature(*gpu.rootSignature);
            BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
        }
        if (hooks.drawRendererCasters)
            hooks.drawRendererCasters(list, result);
    }
    state.modernShadowsPresent = false;

    if ((scene.modernTerrain || scene.modernObjects) && targets.modernSurfaces)
    {
        targets.modernSurfaces(list, targets.outputTarget, targets.depthView);
        // Without a hook the renderers draw themselves, terrain first.
        if (scene.modernTerrain && hooks.drawModernTerrain)
            hooks.drawModernTerrain(list, frame.view, frame.projection);
        else if (scene.modernTerrain)
            scene.modernTerrain->draw(list, frame.view, frame.projection);
        if (scene.modernObjects && hooks.drawModernObjects)
            hooks.drawModernObjects(list, frame.view, frame.projection);
        else if (scene.modernObjects)
            scene.modernObjects->draw(list, frame.view, frame.projection);
    }

    if (targets.modernLighting)
        targets.modernLighting(list, inputs);

    // Both targets are required. Their views go into neighbouring heap slots, light first: with a
    // base of 100 they take slots 100 and 101. The descriptors are written by the CPU at once, not
    // when the list runs, so each view has to be in place before the draws that read it execute.
    if (targets.surfaceLightTarget != nullptr && targets.surfaceInScatterTarget != nullptr)
    {
        platform::gpu::Resource* const views[2] = {targets.surfaceLightTarget,
                                                   targets.surfaceInScatterTarget};
        for (std::uint32_t i = 0; i < 2; ++i)
        {
            platform::gpu::ShaderResourceViewDesc desc;
            desc.format = views[i]->desc().format;
            desc.mipLevels = 1;
            const platform::gpu::CpuDescriptorHandle handle{
                gpu.heapCpuStart.ptr +
                static_cast<std::uintptr_t>(state.effectTextureBase + i) * gpu.descriptorIncrement};
            gpu.device->createShaderResourceView(views[i], &desc, handle);
        }
        state.sceneViewsWritten = true;
        // The effects drawn from here on are lit like the scene and give their light to the next
        // frame's lighting.
        if (targets.eftRenderer != nullptr)
            targets.eftRenderer->bindSceneTextures(targets.surfaceLightTarget, targets.surfaceInScatterTarget);
    }

    // The root must come first, because setting a different root signature discards the constants
    // written under the old one. The UV transform returns to scale 1 and shift 0, and the frame's
    // settings go back into values 24 to 27.
    renderer.bindSceneRoot(list);
    SetFourConstants(list, kStaticScenePassesUvTransformOffset, 1, 1, 0, 0);
    list.setGraphicsRoot32BitConstants(0, 4, state.frameRendererSettings.data(), 24);
    renderer.setRendererSettings(list);
}

} // namespace native
