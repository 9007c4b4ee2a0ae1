#include "client/render/modern_shadow_casters.h"
#include "client/render/pass_test_fakes.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// The cascade is the clip volume itself (identity view-projection): x and y in -1..1, z in 0..1.
class ModernShadowCastersTest : public ::testing::Test, protected test::MainHeapFixture
{
  protected:
    void SetUp() override
    {
        shadow.terrain = std::make_unique<test::NamedPipeline>("shadowTerrain");
        shadow.caster = std::make_unique<test::NamedPipeline>("shadowCaster");
        shadow.skinned = std::make_unique<test::NamedPipeline>("shadowSkinned");
        geometry.draws.resize(3);
        geometry.draws[1] = {};
        geometry.draws[1].indexCount = 6;
        geometry.draws[1].firstIndex = 60;
        geometry.draws[1].boundsRadius = 0; // never culled
        geometry.draws[2].indexCount = 9;
        geometry.draws[2].firstIndex = 90;
        geometry.draws[2].boundsCentre = {0, 0, 0.5f};
        geometry.draws[2].boundsRadius = 0.1f;
        cells.assign(1, std::vector<BoundingSphere>(64, BoundingSphere{50, 50, 50, 1}));
        cells[0][0] = {0, 0, 0.5f, 0.1f}; // only the first cell lies in the cascade
        scene.geometry = &geometry;
        scene.terrainBlockCount = 1;
        scene.cellSpheres = &cells;
    }

    std::vector<std::string> draws()
    {
        list.calls.clear();
        DrawModernShadowCasters(shadow, descriptors, list, kIdentityMatrix4, scene);
        std::vector<std::string> out;
        for (const std::string& call : list.calls)
            if (call.rfind("pipeline", 0) == 0 || call.rfind("drawIndexed", 0) == 0)
                out.push_back(call);
        return out;
    }

    ModernShadowCasterPipelines shadow;
    StaticSceneGeometry geometry;
    std::vector<std::vector<BoundingSphere>> cells;
    ModernShadowCasterScene scene;
};

TEST_F(ModernShadowCastersTest, CellsTheLevelOfDetailDroppedCastAtFullResolution)
{
    // Without a ring entry of 1024 runs the visible cell casts whole.
    EXPECT_EQ(draws(), (std::vector<std::string>{"pipeline shadowTerrain", "drawIndexedInstanced 24576 0 0",
                                                 "pipeline shadowCaster", "drawIndexedInstanced 6 60 0",
                                                 "drawIndexedInstanced 9 90 0"}));
    // With the ring: tile 1 was dropped (full resolution from the patch's own indices), tile 0
    // and the others draw their runs from the ring.
    TerrainLodRingEntry entry;
    entry.runs.assign(1024, std::uint64_t{3} << 32 | 7);
    entry.runs[1] = 0;
    scene.terrainLod = true;
    scene.lodEntry = [&](std::uint32_t) { return &entry; };
    const std::vector<std::string> calls = draws();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[1], "drawIndexedInstanced 1536 1536 0");
    EXPECT_EQ(calls[2], "drawIndexedInstanced 3 7 0");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "drawIndexedInstanced 3 7 0"), 15);
}

TEST_F(ModernShadowCastersTest, FadedObjectsCastNothingAndCharactersCastFromJustOutside)
{
    std::vector<ScenePlacement> placements(2);
    placements[0].kind = SceneObjectKind::Building;
    placements[0].sphere = {0, 0, 0.5f, 0.1f};
    placements[0].firstPart = 2;
    placements[0].partCount = 1;
    placements[1] = placements[0];
    placements[1].kind = SceneObjectKind::Object;
    placements[1].firstPart = 1;
    std::unique_ptr<WorldObjectSet> set = BuildWorldObjectSet(nullptr, nullptr, 0, {placements, &geometry.draws});
    ASSERT_NE(set, nullptr);
    scene.objects = set.get();
    cells[0][0].radius = -100; // no terrain
    // The building has not faded in yet: only the object (which never fades) casts.
    EXPECT_EQ(draws(), (std::vector<std::string>{"pipeline shadowTerrain", "pipeline shadowCaster",
                                                 "drawIndexedInstanced 6 60 0"}));
    set->staticObjects[0][0].fade = 0.5f;
    // Buildings come before objects.
    EXPECT_EQ(draws(), (std::vector<std::string>{"pipeline shadowTerrain", "pipeline shadowCaster",
                                                 "drawIndexedInstanced 9 90 0", "drawIndexedInstanced 6 60 0"}));

    test::FakeHeap characterHeap{0x200000};
    std::vector<SkinnedShadowCaster> skinned(2);
    for (SkinnedShadowCaster& part : skinned)
    {
        part.heap = &characterHeap;
        part.indexCount = 12;
        part.world = kIdentityMatrix4;
    }
    skinned[0].world[3][0] = 8.9f;  // 7.9 beyond the plane x = 1: still casts
    skinned[1].world[3][0] = 9.1f;  // 8.1 beyond: culled
    scene.skinned = &skinned;
    const std::vector<std::string> calls = draws();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "pipeline shadowSkinned"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "drawIndexedInstanced 12 0 0"), 1);
}

} // namespace
} // namespace native
