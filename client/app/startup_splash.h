#pragma once
// The start-up splash's fade and its end, for the older and the Ostrel artwork.

namespace native
{

// The splash's state x seconds after it began, for the older or the Ostrel artwork.
struct SplashState
{
    bool active = false;
    bool finished = false;
    float fade = 0.0f;
};
SplashState SplashStateAt(double seconds, bool ostrelArtwork);

} // namespace native
