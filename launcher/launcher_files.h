#pragma once
// Small path steps the patch run, the self-update and the installer share.

#include "platform/fs_beneath.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace launcher
{

// The path with text appended to its last component ("game.exe" + ".part").
inline std::filesystem::path WithSuffix(const std::filesystem::path& path, std::string_view suffix)
{
    std::filesystem::path out = path;
    out += std::string(suffix);
    return out;
}

// Whether anything, a dangling link included, stands at the path (links are not followed).
inline bool Exists(const std::filesystem::path& path)
{
    return platform::QueryLinkState(path) != platform::LinkState::Missing;
}

// Removes a file or empty folder; one that is already gone, or cannot go, is left to the caller's
// next step.
inline void Remove(const std::filesystem::path& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

} // namespace launcher
