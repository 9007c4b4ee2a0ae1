// Ladders: made from a placement's frame and box, found at either end, climbed at the speed of
// the speed level, left at the far end; the climbing motion's clip time wraps.

#include "client/world/ladders.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Against a wall facing +x: the first axis points out of the wall, the second up; the box runs
// 3 units up from the ground at 2.
Ladder TestWallLadder()
{
    return *MakeLadder({116, 2, 333}, {1, 0, 0}, {0, 1, 0}, {-0.4f, 0, 0}, {0.4f, 3, 0.15f});
}

TEST(Ladders, MadeFromThePlacementsFrameAndBox)
{
    const Ladder ladder = TestWallLadder();
    EXPECT_NEAR(ladder.lowerEnd[0], 116.0f, 1e-5f);
    EXPECT_NEAR(ladder.lowerEnd[1], 2.0f, 1e-5f);
    EXPECT_NEAR(ladder.lowerEnd[2], 333.0f, 1e-5f);
    EXPECT_NEAR(ladder.upperEnd[1], 5.0f, 1e-5f);
    EXPECT_FLOAT_EQ(ladder.reach, 2.0f);
    EXPECT_FALSE(MakeLadder({0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 0, 0}, {1, 1, 1})); // parallel axes
    EXPECT_FALSE(MakeLadder({0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 1, 1}));

    // Only objects whose model has a box become ladders.
    std::vector<WorldObjectRecord> objects(2);
    objects[0].placement = {{116, 2, 333}, {1, 0, 0}, {0, 1, 0}};
    objects[0].box = {-0.4f, 0, 0, 0.4f, 3, 0.15f};
    objects[0].flag = 1;
    EXPECT_EQ(BuildLadders(objects).size(), 1u);
}

TEST(Ladders, FoundAtEitherEndAndEnteredFacingIt)
{
    const std::vector<Ladder> ladders{TestWallLadder()};
    // Standing 0.9 above the ground before the lower end.
    const std::optional<LadderAt> lower = FindLadderAt(ladders, {116.4f, 2.9f, 333.2f});
    ASSERT_TRUE(lower);
    EXPECT_TRUE(lower->atLowerEnd);
    EXPECT_FALSE(FindLadderAt(ladders, {117.0f, 2.9f, 333.0f}));
    const std::optional<LadderAt> upper = FindLadderAt(ladders, {116.3f, 5.0f, 333.0f});
    ASSERT_TRUE(upper);
    EXPECT_FALSE(upper->atLowerEnd);

    const LadderEntryPlacement below = LadderEntry(ladders[0], true);
    EXPECT_NEAR(below.position[1], 2.9f, 1e-5f);
    EXPECT_EQ(below.facing, (std::array<float, 3>{-1, 0, 0}));
    EXPECT_FALSE(below.cameraEye);
    const LadderEntryPlacement above = LadderEntry(ladders[0], false);
    ASSERT_TRUE(above.cameraEye);
    EXPECT_NEAR((*above.cameraEye)[0], 121.0f, 1e-4f); // 5 units out along the axis
}

TEST(Ladders, ClimbingSpeedsAndExits)
{
    const Ladder ladder = TestWallLadder();
    const std::array<float, 3> start{116, 2.9f, 333};
    EXPECT_NEAR(StepOnLadder(ladder, start, true, false, false, 3, 0.1f).position[1], 2.9f + 0.23f, 1e-5f);
    // Both keys climb up; an unknown speed moves nothing but still counts as moving.
    EXPECT_GT(StepOnLadder(ladder, start, true, true, false, 0, 0.1f).position[1], 2.9f);
    const LadderStep unknown = StepOnLadder(ladder, start, true, false, false, 255, 0.1f);
    EXPECT_TRUE(unknown.moving);
    EXPECT_EQ(unknown.position, start);
    // A key-binding capture holds the player still.
    EXPECT_FALSE(StepOnLadder(ladder, start, true, false, true, 2, 0.1f).moving);

    const LadderStep top = StepOnLadder(ladder, {116, 5.85f, 333}, true, false, false, 4, 0.1f);
    EXPECT_TRUE(top.finished);
    EXPECT_NEAR(top.position[0], 115.4f, 1e-4f); // onto the wall's top
    EXPECT_NEAR(top.position[1], 5.9f, 1e-4f);
    const LadderStep bottom = StepOnLadder(ladder, start, false, true, false, 4, 0.1f);
    EXPECT_TRUE(bottom.finished);
    EXPECT_NEAR(bottom.position[0], 116.6f, 1e-4f);

    EXPECT_FLOAT_EQ(StepClimbClipTime(1.0f, 10.0f, true, 0.1f), 4.0f);
    EXPECT_FLOAT_EQ(StepClimbClipTime(9.0f, 10.0f, true, 0.1f), 0.0f);
    EXPECT_FLOAT_EQ(StepClimbClipTime(1.0f, 10.0f, false, 0.1f), 10.0f);
}

} // namespace
} // namespace native
