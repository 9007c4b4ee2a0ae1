#pragma once
// The per-frame index list of the original terrain: the triangles of the visible cells of every
// patch, cells visited in 4 x 4 tiles, with where each patch and each cell starts.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace native
{

inline constexpr std::uint32_t kTerrainCellsPerPatch = 1024;
inline constexpr std::uint32_t kTerrainCellsPerRow = 32;

// The terrain as the list builder sees it after the visibility and tessellation pass.
class TerrainCellSource
{
  public:
    virtual ~TerrainCellSource() = default;
    virtual std::size_t patchCount() const = 0;
    virtual bool cellVisible(std::size_t patch, std::uint32_t row, std::uint32_t column) const = 0;
    // Appends the cell's leaf triangles as vertex numbers row * 513 + column of the patch's grid.
    virtual void appendCellTriangles(std::size_t patch, std::uint32_t row, std::uint32_t column,
                                     std::vector<std::uint32_t>& indices) const = 0;
};

struct TerrainCellIndexList
{
    std::vector<std::uint32_t> indices;
    std::vector<std::uint64_t> patchStart; // one per patch plus the total
    // Per patch, (offset from the patch start, index count) per visiting step k (see
    // TerrainCellOfStep); (0, 0) for cells not drawn.
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> cellRanges;
};

// The cell of visiting step k: 4 x 4 tiles, tiles left to right, then downwards.
std::pair<std::uint32_t, std::uint32_t> TerrainCellOfStep(std::uint32_t k);

// Rebuilds list from the terrain's current visibility, reusing its storage.
void BuildTerrainCellIndexList(const TerrainCellSource& terrain, TerrainCellIndexList& list);

} // namespace native
