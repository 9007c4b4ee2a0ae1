/*
 * Opens files and creates folders below a root without following symbolic links, and answers
 * questions about open files, entries and volumes. OpenBeneath turns the root into a descriptor,
 * asks openat2 for the rest or falls back to OpenByWalk, and ends in Finish, as OpenNoFollow does.
 * Failures travel outward in errno, so helpers save it across close until a public function turns
 * it into the last error. GrantServiceReadAccess changes a tree by descriptor and keeps a list of
 * the old modes, which it replays backwards when a step fails.
 */
#include "platform/fs_beneath.h"

#include "platform/errors.h"

#include <cerrno>
#include <dirent.h>
#include <vector>
#include <string>
#include <string_view>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{
namespace
{

// Base flags for OpenBeneath and OpenNoFollow. O_CLOEXEC keeps the descriptor out of programs
// started by exec, and O_NOFOLLOW refuses a link as the last component.
int OpenFlags(File::Access access, File::Disposition disposition)
{
    int flags = O_RDONLY;
    switch (access)
    {
    case File::Access::Read:
        flags = O_RDONLY;
        break;
    case File::Access::Write:
        flags = O_WRONLY;
        break;
    case File::Access::ReadWrite:
        flags = O_RDWR;
        break;
    case File::Access::Append:
        flags = O_WRONLY | O_APPEND;
        break;
    }
    switch (disposition)
    {
    case File::Disposition::OpenExisting:
        break;
    case File::Disposition::CreateNew:
        flags |= O_CREAT | O_EXCL;
        break;
    case File::Disposition::CreateAlways:
        flags |= O_CREAT | O_TRUNC;
        break;
    case File::Disposition::OpenAlways:
        flags |= O_CREAT;
        break;
    }
    return flags | O_CLOEXEC | O_NOFOLLOW;
}

// A link met where none may be is refused as Windows refuses a reparse point it was told
// not to cross: access denied.
std::uint32_t CodeForOpenFailure(int err)
{
    // ELOOP is how O_NOFOLLOW and RESOLVE_NO_SYMLINKS report a link; EXDEV is how RESOLVE_BENEATH
    // and OpenByWalk report a path that leaves the root.
    if (err == ELOOP || err == EXDEV)
    {
        return kErrorAccessDenied;
    }
    if (err == ENOTDIR)
    {
        return kErrorPathNotFound;
    }
    return Win32CodeFromErrno(err);
}

// Turns the outcome of an open into a File and the last error. It must run before anything else
// touches errno, because a negative fd is explained by errno alone.
File Finish(int fd)
{
    if (fd < 0)
    {
        SetLastError(CodeForOpenFailure(errno));
        return File();
    }
    File file = File::fromDescriptor(fd);
    struct stat info{};
    if (fstat(fd, &info) != 0)
    {
        SetLastErrorFromErrno(errno);
        return File();
    }
    // Linux lets a folder be opened for reading, so folders have to be refused here, after the
    // open.
    if (S_ISDIR(info.st_mode))
    {
        SetLastError(kErrorAccessDenied);
        return File();
    }
    SetLastError(kErrorSuccess);
    return file;
}

// Repeats a call that a signal interrupted. On failure errno is still that of the last attempt,
// which callers rely on.
int Retry(auto call)
{
    int fd;
    do
    {
        fd = call();
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The walk for kernels without openat2: one O_NOFOLLOW open per component.
int OpenByWalk(int rootFd, const std::filesystem::path& relative, int flags)
{
    std::vector<std::string> parts;
    for (const std::filesystem::path& part : relative)
    {
        const std::string text = part.string();
        if (text.empty() || text == ".")
        {
            continue;
        }
        // The whole path is checked before the first folder is opened. EXDEV matches what openat2
        // gives for a path that leaves the root, so both ways end in access denied.
        if (text == ".." || text == "/")
        {
            errno = EXDEV;
            return -1;
        }
        parts.push_back(text);
    }
    // Nothing is left of a path such as "" or ".", which names the root folder itself and not a
    // file in it.
    if (parts.empty())
    {
        errno = EISDIR;
        return -1;
    }
    int dir = rootFd;
    // Opens the folders only: for "a/b/file" it steps through a and b, and the open after the loop
    // takes file with the caller's flags. At most one folder besides rootFd is held at a time, and
    // rootFd stays the caller's to close.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
    {
        const int next = Retry([&] {
            return ::openat(dir, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        });
        // Saved before the close below, which may overwrite errno.
        const int err = errno;
        if (dir != rootFd)
        {
            ::close(dir);
        }
        if (next < 0)
        {
            errno = err;
            return -1;
        }
        dir = next;
    }
    const int fd = Retry([&] { return ::openat(dir, parts.back().c_str(), flags, 0666); });
    const int err = errno;
    if (dir != rootFd)
    {
        ::close(dir);
    }
    errno = err;
    return fd;
}

// The root folder, opened without following a link at its last component; a root given as
// /proc/self/fd/<n> is the descriptor n itself, which a service opened for us as its caller.
int OpenRootFolder(const std::filesystem::path& root)
{
    const std::string text = root.string();
    constexpr std::string_view kHeld = "/proc/self/fd/";
    // An ordinary O_NOFOLLOW open would refuse this form, as the entries of /proc/self/fd are
    // links themselves. At most 8 digits are accepted, so the number fits an int and stoi cannot
    // throw; "/proc/self/fd/7" gives 7, while "/proc/self/fd/7/x" goes to the plain open below.
    if (text.starts_with(kHeld) && text.size() > kHeld.size() &&
        text.find_first_not_of("0123456789", kHeld.size()) == std::string::npos && text.size() - kHeld.size() < 9)
    {
        const int held = std::stoi(text.substr(kHeld.size()));
        struct stat info{};
        if (fstat(held, &info) != 0)
        {
            return -1;
        }
        if (!S_ISDIR(info.st_mode))
        {
            errno = ENOTDIR;
            return -1;
        }
        // A duplicate, so the caller can close the result like any other root descriptor while the
        // held one stays open.
        return ::fcntl(held, F_DUPFD_CLOEXEC, 0);
    }
    return Retry([&] { return ::open(root.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
}

} // namespace

bool CreateFoldersBeneath(const std::filesystem::path& root, const std::filesystem::path& relative)
{
    if (relative.is_absolute())
    {
        SetLastError(kErrorAccessDenied);
        return false;
    }
    // The root is the one the caller named and is taken as it resolves; only what lies below it
    // is created and entered without following links.
    int dir = Retry([&] { return ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
    if (dir < 0)
    {
        SetLastError(CodeForOpenFailure(errno));
        return false;
    }
    // dir is the one folder descriptor held between rounds; each way out of the loop closes it.
    // Folders made before a failure are left in place.
    for (const std::filesystem::path& part : relative)
    {
        const std::string name = part.string();
        if (name.empty() || name == ".")
        {
            continue;
        }
        if (name == "..")
        {
            ::close(dir);
            SetLastError(kErrorAccessDenied);
            return false;
        }
        // EEXIST says only that the name is taken, perhaps by a file or a link; the open below,
        // which demands a real folder, decides that.
        if (::mkdirat(dir, name.c_str(), 0777) != 0 && errno != EEXIST)
        {
            const int err = errno;
            ::close(dir);
            SetLastErrorFromErrno(err);
            return false;
        }
        const int next = Retry([&] { return ::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
        const int err = errno;
        if (next < 0)
        {
            struct stat info{};
            // With O_DIRECTORY a link fails as ENOTDIR, just as a plain file does, so the entry
            // itself is looked at to give a link its own error.
            const bool link = ::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
            ::close(dir);
            SetLastError(link ? kErrorAccessDenied : CodeForOpenFailure(err));
            return false;
        }
        ::close(dir);
        dir = next;
    }
    ::close(dir);
    SetLastError(kErrorSuccess);
    return true;
}

File OpenBeneath(const std::filesystem::path& root, const std::filesystem::path& relative, File::Access access,
                 File::Disposition disposition)
{
    if (relative.is_absolute())
    {
        SetLastError(kErrorAccessDenied);
        return File();
    }
    const int rootFd = OpenRootFolder(root);
    if (rootFd < 0)
    {
        SetLastError(CodeForOpenFailure(errno));
        return File();
    }
    // Non-blocking, so a FIFO put where a file was expected cannot hold the opener.
    const int flags = OpenFlags(access, disposition) | O_NONBLOCK;
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    // openat2 rejects a nonzero mode when O_CREAT is absent, unlike open, which ignores it. The
    // umask still narrows 0666.
    how.mode = (flags & O_CREAT) != 0 ? 0666 : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    int fd = Retry([&] {
        return static_cast<int>(::syscall(SYS_openat2, rootFd, relative.c_str(), &how, sizeof how));
    });
    // ENOSYS means the kernel has no openat2, E2BIG that it does not accept this open_how. Other
    // errors are real answers about the path and must not be tried again by the walk.
    if (fd < 0 && (errno == ENOSYS || errno == E2BIG))
    {
        fd = OpenByWalk(rootFd, relative, flags);
    }
    // Finish reads errno, so the close of the root must not disturb it.
    const int err = errno;
    ::close(rootFd);
    errno = err;
    return Finish(fd);
}

File OpenNoFollow(const std::filesystem::path& path, File::Access access, File::Disposition disposition)
{
    // Non-blocking, so a FIFO put where a file was expected cannot hold the opener.
    const int flags = OpenFlags(access, disposition) | O_NONBLOCK;
    const int fd = Retry([&] { return ::open(path.c_str(), flags, 0666); });
    return Finish(fd);
}

// flock belongs to the open file, not to the process, so two opens of one file conflict even
// within a process. LOCK_NB makes a held lock fail at once instead of waiting. Success leaves the
// last error as it was.
bool TryLockExclusive(const File& file)
{
    int result;
    do
    {
        result = ::flock(file.nativeHandle(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
    {
        SetLastError(errno == EWOULDBLOCK ? kErrorSharingViolation : Win32CodeFromErrno(errno));
        return false;
    }
    return true;
}

// Asks the descriptor and not a path, so the facts stay those of the opened file even if its name
// now leads elsewhere.
std::optional<OpenFileFacts> QueryOpenFileFacts(const File& file)
{
    if (!file.valid())
    {
        SetLastError(kErrorInvalidHandle);
        return std::nullopt;
    }
    struct stat info{};
    if (fstat(file.nativeHandle(), &info) != 0)
    {
        SetLastErrorFromErrno(errno);
        return std::nullopt;
    }
    OpenFileFacts facts;
    facts.directory = S_ISDIR(info.st_mode);
    facts.link = S_ISLNK(info.st_mode);
    facts.regular = S_ISREG(info.st_mode);
    facts.linkCount = info.st_nlink;
    facts.size = static_cast<std::uint64_t>(info.st_size);
    facts.ownerId = info.st_uid;
    // Either bit is enough: mode 0664 has the group's and gives true, 0644 has neither and gives
    // false.
    facts.writableByOthers = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return facts;
}

LinkState QueryLinkState(const std::filesystem::path& path)
{
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0)
    {
        // ENOTDIR means that something above the entry is not a folder, so the entry cannot exist
        // either.
        if (errno == ENOENT || errno == ENOTDIR)
        {
            SetLastError(errno == ENOENT ? kErrorFileNotFound : kErrorPathNotFound);
            return LinkState::Missing;
        }
        SetLastErrorFromErrno(errno);
        return LinkState::Unreadable;
    }
    return S_ISLNK(info.st_mode) ? LinkState::Link : LinkState::Plain;
}

namespace
{

// An entry's permission bits as they were before the change, kept by path because the descriptors
// are closed as the walk moves on.
struct ChangedMode
{
    std::filesystem::path path;
    mode_t mode;
};

// Adds the owner's bits first, then removes write for group and others; the remaining bits stay. A
// file of 0664 becomes 0644; a folder of 0575 becomes 0755, as folders also gain the owner's
// write.
mode_t ServiceReadMode(const struct stat& info)
{
    const mode_t owner = S_IRUSR | (S_ISDIR(info.st_mode) ? S_IXUSR | S_IWUSR : 0);
    return ((info.st_mode & 07777) | owner) & ~static_cast<mode_t>(S_IWGRP | S_IWOTH);
}

// Merges the modes into the folder open at dirFd (path names it) and everything below it,
// opening each entry without following a link. What was changed is noted so that a failure
// can put it back.
bool GrantServiceReadTree(int dirFd, const std::filesystem::path& path, std::vector<ChangedMode>& changed)
{
    struct stat self{};
    if (::fstat(dirFd, &self) != 0)
    {
        return false;
    }
    // Noted before the change, so a failure at any later point finds the old mode in the list.
    changed.push_back({path, self.st_mode & 07777});
    if (::fchmod(dirFd, ServiceReadMode(self) | S_IRWXU) != 0)
    {
        return false;
    }
    // A second descriptor, because fdopendir takes over the one it is given and closedir closes
    // it, while dirFd belongs to the caller. The mode is set first since opening "." needs search
    // permission on the folder.
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (listing == nullptr)
    {
        if (listFd >= 0)
        {
            ::close(listFd);
        }
        return false;
    }
    // The names are gathered and the listing closed before going deeper, so each level of
    // recursion holds one descriptor and not two.
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    while (const dirent* entry = ::readdir(listing))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
        {
            names.push_back(name);
        }
    }
    const int listError = errno;
    ::closedir(listing);
    if (listError != 0)
    {
        errno = listError;
        return false;
    }
    for (const std::string& name : names)
    {
        struct stat info{};
        if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        {
            return false;
        }
        if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode))
        {
            continue; // a link (or anything else) is left as it is
        }
        const int fd = Retry([&] {
            return ::openat(dirFd, name.c_str(),
                            (S_ISDIR(info.st_mode) ? O_DIRECTORY : 0) | O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        });
        if (fd < 0)
        {
            return false;
        }
        bool ok = true;
        if (S_ISDIR(info.st_mode))
        {
            ok = GrantServiceReadTree(fd, path / name, changed);
        }
        else
        {
            changed.push_back({path / name, info.st_mode & 07777});
            ok = ::fchmod(fd, ServiceReadMode(info)) == 0;
        }
        const int err = errno;
        ::close(fd);
        errno = err;
        if (!ok)
        {
            return false;
        }
    }
    return true;
}

} // namespace

bool GrantServiceReadAccess(const std::filesystem::path& folder)
{
    std::vector<ChangedMode> changed;
    const int fd = Retry([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0)
    {
        SetLastError(CodeForOpenFailure(errno));
        return false;
    }
    const bool ok = GrantServiceReadTree(fd, folder, changed);
    const int err = errno;
    ::close(fd);
    if (ok)
    {
        SetLastError(kErrorSuccess);
        return true;
    }
    // Backwards, so what lies in a folder is restored before the folder itself. A folder put back
    // first to a mode without search permission would block the paths below it. An entry that
    // cannot be opened is skipped, and the error reported is the one that stopped the walk.
    for (auto it = changed.rbegin(); it != changed.rend(); ++it)
    {
        const int back = ::open(it->path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (back >= 0)
        {
            ::fchmod(back, it->mode);
            ::close(back);
        }
    }
    SetLastError(Win32CodeFromErrno(err));
    return false;
}

std::optional<std::uint64_t> FreeBytesAvailable(const std::filesystem::path& path)
{
    struct statvfs info{};
    if (::statvfs(path.c_str(), &info) != 0)
    {
        SetLastErrorFromErrno(errno);
        return std::nullopt;
    }
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 give 4096000 bytes. Both are widened first so the product is computed in 64 bits.
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

} // namespace platform
