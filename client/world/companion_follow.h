#pragma once
// The creature a character keeps beside it in the world: it walks after its owner once the owner
// is more than 3 units away and stops again within 1.5, playing its own motions (run while it
// follows, stand when it stops) on the ground under it. The drawing code steps it once a frame
// and draws it where it stands.

#include "client/world/actor_motion.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace native
{

inline constexpr float kCompanionFollowStart = 3.0f; // farther than this: it follows
inline constexpr float kCompanionFollowStop = 1.5f;  // nearer than this: it stops

struct CompanionFollowState
{
    std::array<float, 3> position{};
    std::array<float, 3> facing{}; // horizontal, unit length
    std::array<float, 3> target{};
    bool following = false;
    MotionState motion;
    // Kept by the world step: where the owner stood last frame and the last speed it moved at.
    std::array<float, 3> ownerLast{};
    float ownerSpeed = 0.0f;
    bool initialised = false;
};

// Everything cleared; the companion's motion starts standing (fidget timer from the time and
// random value); it faces the owner's heading, at the owner when placed there, else one step
// behind it.
void InitCompanionFollow(CompanionFollowState& state, const std::array<float, 3>& ownerPosition,
                         const std::array<float, 3>& ownerHeading, bool placedAtOwner, std::uint32_t nowMs,
                         int randomValue);
// Teleport: beside the owner at once. Otherwise farther than 3 from the owner it heads for the
// point one step behind the owner and asks for its move motion (1); following and nearer than 1.5 it stops and
// asks for its stand motion (6).
void StepCompanionFollow(CompanionFollowState& state, const std::array<float, 3>& ownerPosition,
                         const std::array<float, 3>& ownerHeading, bool teleport);

struct CompanionOwnerFrame
{
    std::array<float, 3> position{};
    float heading = 0.0f; // radians, 0 facing +z
    std::uint8_t level = 0;
    bool teleport = false;
};

// One frame of the world companion: the follow step, its motion at 30 frames per second (the
// owner's level x 10 + 10 while it moves), a move towards its target at the speed its owner
// last moved at (so it catches up with an owner that stopped, instead of walking on the spot),
// and its height on the ground (the owner's height when teleported or without ground), never
// below minus half its name height. Throws "Invalid original motion step" for a bad dt.
void StepWorldCompanion(CompanionFollowState& state, const CompanionOwnerFrame& owner, float dt,
                        std::uint32_t nowMs, const ClipLengthLookup& clipLength, const MotionRandom& random,
                        const std::function<std::optional<float>(float, float)>& ground, float nameHeight);

} // namespace native
