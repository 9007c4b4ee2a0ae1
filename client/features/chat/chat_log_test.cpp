/*
 * Exercises the chat log with no font, renderer or game data behind it. A measuring function with
 * a fixed width per byte makes the wrapped lengths follow from byte counts, and ticks are passed
 * in as plain numbers, so expiry is checked without waiting. Within a test, later checks build on
 * lines added earlier, so an extra line shifts the sizes and indexes expected after it.
 */
#include "client/features/chat/chat_log.h"

#include <gtest/gtest.h>

namespace
{

// Every byte four pixels wide: 81 bytes fit the 324-pixel line.
int FourPixelsPerByte(std::string_view text)
{
    return static_cast<int>(text.size()) * 4;
}

} // namespace

TEST(ChatLog, WrapsStoresAndTrimsLinesPerList)
{
    EXPECT_EQ(native::WrapChatText(std::string(200, 'a'), {}).size(), 1u); // before the font exists
    const std::vector<std::string> wrapped = native::WrapChatText(std::string(200, 'a'), FourPixelsPerByte);
    // 200 bytes break into 81 + 81 + 38.
    ASSERT_EQ(wrapped.size(), 3u);
    EXPECT_EQ(wrapped[0].size(), 81u);
    EXPECT_EQ(wrapped[2].size(), 38u);
    // A character wider than the line still forms a line of its own.
    EXPECT_EQ(native::WrapChatText("ab", [](std::string_view) { return 400; }).size(), 2u);

    native::ChatLog log;
    for (int channel : {31, 34, 26, 27, 15, 25, 28})
    {
        log.addText(channel, "x", {}, {});
    }
    EXPECT_EQ(log.systemLines().size(), 4u);
    EXPECT_EQ(log.chatLines().size(), 3u);

    // The 101st line pushes out the oldest, also when it is part of a message.
    for (int i = 0; i < 99; ++i)
    {
        log.addText(34, std::to_string(i), {}, {});
    }
    // This message wraps into three lines, so the list has taken 3 + 99 + 3 = 105 lines and
    // dropped five.
    log.addText(34, std::string(200, 'z'), {}, FourPixelsPerByte);
    ASSERT_EQ(log.chatLines().size(), 100u);
    EXPECT_EQ(log.chatLines().front().text, "2"); // the three "x" lines and "0", "1" are gone

    // A body colour: the head length is counted over the whole message.
    log.addText(36, std::string(100, 'h'), {90, 0xFF00FF00}, FourPixelsPerByte);
    // The 90 head bytes are shared out over the two wrapped lines: 81 fill the first, 9 remain for
    // the second.
    EXPECT_EQ(log.chatLines()[98].headLength, 81u);
    EXPECT_EQ(log.chatLines()[99].headLength, 9u);
}

TEST(ChatLog, ColourCodesAndSegments)
{
    EXPECT_EQ(native::ChatColourCode("Hello", 4), "<<005c04Hello");
    // The code's 005 covers the five bytes of "Hello" and 04 picks the colour; the rest falls back
    // to no colour.
    const auto coloured = native::SplitColourCodes("<<005c04Hello world", true);
    ASSERT_EQ(coloured.size(), 2u);
    EXPECT_EQ(coloured[0].text, "Hello");
    EXPECT_EQ(coloured[0].colour, 0xFFFFFF00u);
    EXPECT_EQ(coloured[1].text, " world");
    EXPECT_FALSE(coloured[1].hasColour);
    // A code cut short, one with letters for its length and one of length zero all stay in the
    // text as typed.
    for (std::string_view plain : {"a<<5", "x<<abcc01y", "<<000c01abc"})
    {
        const auto one = native::SplitColourCodes(plain, true);
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(one[0].text, plain);
    }
    EXPECT_EQ(native::SplitColourCodes("<<002c12abc", true)[0].colour, 0xFF000000u);

    // The head "[Normal]Ana : " is 8 + 3 + 3 = 14 bytes. Colour code 01 inside the body wins over
    // the body colour.
    native::ChatLine line{34, "[Normal]Ana : <<002c01hi", false, 0, 0, 14, 0xFFBEBEBE};
    const auto pieces = native::ChatLineSegments(line, 0, true);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].text, "[Normal]Ana : ");
    EXPECT_FALSE(pieces[0].hasColour);
    EXPECT_EQ(pieces[1].text, "hi");
    EXPECT_EQ(pieces[1].colour, 0xFF80FFFFu);
    native::ChatLog::Lines lines{line};
    EXPECT_EQ(native::ChatLinePlainText(lines, 0), "[Normal]Ana : hi");
}

TEST(ChatLog, TextsAnnouncementsAndGarbling)
{
    EXPECT_EQ(native::ReplaceFirst("<p> and <p>", "<p>", "A"), "A and <p>");
    EXPECT_EQ(native::ReplaceFirst(native::ReplaceFirst("<p> and <p>", "<p>", "A"), "<p>", "B"), "A and B");
    native::MessageTable table{{12, u"Twelve"}};
    EXPECT_EQ(native::FindMessageText(&table, 12), "Twelve");
    EXPECT_EQ(native::FindMessageText(&table, 13), "GetMsg Error 13");
    EXPECT_EQ(native::GarbleChatText("abc"), "~~~");
    EXPECT_EQ(native::GarbleChatText(std::string(300, 'a')).size(), 258u);
    EXPECT_EQ(native::FormatChannelLine("Normal", "Ana", "hi"), "[Normal]Ana : hi");

    native::ChatLog log;
    log.pushAnnouncement(48, "first", 1000);
    for (int i = 0; i < 5; ++i)
    {
        log.pushAnnouncement(23, "later", 5000);
    }
    EXPECT_EQ(log.announcements().size(), 5u);
    log.pushAnnouncement(50, "notice", 0xFFFFFF00u); // the tick wraps
    // The four "later" entries are exactly 10000 ms old and stay. The wrapped one is 15000 + 256 =
    // 15256 ms old and goes, although it was added last.
    log.pruneAnnouncements(15000);
    EXPECT_EQ(log.announcements().size(), 4u);
    log.pruneAnnouncements(15001);
    ASSERT_EQ(log.announcements().size(), 0u);
}
