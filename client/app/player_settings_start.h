#pragma once
// The player settings at the start of a run, where a failed one-time import must not stop
// the game.

#include <filesystem>
#include <string>

namespace native
{

struct PlayerSettingsStart
{
    std::filesystem::path configPath;
    std::string notice; // what the player was told; empty when all went well
};

// Locates the player settings and runs any one-time import. A failed import leaves the run
// on default settings, with the reason in the session log and on the console; the import is
// tried again at the next start. A settings folder that cannot be located at all still throws.
PlayerSettingsStart StartPlayerSettings();

} // namespace native
