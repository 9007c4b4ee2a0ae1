// The rules of moving between places: the transfer's fades, the portal zones' one request per
// entry, the labels' picking, the answers' messages, the heights of position sets and the
// leave countdown.

#include "client/world/world_state.h"
#include "client/world/world_travel.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

TEST(TransferFade, UncoversWaitsForTheLoadThenCoversAgain)
{
    TransferFade fade;
    fade.state = 1;
    fade.fade.start(false);
    // A load ready at once still waits for the first cover to clear.
    EXPECT_EQ(fade.step(0.6f, true), 0u);
    EXPECT_EQ(fade.state, 1u);
    EXPECT_NEAR(fade.fade.level, 0.4f, 1e-6);
    EXPECT_EQ(fade.step(0.6f, true), 0u);
    EXPECT_EQ(fade.state, 2u);
    EXPECT_FALSE(fade.fade.active);
    EXPECT_EQ(fade.step(0.1f, false), 0u);
    EXPECT_EQ(fade.state, 2u);
    EXPECT_EQ(fade.step(0.1f, true), 0u);
    EXPECT_EQ(fade.state, 3u);
    EXPECT_EQ(fade.step(0.5f, true), 1u);
    EXPECT_EQ(fade.step(0.6f, true), 3u);
    EXPECT_EQ(fade.state, 4u);
    EXPECT_EQ(fade.fade.level, 1.0f);
    EXPECT_EQ(fade.step(0.6f, true), 0u);
}

PortalZone Zone(std::uint8_t index, float low, float high, std::uint8_t kind = 0)
{
    return {index, {low, low, low}, {high, high, high}, kind};
}

TEST(PortalZones, OneRequestPerEntryAndTheRearmRules)
{
    PortalZones zones;
    zones.install({Zone(3, 0, 4), Zone(4, 2, 8)}, 7);
    EXPECT_FALSE(zones.enter({-5, -5, -5}, 0));
    // The first zone holding the point wins, once while the character stays.
    ASSERT_TRUE(zones.enter({3, 3, 3}, 10));
    EXPECT_EQ(zones.enter({3, 3, 3}, 20), std::nullopt);
    EXPECT_EQ(zones.enter({1, 1, 1}, 30), std::nullopt);
    // Outside the box but within 10 units of its centre: still armed off.
    EXPECT_EQ(zones.enter({9, 2, 2}, 40), std::nullopt);
    EXPECT_EQ(zones.enter({3, 3, 3}, 50), std::nullopt);
    // Far away, then back: a new request.
    EXPECT_EQ(zones.enter({30, 2, 2}, 60), std::nullopt);
    std::optional<PortalZone> again = zones.enter({3, 3, 3}, 70);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->index, 3);
    EXPECT_EQ(zones.find({6, 6, 6})->index, 4);
    EXPECT_EQ(zones.find({9, 9, 9}), std::nullopt);

    // A zone of kind '2' asks again after 15 s inside, except on map 50.
    for (std::uint16_t map : {7, 50})
    {
        zones.install({Zone(1, 0, 4, '2')}, map);
        ASSERT_TRUE(zones.enter({1, 1, 1}, 1000));
        EXPECT_FALSE(zones.enter({1, 1, 1}, 16000));
        EXPECT_FALSE(zones.enter({1, 1, 1}, 16001)); // this step re-arms
        EXPECT_EQ(zones.enter({1, 1, 1}, 16002).has_value(), map != 50) << map;
    }
    // Installing forgets the zone the character was in.
    zones.install({Zone(1, 0, 4)}, 7);
    ASSERT_TRUE(zones.enter({1, 1, 1}, 0));
    zones.install({Zone(1, 0, 4)}, 7);
    EXPECT_TRUE(zones.enter({1, 1, 1}, 0));
}

TEST(PortalZones, TheMapsPortalsBecomeZones)
{
    WorldEnvironment environment;
    environment.portals = {{5, {1, 2, 3}, {4, 5, 6}, 0.5f, '2', 7, {}}};
    const std::vector<PortalZone> zones = PortalZonesOf(environment);
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones[0].index, 5);
    EXPECT_EQ(zones[0].minimum, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(zones[0].maximum, (std::array<float, 3>{4, 5, 6}));
    EXPECT_EQ(zones[0].kind, '2');
}

WorldNamedBox Box(float x, std::int32_t exclusion = 0, std::string name = "Market", std::uint32_t flag = 1)
{
    return {{x, 0, -1}, {x + 2, 2, 1}, 0.0f, std::move(name), exclusion, flag};
}

TEST(WorldLabels, TheNearestLabelInFrontWithinReachIsPicked)
{
    const WorldLabel turned = ConvertWorldLabel({{0, 0, 0}, {2, 1, 4}, 1.5707964f, "x", 0, 0});
    // A quarter turn maps local x onto -z and local z onto +x.
    EXPECT_NEAR(turned.corners[3][2], -2.0f, 1e-5);
    EXPECT_NEAR(turned.corners[6][0], 4.0f, 1e-5);
    EXPECT_NEAR(turned.centre[0], 2.0f, 1e-5);
    EXPECT_NEAR(turned.centre[2], -1.0f, 1e-5);

    std::vector<WorldLabel> labels{ConvertWorldLabel(Box(20)), ConvertWorldLabel(Box(10)),
                                   ConvertWorldLabel(Box(5, 1)), ConvertWorldLabel(Box(250))};
    const std::array<float, 3> origin{0, 1, 0};
    const std::array<float, 3> ahead{1, 0, 0};
    EXPECT_EQ(PickWorldLabel(labels, origin, ahead), 1u); // the excluded box in front is skipped
    EXPECT_EQ(PickWorldLabel(labels, origin, {-1, 0, 0}), std::nullopt);
    // The map hit at 8 units hides a label at 10; at 12 it does not.
    EXPECT_EQ(PickWorldLabel(labels, origin, ahead, 8.0f), std::nullopt);
    EXPECT_EQ(PickWorldLabel(labels, origin, ahead, 12.0f), 1u);
    // A label beyond 200 units is never picked.
    labels = {ConvertWorldLabel(Box(250))};
    EXPECT_EQ(PickWorldLabel(labels, origin, ahead), std::nullopt);
    EXPECT_EQ(PickWorldLabel(labels, {240, 1, 0}, ahead), 0u);
}

TEST(WorldLabels, TextsDropTheCarriageReturnOfTheGameCodePageOnly)
{
    EXPECT_EQ(WorldLabelText(ConvertWorldLabel(Box(0, 0, "Market\r", 1))), u"Market");
    EXPECT_EQ(WorldLabelText(ConvertWorldLabel(Box(0, 0, "Market\r", 0))), u"Market\r");
}

TEST(WorldAnswers, PortalAndTeleportMessages)
{
    const std::array<std::optional<std::uint32_t>, 14> portal{
        8038, 8039, 8040, 8041, 8042, std::nullopt, 8044, 8047, 8045, 6600, 6601, 6602, 6603, std::nullopt};
    for (std::uint8_t code = 0; code < portal.size(); ++code)
    {
        EXPECT_EQ(PortalAnswerMessage(code), portal[code]) << int(code);
        EXPECT_EQ(PortalAnswerPrompts(code), code == 5) << int(code);
    }
    EXPECT_EQ(PortalAnswerMessage(255), std::nullopt);
    const struct
    {
        std::uint8_t code;
        std::optional<std::uint32_t> message;
    } teleport[] = {{1, std::nullopt}, {2, 311}, {3, 6604}, {12, 6603}, {0, 5238}, {200, 5238}};
    for (const auto& c : teleport)
    {
        EXPECT_EQ(TeleportAnswerMessage(c.code), c.message) << int(c.code);
    }
    EXPECT_EQ(LeaveReplyKind(0x0107), 1);
    EXPECT_EQ(LeaveReplyKind(0x010D), 2);
    EXPECT_EQ(LeaveReplyKind(0x0108), 0);
}

TEST(PositionSets, HeightsConfirmationsAndArrivals)
{
    const struct
    {
        std::uint16_t opcode;
        float stored, confirm;
        bool confirms, arrives;
    } cases[] = {
        {0xF904, 3.0f, 3.0f, false, true},  {0xF905, 3.0f, 1.9f, true, true},
        {0xF90C, 3.0f, 1.9f, true, true},   {0xFA0A, 3.0f, 3.0f, true, false},
        {0xFA11, 1.9f, 1.9f, true, false},  {0xFA12, 1.9f, 1.9f, true, false},
        {0x020B, 7.0f, 7.0f, false, false}, {0xFA09, 7.0f, 7.0f, false, false},
    };
    for (const auto& c : cases)
    {
        PositionSet record{c.opcode, 1, 2, 0, 7.0f, 0};
        const PositionSetHeightPair heights = PositionSetHeights(record, 1.0f, 3.0f);
        EXPECT_FLOAT_EQ(heights.stored, c.stored) << std::hex << c.opcode;
        EXPECT_FLOAT_EQ(heights.confirm, c.confirm) << std::hex << c.opcode;
        EXPECT_EQ(PositionSetConfirms(record), c.confirms) << std::hex << c.opcode;
        EXPECT_EQ(PositionSetArrives(record), c.arrives) << std::hex << c.opcode;
    }
    // Heights never go below -0.4.
    PositionSet low{0xFA11, 1, 2, 0, 0, 0};
    EXPECT_FLOAT_EQ(PositionSetHeights(low, -5.0f, -5.0f).stored, -0.4f);
    low.opcode = 0xFA0A;
    EXPECT_FLOAT_EQ(PositionSetHeights(low, 0.0f, -5.0f).confirm, -0.4f);
    EXPECT_FALSE(PositionSetIsOtherMap(2, low));
    EXPECT_TRUE(PositionSetIsOtherMap(3, low));
    EXPECT_EQ(BuildPortalRequestPacket(9).opcode, 0x020A);
    EXPECT_EQ(BuildPortalRequestPacket(9).payload, std::vector<std::uint8_t>{9});
    EXPECT_EQ(BuildPortalConfirmPacket(9).opcode, 0x0227);
    EXPECT_TRUE(BuildWorldReadyPacket().payload.empty());
}

std::vector<std::uint16_t> Opcodes(const std::vector<WorldPacket>& packets)
{
    std::vector<std::uint16_t> opcodes;
    for (const WorldPacket& p : packets)
    {
        opcodes.push_back(p.opcode);
    }
    return opcodes;
}

TEST(LeaveCountdown, SitsSendsTheRequestCountsDownAndStops)
{
    LeaveCountdown leave;
    EXPECT_EQ(Opcodes(leave.beginLeave(7, 1)), std::vector<std::uint16_t>{0x0506});
    EXPECT_EQ(leave.mode, kLeaveModeReturn);
    bool started = false;
    // Standing: nothing yet; seated: the request goes out.
    EXPECT_TRUE(leave.updateLeave({1, false, false, 0, 0.1f}, started).empty());
    EXPECT_EQ(Opcodes(leave.updateLeave({kMotionSitting, false, false, 0, 0.1f}, started)),
              std::vector<std::uint16_t>{0x0107});
    EXPECT_TRUE(started);
    EXPECT_EQ(leave.requestKind, 7);
    EXPECT_FALSE(leave.shown);
    leave.updateLeave({kMotionSitting, false, false, 0, 0.1f}, started);
    EXPECT_FALSE(started);
    EXPECT_TRUE(leave.shown);
    EXPECT_EQ(leave.seconds, 10);
    for (int i = 0; i < 200; ++i)
    {
        leave.updateLeave({kMotionSitting, false, false, 0, 0.1f}, started);
    }
    EXPECT_LE(leave.remaining, 0.5f);
    EXPECT_GE(leave.remaining, 0.0f);
    const float held = leave.remaining;
    leave.updateLeave({kMotionSitting, false, false, 0, 0.1f}, started);
    EXPECT_EQ(leave.remaining, held);
    // Standing up stops it; sitting again asks again.
    leave.updateLeave({1, false, false, 0, 0.1f}, started);
    EXPECT_FALSE(leave.active);
    EXPECT_EQ(Opcodes(leave.updateLeave({kMotionSitting, false, false, 0, 0.1f}, started)),
              std::vector<std::uint16_t>{0x0107});

    // Leaving the game while seated sends no sit request; dead, it goes out at once.
    LeaveCountdown quit;
    EXPECT_TRUE(quit.beginLeave(8, kMotionSitting).empty());
    EXPECT_EQ(Opcodes(quit.updateLeave({1, true, false, 0, 0.1f}, started)),
              std::vector<std::uint16_t>{0x010D});
    EXPECT_EQ(quit.requestKind, 9);
    std::vector<WorldPacket> packets;
    bool resync = false;
    EXPECT_TRUE(quit.cancelLeave(kMotionSitting, packets, resync));
    EXPECT_EQ(Opcodes(packets), std::vector<std::uint16_t>{0x0506});
    EXPECT_EQ(packets[0].payload, std::vector<std::uint8_t>{0});
    EXPECT_FALSE(quit.cancelLeave(kMotionSitting, packets, resync));
    EXPECT_EQ(quit.mode, kLeaveModeQuit);

    // The own market shop in state 1 stands the character up and drops the wish; state 2 not.
    LeaveCountdown shop;
    shop.beginLeave(7, kMotionSitting);
    EXPECT_EQ(Opcodes(shop.updateLeave({kMotionSitting, false, false, 14, 0.1f}, started)),
              std::vector<std::uint16_t>{0x0107});
    shop.active = false;
    EXPECT_EQ(Opcodes(shop.updateLeave({kMotionSitting, false, false, 13, 0.1f}, started)),
              std::vector<std::uint16_t>{0x0506});
    EXPECT_EQ(shop.mode, 0);
    EXPECT_TRUE(shop.beginLeave(3, 1).empty());
}

TEST(LeaveCountdown, AnUnansweredSitRequestKeepsTheLeaveWaitingAndSaysSo)
{
    LeaveCountdown leave;
    leave.beginLeave(8, 1);
    EXPECT_TRUE(leave.waitingToSit());
    EXPECT_EQ(LeaveWaitingText(leave), u"Sitting down to leave...");
    bool started = false;
    // No sit answer: the motion stays standing, no request goes out, the wait is counted.
    for (int i = 0; i < 60; ++i)
        EXPECT_TRUE(leave.updateLeave({1, false, false, 0, 0.1f}, started).empty());
    EXPECT_FALSE(started);
    EXPECT_TRUE(leave.waitingToSit());
    EXPECT_GE(leave.waitingForSit, kLeaveSitAnswerSeconds);
    EXPECT_EQ(LeaveWaitingText(leave), u"No answer to the sit request.");
    // A late answer still starts the countdown; a new leave waits afresh.
    EXPECT_EQ(Opcodes(leave.updateLeave({kMotionSitting, false, false, 0, 0.1f}, started)),
              std::vector<std::uint16_t>{0x010D});
    EXPECT_FALSE(leave.waitingToSit());
    leave.active = false;
    leave.beginLeave(7, 1);
    EXPECT_EQ(leave.waitingForSit, 0.0f);
    EXPECT_FALSE(LeaveCountdown{}.waitingToSit());
}

TEST(LeaveCountdown, TextsOfTheCountdownBox)
{
    EXPECT_EQ(LeaveCountdownMessageId(7), 10083u);
    EXPECT_EQ(LeaveCountdownMessageId(9), 10084u);
    EXPECT_EQ(ReplaceValueToken("back in <v> s (<v>)", 7), "back in 7 s (<v>)");
    EXPECT_EQ(ReplaceValueToken("<v>", -3), "-3");
    EXPECT_EQ(ReplaceValueToken("no token", 1), "no token");
    EXPECT_EQ(ReplaceValueToken("<v", 1), "<v");
}

} // namespace
} // namespace native
