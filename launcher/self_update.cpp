/*
 * Puts a saved launcher executable into service and starts its successor. Outside a slot, the
 * files saved beside the running executable are checked against a signed list, swapped in by moves
 * and started. From a slot, the candidate folder goes to the update service, or to a helper
 * process when that call fails, and the bootstrap is started afterwards. Both routes return true
 * only once a new process has been spawned. The .old file left by the swap stays on disk until the
 * retried deletion removes it.
 */
#include "launcher/self_update.h"

#include "launcher/bootstrap_restart.h"
#include "launcher/launcher_files.h"
#include "launcher/patch_run.h"
#include "launcher/update_guards.h"
#include "launcher/update_pipe_client.h"
#include "shared/launcher_helpers.h"
#include "shared/patch_list.h"

#include "platform/fs.h"
#include "platform/fs_beneath.h"
#include "platform/process.h"
#include "platform/process_spawn.h"

#include <chrono>
#include <system_error>
#include <thread>

namespace launcher
{
namespace
{




std::string ReadOrEmpty(const std::filesystem::path& path)
{
    return platform::ReadWholeFileText(path).value_or(std::string{});
}

bool InstallBesideRunning(const std::filesystem::path& executable, std::string_view keys)
{
    const std::filesystem::path folder = executable.parent_path();
    const std::filesystem::path fresh = WithSuffix(executable, ".new");
    const std::filesystem::path old = WithSuffix(executable, ".old");
    const std::filesystem::path list = WithSuffix(executable, ".new.manifest");
    const std::filesystem::path signature = WithSuffix(executable, ".new.sig");
    if (!Exists(fresh))
    {
        return false;
    }
    // All five paths are checked before any is read or removed, so a refused path leaves every
    // saved file as it was.
    for (const std::filesystem::path& path : {executable, fresh, old, list, signature})
    {
        if (!IsSafeUpdatePath(folder, path))
        {
            return false;
        }
    }
    const std::string signatureText = ReadOrEmpty(signature);
    const std::string listText = ReadOrEmpty(list);
    const std::string image = ReadOrEmpty(fresh);
    PatchList parsed;
    std::string message;
    // The checks form a chain: the signature covers the list text, the list supplies the launcher
    // hash, and the hash covers the image. Empty keys end it at once, so nothing is accepted
    // without a key. An unreadable file arrives here as empty text.
    const bool genuine = !keys.empty() && VerifyDetachedSignature(listText, signatureText, keys) &&
                         ParsePatchList(listText, parsed, message) && !parsed.launcherSha256.empty() &&
                         Sha256HexOfText(image) == parsed.launcherSha256;
    if (!genuine)
    {
        Remove(fresh);
    }
    // The list and signature are deleted for either verdict, and a refused image with them, so the
    // same refused update is not tried again.
    Remove(list);
    Remove(signature);
    if (!genuine)
    {
        return false;
    }
    Remove(old);
    // The running executable gives up its name before the new file takes it. If the second move
    // fails, the first is undone so that the name still leads to a launcher.
    if (!platform::ReplaceFileWriteThrough(executable, old))
    {
        return false;
    }
    if (!platform::ReplaceFileWriteThrough(fresh, executable))
    {
        platform::ReplaceFileWriteThrough(old, executable);
        return false;
    }
    std::error_code ignored;
    // Execute bits are added to the existing ones, since a file saved as plain data may have none.
    std::filesystem::permissions(executable, std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                                 std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add, ignored);
    platform::SpawnOptions options;
    options.workingFolder = folder;
    const std::optional<int> started = platform::SpawnProcess(
        executable,
        {executable.string(), "--updated", "--previous-launcher", std::to_string(platform::CurrentProcessId())},
        options);
    // Without a new process the swap is undone: .old moves back over the new image, and this
    // launcher carries on.
    if (!started)
    {
        platform::ReplaceFileWriteThrough(old, executable);
        return false;
    }
    return true;
}

} // namespace

bool InstallLauncherThroughHelper(const std::filesystem::path& candidateFolder)
{
    int code = -1;
    std::string output;
    if (!CallUpdateService("install-launcher", candidateFolder, code, output))
    {
        const std::filesystem::path launcherRoot = ModuleFolder().parent_path();
        const std::filesystem::path helper =
            PreferExistingSibling(launcherRoot / "Supervisor" / "LumarisUpdateHelper", u"QuillmereUpdateHelper");
        // Waiting makes the helper's exit code stand in for the service's. A helper that cannot be
        // spawned leaves -1, which counts as a failed install below.
        const std::optional<int> child = platform::SpawnProcess(
            helper, {helper.string(), launcherRoot.string(), "install-launcher", candidateFolder.string()});
        code = child ? platform::WaitForChild(*child) : -1;
    }
    const std::filesystem::path base = candidateFolder.parent_path();
    // "LumarisLauncher.exe" is what earlier launchers saved, which the helper never took.
    for (const char* name : {"LumarisLauncher", "LumarisLauncher.exe", "manifest.txt", "manifest.sig"})
    {
        if (IsSafeUpdatePath(base, candidateFolder / name))
        {
            Remove(candidateFolder / name);
        }
    }
    if (IsSafeUpdatePath(base, candidateFolder))
    {
        Remove(candidateFolder);
    }
    if (code != 0)
    {
        return false;
    }
    const std::filesystem::path bootstrap = InstallBootstrapPath(ModulePath());
    return platform::SpawnProcess(bootstrap, {bootstrap.string(), "--after", std::to_string(platform::CurrentProcessId())})
        .has_value();
}

bool InstallLauncherUpdateFor(const std::filesystem::path& executable, bool runsFromSlot, std::string_view keys)
{
    if (!runsFromSlot)
    {
        return !executable.empty() && InstallBesideRunning(executable, keys);
    }
    const std::filesystem::path candidate = CandidateFolder();
    if (candidate.empty())
    {
        return false;
    }
    const std::filesystem::path base = candidate.parent_path();
    for (const char* name : {"LumarisLauncher", "manifest.txt", "manifest.sig"})
    {
        if (!IsSafeUpdatePath(base, candidate / name))
        {
            return false;
        }
    }
    return Exists(candidate / "LumarisLauncher") && InstallLauncherThroughHelper(candidate);
}

bool InstallLauncherUpdate()
{
    return InstallLauncherUpdateFor(ModulePath(), RunsFromLauncherSlot(), PatchListKeys());
}

// A file that is already gone returns true without sleeping. With 40 tries and 250 ms, a file that
// stays put costs about ten seconds; zero tries merely reports whether it exists.
bool DeleteFileWithRetry(const std::filesystem::path& path, int tries, int sleepMs)
{
    for (int i = 0; i < tries && Exists(path); ++i)
    {
        Remove(path);
        if (Exists(path))
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
        }
    }
    return !Exists(path);
}

void RemoveOldLauncherCopy()
{
    const std::filesystem::path executable = ModulePath();
    if (executable.empty())
    {
        return;
    }
    // The path is captured by value because the detached thread outlives this call.
    std::thread([old = WithSuffix(executable, ".old")] { DeleteFileWithRetry(old, 40, 250); }).detach();
}

} // namespace launcher
