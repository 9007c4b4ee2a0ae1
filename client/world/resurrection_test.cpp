/*
 * Checks the resurrection rules from the pure functions up to the stateful DeathDialog. Tables fix
 * which dialog a set of facts chooses and what a button press answers, and small cases cover place
 * checks, countdown arithmetic, placeholder filling, level-change parsing and the bag search. The
 * last test drives one DeathDialog through waiting, opening, counting down, a press and closing.
 * Its steps build on the state left by the steps before and take their time from a hand-kept
 * millisecond value.
 */
#include "client/world/resurrection.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace native
{
namespace
{

TEST(ResurrectionTest, DialogChoiceTable)
{
    struct Case
    {
        ResurrectionFacts facts;
        ResurrectionDialog expected;
    };
    // Neighbouring rows differ in few fields to show which one decides. Rows two and three differ
    // in the third fact alone: 0 gives {6, 800} and 3 gives {5, 800}. Rows seven and eight differ
    // in the last fact alone: 7 gives 10066 and 108 gives 10067.
    const Case cases[] = {
        {{1, false, 0, false, 105}, {2, 10067}}, {{1, false, 0, true, 7}, {6, 800}},
        {{1, false, 3, true, 7}, {5, 800}},      {{2, false, 0, false, 7}, {5, 800}},
        {{0, false, 0, true, 7}, {3, 10067}},    {{0, false, 0, false, 7}, {2, 10067}},
        {{0, false, 3, false, 7}, {2, 10066}},   {{0, false, 3, false, 108}, {2, 10067}},
        {{1, true, 3, false, 7}, {2, 10067}}, // blocked: the item does not count
        {{1, true, 0, true, 7}, {3, 10067}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ChooseResurrectionDialog(cases[i].facts), cases[i].expected) << "case " << i;
}

TEST(ResurrectionTest, ButtonsAnswerTable)
{
    struct Case
    {
        std::uint8_t kind;
        std::uint32_t button;
        std::uint8_t identity, hasItem;
        bool send;
        std::uint8_t value;
        std::optional<std::uint8_t> followUp;
    };
    // Kind 5 with identity 0 sends nothing and leads to kind 7, whose buttons 1 and 2 then send 4
    // and 5. Button 2 on kinds 3 and 6 sends 3 and leads to kind 4.
    const Case cases[] = {
        {7, 1, 0, 0, true, 4, {}},  {7, 2, 0, 0, true, 5, {}}, {2, 1, 0, 0, true, 2, {}},
        {5, 1, 0, 1, false, 0, 7},  {5, 1, 3, 1, true, 4, {}}, {6, 1, 0, 2, true, 4, {}},
        {3, 2, 0, 0, true, 3, 4},   {6, 2, 0, 0, true, 3, 4},  {2, 2, 0, 0, false, 0, {}},
        {2, 3, 0, 0, false, 0, {}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        const ResurrectionAnswer a = AnswerResurrectionDialog(c.kind, c.button, c.identity, c.hasItem);
        EXPECT_EQ(a.send, c.send) << "case " << i;
        EXPECT_EQ(a.requestValue, c.value) << "case " << i;
        EXPECT_EQ(a.hasFollowUp, c.followUp.has_value()) << "case " << i;
        if (c.followUp)
        {
            EXPECT_EQ(a.followUp.kind, *c.followUp) << "case " << i;
        }
        // An empty optional compares unequal to 4, so the rows without a follow-up also demand
        // that the countdown is not restarted.
        EXPECT_EQ(a.restartCountdown, c.followUp == 4) << "case " << i;
    }
    // The value goes out low byte first, which is why the press test below can read the choice
    // from payload[0].
    EXPECT_EQ(BuildResurrectionRequest(0x01020304).payload, (std::vector<std::uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(BuildResurrectionRequest(2).opcode, 0x0553);
}

TEST(ResurrectionTest, PlacesCountdownsAndTexts)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(IsValidResurrectionPlace({1, 4, 0, 5.0f, nan, 6.0f})) << "y counts only for kind 5";
    EXPECT_FALSE(IsValidResurrectionPlace({1, 5, 0, 5.0f, nan, 6.0f}));
    EXPECT_FALSE(IsValidResurrectionPlace({1, 2, 0, 5.0f, 0.0f, 6.0f}));
    EXPECT_FALSE(IsValidResurrectionPlace({1, 3, 0, 2000000.0f, 0.0f, 6.0f}));

    // One millisecond is left of 180 seconds and still shows as 1. Past the end the result stays
    // at 0 instead of wrapping.
    EXPECT_EQ(RemainingSeconds(180, 179999), 1);
    EXPECT_EQ(RemainingSeconds(180, 181000), 0);
    std::uint32_t elapsed = 0, last = 1000;
    // 999 ms are less than a second, so nothing is added and last has to stay at 1000. The next
    // call can then count the full 2500 - 1000 = 1500 ms, remainder included.
    AccumulateWholeSeconds(elapsed, last, 1999);
    EXPECT_EQ(elapsed, 0u);
    AccumulateWholeSeconds(elapsed, last, 2500);
    EXPECT_EQ(elapsed, 1500u);
    EXPECT_EQ(last, 2500u);

    // One call fills the first placeholder and leaves the second as it stands.
    EXPECT_EQ(FillValuePlaceholder("Level <v>! <v>", 42), "Level 42! <v>");
    EXPECT_EQ(FillValuePlaceholder("no value", 42), "no value");

    // The payload is the id in four bytes, low byte first, then the level. Opcode 0x051E sets
    // secondForm, and a payload too short for these fields throws.
    const LevelChangeFrame change = ParseLevelChange({0x051E, {1, 0, 0, 0, 12}});
    EXPECT_EQ(change.characterId, 1u);
    EXPECT_EQ(change.level, 12);
    EXPECT_TRUE(change.secondForm);
    EXPECT_THROW(ParseLevelChange({0x0509, {}}), std::runtime_error);
}

TEST(ResurrectionTest, ItemSearchSkipsTheEquipmentGroup)
{
    // Six groups of 24 slots: index 3 lies in the first group, which the search skips, while 30,
    // 35 and 40 lie in the second.
    std::vector<BagSlotItem> slots(6 * 24);
    slots[3] = {true, 1, 1};  // equipment: never counts
    slots[30] = {true, 2, 2}; // ordinary
    slots[40] = {true, 3, 3}; // a resurrection item of the second form
    // Stands in for the item tables: type 1 is an item of the first form, type 3 one of the
    // second, and other types do not count.
    const ResurrectionItemClassifier classify = [](std::uint8_t type, std::uint8_t) -> std::pair<char, bool>
    {
        return type == 3   ? std::make_pair('q', true)
               : type == 1 ? std::make_pair('%', false)
                           : std::make_pair('a', false);
    };
    EXPECT_EQ(FindResurrectionItem(slots, classify), 2);
    // Slot 35 comes before slot 40, so the answer changes from 2 to 1 although both items are
    // present.
    slots[35] = {true, 1, 0};
    EXPECT_EQ(FindResurrectionItem(slots, classify), 1) << "the first match wins";
    EXPECT_EQ(FindResurrectionItem(std::vector<BagSlotItem>(24, {true, 1, 1}), classify), 0);
}

TEST(ResurrectionTest, DeathDialogOpensAfterItsDelayAndCountsDown)
{
    DeathDialog d;
    int asked = 0;
    // Counting the calls shows that the facts are asked for once, at the opening, and not on the
    // waiting frames or during the countdown.
    auto facts = [&]
    {
        ++asked;
        return ResurrectionFacts{0, false, 0, true, 7};
    };
    std::uint32_t now = 0;
    // Thirty steps of 0.1 seconds keep the dialog shut; the step after them opens it.
    for (int frame = 0; frame < 30; ++frame, now += 100)
        EXPECT_FALSE(d.step(true, 0.1f, now, facts)) << "frame " << frame;
    EXPECT_FALSE(d.open);
    EXPECT_TRUE(d.step(true, 0.1f, now, facts));
    EXPECT_TRUE(d.open);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(d.dialog, (ResurrectionDialog{3, 10067}));
    EXPECT_EQ(d.remainingSeconds(), 180);
    // 2500 ms hold two whole seconds, so 180 falls to 178.
    d.step(true, 0.1f, now + 2500, facts);
    EXPECT_EQ(d.remainingSeconds(), 178);
    EXPECT_EQ(asked, 1);

    // Waiting sends 3 and restarts at 30 seconds with the follow-up.
    const std::optional<WorldPacket> wait = d.press(2, 0, 0, now + 3000);
    ASSERT_TRUE(wait);
    EXPECT_EQ(wait->payload[0], 3);
    EXPECT_EQ(d.dialog.kind, 4);
    EXPECT_EQ(d.remainingSeconds(), 30);
    EXPECT_EQ(d.state, 3) << "a sent choice ends the waiting for a new dialog";
    EXPECT_TRUE(d.open);
    // The new countdown runs from the press at now + 3000, so two seconds have passed and 30 falls
    // to 28.
    d.step(true, 0.1f, now + 5000, facts);
    EXPECT_EQ(d.remainingSeconds(), 28) << "the waiting dialog counts down as well";

    // A false first argument closes the dialog and clears both state and timer, so a later opening
    // waits its full delay again.
    d.step(false, 0.1f, now + 4000, facts);
    EXPECT_FALSE(d.open);
    EXPECT_EQ(d.state, 0);
    EXPECT_EQ(d.timer, 0.0f);
}

} // namespace
} // namespace native
