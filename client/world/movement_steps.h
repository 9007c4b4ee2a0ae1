#pragma once
// The small pure rules that turn one frame's movement keys into a step, and a direction into
// the whole-degree heading the movement records carry. None of them touches the map: the
// caller applies the step through the ground it stands on.

#include <array>
#include <cstdint>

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
// x or z not zero (a NaN counts as not zero).
bool HasHorizontalMotion(const std::array<float, 3>& v);
// Whole degrees 0..359 as the wire counts them; throws "Invalid movement heading direction".
std::uint16_t MovementHeadingDegrees(const std::array<float, 3>& direction);

} // namespace native
