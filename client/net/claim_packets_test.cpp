/*
 * Checks the claim decoders for exact lengths, field offsets and refused values, then the request
 * payloads and the ascend token. The length test drives the fixed-size decoders from a table of
 * zero-filled payloads. The variable-length level table is tested with the offsets instead,
 * because its size depends on its count. Expected values are written as literal bytes, so a change
 * of layout shows up here.
 */
#include "client/net/claim_packets.h"

#include <gtest/gtest.h>

namespace
{

using ClaimBytes = std::vector<std::uint8_t>;

TEST(ClaimPackets, EveryDecoderTakesOnlyItsExactLength)
{
    struct Case
    {
        const char* name;
        std::size_t length;
        // Lambdas without captures convert to this plain function pointer, giving decoders with
        // different result types one signature.
        bool (*decodes)(const ClaimBytes&);
    };
    const Case cases[] = {
        {"welcome back", 11, [](const ClaimBytes& p) { return native::ParseWelcomeBack(p).has_value(); }},
        {"claim result", 5, [](const ClaimBytes& p) { return native::ParseRewardClaimResult(p).has_value(); }},
        {"ascension record", 10, [](const ClaimBytes& p) { return native::ParseAscensionRecord(p).has_value(); }},
        {"ascension result", 8, [](const ClaimBytes& p) { return native::ParseAscensionResult(p).has_value(); }},
        {"mode badge", 9,
         [](const ClaimBytes& p)
         {
             // A zero-filled badge would be refused for its kind byte whatever its length. Setting
             // that byte in a copy leaves the length to decide.
             ClaimBytes q = p;
             if (q.size() > 4)
                 q[4] = 1;
             return native::ParseModeBadge(q).has_value();
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Parentheses make a vector of that many zeros; braces would make a list with a single
        // element. Zero also passes the first-byte check of the Ascension record.
        EXPECT_TRUE(c.decodes(ClaimBytes(c.length)));
        EXPECT_FALSE(c.decodes(ClaimBytes(c.length - 1)));
        EXPECT_FALSE(c.decodes(ClaimBytes(c.length + 1)));
    }
}

TEST(ClaimPackets, FieldsDecodeAtTheirOffsets)
{
    // The 16-bit fields start at 0, 2, 4, 7 and 9, with the greet byte at 6.
    const auto welcome = native::ParseWelcomeBack({5, 0, 20, 0, 1, 0, 2, 3, 0, 7, 0});
    // Stops the test here if nothing was decoded, before the optional is dereferenced.
    ASSERT_TRUE(welcome);
    EXPECT_EQ(*welcome, (native::WelcomeBackRecord{5, 20, 1, true, 3, 7})); // greet byte 2 is true

    EXPECT_EQ(native::ParseAscensionRecord({1, 2, 0, 9, 0, 0, 0, 6, 25, 0})->ultimate, true);
    EXPECT_EQ(native::ParseAscensionRecord({0, 2, 0, 9, 0, 0, 0, 6, 25, 0})->ultimate, false);
    // The length is right; the first byte, 2, is what gets it refused.
    EXPECT_FALSE(native::ParseAscensionRecord({2, 2, 0, 9, 0, 0, 0, 6, 25, 0}));
    EXPECT_EQ(*native::ParseAscensionRecord({1, 2, 0, 9, 0, 0, 0, 6, 25, 0}),
              (native::AscensionRecord{true, 2, 9, 6, 25}));
    EXPECT_EQ(*native::ParseAscensionResult({1, 4, 3, 0, 0x10, 0, 0, 0}), (native::AscensionResult{1, 4, 3, 16}));
    EXPECT_FALSE(native::ParseModeBadge({1, 0, 0, 0, 2, 1, 0, 1, 0})); // kind 2
    const auto badge = native::ParseModeBadge({1, 0, 0, 0, 1, 3, 0, 6, 0});
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->characterId, 1u);
    EXPECT_EQ(badge->level, 3);
    EXPECT_EQ(badge->colour, 6);

    // A later entry with the same id wins; the count must match the length exactly.
    const auto levels = native::ParseAscensionLevels({2, 0, 7, 0, 0, 0, 1, 0, 7, 0, 0, 0, 4, 0});
    ASSERT_TRUE(levels);
    EXPECT_EQ(*levels, (native::AscensionLevelTable{{7, 4}}));
    // 13 bytes where the count calls for 14.
    EXPECT_FALSE(native::ParseAscensionLevels({2, 0, 7, 0, 0, 0, 1, 0, 7, 0, 0, 0, 4}));
    // Too short even for the count itself.
    EXPECT_FALSE(native::ParseAscensionLevels({0}));
    // A count of 0 is a valid, empty table, distinct from a refusal.
    EXPECT_TRUE(native::ParseAscensionLevels({0, 0})->empty());
}

TEST(ClaimPackets, RequestsAndTheAscendToken)
{
    // 0x0103 goes out as 3, 1, low byte first.
    EXPECT_EQ(native::MakeRewardClaimPayload(0x0103), (ClaimBytes{3, 1}));
    EXPECT_EQ(native::MakeAscendPayload(0x04030201, 0x0605), (ClaimBytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(native::AscendRequestToken(0), 1u);
    // Equal halves cancel to 0 under XOR, so the OR alone supplies the 1.
    EXPECT_EQ(native::AscendRequestToken(0x0000000100000001ull), 1u);
    EXPECT_EQ(native::AscendRequestToken(0x00000000F0000000ull), 0xF0000001u);
    // The last two values also have equal halves and come down to 1; the first gives 3.
    for (std::uint64_t t : {2ull, 0xFFFFFFFFFFFFFFFFull, 0x1234567812345678ull})
        EXPECT_EQ(native::AscendRequestToken(t) & 1u, 1u);
}

} // namespace
