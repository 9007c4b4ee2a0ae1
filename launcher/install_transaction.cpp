/*
 * Copies the running launcher into an installation, either as one executable in the install folder
 * or, for a native job, as the launcher of slot A together with the programs this executable
 * carries. InstallLauncher is the entry and hands native jobs to InstallNativePayload. Both survey
 * what is installed, check the folder and free space, write install.pending, place and verify
 * files, fill in settings, register the installation and remove the marker last. Failures are
 * reported through Fail, and a run that fails after the marker is written leaves it behind. The
 * native path also starts the game once before it registers anything.
 */
#include "launcher/install_transaction.h"

#include "launcher/install_payload.h"
#include "launcher/install_registration.h"
#include "launcher/launcher_files.h"
#include "shared/launcher_helpers.h"
#include "shared/launcher_slots.h"

#include "platform/fs.h"
#include "platform/fs_beneath.h"
#include "platform/ini.h"
#include "platform/ini_write.h"

#include <algorithm>
#include <system_error>

namespace launcher::install
{
namespace
{

// 32 MiB (32 * 1024 * 1024), added on top of the computed need in both space checks.
constexpr std::uint64_t kSpareBytes = 33554432;
// Two minutes, the limit for the trial start of the game in InstallNativePayload.
constexpr std::chrono::milliseconds kProbeLimit{120000};

// Uses the error_code overload, so a path that cannot be examined counts as no file instead of
// throwing. A symbolic link is followed to its target.
bool InstallTransactionIsRegularFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}



// The result is always false, so a failing step can set both outputs and leave its function in one
// return statement.
bool Fail(std::string& code, std::string& message, const char* failureCode, const char* failureMessage)
{
    code = failureCode;
    message = failureMessage;
    return false;
}

// A size that cannot be read becomes 0, which only lowers the space estimate; an unreadable source
// is then caught by the copy or hash step.
std::uint64_t FileSize(const std::filesystem::path& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Judged by the error and a directory test, because create_directories also returns false for a
// folder that is already there.
bool CreateFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return !error && std::filesystem::is_directory(folder, error);
}

// Below the need only when the volume answered.
bool TooLittleSpace(const std::filesystem::path& folder, std::uint64_t need)
{
    const std::optional<std::uint64_t> free = platform::FreeBytesAvailable(folder);
    // With no answer from the volume the check passes, and a full disk shows up later as a failed
    // write or copy.
    return free && *free < need;
}

constexpr const char* kNoFolder =
    "The install folder could not be created. Check that your home folder is writable.";
constexpr const char* kNoSpace = "There is not enough free disk space for the launcher. Free some space, then try again.";
constexpr const char* kNoWrite = "The launcher has no permission to write to its install folder.";
constexpr const char* kRunning = "Lumaris is open. Close it (check the system tray), then try again.";
constexpr const char* kNotCopied = "The launcher could not be copied into place. Try again.";
constexpr const char* kNotRegistered = "The launcher is installed, but its menu and desktop entries or its "
                                       "entry in the installed-apps list could not be written. Run this "
                                       "again to repair it.";

// Puts the running launcher into slot A and records it as the known-good launcher.
bool InstallIntoSlotA(const std::filesystem::path& launcherFolder, const std::filesystem::path& source,
                      std::string& code, std::string& message)
{
    // The new record takes the higher of the two stored generations, so its number is not below
    // one already recorded: 7 with a candidate of 8 gives 8.
    std::uint64_t baseGeneration = 0;
    try
    {
        const LauncherSlots old = ReadLauncherSlots(launcherFolder);
        baseGeneration = std::max(old.generation, old.candidateGeneration);
    }
    catch (const std::exception&)
    {
        // A record that cannot be read must not block a repair; the generation starts from 0
        // instead.
        baseGeneration = 0;
    }
    const std::filesystem::path executable = LauncherExecutableName(launcherFolder, 'A');
    // The copy is made under another name first, so a half-written file does not stand under the
    // executable's own name.
    const std::filesystem::path copy = WithSuffix(executable, ".installing");
    const std::string hash = FileSha256Hex(source);
    std::error_code error;
    // A failure here needs no test of its own: copy_file sets error again and fails when the
    // folder is missing.
    std::filesystem::create_directories(executable.parent_path(), error);
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing, error);
    // The empty test comes first because two empty hashes would compare equal. The replace comes
    // last, so only a copy that matches the source reaches the slot.
    if (hash.empty() || error || FileSha256Hex(copy) != hash || !platform::ReplaceFileWriteThrough(copy, executable))
    {
        Remove(copy);
        return Fail(code, message, "copy", kNotCopied);
    }
    // Written only after the executable is in place, so the record does not name a hash whose file
    // never arrived. The '-' replaces whatever candidate the old record held.
    LauncherSlots slots;
    slots.generation = baseGeneration;
    slots.active = 'A';
    slots.activeSha256 = hash;
    slots.candidate = '-';
    try
    {
        std::filesystem::create_directories(LauncherStateFolder(launcherFolder), error);
        WriteLauncherSlots(launcherFolder, slots);
        AppendLauncherJournal(launcherFolder, "installed known-good A (Setup)");
    }
    catch (const std::exception&)
    {
        return Fail(code, message, "access", kNoWrite);
    }
    return true;
}

} // namespace

bool InstallLauncher(const SetupJob& job, const SetupProgressCallback& progress, std::string& failureCode,
                     std::string& failureMessage)
{
    if (job.native)
    {
        return InstallNativePayload(job, progress, failureCode, failureMessage);
    }
    progress("prepare", 5);
    const InstallationFacts facts = InspectInstallation(false);
    const std::filesystem::path& folder = facts.folder;
    const std::filesystem::path target = LaunchTarget(folder);
    const std::filesystem::path copy = folder / "LumarisLauncher.installing";
    const std::filesystem::path previous = folder / "LumarisLauncher.previous";
    const std::filesystem::path source = ModulePath();

    // A first install has no target that could be in use, so the running check is skipped for it.
    const bool replacing = InstallTransactionIsRegularFile(target);
    if (replacing && LauncherIsRunning())
    {
        return Fail(failureCode, failureMessage, "running", kRunning);
    }
    if (!CreateFolder(folder))
    {
        return Fail(failureCode, failureMessage, "access", kNoFolder);
    }
    // Room for three launcher sizes plus the spare: a 40 MiB launcher needs 3 * 40 + 32 = 152 MiB.
    if (TooLittleSpace(folder, 3 * FileSize(source) + kSpareBytes))
    {
        return Fail(failureCode, failureMessage, "space", kNoSpace);
    }
    // Written before the first program file is touched and removed only at the very end, so a
    // failure in between leaves it for the next run.
    if (!WriteFileBytes(folder / "install.pending", "1"))
    {
        return Fail(failureCode, failureMessage, "access", kNoWrite);
    }
    progress("copy", 25);
    std::error_code error;
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing, error);
    if (error)
    {
        return Fail(failureCode, failureMessage, "copy", kNotCopied);
    }
    progress("verify", 55);
    const std::string sourceHash = FileSha256Hex(source);
    // Checked before the installed launcher is moved, so a bad copy costs only the temporary file.
    if (sourceHash.empty() || sourceHash != FileSha256Hex(copy))
    {
        Remove(copy);
        return Fail(failureCode, failureMessage, "verify",
                    "The copied launcher did not match the original. Nothing was changed; try again.");
    }
    // The old launcher is moved aside rather than overwritten, because a failure of the next
    // rename needs something to go back to.
    if (replacing && !platform::ReplaceFileWriteThrough(target, previous))
    {
        Remove(copy);
        return Fail(failureCode, failureMessage, "running",
                    "The installed launcher is in use. Close Lumaris, then try again.");
    }
    if (!platform::ReplaceFileWriteThrough(copy, target))
    {
        if (replacing)
        {
            // Without this step a failed swap would leave no launcher at the target path.
            platform::ReplaceFileWriteThrough(previous, target);
        }
        Remove(copy);
        return Fail(failureCode, failureMessage, "copy",
                    "The launcher could not be put in place. The previous launcher is unchanged.");
    }
    progress("settings", 70);
    const std::filesystem::path ini = folder / "launcher.ini";
    // An existing file is left alone, so an update or repair keeps the game folder and site it
    // names.
    if (!std::filesystem::exists(ini, error))
    {
        // Without a chosen folder the game goes beside the launcher folder: apps/Launcher gives
        // apps/Game.
        const std::u16string gameDir =
            !job.folder.empty() ? job.folder : (folder.parent_path() / "Game").u16string();
        platform::WritePrivateProfileString(u"Launcher", u"GameDir", gameDir, ini);
        if (!job.site.empty())
        {
            platform::WritePrivateProfileString(u"Launcher", u"Site", job.site, ini);
        }
    }
    if (!RegisterInstallation(facts, folder, job, progress))
    {
        return Fail(failureCode, failureMessage, "access", kNotRegistered);
    }
    Remove(previous);
    Remove(folder / "install.pending");
    progress("done", 100);
    return true;
}

bool InstallNativePayload(const SetupJob& job, const SetupProgressCallback& progress, std::string& failureCode,
                          std::string& failureMessage)
{
    if (!HasFullPayload())
    {
        return Fail(failureCode, failureMessage, "payload",
                    "This Setup does not include the native client. Download the native Setup and run that.");
    }
    progress("prepare", 5);
    const InstallationFacts facts = InspectInstallation(true);
    // An existing installation is updated where it is; the job's folder counts only when nothing
    // is installed (state 0).
    const std::filesystem::path folder =
        facts.state != 0 || job.folder.empty() ? facts.folder : std::filesystem::path(job.folder);
    const std::filesystem::path launcherFolder = folder / "Launcher";
    const std::filesystem::path source = ModulePath();
    const std::filesystem::path settings = RoamingProductFolder("Config") / "launcher.ini";

    // The channel must come from the job or from settings already on disk. This is tested before
    // anything is written.
    if (job.channel.empty() && platform::GetPrivateProfileString(u"Launcher", u"ReleaseChannel", u"", settings).empty())
    {
        return Fail(failureCode, failureMessage, "channel",
                    "This Setup does not know where the native client is published, so nothing was installed.");
    }
    if (facts.state != 0 && LauncherIsRunning())
    {
        return Fail(failureCode, failureMessage, "running", kRunning);
    }
    if (!CreateFolder(folder))
    {
        return Fail(failureCode, failureMessage, "access", kNoFolder);
    }
    // Each table entry is counted, also those PayloadEntryApplies later skips, so the estimate
    // errs on the high side. With a 40 MiB launcher and 200 MiB of programs the check asks for 2 *
    // 240 + 32 = 512 MiB.
    std::uint64_t need = FileSize(source);
    for (const PayloadEntry& entry : PayloadTable())
    {
        need += PayloadResource(entry.id).size();
    }
    if (TooLittleSpace(folder, 2 * need + kSpareBytes))
    {
        return Fail(failureCode, failureMessage, "space", kNoSpace);
    }
    if (!WriteFileBytes(folder / "install.pending", "1"))
    {
        return Fail(failureCode, failureMessage, "access", kNoWrite);
    }
    progress("copy", 25);
    for (const PayloadEntry& entry : PayloadTable())
    {
        // The loop stops at the first entry that fails, with earlier ones already written; the
        // marker stays, and a rerun goes through the table again.
        if (PayloadEntryApplies(folder, entry) &&
            !WriteFileVerified(folder / std::filesystem::path(std::string(entry.relativePath)),
                               PayloadResource(entry.id)))
        {
            return Fail(failureCode, failureMessage, "copy",
                        "A program could not be put in place. Close Lumaris and the game, then try again.");
        }
    }
    progress("verify", 55);
    const std::filesystem::path active = ActiveLauncherPath(folder);
    // Slot A is written only when no launcher is active or the active one is older. Carrying
    // version 12 over an active 12 or 13 leaves the slots alone.
    if (active.empty() || ReadExecutableVersion(active).number < ReadExecutableVersion(source).number)
    {
        if (!InstallIntoSlotA(launcherFolder, source, failureCode, failureMessage))
        {
            return false;
        }
    }
    progress("settings", 70);
    const std::filesystem::path game = folder / "Game" / "Runtime" / "game.exe";
    const std::filesystem::path runtimeId = folder / "Game" / "Runtime" / "runtime.id";
    // The trial start comes before settings and registration, so a game that cannot run on this PC
    // ends the run before either is written.
    if (!RunProgramAndWait(game, {game.string(), "--runtime-contract", runtimeId.string()}, kProbeLimit) ||
        !InstalledPayloadPresent(folder))
    {
        return Fail(failureCode, failureMessage, "verify",
                    "The game did not start on this PC, so the install was not finished. Check that your graphics "
                    "driver is current.");
    }
    // Values already in the settings file win over the job's, so a repair does not move an
    // installation to another channel or site.
    SetLauncherIniIfAbsent(settings, u"ReleaseChannel", job.channel);
    SetLauncherIniIfAbsent(settings, u"ReleaseChannelName", job.channelName);
    SetLauncherIniIfAbsent(settings, u"Site", job.site);
    if (!RegisterInstallation(facts, folder, job, progress))
    {
        return Fail(failureCode, failureMessage, "access", kNotRegistered);
    }
    Remove(folder / "install.pending");
    progress("done", 100);
    return true;
}

} // namespace launcher::install
