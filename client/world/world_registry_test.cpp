/*
 * Checks how the client finds and loads a map's world, from the registry bytes up to the finished
 * scene. Damaged inputs are built by changing one thing in a good fixture and comparing the whole
 * error text, so the order of the reader's checks is tested too. The later tests write registry,
 * world and texture files under a temporary content folder, look map 3 up there and load the
 * result. Rewriting those files between loads is how a test moves to its next case, so the order
 * of statements within a test matters.
 */
#include "client/world/world_registry.h"

#include "client/data/content_source.h"
#include "client/world/compiled_assets.h"
#include "client/world/field_terrain.h"
#include "client/world/memory_game_data_test_support.h"
#include "client/world/modern_terrain.h"
#include "client/world/world_test_support.h"
#include "platform/test_temp_folder.h"
#include "tools/fixtures/compiled_asset_writers.h"
#include "tools/fixtures/little_endian.h"
#include "tools/fixtures/nworld_writers.h"
#include "tools/fixtures/scene_assets_writer.h"
#include "tools/fixtures/world_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>

namespace native
{
namespace
{

using WorldRegistryBytes = std::vector<std::uint8_t>;
using fixtures::RegistryRowSpec;
using world_test::ErrorText;

// Opening the stream empties a file that is already there, so writing a path again replaces its
// content. The stream closes on return, so a lookup or load that follows finds the complete file.
void WriteFile(const std::filesystem::path& path, const WorldRegistryBytes& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Gives the text of the error the reader throws, which lets the table of damaged registries
// compare messages directly.
std::string RegistryError(const WorldRegistryBytes& bytes)
{
    return ErrorText([&] { (void)ReadWorldRegistry(bytes); });
}

// The registry bytes with the checksum made right again after a change.
WorldRegistryBytes Resealed(WorldRegistryBytes bytes)
{
    // The last four bytes are the stored checksum. They are cut off, the checksum is taken over
    // all that remains, and the new value is appended, so the reader gets past its checksum test
    // to the damage behind it. The input must hold at least those four bytes.
    bytes.resize(bytes.size() - 4);
    fixtures::PutU32(bytes, Crc32(bytes));
    return bytes;
}

TEST(WorldRegistryTest, ReadsRowsInFileOrder)
{
    const WorldRegistryBytes empty = fixtures::WriteWorldRegistry({});
    // An empty registry is a 12-byte header followed by the 4-byte checksum.
    ASSERT_EQ(empty.size(), 16u);
    EXPECT_TRUE(ReadWorldRegistry(empty).empty());

    // Map 7 stays ahead of map 2, so rows are not sorted. The third number holds flag bits: 3 sets
    // both booleans, while 1 sets only the first, which is the fallback to the original world.
    const std::vector<WorldRegistryRow> rows =
        ReadWorldRegistry(fixtures::WriteWorldRegistry({{7, 1, 3, "Map07.nworld"}, {2, 0, 1, ""}}));
    EXPECT_EQ(rows, (std::vector<WorldRegistryRow>{{7, true, "Map07.nworld", true, true},
                                                   {2, false, "", true, false}}));
}

TEST(WorldRegistryTest, RefusesDamagedRegistries)
{
    const WorldRegistryBytes one = fixtures::WriteWorldRegistry({{1, 1, 0, "a.nworld"}});
    WorldRegistryBytes oversized = fixtures::WriteWorldRegistry({});
    // The zeros go in between header and checksum and bring the total to 65,537 bytes, one more
    // than 64 KiB. The checksum is left stale, yet the expected text is about size, so the size
    // test must come first.
    oversized.insert(oversized.begin() + 12, 65'537 - 16, 0);
    WorldRegistryBytes badMagic = one;
    badMagic[5] = ' ';
    WorldRegistryBytes badChecksum = one;
    // Flips one bit of the stored checksum and leaves the content as it was.
    badChecksum.back() ^= 1;
    WorldRegistryBytes version2 = one;
    // The version starts at offset 8. This case is resealed below, otherwise the checksum error
    // would hide the version error.
    version2[8] = 2;
    WorldRegistryBytes trailing = one;
    // The extra byte goes before the checksum, so after resealing it is content left over once the
    // last row has been read.
    trailing.insert(trailing.end() - 4, 0);
    WorldRegistryBytes truncated = fixtures::WriteWorldRegistry({});
    // The header now announces one row while none follows, so the reader runs out of bytes.
    truncated[10] = 1;

    const std::string bare = "NWORLD: world registry map1: File must be a bare file name in Worlds/";
    // The row cases cover a kind other than 0 or 1, a flag beyond the two known bits, and map 1
    // listed twice with map 2 between, so duplicates need not be neighbours. A kind 0 row must not
    // name a file, and a kind 1 row must name one directly in the Worlds folder: empty names,
    // separators, drive prefixes and dot names are refused. The NUL case passes an explicit length
    // of 3, since a plain literal would end at "a".
    const std::vector<std::pair<WorldRegistryBytes, std::string>> cases = {
        {WorldRegistryBytes(15, 0), "NWORLD: world registry: invalid size"},
        {oversized, "NWORLD: world registry: invalid size"},
        {badMagic, "NWORLD: world registry: not a registry file or its checksum does not match"},
        {badChecksum, "NWORLD: world registry: not a registry file or its checksum does not match"},
        {Resealed(version2), "NWORLD: world registry: unsupported registry version"},
        {Resealed(truncated), "NWORLD: world registry: truncated"},
        {Resealed(trailing), "NWORLD: world registry: trailing bytes"},
        {fixtures::WriteWorldRegistry({{1, 2, 0, ""}}), "NWORLD: world registry: invalid entry"},
        {fixtures::WriteWorldRegistry({{1, 0, 4, ""}}), "NWORLD: world registry: invalid entry"},
        {fixtures::WriteWorldRegistry({{1, 1, 0, "a"}, {2, 0, 0, ""}, {1, 0, 0, ""}}),
         "NWORLD: world registry: invalid entry"},
        {fixtures::WriteWorldRegistry({{1, 0, 0, "a.nworld"}}),
         "NWORLD: world registry: a legacy entry names a file"},
        {fixtures::WriteWorldRegistry({{1, 1, 0, std::string(129, 'a')}}),
         "NWORLD: world registry: count out of range"},
        {fixtures::WriteWorldRegistry({{1, 1, 0, std::string("a\0b", 3)}}),
         "NWORLD: world registry: string contains NUL"},
        {fixtures::WriteWorldRegistry({{1, 1, 0, ""}}), bare},
        {fixtures::WriteWorldRegistry({{1, 1, 0, "sub/a.nworld"}}), bare},
        {fixtures::WriteWorldRegistry({{1, 1, 0, "sub\\a.nworld"}}), bare},
        {fixtures::WriteWorldRegistry({{1, 1, 0, "C:a.nworld"}}), bare},
        {fixtures::WriteWorldRegistry({{1, 1, 0, "."}}), bare},
        {fixtures::WriteWorldRegistry({{1, 1, 0, ".."}}), bare},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(RegistryError(bytes), expected);
}

TEST(WorldRegistryTest, MapFolders)
{
    // Map numbers are padded to two digits but not cut: 0 gives Map00, and the largest 16-bit
    // number keeps all five digits.
    EXPECT_EQ(MapTextureFolder(0), "Worlds/Map00/Textures");
    EXPECT_EQ(MapTextureFolder(10), "Worlds/Map10/Textures");
    EXPECT_EQ(MapTextureFolder(65535), "Worlds/Map65535/Textures");
}

class WorldContentTest : public ::testing::Test
{
  protected:
    // The data source stays empty here, so what a lookup finds can come only from the loose
    // folder.
    WorldContentOptions loose() const { return options({}, dir_.path() / "content"); }
    static WorldContentOptions options(const std::filesystem::path& dataSource,
                                       const std::filesystem::path& looseFolder)
    {
        WorldContentOptions options;
        options.dataSource = dataSource;
        options.looseWorldFolder = looseFolder;
        // 1 << 26 bytes is 64 MiB, far above the size of the small fixtures.
        options.maxAssetSize = 1 << 26;
        return options;
    }
    // Takes the logical path that the game uses and turns it into a path below the content folder.
    // It is const because it changes the disk and not the fixture.
    void writeContent(const std::string& logical, const WorldRegistryBytes& bytes) const
    {
        WriteFile(dir_.path() / "content" / LogicalPathToFilePath(logical), bytes);
    }

    // GoogleTest builds a new fixture object for each test, so files written by one test are not
    // seen by another.
    platform::TestTempFolder dir_;
};

TEST_F(WorldContentTest, LookupAnswersFromTheRegistry)
{
    // The folder has to exist even without a registry in it: a missing registry means no converted
    // maps, while a missing folder is an error, as the end of this test shows.
    std::filesystem::create_directories(dir_.path() / "content");
    const WorldRegistryEntry none = WorldRegistry::lookup(7, loose());
    EXPECT_FALSE(none.nworld);
    // The source is set even when no row was found, because the caller still needs somewhere to
    // read content from.
    ASSERT_NE(none.source, nullptr);
    EXPECT_STREQ(none.source->kindName(), "LOOSE-DEV");

    writeContent("Worlds/registry.nwreg",
                 fixtures::WriteWorldRegistry({{7, 1, 1, "Map07.nworld"}, {8, 0, 3, ""}}));
    // The same map now gets a different answer than before the registry was written, so the
    // earlier result is not reused.
    const WorldRegistryEntry converted = WorldRegistry::lookup(7, loose());
    EXPECT_TRUE(converted.nworld);
    EXPECT_EQ(converted.path, "Worlds/Map07.nworld");
    EXPECT_EQ(converted.map, 7);
    EXPECT_TRUE(converted.fallbackToOriginal);
    EXPECT_FALSE(converted.allowOpenContractErrors);

    const WorldRegistryEntry legacy = WorldRegistry::lookup(8, loose());
    EXPECT_FALSE(legacy.nworld);
    EXPECT_EQ(legacy.map, 8);
    EXPECT_TRUE(legacy.path.empty());
    const WorldRegistryEntry absent = WorldRegistry::lookup(9, loose());
    EXPECT_FALSE(absent.nworld);
    // Map 0 tells a map without a row apart from a legacy row, which carries its own number, 8
    // above.
    EXPECT_EQ(absent.map, 0);

    // Without a loose folder the game's data source is the content.
    const WorldRegistryEntry packed = WorldRegistry::lookup(7, options(dir_.path() / "content", {}));
    EXPECT_TRUE(packed.nworld);
    // The kind follows from which option was filled in: here the data source is also a plain
    // folder on disk, yet it is not reported as loose.
    EXPECT_STREQ(packed.source->kindName(), "KVPAK");

    writeContent("Worlds/registry.nwreg", {1, 2, 3});
    // Map 9 has no row, but the damage is still reported: the registry is checked as a whole
    // before a row is looked for.
    EXPECT_EQ(ErrorText([&] { WorldRegistry::lookup(9, loose()); }), "NWORLD: world registry: invalid size");
    // The message carries only the last part of the path, so the expected text does not depend on
    // where the temporary folder lies.
    EXPECT_EQ(ErrorText([&] { WorldRegistry::lookup(9, options({}, dir_.path() / "gone")); }),
              "loose development world folder is missing: gone");
}

// The layer textures of a modern terrain, written into the map's texture folder.
fixtures::MterSpec TerrainWithOneLayer(const std::function<void(const std::string&, const WorldRegistryBytes&)>& put)
{
    fixtures::MterSpec terrain;
    // Four heights make the 2 by 2 grid that the terrain test reads back as side 2.
    terrain.heights = {1, 2, 3, 4};
    terrain.weights1 = WorldRegistryBytes(16, 9);
    fixtures::MterLayer layer;
    layer.name = "grass";
    for (std::size_t t = 0; t < 3; ++t)
    {
        const WorldRegistryBytes texture = fixtures::SampleCompiledTexture(4, 1, static_cast<std::uint8_t>(t));
        // The hash is taken from the very bytes handed to put. The reader compares it with the
        // file it finds, so a texture changed on disk later no longer matches the section.
        layer.textures[t] = {"layer" + std::to_string(t) + ".ntx", fixtures::Sha256Text(texture)};
        put(layer.textures[t].name, texture);
    }
    terrain.layers = {layer};
    return terrain;
}

TEST_F(WorldContentTest, ModernTerrainReadsItsLayerTextures)
{
    // This folder must be the one MapTextureFolder(3) returns, because the reader below joins that
    // folder with the bare names in the section.
    const auto put = [&](const std::string& name, const WorldRegistryBytes& bytes)
    { writeContent("Worlds/Map03/Textures/" + name, bytes); };
    const fixtures::MterSpec good = TerrainWithOneLayer(put);
    const std::shared_ptr<ContentSource> source = OpenLooseDevSource(dir_.path() / "content", 1 << 20);
    const auto read = [&](const fixtures::MterSpec& spec)
    { return ReadModernTerrain(fixtures::WriteMterSection(spec), *source, MapTextureFolder(3)); };
    const std::shared_ptr<ModernTerrain> terrain = read(good);
    EXPECT_EQ(terrain->side, 2u);
    EXPECT_EQ(terrain->heights, (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(terrain->weights1, WorldRegistryBytes(16, 9));
    ASSERT_EQ(terrain->layers.size(), 1u);
    EXPECT_EQ(terrain->layers[0].textures[2].width, 4u);

    // Works on a copy of the good terrain, so the cases do not build on one another. An empty
    // result means the changed terrain was accepted.
    const auto error = [&](const std::function<void(fixtures::MterSpec&)>& change)
    {
        fixtures::MterSpec spec = good;
        change(spec);
        return ErrorText([&] { read(spec); });
    };
    // A terrain without layers is valid.
    EXPECT_EQ(error([](auto& s) { s.layers.clear(); }), "");
    // Equal bounds leave the grid no width.
    EXPECT_EQ(error([](auto& s) { s.maxX = s.minX; }), "NWORLD: MTER: invalid terrain grid");
    EXPECT_EQ(error([](auto& s) { s.side = 1; }), "NWORLD: MTER: invalid terrain grid");
    EXPECT_EQ(error([](auto& s) { s.spacing = 0; }), "NWORLD: MTER: invalid terrain grid");
    EXPECT_EQ(error([](auto& s) { s.weightSide = 1; }), "NWORLD: MTER: invalid weight grid");
    // resize adds eight layers with empty names, yet the count is what gets reported, so it is
    // tested before the names.
    EXPECT_EQ(error([](auto& s) { s.layers.resize(9); }), "NWORLD: MTER: count out of range");
    // The last of the four heights is changed, which shows that the check reaches the end of the
    // list.
    EXPECT_EQ(error([](auto& s) { s.heights[3] = std::numeric_limits<float>::infinity(); }),
              "NWORLD: MTER: non-finite number");
    // The expected text is about the name and not a missing file, so these names are refused
    // before the content source is asked for them.
    for (const std::string name :
         {"sub/layer0.ntx", "sub\\layer0.ntx", "C:layer0.ntx", "layer0.ntx:x", "/layer0.ntx"})
        EXPECT_EQ(error([&](auto& s) { s.layers[0].textures[0].name = name; }),
                  "NWORLD: MTER: texture name must be a bare file name")
            << name;
    // Upper-case digits name the same hash value but still count as a mismatch: hashes are
    // compared as lower-case text. The message names layer1 because texture 1 was changed.
    EXPECT_EQ(error(
                  [](auto& s)
                  {
                      std::string& hash = s.layers[0].textures[1].hash;
                      std::transform(hash.begin(), hash.end(), hash.begin(),
                                     [](char c) { return static_cast<char>(std::toupper(c)); });
                  }),
              "NWORLD: MTER: texture hash mismatch for layer1.ntx");
    // A missing file is reported by the content source, with the full logical path, before there
    // are bytes to hash.
    EXPECT_EQ(error([](auto& s) { s.layers[0].textures[2].name = "absent.ntx"; }),
              "loose development content has no Worlds/Map03/Textures/absent.ntx");
}

// A field world for map 3, as the original world in the game data and compiled into the world
// content, with a modern terrain and one world object that hides the world's building.
class MapWorldTest : public WorldContentTest
{
  protected:
    // The parsed world and the game data both start from SampleFieldWorld, so a scene compiled
    // from the first can be compared with one loaded from the second. The textures and the mesh
    // are written here once; registerWorld later reuses the two finished sections.
    MapWorldTest()
        : original_(ReadWorldDescription(fixtures::WriteWorldFile(fixtures::SampleFieldWorld()), true).world),
          gameData_(
              test::MakeGameData(fixtures::SampleSceneAssets(fixtures::SampleFieldWorld(), u"world\\3.wld")))
    {
        const auto putTexture = [&](const std::string& name, const WorldRegistryBytes& bytes)
        { writeContent("Worlds/Map03/Textures/" + name, bytes); };
        mter_ = fixtures::WriteMterSection(TerrainWithOneLayer(putTexture));
        const WorldRegistryBytes mesh = fixtures::WriteNmesh(fixtures::SampleCubeMesh());
        writeContent("Worlds/Map03/Meshes/cube.nmesh", mesh);
        fixtures::MobjSection objects;
        fixtures::MobjMesh cube;
        cube.name = "cube";
        // As with the textures, the section stores the hash of the mesh bytes just written.
        cube.mesh = {"cube.nmesh", fixtures::Sha256Text(mesh)};
        for (std::size_t t = 0; t < 3; ++t)
        {
            const WorldRegistryBytes texture = fixtures::SampleCompiledTexture(2, 2, static_cast<std::uint8_t>(t + 10));
            cube.textures[t] = {"cube" + std::to_string(t) + ".ntx", fixtures::Sha256Text(texture)};
            putTexture(cube.textures[t].name, texture);
        }
        objects.meshes = {cube};
        objects.instances = {{0, {10, 10, 10}}};
        // This entry makes the loaded scene mark the building as hidden while the tree stays
        // visible.
        objects.hidden = {{0, 10, 10.5f, 2}};
        mobj_ = fixtures::WriteMobjSection(objects, 2);
    }

    // Compiles the world for `map` and registers it under map 3.
    void registerWorld(std::uint8_t flags, std::uint16_t map = 3, std::uint32_t openContractErrors = 0)
    {
        fixtures::WorldCompileOptions options;
        // The number inside the world file may differ from the registry row, which is always for
        // map 3 here. Passing 2 produces a file that belongs to another map.
        options.map = map;
        options.areas = {{1, 2, 3, 4, {5}}};
        options.openContractErrors = openContractErrors;
        options.mter = mter_;
        options.mobj = mobj_;
        // Both files are overwritten on each call, so a damaged world file is made good again. The
        // textures are not rewritten and keep whatever a test did to them.
        writeContent("Worlds/Map03.nworld", fixtures::CompileWorld(original_, options));
        writeContent("Worlds/registry.nwreg", fixtures::WriteWorldRegistry({{3, 1, flags, "Map03.nworld"}}));
    }

    WorldScene load(const SceneLoadObserver& observer = {}) const
    {
        // The lookup is repeated for each load, so the flags of the latest registry apply. The
        // position is the same one the tests pass to LoadWorldScene for the scene they compare
        // with.
        return LoadMapWorld(*gameData_, 3, WorldRegistry::lookup(3, loose()), {100, 0, 100}, observer);
    }
    std::string loadError() const
    {
        return ErrorText([&] { (void)load(); });
    }

    WorldFile original_;
    std::unique_ptr<GameData> gameData_;
    WorldRegistryBytes mter_;
    WorldRegistryBytes mobj_;
};

// Compares what both scenes should share and leaves out what the compiled world adds itself, such
// as modern terrain, areas and hidden marks. The size assertions guard the loops and the byte
// comparisons, which would otherwise read past the shorter list. A failed assertion leaves only
// this function; the calling test goes on.
void ExpectSameScene(const WorldScene& a, const WorldScene& b)
{
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.isField, b.isField);
    EXPECT_EQ(a.worldEnvironment, b.worldEnvironment);
    EXPECT_EQ(a.boundsMin, b.boundsMin);
    EXPECT_EQ(a.boundsMax, b.boundsMax);
    EXPECT_EQ(a.textureNames, b.textureNames);
    EXPECT_EQ(a.partTextures, b.partTextures);
    EXPECT_EQ(a.diagnostics, b.diagnostics);
    EXPECT_EQ(a.objectCollision, b.objectCollision);
    ASSERT_EQ(a.parts.size(), b.parts.size());
    for (std::size_t p = 0; p < a.parts.size(); ++p)
    {
        EXPECT_EQ(a.parts[p].indices, b.parts[p].indices);
        EXPECT_EQ(a.parts[p].fieldBlock, b.parts[p].fieldBlock);
        ASSERT_EQ(a.parts[p].fieldCellSpheres.size(), b.parts[p].fieldCellSpheres.size());
        EXPECT_EQ(0, std::memcmp(a.parts[p].fieldCellSpheres.data(), b.parts[p].fieldCellSpheres.data(),
                                 a.parts[p].fieldCellSpheres.size() * sizeof(BoundingSphere)));
        ASSERT_EQ(a.parts[p].vertices.size(), b.parts[p].vertices.size());
        // Compares raw bytes, so the vertices must agree bit for bit and not just within a
        // tolerance.
        EXPECT_EQ(0, std::memcmp(a.parts[p].vertices.data(), b.parts[p].vertices.data(),
                                 a.parts[p].vertices.size() * sizeof(SceneVertex)));
    }
    ASSERT_EQ(a.terrainBlockLayers.size(), b.terrainBlockLayers.size());
    for (std::size_t p = 0; p < a.terrainBlockLayers.size(); ++p)
        EXPECT_EQ(a.terrainBlockLayers[p].tileMasks, b.terrainBlockLayers[p].tileMasks);
    ASSERT_EQ(a.placements.size(), b.placements.size());
    for (std::size_t p = 0; p < a.placements.size(); ++p)
    {
        EXPECT_EQ(a.placements[p].position, b.placements[p].position);
        EXPECT_EQ(a.placements[p].partCount, b.placements[p].partCount);
    }
}

TEST_F(MapWorldTest, ACompiledMapBuildsTheSceneOfItsOriginal)
{
    // Without the fallback flag a failed load throws. With it, the original world could quietly
    // take the compiled one's place and the comparison below would prove nothing.
    registerWorld(0);
    std::vector<SceneLoadProgress> progress;
    const WorldScene compiled = load([&](const SceneLoadProgress& p) { progress.push_back(p); });
    // Stops the test here if nothing was reported, since front() on an empty vector is undefined.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), (SceneLoadProgress{1, 0, 0}));
    ASSERT_NE(compiled.modernTerrain, nullptr);
    EXPECT_EQ(compiled.modernTerrain->layers.size(), 1u);
    ASSERT_NE(compiled.modernObjects, nullptr);
    EXPECT_EQ(compiled.modernObjects->meshes.size(), 1u);

    const WorldScene original = LoadWorldScene(*gameData_, u"world\\3.wld", true, {}, {100, 0, 100});
    ExpectSameScene(compiled, original);
    // Both fields' patches draw with the one list every patch shares, not copies of it.
    for (const WorldScene* scene : {&compiled, &original})
        EXPECT_EQ(scene->parts.at(0).indices.data(), FieldPatchIndices()->data());
    // The areas are the compiled world's own; the original has no server map beside it.
    EXPECT_EQ(compiled.serverMapAreas, (std::vector<ServerMapArea>{{1, 2, 3, 4, {5}}}));
    EXPECT_TRUE(original.serverMapAreas.empty());
    // The world object stands in for the building; the tree stays.
    for (const ScenePlacement& placement : compiled.placements)
        EXPECT_EQ(placement.hidden, placement.kind == SceneObjectKind::Building);
}

TEST_F(MapWorldTest, AMapTakesItsStoredPatchSummariesAndAnOlderFileWorksThemOut)
{
    const WorldScene original = LoadWorldScene(*gameData_, u"world\\3.wld", true, {}, {100, 0, 100});
    fixtures::WorldCompileOptions options;
    options.map = 3;
    writeContent("Worlds/registry.nwreg", fixtures::WriteWorldRegistry({{3, 1, 0, "Map03.nworld"}}));

    // Without stored summaries the loader has to derive them from the field, and the scene must
    // come out the same.
    options.storeFieldBlocks = false;
    writeContent("Worlds/Map03.nworld", fixtures::CompileWorld(original_, options));
    ExpectSameScene(load(), original);

    // The stored values are what the scene carries, not values worked out again.
    options.storeFieldBlocks = true;
    // The sections are kept apart at first so that one can be replaced before the file is put
    // together.
    std::vector<fixtures::NworldSectionSpec> sections = fixtures::CompileWorldSections(original_, options);
    std::vector<FieldPatchSummary> patches = *fixtures::SummarizeStoredField(original_);
    // Plants a radius, a height and a mask in patch 0 that differ from what the field itself would
    // give, so finding them in the scene proves they were read from the file.
    patches[0].groupSpheres[5].radius = 1234;
    patches[0].high[1] = 5000;
    patches[0].layerMasks[7] = 0x80;
    for (fixtures::NworldSectionSpec& section : sections)
        if (section.tag == "FBLK")
            section.bytes = fixtures::WriteFblkSection(1, patches);
    fixtures::NworldHeaderSpec header;
    header.map = 3;
    // The file is assembled by hand here, so the header must itself state the minor version that
    // goes with field blocks.
    header.minorVersion = fixtures::kNworldMinorWithFieldBlocks;
    writeContent("Worlds/Map03.nworld", fixtures::WriteNworldFile(header, sections));
    const WorldScene taken = load();
    EXPECT_EQ(taken.parts.at(0).fieldCellSpheres.at(5).radius, 1234);
    // The scene's upper bound follows the planted height of a single patch, 5000.
    EXPECT_EQ(taken.boundsMax[1], 5000);
    EXPECT_EQ(taken.terrainBlockLayers.at(0).tileMasks.at(7), 0x80);
}

TEST_F(MapWorldTest, FallsBackToTheOriginalWorldAsTheFlagsSay)
{
    // Legacy or no registry entry: the original world.
    writeContent("Worlds/registry.nwreg", fixtures::WriteWorldRegistry({{3, 0, 1, ""}}));
    // A null modern terrain is the sign used throughout this test that the original world was
    // loaded.
    EXPECT_EQ(load().modernTerrain, nullptr);

    // The row and the file disagree about the map. With flags 0 that is an error; with flags 1 the
    // same file leads to the original world.
    registerWorld(0, 2);
    EXPECT_EQ(loadError(), "NWORLD: file is map 2, not the requested map 3");
    registerWorld(1, 2);
    const WorldScene fallen = load();
    EXPECT_EQ(fallen.modernTerrain, nullptr);
    EXPECT_EQ(fallen.sourcePath, "world\\3.wld");

    // The file now carries two open contract errors. Flags 0 refuse it, flags 1 fall back to the
    // original, and flags 2 accept the compiled world as it is, so its terrain is present.
    registerWorld(0, 3, 2);
    EXPECT_EQ(loadError(), "NWORLD: file was compiled with open contract errors");
    registerWorld(1, 3, 2);
    EXPECT_EQ(load().modernTerrain, nullptr);
    registerWorld(2, 3, 2);
    EXPECT_NE(load().modernTerrain, nullptr);

    // A damaged file: its text, or the original world.
    registerWorld(0);
    // One byte in place of the texture no longer matches the hash in the terrain section. The
    // damage stays for the next case, because registerWorld does not write textures.
    writeContent("Worlds/Map03/Textures/layer0.ntx", {1});
    EXPECT_EQ(loadError(), "NWORLD: MTER: texture hash mismatch for layer0.ntx");
    registerWorld(1);
    EXPECT_EQ(load().modernObjects, nullptr);
    // Damages the world file itself while the row written just before still allows the fallback.
    writeContent("Worlds/Map03.nworld", {1, 2, 3});
    EXPECT_EQ(load().modernObjects, nullptr);
    registerWorld(0);
    // This must follow registerWorld, which would otherwise replace the three bytes with a
    // complete world.
    writeContent("Worlds/Map03.nworld", {1, 2, 3});
    EXPECT_EQ(loadError(), "NWORLD: file size out of range");
}

TEST_F(MapWorldTest, AFallbackWithoutTheOriginalWorldNamesTheOriginal)
{
    // Replaces the game data with an empty set, so there is no original world left to fall back
    // to.
    gameData_ = test::MakeGameData({});
    registerWorld(1, 2);
    // The missing original is reported, and not the map mismatch that caused the fallback.
    EXPECT_EQ(loadError(), "Original map asset missing: world\\3.wld");
    // With no row at all the original is the first choice, and its absence gives the same message.
    writeContent("Worlds/registry.nwreg", fixtures::WriteWorldRegistry({}));
    EXPECT_EQ(loadError(), "Original map asset missing: world\\3.wld");
}

} // namespace
} // namespace native
