/*
 * Reads the device and inode numbers that identify a file, from an open File or from a path. Both
 * ways end in the same fstat helper, so their results can be compared with each other.
 */
#include "platform/file_identity.h"

#include "platform/errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{

std::optional<FileIdentity> IdentityOfDescriptor(int fd)
{
    struct stat status;
    if (fstat(fd, &status) != 0)
    {
        SetLastErrorFromErrno(errno);
        return std::nullopt;
    }
    FileIdentity identity;
    identity.volumeSerialNumber = static_cast<std::uint64_t>(status.st_dev);
    const std::uint64_t inode = static_cast<std::uint64_t>(status.st_ino);
    // Fills the first eight bytes; the rest stay zero, which the member-wise comparison relies on.
    std::memcpy(identity.fileId.data(), &inode, sizeof inode);
    return identity;
}

} // namespace

std::optional<FileIdentity> QueryFileIdentity(const File& file)
{
    if (!file.valid())
    {
        SetLastError(kErrorInvalidHandle);
        return std::nullopt;
    }
    return IdentityOfDescriptor(file.nativeHandle());
}

PathIdentity QueryPathIdentity(const std::filesystem::path& path)
{
    PathIdentity answer;
    // O_PATH needs no read permission on the file itself. Symbolic links are followed, so a link
    // gives its target's identity and a dangling one counts as missing.
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0)
    {
        const int err = errno;
        SetLastErrorFromErrno(err);
        // A missing file and a missing (or non-folder) parent both mean "not there".
        answer.result =
            (err == ENOENT || err == ENOTDIR) ? PathIdentityResult::Missing : PathIdentityResult::OpenFailed;
        return answer;
    }
    // A failure has already been recorded from errno when the descriptor is closed.
    const std::optional<FileIdentity> identity = IdentityOfDescriptor(fd);
    ::close(fd);
    if (!identity)
    {
        answer.result = PathIdentityResult::InspectFailed;
        return answer;
    }
    answer.result = PathIdentityResult::Found;
    answer.identity = *identity;
    return answer;
}

} // namespace platform
