#include "client/world/game_text_lines.h"

#include "client/foundation/game_text.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Every byte is one unit wide.
std::int32_t ByteWidth(std::string_view text)
{
    return static_cast<std::int32_t>(text.size());
}

TEST(GameTextLines, BreaksAtTheWidthAndNeverInsideACharacter)
{
    EXPECT_TRUE(WrapGameTextLines("", 10, ByteWidth).empty());
    EXPECT_EQ(WrapGameTextLines("abc", 10, ByteWidth), (std::vector<std::string>{"abc"}));
    // A line exactly as wide as the box still fits; one more unit breaks.
    EXPECT_EQ(WrapGameTextLines("abcdef", 3, ByteWidth), (std::vector<std::string>{"abc", "def"}));
    EXPECT_EQ(WrapGameTextLines("abcdefg", 3, ByteWidth), (std::vector<std::string>{"abc", "def", "g"}));
    // A two-byte character that would end past the width goes whole to the next line.
    const std::uint32_t codePage = GameCodePage();
    SetGameCodePage(949);
    const std::string twoByte = "ab\xB0\xA1" "c";
    EXPECT_EQ(WrapGameTextLines(twoByte, 3, ByteWidth), (std::vector<std::string>{"ab", "\xB0\xA1" "c"}));
    // A lead byte at the very end is taken alone.
    EXPECT_EQ(WrapGameTextLines("a\xB0", 5, ByteWidth), (std::vector<std::string>{"a\xB0"}));
    SetGameCodePage(codePage);
}

TEST(GameTextLines, ACharacterWiderThanTheBoxEndsWithOneEmptyLine)
{
    const auto wideA = [](std::string_view text)
    { return static_cast<std::int32_t>(text.find('W') != std::string_view::npos ? 100 : text.size()); };
    EXPECT_EQ(WrapGameTextLines("Wabc", 5, wideA), (std::vector<std::string>{""}));
    EXPECT_EQ(WrapGameTextLines("abWc", 5, wideA), (std::vector<std::string>{"ab", ""}));
}

} // namespace
} // namespace native
