#include "updater/pipe_server.h"

#include "platform/clock.h"
#include "platform/fs_beneath.h"
#include "platform/ipc.h"
#include "platform/process_spawn.h"
#include "shared/launcher_helpers.h"

#include "platform/errors.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace updater
{
namespace
{

enum class FolderUse
{
    Required,
    Staged, // required, and it must be the caller's own that no one else may change
    None,
};

struct VerbEntry
{
    const char* subFolder;
    FolderUse folder;
};

const std::map<std::string, VerbEntry, std::less<>>& HelperVerbTable()
{
    static const std::map<std::string, VerbEntry, std::less<>> table = {
        {"install", {"Game", FolderUse::Required}},
        {"repair-from", {"Game", FolderUse::Required}},
        {"install-launcher", {"Launcher", FolderUse::Required}},
        {"rollback", {"Game", FolderUse::None}},
        {"start", {"Game", FolderUse::None}},
        {"confirm", {"Game", FolderUse::None}},
        {"verify", {"Game", FolderUse::None}},
        // A patch run the launcher staged for a game folder it may not write (Game/Runtime).
        {"apply", {"Game/Runtime", FolderUse::Staged}},
        {"repair", {"Game/Runtime", FolderUse::Staged}},
    };
    return table;
}

std::string Refusal(std::string_view text)
{
    return "2\nerror: " + std::string(text) + "\n";
}

std::string_view StripLineEnds(std::string_view text)
{
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
    {
        text.remove_suffix(1);
    }
    return text;
}

// One server at a time per process: the pointer lets the stop control wake it.
std::mutex gListenerMutex;
platform::LocalListener* gListener = nullptr;

std::string TooLongAnswer()
{
    return Refusal("the request is longer than " + std::to_string(kMaxRequestBytes) + " bytes");
}

void ServeConnection(platform::LocalStream stream, const PipeServerSettings& settings,
                     const std::shared_ptr<ConnectionTable>& connections,
                     const std::shared_ptr<ConnectionTable::Entry>& entry, platform::PeerIdentity peer)
{
    HelperServerState& state = ServerState();
    // A client once accepted is served even when a stop comes meanwhile: its request is
    // bounded in time, and the stop waits for it rather than dropping it. A client pushed out
    // while it was still silent (for another caller, or by the stop) gets nothing.
    std::optional<std::string> request =
        stream.readToEnd(kMaxRequestBytes, settings.requestTimeoutMilliseconds);
    const bool tooLong = !request && platform::GetLastError() == platform::kErrorInsufficientBuffer;
    if (connections->requestArrived(entry))
    {
        if (tooLong)
        {
            // Told why, and the rest of what it sent is read (within bounds) before the close,
            // so that the answer is not lost to a reset.
            stream.writeAll(TooLongAnswer(), settings.answerTimeoutMilliseconds);
            stream.shutdownSending();
            stream.readToEnd(kMaxDrainedBytes, settings.requestTimeoutMilliseconds);
        }
        else if (request && !StripLineEnds(*request).empty())
        {
            const std::string answer = HandleHelperRequest(StripLineEnds(*request), settings, peer);
            stream.writeAll(answer, settings.answerTimeoutMilliseconds);
        }
    }
    connections->release(entry);
    stream.close();
    state.lastActivityTick = platform::TickCount64();
    state.activeConnections.fetch_sub(1);
}

} // namespace

ConnectionTable::ConnectionTable(std::size_t maxConnections, std::size_t maxPerCaller)
    : maxConnections_(maxConnections), maxPerCaller_(maxPerCaller)
{
}

std::shared_ptr<ConnectionTable::Entry> ConnectionTable::admit(std::uint32_t userId, int descriptor)
{
    const std::lock_guard lock(mutex_);
    // Connections already pushed out are on their way and count for no one.
    std::map<std::uint32_t, std::size_t> held;
    std::size_t open = 0;
    for (const auto& entry : entries_)
    {
        if (!entry->pushedOut)
        {
            ++held[entry->userId];
            ++open;
        }
    }
    const std::size_t mine = held[userId];
    const bool root = userId == 0;
    std::shared_ptr<Entry> victim;
    if (!root && mine >= maxPerCaller_)
    {
        // A caller at its own limit may only trade one of its silent connections for the new one.
        victim = oldestSilent([&](const Entry& entry) { return entry.userId == userId; });
        if (!victim)
        {
            return nullptr;
        }
    }
    else if (open >= maxConnections_)
    {
        // Full: a silent connection of a caller holding more than this one goes first, the
        // oldest of the caller holding the most.
        std::size_t most = 0;
        for (const auto& entry : entries_)
        {
            const std::size_t theirs = held[entry->userId];
            if (entry->silent && !entry->pushedOut && entry->userId != userId && theirs > mine &&
                theirs > most)
            {
                most = theirs;
            }
        }
        if (most != 0)
        {
            victim = oldestSilent([&](const Entry& entry)
                                  { return entry.userId != userId && held[entry.userId] == most; });
        }
        if (!victim && !root && mine != 0)
        {
            // Then this caller's own silent one (a trade, as at its own limit), then one of a
            // caller holding as many: no caller is refused while one holding as many waits silent.
            victim = oldestSilent([&](const Entry& entry) { return entry.userId == userId; });
            if (!victim)
            {
                victim = oldestSilent([&](const Entry& entry)
                                      { return entry.userId != userId && held[entry.userId] == mine; });
            }
        }
        // Root and a caller with nothing open are served even when every connection is busy
        // with a running request: each caller adds at most one past the limit that way.
        if (!victim && !root && mine != 0)
        {
            return nullptr;
        }
    }
    if (victim)
    {
        pushOut(victim);
    }
    auto entry = std::make_shared<Entry>();
    entry->userId = userId;
    entry->descriptor = descriptor;
    entry->serial = ++serial_;
    entries_.push_back(entry);
    return entry;
}

bool ConnectionTable::requestArrived(const std::shared_ptr<Entry>& entry)
{
    const std::lock_guard lock(mutex_);
    entry->silent = false;
    return !entry->pushedOut;
}

void ConnectionTable::release(const std::shared_ptr<Entry>& entry)
{
    {
        const std::lock_guard lock(mutex_);
        entries_.erase(std::remove(entries_.begin(), entries_.end(), entry), entries_.end());
        entry->descriptor = -1;
    }
    ended_.notify_all();
}

std::size_t ConnectionTable::count() const
{
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

void ConnectionTable::waitUntilEmpty()
{
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [&] { return entries_.empty(); });
}

void ConnectionTable::pushOut(const std::shared_ptr<Entry>& entry)
{
    // The serving thread closes the descriptor only after it has left the table, which takes
    // this lock, so the descriptor is still the connection's here.
    entry->pushedOut = true;
    entry->silent = false;
    platform::LocalStream::Disconnect(entry->descriptor);
}

std::shared_ptr<ConnectionTable::Entry>
ConnectionTable::oldestSilent(const std::function<bool(const Entry&)>& eligible) const
{
    std::shared_ptr<Entry> found;
    for (const auto& entry : entries_)
    {
        if (entry->silent && !entry->pushedOut && eligible(*entry) &&
            (!found || entry->serial < found->serial))
        {
            found = entry;
        }
    }
    return found;
}

HelperServerState& ServerState()
{
    static HelperServerState state;
    return state;
}

PipeServerSettings PipeServerSettingsFromEnvironment()
{
    PipeServerSettings settings;
    if (const char* users = std::getenv("LUMARIS_UPDATE_USERS"))
    {
        std::string_view list(users);
        while (!list.empty())
        {
            const std::size_t comma = list.find(',');
            const std::string_view item = list.substr(0, comma);
            if (const auto id = platform::LookUpUserId(item))
            {
                settings.allowedUsers.insert(*id);
            }
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        }
    }
    if (const char* group = std::getenv("LUMARIS_UPDATE_GROUP"))
    {
        settings.allowedGroup = platform::LookUpGroupId(group);
    }
    if (const char* seconds = std::getenv("LUMARIS_UPDATE_REQUEST_SECONDS"))
    {
        char* end = nullptr;
        const unsigned long value = std::strtoul(seconds, &end, 10);
        if (end != seconds && *end == '\0' && value >= 1 && value <= 86400 * 7)
        {
            settings.childTimeLimitSeconds = static_cast<std::uint32_t>(value);
        }
    }
    return settings;
}

bool CallerAllowed(const PipeServerSettings& settings, const platform::PeerIdentity& peer)
{
    if (peer.userId == 0 || peer.userId == platform::CurrentUserId() ||
        settings.allowedUsers.count(peer.userId) != 0)
    {
        return true;
    }
    return settings.allowedGroup && (peer.groupId == *settings.allowedGroup ||
                                     platform::UserInGroup(peer.userId, *settings.allowedGroup));
}

std::string HandleHelperRequest(std::string_view request, const PipeServerSettings& settings,
                                const platform::PeerIdentity& caller)
{
    const std::size_t tab = request.find('\t');
    const std::string_view verb = request.substr(0, tab);
    const std::string_view folder =
        tab == std::string_view::npos ? std::string_view() : request.substr(tab + 1);
    const auto& table = HelperVerbTable();
    const auto entry = table.find(verb);
    if (entry == table.end())
    {
        return Refusal("the helper does not run " + std::string(verb));
    }
    const bool needsFolder = entry->second.folder != FolderUse::None;
    if (needsFolder && folder.empty())
    {
        return Refusal(std::string(verb) + " needs one folder");
    }
    if (!needsFolder && !folder.empty())
    {
        return Refusal(std::string(verb) + " takes no folder");
    }
    std::vector<std::string> args;
    args.push_back((ServerState().servedInstallRoot / entry->second.subFolder).string());
    args.push_back(std::string(verb));
    platform::File opened;
    if (needsFolder)
    {
        // The child works with the service's rights, so it gets the folder as the caller
        // opened it (no link on the way), as its descriptor 3: swapping the folder after this
        // check cannot lead the child elsewhere.
        const std::filesystem::path path{std::string(folder)};
        if (folder.find_first_of("\r\n\"") == std::string_view::npos && path.is_absolute())
        {
            opened = platform::OpenFolderAsCaller(path, caller);
        }
        if (!opened.valid())
        {
            return Refusal("the folder must be an existing absolute path");
        }
        if (entry->second.folder == FolderUse::Staged)
        {
            // What the launcher staged is read with the service's rights: the folder must be
            // the caller's (or root's) and writable by no one else, as the launcher leaves it.
            const std::optional<platform::OpenFileFacts> facts = platform::QueryOpenFileFacts(opened);
            if (!facts || !facts->directory || (facts->ownerId != caller.userId && facts->ownerId != 0) ||
                facts->writableByOthers)
            {
                return Refusal("the staged folder must be the caller's own and writable by no one else");
            }
        }
        args.push_back("/proc/self/fd/" + std::to_string(platform::kPassedDescriptor));
    }
    const std::filesystem::path program =
        settings.helperProgram.empty() ? launcher::ModulePath() : settings.helperProgram;
    int exitCode = -1;
    const std::string output = RunHelperChild(program, args, exitCode, opened.valid() ? opened.nativeHandle() : -1,
                                              &caller, settings.childTimeLimitSeconds);
    return std::to_string(exitCode) + "\n" + output;
}

std::string RunHelperChild(const std::filesystem::path& program, const std::vector<std::string>& args,
                           int& exitCode, int passedDescriptor, const platform::PeerIdentity* caller,
                           std::uint32_t timeLimitSeconds)
{
    std::vector<std::string> argv;
    argv.push_back(program.string());
    argv.insert(argv.end(), args.begin(), args.end());
    std::string output;
    bool captureFailed = false;
    bool timedOut = false;
    const std::optional<int> code = platform::RunAndCaptureWithin(
        program, argv, output, captureFailed, timedOut, timeLimitSeconds * 1000, passedDescriptor,
        caller == nullptr ? std::vector<std::string>{}
                          : std::vector<std::string>{"LUMARIS_UPDATE_CALLER=" + std::to_string(caller->userId) +
                                                     ":" + std::to_string(caller->groupId)});
    exitCode = code.value_or(-1);
    if (captureFailed)
    {
        return "error: cannot run the helper\n";
    }
    if (timedOut)
    {
        exitCode = 1;
        return "error: The update service stopped a request that took longer than " +
               std::to_string(timeLimitSeconds) + " seconds.\n";
    }
    return output;
}

int ServeUpdatePipe(const PipeServerSettings& settings)
{
    HelperServerState& state = ServerState();
    if (state.stopRequested)
    {
        return 0;
    }
    std::optional<platform::LocalListener> listener = platform::LocalListener::fromServiceManager();
    if (!listener)
    {
        const std::filesystem::path path =
            settings.socketPath.empty() ? platform::LocalPipePath(kUpdateServiceName) : settings.socketPath;
        // Everyone may connect; who is served is decided per caller from the kernel's word.
        // With a group configured only its members reach the socket at all.
        listener =
            platform::LocalListener::create(path, settings.allowedGroup ? 0660 : 0666, settings.allowedGroup);
    }
    if (!listener)
    {
        return 1;
    }
    {
        const std::lock_guard lock(gListenerMutex);
        gListener = &*listener;
    }
    // Shared with the connection threads, which may still hold it when the server returns.
    const auto connections =
        std::make_shared<ConnectionTable>(settings.maxConnections, settings.maxConnectionsPerCaller);
    while (!state.stopRequested)
    {
        std::optional<platform::LocalStream> stream = listener->accept();
        if (!stream)
        {
            if (!state.stopRequested && !listener->woken())
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            continue;
        }
        // Who may call is settled before the caller counts for anything: a stranger takes no
        // connection from those who may.
        const std::optional<platform::PeerIdentity> peer = stream->peer();
        if (!peer || !CallerAllowed(settings, *peer))
        {
            continue;
        }
        const std::shared_ptr<ConnectionTable::Entry> entry =
            connections->admit(peer->userId, stream->descriptor());
        if (!entry)
        {
            continue; // closed unanswered; the client tries again
        }
        state.activeConnections.fetch_add(1);
        std::thread(ServeConnection, std::move(*stream), std::cref(settings), connections, entry, *peer)
            .detach();
    }
    {
        const std::lock_guard lock(gListenerMutex);
        gListener = nullptr;
    }
    // The requests under way are finished and answered before the server returns (a request
    // still arriving has its time limit).
    connections->waitUntilEmpty();
    return 0;
}

void WakeUpdatePipe()
{
    const std::lock_guard lock(gListenerMutex);
    if (gListener != nullptr)
    {
        gListener->wake();
    }
}

} // namespace updater
