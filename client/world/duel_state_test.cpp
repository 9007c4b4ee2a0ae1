/*
 * Drives the duel records with hand-picked time steps and positions and checks the reported
 * events, then checks how a mounted move is limited against made-up obstacles. The duel tests keep
 * one record through a whole sequence, so the order of the calls matters: each expectation relies
 * on the timers, flags and queues left by the calls before it. Steps of zero seconds test
 * positions and flags without moving the clock.
 */
#include "client/world/duel_state.h"
#include "client/world/mount_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace native
{
namespace
{

TEST(DuelRecords, MatchCountsDownWarnsOnceAndEndsByItsResults)
{
    DuelState duel;
    // Id 9 is the opponent and about 14.1 units from the centre, so it is marked. Id 8 stands
    // right at the centre but is not the opponent.
    duel.start(0, 0, 9, {{9, 10, 10}, {8, 0, 0}}, 7);
    EXPECT_TRUE(duel.markedInArea(9));
    EXPECT_FALSE(duel.markedInArea(8));
    EXPECT_TRUE(duel.step(0.5f, 0, 0, "me", "you").started);
    std::vector<std::int32_t> numbers;
    // Fourteen half-second steps make 7 seconds, one more than the countdown, which shows that it
    // stays at 0 and reports 0 only once.
    for (int i = 0; i < 14; ++i)
    {
        const DuelStep step = duel.step(0.5f, 0, 0, "me", "you");
        if (step.countdown)
            numbers.push_back(*step.countdown);
    }
    EXPECT_EQ(numbers, (std::vector<std::int32_t>{5, 4, 3, 2, 1, 0}));
    EXPECT_TRUE(duel.isOpponent(9, true, 1));
    // The countdown has run out, yet the phase is still 1 because no fight flag was set.
    EXPECT_FALSE(duel.isOpponent(9, true, 2));

    // 35 units: no warning; 35.01: one, and another only after coming back.
    EXPECT_FALSE(duel.step(0, 35.0f, 0, "me", "you").warning);
    EXPECT_TRUE(duel.step(0, 35.01f, 0, "me", "you").warning);
    EXPECT_FALSE(duel.step(0, 40.0f, 0, "me", "you").warning);
    duel.step(0, 1, 0, "me", "you");
    EXPECT_TRUE(duel.step(0, 0, 36, "me", "you").warning);

    duel.setFightFlag();
    const DuelStep fight = duel.step(0, 0, 0, "me", "you");
    EXPECT_TRUE(fight.fightBegins);
    EXPECT_EQ(fight.lines.back().messageId, 5316u);

    duel.pushResult(1);
    duel.pushResult(0); // ignored
    duel.pushResult(3);
    // Leaves 0.4 of the first result's second; the next step of 0.5 takes it below zero.
    EXPECT_TRUE(duel.step(0.6f, 0, 0, "me", "you").lines.empty());
    const DuelStep first = duel.step(0.5f, 0, 0, "me", "you");
    ASSERT_EQ(first.lines.size(), 1u);
    EXPECT_EQ(first.lines[0], (MessageLine{22, 5317, 8, "<b>", "me"}));
    EXPECT_TRUE(first.ended);
    EXPECT_TRUE(duel.step(0.9f, 0, 0, "me", "you").lines.empty());
    // The match has already ended, but result 3 was still queued and gets a second of its own: 1.0
    // - 0.9 - 0.2 is below zero.
    EXPECT_EQ(duel.step(0.2f, 0, 0, "me", "you").lines.at(0).messageId, 5312u);
}

TEST(DuelRecords, NoticesAndThePendingNotice)
{
    DuelState duel;
    duel.start(0, 0, 9, {}, 7);
    EXPECT_EQ(duel.applyNotice(0, 9, 7, 7, "you").lines.at(0), (MessageLine{22, 5331, 8, "<p>", "you"}));
    const DuelStep other = duel.applyNotice(2, 9, 7, 7, "you");
    EXPECT_EQ(other.remember, 9u);
    // The own side id 9 equals the opponent id here, which switches the line kind from 22 to 17.
    EXPECT_EQ(duel.applyNotice(2, 7, 7, 9, "me").lines.at(0), (MessageLine{17, 5318, 8, "", ""}));
    EXPECT_EQ(duel.state, 0u);
    EXPECT_TRUE(duel.applyNotice(3, 7, 7, 7, "me").lines.empty());
    EXPECT_EQ(duel.applyPendingNotice(7, 7, "me").lines.at(0).messageId, 5337u);
    // The first call consumed the notice, so a second one finds nothing.
    EXPECT_TRUE(duel.applyPendingNotice(7, 7, "me").lines.empty());

    // Holds the floats 1.0 and 2.0 and just one byte of the id; the three absent bytes read as
    // zero, which gives 9.
    const WorldPacket area{0x2503, {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 9}};
    EXPECT_EQ(ReadDuelArea(area).opponentId, 9u);
    EXPECT_EQ(ReadDuelArea(area).z, 2.0f);
    EXPECT_EQ(ReadDuelNotice({0x2506, {3, 5}}).characterId, 5u);
}

TEST(DuelRecords, ChallengeNamesThePartnerAndCountsDown)
{
    DuelChallenge challenge;
    challenge.setPartner(7, 7, 9, "me", "you");
    EXPECT_EQ(challenge.iAsked, 1);
    EXPECT_EQ(challenge.otherId, 9u);
    EXPECT_EQ(challenge.name, "you");
    challenge.setPartner(9, 7, 9, "me", "you");
    EXPECT_EQ(challenge.name, "me");
    challenge.start(0, 0);
    // The partner is set again after start and before the first step, since announceStart is
    // decided in that step from iAsked.
    challenge.setPartner(7, 7, 9, "me", "you");
    EXPECT_TRUE(challenge.step(0.1f, 0, 0, "you").announceStart);
    // Exactly 5 shows that the 0.1 seconds of the first step were not counted; 4.9 would have
    // given 4.
    EXPECT_EQ(challenge.step(1.0f, 0, 0, "you").countdown, 5);
    challenge.setFightFlag();
    EXPECT_TRUE(challenge.step(0.1f, 0, 0, "you").fightBegins);
    // One more step is needed, as the phase follows the start of the fight a step later.
    challenge.step(0.1f, 0, 0, "you");
    EXPECT_EQ(challenge.phase, 2u);
    EXPECT_EQ(DuelReplyMessage("you", 2, 8, 7, "me", "other"),
              (std::vector<DuelRequestLine>{{22, 5315, "me"}, {22, 5310, "other"}}));
    EXPECT_EQ(DuelRequestMessage(2, "me", ""), std::vector<DuelRequestLine>{});
}

TEST(MountedMove, ProbesFromTheBodyAndKeepsTheLongerProbe)
{
    // A wall at x = 5 for probes below height 1; a high beam at x = 4 above it.
    const MountMoveQuery query = [](const Vec3& start, const Vec3& move)
    {
        float x = start[0] + move[0];
        // Only probes starting below height 1 are stopped at x = 5; higher ones travel their full
        // move.
        if (start[1] < 1.0f)
            x = std::min(x, 5.0f);
        return Vec3{x, start[1], start[2] + move[2]};
    };
    const Vec3 facing{1, 0, 0};
    const auto limited = LimitMountedMove({0, 0, 0}, facing, {3, 0, 0}, 3.3f, query);
    EXPECT_FLOAT_EQ(limited[0], 3.0f); // the head-height probe passes: the longer wins
    // This wall stops probes at any height, so no longer probe can win and the allowed move
    // shrinks from 3 to 2.
    const MountMoveQuery low = [](const Vec3& start, const Vec3& move)
    { return Vec3{std::min(start[0] + move[0], 5.0f), start[1], start[2] + move[2]}; };
    EXPECT_FLOAT_EQ(LimitMountedMove({0, 0, 0}, facing, {3, 0, 0}, 3.3f, low)[0], 2.0f);
    // Backwards the probe starts at the rear; a reach of 0.3 or a zero move leaves the move.
    EXPECT_FLOAT_EQ(LimitMountedMove({8, 0, 0}, facing, {-3, 0, 0}, 3.3f, low)[0], -3.0f);
    EXPECT_FLOAT_EQ(LimitMountedMove({0, 0, 0}, facing, {3, 0, 0}, 0.3f, low)[0], 3.0f);
    EXPECT_FLOAT_EQ(LimitMountedMove({0, 0, 0}, {0, 0, 0}, {3, 0, 0}, 3.3f, low)[0], 3.0f);
    // Every probe ends 0.0005 short, and the full move is still expected: so small a shortfall
    // must not count as an obstacle.
    const MountMoveQuery almost = [](const Vec3& start, const Vec3& move)
    { return Vec3{start[0] + move[0] - 0.0005f, start[1], start[2] + move[2]}; };
    EXPECT_FLOAT_EQ(LimitMountedMove({0, 0, 0}, facing, {3, 0, 0}, 3.3f, almost)[0], 3.0f);
}

} // namespace
} // namespace native
