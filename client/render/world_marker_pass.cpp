/*
 * Turns the frame's marker indicators into meshes, packs those into one vertex and index buffer,
 * and records a single indexed draw for them. The three functions run in that order, and the
 * optional buffers are empty when there is nothing to draw. The draw leaves the root signature and
 * primitive topology to the caller, who must set them beforehand.
 */
#include "client/render/world_marker_pass.h"

#include "client/render/scene_pass_helpers.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <array>
#include <cstring>
#include <numeric>

namespace native
{

void CollectMarkerIndicatorDrawItems(const std::vector<UiWorldMarker>& indicators, const MarkerCamera& camera,
                                     const MarkerGroundQuery& ground, std::vector<MarkerMesh>& items)
{
    for (const UiWorldMarker& placed : indicators)
    {
        WorldMarker marker;
        marker.position = {placed.position[0], placed.position[1], placed.position[2]};
        marker.heightOffset = placed.heightOffset;
        marker.ringRadius = placed.ringRadius;
        marker.fixedHeight = placed.fixedHeight;
        marker.beam = placed.beam;
        marker.symbol = placed.symbol;
        marker.colour = placed.colour;
        // Serves as the ground height at every point when there is no ground query, so the mesh
        // builder still gets a callable.
        const float ownHeight = marker.position[1];
        items.push_back(BuildWorldMarkerMesh(marker, camera, [&](float x, float z)
                                             { return ground ? ground(x, z) : ownHeight; }));
    }
}

std::optional<StaticMeshBuffers> BuildWorldMarkerBuffers(platform::gpu::Device& device,
                                                         const std::vector<MarkerMesh>& meshes)
{
    std::vector<std::uint8_t> vertices;
    for (const MarkerMesh& mesh : meshes)
    {
        const std::vector<MarkerVertex>& v = mesh.vertices.vertices();
        const std::size_t at = vertices.size();
        vertices.resize(at + v.size() * sizeof(MarkerVertex));
        // An empty vector may return a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!v.empty())
            std::memcpy(vertices.data() + at, v.data(), v.size() * sizeof(MarkerVertex));
    }
    if (vertices.empty())
        return std::nullopt;
    // Vertices are not shared, so the indices simply count up: six vertices give 0 to 5, in 24
    // bytes.
    std::vector<std::uint32_t> order(vertices.size() / sizeof(MarkerVertex));
    std::iota(order.begin(), order.end(), 0u);
    std::vector<std::uint8_t> indices(order.size() * sizeof(std::uint32_t));
    std::memcpy(indices.data(), order.data(), indices.size());
    return CreateStaticMeshBuffers(device, vertices, indices);
}

void DrawWorldMarkers(SceneDescriptorState& descriptors, platform::gpu::CommandList& list,
                      const StaticMeshBuffers& markers, TextureBinding white, platform::gpu::PipelineState& blended,
                      const Matrix4& viewProjection)
{
    // Returning before the first command leaves the list's state and the bound heap unchanged.
    if (!white.enabled || markers.indexCount == 0)
        return;
    SetTransform(list, viewProjection);
    // Material (0, 0, 0, 1): the vertex alphas as they are, with no alpha test.
    const std::array<float, 4> uv{1, 1, 0, 0};
    const std::array<float, 4> material{0, 0, 0, 1};
    list.setGraphicsRoot32BitConstants(0, 4, uv.data(), 16);
    list.setGraphicsRoot32BitConstants(0, 4, material.data(), 20);
    list.setPipelineState(blended);
    platform::gpu::DescriptorHeap& heap = *descriptors.sceneHeap;
    // The heap has to be bound before a table that points into it is set; when it was the last one
    // bound, the call is skipped.
    if (descriptors.lastBoundHeap != &heap)
        BindSceneDescriptors(descriptors, list, heap);
    // The index is widened to 64 bits before multiplying; descriptor 5 with an increment of 32
    // lies 160 bytes in.
    list.setGraphicsRootDescriptorTable(
        1, {heap.gpuStart().ptr + std::uint64_t(white.descriptor) * descriptors.descriptorIncrement});
    list.iaSetVertexBuffers(0, 1, &markers.vertexView);
    list.iaSetIndexBuffer(&markers.indexView);
    list.drawIndexedInstanced(markers.indexCount, 1, 0, 0, 0);
}

} // namespace native
