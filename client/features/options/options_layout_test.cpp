/*
 * Pins the geometry of the options window with exact numbers: slider drag and knob, menu and page
 * buttons, key boxes, and the help page's images and scrolling. Hit tests take their points from
 * the same rectangle functions the window uses, then compare the resulting {code, index} action.
 * MenuView supplies the starting view, which a test changes before asking again. Out-of-range
 * arguments are expected to throw rather than be corrected.
 */
#include "client/features/options/help_data.h"
#include "client/features/options/key_pages.h"
#include "client/features/options/options_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

// The travel is 400 - 46 = 354 and starts 15 pixels into the slider, so offset 15 + 310 gives 310
// / 354 x 4 = 3.503. Without snap the value keeps its fraction and the choice is cut to 3; with
// snap both become 4. Offsets -50 and 900 lie beyond the ends and hold at 0 and 4.
TEST(OptionsSlider, DragMathSnapsPastTheHalf)
{
    const OptionsRect gamma = GraphicSliderRect(1); // 400 wide: a knob travel of 354
    struct Case
    {
        std::int32_t offset;
        bool snap;
        float value;
        std::int32_t choice;
    };
    const Case cases[] = {
        {15 + 177, false, 2.0f, 2}, {15 + 310, false, 3.503f, 3}, {15 + 310, true, 4.0f, 4},
        {15 + 266, true, 3.0f, 3},  {-50, true, 0.0f, 0},         {900, true, 4.0f, 4},
    };
    for (const Case& c : cases)
    {
        // The pointer is absolute while the slider is relative to the window, so the window's 100
        // and the slider's x are both added to reach the wanted offset.
        const SliderDragResult result = OptionsSliderDrag(100 + gamma.x + c.offset, 100, gamma, 4, 0, c.snap);
        EXPECT_NEAR(result.value, c.value, 0.001f) << c.offset;
        EXPECT_EQ(result.choice, c.choice) << c.offset;
    }
    EXPECT_NEAR(OptionsSliderDrag(100 + gamma.x + 15 + 266, 100, gamma, 4, 0, false).value, 3.006f, 0.001f);
    // A maximum of 0 leaves nothing to divide the travel into, and a grab offset of 17 lies beyond
    // the knob's width of 16.
    EXPECT_THROW(OptionsSliderDrag(0, 0, gamma, 0, 0, false), std::runtime_error);
    EXPECT_THROW(OptionsSliderDrag(0, 0, gamma, 4, 17, false), std::runtime_error);
}

TEST(OptionsSlider, KnobSitsOnTheValue)
{
    EXPECT_EQ(OptionsSliderKnob({20, 142, 400, 28}, 4, 2.0f), (OptionsRect{20 + 15 + 177, 142, 16, 28}));
    EXPECT_EQ(OptionsSliderKnob({20, 142, 400, 28}, 8, 9.0f).x, 20 + 15 + 354); // clamped to the maximum
    // A width of 46 leaves no travel at all; 47 is the least the geometry accepts.
    EXPECT_THROW(OptionsSliderKnob({0, 0, 46, 28}, 4, 0.0f), std::runtime_error);
    EXPECT_THROW(OptionsSliderKnob({0, 0, 400, 28}, 4, std::nanf("")), std::runtime_error);
}

// Entries 5 to 7 follow inWorld; the other entries keep the enabled state a new OptionsView gives
// them.
OptionsView MenuView(bool inWorld)
{
    OptionsView view;
    view.visible = true;
    view.inWorld = inWorld;
    for (std::size_t i = 5; i <= 7; ++i)
        view.menuEnabled[i] = inWorld;
    return view;
}

TEST(OptionsLayout, MenuEntriesAndPageButtons)
{
    const OptionsView world = MenuView(true);
    // Indexes count from 0, so entry 8 is the ninth and last one, the entry that has a rule drawn
    // above it in the picture.
    EXPECT_EQ(OptionsMenuEntryRect(world, 8).y - OptionsMenuEntryRect(world, 7).y, 46);
    const OptionsRect eighth = OptionsMenuEntryRect(world, 8);
    EXPECT_EQ(OptionsHitTest(world, eighth.x + 5, eighth.y + 5), (OptionsAction{1, 8}));
    const OptionsRect renderer = OptionsRendererButtonRect(world);
    EXPECT_EQ(OptionsHitTest(world, renderer.x + 1, renderer.y + 1), (OptionsAction{3, 0}));

    // On the character screen only the first three entries answer.
    const OptionsView characterScreen = MenuView(false);
    const OptionsRect third = OptionsMenuEntryRect(characterScreen, 2);
    // The fourth entry's place holds the "D3D12 renderer" button there, the fifth the
    // administrator's (absent here).
    const OptionsRect fourth = OptionsMenuEntryRect(characterScreen, 4);
    EXPECT_EQ(OptionsHitTest(characterScreen, third.x + 1, third.y + 1), (OptionsAction{1, 2}));
    EXPECT_EQ(OptionsHitTest(characterScreen, fourth.x + 1, fourth.y + 1), (OptionsAction{0, 0}));

    OptionsView page = MenuView(true);
    page.page = 7;
    const OptionsRect window = OptionsWindowRect(page);
    EXPECT_EQ(window.width, 450);
    // The point is the button's far corner, x + width and y + height, which contains() still
    // counts as inside.
    EXPECT_EQ(OptionsHitTest(page, window.x + 338 + 96, window.y + 399 + 28), (OptionsAction{6, 0})); // edges count
    EXPECT_EQ(OptionsHitTest(page, window.x + 16 + 5, window.y + 399 + 5), (OptionsAction{0, 0}));   // no Default
    // Page 8 is the last valid one, and a viewport must be at least 1 pixel wide.
    EXPECT_THROW(PageLayoutOf(9, true), std::runtime_error);
    EXPECT_THROW(PageLayoutOf(1, true, 0), std::runtime_error);
}

TEST(OptionsLayout, PageSixShowsTheSectionsRowsAndCheckboxes)
{
    OptionsView view = MenuView(true);
    view.page = 6;
    // Slider geometry refuses a maximum below 1, so each row gets a valid one before row 0 takes
    // the values under test.
    view.rows.maximum.fill(1);
    view.rows.maximum[0] = 8;
    view.rows.position[0] = 4.0f;
    const OptionsRect window = OptionsWindowRect(view);
    const OptionsRect knob = OptionsSliderKnob(RendererRowRect(0), 8, 4.0f);
    EXPECT_EQ(OptionsHitTest(view, window.x + knob.x + 2, window.y + knob.y + 2), (OptionsAction{4, 0}));
    EXPECT_EQ(OptionsHitTest(view, window.x + 130, window.y + 60), (OptionsAction{29, 2}));
    // The tearing box is there only when offered.
    EXPECT_EQ(OptionsHitTest(view, window.x + 30, window.y + 450), (OptionsAction{0, 0}));
    // The same point answers {0, 0} before this flag and {5, 1} after it, so the flag alone
    // decides whether the box can be hit.
    view.tearingOffered = true;
    EXPECT_EQ(OptionsHitTest(view, window.x + 30, window.y + 450), (OptionsAction{5, 1}));
    // The reset button belongs to the "Screen" section in the world.
    view.rendererSection = 4;
    EXPECT_EQ(OptionsHitTest(view, window.x + 30, window.y + 580), (OptionsAction{32, 0}));
}

// Page 5 has key boxes at x 176 and x 426, and the row number alone does not tell the column in an
// obvious way: row 12 is on the left, rows 7 and 19 on the right.
TEST(KeyPages, RowRectangles)
{
    EXPECT_EQ(KeyRowRect(4, 3), (OptionsRect{426, 90, 80, 24}));
    EXPECT_EQ(KeyRowRect(5, 7), (OptionsRect{426, 120, 80, 24}));
    EXPECT_EQ(KeyRowRect(5, 12), (OptionsRect{176, 270, 80, 24}));
    EXPECT_EQ(KeyRowRect(5, 19), (OptionsRect{426, 330, 80, 24}));
}

TEST(HelpData, PagesImagesAndPieces)
{
    EXPECT_EQ(HelpPageHeight(0, 3), 600);
    EXPECT_EQ(HelpPageImages(0, 3, 0.0f).front().image, 3u);
    EXPECT_EQ(HelpPageImages(2, 8, 0.0f), (std::vector<HelpImagePiece>{{20, 0, 256, 0}}));
    EXPECT_EQ(HelpPageImages(5, 0, 0.0f), (std::vector<HelpImagePiece>{{23, 0, 256, 0}}));
    // From 450 image 3 has 62 pixels left before its end at 512; image 4 follows at 62 and
    // supplies 138, which fills the 200 pixels in view.
    EXPECT_EQ(HelpPageImages(0, 3, 450.0f), (std::vector<HelpImagePiece>{{3, 450, 62, 0}, {4, 0, 138, 62}}));
    EXPECT_EQ(HelpCategoryIconSource(4, 3), (std::pair<std::int32_t, std::int32_t>{128, 160}));
    EXPECT_EQ(HelpTopicIndex(4, 0), 1u);
    EXPECT_EQ(HelpCategoryColumn(5), 3u);
    EXPECT_EQ(HelpWheelSteps(-120), 15);
    struct Bad
    {
        std::uint64_t category;
        std::uint64_t topic;
        const char* text;
    };
    // Categories run from 0 to 5, so 6 is the first bad one; the second case has a valid category
    // and a topic past its end.
    for (const Bad& bad : {Bad{6, 0, "Invalid original help category"}, Bad{1, 4, "Invalid original help topic"}})
    {
        try
        {
            HelpPageHeight(bad.category, bad.topic);
            // Reached only when nothing was thrown; without it a missing exception would pass
            // unnoticed.
            ADD_FAILURE();
        }
        catch (const std::out_of_range& error)
        {
            EXPECT_STREQ(error.what(), bad.text);
        }
    }
    EXPECT_THROW(HelpImageWidth(24), std::out_of_range);
}

TEST(HelpData, ScrollModelOfTheGuidePage)
{
    struct Case
    {
        std::uint64_t category;
        std::uint64_t topic;
        std::int32_t range;
        std::int32_t thumb;
        std::int32_t trackStep;
    };
    for (const Case& c : {Case{0, 3, 400, 38, 80}, Case{0, 0, 200, 38, 40}, Case{1, 2, 0, 194, 1}, Case{5, 0, 0, 194, 1}})
    {
        // Names the failing case by its two numbers, for example 12 for category 1, topic 2.
        SCOPED_TRACE(c.category * 10 + c.topic);
        const std::int32_t range = HelpScrollRange(c.category, c.topic);
        EXPECT_EQ(range, c.range);
        // A range of 0 means the page fits: the thumb then fills the whole 194-pixel track, and
        // the track step stays at 1.
        EXPECT_EQ(HelpThumbLength(range), c.thumb);
        EXPECT_EQ(HelpTrackStep(range), c.trackStep);
    }
    // The long chat page scrolled to its end puts the thumb's top at 131 + 175 = 306.
    EXPECT_EQ(HelpThumbOffset(400, 400.0f, 38), 175);
    // The thumb starts at 19 and ends at 19 + 194 = 213, the same end as the scrolled case above,
    // where 175 + 38 = 213.
    EXPECT_EQ(HelpThumbOffset(0, 0.0f, 194), 19);
    // The wheel: a notch down is 15 pixels; a small delta still moves one pixel its way.
    EXPECT_EQ(HelpWheelPixels(-120), 15);
    EXPECT_EQ(HelpWheelPixels(120), -15);
    // In proportion, 3 of 120 would be 0.375 pixel and be lost when cut to a whole number, hence
    // the minimum of one.
    EXPECT_EQ(HelpWheelPixels(-3), 1);
    EXPECT_EQ(HelpWheelPixels(3), -1);
    EXPECT_EQ(HelpWheelPixels(0), 0);
    EXPECT_EQ(HelpCategoryTabRect(4), (OptionsRect{184, 91, 87, 22}));
    EXPECT_EQ(HelpTopicButtonRect(1, 3), (OptionsRect{298, 134, 52, 22}));
}

} // namespace
} // namespace native
