#pragma once
// The charge of a skill towards a point: the character waits about a third of a second, then
// runs there at 100 units a second. A new motion of the character or a holding effect ends it.
// Main thread: the world frame starts it from an own result and steps it once a frame.

#include <array>
#include <cstdint>

namespace native
{

struct ChargeStep
{
    bool active = false;
    std::array<float, 2> move{};      // x, z this frame
    std::array<float, 2> direction{}; // unit x, z toward the point
    bool hasDirection = false;
    bool passedThreeTenths = false; // once, the frame the charge passed 0.3 s
};

struct ChargeMove
{
    std::array<float, 3> target{};
    float ramp = 0.0f;
    std::uint64_t motionCounterA = 0;
    std::uint64_t motionCounterB = 0;
    float elapsed = 0.0f;
    bool reported = false;
    bool active = false;

    void start(const std::array<float, 3>& point, std::uint64_t counterA, std::uint64_t counterB);
    // One frame from `position`; `held` is the holding effect's byte, the counters the
    // character's motion counters now.
    ChargeStep step(const std::array<float, 3>& position, float seconds, bool held, std::uint64_t counterA,
                    std::uint64_t counterB);
};

} // namespace native
