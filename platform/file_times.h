#pragma once
// GetFileAttributesExW / GetFileInformationByHandle file times: the size, last-write time and
// creation time of a file as Windows file times (100-nanosecond units since 1 January 1601,
// UTC), the three facts the updater compares to trust a file it verified before.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform
{

struct FileTimes
{
    std::uint64_t size = 0;
    std::uint64_t lastWrite = 0;
    std::uint64_t creation = 0;
    bool directory = false;
    bool link = false; // the entry is a symbolic link (the reparse-point attribute)
};

// The facts of the entry itself (a link is not followed); nullopt with the last error set
// when it cannot be asked. The creation time is the birth time where the file system keeps
// one, else the status-change time.
std::optional<FileTimes> QueryFileTimes(const std::filesystem::path& path);

// Unix seconds and nanoseconds as a Windows file time.
std::uint64_t WindowsFileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds);

} // namespace platform
