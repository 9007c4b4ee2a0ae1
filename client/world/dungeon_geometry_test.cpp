/*
 * Checks the dungeon geometry and static model readers against files that the fixture writers
 * build in memory. A sample is written, read back and compared with its record and with what the
 * cooked reader gets from the cooked twin. The failure tests take a valid file, overwrite a field
 * at a known byte offset or change the length, and compare the full error text, position included.
 * The offsets fit only the samples used here, so a change to the fixtures or the file layout means
 * working them out again. Boundary values that must still read stand beside those that must fail.
 */
#include "client/world/dungeon_geometry.h"

#include "client/data/cooked/cooked_world_geometry.h"
#include "client/world/asset_cursor.h"
#include "client/world/world_test_support.h"
#include "tools/fixtures/world_writers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace native
{
namespace
{

using world_test::ErrorText;
using world_test::PutF32;
using world_test::PutU32;

// With two texture names: the lightmap count at 540, the root flag at 544, the root node at
// 548, its object count at 608; in the sample, object 0's texture at 612, its mesh count at
// 616, mesh 0's vertex count at 624 and its first vertex at 628. A root without objects has
// its collision flag at 612 and its child flags from 616.
constexpr std::size_t kLightmaps = 540;
constexpr std::size_t kRootFlag = 544;

// Builds nodes in a single line: child bit 0 is set on each node but the last, so node i has node
// i + 1 as its only child. Testing i + 1 < nodes also copes with a count of 0, where nodes - 1
// would wrap. The two texture names keep the offsets above valid.
DungeonGeometry Chain(std::size_t nodes)
{
    DungeonGeometry geometry;
    geometry.textureNames = {"floor.dds", "wall.dds"};
    geometry.nodes.resize(nodes);
    for (std::size_t i = 0; i + 1 < nodes; ++i)
    {
        geometry.nodes[i].childMask = 1;
    }
    return geometry;
}

TEST(DungeonGeometryTest, RoundTripsAndMatchesItsCookedTwin)
{
    const DungeonGeometry geometry = fixtures::SampleDungeonGeometry();
    const DungeonGeometry read = ReadDungeonGeometry(fixtures::WriteDungeonGeometryFile(geometry));
    EXPECT_EQ(read, geometry);
    // Compared with the record that the original reader returned, so the two readers are tied to
    // each other and not just to the fixture.
    EXPECT_EQ(ReadCookedDungeonGeometry(world_test::CookedDungeonTwin(geometry)), read);

    // A root flag of 0 is a geometry without nodes; 33 nested levels read.
    EXPECT_TRUE(ReadDungeonGeometry(fixtures::WriteDungeonGeometryFile(Chain(0))).nodes.empty());
    EXPECT_EQ(ReadDungeonGeometry(fixtures::WriteDungeonGeometryFile(Chain(33))).nodes.size(), 33u);
}

TEST(DungeonGeometryTest, DamagedFilesFail)
{
    const std::vector<std::uint8_t> sample = fixtures::WriteDungeonGeometryFile(fixtures::SampleDungeonGeometry());
    // A root without objects. Its eight child flags fill bytes 616 to 647, so the file ends at
    // 648. When flag 0 is set to 1, the other seven flags are taken as the first 28 bytes of a
    // child, and the read runs out at 648.
    const std::vector<std::uint8_t> bare = fixtures::WriteDungeonGeometryFile(Chain(1));
    const struct
    {
        const char* name;
        // A reference, so both base files must outlive the table.
        const std::vector<std::uint8_t>& base;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        // Positions in the text are byte offsets of the bad field. In the NaN case vertices are 44
        // bytes apart, so vertex 1 starts at 672 and its second scalar is at 676.
        std::string text;
    } cases[] = {
        {"1025 lightmaps", sample, [](auto& b) { PutU32(b, kLightmaps, 1025); },
         "Login DG lightmap count budget exceeded"},
        {"root flag -1", sample, [](auto& b) { PutU32(b, kRootFlag, 0xFFFFFFFF); }, "Negative login DG root flag"},
        {"texture index past the names", sample, [](auto& b) { PutU32(b, 612, 2); }, "Invalid login DG texture index"},
        {"10001 meshes", sample, [](auto& b) { PutU32(b, 616, 10001); }, "Invalid login asset count at 616"},
        {"65537 vertices", sample, [](auto& b) { PutU32(b, 624, 65537); }, "Invalid login asset count at 624"},
        {"NaN in a render position", sample, [](auto& b) { PutF32(b, 628 + 44 + 4, std::nanf("")); },
         "Render vertex 1 of 4: Invalid login asset scalar at 676: nan"},
        {"collision flag 2", bare, [](auto& b) { PutU32(b, 612, 2); }, "Unsupported login DG collision flag"},
        {"collision flag -1", bare, [](auto& b) { PutU32(b, 612, 0xFFFFFFFF); }, "Unsupported login DG collision flag"},
        {"negative child flag", bare, [](auto& b) { PutU32(b, 616 + 8, 0x80000000); }, "Negative login DG child flag"},
        {"byte left over", bare, [](auto& b) { b.push_back(0); }, "Unknown trailing login geometry bytes"},
        {"child announced, not stored", bare, [](auto& b) { PutU32(b, 616, 1); }, "Truncated login asset at 648"},
        {"first vector beyond 1000000", sample, [](auto& b) { PutF32(b, 0, 2e6f); },
         "Invalid login asset scalar at 0: 2000000.000000"},
    };
    for (const auto& c : cases)
    {
        // A fresh copy keeps the damage of one case out of the next.
        std::vector<std::uint8_t> bytes = c.base;
        c.damage(bytes);
        EXPECT_EQ(ErrorText([&] { ReadDungeonGeometry(bytes); }), c.text) << c.name;
    }
    // One level more than the 33 that read in the test above, which pins the limit from both
    // sides. The file itself is well formed; only its depth makes it fail.
    EXPECT_EQ(ErrorText([] { ReadDungeonGeometry(fixtures::WriteDungeonGeometryFile(Chain(34))); }),
              "Login DG octree budget exceeded");
    // One byte over the limit. The expected text is the size error, so the size has to be checked
    // before the content can cause a complaint.
    std::vector<std::uint8_t> big(kMaxLoginAssetBytes + 1);
    EXPECT_EQ(ErrorText([&] { ReadDungeonGeometry(big); }), "Login asset exceeds 64 MiB");

    // 1024 and negative lightmap counts read; a child flag of 7 reads one child.
    std::vector<std::uint8_t> bytes = sample;
    PutU32(bytes, kLightmaps, 1024);
    EXPECT_EQ(ReadDungeonGeometry(bytes).lightmapCount, 1024);
    PutU32(bytes, kLightmaps, static_cast<std::uint32_t>(-5));
    EXPECT_EQ(ReadDungeonGeometry(bytes).lightmapCount, -5);
    DungeonGeometry child = Chain(1);
    // Bit 3 belongs to the flag at 616 + 12, the fourth 4-byte flag. The file is written with one
    // child there and only the flag's value is changed, so an equal result shows that 7 is not
    // taken as a number of children.
    child.nodes[0].childMask = 1u << 3;
    child.nodes.emplace_back();
    bytes = fixtures::WriteDungeonGeometryFile(child);
    PutU32(bytes, 616 + 12, 7);
    EXPECT_EQ(ReadDungeonGeometry(bytes), child);
}

TEST(DungeonGeometryTest, CollisionVerticesNameTheirPlace)
{
    DungeonGeometry geometry = Chain(1);
    geometry.nodes[0].hasCollision = true;
    geometry.nodes[0].collisionPositions.resize(10);
    std::vector<std::uint8_t> bytes = fixtures::WriteDungeonGeometryFile(geometry);
    // The collision count at 616, position 4 at 620 + 48.
    PutF32(bytes, 620 + 48, std::numeric_limits<float>::infinity());
    EXPECT_EQ(ErrorText([&] { ReadDungeonGeometry(bytes); }),
              "Collision vertex 4 of 10: Invalid login asset scalar at 668: inf");
}

TEST(DungeonGeometryTest, LightmapPaths)
{
    // d01.xy loses three characters whatever its extension is, and the remaining d01 serves both
    // as folder and as start of the file name.
    EXPECT_EQ(DungeonLightmapPath(u"World\\Dungeon\\d01.xy", 2), u"World\\Dungeon\\d01\\d01_L2.dds");
    // Two characters are fewer than the three to be cut off. The error gives the file name without
    // its folder.
    EXPECT_EQ(ErrorText([] { DungeonLightmapPath(u"World\\ab", 1); }), "DG name too short for its lightmap base: ab");
}

TEST(QmodModelTest, RoundTripsAndMatchesItsCookedTwin)
{
    const QmodModel model = fixtures::SampleQmodModel();
    const QmodModel read = ReadQmodModel(fixtures::WriteQmodModelFile(model));
    EXPECT_EQ(read, model);
    EXPECT_EQ(ReadCookedStaticModel(world_test::CookedModelTwin(model)), read);
    const QmodModelSummary summary = SummarizeQmodModel(read);
    EXPECT_EQ(summary.collisionPositions, 4u);
    EXPECT_EQ(summary.renderVertices, 6u);
    EXPECT_EQ(summary.collisionBoxMin, model.vector5);
    EXPECT_EQ(summary.collisionBoxMax, model.vector6);

    // Ten scalars, no meshes, six scalars, no collision: 72 bytes.
    const std::vector<std::uint8_t> empty = fixtures::WriteQmodModelFile(QmodModel{});
    EXPECT_EQ(empty.size(), 72u);
    EXPECT_EQ(ReadQmodModel(empty), QmodModel{});
}

TEST(QmodModelTest, MeshNames)
{
    QmodModel model = fixtures::SampleQmodModel();
    model.meshes.resize(1);
    // The explicit length of 9 keeps the NUL and the two letters behind it, which a plain literal
    // would lose.
    model.meshes[0].texture = std::string("abcdef\0xy", 9);
    EXPECT_EQ(ReadQmodModel(fixtures::WriteQmodModelFile(model)).meshes[0].texture, "abcdef");
    // The tab stands before the NUL, so it is part of the name and makes the read fail.
    model.meshes[0].texture = std::string("abc\tef\0xy", 9);
    EXPECT_EQ(ErrorText([&] { ReadQmodModel(fixtures::WriteQmodModelFile(model)); }),
              "Control character in login reference");
    // 4096 bytes is the longest name that reads. The push_back below makes it 4097, which is
    // refused at the length field, before the name itself.
    model.meshes[0].texture = std::string(4096, 'n');
    EXPECT_EQ(ReadQmodModel(fixtures::WriteQmodModelFile(model)).meshes[0].texture.size(), 4096u);
    model.meshes[0].texture.push_back('n');
    // The mesh count at 40, the first name length at 44.
    EXPECT_EQ(ErrorText([&] { ReadQmodModel(fixtures::WriteQmodModelFile(model)); }),
              "Invalid login asset count at 44");
}

TEST(QmodModelTest, DamagedFilesFail)
{
    QmodModel model = fixtures::SampleQmodModel();
    model.meshes.resize(1);
    const std::vector<std::uint8_t> good = fixtures::WriteQmodModelFile(model);
    // Mesh 0: name length at 44, name at 48 (8 bytes), vertex count at 56, vertex 0 at 60
    // (normal from 72, texture coordinates from 88).
    const struct
    {
        const char* name;
        // Vertices are 36 bytes apart here, so vertex 2 starts at 60 + 72 = 132 and its third
        // scalar is at 140. Cutting the file to 30 bytes leaves two of the four bytes of the
        // scalar at 28.
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::string text;
    } cases[] = {
        {"NaN radius", [](auto& b) { PutF32(b, 12, std::nanf("")); }, "Invalid login asset scalar at 12: nan"},
        {"10001 meshes", [](auto& b) { PutU32(b, 40, 10001); }, "Invalid login asset count at 40"},
        {"65537 vertices", [](auto& b) { PutU32(b, 56, 65537); }, "Invalid login asset count at 56"},
        {"NaN position", [](auto& b) { PutF32(b, 60 + 36 * 2 + 8, std::nanf("")); },
         "Render vertex 2 of 3: Invalid login asset scalar at 140: nan"},
        {"byte left over", [](auto& b) { b.push_back(0); }, "Unknown trailing login geometry bytes"},
        {"cut inside the box", [](auto& b) { b.resize(30); }, "Truncated login asset at 28"},
    };
    for (const auto& c : cases)
    {
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        EXPECT_EQ(ErrorText([&] { ReadQmodModel(bytes); }), c.text) << c.name;
    }
    // Normals and texture coordinates are not positions: NaN there reads.
    std::vector<std::uint8_t> bytes = good;
    PutF32(bytes, 72, std::nanf(""));
    PutF32(bytes, 88, std::nanf(""));
    // The damaged scalars are words 3 and 7 of the vertex in the file, while the record is checked
    // at word 4, so the record does not number its words as the file does.
    EXPECT_TRUE(std::isnan(std::bit_cast<float>(ReadQmodModel(bytes).meshes[0].vertices[0].words[4])));
}

} // namespace
} // namespace native
