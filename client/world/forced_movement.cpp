/*
 * Chooses which forced movement has the character and works out its displacement and facing for
 * one frame. take turns the control flags into a kind, and ForcedMovementStep then passes that
 * kind to its step rule. The same ForcedMovement must be used from frame to frame, because it
 * carries the fear's state and seed.
 */
#include "client/world/forced_movement.h"

#include <cmath>

#include "client/world/actor_motion.h"

namespace native
{

bool ForcedMovement::take(bool held, std::uint32_t holderId, bool kind75, bool kind76, float pushDirectionX,
                          float pushDirectionZ)
{
    const ForcedMoveKind next = held     ? ForcedMoveKind::Follow
                                : kind75 ? ForcedMoveKind::Fear
                                : kind76 ? ForcedMoveKind::Push
                                         : ForcedMoveKind::None;
    // A new push direction alone is stored below but does not count as a change.
    const bool changed = next != kind || (next == ForcedMoveKind::Follow && holderId != followId);
    // Must run before kind is overwritten. A fear that goes on keeps its state, so repeated calls
    // do not restart it.
    if (next == ForcedMoveKind::Fear && kind != ForcedMoveKind::Fear)
    {
        fear = FearState{};
    }
    kind = next;
    followId = next == ForcedMoveKind::Follow ? holderId : 0;
    pushX = next == ForcedMoveKind::Push ? pushDirectionX : 0.0f;
    pushZ = next == ForcedMoveKind::Push ? pushDirectionZ : 0.0f;
    return changed;
}

void ForcedMovement::clear()
{
    kind = ForcedMoveKind::None;
    followId = 0;
    fear = FearState{};
    pushX = pushZ = 0.0f;
}

float ForcedMoveSpeed(std::uint8_t level, bool walking)
{
    return WorldStepSpeed(level, walking);
}

ForcedStep ForcedMovementStep(ForcedMovement& forced, const std::array<float, 3>& own, float ownYaw,
                              const std::optional<std::array<float, 3>>& leader, float distance, float dt)
{
    ForcedStep result;
    ActorStep step;
    switch (forced.kind)
    {
    case ForcedMoveKind::None:
        return result;
    case ForcedMoveKind::Follow:
        // Without a leader the own position fills the argument, and the flag after it says that
        // there is none. Yaw 0 faces along +z.
        step = FollowStep(own, leader.value_or(own), leader.has_value(),
                          {std::sin(ownYaw), 0.0f, std::cos(ownYaw)}, distance);
        break;
    case ForcedMoveKind::Fear:
        // The seed is captured by reference, so each draw advances it for the next.
        step = FearStep(forced.fear, distance, dt,
                        [&forced] { return static_cast<std::uint32_t>(NextWorldTickRandom(forced.seed)); });
        break;
    case ForcedMoveKind::Push:
        step = PushStep(forced.pushX, forced.pushZ, distance);
        break;
    }
    result.move = {step.velocity[0], 0.0f, step.velocity[2]};
    result.moved = step.moving;
    if (step.hasFacing)
    {
        // Reverses the sine and cosine used for Follow: facing (1, 0, 0) gives a yaw of pi / 2.
        // Without a facing, yaw stays empty.
        result.yaw = std::atan2(step.faceTowards[0], step.faceTowards[2]);
    }
    return result;
}

} // namespace native
