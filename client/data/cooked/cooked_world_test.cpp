/*
 * Checks the reader of cooked worlds and the record check it ends with. A world is either a field
 * with terrain or a dungeon with a name, and the builders provide both: FieldWorld extends
 * DungeonWorld, and ExpectedFieldWorld is the record that reading it must give. The reading tests
 * go through the writer and the reader; the refusal tests damage either the stored tree or the
 * finished record and compare error texts. Values in the stored and the expected builder have to
 * be changed together.
 */
#include "client/data/cooked/cooked_asset_test_support.h"
#include "client/data/cooked/cooked_world.h"
#include "client/data/cooked/cooked_world_generated.h"
#include "client/data/cooked/world_asset_checks.h"
#include "tools/cooked/cooked_asset_writer_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace native
{
namespace
{

using testing_support::BrokenTable;
using testing_support::Bytes;
using testing_support::ErrorText;
using testing_support::ExpectBrokenTablesRefused;
using testing_support::RecordVec;
using testing_support::StoredNames;
using testing_support::StoredVec;
using testing_support::StoredVecField;
using testing_support::WithoutFields;

// The smallest dungeon world a reader accepts.
cooked::CookedWorldT DungeonWorld()
{
    // isField is left at its default, which makes this a dungeon world. Lists not filled here are
    // written empty, and the reader accepts them that way.
    cooked::CookedWorldT world;
    world.dungeonName = Bytes("castle.DG");
    // The reader insists on exactly seven placement lists, even when they are empty; six or eight
    // are refused.
    for (int k = 0; k < 7; ++k)
    {
        world.placements.push_back(std::make_unique<cooked::PlacementListT>());
    }
    // Sky names and colours must number exactly three each. Both wrong counts lead to the same
    // error text.
    world.skyNames = StoredNames({"cloud0.bmp", "cloud1.bmp", "cloud2.bmp"});
    world.colours = {StoredVec(1), StoredVec(2), StoredVec(3)};
    return world;
}

// A field world with one entry or more in every list, every value distinct.
cooked::CookedWorldT FieldWorld()
{
    // The dungeon name set by DungeonWorld stays in place on purpose of the reading test, which
    // expects it to be dropped for a field.
    cooked::CookedWorldT world = DungeonWorld();
    world.isField = true;
    // The grid has extent / 2 + 1 samples per side. An extent of 4 gives 3 per side, so heights
    // and materials need 3 * 3 = 9 entries each.
    world.terrainExtent = 4;
    // The last height, 65535, would come back negative from a signed 16-bit copy.
    world.heights = {10, 11, 12, 13, 14, 15, 16, 17, 65535};
    world.materials = {0, 1, 0, 1, 0, 1, 0, 1, 7};
    auto grass = std::make_unique<cooked::WorldLayerT>();
    grass->texture = Bytes("grass.bmp");
    grass->tiling = 8;
    grass->reference = Bytes("grass.ref");
    world.layers.push_back(std::move(grass));
    // This layer slot is unused. The check accepts one without a texture name as long as it has no
    // reference either, and at least one other layer is named.
    world.layers.push_back(std::make_unique<cooked::WorldLayerT>());
    world.terrainReference = Bytes("final.bmp");
    // Only lists 2 and 6 are filled, with different contents, so a list that ends up at the wrong
    // position fails the comparison.
    world.placements[2]->names = StoredNames({"oak.QMOD", "pine.QMOD"});
    world.placements[2]->rows = {cooked::PlacementRow(1, StoredVec(10), StoredVec(11), StoredVec(12))};
    world.placements[6]->names = StoredNames({"gate.QMOD"});

    world.maniAssets = StoredNames({"flag.mani"});
    world.maniRows = {cooked::ManiRow(5, 6, StoredVec(20), StoredVec(21), StoredVec(22))};
    world.maniText = Bytes("mani text");
    world.effects = {cooked::EffectRow(StoredVec(23), StoredVec(24), StoredVec(25), 77)};
    auto object = std::make_unique<cooked::WorldObjectT>();
    object->name = Bytes("well");
    object->placement =
        std::make_unique<cooked::ObjectPlacement>(StoredVec(26), StoredVec(27), StoredVec(28));
    world.objects.push_back(std::move(object));
    world.musicAssets = StoredNames({"town.ogg"});
    // With one music asset, 0 is the only valid index; -1 stands for a zone without music and is
    // accepted as well.
    world.musicZones = {cooked::MusicZone(StoredVec(29), StoredVec(30), 0.5f, 0, 9),
                        cooked::MusicZone(StoredVec(31), StoredVec(32), 1.5f, -1, 10)};
    world.soundAssets = StoredNames({"wind.wav", "bird.wav"});
    // Sound 1 is the last valid index for the two sound assets. Unlike music, an ambient sound may
    // not be -1.
    world.ambientSounds = {cooked::AmbientSound(1, StoredVec(33), 2.5f)};
    auto zone = std::make_unique<cooked::SoundZoneT>();
    // The second vector gets the lower seed, 34, and the first gets 35. The expected record lists
    // first before second, so its seeds appear in reverse.
    zone->second = StoredVecField(34);
    zone->first = StoredVecField(35);
    zone->sounds = {0, 1, 1};
    world.soundZones.push_back(std::move(zone));
    // Three portals show that each row keeps its own values and its place. Bytes from 200 up would
    // turn negative in a signed byte, and values from -300 down need a signed type wider than one
    // byte.
    for (int i = 0; i < 3; ++i)
    {
        world.portals.push_back(cooked::Portal(StoredVec(40.0f + i), StoredVec(50.0f + i), 3.5f + i,
                                               static_cast<std::uint8_t>(200 + i),
                                               static_cast<std::int16_t>(-300 - i), StoredVec(60.0f + i)));
    }
    auto box = std::make_unique<cooked::NamedBoxT>();
    box->value = 12;
    box->name = Bytes("Market");
    box->first = StoredVecField(36);
    box->scalar = 4.5f;
    box->second = StoredVecField(37);
    world.namedBoxes.push_back(std::move(box));
    world.npcs = {cooked::NpcRow(13, 14, StoredVec(38))};
    world.sceneValue1 = 0.75f;
    world.sceneValue2 = -2.0f;
    return world;
}

// Makes the record of a dungeon world with nothing but a name. It has no contents, which
// CheckWorldRecord accepts, so in the cases that use it the name is the only thing that can be
// refused.
WorldFile DungeonRecord(const std::string& name)
{
    WorldFile world;
    world.dungeonName = name;
    return world;
}

// The record that reading FieldWorld must give, and the valid starting point of the check test.
// Its dungeon name stays empty although the stored world has one.
WorldFile ExpectedFieldWorld()
{
    WorldFile world;
    world.isField = true;
    world.terrainExtent = 4;
    // This size is not set in the stored world; it follows from the extent as 4 / 2 + 1 = 3.
    world.terrainSize = 3;
    world.heights = {10, 11, 12, 13, 14, 15, 16, 17, 65535};
    world.materials = {0, 1, 0, 1, 0, 1, 0, 1, 7};
    world.layers = {{"grass.bmp", 8, "grass.ref"}, {}};
    world.terrainReference = "final.bmp";
    world.placements[2].names = {"oak.QMOD", "pine.QMOD"};
    world.placements[2].rows = {{1, RecordVec(10), RecordVec(11), RecordVec(12)}};
    world.placements[6].names = {"gate.QMOD"};

    // The contents are optional, so they have to be created before they are filled. The reference
    // is valid only as long as world.contents is not reset or replaced.
    WorldEnvironment& contents = world.contents.emplace();
    contents.maniAssets = {"flag.mani"};
    contents.maniRows = {{5, 6, {RecordVec(20), RecordVec(21), RecordVec(22)}}};
    // The closing 0 has no counterpart in the stored object. The same holds for the last value of
    // the named box further down.
    contents.objects = {{"well", {RecordVec(26), RecordVec(27), RecordVec(28)}, 0}};
    contents.maniText = "mani text";
    contents.effects = {{{RecordVec(23), RecordVec(24), RecordVec(25)}, 77}};
    contents.musicAssets = {"town.ogg"};
    contents.musicZones = {{RecordVec(29), RecordVec(30), 0.5f, 0, 9},
                           {RecordVec(31), RecordVec(32), 1.5f, -1, 10}};
    contents.soundAssets = {"wind.wav", "bird.wav"};
    contents.ambientSounds = {{1, RecordVec(33), 2.5f}};
    // The zone's first vector is stored in its slot 2, the second in its slot 0.
    contents.soundZones = {{RecordVec(35), RecordVec(34), {0, 1, 1}}};
    for (int i = 0; i < 3; ++i)
    {
        // The first member is the portal's position in the list, 0 to 2, which the stored row does
        // not contain.
        contents.portals.push_back({static_cast<std::uint8_t>(i), RecordVec(40.0f + i), RecordVec(50.0f + i),
                                    3.5f + i, static_cast<std::uint8_t>(200 + i),
                                    static_cast<std::int16_t>(-300 - i), RecordVec(60.0f + i)});
    }
    contents.namedBoxes = {{RecordVec(36), RecordVec(37), 4.5f, "Market", 12, 0}};
    contents.npcs = {{13, 14, RecordVec(38)}};
    contents.skyNames = {"cloud0.bmp", "cloud1.bmp", "cloud2.bmp"};
    contents.colours = {RecordVec(1), RecordVec(2), RecordVec(3)};
    contents.sceneValue1 = 0.75f;
    contents.sceneValue2 = -2.0f;
    return world;
}

TEST(CookedWorldTest, FieldWorldFillsEveryMemberFromItsSlot)
{
    // The written bytes are a temporary that is gone after this statement, so the record must not
    // refer to them when it is compared below.
    const WorldFile world = ReadCookedWorld(cooked_writer::WriteCookedWorld(FieldWorld()));
    EXPECT_EQ(world, ExpectedFieldWorld());
    // The dungeon name belongs to dungeon worlds only.
    EXPECT_TRUE(world.dungeonName.empty());
}

TEST(CookedWorldTest, DungeonWorldNeedsNoTerrain)
{
    // Terrain values are set here although a dungeon has no use for them; the test expects the
    // reader to leave them out of the record.
    cooked::CookedWorldT source = DungeonWorld();
    source.terrainExtent = 1024;
    source.terrainReference = Bytes("final.bmp");
    // In a field world, leaving out any one of these three lists is an error. Here all three are
    // absent and the world still reads.
    const WorldFile world = ReadCookedWorld(cooked_writer::WriteCookedWorld(
        source, WithoutFields({"CookedWorld.heights", "CookedWorld.materials", "CookedWorld.layers"})));
    EXPECT_FALSE(world.isField);
    EXPECT_EQ(world.dungeonName, "castle.DG");
    EXPECT_EQ(world.terrainExtent, 0u);
    EXPECT_TRUE(world.terrainReference.empty());
    // This is an ASSERT because the next lines dereference the contents; going on without them
    // would be undefined behaviour.
    ASSERT_TRUE(world.contents.has_value());
    EXPECT_TRUE(world.contents->portals.empty());
    EXPECT_EQ(world.contents->skyNames[2], "cloud2.bmp");
    EXPECT_EQ(world.trailingBytes, 0u);
}

TEST(CookedWorldTest, ReportsMissingFieldsAndWrongListCounts)
{
    // The cases start from a field world with filled lists for two reasons: the terrain lists are
    // required only in a field, and a field inside a zone, box or object can only be absent where
    // such an entry exists. An empty list is not the same as an absent one, which is why the wrong
    // counts have their own cases at the end. There, lists are made one entry too long or too
    // short.
    const std::vector<BrokenTable<cooked::CookedWorldT>> cases = {
        {{"CookedWorld.heights"}, {}, "NTBL world heights missing"},
        {{"CookedWorld.materials"}, {}, "NTBL world materials missing"},
        {{"CookedWorld.layers"}, {}, "NTBL world layers missing"},
        {{"CookedWorld.placements"}, {}, "NTBL world placements missing"},
        {{"PlacementList.rows"}, {}, "NTBL placement rows missing"},
        {{"PlacementList.names"}, {}, "NTBL placement names missing"},
        {{"CookedWorld.maniAssets"}, {}, "NTBL MANI assets missing"},
        {{"CookedWorld.maniRows"}, {}, "NTBL MANI rows missing"},
        {{"CookedWorld.effects"}, {}, "NTBL effects missing"},
        {{"CookedWorld.objects"}, {}, "NTBL objects missing"},
        {{}, [](auto& w) { w.objects[0]->placement.reset(); }, "NTBL object placement missing"},
        {{"CookedWorld.musicAssets"}, {}, "NTBL music assets missing"},
        {{"CookedWorld.musicZones"}, {}, "NTBL music zones missing"},
        {{"CookedWorld.soundAssets"}, {}, "NTBL sound assets missing"},
        {{"CookedWorld.soundZones"}, {}, "NTBL sound zones missing"},
        {{"SoundZone.sounds"}, {}, "NTBL sound zone sounds missing"},
        {{}, [](auto& w) { w.soundZones[0]->first.reset(); }, "NTBL world vector missing"},
        {{}, [](auto& w) { w.soundZones[0]->second.reset(); }, "NTBL world vector missing"},
        {{"CookedWorld.ambientSounds"}, {}, "NTBL ambient sounds missing"},
        {{"CookedWorld.portals"}, {}, "NTBL portals missing"},
        {{"CookedWorld.namedBoxes"}, {}, "NTBL named boxes missing"},
        {{}, [](auto& w) { w.namedBoxes[0]->first.reset(); }, "NTBL world vector missing"},
        {{}, [](auto& w) { w.namedBoxes[0]->second.reset(); }, "NTBL world vector missing"},
        {{"CookedWorld.npcs"}, {}, "NTBL NPCs missing"},
        {{"CookedWorld.skyNames"}, {}, "NTBL sky clouds missing"},
        {{"CookedWorld.colours"}, {}, "NTBL colours missing"},
        {{}, [](auto& w) { w.placements.pop_back(); }, "NTBL world needs its seven placement lists"},
        {{},
         [](auto& w) { w.placements.push_back(std::make_unique<cooked::PlacementListT>()); },
         "NTBL world needs its seven placement lists"},
        {{},
         [](auto& w) { w.skyNames.push_back(std::make_unique<cooked::CookedNameT>()); },
         "NTBL world needs three sky names and three colours"},
        {{}, [](auto& w) { w.colours.pop_back(); }, "NTBL world needs three sky names and three colours"},
    };
    ExpectBrokenTablesRefused(cases, FieldWorld, cooked_writer::WriteCookedWorld,
                              [](auto bytes) { ReadCookedWorld(bytes); });
    // A world is an NWLD container holding "WRLD".
    std::vector<std::uint8_t> relabelled = cooked_writer::WriteCookedWorld(DungeonWorld());
    // The table id takes four bytes from offset 8. Overwriting it leaves the container tag as it
    // was, so the refusal is about the table and not about the tag.
    std::copy_n("QMOD", 4, relabelled.begin() + 8);
    EXPECT_EQ(ErrorText([&] { ReadCookedWorld(relabelled); }), "NTBL holds a different table");
}

TEST(CookedWorldTest, ReaderRunsTheWorldCheck)
{
    cooked::CookedWorldT world = FieldWorld();
    // The list holds a single asset, so index 1 is one past its end. The file itself is well
    // formed, and only the check at the end of the reader can refuse it.
    world.musicZones[0] = cooked::MusicZone(StoredVec(29), StoredVec(30), 0.5f, 1, 9);
    EXPECT_EQ(ErrorText([&] { ReadCookedWorld(cooked_writer::WriteCookedWorld(world)); }),
              "World music reference is outside its asset list");
    world = FieldWorld();
    // An extent of 6 gives 4 samples per side and asks for 16 entries, but the lists still hold 9.
    // The extent itself is valid, so the error is about the samples.
    world.terrainExtent = 6;
    EXPECT_EQ(ErrorText([&] { ReadCookedWorld(cooked_writer::WriteCookedWorld(world)); }),
              "Field terrain samples do not fill its grid");
}

TEST(WorldRecordCheckTest, RefusesWhatTheOriginalFormatCannotHold)
{
    const float infinity = std::numeric_limits<float>::infinity();
    // One byte more than the longest name accepted, as the 256-byte names at the end of this test
    // show.
    const std::string tooLong(257, 'a');
    // The same text is expected when the extent is valid but terrainSize does not belong to it, as
    // in the case with size 4 for extent 4.
    const std::string extent = "Unsupported field terrain extent (even, 2..2048 required)";
    const std::string count = "Invalid login asset count";
    const std::string longer = "Login reference longer than its field";
    // The cases cover bytes below 32, such as tab and newline, and the delete byte 127. Values
    // from 128 up are accepted.
    const std::string control = "Control character in login reference";
    // Each change makes one thing wrong. The extents 0 and 2050 come with the sizes that fit them,
    // 1 and 1026, so that the extent alone is refused. The name with a zero byte needs its length
    // of 3, since a plain literal would end at the zero and become a valid "a". Near one million
    // floats are 0.0625 apart, which turns -1000000.1f into -1000000.125, as the message says. The
    // dungeon cases replace the whole record, because that name belongs to dungeon worlds.
    const struct
    {
        const char* name;
        std::function<void(WorldFile&)> change;
        std::string text;
    } cases[] = {
        {"odd extent", [](auto& w) { w.terrainExtent = 3; }, extent},
        {"extent 0", [](auto& w) { w.terrainExtent = 0, w.terrainSize = 1; }, extent},
        {"extent 2050", [](auto& w) { w.terrainExtent = 2050, w.terrainSize = 1026; }, extent},
        {"size off", [](auto& w) { w.terrainSize = 4; }, extent},
        {"short heights", [](auto& w) { w.heights.pop_back(); },
         "Field terrain samples do not fill its grid"},
        {"long materials", [](auto& w) { w.materials.push_back(0); },
         "Field terrain samples do not fill its grid"},
        {"no layers", [](auto& w) { w.layers.clear(); }, "Selection terrain has no material layers"},
        {"256 layers", [](auto& w) { w.layers.resize(256); }, "Selection terrain has no material layers"},
        {"zero tiling", [](auto& w) { w.layers[0].tiling = 0; },
         "Field terrain material tiling does not match its active slot"},
        {"orphan reference", [](auto& w) { w.layers[1].reference.assign(1, 'x'); },
         "Empty field material slot has an associated reference"},
        {"no named layer", [](auto& w) { w.layers[0] = {}; }, "Field terrain has no active materials"},
        {"long layer name", [&](auto& w) { w.layers[0].texture = tooLong; }, longer},
        {"long terrain reference", [&](auto& w) { w.terrainReference = tooLong; }, longer},
        {"long placement name", [&](auto& w) { w.placements[0].names.push_back(tooLong); }, longer},
        {"control byte", [](auto& w) { w.placements[3].names.push_back("a\x1f"); }, control},
        {"delete byte", [](auto& w) { w.placements[3].names.push_back("a\x7f"); }, control},
        {"10001 names", [](auto& w) { w.placements[1].names.resize(10001, "n"); }, count},
        {"100001 rows", [](auto& w) { w.placements[1].rows.resize(100001); }, count},
        {"infinite row", [&](auto& w) { w.placements[2].rows[0].directionB.z = infinity; },
         "Invalid login asset scalar: inf"},
        {"long MANI asset", [&](auto& w) { w.contents->maniAssets.push_back(tooLong); }, longer},
        {"long MANI text", [&](auto& w) { w.contents->maniText = tooLong; }, longer},
        {"object name control", [](auto& w) { w.contents->objects[0].name.assign(1, '\t'); }, control},
        {"music -2", [](auto& w) { w.contents->musicZones[0].music = -2; },
         "World music reference is outside its asset list"},
        {"ambient past list", [](auto& w) { w.contents->ambientSounds[0].sound = 2; },
         "World ambient sound reference is outside its asset list"},
        {"ambient -1", [](auto& w) { w.contents->ambientSounds[0].sound = -1; },
         "World ambient sound reference is outside its asset list"},
        {"100001 sounds", [](auto& w) { w.contents->soundZones[0].sounds.resize(100001); }, count},
        {"100001 NPCs", [](auto& w) { w.contents->npcs.resize(100001); }, count},
        {"box name zero", [](auto& w) { w.contents->namedBoxes[0].name = std::string("a\0b", 3); },
         "World named box name does not fit its field"},
        {"box name 257", [&](auto& w) { w.contents->namedBoxes[0].name = tooLong; },
         "World named box name does not fit its field"},
        {"sky control", [](auto& w) { w.contents->skyNames[1].assign(1, '\n'); }, control},
        {"infinite colour", [&](auto& w) { w.contents->colours[2].x = -infinity; },
         "Invalid login asset scalar: -inf"},
        {"infinite scene value", [&](auto& w) { w.contents->sceneValue2 = infinity; },
         "Invalid login asset scalar: inf"},
        {"infinite portal", [&](auto& w) { w.contents->portals[1].scalar = infinity; },
         "Invalid login asset scalar: inf"},
        {"row beyond 1000000", [](auto& w) { w.placements[2].rows[0].position.x = -1000000.1f; },
         "Invalid login asset scalar: -1000000.125000"},
        {"layer name outside the data", [](auto& w) { w.layers[0].texture = "..\\grass.bmp"; },
         "Invalid asset path component"},
        {"layer reference outside the data", [](auto& w) { w.layers[0].reference = "C:\\x"; },
         "Asset name must be a relative path without streams"},
        {"terrain reference outside the data", [](auto& w) { w.terrainReference = "a\\..\\..\\b"; },
         "Invalid asset path component"},
        {"dungeon name control", [](auto& w) { w = DungeonRecord("cas\x01tle.DG"); }, control},
        {"long dungeon name", [&](auto& w) { w = DungeonRecord(tooLong); }, longer},
    };
    for (const auto& c : cases)
    {
        // A new record for each case keeps the changes apart. Many cases share an error text, so
        // the case name is needed to tell which one failed.
        WorldFile world = ExpectedFieldWorld();
        c.change(world);
        EXPECT_EQ(ErrorText([&] { CheckWorldRecord(world); }), c.text) << c.name;
    }

    // What the original format can hold passes: bytes of 128 and more, a zone without music,
    // 256-byte names and a field of the largest extent.
    WorldFile world = ExpectedFieldWorld();
    // Where char is signed, the bytes 0x80 and 0xff are negative. A control character test that
    // compares them as signed values would wrongly take them for bytes below 32.
    world.placements[0].names = {"\x80\xff", std::string(256, 'a')};
    world.contents->musicZones[0].music = -1;
    world.contents->namedBoxes[0].name = std::string(256, 'b');
    // The extent, the size and both lists have to change together: 2048 / 2 + 1 = 1025 samples per
    // side, so each list needs 1025 * 1025 = 1050625 entries.
    world.terrainExtent = 2048;
    world.terrainSize = 1025;
    world.heights.assign(1025 * 1025, 0);
    world.materials.assign(1025 * 1025, 0);
    // The limit for scalars is inclusive: 1000000 passes, while the next values beyond it are
    // refused.
    world.contents->sceneValue1 = 1000000.0f;
    EXPECT_NO_THROW(CheckWorldRecord(world));
    // A dungeon has no terrain to check, and a world without contents has no contents to check.
    world = ExpectedFieldWorld();
    // With this flag off, the cleared layers are no error, though the same record would be refused
    // as a field.
    world.isField = false;
    world.layers.clear();
    world.contents.reset();
    // Placements are stored outside the contents, so they can be present in a world that has none.
    world.placements[0].names = {"ok"};
    EXPECT_NO_THROW(CheckWorldRecord(world));
}

} // namespace
} // namespace native
