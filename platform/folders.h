#pragma once
// The executable's path, the known folders (as XDG folders) and the temporary folder.

#include <filesystem>
#include <optional>

namespace platform
{

// Full path of the running executable (GetModuleFileNameW), from /proc/self/exe.
std::optional<std::filesystem::path> ExecutablePath();
// Test seam: pretend the executable lies at this path (nullopt restores the real one).
void SetExecutablePathForTesting(std::optional<std::filesystem::path> path);

enum class KnownFolder
{
    LocalAppData,   // FOLDERID_LocalAppData  -> $XDG_DATA_HOME or ~/.local/share
    RoamingAppData, // FOLDERID_RoamingAppData -> $XDG_CONFIG_HOME or ~/.config
    Documents,      // FOLDERID_Documents -> $XDG_DOCUMENTS_DIR or ~/Documents
    // FOLDERID_Pictures -> $XDG_PICTURES_DIR, else XDG_PICTURES_DIR of user-dirs.dirs ($HOME
    // expanded, absolute only), else ~/Pictures
    Pictures,
    // FOLDERID_Desktop -> $XDG_DESKTOP_DIR, else XDG_DESKTOP_DIR of user-dirs.dirs (as for
    // Pictures), else ~/Desktop
    Desktop,
};

// SHGetKnownFolderPath; with create (KF_FLAG_CREATE) the folder is created when missing.
// nullopt when it cannot be resolved or created (last error set).
std::optional<std::filesystem::path> KnownFolderPath(KnownFolder folder, bool create);

// GetTempPathW: $TMPDIR or /tmp, without a trailing separator.
std::optional<std::filesystem::path> TempFolder();

} // namespace platform
