#pragma once
// One game patch run: the signed patch list of the channel (or a kept older one), the
// launcher first when the list names another, every game file checked, pieces reused,
// the rest downloaded into part files, and the swap under the apply journal.

#include "launcher/patch_downloads.h"
#include "launcher/patch_records.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace launcher
{

// Performs one run and fills the result; every failure ends in result.error.
void RunGamePatch(PatchResult& result, std::string_view siteAddress, const std::filesystem::path& gameFolder,
                  PatchMode mode, std::string_view channel, const ProgressCallback& progress, const StopFlag* stop,
                  PatchControl* control, bool resume, std::int32_t rollback, bool launcherOnly);

// Waits until the backups a finished run left are deleted: a run returns once its result is
// final and deletes the replaced files' backups after that, on a thread of its own (the next
// run, and the process as it ends, wait for them too).
void WaitForPatchRunCleanup();

// Where a saved launcher goes from a slot: <Temp>/launcher-candidate (created); empty
// outside a slot.
std::filesystem::path CandidateFolder();

// The patch-list keys a run trusts: the built-in ones, or a test's own (nullopt restores).
std::string PatchListKeys();
void SetPatchListKeysForTesting(std::optional<std::string> keys);

// The one "result ..." line of the console patch mode.
std::string FormatHeadlessResult(const PatchResult& result);

} // namespace launcher
