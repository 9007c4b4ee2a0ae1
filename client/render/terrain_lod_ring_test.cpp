#include "client/render/terrain_lod_ring.h"

#include "client/render/scene_passes.h"
#include "client/render/static_scene_passes.h"
#include "platform/gpu/test_gpu.h"

#include <gtest/gtest.h>

#include <cstring>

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

TEST(TerrainLodRing, SettlesAfterTwoStillFramesAndCopiesEachSlotOnce)
{
    platform::gpu::TestGpu gpu;
    OriginalTerrainLod lod = OriginalTerrainLod::build(std::vector<std::uint16_t>(1025 * 1025, 10000), 1025);
    TerrainLodRing ring;
    EXPECT_EQ("Terrain LOD frame slot outside its ring", RingError(ring, lod, *gpu.device, 3));
    EXPECT_EQ(0u, ring.rebuilds);

    // A new view rebuilds; at the unchanged view the first frame compares with nothing, the
    // second with the first and settles, and from then on nothing is rebuilt.
    std::uint32_t slot = 0;
    const auto still = [&]
    {
        UpdateTerrainLodRing(ring, lod, *gpu.device, TerrainRingViewProjection({1000, 20, 1000}), {1000, 20, 1000},
                             slot);
        slot = (slot + 1) % 3;
    };
    still();
    still();
    EXPECT_FALSE(ring.settled);
    still();
    EXPECT_TRUE(ring.settled);
    EXPECT_EQ(3u, ring.rebuilds);

    // After a walk the merges behind the viewer take a few frames before the view settles again.
    for (float z : {900.0f, 950.0f})
    {
        UpdateTerrainLodRing(ring, lod, *gpu.device, TerrainRingViewProjection({1000, 20, z}), {1000, 20, z}, slot);
        slot = (slot + 1) % 3;
    }
    for (int frame = 0; frame < 12 && !ring.settled; ++frame)
        still();
    ASSERT_TRUE(ring.settled);
    const std::uint64_t rebuilds = ring.rebuilds;
    const std::uint64_t copies = ring.copies;
    for (int frame = 0; frame < 6; ++frame)
    {
        UpdateTerrainLodRing(ring, lod, *gpu.device, TerrainRingViewProjection({1000, 20, 1000}), {1000, 20, 1000},
                             slot);
        slot = (slot + 1) % 3;
    }
    EXPECT_EQ(rebuilds, ring.rebuilds);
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
