/*
 * Drives the stat window through presses, releases and updates at pixel positions, then checks the
 * state, the outcome and the built packet. Window-relative positions are shifted by the default
 * corner, so the tests depend on no position being stored and on the rectangles in
 * StatWindowPartAt. Timestamps are passed in as plain numbers, which makes the repeat exact
 * without waiting. The number helpers and the filled frame are checked directly, with stand-alone
 * callbacks for messages and text widths.
 */
#include "client/features/character/stat_window.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

constexpr std::int32_t kClientWidth = 1280;
// The default corner: (client width - 596, 150).
constexpr std::int32_t kOx = kClientWidth - 596, kOy = 150;

// Mode 1 and class 0 must stay in step with the preset row that OpenWindow fills, or the automatic
// tests find other ratios.
StatCharacterRecord Character(std::int32_t points)
{
    StatCharacterRecord record;
    record.level = 10;
    record.availablePoints = points;
    record.mode = 1;
    record.classIndex = 0;
    record.name = u"Rin";
    return record;
}

// Row 6 is the one PresetRow picks for mode 1 and class 0. Its ratios sum to 5, the cost of one
// round in the tests below.
StatWindowState OpenWindow()
{
    StatWindowState state;
    state.open = true;
    state.presets[6] = {3, 1, 0, 0, 0, 1};
    return state;
}

// Presses and releases on the same spot at time 0, which is what a button needs to run. The
// outcome handed back is that of the release, since requests and closing are reported there.
void Click(StatWindowState& state, const StatCharacterRecord& record, std::int32_t x, std::int32_t y,
           StatWindowOutcome* released = nullptr)
{
    PressStatWindow(state, record, kOx + x, kOy + y, false, kClientWidth, 0, false);
    const StatWindowOutcome outcome = ReleaseStatWindow(state, record, kOx + x, kOy + y, kClientWidth, false);
    if (released != nullptr)
        *released = outcome;
}

TEST(StatWindow, HoldingPlusRepeatsEvery100MsWhilePointsRemain)
{
    const StatCharacterRecord record = Character(13);
    StatWindowState state = OpenWindow();
    Click(state, record, 200, 160); // distribute
    ASSERT_TRUE(state.allocation.active);
    // Plus of row 1 at x 254..275, y 225..246.
    PressStatWindow(state, record, kOx + 260, kOy + 230, false, kClientWidth, 1000, false);
    // The press at 1000 already placed one point. Steps follow at 1100, 1200 and 1300, while 1050
    // and 1350 come before the next deadline, so 4 points are placed and 9 of 13 remain.
    for (std::uint64_t t : {1050u, 1100u, 1200u, 1300u, 1350u})
        UpdateStatWindow(state, kOx + 260, kOy + 230, kClientWidth, t);
    EXPECT_EQ(state.allocation.pending[1], 4);
    EXPECT_EQ(state.allocation.remaining, 9);
    ReleaseStatWindow(state, record, kOx + 260, kOy + 230, kClientWidth, false);

    // Leaving the button stops the repeat; at 0 remaining plus does nothing.
    state.allocation.remaining = 0;
    // The repeat fires here too, but addPoint refuses with nothing remaining, so the row keeps its
    // 4 points.
    PressStatWindow(state, record, kOx + 260, kOy + 230, false, kClientWidth, 2000, false);
    EXPECT_EQ(state.allocation.pending[1], 4);
    // The point (10, 10) is off the button, which ends the press without a release.
    UpdateStatWindow(state, kOx + 10, kOy + 10, kClientWidth, 2100);
    EXPECT_FALSE(state.pressActive);
}

TEST(StatWindow, AutomaticSpendsWholeRoundsOfThePreset)
{
    StatWindowState state = OpenWindow();
    const StatCharacterRecord record = Character(13);
    Click(state, record, 200, 160); // distribute
    StatWindowOutcome outcome;
    // The same spot as the click before: with an allocation running, the shared rectangle now
    // means Automatic.
    Click(state, record, 200, 160, &outcome); // automatic
    EXPECT_FALSE(outcome.presetTooSmall);
    // 13 points cover two rounds of 5, so the ratios are doubled and 3 points are left over.
    EXPECT_EQ(state.allocation.pending, (std::array<std::int32_t, 6>{6, 2, 0, 0, 0, 2}));
    EXPECT_EQ(state.allocation.remaining, 3);

    // Confirm sends the narrow 0x0208 and ends the allocation.
    Click(state, record, 160, 400, &outcome);
    ASSERT_TRUE(outcome.request.has_value());
    EXPECT_EQ(outcome.request->opcode, 0x0208);
    EXPECT_EQ(outcome.request->payload, (std::vector<std::uint8_t>{6, 0, 2, 0, 0, 0, 0, 0, 0, 0, 2, 0}));
    EXPECT_FALSE(state.allocation.active);

    // Four points do not cover a round: message 902, nothing changes.
    const StatCharacterRecord few = Character(4);
    // Confirm ended the earlier allocation, so this click distributes again, now with 4 points,
    // and the next one is Automatic.
    Click(state, few, 200, 160);
    Click(state, few, 200, 160, &outcome);
    EXPECT_TRUE(outcome.presetTooSmall);
    EXPECT_EQ(state.allocation.remaining, 4);
}

TEST(StatWindow, ConfirmWithNothingPendingSendsNothingAndWideValuesTakeFourBytes)
{
    StatWindowState state = OpenWindow();
    const StatCharacterRecord record = Character(3);
    StatWindowOutcome outcome;
    Click(state, record, 200, 160);
    // Nothing was placed, so Confirm ends the allocation without building a packet.
    Click(state, record, 160, 400, &outcome);
    EXPECT_FALSE(outcome.request.has_value());

    EXPECT_EQ(BuildStatPointRequest({1, 0, 2, 0, 0, 0}, false).payload,
              (std::vector<std::uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(BuildStatPointRequest({1, 0, 2, 0, 0, 0}, true).payload.size(), 24u);
}

TEST(StatWindow, ShiftClickAsksThePointReportAndBlankAreasAreTaken)
{
    StatWindowState state = OpenWindow();
    const StatCharacterRecord record = Character(3);
    EXPECT_TRUE(PressStatWindow(state, record, kOx + 100, kOy + 30, true, kClientWidth, 0, false).askPointReport);
    // x 600 lies beyond the last window column, 579, so the press is left to others.
    EXPECT_FALSE(PressStatWindow(state, record, kOx + 600, kOy, false, kClientWidth, 0, false).taken);

    // A bare part is the window's (the window manager carries it from there); nothing is run.
    const StatWindowOutcome bare =
        PressStatWindow(state, record, kOx + 100, kOy + 30, false, kClientWidth, 0, false);
    EXPECT_TRUE(bare.taken);
    EXPECT_FALSE(bare.request.has_value());
    // The bare press stored no part, so this release has nothing to run and the window stays open.
    EXPECT_FALSE(ReleaseStatWindow(state, record, kOx + 100, kOy + 30, kClientWidth, false).closed);
    EXPECT_TRUE(state.open);

    // The close button closes and resets the allocation.
    state.allocation.begin(5);
    StatWindowOutcome outcome;
    PressStatWindow(state, record, kOx + 550, kOy + 20, false, kClientWidth, 0, false);
    outcome = ReleaseStatWindow(state, record, kOx + 550, kOy + 20, kClientWidth, false);
    EXPECT_TRUE(outcome.closed);
    EXPECT_FALSE(state.open);
    EXPECT_FALSE(state.allocation.active);
}

TEST(StatWindow, MessageNumberHelpers)
{
    // The cases sit on the edges: 0 is below the first rank, 49 is just short of the second,
    // 150000 ends the first tier and 200000 starts the second with the same name number. 1000000
    // has a name but no tier.
    const struct
    {
        std::uint32_t kills;
        bool found;
        std::uint32_t tier, name;
    } ranks[] = {{0, false, 0, 0},         {1, true, 5450, 5389},       {150000, true, 5450, 5403},
                 {200000, true, 5451, 5389}, {1000000, true, 0, 5404}, {49, true, 5450, 5389}};
    for (const auto& c : ranks)
    {
        const KillRank rank = KillRankTitle(c.kills);
        EXPECT_EQ(rank.found, c.found) << c.kills;
        EXPECT_EQ(rank.tier, c.tier) << c.kills;
        EXPECT_EQ(rank.name, c.name) << c.kills;
    }
    // 200000 kills is rank 15, the last cell of the left column; 250000 is rank 16, the first of
    // the right.
    EXPECT_EQ(KillRankIconRect(200000), (std::array<float, 4>{0.0f, 0.9375f, 0.5f, 1.0f}));
    EXPECT_EQ(KillRankIconRect(250000), (std::array<float, 4>{0.5f, 0.0f, 1.0f, 0.0625f}));
    EXPECT_EQ(AttackSpeedMessageId(9), 5280u);
    EXPECT_EQ(AttackSpeedMessageId(10), 5280u);
    EXPECT_EQ(MoveSpeedMessageId(2), 5276u);
    EXPECT_EQ(MoveSpeedMessageId(5), 5282u);
    EXPECT_EQ(ExperienceBarWidth(500, 400, 600), 91);
    EXPECT_EQ(ExperienceBarWidth(900, 400, 600), 183);
    EXPECT_EQ(ExperienceBarWidth(500, 600, 600), 0);
    EXPECT_EQ(GaugeBarWidth(150, 100), 68);
    EXPECT_EQ(GaugeBarWidth(5, 0), 0);
}

TEST(StatWindow, FrameCentresTextsAndShowsPendingPointsAndBonuses)
{
    StatWindowState state = OpenWindow();
    StatCharacterRecord record = Character(13);
    record.values[0] = 20;
    record.bonuses[0] = 5;
    record.bonuses[2] = -3;
    record.bonusValid = true;
    record.counters[0] = 60;
    // Turns a number into "m" and its last digit, so looked-up texts are never empty and have a
    // known length.
    const auto messages = [](std::uint32_t id) { return u"m" + std::u16string(1, char16_t(u'0' + id % 10)); };
    const auto measure = [](const std::u16string& t) { return static_cast<std::int32_t>(t.size()) * 6; };
    state.allocation.begin(13);
    state.allocation.addPoint(0);

    // The pointer rests on the shared rectangle during an allocation with no press, so Automatic
    // is hovered and the preset list appears.
    const StatWindowFrame frame = FillStatWindowFrame(state, record, kOx + 200, kOy + 160, kClientWidth, messages, measure);
    ASSERT_TRUE(frame.shown);
    EXPECT_EQ(frame.automaticState, 1);
    EXPECT_TRUE(frame.presetShown);
    EXPECT_EQ(frame.stats[0], 20);
    EXPECT_EQ(frame.bonuses[0], 5);
    EXPECT_EQ(frame.bonuses[1], -3); // row 1 is record stat 2
    EXPECT_EQ(frame.remainingPoints, 12);
    // "Lv.10 Rin": 9 characters, 54 pixels, centred in (76, 52, 135).
    const StatTextItem& title = frame.texts.front();
    EXPECT_EQ(title.text, u"Lv.10 Rin");
    EXPECT_EQ(title.x, kOx + 76 + (135 - 54) / 2);
    EXPECT_EQ(title.y, kOy + 54);
    bool yellowPlus = false, redMinus = false, pendingRow = false;
    // Searches the whole list, so the order of the texts does not matter. The pending row reads 21
    // from the stat of 20 plus the one point placed, padded to three characters.
    for (const StatTextItem& item : frame.texts)
    {
        yellowPlus |= item.text == u" + 5" && item.colour == 0xFFFFFF00u;
        redMinus |= item.text == u" - 3" && item.colour == 0xFFFF0000u;
        pendingRow |= item.text == u" 21" && item.colour == 0xFFFFFF00u && item.y == kOy + 114;
    }
    EXPECT_TRUE(yellowPlus);
    EXPECT_TRUE(redMinus);
    EXPECT_TRUE(pendingRow);
    EXPECT_FALSE(frame.rankTitle.empty());
}

} // namespace
} // namespace native
