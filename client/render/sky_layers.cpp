/*
 * Turns the sky's timeline state into an ordered list of mesh draws, then records that list on a
 * GPU command list. Planning reads only its inputs, so textures, weights and order are settled
 * before any GPU call. Each layer takes its texture from a period or from the sky's defaults, and
 * is drawn as a pair only while a fade runs between unlike textures. The fog colour helper stands
 * apart and changes only the fade handed to it.
 */
#include "client/render/sky_layers.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace native
{
namespace
{

using platform::gpu::CommandList;
using platform::gpu::PipelineState;

// Offsets count 32-bit values: the uv transform fills 16 to 19 and the material 20 to 23, so
// values 0 to 15 stay as the caller set them.
constexpr std::uint32_t kSkyLayersUvTransformOffset = 16;
constexpr std::uint32_t kSkyLayersMaterialOffset = 20;
constexpr std::size_t kSkyOverlayLayer = 3;

// Only the characters of the name are lowered, so the constant must stay in lower case. The
// four-iterator comparison also rejects names of another length.
bool SkyNameIsEmptyTexture(const std::string& name)
{
    static constexpr std::string_view kEmpty = "empty.tga";
    return std::equal(name.begin(), name.end(), kEmpty.begin(), kEmpty.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

struct SkyLayerPlanner
{
    const SkyLayerInputs& inputs;
    std::vector<SkyMeshDraw>& out;
    float overlayAlpha = 0;

    // An absent texture adds nothing to the plan, so during a fade its partner fades in or out
    // alone.
    void draw(SkyMesh mesh, SkyTextureEntry entry, SkyPipeline pipeline, float offset, std::array<float, 4> material)
    {
        if (entry.present)
            out.push_back({mesh, entry.slot, pipeline, offset, material});
    }

    void overlay(const SkyTimelineEntry* entry, float weight)
    {
        if (entry == nullptr)
        {
            // Without a period the sky's own overlay shows only as far as the close fog has come.
            if (overlayAlpha > 0)
                draw(SkyMesh::Dome, inputs.defaults[kSkyOverlayLayer], SkyPipeline::Cloud, 0,
                     {1, 0, 0, overlayAlpha * weight});
            return;
        }
        if (SkyNameIsEmptyTexture(entry->overlayName))
            return;
        draw(SkyMesh::Dome, SkyLayerTexture(inputs, entry, kSkyOverlayLayer), SkyPipeline::Cloud, 0, {0, weight, 0, 0});
    }
};

} // namespace

SkyTextureEntry SkyLayerTexture(const SkyLayerInputs& inputs, const SkyTimelineEntry* entry, std::size_t layer)
{
    if (entry == nullptr || !entry->hasTable)
        return inputs.defaults[layer];
    return entry->textures[layer];
}

// Once the blend reaches 1 the layers count as alike, which sends the planner down the single-draw
// path with the to period.
bool SkyLayerEntriesDiffer(const SkyLayerInputs& inputs, std::size_t layer)
{
    if (!(inputs.blend < 1))
        return false;
    const SkyTextureEntry from = SkyLayerTexture(inputs, inputs.from, layer);
    const SkyTextureEntry to = SkyLayerTexture(inputs, inputs.to, layer);
    if (from.present && to.present)
        return from.slot != to.slot;
    return from.present != to.present;
}

std::vector<SkyMeshDraw> PlanSkyLayers(const SkyLayerInputs& inputs)
{
    std::vector<SkyMeshDraw> plan;
    // The quantised blend drops tiny values: 0.5/255 becomes 0 and hides the default overlay,
    // while 1/255 still shows it.
    SkyLayerPlanner planner{inputs, plan, QuantizeToByteStep(inputs.fogFadeBlend)};
    const float t = inputs.blend;
    const auto texture = [&](const SkyTimelineEntry* entry, std::size_t layer) {
        return SkyLayerTexture(inputs, entry, layer);
    };

    // The dome is opaque: the previous period's under the current one faded in.
    if (SkyLayerEntriesDiffer(inputs, 0))
    {
        // The opaque dome has to come first because the new one is blended over it; at t = 0.25
        // the second draw carries 0.25 in its material.
        planner.draw(SkyMesh::Dome, texture(inputs.from, 0), SkyPipeline::Dome, 0, {0, 0, 0, -1});
        if (t > 0)
            planner.draw(SkyMesh::Dome, texture(inputs.to, 0), SkyPipeline::Cloud, 0, {1, 0, 0, t});
    }
    else
        planner.draw(SkyMesh::Dome, texture(inputs.to, 0), SkyPipeline::Dome, 0, {0, 0, 0, -1});

    if (SkyLayerEntriesDiffer(inputs, kSkyOverlayLayer))
    {
        // Each side decides for itself whether it has an overlay, so one can fade out while the
        // other adds nothing.
        planner.overlay(inputs.from, 1 - t);
        if (t > 0)
            planner.overlay(inputs.to, t);
    }
    else
        planner.overlay(inputs.to, 1);

    const std::array<SkyMesh, 2> clouds{SkyMesh::FirstClouds, SkyMesh::SecondClouds};
    for (std::size_t i = 0; i < clouds.size(); ++i)
    {
        const std::size_t layer = i + 1;
        const float offset = inputs.cloudOffsets[i];
        if (SkyLayerEntriesDiffer(inputs, layer))
        {
            // Clouds have no opaque base, so both draws are weighted: at t = 0.25 the old texture
            // gets 0.75 and the new one 0.25.
            planner.draw(clouds[i], texture(inputs.from, layer), SkyPipeline::Cloud, offset, {0, 1 - t, 0, 0});
            if (t > 0)
                planner.draw(clouds[i], texture(inputs.to, layer), SkyPipeline::Cloud, offset, {0, t, 0, 0});
        }
        else
            planner.draw(clouds[i], texture(inputs.to, layer), SkyPipeline::Cloud, offset, {0, 0, 0, -1});
    }
    return plan;
}

void DrawSkyLayers(SceneDescriptorState& descriptors, CommandList& list, const OriginalSkyDraw& sky,
                   const std::vector<SkyMeshDraw>& plan, PipelineState& dome, PipelineState& cloud)
{
    for (const SkyMeshDraw& draw : plan)
    {
        const MeshDraw& mesh =
            draw.mesh == SkyMesh::Dome ? sky.dome : draw.mesh == SkyMesh::FirstClouds ? sky.clouds : sky.farClouds;
        if (mesh.indexCount == 0)
            continue;
        const std::array<float, 4> uv{1, 1, draw.uvOffset, draw.uvOffset};
        list.setGraphicsRoot32BitConstants(0, 4, uv.data(), kSkyLayersUvTransformOffset);
        list.setGraphicsRoot32BitConstants(0, 4, draw.material.data(), kSkyLayersMaterialOffset);
        list.setPipelineState(draw.pipeline == SkyPipeline::Dome ? dome : cloud);
        platform::gpu::DescriptorHeap& heap = *descriptors.sceneHeap;
        // The table handle below points into this heap, so the heap must be bound before the table
        // is set.
        if (descriptors.lastBoundHeap != &heap)
            BindSceneDescriptors(descriptors, list, heap);
        // The slot is widened before multiplying so that the byte offset is computed in 64 bits.
        list.setGraphicsRootDescriptorTable(
            1, {heap.gpuStart().ptr + std::uint64_t(draw.slot) * descriptors.descriptorIncrement});
        list.iaSetVertexBuffers(0, 1, &mesh.vertexView);
        list.iaSetIndexBuffer(&mesh.indexView);
        list.drawIndexedInstanced(mesh.indexCount, 1, 0, 0, 0);
    }
    const std::array<float, 4> uv{1, 1, 0, 0};
    const std::array<float, 4> material{0, 0, 0, 0};
    list.setGraphicsRoot32BitConstants(0, 4, uv.data(), kSkyLayersUvTransformOffset);
    list.setGraphicsRoot32BitConstants(0, 4, material.data(), kSkyLayersMaterialOffset);
}

void FollowTimelineFogColour(DistanceFogFade& fade, bool closeFog, const std::array<float, 3>& colour)
{
    bool finished = true;
    // This must compare with the old target, before it is replaced below. Whole parts decide:
    // 100.4 against 100 has finished, 99.9 against 100 has not.
    for (std::size_t c = 0; c < 3; ++c)
        finished = finished && std::trunc(fade.current[c]) == std::trunc(fade.target[c]);
    if (!closeFog && finished)
        fade.current = colour;
    fade.target = colour;
}

} // namespace native
