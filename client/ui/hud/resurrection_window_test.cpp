/*
 * Checks the dialog's button layout and hit edges, the pairing of press and release, the wrapping
 * of text and the finished view. The tests use an interface of 800 x 600, so expected positions
 * are offsets from the origin (272, 172). A fixed-width text measure replaces a real font, which
 * lets the line breaks and label places be worked out by hand.
 */
#include "client/ui/hud/resurrection_window.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Seven pixels for each character, so a limit of 7 * 9 means nine characters.
std::int32_t SevenEach(std::u16string_view text) { return static_cast<std::int32_t>(text.size()) * 7; }

TEST(ResurrectionWindowTest, ButtonsByKindAndTheirHits)
{
    EXPECT_EQ(ResurrectionButtons(2).size(), 1u);
    EXPECT_EQ(ResurrectionButtons(6).size(), 2u);
    EXPECT_EQ(ResurrectionButtons(4).size(), 0u);
    // 800 x 600: the origin is (272, 172), the buttons' band 286..311.
    const struct
    {
        std::uint8_t kind;
        std::int32_t x, y, button;
    } cases[] = {{2, 272 + 95, 286, 1},      {2, 272 + 160, 311, 1}, {2, 272 + 161, 300, 0},
                 {3, 272 + 128 + 95, 300, 2}, {3, 272 + 110, 300, 0}, {7, 272 + 143, 312, 0}};
    // The edges count as hits: for kind 2, 95 + 65 = 160 is still the button and 161 is not, and y
    // = 312 is just below the band.
    for (const auto& c : cases)
        EXPECT_EQ(ResurrectionButtonAt(c.kind, 800, 600, c.x, c.y), c.button) << int(c.kind) << " " << c.x;
}

TEST(ResurrectionWindowTest, ReleaseOffThePressedButtonIsTakenButChoosesNothing)
{
    ResurrectionWindowState window;
    EXPECT_FALSE(PressResurrectionButton(window, false, 3, 800, 600, 0, 0));
    EXPECT_TRUE(PressResurrectionButton(window, true, 3, 800, 600, 5, 5)) << "an open dialog takes every press";
    EXPECT_EQ(window.pressedButton, 0);
    ASSERT_TRUE(PressResurrectionButton(window, true, 3, 800, 600, 272 + 40, 300));
    bool taken = false;
    // Pressed at offset 40, inside button 1 (38 to 103), and released at 130, inside button 2 (128
    // to 223): neither is chosen.
    EXPECT_EQ(ReleaseResurrectionButton(window, true, 3, 800, 600, 272 + 130, 300, taken), 0);
    EXPECT_TRUE(taken);
    PressResurrectionButton(window, true, 3, 800, 600, 272 + 130, 300);
    EXPECT_EQ(ReleaseResurrectionButton(window, true, 3, 800, 600, 272 + 131, 301, taken), 2);
    EXPECT_EQ(window.pressedButton, 0);
}

TEST(ResurrectionWindowTest, TextLinesCountdownAndLabels)
{
    // "one two" has seven characters and fits in nine; with "three" it would have thirteen, so
    // that word moves down.
    const std::vector<std::u16string> lines = WrapDialogText(u"one two three\nfour", SevenEach, 7 * 9);
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"one two", u"three", u"four"}));
    EXPECT_EQ(WrapDialogText(u"abcdefghij", SevenEach, 7 * 4), (std::vector<std::u16string>{u"abcd", u"efgh", u"ij"}));
    EXPECT_EQ(ResurrectionCountdownText(5, u"seconds"), u"  5 seconds");
    EXPECT_EQ(ResurrectionCountdownText(-3, u"s"), u"  0 s");

    ResurrectionDialogTexts texts;
    texts.message = u"a\nb\nc\nd\ne\nf\ng\nh\ni\nj";
    texts.countdownWord = u"s";
    texts.label = [](std::uint32_t id) { return id == 810 ? std::u16string(u"Yes") : std::u16string(u"No"); };
    ResurrectionWindowState window;
    window.pressedButton = 1;
    // Each letter its own row: only seven rows show; the countdown stands below all ten.
    const ResurrectionDialogView view =
        BuildResurrectionDialogView(true, 7, 42, window, texts, SevenEach, 13, 272 + 40, 300, 800, 600);
    ASSERT_EQ(view.buttons.size(), 2u);
    // The pointer is over button 1, which is also the pressed one, hence state 2.
    EXPECT_EQ(view.buttons[0].state, 2);
    EXPECT_EQ(view.buttons[1].state, 0);
    // Seven message rows, then the countdown at index 7, then the two labels.
    ASSERT_EQ(view.texts.size(), 7u + 1 + 2);
    EXPECT_EQ(view.texts[7].text, u" 42 s");
    EXPECT_EQ(view.texts[7].y, 172 + 53 + 15 * 10);
    EXPECT_EQ(view.texts[8].text, u"Yes");
    EXPECT_EQ(view.texts[8].x, 272 + 38 + 2 + (65 - 21) / 2);
    EXPECT_EQ(view.texts[8].y, 172 + 115 + 6);
    EXPECT_FALSE(BuildResurrectionDialogView(false, 7, 0, window, texts, SevenEach, 13, 0, 0, 800, 600).open);
}

} // namespace
} // namespace native
