#pragma once
// The game builds of an install: Runtime (the one the game starts from), Runtime.next (a build
// being installed), Runtime.previous (the build a rollback returns to) and Runtime.swap (the
// outgoing build while Runtime and Runtime.previous exchange places). Builds change only by
// renaming whole folders, so the game never runs from a half-written one.

#include <filesystem>
#include <string>

namespace updater
{

struct InstallState;

// Below the folder, a release's UTF-8 "/" separated path (already checked by the release reader).
std::filesystem::path RuntimeFilePath(const std::filesystem::path& folder, const std::string& relative);

// True while a running game holds the file.
bool IsFileInUse(const std::filesystem::path& file);

// Moves the build folder to Staging/Runtime.dropped in one rename and deletes it there, so a
// slow or interrupted deletion never leaves half a build under a live name. Nothing when the
// folder is absent.
void DropRuntimeFolder(const std::filesystem::path& root, const std::filesystem::path& folder);

// Brings the build whose game.exe hashes to state.runtime into Runtime, from Runtime.next (a
// forward switch, the running build becoming Runtime.previous) or Runtime.previous (a switch
// back through Runtime.swap), and journals "runtime <id>"; then finishes an interrupted swap.
// Nothing moves when state.runtime is "-", already runs, or is in neither folder. Throws "Close
// the game to finish switching to the game build of this release." while the game runs.
void SwitchRuntime(const std::filesystem::path& root, const InstallState& state);

} // namespace updater
