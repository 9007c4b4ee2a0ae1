/*
 * Uploads a character's parts as separate indexed meshes in the skinned vertex layout and returns
 * one model that owns the buffers they draw from. Each part that has both vertices and indices
 * takes the same path: its texture is checked, its vertices are widened to SkinVertex, its buffers
 * are created, and the mesh is added with its visibility flags. The ground height given to the
 * constructor is the only state used, and it goes into the model's world placement.
 */
#include "client/render/front_end_roster_models.h"

#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/world/character_placement.h"
#include "client/world/character_select_scene.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace native
{

namespace
{

// One skin vertex as the skin input layout reads it (48 bytes).
struct SkinVertex
{
    float x, y, z;
    float weight;
    std::uint32_t bones; // one bone per byte
    float nx, ny, nz;
    float u, v;
    float weight1, weight2;
};
static_assert(sizeof(SkinVertex) == 48);

// A stand-in model keeps the buffers its meshes draw from.
class StandInModel final : public UploadedCharacterModel
{
  public:
    std::vector<std::unique_ptr<platform::gpu::Resource>> buffers;
};

} // namespace

std::unique_ptr<UploadedCharacterModel>
RosterStandInModels::uploadCharacterModel(SceneRenderer& renderer, const CharacterModelData& data,
                                          std::uint32_t firstSlot, std::uint32_t textureCount)
{
    platform::gpu::Device& device = *renderer.gpu().device;
    auto model = std::make_unique<StandInModel>();
    model->model.world = PlaceSelectionCharacter(groundHeight_, 2);
    model->model.material = 1; // the model's own brightness
    static const Matrix4 kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    for (std::size_t p = 0; p < data.parts.size(); ++p)
    {
        const StaticScenePart& part = data.parts[p];
        if (part.vertices.empty() || part.indices.empty())
            continue;
        // A part with no entry in partTextures falls back to texture 0. The range check comes
        // before firstSlot is added, so with firstSlot 40 and textureCount 3 a mesh can only get
        // slots 40 to 42.
        const std::uint32_t texture = p < data.partTextures.size() ? data.partTextures[p] : 0;
        if (texture >= textureCount)
            throw std::runtime_error("Character interface outside texture table");
        std::vector<SkinVertex> vertices;
        vertices.reserve(part.vertices.size());
        // Weight 1 on bone 0, with the other weights at 0, ties the vertex to one palette entry;
        // the normal is fixed at (0, 1, 0).
        for (const StaticSceneVertex& v : part.vertices)
            vertices.push_back({v.x, v.y, v.z, 1, 0, 0, 1, 0, v.u, v.v, 0, 0});
        CharacterMesh mesh;
        std::unique_ptr<platform::gpu::Resource> vertexBuffer, indexBuffer;
        const std::uint64_t vertexBytes = vertices.size() * sizeof(SkinVertex);
        const std::uint64_t indexBytes = part.indices.size() * sizeof(std::uint32_t);
        CreateLoginBuffer(device, vertexBuffer, vertices.data(), vertexBytes);
        CreateLoginBuffer(device, indexBuffer, part.indices.data(), indexBytes);
        mesh.vertexView = {vertexBuffer->gpuVirtualAddress(), static_cast<std::uint32_t>(vertexBytes),
                           sizeof(SkinVertex)};
        mesh.indexView = {indexBuffer->gpuVirtualAddress(), static_cast<std::uint32_t>(indexBytes),
                          platform::gpu::Format::R32Uint};
        mesh.indexCount = static_cast<std::uint32_t>(part.indices.size());
        mesh.texture = firstSlot + texture;
        // No bind matrices: the drawing leaves the palette alone, so it stays the identity.
        for (auto& palette : mesh.paletteBuffers)
            CreateLoginBuffer(device, palette, &kIdentity, sizeof kIdentity);
        // The views above hold only GPU addresses, so the buffers must move into the model or they
        // would be freed at the end of this pass.
        model->buffers.push_back(std::move(vertexBuffer));
        model->buffers.push_back(std::move(indexBuffer));
        model->model.meshes.push_back(std::move(mesh));
        // One flag per mesh, not per part: skipped parts add to neither list, which keeps the
        // indices in step.
        model->model.visibleWithHelmet.push_back(true);
        model->model.visibleWithoutHelmet.push_back(true);
    }
    return model;
}

} // namespace native
