/*
 * Checks the modern interface's arithmetic and text formatting with fixed numbers, calling
 * functions directly and comparing their results. The first group covers the float block a quad
 * becomes, half-open rectangles, animation steps, the placing of text bitmaps and the number
 * formats. The second group, after the later includes, covers the status bar's fill and trail and
 * a few widget texts and placements. No test here builds a toolkit or a renderer, and none relies
 * on another having run.
 */
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/ui/modern/ui_quad.h"
#include "client/ui/modern/ui_rect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace native
{
namespace
{

TEST(UiQuadConstants, GrowTheShapeByItsGlowAndPlaceItInClipSpace)
{
    UiQuad quad;
    quad.x = 10;
    quad.y = 20;
    quad.width = 30;
    quad.height = 40;
    quad.kind = UiQuadKind::Progress;
    quad.glowRadius = 2;
    quad.progress = 0.25f;
    quad.horizontalGradient = true;
    quad.cuts = {1, 2, 3, 4};
    EXPECT_FLOAT_EQ(7, UiQuadMargin(quad));
    const UiConstants c = UiQuadConstants(quad, 200, 100, 12.5f, 0.5f);
    // The margin of 7 lies on both sides, so 30 becomes 44 and 40 becomes 54; the y scale is
    // negative because pixel rows grow downwards and clip space grows upwards.
    EXPECT_FLOAT_EQ(2.0f * 44 / 200, c[0]);
    EXPECT_FLOAT_EQ(-2.0f * 54 / 100, c[5]);
    // The grown quad starts at pixel 10 - 7 = 3 across and 20 - 7 = 13 down.
    EXPECT_FLOAT_EQ(2.0f * 3 / 200 - 1, c[12]);
    EXPECT_FLOAT_EQ(1 - 2.0f * 13 / 100, c[13]);
    EXPECT_FLOAT_EQ(1, c[15]);
    // The size stays the one without the margin, which follows as a value of its own.
    const float box[] = {30, 40, 7, 4};
    const float cuts[] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(box[i], c[16 + i]);
        EXPECT_FLOAT_EQ(cuts[i], c[20 + i]);
    }
    EXPECT_FLOAT_EQ(1, c[40]);     // stroke width
    EXPECT_FLOAT_EQ(2, c[41]);     // glow radius
    EXPECT_FLOAT_EQ(12.5f, c[42]); // seconds
    EXPECT_FLOAT_EQ(0.25f, c[44]); // progress
    EXPECT_FLOAT_EQ(0.5f, c[47]);  // opacity
    EXPECT_FLOAT_EQ(1, c[49]);     // horizontal gradient
    // Even without a glow one pixel of margin remains.
    quad.glowRadius = 0;
    EXPECT_FLOAT_EQ(1, UiQuadMargin(quad));
}

TEST(UiRect, ContainsIsHalfOpen)
{
    const UiRect rect{10, 20, 5, 4};
    // The rect covers columns 10 to 14 and rows 20 to 23; 15 and 24 already belong to a neighbour.
    EXPECT_TRUE(rect.contains(10, 20));
    EXPECT_TRUE(rect.contains(14, 23));
    EXPECT_FALSE(rect.contains(15, 21));
    EXPECT_FALSE(rect.contains(12, 24));
    EXPECT_FALSE(rect.contains(9, 21));
}

TEST(ModernAnimation, KeysAndStep)
{
    EXPECT_EQ((3u << 24) ^ 7u, WidgetAnimationKey(3, 7));
    EXPECT_NE(WidgetAnimationKey(3, 7), WidgetAnimationKey(4, 7));
    EXPECT_NEAR(0.811, AnimationStep(0.1f), 0.001);
    EXPECT_FLOAT_EQ(0, AnimationStep(0));
}

TEST(UiTextBitmapOrigin, AlignsThePenAndTheCapitalTop)
{
    // A text of advance 35 centred at 170 starts its pen at 152.5; the bitmap lies two pixels
    // further left and its capitals' top at y.
    const auto [x, y] = UiTextBitmapOrigin(170, 50, 35, 14, 4, 14, 1.0f, 'c');
    EXPECT_EQ(151, x); // round(150.5) away from zero
    // 50 - (14 + 4 - 14) = 46.
    EXPECT_EQ(46, y);
    EXPECT_EQ(98, UiTextBitmapOrigin(100, 0, 35, 14, 4, 14, 1.0f, 'l').first);
    EXPECT_EQ(63, UiTextBitmapOrigin(100, 0, 35, 14, 4, 14, 1.0f, 'r').first);
    // At scale 2 the two bitmap pixels are one interface unit.
    EXPECT_EQ(99, UiTextBitmapOrigin(100, 0, 35, 14, 4, 14, 2.0f, 'l').first);
}

TEST(ModernFormats, RemainingTimeTenfoldThousandsAndExperience)
{
    // A started second counts as a whole one.
    EXPECT_EQ(u"00:01", FormatRemainingMs(1));
    EXPECT_EQ(u"01:00", FormatRemainingMs(60000));
    EXPECT_EQ(u"00:00", FormatRemainingMs(0));
    // Minutes run past 99 without turning into hours.
    EXPECT_EQ(u"100:00", FormatRemainingMs(6000000));
    EXPECT_EQ(u"50", FormatTenfoldThousands(5));
    EXPECT_EQ(u"9,990", FormatTenfoldThousands(999));
    EXPECT_EQ(u"0", FormatTenfoldThousands(0));
    // Ten times this value no longer fits 32 bits.
    EXPECT_EQ(u"42,949,672,950", FormatTenfoldThousands(4294967295u));
    EXPECT_EQ(u"Exp 50 / 1,000", FormatExperienceText(105, 100, 200));
    // A current value below the level's start counts as no progress.
    EXPECT_EQ(u"Exp 0 / 1,000", FormatExperienceText(5, 100, 200));
    EXPECT_EQ(u"Exp 1,000 / 1,000", FormatExperienceText(900, 100, 200));
    EXPECT_EQ(u"Exp 0 / 0", FormatExperienceText(900, 200, 100));
}

} // namespace
} // namespace native

#include "client/ui/modern/modern_widgets.h"

#include <stdexcept>

namespace native
{
namespace
{

TEST(StepOriginalStatusBar, FillTrailAndBounds)
{
    // The trail is passed by reference and carries the bar's state from one step to the next.
    float trail = 0;
    EXPECT_EQ(0, StepOriginalStatusBar(5, 0, trail, 0.05f).fill);
    EXPECT_EQ(128, StepOriginalStatusBar(500, 100, trail, 0.05f).fill);
    EXPECT_EQ(128, trail); // jumps up to the fill
    trail = 100;
    const OriginalStatusBarStep step = StepOriginalStatusBar(50, 128, trail, 0.1f);
    EXPECT_EQ(50, step.fill);
    EXPECT_FLOAT_EQ(94, trail); // falls 60 units a second
    EXPECT_EQ(94, step.trail);
    EXPECT_FLOAT_EQ(50.0f / 128, step.fraction);
    trail = -6; // the deepest a fall from 0 reaches is still valid, and is raised to the fill
    EXPECT_EQ(0, StepOriginalStatusBar(0, 10, trail, 0.1f).trail);
    // Each pair is a trail and a time step, one of them out of range or not a number; a step of
    // 0.1 and a trail of -6 passed above.
    for (const auto& [bad, dt] : {std::pair{129.0f, 0.05f}, std::pair{-6.5f, 0.05f}, std::pair{10.0f, 0.2f},
                                  std::pair{10.0f, -0.01f}, std::pair{std::nanf(""), 0.0f},
                                  std::pair{10.0f, std::nanf("")}})
    {
        float t = bad;
        EXPECT_THROW(StepOriginalStatusBar(1, 2, t, dt), std::runtime_error);
    }
}

TEST(ModernWidgetTexts, RanksPresenceAndMinimapPlaces)
{
    EXPECT_EQ(u"Master", GuildRankText(1));
    EXPECT_EQ(u"Rank 3", GuildRankText(3));
    EXPECT_EQ(u"Offline", PresenceText(0));
    EXPECT_EQ(u"Offline", PresenceText(-2));
    EXPECT_EQ(u"Online", PresenceText(1));
    // The extra parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ((UiRect{130, 108, 32, 32}), MinimapButtonPlacement(2).rect);
    EXPECT_EQ(1, MinimapButtonPlacement(9).picture);
    EXPECT_EQ((UiRect{115, 126, 64, 32}), MinimapButtonPlacement(9).rect);
}

} // namespace
} // namespace native
