#pragma once
// MoveFileExW without MOVEFILE_REPLACE_EXISTING: a rename that refuses to replace an
// existing target.

#include <filesystem>

namespace platform
{

// MoveFileExW without flags: moves a file within one file system, fails with
// ERROR_ALREADY_EXISTS when the target exists. The move is durable once the target's folder is
// synced (SyncDirectory). False on failure (last error set).
bool MoveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// MoveFileExW(MOVEFILE_WRITE_THROUGH): moves a file within one file system, fails with
// ERROR_ALREADY_EXISTS when the target exists, then syncs the target's folder. False on
// failure (last error set).
bool MoveFileWriteThrough(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace platform
