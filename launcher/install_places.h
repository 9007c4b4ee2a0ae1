#pragma once
// The per-user places of the installer: the setup sandbox, the names and installed-apps keys
// of the two installation kinds, the default install folders, the menu and desktop entries.
// The sandbox (LUMARIS_SETUP_SANDBOX) moves every one of them under one folder so that a
// trial install never touches the user's real profile.

#include <filesystem>
#include <string>
#include <string_view>

namespace launcher::install
{

// The sandbox root (1 to 259 characters, used as it stands); empty without a sandbox. Read
// from the environment on every call.
std::u16string SetupSandboxRoot();

// "Lumaris", or "Lumaris Native" for the native kind.
std::u16string InstallDisplayName(bool native);

// The kind's installed-apps key under the per-user registry.
std::u16string InstalledAppsKeyPath(bool native);

enum class UserFolder
{
    Programs,  // the per-user programs folder (sandbox name "Programs")
    Desktop,   // the desktop (sandbox name "Desktop")
    StartMenu, // the application menu (sandbox name "StartMenu")
    Autostart, // the session's autostart entries (no sandbox form: never touched there)
};

// The sandbox's sub-folder of that name when a sandbox is set, else the user's folder
// (XDG: $XDG_DATA_HOME/programs, the desktop folder, $XDG_DATA_HOME/applications,
// $XDG_CONFIG_HOME/autostart). Empty when it cannot be found.
std::filesystem::path KnownFolder(UserFolder folder);

// Programs/Lumaris/Native or Programs/Lumaris/Launcher.
std::filesystem::path DefaultInstallFolder(bool native);

// The menu and desktop entries of a kind: the display name with ".desktop".
std::filesystem::path StartMenuShortcut(bool native);
std::filesystem::path DesktopShortcut(bool native);
// Where earlier launchers put the desktop entry, a Desktop folder beside the documents folder,
// when that is not the session's desktop; empty otherwise (and in a sandbox). Its entry is
// moved to the desktop by a repair and taken away by an uninstall.
std::filesystem::path EarlierDesktopShortcut(bool native);

// Both paths non-empty, both exist, and they name the same file-system object.
bool SameExistingPath(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace launcher::install
