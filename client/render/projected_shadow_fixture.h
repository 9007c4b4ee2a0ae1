/*
 * CreateShadowCasterQuad uploads the geometry and builds a one-mesh model around it, and at() then
 * hands out casters that share this model through its shared pointer. The mesh holds just GPU
 * addresses of the buffers, so the ShadowCasterQuad that owns them must outlive any drawing of its
 * casters.
 */
#pragma once
// For the projected shadows' tests and benchmark: an upright skinned quad, 2 wide and `height`
// high on bone 0 with its skin points, and the caster record that stands it at a place.

#include "client/render/actor_passes.h"
#include "client/render/character_model_drawing.h"
#include "client/render/gpu_utilities.h"
#include "client/render/world_rendering_hooks.h"

#include <memory>
#include <vector>

namespace native::test
{

// One skin vertex as the skin input layout reads it (48 bytes).
struct ShadowQuadVertex
{
    float x, y, z;
    float weight;
    std::uint32_t indices;
    float nx, ny, nz;
    float u, v;
    float weight1, weight2;
};
// The vertex view uses this size as its stride: twelve 4-byte members with no padding.
static_assert(sizeof(ShadowQuadVertex) == 48);

inline Matrix4 ShadowFixtureTranslation(float x, float y, float z)
{
    // Vectors are rows multiplied from the left, so the translation sits in the fourth row.
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}

struct ShadowCasterQuad
{
    std::unique_ptr<platform::gpu::Resource> vertexBuffer, indexBuffer;
    std::shared_ptr<UploadedCharacterModel> model;
    platform::gpu::DescriptorHeap* heap = nullptr; // texture 0 of it is the quad's

    ProjectedShadow at(float x, float z) const
    {
        ProjectedShadow caster;
        // DrawProjectedShadows passes over casters that are not large.
        caster.large = true;
        caster.model = model;
        caster.heap = heap;
        // One identity matrix is the pose for bone 0, matching the mesh's single bind matrix.
        caster.palette = {ShadowFixtureTranslation(0, 0, 0)};
        caster.world = ShadowFixtureTranslation(x, 0, z);
        caster.position = {x, 0, z};
        caster.centre = caster.position;
        return caster;
    }
};

inline ShadowCasterQuad CreateShadowCasterQuad(platform::gpu::Device& device,
                                               platform::gpu::DescriptorHeap& heap, float height)
{
    const ShadowQuadVertex vertices[4] = {{-1, 0, 0, 1, 0, 0, 0, -1, 0, 1, 0, 0},
                                          {1, 0, 0, 1, 0, 0, 0, -1, 1, 1, 0, 0},
                                          {1, height, 0, 1, 0, 0, 0, -1, 1, 0, 0, 0},
                                          {-1, height, 0, 1, 0, 0, 0, -1, 0, 0, 0, 0}};
    const std::uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    ShadowCasterQuad out;
    out.heap = &heap;
    CreateLoginBuffer(device, out.vertexBuffer, vertices, sizeof vertices);
    CreateLoginBuffer(device, out.indexBuffer, indices, sizeof indices);
    out.model = std::make_shared<UploadedCharacterModel>();
    CharacterMesh mesh;
    mesh.vertexView = {out.vertexBuffer->gpuVirtualAddress(), sizeof vertices, sizeof(ShadowQuadVertex)};
    mesh.indexView = {out.indexBuffer->gpuVirtualAddress(), sizeof indices, platform::gpu::Format::R32Uint};
    mesh.indexCount = 6;
    mesh.bones.bindMatrices = {ShadowFixtureTranslation(0, 0, 0)};
    auto points = std::make_shared<std::vector<ShadowSkinPoint>>();
    // The full weight goes to the first bone; the two zero weights are skipped when the extent is
    // measured.
    for (const ShadowQuadVertex& v : vertices)
        points->push_back({{v.x, v.y, v.z}, {0, 0, 0}, {1, 0, 0}});
    mesh.shadowPoints = points;
    // Without a palette buffer in the frame's slot the silhouette pass would leave this mesh out.
    CreateCharacterPaletteBuffers(device, mesh);
    out.model->model.meshes.push_back(std::move(mesh));
    // PartShown hides a mesh that has no entry in the chosen list, so the quad is set up to cast
    // with the helmet option off.
    out.model->model.visibleWithoutHelmet = {true};
    return out;
}

} // namespace native::test
