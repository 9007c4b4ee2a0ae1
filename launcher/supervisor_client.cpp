/*
 * Runs the release programs as child processes and works out where they, the install root and the
 * recorded generation lie. The fetch calls build an argument list and pass it to
 * RunSupervisorProcess, which reads the child's output to its end and only then takes its exit
 * code. A staging run is also entered in one shared, locked record, through which another thread
 * can end it. An exit code of -1 passes through to SupervisorErrorText as "could not be started",
 * so a call that declines to run looks the same as a failed start.
 */
#include "launcher/supervisor_client.h"

#include "launcher/install_payload.h"
#include "launcher/update_pipe_client.h"
#include "shared/launcher_helpers.h"

#include "platform/process_spawn.h"

#include <array>
#include <charconv>
#include <mutex>
#include <optional>
#include <system_error>

namespace launcher
{
namespace
{

// The tracked run as seen by both its runner and whoever stops it; the other fields are read and
// written only under lock. There is room for one process id, so tracked runs must not overlap.
struct BackgroundRun
{
    std::mutex lock;
    // Zero means there is nothing to signal.
    int processId = 0;
    // Tells the runner that the child was ended on request, so that it reports 1 instead of the
    // child's own status.
    bool stopped = false;
    bool refused = false; // RefuseBackgroundSupervisorRuns: a run is stopped as it starts
};

BackgroundRun& Background()
{
    static BackgroundRun run;
    return run;
}

// "progress <done> <total>" with two unsigned decimal numbers.
bool ParseProgress(std::string_view line, std::uint64_t& done, std::uint64_t& total)
{
    // The caller has already matched the nine characters of "progress ", so the prefix can go
    // unchecked. For "progress 10 100\r\n" the first parse stops at the space, the second at the
    // carriage return, and whatever follows the second number is ignored. On failure done may
    // already have been overwritten.
    line.remove_prefix(9);
    const char* end = line.data() + line.size();
    auto [afterDone, doneError] = std::from_chars(line.data(), end, done);
    if (doneError != std::errc() || afterDone == end || *afterDone != ' ')
    {
        return false;
    }
    auto [afterTotal, totalError] = std::from_chars(afterDone + 1, end, total);
    return totalError == std::errc() && afterTotal != afterDone + 1;
}

void HandleLine(const std::string& line, const SupervisorProgress& progress, std::string& output)
{
    if (line.size() < 9 || line.compare(0, 9, "progress ") != 0)
    {
        output += line;
        return;
    }
    // From here on the line is never output: without a callback, or with numbers that do not
    // parse, it is dropped.
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    if (progress && ParseProgress(line, done, total))
    {
        progress(done, total);
    }
}

std::filesystem::path StorePath()
{
    return LocalProductFolder("Store");
}

std::filesystem::path Supervisor(bool legacyFallback)
{
    const std::filesystem::path program = SupervisorFolder() / "LumarisSupervisor";
    return legacyFallback ? PreferExistingSibling(program, u"QuillmereSupervisor") : program;
}

std::vector<std::u16string> FetchList(const std::filesystem::path& gameFolder, const std::u16string& address,
                                      const char16_t* mode)
{
    // The order is verb, address, install root, mode; callers append their optional switches after
    // the mode.
    return {u"fetch", address, u"--install", ReleaseInstallRoot(gameFolder).u16string(), mode};
}

} // namespace

SupervisorRun RunSupervisorProcess(const std::filesystem::path& program, const std::u16string& root,
                                   const std::vector<std::u16string>& list, const SupervisorProgress& progress,
                                   bool track)
{
    SupervisorRun run;
    std::optional<platform::AnonymousPipe> pipe = platform::CreateAnonymousPipe();
    if (!pipe)
    {
        return run;
    }
    // The program path takes the argv[0] place, so the child sees root as its first real argument.
    std::vector<std::string> argv{program.string(), Utf16ToUtf8(root)};
    for (const std::u16string& item : list)
    {
        argv.push_back(Utf16ToUtf8(item));
    }
    platform::SpawnOptions options;
    options.nullStandardInput = true;
    options.standardOutput = pipe->writeEnd.nativeHandle();
    // Errors share the pipe with normal output, which is how an "error: " line gets into
    // run.output for SupervisorErrorText.
    options.errorToOutput = true;
    const std::optional<int> child = platform::SpawnProcess(program, argv, options);
    // The parent must drop its own write end, or the read loop below would never see the end of
    // the pipe after the child exits.
    pipe->writeEnd = platform::File();
    if (!child)
    {
        return run;
    }
    BackgroundRun& background = Background();
    if (track)
    {
        // The lock covers only the bookkeeping and not the reading. A progress callback may call
        // StopBackgroundSupervisor on this same thread, which would deadlock if the lock were
        // still held.
        const std::lock_guard<std::mutex> guard(background.lock);
        background.processId = *child;
        // Also clears a stop left over from the previous tracked run. A refused run is killed at
        // once but still goes through the loop and the wait below, so it is reaped like any other.
        background.stopped = background.refused;
        if (background.refused)
        {
            platform::KillChild(*child);
        }
    }
    std::array<char, 4096> block{};
    // Lives outside the read loop because a line may be split across two blocks.
    std::string line;
    for (;;)
    {
        const std::optional<std::size_t> got = platform::ReadFromPipe(pipe->readEnd, block.data(), block.size());
        if (!got || *got == 0)
        {
            break;
        }
        for (std::size_t i = 0; i < *got; ++i)
        {
            line += block[i];
            if (block[i] == '\n')
            {
                HandleLine(line, progress, run.output);
                line.clear();
            }
        }
    }
    // The last line may lack its line end.
    if (!line.empty())
    {
        HandleLine(line, progress, run.output);
    }
    bool stopped = false;
    if (track)
    {
        // Cleared before the child is reaped, so a stop never signals a reused process id.
        const std::lock_guard<std::mutex> guard(background.lock);
        background.processId = 0;
        stopped = background.stopped;
    }
    const int exitCode = platform::WaitForChild(*child);
    // A stop that comes after the id was cleared finds nothing to signal, and the run then keeps
    // its real exit code.
    run.exitCode = stopped ? 1 : exitCode;
    return run;
}

SupervisorRun RunLocalVerb(const std::vector<std::u16string>& list, const std::filesystem::path& updateHelper,
                           const std::filesystem::path& installRoot, const PhaseProgress& progress)
{
    SupervisorRun run;
    const std::string verb = list.empty() ? std::string() : Utf16ToUtf8(list[0]);
    const std::filesystem::path folder = list.size() > 1 ? std::filesystem::path(list[1]) : std::filesystem::path();
    int exitCode = -1;
    // When the service takes the call, its exit code and output are final, even if the verb
    // failed; the helper runs only when the call itself does not go through.
    if (CallUpdateService(verb, folder, exitCode, run.output))
    {
        run.exitCode = exitCode;
        return run;
    }
    run.output.clear();
    const SupervisorProgress install = [&](std::uint64_t done, std::uint64_t total) {
        if (progress)
        {
            progress("install", done, total);
        }
    };
    return RunSupervisorProcess(updateHelper, installRoot.u16string(), list, install, false);
}

SupervisorRun RunReleaseCheck(const std::filesystem::path& gameFolder, const std::u16string& address,
                              const std::u16string& channelName)
{
    if (!RunsFromLauncherSlot())
    {
        return {};
    }
    RefreshSupervisorProgramsOnce();
    std::vector<std::u16string> list = FetchList(gameFolder, address, u"--check");
    if (!channelName.empty())
    {
        list.insert(list.end(), {u"--channel", channelName});
    }
    return RunSupervisorProcess(Supervisor(true), StorePath().u16string(), list, nullptr, false);
}

SupervisorRun StageReleaseInBackground(const std::filesystem::path& gameFolder, const std::u16string& address,
                                       const std::u16string& channelName, std::uint64_t limitBytesPerSecond)
{
    if (!RunsFromLauncherSlot())
    {
        return {};
    }
    std::vector<std::u16string> list = FetchList(gameFolder, address, u"--background");
    if (!channelName.empty())
    {
        list.insert(list.end(), {u"--channel", channelName});
    }
    // Zero means no limit and leaves the switch out; 500000 adds "--limit" and "500000".
    if (limitBytesPerSecond != 0)
    {
        list.insert(list.end(), {u"--limit", Utf8ToUtf16(std::to_string(limitBytesPerSecond))});
    }
    return RunSupervisorProcess(Supervisor(false), StorePath().u16string(), list, nullptr, true);
}

void StopBackgroundSupervisor()
{
    BackgroundRun& background = Background();
    // Held across the kill, so the runner cannot clear the id and reap the child between the check
    // and the signal. The call does not wait for the child to end; the runner does that.
    const std::lock_guard<std::mutex> guard(background.lock);
    if (background.processId > 0)
    {
        background.stopped = true;
        platform::KillChild(background.processId);
    }
}

void RefuseBackgroundSupervisorRuns(bool refuse)
{
    BackgroundRun& background = Background();
    const std::lock_guard<std::mutex> guard(background.lock);
    // Set under the same lock the runner takes to enter its child, so a run starting at this
    // moment is killed either here or by the runner. Passing false only lets later runs live.
    background.refused = refuse;
    if (refuse && background.processId > 0)
    {
        background.stopped = true;
        platform::KillChild(background.processId);
    }
}

void RefreshSupervisorProgramsOnce()
{
    static std::once_flag once;
    // Concurrent callers wait here until the first has finished. With the module in
    // /app/Launcher/a, the folder passed is /app.
    std::call_once(once, [] { install::InstallSupervisorPayload(ModuleFolder().parent_path().parent_path()); });
}

std::string SupervisorErrorText(const SupervisorRun& run)
{
    if (run.exitCode == -1)
    {
        return "The release supervisor (LumarisSupervisor) could not be started.";
    }
    // The first "error: " anywhere in the output wins, and the text after its seven characters up
    // to the line feed is returned.
    const std::size_t at = run.output.find("error: ");
    if (at != std::string::npos)
    {
        const std::size_t start = at + 7;
        const std::size_t end = run.output.find('\n', start);
        return run.output.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    return "The release supervisor failed (" + std::to_string(run.exitCode) + ").";
}

std::filesystem::path SupervisorFolder()
{
    return RunsFromLauncherSlot() ? ModuleFolder().parent_path() / "Supervisor" : ModuleFolder();
}

bool SupervisorProgramPresent()
{
    // With the error code overload a folder that cannot be read yields false instead of an
    // exception.
    std::error_code error;
    return std::filesystem::is_regular_file(SupervisorFolder() / "LumarisSupervisor", error);
}

std::filesystem::path ReleaseInstallRoot(const std::filesystem::path& gameFolder)
{
    std::error_code error;
    // not_found when absent; none when the entry cannot be examined.
    const std::filesystem::file_type release = std::filesystem::symlink_status(gameFolder / "release", error).type();
    std::string last = gameFolder.filename().string();
    for (char& c : last)
    {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    // An entry that cannot be examined counts as present: the release subfolder is the
    // answer that never reaches above the game folder.
    if (release == std::filesystem::file_type::not_found && last == "runtime")
    {
        // A game folder named runtime, in any ASCII case, and without a release entry is itself
        // part of an installation: Game/Runtime gives Game, while Play gives Play/release.
        return gameFolder.parent_path();
    }
    return gameFolder / "release";
}

std::uint64_t ReadInstalledGeneration(const std::filesystem::path& gameFolder)
{
    const std::filesystem::path root = ReleaseInstallRoot(gameFolder);
    std::string text = ReadFileBytes(root / "State" / "state");
    // The file in the State folder goes first; the one directly in the root is read only if that
    // gave no text.
    if (text.empty())
    {
        text = ReadFileBytes(root / "state");
    }
    // The generation must be the very first entry, and a held state counts as none.
    // "generation=12\nrelease=x" gives 12, as parsing stops at the line feed; missing digits or a
    // number too large for 64 bits give 0.
    if (text.size() < 11 || text.compare(0, 11, "generation=") != 0 || text.find("\nheld=1") != std::string::npos)
    {
        return 0;
    }
    std::uint64_t generation = 0;
    const char* begin = text.data() + 11;
    const auto [end, parseError] = std::from_chars(begin, text.data() + text.size(), generation);
    (void)end;
    return parseError == std::errc() ? generation : 0;
}

} // namespace launcher
