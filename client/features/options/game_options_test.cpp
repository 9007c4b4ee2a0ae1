/*
 * Checks the options rows in both directions with GoogleTest: edited values are turned into slider
 * positions, maximums and texts by BuildRendererRows, and positions are turned back into values by
 * ApplyRendererRow. Each test builds its own values and display lists, so no state passes between
 * tests. The device is replaced by a small context whose sample limit the test picks. The last
 * test checks how the rows are divided among sections and sub-pages.
 */
#include "client/features/options/game_options.h"

#include "client/settings/render_option_rules.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace native
{
namespace
{

// Stands in for the device by cutting each sample request down to maxSamples. The scale 1.25 is
// what makes the automatic UI scale row read "Auto (125%)", and 1024 x 768 is the size the
// window-size row shows while it has not been moved.
RendererRowContext ContextWithSamples(std::int32_t maxSamples)
{
    RendererRowContext context;
    context.supportedSampleCount = [maxSamples](std::int32_t request) { return std::min(request, maxSamples); };
    context.automaticUiScale = 1.25f;
    context.characterResolution = {1024, 768};
    return context;
}

TEST(RendererRows, PositionsAndTextsFollowTheEditedValues)
{
    struct Case
    {
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(GameOptionValues&);
        std::size_t row;
        float position;
        std::int32_t maximum;
        std::u16string text;
    };
    // Some rows share one stored number or text. With overheadHpBars 0b1110, row 32 reads the low
    // two bits (10, position 2) and row 33 the high two (11, position 3). Row 81 reports position
    // 0 for both "Original" and "Custom", so only its text tells them apart.
    const Case cases[] = {
        // A value outside the row's list sits past its end, beyond the maximum.
        {[](GameOptionValues& v) { v.renderer.frameLimit = 100; }, 0, 9.0f, 8, u"100 FPS"},
        {[](GameOptionValues& v) { v.renderer.frameLimit = 0; }, 0, 8.0f, 8, u"Unlimited"},
        {[](GameOptionValues& v) { v.combatText.damageTaken = false; }, 42, 1.0f, 3, u"Dealt"},
        {[](GameOptionValues& v) { v.combatText.damageDealt = v.combatText.damageTaken = false; }, 42, 3.0f, 3, u"Off"},
        {[](GameOptionValues& v) { v.singles.smartHudLevel = 1; }, 63, 1.0f, 2, u"On"},
        {[](GameOptionValues& v) { v.singles.smartHudLevel = 2; }, 63, 2.0f, 2, u"Reduced"},
        {[](GameOptionValues& v) { v.uiScale = 0; }, 31, 0.0f, 8, u"Auto (125%)"},
        {[](GameOptionValues& v) { v.uiScale = 150; }, 31, 6.0f, 8, u"150%"},
        {[](GameOptionValues& v) { v.nameplate.style = 0; }, 29, 2.0f, 5, u"Original"},
        {[](GameOptionValues& v) { v.singles.overheadHpBars = 0b1110; }, 33, 3.0f, 3, u"Friendlies and enemies"},
        {[](GameOptionValues& v) { v.singles.overheadHpBars = 0b1110; }, 32, 2.0f, 3, u"Target"},
        {[](GameOptionValues& v) { v.inventory.preferredBagJewelry = 3; }, 77, 3.0f, 5, u"Bag 3"},
        {[](GameOptionValues& v) { v.modern[0] = 0; }, 7, 2.0f, 3, u"Custom"},
        {[](GameOptionValues& v) { v.renderer.anisotropy = 1; }, 1, 0.0f, 4, u"Off"},
        {[](GameOptionValues& v) { v.renderer.anisotropy = 16; }, 1, 4.0f, 4, u"16x"},
        {[](GameOptionValues&) {}, 81, 0.0f, 3, u"Original"},
        {[](GameOptionValues& v) { v.renderer.anisotropy = 2; }, 81, 0.0f, 3, u"Custom"},
        {[](GameOptionValues&) {}, 30, 0.0f, 1, u"1024 x 768"},
    };
    for (const Case& c : cases)
    {
        // Fresh default values for each case, so that one change cannot leak into the next.
        GameOptionValues values;
        c.change(values);
        DisplayEdits display;
        // A single size still gives row 30 a maximum of 1, not 0.
        display.windowSizeChoices = {{1024, 768}};
        const RendererRowsView view = BuildRendererRows(values, display, ContextWithSamples(8));
        EXPECT_EQ(view.position[c.row], c.position) << c.row;
        EXPECT_EQ(view.maximum[c.row], c.maximum) << c.row;
        EXPECT_EQ(view.text[c.row], c.text) << c.row;
    }
}

// Starts from a frame limit of 100, which is not in the row's list, to show that moving the slider
// replaces it with a listed value that passes validation.
TEST(RendererRows, MovingARowStoresAListedValue)
{
    GameOptionValues values;
    values.renderer.frameLimit = 100;
    DisplayEdits display;
    const RendererRowContext context = ContextWithSamples(8);
    ApplyRendererRow(values, display, 0, 3, context);
    EXPECT_EQ(values.renderer.frameLimit, 120);
    EXPECT_NO_THROW(ValidateGameOptionValues(values));

    // Position 2 of row 42 keeps only damage taken; position 1 is "Dealt" and position 3 "Off".
    ApplyRendererRow(values, display, 42, 2, context);
    EXPECT_FALSE(values.combatText.damageDealt);
    EXPECT_TRUE(values.combatText.damageTaken);

    ApplyRendererRow(values, display, 35, 2, context); // capes and effects: bits 2-3 only
    // Written after row 35 to prove that the two rows keep each other's bits: 2 shifted left by
    // two is 8, plus 1 gives 9, or 0b1001.
    ApplyRendererRow(values, display, 34, 1, context);
    EXPECT_EQ(values.singles.crowdHide, 0b1001);

    // Position 9 is one past the row's maximum of 8.
    EXPECT_THROW(ApplyRendererRow(values, display, 0, 9, context), std::out_of_range);
    try
    {
        ApplyRendererRow(values, display, 82, 0, context);
        // Reached only if row 82, the first index past the last row, was accepted without an
        // exception.
        ADD_FAILURE();
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Invalid renderer slider");
    }
}

TEST(RendererRows, QualityPresetsAskTheDeviceForTheirSampleCount)
{
    DisplayEdits display;
    GameOptionValues values;
    ApplyRendererRow(values, display, 81, 3, ContextWithSamples(2)); // "High" asks 4x on a 2x device
    EXPECT_EQ(values.sceneQuality.msaa, 2);
    EXPECT_EQ(values.renderer.anisotropy, 16);
    // The preset is still recognized with 2 samples stored, because the same 2x limit applies when
    // the rows are built. A preset match therefore depends on the context as well as on the
    // values.
    EXPECT_EQ(BuildRendererRows(values, display, ContextWithSamples(2)).text[81], u"High");
    ApplyRendererRow(values, display, 81, 2, ContextWithSamples(8)); // "Medium"
    EXPECT_EQ(values.sceneQuality.msaa, 1);
    EXPECT_EQ(values.renderer.frameLimit, 60);
    // The sample count row goes through the same device limit as the presets, so the result cannot
    // exceed 4 here.
    ApplyRendererRow(values, display, 4, 3, ContextWithSamples(4));
    EXPECT_EQ(values.sceneQuality.msaa, 4);
}

TEST(RendererRows, DisplayRowsChooseFromTheListedMonitorsAndModes)
{
    GameOptionValues values;
    DisplayEdits display;
    const RendererRowContext context = ContextWithSamples(8);
    // With no modes listed, row 27 shows a notice and keeps a maximum of 1.
    RendererRowsView view = BuildRendererRows(values, display, context);
    EXPECT_EQ(view.text[27], u"Not available on this output");
    EXPECT_EQ(view.maximum[27], 1);

    display.monitors = {{u"A", u"Display 1 (primary)"}, {u"B", u"Display 2"}};
    // Returning true only tells the caller to list the modes again; the test fills in the new
    // monitor's modes by hand below.
    EXPECT_TRUE(ApplyRendererRow(values, display, 26, 5, context)); // the last one when t is larger
    EXPECT_EQ(display.edited.monitor, u"B");
    display.monitorModes = {{1920, 1080, 60, 1, u"1920 x 1080 @ 60 Hz"}, {2560, 1440, 144, 1, u"2560 x 1440 @ 144 Hz"}};
    display.modesListedFor = u"B";
    ApplyRendererRow(values, display, 27, 1, context);
    ApplyRendererRow(values, display, 25, 2, context);
    view = BuildRendererRows(values, display, context);
    EXPECT_EQ(view.text[25], u"Fullscreen");
    EXPECT_EQ(view.text[26], u"Display 2");
    EXPECT_EQ(view.position[27], 1.0f);
    EXPECT_EQ(view.text[27], u"2560 x 1440 @ 144 Hz");
    EXPECT_EQ(display.edited.refreshNumerator, 144u);
}

// The section counts add up to 82, and the sub-page counts to 25, which is the size of section 6.
// A row that is added or moved must be reflected in these numbers.
TEST(RendererRows, EveryRowHasOneSectionAndTheItemsRowsASubPage)
{
    std::array<int, kRendererSectionCount> perSection{};
    std::array<int, kItemsSubPageCount> perSubPage{};
    for (std::size_t row = 0; row < kRendererRowCount; ++row)
    {
        ++perSection[RendererRowSection(row)];
        // Rows outside the items section return -1, which would become a huge index if cast to
        // std::size_t.
        if (RendererRowSubPage(row) >= 0)
            ++perSubPage[static_cast<std::size_t>(RendererRowSubPage(row))];
    }
    EXPECT_EQ(perSection, (std::array<int, kRendererSectionCount>{7, 6, 8, 5, 12, 11, 25, 8}));
    EXPECT_EQ(perSubPage, (std::array<int, kItemsSubPageCount>{5, 7, 4, 5, 4}));
    EXPECT_EQ(RendererRowLabel(64), u"Move to Range for Heal | Dispel");
}

} // namespace
} // namespace native
