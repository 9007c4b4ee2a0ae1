/*
 * Swaps prepared files into a game folder in a way that can be undone when a run is cut short.
 * ApplyPreparedFiles writes a journal with one line per entry, moves old files to backups, then
 * moves part files into place, and deletes the journal to commit. RecoverInterruptedApply reads
 * that journal to put the backups back and turn new files into part files again; the swap also
 * calls it when one of its own moves fails. Renames and deletions announce themselves through one
 * process-wide hook.
 */
#include "launcher/patch_journal.h"

#include "launcher/launcher_files.h"
#include "launcher/patch_state_files.h"
#include "launcher/update_guards.h"
#include "shared/launcher_helpers.h"

#include "platform/errors.h"
#include "platform/fs.h"
#include "platform/fs_beneath.h"
#include "platform/fs_move.h"

#include <algorithm>
#include <mutex>
#include <system_error>

namespace launcher
{
namespace
{

constexpr std::string_view kLinkMessage =
    "The update folder contains a link or an inaccessible path. Choose a regular folder or repair the installation "
    "with Setup.";

std::mutex& HookLock()
{
    static std::mutex lock;
    return lock;
}

std::function<void(std::string_view)>& Hook()
{
    // Never destroyed: a patch run's late deletion may still step while the process ends.
    static auto* const hook = new std::function<void(std::string_view)>;
    return *hook;
}

void Step(std::string_view name)
{
    // The hook is copied under the lock and called after its release, so a hook that itself calls
    // SetPatchFileStepHook does not block on a mutex its own thread holds.
    std::function<void(std::string_view)> hook;
    {
        std::lock_guard lock(HookLock());
        hook = Hook();
    }
    if (hook)
    {
        hook(name);
    }
}

// Success means the path is gone afterwards, so a file that was already missing counts as deleted.
bool DeleteEntry(const std::filesystem::path& path)
{
    Step("delete");
    std::error_code error;
    std::filesystem::remove(path, error);
    return !Exists(path);
}

bool Replace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    Step("rename");
    return platform::ReplaceFileWriteThrough(from, to);
}

std::filesystem::path PartPath(const std::filesystem::path& target)
{
    std::filesystem::path out = target;
    out += ".lumaris-part";
    return out;
}

} // namespace

void SetPatchFileStepHook(std::function<void(std::string_view)> hook)
{
    std::lock_guard lock(HookLock());
    Hook() = std::move(hook);
}

bool ApplyPreparedFiles(const std::filesystem::path& gameFolder, const std::vector<PatchWork>& entries,
                        std::string& message, const ApplyProgress& progress, bool keepBackups,
                        const std::function<void()>& withJournalGone)
{
    const std::filesystem::path journal = gameFolder / "launcher-apply.txt";
    if (!IsSafeUpdatePath(gameFolder, journal))
    {
        message = kLinkMessage;
        return false;
    }
    std::string text;
    for (const PatchWork& entry : entries)
    {
        if (!IsSafeUpdateTarget(gameFolder, entry.target))
        {
            message = kLinkMessage;
            return false;
        }
        const std::filesystem::path backup = OldCompanionPath(entry.target);
        // An old backup must go before the journal exists: the recovery takes any backup it finds
        // as the previous version and would move this one over the current target.
        if (Exists(backup) && !DeleteEntry(backup))
        {
            message = entry.relativePath + ".lumaris-old is in use. Close the game and try again.";
            return false;
        }
        // The flag lets the recovery tell an untouched old file from a new one when there is no
        // backup. With a.bin present and c.bin absent, the lines are 1, tab, a.bin and 0, tab,
        // c.bin.
        text += std::string(Exists(entry.target) ? "1" : "0") + "\t" + entry.relativePath + "\n";
    }
    text += "end\n";
    // The journal and its name in the game folder are on the disk before anything moves, so
    // that a swap cut short anywhere is found and undone on the next start.
    Step("journal");
    bool journaled = WriteFileInPlace(journal, text);
    if (journaled)
    {
        Step("sync");
        journaled = platform::SyncDirectory(gameFolder);
    }
    if (!journaled)
    {
        DeleteEntry(journal);
        message = "The update could not be applied (cannot write to the game folder). Nothing was changed.";
        return false;
    }
    // Every file goes to its backup first and every part into its place after, each round made
    // durable by one sync of each folder it touched: the same order on the disk as a sync after
    // every rename, with two syncs a folder instead of two a file.
    std::vector<std::filesystem::path> folders;
    for (const PatchWork& entry : entries)
    {
        const std::filesystem::path folder = entry.target.parent_path();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
        {
            folders.push_back(folder);
        }
    }
    const auto syncFolders = [&] {
        for (const std::filesystem::path& folder : folders)
        {
            Step("sync");
            if (!platform::SyncDirectory(folder))
            {
                return false;
            }
        }
        return true;
    };
    // Round 0 moves existing targets to their backups and round 1 moves parts into the freed
    // places. A replaced file takes part in both, a new file only in round 1, and a removal, whose
    // part is empty, only in round 0.
    for (int round = 0; round < 2; ++round)
    {
        const PatchWork* failed = nullptr;
        std::uint32_t code = 0;
        for (const PatchWork& entry : entries)
        {
            // Checked again before each move, as the folder may have changed since the first loop.
            // A refusal gets the access denied code and so the "in use" message.
            bool moved = IsSafeUpdateTarget(gameFolder, entry.target);
            code = moved ? 0 : platform::kErrorAccessDenied;
            if (moved && round == 0 && Exists(entry.target))
            {
                Step("rename");
                moved = platform::ReplaceFile(entry.target, OldCompanionPath(entry.target));
                code = moved ? 0 : platform::GetLastError();
            }
            if (moved && round == 1 && !entry.part.empty())
            {
                Step("rename");
                moved = platform::MoveFileNoReplace(entry.part, entry.target);
                code = moved ? 0 : platform::GetLastError();
            }
            if (!moved)
            {
                failed = &entry;
                break;
            }
        }
        if (failed == nullptr && !syncFolders())
        {
            // A failed sync belongs to no single entry, so the last one is named. The list is not
            // empty here: without entries there are no folders and syncFolders returns true.
            failed = &entries.back();
            code = platform::GetLastError();
        }
        if (failed != nullptr)
        {
            const PatchWork& entry = *failed;
            if (progress)
            {
                PatchProgress event;
                event.phase = "rollback";
                progress(event);
            }
            std::string ignored;
            // The journal is still in place, so the recovery can undo the partial swap at once. If
            // a.bin is already swapped and the next part is missing, a.bin gets its old bytes back
            // and the new ones return to its part file.
            const bool recovered = RecoverInterruptedApply(gameFolder, ignored);
            message = entry.relativePath +
                      (code == platform::kErrorSharingViolation || code == platform::kErrorAccessDenied
                           ? " is in use. Close the game and try again."
                           : " could not be replaced.") +
                      (recovered ? " The previous version was kept." : " The previous version is restored on the next start.");
            return false;
        }
    }
    // This is the commit point: a process killed before it leaves a journal that undoes the swap,
    // one killed after it keeps the new files.
    if (!DeleteEntry(journal))
    {
        message = "The update could not be finished; it is undone on the next start.";
        return false;
    }
    if (withJournalGone)
    {
        withJournalGone();
    }
    // The journal's end is on the disk before any backup goes: a backup is never missing while
    // the journal could still ask for it back.
    platform::SyncDirectory(gameFolder);
    if (!keepBackups)
    {
        DeleteBackups(gameFolder, entries);
    }
    return true;
}

// Call this only once the journal is gone, because the recovery needs the backups until then.
// Failures are not reported; the next swap with the same target tries the deletion again.
void DeleteBackups(const std::filesystem::path& gameFolder, const std::vector<PatchWork>& entries)
{
    for (const PatchWork& entry : entries)
    {
        if (IsSafeUpdateTarget(gameFolder, entry.target) && Exists(OldCompanionPath(entry.target)))
        {
            DeleteEntry(OldCompanionPath(entry.target));
        }
    }
}

bool RecoverInterruptedApply(const std::filesystem::path& gameFolder, std::string& message)
{
    const std::filesystem::path journal = gameFolder / "launcher-apply.txt";
    if (!IsSafeUpdatePath(gameFolder, journal))
    {
        message = kLinkMessage;
        return false;
    }
    const platform::LinkState state = platform::QueryLinkState(journal);
    if (state == platform::LinkState::Missing || state == platform::LinkState::Unreadable)
    {
        return true;
    }
    const std::optional<std::string> read = platform::ReadWholeFileText(journal);
    if (!read)
    {
        return false;
    }
    std::string_view text = *read;
    while (!text.empty() && text.back() == '\n')
    {
        text.remove_suffix(1);
    }
    while (!text.empty() && text.back() == '\r')
    {
        text.remove_suffix(1);
    }
    if (!text.ends_with("end"))
    {
        // Never completed: no file was moved under it.
        return DeleteEntry(journal);
    }
    struct Entry
    {
        bool existed = false;
        std::filesystem::path target;
    };
    std::vector<Entry> entries;
    while (!text.empty())
    {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.ends_with('\r'))
        {
            line.remove_suffix(1);
        }
        const std::size_t tab = line.find('\t');
        // A valid line has exactly one tab. The closing "end" line has none, so it is dropped here
        // too.
        if (tab == std::string_view::npos || line.find('\t', tab + 1) != std::string_view::npos)
        {
            continue;
        }
        const std::string_view relative = line.substr(tab + 1);
        if (!IsSafeRelativePath(relative) || IsProtectedPath(relative))
        {
            continue;
        }
        Entry entry{line.substr(0, tab) != "0", gameFolder / std::filesystem::path(Utf8ToUtf16(relative))};
        // A link stops the whole recovery, unlike a malformed or protected line, which is skipped.
        // Nothing has moved yet, since the renames start after the last line is parsed.
        if (!IsSafeUpdateTarget(gameFolder, entry.target))
        {
            message = kLinkMessage;
            return false;
        }
        entries.push_back(std::move(entry));
    }
    bool all = true;
    // With a backup, any new file in the target's place returns to its part name and the backup
    // moves back. Without one, a target flagged 0 is a new file and is moved out, while one
    // flagged 1 was not moved or is already back, so the recovery can be repeated.
    for (const Entry& entry : entries)
    {
        const std::filesystem::path backup = OldCompanionPath(entry.target);
        if (Exists(backup))
        {
            if (Exists(entry.target))
            {
                // Replace stands before "&& all" so that one failure does not keep the remaining
                // files from being restored.
                all = Replace(entry.target, PartPath(entry.target)) && all;
            }
            all = Replace(backup, entry.target) && all;
        }
        else if (!entry.existed && Exists(entry.target))
        {
            all = Replace(entry.target, PartPath(entry.target)) && all;
        }
    }
    // After any failed rename the journal stays, and the next recovery tries again.
    return all && DeleteEntry(journal);
}

} // namespace launcher
