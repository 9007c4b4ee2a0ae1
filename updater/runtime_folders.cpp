/*
 * Moves whole game builds between the folders of an install and deletes those no longer needed.
 * SwitchRuntime compares the hash of each folder's game.exe with the install state and renames
 * folders until Runtime holds the named build. It keeps no progress record: the state and the
 * folders present tell a repeated call where to continue, so the order of the renames matters.
 * DropRuntimeFolder frees a folder name for such a rename, and its deletion may be left unfinished
 * without harming the switch.
 */
#include "updater/runtime_folders.h"

#include "platform/fs.h"
#include "platform/process_spawn.h"
#include "updater/fetch_objects.h"
#include "updater/install_state.h"
#include "updater/store_layout.h"

#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace updater
{
namespace
{

// An entry that cannot be queried is an error, not an absence: taking it for absent would make a
// switch skip moving a build out of the way.
bool Exists(const std::filesystem::path& path)
{
    const platform::EntryKind kind = platform::QueryEntryKind(path);
    if (kind == platform::EntryKind::Unknown)
    {
        throw std::filesystem::filesystem_error("exists", path, std::make_error_code(std::errc::io_error));
    }
    return kind != platform::EntryKind::None;
}

bool IsRefusedRemoval(const std::error_code& error)
{
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
           error == std::errc::directory_not_empty;
}

// One pass over a dropped build, deepest entries first, never following a link (a link is
// removed as the entry it is). A folder whose entries cannot be listed or removed gets its
// owner's rights back, so that a build shipped with read-only folders goes on the next pass.
// True when the tree is gone; false when something refused and a later pass may succeed.
bool RemoveDroppedTreeOnce(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    if (error || !std::filesystem::exists(status))
    {
        // Absence may come with or without an error code; both count as gone.
        return !error || error == std::errc::no_such_file_or_directory;
    }
    bool whole = true;
    if (std::filesystem::is_directory(status))
    {
        // The names are collected first, so that nothing is deleted while the folder is still
        // being listed.
        std::vector<std::filesystem::path> entries;
        std::filesystem::directory_iterator it(path, error);
        for (std::filesystem::directory_iterator end; !error && it != end; it.increment(error))
        {
            entries.push_back(it->path());
        }
        if (error)
        {
            std::error_code ignored;
            std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                         ignored);
            return false;
        }
        for (const std::filesystem::path& entry : entries)
        {
            // The call stands before "&& whole" so that one stubborn entry does not keep its
            // siblings from being removed in this pass.
            whole = RemoveDroppedTreeOnce(entry) && whole;
        }
        if (!whole)
        {
            return false;
        }
    }
    std::filesystem::remove(path, error);
    if (error && IsRefusedRemoval(error))
    {
        std::error_code ignored;
        // Removing an entry needs write access to the folder that holds it, so the rights go to
        // the parent. This pass still reports failure, and the next one makes use of them.
        std::filesystem::permissions(path.parent_path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    return !error || error == std::errc::no_such_file_or_directory;
}

// A removal that is refused (a folder not empty yet, access denied) is tried again, ten
// attempts in all; whatever still stands goes at the next drop.
bool RemoveDroppedTree(const std::filesystem::path& path)
{
    constexpr int kAttempts = 10;
    // Ten attempts have nine pauses between them; the last failure returns at once.
    for (int attempt = 1;; ++attempt)
    {
        if (RemoveDroppedTreeOnce(path))
        {
            return true;
        }
        if (attempt >= kAttempts)
        {
            return false;
        }
        std::this_thread::sleep_for(RetryPause());
    }
}

} // namespace

// Appends one component at a time: "a/b" gives "a" from offset 0 to 1, then "b" from offset 2 to
// the end. Going through char8_t makes the path read the bytes as UTF-8 whatever the platform's
// narrow encoding is.
std::filesystem::path RuntimeFilePath(const std::filesystem::path& folder, const std::string& relative)
{
    std::filesystem::path path = folder;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t end = relative.find('/', start);
        const std::size_t stop = end == std::string::npos ? relative.size() : end;
        path /= std::filesystem::path(
            std::u8string(reinterpret_cast<const char8_t*>(relative.data()) + start, stop - start));
        if (end == std::string::npos)
        {
            return path;
        }
        start = end + 1;
    }
}

bool IsFileInUse(const std::filesystem::path& file)
{
    return platform::IsExecutableInUse(file);
}

void DropRuntimeFolder(const std::filesystem::path& root, const std::filesystem::path& folder)
{
    if (!Exists(folder))
    {
        return;
    }
    const std::filesystem::path dropped = root / "Staging" / "Runtime.dropped";
    // These must go first, because a folder cannot be renamed onto one that still has entries.
    RemoveDroppedTree(dropped); // the remains of an earlier, interrupted drop
    CreateFoldersUnder(root, "Staging");
    RenameWriteThrough(folder, dropped);
    // The result is not used: the live name is already free, and leftovers are tried again at the
    // next drop.
    RemoveDroppedTree(dropped);
}

// Going back from build A in Runtime to build B in Runtime.previous takes three renames: A to
// Runtime.swap, B to Runtime, A to Runtime.previous. If it stops after the first, Runtime is
// absent and B is still found in Runtime.previous; if it stops after the second, only the last
// rename is left. Calling again with the same state therefore completes the move.
void SwitchRuntime(const std::filesystem::path& root, const InstallState& state)
{
    const std::filesystem::path runtime = root / "Runtime";
    const std::filesystem::path next = root / "Runtime.next";
    const std::filesystem::path previous = root / "Runtime.previous";
    const std::filesystem::path swap = root / "Runtime.swap";
    if (state.runtime != "-" && HashFileWithRetry(runtime / "game.exe") != state.runtime)
    {
        const bool inNext = HashFileWithRetry(next / "game.exe") == state.runtime;
        if (inNext || HashFileWithRetry(previous / "game.exe") == state.runtime)
        {
            if (IsFileInUse(runtime / "game.exe"))
            {
                throw std::runtime_error(
                    "Close the game to finish switching to the game build of this release.");
            }
            if (inNext)
            {
                // Runtime is absent when an earlier forward switch stopped between its two
                // renames. Runtime.previous then already holds the outgoing build and must not be
                // dropped.
                if (Exists(runtime))
                {
                    DropRuntimeFolder(root, previous);
                    RenameWriteThrough(runtime, previous);
                }
                RenameWriteThrough(next, runtime);
            }
            else
            {
                // Likewise, without a Runtime folder the outgoing build is already in
                // Runtime.swap, so that folder is left alone.
                if (Exists(runtime))
                {
                    DropRuntimeFolder(root, swap);
                    RenameWriteThrough(runtime, swap);
                }
                RenameWriteThrough(previous, runtime);
            }
            AppendInstallJournal(root, "runtime " + state.runtime);
        }
    }
    // Stands outside the hash check because after the second rename Runtime already matches the
    // state, yet the outgoing build still waits in Runtime.swap.
    if (Exists(swap) && !Exists(previous))
    {
        RenameWriteThrough(swap, previous);
    }
}

} // namespace updater
