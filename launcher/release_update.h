#pragma once
// Keeping the game current through the release programs: the supervisor fetches the channel's
// signed release into the store, the update service (or the update helper) installs it, and a
// report of the outcome goes to the service's endpoint when one is configured.

#include "launcher/supervisor_client.h"

#include <filesystem>
#include <string>
#include <vector>

namespace launcher
{

struct LauncherState;

// One release verb for the game folder, in the order the programs must run for it.
SupervisorRun RunSupervisor(const std::filesystem::path& gameFolder, const std::vector<std::u16string>& list,
                            const PhaseProgress& progress);

// The update (and, with repairAfter, a repair after it) with its report. waitForReport: the
// console modes wait for the report's delivery; a window launcher does not.
SupervisorRun RunReleaseUpdate(const LauncherState& state, const std::u16string& address, bool repairAfter,
                               const PhaseProgress& progress, bool waitForReport);

// Whether the channel's current release still accepts the installed build, so the game may
// be played while that release is staged (only with StageWhilePlaying and an installed
// generation). With output, it receives the supervisor's answer (or its error line).
bool CheckInstalledBuildAccepted(const LauncherState& state, const std::u16string& address, std::string* output);

} // namespace launcher
