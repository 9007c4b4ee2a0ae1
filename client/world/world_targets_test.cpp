// The target list and selection: the refresh's order, duplicates and re-finding, tab targeting
// with its wrap, the selection history and the mouse's pick volumes.

#include "client/world/world_targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

namespace native
{
namespace
{

TargetCandidate Candidate(std::int32_t kind, std::uint32_t id, float x, float z, std::uint64_t tag = 1)
{
    TargetCandidate c;
    c.kind = kind;
    c.id = id;
    c.instanceTag = tag;
    c.position = {x, 0.0f, z};
    return c;
}

TEST(WorldTargetsTest, RefreshSortsByDistanceKeepsTheFirstDuplicateAndRefindsTheCurrentTarget)
{
    WorldTargetState state;
    // Equal distances order by kind, then id; the second monster 5 is a duplicate.
    state.refresh({Candidate(kTargetNpc, 3, 2, 0), Candidate(kTargetMonster, 5, 0, 2, 7),
                   Candidate(kTargetMonster, 5, 0, 1, 8), Candidate(kTargetPlayer, 9, -2, 0),
                   Candidate(kTargetMonster, 4, 3, 4)},
                  {0, 0, 0});
    ASSERT_EQ(state.candidates.size(), 4u);
    EXPECT_EQ(state.candidates[0].kind, kTargetPlayer);
    EXPECT_EQ(state.candidates[1].kind, kTargetMonster);
    EXPECT_EQ(state.candidates[1].instanceTag, 7u);
    EXPECT_EQ(state.candidates[2].kind, kTargetNpc);
    EXPECT_DOUBLE_EQ(state.candidates[3].distance, 5.0);

    ASSERT_TRUE(state.select({kTargetMonster, 4, 1}));
    // Moved: the current record follows.
    EXPECT_FALSE(state.refresh({Candidate(kTargetMonster, 4, 6, 8)}, {0, 0, 0}));
    EXPECT_DOUBLE_EQ(state.current->distance, 10.0);
    // The same id as a new appearance is not the same target.
    EXPECT_TRUE(state.refresh({Candidate(kTargetMonster, 4, 6, 8, 2)}, {0, 0, 0}));
    EXPECT_FALSE(state.current);

    // A player is found again by id alone, and kept while missing when the predicate says so.
    state.refresh({Candidate(kTargetPlayer, 9, 1, 0)}, {0, 0, 0});
    ASSERT_TRUE(state.select({kTargetPlayer, 9, 1}));
    EXPECT_FALSE(state.refresh({Candidate(kTargetPlayer, 9, 1, 0, 55)}, {0, 0, 0}));
    EXPECT_FALSE(state.refresh({}, {0, 0, 0}, [](const TargetCandidate&) { return true; }));
    EXPECT_TRUE(state.current);
    EXPECT_TRUE(state.refresh({}, {0, 0, 0}));
}

// The list as the refresh first ordered it, whole records sorted twice: the reference the key
// sort must match.
std::vector<TargetCandidate> RecordSortedTargets(std::vector<TargetCandidate> list, const std::array<float, 3>& observer)
{
    for (TargetCandidate& candidate : list)
    {
        double sum = 0.0;
        for (int axis = 0; axis < 3; ++axis)
        {
            const double d = static_cast<double>(candidate.position[axis]) - static_cast<double>(observer[axis]);
            sum += d * d;
        }
        candidate.distance = std::sqrt(sum);
    }
    std::stable_sort(list.begin(), list.end(), [](const TargetCandidate& a, const TargetCandidate& b)
                     { return a.kind != b.kind ? a.kind < b.kind : a.id < b.id; });
    list.erase(std::unique(list.begin(), list.end(), [](const TargetCandidate& a, const TargetCandidate& b)
                           { return a.kind == b.kind && a.id == b.id; }),
               list.end());
    std::sort(list.begin(), list.end(),
              [](const TargetCandidate& a, const TargetCandidate& b)
              {
                  if (a.distance != b.distance)
                      return a.distance < b.distance;
                  return a.kind != b.kind ? a.kind < b.kind : a.id < b.id;
              });
    return list;
}

TEST(WorldTargetsTest, RefreshOrdersAsTheWholeRecordSortOverBusyFrames)
{
    // A few hundred candidates per frame on a coarse grid (many equal distances), ids drawn from
    // a small range (many duplicates of one kind and id with other tags, places and names), and
    // the crowd moving between frames while one monster stays selected.
    std::mt19937 random(77);
    std::uniform_int_distribution<int> cell(-12, 12);
    std::uniform_int_distribution<std::uint32_t> id(1, 150);
    std::uniform_int_distribution<int> kind(0, 2);
    WorldTargetState state;
    for (int frame = 0; frame < 6; ++frame)
    {
        std::vector<TargetCandidate> list;
        for (int i = 0; i < 400; ++i)
        {
            TargetCandidate c = Candidate(kind(random), id(random), 0.5f * static_cast<float>(cell(random)),
                                          0.5f * static_cast<float>(cell(random)), static_cast<std::uint64_t>(i % 3));
            c.name = u"Candidate " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
            c.details[0] = static_cast<std::uint8_t>(i);
            list.push_back(c);
        }
        const std::array<float, 3> observer{0.25f * static_cast<float>(frame), 0.0f, -0.5f};
        const std::vector<TargetCandidate> expected = RecordSortedTargets(list, observer);
        state.refresh(list, observer);
        ASSERT_EQ(expected.size(), state.candidates.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            const TargetCandidate& a = expected[i];
            const TargetCandidate& b = state.candidates[i];
            ASSERT_TRUE(a.kind == b.kind && a.id == b.id && a.instanceTag == b.instanceTag &&
                        a.position == b.position && a.name == b.name && a.distance == b.distance &&
                        a.details == b.details)
                << "frame " << frame << " place " << i;
        }
        // The current target is the record of its place in the reference list.
        if (state.current)
        {
            const auto found = std::find_if(expected.begin(), expected.end(), [&](const TargetCandidate& c)
                                            { return KeyOf(c) == KeyOf(*state.current); });
            ASSERT_NE(found, expected.end());
            EXPECT_EQ(found->details, state.current->details);
        }
        else
        {
            ASSERT_TRUE(state.select(KeyOf(state.candidates[state.candidates.size() / 2])));
        }
    }
}

TEST(WorldTargetsTest, RefreshOrdersAsTheWholeRecordSortAsAWorldCrowdMoves)
{
    // The world's own lists: monsters, NPCs and players each by id, then the own character, a
    // crowd drifting a little each frame with some leaving and arriving (the next frame starts
    // from the last one's order), the observer once jumping across the map (an order all new),
    // and a frame whose list comes in no order at all.
    std::mt19937 random(12);
    std::uniform_real_distribution<float> place(-40.0f, 40.0f);
    std::uniform_real_distribution<float> drift(-0.6f, 0.6f);
    std::uniform_int_distribution<int> chance(0, 99);
    struct Member
    {
        std::int32_t kind;
        std::uint32_t id;
        float x, z;
    };
    std::vector<Member> crowd;
    for (std::uint32_t i = 0; i < 300; ++i)
        crowd.push_back({i < 200 ? kTargetMonster : i < 280 ? kTargetNpc : kTargetPlayer, 10 + 3 * i,
                         std::round(place(random)), std::round(place(random))});
    WorldTargetState state;
    for (int frame = 0; frame < 12; ++frame)
    {
        for (Member& m : crowd)
        {
            m.x += frame % 3 == 0 ? 0.0f : drift(random); // every third frame all stand
            m.z += frame % 3 == 0 ? 0.0f : drift(random);
        }
        std::vector<TargetCandidate> list;
        for (std::int32_t kind : {kTargetMonster, kTargetNpc, kTargetPlayer})
            for (const Member& m : crowd)
                if (m.kind == kind && chance(random) >= 5)
                    list.push_back(Candidate(m.kind, m.id + static_cast<std::uint32_t>(frame % 4 == 1 ? 1 : 0),
                                             m.x, m.z));
        list.push_back(Candidate(kTargetPlayer, 5, 0.0f, 0.0f)); // the own character
        list.push_back(Candidate(kTargetMonster, 10, 1.0f, 1.0f, 9)); // a later duplicate
        if (frame == 7)
            std::shuffle(list.begin(), list.end(), random);
        const std::array<float, 3> observer{frame == 5 ? 500.0f : 0.1f * static_cast<float>(frame), 0.0f, 0.0f};
        const std::vector<TargetCandidate> expected = RecordSortedTargets(list, observer);
        state.refresh(list, observer);
        ASSERT_EQ(expected.size(), state.candidates.size()) << "frame " << frame;
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_TRUE(KeyOf(expected[i]) == KeyOf(state.candidates[i]) &&
                        expected[i].position == state.candidates[i].position)
                << "frame " << frame << " place " << i;
    }
}

TEST(WorldTargetsTest, RefreshRefusesBadInputAndChangesNothing)
{
    WorldTargetState state;
    state.refresh({Candidate(kTargetMonster, 1, 1, 0)}, {0, 0, 0});
    ASSERT_TRUE(state.select({kTargetMonster, 1, 1}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        std::vector<TargetCandidate> list;
        std::array<float, 3> observer;
        const char* text;
    } cases[] = {
        {{}, {nan, 0, 0}, "Invalid world target observer position"},
        {{Candidate(3, 2, 0, 0)}, {0, 0, 0}, "Invalid world target kind"},
        {{Candidate(kTargetMonster, 2, nan, 0)}, {0, 0, 0}, "World target requires a finite position"},
    };
    for (const Case& c : cases)
    {
        try
        {
            state.refresh(c.list, c.observer);
            ADD_FAILURE() << c.text;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), c.text);
        }
        ASSERT_EQ(state.candidates.size(), 1u);
        EXPECT_TRUE(state.current);
    }
}

TEST(WorldTargetsTest, TabTakesTheNextFartherAndWraps)
{
    const std::array<float, 3> at{0, 0, 0};
    const std::vector<TargetCandidate> monsters{Candidate(kTargetMonster, 2, 5, 0), Candidate(kTargetMonster, 1, 3, 0),
                                                Candidate(kTargetMonster, 3, 0, 3)};
    // No current target: the nearest, the lower id on a tie.
    EXPECT_EQ(NextTabTarget(at, std::nullopt, monsters, {}).monster, (TargetKey{kTargetMonster, 1, 1}));
    // From monster 1 at 3: the next farther is monster 2 at 5 (monster 3 sits at the same 3).
    EXPECT_EQ(NextTabTarget(at, monsters[1], monsters, {}).monster, (TargetKey{kTargetMonster, 2, 1}));
    // From the farthest: wrap to the nearest.
    EXPECT_EQ(NextTabTarget(at, monsters[0], monsters, {}).monster, (TargetKey{kTargetMonster, 1, 1}));
    // The only candidate is re-chosen.
    EXPECT_EQ(NextTabTarget(at, monsters[0], {monsters[0]}, {}).monster, (TargetKey{kTargetMonster, 2, 1}));
    EXPECT_FALSE(NextTabTarget(at, std::nullopt, {}, {}).monster);

    // No monster beyond the current one but a farther player: the monster wrap wins, and a
    // player nearer than that monster is added; the farther player never.
    const std::vector<TargetCandidate> players{Candidate(kTargetPlayer, 8, 9, 0), Candidate(kTargetPlayer, 7, 1, 0)};
    const TabTargetPick pick = NextTabTarget(at, monsters[0], monsters, players);
    EXPECT_EQ(pick.monster, (TargetKey{kTargetMonster, 1, 1}));
    EXPECT_EQ(pick.player, (TargetKey{kTargetPlayer, 7, 1}));
    // An NPC current target measures from 0.
    EXPECT_EQ(NextTabTarget(at, Candidate(kTargetNpc, 4, 10, 0), monsters, {}).monster,
              (TargetKey{kTargetMonster, 1, 1}));
}

TEST(WorldTargetsTest, SelectionHistorySkipsNpcsAndForgetsGonePlayers)
{
    WorldTargetState state;
    state.refresh({Candidate(kTargetMonster, 1, 1, 0), Candidate(kTargetMonster, 2, 2, 0),
                   Candidate(kTargetNpc, 3, 3, 0), Candidate(kTargetPlayer, 4, 4, 0)},
                  {0, 0, 0});
    EXPECT_FALSE(state.select({kTargetMonster, 1, 99}));
    ASSERT_TRUE(state.select({kTargetMonster, 1, 1}));
    ASSERT_TRUE(state.select({kTargetMonster, 2, 1}));
    ASSERT_TRUE(state.select({kTargetNpc, 3, 1}));
    state.swapToPrevious([](std::uint32_t) { return false; });
    EXPECT_EQ(state.current->id, 1u);
    EXPECT_EQ(state.previousKey, (SelectionKey{1, 2, true}));

    // A remembered player that is gone is dropped before the swap.
    state.rememberPlayer(4);
    state.swapToPrevious([](std::uint32_t) { return false; });
    EXPECT_EQ(state.current->id, 1u);
    state.swapToPrevious([](std::uint32_t id) { return id == 4; });
    EXPECT_FALSE(state.current);
    EXPECT_FALSE(state.currentKey.valid);
    EXPECT_EQ(state.previousKey, (SelectionKey{1, 1, true}));
    EXPECT_FALSE(state.clearCurrent());
}

TEST(WorldTargetsTest, PickRayCylinderHitsTheUprightRectangleOnly)
{
    const PickVolume volume = MonsterPickVolume(0.0f, 2, 2.0f);
    EXPECT_FLOAT_EQ(volume.radius, 1.0f);
    EXPECT_FLOAT_EQ(PlayerPickVolume(1.0f).top, 1.9f);
    const std::array<float, 3> origin{0, 1, -10};
    // Straight at it, at one side's edge, beside it, above it, parallel to it, behind the eye.
    EXPECT_TRUE(PickRayCylinder(origin, {0, 0, 1}, {0, 0, 0}, volume, 0, 1).hit);
    EXPECT_FLOAT_EQ(PickRayCylinder(origin, {0, 0, 1}, {0, 0, 0}, volume, 0, 1).t, 10.0f);
    EXPECT_TRUE(PickRayCylinder(origin, {0, 0, 1}, {1, 0, 0}, volume, 0, 1).hit);
    EXPECT_FALSE(PickRayCylinder(origin, {0, 0, 1}, {1.01f, 0, 0}, volume, 0, 1).hit);
    EXPECT_FALSE(PickRayCylinder({0, 2.5f, -10}, {0, 0, 1}, {0, 0, 0}, volume, 0, 1).hit);
    EXPECT_FALSE(PickRayCylinder(origin, {1, 0, 0}, {0, 0, 0}, volume, 0, 1).hit);
    EXPECT_FALSE(PickRayCylinder(origin, {0, 0, -1}, {0, 0, 0}, volume, 0, 1).hit);
    EXPECT_FALSE(PickRayCylinder(origin, {0, 0, 1}, {0, 0, 0}, volume, 0, 0).hit);
}

} // namespace
} // namespace native
