/*
 * Checks the readers of cooked character tables by writing tables and reading them back. Helpers
 * build rows in the stored types: Action for the action table, EntryTable for model entries, and
 * StoredMonster with Monsters for monster models. The tests then compare fields, try the limits on
 * both sides, and leave out fields by name to see the error text for each missing list. Writer and
 * reader are tested together, so a failure can come from either one.
 */
#include "client/data/cooked/cooked_asset_test_support.h"
#include "client/data/cooked/cooked_characters.h"
#include "client/data/cooked/cooked_characters_generated.h"
#include "tools/cooked/cooked_asset_writer_world.h"

#include <gtest/gtest.h>

#include <functional>

namespace native
{
namespace
{

using testing_support::Bytes;
using testing_support::ErrorText;
using testing_support::StoredNames;
using testing_support::WithoutFields;

// 1.25 and -3.5 have exact binary forms, so the tests can compare floats for equality.
std::unique_ptr<cooked::CharacterActionT> Action(std::string name, std::int32_t mode, std::int32_t next)
{
    auto action = std::make_unique<cooked::CharacterActionT>();
    action->name = Bytes(name);
    action->mode = mode;
    action->next = next;
    action->scalarA = 1.25f;
    action->scalarB = -3.5f;
    return action;
}

TEST(CookedActionTableTest, ReadsActionsInOrderUpTo4096)
{
    cooked::CookedActionTableT table;
    table.actions.push_back(Action("idle.ani", 1, 0));
    // An empty name is accepted and read as an empty string.
    table.actions.push_back(Action("", 2, 5));
    EXPECT_EQ(
        ReadCookedActionTable(cooked_writer::WriteCookedActionTable(table)),
        (std::vector<CharacterActionEntry>{{"idle.ani", 1, 0, 1.25f, -3.5f}, {"", 2, 5, 1.25f, -3.5f}}));

    table.actions.clear();
    // Fills the table to the limit exactly; the one action added after the check makes 4097.
    for (int i = 0; i < 4096; ++i)
    {
        table.actions.push_back(Action("a.ani", 0, 0));
    }
    EXPECT_EQ(ReadCookedActionTable(cooked_writer::WriteCookedActionTable(table)).size(), 4096u);
    table.actions.push_back(Action("a.ani", 0, 0));
    EXPECT_EQ(ErrorText([&] { ReadCookedActionTable(cooked_writer::WriteCookedActionTable(table)); }),
              "NTBL action table holds more than 4096 actions");
    EXPECT_EQ(ErrorText(
                  []
                  {
                      // An absent field is not an empty list: the writer leaves it out, and the
                      // reader refuses it.
                      ReadCookedActionTable(cooked_writer::WriteCookedActionTable(
                          {}, WithoutFields({"CookedActionTable.actions"})));
                  }),
              "NTBL actions missing");
}

// The numbers of the coloured entry all differ, so an exchange of two fields would show. -1 is
// used once as a texture and once as a mesh.
cooked::CookedModelEntryTableT EntryTable()
{
    cooked::CookedModelEntryTableT table;
    table.meshes = StoredNames({"sword.3DO", "shield.3DO"});
    table.textures = StoredNames({"sword.dds"});
    auto coloured = std::make_unique<cooked::ModelEntryT>();
    coloured->hasColour = true;
    coloured->colourScalarA = 0.5f;
    coloured->mesh = 1;
    coloured->scalar = 2.0f;
    coloured->value = 3;
    coloured->colour = 0xFF8040C0;
    coloured->colourScalarB = 0.25f;
    coloured->texture = -1;
    table.entries.push_back(std::move(coloured));
    // Colour members stored without the flag are not taken.
    auto plain = std::make_unique<cooked::ModelEntryT>();
    plain->colourScalarA = 9.0f;
    plain->mesh = -1;
    plain->colour = 0x12345678;
    plain->colourScalarB = 9.0f;
    plain->texture = 0;
    table.entries.push_back(std::move(plain));
    return table;
}

TEST(CookedModelEntryTableTest, ReadsEntriesAndTakesColoursOnlyWithTheirFlag)
{
    const ModelEntryTable table =
        ReadCookedModelEntryTable(cooked_writer::WriteCookedModelEntryTable(EntryTable(), true), true);
    EXPECT_EQ(table.meshNames, (std::vector<std::string>{"sword.3DO", "shield.3DO"}));
    EXPECT_EQ(table.textureNames, std::vector<std::string>{"sword.dds"});
    // Stops the test on a wrong count, since the next lines index both entries.
    ASSERT_EQ(table.entries.size(), 2u);
    // In record order: mesh 1, texture -1, scalar 2, value 3, the colour, its two scalars 0.5 and
    // 0.25, and the flag as 1.
    EXPECT_EQ(table.entries[0], (ModelEntryRecord{1, -1, 2.0f, 3, 0xFF8040C0, 0.5f, 0.25f, 1}));
    EXPECT_EQ(table.entries[1].mesh, -1);
    EXPECT_EQ(table.entries[1].texture, 0);
    EXPECT_EQ(table.entries[1].hasColour, 0);
}

TEST(CookedModelEntryTableTest, TableIdFollowsTheKindAndListsAreRequired)
{
    const std::vector<std::uint8_t> item = cooked_writer::WriteCookedModelEntryTable(EntryTable(), true);
    const std::vector<std::uint8_t> multi = cooked_writer::WriteCookedModelEntryTable(EntryTable(), false);
    // Both were written from equal tables and differ in the id alone, so the records must be
    // equal.
    EXPECT_EQ(ReadCookedModelEntryTable(multi, false), ReadCookedModelEntryTable(item, true));
    EXPECT_EQ(ErrorText([&] { ReadCookedModelEntryTable(item, false); }), "NTBL holds a different table");
    EXPECT_EQ(ErrorText([&] { ReadCookedModelEntryTable(multi, true); }), "NTBL holds a different table");

    // Missing textures and missing meshes give the same text, as both lists go through
    // ReadCookedNameList; the field name is printed to tell them apart.
    for (const auto& [absent, text] : {std::pair{"CookedModelEntryTable.entries", "NTBL entries missing"},
                                       std::pair{"CookedModelEntryTable.textures", "NTBL names missing"},
                                       std::pair{"CookedModelEntryTable.meshes", "NTBL names missing"}})
    {
        const std::vector<std::uint8_t> bytes =
            cooked_writer::WriteCookedModelEntryTable(EntryTable(), true, WithoutFields({absent}));
        EXPECT_EQ(ErrorText([&] { ReadCookedModelEntryTable(bytes, true); }), text) << absent;
    }
}

// The three counts are free so that tests can go over and under what the reader takes: 9 clips, 8
// sounds and up to 10 parts.
std::unique_ptr<cooked::MonsterModelT> StoredMonster(std::size_t clips, std::size_t sounds, std::size_t parts)
{
    auto model = std::make_unique<cooked::MonsterModelT>();
    for (std::size_t i = 0; i < clips; ++i)
    {
        // StoredNames returns a temporary list, so its one owned entry can be moved straight out.
        model->clips.push_back(std::move(StoredNames({"clip" + std::to_string(i) + ".ani"})[0]));
    }
    for (std::size_t i = 0; i < sounds; ++i)
    {
        model->sounds.push_back(std::move(StoredNames({"sound" + std::to_string(i) + ".wav"})[0]));
    }
    for (std::size_t i = 0; i < parts; ++i)
    {
        auto part = std::make_unique<cooked::ModelPartT>();
        part->first = Bytes("body" + std::to_string(i) + ".3DC");
        part->second = Bytes("body" + std::to_string(i) + ".dds");
        model->parts.push_back(std::move(part));
    }
    model->kind = 3;
    // Negative numbers here and in the events show that the sign survives.
    model->value = -8;
    model->events = {cooked::ModelEvent(1, 2), cooked::ModelEvent(-3, 4)};
    return model;
}

// Takes over the model and writes a table with it as the only record. absent names fields to leave
// out, as "Table.field".
std::vector<std::uint8_t> Monsters(std::unique_ptr<cooked::MonsterModelT> model,
                                   std::vector<std::string> absent = {})
{
    cooked::CookedMonsterModelTableT table;
    table.records.push_back(std::move(model));
    return cooked_writer::WriteCookedMonsterModels(table, WithoutFields(std::move(absent)));
}

TEST(CookedMonsterModelsTest, ReadsClipsSoundsPartsAndEvents)
{
    // Nine clips and eight sounds are the lengths the reader demands; index 8 and index 7 below
    // are therefore the last of each.
    auto withOverride = StoredMonster(9, 8, 2);
    withOverride->hasOverride = true;
    withOverride->overrideText = Bytes("boss");
    const std::vector<MonsterModelRecord> records =
        ReadCookedMonsterModels(Monsters(std::move(withOverride)));
    ASSERT_EQ(records.size(), 1u);
    const MonsterModelRecord& record = records[0];
    EXPECT_EQ(record.kind, 3);
    EXPECT_EQ(record.clips[0], "clip0.ani");
    EXPECT_EQ(record.clips[8], "clip8.ani");
    EXPECT_EQ(record.sounds[7], "sound7.wav");
    EXPECT_EQ(record.overrideText, "boss");
    EXPECT_EQ(record.parts,
              (std::vector<MonsterModelPart>{{"body0.3DC", "body0.dds"}, {"body1.3DC", "body1.dds"}}));
    EXPECT_EQ(record.value, -8);
    EXPECT_EQ(record.events, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 2}, {-3, 4}}));

    // An override text counts only with its flag; with the flag and no text it is present and empty.
    auto textOnly = StoredMonster(9, 8, 10);
    // Ten parts, the largest number allowed, are read here as well.
    textOnly->overrideText = Bytes("ignored");
    EXPECT_EQ(ReadCookedMonsterModels(Monsters(std::move(textOnly)))[0].overrideText, std::nullopt);
    // No parts at all is fine too, as long as the list itself is stored.
    auto flagOnly = StoredMonster(9, 8, 0);
    flagOnly->hasOverride = true;
    EXPECT_EQ(ReadCookedMonsterModels(Monsters(std::move(flagOnly)))[0].overrideText, "");
}

TEST(CookedMonsterModelsTest, RefusesWrongListsAndMissingFields)
{
    const std::string wrongLength = "NTBL model record clip or sound list has the wrong length";
    // One list at a time is off: 7 sounds, 8 clips, 10 clips, 11 parts. In the rows with an absent
    // field the counts are right, so the missing field is the only fault.
    const struct
    {
        std::vector<std::uint8_t> bytes;
        std::string text;
    } cases[] = {
        {Monsters(StoredMonster(9, 7, 1)), wrongLength},
        {Monsters(StoredMonster(8, 8, 1)), wrongLength},
        {Monsters(StoredMonster(10, 8, 1)), wrongLength},
        {Monsters(StoredMonster(9, 8, 11)), "NTBL model record has more than 10 parts"},
        {Monsters(StoredMonster(9, 8, 1), {"MonsterModel.clips"}), "NTBL names missing"},
        {Monsters(StoredMonster(9, 8, 1), {"MonsterModel.sounds"}), "NTBL names missing"},
        {Monsters(StoredMonster(9, 8, 1), {"MonsterModel.parts"}), "NTBL model parts missing"},
        {Monsters(StoredMonster(9, 8, 1), {"MonsterModel.events"}), "NTBL model events missing"},
        {Monsters(StoredMonster(9, 8, 1), {"CookedMonsterModelTable.records"}), "NTBL model records missing"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ErrorText([&] { ReadCookedMonsterModels(c.bytes); }), c.text);
    }
}

} // namespace
} // namespace native
