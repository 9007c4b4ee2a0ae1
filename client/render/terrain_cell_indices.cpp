/*
 * Walks the 1024 steps of each patch, maps a step to its cell and asks the terrain whether that
 * cell shows. The terrain appends a visible cell's indices to one shared vector, whose growth
 * gives the cell's range.
 */
#include "client/render/terrain_cell_indices.h"

#include <algorithm>

namespace native
{

std::pair<std::uint32_t, std::uint32_t> TerrainCellOfStep(std::uint32_t k)
{
    // Bits 0-1 and 2-3 of k are the column and row inside a tile, bits 4-6 and 7-9 the tile's own:
    // k = 17 gives row 0, column 4 + 1 = 5.
    const std::uint32_t row = ((k >> 2) & 3) | (((k >> 7) & 7) << 2);
    const std::uint32_t column = (k & 3) | (((k >> 4) & 7) << 2);
    return {row, column};
}

void BuildTerrainCellIndexList(const TerrainCellSource& terrain, TerrainCellIndexList& list)
{
    const std::size_t patches = terrain.patchCount();
    list.indices.clear();
    list.patchStart.assign(patches + 1, 0);
    list.cellRanges.resize(patches);
    // Hidden cells are skipped below, so without this reset they would keep the previous build's
    // ranges.
    for (auto& ranges : list.cellRanges)
    {
        if (ranges.size() != kTerrainCellsPerPatch)
            ranges.assign(kTerrainCellsPerPatch, {0, 0});
        else
            std::fill(ranges.begin(), ranges.end(), std::pair<std::uint32_t, std::uint32_t>{0, 0});
    }
    for (std::size_t j = 0; j < patches; ++j)
    {
        list.patchStart[j] = list.indices.size();
        for (std::uint32_t k = 0; k < kTerrainCellsPerPatch; ++k)
        {
            const auto [row, column] = TerrainCellOfStep(k);
            if (!terrain.cellVisible(j, row, column))
                continue;
            const std::size_t before = list.indices.size();
            terrain.appendCellTriangles(j, row, column, list.indices);
            list.cellRanges[j][k] = {static_cast<std::uint32_t>(before - list.patchStart[j]),
                                     static_cast<std::uint32_t>(list.indices.size() - before)};
        }
    }
    // The closing total lets the last patch's count be taken as a difference too.
    list.patchStart[patches] = list.indices.size();
}

} // namespace native
