/*
 * Classifies a run from its parsed options alone; benchmark, warp and settleSecondsLimit do not
 * stop it from counting as live.
 */
#include "client/settings/launch_options.h"

namespace native
{

bool LaunchOptions::isLiveRun() const
{
    return liveLoginScene && !help && !version && !probeOnly && !selectPreview && !serverPreview &&
           probeLoginHost.empty() && !loadingPreviewMap.has_value() && frameLimit == 0 && secondsLimit == 0.0;
}

bool LaunchOptions::needsLauncher() const
{
    return isLiveRun() && !autoLogin;
}

} // namespace native
