#pragma once
// The own character's forced movement while a control effect has it: dragged after the
// character that holds it, running about at random, or pushed away from the caster. While one
// is on, the movement keys count as released and this step alone moves the character.

#include <array>
#include <cstdint>
#include <optional>

#include "client/world/movement_steps.h"

namespace native
{

enum class ForcedMoveKind : std::uint8_t
{
    None,
    Follow,
    Fear,
    Push,
};

struct ForcedMovement
{
    ForcedMoveKind kind = ForcedMoveKind::None;
    std::uint32_t followId = 0; // the character followed
    FearState fear;
    float pushX = 0.0f;
    float pushZ = 0.0f;
    // The fear's random source: seed x 214013 + 2531011 on each draw.
    std::uint32_t seed = 1;

    bool active() const { return kind != ForcedMoveKind::None; }
    // Takes the own control flags: held follows its holder, kind 75 runs about at random, kind 76
    // pushes along its direction (held wins, then 75). A fear that starts anew chooses its first
    // direction at once. True when the kind or the followed character changed.
    bool take(bool held, std::uint32_t holderId, bool kind75, bool kind76, float pushDirectionX,
              float pushDirectionZ);
    // Everything off; the seed is kept.
    void clear();
};

// Units per second of a forced movement: the character's own pace for its speed level.
float ForcedMoveSpeed(std::uint8_t level, bool walking);

struct ForcedStep
{
    std::array<float, 3> move{}; // displacement for this frame, y 0
    std::optional<float> yaw;    // the facing it turns the character to
    bool moved = false;
};

// One frame of the forced movement over `distance` (the pace times the frame time `dt`). A
// follow walks from `own` (facing `ownYaw`) after `leader`, which is none when the followed
// character is not in view: the character then stays. Throws the step rules' errors.
ForcedStep ForcedMovementStep(ForcedMovement& forced, const std::array<float, 3>& own, float ownYaw,
                              const std::optional<std::array<float, 3>>& leader, float distance, float dt);

} // namespace native
