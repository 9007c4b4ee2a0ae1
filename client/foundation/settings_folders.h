#pragma once
// Which kind of install is running and where its per-user folders are. Kept with the
// foundation because the session log and the crash reporter choose their folders by it.

#include <filesystem>

namespace native
{

// True when the executable's folder is named Runtime (any case) and holds no entry
// named release.
bool IsLauncherManagedInstall();
// <local application data>\Quillmere, created when missing; empty on failure.
std::filesystem::path LocalServiceFolderPath();
// Managed: <roaming application data>\Quillmere\Config; otherwise LocalServiceFolderPath().
// Empty on failure.
std::filesystem::path SettingsFolderPath();

} // namespace native
