#pragma once
// The folders and files of a root (an install root or a download store), how a root is prepared
// before a verb runs, the store lock that keeps two commands off one root, the quarantine, and
// the write and rename helpers every record of a root goes through.

#include "platform/fs.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace updater
{

// The lock file "lock" of a root's state folder while a command holds it; closing (destroying)
// it releases the lock and removes the file.
class StoreLock
{
  public:
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

  private:
    friend std::unique_ptr<StoreLock> LockStore(const std::filesystem::path&, std::string_view,
                                                std::chrono::milliseconds);
    StoreLock(platform::File file, std::filesystem::path path) : file_(std::move(file)), path_(std::move(path)) {}
    platform::File file_;
    std::filesystem::path path_;
};

// Takes the lock for every verb but "verify" and "resolve" (null for those two). While another
// command holds it, retries every 250 ms up to `patience`, then throws "Another update of this
// install is still running. Try again when it has finished."; any other failure to take it
// throws "Cannot lock <path>.".
std::unique_ptr<StoreLock> LockStore(const std::filesystem::path& root, std::string_view verb,
                                     std::chrono::milliseconds patience = std::chrono::seconds(30));

// root/quarantine in the flat layout, else root/Staging/Quarantine.
std::filesystem::path QuarantineFolder(const std::filesystem::path& root);

// Creates root/relative and the folders between beneath the root, never through a link:
// throws "create_directories: <path> is a link" for a link on the way, else a file-system
// error naming "create_directories". Every folder the updaters write below a root is made so.
void CreateFoldersUnder(const std::filesystem::path& root, const std::filesystem::path& relative);

// Creates the root with its parents, then Objects, Staging and (unless the state is kept flat) State. A folder of the layout
// that is a link is refused, so nothing below is written through it.
void PrepareRoot(const std::filesystem::path& root);
// The store of fetch and tidy must not be the install: throws "The install does not exist." or
// "The download store is an install, not a store.".
void CheckStoreAndInstall(const std::filesystem::path& store, const std::filesystem::path& install);

// <path>.tmp written, flushed and moved over the path; throws "Cannot write <path>".
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);
// Moves without replacing; throws "Cannot rename <from name> to <to name>.".
void RenameWriteThrough(const std::filesystem::path& from, const std::filesystem::path& to);
// The sentence for a file another program holds or removed.
[[noreturn]] void ThrowFileHeldError(const std::filesystem::path& file);
// What the quarantine folder may hold in all: the newest files that fit are kept.
inline constexpr std::uint64_t kQuarantineLimitBytes = 536870912;
// Moves the file into the root's quarantine folder as <name>.<n> (the lowest free n). Nothing
// when the file does not exist. The quarantine folder is private to its owner, and holds at
// most limitBytes: older files go first, and a file larger than the limit is not kept.
void QuarantineFile(const std::filesystem::path& root, const std::filesystem::path& file,
                    std::uint64_t limitBytes = kQuarantineLimitBytes);
// Removes quarantine entries last written more than 14 days before now; errors are ignored.
void SweepQuarantine(const std::filesystem::path& root,
                     std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now());

// bytes / 1 MiB rounded up, followed by " MB".
std::string FormatMegabytes(std::uint64_t bytes);
// The root of the path's volume (the mount point of its file system), as the free-space
// message names it; the path itself when it cannot be asked.
std::filesystem::path VolumeRootOf(const std::filesystem::path& path);
// Throws "Not enough disk space for this update: ..." naming the volume's root when a volume
// lacks the bytes, or "Cannot
// read the free disk space.".
void CheckFreeSpace(const std::filesystem::path& store, std::uint64_t storeBytes, const std::filesystem::path& install,
                    std::uint64_t installBytes);

// Sleeps between retries of a move; a test seam shortens it.
void SetRetryPauseForTests(std::chrono::milliseconds pause);
std::chrono::milliseconds RetryPause();

} // namespace updater
