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
    if (folder.has_parent_path() && folder.parent_path() != folder &&
        !MakePrivateFolder(folder.parent_path()))
    {
        return false;
    }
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
        if (c == '\\' || c == '/')
        {
            c = '-';
        }
    }
    return stem;
}

} // namespace

NamedMutex::~NamedMutex()
{
    if (fd_ >= 0)
    {
        ::close(fd_);
    }
}

NamedMutex::NamedMutex(NamedMutex&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), lastError_(other.lastError_), lockPath_(std::move(other.lockPath_))
{
}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept
{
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
    std::uint32_t failure = kErrorGenFailure;
    const int fd = OpenLockFile(mutex.lockPath_, failure);
    if (fd < 0)
    {
        return fail(failure);
    }
    // The test for other holders and taking our own share must not interleave with another
    // process doing the same, or both could see the name free: a second lock file
    // serialises the two steps.
    const int guard = OpenLockFile(*folder / (stem + ".guard"), failure);
    if (guard < 0 || Flock(guard, LOCK_EX) != 0)
    {
        if (guard >= 0)
        {
            failure = Win32CodeFromErrno(errno);
            ::close(guard);
        }
        ::close(fd);
        return fail(failure);
    }
    bool exists = false;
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

} // namespace platform
