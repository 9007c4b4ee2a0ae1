#pragma once
// Named process-wide mutexes that tell whether another process already created them
// (CreateMutexW with ERROR_ALREADY_EXISTS). Each holder keeps a shared flock on one lock
// file for as long as it lives; the name "exists" while any other process holds it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace platform
{

class NamedMutex
{
  public:
    NamedMutex() = default;
    ~NamedMutex();
    NamedMutex(NamedMutex&& other) noexcept;
    NamedMutex& operator=(NamedMutex&& other) noexcept;
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Whether this object holds its share of the name.
    bool held() const { return fd_ >= 0; }
    // The last error of the creation: 0, or kErrorAlreadyExists when another holder existed
    // (this object then holds its share too). Any other code is a failure and nothing is
    // held: kErrorPathNotFound when no lock folder can be found or made,
    // kErrorCantResolveFilename when the lock file is a link (never followed),
    // kErrorBadFileType when it is not a regular file, kErrorAccessDenied when it cannot be
    // opened, or the code of another failure. The names are per user here, so no failure
    // means that another holder exists.
    std::uint32_t lastError() const { return lastError_; }
    // The lock file the name stands for (empty when no folder was found).
    const std::filesystem::path& lockPath() const { return lockPath_; }

  private:
    friend NamedMutex CreateNamedMutex(std::string_view name);
    int fd_ = -1;
    std::uint32_t lastError_ = 0;
    std::filesystem::path lockPath_;
};

// Creates (or opens) the named mutex. Backslashes and slashes of the name become "-" in the
// lock file's name. Also sets the thread's last error.
NamedMutex CreateNamedMutex(std::string_view name);

// Removes the name's lock files when no process holds the name (an uninstall leaves none
// behind); false when a holder exists or they could not be examined. A process creating the
// name meanwhile starts again on fresh files.
bool RemoveNamedMutexFiles(std::string_view name);

// Where the lock files live: $XDG_RUNTIME_DIR when set, else the per-user local data folder;
// a missing folder is made, open to its owner only.
std::optional<std::filesystem::path> NamedMutexFolder();

} // namespace platform
