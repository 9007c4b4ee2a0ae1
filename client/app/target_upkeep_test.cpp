/*
 * Checks the edges of the stale-target rule and the spacing of monster hand-overs on a simulated
 * clock.
 */
#include "client/app/target_upkeep.h"

#include "client/world/world_targets.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

TEST(TargetUpkeep, OnlyAFarOrVanishedMonsterIsStale)
{
    // Exactly 100.0 is still kept, because the distance comparison is strict.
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
    // Frames rarely land on the interval exactly: 90 of them make 1,500,000,030 ns, so the gaps
    // are checked with "at least".
    for (std::int64_t now = 0; now <= 4'000'000'000; now += 16'666'667)
        if (handOver.due(now))
            at.push_back(now);
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(at[0], 0);
    EXPECT_GE(at[1] - at[0], kMonsterHandOverIntervalNs);
    EXPECT_GE(at[2] - at[1], kMonsterHandOverIntervalNs);
    // Only about one second has passed since the last hand-over, so the next one is due only
    // because the kept time was forgotten.
    handOver.forget();
    EXPECT_TRUE(handOver.due(4'000'000'001));
}

} // namespace
} // namespace native
