/*
 * Checks the tracker's rules on hand-made quests, with lambdas in place of the name tables and the
 * settings. The first test follows a log through BuildQuestTrackerView to its rows and height, the
 * second covers the cases that show nothing, and the third covers the default place, the fold
 * setting and the press areas. The expected numbers are written out, so a change of a layout
 * constant must be matched here.
 */
#include "client/features/quests/quest_tracker.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Quest q kills two kinds of monster (kill goals 3 and 2, tracked), or, with trackItems only,
// collects two of item 0x0105.
NpcQuestData TrackerQuests(std::size_t count)
{
    NpcQuestData data;
    for (std::size_t i = 0; i < count; ++i)
    {
        QuestRecord quest;
        // Ids start at 1, so a table of eight holds quests 1 to 8 and the ids 9 and 42 used below
        // are unknown.
        quest.questId = static_cast<std::uint16_t>(i + 1);
        quest.title = u"Quest " + std::u16string(1, static_cast<char16_t>(u'A' + i));
        quest.trackItems = 1;
        quest.killTarget1 = 7;
        quest.killCount1 = 3;
        quest.killTarget2 = 99; // not in the monster table
        quest.killCount2 = 2;
        data.quests.push_back(quest);
    }
    return data;
}

// Keys other than these two give an empty name, which makes the rows fall back to their generic
// words.
QuestTrackerNames Names()
{
    return {[](std::uint32_t key) { return key == 0x0105 ? std::u16string(u"Wolf Pelt") : std::u16string(); },
            [](std::uint32_t monster) { return monster == 7 ? std::u16string(u"Grey Wolf") : std::u16string(); }};
}

TEST(QuestTracker, EntriesNamesAndTheRestCounted)
{
    const NpcQuestData data = TrackerQuests(8);
    QuestLog log;
    log.loaded = true;
    // Eight ids less the unknown 42 leave seven: six are listed and one is counted as hidden.
    for (std::uint16_t q : {1, 2, 3, 42, 4, 5, 6, 7}) // 42 is not in the table: skipped
        log.active.push_back({q, 0, {1, 5, 0}});
    const QuestTrackerView view = BuildQuestTrackerView(&data, log, {}, Names(), false);
    ASSERT_TRUE(view.shown);
    ASSERT_EQ(view.entries.size(), 6u);
    EXPECT_EQ(view.hidden, 1);
    const QuestTrackerEntry& first = view.entries[0];
    EXPECT_EQ(first.title, u"Quest A");
    EXPECT_EQ(first.state, 3); // the first kill count is not reached
    ASSERT_EQ(first.lines.size(), 2u);
    EXPECT_EQ(first.lines[0].name, u"Grey Wolf");
    EXPECT_EQ(first.lines[0].current, 1);
    EXPECT_EQ(first.lines[0].required, 3);
    EXPECT_EQ(first.lines[1].name, u"Monster"); // unknown monster
    // The goal of this line is 2; the count is shown as it stands and not cut to the goal.
    EXPECT_EQ(first.lines[1].current, 5);
    // 32 + 6 x (22 + 30) + 15 + 2.
    EXPECT_EQ(QuestTrackerHeight(view), 32 + 6 * 52 + 15 + 2);

    // The same seven quests, to show that the rows add nothing to a folded window.
    QuestTrackerView folded = BuildQuestTrackerView(&data, log, {}, Names(), true);
    EXPECT_EQ(QuestTrackerHeight(folded), 26);

    // A done quest, item and player-kill lines.
    NpcQuestData other = TrackerQuests(1);
    // Type 1, number 5, two pieces: the key is 1 << 8 | 5 = 0x0105, the one Names() knows as the
    // pelt.
    other.quests[0].requiredItems[0] = {1, 5, 2};
    other.quests[0].completionKind = 3;
    other.quests[0].killGoal = 4;
    QuestLog done;
    done.loaded = true;
    // Four player kills meet the goal of 4, so the empty bags alone keep this quest from being
    // done.
    done.active.push_back({1, 0, {4, 0, 0}});
    AuthoritativeInventory bags;
    const QuestTrackerView view2 = BuildQuestTrackerView(&other, done, bags, Names(), false);
    ASSERT_EQ(view2.entries.size(), 1u);
    // The kill targets set by TrackerQuests give no lines here; the item and the player kills make
    // up the two.
    ASSERT_EQ(view2.entries[0].lines.size(), 2u);
    EXPECT_EQ(view2.entries[0].lines[0].name, u"Wolf Pelt");
    EXPECT_EQ(view2.entries[0].lines[1].name, u"Player kills");
    EXPECT_EQ(view2.entries[0].lines[1].current, 4);
    EXPECT_EQ(view2.entries[0].state, 3); // the pelts are not held
    EXPECT_EQ(QuestTrackerHeight(view2), 32 + 22 + 30 + 2);
}

TEST(QuestTracker, NothingWithoutDataOrQuests)
{
    const NpcQuestData data = TrackerQuests(1);
    QuestLog log;
    log.loaded = true;
    EXPECT_FALSE(BuildQuestTrackerView(&data, log, {}, Names(), false).shown);
    // Quest 1 is in the table, so the next check fails for the null data alone.
    log.active.push_back({1, 0, {}});
    EXPECT_FALSE(BuildQuestTrackerView(nullptr, log, {}, Names(), false).shown);
    log.active = {{9, 0, {}}};
    EXPECT_FALSE(BuildQuestTrackerView(&data, log, {}, Names(), false).shown);
}

TEST(QuestTracker, PlaceFoldSettingAndPresses)
{
    // 1024 - 244 = 780, and 392 + 86 = 478 fits into 768. In the next case 392 + 400 = 792 passes
    // 700, so y becomes 700 - 400 = 300. In the last, 200 - 244 is negative and x stops at 0.
    EXPECT_EQ(QuestTrackerDefaultPosition(1024, 768, 86), (std::array<std::int32_t, 2>{780, 392}));
    EXPECT_EQ(QuestTrackerDefaultPosition(1000, 700, 400), (std::array<std::int32_t, 2>{756, 300}));
    EXPECT_EQ(QuestTrackerDefaultPosition(200, 700, 26), (std::array<std::int32_t, 2>{0, 392}));

    // Answers for the exact section and key and for nothing else, so a misspelt name in the loader
    // would fail the "TRUE" case.
    const auto reading = [](std::optional<std::u16string> value)
    {
        return [value](std::u16string_view section, std::u16string_view key) -> std::optional<std::u16string>
        { return section == u"QUILLMERE" && key == u"QUESTMINI_FOLD" ? value : std::nullopt; };
    };
    EXPECT_TRUE(LoadQuestTrackerFold(reading(u"TRUE")));
    // The comparison is exact, so lower case counts as not folded.
    EXPECT_FALSE(LoadQuestTrackerFold(reading(u"true")));
    EXPECT_FALSE(LoadQuestTrackerFold(reading(u"")));
    EXPECT_FALSE(LoadQuestTrackerFold(reading(std::nullopt)));

    QuestTrackerView view;
    view.shown = true;
    view.x = 100;
    view.y = 50;
    view.entries.push_back({u"Q", 3, {{u"a", 0, 1}}}); // height 32 + 37 + 2 = 71
    struct Case
    {
        std::int32_t x, y;
        QuestTrackerPress press;
    };
    // With the corner at 100,50 the fold square runs from 312,54 to 329,71. The far corner 336,121
    // is still inside, being 236 to the right and 71 down; one pixel further either way is
    // outside.
    for (const Case& c : {Case{312, 54, QuestTrackerPress::Fold}, Case{329, 71, QuestTrackerPress::Fold},
                          Case{330, 71, QuestTrackerPress::Drag}, Case{311, 54, QuestTrackerPress::Drag},
                          Case{100, 50, QuestTrackerPress::Drag}, Case{336, 121, QuestTrackerPress::Drag},
                          Case{337, 60, QuestTrackerPress::Outside}, Case{200, 122, QuestTrackerPress::Outside},
                          Case{99, 60, QuestTrackerPress::Outside}})
        EXPECT_EQ(QuestTrackerPressAt(view, c.x, c.y), c.press) << c.x << "," << c.y;
    // The point tested next lies within the box, so the answer comes from the shown flag alone.
    view.shown = false;
    EXPECT_EQ(QuestTrackerPressAt(view, 150, 60), QuestTrackerPress::Outside);
}

} // namespace
} // namespace native
