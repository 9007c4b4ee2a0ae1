// The start-up splash's fade and its end.

#include "client/app/startup_splash.h"

#include <algorithm>

namespace native
{

SplashState SplashStateAt(double x, bool ostrelArtwork)
{
    SplashState state;
    if (!ostrelArtwork)
    {
        state.active = x < 3.0;
        // Ramps up over 0.35 s, holds at 1, then ramps down: x = 0.07 gives 0.2 and x = 2.825
        // gives 0.5.
        state.fade = static_cast<float>(std::clamp(std::min((3.0 - x) / 0.35, x / 0.35), 0.0, 1.0));
        state.finished = x >= 3.0;
        return state;
    }
    if (x < 4.001)
    {
        state.active = true;
        state.fade = static_cast<float>(std::clamp(std::min(4.001 - x, x), 0.0, 1.0));
        return state;
    }
    // x is at least 4.001 here, so only the upper bound is needed; 4.501 gives 0.5.
    state.fade = static_cast<float>(std::min(x - 4.001, 1.0)); // the login fading in
    state.finished = x >= 5.001;
    return state;
}

} // namespace native
