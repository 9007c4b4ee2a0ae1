#pragma once
// Where the screens find the player settings. Belongs with the front-end screens, which
// ask for it whenever they read or write settings; kept here until they exist.

#include <filesystem>

namespace native
{

// The configuration path of the player settings (an absolute path ending in game.toml),
// chosen by the kind of install, after any one-time import.
std::filesystem::path PlayerSettingsFolder();

} // namespace native
