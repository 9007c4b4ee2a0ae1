#pragma once
// The small pure rules that turn one frame's movement keys into a step, and a direction into
// the whole-degree heading the movement records carry. None of them touches the map: the
// caller applies the step through the ground it stands on.

#include <array>
#include <cstdint>
#include <functional>

namespace native
{

// Held flags of the keys W, S, Q, E, A and D, in that order.
struct MovementKeys
{
    bool forward = false;
    bool backward = false;
    bool strafeLeft = false;
    bool strafeRight = false;
    bool turnLeft = false;
    bool turnRight = false;

    bool any() const { return forward || backward || strafeLeft || strafeRight || turnLeft || turnRight; }
};

struct WorldStep
{
    std::array<float, 3> move{}; // units for this frame, y always 0
    float facing = 0;            // where the character model faces (radians)
    float heading = 0;           // the steering heading after turning (radians)
    std::uint8_t kind = 0;       // 0 forward or standing, 1 backward, 2 strafing left, 3 right
};

// Units per second; 0 for the immobile level 255.
float WorldStepSpeed(std::uint8_t level, bool walking);
// Throws "Invalid walking input".
std::array<float, 3> WalkingInputDirection(float forward, float side, float heading);
// Throws "Invalid original world movement step" for a non-finite heading or a time outside 0..0.1.
WorldStep WorldMovementStep(const MovementKeys& keys, std::uint8_t level, bool walking, float heading, float dt);
// The move's x or z not zero (a NaN counts as not zero).
bool MovementIsNonZero(const WorldStep& step);
// Whole degrees 0..359 as the wire counts them; throws "Invalid movement heading direction".
std::uint16_t MovementHeadingDegrees(const std::array<float, 3>& direction);
// A wire heading as the rotation the scene turns by; throws "Invalid server heading for world rotation".
float ServerHeadingToRotation(std::uint16_t heading);

// One step of walking towards a point on the ground plane; the last step lands on it.
struct ApproachResult
{
    std::array<float, 3> move{};
    float distance = 0; // horizontal distance before the step
    bool arrived = false;
    float heading = 0; // radians towards the target
};
// Throws "Invalid original approach step".
ApproachResult ApproachStep(const std::array<float, 3>& from, const std::array<float, 3>& to, float dt, float speed);

// The scripted movement of another actor for one frame.
struct ActorStep
{
    std::array<float, 3> velocity{};
    bool moving = false;
    std::array<float, 3> faceTowards{};
    bool hasFacing = false;
};
struct FearState
{
    std::int32_t timerMs = -1; // negative: choose a direction now
    std::array<float, 3> direction{};
};
// A feared actor runs one way and changes its mind every one to five seconds. `random` gives
// unsigned 32-bit numbers. Throws "Invalid original fear step".
ActorStep FearStep(FearState& state, float speed, float dt, const std::function<std::uint32_t()>& random);
// Turns towards and walks after a leader, stopping within 0.5 + rate of it; without a leader
// nothing moves. Throws "Invalid original follow step".
ActorStep FollowStep(const std::array<float, 3>& position, const std::array<float, 3>& leader, bool present,
                     const std::array<float, 3>& facing, float rate);
// Throws "Invalid original push step".
ActorStep PushStep(float x, float z, float speed);

// Which locomotion motion a character shows: 0 standing, 1 walking ahead (advancing is the
// walking pace), 2 running ahead, 3 backward, 4 strafing left, 5 strafing right. Throws "Invalid
// world locomotion direction".
struct LocomotionInput
{
    bool stopped = false;
    bool advancing = false;
    std::uint8_t kind = 0; // a WorldStep kind
};
int LocomotionKind(const LocomotionInput& input);
// How another player moved from a to b relative to where it faces (a WorldStep kind); the
// facing's height is cleared in place. Throws "Invalid original nearby movement direction",
// "Invalid nearby player facing vector" or "Invalid nearby player movement vector".
std::uint8_t ClassifyNearbyMovement(const std::array<float, 3>& a, const std::array<float, 3>& b,
                                    std::array<float, 3>& facing);

} // namespace native
