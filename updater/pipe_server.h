#pragma once
// The update helper's pipe server: one local pipe ("LumarisUpdate"), one request per
// connection ("<verb>" or "<verb>\t<folder>", at most 4095 bytes), answered with the exit code
// and output of the helper run as a child against a sub-folder of the served install.
// Callers are checked by the kernel's word on who they are; a request must arrive whole
// within a time limit, so a silent client cannot hold the server, and each child run has a
// time limit of its own, after which it is ended with everything it started. Requests run side
// by side: the install's store lock keeps two changes of one install apart, so a caller whose
// request stalls never holds up the next caller.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{
struct PeerIdentity;
}

namespace updater
{

inline constexpr std::string_view kUpdateServiceName = "LumarisUpdate";
inline constexpr std::size_t kMaxRequestBytes = 4095;
// What is still read of a request that is too long before it is answered and closed.
inline constexpr std::size_t kMaxDrainedBytes = 1048576;

// The process-wide values the pipe loop, the service and its idle watcher share.
struct HelperServerState
{
    std::filesystem::path servedInstallRoot;
    std::atomic<bool> stopRequested{false};
    std::atomic<int> activeConnections{0}; // the busy flag: set while any client is connected
    std::atomic<std::uint64_t> lastActivityTick{0};
};
HelperServerState& ServerState();

struct PipeServerSettings
{
    std::filesystem::path socketPath;    // empty: the pipe path of kUpdateServiceName
    std::filesystem::path helperProgram; // empty: this program
    std::uint32_t requestTimeoutMilliseconds = 10000;
    std::uint32_t answerTimeoutMilliseconds = 60000;
    // How many connections are served at once. When all are taken, a silent one (its request
    // not yet arrived) of a caller holding at least as many as a new caller gives way to it;
    // root and a caller with nothing open are served in any case (ConnectionTable).
    std::size_t maxConnections = 8;
    // How many of them one caller (one user) may hold at once, so that no caller can take every
    // connection from the others.
    std::size_t maxConnectionsPerCaller = 3;
    // How long one child run may take before it is ended (LUMARIS_UPDATE_REQUEST_SECONDS).
    std::uint32_t childTimeLimitSeconds = 3600;
    // Who may call besides root and the server's own user.
    std::set<std::uint32_t> allowedUsers;
    std::optional<std::uint32_t> allowedGroup;
};

// The callers from the service's settings: LUMARIS_UPDATE_USERS (comma-separated user names
// or ids) and LUMARIS_UPDATE_GROUP (a group name or id). Unknown names are skipped.
// LUMARIS_UPDATE_REQUEST_SECONDS (a whole number from 1) sets childTimeLimitSeconds.
PipeServerSettings PipeServerSettingsFromEnvironment();

bool CallerAllowed(const PipeServerSettings& settings, const platform::PeerIdentity& peer);

// The open connections of the server and who holds them. admit decides on a new one: a
// caller at its own limit trades its oldest silent connection for it, or is refused. When
// every connection is taken, a silent connection gives way before anyone is refused: the
// oldest of the caller holding the most, when that caller holds more than the new one's; else
// the new one's own oldest; else the oldest of a caller holding as many. A caller is refused
// only when no caller holding as many as it or more waits silent (one holding fewer is never
// pushed out for it), and root and a caller with no connection open are admitted even then,
// past the limit. Silent callers can therefore never lock anyone out: a request that has
// arrived is bounded by the child's time limit.
class ConnectionTable
{
  public:
    struct Entry
    {
        std::uint32_t userId = 0;
        int descriptor = -1;
        std::uint64_t serial = 0;
        bool silent = true; // its request has not arrived whole yet
        bool pushedOut = false;
    };

    ConnectionTable(std::size_t maxConnections, std::size_t maxPerCaller);
    // The new connection's entry, or nullptr when it is refused. A connection pushed out for
    // it is disconnected here: its reader returns, and requestArrived tells it to go.
    std::shared_ptr<Entry> admit(std::uint32_t userId, int descriptor);
    // The connection's request has arrived (or its reading ended); false when it was pushed
    // out and must not be answered.
    bool requestArrived(const std::shared_ptr<Entry>& entry);
    // Leaves the table; its descriptor may be closed after this.
    void release(const std::shared_ptr<Entry>& entry);
    std::size_t count() const;
    void waitUntilEmpty();

  private:
    void pushOut(const std::shared_ptr<Entry>& entry);
    std::shared_ptr<Entry> oldestSilent(const std::function<bool(const Entry&)>& eligible) const;

    std::size_t maxConnections_;
    std::size_t maxPerCaller_;
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    std::vector<std::shared_ptr<Entry>> entries_;
    std::uint64_t serial_ = 0;
};

// Serves until a stop is requested (0), or 1 when the pipe cannot be created (its name is
// taken by another process, for one).
int ServeUpdatePipe(const PipeServerSettings& settings);
// Makes a running ServeUpdatePipe notice a stop at once.
void WakeUpdatePipe();

// The answer to one request (line ends already removed) from the given caller.
std::string HandleHelperRequest(std::string_view request, const PipeServerSettings& settings,
                                const platform::PeerIdentity& caller);

// Runs the helper with the arguments (and the descriptor passed as its descriptor 3, when
// given); the output of its standard output and error, the exit code in exitCode (-1 when no
// child ran). A child still running after timeLimitSeconds (0: no limit) is ended with its
// process group; the answer is then exit code 1 and "error: The update service stopped a
// request that took longer than N seconds.".
// The caller's identity reaches the child as LUMARIS_UPDATE_CALLER "<user id>:<group id>", so
// that what the child runs of the install (the game's probes) runs with the caller's rights.
std::string RunHelperChild(const std::filesystem::path& program, const std::vector<std::string>& args,
                           int& exitCode, int passedDescriptor = -1,
                           const platform::PeerIdentity* caller = nullptr, std::uint32_t timeLimitSeconds = 0);

} // namespace updater
