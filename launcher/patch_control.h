#pragma once
// Patch control between the page and the patch machinery: at most one patch run at a time on
// a worker thread, its progress and final result turned into page messages (with the release
// step when a release channel keeps the game current), the page's patch, transfer, rollback,
// developer-skip and update-restart commands, the deferred run and the auto-update thread
// that stages releases in the background. Messages leave through the poster the window gives;
// the window clears the busy flag when a final message arrives.

#include "launcher/patch_messages.h"
#include "launcher/patch_records.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace launcher
{

struct LauncherState;

using PagePoster = std::function<void(const PageMessage&)>;
using PageFields = std::map<std::string, std::string>;

// What the site said about the signed-in account: staff, and whether it gave a definite
// answer at all (status 200, 401 or 403).
struct StaffAnswer
{
    bool staff = false;
    bool answered = false;
};
using StaffCheck = std::function<StaffAnswer()>;

// The site's account check used by rollbacks and the developer skip. The sign-in installs it
// at start-up; until then every check answers "not staff, no answer".
void SetStaffCheck(StaffCheck check);
StaffAnswer CheckStaff();

// What one run works on, and how its messages leave.
struct PatchJob
{
    std::string site;
    std::filesystem::path gameFolder;
    std::string channel = "stable";
    std::int32_t rollback = 0;
    bool launcherOnly = false;
    PagePoster post;
    // The client facts of the final message (the window's client detection); "missing" when
    // not given.
    std::function<void(PatchResultFacts&)> describeClient;
    // A window run: the worker takes the developer skip, the patch source, the rollback hold,
    // the update channel and the release channel from these settings (site and game folder
    // stay as given). Without it the fields above are used as they stand.
    LauncherState* settings = nullptr;
    // The account check of this run; empty: CheckStaff().
    StaffCheck checkStaff;
    // A freshly saved launcher: the window starts its restart flow (its restart message).
    std::function<void()> restart;
};

// Claims the busy flag and starts the run on a detached worker; false (nothing posted) while
// a game start is under way or another run is busy.
bool StartPatch(const PatchJob& job, PatchMode mode, bool resume, bool startingGame);
// The run itself, on the calling thread: progress messages, then the final message.
void RunPatchWorker(const PatchJob& job, PatchMode mode, bool resume);
// The final message of a run (the release step first, when it applies), with ReadyToPlay set
// from it. For a saved launcher it is the restart message and job.restart is called.
PageMessage ShowPatchResult(const PatchResult& result, const PatchJob& job, PatchMode mode, bool developerSkip);

// What the window does when a final message arrives: the busy flag is cleared; close the
// window without delivering the message, or deliver it (and post the deferred-run message
// first when a staged update waits).
struct FinalMessageAction
{
    bool closeWindow = false;
    bool deferredRun = false;
};
FinalMessageAction PatchFinalMessageArrived(const LauncherState* settings = nullptr);
// The window is asked to close: false while a run is busy (it closes when the final message
// arrives; the run is asked to stop).
bool PatchWindowMayClose();

// The restart timer of a saved launcher fired: true when the window closes (a close was asked
// for, or the new launcher was started); otherwise a release channel keeps this launcher and
// runs the release step, or the page hears that the launcher could not replace itself.
bool FinishLauncherRestart(const PatchJob& job, const std::function<bool()>& installLauncherUpdate);

// Game activity the commands and the auto-update thread look at (kept by the play job).
struct GameActivity
{
    bool starting = false;     // a game start is under way
    std::int32_t running = 0;  // games started by the launcher that still run
};

// "patch.pause", "patch.cancel", "patch.bandwidth" (kib) and "patch.resume" from the page.
void HandleTransferCommand(LauncherState& state, const PatchJob& job, const std::string& command,
                           const PageFields& fields, bool noPatch, bool patchListEnabled);
// "patch" (mode, repair): under --no-patch the local client is used as it is.
void HandlePatchCommand(const PatchJob& job, const PageFields& fields, bool noPatch, const GameActivity& games);
// "rollback.list", "rollback.apply" (patch) and "rollback.clear".
void HandleRollbackCommand(LauncherState& state, const PatchJob& job, const std::string& command,
                           const PageFields& fields, bool noPatch, const GameActivity& games);
// "devskip.set" (enabled).
void HandleDevSkipCommand(LauncherState& state, const PatchJob& job, const PageFields& fields,
                          const GameActivity& games);
// "update.restart" (confirmed): asks for the deferred run, or for the games to close first.
void HandleUpdateRestartCommand(const PageFields& fields, const GameActivity& games,
                                const std::function<void()>& postDeferredRun, const std::function<void()>& closeGames);
// The deferred-run message on the window thread: an apply run for a staged update.
bool HandleDeferredRun(const PatchJob& job, const GameActivity& games);

// The rollback list of the page, on the calling thread.
void ListRollbackPatches(const PatchJob& job);

// The auto-update thread's view of the launcher.
struct AutoUpdateContext
{
    LauncherState* settings = nullptr;
    std::function<GameActivity()> games;
    std::function<bool()> setupOrExiting; // runs as Setup, or is closing for Setup or a restart
    PagePoster post;
    std::function<void()> postDeferredRun;
};
// Wakes the auto-update thread (the release step defers an update to it).
void SignalAutoUpdate();
// One pass of the loop after its wait: true when a staging run was started.
bool RunAutoUpdatePass(const AutoUpdateContext& context);
// Starts the detached auto-update thread once per process.
void StartAutoUpdateThread(AutoUpdateContext context);

} // namespace launcher
