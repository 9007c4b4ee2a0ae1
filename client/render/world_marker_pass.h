#pragma once
// The world markers of a frame drawn over the scene: every marker's mesh (ring, beam, disc and
// symbol) gathered into one vertex buffer and drawn in one blended, depth-tested draw with the
// white texture, so the vertex colours and alphas show as they are.

#include "client/render/gpu_utilities.h"
#include "client/render/static_scene_passes.h"
#include "client/world/world_marker_mesh.h"
#include "platform/gpu/gpu.h"

#include <vector>

namespace native
{

struct UiWorldMarker;

// The frame's marker indicators as draw items of the marker pass, one each in list order,
// appended to `items`. Without the world's heights (`ground` null) a ring lies at its marker's
// own height.
void CollectMarkerIndicatorDrawItems(const std::vector<UiWorldMarker>& indicators, const MarkerCamera& camera,
                                     const MarkerGroundQuery& ground, std::vector<MarkerMesh>& items);

// The meshes' vertices in order as one mesh (indices 0..n-1); none without vertices. The caller
// keeps the buffers until the GPU is done with them.
std::optional<StaticMeshBuffers> BuildWorldMarkerBuffers(platform::gpu::Device& device,
                                                         const std::vector<MarkerMesh>& meshes);

// One draw under the view-projection with the blended pipeline and the white texture.
void DrawWorldMarkers(SceneDescriptorState& descriptors, platform::gpu::CommandList& list,
                      const StaticMeshBuffers& markers, TextureBinding white, platform::gpu::PipelineState& blended,
                      const Matrix4& viewProjection);

} // namespace native
