#include "client/render/nocked_arrow.h"

#include "client/render/actor_passes.h"
#include "client/render/gpu_failure.h"
#include "client/render/gpu_utilities.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"

#include <stdexcept>

namespace native
{

using platform::gpu::CommandList;
using platform::gpu::DescriptorHeap;
using platform::gpu::Resource;

namespace
{

inline constexpr std::uint32_t kArrowVertexBytes = sizeof(SkinnedMeshVertex);

bool Animated(const AnimatedMeshVertices* animated)
{
    return animated != nullptr && !animated->animation.empty() &&
           animated->animation.frames.front().positions.size() == animated->vertices.size();
}

// Poses the arrow into the bow's buffer of the frame slot; false when the time lies past the end
// of the animation (the arrow has been loosed).
bool PoseArrow(NockedArrowRenderer& renderer, CharacterMesh& bow, const AnimatedMeshVertices& arrow,
               float time, std::uint32_t frameSlot, platform::gpu::VertexBufferView& view)
{
    if (frameSlot >= kPaletteFrameSlots)
        throw std::out_of_range("Nocked arrow frame slot outside its ring");
    const std::uint64_t bytes = std::uint64_t(arrow.vertices.size()) * kArrowVertexBytes;
    std::unique_ptr<Resource>& buffer = bow.nockedArrowVertices[frameSlot];
    // A replaced arrow model with more vertices needs a larger buffer; a pending frame may still
    // read the old one.
    if (buffer && buffer->desc().width < bytes)
    {
        if (renderer.retire)
            renderer.retire(std::move(buffer));
        buffer.reset();
    }
    // The buffer starts as the arrow's own vertices; posing rewrites only positions and normals.
    if (!buffer)
        CreateLoginBuffer(*renderer.device, buffer, arrow.vertices.data(), bytes);

    void* mapped = nullptr;
    const platform::gpu::Range nothingRead{};
    ThrowIfFailed(buffer->map(0, &nothingRead, &mapped), "Map nocked arrow vertices");
    bool loosed = false;
    try
    {
        loosed = arrow.animation.apply(time, static_cast<SkinnedMeshVertex*>(mapped), arrow.vertices.size());
    }
    catch (...)
    {
        buffer->unmap(0, nullptr);
        throw;
    }
    buffer->unmap(0, nullptr);
    view = {buffer->gpuVirtualAddress(), static_cast<std::uint32_t>(bytes), kArrowVertexBytes};
    return !loosed;
}

} // namespace

void DrawNockedArrow(NockedArrowRenderer& renderer, CommandList& list, CharacterMesh& bow, float time,
                     std::uint32_t frameSlot)
{
    if (renderer.entityModels == nullptr)
        return;
    const auto found = renderer.entityModels->find(kNockedArrowEntityId);
    if (found == renderer.entityModels->end() || !found->second.model ||
        found->second.model->model.meshes.empty())
        return;
    UploadedCharacterModel& arrow = *found->second.model;
    const CharacterMesh& mesh = arrow.model.meshes.front();

    UploadPendingTexture(list, arrow);
    platform::gpu::VertexBufferView view = mesh.vertexView;
    if (Animated(mesh.animatedVertices.get()) &&
        !PoseArrow(renderer, bow, *mesh.animatedVertices, time, frameSlot, view))
        return;

    // The bow's pipeline, palette, transform and opacity stay; the arrow brings its own
    // material values and texture.
    DescriptorHeap& heap = arrow.heap != nullptr ? *arrow.heap : *renderer.descriptors->sceneHeap;
    if (renderer.descriptors->lastBoundHeap != &heap)
        BindSceneDescriptors(*renderer.descriptors, list, heap);
    const float material[2] = {static_cast<float>(mesh.materialIndex), arrow.model.material};
    list.setGraphicsRoot32BitConstants(0, 2, material, 20);
    list.setGraphicsRootDescriptorTable(
        1, {heap.gpuStart().ptr + std::uint64_t(mesh.texture) * renderer.descriptors->descriptorIncrement});
    list.iaSetVertexBuffers(0, 1, &view);
    list.iaSetIndexBuffer(&mesh.indexView);
    list.drawIndexedInstanced(mesh.indexCount, 1, 0, 0, 0);
}

void DrawNockedArrow(SceneRenderer& renderer, CommandList& list, CharacterMesh& bow, float time,
                     std::uint32_t frameSlot)
{
    NockedArrowRenderer arrow;
    arrow.device = renderer.gpu().device;
    arrow.descriptors = &renderer.gpu().quad.descriptors;
    arrow.entityModels = &renderer.actorPass().entityModels;
    arrow.retire = [&renderer](std::unique_ptr<Resource> buffer)
    { renderer.retireGpuObject(std::move(buffer)); };
    DrawNockedArrow(arrow, list, bow, time, frameSlot);
}

} // namespace native
