#include "client/render/view_culling.h"

#include <gtest/gtest.h>

#include <vector>

namespace native
{
namespace
{

constexpr std::array<float, 16> kViewCullingIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(FrustumPlanes, IdentityGivesTheClipBox)
{
    FrustumPlanes f;
    f.planes[0] = {9, 9, 9, 9};
    ExtractFrustumPlanes(f, kViewCullingIdentity);
    const std::array<std::array<float, 4>, 6> want = {
        {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 0}, {0, 0, -1, 1}}};
    for (int p = 0; p < 6; ++p)
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(want[p][k], f.planes[p][k]) << p << "," << k;

    // Planes are normalised; a degenerate one is left as it is.
    std::array<float, 16> scaled = kViewCullingIdentity;
    scaled[0] = 3; // x column scaled: left = (3, 0, 0, 1) -> (1, 0, 0, 1/3)
    ExtractFrustumPlanes(f, scaled);
    EXPECT_FLOAT_EQ(1.0f / 3.0f, f.planes[0][3]);
    ExtractFrustumPlanes(f, std::array<float, 16>{});
    EXPECT_EQ((std::array<float, 4>{0, 0, 0, 0}), f.planes[5]);
}

TEST(FrustumPlanes, SphereClassificationTestsNearFirst)
{
    FrustumPlanes f;
    ExtractFrustumPlanes(f, kViewCullingIdentity);
    struct Case
    {
        float x, y, z, r;
        std::int32_t want;
    };
    for (const Case& c : {Case{0, 0, 0.5f, 0.1f, -1}, Case{0, 0, -0.05f, 0.1f, -1},
                          Case{0, 0, -0.5f, 0.1f, 0}, Case{0, 0, 1.5f, 0.1f, 1}, Case{2, 0, 0.5f, 0.1f, 2},
                          Case{0, -2, 0.5f, 0.1f, 2}, Case{5, 0, -0.5f, 0.1f, 0}})
        EXPECT_EQ(c.want, f.classifySphere(c.x, c.y, c.z, c.r)) << c.x << " " << c.y << " " << c.z;
}

TEST(TerrainCells, OutsideCellsCollapseVisibleOnesRefine)
{
    // A box frustum 0 <= x <= 64, 0 <= z <= 1024 and any height: planes written directly.
    FrustumPlanes f;
    f.planes = {
        {{1, 0, 0, 0}, {-1, 0, 0, 64}, {0, 0, 1, 0}, {0, 0, -1, 1024}, {0, 1, 0, 1000}, {0, -1, 0, 1000}}};
    std::vector<TerrainCell> cells(2 * kTerrainCellsPerPatch);
    for (std::size_t n = 0; n < cells.size(); ++n)
        cells[n] =
            TerrainCell{static_cast<std::int32_t>(2 * n), static_cast<std::int32_t>(2 * n + 1), 0, 10, 7};
    std::vector<std::int32_t> collapsed;
    std::vector<std::uint32_t> refined;
    float lastOx = 0, lastOz = 0;
    TerrainLodHooks hooks;
    hooks.collapseTriangle = [&](std::int32_t root) { collapsed.push_back(root); };
    hooks.refineCell = [&](std::uint32_t patch, std::uint32_t cell, float ox, float oz)
    {
        refined.push_back(patch * kTerrainCellsPerPatch + cell);
        lastOx = ox;
        lastOz = oz;
    };
    CullTerrainCells(cells, 2, 32.0f, 100.0f, 50.0f, f, hooks);
    // Columns 0 and 1 of patch 0 are inside; column 2 starts at x = 64, where its far corner
    // only touches the right plane, and is culled like everything in patch 1.
    std::vector<std::uint32_t> want;
    for (std::uint32_t row = 0; row < 32; ++row)
        for (std::uint32_t column : {0u, 1u})
            want.push_back(row * 32 + column);
    EXPECT_EQ(want, refined);
    EXPECT_EQ(50.0f, lastOx);
    EXPECT_EQ(25.0f, lastOz);
    EXPECT_EQ(1, cells[0].visible);
    EXPECT_EQ(0, cells[2].visible);
    EXPECT_EQ(0, cells[kTerrainCellsPerPatch].visible);
    EXPECT_EQ(2 * (cells.size() - want.size()), collapsed.size());
    EXPECT_EQ(4, collapsed[0]); // cell 2: its first then its second triangle
    EXPECT_EQ(5, collapsed[1]);
}

} // namespace
} // namespace native
