/*
 * Checks the scene routines against small values worked out by hand. The first test carries one
 * phase, action and timer through successive steps, so the order of its calls matters. The last
 * one lights a single pixel in a black surface and looks for it in the converted caption.
 */
#include "client/render/scene_utilities.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

TEST(TimedAction, PhaseFiveEndsInSevenWithActionTwelveOnce)
{
    std::uint8_t phase = 5;
    std::uint32_t action = 3;
    float timer = 0;
    EXPECT_TRUE(StepTimedAction(phase, action, timer, 2.0f, 1 / 30.0f)); // timer 1
    EXPECT_EQ(5, phase);
    EXPECT_TRUE(StepTimedAction(phase, action, timer, 2.0f, 1 / 30.0f)); // timer 2: the end
    EXPECT_EQ(7, phase);
    EXPECT_EQ(12u, action);
    EXPECT_EQ(0.0f, timer);
    EXPECT_TRUE(StepTimedAction(phase, action, timer, 2.0f, 1.0f));
    EXPECT_EQ(0.0f, timer); // phase 7 does not advance

    // The timer is still 0, so one second adds 30 and passes 0.5 at once; the end also clears the
    // action 12 left from above.
    phase = 3;
    EXPECT_FALSE(StepTimedAction(phase, action, timer, 0.5f, 1.0f));
    EXPECT_EQ(0, phase);
    EXPECT_EQ(0u, action);
    // Phase 0 returns before the timer moves, however far off the end time is.
    EXPECT_FALSE(StepTimedAction(phase, action, timer, 100.0f, 1.0f));
}

TEST(SceneRoutines, SmallValues)
{
    EXPECT_TRUE(SpansMiddle(0.4f, 0.6f, 1));
    // Both comparisons are strict: a lower edge exactly on the middle, 0.5, does not span it.
    EXPECT_FALSE(SpansMiddle(0.5f, 0.6f, 1));
    // Disabled wins over pressed and forced.
    EXPECT_EQ(3u, SelectDrawMode(false, 1, true, true));
    EXPECT_EQ(2u, SelectDrawMode(true, 1, false, true));
    EXPECT_EQ(1u, SelectDrawMode(true, 1, false, false));
    EXPECT_EQ(0u, SelectDrawMode(true, 0, false, false));
    EXPECT_EQ(0.25f, WithAlpha({1, 1, 1, 1}, 0.25f)[3]);
    EXPECT_EQ(u"7/7", FormatStageCounter(9, 7));
    EXPECT_EQ(u"3/10", FormatStageCounter(3, 10));
    const ScreenRect list = ModernCharacterListRect(1920, 1080);
    EXPECT_EQ(120, list.x);
    EXPECT_EQ(245, list.y);
    const InterfaceSize ui = InterfaceSizeFor(1920, 1080, 1.25f);
    EXPECT_EQ(1536u, ui.width);
    EXPECT_EQ(864u, ui.height);
    EXPECT_EQ(1.0f, FadeAlpha(1.7f));
    EXPECT_EQ(0.5f, FadeAlpha(0.5f));
}

TEST(LoadingCaption, ColourOrderAndCoverage)
{
    std::vector<std::uint8_t> surface(kCaptionSurfaceRowBytes * kCaptionSide, 0);
    const std::uint8_t lit[4] = {1, 2, 3, 0};
    std::copy(lit, lit + 4, surface.begin() + kCaptionSurfaceRowBytes + 8); // row 1, column 2
    // Byte 1200 lies past the 1024 used bytes of row 0 but inside its 2048-byte stride; read with
    // a 1024-byte stride it would appear at row 1, column 44.
    surface[300 * 4] = 9; // column 300 lies outside the caption
    const std::vector<std::uint8_t> out = ConvertCaptionPixels(surface.data(), surface.size());
    ASSERT_EQ(262144u, out.size());
    const std::size_t at = (kCaptionSide + 2) * 4;
    EXPECT_EQ((std::vector<std::uint8_t>{3, 2, 1, 255}),
              std::vector<std::uint8_t>(out.begin() + at, out.begin() + at + 4));
    EXPECT_EQ(0, out[3]);
    // The lit pixel's alpha is the single 255, so a second covered pixel would raise the count.
    EXPECT_EQ(1u, static_cast<std::size_t>(std::count(out.begin(), out.end(), 255)));
    EXPECT_THROW(ConvertCaptionPixels(surface.data(), 100), std::runtime_error);
}

} // namespace
} // namespace native
