/*
 * Checks wrapping, markers and tag stripping with a measure that counts bytes, so the expected
 * widths can be worked out by hand. Wrap supplies a default width of 60, and the cases compare
 * whole line lists, including the numbers that empty lines leave as gaps.
 */
#include "client/ui/text_wrap.h"

#include "client/foundation/game_text.h"

#include <gtest/gtest.h>

#include <functional>

namespace native
{
namespace
{

// Every byte is 10 pixels wide; a width of 60 fits five letters (the sixth reaches 60).
std::int32_t TenPerByte(std::string_view text)
{
    return static_cast<std::int32_t>(text.size()) * 10;
}

WrappedText Wrap(std::string_view text, std::int32_t width = 60, bool keepSpaces = false)
{
    return WrapTextLines(text, TenPerByte, {width, keepSpaces});
}

using Lines = std::vector<WrappedLine>;

TEST(WrapTextLines, BreaksAndWidths)
{
    const struct
    {
        std::string_view text;
        Lines lines;
        std::int32_t count;
    } cases[] = {
        {"", {}, 0},
        {"A\nB", {{0, "A"}, {1, "B"}}, 2},
        {"A\r\nB", {{0, "A"}, {2, "B"}}, 3},
        {"A\\nB", {{0, "A"}, {1, "B"}}, 2},
        {"\nA", {{1, "A"}}, 2},
        {"A\n", {{0, "A"}}, 1},
        {"ABCDEFGH", {{0, "ABCDE"}, {1, "FGH"}}, 2},
        {"AB CDEFG", {{0, "AB"}, {1, "CDEFG"}}, 2},
        {"{c1}ABCDE", {{0, "ABCDE"}}, 1},
        {"   A", {{0, "A"}}, 1},
        {"ab{cd", {{0, "ab"}}, 1},
        {"a\\b", {{0, "a\\b"}}, 1},
    };
    for (const auto& c : cases)
    {
        const WrappedText wrapped = Wrap(c.text);
        EXPECT_EQ(wrapped.lines, c.lines) << c.text;
        EXPECT_EQ(wrapped.lineCount, c.count) << c.text;
    }
}

TEST(WrapTextLines, KeptLeadingSpacesAndOverwideCharacters)
{
    // The kept space counts as 10 pixels and cannot serve as a break at offset 0, so G goes over
    // alone.
    EXPECT_EQ(Wrap("AB CDEFG", 60, true).lines, (Lines{{0, "AB"}, {1, " CDEF"}, {2, "G"}}));
    // A character wider than the line stays on a line of its own.
    EXPECT_EQ(Wrap("ABC", 5).lines, (Lines{{0, "A"}, {1, "B"}, {2, "C"}}));
    // A multi-byte character is measured and kept whole (UTF-8 game text here).
    const std::uint32_t saved = GameCodePage();
    // The code page is shared state, so it is put back below. Each character is three bytes, 30
    // pixels; two reach 60, past the width of 40.
    SetGameCodePage(65001);
    EXPECT_EQ(Wrap("\xED\x95\x9C\xEA\xB8\x80", 40).lines, (Lines{{0, "\xED\x95\x9C"}, {1, "\xEA\xB8\x80"}}));
    SetGameCodePage(saved);
}

TEST(WrapTextLines, MarkersRecordTheirOffsetWithinTheLine)
{
    const WrappedText wrapped = Wrap("ab{fn2}cd\n{fn1}x{fn7}y{fn-1}");
    EXPECT_EQ(wrapped.lines, (Lines{{0, "abcd"}, {1, "xy"}}));
    EXPECT_EQ(wrapped.markers, (std::vector<WrapMarker>{{0, 20, 2}, {1, 0, 1}, {1, 20, -1}}));
}

TEST(WrapTextLines, AnEmptyMeasureThrowsOnceAnythingIsMeasured)
{
    const TextMeasure none;
    // An empty text never reaches the measure.
    EXPECT_EQ(WrapTextLines("", none, {60, false}).lineCount, 0);
    EXPECT_THROW(WrapTextLines("A", none, {60, false}), std::bad_function_call);
}

TEST(StripTextTags, DropsMarkupOnly)
{
    EXPECT_EQ(StripTextTags("a{red}b\r\nc\\nd\\e"), "abcd\\e");
    EXPECT_EQ(StripTextTags("ab{"), "ab{");
    EXPECT_EQ(StripTextTags("ab{cd"), "ab");
}

} // namespace
} // namespace native
