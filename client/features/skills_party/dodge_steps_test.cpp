/*
 * Checks the detector's timing and refusals, the life of its back flag, and the displacement for
 * each dodge motion. The detector tests feed hand-made key frames with explicit times, mostly
 * through a helper that plays two taps, so no real clock or input is involved. The displacement
 * tests call the free function directly with simple headings.
 */
#include "client/features/skills_party/dodge_steps.h"

#include <gtest/gtest.h>

#include <cmath>

namespace native
{
namespace
{

using Keys = std::array<bool, 4>;

// Taps a key (Q, E or S) at the given times: down one frame, up the next.
std::optional<DodgeStepStart> TapTwice(DodgeStepDetector& detector, std::size_t key, std::uint32_t first,
                                       std::uint32_t second, std::uint32_t motion = 0, bool busy = false,
                                       bool transformed = false, bool steep = false, bool forward = false)
{
    // Each tap is two updates, key down and then up 20 ms later, so the gap between releases
    // equals the gap between the given times. The motion serial stays 0, the detector's initial
    // value, so no update counts as a change of motion.
    Keys down{}, up{};
    down[key] = true;
    // W is held in both frames, so it reads as held at the release too, which is where a step can
    // start.
    down[kDodgeW] = up[kDodgeW] = forward;
    std::optional<DodgeStepStart> started;
    for (const std::uint32_t at : {first, second})
    {
        const DodgeStepUpdate a = detector.update(up, down, transformed, at, motion, 0, busy, steep);
        const DodgeStepUpdate b = detector.update(down, up, transformed, at + 20, motion, 0, busy, steep);
        if (a.start)
            started = a.start;
        if (b.start)
            started = b.start;
    }
    return started;
}

TEST(DodgeSteps, TwoReleasesWithin300MsStartTheKeysStep)
{
    struct Case
    {
        const char* name;
        std::size_t key;
        std::uint32_t gap;
        std::uint32_t motion;
        bool busy, transformed, steep, forward;
        // Empty when no step is expected; the code is then not compared.
        std::optional<std::uint32_t> type;
        std::uint8_t code;
    };
    // The gaps of 300 and 301 pin the limit as inclusive. The two steep slope rows show that a
    // slope stops side steps but not the back step.
    const Case cases[] = {
        {"Q steps left", kDodgeQ, 200, 0, false, false, false, false, 14, 10},
        {"E steps right", kDodgeE, 300, 0, false, false, false, false, 15, 11},
        {"S steps back", kDodgeS, 100, 0, false, false, false, false, 13, 3},
        {"too slow", kDodgeQ, 301, 0, false, false, false, false, std::nullopt, 0},
        {"already that motion", kDodgeQ, 100, 14, false, false, false, false, std::nullopt, 0},
        {"busy", kDodgeE, 100, 0, true, false, false, false, std::nullopt, 0},
        {"transformed", kDodgeS, 100, 0, false, true, false, false, std::nullopt, 0},
        {"steep slope, side", kDodgeQ, 100, 0, false, false, true, false, std::nullopt, 0},
        {"steep slope, back", kDodgeS, 100, 0, false, false, true, false, 13, 3},
        {"with W held", kDodgeE, 100, 0, false, false, false, true, std::nullopt, 0},
    };
    for (const Case& c : cases)
    {
        DodgeStepDetector detector;
        // The clock may wrap between the taps.
        const std::uint32_t first = 0xFFFFFFF0u;
        // Releases are stamped 20 ms after the presses, so a gap of 300 gives releases at 4 and
        // 304, exactly 300 apart.
        const std::optional<DodgeStepStart> start =
            TapTwice(detector, c.key, first, first + c.gap, c.motion, c.busy, c.transformed, c.steep, c.forward);
        // Agreement here also makes it valid to read the expected type inside the branch below.
        ASSERT_EQ(start.has_value(), c.type.has_value()) << c.name;
        if (start)
        {
            EXPECT_EQ(start->stepType, *c.type) << c.name;
            EXPECT_EQ(start->code, c.code) << c.name;
            EXPECT_TRUE(detector.stepActive) << c.name;
        }
    }
}

TEST(DodgeSteps, TheBackFlagFollowsSOrTheActiveBackStepAndANewMotionEndsTheStep)
{
    DodgeStepDetector detector;
    ASSERT_TRUE(TapTwice(detector, kDodgeS, 1000, 1100));
    const Keys none{};
    Keys s{};
    s[kDodgeS] = true;
    // No key is down, so the flag comes from the active back step alone; busy blocks new starts
    // but does not end a running step.
    EXPECT_TRUE(detector.update(none, none, false, 1200, 13, 0, true, false).back);
    // A new motion serial: the step is over, the flag only while S is held.
    EXPECT_FALSE(detector.update(none, none, false, 1300, 13, 1, true, false).back);
    // S is down again while the step is over, so the held key alone sets the flag.
    EXPECT_TRUE(detector.update(none, s, false, 1320, 13, 1, true, false).back);
    detector.cancel();
    EXPECT_FALSE(detector.stepActive);
    // A third tap right after the pair starts a new pair.
    DodgeStepDetector again;
    ASSERT_TRUE(TapTwice(again, kDodgeQ, 0, 100));
    const Keys q{true, false, false, false};
    EXPECT_FALSE(again.update(none, q, false, 200, 0, 0, false, false).start);
    // This release at 220 comes only 100 ms after the one at 120, yet starts nothing, because
    // completing the pair cleared the tap record.
    EXPECT_FALSE(again.update(q, none, false, 220, 0, 0, false, false).start);
}

TEST(DodgeSteps, DisplacementSidewaysBelowFrame15AndBackWhileTheFlagIsSet)
{
    const float half = 3.14159265f / 2.0f;
    // Heading 0 faces +z: left is -x, right +x.
    auto left = DodgeStepDisplacement(14, 3.0f, false, 0.0f, 0.0f, 0.1f);
    ASSERT_TRUE(left);
    EXPECT_NEAR((*left)[0], -0.3f, 1e-6f);
    EXPECT_NEAR((*left)[2], 0.0f, 1e-6f);
    // At a quarter turn the cosine is about 0 and the sine 1, so the right step of 3 * 0.05 = 0.15
    // goes wholly to -z.
    auto right = DodgeStepDisplacement(15, 14.9f, false, half, 0.0f, 0.05f);
    ASSERT_TRUE(right);
    EXPECT_NEAR((*right)[2], -0.15f, 1e-5f);
    // The limit is exclusive: 14.9 still moved above, 15.0 does not.
    EXPECT_FALSE(DodgeStepDisplacement(15, 15.0f, false, 0.0f, 0.0f, 0.1f));
    // Frame position 40 shows that the back step has no frame limit; only the flag governs it.
    auto back = DodgeStepDisplacement(13, 40.0f, true, 0.0f, 0.0f, 0.1f);
    ASSERT_TRUE(back);
    EXPECT_NEAR((*back)[2], -0.25f, 1e-6f);
    EXPECT_FALSE(DodgeStepDisplacement(13, 1.0f, false, 0.0f, 0.0f, 0.1f));
    EXPECT_FALSE(DodgeStepDisplacement(7, 1.0f, true, 0.0f, 0.0f, 0.1f));
}

} // namespace
} // namespace native
