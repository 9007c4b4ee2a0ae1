#pragma once
// The rules that turn a folder the player picked into an install folder: empty or holding a
// game client, the brand sub-folder otherwise, a bounded path length, and a write test.

#include <filesystem>
#include <string>

namespace launcher::install
{

// Creates the folder (and its parents) and checks that a new file can be made in it.
bool FolderAcceptsWrites(const std::filesystem::path& folder);
// The path does not exist, is an empty folder, or is a folder holding a game client.
bool FolderCanTakeInstall(const std::filesystem::path& path);
// The install folder for the picked one, or an empty path and the sentence the page shows.
std::filesystem::path ValidateInstallFolder(const std::filesystem::path& picked, std::string& failure);

} // namespace launcher::install
