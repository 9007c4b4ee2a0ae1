#pragma once
// Local pipes (CreateNamedPipeW, ConnectNamedPipe, CreateFileW on a pipe,
// GetNamedPipeClientProcessId / GetNamedPipeServerProcessId): Unix stream sockets. One
// request per connection: the client writes its request and shuts its sending side; the
// server reads to the end, answers and closes. Each side learns the other's process and user
// from the kernel (SO_PEERCRED), which is how callers and the server are checked.

#include "platform/fs.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform
{

// The kernel's word on the process at the other end.
struct PeerIdentity
{
    std::int32_t processId = 0;
    std::uint32_t userId = 0;
    std::uint32_t groupId = 0;
};

// Where the named pipes and service records live: $LUMARIS_SERVICE_DIR when set (absolute),
// else /run/lumaris.
std::filesystem::path ServiceFolder();
// The socket that stands for the pipe "\\.\pipe\<name>".
std::filesystem::path LocalPipePath(std::string_view name);

class LocalStream
{
  public:
    LocalStream() = default;
    explicit LocalStream(int fd) : fd_(fd) {}
    ~LocalStream();
    LocalStream(LocalStream&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    LocalStream& operator=(LocalStream&& other) noexcept;
    LocalStream(const LocalStream&) = delete;
    LocalStream& operator=(const LocalStream&) = delete;

    bool valid() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }
    std::optional<PeerIdentity> peer() const;

    // Reads to the end of the other side's sending. nullopt (last error set) when more than
    // limit bytes arrive, when the whole message has not arrived within timeoutMilliseconds
    // (0: no limit) or on a failure.
    std::optional<std::string> readToEnd(std::size_t limit, std::uint32_t timeoutMilliseconds);
    // Writes every byte within the time (0: no limit); false (last error set) otherwise.
    bool writeAll(std::string_view bytes, std::uint32_t timeoutMilliseconds);
    // Ends this side's sending: the other side reads the end of the message.
    void shutdownSending();
    void close();
    // DisconnectNamedPipe from another thread than the one serving the connection: both
    // directions end, so that thread's read or write returns at once. The descriptor must still
    // be open (the caller keeps it from being closed meanwhile).
    static void Disconnect(int descriptor);

  private:
    int fd_ = -1;
};

// The one listening socket of a name (a pipe with one instance, first instance only).
class LocalListener
{
  public:
    LocalListener() = default;
    ~LocalListener();
    LocalListener(LocalListener&& other) noexcept;
    LocalListener& operator=(LocalListener&& other) noexcept;
    LocalListener(const LocalListener&) = delete;
    LocalListener& operator=(const LocalListener&) = delete;

    // Binds path with the given mode (and group when groupId is set). Fails with
    // ERROR_ACCESS_DENIED when another process serves the name; a socket file that nobody
    // serves any more is replaced.
    static std::optional<LocalListener> create(const std::filesystem::path& path, std::uint32_t mode,
                                               std::optional<std::uint32_t> groupId = std::nullopt);
    // The socket a service manager opened for us (systemd socket activation: LISTEN_PID is
    // this process, LISTEN_FDS at least 1, descriptor 3); nullopt when there is none.
    static std::optional<LocalListener> fromServiceManager();

    // Waits for the next client; nullopt when woken (wake) or on a failure.
    std::optional<LocalStream> accept();
    // Makes a waiting or the next accept return nullopt; safe from any thread.
    void wake();
    bool woken() const { return woken_ && woken_->load(); }

  private:
    int fd_ = -1;
    int wakeFd_ = -1;
    std::filesystem::path ownedPath_; // removed with the listener when we bound it
    std::unique_ptr<std::atomic<bool>> woken_;
};

// Connects to the socket of a pipe; nullopt with the last error set (ERROR_FILE_NOT_FOUND
// when nothing serves the name, ERROR_ACCESS_DENIED when the caller may not connect).
std::optional<LocalStream> ConnectLocalPipe(const std::filesystem::path& path);

} // namespace platform

namespace platform
{

// The effective user of this process.
std::uint32_t CurrentUserId();

// Whether the user is root, the given group's member by primary or supplementary group.
bool UserInGroup(std::uint32_t userId, std::uint32_t groupId);
// A user id from a user name or decimal id; nullopt when unknown.
std::optional<std::uint32_t> LookUpUserId(std::string_view nameOrId);
std::optional<std::uint32_t> LookUpGroupId(std::string_view nameOrId);

// Opens path as a folder for reading as the caller named by peer would, with no symbolic link
// anywhere on the way: the open runs on a thread of its own under the caller's file rights
// (fsuid, fsgid and groups), so a service never lends its own rights to a caller's path. In a
// process without the right to change them it opens with its own. An invalid File when the
// caller cannot open it.
File OpenFolderAsCaller(const std::filesystem::path& path, const PeerIdentity& peer);

} // namespace platform
