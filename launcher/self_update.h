#pragma once
// Putting a launcher that a patch run saved into service: from a slot through the update
// service's (or the update helper's) install-launcher into the other slot and a restart
// through the bootstrap; elsewhere by swapping the verified file in beside the running one.

#include <filesystem>
#include <string_view>

namespace launcher
{

// True when a new launcher process has been started and this one is to end.
bool InstallLauncherUpdate();
// The same for a given running executable (tests): slot or not, and the keys to trust.
bool InstallLauncherUpdateFor(const std::filesystem::path& executable, bool runsFromSlot, std::string_view keys);
// True when the candidate was installed and the bootstrap started.
bool InstallLauncherThroughHelper(const std::filesystem::path& candidateFolder);
// Removes <executable>.old on a detached thread, retrying for about ten seconds.
void RemoveOldLauncherCopy();
// The retrying deletion itself: true when the file is gone.
bool DeleteFileWithRetry(const std::filesystem::path& path, int tries, int sleepMs);

} // namespace launcher
