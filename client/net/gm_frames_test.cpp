#include "client/net/gm_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace
{

std::vector<std::uint8_t> GmPositionPayload(std::uint16_t map, float x, float z)
{
    std::vector<std::uint8_t> payload(14, 0);
    payload[0] = static_cast<std::uint8_t>(map);
    payload[1] = static_cast<std::uint8_t>(map >> 8);
    std::memcpy(payload.data() + 2, &x, 4);
    std::memcpy(payload.data() + 10, &z, 4);
    return payload;
}

} // namespace

TEST(GmFrames, ServerMessagesResultsAndAuthority)
{
    struct Case
    {
        std::uint16_t opcode;
        std::vector<std::uint8_t> payload;
        native::GmServerMessage expected;
    };
    const Case cases[] = {
        {0xF204, {7, 1}, {344, 23, "", "263", "", false}},
        {0xF602, {}, {343, 43, "", "", "", false}},
        {0xF804, {}, {339, 43, "", "", "", false}},
        {0xF70A, {0, 0}, {340, 43, "", "", "", false}},
        {0xF805, {30, 0}, {341, 43, "", "30", "", false}},
        {0xF803, {}, {338, 47, "", "", "", false}},
        {0xF906, {4, 'H', 'i', 0, 0}, {356, 25, "Hi", "", "", true}},
        {0xF90B, {9, 'c', 'u', 't'}, {356, 25, "cut", "", "", true}}, // the bytes that are there
        {0xFA07, {3, 'N', 'o', 0}, {357, 42, "No", "", "", false}},
        {0xFA08, GmPositionPayload(3, 100.7f, -5.2f), {0, 43, "", "", "[Map:3, 100, -5]", false}},
        {0xFA08, GmPositionPayload(65535, NAN, 3e9f), {0, 43, "", "", "[Map:65535, -2147483648, -2147483648]", false}},
        {0xFA0E, {}, {333, 46, "", "", "", false}},
        {0xFA10, {}, {335, 46, "", "", "", false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.opcode);
        ASSERT_TRUE(native::IsGmServerMessageOpcode({c.opcode, {}}));
        const native::GmServerMessage message = native::ReadGmServerMessage({c.opcode, c.payload});
        EXPECT_EQ(message.messageNumber, c.expected.messageNumber);
        EXPECT_EQ(message.channel, c.expected.channel);
        EXPECT_EQ(message.bText, c.expected.bText);
        EXPECT_EQ(message.vText, c.expected.vText);
        EXPECT_EQ(message.rawText, c.expected.rawText);
        EXPECT_EQ(message.sound, c.expected.sound);
    }
    EXPECT_EQ(native::ReadGmResultCode({0xF501, {0x05, 0xFA}}), 0xFA05);
    EXPECT_EQ(native::ReadGmResultCode({0xF501, {7}}), 7);
    EXPECT_EQ(native::ReadGmResultCode({0xF501, {}}), 0);
    EXPECT_EQ(native::ReadAuthorityUpdate({0xF601, {0x32}}), 50);
    EXPECT_EQ(native::ReadAuthorityUpdate({0xF601, {}}), 0);

    const std::pair<std::function<void()>, const char*> refusals[] = {
        {[] { native::ReadGmServerMessage({0xF501, {}}); }, "Not a GM server message frame"},
        {[] { native::ReadGmResultCode({0xF601, {}}); }, "Not a GM result frame"},
        {[] { native::ReadAuthorityUpdate({0xF501, {}}); }, "Not an authority update frame"}};
    for (const auto& [call, text] : refusals)
    {
        try
        {
            call();
            ADD_FAILURE() << text;
        }
        catch (const std::runtime_error& failure)
        {
            EXPECT_STREQ(failure.what(), text);
        }
    }
}
