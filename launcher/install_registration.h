#pragma once
// How an installation is known to the desktop: its menu and desktop entries (freedesktop
// ".desktop" files), its installed-apps entry in the per-user registry, and its autostart
// entry (an XDG autostart ".desktop" file, the "start with the session" choice).

#include "launcher/install_survey.h"

#include <filesystem>

namespace launcher::install
{

// A ".desktop" launcher entry that starts target from its own folder; false when the file
// cannot be written or the target's path cannot be written into one safely.
bool WriteShortcut(const std::filesystem::path& shortcut, const std::filesystem::path& target);

// The entry's program (its Exec line's quoted program) lies directly in folder. Removals go by
// this, so an entry the player pointed at another program stays.
bool ShortcutPointsInto(const std::filesystem::path& shortcut, const std::filesystem::path& folder);
// Everything of the user's desktop that still names the installation at root: the menu,
// desktop and autostart entries that start one of its programs, and the installed-apps entry
// that names it (of either kind). Used while root still exists.
void RemoveRegistrationOf(const std::filesystem::path& root);

bool WriteInstalledAppsEntry(const std::filesystem::path& folder, bool desktop, bool native);

bool StartWithWindowsEnabled(bool native);
// In a setup sandbox nothing is changed and the call succeeds.
bool SetStartWithWindows(bool enable, bool native);

// The last step of every install transaction: entries, installed-apps entry, autostart.
bool RegisterInstallation(const InstallationFacts& facts, const std::filesystem::path& folder, const SetupJob& job,
                          const SetupProgressCallback& progress);

} // namespace launcher::install
