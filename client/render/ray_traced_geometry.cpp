/*
 * Decides whether a mesh's arrays can be traced, separating a shape that is merely untraceable
 * (false) from an index that is broken (exception).
 */
#include "client/render/ray_traced_geometry.h"

#include "client/render/static_scene_geometry.h"

#include <algorithm>
#include <stdexcept>

namespace native
{

bool CheckRayTracedGeometry(const OpaqueStaticMesh* mesh)
{
    if (mesh == nullptr || mesh->indices.empty() || mesh->indices.size() % 3 != 0 || mesh->positions.size() % 3 != 0)
        return false;
    // Twelve floats give 4 vertices, so index 3 is the last one taken and index 4 throws.
    const std::uint64_t vertices = mesh->positions.size() / 3;
    if (std::any_of(mesh->indices.begin(), mesh->indices.end(),
                    [vertices](std::uint32_t index) { return index >= vertices; }))
        throw std::runtime_error("Modern ray tracing index outside its vertices");
    return true;
}

} // namespace native
