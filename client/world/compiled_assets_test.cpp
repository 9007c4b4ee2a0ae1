/*
 * Exercises the field reader, the mesh and texture decoders, the object section and the hiding of
 * placements, mostly on bytes built by the fixture writers. Refusals are compared as full message
 * texts through ErrorOf, so changing the wording of an error breaks tests here. The object section
 * tests use real files in a temporary folder, because ReadWorldObjects fetches what a section
 * names through a ContentSource.
 */
#include "client/world/compiled_assets.h"

#include "client/data/content_source.h"
#include "client/world/compiled_fields.h"
#include "client/world/world_scene.h"
#include "platform/test_temp_folder.h"
#include "tools/fixtures/compiled_asset_writers.h"
#include "tools/fixtures/little_endian.h"
#include "tools/fixtures/pack_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <stdexcept>

namespace native
{
namespace
{

// Runs the action and returns the message of what it threw, or an empty string when it finished.
// Tests therefore expect "" for success. Something not derived from std::exception would pass
// through to the test framework.
std::string ErrorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return "";
}

// Packs the values as consecutive little-endian words, enough to build count fields by hand
// without a full section writer.
std::vector<std::uint8_t> U32s(std::initializer_list<std::uint32_t> values)
{
    fixtures::LittleEndianOut out;
    for (const std::uint32_t value : values)
        out.u32(value);
    return out.bytes;
}

TEST(FieldReader, EveryReadIsBoundedAndLabelled)
{
    const std::vector<std::uint8_t> none;
    EXPECT_EQ(ErrorOf([&] { FieldReader(none, "world registry").readU8(); }), "NWORLD: world registry: truncated");
    // An empty input is already at its end, so this must not throw.
    EXPECT_EQ(ErrorOf([&] { FieldReader(none, "x").expectEnd(); }), "");

    const std::vector<std::uint8_t> three{1, 2, 3};
    // Three bytes are one short of a u32.
    EXPECT_EQ(ErrorOf([&] { FieldReader(three, "NMESH").readU32(); }), "NWORLD: NMESH: truncated");
    FieldReader small(three, "x");
    // The first byte is the low one, so 1, 2 reads as 0x0201. The third byte stays unread and
    // makes the next check fail.
    EXPECT_EQ(small.readU16(), 0x0201);
    EXPECT_EQ(ErrorOf([&] { small.expectEnd(); }), "NWORLD: x: trailing bytes");

    const std::vector<std::uint8_t> wide{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(FieldReader(wide, "x").readU64(), 0x0807060504030201ull);

    // Non-finite values are refused; negative zero and the smallest subnormal pass.
    for (const auto& [bits, error] : std::vector<std::pair<std::uint32_t, std::string>>{
             {0x7F800000u, "NWORLD: MOBJ: non-finite number"},
             {0x7FC00000u, "NWORLD: MOBJ: non-finite number"},
             {0x80000000u, ""},
             {0x00000001u, ""}})
    {
        SCOPED_TRACE(bits);
        // The pattern is written as an integer, so it reaches the reader bit for bit.
        const std::vector<std::uint8_t> bytes = U32s({bits});
        EXPECT_EQ(ErrorOf([&] { FieldReader(bytes, "MOBJ").readF32(); }), error);
    }
}

TEST(FieldReader, CountsAndStringsAreTestedBeforeUse)
{
    // Count then 10 bytes: with records of 8 bytes one fits, two do not; the maximum is
    // tested whatever the space, and element size 0 tests only the maximum.
    const auto count = [](std::uint32_t value, std::uint32_t max, std::uint64_t size)
    {
        std::vector<std::uint8_t> bytes = U32s({value});
        // Appends ten zero bytes behind the four of the count.
        bytes.resize(bytes.size() + 10);
        return ErrorOf([&] { FieldReader(bytes, "MOBJ").readCount(max, size); });
    };
    // One record of 8 bytes fits in the 10 that follow; two would need 16.
    EXPECT_EQ(count(1, 256, 8), "");
    EXPECT_EQ(count(2, 256, 8), "NWORLD: MOBJ: count out of range");
    EXPECT_EQ(count(257, 256, 0), "NWORLD: MOBJ: count out of range");
    EXPECT_EQ(count(200, 256, 0), "");

    // Success is returned with a leading "=", so an empty string that was read correctly ("=")
    // cannot be confused with a missing error.
    const auto string = [](std::uint32_t length, std::vector<std::uint8_t> text, std::uint32_t max, std::string label)
    {
        std::vector<std::uint8_t> bytes = U32s({length});
        bytes.insert(bytes.end(), text.begin(), text.end());
        std::string result;
        const std::string error = ErrorOf([&] { result = FieldReader(bytes, label).readString(max); });
        return error.empty() ? "=" + result : error;
    };
    // The maximum length itself is allowed.
    EXPECT_EQ(string(64, std::vector<std::uint8_t>(64, 'a'), 64, "x"), "=" + std::string(64, 'a'));
    // All 65 bytes are present, so only the maximum can refuse this one.
    EXPECT_EQ(string(65, std::vector<std::uint8_t>(65, 'a'), 64, "x"), "NWORLD: x: count out of range");
    // A length beyond the remaining bytes is reported as a bad count, not as truncation, because
    // readString tests it before reading.
    EXPECT_EQ(string(5, {'a', 'b'}, 64, "x"), "NWORLD: x: count out of range");
    // The label appears whole in the message, spaces included.
    EXPECT_EQ(string(2, {'a', 0}, 64, "world registry map7"), "NWORLD: world registry map7: string contains NUL");
    EXPECT_EQ(string(0, {}, 64, "x"), "=");
}

TEST(Nmesh, ReadsTheCubeAndRefusesDamage)
{
    const fixtures::NmeshSpec cube = fixtures::SampleCubeMesh();
    WorldObjectMesh mesh;
    ReadNmesh(fixtures::WriteNmesh(cube), mesh);
    // Asserted rather than expected, because vertices[0] is accessed below.
    ASSERT_EQ(mesh.vertices.size(), 24u);
    EXPECT_EQ(mesh.indices.size(), 36u);
    EXPECT_EQ(mesh.boundsMax, (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(mesh.vertices[0].normal, (std::array<float, 3>{-1, 0, 0}));

    WorldObjectMesh empty;
    // A default spec gives a file with zero counts, which is valid and decodes to an empty mesh.
    ReadNmesh(fixtures::WriteNmesh({}), empty);
    EXPECT_TRUE(empty.vertices.empty());

    // Each edit starts from a fresh cube and has two ways to work: change the spec and let it be
    // written here, or fill the bytes itself. Bytes that are not empty win over the spec.
    const auto errorOf = [](const std::function<void(fixtures::NmeshSpec&, std::vector<std::uint8_t>&)>& edit)
    {
        fixtures::NmeshSpec spec = fixtures::SampleCubeMesh();
        std::vector<std::uint8_t> bytes;
        edit(spec, bytes);
        if (bytes.empty())
            bytes = fixtures::WriteNmesh(spec);
        WorldObjectMesh mesh;
        return ErrorOf([&] { ReadNmesh(bytes, mesh); });
    };
    // With 24 vertices, index 23 is the last one allowed and 24 the first refused, while 37
    // indices are not whole triangles. In a vertex row, slots 0 to 2 are the position, 3 to 5 the
    // normal, and 6 and 7 the uv. A uv of 1e30 passes because floats are only required to be
    // finite.
    const std::vector<std::pair<std::string, std::function<void(fixtures::NmeshSpec&, std::vector<std::uint8_t>&)>>>
        cases{
            {"NWORLD: NMESH: truncated", [](auto&, auto& b) { b = {'N', 'M', 'S'}; }},
            {"NWORLD: NMESH: bad magic",
             [](auto& s, auto& b)
             {
                 b = fixtures::WriteNmesh(s);
                 // Damages the last letter of the magic, so the first three comparisons must pass
                 // before the failure.
                 b[3] = 'X';
             }},
            {"NWORLD: NMESH: unsupported version", [](auto& s, auto&) { s.version = 2; }},
            {"NWORLD: NMESH: counts out of range", [](auto& s, auto&) { s.indices.resize(37); }},
            {"NWORLD: NMESH: index out of range", [](auto& s, auto&) { s.indices[5] = 24; }},
            {"", [](auto& s, auto&) { s.indices[5] = 23; }},
            {"", [](auto& s, auto&) { s.vertices[0] = {0, 0, 0, 0, 0, 0, 1e30f, 0}; }},
            {"NWORLD: NMESH: non-finite number",
             [](auto& s, auto&) { s.vertices[3][6] = std::bit_cast<float>(0x7FC00000u); }},
            {"NWORLD: NMESH: trailing bytes",
             [](auto& s, auto& b)
             {
                 b = fixtures::WriteNmesh(s);
                 b.push_back(0);
             }},
            {"NWORLD: NMESH: truncated",
             [](auto& s, auto& b)
             {
                 b = fixtures::WriteNmesh(s);
                 // One missing byte is already caught by the space test that ReadNmesh makes
                 // before it reads any vertex.
                 b.pop_back();
             }},
        };
    for (const auto& [error, edit] : cases)
    {
        SCOPED_TRACE(error);
        EXPECT_EQ(errorOf(edit), error);
    }
}

TEST(CompiledTexture, LevelsAndSizes)
{
    // An edge of 4 with four levels gives 64, 16, 4 and 4 bytes, one level more than a full chain
    // needs.
    const CompiledTexture texture = ReadCompiledTexture(fixtures::SampleCompiledTexture(4, 4, 1));
    EXPECT_EQ(texture.width, 4u);
    ASSERT_EQ(texture.levels.size(), 4u);
    EXPECT_EQ(texture.levels[0].size(), 64u);
    EXPECT_EQ(texture.levels[3].size(), 4u); // the size stays 1 below 1
    // A texture without levels is accepted, and only its size fields are tested.
    EXPECT_TRUE(ReadCompiledTexture(fixtures::WriteCompiledTexture(8, 8, {})).levels.empty());

    // The filler value is arbitrary, as the decoder tests the length of a level and not its
    // texels.
    const auto level = [](std::size_t size) { return std::vector<std::uint8_t>(size, 7); };
    // Each size case breaks one rule: 8192 by 4096 is in range but not square, and 6 is not a
    // power of two. Fifteen levels are one over the limit although each has the right 4 bytes, and
    // 63 bytes are one short of 4 * 4 * 4. The last case repeats the 1 by 1 level, which is
    // allowed.
    const std::vector<std::pair<std::vector<std::uint8_t>, std::string>> cases{
        {{'N', 'T', 'X'}, "NWORLD: not a compiled texture"},
        {{'N', 'T', 'X', '2', 0, 0, 0, 0}, "NWORLD: not a compiled texture"},
        {fixtures::WriteCompiledTexture(8192, 4096, {}), "NWORLD: NTX: invalid size"},
        {fixtures::WriteCompiledTexture(6, 6, {}), "NWORLD: NTX: invalid size"},
        {fixtures::WriteCompiledTexture(0, 0, {}), "NWORLD: NTX: invalid size"},
        {fixtures::WriteCompiledTexture(1, 1, std::vector<std::vector<std::uint8_t>>(15, level(4))),
         "NWORLD: NTX: count out of range"},
        {fixtures::WriteCompiledTexture(4, 4, {level(63)}), "NWORLD: NTX: mip size mismatch"},
        {fixtures::WriteCompiledTexture(1, 1, {level(4), level(4)}), ""},
    };
    for (const auto& [bytes, error] : cases)
    {
        SCOPED_TRACE(error);
        EXPECT_EQ(ErrorOf([&] { ReadCompiledTexture(bytes); }), error);
    }
    // The texture itself is complete, so the extra byte is seen only by the final end check.
    std::vector<std::uint8_t> trailing = fixtures::SampleCompiledTexture(2, 2, 3);
    trailing.push_back(0);
    EXPECT_EQ(ErrorOf([&] { ReadCompiledTexture(trailing); }), "NWORLD: NTX: trailing bytes");
}

TEST(CompiledTexture, MapFolders)
{
    EXPECT_EQ(MapTextureFolder(7), "Worlds/Map07/Textures");
    EXPECT_EQ(MapMeshFolder(123), "Worlds/Map123/Meshes");
    // 10 is the first number that gets no leading zero.
    EXPECT_EQ(MapMeshFolder(10), "Worlds/Map10/Meshes");
}

// A map folder holding one cube mesh and three textures, and a section naming them.
class WorldObjectsTest : public ::testing::Test
{
  protected:
    // Hashes are computed from the very bytes written to disk, so the unedited cube_ passes the
    // check and a test can then break one thing at a time.
    void SetUp() override
    {
        const std::vector<std::uint8_t> mesh = fixtures::WriteNmesh(fixtures::SampleCubeMesh());
        fixtures::WriteBytes(folder_ / "Worlds" / "Map07" / "Meshes" / "cube.nmesh", mesh);
        cube_.name = "cube";
        cube_.mesh = {"cube.nmesh", fixtures::Sha256Text(mesh)};
        // The names t0.ntx to t2.ntx differ, so an error message shows which texture was refused.
        // Each has an edge of 4 and three levels, down to a single texel.
        for (std::uint8_t t = 0; t < 3; ++t)
        {
            const std::vector<std::uint8_t> texture = fixtures::SampleCompiledTexture(4, 3, t);
            const std::string name = "t" + std::to_string(t) + ".ntx";
            fixtures::WriteBytes(folder_ / "Worlds" / "Map07" / "Textures" / name, texture);
            cube_.textures[t] = {name, fixtures::Sha256Text(texture)};
        }
        // The source is rooted at the temporary folder, so the "Worlds/Map07/..." paths built for
        // map 7 resolve to the files written above.
        source_ = OpenLooseDevSource(folder_.path(), 1 << 20);
    }

    // Writes and reads the section with the same version, always for map 7, whose folder SetUp
    // filled.
    std::string errorOf(const fixtures::MobjSection& section, std::uint32_t version = 2)
    {
        return ErrorOf([&] { ReadWorldObjects(fixtures::WriteMobjSection(section, version), *source_, 7, version); });
    }

    // Members are destroyed in reverse order, so the fixture lets go of source_ before the folder
    // object is destroyed.
    platform::TestTempFolder folder_;
    fixtures::MobjMesh cube_;
    std::shared_ptr<ContentSource> source_;
};

TEST_F(WorldObjectsTest, ReadsMeshesInstancesAndHiddenPlacements)
{
    // Three zero counts, for meshes, instances and hidden records, are the smallest complete
    // section.
    EXPECT_TRUE(ReadWorldObjects(U32s({0, 0, 0}), *source_, 7, 2)->meshes.empty());

    fixtures::MobjSection section;
    // The values sit on or just inside their limits: grime at 1, an axis about 0.52 long against a
    // minimum of 0.5, speed at -50 and a hiding radius of 64.
    cube_.grime = 1.0f;
    cube_.rotating = 1;
    cube_.axis = {0.3f, 0.3f, 0.3f};
    cube_.speed = -50;
    section.meshes = {cube_};
    // In order: mesh index 0, the position, fifthValue -4 and scale 2.
    section.instances = {{0, {1, 2, 3}, -4, 2}};
    section.hidden = {{2, 5, 6, 64}};
    const std::shared_ptr<WorldObjects> objects =
        ReadWorldObjects(fixtures::WriteMobjSection(section, 2), *source_, 7, 2);
    // Stops the test here if no mesh was read, since meshes[0] would be out of bounds.
    ASSERT_EQ(objects->meshes.size(), 1u);
    const WorldObjectMesh& mesh = objects->meshes[0];
    EXPECT_EQ(mesh.name, "cube");
    EXPECT_EQ(mesh.indices.size(), 36u);
    EXPECT_EQ(mesh.textures[2].levels.size(), 3u);
    EXPECT_TRUE(mesh.rotating);
    EXPECT_EQ(mesh.speed, -50);
    ASSERT_EQ(objects->instances.size(), 1u);
    EXPECT_EQ(objects->instances[0].fifthValue, -4);
    ASSERT_EQ(objects->hidden.size(), 1u);
    EXPECT_EQ(objects->hidden[0].radius, 64);

    // Version 1 records have no grime, moss or rotating fields; the same bytes do not read as 2.
    fixtures::MobjSection plain;
    // cube_ still carries the rotating settings from above, so the defaults found below show that
    // version 1 does not bring them in.
    plain.meshes = {cube_};
    const std::vector<std::uint8_t> v1 = fixtures::WriteMobjSection(plain, 1);
    const std::shared_ptr<WorldObjects> old = ReadWorldObjects(v1, *source_, 7, 1);
    EXPECT_FALSE(old->meshes[0].rotating);
    EXPECT_EQ(old->meshes[0].axis, (std::array<float, 3>{0, 0, 1}));
    // Only the failure matters here; which field goes wrong first is left open.
    EXPECT_NE(ErrorOf([&] { ReadWorldObjects(v1, *source_, 7, 2); }), "");
}

TEST_F(WorldObjectsTest, RefusesWhatTheSectionMustNotHold)
{
    // Edits a copy of cube_ inside a new section, so the cases do not affect one another.
    const auto withMesh = [&](const std::function<void(fixtures::MobjMesh&)>& edit)
    {
        fixtures::MobjSection section;
        section.meshes = {cube_};
        edit(section.meshes[0]);
        return section;
    };
    const std::string material = "NWORLD: MOBJ: invalid mesh material settings";
    const std::string rotating = "NWORLD: MOBJ: invalid rotating part";
    EXPECT_EQ(errorOf(withMesh([](auto& m) { m.grime = 1.0001f; })), material);
    EXPECT_EQ(errorOf(withMesh([](auto& m) { m.moss = -0.1f; })), material);
    // A flag other than 0 or 1 is reported with the same message as the material strengths.
    EXPECT_EQ(errorOf(withMesh([](auto& m) { m.rotating = 2; })), material);
    EXPECT_EQ(errorOf(withMesh(
                  [](auto& m)
                  {
                      m.rotating = 1;
                      // About 0.35 long, below the minimum of 0.5.
                      m.axis = {0.2f, 0.2f, 0.2f};
                  })),
              rotating);
    EXPECT_EQ(errorOf(withMesh(
                  [](auto& m)
                  {
                      m.rotating = 1;
                      // The limit applies to the magnitude, so a negative speed is refused as
                      // well.
                      m.speed = -50.5f;
                  })),
              rotating);
    // The name is tested before the source is asked for the file, so the message is about the name
    // and not about a failed read.
    EXPECT_EQ(errorOf(withMesh([](auto& m) { m.mesh.name = ".."; })),
              "NWORLD: MOBJ: file name must be a bare file name");
    EXPECT_EQ(errorOf(withMesh([](auto& m) { m.mesh.name = "sub/cube.nmesh"; })),
              "NWORLD: MOBJ: file name must be a bare file name");
    EXPECT_EQ(errorOf(withMesh(
                  [](auto& m)
                  {
                      // Upper-case digits spell the same digest, but the comparison is on the
                      // exact text. The mesh and texture 0 pass first, so the message names
                      // t1.ntx.
                      for (char& c : m.textures[1].hash)
                          c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                  })),
              "NWORLD: MOBJ: hash mismatch for t1.ntx");
    EXPECT_EQ(errorOf(withMesh([](auto&) {}), 3), "NWORLD: MOBJ: unsupported version");

    fixtures::MobjSection section;
    section.meshes = {cube_};
    // The section holds one mesh, so index 1 is the first invalid one.
    section.instances = {{1, {}, 0, 1}};
    EXPECT_EQ(errorOf(section), "NWORLD: MOBJ: instance names an unknown mesh");
    // Scale must be greater than zero; zero itself is refused.
    section.instances = {{0, {}, 0, 0}};
    EXPECT_EQ(errorOf(section), "NWORLD: MOBJ: invalid instance scale");
    // Hidden records are read after the instances, so the bad scale left from the last case would
    // throw first.
    section.instances.clear();
    section.hidden = {{2, 0, 0, 64.01f}};
    EXPECT_EQ(errorOf(section), "NWORLD: MOBJ: invalid hidden legacy placement");
    // Class 6 is the highest accepted, so 7 is the first refused.
    section.hidden = {{7, 0, 0, 1}};
    EXPECT_EQ(errorOf(section), "NWORLD: MOBJ: invalid hidden legacy placement");

    // The first three zeros complete an empty section and the fourth is left over.
    std::vector<std::uint8_t> trailing = U32s({0, 0, 0, 0});
    EXPECT_EQ(ErrorOf([&] { ReadWorldObjects(trailing, *source_, 7, 2); }), "NWORLD: MOBJ: trailing bytes");
    EXPECT_EQ(ErrorOf([&] { ReadWorldObjects(U32s({257}), *source_, 7, 2); }), "NWORLD: MOBJ: count out of range");
}

TEST(HideReplacedPlacements, FirstMatchingCircleOfTheSameClassHides)
{
    WorldScene scene;
    // Every placement gets the height 100, which must make no difference because the circles know
    // only x and z.
    const auto place = [&](SceneObjectKind kind, float x, float z, bool hidden = false)
    {
        ScenePlacement placement;
        placement.kind = kind;
        placement.position = {x, 100, z};
        placement.hidden = hidden;
        scene.placements.push_back(placement);
    };
    place(SceneObjectKind::Tree, 3, 4);       // exactly on the radius: hidden
    // It stands at the centre of both circles, so only its class keeps it visible.
    place(SceneObjectKind::Building, 0, 0);   // another class
    // About 14.1 from the centre, beyond both radii.
    place(SceneObjectKind::Tree, 10, 10);     // outside
    place(SceneObjectKind::Tree, 0, 0, true); // already hidden stays hidden, and counts
    WorldObjects objects;
    // Class 2 matches the value of SceneObjectKind::Tree. Both circles cover the tree at (3, 4),
    // at distance 5, so a total of 2 shows that it is counted once.
    objects.hidden = {{2, 0, 0, 5}, {2, 0, 0, 6}};
    EXPECT_EQ(HideReplacedPlacements(objects, scene), 2u);
    EXPECT_TRUE(scene.placements[0].hidden);
    EXPECT_FALSE(scene.placements[1].hidden);
    EXPECT_FALSE(scene.placements[2].hidden);
    EXPECT_TRUE(scene.placements[3].hidden);
}

} // namespace
} // namespace native
