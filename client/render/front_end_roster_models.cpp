#include "client/render/front_end_roster_models.h"

#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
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

constexpr float kSpotX = 272.10208f;
constexpr float kSpotZ = 179.5853f;

} // namespace

Matrix4 SelectionSpotTransform(float groundHeight, std::uint8_t bodySize)
{
    static constexpr float kScales[5] = {0.96f, 0.98f, 1.0f, 1.02f, 1.04f};
    if (bodySize > 4)
        throw std::invalid_argument("Invalid character body size");
    const float s = kScales[bodySize];
    const float facing = std::atan2(-1.301f, -0.233f);
    const float c = std::cos(facing), n = std::sin(facing);
    return {{{s * c, 0, -s * n, 0}, {0, s, 0, 0}, {s * n, 0, s * c, 0}, {kSpotX, groundHeight, kSpotZ, 1}}};
}

std::optional<float> FieldGroundHeight(std::span<const std::uint16_t> heights, std::uint32_t size, float x,
                                       float z)
{
    if (size <= 4 || heights.size() != std::size_t{size} * size || !std::isfinite(x) || !std::isfinite(z))
        return std::nullopt;
    const float column = x * 0.5f, row = z * 0.5f;
    if (column < 0 || row < 0 || column > float(size - 1) || row > float(size - 1))
        return std::nullopt;
    const auto c0 = std::min(static_cast<std::uint32_t>(column), size - 2);
    const auto r0 = std::min(static_cast<std::uint32_t>(row), size - 2);
    const float fc = column - float(c0), fr = row - float(r0);
    const auto at = [&](std::uint32_t r, std::uint32_t c)
    { return float(heights[std::size_t{r} * size + c]); };
    const float top = at(r0, c0) + (at(r0, c0 + 1) - at(r0, c0)) * fc;
    const float bottom = at(r0 + 1, c0) + (at(r0 + 1, c0 + 1) - at(r0 + 1, c0)) * fc;
    return (top + (bottom - top) * fr) * 0.02f - 200.0f;
}

std::unique_ptr<UploadedCharacterModel>
RosterStandInModels::uploadCharacterModel(SceneRenderer& renderer, const CharacterModelData& data,
                                          std::uint32_t firstSlot, std::uint32_t textureCount)
{
    platform::gpu::Device& device = *renderer.gpu().device;
    auto model = std::make_unique<StandInModel>();
    model->model.world = SelectionSpotTransform(groundHeight_, 2);
    model->model.material = 1; // the model's own brightness
    static const Matrix4 kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    for (std::size_t p = 0; p < data.parts.size(); ++p)
    {
        const StaticScenePart& part = data.parts[p];
        if (part.vertices.empty() || part.indices.empty())
            continue;
        const std::uint32_t texture = p < data.partTextures.size() ? data.partTextures[p] : 0;
        if (texture >= textureCount)
            throw std::runtime_error("Character interface outside texture table");
        std::vector<SkinVertex> vertices;
        vertices.reserve(part.vertices.size());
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
        model->buffers.push_back(std::move(vertexBuffer));
        model->buffers.push_back(std::move(indexBuffer));
        model->model.meshes.push_back(std::move(mesh));
        model->model.visibleWithHelmet.push_back(true);
        model->model.visibleWithoutHelmet.push_back(true);
    }
    return model;
}

} // namespace native
