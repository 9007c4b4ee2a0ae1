/*
 * Reads, checks and replaces the small text record of the active launcher slot and the one on
 * trial, and appends lines to a journal beside it. A read collects key=value lines in a map,
 * converts them and then checks the fields against one another; a broken rule ends in one fixed
 * exception. A write formats the record and passes it to the atomic replace, which fills a locked
 * temporary file, flushes it and moves it into place. Both kinds of writer try for an exclusive
 * lock and fail at once when it is taken. The test hook is the one piece of state kept between
 * calls.
 */
#include "shared/launcher_slots.h"

#include "shared/launcher_helpers.h"

#include "platform/fs.h"
#include "platform/errors.h"
#include "platform/fs_beneath.h"

#include <atomic>
#include <map>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace launcher
{
namespace
{

constexpr std::string_view kNotInstalled = "No launcher is installed.";
constexpr std::string_view kDamaged = "The launcher state is damaged.";
constexpr std::string_view kCannotWrite = "Cannot write the launcher state.";
// In bytes. A valid record as written here takes at most 273, so the rest leaves room for blank
// lines and unknown keys while bounding what a read takes in.
constexpr std::size_t kLargestStateFile = 8192;

// Null unless a test sets it. It is a plain function pointer, so a hook cannot carry captured
// state.
std::atomic<void (*)(std::string_view)> g_stepHook{nullptr};

void Step(std::string_view step)
{
    // Loaded once into a local, so a reset to null between the test and the call cannot matter.
    if (auto hook = g_stepHook.load())
    {
        hook(step);
    }
}

[[noreturn]] void Damaged()
{
    throw std::runtime_error(std::string(kDamaged));
}

std::int32_t ParseAttempts(std::string_view text)
{
    const std::uint64_t value = ParseSlotNumber(text);
    // Checked before the narrowing cast: 2147483647 is the largest value that fits, and 2147483648
    // is damage. A minus sign has already been refused by ParseSlotNumber.
    if (value > 2147483647ull)
    {
        Damaged();
    }
    return static_cast<std::int32_t>(value);
}

// An entry whose kind cannot be determined counts as absent here, whereas ReadLauncherSlots
// reports that case as an I/O error.
bool Exists(const std::filesystem::path& path)
{
    const platform::EntryKind kind = platform::QueryEntryKind(path);
    return kind != platform::EntryKind::None && kind != platform::EntryKind::Unknown;
}

} // namespace

void SetReplaceStepHookForTesting(void (*hook)(std::string_view step))
{
    g_stepHook.store(hook);
}

std::filesystem::path LauncherStateFolder(const std::filesystem::path& launcherFolder)
{
    return launcherFolder / "State";
}

// Takes decimal digits and nothing else: an empty text, a sign or a space is damage. Leading zeros
// are accepted, so "007" gives 7.
std::uint64_t ParseSlotNumber(std::string_view text)
{
    if (text.empty())
    {
        Damaged();
    }
    std::uint64_t value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
        {
            Damaged();
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying, as unsigned arithmetic would wrap silently. After
        // 1844674407370955161 a final 5 still fits, giving the 64-bit maximum; for a final 6 the
        // bound drops to 1844674407370955160 and the text is refused.
        if (value > (UINT64_MAX - digit) / 10)
        {
            Damaged();
        }
        value = value * 10 + digit;
    }
    return value;
}

LauncherSlots ReadLauncherSlots(const std::filesystem::path& launcherFolder)
{
    const std::filesystem::path path = LauncherStateFolder(launcherFolder) / "slots";
    // Separates a missing state, which means nothing is installed, from one that cannot be
    // examined. The open below makes its own decision about links.
    switch (platform::QueryEntryKind(path))
    {
    case platform::EntryKind::None:
        throw std::runtime_error(std::string(kNotInstalled));
    case platform::EntryKind::Unknown:
        throw std::filesystem::filesystem_error("exists", path, std::make_error_code(std::errc::io_error));
    default:
        break;
    }
    // The state lies under the install root: no link is followed to reach it.
    std::string bytes(kLargestStateFile + 1, '\0');
    // Stays 0 when the file cannot be opened. The empty text then lacks the required keys and is
    // reported as damage.
    std::size_t size = 0;
    platform::File file = platform::OpenBeneath(launcherFolder, "State/slots", platform::File::Access::Read,
                                                platform::File::Disposition::OpenExisting);
    if (file.valid())
    {
        // Asks for one byte more than the limit, so an oversized file shows itself by its count
        // instead of being cut off and parsed as if complete.
        const std::optional<std::size_t> read = file.read(bytes.data(), bytes.size());
        if (!read || *read > kLargestStateFile)
        {
            Damaged();
        }
        size = *read;
    }
    bytes.resize(size);

    // Collecting first lets the lines come in whatever order and exposes duplicates; unknown keys
    // land here too and are ignored.
    std::map<std::string, std::string> values;
    std::size_t position = 0;
    while (position < bytes.size())
    {
        std::size_t end = bytes.find('\n', position);
        if (end == std::string::npos)
        {
            end = bytes.size();
        }
        std::string_view line(bytes.data() + position, end - position);
        // May step one past the end when the last line has no line feed; the loop condition then
        // stops.
        position = end + 1;
        if (!line.empty() && line.back() == '\r')
        {
            line.remove_suffix(1);
        }
        if (line.empty())
        {
            continue;
        }
        // Splits at the first equals sign, so a later one belongs to the value:
        // "candidateSha256==" yields "=", which the digest check refuses.
        const std::size_t equals = line.find('=');
        // emplace does not overwrite, so a repeated key is seen as a failed insertion and counts
        // as damage even when both values agree.
        if (equals == std::string_view::npos ||
            !values.emplace(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1))).second)
        {
            Damaged();
        }
    }
    // The keys must be present even where an empty value is allowed. Without this check the []
    // lookups below would create missing entries as empty strings.
    for (const char* key :
         {"generation", "active", "activeSha256", "candidate", "candidateGeneration", "candidateSha256", "attempts"})
    {
        if (values.count(key) == 0)
        {
            Damaged();
        }
    }
    LauncherSlots slots;
    slots.generation = ParseSlotNumber(values["generation"]);
    const std::string& active = values["active"];
    // Keeps just the first character, so "AB" would pass as 'A' here. The checks below therefore
    // compare the whole strings, not these char fields.
    slots.active = active.empty() ? '?' : active.front();
    slots.activeSha256 = values["activeSha256"];
    const std::string& candidate = values["candidate"];
    slots.candidate = candidate.empty() ? '?' : candidate.front();
    slots.candidateGeneration = ParseSlotNumber(values["candidateGeneration"]);
    slots.candidateSha256 = values["candidateSha256"];
    slots.attempts = ParseAttempts(values["attempts"]);

    if (candidate == "-")
    {
        // Without a candidate its other fields must be at rest; a leftover digest, generation or
        // attempt count means the record contradicts itself.
        if (slots.candidateGeneration != 0 || !slots.candidateSha256.empty() || slots.attempts != 0)
        {
            Damaged();
        }
    }
    else if (candidate == "A" || candidate == "B")
    {
        // The trial must sit in the other slot and be newer: with generation 5 active in A, a
        // candidate in B needs generation 6 or higher.
        if (candidate == active || !IsSha256Hex(slots.candidateSha256) || slots.candidateGeneration <= slots.generation)
        {
            Damaged();
        }
    }
    else
    {
        Damaged();
    }
    if ((active != "A" && active != "B") || !IsSha256Hex(slots.activeSha256) || slots.attempts < 0)
    {
        Damaged();
    }
    return slots;
}

void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    // The temporary file stands beside the target, so the move stays within one folder. Its fixed
    // name makes competing writers meet at the same lock, and a file left by an interrupted write
    // is reused.
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    const auto fail = [] { throw std::runtime_error(std::string(kCannotWrite)); };
    {
        // Opened without following a link and without sharing: a second writer at the same
        // moment fails instead of interleaving its bytes with ours.
        platform::File file =
            platform::OpenNoFollow(temporary, platform::File::Access::Write, platform::File::Disposition::OpenAlways);
        // OpenAlways keeps existing contents, so nothing is lost before the lock is held; emptying
        // the file is left to the truncate below.
        if (!file.valid() || !platform::TryLockExclusive(file))
        {
            fail();
        }
        // A second hard link would let the truncation below reach another file's bytes.
        const std::optional<platform::OpenFileFacts> facts = platform::QueryOpenFileFacts(file);
        if (!facts || !facts->regular || facts->linkCount != 1 || !file.truncate(0))
        {
            fail();
        }
        Step("created");
        if (!file.write(bytes))
        {
            fail();
        }
        Step("written");
        // The bytes must be on the disk before the name changes, or a crash could leave the state
        // name on a file whose contents never arrived.
        if (!file.flush())
        {
            fail();
        }
        Step("flushed");
        // Until this succeeds the old state is untouched. The lock is still held here, because the
        // file closes at the end of the block.
        if (!platform::ReplaceFileWriteThrough(temporary, path))
        {
            fail();
        }
    }
    Step("moved");
}

void WriteLauncherSlots(const std::filesystem::path& launcherFolder, const LauncherSlots& slots)
{
    const std::filesystem::path folder = LauncherStateFolder(launcherFolder);
    std::filesystem::create_directories(folder); // raises the file system's error
    std::string text;
    text += "generation=" + std::to_string(slots.generation) + "\n";
    // The character is made into a string first; adding a char to a literal would move the pointer
    // instead of appending.
    text += "active=" + std::string(1, slots.active) + "\n";
    text += "activeSha256=" + slots.activeSha256 + "\n";
    text += "candidate=" + std::string(1, slots.candidate) + "\n";
    text += "candidateGeneration=" + std::to_string(slots.candidateGeneration) + "\n";
    text += "candidateSha256=" + slots.candidateSha256 + "\n";
    text += "attempts=" + std::to_string(slots.attempts) + "\n";
    // A record that breaks the reader's rules, such as a candidate equal to the active slot, is
    // stored as given and raises damage at the next read.
    ReplaceFileAtomically(folder / "slots", text);
}

namespace
{

std::string JournalFailureReason(std::uint32_t code)
{
    if (code == platform::kErrorFileNotFound || code == platform::kErrorPathNotFound)
    {
        return "its folder is missing.";
    }
    if (code == platform::kErrorAccessDenied)
    {
        return "access is denied.";
    }
    return "Win32 error " + std::to_string(code) + ".";
}

// The reason brings its own full stop and becomes the end of the message.
[[noreturn]] void CannotOpenJournal(const std::filesystem::path& path, std::string_view reason)
{
    throw std::runtime_error("Cannot open the launcher journal. " + path.string() + ": " +
                             std::string(reason));
}

// The journal, opened for appending beneath the launcher folder. Nothing but the journal
// belongs at its name: a link, a FIFO, a device or a second name of another file put there is
// removed as the entry it is (never followed) and the journal starts anew. A link above it
// (the State folder or the launcher folder itself) is never written through or removed.
platform::File OpenLauncherJournal(const std::filesystem::path& launcherFolder, bool& created)
{
    const std::filesystem::path path = launcherFolder / "State" / "journal.log";
    for (int attempt = 0;; ++attempt)
    {
        // Asked before the open, which creates a missing file. It is asked again on the second
        // pass, so a journal that replaces a removed entry also counts as created.
        created = platform::QueryLinkState(path) == platform::LinkState::Missing;
        platform::File journal = platform::OpenBeneath(launcherFolder, "State/journal.log",
                                                       platform::File::Access::Append,
                                                       platform::File::Disposition::OpenAlways);
        // Saved right after the open, since later calls may change the last error before the
        // message is built.
        const std::uint32_t code = platform::GetLastError();
        const std::optional<platform::OpenFileFacts> facts = platform::QueryOpenFileFacts(journal);
        // The facts come from the open handle, not the name, so they describe the very file the
        // line will go to.
        if (facts && facts->regular && facts->linkCount == 1)
        {
            return journal;
        }
        journal.close();
        // Removing by path would pass through a linked folder and delete another folder's
        // journal.log, so both folders must be real before anything is removed.
        const bool foldersPlain = platform::QueryLinkState(launcherFolder) == platform::LinkState::Plain &&
                                  platform::QueryLinkState(path.parent_path()) == platform::LinkState::Plain;
        std::error_code kindError;
        const std::filesystem::file_type kind = std::filesystem::symlink_status(path, kindError).type();
        // Refused before the removal below, which would delete an empty folder.
        if (foldersPlain && kind == std::filesystem::file_type::directory)
        {
            CannotOpenJournal(path, "it is a folder.");
        }
        // One removal is the limit: if the second pass fails too, something else is wrong. With
        // nothing at the name, the open failed for another reason, such as a missing State folder,
        // and the saved code explains it.
        if (attempt > 0 || !foldersPlain || kind == std::filesystem::file_type::not_found || kindError)
        {
            CannotOpenJournal(path, JournalFailureReason(code));
        }
        std::error_code error;
        std::filesystem::remove(path, error);
        if (error)
        {
            CannotOpenJournal(path, "it is not a file and cannot be removed.");
        }
    }
}

} // namespace

void AppendLauncherJournal(const std::filesystem::path& launcherFolder, std::string_view line)
{
    bool created = false;
    platform::File file = OpenLauncherJournal(launcherFolder, created);
    // Others may read the journal while it is appended to, but only one program writes.
    if (!platform::TryLockExclusive(file))
    {
        CannotOpenJournal(launcherFolder / "State" / "journal.log", "another program is writing it.");
    }
    // The line feed is joined on first, so line and terminator go out in a single write call.
    const std::string text = std::string(line) + "\n";
    // A new journal's name is on the disk with its first line, before whatever the line
    // announces (a slot written, a candidate staged) renames anything.
    if (!file.write(text) || !file.flush() || (created && !platform::SyncDirectory(launcherFolder / "State")))
    {
        // The line may still be in the journal after this exception, since the flush and the
        // folder sync come after the write.
        throw std::runtime_error("Cannot write the launcher journal.");
    }
}

std::filesystem::path LauncherExecutableName(const std::filesystem::path& launcherFolder, char slot)
{
    const std::filesystem::path folder = launcherFolder / std::string(1, slot);
    const std::filesystem::path current = folder / "LumarisLauncher";
    const std::filesystem::path legacy = folder / "QuillmereLauncher";
    // The current name wins when both exist, and it is also returned when neither does, so the
    // result need not exist.
    if (!Exists(current) && Exists(legacy))
    {
        return legacy;
    }
    return current;
}

} // namespace launcher
