/*
 * Plays the card table, its camera, panel, artwork and dealer from plain test code. Replies are
 * built as raw payloads, decoded into one GamblingReply and picked up by the next stepped frame,
 * so a game test presses a button, checks the request that went out, answers it and lets time run.
 * The Table fixture carries game, reply, camera and clock from frame to frame, which makes the
 * order of presses and answers part of each test. The camera, panel, loading and dealer tests call
 * their functions directly on state they build themselves.
 */
#include "client/features/shop/gambling_game.h"
#include "client/features/shop/gambling_visit.h"
#include "client/features/shop/gambling_panel.h"
#include "client/world/memory_game_data_test_support.h"
#include "client/world/scene_loader_support.h"
#include "tools/fixtures/texture_writers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <stdexcept>

namespace
{

using native::GamblingGame;
using native::GamblingGameInput;
using native::GamblingGameOutput;
using native::GamblingReply;
using native::WorldPacket;

// A packet that is too short, or whose opcode is outside the family, must return false and leave
// both reply and stakes as they were. An accepted one replaces the reply, except the stakes
// packet, which changes the stakes alone.
TEST(GamblingMessages, RepliesNeedTheirMinimumAndTheLastOneStays)
{
    GamblingReply reply;
    native::GamblingStakes stakes = native::kDefaultOpponentStakes;
    // The first two are one byte short: a deal needs 16 bytes (status, nine cards, win, four for
    // the payout, flag) and the stakes need 28, seven values of four bytes. The third fails on its
    // opcode, whatever its length.
    EXPECT_FALSE(native::ApplyGamblingHouseReply(reply, stakes, {0x3103, std::vector<std::uint8_t>(15)}));
    EXPECT_FALSE(native::ApplyGamblingHouseReply(reply, stakes, {0x3110, std::vector<std::uint8_t>(27)}));
    EXPECT_FALSE(native::ApplyGamblingHouseReply(reply, stakes, {0x310A, std::vector<std::uint8_t>(40)}));
    EXPECT_EQ(reply.kind, 0);
    EXPECT_EQ(stakes, native::kDefaultOpponentStakes);

    ASSERT_TRUE(native::ApplyGamblingHouseReply(
        reply, stakes, {0x3103, native::GamblingDealPayload(1, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 1, 700, 1)}));
    EXPECT_EQ(reply.kind, 3);
    EXPECT_EQ(reply.cards[8], 9);
    EXPECT_EQ(reply.value, 700u);
    EXPECT_EQ(reply.flag, 1);
    // Bytes 2 to 5 hold the value, lowest byte first: 0x10 + 0x27 * 256 = 16 + 9984 = 10000.
    ASSERT_TRUE(native::ApplyGamblingHouseReply(reply, stakes, {0x3107, {4, 1, 0x10, 0x27, 0, 0}}));
    EXPECT_EQ(reply.kind, 7); // a newer reply overwrites
    EXPECT_EQ(reply.card, 4);
    EXPECT_EQ(reply.status, 1);
    EXPECT_EQ(reply.value, 10000u);
    // Stakes packets have their own destination, so one that comes in after a reply must not wipe
    // it: kind stays 7.
    ASSERT_TRUE(native::ApplyGamblingHouseReply(reply, stakes,
                                                {0x3110, native::GamblingStakesPayload({1, 2, 3, 4, 5, 6, 7})}));
    EXPECT_EQ(stakes[6], 7u);
    EXPECT_EQ(reply.kind, 7);
    // Kind 5 carries no data, so its minimum is zero and an empty payload is accepted.
    EXPECT_TRUE(native::ApplyGamblingHouseReply(reply, stakes, {0x3105, {}}));
    EXPECT_EQ(reply.kind, 5);
}

TEST(GamblingMessages, EmptyRequestsAndTheQueueTake)
{
    for (std::uint16_t op : {0x3102, 0x3103, 0x3104, 0x3105, 0x3106, 0x3108, 0x3109})
        EXPECT_TRUE(native::MakeEmptyGamblingHouseRequest(op).payload.empty());
    // 0x3107 lies inside the request range but carries the player's answer as a byte, so it is
    // refused along with the opcodes outside the range.
    for (std::uint16_t op : {0x3101, 0x3107, 0x310A, 0x3110})
        EXPECT_THROW(native::MakeEmptyGamblingHouseRequest(op), std::invalid_argument);

    // The packets at indices 1 and 3 are taken and the other three stay in arrival order, so
    // 0x310C moves from index 2 to index 1.
    std::deque<WorldPacket> queue{{0x0702, {1}}, {0x3102, {}}, {0x310C, {}}, {0x3110, {}}, {0x0703, {2}}};
    const std::vector<WorldPacket> taken = native::TakeGamblingHouseReplies(queue);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[1].opcode, 0x3110);
    ASSERT_EQ(queue.size(), 3u);
    EXPECT_EQ(queue[1].opcode, 0x310C); // 0x310A-0x310F are not the family's
    EXPECT_EQ(queue[2].opcode, 0x0703);
}

// A running visit at one table. The reply outlives the frame, as the game expects: answer() fills
// it and the next frame() reads it, so a test has to step at least once after answering before it
// checks the game.
struct Table : ::testing::Test
{
    GamblingGame game;
    GamblingReply reply;
    native::GamblingCamera camera = native::MakeGamblingCamera(0);
    std::uint32_t tick = 1000;
    std::vector<WorldPacket> sent;
    std::vector<std::int32_t> sounds;

    // Table 2, country 0, a stake of 500 per line and 2000 in the purse, on a 1024 x 768 screen.
    // The amounts in the tests below follow from these.
    void SetUp() override { native::InitGamblingGame(game, 2, 0, 500, 2000, 1024, 768); }

    // One frame of `dt` seconds, the fade stepped as the scene does.
    std::int32_t frame(float dt = 0.05f, std::int32_t nine = -1, std::int32_t twice = -1, std::int32_t answer = 0)
    {
        GamblingGameInput in;
        in.dt = dt;
        in.tick = tick;
        in.nineButton = nine;
        in.doubleButton = twice;
        in.promptAnswer = answer;
        // A constant instead of a random source keeps the dealer and any other random choice the
        // same on each run.
        in.random = [] { return 4; };
        GamblingGameOutput out;
        const std::int32_t result = native::StepGamblingGame(game, reply, camera, in, out);
        // Results 2 and 3 end the visit, so the fade is stepped only while the game returns 1.
        if (result == 1)
            native::StepGamblingFade(game, dt, out);
        // The clock follows the frame time in whole milliseconds, 0.05 s making 50, so reply waits
        // measured in ticks agree with timers fed by dt.
        tick += static_cast<std::uint32_t>(dt * 1000);
        // Requests and sounds pile up over the whole test; back() is therefore the latest one
        // sent, not necessarily one from the last frame.
        sent.insert(sent.end(), out.requests.begin(), out.requests.end());
        sounds.insert(sounds.end(), out.sounds.begin(), out.sounds.end());
        return result;
    }
    // Lets time pass in 50 ms frames with no button pressed. Small steps matter because the game
    // moves through its timed phases frame by frame.
    void settle(float seconds)
    {
        for (float t = 0; t < seconds; t += 0.05f)
            frame();
    }
    // Delivers a server reply through the real decoder, so a payload of the wrong size fails here
    // and not later in the game. The stakes are a throwaway, since the game tests use the stake
    // given to InitGamblingGame.
    void answer(std::uint16_t opcode, std::vector<std::uint8_t> payload)
    {
        native::GamblingStakes stakes{};
        ASSERT_TRUE(native::ApplyGamblingHouseReply(reply, stakes, {opcode, std::move(payload)}));
    }
};

TEST_F(Table, StartsBehindAFadeAndLaysOutThePanel)
{
    EXPECT_EQ(game.panelOrigin, (std::array<std::int32_t, 2>{156, 91}));
    EXPECT_EQ(game.messageId, 9014);
    // The fade value grows with the elapsed seconds: 0.5 after the first frame. The second brings
    // the total to 1.1, past the one-second end, which resets the value to 0 and the request to
    // -1. The other table tests settle for 1.1 s first for this reason.
    frame(0.5f);
    EXPECT_FLOAT_EQ(game.fadeValue, 0.5f);
    frame(0.6f);
    EXPECT_FLOAT_EQ(game.fadeValue, 0.0f);
    EXPECT_EQ(game.fadeRequest, -1);
}

TEST_F(Table, ABetADealAWinAndTheWinningsTaken)
{
    settle(1.1f);
    frame(0.05f, 0); // bet
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, 0x3102);
    // At 500 per line an amount of 1500 lights three lines, and the purse drops from 2000 to 500.
    // Both figures come from the reply, not from a sum in the client.
    answer(0x3102, native::GamblingBetPayload(1, 1500, 500)); // three stakes: lines 0-2
    frame();
    EXPECT_EQ(game.amount, 1500);
    EXPECT_EQ(game.money, 500u);
    EXPECT_EQ(game.lineCount, 3);
    EXPECT_TRUE(game.lineOn[2]);
    EXPECT_FALSE(game.lineOn[3]);
    EXPECT_EQ(sounds.back(), 0);

    frame(0.05f, 1); // deal
    EXPECT_EQ(sent.back().opcode, 0x3103);
    answer(0x3103, native::GamblingDealPayload(1, {7, 7, 7, 1, 2, 3, 4, 5, 6}, 1, 4500, 0));
    frame();
    EXPECT_EQ(game.step, 1);
    // The reveal takes 9 * 0.3 = 2.7 s plus the half second, 3.2 s in all, so 4 s is enough to be
    // back at step 0.
    settle(4.0f); // nine cards at 0.3 s each, then half a second
    EXPECT_TRUE(game.cards[8].faceUp);
    EXPECT_EQ(game.step, 0);
    EXPECT_EQ(game.amount, 4500);
    EXPECT_TRUE(game.lineWon[1]); // the top row of sevens
    EXPECT_FALSE(game.lineWon[0]);
    EXPECT_EQ(game.messageId, 9016);
    // Taking and doubling open up only now that there are winnings to decide about.
    EXPECT_TRUE(game.nineButtons[2] && game.nineButtons[3]);

    frame(0.05f, 2); // take
    EXPECT_EQ(sent.back().opcode, 0x3105);
    answer(0x3105, {});
    // No button is pressed and no further reply arrives in these six seconds, so counting the
    // winnings in, turning the cards back and repeating the bet all happen by themselves: 500 +
    // 4500 - 1500 = 3500.
    settle(6.0f);
    EXPECT_EQ(game.money, 5000u - 1500u); // the winnings counted in, the same bet placed again
    EXPECT_EQ(game.amount, 1500);
    EXPECT_FALSE(game.cards[0].faceUp);
    EXPECT_EQ(game.messageId, 9014);
}

TEST_F(Table, WinningsAreCountedInAboveTwoToTheThirtyFirst)
{
    // A purse past the signed 32-bit range: the count still reaches its target and the game
    // goes on to the next bet.
    constexpr std::uint32_t kPurse = 3'000'000'000u;
    settle(1.1f);
    frame(0.05f, 0);
    // The money in the reply replaces the 2000 from the setup. 3,000,000,000 is above
    // 2,147,483,647, so a signed comparison anywhere in the count would see a negative purse.
    answer(0x3102, native::GamblingBetPayload(1, 1500, kPurse));
    frame();
    frame(0.05f, 1);
    answer(0x3103, native::GamblingDealPayload(1, {7, 7, 7, 1, 2, 3, 4, 5, 6}, 1, 4500, 0));
    frame();
    settle(4.0f);
    frame(0.05f, 2);
    answer(0x3105, {});
    settle(6.0f);
    // 3,000,003,000 still fits in 32 unsigned bits, so the expected sum does not wrap.
    EXPECT_EQ(game.money, kPurse + 4500u - 1500u);
    EXPECT_EQ(game.messageId, 9014);
}

TEST_F(Table, ALostHandWithTheClearFlagClearsTheLines)
{
    settle(1.1f);
    // 900 less one stake of 500 gives the 400 that the reply reports, too little for another line.
    game.money = 900;
    frame(0.05f, 0);
    answer(0x3102, native::GamblingBetPayload(1, 500, 400));
    frame();
    frame(0.05f, 1);
    // Nine different cards match on no line. The last argument is the clear flag; with it set, the
    // bet is dropped after the hand instead of being placed again.
    answer(0x3103, native::GamblingDealPayload(1, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 0, 1));
    settle(7.0f);
    EXPECT_EQ(game.step, 0);
    EXPECT_EQ(game.lineCount, -1);
    EXPECT_FALSE(game.lineOn[0]);
    EXPECT_FALSE(game.nineButtons[0]); // 400 is below the stake
    EXPECT_FALSE(game.nineButtons[1]);
    EXPECT_EQ(game.money, 400u);
}

// Walks the whole visit: nine cards, the double-up, back to nine cards and out. Each stage leaves
// the amounts the next one starts from, so the steps cannot be reordered.
TEST_F(Table, DoubleUpWinThenLeave)
{
    settle(1.1f);
    frame(0.05f, 0);
    answer(0x3102, native::GamblingBetPayload(1, 500, 1500));
    frame();
    frame(0.05f, 1);
    // With nine equal cards the single line bet on wins, whichever line it is.
    answer(0x3103, native::GamblingDealPayload(1, {3, 3, 3, 3, 3, 3, 3, 3, 3}, 1, 2000, 0));
    settle(4.0f);
    frame(0.05f, 3); // double
    EXPECT_EQ(sent.back().opcode, 0x3104);
    // The reply holds only the open card. It is not shown at once: the mode changes behind the
    // fade, after which card 1 lies face up with the value 9.
    answer(0x3104, {9});
    frame();
    settle(2.5f); // fade out, switch, fade in
    ASSERT_EQ(game.mode, 0);
    EXPECT_EQ(game.amount, 2000);
    EXPECT_EQ(game.messageId, 9015);
    EXPECT_EQ(game.cards[1].value, 9);
    EXPECT_TRUE(game.cards[1].faceUp);

    frame(0.05f, -1, 0); // the first answer
    EXPECT_EQ(sent.back().opcode, 0x3107);
    EXPECT_EQ(sent.back().payload, (std::vector<std::uint8_t>{1}));
    // Card 12, status 1 for a win, then the new amount, lowest byte first: 0xA0 + 0x0F * 256 = 160
    // + 3840 = 4000, twice the 2000 at stake.
    answer(0x3107, {12, 1, 0xA0, 0x0F, 0, 0});
    settle(15.0f); // the card turns, the panel fades, the camera glides back
    EXPECT_EQ(game.amount, 4000);
    EXPECT_EQ(game.messageId, 9017);
    EXPECT_EQ(game.doubleCount, 2);
    EXPECT_FALSE(game.cameraGliding);
    EXPECT_FLOAT_EQ(game.panelAlpha, 1.0f);

    // Unlike the take at nine cards, this one goes on without an answer, so the test only lets
    // time pass.
    frame(0.05f, -1, 2); // take: no reply awaited
    EXPECT_EQ(sent.back().opcode, 0x3109);
    settle(9.0f);
    EXPECT_EQ(game.mode, 1);
    // 5500 in full: after a double-up no new bet is taken off the purse, in contrast to a take
    // straight from the nine cards.
    EXPECT_EQ(game.money, 1500u + 4000u);

    frame(0.05f, 4); // leave
    EXPECT_EQ(sent.back().opcode, 0x3106);
    // 0x40 + 0x1F * 256 = 64 + 7936 = 8000. The final purse comes from the server and overrides
    // the 5500 counted locally, which is why the test picks a different number.
    answer(0x3106, {0x40, 0x1F, 0, 0});
    frame();
    EXPECT_EQ(game.money, 8000u);
    // Leaving also waits for the fade, so the game keeps returning 1 until a full second has
    // passed and only then returns 2.
    EXPECT_EQ(frame(0.5f), 1); // still fading out
    frame(0.6f);
    EXPECT_EQ(frame(), 2);
}

TEST_F(Table, AMissingReplyAsksAndYesEndsTheVisit)
{
    settle(1.1f);
    frame(0.05f, 0);
    // Just over kGamblingReplyWaitMs (30000) with no reply delivered, so the next frame has to
    // raise the delay prompt.
    tick += 30001;
    frame();
    EXPECT_TRUE(game.delayPending);
    frame(0.05f, -1, -1, 2); // no: asked again while the reply is missing
    EXPECT_TRUE(game.delayPending);
    frame(0.05f, -1, -1, 1);
    EXPECT_TRUE(game.aborted);
    settle(1.2f);
    // The abort fades out first, then ends with 3, which tells the caller that the visit stopped
    // at the delay prompt and not by the leave button, which gives 2.
    EXPECT_EQ(frame(), 3);
}

TEST(GamblingCamera, ZoomTurnLimits)
{
    GamblingGame game;
    native::GamblingCamera camera = native::MakeGamblingCamera(0.1f);
    EXPECT_FLOAT_EQ(camera.lookAt[1], 1.55f);
    const std::array<float, 3> point = native::kGamblingTablePoint;
    // Zoom limits count from the table point, not from the point looked at, and are checked on
    // eyeGoal, the position the camera is heading for.
    const auto distance = [&](const std::array<float, 3>& e)
    { return std::hypot(e[0] - point[0], e[1] - point[1], e[2] - point[2]); };
    native::GamblingCameraInput in;
    in.dt = 0.016f;
    in.wheel = 100000; // far in: stops at 2.1
    native::UpdateGamblingCamera(game, camera, point, in);
    EXPECT_NEAR(distance(camera.eyeGoal), 2.1f, 1e-4f);
    in.wheel = -100000;
    for (int i = 0; i < 5; ++i)
        native::UpdateGamblingCamera(game, camera, point, in);
    EXPECT_NEAR(distance(camera.eyeGoal), 6.0f, 1e-4f);

    // Looking straight down is refused for that frame.
    native::GamblingCamera fresh = native::MakeGamblingCamera(0);
    native::GamblingCameraInput steep;
    steep.dt = 1.0f;
    steep.rightHeld = true;
    steep.dragY = 8; // 88 degrees in one step
    const std::array<float, 3> before = fresh.eyeGoal;
    // A refused turn must leave the goal exactly as it was, not clamp it to the steepest allowed
    // angle, hence the exact comparison.
    native::UpdateGamblingCamera(game, fresh, point, steep);
    EXPECT_EQ(fresh.eyeGoal, before);
    // The wheel has to go back to zero, or the zoom from above would go on during the turn and
    // change the height being checked.
    in.wheel = 0;
    in.rightHeld = true;
    // Turning down never takes the eye below 0.8.
    in.dragY = -30;
    for (int i = 0; i < 50; ++i)
        native::UpdateGamblingCamera(game, camera, point, in);
    EXPECT_GE(camera.eyeGoal[1], 0.8f);
    // The glide holds the camera still against input.
    game.cameraGliding = true;
    const std::array<float, 3> held = camera.eye;
    in.wheel = 500;
    native::UpdateGamblingCamera(game, camera, point, in);
    EXPECT_EQ(camera.eye, held);
}

TEST(GamblingPanel, ButtonsFollowTheGameAndReleasesMustMatch)
{
    GamblingGame game;
    native::InitGamblingGame(game, 0, 0, 100, 1000, 1024, 768);
    // Positions are panel origin (156, 91) plus the offset in the panel. The corner itself belongs
    // to button 0, while for button 4 an offset of 82 from x 608 still hits and 83 misses.
    EXPECT_EQ(native::HitTestGamblingButton(game, 156 + 228, 91 + 530), 0);
    EXPECT_EQ(native::HitTestGamblingButton(game, 156 + 608 + 82, 91 + 565), 4);
    EXPECT_EQ(native::HitTestGamblingButton(game, 156 + 608 + 83, 91 + 565), -1);
    game.mode = 0;
    // The double-up's buttons have codes of their own, apart from the nine-card codes 0 to 4, so
    // one number tells both the game and the button.
    EXPECT_EQ(native::HitTestGamblingButton(game, 156 + 518, 91 + 530), 12);
    game.mode = 1;
    EXPECT_TRUE(native::InGamblingCloseBox(game.panelOrigin, 156 + 690, 91 + 30));
    EXPECT_FALSE(native::InGamblingCloseBox(game.panelOrigin, 156 + 691, 91 + 30));

    native::GamblingHouseInput in;
    // Packs a position as mouse messages carry it: x in the low 16 bits, y in the high ones.
    const auto at = [](int x, int y) { return static_cast<std::intptr_t>((y << 16) | x); };
    // A click counts only if press and release fall on the same button. x 230 is on button 0 and x
    // 320 on button 1, so the first pair gives -1; the second moves by a pixel but stays on button
    // 1.
    native::GamblingHouseMouse(in, game, 0x0201, 1, at(156 + 230, 91 + 540), true, {});
    EXPECT_EQ(in.pressedButton, 0);
    native::GamblingHouseMouse(in, game, 0x0202, 0, at(156 + 320, 91 + 540), true, {});
    EXPECT_EQ(in.releasedNineButton, -1); // released elsewhere: nothing
    native::GamblingHouseMouse(in, game, 0x0201, 1, at(156 + 320, 91 + 540), true, {});
    native::GamblingHouseMouse(in, game, 0x0202, 0, at(156 + 321, 91 + 541), true, {});
    EXPECT_EQ(in.releasedNineButton, 1);

    // Escape's auto-repeat is ignored.
    EXPECT_TRUE(native::GamblingHouseKey(in, 0x0100, 0x1B, 1 << 30, true));
    EXPECT_FALSE(in.escapePressed);
    native::GamblingHouseKey(in, 0x0100, 0x1B, 0, true);
    EXPECT_TRUE(in.escapePressed);
    // The wheel amount sits in the upper 16 bits; 0x7FFF is the largest positive one and must
    // arrive without being cut or turned negative.
    native::GamblingHouseMouse(in, game, 0x020A, static_cast<std::uintptr_t>(0x7FFF) << 16, 0, true, {});
    EXPECT_EQ(in.wheel, 0x7FFF);
}

TEST(GamblingPanel, DrawListShowsCardsAndButtonStates)
{
    GamblingGame game;
    native::InitGamblingGame(game, 0, 0, 100, 1000, 1024, 768);
    // Cards start face down at an angle of pi, so showing one outright takes the value, the flag
    // and an angle of 0 together.
    game.cards[4].value = 5;
    game.cards[4].faceUp = true;
    game.cards[4].angle = 0;
    native::GamblingPanelTexts texts;
    const native::GamblingPanelView view = native::BuildGamblingPanel(
        game, 0, 0, -1, texts, [](std::uint16_t) { return std::vector<std::u16string>{u"msg", u"id"}; });
    ASSERT_TRUE(view.visible);
    std::size_t faces = 0, backs = 0, buttons = 0, lines = 0;
    for (const native::GamblingPanelItem& item : view.items)
    {
        // The order of these tests matters: the back, at kArtFirstCard + 22, also passes the check
        // for faces and would be counted there if it came later.
        if (item.isText && item.wrapWidth > 0)
        {
            // The message as one paragraph that the drawing wraps to the box.
            EXPECT_EQ(item.text, u"msg id");
            EXPECT_FLOAT_EQ(item.wrapWidth, native::kGamblingMessageBoxWidth);
            ++lines;
        }
        else if (item.art == native::kArtFirstCard + 22)
            ++backs;
        else if (item.art >= native::kArtFirstCard)
            ++faces;
        else if (item.art == native::kArtNineButtons)
        {
            ++buttons;
            if (item.x == 156 + 311) // button 1 starts disabled: row 3
            {
                // The button sheet is 1024 high with rows of 64, so row 3 starts at 3 * 64 = 192.
                EXPECT_FLOAT_EQ(item.uv[1], 192.0f / 1024.0f);
            }
        }
    }
    EXPECT_EQ(faces, 1u);
    EXPECT_EQ(backs, 8u);
    EXPECT_EQ(buttons, 5u);
    EXPECT_EQ(lines, 1u);
    // The texts remember which message they were wrapped for, here the opening message 9014.
    EXPECT_EQ(texts.wrappedId, 9014);
}

TEST(GamblingPanel, PayLinesDrawTheirMarksAndLabels)
{
    GamblingGame game;
    native::InitGamblingGame(game, 0, 0, 100, 1000, 1024, 768);
    // Clears both arrays so that the three lines set below are the only ones that may draw.
    game.lineOn.fill(false);
    game.lineWon.fill(false);
    game.lineOn[0] = true;  // straight across: group 0
    game.lineOn[3] = true;  // rising diagonal, and won: group 1 on the won sheets
    game.lineWon[3] = true;
    game.lineWon[6] = true; // a column won without being on
    native::GamblingPanelTexts texts;
    const native::GamblingPanelView view = native::BuildGamblingPanel(game, 0, 0, -1, texts, {});
    const float ox = static_cast<float>(game.panelOrigin[0]), oy = static_cast<float>(game.panelOrigin[1]);
    const auto find = [&](std::int32_t art, float x, float y) -> const native::GamblingPanelItem*
    {
        // Exact float comparison works because origin and offsets are whole numbers that a float
        // holds without rounding.
        for (const native::GamblingPanelItem& item : view.items)
            if (!item.isText && item.art == art && item.x == ox + x && item.y == oy + y)
                return &item;
        return nullptr;
    };
    struct Expected
    {
        std::int32_t art;
        float x, y;
        std::array<float, 4> uv;
    };
    const Expected expected[] = {
        {native::kArtMarkOn, 364, 292, {0.25f, 0, 0.375f, 0.5f}},
        {native::kArtMarkOn, 593, 291, {0.375f, 0, 0.5f, 0.5f}},
        {native::kArtLineLabels, 608, 280, {0, 0, 0.25f, 0.25f}},
        {native::kArtMarkWon, 364, 327, {0.25f, 0.5f, 0.375f, 1}},
        {native::kArtMarkWon, 594, 103, {0.5f, 0, 0.625f, 0.5f}},
        {native::kArtLineLabels, 608, 83, {0.75f, 0.5f, 1, 0.75f}},
        {native::kArtMarkWon, 435, 225, {0.125f, 0, 0.25f, 0.5f}},
        {native::kArtLineLabels, 422, 61, {0.5f, 0.75f, 0.75f, 1}},
    };
    for (const Expected& e : expected)
    {
        const native::GamblingPanelItem* item = find(e.art, e.x, e.y);
        ASSERT_NE(item, nullptr) << "art " << e.art << " at " << e.x << "," << e.y;
        EXPECT_EQ(item->uv, e.uv) << "art " << e.art << " at " << e.x << "," << e.y;
        EXPECT_EQ(item->w, 64);
        EXPECT_EQ(item->h, 64);
    }
    // Lines neither on nor won draw nothing: three lines, three marks and a label each.
    const auto count = [&](std::int32_t art)
    { return std::count_if(view.items.begin(), view.items.end(), [&](const auto& i) { return !i.isText && i.art == art; }); };
    EXPECT_EQ(count(native::kArtLineLabels), 3);
    EXPECT_EQ(count(native::kArtMarkOn) + count(native::kArtMarkWon), 9);
    EXPECT_EQ(find(native::kArtLineLabels, 608, 151), nullptr);
}

// Each art number must end up with a texture of its proper size, even if its file is absent or
// unreadable, so the panel can draw without checking. Such a texture is all zero bytes, thus fully
// transparent.
TEST(GamblingPanel, ArtworkLoadsFromTheInterfaceFolderWithClearStandIns)
{
    fixtures::RgbaPicture labels;
    labels.width = labels.height = 256;
    labels.rgba.assign(std::size_t(256) * 256 * 4, 0);
    // Non-zero red and alpha set this picture apart from the clear ones in the check below.
    for (std::size_t i = 0; i < labels.rgba.size(); i += 4)
        labels.rgba[i] = 200, labels.rgba[i + 3] = 255;
    const auto data = native::test::MakeGameData(
        {{u"interface\\Gamble_LineLabel.tga", fixtures::WriteTga(labels, {})},
         {u"interface\\Gamble_Card22.tga", {1, 2, 3}}}); // not a picture
    native::GamblingLoadResult result;
    result.scene.emplace();
    native::LoadInterfaceArtworkSet(*data, result);
    ASSERT_TRUE(result.scene->interfaceArtwork);
    const auto& pictures = result.scene->interfaceArtwork->pictures;
    for (std::int32_t art = 0; art < native::kArtCount; ++art)
    {
        const std::u16string name = native::GamblingArtName(art);
        ASSERT_TRUE(pictures.contains(name)) << art;
        const native::TextureImage& texture = result.scene->textures.at(pictures.at(name));
        const std::array<std::uint32_t, 2> size = native::GamblingArtSize(art);
        EXPECT_EQ(texture.width, size[0]) << art;
        EXPECT_EQ(texture.height, size[1]) << art;
        const std::vector<std::uint8_t>& bytes = texture.base.bytes;
        const bool clear = std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
        EXPECT_EQ(clear, art != native::kArtLineLabels) << art;
    }
    EXPECT_EQ(native::GamblingArtName(native::kArtFirstCard + 7), u"Gamble_Card07.tga");
    // A file that exists but cannot be read is also named in the diagnostics.
    const auto& notes = result.scene->diagnostics;
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(),
                            [](const std::string& n) { return n.find("Gamble_Card22.tga") != std::string::npos; }));
}

TEST(GamblingDealer, TablesAndMotion)
{
    EXPECT_STREQ(native::DealerModelForTable(5, 0).name, "Strip_L_02.MON");
    EXPECT_STREQ(native::DealerModelForTable(6, 1).name, "Strip_F_03.MON");
    EXPECT_FLOAT_EQ(native::DealerModelForTable(1, 1).heightOffset, 0.18f);
    EXPECT_STREQ(native::DealerModelForTable(7, 0).name, "");

    native::DealerMotion motion;
    native::DealerClips clips;
    clips.valid = true;
    clips.frames.fill(10);
    clips.present.fill(true);
    motion.entries = {clips, clips};
    // The first check time is set 2000 ms back from the given tick, 10000 - 2000 = 8000, and the
    // random value becomes the pending action.
    native::BuildDealerMotion(motion, 10000, [] { return 2; });
    EXPECT_EQ(motion.checkTick, 8000u);
    EXPECT_EQ(motion.pending, 2);
    // The tick stays at 10000 in both loops, so only dt moves the motion: half a second is enough
    // to change to action 2, one more second to play its ten frames and return to rest.
    for (int i = 0; i < 10; ++i)
        native::StepDealerMotion(motion, 0.05f, 10000, [] { return 2; });
    EXPECT_EQ(motion.action, 2);
    for (int i = 0; i < 20; ++i)
        native::StepDealerMotion(motion, 0.05f, 10000, [] { return 2; });
    EXPECT_EQ(motion.action, 6); // played once, back to rest
    native::SelectDealerReaction(motion, 1);
    EXPECT_EQ(motion.entry, 1);
    EXPECT_TRUE(native::DealerRestState(motion).valid);
    // Only entries 0 and 1 exist, so index 5 must give an invalid pose instead of reading past the
    // list.
    native::SelectDealerReaction(motion, 5);
    EXPECT_FALSE(native::DealerRestState(motion).valid);
}

} // namespace

// The card game's dealer motion learns each loaded dealer's clips: a record that did not load
// is no valid entry, and only the clip slots a model fills are there, with their lengths.
TEST(GamblingDealer, ClipsOfTheLoadedModels)
{
    // Three cases: a model with clips in slots 2 and 6, one that did not load, and one that loaded
    // without clips.
    std::vector<std::optional<native::EntityModel>> models(3);
    models[0].emplace();
    models[0]->clips[6] = native::CharacterAnimation{0, 40, 1, {}};
    models[0]->clips[2] = native::CharacterAnimation{0, 20, 1, {}};
    models[2].emplace();
    const std::vector<native::DealerClips> clips = native::DealerClipsOf(models);
    // The record that failed keeps its place, so an entry's index still matches the dealer's index
    // in the model list.
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_TRUE(clips[0].valid);
    EXPECT_TRUE(clips[0].present[6]);
    EXPECT_EQ(clips[0].frames[6], 40u);
    EXPECT_EQ(clips[0].frames[2], 20u);
    EXPECT_FALSE(clips[0].present[0]);
    EXPECT_FALSE(clips[1].valid);
    EXPECT_TRUE(clips[2].valid);
    EXPECT_FALSE(clips[2].present[6]);
}
