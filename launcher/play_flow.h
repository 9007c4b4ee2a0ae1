#pragma once
// Play: a one-time game sign-in from the site, the game client started with it, the release
// supervisor's start and confirm verbs around a first game, and the game watched until it
// ends, each step reported to the page as a "play" message. Several games may run when the
// site allows it for the account.

#include "launcher/supervisor_client.h"

#include <cstdint>
#include <functional>
#include <string>

namespace launcher
{

struct LauncherState;

// What the play flow asks of the window (through LauncherState::notifyWindow).
enum WindowNotice : int
{
    kNoticeGameStarted = 5,      // close-on-play
    kNoticeConfirmFinished = 12, // a pending release confirmation is over
    kNoticeDeferredUpdate = 13,  // the last game ended with an update waiting
};

struct PlayJob
{
    std::int32_t slot = 0;
    bool wasBusy = false;
    std::string sessionToken;
};

// The page's "play" with its slot (0..5); window thread. Starts a detached worker.
void StartPlay(LauncherState& state, std::int32_t slot);
// The worker's body; ends when the game has ended or at the first failure.
void RunPlay(LauncherState& state, PlayJob& job);
// Asks every game this launcher started and that still runs to close, as its player would
// (the update that waits for it then installs once the last one has ended).
void CloseRunningGame(LauncherState& state);

// The release supervisor's verb for the game folder; tests replace it.
using ReleaseCommandRunner = std::function<SupervisorRun(LauncherState& state, const std::u16string& verb)>;
void SetReleaseCommandRunner(ReleaseCommandRunner runner);

// 0 minimise, 1 close at once, 2 close after the pending release confirmation.
std::int32_t CloseOnPlayAction(bool closeOnPlay, bool confirmPending);
// The game starts first and the update stages while it plays.
bool PlayGoesFirst(bool stageWhilePlaying, const SupervisorRun& check);

} // namespace launcher
