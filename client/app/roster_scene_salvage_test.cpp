/*
 * Exercises LoadCharacterSelectSceneSparing on game data held in memory, built from the demo
 * fixtures plus a selection world. One test mixes good and bad records and then repairs the
 * roster; the other removes the world file, so that the failure belongs to no record.
 */
#include "client/app/roster_scene_salvage.h"

#include "client/world/memory_game_data_test_support.h"
#include "tools/fixtures/character_writers.h"
#include "tools/fixtures/demo_tables.h"
#include "tools/fixtures/world_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

std::map<std::u16string, std::vector<std::uint8_t>> SelectionFiles()
{
    std::map<std::u16string, std::vector<std::uint8_t>> files;
    for (auto& [name, bytes] : fixtures::DemoCharacterFiles())
        files[name] = bytes;
    for (auto& [name, bytes] : fixtures::DemoTableFiles())
        files[name] = bytes;
    // Without this entry the scene cannot be built whatever the roster holds, which the second
    // test relies on.
    files[u"world\\select_A.wld"] = fixtures::WriteWorldFile(fixtures::ShowcaseSelectWorld());
    return files;
}

// A bare character: race, body size, class and sex as given.
CharacterSlotRecord Record(std::uint8_t slot, std::uint8_t race, std::uint8_t size, std::uint8_t classIndex,
                           std::uint8_t sex)
{
    CharacterSlotRecord record;
    record.bytes[0] = slot;
    // Differs by slot: slot 2 gets 12.
    record.bytes[4] = static_cast<std::uint8_t>(10 + slot);
    record.bytes[14] = race;
    record.bytes[18] = size;
    record.bytes[19] = classIndex;
    record.bytes[20] = sex;
    const std::string name = "Figure";
    // Copies the six letters without a terminator; the bytes after them stay as the record was
    // created.
    std::copy(name.begin(), name.end(), record.bytes.begin() + 80);
    return record;
}

TEST(RosterSceneSalvage, OneBadRecordCostsOnlyItsOwnFigure)
{
    const auto data = test::MakeGameData(SelectionFiles());
    CharacterSlotRoster roster;
    roster.faction = 0;
    roster.slots[0] = Record(0, 0, 2, 0, 0);
    roster.slots[1] = Record(1, 0, 6, 0, 0); // a body size no figure has
    roster.slots[2] = Record(2, 1, 4, 3, 1);
    // The record says slot 1 but sits at index 3, so it is refused before any figure is tried.
    roster.slots[3] = Record(1, 2, 0, 5, 0); // a record filed under another slot
    // Shows that the ordinary loader rejects this roster, so the call below really goes through
    // the slot-by-slot path.
    ASSERT_THROW(LoadCharacterSelectScene(*data, roster), std::runtime_error);

    const SparedCharacterScene spared = LoadCharacterSelectSceneSparing(*data, roster);
    EXPECT_TRUE(spared.scene.characters[0].has_value());
    EXPECT_FALSE(spared.scene.characters[1].has_value());
    EXPECT_TRUE(spared.scene.characters[2].has_value());
    EXPECT_FALSE(spared.scene.characters[3].has_value());
    EXPECT_EQ(spared.scene.firstCharacter, 0);
    ASSERT_EQ(spared.refused.size(), 2u);
    // Refusals follow the slot order of the loop, so slot 1 comes before slot 3.
    EXPECT_EQ(spared.refused[0].slot, 1u);
    EXPECT_EQ(spared.refused[0].reason, "Unsupported roster race/class/sex/body size");
    EXPECT_EQ(spared.refused[1].slot, 3u);
    EXPECT_EQ(spared.refused[1].reason, "Character roster slot mismatch");

    // A roster without a bad record is built once, with nothing refused.
    roster.slots[1] = Record(1, 3, 0, 2, 1);
    // An empty record is skipped, not refused.
    roster.slots[3] = {};
    const SparedCharacterScene clean = LoadCharacterSelectSceneSparing(*data, roster);
    EXPECT_TRUE(clean.refused.empty());
    EXPECT_TRUE(clean.scene.characters[1].has_value());
}

TEST(RosterSceneSalvage, AFailureOfNoRecordIsThrownAsItCame)
{
    auto files = SelectionFiles();
    files.erase(u"world\\select_A.wld");
    const auto data = test::MakeGameData(files);
    CharacterSlotRoster roster;
    roster.faction = 0;
    // A record that builds on its own, so nothing is refused and the first failure is thrown
    // again.
    roster.slots[0] = Record(0, 0, 2, 0, 0);
    try
    {
        LoadCharacterSelectSceneSparing(*data, roster);
        FAIL() << "the selection world is missing";
    }
    catch (const std::runtime_error& error)
    {
        // The text is that of the missing file, unchanged by the slot checks in between.
        EXPECT_STREQ(error.what(), "no such test asset");
    }
}

} // namespace
} // namespace native
