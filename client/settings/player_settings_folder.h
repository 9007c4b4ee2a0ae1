#pragma once
// Where the screens find the player settings. Belongs with the front-end screens, which
// ask for it whenever they read or write settings; kept here until they exist.

#include <filesystem>
#include <string>

namespace native
{

// The configuration path of the player settings (an absolute path ending in game.toml),
// chosen by the kind of install, after any one-time import. With importFailure given, a
// failed import is told there rather than thrown and the path is returned all the same: the
// import stays pending for the next start.
std::filesystem::path PlayerSettingsFolder(std::string* importFailure = nullptr);

} // namespace native
