/*
 * Checks the rotation first as a bare state and then as a window. The state tests feed hand-built
 * packets and exact ticks to ApplyRotationGiveReply and read the numbers back. The window test
 * puts the same packets in the host's queue and goes through update, view and click as a frame
 * would. Each test builds on the state its earlier lines left, so the order of the packets
 * matters.
 */
#include "client/features/shop/rotation_give.h"

#include "client/features/shop/shop_test_host.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

using shop_test::TestHost;

// The announced count and the entries written are separate, so a packet can promise more than it
// holds.
WorldPacket Steps(std::int32_t count, std::size_t written, std::uint32_t minutes = 2)
{
    WorldPacket p{0x1F03, {}};
    p.appendU32(static_cast<std::uint32_t>(count));
    for (std::size_t k = 0; k < written; ++k)
    {
        p.appendU32(minutes);
        p.payload.insert(p.payload.end(), {1, 1, static_cast<std::uint8_t>(k)});
    }
    return p;
}

// The default status of 0 keeps the window shown.
WorldPacket Start(std::uint32_t index, std::uint32_t status = 0)
{
    WorldPacket p{0x1F05, {}};
    p.appendU32(index);
    p.appendU32(status);
    return p;
}

TEST(RotationGiveModel, RepliesBuildTheSteps)
{
    RotationGiveState state;
    RotationGiveResult result;
    ApplyRotationGiveReply(result, state, Steps(25, 25), 0);
    EXPECT_EQ(state.entries.size(), 20u);
    ApplyRotationGiveReply(result, state, Steps(-1, 0), 0);
    EXPECT_TRUE(state.entries.empty());
    WorldPacket cut = Steps(3, 2);
    // Two entries make 18 bytes and the cut leaves 13. Entry 1 starts at byte 11 and keeps two of
    // its minute bytes, enough for the 2, while its type is gone.
    cut.payload.resize(cut.payload.size() - 5);
    ApplyRotationGiveReply(result, state, cut, 0);
    ASSERT_EQ(state.entries.size(), 3u);
    EXPECT_EQ(state.entries[1].minutes, 2u);
    EXPECT_EQ(state.entries[1].itemType, 0) << "missing bytes read as 0";

    // Index 3 is one past the three entries, so the first step starts and its 2 minutes set the
    // deadline.
    ApplyRotationGiveReply(result, state, Start(3), 1000);
    EXPECT_EQ(state.currentIndex, 0u);
    EXPECT_EQ(state.deadline, 1000u + 2 * 60000 + 15000);
    ApplyRotationGiveReply(result, state, Start(0xFFFFFFFF), 1000);
    EXPECT_EQ(state.currentIndex, 0u);
    // List and start replies change the state and report nothing.
    EXPECT_FALSE(result.notice || result.chatMessage);

    RotationGiveResult quiet;
    // Kind 2 and code 3 are the first values beyond the known ones.
    ApplyRotationGiveReply(quiet, state, {0x1F01, {2}}, 0);
    ApplyRotationGiveReply(quiet, state, {0x1F02, {3}}, 0);
    EXPECT_FALSE(quiet.notice || quiet.chatMessage);
    RotationGiveResult notice;
    ApplyRotationGiveReply(notice, state, {0x1F01, {0, 9, 0, 0, 0, 4, 0, 0, 0}}, 0);
    EXPECT_EQ(notice.notice, 9u);
    EXPECT_EQ(notice.noticeNumber, 4u);
    RotationGiveResult chat;
    ApplyRotationGiveReply(chat, state, {0x1F02, {2}}, 0);
    EXPECT_EQ(chat.chatMessage, 7191u);
    EXPECT_TRUE(IsRotationGivePacket({0x1F06, {}}));
    // The neighbours on both sides of the range; 0x1F00 relies on the 16-bit wrap.
    EXPECT_FALSE(IsRotationGivePacket({0x1F07, {}}));
    EXPECT_FALSE(IsRotationGivePacket({0x1F00, {}}));
}

TEST(RotationGiveModel, TimeAcrossTheCounterWrap)
{
    RotationGiveState state;
    // Without entries only the fixed 15 seconds remain.
    EXPECT_EQ(state.durationMs(), 15000u);
    RotationGiveResult result;
    ApplyRotationGiveReply(result, state, Steps(1, 1, 1), 0);
    // The 75000 ms step wraps to a deadline of 44999, which is smaller than its start.
    const std::uint32_t start = 0xFFFFFFFFu - 30000; // the step ends after the wrap
    ApplyRotationGiveReply(result, state, Start(0), start);
    EXPECT_EQ(state.durationMs(), 75000u);
    EXPECT_EQ(state.remainingMs(start + 25000), 50000u);
    EXPECT_FLOAT_EQ(state.progress(start + 25000), 25000.0f / 75000.0f);
    EXPECT_EQ(state.fillWidth(start + 25000), 55);
    EXPECT_EQ(state.remainingMs(start + 75000), 0u);
    EXPECT_FLOAT_EQ(state.progress(start + 75000), 1.0f);
    // 5 seconds past the deadline the bar is full and does not grow further.
    EXPECT_EQ(state.fillWidth(start + 80000), 165);

    // A step of 300 minutes: the bar's product needs 64 bits.
    ApplyRotationGiveReply(result, state, Steps(1, 1, 300), 0);
    ApplyRotationGiveReply(result, state, Start(0), 0);
    // The step is 18015000 ms long. With 1000 left the product is 2972310000, beyond a signed
    // 32-bit number, and the division gives 164.99, cut to 164.
    EXPECT_EQ(state.fillWidth(state.durationMs() - 1000), 164);

    // Ready fills the bar long before the deadline. The first flip is due at 600 and happens only
    // after it, at 601.
    ApplyRotationGiveReply(result, state, {0x1F04, {}}, 100);
    EXPECT_EQ(state.fillWidth(101), 165);
    state.updateBlink(600);
    EXPECT_TRUE(state.blinkOn);
    state.updateBlink(601);
    EXPECT_FALSE(state.blinkOn);
    EXPECT_EQ(RotationGiveDefaultX(1920, 0), 655);
    EXPECT_EQ(RotationGiveDefaultY(1080, 0), 1000);
    EXPECT_EQ(RotationGiveDefaultX(1920, 2000), 655);
}

TEST(RotationGiveModel, TheBarStaysWithinItsWidthWhenTheStepChangesOrIsHuge)
{
    RotationGiveState state;
    RotationGiveResult result;
    // A 10-minute step begins, then a new list makes the current step 1 minute long.
    ApplyRotationGiveReply(result, state, Steps(1, 1, 10), 0);
    ApplyRotationGiveReply(result, state, Start(0), 0);
    // The list comes after the start on purpose: the deadline stays at 615000 while the step
    // shrinks to 75000, so more time is left than the step has.
    ApplyRotationGiveReply(result, state, Steps(1, 1, 1), 0);
    EXPECT_EQ(state.fillWidth(1000), 0);
    EXPECT_FLOAT_EQ(state.progress(1000), 0.0f);
    // Minutes beyond what the 32-bit tick can time: the step waits the longest it can.
    ApplyRotationGiveReply(result, state, Steps(1, 1, 0xFFFFFFFFu), 0);
    ApplyRotationGiveReply(result, state, Start(0), 0);
    EXPECT_EQ(state.durationMs(), 0x7FFFFFFFu);
    // The deadline is 0x7FFFFFFF, so the last tick lies one past it and must read as full, not as
    // a new wait.
    for (const std::uint32_t now : {0u, 1000u, 0x40000000u, 0x7FFFFFFEu, 0x80000000u})
    {
        const std::int32_t fill = state.fillWidth(now);
        EXPECT_GE(fill, 0) << now;
        EXPECT_LE(fill, 165) << now;
    }
}

TEST(RotationGiveWindowTest, PlacementNoticesAndClaim)
{
    TestHost host;
    RotationGiveWindow window{host};
    host.state->rotationGivePackets.push_back(Steps(2, 2));
    host.state->rotationGivePackets.push_back(Start(0));
    window.updateRotationGiveWindow();
    RotationGiveView view = window.buildRotationGiveView();
    ASSERT_TRUE(view.shown);
    // The default rule gives these numbers for a viewport of 1280 by 720: 640 - 305 across and 720
    // - 170 down.
    EXPECT_EQ(view.x, 335);
    EXPECT_EQ(view.y, 550) << "moved above the bottom band";
    EXPECT_EQ(view.rows[0].duration, u"2text 440");
    EXPECT_EQ(view.rows[0].state, 2);

    // Offset 236 is the first one outside, as the window covers 0 to 235.
    EXPECT_FALSE(window.clickRotationGiveWindow(view.x + 236, view.y + 10));
    // Offset 210, 40 lies on the button that unfolds the list, and with nothing ready it sends no
    // claim.
    EXPECT_TRUE(window.clickRotationGiveWindow(view.x + 210, view.y + 40));
    EXPECT_TRUE(window.rotationExpanded);
    EXPECT_TRUE(host.sent().empty());
    host.state->rotationGivePackets.push_back({0x1F04, {}});
    window.updateRotationGiveWindow();
    // The same point now claims, because a ready reward is tested before the button.
    EXPECT_TRUE(window.clickRotationGiveWindow(view.x + 210, view.y + 40));
    EXPECT_EQ(host.sent().at(0).opcode, 0x1F04);

    // The refused notice is already out of the queue, so freeing the box does not bring it back.
    host.modalBusy = true;
    host.state->rotationGivePackets.push_back({0x1F01, {1}});
    window.updateRotationGiveWindow();
    EXPECT_FALSE(window.rotationNoticeShown) << "another modal state is up";
    host.modalBusy = false;
    // The number is -1, but the test text has no key to replace, so the notice stays plain. The
    // replacement is checked directly below.
    host.state->rotationGivePackets.push_back({0x1F01, {0, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}});
    window.updateRotationGiveWindow();
    EXPECT_EQ(host.notice, u"text 5");
    // At exactly 7000 ms the notice would still be open.
    host.now += 7001;
    window.updateRotationGiveWindow();
    EXPECT_TRUE(host.notice.empty()) << "closed after seven seconds";
    EXPECT_EQ(ReplaceValueKey("a <v> b <v>", -3), "a -3 b -3");

    host.state->rotationGivePackets.push_back({0x1F06, {}});
    window.updateRotationGiveWindow();
    EXPECT_EQ(host.chat.back(), "text 2044");
    EXPECT_FALSE(window.buildRotationGiveView().shown);
}

} // namespace
} // namespace native
