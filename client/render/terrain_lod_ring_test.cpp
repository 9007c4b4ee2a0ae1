#include "client/render/terrain_lod_ring.h"

#include "client/render/scene_passes.h"
#include "client/render/static_scene_passes.h"
#include "client/render/view_culling.h"
#include "platform/gpu/test_gpu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

namespace native
{
namespace
{

// A camera 20 units above the middle of a flat 1025 x 1025 field looking north and down.
Matrix4 TerrainRingViewProjection(const std::array<float, 3>& eye)
{
    const Matrix4 view = LookToMatrix(eye, {0, -0.5f, 1});
    return MultiplyMatrices(view, ScenePerspective(0.785398f, 1.25f, 0.1f, 400));
}

std::string RingError(TerrainLodRing& ring, OriginalTerrainLod& lod, platform::gpu::Device& device,
                      std::uint32_t slot)
{
    try
    {
        UpdateTerrainLodRing(ring, lod, device, TerrainRingViewProjection({1000, 20, 1000}), {1000, 20, 1000}, slot);
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "";
}

TEST(TerrainLodRing, SettlesAtAStillViewAndCopiesEachSlotOnce)
{
    platform::gpu::TestGpu gpu;
    OriginalTerrainLod lod = OriginalTerrainLod::build(std::vector<std::uint16_t>(1025 * 1025, 10000), 1025);
    TerrainLodRing ring;
    EXPECT_EQ("Terrain LOD frame slot outside its ring", RingError(ring, lod, *gpu.device, 3));
    EXPECT_EQ(0u, ring.rebuilds);

    // A new view refines and rebuilds; at the unchanged view the terrain is refined again until
    // a refinement changes nothing (or only splits and merges back what the one before did), and
    // from then on nothing is refined or rebuilt.
    std::uint32_t slot = 0;
    const auto still = [&]
    {
        UpdateTerrainLodRing(ring, lod, *gpu.device, TerrainRingViewProjection({1000, 20, 1000}), {1000, 20, 1000},
                             slot);
        slot = (slot + 1) % 3;
    };
    still();
    EXPECT_FALSE(ring.settled);
    EXPECT_EQ(1u, ring.rebuilds);
    for (int frame = 0; frame < 4 && !ring.settled; ++frame)
        still();
    ASSERT_TRUE(ring.settled);
    const std::uint64_t refinements = ring.refinements;
    const std::uint64_t culls = ring.culls;
    still();
    still();
    EXPECT_EQ(refinements, ring.refinements);
    EXPECT_LE(ring.rebuilds, refinements);
    // The same matrix over the same terrain is not culled again; the first view was culled once.
    EXPECT_EQ(1u, culls);
    EXPECT_EQ(culls, ring.culls);

    // After a walk the merges behind the viewer take a few frames before the view settles again.
    for (float z : {900.0f, 950.0f})
    {
        UpdateTerrainLodRing(ring, lod, *gpu.device, TerrainRingViewProjection({1000, 20, z}), {1000, 20, z}, slot);
        slot = (slot + 1) % 3;
    }
    EXPECT_EQ(culls + 2, ring.culls);
    for (int frame = 0; frame < 12 && !ring.settled; ++frame)
        still();
    ASSERT_TRUE(ring.settled);
    const std::uint64_t rebuilds = ring.rebuilds;
    const std::uint64_t settledRefinements = ring.refinements;
    const std::uint64_t copies = ring.copies;
    for (int frame = 0; frame < 6; ++frame)
    {
        UpdateTerrainLodRing(ring, lod, *gpu.device, TerrainRingViewProjection({1000, 20, 1000}), {1000, 20, 1000},
                             slot);
        slot = (slot + 1) % 3;
    }
    EXPECT_EQ(rebuilds, ring.rebuilds);
    EXPECT_EQ(settledRefinements, ring.refinements);
    // Each slot copies the last list once, on its own next use, and then never again.
    EXPECT_LE(ring.copies - copies, 3u);

    // The slot's buffer holds the list; each patch's view and runs point at its share.
    ASSERT_EQ(4u, ring.entries.size());
    const TerrainLodRingSlot& used = ring.slots[(slot + 2) % 3];
    ASSERT_GE(used.capacity, 4 * ring.list.indices.size());
    EXPECT_EQ(0, std::memcmp(used.mapped, ring.list.indices.data(), 4 * ring.list.indices.size()));
    for (std::size_t p = 0; p < 4; ++p)
    {
        const std::uint64_t start = ring.list.patchStart[p];
        const std::uint64_t count = ring.list.patchStart[p + 1] - start;
        const TerrainLodRingEntry& entry = ring.entries[p];
        EXPECT_EQ(count > 0 ? used.buffer->gpuVirtualAddress() + 4 * start : used.buffer->gpuVirtualAddress(),
                  entry.indexView.bufferLocation);
        EXPECT_EQ(count > 0 ? 4 * count : 4, entry.indexView.sizeInBytes);
        std::uint64_t sum = 0;
        for (const std::uint64_t run : entry.runs)
        {
            const std::uint64_t first = run & 0xFFFFFFFFu, n = run >> 32;
            if (n > 0)
            {
                EXPECT_LE(first + n, count);
            }
            sum += n;
        }
        EXPECT_EQ(count, sum);
    }
    // The camera looks north from near the middle: the patches behind it draw far less.
    EXPECT_LT(ring.list.patchStart[2] - ring.list.patchStart[0], ring.list.patchStart[4] - ring.list.patchStart[2]);
}

// Rolling hills over four patches, so that the refinement has work at every distance.
std::vector<std::uint16_t> TerrainRingHills()
{
    std::vector<std::uint16_t> heights(1025 * 1025);
    for (std::size_t z = 0; z < 1025; ++z)
        for (std::size_t x = 0; x < 1025; ++x)
            heights[z * 1025 + x] = static_cast<std::uint16_t>(
                10000 + 2500 * std::sin(0.043 * static_cast<double>(x)) * std::cos(0.031 * static_cast<double>(z)) +
                (x * 7 + z * 13) % 23);
    return heights;
}

TEST(TerrainLodRing, KeptListMatchesAListRefinedAndBuiltEveryFrame)
{
    // The ring's terrain next to a copy that is refined and listed afresh at every step; after
    // each step the ring's list, its slot's copy and its runs equal the fresh list. The steps
    // hold still, shake the view by an ulp (the camera's target following a character whose
    // resting height alternates by one), turn in place, walk away and back, change the trees
    // behind the ring's back and switch to another terrain and back.
    platform::gpu::TestGpu gpu;
    OriginalTerrainLod flat = OriginalTerrainLod::build(std::vector<std::uint16_t>(1025 * 1025, 10000), 1025);
    OriginalTerrainLod hills = OriginalTerrainLod::build(TerrainRingHills(), 1025);
    OriginalTerrainLod freshFlat = flat;
    OriginalTerrainLod freshHills = hills;
    TerrainLodRing ring;
    std::uint32_t slot = 0;
    int step = 0;
    const auto frame = [&](OriginalTerrainLod& lod, OriginalTerrainLod& fresh, const std::array<float, 3>& eye,
                           const std::array<float, 3>& direction, std::optional<std::array<float, 3>> viewedFrom = {})
    {
        const Matrix4 viewProjection = MultiplyMatrices(LookToMatrix(viewedFrom.value_or(eye), direction),
                                                        ScenePerspective(0.785398f, 1.25f, 0.1f, 400));
        UpdateTerrainLodRing(ring, lod, *gpu.device, viewProjection, eye, slot);
        FrustumPlanes frustum;
        ExtractFrustumPlanes(frustum, FlattenMatrix4(viewProjection));
        CullAndRefineTerrainLod(fresh, frustum, eye[0], eye[2]);
        TerrainCellIndexList expected;
        BuildTerrainCellIndexList(OriginalTerrainLodCells(fresh), expected);
        ++step;
        ASSERT_EQ(expected.indices, ring.list.indices) << "step " << step;
        ASSERT_EQ(expected.patchStart, ring.list.patchStart) << "step " << step;
        ASSERT_EQ(expected.cellRanges, ring.list.cellRanges) << "step " << step;
        const TerrainLodRingSlot& used = ring.slots[slot];
        ASSERT_EQ(0, std::memcmp(used.mapped, expected.indices.data(), 4 * expected.indices.size()))
            << "step " << step;
        ASSERT_EQ(expected.cellRanges.size(), ring.entries.size());
        for (std::size_t p = 0; p < ring.entries.size(); ++p)
            for (std::uint32_t k = 0; k < kTerrainCellsPerPatch; ++k)
                ASSERT_EQ((std::uint64_t{expected.cellRanges[p][k].second} << 32) | expected.cellRanges[p][k].first,
                          ring.entries[p].runs[k])
                    << "step " << step << " patch " << p << " block " << k;
        slot = (slot + 1) % 3;
    };
    const std::array<float, 3> eye{1000, 30, 1000};
    const std::array<float, 3> north{0, -0.5f, 1};
    for (int i = 0; i < 3; ++i)
        frame(hills, freshHills, eye, north);
    ASSERT_TRUE(ring.settled);
    const std::uint64_t refinements = ring.refinements;
    const std::array<float, 3> shaken{0, std::nextafter(-0.5f, 0.0f), 1};
    ASSERT_NE(FlattenMatrix4(LookToMatrix(eye, north)), FlattenMatrix4(LookToMatrix(eye, shaken)));
    for (int i = 0; i < 4; ++i)
        frame(hills, freshHills, eye, i % 2 == 0 ? shaken : north);
    EXPECT_EQ(refinements, ring.refinements) << "an ulp's shake of a settled view refines nothing";

    for (const std::array<float, 3>& direction :
         {std::array<float, 3>{1, -0.5f, 1}, std::array<float, 3>{1, -0.5f, 0}, std::array<float, 3>{-1, -0.2f, -1}})
        for (int i = 0; i < 2; ++i)
            frame(hills, freshHills, eye, direction);
    for (float z : {1010.0f, 1040.0f, 1100.0f, 1100.0f, 1040.0f, 1000.0f, 1000.0f, 1000.0f})
        frame(hills, freshHills, {1000, 30, z}, north);
    // The eye alone moves (the view's matrix and so every block's visibility stay): the
    // refinement follows it.
    for (float x : {1003.0f, 1003.0f, 1000.0f})
        frame(hills, freshHills, {x, 30, 1000}, north, eye);

    // Trees merged by someone else: the ring sees the revision move and refines again.
    for (OriginalTerrainLod* lod : {&hills, &freshHills})
        for (auto& patch : lod->patches)
            for (const TerrainLodBlock& block : patch)
            {
                lod->collapse(block.leftRoot);
                lod->collapse(block.rightRoot);
            }
    for (int i = 0; i < 3; ++i)
        frame(hills, freshHills, eye, north);

    // Another terrain at the same view, then the first again.
    for (int i = 0; i < 3; ++i)
        frame(flat, freshFlat, eye, north);
    for (int i = 0; i < 3; ++i)
        frame(hills, freshHills, eye, north);
    EXPECT_TRUE(ring.settled);
}

TEST(TerrainLodRing, NothingVisibleLeavesFourByteViewsAtTheBufferStart)
{
    platform::gpu::TestGpu gpu;
    OriginalTerrainLod lod = OriginalTerrainLod::build(std::vector<std::uint16_t>(513 * 513, 10000), 513);
    TerrainLodRing ring;
    // Far outside the field, looking away from it.
    const std::array<float, 3> eye{-5000, 20, -5000};
    UpdateTerrainLodRing(ring, lod, *gpu.device,
                         MultiplyMatrices(LookToMatrix(eye, {-1, 0, -1}), ScenePerspective(0.785398f, 1.25f, 0.1f, 400)),
                         eye, 1);
    EXPECT_TRUE(ring.list.indices.empty());
    ASSERT_EQ(1u, ring.entries.size());
    EXPECT_EQ(ring.slots[1].buffer->gpuVirtualAddress(), ring.entries[0].indexView.bufferLocation);
    EXPECT_EQ(4u, ring.entries[0].indexView.sizeInBytes);
    EXPECT_EQ(4u, ring.slots[1].capacity);
    gpu.waitIdle();
    EXPECT_TRUE(gpu.validationMessages().empty());
}

} // namespace
} // namespace native
