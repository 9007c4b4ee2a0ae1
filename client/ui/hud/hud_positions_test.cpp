/*
 * Checks the loading, clamping and saving of HUD positions against a real config file in a
 * temporary folder. The fixture writes and reads single interface keys, so a test can prepare a
 * file, run a load or save and look at the outcome. A restart is played by loading the same file
 * into a second HudWindowPositions.
 */
#include "client/ui/hud/hud_positions.h"

#include "client/settings/original_config.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

class HudPositions : public ::testing::Test
{
  protected:
    platform::TestTempFolder folder;
    std::filesystem::path config = folder / "game.toml";

    // The section name is looked up from the config for each call, so the tests write to the same
    // section they read.
    void store(std::u16string key, std::u16string value)
    {
        WriteOriginalConfigValues(config, {{InterfaceSectionName(config), std::move(key), std::move(value)}});
    }
    std::optional<std::u16string> stored(std::u16string_view key)
    {
        return ReadOriginalConfigValue(config, InterfaceSectionName(config), key);
    }
};

TEST_F(HudPositions, LoadClampsSavedPositionsIntoASmallerClientAndDefaultsTheRest)
{
    store(u"SHEET_ITEM_POS_X", u"1500");
    store(u"SHEET_ITEM_POS_Y", u"-40");
    store(u"BUFFBAR_POS_X", u"3000"); // docks are not clamped when loaded
    store(u"BUFFBAR_POS_Y", u"7");
    store(u"NOTICE_POS_X", u"5"); // one key only: not saved
    HudWindowPositions positions;
    LoadSheetPositions(positions, config, 1024, 768);
    // The item sheet is 452 wide, so x 1500 is pulled back to 1024 - 452 = 572, and y -40 is
    // raised to 0.
    EXPECT_EQ((WindowPoint{1024 - 452, 0}), positions.sheets[kItemSheet].position);
    EXPECT_EQ(SheetDefault(kQuestSheet, 1024), positions.sheets[kQuestSheet].position);
    EXPECT_EQ((WindowPoint{400, 200}), positions.sheets[kAttackAlert].position);
    EXPECT_TRUE(positions.sheets[kItemSheet].saved);
    // The alert was loaded too, but it is one of the sheets that never get the saved flag from
    // loading.
    EXPECT_FALSE(positions.sheets[kAttackAlert].saved);
    EXPECT_TRUE(positions.docks[1].saved);
    EXPECT_EQ(3000, positions.docks[1].x);
    EXPECT_FALSE(positions.docks[4].saved);
    // A saved dock entry is clamped when a window asks for it; an unsaved one keeps the
    // window's own default as it is.
    EXPECT_EQ((WindowPoint{1024 - 200, 7}), ClampedSheetPosition(positions, 1, {0, 0}, 200, 40, 1024, 768));
    EXPECT_EQ((WindowPoint{-30, 900}), ClampedSheetPosition(positions, 4, {-30, 900}, 200, 40, 1024, 768));
}

TEST_F(HudPositions, PositionsSurviveARestartClampedIntoTheClient)
{
    HudWindowPositions positions;
    LoadSheetPositions(positions, config, 1280, 720);
    positions.sheets[kSkillSheet] = {{54, 900}, true}; // moved below the client's bottom edge
    positions.docks[5] = {50, 720 - 50, true}; // the party map where it was carried

    // The half entry is added after the load, so docks[3] is unsaved in memory and the save must
    // remove the key.
    store(u"GIFTBOX_POS_X", u"9"); // a half entry goes at shutdown
    SaveSheetPositions(positions, config, 1280, 720);
    EXPECT_FALSE(stored(u"GIFTBOX_POS_X"));
    EXPECT_EQ(u"50", stored(u"PARTYMAP_POS_X").value_or(u""));

    HudWindowPositions restarted;
    LoadSheetPositions(restarted, config, 1280, 720);
    // Saving does not have to clamp y 900 for this to hold: the load limits the 568 high sheet to
    // 720 - 568 = 152.
    EXPECT_EQ((WindowPoint{54, 720 - 568}), restarted.sheets[kSkillSheet].position);
    EXPECT_TRUE(restarted.docks[5].saved);
    EXPECT_EQ(670, restarted.docks[5].y);
    EXPECT_FALSE(restarted.docks[3].saved);
}

TEST_F(HudPositions, NothingIsSavedWithoutALoadThisRun)
{
    // A default-constructed object has loaded false, so the save must return before it writes
    // defaults over the file.
    HudWindowPositions positions;
    SaveSheetPositions(positions, config, 1280, 720);
    EXPECT_FALSE(stored(u"SHEET_SKILL_POS_X"));
}

TEST(HudPositionTables, DefaultsFollowTheInterfaceWidth)
{
    EXPECT_EQ((WindowPoint{1280 - 297, 0}), SheetDefault(kSubSheet, 1280));
    EXPECT_EQ(u"RAIDTYPE_POS_Y", DockKeys(7).second);
    EXPECT_EQ(506, SheetLayout(kQuestSheet).width);
    EXPECT_THROW(DockKeys(8), std::out_of_range);
}

} // namespace
} // namespace native
