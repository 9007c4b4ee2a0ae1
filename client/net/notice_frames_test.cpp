/*
 * Checks the notice readers and builders against hand-built payloads, with no session or socket.
 * Two helpers lay out the bytes of an event text and of a named value record, so a case can
 * announce a length or count that differs from what its payload carries. The expected results fix
 * the edges: short frames, texts too long for their field and the last second before the clock
 * rolls over.
 */
#include "client/net/notice_frames.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// The length is written as given and not checked against the text, so a case can announce 900
// bytes and carry five.
native::WorldPacket EventFrame(std::uint16_t length, std::string_view text)
{
    native::WorldPacket packet{0xF106, {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)}};
    packet.payload.insert(packet.payload.end(), text.begin(), text.end());
    return packet;
}

std::vector<std::uint8_t> NamedValueRecord(std::string_view name, std::string_view text, std::uint32_t value)
{
    // The 76 bytes are the name at 0 (21 bytes), the text at 21 (51 bytes) and the value at 72,
    // low byte first. A short string leaves zeros behind it; a 60-byte text fills its field and
    // leaves no NUL.
    std::vector<std::uint8_t> record(76, 0);
    std::memcpy(record.data(), name.data(), std::min<std::size_t>(name.size(), 21));
    std::memcpy(record.data() + 21, text.data(), std::min<std::size_t>(text.size(), 51));
    for (int i = 0; i < 4; ++i)
        record[72 + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return record;
}

} // namespace

TEST(NoticeFrames, GameTimeMinutesAndPromptAnswers)
{
    const native::GameTime zero = native::SplitGameTime(0);
    EXPECT_EQ(zero.season + zero.week + zero.day + zero.block + zero.blockSeconds, 0);
    // 84 days are 7257600 seconds, so this is the last second of season 0 and each smaller field
    // stands at its highest value.
    const native::GameTime last = native::SplitGameTime(7257599);
    EXPECT_EQ(last.season, 0);
    EXPECT_EQ(last.week, 11);
    EXPECT_EQ(last.block, 41);
    EXPECT_EQ(last.day, 6);
    EXPECT_EQ(last.blockSeconds, 14399);
    EXPECT_EQ(native::SplitGameTime(7257600).season, 1);
    EXPECT_EQ(native::SplitGameTime(7257600).week, 0);

    EXPECT_EQ(native::FormatMinutesSeconds(65), "01 : 05");
    EXPECT_EQ(native::FormatMinutesSeconds(6005), "100 : 05");

    // On the wire 0 means accepted and 1 refused; the reader below takes a 2 as refused as well.
    EXPECT_EQ(native::BuildPromptAnswer(true).payload, std::vector<std::uint8_t>{0});
    EXPECT_EQ(native::BuildPromptAnswer(false).payload, std::vector<std::uint8_t>{1});
    const native::PromptAnswerNotice answer = native::ReadPromptAnswer({0x0224, {9, 1, 0, 0, 2}});
    EXPECT_EQ(answer.characterId, 265u);
    EXPECT_TRUE(answer.refused);
    EXPECT_FALSE(native::ReadPromptAnswer({0x0224, {9}}).refused); // short: zeros

    std::vector<std::uint8_t> name = {4, 0, 0, 0};
    name.insert(name.end(), 40, 'n');
    EXPECT_EQ(native::ReadEntityNameNotice({0x110B, name}).name, std::string(31, 'n'));
    for (std::uint16_t op : {0x0223, 0x0224, 0x0228, 0x0229, 0x0404, 0x0F02, 0x110B, 0xB105, 0xB106, 0xF106})
        EXPECT_TRUE(native::IsWorldNoticeOpcode({op, {}})) << op;
    EXPECT_FALSE(native::IsWorldNoticeOpcode({0x1106, {}}));
}

TEST(NoticeFrames, EventTextsAndNamedValues)
{
    struct Case
    {
        native::WorldPacket packet;
        std::string text;
        std::optional<int> number, value;
    };
    using std::string_view_literals::operator""sv;
    // After EVENTMSG a missing number counts as 0, while a value of 0 gives none. Other texts end
    // at the first dash that follows a different character, so leading dashes stay.
    const Case cases[] = {
        {EventFrame(11, "EVENTMSG-12"), "", 12, std::nullopt},
        {EventFrame(13, "EVENTMSG-12-0"), "", 12, std::nullopt},
        {EventFrame(14, "EVENTMSG-7-250"), "", 7, 250},
        {EventFrame(8, "EVENTMSG"), "", 0, std::nullopt},
        {EventFrame(11, "Hello-World"), "Hello", std::nullopt, std::nullopt},
        {EventFrame(7, "--Hi-yo"), "--Hi", std::nullopt, std::nullopt},
        {EventFrame(5, "abc\0zz"sv), "abc", std::nullopt, std::nullopt},
        {EventFrame(3, "---"), "---", std::nullopt, std::nullopt},
        {EventFrame(900, "short"), "short", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
    {
        const native::EventNotice notice = native::ReadEventNotice(c.packet);
        EXPECT_EQ(notice.text, c.text) << c.text;
        EXPECT_EQ(notice.messageNumber, c.number) << c.text;
        EXPECT_EQ(notice.value, c.value) << c.text;
    }

    std::vector<native::NamedValueEntry> entries = {{"Gold", "", 0}, {"Silver", "", 0}, {"Absent", "keep", 3}};
    native::WorldPacket list{0xB106, {3}};
    for (const auto& record : {NamedValueRecord("Gold", "first", 1), NamedValueRecord("Silver", std::string(60, 's'), 2),
                               NamedValueRecord("Gold", "second", 5)})
        list.payload.insert(list.payload.end(), record.begin(), record.end());
    // The result counts updates, not entries: Gold is written twice and Absent not at all.
    EXPECT_EQ(native::ApplyNamedValueList(entries, list), 3u);
    EXPECT_EQ(entries[0].text, "second"); // the last record of a name stays
    EXPECT_EQ(entries[0].value, 5u);
    EXPECT_EQ(entries[1].text, std::string(50, 's'));
    EXPECT_EQ(entries[2].text, "keep");

    // A count of 200 reads at most 64 records.
    native::WorldPacket many{0xB106, {200}};
    // With 70 records present, stopping at 64 can come only from the cap, and the last one applied
    // is number 63.
    for (int i = 0; i < 70; ++i)
    {
        const auto record = NamedValueRecord("Gold", std::to_string(i), static_cast<std::uint32_t>(i));
        many.payload.insert(many.payload.end(), record.begin(), record.end());
    }
    EXPECT_EQ(native::ApplyNamedValueList(entries, many), 64u);
    EXPECT_EQ(entries[0].value, 63u);
}
