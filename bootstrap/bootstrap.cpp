/*
 * Starts the launcher from one of two slots, after checking that slot's executable against its
 * recorded digest, and records a candidate's confirmation. BootstrapMain reads the arguments and
 * goes either to ChooseLauncherSlot or to ConfirmLauncherSlot. Both read the slot state from disk
 * at each run, change the copy in memory and write it back, and a candidate of '-' means that none
 * is on trial. A start that changes the state must save it before StartLauncherSlot runs, because
 * a candidate that crashes would otherwise never use up its attempts.
 */
#include "bootstrap/bootstrap.h"

#include "platform/crash.h"
#include "platform/errors.h"
#include "platform/fs_beneath.h"
#include "platform/notice_window.h"
#include "platform/process_spawn.h"
#include "platform/process_wait.h"
#include "platform/single_instance.h"
#include "shared/launcher_helpers.h"

#include <charconv>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <limits>

namespace bootstrap
{
namespace
{

// Repeats the 30 s promised in the usage text, so the two change together.
constexpr std::uint32_t kAfterWaitMilliseconds = 30000;

// The limits and exit codes here are typed by hand. They must follow kCandidateStartLimit,
// kAfterWaitMilliseconds and the kExit constants.
constexpr std::string_view kBootstrapUsage =
    "usage: LumarisBootstrap [launcher options]\n"
    "           starts the launcher from its known-good slot (or a candidate on trial, at most twice\n"
    "           unconfirmed), after checking the slot program's SHA-256; the options go to the launcher\n"
    "       LumarisBootstrap --after <pid> [launcher options]\n"
    "           the same, once process <pid> has ended (at most 30 s)\n"
    "       LumarisBootstrap --confirm <A|B> <generation>\n"
    "           the running candidate confirms itself and becomes known-good\n"
    "       LumarisBootstrap --help\n"
    "The slots are Launcher/A and Launcher/B beside the bootstrap's own folder; every decision is a line\n"
    "in Launcher/State/journal.log.\n"
    "Exit codes: 0 started or confirmed, 2 usage, 3 error, 4 slot program refused, 5 confirmation\n"
    "refused, 6 the launcher could not be started.\n";
constexpr std::size_t kHashBlock = 65536;

// Empty text is refused, and so are signs and spaces: "+4", " 4" and "" all give false.
bool AllDigits(std::string_view text)
{
    if (text.empty())
    {
        return false;
    }
    for (const char c : text)
    {
        if (c < '0' || c > '9')
        {
            return false;
        }
    }
    return true;
}

bool ParseDecimal(std::string_view text, std::uint64_t& value)
{
    if (!AllDigits(text))
    {
        return false;
    }
    // A number above 2^64 - 1, such as 18446744073709551616, comes back as an out-of-range error
    // and leaves value as the caller set it.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

bool LauncherIsRunning()
{
    // Creating our own share of the launcher's named mutex tells whether another holder
    // exists; the share is dropped at once.
    const platform::NamedMutex probe = platform::CreateNamedMutex("Global\\LumarisLauncher");
    // Access denied counts as running too. ChooseLauncherSlot then takes the known-good slot and
    // leaves the candidate's count alone.
    return probe.lastError() == platform::kErrorAlreadyExists ||
           probe.lastError() == platform::kErrorAccessDenied;
}

// The four fields are reset together so that no digest or count outlives its candidate. Only
// memory changes here; the caller has to save.
void ClearCandidate(launcher::LauncherSlots& slots)
{
    slots.candidate = '-';
    slots.candidateGeneration = 0;
    slots.candidateSha256.clear();
    slots.attempts = 0;
}

// Turns a failed save into false so that a start can still go on with the known-good slot.
// ConfirmLauncherSlot calls WriteLauncherSlots directly instead, because there a failed save has
// to fail the command.
bool TryWriteSlots(const std::filesystem::path& root, const launcher::LauncherSlots& slots)
{
    try
    {
        launcher::WriteLauncherSlots(root, slots);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

} // namespace

std::filesystem::path LauncherRootOf(const std::filesystem::path& bootstrapExecutable)
{
    // Goes up two levels, from the file to its folder and then to the folder above:
    // /x/Boot/LumarisBootstrap gives /x/Launcher.
    return bootstrapExecutable.parent_path().parent_path() / "Launcher";
}

// Changes slots in memory as well as returning the plan, so the caller must save them before
// acting on it. With a limit of 2, attempts of 0 and 1 start the candidate and become 1 and 2; the
// next call finds 2, drops the candidate and plans the active slot.
LaunchPlan PlanLauncherStart(launcher::LauncherSlots& slots)
{
    LaunchPlan plan;
    plan.slot = slots.active;
    if (slots.candidate == '-')
    {
        return plan;
    }
    if (slots.attempts < kCandidateStartLimit)
    {
        // Counted before the start, so a candidate that dies at once has still used an attempt.
        ++slots.attempts;
        plan.slot = slots.candidate;
        plan.candidate = true;
        return plan;
    }
    ClearCandidate(slots);
    plan.abandoned = true;
    return plan;
}

bool FileMatchesSha256(const std::filesystem::path& path, std::string_view expected, CheckedImage& image)
{
    // The path is opened once and everything after works on this handle, which is also what gets
    // started. The handle stays in image even when the result is false.
    image.file =
        platform::OpenNoFollow(path, platform::File::Access::Read, platform::File::Disposition::OpenExisting);
    if (!image.file.valid() || expected.empty() || !image.file.isRegularFile())
    {
        return false;
    }
    // A shared lock marks the image in use while it is checked and started.
    platform::MarkExecutableInUse(image.file);
    launcher::Sha256Hasher hasher;
    hasher.open();
    std::string block(kHashBlock, '\0');
    std::uint64_t offset = 0;
    // Reads at its own offset until a read returns 0, so short reads do no harm. A file of 150000
    // bytes comes as 65536, 65536 and 18928 bytes, then 0.
    for (;;)
    {
        const std::optional<std::size_t> got = image.file.readAt(offset, block.data(), block.size());
        // No value means a read error, which must not be mistaken for the 0 that marks the end.
        if (!got)
        {
            return false;
        }
        if (*got == 0)
        {
            break;
        }
        hasher.update(block.data(), static_cast<std::uint32_t>(*got));
        offset += *got;
    }
    // A plain text comparison, so the recorded digest must use the same letter case as finishHex.
    return hasher.finishHex() == expected;
}

int StartLauncherSlot(const std::filesystem::path& launcherRoot, const launcher::LauncherSlots& slots,
                      bool candidate, const std::vector<std::string>& args)
{
    // Slot, generation and digest must come from the same half of the record; mixing them would
    // check one image against the other's digest.
    const char slot = candidate ? slots.candidate : slots.active;
    const std::uint64_t generation = candidate ? slots.candidateGeneration : slots.generation;
    const std::string& expected = candidate ? slots.candidateSha256 : slots.activeSha256;
    const std::filesystem::path exe = launcher::LauncherExecutableName(launcherRoot, slot);

    // Owns the open file, so it has to live until the spawn below has used its handle.
    CheckedImage image;
    if (!FileMatchesSha256(exe, expected, image))
    {
        WriteBootstrapJournal(launcherRoot, std::string("refused ") +
                                                (candidate ? "candidate " : "known-good ") + slot +
                                                ": image does not match its recorded hash");
        return kExitImageRefused;
    }

    std::vector<std::string> argv;
    argv.push_back(exe.string());
    // Starts at 1 because args[0] is the bootstrap's own path, which the slot executable's path
    // replaces.
    for (std::size_t i = 1; i < args.size(); ++i)
    {
        argv.push_back(args[i]);
    }
    // Tells the launcher its slot and generation, the two values that --confirm takes.
    argv.push_back("--bootstrap-slot");
    argv.push_back(std::string(1, slot));
    argv.push_back("--bootstrap-generation");
    argv.push_back(std::to_string(generation));

    // Written before the spawn, so an attempt that fails leaves this line followed by the failure
    // line.
    WriteBootstrapJournal(launcherRoot, candidate ? std::string("start ") + slot + " candidate attempt " +
                                                        std::to_string(slots.attempts)
                                                  : std::string("start ") + slot + " known-good");
    if (!platform::SpawnOpenExecutable(image.file.nativeHandle(), argv, exe.parent_path()))
    {
        WriteBootstrapJournal(launcherRoot, "the launcher could not be started (" +
                                                std::to_string(platform::GetLastError()) + ")");
        return kExitStartFailed;
    }
    return kExitStarted;
}

int ChooseLauncherSlot(const std::filesystem::path& launcherRoot, const std::vector<std::string>& args)
{
    launcher::LauncherSlots slots = launcher::ReadLauncherSlots(launcherRoot);
    // While another launcher holds the mutex, nothing is planned or saved, so the candidate loses
    // no attempt.
    if (LauncherIsRunning())
    {
        return StartLauncherSlot(launcherRoot, slots, false, args);
    }
    const LaunchPlan plan = PlanLauncherStart(slots);
    if (plan.abandoned)
    {
        WriteBootstrapJournal(launcherRoot, "abandoned candidate after " +
                                                std::to_string(kCandidateStartLimit) + " unconfirmed starts");
    }
    // Only a trial or an abandonment changes the state; a plain known-good start writes nothing.
    // If the raised count cannot be saved, the candidate is not started, since its starts would go
    // uncounted.
    if (plan.candidate || plan.abandoned)
    {
        if (!TryWriteSlots(launcherRoot, slots))
        {
            WriteBootstrapJournal(
                launcherRoot,
                "candidate state could not be saved; starting the recorded known-good launcher");
            // The state on disk is unchanged, so the recorded known-good slot is what starts.
            return StartLauncherSlot(launcherRoot, slots, false, args);
        }
    }
    const int result = StartLauncherSlot(launcherRoot, slots, plan.candidate, args);
    // One refused or failed start ends the trial, even with attempts left. The result of this save
    // is not needed: if it fails, the count saved earlier still limits later tries.
    if (plan.candidate && result != kExitStarted)
    {
        ClearCandidate(slots);
        TryWriteSlots(launcherRoot, slots);
        WriteBootstrapJournal(launcherRoot, "returning to known-good after candidate startup failed");
        return StartLauncherSlot(launcherRoot, slots, false, args);
    }
    return result;
}

// Changes memory only. The generation must match as well as the slot, so a late confirmation from
// an earlier image in the same slot does not promote the present one.
bool PromoteCandidate(launcher::LauncherSlots& slots, char slot, std::uint64_t generation)
{
    if (slots.candidate == '-' || slot != slots.candidate || generation != slots.candidateGeneration)
    {
        return false;
    }
    slots.active = slots.candidate;
    slots.activeSha256 = slots.candidateSha256;
    slots.generation = slots.candidateGeneration;
    // Comes last because it wipes the fields just copied.
    ClearCandidate(slots);
    return true;
}

int ConfirmLauncherSlot(const std::filesystem::path& launcherRoot, std::string_view slotText,
                        std::string_view generationText)
{
    std::uint64_t generation = 0;
    if ((slotText != "A" && slotText != "B") || !ParseDecimal(generationText, generation))
    {
        return kExitUsage;
    }
    const char slot = slotText[0];
    launcher::LauncherSlots slots = launcher::ReadLauncherSlots(launcherRoot);
    CheckedImage image;
    if (slot == slots.candidate)
    {
        // A count of 0 means the bootstrap has not started this candidate, so it cannot be the one
        // confirming.
        if (slots.attempts == 0)
        {
            return kExitConfirmRefused;
        }
        // Hashes the file again, because it may have changed since it was started and its digest
        // is about to become the known-good one.
        if (!FileMatchesSha256(launcher::LauncherExecutableName(launcherRoot, slot), slots.candidateSha256,
                               image))
        {
            return kExitConfirmRefused;
        }
    }
    if (PromoteCandidate(slots, slot, generation))
    {
        // Saved before the journal line, so a save that throws leaves no "confirmed" entry and
        // BootstrapMain returns 3.
        launcher::WriteLauncherSlots(launcherRoot, slots);
        WriteBootstrapJournal(launcherRoot, std::string("confirmed ") + slot + " generation " +
                                                std::to_string(generation) + " (known-good)");
        return kExitStarted;
    }
    // A repeated confirmation of the slot already in use succeeds without writing anything.
    if (slot == slots.active && generation == slots.generation)
    {
        return kExitStarted;
    }
    return kExitConfirmRefused;
}

// Tries the launcher's journal first and, if that throws, a log in the user's product folder. A
// lost line gives an empty path instead of an exception, which lets BootstrapMain call this from
// its catch block.
std::filesystem::path WriteBootstrapJournal(const std::filesystem::path& launcherRoot, std::string_view line)
{
    try
    {
        launcher::AppendLauncherJournal(launcherRoot, line);
        return launcher::LauncherStateFolder(launcherRoot) / "journal.log";
    }
    catch (const std::exception&)
    {
    }
    const std::filesystem::path logs = launcher::LocalProductFolder("Logs");
    if (logs.empty())
    {
        return {};
    }
    // The error can be ignored because a missing folder shows up when the file is opened.
    std::error_code ignored;
    std::filesystem::create_directories(logs, ignored);
    // Sixteen hex digits from the hash of the root path give each installation its own log name.
    const std::string digest = launcher::Sha256HexOfText(launcherRoot.string()).substr(0, 16);
    const std::filesystem::path path = logs / ("bootstrap-" + digest + ".log");
    platform::File file =
        platform::File::open(path, platform::File::Access::Append, platform::File::Disposition::OpenAlways);
    if (!file.valid() || !file.write(std::string(line) + "\n"))
    {
        return {};
    }
    file.flush();
    return path;
}

void ShowBootstrapFailure(const std::filesystem::path& launcherRoot)
{
    const std::string message = "Lumaris could not start its launcher. Please run the installer's Repair.";
    std::string shown = message;
    // Journaled before the box is shown, so that the box can name the file that took the line.
    const std::filesystem::path path = WriteBootstrapJournal(launcherRoot, "player message: " + message);
    if (!path.empty())
    {
        shown += "\n\nDetails: " + path.string();
    }
    // Only the variable's presence counts, not its value.
    if (std::getenv("LUMARIS_NO_DIALOGS") == nullptr)
    {
        platform::ShowSystemMessageBox(u"Lumaris", launcher::Utf8ToUtf16(shown),
                                       platform::SystemMessageBoxIcon::Error);
    }
}

int BootstrapMain(const std::vector<std::string>& args, const std::filesystem::path& launcherRoot,
                  std::string& console)
{
    if (args.empty())
    {
        return kExitUsage;
    }
    // Help works only as the sole argument; with others beside it, --help is passed to the
    // launcher.
    if (args.size() == 2 && args[1] == "--help")
    {
        console += kBootstrapUsage;
        return kExitStarted;
    }
    // Decided by the first option alone, so a --confirm with the wrong number of arguments gives
    // the usage code instead of starting a launcher.
    const bool confirmMode = args.size() >= 2 && args[1] == "--confirm";
    int result = kExitError;
    try
    {
        if (confirmMode)
        {
            result = args.size() == 4 ? ConfirmLauncherSlot(launcherRoot, args[2], args[3]) : kExitUsage;
        }
        else if (args.size() >= 3 && args[1] == "--after")
        {
            std::uint64_t pid = 0;
            // The value must fit 32 bits, so 4294967296 is refused. The bootstrap's own id is
            // refused because it would be waiting for itself.
            if (!ParseDecimal(args[2], pid) || pid == 0 || pid > std::numeric_limits<std::uint32_t>::max() ||
                pid == platform::CurrentProcessId())
            {
                return kExitUsage;
            }
            const platform::ProcessWaitResult waited =
                platform::WaitForProcessExit(static_cast<std::uint32_t>(pid), kAfterWaitMilliseconds);
            // A process that is already gone counts as ended; any other outcome starts nothing.
            if (waited != platform::ProcessWaitResult::Ended &&
                waited != platform::ProcessWaitResult::NoSuchProcess)
            {
                return kExitUsage;
            }
            // Drops "--after" and the id but keeps args[0], since StartLauncherSlot skips the
            // first entry.
            std::vector<std::string> passed;
            passed.push_back(args[0]);
            passed.insert(passed.end(), args.begin() + 3, args.end());
            result = ChooseLauncherSlot(launcherRoot, passed);
        }
        else
        {
            // A lone "--after" without an id also lands here and is passed on as a launcher
            // option.
            result = ChooseLauncherSlot(launcherRoot, args);
        }
    }
    catch (const std::exception& error)
    {
        WriteBootstrapJournal(launcherRoot, std::string("error: ") + error.what());
        result = kExitError;
    }
    // The early returns above never reach this box, and neither does a confirmation, which only
    // reports through its exit code.
    if (!confirmMode && (result == kExitError || result == kExitImageRefused || result == kExitStartFailed))
    {
        ShowBootstrapFailure(launcherRoot);
    }
    return result;
}

} // namespace bootstrap
