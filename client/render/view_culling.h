#pragma once
// Culling against the camera: the six planes of a view-projection matrix and spheres against
// them (the terrain's blocks are culled by its level of detail, original_terrain_lod.h).

#include "client/render/terrain_cell_indices.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace native
{

struct FrustumPlanes
{
    // left, right, bottom, top, near, far; inside where a*x + b*y + c*z + d >= 0.
    std::array<std::array<float, 4>, 6> planes{};

    // 0: outside the near plane, 1: outside the far plane, 2: outside a side plane, -1: otherwise.
    std::int32_t classifySphere(float x, float y, float z, float radius) const;
};

// matrix: row-major, row vectors (clip = v x M), depth 0..1.
void ExtractFrustumPlanes(FrustumPlanes& out, const std::array<float, 16>& matrix);

} // namespace native
