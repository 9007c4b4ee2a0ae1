#pragma once
// Files under a root that a player or another program may have prepared (an install root,
// a store, a game folder): opened without following links (CreateFileW with
// FILE_FLAG_OPEN_REPARSE_POINT), the facts the updaters test on an open file
// (GetFileInformationByHandle), whether an entry is a link (the reparse-point attribute),
// exclusive opens (share mode 0) and the free space of a volume (GetDiskFreeSpaceExW).

#include "platform/fs.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform
{

// Opens root/relative without following a symbolic link anywhere from the root down: the
// root's own last component, every folder on the way and the file itself. relative must
// stay beneath the root ("..", absolute paths and links fail). openat2 with RESOLVE_BENEATH
// and RESOLVE_NO_SYMLINKS where the kernel has it, else a walk of O_NOFOLLOW opens. The open
// never waits (a FIFO's open does not block). A root written /proc/self/fd/<n> is the folder
// this process holds open at descriptor n (the form in which a service hands a caller's
// folder to its child).
// An invalid File with the last error set on failure; a link met on the way is
// ERROR_ACCESS_DENIED (5).
File OpenBeneath(const std::filesystem::path& root, const std::filesystem::path& relative, File::Access access,
                 File::Disposition disposition);

// CreateDirectoryW for root/relative and every missing folder between, each created and
// entered beneath the one before without following a link (FILE_FLAG_OPEN_REPARSE_POINT):
// a link at any component below the root fails with ERROR_ACCESS_DENIED (5) and nothing is
// created through it. The root itself, named by the caller, must exist and resolves as usual. Folders that exist already are
// fine. False with the last error set on failure.
bool CreateFoldersBeneath(const std::filesystem::path& root, const std::filesystem::path& relative);

// Opens one path, refusing a link as its last component (FILE_FLAG_OPEN_REPARSE_POINT);
// folders above it resolve as usual. The open never waits (a FIFO's open does not block).
File OpenNoFollow(const std::filesystem::path& path, File::Access access, File::Disposition disposition);

// Share mode 0 for a file that is already open: an exclusive advisory lock (flock) that
// every writer of the file takes. False with ERROR_SHARING_VIOLATION (32) when another
// open holds it.
bool TryLockExclusive(const File& file);

struct OpenFileFacts
{
    bool directory = false;
    bool link = false;
    bool regular = false;
    std::uint64_t linkCount = 0;
    std::uint64_t size = 0;
    std::uint32_t ownerId = 0;      // the owner's user id (the security descriptor's owner)
    bool writableByOthers = false;  // anyone but the owner may write it (group or other write bit)
};

// GetFileInformationByHandle: nullopt with the last error set when the handle is invalid or
// its facts cannot be read.
std::optional<OpenFileFacts> QueryOpenFileFacts(const File& file);

enum class LinkState
{
    Missing,    // ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND
    Plain,      // exists and is no link
    Link,       // a symbolic link (the reparse-point attribute)
    Unreadable, // its attributes cannot be read for another reason (last error set)
};

// GetFileAttributesW of the entry itself (lstat), not of what a link points at.
LinkState QueryLinkState(const std::filesystem::path& path);

// GetNamedSecurityInfoW / SetEntriesInAclW / SetNamedSecurityInfoW giving the update
// service's account read and execute access to a folder tree (inherited by what is below).
// Here the service runs as root, which reads every file already; what it requires of a folder
// a caller hands it is that the caller owns it and nobody else may change it. So every folder
// and file below (links are neither followed nor changed) gets its owner's read (and search,
// for folders) and loses the group's and others' write. False with the last error set when a
// step fails; the modes changed until then are put back.
bool GrantServiceReadAccess(const std::filesystem::path& folder);

// GetDiskFreeSpaceExW: the bytes of the path's volume available to the caller; nullopt with
// the last error set when the volume cannot be asked.
std::optional<std::uint64_t> FreeBytesAvailable(const std::filesystem::path& path);

} // namespace platform
