/*
 * Checks the step tables and number helpers on their own, then drives both windows through a test
 * host with presses, releases and hand-made reply packets. Points are given relative to the
 * window's origin, so they depend on the hit rectangles in the window code. The host's message
 * texts show up as their own numbers, which is why the expected texts are strings such as "5351".
 * The opponent test passes its own clock values, so the wait for an answer needs no real time.
 */
#include "client/features/shop/warrior_reward_window.h"
#include "client/features/trade/npc_window_test_host.h"

#include <gtest/gtest.h>

namespace
{

using native::WarriorRewardWindow;

// Keeps the last box's kind and text for the tests and reports it as shown. Returning true
// matters: on false the window would hold no pending prompt, and an answer would do nothing.
struct PromptHost : native::NpcWindowTestHost
{
    bool showMessageBox(std::int32_t kind, const std::u16string& text) override
    {
        boxKind = kind;
        boxText = text;
        return true;
    }
    std::int32_t boxKind = 0;
    std::u16string boxText;
};

TEST(WarriorReward, TablesAndNumbers)
{
    std::int32_t count = 0;
    EXPECT_TRUE(native::WarriorRewardAvailable(count, 0)); // requirement 0: the first gauge is full
    EXPECT_EQ(native::FillRatio(0, 0, 153), 153);
    // Entry 10 asks for 50000, and 153 * 0.4 = 61.2 is cut to 61.
    EXPECT_EQ(native::FillRatio(20000, native::WarriorRewardRequirement(10), 153), 61);
    EXPECT_EQ(native::GroupedNumber(20000), u"20,000");
    EXPECT_EQ(native::GroupedNumber(1234567), u"1,234,567");
    EXPECT_EQ(native::GroupedNumber(999), u"999");
    count = 32;
    // The stat is far above the last requirement, so the refusal can come only from the count.
    EXPECT_FALSE(native::WarriorRewardAvailable(count, 5000000));
    EXPECT_EQ(count, 31);
    EXPECT_EQ(native::WarriorRewardValue(3, 9), 24);
    // Tier 0 has no table row, and in the next line the count -3 is raised to entry 0; both give
    // 0.
    EXPECT_EQ(native::WarriorRewardValue(0, 9), 0);
    EXPECT_EQ(native::WarriorRewardValue(1, -3), 0);
    EXPECT_EQ(native::DeathBenefitAmount(31), 4000000u);
    // The inserted "<v>" must come out as it is, and the two already there must not match "<v2>".
    EXPECT_EQ(native::ReplaceAllPlaceholders(u"<v2> and <v> <v>", u"<v2>", u"<v>"), u"<v> and <v> <v>");
    // The value contains its own placeholder. A search that went back over inserted text would
    // never finish here.
    EXPECT_EQ(native::ReplaceAllPlaceholders(u"<b><b>", u"<b>", u"x<b>"), u"x<b>x<b>");
}

TEST(WarriorReward, GradeColumnsStandAtFigureZeroOnShownRows)
{
    native::NpcDescription description;
    description.lines.assign(20, u"line");
    // Figure 0 on row 2 at 30 pixels; a figure 1 (not a grade); figure 0 on line 14, below
    // the 13 shown rows until the text scrolls.
    description.figures = {{2, 30, 0}, {3, 12, 1}, {14, 0, 0}};
    const auto bars = native::WarriorGradeBars(description, 100, 50);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].x, 100 + 21 + 30);
    EXPECT_EQ(bars[0].y, 50 + 88 + 36);
    EXPECT_EQ(bars[0].height, 192); // 237 - 36 = 201 rows left, in whole 16-pixel steps
    description.scroll = 3.7f;     // the first shown line is 3: line 2 leaves, line 14 is row 11
    const auto scrolled = native::WarriorGradeBars(description, 0, 0);
    ASSERT_EQ(scrolled.size(), 1u);
    EXPECT_EQ(scrolled[0].y, 88 + 18 * 11);
    // Row 11 leaves 39 pixels, so two whole steps: 32.
    EXPECT_EQ(scrolled[0].height, (237 - 198) / 16 * 16);
}

TEST(WarriorReward, AStepIsAskedGrantedAndCountedAndARefusalIsANotice)
{
    PromptHost host;
    native::NpcTrade trade(host);
    {
        native::PlayerStatus& status = host.state().ownStatus;
        status.level = 40;
        status.identity = 2;
        status.extraValues[0] = 60; // kills
        // Just below the 16-bit limit, so that the small grant further down wraps.
        status.freeStatPoints = 0xFFFE;
    }
    // The callback says stat values are not wide, which selects the 16-bit cut.
    WarriorRewardWindow window(trade, host, [] { return false; });
    window.openWindow();
    ASSERT_TRUE(window.open());
    // Matches a 1024 by 768 viewport: (1024 - 509) / 2 is 257 after rounding down, and (768 - 414)
    // / 2 is 177.
    EXPECT_EQ(window.origin, (std::array<std::int32_t, 2>{257, 177}));
    EXPECT_TRUE(window.stepAvailable[0]);  // count 0 needs nothing
    // Level 40 and tier 2 qualify, so opening must not have raised a notice.
    EXPECT_FALSE(host.boxKind);

    // 320,160 lies inside the kill track's button, which starts at 311,151 and is 134 by 27.
    const auto [x, y] = std::pair{window.origin[0] + 320, window.origin[1] + 160};
    EXPECT_TRUE(window.press(x, y));
    EXPECT_TRUE(window.click(x, y));
    EXPECT_EQ(host.boxKind, native::kPromptWarriorReward);
    EXPECT_EQ(host.boxText, u"5351");
    EXPECT_FALSE(window.stepAvailable[0]);
    // No: the button comes back, nothing is sent.
    window.answerPrompt(native::kPromptWarriorReward, false);
    EXPECT_TRUE(window.stepAvailable[0]);
    EXPECT_TRUE(host.sent().empty());
    // Asks a second time, which works only because the "no" made the step available again.
    window.press(x, y);
    window.click(x, y);
    window.answerPrompt(native::kPromptWarriorReward, true);
    const std::vector<native::WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, 0x0219);

    // Granted, with 5 points: 0xFFFE + 5 wraps to 3. The count becomes 1, whose table entry is 1,
    // so 60 kills keep the button on.
    window.applyReply({0x0219, {1, 5}});
    EXPECT_EQ(window.stepCounts[0], 1);
    EXPECT_EQ(host.state().ownStatus.freeStatPoints, 3u); // cut to 16 bits
    ASSERT_FALSE(host.chat.empty());
    EXPECT_EQ(host.chat.back().first, 18);
    EXPECT_TRUE(window.stepAvailable[0]); // 60 kills reach the 50 of step 2

    // A refusal of the death track. All five bytes are needed, since a shorter payload would be
    // dropped without a notice.
    window.applyReply({0x021A, {0, 0, 0, 0, 0}});
    EXPECT_EQ(host.boxKind, native::kPromptWarriorNotice);
    EXPECT_EQ(host.boxText, u"5350");
    EXPECT_EQ(window.stepCounts[1], 0);
}

TEST(WarriorReward, AnIneligibleCharacterSeesTheNoticeAndTheDialogEnds)
{
    PromptHost host;
    native::NpcTrade trade(host);
    // The highest level still refused. The tier is set, so the level notice 5347 is expected and
    // not 5346.
    host.state().ownStatus.level = 15;
    host.state().ownStatus.identity = 1;
    WarriorRewardWindow window(trade, host, [] { return false; });
    window.openWindow();
    EXPECT_EQ(host.boxText, u"5347");
    EXPECT_FALSE(window.press(window.origin[0] + 320, window.origin[1] + 160)); // closing: not taken
    // The answer clears the closing state and ends the dialog, so the service kind no longer marks
    // the window as open.
    window.answerPrompt(native::kPromptWarriorNotice, true);
    EXPECT_FALSE(window.open());
}

// A press on either window's body outside its text and list drags it, past the screen's edge
// too; a press on the text or the list holds it in place, and the release after a drag is taken.
TEST(OpponentChoice, BothRewardWindowsAreDraggedByTheirBody)
{
    PromptHost host;
    native::NpcTrade trade(host);
    host.state().ownStatus.level = 40;
    host.state().ownStatus.identity = 2;
    WarriorRewardWindow warrior(trade, host, [] { return false; });
    warrior.openWindow();
    ASSERT_TRUE(warrior.open());
    const std::array<std::int32_t, 2> start = warrior.origin;
    EXPECT_TRUE(warrior.press(start[0] + 100, start[1] + 150)); // the description
    EXPECT_FALSE(warrior.drag(start[0] + 20, start[1] + 20));
    // A point right of the text and above the first button, so it belongs to the body. The drag to
    // 10,5 then gives 10 - 400 = -390 and 5 - 100 = -95.
    EXPECT_TRUE(warrior.press(start[0] + 400, start[1] + 100));
    EXPECT_TRUE(warrior.drag(10, 5));
    EXPECT_EQ(warrior.origin, (std::array<std::int32_t, 2>{-390, -95}));
    // The release clears the stored press, so the drag after it is refused.
    EXPECT_TRUE(warrior.click(10, 5));
    EXPECT_FALSE(warrior.drag(50, 50));

    native::OpponentChoiceWindow opponents(
        trade, host, [] { return std::uint8_t{0}; }, nullptr);
    // Both windows share one trade object, so this changes the service kind and the reward window
    // no longer counts as open.
    opponents.openWindow();
    ASSERT_TRUE(opponents.open());
    const std::array<std::int32_t, 2> at = opponents.origin;
    // The last row starts at 251 and is 15 high, so 280 is past it but still in the list area,
    // which doesn't drag.
    EXPECT_TRUE(opponents.press(at[0] + 300, at[1] + 280)); // the list below the rows
    EXPECT_FALSE(opponents.drag(at[0], at[1]));
    // Grabbed at 400,50. Moving to 1000,60 past the old origin shifts the window by 600 and 10.
    EXPECT_TRUE(opponents.press(at[0] + 400, at[1] + 50));
    EXPECT_TRUE(opponents.drag(at[0] + 1000, at[1] + 60));
    EXPECT_EQ(opponents.origin, (std::array<std::int32_t, 2>{at[0] + 600, at[1] + 10}));
    EXPECT_TRUE(opponents.click(at[0] + 1000, at[1] + 60, 0));
    EXPECT_FALSE(opponents.drag(0, 0));
}

TEST(OpponentChoice, TooLittleMoneyRefusesARowAndAnAnswerStartsTheHouse)
{
    native::NpcWindowTestHost host;
    native::NpcTrade trade(host);
    // Enough for the first row's stake of 100 but one too little to take the second row, so the
    // two presses below end differently.
    host.state().ownStatus.money = 299;
    std::vector<std::pair<std::int32_t, std::uint32_t>> started;
    native::OpponentChoiceWindow window(trade, host, [] { return std::uint8_t{0}; },
                                        [&](std::int32_t table, std::uint32_t stake) { started.emplace_back(table, stake); });
    window.openWindow();
    const auto row = [&](int k) { return std::pair{window.origin[0] + 300, window.origin[1] + 105 + 25 * k}; };
    auto [x1, y1] = row(1);
    EXPECT_TRUE(window.press(x1, y1));
    EXPECT_EQ(window.chosen, -1);
    ASSERT_FALSE(host.chat.empty());
    EXPECT_EQ(host.chat.back(), (std::pair<std::int32_t, std::u16string>{31, u"303"}));
    auto [x0, y0] = row(0);
    window.press(x0, y0);
    EXPECT_EQ(window.chosen, 0);

    // Inside the Move button, which starts at 293,323.
    const std::int32_t mx = window.origin[0] + 300, my = window.origin[1] + 330;
    window.press(mx, my);
    window.click(mx, my, 1000);
    std::vector<native::WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    // The payload is one byte, the index of the chosen row.
    EXPECT_EQ(sent[0].payload, (std::vector<std::uint8_t>{0}));
    EXPECT_FALSE(window.moveEnabled);
    // 19000 ms after the request, so the button must still be off.
    window.update(20000);
    EXPECT_FALSE(window.moveEnabled);
    window.update(31001); // no answer for 30 s: Move again, still waiting
    EXPECT_TRUE(window.moveEnabled);
    EXPECT_TRUE(window.requestWaiting);
    // The answer comes after the wait has run out and must still start the house, at the next
    // update and not in applyReply.
    window.applyReply({0x3101, {1}});
    window.update(31100);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (std::pair<std::int32_t, std::uint32_t>{0, 100}));

    // Money below the stake drops the choice at the next frame.
    host.state().ownStatus.money = 50;
    window.update(31200);
    EXPECT_EQ(window.chosen, -1);
}

} // namespace
