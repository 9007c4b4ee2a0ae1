#include "launcher/launcher_state.h"

#include <algorithm>

namespace launcher
{

void ResetSignInState(LauncherState& state)
{
    ++state.signInGeneration;
    state.signInBusy.store(false);
    // A two-factor challenge is a secret: overwrite it before the text lets go of its buffer.
    std::fill(state.pendingChallenge.begin(), state.pendingChallenge.end(), '\0');
    state.pendingChallenge.clear();
}

std::string CopySessionToken(LauncherState& state)
{
    const std::lock_guard<std::mutex> lock(state.stateMutex);
    return state.sessionToken;
}

} // namespace launcher
