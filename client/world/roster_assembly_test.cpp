/*
 * Checks character assembly, the selection scene, action graph loading, item models and
 * nearby-player records against game data held in memory. A test starts from the demo file map,
 * adds or replaces entries where it needs to, turns the map into game data and builds a scene from
 * slot records whose bytes are written by hand. The expectations then read the finished scene:
 * part roles and order, texture indices, picture sizes and error texts. Nothing is shared between
 * tests, since the file map is built afresh for each use. Many expected numbers follow from the
 * demo fixtures and the fixed byte positions in the slot record, so a change to either shows up
 * here.
 */
#include "client/world/roster_assembly.h"

#include "client/foundation/game_text.h"
#include "client/world/character_part_loading.h"
#include "client/data/tables/item_definitions.h"
#include "client/world/character_tables.h"
#include "client/world/item_models.h"
#include "client/world/memory_game_data_test_support.h"
#include "client/world/nearby_players.h"
#include "tools/fixtures/character_writers.h"
#include "tools/fixtures/demo_tables.h"
#include "tools/fixtures/texture_writers.h"
#include "tools/fixtures/world_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace native
{
namespace
{

using RosterFiles = std::map<std::u16string, std::vector<std::uint8_t>>;

// Merges the two demo sets into one map by path. The tables are written second, so they win if
// both sets hold the same name. The caller gets its own map and can add files without affecting
// another test.
RosterFiles DemoRosterFiles()
{
    RosterFiles files;
    for (auto& [name, bytes] : fixtures::DemoCharacterFiles())
        files[name] = bytes;
    for (auto& [name, bytes] : fixtures::DemoTableFiles())
        files[name] = bytes;
    return files;
}

// A human man of class 0 in slot `slot` with the given item (type, id) per equipment index.
CharacterSlotRecord RosterRecord(std::uint8_t slot, std::uint32_t id,
                                 const std::vector<std::tuple<std::size_t, std::uint8_t, std::uint8_t>>& items)
{
    CharacterSlotRecord record;
    record.bytes[0] = slot;
    // Only the low eight bits of the id are stored, so callers keep to 1 to 255. An id of 256
    // would be stored as 0, which the world character refuses as no identity.
    record.bytes[4] = static_cast<std::uint8_t>(id);
    record.bytes[18] = 2; // body size
    // Types and ids sit in two parallel runs of bytes, not in pairs. Equipment index 5 puts its
    // type in byte 47 and its id in byte 64. An index of 17 would write its type to byte 59, the
    // id of index 0, so indices must stay below 17.
    for (const auto& [index, type, itemId] : items)
    {
        record.bytes[42 + index] = type;
        record.bytes[59 + index] = itemId;
    }
    const std::string name = "Aria";
    // The copy writes no terminator: the four letters fill bytes 80 to 83, and the name ends there
    // only because byte 84 is already zero in a fresh record.
    std::copy(name.begin(), name.end(), record.bytes.begin() + 80);
    return record;
}

std::size_t CountRole(const CharacterAssembly& character, std::uint32_t role)
{
    // The count comes back as a signed difference, so it is cast to compare cleanly with the
    // unsigned literals in the expectations.
    return static_cast<std::size_t>(std::count_if(character.parts.begin(), character.parts.end(),
                                                  [&](const CharacterPart& part) { return part.role == role; }));
}

// The smallest clip the graph tests need: one bone with an identity rotation and a zero position,
// both keyed at frame 0. Its size in bytes is the unit for the budget arithmetic below.
std::vector<std::uint8_t> OneBoneClip()
{
    fixtures::AniClip clip;
    clip.lastFrame = 1;
    fixtures::AniBone bone;
    bone.bind = fixtures::TranslationMatrix(0, 0, 0);
    bone.rotations = {{0, {0, 0, 0, 1}}};
    bone.positions = {{0, {0, 0, 0}}};
    clip.bones = {bone};
    return fixtures::WriteAnimation(clip);
}

TEST(RosterAssembly, DressedCharacterHasArmourFaceHairHelmetAndSword)
{
    const auto data = test::MakeGameData(DemoRosterFiles());
    CharacterSlotRoster roster;
    roster.faction = 0;
    // Each triple is equipment index, item type and item id. Index 0 becomes the helmet, 1 to 4
    // the armour parts and 5 the main-hand sword.
    roster.slots[2] = RosterRecord(2, 7, {{0, 16, 1}, {1, 17, 2}, {2, 18, 1}, {3, 20, 1}, {4, 21, 1}, {5, 1, 1}});
    roster.slots[4] = RosterRecord(4, 9, {});
    const CharacterScene scene = BuildCharacterScene(*data, roster, false);
    // Slots 2 and 4 are both occupied, and the scene must start on the lower one.
    EXPECT_EQ(scene.firstCharacter, 2);
    ASSERT_TRUE(scene.characters[2].has_value());
    EXPECT_FALSE(scene.characters[0] || scene.characters[1] || scene.characters[3]);
    const CharacterAssembly& dressed = *scene.characters[2];
    EXPECT_EQ(dressed.displayName, u"Aria");
    EXPECT_EQ(CountRole(dressed, kPartRoleBody), 5u); // four armour parts and the face
    EXPECT_EQ(CountRole(dressed, kPartRoleHair), 1u);
    EXPECT_EQ(CountRole(dressed, kPartRoleHelmet), 1u);
    // This has to be an ASSERT: the search below is dereferenced at once, and without a main-hand
    // part it would give the end iterator.
    ASSERT_EQ(CountRole(dressed, kPartRoleMainHand), 1u);
    const auto sword = std::find_if(dressed.parts.begin(), dressed.parts.end(),
                                    [](const CharacterPart& part) { return part.role == kPartRoleMainHand; });
    EXPECT_EQ(sword->equipmentIndex, 5);
    EXPECT_TRUE(sword->attachJoint.has_value());
    EXPECT_EQ(sword->mesh.inverseBind.size(), 1u);
    for (const std::uint32_t action : CharacterRequiredActions())
        EXPECT_TRUE(dressed.motions.contains(action)) << action;
    // The hair comes before the helmet, the armour keeps its equipment index for the dyes.
    const auto hair = std::find_if(dressed.parts.begin(), dressed.parts.end(),
                                   [](const CharacterPart& part) { return part.role == kPartRoleHair; });
    const auto helmet = std::find_if(dressed.parts.begin(), dressed.parts.end(),
                                     [](const CharacterPart& part) { return part.role == kPartRoleHelmet; });
    // Both iterators point into the same parts vector, so comparing them compares positions in the
    // part order.
    EXPECT_LT(hair, helmet);
    EXPECT_EQ(dressed.parts.front().equipmentIndex, 1);

    // Without armour there is no torso or legs: only the face and the hair.
    const CharacterAssembly& bare = *scene.characters[4];
    // The bare character is read from slot 4, so this also shows that the second occupied slot was
    // built.
    EXPECT_EQ(bare.parts.size(), 2u);
    // Every texture index points into the scene's list.
    for (const auto& character : {dressed, bare})
        for (const CharacterPart& part : character.parts)
            EXPECT_LT(part.textureIndex, scene.textures.size());
}

TEST(RosterAssembly, SceneAndWorldCharacterFailures)
{
    const auto data = test::MakeGameData(DemoRosterFiles());
    CharacterSlotRoster roster;
    roster.slots[0] = RosterRecord(0, 3, {});
    // The record says slot 1 but stands at position 3. The record in slot 0 agrees with its place,
    // so the error can only come from this one.
    roster.slots[3] = RosterRecord(1, 4, {});
    try
    {
        // A try block is used instead of EXPECT_THROW so that the text can be compared as well as
        // the type. FAIL leaves the test if nothing was thrown.
        BuildCharacterScene(*data, roster, false);
        FAIL() << "a slot byte that differs from its position must fail";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Character roster slot mismatch");
    }
    try
    {
        // A value-initialised record has character id 0, which counts as no character.
        BuildWorldCharacter(*data, CharacterSlotRecord{});
        FAIL();
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "World character requires a real identity");
    }
    // The world character is slot 0 whatever slot the record came from.
    const CharacterScene world = BuildWorldCharacter(*data, RosterRecord(3, 5, {{1, 17, 1}}));
    // Both the position and the slot byte inside the kept record must be 0. The byte was 3 on the
    // way in, so it has to be rewritten, not just the place in the scene.
    EXPECT_EQ(world.firstCharacter, 0);
    EXPECT_EQ(world.characters[0]->slotRecord.slot(), 0);

    CharacterSlotRecord hard = RosterRecord(0, 6, {});
    hard.bytes[15] = 4; // mode
    // Clears the mismatched record left in slot 3. It would raise the same exception type, and the
    // check below looks only at the type, so it could pass without the mode being tested.
    roster = {};
    roster.slots[0] = hard;
    EXPECT_THROW(BuildCharacterScene(*data, roster, false), std::runtime_error);

    // A 19-byte name with both flags after it is a whole name.
    CharacterSlotRecord longName = RosterRecord(0, 8, {});
    // The 19 letters fill bytes 80 to 98 and the flags start at 99, so no zero byte separates
    // them. A reader that ran on to the next zero would return more than 19 characters.
    std::fill(longName.bytes.begin() + 80, longName.bytes.begin() + 99, 'n');
    longName.bytes[99] = 1;
    longName.bytes[100] = 1;
    EXPECT_EQ(BuildWorldCharacter(*data, longName).characters[0]->displayName, std::u16string(19, u'n'));
}

// The selection scene decodes the character screen's own artwork at its verified size (a smaller
// picture is resampled, a missing one is transparent); the faction and creation screens' (only in
// the Ostrel layout, the creation screens' for a chosen faction) and the options window's
// pictures are left for their screens, which decode them to the same result; the characters'
// textures come after them all.
TEST(RosterAssembly, SelectionSceneHoldsTheScreensArtworkAtItsVerifiedSizes)
{
    // Both colours are opaque, so further down an alpha of 255 means that a file was found and
    // decoded, and 0 that the picture was missing.
    const auto picture = fixtures::WriteTga(fixtures::CheckerPicture(4, 2, {200, 10, 10, 255}, {10, 200, 10, 255}, 1), {});
    struct Case
    {
        bool ostrel;
        std::uint8_t faction;
    };
    // The three cases cover the newer layout with a chosen faction, the same layout with faction
    // 2, which has no creation screen, and the other layout, which has neither the faction nor the
    // creation screen.
    for (const Case c : {Case{true, 0}, Case{true, 2}, Case{false, 1}})
    {
        RosterFiles files = DemoRosterFiles();
        files[u"world\\select_A.wld"] = fixtures::WriteWorldFile(fixtures::ShowcaseSelectWorld());
        // Both worlds hold the same bytes, so the result is the same whichever one is opened.
        files[u"world\\select_B.wld"] = files[u"world\\select_A.wld"];
        // This file is the only thing that differs with the flag, so its presence alone decides
        // which layout the scene reports.
        if (c.ostrel)
            files[u"interface\\TA_2D_character_selectBG.tga"] = picture;
        files[u"interface\\TA_2D_character_fighterM_over.tga"] = picture;
        files[u"interface\\character_select.tga"] = picture;
        files[u"interface\\1_1_move.tga"] = picture;
        // The map is passed without a move because the decoding helper below still looks pictures
        // up in it.
        const auto data = test::MakeGameData(files);
        CharacterSlotRoster roster;
        roster.faction = c.faction;
        roster.slots[2] = RosterRecord(2, 3, {});
        const CharacterScene scene = LoadCharacterSelectScene(*data, roster);
        SCOPED_TRACE(std::string(c.ostrel ? "Ostrel" : "original") + " faction " + std::to_string(c.faction));

        // A deferred picture already has its final width and height in the texture list, so this
        // works whether or not the pixels have been decoded.
        const auto size = [&](std::int32_t index)
        { return std::pair(scene.textures.at(index).width, scene.textures.at(index).height); };
        // A picture left for its screen is decoded here as that screen decodes it.
        const auto decoded = [&](std::int32_t index)
        {
            // Deferred pictures are keyed by texture index. One that is not listed was decoded up
            // front and is returned as it stands; for the others the file's bytes are passed on,
            // or no value when the file is absent, which gives a transparent picture.
            const auto later = scene.deferredPictures.find(index);
            if (later == scene.deferredPictures.end())
                return scene.textures.at(index);
            const std::u16string path = u"interface\\" + GameTextToWide(later->second.name);
            const auto found = files.find(path);
            return DecodeDeferredScreenPicture(later->second, found == files.end()
                                                                  ? std::nullopt
                                                                  : std::optional(found->second));
        };
        // Reads the alpha of the first pixel, the fourth byte of the base image. An image marked
        // clear counts as 0 without its bytes being read.
        const auto alpha = [&](std::int32_t index)
        {
            const TextureImage image = decoded(index);
            return image.clear ? std::uint8_t{0} : image.base.bytes.at(3);
        };
        const auto later = [&](std::int32_t index) { return scene.deferredPictures.contains(index); };
        EXPECT_EQ(scene.ep64Layout, c.ostrel);
        EXPECT_EQ(scene.faction.has_value(), c.ostrel);
        EXPECT_EQ(scene.creation.has_value(), c.ostrel && c.faction < 2);
        // The same 4 by 2 source is stretched to a different size in each layout, so the size
        // comes from the layout and not from the file.
        EXPECT_EQ(size(scene.screenTextures[1]), c.ostrel ? std::pair(1920u, 1200u) : std::pair(253u, 1024u));
        EXPECT_EQ(alpha(scene.screenTextures[1]), 255); // the file, resampled
        EXPECT_FALSE(later(scene.screenTextures[1]));
        EXPECT_EQ(size(scene.screenTextures[9]), std::pair(256u, 256u));
        EXPECT_EQ(alpha(scene.screenTextures[9]), 0); // no message.tga: transparent
        EXPECT_EQ(scene.partyIcon != 0, c.ostrel);
        // Reached only in the first case, the newer layout with faction 0.
        if (scene.creation)
        {
            EXPECT_EQ(size(scene.creation->classButtons[0][0][1]), std::pair(512u, 1024u));
            EXPECT_EQ(alpha(scene.creation->classButtons[0][0][1]), 255);
            EXPECT_TRUE(later(scene.creation->classButtons[0][0][1]));
            EXPECT_EQ(decoded(scene.creation->classButtons[0][0][1]).width, 512u);
            EXPECT_EQ(size(scene.creation->modeButtons[1][2]), std::pair(512u, 768u));
            EXPECT_EQ(size(scene.creation->screens[9]), std::pair(64u, 256u)); // the woman button
        }
        EXPECT_EQ(size(scene.optionsTextures[15]), std::pair(512u, 256u)); // the guide's tabs
        EXPECT_EQ(size(scene.optionsTextures[22]), std::pair(512u, 512u)); // its first page
        EXPECT_EQ(alpha(scene.optionsTextures[22]), 255);
        EXPECT_EQ(decoded(scene.optionsTextures[22]).height, 512u);
        EXPECT_EQ(alpha(scene.optionsTextures[15]), 0); // no file: transparent
        if (scene.faction)
        {
            EXPECT_TRUE(later(scene.faction->textures[0]));
        }
        // Only the character screen's own pictures are decoded up front.
        EXPECT_EQ(scene.screenTextureCount - scene.deferredPictures.size(), c.ostrel ? 12u : 9u);
        // The options pictures close the artwork: entry 45 is the last texture before the count,
        // so the characters' textures start right after it.
        EXPECT_EQ(static_cast<std::size_t>(scene.optionsTextures[45]) + 1, scene.screenTextureCount);
        EXPECT_LE(scene.interfaceTextureBytes, kCharacterInterfaceTextureBudget);
        ASSERT_EQ(scene.firstCharacter, 2);
        EXPECT_GE(scene.characters[2]->parts.front().textureIndex, scene.screenTextureCount);
    }
}

TEST(RosterAssembly, ActionGraphFollowsChainsWithinItsLimits)
{
    // Actions 0..199 each continue with the next; 199 holds. The required actions start chains
    // that reach every action from 0 on: far more than 128 distinct motions.
    std::vector<fixtures::ActionEntry> chained(200);
    // Completion 2 goes on to the next number and 0 stops. Entry 199 gets 0, so its next number,
    // 200, which lies outside the table, is not followed.
    for (std::uint32_t a = 0; a < chained.size(); ++a)
        chained[a] = {"c.ani", static_cast<std::uint8_t>(a + 1 < chained.size() ? 2 : 0), a + 1};
    const auto chainedBytes = fixtures::WriteActionTable(chained);
    // Every action is served the same clip whatever name is asked for, so the limits are reached
    // by the number of actions and not by differing files.
    const std::vector<std::uint8_t> clip = OneBoneClip();
    const auto readClip = [&](const std::string&) { return clip; };
    std::uint64_t bytes = 0;
    try
    {
        LoadCharacterActionGraph(ParsedActionTable(chainedBytes), 0, readClip, bytes);
        FAIL() << "a 129th motion must fail";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Character action graph exceeds 128 motions");
    }

    // Exactly 128: the same chain over a table of 128 actions.
    std::vector<fixtures::ActionEntry> flat(chained.begin(), chained.begin() + 128);
    // The copied entry 127 still continues to action 128, which this shorter table does not have,
    // so the chain has to be ended here.
    flat[127].completion = 0;
    bytes = 0;
    const auto motions = LoadCharacterActionGraph(ParsedActionTable(fixtures::WriteActionTable(flat)), 0, readClip, bytes);
    EXPECT_EQ(motions.size(), 128u);
    EXPECT_EQ(motions.at(19).completion, 2);
    // All 128 actions name the same file, yet its size is counted once for each action, not once
    // for the file.
    EXPECT_EQ(bytes, clip.size() * motions.size());

    // The clip that passes 16 MiB is not parsed.
    std::vector<std::uint8_t> big(kCharacterAnimationByteBudget - clip.size() + 1, 0);
    bool first = true;
    // The exchange returns true once and false from then on, so the first read gives the small
    // clip and the second already passes the budget.
    const auto readBig = [&](const std::string&) { return std::exchange(first, false) ? clip : big; };
    bytes = 0;
    // The inner catch compares the text and rethrows, so that the outer check still sees the
    // exception and its type.
    EXPECT_THROW(
        {
            try
            {
                LoadCharacterActionGraph(ParsedActionTable(fixtures::WriteActionTable(flat)), 0, readBig, bytes);
            }
            catch (const std::runtime_error& error)
            {
                EXPECT_STREQ(error.what(), "Character action graph exceeds animation budget");
                throw;
            }
        },
        std::runtime_error);
}

TEST(RosterAssembly, OptionalActionsOfTheMainHandWeapon)
{
    // Without a weapon the list holds just the 28 common actions. A main-hand item of type 1
    // appends seven more, at positions 28 to 34.
    const std::vector<std::uint32_t> none = CharacterOptionalActions(0);
    EXPECT_EQ(none.size(), 28u);
    const std::vector<std::uint32_t> sword = CharacterOptionalActions(1);
    // Guards the reads below, which go up to position 34. The appended numbers do not simply count
    // up: the fifth is the first plus one and the seventh the first plus three.
    ASSERT_EQ(sword.size(), 28u + 7u);
    EXPECT_EQ(sword[28 + 4], sword[28] + 1);
    EXPECT_EQ(sword[28 + 6], sword[28] + 3);
}

TEST(ItemModels, ItemAndDropModelsFromTheItemFolder)
{
    RosterFiles files = DemoRosterFiles();
    // The map tells upper from lower case, so this adds a second entry beside the lower-case one
    // instead of replacing it.
    files[u"Item\\DDS\\sword.DDS"] = files.at(u"Item\\DDS\\sword.dds");
    const auto data = test::MakeGameData(std::move(files));
    // Numbers are padded to at least two digits, so 7 becomes 07 while 65 and 200 stay as they
    // are.
    EXPECT_EQ(ItemPartTablePath(7), u"Item\\07.ITM");
    EXPECT_EQ(ItemPartTablePath(65), u"Item\\65.ITM");
    EXPECT_EQ(ItemPartTablePath(200), u"Item\\200.ITM");
    const std::optional<EntityModel> sword = LoadItemModel(*data, 1, 0);
    ASSERT_TRUE(sword.has_value());
    EXPECT_EQ(sword->parts.size(), 1u);
    EXPECT_EQ(sword->textures.size(), 1u);
    EXPECT_GT(sword->textures[0].width, 1u);
    // An index past the last entry and a missing table both give an empty result, not an
    // exception, so callers must test the optional.
    EXPECT_FALSE(LoadItemModel(*data, 1, 1).has_value()); // the entry count
    EXPECT_FALSE(LoadItemModel(*data, 2, 0).has_value()); // no table

    const EntityModel drop = LoadItemDropModel(*data, "sword");
    EXPECT_EQ(drop.parts.size(), 1u);
    // A drop model's name must be a bare file stem. An empty name, or one with a dot, a slash of
    // either kind or a colon, throws instead of giving an empty result.
    for (const char* bad : {"", "a.b", "a\\b", "a/b", "c:"})
        EXPECT_THROW(LoadItemDropModel(*data, bad), std::runtime_error) << bad;
}

} // namespace
} // namespace native

namespace native
{
namespace
{

TEST(RosterAssembly, NearbyPlayerSlotRecordCarriesLooksEquipmentNameAndCloak)
{
    NearbyPlayer player;
    // The four bytes all differ, so an id put together in the wrong byte order would not match.
    player.id = 0x01020304;
    // Element 0 is frame byte 4, so frame byte 7 is element 3. Elements 3 to 9, which are 2, 1, 3,
    // 4, 2, 5, 1, become race, mode, hair, face, body size, class and sex in that order.
    player.appearance = {1, 0, 0, 2, 1, 3, 4, 2, 5, 1, 9}; // bytes 4..14: race 2 at byte 7
    player.slots[5] = {1, 1, 0};
    // Type 30 and id 2 differ here, so swapping the two would be noticed; in slot 5 both are 1 and
    // it would not.
    player.slots[7] = {30, 2, 0};
    player.name = "Wanderer";
    player.cloak = {1, 2, 3, 4, 5, 6};
    const CharacterSlotRecord record = NearbyPlayerSlotRecord(player);
    EXPECT_EQ(record.characterId(), 0x01020304u);
    EXPECT_EQ(record.race(), 2);
    EXPECT_EQ(record.mode(), 1);
    EXPECT_EQ(record.hair(), 3);
    EXPECT_EQ(record.face(), 4);
    EXPECT_EQ(record.bodySize(), 2);
    EXPECT_EQ(record.classIndex(), 5);
    EXPECT_EQ(record.sex(), 1);
    EXPECT_EQ(record.itemType(5), 1);
    EXPECT_EQ(record.itemId(7), 2);
    EXPECT_EQ(record.name(), "Wanderer");
    // The six cloak bytes are split in the middle: the first three are the emblem and the last
    // three its colours.
    EXPECT_EQ(record.emblem(), (std::array<std::uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(record.emblemColours(), (std::array<std::uint8_t, 3>{4, 5, 6}));
}

} // namespace
} // namespace native
