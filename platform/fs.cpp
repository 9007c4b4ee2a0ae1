/*
 * Implements file and folder operations on POSIX calls and reports failures as Windows-style codes
 * in the last error. Reads and writes loop until the whole request is done, so short or
 * interrupted transfers do not reach the caller. Replacing a file follows a fixed order: write a
 * temporary beside the target, fsync it, close it, rename it over the target, then fsync the
 * folder. TakeFileStep is asked before writes, fsyncs and renames, and a false answer ends the
 * operation before its system call.
 */
#include "platform/fs.h"

#include "platform/errors.h"
#include "platform/fs_steps.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{

int AccessFlags(File::Access access)
{
    switch (access)
    {
    case File::Access::Read:
        return O_RDONLY;
    case File::Access::Write:
        return O_WRONLY;
    case File::Access::ReadWrite:
        return O_RDWR;
    case File::Access::Append:
        return O_WRONLY | O_APPEND;
    }
    // Reached only by a value outside the enumerators; every listed access returns above.
    return O_RDONLY;
}

// Windows tells a missing folder on the way (3) from a missing file (2).
std::uint32_t OpenFailureCode(const std::filesystem::path& path, int err)
{
    if (err == ENOENT)
    {
        const std::filesystem::path parent = path.parent_path();
        if (!parent.empty() && QueryEntryKind(parent) != EntryKind::Directory)
        {
            return kErrorPathNotFound;
        }
    }
    return Win32CodeFromErrno(err);
}

// The mode 0666 matters only when the flags include O_CREAT, and the umask narrows it.
// Close-on-exec is set in the open itself, so no other thread can start a program in between that
// inherits the descriptor.
int OpenRetrying(const std::filesystem::path& path, int flags)
{
    int fd;
    do
    {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

File::~File()
{
    close();
}

File::File(File&& other) noexcept : fd_(other.fd_)
{
    // The source must give up the descriptor, or both destructors would close the same number.
    other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept
{
    // Without this check a self-move would close the descriptor and then lose it.
    if (this != &other)
    {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

// The last error is set on success too: kErrorAlreadyExists can accompany a valid File, so callers
// must test valid() rather than the code.
File File::open(const std::filesystem::path& path, Access access, Disposition disposition)
{
    const int base = AccessFlags(access);
    int fd = -1;
    bool existed = false;
    switch (disposition)
    {
    case Disposition::OpenExisting:
        fd = OpenRetrying(path, base);
        existed = true;
        break;
    case Disposition::CreateNew:
        fd = OpenRetrying(path, base | O_CREAT | O_EXCL);
        break;
    case Disposition::CreateAlways:
    case Disposition::OpenAlways: {
        // Try to create first so that success can report whether the file was already
        // there (ERROR_ALREADY_EXISTS), as callers of these dispositions may ask.
        const int existingFlags = base | (disposition == Disposition::CreateAlways ? O_TRUNC : 0);
        // The file can vanish between the two opens: exclusive creation says EEXIST, then the
        // plain open says ENOENT, and another round is needed. The limit of eight ends the case
        // that never settles, such as a dangling link, which gives the same two answers each time.
        for (int attempt = 0; attempt < 8 && fd < 0; ++attempt)
        {
            fd = OpenRetrying(path, base | O_CREAT | O_EXCL);
            if (fd >= 0 || errno != EEXIST)
            {
                break;
            }
            fd = OpenRetrying(path, existingFlags);
            existed = fd >= 0;
            if (fd < 0 && errno != ENOENT)
            {
                break;
            }
        }
        break;
    }
    }
    if (fd < 0)
    {
        SetLastError(OpenFailureCode(path, errno));
        return File();
    }
    // Ownership passes to the File here, so the folder refusal below closes the descriptor on
    // return.
    File file(fd);
    struct stat info{};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
    {
        // CreateFileW without backup semantics refuses folders.
        SetLastError(kErrorAccessDenied);
        return File();
    }
    const bool reportExisting =
        existed && (disposition == Disposition::CreateAlways || disposition == Disposition::OpenAlways);
    SetLastError(reportExisting ? kErrorAlreadyExists : kErrorSuccess);
    return file;
}

std::optional<std::uint64_t> File::size() const
{
    struct stat info{};
    if (fstat(fd_, &info) != 0)
    {
        SetLastErrorFromErrno(errno);
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

// An invalid File or a failed fstat also gives false, and the last error is left untouched.
bool File::isRegularFile() const
{
    struct stat info{};
    return fd_ >= 0 && fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
}

namespace
{

// Reads until size bytes or the end of the file, retrying short and interrupted reads.
template <typename ReadSome>
std::optional<std::size_t> ReadFully(void* data, std::size_t size, ReadSome readSome)
{
    auto* out = static_cast<std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size)
    {
        // The callback also gets the bytes done so far, which a positional read needs. With offset
        // 1000 and size 100, a first read of 60 bytes is followed by a request for 40 bytes at
        // 1060.
        const ssize_t got = readSome(out + done, size - done, done);
        if (got < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            // A failure after some bytes were read still returns nullopt; the buffer may already
            // hold part of the data.
            SetLastErrorFromErrno(errno);
            return std::nullopt;
        }
        if (got == 0)
        {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

} // namespace

std::optional<std::size_t> File::readAt(std::uint64_t offset, void* data, std::size_t size) const
{
    // pread leaves the file position alone, so this does not disturb sequential reads.
    return ReadFully(data, size, [&](std::uint8_t* at, std::size_t count, std::size_t done)
                     { return ::pread(fd_, at, count, static_cast<off_t>(offset + done)); });
}

std::optional<std::size_t> File::read(void* data, std::size_t size)
{
    // The done count is ignored because each ::read advances the file position itself.
    return ReadFully(data, size,
                     [&](std::uint8_t* at, std::size_t count, std::size_t) { return ::read(fd_, at, count); });
}

bool File::write(const void* data, std::size_t size)
{
    // Asked once per call, not per system call, so a refusal leaves the file unchanged.
    if (!TakeFileStep(FileStep::Write))
    {
        return false;
    }
    const auto* in = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size)
    {
        // After a short write the rest is sent: 4 of 10 bytes written means 6 more from in + 4. If
        // a later round fails, the earlier bytes stay in the file.
        const ssize_t put = ::write(fd_, in + done, size - done);
        if (put < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            SetLastErrorFromErrno(errno);
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool File::writeAt(std::uint64_t offset, const void* data, std::size_t size)
{
    if (!TakeFileStep(FileStep::Write))
    {
        return false;
    }
    const auto* in = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size)
    {
        // The file position is not moved; done shifts the offset and the source pointer together.
        const ssize_t put = ::pwrite(fd_, in + done, size - done, static_cast<off_t>(offset + done));
        if (put < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            SetLastErrorFromErrno(errno);
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool File::startWriteBack(std::uint64_t offset, std::uint64_t size)
{
    // A size of 0 means up to the end of the file for this call, not an empty range.
    if (::sync_file_range(fd_, static_cast<off64_t>(offset), static_cast<off64_t>(size), SYNC_FILE_RANGE_WRITE) != 0)
    {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool File::truncate(std::uint64_t size)
{
    // A size beyond the current end extends the file with zeros. The file position stays where it
    // was.
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
    {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool File::flush()
{
    if (!TakeFileStep(FileStep::Sync))
    {
        return false;
    }
    if (::fsync(fd_) != 0)
    {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

void File::close()
{
    // Setting fd_ to -1 makes a second close harmless, so code may close early and leave the
    // destructor nothing to do.
    if (fd_ >= 0)
    {
        ::close(fd_);
        fd_ = -1;
    }
}

std::size_t PathLengthInUtf16Units(const std::filesystem::path& path)
{
    std::size_t count = 0;
    for (unsigned char byte : path.native())
    {
        // Continuation bytes (10xxxxxx) are skipped, so each character is counted at its lead
        // byte. C3 A9 adds 1, and F0 9F 98 80 adds 2.
        if ((byte & 0xC0) != 0x80)
        {
            count += byte >= 0xF0 ? 2 : 1; // four-byte sequences need a surrogate pair
        }
    }
    return count;
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path)
{
    File file = File::open(path, File::Access::Read, File::Disposition::OpenExisting);
    if (!file.valid())
    {
        return std::nullopt;
    }
    // Read to the end rather than trusting the size: files under /proc report 0.
    std::vector<std::uint8_t> bytes(file.size().value_or(0) + 1);
    std::size_t used = 0;
    for (;;)
    {
        // For a file of the reported size the extra byte leaves room for the read that finds the
        // end, so no growth is needed. A reported size of 0 starts with one byte and doubles to 2,
        // 4, 8 and so on.
        if (used == bytes.size())
        {
            bytes.resize(bytes.size() * 2);
        }
        const std::optional<std::size_t> got = file.read(bytes.data() + used, bytes.size() - used);
        if (!got)
        {
            return std::nullopt;
        }
        if (*got == 0)
        {
            break;
        }
        used += *got;
    }
    bytes.resize(used);
    // Clears a code that a failed size() may have left, since that failure is tolerated above.
    SetLastError(kErrorSuccess);
    return bytes;
}

std::optional<std::string> ReadWholeFileText(const std::filesystem::path& path)
{
    std::optional<std::vector<std::uint8_t>> bytes = ReadWholeFile(path);
    if (!bytes)
    {
        return std::nullopt;
    }
    // The bytes are taken as they are: no encoding is checked and embedded zero bytes are kept.
    return std::string(bytes->begin(), bytes->end());
}

std::optional<std::vector<std::uint8_t>> ReadRegularFile(const std::filesystem::path& path,
                                                         std::uint64_t maxBytes)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer before the
    // type can be checked. It changes nothing for reading a regular file.
    const int fd = OpenRetrying(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
    {
        SetLastError(OpenFailureCode(path, errno));
        return std::nullopt;
    }
    // From here on each return closes the descriptor through this object.
    File file = File::fromDescriptor(fd);
    struct stat info{};
    // The type and size come from the open descriptor, not the path, so they describe the very
    // file that is read even if the path is replaced meanwhile.
    if (fstat(fd, &info) != 0)
    {
        SetLastErrorFromErrno(errno);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode))
    {
        SetLastError(S_ISDIR(info.st_mode) ? kErrorAccessDenied : kErrorBadFileType);
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
    {
        SetLastError(kErrorFileTooLarge);
        return std::nullopt;
    }
    // The size may change while the file is read: one byte past the bound tells a file that
    // grew from one that ends there.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t used = 0;
    for (;;)
    {
        if (used == bytes.size())
        {
            // Growth stops at maxBytes + 1. With a bound of 100 and a reported size of 10, a
            // growing file gets buffers of 11, 22, 44, 88 and 101 bytes; filling the last one
            // proves it is too large, while exactly 100 bytes still pass.
            if (used > maxBytes)
            {
                SetLastError(kErrorFileTooLarge);
                return std::nullopt;
            }
            bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(maxBytes + 1, used * 2)));
        }
        const std::optional<std::size_t> got = file.read(bytes.data() + used, bytes.size() - used);
        if (!got)
        {
            return std::nullopt;
        }
        if (*got == 0)
        {
            break;
        }
        used += *got;
    }
    if (used > maxBytes)
    {
        SetLastError(kErrorFileTooLarge);
        return std::nullopt;
    }
    bytes.resize(used);
    SetLastError(kErrorSuccess);
    return bytes;
}

std::optional<std::string> ReadRegularFileText(const std::filesystem::path& path, std::uint64_t maxBytes)
{
    std::optional<std::vector<std::uint8_t>> bytes = ReadRegularFile(path, maxBytes);
    if (!bytes)
    {
        return std::nullopt;
    }
    return std::string(bytes->begin(), bytes->end());
}

bool ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (!TakeFileStep(FileStep::Rename))
    {
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) != 0)
    {
        // Saved before QueryEntryKind, whose stat call may change errno.
        const int err = errno;
        // rename gives ENOENT for a missing source as well as for a missing target folder. Looking
        // up the source tells them apart; otherwise the code is worked out from the target's path.
        if (err == ENOENT && QueryEntryKind(from) == EntryKind::None)
        {
            SetLastError(kErrorFileNotFound);
        }
        else
        {
            SetLastError(OpenFailureCode(to, err));
        }
        return false;
    }
    return true;
}

bool ReplaceFileWriteThrough(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (!ReplaceFile(from, to))
    {
        return false;
    }
    // A bare name such as a.txt has an empty parent, which stands for the current folder. If this
    // sync fails the result is false although the rename has already taken place.
    const std::filesystem::path folder = to.parent_path();
    return SyncDirectory(folder.empty() ? std::filesystem::path(".") : folder);
}

namespace
{

// Writes the bytes into the open temporary, flushes it and puts it in the path's place; on
// failure the temporary goes and the first failure's code stays the last error.
bool FinishAtomicWrite(File& file, const std::filesystem::path& temporary, const std::filesystem::path& path,
                       const void* bytes, std::size_t size)
{
    // The flush must come before the rename; otherwise a crash could leave the final name pointing
    // at data that never reached the disk.
    if (!file.write(bytes, size) || !file.flush())
    {
        const std::uint32_t code = GetLastError();
        file.close();
        ::unlink(temporary.c_str());
        SetLastError(code);
        return false;
    }
    file.close();
    // When only the folder sync fails, the temporary has already become the target: the unlink
    // finds nothing to remove and the new content stays in place.
    if (!ReplaceFileWriteThrough(temporary, path))
    {
        const std::uint32_t code = GetLastError();
        ::unlink(temporary.c_str());
        SetLastError(code);
        return false;
    }
    return true;
}

} // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    // The temporary sits in the target's folder (a.json gives a.json.tmp), which normally keeps
    // both on one file system, as rename requires. CreateAlways empties a leftover one.
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    File file = File::open(temporary, File::Access::Write, File::Disposition::CreateAlways);
    if (!file.valid())
    {
        return false;
    }
    return FinishAtomicWrite(file, temporary, path, bytes.data(), bytes.size());
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    return WriteFileAtomically(
        path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

bool WriteOwnerOnlyFileAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    // A leftover temporary may carry wider rights: it goes, and the new one is made 0600.
    ::unlink(temporary.c_str());
    int fd;
    do
    {
        // O_EXCL makes the open fail if something takes the name again after the unlink, so the
        // bytes never go into a file made by someone else.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        SetLastError(OpenFailureCode(temporary, errno));
        return false;
    }
    File file = File::fromDescriptor(fd);
    // The umask may only have narrowed 0600; fchmod makes it exactly that.
    if (::fchmod(fd, 0600) != 0)
    {
        // Saved first because close and unlink may overwrite errno.
        const int error = errno;
        file.close();
        ::unlink(temporary.c_str());
        SetLastErrorFromErrno(error);
        return false;
    }
    return FinishAtomicWrite(file, temporary, path, bytes.data(), bytes.size());
}

bool CreateOwnerOnlyFolder(const std::filesystem::path& folder)
{
    const std::filesystem::path parent = folder.parent_path();
    // Missing parents are made by CreateFolders with ordinary rights; only the last folder gets
    // 0700. The comparison with the parent covers the root, which is its own parent. An empty path
    // gets its code here, while a failed CreateFolders has already set one.
    if (folder.empty() || (!parent.empty() && parent != folder && !CreateFolders(parent)))
    {
        if (folder.empty())
        {
            SetLastError(kErrorInvalidName);
        }
        return false;
    }
    // An existing entry is not yet a success: the checks below decide whether it can be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    {
        SetLastErrorFromErrno(errno);
        return false;
    }
    struct stat info{};
    // lstat does not follow a link, so a link to a folder fails the S_ISDIR test below.
    if (::lstat(folder.c_str(), &info) != 0)
    {
        SetLastErrorFromErrno(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
    {
        SetLastError(kErrorAccessDenied);
        return false;
    }
    // 077 selects the group and other bits: 0755 leaves 055 and is narrowed to 0700, while 0700
    // leaves 0 and is not touched.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool SyncDirectory(const std::filesystem::path& folder)
{
    if (!TakeFileStep(FileStep::Sync))
    {
        return false;
    }
    // A folder can only be opened for reading, which is enough for fsync; O_DIRECTORY refuses
    // anything else.
    const int fd = OpenRetrying(folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
    {
        SetLastErrorFromErrno(errno);
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    if (!ok)
    {
        SetLastErrorFromErrno(errno);
    }
    ::close(fd);
    return ok;
}

EntryKind QueryEntryKind(const std::filesystem::path& path)
{
    struct stat info{};
    // stat follows links: a link to a folder counts as Directory and a dangling one as None.
    // ENOTDIR means a file stands where a parent folder should be, so the entry cannot exist
    // either. Only Unknown sets the last error.
    if (::stat(path.c_str(), &info) != 0)
    {
        if (errno == ENOENT || errno == ENOTDIR)
        {
            return EntryKind::None;
        }
        SetLastErrorFromErrno(errno);
        return EntryKind::Unknown;
    }
    if (S_ISREG(info.st_mode))
    {
        return EntryKind::File;
    }
    if (S_ISDIR(info.st_mode))
    {
        return EntryKind::Directory;
    }
    return EntryKind::Other;
}

bool CreateFolder(const std::filesystem::path& folder)
{
    // Creating first and looking afterwards means that a folder made by another process at the
    // same moment still counts as success.
    if (::mkdir(folder.c_str(), 0777) == 0)
    {
        return true;
    }
    const int err = errno;
    if (err == EEXIST)
    {
        if (QueryEntryKind(folder) == EntryKind::Directory)
        {
            return true;
        }
        SetLastError(kErrorAlreadyExists);
        return false;
    }
    SetLastError(err == ENOENT ? kErrorPathNotFound : Win32CodeFromErrno(err));
    return false;
}

std::optional<std::filesystem::path> CreateUniqueFolder(const std::filesystem::path& parent,
                                                        std::string_view prefix)
{
    std::string pattern = (parent / prefix).string();
    pattern += "XXXXXX";
    // mkdtemp replaces the six X characters in the string itself, so pattern holds the real name
    // afterwards. The parent must already exist.
    if (::mkdtemp(pattern.data()) == nullptr)
    {
        const int err = errno;
        SetLastError(err == ENOENT ? kErrorPathNotFound : Win32CodeFromErrno(err));
        return std::nullopt;
    }
    return std::filesystem::path(pattern);
}

bool CreateFolders(const std::filesystem::path& folder)
{
    if (folder.empty())
    {
        SetLastError(kErrorInvalidName);
        return false;
    }
    if (QueryEntryKind(folder) == EntryKind::Directory)
    {
        return true;
    }
    const std::filesystem::path parent = folder.parent_path();
    // Recursion climbs to the nearest existing folder and creates on the way back: for /a/b/c with
    // only /a present, b is made before c. It stops at the root or at an empty parent. Parents
    // already made stay if a later step fails.
    if (!parent.empty() && parent != folder && QueryEntryKind(parent) != EntryKind::Directory)
    {
        if (!CreateFolders(parent))
        {
            return false;
        }
    }
    return CreateFolder(folder);
}

} // namespace platform
