#include "client/world/motion_cues.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

MotionCueRecord MovingRecord(float y, bool running, std::uint8_t ground)
{
    MotionCueRecord record;
    record.owner = 5;
    record.state = 1;
    record.running = running;
    record.groundKind = ground;
    record.position = {10.0f, y, 20.0f};
    record.direction = {0.0f, 0.0f, 1.0f};
    return record;
}

TEST(MotionCues, RunningOnDryGroundRaisesDustOnItsTimers)
{
    MotionCues cues;
    MotionCueRecord run = MovingRecord(2.0f, true, 3);
    run.faction = 1;
    cues.update({run}, 1000); // a new tracker starts at now
    std::uint64_t quick = 0;
    for (std::uint32_t now = 1016; now <= 3000; now += 16)
    {
        for (const auto& [owner, out] : cues.update({run}, now))
        {
            EXPECT_EQ(owner, 5u);
            if (out.dust)
            {
                EXPECT_EQ(*out.dust, 3);
            }
            if (out.quickDust)
            {
                ++quick;
            }
        }
    }
    EXPECT_EQ(cues.dustCues, 1u); // once per second: at 2008 or so, not again by 3000
    EXPECT_GE(quick, 15u);
    EXPECT_LE(quick, 20u);
    // Ground kinds 2 and 255 raise nothing.
    for (const std::uint8_t ground : {std::uint8_t{2}, std::uint8_t{255}})
    {
        MotionCues plain;
        for (std::uint32_t now = 0; now <= 3000; now += 16)
            plain.update({MovingRecord(2.0f, true, ground)}, now);
        EXPECT_EQ(plain.dustCues + plain.quickDustCues + plain.splashCues, 0u);
    }
}

TEST(MotionCues, ShallowWalkAndStandingInWaterSplash)
{
    MotionCueTracker tracker{0, 0, 0};
    const MotionCueOutput walk = StepMotionCueTracker(tracker, MovingRecord(0.5f, false, 2), 301);
    ASSERT_TRUE(walk.splash);
    EXPECT_EQ(*walk.splash, (Vec3{10.0f, 0.91f, 20.01f}));
    EXPECT_FALSE(StepMotionCueTracker(tracker, MovingRecord(0.5f, false, 2), 601).splash);
    EXPECT_TRUE(StepMotionCueTracker(tracker, MovingRecord(0.5f, false, 2), 602).splash);

    MotionCueRecord standing;
    standing.position = {1.0f, -1.0f, 2.0f};
    standing.inWater = true;
    MotionCueTracker still{0, 0, 0};
    EXPECT_FALSE(StepMotionCueTracker(still, standing, 230).splash);
    EXPECT_EQ(StepMotionCueTracker(still, standing, 231).splash, (Vec3{1.0f, 0.91f, 2.0f}));
    // The timers wrap with the clock.
    MotionCueTracker wrapped{0xFFFFFF00u, 0, 0};
    EXPECT_TRUE(StepMotionCueTracker(wrapped, standing, 0x10).splash);
}

TEST(MotionCues, TrackersOfOwnersWithoutARecordGo)
{
    MotionCues cues;
    MotionCueRecord other = MovingRecord(0.5f, false, 2);
    other.owner = 6;
    cues.update({MovingRecord(0.5f, false, 2), other}, 0);
    cues.update({other}, 100);
    // Owner 5 comes back with a fresh tracker: no splash at once.
    EXPECT_TRUE(cues.update({MovingRecord(0.5f, false, 2)}, 1000).empty());

    // Of owners handed out of order, those that stayed keep their trackers (and splash on
    // their timers), those that left come back fresh.
    const auto records = [](std::vector<std::uint32_t> owners)
    {
        std::vector<MotionCueRecord> out;
        for (const std::uint32_t owner : owners)
        {
            out.push_back(MovingRecord(0.5f, false, 2));
            out.back().owner = owner;
        }
        return out;
    };
    MotionCues many;
    many.update(records({9, 3, 7, 5, 1}), 0);
    many.update(records({7, 3}), 100);
    std::vector<std::uint32_t> splashed;
    for (const auto& [owner, out] : many.update(records({9, 3, 7, 5, 1}), 1000))
        if (out.splash)
            splashed.push_back(owner);
    EXPECT_EQ(splashed, (std::vector<std::uint32_t>{3, 7}));

    // Each cue names the record it stands at: its owner's first of the frame, should the owner
    // be named twice.
    MotionCues twice;
    std::vector<MotionCueRecord> standing = records({4, 6});
    for (MotionCueRecord& record : standing)
        record.state = 0;
    twice.update(standing, 0);
    std::vector<MotionCueRecord> frame = records({4, 6, 4});
    frame[0].state = 0; // stands: raises nothing, but comes first
    const auto& raised = twice.update(frame, 1000);
    std::vector<std::uint32_t> raisedOwners;
    for (const auto& [owner, out] : raised)
        raisedOwners.push_back(owner);
    EXPECT_EQ(raisedOwners, (std::vector<std::uint32_t>{6, 4}));
    EXPECT_EQ(twice.raisedRecords(), (std::vector<std::size_t>{1, 0}));
    EXPECT_EQ(NearbyMotionState(true, true, true), 4);
    EXPECT_EQ(NearbyMotionState(false, true, true), 3);
    EXPECT_EQ(NearbyMotionState(false, false, true), 1);
    EXPECT_EQ(NearbyMotionState(false, false, false), 0);
    // Hand effects: an active entry outranks moving, an inactive one only standing still.
    EXPECT_EQ(NearbyMotionState(false, false, true, true), 9);
    EXPECT_EQ(NearbyMotionState(true, false, true, true), 4);
    EXPECT_EQ(NearbyMotionState(false, false, true, false), 1);
    EXPECT_EQ(NearbyMotionState(false, false, false, false), 8);
}

} // namespace
} // namespace native
