#pragma once
// The swap of finished part files into the game folder under the apply journal
// launcher-apply.txt, and the recovery that undoes a swap the journal shows unfinished.

#include "launcher/patch_records.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher
{

using ApplyProgress = std::function<void(const PatchProgress&)>;

// Swaps the work entries (part file over target, target kept as backup) and removal entries
// (target to backup) in; false with the message set, the folder unchanged, restored, or
// restored on the next start. The backups go at the end, or with keepBackups set are left for
// DeleteBackups (the swap is durable and needs them no more once this returned true).
// withJournalGone runs once the journal is deleted, before the game folder is synced to make
// that lasting: renames it makes in the game folder are made durable by the same sync.
bool ApplyPreparedFiles(const std::filesystem::path& gameFolder, const std::vector<PatchWork>& entries,
                        std::string& message, const ApplyProgress& progress, bool keepBackups = false,
                        const std::function<void()>& withJournalGone = {});
// Deletes the backups a finished swap of these entries left.
void DeleteBackups(const std::filesystem::path& gameFolder, const std::vector<PatchWork>& entries);
// Undoes an unfinished swap; true when there was nothing to undo or it was undone and the
// journal deleted. The message is set only for a link.
bool RecoverInterruptedApply(const std::filesystem::path& gameFolder, std::string& message);

// Test seam: called before every rename and deletion in the game folder that the swap and
// the recovery make, with a short name of the step (a kill test ends the process there).
void SetPatchFileStepHook(std::function<void(std::string_view)> hook);

} // namespace launcher
