/*
 * One step of an action's clock: the frame time goes in first, then running past the duration
 * outranks a requested end.
 */
#include "client/render/animation_clock.h"

namespace native
{

AnimationClockOutcome AdvanceAnimationClock(float& clock, float duration, bool looping, float frameTime,
                                            bool endRequested, int endKind)
{
    AnimationClockOutcome outcome;
    clock += frameTime;
    // Strictly greater: a one-shot clock landing exactly on its duration keeps playing.
    if (!looping && clock > duration)
    {
        outcome.finished = true;
        return outcome;
    }
    if (!endRequested)
        return outcome;
    if (endKind == 1)
        outcome.restart = true;
    else if (endKind == 2 && looping)
        outcome.advance = true;
    else
        outcome.finished = true;
    return outcome;
}

} // namespace native
