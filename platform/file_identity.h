#pragma once
// Which file an open handle or a path names (GetFileInformationByHandleEx with FileIdInfo):
// the volume and the file id, so that two spellings, links or mounts of one file compare
// equal.

#include "platform/fs.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform
{

struct FileIdentity
{
    std::uint64_t volumeSerialNumber = 0;  // st_dev
    std::array<std::uint8_t, 16> fileId{}; // st_ino in the low eight bytes

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of an open file; nullopt with the last error set on failure.
std::optional<FileIdentity> QueryFileIdentity(const File& file);

enum class PathIdentityResult
{
    Found,
    Missing,       // ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND
    OpenFailed,    // any other reason the path could not be opened (last error set)
    InspectFailed, // opened, but its identity could not be read (last error set)
};

struct PathIdentity
{
    PathIdentityResult result = PathIdentityResult::Missing;
    FileIdentity identity;
};

// Opens the path for its attributes only (CreateFileW with FILE_READ_ATTRIBUTES: no read
// right on the file is needed) and reads its identity.
PathIdentity QueryPathIdentity(const std::filesystem::path& path);

} // namespace platform
