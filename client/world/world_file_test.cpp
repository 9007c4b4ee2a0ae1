/*
 * Checks the world reader against files made by the fixture writers. Sample field and dungeon
 * worlds are written out, read back and compared as whole records, in the original and the cooked
 * form. The failure tests change single bytes, counts or writer options and compare the exact
 * error text, so message wording and reported offsets are part of what is tested. Patched offsets
 * count from the start of a dungeon file, whose layout before group 0 is fixed.
 */
#include "client/world/world_file.h"

#include "client/world/asset_cursor.h"
#include "client/world/field_terrain.h"
#include "client/world/world_test_support.h"
#include "tools/fixtures/world_writers.h"

#include <gtest/gtest.h>

#include <limits>

namespace native
{
namespace
{

using world_test::ErrorText;
using world_test::PutF32;
using world_test::PutU32;

// A dungeon world: magic at 0, the dungeon reference at 4, group 0's name count at 260, its
// first name at 264, its placement count at 520 and its first placement at 524.
constexpr std::size_t kGroup0Names = 260;
// Holds while group 0 has exactly one name: 260 + 4 for the name count + 256 for the name field.
constexpr std::size_t kGroup0Count = 520;
// The model index comes first in the row, so the position's x is at 528 and its y at 532.
constexpr std::size_t kGroup0Row = 524;

// Reading without the environment reports the environment's length, and since that section runs to
// the end of the file, size minus length is its start.
std::size_t EnvironmentOffset(const std::vector<std::uint8_t>& bytes)
{
    return bytes.size() - static_cast<std::size_t>(ReadWorldFile(bytes, false).trailingBytes);
}

TEST(WorldFileTest, BothFormsRoundTripFromTheirWriter)
{
    for (const WorldFile& world : {fixtures::SampleFieldWorld(), fixtures::SampleDungeonWorld()})
    {
        const std::vector<std::uint8_t> bytes = fixtures::WriteWorldFile(world);
        const WorldDescription description = ReadWorldDescription(bytes, true);
        // Compares the whole record, trailingBytes included, so the description must have cleared
        // that value.
        EXPECT_EQ(description.world, world);
        EXPECT_EQ(description.fileSize, bytes.size());

        // Without the environment the same file reads, and the environment's length is what
        // is left over.
        const WorldFile plain = ReadWorldFile(bytes, false);
        EXPECT_FALSE(plain.contents);
        EXPECT_GT(plain.trailingBytes, 0u);
        EXPECT_EQ(ReadWorldDescription(bytes, false).world.trailingBytes, plain.trailingBytes);
        // The environment read on its own must equal the one read as part of the world. This also
        // checks that the offset and the dungeon flag are passed on correctly.
        EXPECT_EQ(ReadWorldEnvironment(bytes, EnvironmentOffset(bytes), !world.isField), *world.contents);
    }
    const WorldFile field = fixtures::SampleFieldWorld();
    // The sample field has 513 samples a side and three layers, which comes to 791323 bytes.
    EXPECT_EQ(ReadWorldDescription(fixtures::WriteWorldFile(field), true).terrainEndOffset,
              8 + 3 * 513 * 513 + 4 + 3 * 516 + 256);
}

TEST(WorldFileTest, AnOriginalWorldAndItsCookedTwinGiveTheSameRecord)
{
    for (const WorldFile& world : {fixtures::SampleFieldWorld(), fixtures::SampleDungeonWorld()})
    {
        const WorldDescription original = ReadWorldDescription(fixtures::WriteWorldFile(world), true);
        const std::vector<std::uint8_t> cookedBytes = world_test::CookedWorldTwin(world);
        const WorldDescription cooked = ReadWorldDescription(cookedBytes, true);
        // World and terrain end are compared one by one, not the whole descriptions, because
        // fileSize differs between the two forms.
        EXPECT_EQ(cooked.world, original.world);
        EXPECT_EQ(cooked.terrainEndOffset, original.terrainEndOffset);
        EXPECT_FALSE(ReadWorldFile(cookedBytes, false).contents);
    }
}

TEST(WorldFileTest, DamagedFilesFailWithTheirOffsets)
{
    const std::vector<std::uint8_t> dungeon = fixtures::WriteWorldFile(fixtures::SampleDungeonWorld());
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // Offsets in the expected texts point at the value that was refused. A count of 100000 is
    // within the limit, but its rows would need 4000000 bytes, so it fails at the same place as
    // 100001. 1000000.1f is printed as 1000000.125000 because floats of that size are 0.0625
    // apart.
    const struct
    {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::string text;
    } cases[] = {
        {"three bytes", [](auto& b) { b.resize(3); }, "Truncated login asset at 0"},
        {"other magic", [](auto& b) { b[0] = 'X'; }, "Scene requires an original DUN or FLD world"},
        {"short dungeon reference", [](auto& b) { b.resize(100); }, "Truncated login asset at 4"},
        {"DEL in a group name", [](auto& b) { b[kGroup0Names + 4 + 2] = 127; }, "Control character in login reference"},
        {"control byte in a group name", [](auto& b) { b[kGroup0Names + 4] = 31; },
         "Control character in login reference"},
        {"100001 placements", [](auto& b) { PutU32(b, kGroup0Count, 100001); }, "Invalid login asset count at 520"},
        {"placements past the end", [](auto& b) { PutU32(b, kGroup0Count, 100000); },
         "Invalid login asset count at 520"},
        {"10001 names", [](auto& b) { PutU32(b, kGroup0Names, 10001); }, "Invalid login asset count at 260"},
        {"NaN position", [&](auto& b) { PutF32(b, kGroup0Row + 4, nan); }, "Invalid login asset scalar at 528: nan"},
        {"position beyond 1000000", [](auto& b) { PutF32(b, kGroup0Row + 8, 1000000.1f); },
         "Invalid login asset scalar at 532: 1000000.125000"},
        {"placement naming no model", [](auto& b) { PutU32(b, kGroup0Row, 1); },
         "Login object reference outside name array"},
        {"byte after the environment", [](auto& b) { b.push_back(0); },
         "Unsupported trailing world environment data"},
    };
    for (const auto& c : cases)
    {
        // Works on a fresh copy, so the damage of one case does not carry over into the next.
        std::vector<std::uint8_t> bytes = dungeon;
        c.damage(bytes);
        EXPECT_EQ(ErrorText([&] { ReadWorldDescription(bytes, true); }), c.text) << c.name;
    }

    // Bytes after a name's first NUL are never looked at; exactly 1000000 is a scalar.
    std::vector<std::uint8_t> bytes = dungeon;
    // Byte 20 of the name field lies behind the NUL that ends "hall.QMOD" at byte 9, so this
    // control byte must not be refused.
    bytes[kGroup0Names + 4 + 20] = 1;
    PutF32(bytes, kGroup0Row + 8, -1000000.0f);
    EXPECT_EQ(ReadWorldDescription(bytes, true).world.placements[0].names[0], "hall.QMOD");
    // A name of 256 bytes has no NUL and is kept whole.
    WorldFile world = fixtures::SampleDungeonWorld();
    // The byte 0xC8 is above the ASCII range and is accepted, unlike 127 or values such as 31.
    world.placements[0].names[0] = std::string(256, '\xC8');
    EXPECT_EQ(ReadWorldFile(fixtures::WriteWorldFile(world), true).placements[0].names[0], std::string(256, '\xC8'));
}

TEST(WorldFileTest, SizeCapIsCheckedBeforeTheMagic)
{
    // One byte over the cap and all zeros, so the magic is wrong as well; the error shows which
    // check runs first. Removing one byte gives exactly the cap, which passes the size check and
    // reaches the magic.
    std::vector<std::uint8_t> bytes(kMaxLoginAssetBytes + 1, 0);
    EXPECT_EQ(ErrorText([&] { ReadWorldFile(bytes, true); }), "Login asset exceeds 64 MiB");
    EXPECT_EQ(ErrorText([&] { ReadWorldEnvironment(bytes, 0, true); }), "Login asset exceeds 64 MiB");
    bytes.pop_back();
    EXPECT_EQ(ErrorText([&] { ReadWorldFile(bytes, true); }), "Scene requires an original DUN or FLD world");
}

TEST(WorldFileTest, EnvironmentRecordRules)
{
    // Returns the error text of reading the written world, or an empty string when the read
    // succeeds. The extras make the writer produce files that a WorldFile alone cannot describe.
    const auto failure = [](WorldFile world, const fixtures::WorldFileExtras& extras = {}) {
        return ErrorText([&] { ReadWorldFile(fixtures::WriteWorldFile(world, extras), true); });
    };
    WorldFile world = fixtures::SampleDungeonWorld();
    // Index 1 is past the end of the sample's music list.
    world.contents->musicZones[0].music = 1;
    EXPECT_EQ(failure(world), "World music reference is outside its asset list");
    world = fixtures::SampleDungeonWorld();
    world.contents->ambientSounds[0].sound = 2;
    EXPECT_EQ(failure(world), "World ambient sound reference is outside its asset list");

    // An aggregate of 3 holds one NPC with two patrol points, not with three.
    world = fixtures::SampleDungeonWorld();
    // With a single NPC the aggregate depends on its patrol points alone.
    world.contents->npcs.resize(1);
    fixtures::WorldFileExtras extras;
    extras.npcPatrolPoints = {2};
    EXPECT_EQ(failure(world, extras), "");
    extras.npcPatrolPoints = {3};
    // Forces the header to 3 while one NPC with three points needs 4 entries.
    extras.npcAggregate = 3;
    EXPECT_EQ(failure(world, extras),
              "World NPC patrol count exceeds its aggregate header");

    // Objects naming no object are left out; a zone without music (0xFFFFFFFF) is kept.
    world = fixtures::SampleDungeonWorld();
    extras = {};
    // One index below the range and one past its end. Both entries must vanish, leaving the
    // contents equal to the sample's.
    extras.strayObjectIndices = {-1, 1};
    const WorldFile read = ReadWorldFile(fixtures::WriteWorldFile(world, extras), true);
    EXPECT_EQ(read.contents, world.contents);
    EXPECT_EQ(read.contents->musicZones[1].music, -1);

    // A dungeon's sky names may be left out; a field's may not.
    world = fixtures::SampleDungeonWorld();
    extras = {};
    extras.dungeonSkyNames = false;
    const WorldFile skyless = ReadWorldFile(fixtures::WriteWorldFile(world, extras), true);
    EXPECT_EQ(skyless.contents->skyNames, (std::array<std::string, 3>{}));
    world = fixtures::SampleFieldWorld();
    std::vector<std::uint8_t> bytes = fixtures::WriteWorldFile(world);
    // Behind a field's sky names come 44 bytes: three 12-byte colours and two 4-byte scalars. The
    // names themselves take 3 * 256 = 768.
    const std::size_t skyStart = bytes.size() - 44 - 768;
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(skyStart),
                bytes.begin() + static_cast<std::ptrdiff_t>(skyStart + 768));
    // With the names cut out, 44 bytes remain where a 256-byte field is expected, so the read runs
    // out. Searching backwards from position 0 tests the start of the message, leaving its offset
    // open.
    EXPECT_EQ(ErrorText([&] { ReadWorldFile(bytes, true); }).rfind("Truncated login asset at ", 0), 0u);

    EXPECT_EQ(ErrorText([&] { ReadWorldEnvironment(bytes, bytes.size() + 1, false); }),
              "World environment offset is outside its source");
}

TEST(WorldFileTest, TheDescriptionBoundsAllPlacements)
{
    WorldFile world = fixtures::SampleDungeonWorld();
    world.contents.reset();
    for (WorldPlacementList& group : world.placements)
    {
        group.names = {"m.QMOD"};
        // 20000 rows are within a single group's limit, so ReadWorldFile accepts the file. The
        // description adds them up and fails at the sixth group, when the sum goes from 100000 to
        // 120000.
        group.rows.assign(20000, {0, {}, {1, 0, 0}, {0, 1, 0}});
    }
    const std::vector<std::uint8_t> bytes = fixtures::WriteWorldFile(world);
    EXPECT_EQ(ReadWorldFile(bytes, false).placements[6].rows.size(), 20000u);
    EXPECT_EQ(ErrorText([&] { ReadWorldDescription(bytes, false); }), "Login scene instance budget exceeded");
}

TEST(WorldFileTest, NamesAndPaths)
{
    EXPECT_EQ(OriginalWorldFileName(0), u"world\\0.wld");
    EXPECT_EQ(OriginalWorldFileName(42), u"world\\42.wld");
    EXPECT_EQ(SceneAssetPath(u"Entity\\Tree", "oak.QMOD"), u"Entity\\Tree\\oak.QMOD");
    // The message must hold both the reference as given and the reason from the path check.
    EXPECT_EQ(ErrorText([] { SceneAssetPath(u"Entity\\Tree", "..\\oak.QMOD"); }),
              "Invalid source scene reference '..\\oak.QMOD': Invalid asset path component");
    EXPECT_EQ(WithDdsExtension("a.bmp", 4), "a.dds");
    EXPECT_EQ(WithDdsExtension("a.bmp", 5), "a.dds");
    // Three characters are fewer than the minimum of 4, so the name comes back unchanged.
    EXPECT_EQ(WithDdsExtension("abc", 4), "abc");
}

} // namespace
} // namespace native
