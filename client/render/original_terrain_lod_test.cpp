#include "client/render/original_terrain_lod.h"

#include "client/render/view_culling.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <utility>

namespace native
{
namespace
{

std::vector<std::uint16_t> FlatSamples(std::uint32_t extent, std::uint16_t value = 10000)
{
    return std::vector<std::uint16_t>(std::size_t{extent} * extent, value);
}

// Every patch's leaves in global cell coordinates.
using LodTriangle = std::array<std::pair<std::int32_t, std::int32_t>, 3>;
std::vector<LodTriangle> LodLeaves(const OriginalTerrainLod& lod)
{
    std::vector<LodTriangle> triangles;
    for (std::size_t patch = 0; patch < lod.patches.size(); ++patch)
    {
        std::vector<std::uint32_t> indices;
        for (std::uint32_t by = 0; by < 32; ++by)
            for (std::uint32_t bx = 0; bx < 32; ++bx)
                lod.emitBlock(patch, bx, by, indices);
        const auto ox = static_cast<std::int32_t>(512 * (patch % lod.patchesPerSide));
        const auto oy = static_cast<std::int32_t>(512 * (patch / lod.patchesPerSide));
        for (std::size_t i = 0; i + 2 < indices.size(); i += 3)
        {
            LodTriangle t;
            for (int c = 0; c < 3; ++c)
                t[c] = {ox + static_cast<std::int32_t>(indices[i + c] % 513),
                        oy + static_cast<std::int32_t>(indices[i + c] / 513)};
            triangles.push_back(t);
        }
    }
    return triangles;
}

// A crack shows as an edge with one triangle inside the terrain (a T-junction); every emitted
// triangle also keeps one winding.
void ExpectConformingMesh(const OriginalTerrainLod& lod)
{
    const std::int32_t side = static_cast<std::int32_t>(lod.extent - 1);
    std::map<std::pair<std::pair<std::int32_t, std::int32_t>, std::pair<std::int32_t, std::int32_t>>, int> edges;
    for (const LodTriangle& t : LodLeaves(lod))
    {
        const auto [a, b, c] = t;
        EXPECT_LE((b.first - a.first) * (c.second - a.second) - (c.first - a.first) * (b.second - a.second), 0);
        for (int e = 0; e < 3; ++e)
        {
            auto p = t[e], q = t[(e + 1) % 3];
            if (q < p)
                std::swap(p, q);
            ++edges[{p, q}];
        }
    }
    const auto onBorder = [&](std::int32_t v) { return v == 0 || v == side; };
    for (const auto& [edge, count] : edges)
    {
        const auto [p, q] = edge;
        const bool border = (p.first == q.first && onBorder(p.first)) || (p.second == q.second && onBorder(p.second));
        ASSERT_EQ(border ? 1 : 2, count) << "edge (" << p.first << "," << p.second << ")-(" << q.first << ","
                                          << q.second << ")";
    }
}

std::size_t BlockTriangles(const OriginalTerrainLod& lod, std::size_t patch, std::uint32_t bx, std::uint32_t by)
{
    std::vector<std::uint32_t> indices;
    lod.emitBlock(patch, bx, by, indices);
    return indices.size() / 3;
}

TEST(OriginalTerrainLod, BuildsWholePatchesOnly)
{
    EXPECT_EQ(1u, OriginalTerrainLod::build(FlatSamples(513), 513).patchesPerSide);
    const OriginalTerrainLod four = OriginalTerrainLod::build(FlatSamples(1025), 1025);
    EXPECT_EQ(2u, four.patchesPerSide);
    ASSERT_EQ(4u, four.patches.size());
    std::vector<std::uint32_t> all;
    four.emitAll(all);
    EXPECT_EQ(4u * 2048 * 3, all.size()); // two roots per block

    for (const auto& [extent, count] : std::vector<std::pair<std::uint32_t, std::size_t>>{
             {512, 512 * 512}, {514, 514 * 514}, {1024, 1024 * 1024}, {513, 263'168}})
        EXPECT_THROW(
            {
                try
                {
                    OriginalTerrainLod::build(std::vector<std::uint16_t>(count), extent);
                }
                catch (const std::invalid_argument& e)
                {
                    EXPECT_STREQ("Original terrain LOD requires complete 1024-unit patches", e.what());
                    throw;
                }
            },
            std::invalid_argument)
            << extent;
    EXPECT_THROW(four.emitBlock(4, 0, 0, all), std::out_of_range);
    EXPECT_THROW(four.emitBlock(0, 32, 0, all), std::out_of_range);
}

TEST(OriginalTerrainLod, LinksRootLegsAcrossPatchBordersAndNotPastTheTerrain)
{
    const OriginalTerrainLod lod = OriginalTerrainLod::build(FlatSamples(1025), 1025);
    const TerrainLodBlock& lastOfFirst = lod.patches[0][5 * 32 + 31];
    const TerrainLodBlock& firstOfSecond = lod.patches[1][5 * 32 + 0];
    EXPECT_EQ(firstOfSecond.leftRoot, lod.at(lastOfFirst.rightRoot).leftNeighbour);
    EXPECT_EQ(lastOfFirst.rightRoot, lod.at(firstOfSecond.leftRoot).leftNeighbour);
    const TerrainLodBlock& bottomOfFirst = lod.patches[0][31 * 32 + 3];
    EXPECT_EQ(lod.patches[2][3].leftRoot, lod.at(bottomOfFirst.rightRoot).rightNeighbour);
    const TerrainLodBlock& corner = lod.patches[0][0];
    EXPECT_EQ(-1, lod.at(corner.leftRoot).leftNeighbour);
    EXPECT_EQ(-1, lod.at(corner.leftRoot).rightNeighbour);
    EXPECT_EQ(corner.rightRoot, lod.at(corner.leftRoot).baseNeighbour);
}

TEST(OriginalTerrainLod, ErrorTablesHoldHalfTheHypotenuseErrorPlusOne)
{
    std::vector<std::uint16_t> samples = FlatSamples(513, 0);
    samples[8 * 513 + 8] = 10000;        // the centre of block (0, 0): 5000 x 0.02 = 100
    samples[8 * 513 + 24] = 65535;       // block (1, 0): 655 wraps to 143 in 8 bits
    samples[100 * 513 + 100] = 20000;    // block (6, 6), not a hypotenuse centre of the roots
    const OriginalTerrainLod lod = OriginalTerrainLod::build(samples, 513);
    const TerrainLodBlock& bump = lod.patches[0][0];
    EXPECT_EQ(101, bump.leftError[1]);
    EXPECT_EQ(101, bump.rightError[1]);
    EXPECT_EQ(0, bump.leftError[0]);
    EXPECT_EQ(144, lod.patches[0][1].leftError[1]);
    for (std::size_t p = 1; p < 32; ++p)
        EXPECT_EQ(1, lod.patches[0][2].leftError[p]) << p; // flat
    // A sample inside the block shows in the root's entry through the deeper positions.
    const TerrainLodBlock& inner = lod.patches[0][6 * 32 + 6];
    EXPECT_GT(inner.leftError[1] + inner.rightError[1], 2);
    EXPECT_FLOAT_EQ(-200.0f, inner.minHeight);
    EXPECT_FLOAT_EQ(200.0f, inner.maxHeight);
}

TEST(OriginalTerrainLod, RefinesByDistanceWithoutCracksAndMergesBack)
{
    OriginalTerrainLod lod = OriginalTerrainLod::build(FlatSamples(1025), 1025);
    const std::size_t rootNodes = lod.nodes.size();
    // The viewer near the corner the four patches share, in world units.
    const float eyeX = 1030, eyeZ = 1000;
    // Diamonds merge only as pairs, so a coarser mesh settles over a few frames.
    const auto refineAll = [&](float x, float z)
    {
        for (int frame = 0; frame < 8; ++frame)
            for (std::size_t patch = 0; patch < 4; ++patch)
            {
                const float vx = (x - 1024.0f * float(patch % 2)) * 0.5f;
                const float vy = (z - 1024.0f * float(patch / 2)) * 0.5f;
                for (std::uint32_t block = 0; block < 1024; ++block)
                    lod.refineBlock(patch, block, vx, vy);
            }
    };
    refineAll(eyeX, eyeZ);
    ExpectConformingMesh(lod);
    // Within 89 cells everything is at depth 6; from 159 cells on a flat block is two roots.
    EXPECT_EQ(64u, BlockTriangles(lod, 3, 0, 0));
    EXPECT_EQ(64u, BlockTriangles(lod, 0, 31, 31));
    EXPECT_EQ(2u, BlockTriangles(lod, 0, 0, 0));
    EXPECT_EQ(2u, BlockTriangles(lod, 3, 31, 31));

    // An unchanged viewer changes nothing.
    std::vector<std::uint32_t> first, second;
    lod.emitAll(first);
    refineAll(eyeX, eyeZ);
    lod.emitAll(second);
    EXPECT_EQ(first, second);

    // Walking away merges everything near the old place back into roots; nodes are reused.
    refineAll(100, 100);
    ExpectConformingMesh(lod);
    EXPECT_EQ(2u, BlockTriangles(lod, 3, 0, 0));
    EXPECT_EQ(64u, BlockTriangles(lod, 0, 1, 1));
    const std::size_t grown = lod.nodes.size();
    for (int round = 0; round < 3; ++round)
    {
        refineAll(eyeX, eyeZ);
        refineAll(100, 100);
    }
    EXPECT_EQ(grown, lod.nodes.size());
    EXPECT_GT(grown, rootNodes);
}

TEST(OriginalTerrainLod, RoughGroundSplitsFartherThanFlatGround)
{
    std::vector<std::uint16_t> samples = FlatSamples(513, 10000);
    for (std::uint32_t y = 0; y < 513; ++y)
        for (std::uint32_t x = 0; x < 513; ++x)
            if (x >= 256) // a rough east half
                samples[y * 513 + x] = static_cast<std::uint16_t>(10000 + (x * 7919u + y * 104729u) % 20000);
    OriginalTerrainLod lod = OriginalTerrainLod::build(samples, 513);
    for (std::uint32_t block = 0; block < 1024; ++block)
        lod.refineBlock(0, block, 256, 0); // on the north edge, between the halves
    ExpectConformingMesh(lod);
    // Same distance (200 cells) west and east: only the rough block is split by its error.
    EXPECT_EQ(2u, BlockTriangles(lod, 0, 3, 12));
    EXPECT_GT(BlockTriangles(lod, 0, 28, 12), 2u);
}

TEST(OriginalTerrainLod, VisibilityPassCollapsesBlocksThatLeaveTheView)
{
    OriginalTerrainLod lod = OriginalTerrainLod::build(FlatSamples(513), 513);
    FrustumPlanes everywhere;
    for (auto& plane : everywhere.planes)
        plane = {0, 0, 0, 1};
    CullAndRefineTerrainLod(lod, everywhere, 512, 512);
    EXPECT_TRUE(lod.patches[0][0].visible);
    EXPECT_EQ(64u, BlockTriangles(lod, 0, 16, 16));

    // Only x < 300 is inside: the viewer's block leaves the view and goes back to its roots.
    FrustumPlanes west = everywhere;
    west.planes[1] = {-1, 0, 0, 300};
    for (int frame = 0; frame < 8; ++frame)
        CullAndRefineTerrainLod(lod, west, 512, 512);
    EXPECT_FALSE(lod.patches[0][16 * 32 + 16].visible);
    EXPECT_TRUE(lod.patches[0][16 * 32 + 5].visible);
    EXPECT_EQ(2u, BlockTriangles(lod, 0, 16, 16));
    ExpectConformingMesh(lod);
}

TEST(OriginalTerrainLod, VisibilityPassTestsEachBlocksBoxAndRefinesInPatchCells)
{
    OriginalTerrainLod lod = OriginalTerrainLod::build(FlatSamples(1025), 1025);
    // A box 0 <= x <= 64 over the whole height: block columns 0 and 1 of the western patches are
    // inside; column 2 starts at x = 64, where its nearest corner only touches the plane.
    FrustumPlanes box;
    box.planes = {{{1, 0, 0, 0}, {-1, 0, 0, 64}, {0, 0, 1, 0}, {0, 0, -1, 2048}, {0, 1, 0, 1000}, {0, -1, 0, 1000}}};
    CullAndRefineTerrainLod(lod, box, 40, 1060);
    for (const std::size_t patch : {0u, 2u})
    {
        EXPECT_TRUE(lod.patches[patch][5 * 32 + 0].visible);
        EXPECT_TRUE(lod.patches[patch][5 * 32 + 1].visible);
        EXPECT_FALSE(lod.patches[patch][5 * 32 + 2].visible);
    }
    EXPECT_FALSE(lod.patches[1][0].visible);
    // The viewer stands in patch 2 at its cells (20, 18): the block there is at its finest.
    EXPECT_EQ(64u, BlockTriangles(lod, 2, 1, 1));
    EXPECT_EQ(2u, BlockTriangles(lod, 0, 0, 0));
}

} // namespace
} // namespace native
