/*
 * Stands in for named pipes with Unix stream sockets, and looks up users, groups and folders on
 * behalf of whoever connects. A server gets its listener from create or fromServiceManager, and
 * accept hands out one LocalStream per client. A client gets its stream from ConnectLocalPipe,
 * writes, then calls shutdownSending, because readToEnd on the other side finishes only at the end
 * of the stream. Stream reads and writes share WaitFor, which measures against one absolute
 * deadline. The identity from peer can then be passed to UserInGroup or OpenFolderAsCaller.
 */
#include "platform/ipc.h"

#include "platform/clock.h"
#include "platform/errors.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform
{
namespace
{

constexpr std::size_t kReadBlock = 4096;

// Turns a path into a socket address, or sets the last error and returns false. The path must
// leave room for its closing zero byte: sun_path holds 108 bytes on Linux, so 107 characters fit
// and 108 are refused rather than cut short.
bool FillAddress(const std::filesystem::path& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.empty() || text.size() >= sizeof address.sun_path)
    {
        SetLastError(kErrorFilenameExcedRange);
        return false;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Milliseconds left until the deadline (-1: none), at least 0.
int Remaining(std::uint64_t deadline)
{
    if (deadline == 0)
    {
        return -1;
    }
    const std::uint64_t now = TickCount64();
    // Comparing first keeps the unsigned subtraction from wrapping. With a deadline of 10500, a
    // clock of 10200 gives 300, while 10600 gives 0 and poll only checks without waiting.
    return now >= deadline ? 0 : static_cast<int>(deadline - now);
}

// Waits until the descriptor is ready, the deadline passes or poll fails. Ready includes an error
// or hang-up on the socket, which the recv or send that follows then reports. An interrupted poll
// starts again with the time left worked out afresh, so signals do not lengthen the wait.
bool WaitFor(int fd, short events, std::uint64_t deadline)
{
    for (;;)
    {
        pollfd p{fd, events, 0};
        const int rc = poll(&p, 1, Remaining(deadline));
        if (rc > 0)
        {
            return true;
        }
        if (rc == 0)
        {
            SetLastError(kErrorTimeout);
            return false;
        }
        if (errno != EINTR)
        {
            SetLastErrorFromErrno(errno);
            return false;
        }
    }
}

} // namespace

std::filesystem::path ServiceFolder()
{
    const char* configured = std::getenv("LUMARIS_SERVICE_DIR");
    // Only an absolute value counts: an unset, empty or relative one falls back to the default, so
    // the folder does not depend on the working directory.
    if (configured != nullptr && configured[0] == '/')
    {
        return configured;
    }
    return "/run/lumaris";
}

std::filesystem::path LocalPipePath(std::string_view name)
{
    return ServiceFolder() / (std::string(name) + ".sock");
}

LocalStream::~LocalStream()
{
    close();
}

LocalStream& LocalStream::operator=(LocalStream&& other) noexcept
{
    if (this != &other)
    {
        // The descriptor held so far is closed first, as overwriting it would leak it. The source
        // is then set to -1 so that only one object closes the descriptor taken over.
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void LocalStream::close()
{
    if (fd_ >= 0)
    {
        ::close(fd_);
        fd_ = -1;
    }
}

// Asks the kernel for the credentials it recorded for the other end, so nothing the peer writes
// can alter them. On a closed stream getsockopt is not reached and errno means nothing, hence the
// explicit EBADF.
std::optional<PeerIdentity> LocalStream::peer() const
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (fd_ < 0 || getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
    {
        SetLastErrorFromErrno(fd_ < 0 ? EBADF : errno);
        return std::nullopt;
    }
    return PeerIdentity{credentials.pid, credentials.uid, credentials.gid};
}

std::optional<std::string> LocalStream::readToEnd(std::size_t limit, std::uint32_t timeoutMilliseconds)
{
    // One deadline covers the whole message: a sender that trickles single bytes gets no extra
    // time for each. A timeout of 0 gives deadline 0, which Remaining turns into an endless wait.
    const std::uint64_t deadline = timeoutMilliseconds == 0 ? 0 : TickCount64() + timeoutMilliseconds;
    std::string out;
    char block[kReadBlock];
    for (;;)
    {
        if (!WaitFor(fd_, POLLIN, deadline))
        {
            return std::nullopt;
        }
        const ssize_t got = recv(fd_, block, sizeof block, 0);
        if (got < 0)
        {
            if (errno == EINTR || errno == EAGAIN)
            {
                continue;
            }
            SetLastErrorFromErrno(errno);
            return std::nullopt;
        }
        // Zero bytes mean the other side has shut down its sending or closed, which is what marks
        // the message as complete.
        if (got == 0)
        {
            return out;
        }
        // Checked before appending, so out does not grow past the limit. With a limit of 5000,
        // blocks of 4096 and 904 bytes are accepted, while 4096 and 905 fail and the partial text
        // is dropped.
        if (out.size() + static_cast<std::size_t>(got) > limit)
        {
            SetLastError(kErrorInsufficientBuffer);
            return std::nullopt;
        }
        out.append(block, static_cast<std::size_t>(got));
    }
}

bool LocalStream::writeAll(std::string_view bytes, std::uint32_t timeoutMilliseconds)
{
    const std::uint64_t deadline = timeoutMilliseconds == 0 ? 0 : TickCount64() + timeoutMilliseconds;
    while (!bytes.empty())
    {
        if (!WaitFor(fd_, POLLOUT, deadline))
        {
            return false;
        }
        // MSG_DONTWAIT makes send take only what fits now; a blocking send of a large rest could
        // outlast the deadline. MSG_NOSIGNAL turns a vanished reader into an EPIPE error instead
        // of a SIGPIPE that would end the process by default.
        const ssize_t put = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put < 0)
        {
            if (errno == EINTR || errno == EAGAIN)
            {
                continue;
            }
            SetLastErrorFromErrno(errno);
            return false;
        }
        // A send may be partial: if 6000 of 10000 bytes were taken, the next round offers the last
        // 4000.
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

void LocalStream::shutdownSending()
{
    if (fd_ >= 0)
    {
        // Only the sending direction ends; the socket stays open for reading, so the answer can
        // still arrive.
        shutdown(fd_, SHUT_WR);
    }
}

void LocalStream::Disconnect(int descriptor)
{
    if (descriptor >= 0)
    {
        // Shuts the connection down without closing the descriptor, which still belongs to its
        // LocalStream. Closing it here would let the number be reused while the other thread is
        // still working with it.
        shutdown(descriptor, SHUT_RDWR);
    }
}

LocalListener::~LocalListener()
{
    if (fd_ >= 0)
    {
        ::close(fd_);
    }
    if (wakeFd_ >= 0)
    {
        ::close(wakeFd_);
    }
    // Empty for a socket passed in by a service manager and for a moved-from listener, so neither
    // removes a socket file it does not own.
    if (!ownedPath_.empty())
    {
        ::unlink(ownedPath_.c_str());
    }
}

LocalListener::LocalListener(LocalListener&& other) noexcept
    : fd_(other.fd_), wakeFd_(other.wakeFd_), ownedPath_(std::move(other.ownedPath_)),
      woken_(std::move(other.woken_))
{
    other.fd_ = -1;
    other.wakeFd_ = -1;
    // A moved-from path has no guaranteed value; were it left filled, destroying the source would
    // delete the socket file of the live listener.
    other.ownedPath_.clear();
}

LocalListener& LocalListener::operator=(LocalListener&& other) noexcept
{
    if (this != &other)
    {
        // Swapping hands this listener's old descriptors and path to other, whose destructor
        // releases them later. The old socket thus stays open until other is destroyed.
        std::swap(fd_, other.fd_);
        std::swap(wakeFd_, other.wakeFd_);
        std::swap(ownedPath_, other.ownedPath_);
        std::swap(woken_, other.woken_);
    }
    return *this;
}

std::optional<LocalListener> LocalListener::create(const std::filesystem::path& path, std::uint32_t mode,
                                                   std::optional<std::uint32_t> groupId)
{
    sockaddr_un address{};
    if (!FillAddress(path, address))
    {
        return std::nullopt;
    }
    LocalListener listener;
    listener.woken_ = std::make_unique<std::atomic<bool>>(false);
    listener.fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    listener.wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (listener.fd_ < 0 || listener.wakeFd_ < 0)
    {
        SetLastErrorFromErrno(errno);
        return std::nullopt;
    }
    // The socket is bound in a private folder (0700), given its mode and group, made to
    // listen, and only then moved to its name: no caller reaches it with the wrong rights or
    // before it accepts, and the move never replaces a socket that another server holds.
    std::string privateFolder = path.parent_path().string();
    privateFolder.append("/.");
    privateFolder.append(path.filename().string());
    // mkdtemp replaces the six X in place, so the string must be writable. The folder lies beside
    // the target because a rename works only within one file system. For "/run/lumaris/x.sock" the
    // staged socket could be "/run/lumaris/.x.sock.Ab12Cd/s", ten bytes longer than the final
    // path, and it must fit a socket address too.
    privateFolder.append(".XXXXXX");
    if (mkdtemp(privateFolder.data()) == nullptr)
    {
        SetLastErrorFromErrno(errno);
        return std::nullopt;
    }
    const std::filesystem::path staged = std::filesystem::path(privateFolder) / "s";
    sockaddr_un stagedAddress{};
    bool ready =
        FillAddress(staged, stagedAddress) &&
        bind(listener.fd_, reinterpret_cast<const sockaddr*>(&stagedAddress), sizeof stagedAddress) == 0;
    ready = ready && (!groupId || chown(staged.c_str(), static_cast<uid_t>(-1), *groupId) == 0) &&
            chmod(staged.c_str(), mode) == 0 && listen(listener.fd_, 16) == 0;
    if (!ready)
    {
        // Saved first because unlink and rmdir may overwrite errno.
        const int err = errno;
        ::unlink(staged.c_str());
        ::rmdir(privateFolder.c_str());
        SetLastErrorFromErrno(err);
        return std::nullopt;
    }
    bool placed = false;
    // The second attempt is for the case where the first found a leftover socket file and removed
    // it.
    for (int attempt = 0; attempt < 2 && !placed; ++attempt)
    {
        if (renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        {
            placed = true;
            break;
        }
        if (errno != EEXIST)
        {
            SetLastErrorFromErrno(errno);
            break;
        }
        // First instance only: a name that someone still serves is taken; a leftover socket
        // file whose server is gone is replaced.
        if (ConnectLocalPipe(path) || GetLastError() != kErrorFileNotFound)
        {
            SetLastError(kErrorAccessDenied);
            break;
        }
        struct stat facts
        {
        };
        // lstat looks at the name itself, not at what a symbolic link points to, and only a real
        // socket goes on to be unlinked. A regular file, folder or link under this name is kept
        // and the call fails.
        if (lstat(path.c_str(), &facts) != 0 || !S_ISSOCK(facts.st_mode))
        {
            SetLastError(kErrorAccessDenied);
            break;
        }
        ::unlink(path.c_str());
    }
    if (!placed)
    {
        ::unlink(staged.c_str());
    }
    ::rmdir(privateFolder.c_str());
    if (!placed)
    {
        return std::nullopt;
    }
    // Set only once the move has succeeded, so a listener dropped on an earlier return does not
    // delete another server's socket file.
    listener.ownedPath_ = path;
    return listener;
}

std::optional<LocalListener> LocalListener::fromServiceManager()
{
    const char* pid = std::getenv("LISTEN_PID");
    const char* fds = std::getenv("LISTEN_FDS");
    // The process id must match because environment variables are inherited: a child of the
    // activated process would see them too, though the descriptor was not meant for it.
    if (pid == nullptr || fds == nullptr || std::strtol(pid, nullptr, 10) != getpid() || std::atoi(fds) < 1)
    {
        return std::nullopt;
    }
    constexpr int kFirstPassedDescriptor = 3;
    int type = 0;
    socklen_t size = sizeof type;
    if (getsockopt(kFirstPassedDescriptor, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM)
    {
        return std::nullopt;
    }
    LocalListener listener;
    listener.woken_ = std::make_unique<std::atomic<bool>>(false);
    listener.fd_ = kFirstPassedDescriptor;
    // The descriptor had to survive the exec that started this process; from here on it should not
    // leak into programs this one starts.
    fcntl(listener.fd_, F_SETFD, FD_CLOEXEC);
    listener.wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (listener.wakeFd_ < 0)
    {
        return std::nullopt;
    }
    return listener;
}

// Polls the socket together with the wake descriptor, so wake can interrupt a wait that has no
// time limit. The wake counter is not read back, so once woken, later calls return nullopt as
// well. Being woken takes precedence over a client that is waiting at the same moment.
std::optional<LocalStream> LocalListener::accept()
{
    for (;;)
    {
        if (woken())
        {
            return std::nullopt;
        }
        pollfd p[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int rc = poll(p, 2, -1);
        if (rc < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            SetLastErrorFromErrno(errno);
            return std::nullopt;
        }
        if (p[1].revents != 0 || woken())
        {
            return std::nullopt;
        }
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
        {
            return LocalStream(client);
        }
        // These errors concern one attempt only, such as a client that gave up before being
        // accepted, so the loop waits for the next one.
        if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED)
        {
            SetLastErrorFromErrno(errno);
            return std::nullopt;
        }
    }
}

void LocalListener::wake()
{
    if (woken_)
    {
        woken_->store(true);
    }
    if (wakeFd_ >= 0)
    {
        const std::uint64_t one = 1;
        // The result can be ignored: the descriptor does not block, and a write refused because
        // the counter is full means it is already non-zero and wakes the poll anyway.
        [[maybe_unused]] const ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
    }
}

std::optional<LocalStream> ConnectLocalPipe(const std::filesystem::path& path)
{
    sockaddr_un address{};
    if (!FillAddress(path, address))
    {
        return std::nullopt;
    }
    // The stream owns the socket from the start, so the failure returns below close it.
    LocalStream stream(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!stream.valid())
    {
        SetLastErrorFromErrno(errno);
        return std::nullopt;
    }
    int rc = 0;
    do
    {
        rc = connect(stream.descriptor(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
    {
        // Nobody serving the name reads as a missing pipe, as a closed pipe does.
        SetLastError(errno == ECONNREFUSED || errno == ENOENT ? kErrorFileNotFound
                                                              : Win32CodeFromErrno(errno));
        return std::nullopt;
    }
    return stream;
}

} // namespace platform

#include <grp.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <thread>
#include <vector>

namespace platform
{
namespace
{

// Accepts digits only. Ten digits cannot overflow the 64-bit value, and the range check then cuts
// it to size: "4294967294" passes, but "4294967295" does not, since as an id it equals -1, which
// calls such as chown take as "leave unchanged".
std::optional<std::uint32_t> DecimalId(std::string_view text)
{
    if (text.empty() || text.size() > 10)
    {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
        {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFEu)
    {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Lists the user's groups including primary; a user without an account entry gets primary alone.
std::vector<gid_t> GroupsOf(std::uint32_t userId, gid_t primary)
{
    std::vector<gid_t> groups;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(userId, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    {
        groups.push_back(primary);
        return groups;
    }
    int count = 64;
    groups.resize(static_cast<std::size_t>(count));
    // When the array is too small, getgrouplist fails and puts the needed number in count. For 70
    // groups the first call sets 70 and the second fills them; for 3 groups the final resize
    // shrinks the list from 64 to 3.
    if (getgrouplist(entry.pw_name, primary, groups.data(), &count) < 0)
    {
        groups.resize(static_cast<std::size_t>(count));
        getgrouplist(entry.pw_name, primary, groups.data(), &count);
    }
    groups.resize(static_cast<std::size_t>(count));
    return groups;
}

} // namespace

std::uint32_t CurrentUserId()
{
    return geteuid();
}

bool UserInGroup(std::uint32_t userId, std::uint32_t groupId)
{
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(userId, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    {
        return false;
    }
    for (const gid_t g : GroupsOf(userId, entry.pw_gid))
    {
        if (g == groupId)
        {
            return true;
        }
    }
    return false;
}

std::optional<std::uint32_t> LookUpUserId(std::string_view nameOrId)
{
    // Digits are taken as an id before any name is tried, and are returned without asking whether
    // such an account exists.
    if (const auto id = DecimalId(nameOrId))
    {
        return id;
    }
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    const std::string name(nameOrId);
    if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    {
        return std::nullopt;
    }
    return entry.pw_uid;
}

std::optional<std::uint32_t> LookUpGroupId(std::string_view nameOrId)
{
    if (const auto id = DecimalId(nameOrId))
    {
        return id;
    }
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(16384);
    const std::string name(nameOrId);
    if (getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    {
        return std::nullopt;
    }
    return entry.gr_gid;
}

File OpenFolderAsCaller(const std::filesystem::path& path, const PeerIdentity& peer)
{
    if (!path.is_absolute())
    {
        SetLastError(kErrorInvalidParameter);
        return File();
    }
    // Stays -1 when the worker leaves early, so a failed change of rights ends as a refusal and
    // not as an open under the service's own rights.
    int opened = -1;
    // File rights and groups are per thread in the kernel; the raw system calls change only
    // this short-lived thread (the C library's wrappers would change every thread).
    std::thread worker(
        [&]
        {
            const bool privileged = geteuid() == 0;
            if (privileged)
            {
                const std::vector<gid_t> groups = GroupsOf(peer.userId, peer.groupId);
                if (syscall(SYS_setgroups, groups.size(), groups.data()) != 0)
                {
                    return;
                }
                syscall(SYS_setfsgid, peer.groupId);
                // Moving the file user id away from root also makes the kernel drop this thread's
                // capabilities to bypass file permissions.
                syscall(SYS_setfsuid, peer.userId);
                // setfsuid reports no failure, only the previous id. Passing -1 changes nothing
                // and so reads back the id now in force.
                if (static_cast<std::uint32_t>(syscall(SYS_setfsuid, -1)) != peer.userId)
                {
                    return;
                }
            }
            open_how how{};
            how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
            // Refuses a symbolic link in any part of the path, whereas O_NOFOLLOW would check only
            // the last one.
            how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
            const long fd = syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
            opened = static_cast<int>(fd);
        });
    // The worker uses this function's variables by reference, so it must finish before opened is
    // read or the function returns.
    worker.join();
    if (opened < 0)
    {
        // errno is per thread and the worker's value ended with it, so failures inside the worker
        // are all reported as access denied.
        SetLastError(kErrorAccessDenied);
        return File();
    }
    return File::fromDescriptor(opened);
}

} // namespace platform
