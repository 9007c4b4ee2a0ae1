/*
 * Follows the wings from their position sheet to a drawn character: sheet rows become a bone and a
 * matrix, a worn item is resolved through its monster to a model, and a whole world character is
 * built wearing it. The sheets and records are made in memory and the game data is merged from the
 * demo file sets. The creature test shares that data and the record builder, since a creature is
 * also found from a worn item. The texture list is carried through several loads in a row, so its
 * size checks depend on the order of the calls.
 */
#include "client/world/wing_models.h"

#include "client/data/tables/item_definitions.h"
#include "client/net/character_slot_record.h"
#include "client/world/memory_game_data_test_support.h"
#include "client/world/roster_assembly.h"
#include "client/world/roster_creature.h"
#include "tools/fixtures/original_table_writers.h"
#include "tools/fixtures/character_writers.h"
#include "tools/fixtures/demo_tables.h"
#include "tools/fixtures/table_text_writers.h"

#include <gtest/gtest.h>

#include <string>

namespace native
{
namespace
{

// Each inner vector becomes one sheet row and each string one text cell, so numbers reach the
// parser as text and it has to convert them itself.
std::vector<std::uint8_t> WingSheetBytes(const std::vector<std::vector<std::string>>& rows)
{
    fixtures::SheetXml sheet;
    for (const auto& row : rows)
    {
        std::vector<fixtures::SheetCell> cells;
        for (const std::string& text : row)
            cells.push_back({text});
        sheet.rows.push_back(cells);
    }
    const std::string text = fixtures::WriteSheetXml(sheet);
    return {text.begin(), text.end()};
}

// The last three columns run up-down, front-back, left-right, which is not the x, y, z order of
// the translation they feed.
const std::vector<std::string> kWingSheetHeader{"FAMILY",     "JOB",          "SEX",           "BONE_IDX",
                                                "WING_ROT_X", "WING_ROT_Y",   "WING_ROT_Z",    "WING_UP_DOWN",
                                                "WING_FRONT_BACK", "WING_LEFT_RIGHT"};

TEST(WingModels, PositionSheetsAndAttachments)
{
    // The first data row is family 1, class 2, sex 1 on bone 7, shifted but not turned; the second
    // is slot 0, 0, 0 on bone 3, turned by 90 degrees about x.
    const WingPositionTable table = ParseWingPositionTable(
        WingSheetBytes({{"title"}, kWingSheetHeader, {"1", "2", "1", "7", "0", "0", "0", "0.5", "0.25", "-0.1"},
                        {"0", "0", "0", "3", "90", "0", "0", "0", "0", "0"}}));
    // Stops here when the sheet is refused: the lookups below would otherwise all answer with the
    // fallback and hide the cause.
    ASSERT_TRUE(table.valid);
    // No rotation: a pure translation by (left-right, up-down, -front-back).
    const WingAttachment moved = WingAttachmentFor(&table, 1, 2, 1);
    EXPECT_EQ(moved.bone, 7);
    Matrix4 expected = kIdentityMatrix4;
    // Vectors are rows, so the translation sits in the fourth row. Front-back 0.25 arrives as z =
    // -0.25.
    expected[3] = {-0.1f, 0.5f, -0.25f, 1};
    EXPECT_EQ(moved.matrix, expected);
    // 90 degrees about x turns +y onto +z (row vectors).
    const WingAttachment turned = WingAttachmentFor(&table, 0, 0, 0);
    EXPECT_EQ(turned.bone, 3);
    // The cosine of 90 degrees is not exactly zero in floats, hence the tolerance here and an
    // exact comparison above.
    EXPECT_NEAR(turned.matrix[1][2], 1.0f, 1e-6f);
    EXPECT_NEAR(turned.matrix[1][1], 0.0f, 1e-6f);
    // A slot no row set is all zero; outside the table or without one: bone 4 and the identity.
    EXPECT_EQ(WingAttachmentFor(&table, 3, 0, 0).bone, 0);
    // After the missing table, each case puts just one index out of range: race 5, then class 6,
    // then sex 2.
    for (const WingAttachment& fallback :
         {WingAttachmentFor(nullptr, 1, 2, 1), WingAttachmentFor(&table, 5, 0, 0), WingAttachmentFor(&table, 0, 6, 0),
          WingAttachmentFor(&table, 0, 0, 2)})
    {
        EXPECT_EQ(fallback.bone, kDefaultWingBone);
        EXPECT_EQ(fallback.matrix, kIdentityMatrix4);
    }

    // One bad row rejects the whole sheet; a sheet of headers only is valid and empty.
    EXPECT_FALSE(ParseWingPositionTable(
                     WingSheetBytes({{"title"}, kWingSheetHeader, {"0", "0", "0", "3", "0", "0", "0", "0", "0", "0"},
                                     {"0", "6", "0", "3", "0", "0", "0", "0", "0", "0"}}))
                     .valid);
    // A sex of -1 checks the lower bound; it must not wrap round into a large index or land in
    // another slot.
    EXPECT_FALSE(ParseWingPositionTable(
                     WingSheetBytes({{"title"}, kWingSheetHeader, {"0", "0", "-1", "3", "0", "0", "0", "0", "0", "0"}}))
                     .valid);
    EXPECT_TRUE(ParseWingPositionTable(WingSheetBytes({{"title"}, kWingSheetHeader})).valid);
    // A '{' after blanks is a cooked document, never XML: a broken one is rejected.
    const std::string cooked = " \r\n\t{\"kind\": \"quillmere.wingposition\", \"slots\": []}";
    EXPECT_FALSE(ParseWingPositionTable(std::vector<std::uint8_t>(cooked.begin(), cooked.end())).valid);
    // No bytes at all count as a sheet that does not load, unlike the sheet of headers above,
    // which is valid.
    EXPECT_FALSE(ParseWingPositionTable({}).valid);

    // Both calls reach 10 + 0.1 x 30 = 13. That passes last frame 10 and restarts at 0, while with
    // last frame 13 it lands on the last frame and is kept.
    EXPECT_EQ(WingClipTime(10.0f, 10, 0.1f), 0.0f);
    EXPECT_EQ(WingClipTime(10.0f, 13, 0.1f), 13.0f);
}

// A name found in more than one set keeps the bytes of the last one, so the table files win over
// the creature files and those over the character files.
std::shared_ptr<GameData> WingDemoData()
{
    std::map<std::u16string, std::vector<std::uint8_t>> files;
    for (auto& [name, bytes] : fixtures::DemoCharacterFiles())
        files[name] = bytes;
    for (auto& [name, bytes] : fixtures::DemoCreatureFiles())
        files[name] = bytes;
    for (auto& [name, bytes] : fixtures::DemoTableFiles())
        files[name] = bytes;
    return test::MakeGameData(std::move(files));
}

// Item types start at byte 42 and item ids at byte 59, both indexed by equipment slot. Index 16
// therefore writes bytes 58 and 75; type 0 with id 0 stands for nothing worn.
CharacterSlotRecord WingedRecord(std::uint8_t type, std::uint8_t id)
{
    CharacterSlotRecord record;
    record.bytes[4] = 3;
    record.bytes[18] = 2;
    record.bytes[42 + 16] = type;
    record.bytes[59 + 16] = id;
    record.bytes[80] = 'W';
    return record;
}

TEST(WingModels, TheDemoWingsLoadFromTheirItemMonsterAndCatalog)
{
    const auto data = WingDemoData();
    ItemDefinitionHandle items(*data);
    // Two entries stand in for textures the scene already has, so the wing's own texture must get
    // index 2 rather than 0.
    std::vector<TextureImage> textures(2);
    const std::shared_ptr<const WingModel> wing = LoadWingModel(*data, WingedRecord(121, 1), items, textures);
    ASSERT_TRUE(wing);
    ASSERT_EQ(wing->parts.size(), 1u);
    EXPECT_EQ(textures.size(), 3u); // the wing texture appended
    EXPECT_EQ(wing->parts[0].textureIndex, 2u);
    EXPECT_EQ(wing->idleClip.bones.size(), 3u);
    EXPECT_EQ(wing->attachment.bone, 2); // the demo sheet's chest bone

    // No wings: nothing worn, an unknown item, an item that is no wing record.
    EXPECT_FALSE(LoadWingModel(*data, WingedRecord(0, 0), items, textures));
    EXPECT_FALSE(LoadWingModel(*data, WingedRecord(121, 9), items, textures));
    EXPECT_FALSE(LoadWingModel(*data, WingedRecord(1, 1), items, textures));
    // The three refused loads must leave no texture behind, or later indices would shift.
    EXPECT_EQ(textures.size(), 3u);

    // Monster 0 (the slime) reads Monster.MON, whose record keeps render byte 0.
    EXPECT_EQ(LoadWingMonsterModel(*data, 0).failure, "Wing non-default render byte remains unconverted");
    EXPECT_EQ(LoadWingMonsterModel(*data, 4158).failure, "Wing monster outside Monster.KData");
    EXPECT_TRUE(LoadWingMonsterModel(*data, 4).model.has_value());

    // A world character wears them.
    const CharacterScene world = BuildWorldCharacter(*data, WingedRecord(121, 1));
    ASSERT_TRUE(world.characters[0]);
    ASSERT_TRUE(world.characters[0]->wing);
    // The scene builds its own texture list, so the test asks only that the index lies inside it.
    EXPECT_LT(world.characters[0]->wing->parts[0].textureIndex, world.textures.size());
}

TEST(RosterCreature, TheCreatureItemsMonsterGoesBesideTheCharacter)
{
    // The demo's creature (type 120, id 1, model number 0): monster 4000, a small slime.
    const std::shared_ptr<GameData> data = WingDemoData();
    ItemDefinitionHandle items(*data);
    // Starts from a record without wings and writes the creature's type and id into the same two
    // columns at its own equipment index.
    const auto record = [](std::uint8_t type, std::uint8_t id)
    {
        CharacterSlotRecord r = WingedRecord(0, 0);
        r.bytes[42 + kCreatureEquipmentIndex] = type;
        r.bytes[59 + kCreatureEquipmentIndex] = id;
        return r;
    };
    std::vector<TextureImage> textures(2);
    const std::shared_ptr<const RosterCreatureModel> creature =
        LoadRosterCreatureModel(*data, record(120, 1), items, textures);
    ASSERT_TRUE(creature);
    ASSERT_FALSE(creature->parts.empty());
    EXPECT_EQ(creature->parts[0].textureIndex, 2u); // its textures follow the scene's
    EXPECT_GT(textures.size(), 2u);
    // Clip 6 is the idle clip, the same number the wing loader asks for.
    ASSERT_TRUE(creature->clips.contains(6));
    EXPECT_EQ(creature->hasMonster, 1);
    // The monster number is 4000 plus the argument: 0 gives the demo's 4000 and 255 gives 4255.
    EXPECT_EQ(CreatureMonsterNumber(255), 4255);

    // Nothing worn, an unknown item, an item whose monster the table lacks: no creature.
    const std::size_t before = textures.size();
    EXPECT_FALSE(LoadRosterCreatureModel(*data, record(0, 0), items, textures));
    EXPECT_FALSE(LoadRosterCreatureModel(*data, record(42, 9), items, textures));
    std::map<std::u16string, std::vector<std::uint8_t>> shortTable;
    for (auto& [name, bytes] : fixtures::DemoCharacterFiles())
        shortTable[name] = bytes;
    for (auto& [name, bytes] : fixtures::DemoCreatureFiles())
        shortTable[name] = bytes;
    for (auto& [name, bytes] : fixtures::DemoTableFiles())
        shortTable[name] = bytes;
    // The item still resolves, but this table has a single row, so monster 4000 is not in it. The
    // replacement has to come after the demo tables are copied, or they would overwrite it.
    shortTable[u"Monster\\Monster.KData"] =
        fixtures::WriteMonsterTableFile({{"Lake Slime", 1, 2, 0, 0, 1, 1500, 2, 800, 3}});
    EXPECT_FALSE(LoadRosterCreatureModel(*test::MakeGameData(std::move(shortTable)), record(120, 1), items, textures));
    EXPECT_EQ(textures.size(), before);

    // A world character keeps it.
    const CharacterScene world = BuildWorldCharacter(*data, record(120, 1));
    ASSERT_TRUE(world.characters[0]);
    ASSERT_TRUE(world.characters[0]->creature);
    EXPECT_LT(world.characters[0]->creature->parts[0].textureIndex, world.textures.size());
}

} // namespace
} // namespace native
