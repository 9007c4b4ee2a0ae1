/*
 * Checks the cell order and the index list against a fake terrain whose triangles can be worked
 * out by hand. One list is filled and then rebuilt with nothing visible, so that left-over ranges
 * would show.
 */
#include "client/render/terrain_cell_indices.h"

#include <gtest/gtest.h>

#include <set>

namespace native
{
namespace
{

// Visible cells emit one triangle numbered after their row and column.
class FakeTerrain : public TerrainCellSource
{
  public:
    std::size_t patches = 1;
    std::set<std::tuple<std::size_t, std::uint32_t, std::uint32_t>> visible;
    std::size_t patchCount() const override { return patches; }
    bool cellVisible(std::size_t patch, std::uint32_t row, std::uint32_t column) const override
    {
        return visible.count({patch, row, column}) != 0;
    }
    void appendCellTriangles(std::size_t, std::uint32_t row, std::uint32_t column,
                             std::vector<std::uint32_t>& indices) const override
    {
        // The cell's first corner in a grid 513 vertices wide, 16 vertices to a cell: row 0,
        // column 4 gives 64, 65 and 577.
        const std::uint32_t v = row * 16 * 513 + column * 16;
        indices.insert(indices.end(), {v, v + 1, v + 513});
    }
};

TEST(TerrainCellIndices, CellsAreVisitedInFourByFourTiles)
{
    // 17 is 16 + 1: the second tile, then the second column inside it.
    EXPECT_EQ((std::pair<std::uint32_t, std::uint32_t>{0, 5}), TerrainCellOfStep(17));
    EXPECT_EQ((std::pair<std::uint32_t, std::uint32_t>{1, 0}), TerrainCellOfStep(4));
    EXPECT_EQ((std::pair<std::uint32_t, std::uint32_t>{4, 0}), TerrainCellOfStep(128));
    EXPECT_EQ((std::pair<std::uint32_t, std::uint32_t>{31, 31}), TerrainCellOfStep(1023));
}

TEST(TerrainCellIndices, VisibleCellsAreAppendedInVisitOrderWithTheirRanges)
{
    FakeTerrain terrain;
    terrain.patches = 2;
    // Columns 0, 4 and 5 of row 0 are steps 0, 16 and 17, so patch 0 lists column 0 first and its
    // six indices precede patch 1's three.
    terrain.visible = {{0, 0, 4}, {0, 0, 0}, {1, 0, 5}};
    TerrainCellIndexList list;
    BuildTerrainCellIndexList(terrain, list);
    EXPECT_EQ((std::vector<std::uint64_t>{0, 6, 9}), list.patchStart);
    EXPECT_EQ((std::vector<std::uint32_t>{0, 1, 513, 64, 65, 577, 80, 81, 593}), list.indices);
    EXPECT_EQ((std::pair<std::uint32_t, std::uint32_t>{0, 3}), list.cellRanges[0][0]);
    EXPECT_EQ((std::pair<std::uint32_t, std::uint32_t>{3, 3}), list.cellRanges[0][16]);
    // The offset is 0 although the triangle sits at 6 in the list, because ranges count from their
    // patch's start.
    EXPECT_EQ((std::pair<std::uint32_t, std::uint32_t>{0, 3}), list.cellRanges[1][17]);
    EXPECT_EQ((std::pair<std::uint32_t, std::uint32_t>{0, 0}), list.cellRanges[1][16]);

    // A view that sees nothing empties the list and clears the old ranges.
    terrain.visible.clear();
    BuildTerrainCellIndexList(terrain, list);
    EXPECT_TRUE(list.indices.empty());
    EXPECT_EQ((std::vector<std::uint64_t>{0, 0, 0}), list.patchStart);
    EXPECT_EQ((std::pair<std::uint32_t, std::uint32_t>{0, 0}), list.cellRanges[0][16]);
}

} // namespace
} // namespace native
