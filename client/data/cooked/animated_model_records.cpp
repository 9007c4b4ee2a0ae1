/*
 * Checks a filled vertex-animated model and throws at the first broken rule. Limits of the whole
 * model come first, then the meshes in order, with sizes compared before the indices and vertices
 * are walked. A running total carries the frame vertices from one mesh to the next.
 */
#include "client/data/cooked/animated_model_records.h"

#include <cmath>
#include <stdexcept>

namespace native
{

void ValidateVaniModel(const VaniModel& model)
{
    if (model.meshes.size() > kVaniMaxMeshes)
    {
        throw std::runtime_error("VANI mesh budget exceeded");
    }
    // Without meshes the frame count does not matter, so even 0 or a negative count passes.
    if (model.meshes.empty())
    {
        return;
    }
    if (model.frameCount <= 0)
    {
        throw std::runtime_error("VANI model has meshes but no frames");
    }
    std::uint64_t total = 0;
    for (const VaniMesh& mesh : model.meshes)
    {
        if (mesh.indices.empty() || mesh.indices.size() % 3 != 0)
        {
            throw std::runtime_error("VANI mesh has no faces");
        }
        if (mesh.vertexCount <= 0)
        {
            throw std::runtime_error("Invalid VANI vertex count");
        }
        // Both factors are positive 32-bit values here, so the 64-bit product cannot overflow.
        const std::uint64_t frameVertices =
            static_cast<std::uint64_t>(mesh.vertexCount) * static_cast<std::uint64_t>(model.frameCount);
        total += frameVertices;
        if (total > kVaniMaxFrameVertices)
        {
            throw std::runtime_error("VANI frame vertex budget exceeded");
        }
        if (mesh.frameVertices.size() != frameVertices || mesh.normals.size() != frameVertices)
        {
            throw std::runtime_error("VANI frames do not match the vertex count");
        }
        for (const std::uint32_t index : mesh.indices)
        {
            // The cast keeps the value because the count was found positive above; with 3
            // vertices, index 3 is already refused.
            if (index >= static_cast<std::uint32_t>(mesh.vertexCount))
            {
                throw std::runtime_error("VANI index outside its vertex buffer");
            }
        }
        for (const VaniFrameVertex& vertex : mesh.frameVertices)
        {
            if (std::isnan(vertex.u) || std::isnan(vertex.v))
            {
                throw std::runtime_error("VANI UV is NaN");
            }
        }
    }
}

} // namespace native
