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

bool WriteInstalledAppsEntry(const std::filesystem::path& folder, bool desktop, bool native);

bool StartWithWindowsEnabled(bool native);
// In a setup sandbox nothing is changed and the call succeeds.
bool SetStartWithWindows(bool enable, bool native);

// The last step of every install transaction: entries, installed-apps entry, autostart.
bool RegisterInstallation(const InstallationFacts& facts, const std::filesystem::path& folder, const SetupJob& job,
                          const SetupProgressCallback& progress);

} // namespace launcher::install
