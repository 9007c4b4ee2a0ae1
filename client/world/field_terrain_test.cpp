/*
 * Checks the field terrain reader, the patch geometry built from it, the group spheres, the layer
 * masks and the reuse of vertex lists. Reader tests write SmallField to bytes and read them back,
 * or damage those bytes and compare the exact error text. Geometry and mask tests skip the reader
 * and take a flat terrain from FieldOf, changing single samples so that each result can be traced
 * to one cause. The last test works on the store of kept vertex lists that the whole process
 * shares, so it empties that store before counting.
 */
#include "client/world/field_terrain.h"

#include "client/world/world_test_support.h"
#include "tools/fixtures/world_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace native
{
namespace
{

using world_test::ErrorText;
using world_test::PutF32;
using world_test::PutU32;

// A field of extent 2 (a 2 x 2 grid): the slot count at 20, slot 0 at 24 (its tiling at 280,
// its second reference at 284), slot 1 at 540.
WorldFile SmallField()
{
    // The offsets follow from the sizes: 8 bytes of header, 4 heights of 2 bytes and 4 layer bytes
    // end at 20. Changing the extent, the slot count or the slot order moves the offsets that
    // DamagedSectionsFail writes to.
    WorldFile world;
    world.isField = true;
    world.terrainExtent = 2;
    world.terrainSize = 2;
    world.heights = {0, 10000, 65535, 1};
    world.materials = {0, 1, 2, 3};
    world.layers = {{"grass.bmp", 4.0f, "grass.ref"}, {}};
    world.terrainReference = "final.bmp";
    return world;
}

// A flat terrain with one active slot, made without the reader, so it can also have extents that
// the patch builders refuse.
FieldTerrain FieldOf(std::uint32_t extent)
{
    FieldTerrain terrain;
    terrain.extent = extent;
    terrain.side = extent / 2 + 1;
    // Sample value 10000 is world height 0, which keeps the expected sphere centres at y 0.
    terrain.heights.assign(std::size_t{terrain.side} * terrain.side, 10000);
    // Layer 9 is above the eight layers a mask byte can hold, so the background sets no bit and a
    // test sees only the layers it places itself.
    terrain.layers.assign(std::size_t{terrain.side} * terrain.side, 9);
    terrain.slots = {{"grass.bmp", 1.0f, ""}};
    return terrain;
}

TEST(FieldTerrainTest, ReadsTheSectionAndWhereItEnds)
{
    const WorldFile world = SmallField();
    const FieldTerrain terrain = ReadFieldTerrain(fixtures::WriteWorldFile(world));
    EXPECT_EQ(terrain.extent, 2u);
    EXPECT_EQ(terrain.side, 2u);
    EXPECT_EQ(terrain.heights, world.heights);
    EXPECT_EQ(terrain.layers, world.materials);
    EXPECT_EQ(terrain.slots, world.layers);
    EXPECT_EQ(terrain.finalReference, "final.bmp");
    // Samples end at 20, then come the 4-byte slot count, two slots of 516 bytes (256 texture, 4
    // tiling, 256 second reference) and the 256-byte final reference: 1312 in all.
    EXPECT_EQ(terrain.endOffset, 20u + 4 + 2 * 516 + 256);
}

// Each case breaks one rule and leaves the rest of the section valid, so that the expected error
// is the one reached. That is why the case with all slots inactive clears the reference at 284 as
// well as the texture at 24: an empty slot that still has a reference gives a different error.
TEST(FieldTerrainTest, DamagedSectionsFail)
{
    const std::vector<std::uint8_t> good = fixtures::WriteWorldFile(SmallField());
    const std::string extent = "Unsupported field terrain extent (even, 2..2048 required)";
    const struct
    {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::string text;
    } cases[] = {
        {"dungeon magic", [](auto& b) { b[0] = 'D', b[1] = 'U', b[2] = 'N'; },
         "Selection terrain requires an original FLD world"},
        {"extent 2050", [](auto& b) { PutU32(b, 4, 2050); }, extent},
        {"extent 1023", [](auto& b) { PutU32(b, 4, 1023); }, extent},
        {"extent 0", [](auto& b) { PutU32(b, 4, 0); }, extent},
        {"samples cut", [](auto& b) { b.resize(15); }, "Truncated login asset at 8"},
        {"256 slots", [](auto& b) { PutU32(b, 20, 256); }, "Invalid login asset count at 20"},
        {"no slots", [](auto& b) { PutU32(b, 20, 0); }, "Selection terrain has no material layers"},
        {"active slot tiling 0", [](auto& b) { PutF32(b, 280, 0.0f); },
         "Field terrain material tiling does not match its active slot"},
        {"tiling NaN", [](auto& b) { PutF32(b, 280, std::nanf("")); }, "Invalid login asset scalar at 280: nan"},
        {"empty slot with a reference", [](auto& b) { b[540 + 260] = 'x'; },
         "Empty field material slot has an associated reference"},
        {"all slots inactive", [](auto& b) { b[24] = 0, b[284] = 0; }, "Field terrain has no active materials"},
        {"texture outside the data", [](auto& b) { b[24] = '.', b[25] = '.', b[26] = '\\'; },
         "Invalid asset path component"},
        {"control byte in a texture", [](auto& b) { b[25] = 9; }, "Control character in login reference"},
    };
    for (const auto& c : cases)
    {
        // A fresh copy for each case, so that damage does not add up from one case to the next.
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        EXPECT_EQ(ErrorText([&] { ReadFieldTerrain(bytes); }), c.text) << c.name;
    }
    // An inactive slot may carry any tiling in range.
    std::vector<std::uint8_t> bytes = good;
    // Slot 1 has no texture, so its tiling at 796 is read back unchanged, while a tiling of 0 in
    // the active slot 0 is refused above.
    PutF32(bytes, 540 + 256, -1.0f);
    EXPECT_EQ(ReadFieldTerrain(bytes).slots[1].tiling, -1.0f);
}

TEST(FieldTerrainTest, PatchGeometry)
{
    // Only whole 1024-unit patches are built.
    EXPECT_EQ(ErrorText([] { BuildFieldGeometry(FieldOf(2), 0, 0); }),
              "Field rendering requires complete 1024-unit source patches");
    EXPECT_EQ(ErrorText([] { ComputeFieldLayerMasks(FieldOf(2), 0, 0); }),
              "Field layer blocks require complete 1024-unit source patches");
    // A field of extent 1024 has just the patch (0, 0), so px 1 lies outside it.
    EXPECT_EQ(ErrorText([] { BuildFieldGeometry(FieldOf(1024), 1, 0); }),
              "Field rendering requires complete 1024-unit source patches");

    // This field has 1025 samples per row. Neighbouring patches share their edge samples, so patch
    // 1 starts at column 512, which is x 512 x 2 = 1024, and the lowered sample becomes its vertex
    // 0.
    FieldTerrain terrain = FieldOf(2048);
    terrain.heights[512] = 0; // row 0, column 512
    const ScenePart patch = BuildFieldGeometry(terrain, 1, 0);
    ASSERT_EQ(patch.vertices.size(), kFieldPatchVertices);
    ASSERT_EQ(patch.indices.size(), kFieldPatchIndices);
    EXPECT_EQ(patch.vertices[0].x, 1024.0f);
    EXPECT_EQ(patch.vertices[0].z, 0.0f);
    EXPECT_EQ(patch.vertices[0].y, -200.0f);
    // Texture coordinates run from 0 to 1 within each patch, so they start at 0 here although x is
    // 1024.
    EXPECT_EQ(patch.vertices[0].u, 0.0f);
    EXPECT_EQ(patch.vertices[0].v, 0.0f);
    EXPECT_EQ(patch.vertices[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(patch.vertices[1].y, 0.0f);
    EXPECT_TRUE(patch.textureName.empty());
    EXPECT_EQ(patch.lightmapNumber, -1);
    EXPECT_TRUE(patch.normals.empty() && patch.lightmapUv.empty());

    const ScenePart first = BuildFieldGeometry(FieldOf(1024), 0, 0);
    // Index 512 * 513 + 512 is the last vertex, the corner opposite vertex 0.
    EXPECT_EQ(first.vertices[512 * 513 + 512].u, 1.0f);
    EXPECT_EQ(first.vertices[512 * 513 + 512].v, 1.0f);
    // The first quad as two triangles; vertex 513 lies one row below vertex 0.
    EXPECT_EQ(std::vector<std::uint32_t>(first.indices.begin(), first.indices.begin() + 6),
              (std::vector<std::uint32_t>{0, 513, 1, 1, 513, 514}));
    // A block takes 16 x 16 x 6 = 1536 indices, so this is the start of block 1, at column 16 of
    // row 0: 16, 16 + 513 and 17.
    EXPECT_EQ(std::vector<std::uint32_t>(first.indices.begin() + 1536, first.indices.begin() + 1539),
              (std::vector<std::uint32_t>{16, 529, 17}));
    // Block 4 is the first block of the group's second block row (quad row 16, column 0).
    EXPECT_EQ(first.indices[4 * 1536], 16u * 513);

    // A flat patch: each group sphere sits over its 128 x 128 unit square.
    const std::vector<BoundingSphere> spheres = ComputeFieldGroupBounds(first);
    ASSERT_EQ(spheres.size(), 64u);
    EXPECT_FLOAT_EQ(spheres[0].x, 64.0f);
    EXPECT_FLOAT_EQ(spheres[0].y, 0.0f);
    EXPECT_FLOAT_EQ(spheres[0].z, 64.0f);
    // Half the diagonal of the square, about 90.51, plus a margin of 1.
    EXPECT_FLOAT_EQ(spheres[0].radius, std::sqrt(2.0f * 64 * 64) + 1.0f);
    EXPECT_FLOAT_EQ(spheres[9].x, 192.0f); // group row 1, column 1
    EXPECT_FLOAT_EQ(spheres[9].z, 192.0f);
    // One index too few is enough for the patch to be refused.
    ScenePart cut = first;
    cut.indices.pop_back();
    EXPECT_EQ(ErrorText([&] { ComputeFieldGroupBounds(cut); }),
              "Field block bounds require a BuildFieldGeometry patch");
}

TEST(FieldTerrainTest, LayerMasksProbeAroundEachBlock)
{
    FieldTerrain terrain = FieldOf(1024);
    terrain.layers[20 * 513 + 20] = 3; // probed by block row 1, column 1 only
    terrain.layers[19 * 513 + 40] = 2; // odd row: never probed
    terrain.layers[0] = 8;             // layers from 8 up set no bit
    const std::vector<std::uint8_t> masks = ComputeFieldLayerMasks(terrain, 0, 0);
    ASSERT_EQ(masks.size(), 1024u);
    for (std::size_t block = 0; block < masks.size(); ++block)
    {
        // Blocks are numbered inside their group, four to a row, so block 5 is row 1, column 1 of
        // group 0. It starts at sample 16 in both directions and so holds sample (20, 20).
        EXPECT_EQ(masks[block], block == 5 ? 1u << 3 : 0u) << block;
    }
    // The last block's probes stop at the patch's own samples: row 512 is not looked at.
    terrain = FieldOf(1024);
    for (std::uint32_t column = 0; column < 513; ++column)
    {
        terrain.layers[512 * 513 + column] = 1;
    }
    EXPECT_EQ(ComputeFieldLayerMasks(terrain, 0, 0)[1023], 0u);
    // Row and column 510 are even and inside the last block, which starts at 496, so this sample
    // is probed and sets bit 1.
    terrain.layers[510 * 513 + 510] = 1;
    EXPECT_EQ(ComputeFieldLayerMasks(terrain, 0, 0)[1023], 1u << 1);
}

// A patch list a scene lets go is handed to the next patch with its room, while it is still in
// use no other patch gets it, and no more lists are kept than the bound.
TEST(FieldTerrainTest, PatchVertexListsAreKeptForTheNextLoadUpToTheBound)
{
    // Taking as many lists as can be kept empties the store. They stay alive in this vector, so
    // their memory cannot turn up again among the lists below.
    std::vector<std::vector<SceneVertex>> drained; // whatever earlier scenes left
    for (std::size_t i = 0; i < kKeptFieldVertexLists; ++i)
        drained.push_back(TakeFieldVertexList());
    std::vector<SceneArray<SceneVertex>> held;
    std::vector<const SceneVertex*> rooms;
    // Two lists more than the bound, so that letting them go puts the limit to the test.
    for (std::size_t i = 0; i < kKeptFieldVertexLists + 2; ++i)
    {
        std::vector<SceneVertex> list = TakeFieldVertexList();
        ASSERT_TRUE(list.empty());
        ASSERT_EQ(list.capacity(), kFieldPatchVertices);
        // The list already has room, so this does not move it and the address noted next stays
        // valid. The y of 2 is read back at the end.
        list.push_back({1, 2, 3, 0xFFFFFFFF, 0, 0});
        rooms.push_back(list.data());
        held.push_back(KeepFieldVertexList(std::move(list)));
    }
    // Equal addresses show that the list was handed over without copying its vertices.
    for (std::size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(held[i].data(), rooms[i]);
    const SceneArray<SceneVertex> copy = held.front();
    // Five of the six lists are let go here: four can be kept and one is over the bound.
    held.clear(); // the first list lives on in its copy
    std::vector<std::vector<SceneVertex>> again;
    for (std::size_t i = 0; i < kKeptFieldVertexLists; ++i)
    {
        again.push_back(TakeFieldVertexList());
        EXPECT_TRUE(again.back().empty());
        // The search starts at rooms[1] because rooms[0] is still held by the copy.
        EXPECT_EQ(std::count(rooms.begin() + 1, rooms.end(), again.back().data()), 1);
        EXPECT_NE(again.back().data(), copy.data());
    }
    // No two takers may share the same room.
    for (std::size_t i = 0; i < again.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(again[i].data(), again[j].data());
    EXPECT_EQ(copy[0].y, 2.0f);
}

} // namespace
} // namespace native
