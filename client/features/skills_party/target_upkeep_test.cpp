/*
 * Checks the target rules at their edges: the inclusive distance limit, the spacing of repeated
 * selections over simulated frames, and each condition that makes a player target unfit to keep.
 */
#include "client/features/skills_party/target_upkeep.h"

#include "client/world/world_state.h"
#include "client/world/world_targets.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace native
{
namespace
{

TEST(TargetUpkeep, OnlyAFarOrVanishedMonsterIsStale)
{
    // Exactly 100.0 is still kept and 100.5 is not; a monster missing from the table is stale even
    // at distance 1.
    EXPECT_FALSE(TargetIsStale(kTargetMonster, true, 100.0));
    EXPECT_TRUE(TargetIsStale(kTargetMonster, true, 100.5));
    EXPECT_TRUE(TargetIsStale(kTargetMonster, false, 1.0));
    EXPECT_FALSE(TargetIsStale(kTargetPlayer, false, 500.0));
    EXPECT_FALSE(TargetIsStale(kTargetNpc, false, 500.0));
}

// A monster targeted for 4 s at 60 frames a second is handed over at 0, 1.5 and 3 s.
TEST(TargetUpkeep, TheSelectionIsHandedOverAtMostEveryOneAndAHalfSeconds)
{
    MonsterHandOver handOver;
    std::vector<std::int64_t> at;
    // Frame 90 falls at 1,500,000,030 ns, the first one past the interval, and frame 180 at
    // 3,000,000,060 ns; frame 270 would come after the 4 s end, hence three entries.
    for (std::int64_t now = 0; now <= 4'000'000'000; now += 16'666'667)
        if (handOver.due(now))
            at.push_back(now);
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(at[0], 0);
    EXPECT_GE(at[1] - at[0], kMonsterHandOverIntervalNs);
    EXPECT_GE(at[2] - at[1], kMonsterHandOverIntervalNs);
    handOver.forget();
    // The last accepted time is only about 1 s back, so this call would be refused without the
    // forget() before it.
    EXPECT_TRUE(handOver.due(4'000'000'001));
}

// A player target missing from the candidates is kept only while the state knows a named
// character of that id with looks in range whose state value moved on from the target's.
TEST(TargetUpkeep, APlayerTargetIsKeptOnlyAsAKnownCharacterInRange)
{
    const std::shared_ptr<WorldState> world = MakeWorldState(5, PlayerStatus{}, AuthoritativeInventory{});
    WorldState& state = *world;
    NearbyPlayer player;
    player.id = 9001;
    player.name = "Orla";
    player.revision = 4;
    player.appearance = {0, 0, 0, 3, 3, 0, 0, 4, 5, 1, 0}; // race 3, byte 1 3, size 4, class 5, sex 1
    state.nearbyCharacters.characters[9001] = player;
    TargetCandidate target;
    target.kind = kTargetPlayer;
    target.id = 9001;
    EXPECT_TRUE(IsRefreshableCharacter(state, target));

    struct Case
    {
        const char* what;
        std::function<void(NearbyPlayer&, TargetCandidate&)> change;
    };
    // Each case breaks one condition and leaves the others as in the accepted player. Indexes into
    // appearance are three higher than those in the looks record, so race is at 3 and class at 8.
    const Case cases[] = {
        {"unknown id", [](NearbyPlayer&, TargetCandidate& t) { t.id = 9002; }},
        {"no name", [](NearbyPlayer& p, TargetCandidate&) { p.name.clear(); }},
        {"same state value", [](NearbyPlayer& p, TargetCandidate& t) { t.instanceTag = p.revision; }},
        {"race 4", [](NearbyPlayer& p, TargetCandidate&) { p.appearance[3] = 4; }},
        {"byte 1 above 3", [](NearbyPlayer& p, TargetCandidate&) { p.appearance[4] = 4; }},
        {"body size 5", [](NearbyPlayer& p, TargetCandidate&) { p.appearance[7] = 5; }},
        {"class 6", [](NearbyPlayer& p, TargetCandidate&) { p.appearance[8] = 6; }},
        {"sex 2", [](NearbyPlayer& p, TargetCandidate&) { p.appearance[9] = 2; }},
    };
    for (const Case& c : cases)
    {
        // Fresh copies keep one case's change from leaking into the next.
        NearbyPlayer changed = player;
        TargetCandidate asked = target;
        c.change(changed, asked);
        state.nearbyCharacters.characters[9001] = changed;
        EXPECT_FALSE(IsRefreshableCharacter(state, asked)) << c.what;
    }
}

} // namespace
} // namespace native
