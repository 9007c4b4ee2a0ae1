/*
 * Checks the fast-movement parsers, texts and speed choice at the edges of what they accept.
 * SpeedFrame builds the ten-byte speed payload, so each case changes only the fields it is about.
 */
#include "client/world/fast_move.h"

#include <gtest/gtest.h>

#include <cstring>

namespace native
{
namespace
{

TEST(FastMove, CommandsInAnyCaseAndNothingElse)
{
    EXPECT_EQ(ParseFastMoveCommand("/EXTREMESPEED ON"), true);
    EXPECT_EQ(ParseFastMoveCommand("/gmspeed off"), false);
    // The near misses are a missing argument, a doubled space, a trailing word, an unknown command
    // and plain chat.
    for (const char* line : {"/extremespeed", "/extremespeed  on", "/extremespeed on now", "/speed on", "hello"})
        EXPECT_FALSE(ParseFastMoveCommand(line)) << line;
}

// Id 7 sits in bytes 0 to 3, the presence byte at 4, the float unaligned at 5 and the flag at 9.
std::vector<std::uint8_t> SpeedFrame(std::uint8_t has, float speed, std::uint8_t flag)
{
    std::vector<std::uint8_t> p(10, 0);
    p[0] = 7;
    p[4] = has;
    std::memcpy(p.data() + 5, &speed, 4);
    p[9] = flag;
    return p;
}

TEST(FastMove, RepliesAreCheckedAndShown)
{
    EXPECT_EQ(FastMoveStatusText(*ParseFastMoveStatus({0, 1})), "EXTREMELY FAST Enabled");
    EXPECT_EQ(FastMoveStatusText(*ParseFastMoveStatus({4, 0})), "EXTREMELY FAST: request refused.");
    EXPECT_EQ(FastMoveStatusText(*ParseFastMoveStatus({5, 0})), "EXTREMELY FAST Disabled: no longer allowed.");
    // The parser refuses code 9, so the status is built directly to reach the default text.
    EXPECT_EQ(FastMoveStatusText({9, 0}), "EXTREMELY FAST: request refused.");
    EXPECT_FALSE(ParseFastMoveStatus({6, 0}));
    EXPECT_FALSE(ParseFastMoveStatus({0, 1, 0}));

    // 7 is just outside the accepted range and 15 is its last valid value.
    EXPECT_FALSE(ParseFastMoveSpeed(SpeedFrame(1, 7.0f, 0)));
    EXPECT_EQ(ParseFastMoveSpeed(SpeedFrame(1, 15.0f, 1))->speed, 15.0f);
    EXPECT_FALSE(ParseFastMoveSpeed(SpeedFrame(1, 15.5f, 0)));
    // With the presence byte 0, the out-of-range 99 and the set flag must be ignored rather than
    // cause a refusal.
    const FastMoveSpeed off = *ParseFastMoveSpeed(SpeedFrame(0, 99.0f, 1));
    EXPECT_EQ(off.id, 7u);
    EXPECT_EQ(off.speed, 0.0f);
    EXPECT_FALSE(off.flag);
    EXPECT_FALSE(ParseFastMoveSpeed(SpeedFrame(2, 10.0f, 0)));
}

TEST(FastMove, ARunningCharacterTakesTheGrantedSpeedOnlyWhenItIsHigher)
{
    const FastMoveSpeed granted{7, 12.0f, false};
    const struct
    {
        float own;
        bool walking;
        FastMoveSpeed fast;
        float expected;
    } cases[] = {
        {5.0f, false, granted, 12.0f},          // running: raised
        {2.5f, true, granted, 2.5f},            // walking: the mode does not apply
        {13.0f, false, granted, 13.0f},         // a faster mount keeps its own speed
        {5.0f, false, FastMoveSpeed{}, 5.0f},   // the mode off (speed 0)
        {0.0f, false, granted, 0.0f},           // a character that may not move stays
    };
    for (const auto& c : cases)
        EXPECT_EQ(FastMoveRunSpeed(c.own, c.walking, c.fast), c.expected) << c.own << " " << c.walking;
}

} // namespace
} // namespace native
