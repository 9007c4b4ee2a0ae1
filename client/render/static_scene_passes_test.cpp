/*
 * Runs the static passes against a fake command list that turns each call into a line of text,
 * then compares those lines, so both the choice and the order of the recorded state are fixed. The
 * list also mirrors the root constants in its camera array, which keeps their last values after a
 * pass. Fixtures wire a renderer to data they own; a test edits that data, draws, and filters the
 * log by call name. Static meshes and terrain come first, then projection and sky, then single
 * models, and last the modern world block with its hooks and with renderer-owned objects. Changing
 * the order of binds in a pass means changing the expected lists here.
 */
#include "client/render/static_scene_passes.h"

#include "client/render/pass_test_fakes.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_frame_targets.h"
#include "client/render/scene_lighting_inputs.h"
#include "client/render/scene_pass_hooks.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace native
{
namespace
{

using test::FakeBuffer;
using test::FakeHeap;
using test::NamingCommandList;
using StaticScenePassesCalls = std::vector<std::string>;

const std::array<float, 16> kIdentityArray{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The identity view-projection: x and y in -1..1, z in 0..1.
FrustumPlanes UnitFrustum()
{
    FrustumPlanes planes;
    ExtractFrustumPlanes(planes, kIdentityArray);
    return planes;
}

// Derives the first index and base vertex from the index count so that a logged draw identifies
// its mesh: a count of 3 reads "3 30 3" and a count of 7 reads "7 70 7". The default bounds lie
// inside the unit frustum.
StaticPartDraw Part(std::uint32_t texture, std::uint32_t indexCount,
                    std::array<float, 3> centre = {0, 0, 0.5f}, float radius = 0.1f)
{
    StaticPartDraw draw;
    draw.texture = texture;
    draw.indexCount = indexCount;
    draw.firstIndex = indexCount * 10;
    draw.baseVertex = static_cast<std::int32_t>(indexCount);
    draw.boundsCentre = centre;
    draw.boundsRadius = radius;
    return draw;
}

// The renderer holds pointers to the members beside it, so a test may refill geometry, blocks or
// spheres between draws and the next draw sees the change. For the same reason a fixture has to
// stay where it was built; the pointers in a copy would still lead to the first one.
struct SceneFixture : test::MainHeapFixture
{
    StaticSceneGeometry geometry;
    std::vector<SceneTerrainBlockLayers> blocks;
    std::vector<std::vector<BoundingSphere>> spheres;
    StaticSceneRenderer renderer;
    StaticSceneFrame frame;

    SceneFixture()
    {
        renderer.descriptors = &descriptors;
        renderer.pipelines = &pipelines;
        renderer.geometry = &geometry;
        renderer.terrainBlocks = &blocks;
        renderer.cellSpheres = &spheres;
        frame.frustum = UnitFrustum();
        // Has an effect once a test sets the frame's world flag; until then distance culls
        // nothing.
        frame.farPlane = 100;
    }

    // Empties the call log first, so the result and any later filter on the list describe this run
    // alone. The mirrored root constants are not cleared and carry over from one draw to the next.
    StaticScenePassesCalls draw()
    {
        list.calls.clear();
        DrawStaticScene(renderer, list, frame);
        return list.calls;
    }
};

TEST(StaticScenePasses, StateIsSetOnlyWhenItChangesBetweenMeshes)
{
    SceneFixture f;
    StaticPartDraw diffuse = Part(2, 7);
    diffuse.diffuseOnly = true;
    // The texture and pipeline sequence is 1, 1, 2 diffuse, 2 diffuse, 1. Each repeat must add
    // nothing but its draw, and the last mesh must bring back both the scene pipeline and table 1.
    f.geometry.draws = {Part(1, 3), Part(1, 4), diffuse, diffuse, Part(1, 5)};

    // No pipeline call precedes the first draw because the pass counts on the login pipeline being
    // bound already. The buffers are bound once, since all meshes share them and differ in index
    // range and base vertex.
    EXPECT_EQ((StaticScenePassesCalls{"table 1 main+1", "iaSetVertexBuffers 1", "iaSetIndexBuffer",
                     "drawIndexedInstanced 3 30 3", "drawIndexedInstanced 4 40 4", "pipeline diffuse",
                     "table 1 main+2", "drawIndexedInstanced 7 70 7", "drawIndexedInstanced 7 70 7",
                     "pipeline scene", "table 1 main+1", "drawIndexedInstanced 5 50 5"}),
              f.draw());

    // With a lightmap stream both vertex streams are bound, once.
    f.geometry.lightmapBuffer = std::make_unique<FakeBuffer>(8);
    // The same five meshes are drawn again, so the single bind of two streams shows that the
    // stream count depends on the geometry and not on the individual mesh.
    f.draw();
    EXPECT_EQ(StaticScenePassesCalls{"iaSetVertexBuffers 2"}, f.list.only("iaSetVertexBuffers"));
}

TEST(StaticScenePasses, MeshesOutsideTheViewOrBeyondTheFarPlaneAreSkipped)
{
    struct Case
    {
        const char* name;
        StaticPartDraw part;
        bool world;
        bool drawn;
        std::array<float, 3> eye{};
    };
    StaticPartDraw hidden = Part(1, 3);
    hidden.hidden = true;
    // The numbers sit close to the limits. A centre at x 1.05 with radius 0.1 reaches back to
    // 0.95, inside the plane at 1. An eye at z 100.55 is 100.05 from the centre at 0.5, below far
    // plus radius, 100.1, while an eye at 200.5 is 200 away. Radius 0 marks a mesh without usable
    // bounds, which is drawn even at x 5.
    const Case cases[] = {
        {"inside", Part(1, 3), false, true},
        {"hidden", hidden, false, false},
        {"outside a side plane", Part(1, 3, {5, 0, 0.5f}), false, false},
        {"outside with radius 0 is never culled", Part(1, 3, {5, 0, 0.5f}, 0), false, true},
        {"touching the view by its radius", Part(1, 3, {1.05f, 0, 0.5f}, 0.1f), false, true},
        // In the world the far-plane distance applies as well: far 100, eye 200 away.
        {"far away outside the world", Part(1, 3, {0, 0, 0.5f}), false, true, {0, 0, 200.5f}},
        {"far away in the world", Part(1, 3, {0, 0, 0.5f}), true, false, {0, 0, 200.5f}},
        {"within far plus radius in the world", Part(1, 3, {0, 0, 0.5f}), true, true, {0, 0, 100.55f}},
    };
    for (const Case& c : cases)
    {
        // A fresh fixture for each case keeps the world flag, eye and log of one case out of the
        // next.
        SceneFixture f;
        f.geometry.draws = {c.part};
        f.frame.world = c.world;
        f.frame.eye = c.eye;
        f.draw();
        // Counts draws instead of comparing the log, as the bindings do not matter here.
        EXPECT_EQ(c.drawn ? 1u : 0u, f.list.count("drawIndexed")) << c.name;
    }
}

TEST(StaticScenePasses, PipelineFollowsLightmapCullingAndTheModernSky)
{
    struct Case
    {
        bool world;
        bool backfaceCulling;
        bool modern;
        bool skyLoaded;
        bool diffuse;
        std::string pipeline; // empty: the login pipeline stays
        bool lightmapTable;
    };
    // Culled pipelines need both the world flag and the setting, so the first row stays unculled.
    // The lightmap is dropped when modern lighting and a loaded sky come together; the fifth row
    // has the lighting without the sky and keeps it. A diffuse-only mesh takes the diffuse
    // pipeline even though it has a lightmap, and then binds no table 3.
    const Case cases[] = {
        {false, true, false, false, false, "pipeline lightmap", true},
        {true, true, false, false, false, "pipeline culledLightmap", true},
        {true, false, false, false, false, "pipeline lightmap", true},
        // The modern path with the original sky loaded drops the lightmap.
        {true, false, true, true, false, "", false},
        {true, true, true, true, false, "pipeline culledScene", false},
        {true, false, true, false, false, "pipeline lightmap", true},
        {false, false, true, true, true, "pipeline diffuse", false},
        {true, true, false, false, true, "pipeline culledDiffuse", false},
    };
    for (const Case& c : cases)
    {
        SceneFixture f;
        // Every case gives the mesh a lightmap, so a missing table 3 is the result of the flags
        // and not of the mesh data.
        StaticPartDraw part = Part(1, 3);
        part.hasLightmap = true;
        part.lightmapTexture = 9;
        part.diffuseOnly = c.diffuse;
        f.geometry.draws = {part};
        f.frame.world = c.world;
        f.frame.backfaceCulling = c.backfaceCulling;
        f.frame.modernLighting = c.modern;
        f.frame.skyLoaded = c.skyLoaded;
        f.draw();
        // The filter returns all pipeline calls, so an extra switch fails as well as a wrong one.
        // An empty expectation means that the plain scene pipeline was chosen and was bound from
        // the start.
        EXPECT_EQ(c.pipeline.empty() ? StaticScenePassesCalls{} : StaticScenePassesCalls{c.pipeline}, f.list.only("pipeline"))
            << c.world << c.backfaceCulling << c.modern << c.skyLoaded << c.diffuse;
        EXPECT_EQ(c.lightmapTable ? StaticScenePassesCalls{"table 3 main+9"} : StaticScenePassesCalls{}, f.list.only("table 3"));
    }
}

SceneTerrainBlockLayers EmptyMaskBlock()
{
    SceneTerrainBlockLayers block;
    block.colourTexture = 40;
    // With one entry per tile the mask counts as full and is obeyed, so a layer whose bit is never
    // set draws nothing. A mask of another length would switch the masking off.
    block.tileMasks.assign(kTerrainBlockTiles, 0);
    return block;
}

// Cells 0..31 lie inside the unit frustum and 32..63 outside it.
std::vector<BoundingSphere> HalfVisibleSpheres()
{
    std::vector<BoundingSphere> spheres;
    for (std::uint32_t c = 0; c < kTerrainBlockCells; ++c)
        spheres.push_back(c < 32 ? BoundingSphere{0, 0, 0.5f, 0.1f} : BoundingSphere{9, 0, 0.5f, 0.1f});
    return spheres;
}

// Each cell owns 16 consecutive tiles and each tile 1536 indices. Cells 0..31 are visible, which
// makes tiles 0..511 the drawable ones.
TEST(StaticScenePasses, TerrainLayersDrawMergedRunsOfVisibleCellsAndTheFirstPresentLayerIsOpaque)
{
    SceneFixture f;
    SceneTerrainBlockLayers block = EmptyMaskBlock();
    // The outer vector has one entry per terrain block and the inner one 64 spheres, one per cell.
    f.spheres = {HalfVisibleSpheres()};
    // Layer bit 0 covers nothing; bit 1 only tiles of invisible cells; bit 2 tiles 0..31 and 40.
    for (std::uint32_t t = 600; t < 700; ++t)
        block.tileMasks[t] |= 2;
    // Tiles 0..31 fill cells 0 and 1. Tile 40 is in cell 2 and apart from them, so it cannot join
    // their run. Tiles 600..699 above fall in cells 37..43, all outside the view.
    for (std::uint32_t t = 0; t < 32; ++t)
        block.tileMasks[t] |= 4;
    block.tileMasks[40] |= 4;
    block.layers = {{11, 21, 64, 0}, {12, 22, 64, 1}, {13, 23, 256, 2}};
    f.blocks = {block};
    // The first draw stands in the place of terrain block 0 and is replaced by the block's layers;
    // the second is an ordinary mesh that shows what must be bound again afterwards.
    f.geometry.draws = {Part(0, 0), Part(1, 3)};

    const StaticScenePassesCalls calls = f.draw();
    EXPECT_EQ(32u, f.renderer.visibleCells);
    EXPECT_EQ(64u, f.renderer.totalCells);
    // Layer 1 is the block's first present layer though none of its tiles is visible, so
    // layer 2 blends; tiles 0..31 merge into one run and tile 40 is a run of its own.
    EXPECT_EQ((StaticScenePassesCalls{"iaSetVertexBuffers 1", "iaSetIndexBuffer", "table 3 main+40", "pipeline blendedTerrain",
                     "setGraphicsRoot32BitConstants 0 4 20", "table 1 main+13", "table 2 main+23",
                     "drawIndexedInstanced 49152 0 0", "drawIndexedInstanced 1536 61440 0",
                     "setGraphicsRoot32BitConstants 0 4 20",
                     // after the block: the login pipeline and every binding again
                     "pipeline scene", "table 1 main+1", "iaSetVertexBuffers 1", "iaSetIndexBuffer",
                     "drawIndexedInstanced 3 30 3"}),
              calls);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(0.0f), f.list.camera[20]); // material cleared at the end
}

TEST(StaticScenePasses, TerrainMaterialsAndRunSourcesFollowTheBlockAndTheRing)
{
    SceneFixture f;
    SceneTerrainBlockLayers block = EmptyMaskBlock();
    f.spheres = {HalfVisibleSpheres()};
    block.tileMasks.resize(12); // not a full mask: every layer on every visible tile
    block.layers = {{11, 21, 64, 0}, {12, 22, 256, 5}};
    f.blocks = {block};
    f.geometry.draws = {Part(0, 0)};

    // The constants are overwritten between layers and cleared after the block, so their values
    // have to be read at the moment of each draw.
    struct Capture : NamingCommandList
    {
        std::vector<std::array<float, 2>> materials;
        void drawIndexedInstanced(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::int32_t d,
                                  std::uint32_t e) override
        {
            materials.push_back({std::bit_cast<float>(camera[20]), std::bit_cast<float>(camera[21])});
            NamingCommandList::drawIndexedInstanced(a, b, c, d, e);
        }
    } list;
    DrawStaticScene(f.renderer, list, f.frame);
    // Both layers cover all 32 visible cells: 32 x 16 x 1536 = 786432 indices in one run. The
    // second layer is drawn although no tile has its bit 5, because the short mask is not
    // consulted.
    EXPECT_EQ((StaticScenePassesCalls{"pipeline firstTerrain", "drawIndexedInstanced 786432 0 0", "pipeline blendedTerrain",
                     "drawIndexedInstanced 786432 0 0"}),
              [&]
              {
                  StaticScenePassesCalls out;
                  for (const auto& c : list.calls)
                      if (c.rfind("pipeline", 0) == 0 || c.rfind("drawIndexed", 0) == 0)
                          out.push_back(c);
                  out.pop_back(); // nothing follows the block but its login pipeline
                  return out;
              }());
    // These are the first two material constants of each draw. The third layer member, 64 or 256,
    // goes with 16 and 4, which is 1024 divided by it in both cases.
    EXPECT_EQ((std::vector<std::array<float, 2>>{{16, 0}, {4, 8}}), list.materials);

    // A ring entry of the right size supplies the runs; one of another size is ignored.
    TerrainLodRingEntry ring;
    ring.runs.assign(kTerrainBlockTiles, 0);
    // A run packs its index count in the upper 32 bits and its first index in the lower 32. Six
    // indices from 100 end at 106, where the next run starts, so the two become one draw of 12.
    // Entries left at 0 have no indices and draw nothing.
    ring.runs[0] = (std::uint64_t(6) << 32) | 100;
    ring.runs[1] = (std::uint64_t(6) << 32) | 106; // adjacent: merges
    ring.runs[2] = (std::uint64_t(3) << 32) | 500;
    // Tile 900 belongs to cell 56, so the cell's visibility filters ring runs just as it filters
    // whole tiles.
    ring.runs[900] = (std::uint64_t(3) << 32) | 900; // in an invisible cell
    f.renderer.terrainLod = true;
    // The entry is captured by reference, so the later change to its size reaches the renderer
    // without setting the callback again.
    f.renderer.lodEntry = [&](std::uint32_t) { return &ring; };
    // One layer is enough here; with two, each run would appear once per layer.
    f.blocks[0].layers.resize(1);
    f.draw();
    EXPECT_EQ((StaticScenePassesCalls{"drawIndexedInstanced 12 100 0", "drawIndexedInstanced 3 500 0"}),
              f.list.only("drawIndexed"));

    // With 1023 entries the ring no longer matches the 1024 tiles, and the block falls back to
    // full-detail tiles.
    ring.runs.pop_back();
    f.draw();
    EXPECT_EQ(StaticScenePassesCalls{"drawIndexedInstanced 786432 0 0"}, f.list.only("drawIndexed"));
}

TEST(StaticScenePasses, CellsTheModernTerrainCoversAreLeftOutWhileItsSurfacesDraw)
{
    SceneFixture f;
    SceneTerrainBlockLayers block = EmptyMaskBlock();
    f.spheres = {HalfVisibleSpheres()};
    // Both halves stay inside the frustum, so any cell lost later is lost to the modern terrain
    // and not to culling.
    for (std::uint32_t c = 0; c < 32; ++c)
        f.spheres[0][c].x = c < 16 ? -0.5f : 0.5f; // the modern terrain covers x < 0
    block.tileMasks.clear();
    block.layers = {{11, 21, 64, 0}};
    f.blocks = {block};
    f.geometry.draws = {Part(0, 0)};
    f.renderer.modernTerrainCovers = [](float x, float) { return x < 0; };

    f.draw();
    EXPECT_EQ(32u, f.renderer.visibleCells); // without the surfaces callback nothing is replaced

    // The flag makes the cover test count: the old terrain may be left out just in frames where
    // the modern surfaces draw in its place, or a hole would remain.
    f.frame.modernSurfaces = true;
    f.draw();
    EXPECT_EQ(16u, f.renderer.visibleCells);
    EXPECT_EQ(64u, f.renderer.totalCells);
    // Cells 16..31 remain, which are tiles 256..511. The run is 256 x 1536 = 393216 indices long
    // and also starts at index 256 x 1536, hence the equal numbers.
    EXPECT_EQ(StaticScenePassesCalls{"drawIndexedInstanced 393216 393216 0"}, f.list.only("drawIndexed"));

    // With every cell covered or outside, the block records nothing at all.
    f.renderer.modernTerrainCovers = [](float, float) { return true; };
    EXPECT_EQ(StaticScenePassesCalls{}, f.draw());
}

TEST(StaticScenePasses, ThePerspectiveMapsNearAndFarToTheDepthRange)
{
    // The angle is pi / 4. With clip w equal to z, the depth scale is 100 / 99.5 = 1.00503 and the
    // offset -0.50251: z 0.5 gives 0, and z 100 gives 100 / 100 = 1.
    const Matrix4 m = ScenePerspective(0.7853982f, 2.0f, 0.5f, 100.0f);
    const auto depthAt = [&](float z) { // row vector (0, 0, z, 1)
        const float clipZ = z * m[2][2] + m[3][2];
        const float clipW = z * m[2][3] + m[3][3];
        return clipZ / clipW;
    };
    EXPECT_NEAR(0.0f, depthAt(0.5f), 1e-6f);
    EXPECT_NEAR(1.0f, depthAt(100.0f), 1e-6f);
    EXPECT_NEAR(2.4142135f, m[1][1], 1e-5f);     // 1 / tan(fov / 2)
    EXPECT_NEAR(m[1][1] / 2.0f, m[0][0], 1e-6f); // the aspect divides x
}

// The index counts 10, 6 and 7 tell dome, clouds and far clouds apart in the log, and textures 1
// to 4 do the same for the bindings. The blend factor stays 0, so a test that wants the blend
// layer has to set it.
struct SkyFixture : test::MainHeapFixture
{
    OriginalSkyDraw sky;
    SkyRenderer renderer;

    SkyFixture()
    {
        renderer.descriptors = &descriptors;
        renderer.pipelines = &pipelines;
        renderer.sky = &sky;
        sky.loaded = true;
        sky.dome.indexCount = 10;
        sky.clouds.indexCount = 6;
        sky.farClouds.indexCount = 7;
        sky.textures = {{{1, true}, {2, true}, {3, true}, {4, true}}};
        sky.cloudScroll = 0.25f;
        sky.farCloudScroll = 0.5f;
    }
};

TEST(StaticScenePasses, TheSkyDrawsItsLayersUnfoggedInOrder)
{
    SkyFixture f;
    f.sky.blendFactor = 0.5f;
    struct Capture : NamingCommandList
    {
        std::vector<std::array<float, 3>> atDraw; // uv offset, material x, material w
        void drawIndexedInstanced(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::int32_t d,
                                  std::uint32_t e) override
        {
            // Slot 18 is the third uv transform value, the shift. Slots 20 and 23 are the first
            // and last material values, read here because they are restored after the sky.
            atDraw.push_back({std::bit_cast<float>(camera[18]), std::bit_cast<float>(camera[20]),
                              std::bit_cast<float>(camera[23])});
            NamingCommandList::drawIndexedInstanced(a, b, c, d, e);
        }
    } list;
    // The local list needs the heap names too, or the table calls could not be matched as "main"
    // plus an index.
    list.heapNames = f.list.heapNames;
    // A nonzero fog value is planted first, so finding 0 afterwards proves that the pass wrote it.
    list.camera[28] = std::bit_cast<std::uint32_t>(5.0f);
    DrawOriginalSky(f.renderer, list, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});

    EXPECT_EQ((StaticScenePassesCalls{"pipeline skyDome", "pipeline skyCloud", "pipeline skyCloud", "pipeline skyCloud"}),
              list.only("pipeline"));
    // Texture 4, the blend layer, comes directly after the dome and before both cloud planes, so
    // the clouds are drawn over the blended sky.
    EXPECT_EQ((StaticScenePassesCalls{"table 1 main+1", "table 1 main+4", "table 1 main+2", "table 1 main+3"}),
              list.only("table 1"));
    // 0.5 x 255 = 127.5 is cut to 127, giving about 0.498. The other layers pass -1, which also
    // sets the first material value to 0 instead of 1.
    const float blend = 127.0f / 255.0f; // rounded down to a multiple of 1/255
    EXPECT_EQ((std::vector<std::array<float, 3>>{{0, 0, -1}, {0, 1, blend}, {0.25f, 0, -1}, {0.5f, 0, -1}}),
              list.atDraw);
    EXPECT_EQ(0u, list.camera[28]); // fog off
    EXPECT_EQ(0u, list.camera[18]); // uv transform and material restored
    EXPECT_EQ(0u, list.camera[23]);
    // The sky projection keeps its own aspect: 1 / tan(pi / 8) / 1.25.
    EXPECT_NEAR(1.9314f, std::bit_cast<float>(list.camera[0]), 1e-3f);
}

TEST(StaticScenePasses, TheSkyLeavesOutWhatIsAbsentAndGivesWayToTheTimeline)
{
    SkyFixture f;
    // 0.003 x 255 = 0.765 is cut to 0, and a blend of 0 leaves the layer out. The disabled third
    // texture removes the far clouds, so dome and clouds remain.
    f.sky.blendFactor = 0.003f; // below 1/255: no blend layer
    f.sky.textures[2].enabled = false;
    DrawOriginalSky(f.renderer, f.list, {});
    EXPECT_EQ((StaticScenePassesCalls{"drawIndexedInstanced 10 0 0", "drawIndexedInstanced 6 0 0"}),
              f.list.only("drawIndexed"));

    f.list.calls.clear();
    int timeline = 0;
    f.renderer.drawTimelineSky = [&](platform::gpu::CommandList&) { ++timeline; };
    DrawOriginalSky(f.renderer, f.list, {});
    EXPECT_EQ(1, timeline);
    EXPECT_EQ(0u, f.list.count("drawIndexed"));
    // The timeline sky replaces the draws but not the setup: the 16 matrix constants and the 4 fog
    // constants at offset 28 are still written.
    EXPECT_EQ((StaticScenePassesCalls{"setGraphicsRoot32BitConstants 0 16 0", "setGraphicsRoot32BitConstants 0 4 28"}),
              f.list.calls);

    f.list.calls.clear();
    // The loaded flag outranks the timeline callback, which is still set here; not even the
    // constants are recorded.
    f.sky.loaded = false;
    DrawOriginalSky(f.renderer, f.list, {});
    EXPECT_EQ(StaticScenePassesCalls{}, f.list.calls);
}

// Two heaps at different addresses let a test see which one is bound, and the main heap counts as
// bound at the start. The upload callback captures this fixture and the renderer points into it,
// so it must not be copied or moved.
struct ModelFixture
{
    LoginPipelineTable pipelines = test::NamedPipelineTable();
    FakeHeap main{0x100000}, own{0x300000};
    SceneDescriptorState descriptors{&main, 1, &main};
    RendererFog fog;
    CharacterDrawRenderer renderer;
    NamingCommandList list;
    std::vector<std::string> uploads;
    PendingTextureUploader upload = [this](platform::gpu::CommandList&, UploadedCharacterModel& model)
    { uploads.push_back(std::to_string(model.characterId)); };
    const Matrix4 viewProjection{{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

    ModelFixture()
    {
        renderer.descriptors = &descriptors;
        renderer.pipelines = &pipelines;
        renderer.fog = &fog;
        list.heapNames = {{0x100000, "main"}, {0x300000, "own"}};
    }
};

// One opaque and one blended mesh whose bind matrix doubles.
void FillStaticModel(UploadedCharacterModel& model, std::uint32_t id)
{
    model.characterId = id;
    for (std::uint8_t pass : {0, 1})
    {
        CharacterMesh mesh;
        mesh.pass = pass;
        // Counts of 12 and 13 show in the log which of the two passes was drawn.
        mesh.indexCount = 12 + pass;
        mesh.bones.bindMatrices = {{{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}}}};
        // Each buffer has room for one matrix, enough for the single bone; a model with more bones
        // would need larger ones.
        for (auto& buffer : mesh.paletteBuffers)
            buffer = std::make_unique<FakeBuffer>(sizeof(Matrix4));
        model.model.meshes.push_back(std::move(mesh));
    }
    // One flag per mesh, in mesh order, so the list has to grow with the mesh count.
    model.model.visibleWithoutHelmet = {true, true};
}

TEST(StaticScenePasses, AStaticModelBindsItsHeapAndDrawsOpaquePartsWithTheIdentityPalette)
{
    ModelFixture f;
    UploadedCharacterModel model;
    FillStaticModel(model, 8);
    model.heap = &f.own;
    // An alpha below 1 would invite a blended draw; the expected skin pipeline shows that a static
    // model ignores it.
    model.drawAlpha = 0.3f;
    model.model.world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 0, 0, 1}}};

    DrawStaticModel(f.renderer, f.list, model, f.viewProjection, 1, f.upload);
    EXPECT_EQ(StaticScenePassesCalls{"8"}, f.uploads);
    EXPECT_EQ(&f.own, f.descriptors.lastBoundHeap);
    EXPECT_EQ(StaticScenePassesCalls{"drawIndexedInstanced 12 0 0"}, f.list.only("drawIndexed"));
    EXPECT_EQ(StaticScenePassesCalls{"pipeline skin"}, f.list.only("pipeline")); // opaque whatever its alpha
    // Slot 12 is the x translation of the combined matrix: 3 from the world matrix times the scale
    // 2 of the view-projection.
    EXPECT_EQ(6.0f, std::bit_cast<float>(f.list.camera[12]));   // world x view-projection
    Matrix4 written;
    // The draw used frame slot 1, so the palette was written to buffer 1 of the mesh.
    std::memcpy(&written, static_cast<FakeBuffer&>(*model.model.meshes[0].paletteBuffers[1]).bytes.data(),
                sizeof written);
    EXPECT_EQ(2.0f, written[0][0]); // bind matrix x identity
}

TEST(StaticScenePasses, DropsOfLoadedKindsAreDrawnAndLabelledAndPropsTakeTheirMatrix)
{
    ModelFixture f;
    UploadedCharacterModel kind1, prop;
    FillStaticModel(kind1, 1);
    FillStaticModel(prop, 50);
    // Kind 2 is a valid index with a null model, while kind 4 lies past the four-entry table and
    // must be rejected before the lookup.
    std::vector<UiGroundDrop> drops(4);
    drops[0].kind = 1;
    drops[0].id = 100;
    drops[0].position = {5, 0, 7};
    drops[0].name = u"sword";
    drops[1].kind = 2; // no model of this kind
    drops[2].kind = 4; // no such kind
    drops[3].kind = 1;
    drops[3].id = 103;
    // One stale entry is there at the start, so a result of exactly two proves that the list was
    // emptied.
    std::vector<UiGroundDrop> visible{UiGroundDrop{}};
    std::vector<std::string> placements;
    const DropPlacement placement = [&](const UiVector3& at, std::array<float, 2> facing)
    {
        placements.push_back(std::to_string(int(at[0])) + "," + std::to_string(int(facing[1])));
        return Matrix4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {at[0], at[1], at[2], 1}}};
    };
    DrawGroundDrops(f.renderer, f.list, drops, {nullptr, &kind1, nullptr, nullptr}, visible, f.viewProjection,
                    0, placement, f.upload);
    ASSERT_EQ(2u, visible.size()); // emptied first, then one per drawn drop
    EXPECT_EQ(100u, visible[0].id);
    EXPECT_EQ(u"sword", visible[0].name);
    EXPECT_EQ(103u, visible[1].id);
    EXPECT_EQ((StaticScenePassesCalls{"5,-1", "0,-1"}), placements);
    // One draw per drop: each model's blended mesh is left out, and both drops share a single
    // model that is placed anew for each.
    EXPECT_EQ(2u, f.list.count("drawIndexed"));

    f.list.calls.clear();
    std::vector<UiPlacedProp> props(2);
    props[0].id = 50;
    props[0].world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {9, 0, 0, 1}}};
    props[1].id = 51; // not held
    // Starts away from 1 so that the reset to full alpha can be observed.
    prop.drawAlpha = 0.2f;
    DrawPlacedProps(
        f.renderer, f.list, props, [&](std::uint32_t id) { return id == 50 ? &prop : nullptr; },
        f.viewProjection, 0, f.upload);
    EXPECT_EQ(1u, f.list.count("drawIndexed"));
    EXPECT_EQ(9.0f, prop.model.world[3][0]);
    EXPECT_EQ(1.0f, prop.drawAlpha);
}

TEST(StaticScenePasses, TheModernWorldBlockRunsCascadesSurfacesAndLightingThenRestoresTheScene)
{
    SceneRenderer renderer;
    renderer.gpu().rootSignature = std::make_unique<test::FakeRootSignature>();
    renderer.gpu().heap = std::make_unique<FakeHeap>(0x100000);
    // The block binds the scene heap again after foreign passes, so the quad's descriptor state
    // has to know it.
    renderer.gpu().quad.descriptors.sceneHeap = renderer.gpu().heap.get();
    // Set beforehand so that the check for false below proves the block clears it.
    renderer.frameState().modernShadowsPresent = true;
    renderer.frameState().frameRendererSettings = {4, -1, 0, 0};
    NamingCommandList list;
    list.heapNames = {{0x100000, "main"}};

    SceneFrameTargets targets;
    targets.shadowCascadeCount = 4;
    targets.modernShadows = [&](ModernShadowResult& result, platform::gpu::CommandList&,
                                std::uint32_t cascade, const SceneLightingInputs&)
    {
        list.log("cascade " + std::to_string(cascade));
        // The callback decides through the valid flag whether a cascade takes casters. An invalid
        // one is still begun, but no casters follow it.
        result.valid = cascade % 2 == 1; // cascades 1 and 3 take casters
    };
    targets.modernSurfaces = [&](platform::gpu::CommandList&, platform::gpu::CpuDescriptorHandle,
                                 platform::gpu::CpuDescriptorHandle) { list.log("surfaces"); };
    targets.modernLighting = [&](platform::gpu::CommandList&, const SceneLightingInputs& inputs)
    { list.log("lighting " + std::to_string(inputs.shadowIndex)); };
    ModernWorldHooks hooks;
    hooks.drawObjectCasters = [&](platform::gpu::CommandList&, ModernShadowResult&)
    { list.log("object casters"); };
    hooks.drawRendererCasters = [&](platform::gpu::CommandList&, ModernShadowResult&)
    { list.log("renderer casters"); };
    hooks.drawModernTerrain = [&](platform::gpu::CommandList&, const Matrix4&, const Matrix4&)
    { list.log("modern terrain"); };
    hooks.drawModernObjects = [&](platform::gpu::CommandList&, const Matrix4&, const Matrix4&)
    { list.log("modern objects"); };
    SceneLightingInputs inputs;
    inputs.shadowIndex = 7;
    ScenePassFrame frame;

    // Without modern terrain or objects: no object casters and no surfaces.
    DrawModernWorldBlock(renderer, list, frame, targets, inputs, hooks);
    // The filter keeps the lines logged by the callbacks that contain a space and drops the
    // bindings. Object casters are missing although their hook is set, because the renderer holds
    // no modern objects yet.
    EXPECT_EQ((StaticScenePassesCalls{"cascade 0", "cascade 1", "renderer casters", "cascade 2", "cascade 3",
                     "renderer casters", "lighting 7"}),
              [&]
              {
                  StaticScenePassesCalls out;
                  for (const auto& c : list.calls)
                      if (c.find(' ') != std::string::npos && c.rfind("set", 0) != 0 &&
                          c.rfind("table", 0) != 0)
                          out.push_back(c);
                  return out;
              }());
    EXPECT_FALSE(renderer.frameState().modernShadowsPresent);
    // The uv transform and the frame's renderer settings come back at the end.
    EXPECT_EQ(4.0f, std::bit_cast<float>(list.camera[24]));
    EXPECT_EQ(0u, list.camera[18]);

    // With modern objects: the scene root and heap once the cascade began (its quarter's clear
    // runs on the lighting's root), their casters, the scene root and heap again, then the
    // renderer's.
    renderer.editResources().modernObjects = std::make_unique<ModernObjectRenderer>();
    // Two cascades are enough: 0 is refused and 1 takes casters, so the whole sequence appears
    // once.
    targets.shadowCascadeCount = 2;
    list.calls.clear();
    DrawModernWorldBlock(renderer, list, frame, targets, inputs, hooks);
    // The terrain hook is set, yet "modern terrain" is absent since the renderer holds no modern
    // terrain; a hook replaces how something draws, not whether it exists. Lighting comes after
    // the surfaces are drawn.
    EXPECT_EQ((StaticScenePassesCalls{"cascade 0", "cascade 1", "setGraphicsRootSignature", "setDescriptorHeaps",
                     "object casters", "setGraphicsRootSignature", "setDescriptorHeaps", "renderer casters", "surfaces", "modern objects", "lighting 7",
                     // the scene root again
                     "setGraphicsRootSignature", "iaSetPrimitiveTopology", "setDescriptorHeaps"}),
              [&]
              {
                  StaticScenePassesCalls out;
                  for (const auto& c : list.calls)
                      if (c.rfind("setGraphicsRoot32", 0) != 0 && c.rfind("table", 0) != 0)
                          out.push_back(c);
                  return out;
              }());

    // Without the modern members the terrain and objects draw themselves: the objects into the
    // cascades, then the terrain before the objects; the terrain's area is what it covers.
    struct LoggingTerrain final : ModernTerrainRenderer
    {
        // Has to point to the test's list before the first draw, as the methods use it without a
        // null check.
        NamingCommandList* calls = nullptr;
        void draw(platform::gpu::CommandList&, const Matrix4&, const Matrix4&) override { calls->log("own terrain"); }
        bool contains(float x, float) const override { return x < 0; }
    };
    struct LoggingObjects final : ModernObjectRenderer
    {
        NamingCommandList* calls = nullptr;
        void draw(platform::gpu::CommandList&, const Matrix4&, const Matrix4&) override { calls->log("own objects"); }
        void drawShadows(platform::gpu::CommandList&, const Matrix4&) override { calls->log("own casters"); }
    };
    auto terrain = std::make_unique<LoggingTerrain>();
    // Set before the move, after which this pointer is empty and the renderer owns the object.
    terrain->calls = &list;
    renderer.editResources().modernTerrain = std::move(terrain);
    auto objects = std::make_unique<LoggingObjects>();
    objects->calls = &list;
    renderer.editResources().modernObjects = std::move(objects);
    list.calls.clear();
    DrawModernWorldBlock(renderer, list, frame, targets, inputs, {});
    StaticScenePassesCalls own;
    for (const auto& c : list.calls)
        if (c.rfind("own", 0) == 0 || c == "surfaces")
            own.push_back(c);
    // One "own casters" line, from cascade 1, the one valid cascade of the two.
    EXPECT_EQ((StaticScenePassesCalls{"own casters", "surfaces", "own terrain", "own objects"}), own);
    // With no hooks given, the cover test comes from the terrain the renderer holds, whose area is
    // x below 0.
    const StaticSceneRenderer covered = StaticSceneRendererOf(renderer.gpu(), renderer.resources(), {});
    ASSERT_TRUE(covered.modernTerrainCovers);
    EXPECT_TRUE(covered.modernTerrainCovers(-1, 0));
    EXPECT_FALSE(covered.modernTerrainCovers(1, 0));
}

} // namespace
} // namespace native
