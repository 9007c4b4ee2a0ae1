#include "platform/single_instance.h"

#include "platform/errors.h"
#include "platform/folders.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace platform
{
namespace
{

int OpenLockFile(const std::filesystem::path& path)
{
    int fd = -1;
    do
    {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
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
    : fd_(std::exchange(other.fd_, -1)), lastError_(other.lastError_)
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
    }
    return *this;
}

std::optional<std::filesystem::path> NamedMutexFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
    {
        return std::filesystem::path(runtime);
    }
    return KnownFolderPath(KnownFolder::LocalAppData, true);
}

NamedMutex CreateNamedMutex(std::string_view name)
{
    NamedMutex mutex;
    const std::optional<std::filesystem::path> folder = NamedMutexFolder();
    if (!folder)
    {
        mutex.lastError_ = kErrorPathNotFound;
        SetLastError(mutex.lastError_);
        return mutex;
    }
    const std::string stem = LockFileStem(name);
    const int fd = OpenLockFile(*folder / (stem + ".lock"));
    if (fd < 0)
    {
        mutex.lastError_ = Win32CodeFromErrno(errno);
        SetLastError(mutex.lastError_);
        return mutex;
    }
    // The test for other holders and taking our own share must not interleave with another
    // process doing the same, or both could see the name free: a second lock file
    // serialises the two steps.
    const int guard = OpenLockFile(*folder / (stem + ".guard"));
    if (guard < 0 || Flock(guard, LOCK_EX) != 0)
    {
        mutex.lastError_ = Win32CodeFromErrno(errno);
        if (guard >= 0)
        {
            ::close(guard);
        }
        ::close(fd);
        SetLastError(mutex.lastError_);
        return mutex;
    }
    bool exists = false;
    if (Flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        exists = errno == EWOULDBLOCK;
    }
    const bool shared = Flock(fd, LOCK_SH) == 0;
    const int sharedError = errno;
    ::close(guard);
    if (!shared)
    {
        ::close(fd);
        mutex.lastError_ = Win32CodeFromErrno(sharedError);
        SetLastError(mutex.lastError_);
        return mutex;
    }
    mutex.fd_ = fd;
    mutex.lastError_ = exists ? kErrorAlreadyExists : kErrorSuccess;
    SetLastError(mutex.lastError_);
    return mutex;
}

} // namespace platform
