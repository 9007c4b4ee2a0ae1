#include "client/render/entity_models.h"

#include "client/render/actor_passes.h"
#include "client/render/gpu_failure.h"
#include "client/render/gpu_utilities.h"
#include "client/render/retire_list.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"

#include <stdexcept>
#include <utility>

namespace native
{

using platform::gpu::CpuDescriptorHandle;
using platform::gpu::DescriptorHeapType;
using platform::gpu::Format;

namespace
{

[[noreturn]] void Unsupported()
{
    throw std::runtime_error("Unsupported entity model/action/material upload");
}

void CheckMesh(const EntityMeshData& mesh, std::size_t textureCount)
{
    if (mesh.vertices.empty() || mesh.indices.empty() || mesh.indices.size() % 3 != 0 ||
        mesh.texture >= textureCount)
        Unsupported();
    for (std::uint16_t index : mesh.indices)
        if (index >= mesh.vertices.size())
            Unsupported();
    for (const VertexAnimationFrame& frame : mesh.animation.frames)
        if (frame.positions.size() != mesh.vertices.size() || frame.normals.size() != mesh.vertices.size())
            Unsupported();
}

std::uint64_t TextureBytes(const TextureImage& image)
{
    std::uint64_t bytes = image.base.bytes.size();
    for (const TextureMip& mip : image.mips)
        bytes += mip.bytes.size();
    return bytes;
}

} // namespace

EntityMeshData EntityMeshDataOf(const SkinnedMeshRecord& record, std::uint32_t texture)
{
    EntityMeshData mesh;
    mesh.vertices = record.vertices;
    mesh.indices = record.indices;
    mesh.animation = VertexAnimationOf(record);
    mesh.texture = texture;
    return mesh;
}

std::unique_ptr<UploadedEntityModel> UploadEntityModel(platform::gpu::Device& device,
                                                       const EntityModelData& data)
{
    if (data.meshes.empty() || data.textures.empty())
        Unsupported();
    for (const EntityMeshData& mesh : data.meshes)
        CheckMesh(mesh, data.textures.size());

    auto out = std::make_unique<UploadedEntityModel>();
    ThrowIfFailed(device.createDescriptorHeap(
                      {DescriptorHeapType::CbvSrvUav, static_cast<std::uint32_t>(data.textures.size()), true},
                      out->ownHeap),
                  "Create entity model heap");
    out->heap = out->ownHeap.get();
    const std::uint32_t increment = device.descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
    for (std::size_t t = 0; t < data.textures.size(); ++t)
    {
        const CpuDescriptorHandle srv{out->ownHeap->cpuStart().ptr + t * increment};
        out->pendingTextures.push_back(CreateSceneTexture(device, data.textures[t], srv));
        out->byteSize += TextureBytes(data.textures[t]);
    }

    CharacterModel& model = out->model;
    model.material = data.material;
    for (const EntityMeshData& source : data.meshes)
    {
        CharacterMesh mesh;
        const std::uint64_t vertexBytes = source.vertices.size() * sizeof(SkinnedMeshVertex);
        const std::vector<std::uint32_t> indices(source.indices.begin(), source.indices.end());
        const std::uint64_t indexBytes = indices.size() * sizeof(std::uint32_t);
        std::unique_ptr<platform::gpu::Resource> vertexBuffer, indexBuffer;
        CreateLoginBuffer(device, vertexBuffer, source.vertices.data(), vertexBytes);
        CreateLoginBuffer(device, indexBuffer, indices.data(), indexBytes);
        mesh.vertexView = {vertexBuffer->gpuVirtualAddress(), static_cast<std::uint32_t>(vertexBytes),
                           sizeof(SkinnedMeshVertex)};
        mesh.indexView = {indexBuffer->gpuVirtualAddress(), static_cast<std::uint32_t>(indexBytes),
                          Format::R32Uint};
        mesh.indexCount = static_cast<std::uint32_t>(indices.size());
        mesh.texture = source.texture;
        mesh.materialIndex = source.materialIndex;
        // Rigid meshes: every vertex hangs on bone 0, which the identity palette leaves in place.
        mesh.bones.bindMatrices = {Matrix4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}};
        CreateCharacterPaletteBuffers(device, mesh);
        if (!source.animation.empty())
            mesh.animatedVertices = std::make_shared<const AnimatedMeshVertices>(
                AnimatedMeshVertices{source.vertices, source.animation});
        out->byteSize += vertexBytes + indexBytes;
        out->buffers.push_back(std::move(vertexBuffer));
        out->buffers.push_back(std::move(indexBuffer));
        model.meshes.push_back(std::move(mesh));
    }
    model.visibleWithHelmet.assign(model.meshes.size(), true);
    model.visibleWithoutHelmet.assign(model.meshes.size(), true);
    return out;
}

void UploadPendingTexture(platform::gpu::CommandList& list, UploadedCharacterModel& model)
{
    if (model.texturesUploaded)
        return;
    for (const PendingTextureUpload& upload : model.pendingTextures)
        RecordTextureCopies(list, upload);
    model.texturesUploaded = true;
}

void StoreEntityModel(SceneRenderer& renderer, std::uint32_t id, std::unique_ptr<UploadedEntityModel> model)
{
    NearbyActorPassState& actors = renderer.actorPass();
    SceneDeviceResources& gpu = renderer.gpu();
    // A frame in flight may still draw the model it replaces.
    EvictModel(gpu.retireList, gpu.frameNumber, actors.entityModels, id, actors.entityResidentBytes);
    if (!model)
        return;
    const std::uint64_t bytes = model->byteSize;
    actors.entityModels[id] = ResidentModel{std::move(model), bytes, 0};
    actors.entityResidentBytes += bytes;
}

const UploadedCharacterModel* FindEntityModel(const NearbyActorPassState& actors, std::uint32_t id)
{
    const auto found = actors.entityModels.find(id);
    return found == actors.entityModels.end() ? nullptr : found->second.model.get();
}

void StoreNockedArrowModel(SceneRenderer& renderer, EntityModelData arrow)
{
    // Drawn without its animation (as a dropped arrow) the mesh shows the first frame.
    for (EntityMeshData& mesh : arrow.meshes)
        mesh.animation.apply(0.0f, mesh.vertices.data(), mesh.vertices.size());
    StoreEntityModel(renderer, kNockedArrowEntityId, UploadEntityModel(*renderer.gpu().device, arrow));
}

} // namespace native
