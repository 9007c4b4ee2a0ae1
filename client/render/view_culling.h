#pragma once
// Culling against the camera: the six planes of a view-projection matrix, spheres against them,
// and the cells of the terrain's 1024-unit patches.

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

inline constexpr std::uint32_t kTerrainPatchSize = 1024;

struct TerrainCell
{
    std::int32_t firstRoot = 0;
    std::int32_t secondRoot = 0;
    float minHeight = 0;
    float maxHeight = 0;
    std::uint8_t visible = 0;
};

// The terrain's level-of-detail hooks: collapse one triangle's subdivision, refine a visible
// cell (patch, cell, halved camera offset inside the patch).
struct TerrainLodHooks
{
    std::function<void(std::int32_t root)> collapseTriangle;
    std::function<void(std::uint32_t patch, std::uint32_t cell, float offsetX, float offsetZ)> refineCell;
};

// cells: kTerrainCellsPerPatch per patch, patches row by row.
void CullTerrainCells(std::span<TerrainCell> cells, std::uint32_t patchesPerRow, float cellSize,
                      float cameraX, float cameraZ, const FrustumPlanes& frustum,
                      const TerrainLodHooks& hooks);

} // namespace native
