#pragma once
// The clock step of an animated character action: the scene passes call it once a frame for a
// playing action; the caller owns the clock and acts on the outcome.

namespace native
{

// All false at the start of every step.
struct AnimationClockOutcome
{
    bool restart = false;  // the action starts again from its beginning
    bool advance = false;  // a looping action moves on to its follow-up
    bool finished = false; // the action is over
};

// Adds the frame time to the clock. A one-shot action finishes on the step that carries its
// clock past the duration; otherwise only an end request decides: kind 1 restarts, kind 2
// moves a looping action on to its follow-up, anything else finishes it.
AnimationClockOutcome AdvanceAnimationClock(float& clock, float duration, bool looping, float frameTime,
                                            bool endRequested, int endKind);

} // namespace native
