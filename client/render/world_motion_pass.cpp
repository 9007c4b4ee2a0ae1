/*
 * Advances the world's time-driven state on the CPU, then turns it into colours, sky inputs and a
 * water draw. AdvanceWorldMotion writes the WorldMotionState the caller holds; the look, sky and
 * mesh functions only read it, so it runs first in a frame. The meshes must then be updated before
 * DrawWorldMotion, which sets the light constants and hands over to DrawOriginalWater. Scene
 * texture numbers become descriptor slots by adding firstSceneSlot, both for the sky entries and
 * for the water.
 */
#include "client/render/world_motion_pass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace native
{
namespace
{

using namespace platform::gpu;

std::array<float, 3> Of(const CookedVec3& v)
{
    return {v.x, v.y, v.z};
}

template <typename T>
std::vector<std::uint8_t> WorldMotionPassBytes(const std::vector<T>& items)
{
    // The raw object bytes are copied, padding included, so T has to be trivially copyable.
    std::vector<std::uint8_t> bytes(items.size() * sizeof(T));
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy(bytes.data(), items.data(), bytes.size());
    return bytes;
}

TextureBinding Binding(std::optional<std::uint32_t> texture, std::uint32_t firstSceneSlot, std::uint32_t whiteSlot)
{
    // With firstSceneSlot 10, texture 5 binds slot 15; no texture binds whiteSlot. The binding is
    // enabled in both cases.
    return {texture ? firstSceneSlot + *texture : whiteSlot, true};
}

// The building's motion definition, or none for a row whose record or model is missing.
const ManiAnimation* AnimatedBuildingRecord(const AnimatedWorldModels& models, const AnimatedBuildingInstance& row)
{
    // Both indices are checked here, so a caller that gets a record may index buildingModels with
    // row.building directly. The pointer refers into models and lasts only as long as that vector
    // is unchanged.
    if (row.building >= models.buildingModels.size() || row.animation >= models.maniAnimations.size())
        return nullptr;
    return &models.maniAnimations[row.animation];
}

} // namespace

void AdvanceWorldMotion(WorldMotionState& state, const WorldScene& scene, std::uint32_t minute, float step,
                        const std::array<float, 3>& defaultColourB)
{
    // The timeline is updated even for a step of 0, so a change of minute alone can select another
    // period.
    if (scene.environmentTimeline)
        state.timeline.update(*scene.environmentTimeline, minute, false, step, defaultColourB);
    // A zero, negative, infinite or NaN step leaves the water on its frame.
    if (std::isfinite(step) && step > 0)
    {
        AdvanceWaterFrame(state.water, WaterTimeUnits(step), scene.waterFrameDuration,
                          static_cast<std::uint32_t>(scene.waterTextures.size()));
    }
    if (!scene.animatedModels)
        return;
    const AnimatedWorldModels& models = *scene.animatedModels;
    const std::size_t count = models.animatedBuildings.size();
    // The building count alone decides whether the states are started: on the first step, and
    // again whenever the count differs, all of them are reset.
    const bool fresh = state.buildingMotions.size() != count;
    if (fresh)
    {
        state.buildingMotions.assign(count, {});
        state.buildingInstances.assign(count, {});
    }
    // An unusable step becomes 0 milliseconds instead of ending the function, so the loop below
    // still gives fresh buildings their first placement.
    const auto milliseconds =
        static_cast<std::int32_t>(std::isfinite(step) && step > 0 ? SecondsToMilliseconds(step) : 0);
    for (std::size_t i = 0; i < count; ++i)
    {
        const AnimatedBuildingInstance& row = models.animatedBuildings[i];
        const ManiAnimation* record = AnimatedBuildingRecord(models, row);
        // A skipped row keeps its default instance, so index i means the same building in all
        // three lists.
        if (record == nullptr)
            continue;
        const WorldObjectMotion motion = WorldObjectMotionOf(*record);
        // A fresh state has to be initialised before it is stepped. The step stands left of the ||
        // below so that it runs for fresh states too, while fresh forces a first placement even if
        // nothing moved.
        if (fresh)
            InitWorldObjectMotion(state.buildingMotions[i], motion);
        // The placement is rebuilt only when the motion moved it.
        if (StepWorldObjectMotion(state.buildingMotions[i], motion, milliseconds) || fresh)
        {
            const StandaloneModel& building = models.buildingModels[row.building];
            state.buildingInstances[i] = BuildAnimatedObjectInstance(
                state.buildingMotions[i], motion, AnimatedBuildingPlacement(row), building.sphereCentre);
        }
    }
}

EnvironmentLook CurrentEnvironmentLook(const WorldMotionState& state, const std::array<float, 3>& defaultColourB)
{
    EnvironmentLook look;
    // Here both packed lights stay 0. A default channel of 128 becomes about 0.502.
    if (!state.timeline.active())
    {
        look.skyColour = {defaultColourB[0] / 255.0f, defaultColourB[1] / 255.0f, defaultColourB[2] / 255.0f};
        look.fogColour = look.skyColour;
        return look;
    }
    const std::array<std::int32_t, 3> colourB = state.timeline.colourB();
    for (int c = 0; c < 3; ++c)
        look.skyColour[c] = static_cast<float>(colourB[c]) / 255.0f;
    look.fogColour = look.skyColour;
    const std::array<std::array<float, 3>, 2> lights = state.timeline.lightColours();
    look.worldLight = PackRgb24(lights[0]);
    look.characterLight = PackRgb24(lights[1]);
    return look;
}

std::optional<std::uint32_t> CurrentWaterTexture(const WorldScene& scene, const WaterAnimation& water)
{
    // This covers an empty texture list as well, since frame 0 is then already out of range.
    if (water.frame >= scene.waterTextures.size())
        return std::nullopt;
    return scene.waterTextures[water.frame];
}

AnimatedObjectPlacement AnimatedBuildingPlacement(const AnimatedBuildingInstance& instance)
{
    AnimatedObjectPlacement placement;
    placement.modelIndex = instance.building;
    placement.definitionIndex = instance.animation;
    placement.position = Of(instance.vectors[0]);
    placement.facingOffset = Of(instance.vectors[1]);
    placement.up = Of(instance.vectors[2]);
    return placement;
}

std::vector<SkyTimelineEntry> TimelineSkyEntries(const WorldScene& scene, std::uint32_t firstSceneSlot)
{
    std::vector<SkyTimelineEntry> entries;
    if (!scene.environmentTimeline)
        return entries;
    const EnvironmentTimeline& periods = *scene.environmentTimeline;
    // Entry i belongs to period i, which lets TimelineSkyInputs look entries up by the timeline's
    // selection index.
    entries.resize(periods.size());
    for (std::size_t i = 0; i < periods.size(); ++i)
    {
        SkyTimelineEntry& entry = entries[i];
        // The overlay name is set before the texture check, so a period without a table still
        // carries it.
        entry.overlayName = periods[i].skyNames[3];
        if (i >= scene.timelineSkyTextures.size())
            continue;
        entry.hasTable = true;
        for (std::size_t layer = 0; layer < kSkyLayerCount; ++layer)
        {
            const std::optional<std::uint32_t>& texture = scene.timelineSkyTextures[i][layer];
            if (texture)
                entry.textures[layer] = {firstSceneSlot + *texture, true};
        }
    }
    return entries;
}

// The returned from and to point into entries, so that vector must outlive the inputs and not be
// resized meanwhile.
SkyLayerInputs TimelineSkyInputs(const WorldMotionState& state, const std::vector<SkyTimelineEntry>& entries,
                                 const OriginalSkyDraw& sky, float fogFadeBlend)
{
    SkyLayerInputs inputs;
    // The defaults are filled before the timeline check, so the sky's own textures are there even
    // when no period is selected.
    for (std::size_t layer = 0; layer < kSkyLayerCount; ++layer)
        inputs.defaults[layer] = {sky.textures[layer].descriptor, sky.textures[layer].enabled};
    inputs.cloudOffsets = {sky.cloudScroll, sky.farCloudScroll};
    inputs.fogFadeBlend = fogFadeBlend;
    if (!state.timeline.active())
        return inputs;
    const auto entry = [&](const TimelineSelection& selection) -> const SkyTimelineEntry* {
        // A selection that was not found, or lies past the entries, gives a null period.
        return selection.found && selection.index < entries.size() ? &entries[selection.index] : nullptr;
    };
    inputs.from = entry(state.timeline.previous());
    inputs.to = entry(state.timeline.current());
    inputs.blend = std::clamp(state.timeline.blend(), 0.0f, 1.0f);
    return inputs;
}

WorldMotionMeshes BuildWorldMotionMeshes(Device& device, const WorldScene& scene, const WorldMotionState& state,
                                         std::uint32_t firstSceneSlot, std::uint32_t whiteSlot)
{
    WorldMotionMeshes meshes;
    // Starting from empty meshes, the update creates the buffers whenever the scene has a sheet
    // with indices.
    UpdateWorldMotionMeshes(meshes, device, scene, state, firstSceneSlot, whiteSlot);
    return meshes;
}

void UpdateWorldMotionMeshes(WorldMotionMeshes& meshes, Device& device, const WorldScene& scene,
                             const WorldMotionState& state, std::uint32_t firstSceneSlot, std::uint32_t whiteSlot)
{
    if (!scene.waterMesh || scene.waterMesh->indices.empty())
    {
        // Resetting releases the slot's buffers at once, as does replacing them below, so the GPU
        // must have finished the frame that used them.
        meshes.water.reset();
        return;
    }
    const auto same = [](const std::vector<std::uint8_t>& bytes, const auto& items)
    {
        using Item = typename std::decay_t<decltype(items)>::value_type;
        // Sizes are compared first, which keeps memcmp inside both arrays.
        return bytes.size() == items.size() * sizeof(Item) &&
               (bytes.empty() || std::memcmp(bytes.data(), items.data(), bytes.size()) == 0);
    };
    // The missing-water test comes first because the comparisons dereference meshes.water.
    if (!meshes.water || !same(meshes.water->vertexBytes, scene.waterMesh->vertices) ||
        !same(meshes.water->indexBytes, scene.waterMesh->indices))
    {
        std::vector<std::uint8_t> vertices = WorldMotionPassBytes(scene.waterMesh->vertices);
        std::vector<std::uint8_t> indices = WorldMotionPassBytes(scene.waterMesh->indices);
        StaticMeshBuffers buffers = CreateStaticMeshBuffers(device, vertices, indices);
        // The byte copies are moved in only after the buffers were filled from them; the next
        // update compares against them. The texture stays empty here because the line after this
        // block sets it for new and kept buffers alike.
        meshes.water = WorldMotionMeshes::Draw{std::move(buffers), {}, std::move(vertices), std::move(indices)};
    }
    meshes.water->texture = Binding(CurrentWaterTexture(scene, state.water), firstSceneSlot, whiteSlot);
}

void DrawWorldMotion(SceneDescriptorState& descriptors, CommandList& list, const WorldMotionMeshes& meshes,
                     const EnvironmentLook& look, PipelineState& blended)
{
    // The packed lights are below 2^24 and so exact as floats; the shader unpacks them.
    const std::array<float, 4> settings{0, 0, static_cast<float>(look.worldLight),
                                        static_cast<float>(look.characterLight)};
    // Fills constants 24 to 27, with the lights at 26 and 27. The water's writes cover 16 to 23
    // and 28 to 35, so the lights survive them.
    list.setGraphicsRoot32BitConstants(0, 4, settings.data(), 24);
    DrawOriginalWater(descriptors, list, meshes, blended);
}

void DrawOriginalWater(SceneDescriptorState& descriptors, CommandList& list, const WorldMotionMeshes& meshes,
                       PipelineState& blended)
{
    // Without water nothing is changed, and the caller's fog constants stay as they were.
    if (!meshes.water)
        return;
    const std::array<float, 8> noFog{};
    list.setGraphicsRoot32BitConstants(0, 8, noFog.data(), 28);
    // Material (0, 0, 0, 1): the texture's and the sheet's alpha as they are, with no alpha test.
    const std::array<float, 4> uv{1, 1, 0, 0};
    const std::array<float, 4> material{0, 0, 0, 1};
    list.setGraphicsRoot32BitConstants(0, 4, uv.data(), 16);
    list.setGraphicsRoot32BitConstants(0, 4, material.data(), 20);
    list.setPipelineState(blended);
    DescriptorHeap& heap = *descriptors.sceneHeap;
    // The heap must be bound before a table handle into it is set; the check avoids binding it
    // again.
    if (descriptors.lastBoundHeap != &heap)
        BindSceneDescriptors(descriptors, list, heap);
    // Descriptor 5 with an increment of 32 lies 160 bytes past the heap's start. The cast makes
    // the product 64 bits wide.
    list.setGraphicsRootDescriptorTable(
        1, {heap.gpuStart().ptr + std::uint64_t(meshes.water->texture.descriptor) * descriptors.descriptorIncrement});
    const StaticMeshBuffers& buffers = meshes.water->buffers;
    list.iaSetVertexBuffers(0, 1, &buffers.vertexView);
    list.iaSetIndexBuffer(&buffers.indexView);
    list.drawIndexedInstanced(buffers.indexCount, 1, 0, 0, 0);
}

} // namespace native
