#include "client/features/skills_party/world_skill_bars.h"

#include "client/features/skills_party/quick_slot_table.h"
#include "client/settings/original_config.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// The bars take their places only once the client area has a size; what the player moved comes
// back after a restart, the revolver with its page and expansion.
TEST(WorldSkillBars, PlacesWaitForTheClientAreaAndComeBackAfterARestart)
{
    platform::TestTempFolder folder;
    const std::filesystem::path config = folder / "game.toml";
    WriteOriginalConfigValues(config, {{u"VIDEO", u"SIZE_X", u"1024"}, {u"VIDEO", u"SIZE_Y", u"768"}});
    const QuickSlotTable slots;

    WorldSkillBars bars;
    bars.place({0, 0, config}, slots);
    EXPECT_FALSE(bars.quickSlotLayout);
    EXPECT_FALSE(bars.potionPanel);
    EXPECT_FALSE(bars.revolverPlaced);
    EXPECT_FALSE(bars.places()[0].shown);

    bars.place({1024, 768, config}, slots);
    ASSERT_TRUE(bars.quickSlotLayout);
    ASSERT_TRUE(bars.potionPanel);
    ASSERT_TRUE(bars.revolverPlaced);
    EXPECT_TRUE(bars.places()[0].shown);
    bars.quickSlotLayout->main.x = 120;
    bars.quickSlotLayout->main.y = 300;
    bars.quickSlotLayout->firstExtraShown = true;
    bars.potionPanel = PotionPanelPlace{40, 500};
    bars.revolver.x = 600;
    bars.revolver.y = 200;
    bars.revolver.page = 2;
    bars.savePlaces({1024, 768, config});

    WorldSkillBars restarted;
    restarted.place({1024, 768, config}, slots);
    ASSERT_TRUE(restarted.quickSlotLayout && restarted.potionPanel && restarted.revolverPlaced);
    const QuickBarPlaces places = restarted.places();
    EXPECT_EQ(places[0].x, 120);
    EXPECT_EQ(places[0].y, 300);
    EXPECT_TRUE(places[1].shown);
    EXPECT_FALSE(places[2].shown); // the third bar shows only with the second
    EXPECT_EQ(*restarted.potionPanel, (PotionPanelPlace{40, 500}));
    EXPECT_EQ(restarted.revolver.x, 600);
    EXPECT_EQ(restarted.revolver.y, 200);
    EXPECT_EQ(restarted.revolver.page, 2);

    // Placed once: a later frame keeps where the player moved them.
    restarted.revolver.x = 10;
    restarted.place({1024, 768, config}, slots);
    EXPECT_EQ(restarted.revolver.x, 10);
}

// A bar turned upright at the bottom edge is pulled back inside the client area; the plus button
// steps through one, two and three bars shown.
TEST(WorldSkillBars, TurnedBarStaysInsideAndPlusStepsThroughTheBars)
{
    WorldSkillBars bars;
    bars.turnBar(0, 1024, 768); // nothing placed yet: nothing to turn
    bars.quickSlotLayout = QuickSlotLayout{};
    bars.quickSlotLayout->main = {900, 740, false};
    bars.turnBar(0, 1024, 768);
    const QuickBarPlace turned = bars.places()[0];
    ASSERT_TRUE(turned.vertical);
    const auto [width, height] = QuickBarSize(turned);
    EXPECT_LE(turned.x + width, 1024);
    EXPECT_LE(turned.y + height, 768);
    EXPECT_GE(turned.y, 0);

    bars.showNextExtraBars();
    EXPECT_TRUE(bars.places()[1].shown);
    EXPECT_FALSE(bars.places()[2].shown);
    bars.showNextExtraBars();
    EXPECT_TRUE(bars.places()[2].shown);
    bars.showNextExtraBars();
    EXPECT_FALSE(bars.places()[1].shown);
}

} // namespace
} // namespace native
