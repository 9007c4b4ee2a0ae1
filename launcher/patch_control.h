#pragma once
// Patch control between the page and the patch machinery: at most one patch run at a time on
// a worker thread, its progress and final result turned into page messages, and the page's
// transfer commands (pause, cancel, resume, bandwidth). Messages leave through the poster the
// window gives; the window clears the busy flag when a final message arrives.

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
};

// Claims the busy flag and starts the run on a detached worker; false (nothing posted) while
// a game start is under way or another run is busy.
bool StartPatch(const PatchJob& job, PatchMode mode, bool resume, bool startingGame);
// The run itself, on the calling thread: progress messages, then the final message.
void RunPatchWorker(const PatchJob& job, PatchMode mode, bool resume);
// The final message of a run, with ReadyToPlay set from it.
PageMessage ShowPatchResult(const PatchResult& result, const PatchJob& job, bool developerSkip);
// The window thread saw a final message: the next run may start.
void PatchFinalMessageArrived();

// "patch.pause", "patch.cancel", "patch.bandwidth" (kib) and "patch.resume" from the page.
void HandleTransferCommand(LauncherState& state, const PatchJob& job, const std::string& command,
                           const std::map<std::string, std::string>& fields, bool noPatch, bool patchListEnabled);

} // namespace launcher
