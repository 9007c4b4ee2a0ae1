#pragma once
// Dodge steps in the running world (world_dodge_steps.cpp): Q tapped twice steps left, E twice
// steps right, S twice steps back. The module keeps the double-tap detector and the dodge motion
// that plays; the world frame owns it and hands it, each frame, the keys and the few facts of the
// own character it reads.

#include "client/features/skills_party/dodge_steps.h"

#include <array>
#include <cstdint>
#include <optional>

namespace native
{

struct WorldState;

// What one frame of the dodge steps reads of the world frame.
struct DodgeStepFrame
{
    WorldState& state;                       // the step's request goes out through it
    std::array<bool, 4> keysDown{};          // Q, E, S and W held now
    std::array<std::uint32_t, 3> releases{}; // Q, E and S let go since the last tick
    bool jumping = false;
    bool held = false; // a holding skill locks the movement
    bool mounted = false;
    bool slopeSliding = false;
    float ownYaw = 0.0f;
    float cameraYaw = 0.0f;
};

class WorldDodgeSteps
{
  public:
    // A world entry: no tap is counted and no motion plays.
    void reset();
    // One frame of the dodge steps: a beginning step is sent (0x0506 with its code); the result
    // is the frame's move while a dodge plays, with its movement kind.
    std::optional<std::array<float, 3>> update(const DodgeStepFrame& frame, bool enabled, float seconds,
                                               std::int64_t nowNs, std::uint8_t speedLevel,
                                               std::uint8_t& kind);

    // The dodge motion this frame plays (0 none) and the steps sent so far.
    std::uint32_t motion() const { return dodgeMotion; }
    std::uint64_t stepsSent() const { return dodgeStepsSent; }

  private:
    // The double-tap detector, the keys of the last frame (Q, E, S, W) and the dodge motion this
    // frame plays (0 none), from its start, counted in motion frames.
    DodgeStepDetector dodgeSteps;
    std::array<bool, 4> dodgePreviousKeys{};
    std::uint32_t dodgeMotion = 0;
    std::int64_t dodgeMotionStartNs = 0;
    std::uint32_t dodgeMotionSerial = 0;
    std::uint64_t dodgeStepsSent = 0;
};

} // namespace native
