/*
 * Builds the command lines for confirming a launcher slot and for restarting the launcher, then
 * starts them as separate processes. ConfirmBootstrapSlot takes its arguments from
 * BootstrapConfirmationArguments, where an empty vector means nothing to send, and guards against
 * repeats with the caller's flag. RestartThroughBootstrap takes its arguments from
 * RestartArguments. Both end in StartDetached, which runs argv[0] and therefore needs a non-empty
 * vector.
 */
#include "launcher/bootstrap_restart.h"

#include "platform/process_spawn.h"
#include "shared/launcher_helpers.h"

#include <optional>
#include <thread>

namespace launcher
{
namespace
{

bool AllAsciiDigits(std::u16string_view text)
{
    if (text.empty())
    {
        return false;
    }
    for (const char16_t c : text)
    {
        if (c < u'0' || c > u'9')
        {
            return false;
        }
    }
    return true;
}

// The started program is not waited for; a thread collects its exit so it leaves no zombie.
bool StartDetached(const std::vector<std::string>& argv, const std::filesystem::path& workingFolder)
{
    platform::SpawnOptions options;
    options.workingFolder = workingFolder;
    const std::optional<int> child = platform::SpawnProcess(argv[0], argv, options);
    if (!child)
    {
        return false;
    }
    // The pid is captured by value because this function returns, and child goes away, while the
    // thread may still be waiting.
    std::thread([pid = *child] { platform::WaitForChild(pid); }).detach();
    return true;
}

} // namespace

std::filesystem::path InstallBootstrapPath(const std::filesystem::path& launcherExecutable)
{
    // Three steps up: from /opt/Lumaris/Launcher/A/LumarisLauncher to the slot folder, to
    // Launcher, to /opt/Lumaris.
    const std::filesystem::path installRoot = launcherExecutable.parent_path().parent_path().parent_path();
    return PreferExistingSibling(installRoot / "Bootstrap" / "LumarisBootstrap", u"QuillmereBootstrap");
}

std::vector<std::string> BootstrapConfirmationArguments(const std::filesystem::path& bootstrap,
                                                        std::u16string_view slot,
                                                        std::u16string_view generation)
{
    if ((slot != u"A" && slot != u"B") || !AllAsciiDigits(generation))
    {
        return {};
    }
    return {bootstrap.string(), "--confirm", Utf16ToUtf8(slot), Utf16ToUtf8(generation)};
}

bool ConfirmBootstrapSlot(const std::filesystem::path& bootstrap, std::u16string_view slot,
                          std::u16string_view generation, std::atomic<bool>& confirmed)
{
    if (confirmed)
    {
        return false;
    }
    const std::vector<std::string> argv = BootstrapConfirmationArguments(bootstrap, slot, generation);
    if (argv.empty())
    {
        return false;
    }
    // Set before the start, so a start that fails is not tried again; true means an attempt was
    // made, not that the program ran.
    confirmed = true;
    // What the bootstrap makes of it is its own affair: the result is not looked at.
    StartDetached(argv, {});
    return true;
}

std::vector<std::string> RestartArguments(const RestartRequest& request)
{
    std::vector<std::string> argv;
    if (request.runsFromSlot)
    {
        argv = {InstallBootstrapPath(request.runningExecutable).string(), "--after"};
    }
    else
    {
        argv = {request.runningExecutable.string(), "--previous-launcher"};
    }
    argv.push_back(std::to_string(request.processId));
    if (!request.siteOverride.empty())
    {
        argv.push_back("--site=" + Utf16ToUtf8(request.siteOverride));
    }
    if (request.devTools)
    {
        argv.push_back("--devtools");
    }
    // Safe mode wins: with both safe and noPatch set, only --safe-mode is passed.
    if (request.safe)
    {
        argv.push_back("--safe-mode");
    }
    else if (request.noPatch)
    {
        argv.push_back("--no-patch");
    }
    return argv;
}

RestartOutcome RestartThroughBootstrap(const RestartRequest& request, bool busy)
{
    if (busy)
    {
        return RestartOutcome::Busy;
    }
    const std::vector<std::string> argv = RestartArguments(request);
    // Both branches of RestartArguments begin with a program path, so argv[0] exists. Its folder
    // becomes the new process's working folder.
    const std::filesystem::path program = argv[0];
    return StartDetached(argv, program.parent_path()) ? RestartOutcome::Started : RestartOutcome::Failed;
}

} // namespace launcher
