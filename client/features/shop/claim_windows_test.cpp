/*
 * Checks the texts, geometry and claim flow of the welcome-back window, and the labels, views and
 * confirm flow of the Ascension window. The flow tests hold one window state and drive it with
 * made-up times: an update delivers a record, the view is placed, a button point is clicked, and
 * another update delivers a result or lets the wait run out. Their steps build on each other, so
 * the order within a test matters. A view is placed again after a change, because buttons move
 * with the row count.
 */
#include "client/features/shop/ascension_window.h"
#include "client/features/shop/claim_window.h"

#include <gtest/gtest.h>

namespace
{

using native::ClaimWindowView;

// Takes the view by value, so the window's held view stays unplaced. On 1024 x 768 the window
// lands at x 332, y 128.
ClaimWindowView Placed(ClaimWindowView view)
{
    native::PlaceClaimWindow(view, 1024, 768, 1.0f, 0, 0);
    return view;
}

// The interface point of a button of a placed view (its strip's middle row).
std::pair<int, int> ButtonPoint(const ClaimWindowView& v, int dx)
{
    // The strip is 24 high, so 12 is its middle; the point goes stale when the number of rows
    // changes.
    return {v.x + dx, v.y + native::ClaimButtonStripTop(v.rows.size()) + 12};
}

TEST(WelcomeBack, TextsFollowTheRecord)
{
    struct Case
    {
        native::WelcomeBackRecord record;
        std::u16string name, title, subtitle;
        std::size_t rows;
        bool action;
    };
    // The record's values are streak, total days, days away, greet, reward day and next milestone.
    // Two rows are unconditional and a milestone and a reward add one each, so milestone 7 with
    // reward 3 gives four rows, and milestone 9 alone gives three.
    const Case cases[] = {
        {{1, 5, 1, true, 0, 0}, u"Ayla", u"Welcome back, Ayla", u"Good to see you again. It has been 2 days.", 2, false},
        {{2, 2, 0, false, 3, 7}, u"", u"Welcome back", u"Today is counted.", 4, true},
        {{0, 1, 0, true, 0, 9}, u"Bo", u"Welcome back, Bo", u"Today is counted.", 3, false},
    };
    for (const Case& c : cases)
    {
        const ClaimWindowView v = native::WelcomeBackTexts(c.record, c.name);
        EXPECT_TRUE(v.visible);
        EXPECT_EQ(v.title, c.title);
        EXPECT_EQ(v.subtitle, c.subtitle);
        // An assertion that ends the test on failure.
        ASSERT_EQ(v.rows.size(), c.rows);
        EXPECT_EQ(v.hasAction, c.action);
        EXPECT_EQ(v.actionEnabled, c.action);
        EXPECT_TRUE(v.offerDontShow);
    }
    // The first row is the streak, and a streak of 1 takes the singular.
    EXPECT_EQ(native::WelcomeBackTexts({1, 5, 1, true, 0, 0}, u"").rows[0].value, u"1 day");
    const ClaimWindowView reward = native::WelcomeBackTexts({2, 2, 0, false, 3, 7}, u"");
    // The milestone row comes before the reward row, hence indexes 2 and 3.
    EXPECT_EQ(reward.rows[2].value, u"Day 7");
    EXPECT_EQ(reward.rows[3].value, u"Your day 3 reward is ready.");
    EXPECT_EQ(native::DayCountText(0), u"0 days");
    EXPECT_EQ(native::DayCountText(1), u"1 day");
}

TEST(WelcomeBack, AReadyRewardOpensWhateverTheOption)
{
    // Reward day 3 is enough with neither greet nor the option; without a reward both are needed.
    EXPECT_TRUE(native::ShouldShowWelcomeBack({0, 0, 0, false, 3, 0}, false));
    EXPECT_FALSE(native::ShouldShowWelcomeBack({0, 0, 0, true, 0, 0}, false));
    EXPECT_TRUE(native::ShouldShowWelcomeBack({0, 0, 0, true, 0, 0}, true));
    EXPECT_FALSE(native::ShouldShowWelcomeBack({0, 0, 0, false, 0, 0}, true));
}

TEST(WelcomeBack, GeometryAndPlacement)
{
    ClaimWindowView v = native::WelcomeBackTexts({2, 2, 0, false, 3, 7}, u"");
    // Four rows: 4 * 52 + 102 = 310, and 4 * 52 + 68 = 276.
    EXPECT_EQ(native::ClaimWindowHeight(v.rows.size()), 310);
    EXPECT_EQ(native::ClaimButtonStripTop(v.rows.size()), 276);
    // The uneven size shows the rounding: 1280 / 1.5 floors to 853 and 721 / 1.5 to 480, which
    // puts the window at x 246, y 80.
    native::PlaceClaimWindow(v, 1280, 721, 1.5f, 5, 6);
    EXPECT_EQ(v.x, (853 - 360) / 2);
    EXPECT_EQ(v.y, 480 / 6);
    // The mouse is stored as given, not divided by the scale.
    EXPECT_EQ(v.mouseX, 5);
    // The strip's bottom row (y 299) is in, y 300 is not a button any more.
    EXPECT_EQ(native::ClaimWindowHitAt(v, v.x + 300, v.y + 299), native::ClaimHit::Close);
    EXPECT_EQ(native::ClaimWindowHitAt(v, v.x + 300, v.y + 300), native::ClaimHit::Inside);
    // The height of 310 is exclusive, as is the width of 360 checked below.
    EXPECT_EQ(native::ClaimWindowHitAt(v, v.x + 300, v.y + 310), native::ClaimHit::Outside);
    EXPECT_EQ(native::ClaimWindowHitAt(v, v.x + 359, v.y + 10), native::ClaimHit::Inside);
    EXPECT_EQ(native::ClaimWindowHitAt(v, v.x + 360, v.y + 10), native::ClaimHit::Outside);
    // Offset 280 is within the strip's rows, so it is the gap between columns 161 and 178 that
    // makes this a miss.
    EXPECT_EQ(native::ClaimWindowHitAt(v, v.x + 170, v.y + 280), native::ClaimHit::Inside); // between buttons
}

TEST(WelcomeBack, ClaimSendsOnceAndTheResultComesBack)
{
    native::WelcomeBackWindow w;
    w.characterName = u"Ayla";
    // With the option off, the window opens below because reward day 3 is ready.
    w.option = false;
    EXPECT_TRUE(native::UpdateWelcomeBackWindow(w, native::WelcomeBackRecord{2, 2, 0, false, 3, 7}, {}, 0).empty());
    ASSERT_TRUE(w.view.visible);

    ClaimWindowView placed = Placed(w.view);
    // Offset 200 lies in the action button's columns, 178 to 257.
    auto [cx, cy] = ButtonPoint(placed, 200);
    native::ClaimClick click = native::HandleWelcomeBackClick(w, placed, cx, cy, 1000);
    EXPECT_TRUE(click.consumed);
    ASSERT_TRUE(click.request);
    EXPECT_EQ(click.request->opcode, 0xFE16);
    // Reward day 3 travels as two bytes, low byte first.
    EXPECT_EQ(click.request->payload, (std::vector<std::uint8_t>{3, 0}));
    // A second press while pending sends nothing (the held view is disabled).
    placed = Placed(w.view);
    EXPECT_FALSE(native::HandleWelcomeBackClick(w, placed, cx, cy, 1100).request);
    // A click inside but on no button is consumed and changes nothing.
    EXPECT_TRUE(native::HandleWelcomeBackClick(w, placed, placed.x + 20, placed.y + 20, 1100).consumed);
    // One pixel left of the window the click is not consumed, which leaves it to whatever else
    // takes input.
    EXPECT_FALSE(native::HandleWelcomeBackClick(w, placed, placed.x - 1, placed.y + 20, 1100).consumed);

    // Not answered within 8 s: the timeout line and the button again.
    std::vector<std::u16string> chat = native::UpdateWelcomeBackWindow(w, std::nullopt, {}, 9001);
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0], u"The reward could not be confirmed. It is still yours to claim.");
    EXPECT_TRUE(w.view.actionEnabled);

    placed = Placed(w.view);
    // A second request is possible because the timeout cleared the pending mark.
    ASSERT_TRUE(native::HandleWelcomeBackClick(w, placed, cx, cy, 10000).request);
    // Result code 0 with a next reward day of 0: the claim succeeded and no further reward is
    // ready.
    chat = native::UpdateWelcomeBackWindow(w, std::nullopt, {{3, 0, 0}}, 10100);
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0], u"Reward claimed. It is in your gift bank and arrives with your next character load.");
    EXPECT_FALSE(w.claimPending);
    EXPECT_EQ(w.view.rows.size(), 3u); // no reward row and no Claim any more
    EXPECT_FALSE(w.view.hasAction);

    // "Don't show automatically" turns the option off and closes.
    placed = Placed(w.view);
    // The lost row moved the strip from 276 up to 224, so the point is worked out anew; offset 50
    // lies in columns 12 to 161.
    const auto [dx, dy] = ButtonPoint(placed, 50);
    // Both are set first so that the checks below prove the click cleared them.
    w.option = w.optionEdit = true;
    click = native::HandleWelcomeBackClick(w, placed, dx, dy, 10200);
    EXPECT_TRUE(click.optionTurnedOff);
    EXPECT_FALSE(w.option);
    EXPECT_FALSE(w.optionEdit);
    EXPECT_FALSE(w.view.visible);
}

TEST(ClaimResults, Texts)
{
    EXPECT_EQ(native::RewardClaimResultText({0, 1, 0}), u"This reward was already claimed.");
    EXPECT_EQ(native::RewardClaimResultText({0, 2, 0}), u"This reward is not available yet.");
    EXPECT_EQ(native::RewardClaimResultText({0, 3, 0}),
              u"Your gift bank is full. Make room and the reward will still be here.");
    // A code without a text of its own, here 9, reads like 255.
    EXPECT_EQ(native::RewardClaimResultText({0, 9, 0}), native::RewardClaimResultText({0, 255, 0}));
}

TEST(AscensionLabels, NumeralsLabelsAndColours)
{
    const std::pair<std::uint16_t, std::u16string> numerals[] = {
        {0, u""}, {4, u"IV"}, {9, u"IX"}, {14, u"XIV"}, {1994, u"MCMXCIV"}, {3999, u"MMMCMXCIX"}};
    for (const auto& [n, text] : numerals)
        EXPECT_EQ(native::AscensionNumeral(n), text);
    // Thousands are plain repeated M with no upper limit in this range: 65535 starts with 65 of
    // them.
    EXPECT_EQ(native::AscensionNumeral(65535).substr(0, 65), std::u16string(65, u'M'));
    EXPECT_EQ(native::CharacterModeLabel(0), u"Ultimate");
    EXPECT_EQ(native::CharacterModeLabel(3), u"Ascension III");
    EXPECT_EQ(native::RosterModeLabel(2, 80, 0), u"Basic, Ascension available");
    EXPECT_EQ(native::RosterModeLabel(3, 80, 0), u"Ultimate, next available");
    EXPECT_EQ(native::RosterModeLabel(1, 85, 0), u"Basic");
    // This call and the next differ only in level, 79 against 90, and the higher one gains "next
    // available". The line above shows that level is not enough: 85 with a first value of 1 stays
    // plain "Basic".
    EXPECT_EQ(native::RosterModeLabel(3, 79, 2), u"Ascension II");
    EXPECT_EQ(native::RosterModeLabel(3, 90, 2), u"Ascension II, next available");
    EXPECT_EQ(native::ModeBadgeColour(9), 0xFFD8C8C8u);
    EXPECT_EQ(native::ModeBadgeColour(6), 0xFFD88CFFu);
}

TEST(Ascension, ViewsAndTexts)
{
    // The third value is the token count and the last the experience bonus in percent, as the row
    // texts below show.
    const native::AscensionRecord basic{false, 0, 1, 0, 25};
    ClaimWindowView v = native::AscensionView(basic, false);
    EXPECT_EQ(v.title, u"Basic");
    EXPECT_EQ(v.subtitle, u"No Ascension yet");
    EXPECT_FALSE(v.offerDontShow);
    // Ends the test on a wrong count, since the next lines index the rows.
    ASSERT_EQ(v.rows.size(), 4u);
    EXPECT_EQ(v.rows[1].value, u"1 Ascension Token");
    EXPECT_EQ(v.rows[2].value, u"+25% experience below level 80");
    v = native::AscensionView(basic, true);
    // The confirm view names the step to come, so a character with no Ascension is asked about I.
    EXPECT_EQ(v.title, u"Ascend to I?");
    EXPECT_EQ(v.actionLabel, u"Confirm");
    EXPECT_EQ(v.rows[3].value, u"Ultimate, Ascension I, 1 Ascension Token");
    // The fourth value, 3, is a refusal: it disables the button and supplies the last row's text.
    const native::AscensionRecord refused{true, 2, 5, 3, 0};
    v = native::AscensionView(refused, false);
    EXPECT_FALSE(v.actionEnabled);
    EXPECT_EQ(v.rows.back().value, u"This character's mode can not Ascend.");
    EXPECT_EQ(v.rows.size(), 3u);
    v = native::AscensionJourneyView({true, 2, 5, 0, 0});
    EXPECT_EQ(v.title, u"Ultimate journey complete");
    EXPECT_EQ(v.subtitle, u"Ascension II complete. Ascension III is available.");
    EXPECT_EQ(v.rows[0].label, u"Your choice");
    EXPECT_EQ(v.actionLabel, u"Ascend again");
    EXPECT_EQ(native::AscensionResultText({0, 0, 3, 2}),
              u"Ascension III complete: Ultimate, level 1, 2 Ascension Tokens. Journey rewards arrive in your gift "
              u"bank every 10 levels.");
    EXPECT_EQ(native::AscensionResultText({1, 6, 0, 0}), u"First take off gear above level 1.");
    // A status with no text of its own falls back to a general line.
    EXPECT_EQ(native::AscensionStatusText(77), u"Ascension is not available.");
}

TEST(Ascension, OpenConfirmAscendAndAnswer)
{
    native::AscensionWindow w;
    // Flags 0x01 get a chat line and no request, while 0x80 below gets the request.
    native::AscensionAction action = native::OpenAscensionWindow(w, 0x01);
    ASSERT_EQ(action.chat.size(), 1u);
    EXPECT_EQ(action.chat[0], u"Ascension needs the updated server.");
    EXPECT_FALSE(action.request);

    action = native::ToggleAscensionWindow(w, 0x80);
    ASSERT_TRUE(action.request);
    EXPECT_EQ(action.request->opcode, 0xFE53);
    EXPECT_FALSE(w.view.visible); // nothing until the record arrives
    // The awaited record opens the window, and its status of 0 also gives the availability line.
    std::vector<std::u16string> chat = native::UpdateAscensionWindow(w, native::AscensionRecord{false, 0, 0, 0, 0}, {}, 0);
    ASSERT_TRUE(w.view.visible);
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0], u"Ascension is available: open Ascension on the bottom bar.");

    // The point comes from a placed snapshot, which is taken again after each press because the
    // confirm view may have other rows.
    ClaimWindowView placed = Placed(native::SnapshotAscensionWindow(w));
    auto [ax, ay] = ButtonPoint(placed, 200);
    action = native::HandleAscensionClick(w, placed, ax, ay, 500);
    EXPECT_FALSE(action.request); // the first press only asks
    EXPECT_TRUE(w.confirmMode);
    placed = Placed(native::SnapshotAscensionWindow(w));
    std::tie(ax, ay) = ButtonPoint(placed, 200);
    // The time's upper half is 5 and its lower half 2, and the payload expected below starts with
    // the two folded into 7.
    action = native::HandleAscensionClick(w, placed, ax, ay, 0x0000000500000002ull);
    ASSERT_TRUE(action.request);
    EXPECT_EQ(action.request->opcode, 0xFE51);
    EXPECT_EQ(action.request->payload, (std::vector<std::uint8_t>{7, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(native::SnapshotAscensionWindow(w).actionEnabled);

    // No answer within 10 s: the not-confirmed line and the button again.
    chat = native::UpdateAscensionWindow(w, std::nullopt, {}, 0x0000000500000002ull + 10001);
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0], native::AscensionResultText({3, 0, 0, 0}));
    EXPECT_TRUE(native::SnapshotAscensionWindow(w).actionEnabled);

    // A success result and a higher record in the same tick each give a success line.
    w.ascendPending = true;
    chat = native::UpdateAscensionWindow(w, native::AscensionRecord{true, 1, 1, 2, 0}, {{0, 0, 1, 1}}, 0);
    ASSERT_EQ(chat.size(), 2u);
    EXPECT_EQ(chat[0], chat[1]);
    EXPECT_FALSE(w.view.visible); // a result closes the window

    // Reaching level 80 opens the journey view by itself.
    chat = native::UpdateAscensionWindow(w, native::AscensionRecord{true, 1, 1, 0, 0}, {}, 0);
    EXPECT_TRUE(w.view.visible);
    EXPECT_EQ(w.view.title, u"Ultimate journey complete");
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0], w.view.subtitle);

    // Close.
    placed = Placed(native::SnapshotAscensionWindow(w));
    // Offset 300 lies in the Close button's columns, 268 to 347.
    const auto [cx, cy] = ButtonPoint(placed, 300);
    EXPECT_TRUE(native::HandleAscensionClick(w, placed, cx, cy, 0).consumed);
    EXPECT_FALSE(w.view.visible);
}

} // namespace
