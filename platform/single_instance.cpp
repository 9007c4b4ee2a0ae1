/*
 * Tells processes whether a name is already in use, by means of flock on a file named after it.
 * CreateNamedMutex tries for the exclusive lock to detect other holders, then keeps a shared lock
 * for as long as its NamedMutex lives. A second file, the guard, is locked around that test and
 * around the removal of both files, so the two cannot interleave. The kernel drops the locks when
 * their descriptors are closed, at process end too, so leftover files alone do not make a name
 * taken.
 */
#include "platform/single_instance.h"

#include "platform/errors.h"
#include "platform/folders.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace platform
{
namespace
{

// The lock file itself, never through a link and never waiting on a FIFO. Returns the
// descriptor, or -1 with the Win32 code in failure.
int OpenLockFile(const std::filesystem::path& path, std::uint32_t& failure)
{
    int fd = -1;
    do
    {
        // A flock lock belongs to the open file, not to the process, so a descriptor passed on
        // through exec would keep the name taken after this process has gone; O_CLOEXEC prevents
        // that.
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        failure = errno == ELOOP ? kErrorCantResolveFilename : Win32CodeFromErrno(errno);
        return -1;
    }
    struct stat info{};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        failure = kErrorBadFileType;
        ::close(fd);
        return -1;
    }
    return fd;
}

// Makes the folder and any missing parents, each open to its owner only.
bool MakePrivateFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
    {
        return true;
    }
    // The root is its own parent, which ends the recursion.
    if (folder.has_parent_path() && folder.parent_path() != folder &&
        !MakePrivateFolder(folder.parent_path()))
    {
        return false;
    }
    // EEXIST covers another process making the folder between the check above and this call.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

int Flock(int fd, int operation)
{
    int result = -1;
    do
    {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

std::string LockFileStem(std::string_view name)
{
    std::string stem(name);
    for (char& c : stem)
    {
        // Global\App becomes Global-App, a single file name in the folder; a\b and a/b share one
        // stem.
        if (c == '\\' || c == '/')
        {
            c = '-';
        }
    }
    return stem;
}

// Whether the descriptor still stands for the file at path: a removal of the name's files
// (RemoveNamedMutexFiles) may have unlinked it while this process waited for the guard.
bool StillAt(int fd, const std::filesystem::path& path)
{
    struct stat open{};
    struct stat named{};
    // Device and inode identify the file. The open descriptor keeps its inode from being reused,
    // so a file made anew at the path cannot match.
    return fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

} // namespace

NamedMutex::~NamedMutex()
{
    if (fd_ >= 0)
    {
        ::close(fd_);
    }
}

// other is left with -1, so its destructor closes nothing and the descriptor has one owner.
NamedMutex::NamedMutex(NamedMutex&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), lastError_(other.lastError_), lockPath_(std::move(other.lockPath_))
{
}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept
{
    // Closing gives up the lock held so far, which a self-move must not do.
    if (this != &other)
    {
        if (fd_ >= 0)
        {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        lastError_ = other.lastError_;
        lockPath_ = std::move(other.lockPath_);
    }
    return *this;
}

std::optional<std::filesystem::path> NamedMutexFolder()
{
    std::optional<std::filesystem::path> folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
    {
        folder = std::filesystem::path(runtime);
    }
    else
    {
        folder = KnownFolderPath(KnownFolder::LocalAppData, true);
    }
    if (!folder || !MakePrivateFolder(*folder))
    {
        return std::nullopt;
    }
    return folder;
}

NamedMutex CreateNamedMutex(std::string_view name)
{
    NamedMutex mutex;
    // A failed result has no descriptor but carries the error, and the lock path once that is
    // known.
    auto fail = [&mutex](std::uint32_t code)
    {
        mutex.lastError_ = code;
        SetLastError(code);
        return std::move(mutex);
    };
    const std::optional<std::filesystem::path> folder = NamedMutexFolder();
    if (!folder)
    {
        return fail(kErrorPathNotFound);
    }
    const std::string stem = LockFileStem(name);
    mutex.lockPath_ = *folder / (stem + ".lock");
    const std::filesystem::path guardPath = *folder / (stem + ".guard");
    std::uint32_t failure = kErrorGenFailure;
    int fd = -1;
    int guard = -1;
    for (int attempt = 0;; ++attempt)
    {
        fd = OpenLockFile(mutex.lockPath_, failure);
        if (fd < 0)
        {
            return fail(failure);
        }
        // The test for other holders and taking our own share must not interleave with another
        // process doing the same, or both could see the name free: a second lock file
        // serialises the two steps.
        guard = OpenLockFile(guardPath, failure);
        if (guard < 0 || Flock(guard, LOCK_EX) != 0)
        {
            if (guard >= 0)
            {
                // A failed open has already set failure; errno is read only for a failed Flock,
                // before close can change it.
                failure = Win32CodeFromErrno(errno);
                ::close(guard);
            }
            ::close(fd);
            return fail(failure);
        }
        if (StillAt(guard, guardPath) && StillAt(fd, mutex.lockPath_))
        {
            break;
        }
        // The files were removed meanwhile: a share of them would be a share of nothing.
        ::close(guard);
        ::close(fd);
        if (attempt == 8)
        {
            return fail(kErrorGenFailure);
        }
    }
    bool exists = false;
    // The exclusive lock is granted only when nobody holds a share, so EWOULDBLOCK means the name
    // is in use.
    if (Flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        exists = errno == EWOULDBLOCK;
        if (!exists)
        {
            failure = Win32CodeFromErrno(errno);
            ::close(guard);
            ::close(fd);
            return fail(failure);
        }
    }
    // Turns the exclusive lock into a share, or joins the shares of others. flock may drop the old
    // lock before granting the new one, so the guard stays held until this is done.
    const bool shared = Flock(fd, LOCK_SH) == 0;
    const int sharedError = errno;
    ::close(guard);
    if (!shared)
    {
        ::close(fd);
        return fail(Win32CodeFromErrno(sharedError));
    }
    mutex.fd_ = fd;
    mutex.lastError_ = exists ? kErrorAlreadyExists : kErrorSuccess;
    SetLastError(mutex.lastError_);
    return mutex;
}

bool RemoveNamedMutexFiles(std::string_view name)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::filesystem::path> folder = runtime != nullptr && runtime[0] == '/'
                                                            ? std::optional<std::filesystem::path>(runtime)
                                                            : KnownFolderPath(KnownFolder::LocalAppData, false);
    if (!folder)
    {
        return true;
    }
    const std::string stem = LockFileStem(name);
    const std::filesystem::path lockPath = *folder / (stem + ".lock");
    const std::filesystem::path guardPath = *folder / (stem + ".guard");
    struct stat info{};
    // OpenLockFile creates what it does not find, so without this check removing an absent name
    // would first make its files.
    if (::lstat(lockPath.c_str(), &info) != 0 && ::lstat(guardPath.c_str(), &info) != 0)
    {
        return true;
    }
    std::uint32_t failure = 0;
    const int guard = OpenLockFile(guardPath, failure);
    if (guard < 0 || Flock(guard, LOCK_EX) != 0)
    {
        if (guard >= 0)
        {
            ::close(guard);
        }
        return false;
    }
    const int fd = OpenLockFile(lockPath, failure);
    // Any share blocks this, including one held by a NamedMutex in this same process.
    const bool free = fd >= 0 && Flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (free)
    {
        ::unlink(lockPath.c_str());
        ::unlink(guardPath.c_str());
    }
    // The lock goes before the guard; otherwise a creator that gets the guard could meet this
    // exclusive lock and take it for another holder.
    if (fd >= 0)
    {
        ::close(fd);
    }
    ::close(guard);
    return free;
}

} // namespace platform
