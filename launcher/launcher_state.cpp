#include "launcher/launcher_state.h"

#include <algorithm>

namespace launcher
{

void StartNewSignInGeneration(LauncherState& state)
{
    ++state.signInGeneration;
    state.signInBusy.store(false);
    // A two-factor challenge is a secret: overwrite it before the text lets go of its buffer.
    std::fill(state.pendingChallenge.begin(), state.pendingChallenge.end(), '\0');
    state.pendingChallenge.clear();
}

bool OperationBusy(const LauncherState& state)
{
    return state.operationBusy.load();
}

std::string CopySessionToken(LauncherState& state)
{
    const std::lock_guard<std::mutex> lock(state.stateMutex);
    return state.sessionToken;
}

} // namespace launcher
