/*
 * Prepares the folder tree of an install or download store, keeps two commands from changing it at
 * once, and moves, writes and sets aside files in it. A root is prepared before it is locked,
 * because the lock file is opened in a state folder that LockStore does not create. Failures that
 * matter to a command are thrown as exceptions with a readable message, while the clean-up of old
 * quarantine entries swallows its errors. The retry pause is the only state kept in memory here;
 * the rest lives on disk, where other processes can change it between two calls.
 */
#include "updater/store_layout.h"

#include "platform/errors.h"
#include "platform/file_identity.h"
#include "platform/fs_beneath.h"
#include "platform/fs_move.h"
#include "updater/update_sources.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

namespace updater
{
namespace
{

// Held as a plain count of milliseconds so that it can be atomic. Only the move retries read it;
// LockStore waits in fixed steps of its own.
std::atomic<long long> g_retryPauseMs{250};

// These codes can mean that another program has the file open for a moment, so waiting may help.
// Access denied can also be lasting, which is why the caller limits its attempts.
bool IsRetryableMoveError(std::uint32_t code)
{
    constexpr std::uint32_t kErrorLockViolation = 33;
    return code == platform::kErrorSharingViolation || code == kErrorLockViolation ||
           code == platform::kErrorAccessDenied;
}

} // namespace

void SetRetryPauseForTests(std::chrono::milliseconds pause)
{
    g_retryPauseMs = pause.count();
}

std::chrono::milliseconds RetryPause()
{
    return std::chrono::milliseconds(g_retryPauseMs.load());
}

StoreLock::~StoreLock()
{
    // The name goes before the lock is released, so a waiting command never locks a file that
    // is about to vanish under it (it checks the name after taking the lock).
    std::error_code ignored;
    // A destructor must not throw, so a failed removal is ignored. The name then stays behind, and
    // the next command opens that file and locks it as usual.
    std::filesystem::remove(path_, ignored);
    file_.close();
}

// Each round opens the lock file, tries to lock it and checks that the name still belongs to it.
// Patience counts the pauses, not the clock: with 500 ms it tries at 0, 250 and 500 and then
// throws, and with 0 it tries once.
std::unique_ptr<StoreLock> LockStore(const std::filesystem::path& root, std::string_view verb,
                                     std::chrono::milliseconds patience)
{
    // These two verbs run beside a command that holds the lock, so callers must accept a null
    // result as normal.
    if (verb == "verify" || verb == "resolve")
    {
        return nullptr;
    }
    const std::filesystem::path path = UpdaterStateFolder(root) / "lock";
    std::chrono::milliseconds waited{0};
    for (;;)
    {
        // Opened anew in every round, because the holder removes the file on release. A handle
        // kept across the wait would belong to a file that no longer has the name.
        platform::File file =
            platform::OpenNoFollow(path, platform::File::Access::Write, platform::File::Disposition::OpenAlways);
        if (!file.valid())
        {
            throw std::runtime_error("Cannot lock " + path.string() + ".");
        }
        if (platform::TryLockExclusive(file))
        {
            // The holder before us removes the name before it lets go: a lock on a file that no
            // longer has this name is no lock, so start over.
            const auto held = platform::QueryFileIdentity(file);
            const platform::PathIdentity named = platform::QueryPathIdentity(path);
            if (held && named.result == platform::PathIdentityResult::Found && named.identity == *held)
            {
                // A file left over from an earlier command may still have content; the lock lies
                // in holding the file, not in what it says.
                file.truncate(0);
                return std::unique_ptr<StoreLock>(new StoreLock(std::move(file), path));
            }
            // No pause and nothing added to waited: the name is already free or belongs to a newer
            // file, which the next open finds or creates.
            continue;
        }
        // A sharing violation is the one answer read as "someone else holds it". Waiting would not
        // cure another error, so it is reported at once.
        if (platform::GetLastError() != platform::kErrorSharingViolation)
        {
            throw std::runtime_error("Cannot lock " + path.string() + ".");
        }
        if (waited >= patience)
        {
            throw std::runtime_error(
                "Another update of this install is still running. Try again when it has finished.");
        }
        file.close();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        waited += std::chrono::milliseconds(250);
    }
}

std::filesystem::path QuarantineFolder(const std::filesystem::path& root)
{
    return KeepsStateFlat(root) ? root / "quarantine" : root / "Staging" / "Quarantine";
}

void CreateFoldersUnder(const std::filesystem::path& root, const std::filesystem::path& relative)
{
    if (platform::CreateFoldersBeneath(root, relative))
    {
        return;
    }
    // Read before the walk below, whose own queries could replace the last error.
    const std::uint32_t code = platform::GetLastError();
    // The walk only finds out why the creation failed. For Staging/Quarantine it looks at
    // root/Staging, then at root/Staging/Quarantine, and names the first link. The root itself is
    // not examined.
    std::filesystem::path prefix = root;
    for (const std::filesystem::path& part : relative)
    {
        prefix /= part;
        if (platform::QueryLinkState(prefix) == platform::LinkState::Link)
        {
            throw std::runtime_error("create_directories: " + prefix.string() + " is a link");
        }
    }
    throw std::filesystem::filesystem_error(
        "create_directories", root / relative,
        std::make_error_code(code == platform::kErrorAccessDenied ? std::errc::permission_denied
                             : code == platform::kErrorPathNotFound || code == platform::kErrorFileNotFound
                                 ? std::errc::no_such_file_or_directory
                                 : std::errc::io_error));
}

void PrepareRoot(const std::filesystem::path& root)
{
    std::error_code error;
    // The root and its parents are made the ordinary way, so links above the root are allowed. The
    // rule against links starts with the folders below it.
    std::filesystem::create_directories(root, error);
    if (error)
    {
        throw std::filesystem::filesystem_error("create_directories", root, error);
    }
    CreateFoldersUnder(root, "Objects");
    CreateFoldersUnder(root, "Staging");
    if (!KeepsStateFlat(root))
    {
        CreateFoldersUnder(root, "State");
    }
}

void CheckStoreAndInstall(const std::filesystem::path& store, const std::filesystem::path& install)
{
    if (platform::QueryEntryKind(install) != platform::EntryKind::Directory)
    {
        throw std::runtime_error("The install does not exist.");
    }
    bool same = false;
    // Compares the identity of the folders rather than their spelling, so two different paths to
    // one folder count as the same. If either identity cannot be found, same stays false.
    const platform::PathIdentity storeId = platform::QueryPathIdentity(store);
    const platform::PathIdentity installId = platform::QueryPathIdentity(install);
    if (storeId.result == platform::PathIdentityResult::Found && installId.result == platform::PathIdentityResult::Found)
    {
        same = storeId.identity == installId.identity;
    }
    bool runtime = false;
    for (const char* name : {"Runtime", "Runtime.next", "Runtime.previous", "Runtime.swap"})
    {
        // Whatever has one of these names counts, even an empty folder or a link, because only
        // Missing passes.
        runtime = runtime || platform::QueryLinkState(store / name) != platform::LinkState::Missing;
    }
    if (same || runtime || KeepsStateFlat(store))
    {
        throw std::runtime_error("The download store is an install, not a store.");
    }
}

void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::path temporary = path;
    // The temporary file lies in the target's own folder, so the last step is a move within one
    // folder and a reader sees either the old file or the new one.
    temporary += ".tmp";
    // A leftover temporary entry goes first (a link itself, never what it points at), and the
    // new one is created fresh without following a link, so no write lands outside the root.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    platform::File file =
        platform::OpenNoFollow(temporary, platform::File::Access::Write, platform::File::Disposition::CreateNew);
    // Flushed before the move, so the final name does not come to stand for bytes that have not
    // reached the disk. The first failure skips the later steps.
    const bool written = file.valid() && file.write(bytes) && file.flush();
    file.close();
    if (!written || !platform::ReplaceFileWriteThrough(temporary, path))
    {
        throw std::runtime_error("Cannot write " + path.string());
    }
}

void RenameWriteThrough(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (!platform::MoveFileWriteThrough(from, to))
    {
        throw std::runtime_error("Cannot rename " + from.filename().string() + " to " + to.filename().string() + ".");
    }
}

void ThrowFileHeldError(const std::filesystem::path& file)
{
    throw std::runtime_error("Another program is holding or has removed a game file (" + file.filename().string() +
                             "). This is usually a security program scanning it: wait a minute and try again, and "
                             "if it keeps happening add the Lumaris folder to that program's exclusions.");
}

namespace
{

// Keeps the newest plain files that fit in the limit and removes the rest; links and folders
// are the age sweep's. Errors are ignored: the bound is tried again with the next file.
void BoundQuarantine(const std::filesystem::path& folder, std::uint64_t limitBytes)
{
    struct Kept
    {
        std::filesystem::path path;
        std::filesystem::file_time_type written;
        std::uint64_t size = 0;
    };
    std::vector<Kept> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        std::error_code entryError;
        // symlink_status looks at the entry itself, so a link to a regular file is skipped instead
        // of being counted with its target's size.
        if (std::filesystem::symlink_status(it->path(), entryError).type() !=
            std::filesystem::file_type::regular)
        {
            continue;
        }
        Kept kept{it->path(), std::filesystem::last_write_time(it->path(), entryError),
                  std::filesystem::file_size(it->path(), entryError)};
        if (!entryError)
        {
            files.push_back(std::move(kept));
        }
    }
    // Newest first, so the limit is spent on the latest files.
    std::sort(files.begin(), files.end(), [](const Kept& a, const Kept& b) { return a.written > b.written; });
    std::uint64_t total = 0;
    for (const Kept& kept : files)
    {
        // total never exceeds the limit, so the subtraction cannot wrap. With a limit of 1000 and
        // sizes 600, 500 and 300 from new to old, 600 stays, 500 does not fit in the remaining 400
        // and goes, and 300 still fits and stays.
        if (kept.size <= limitBytes - total)
        {
            total += kept.size;
            continue;
        }
        std::error_code ignored;
        std::filesystem::remove(kept.path, ignored);
    }
}

} // namespace

void QuarantineFile(const std::filesystem::path& root, const std::filesystem::path& file,
                    std::uint64_t limitBytes)
{
    if (platform::QueryLinkState(file) == platform::LinkState::Missing)
    {
        return;
    }
    const std::filesystem::path folder = QuarantineFolder(root);
    CreateFoldersUnder(root, folder.lexically_relative(root));
    std::error_code error;
    // What failed verification may be anything a server sent: only its owner reads it.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    for (int attempt = 1;; ++attempt)
    {
        std::filesystem::path target;
        // Searched again on every attempt, since a name that was free may be taken before the
        // move. With x.partial.0 and x.partial.1 present, the target is x.partial.2.
        for (std::uint64_t n = 0;; ++n)
        {
            target = folder / (file.filename().string() + "." + std::to_string(n));
            if (platform::QueryLinkState(target) == platform::LinkState::Missing)
            {
                break;
            }
        }
        if (platform::MoveFileWriteThrough(file, target))
        {
            // Runs after the move, so the new file competes with the older ones by its write time
            // and may itself be removed when it is larger than the limit.
            BoundQuarantine(folder, limitBytes);
            return;
        }
        const std::uint32_t code = platform::GetLastError();
        // The file went away after the check at the top, so there is nothing left to set aside.
        if (code == platform::kErrorFileNotFound || code == platform::kErrorPathNotFound)
        {
            return;
        }
        if (code == platform::kErrorAlreadyExists)
        {
            continue; // another program took the name just now
        }
        // At most 24 pauses come before the 25th attempt gives up, about 6 seconds with the
        // default 250 ms. ThrowFileHeldError does not return.
        if (!IsRetryableMoveError(code) || attempt >= 25)
        {
            ThrowFileHeldError(file);
        }
        std::this_thread::sleep_for(RetryPause());
    }
}

void SweepQuarantine(const std::filesystem::path& root, std::filesystem::file_time_type now)
{
    const auto threshold = now - std::chrono::hours(24 * 14);
    std::error_code error;
    for (std::filesystem::directory_iterator it(QuarantineFolder(root), error), end; !error && it != end;
         it.increment(error))
    {
        std::error_code entryError;
        const auto written = std::filesystem::symlink_status(it->path(), entryError).type() ==
                                     std::filesystem::file_type::symlink
                                 ? threshold
                                 : std::filesystem::last_write_time(it->path(), entryError);
        if (!entryError && written < threshold)
        {
            std::filesystem::remove(it->path(), entryError); // a non-empty folder stays
        }
    }
}

std::string FormatMegabytes(std::uint64_t bytes)
{
    // Rounds up by testing the remainder: 1048577 gives 1 + 1 = 2. Adding 1048575 before dividing
    // would wrap for values near the top of the range.
    return std::to_string(bytes / 1048576 + (bytes % 1048576 != 0 ? 1 : 0)) + " MB";
}

std::filesystem::path VolumeRootOf(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path at = std::filesystem::absolute(path, error);
    if (error)
    {
        return path;
    }
    const platform::PathIdentity own = platform::QueryPathIdentity(at);
    if (own.result != platform::PathIdentityResult::Found)
    {
        return path;
    }
    // The drive of a path here is the mount point of its file system: the highest folder above
    // it on the same device.
    while (at.has_relative_path())
    {
        // Climbs while the parent is on the same device. With a file system mounted at /mnt/games,
        // /mnt/games/store moves up to /mnt/games and stops there, because /mnt is on another
        // device. At the file system root has_relative_path is false, which ends the loop.
        const std::filesystem::path parent = at.parent_path();
        const platform::PathIdentity above = platform::QueryPathIdentity(parent);
        if (above.result != platform::PathIdentityResult::Found ||
            above.identity.volumeSerialNumber != own.identity.volumeSerialNumber)
        {
            break;
        }
        at = parent;
    }
    return at;
}

void CheckFreeSpace(const std::filesystem::path& store, std::uint64_t storeBytes, const std::filesystem::path& install,
                    std::uint64_t installBytes)
{
    const auto check = [](const std::filesystem::path& where, std::uint64_t needed) {
        const std::optional<std::uint64_t> free = platform::FreeBytesAvailable(where);
        if (!free)
        {
            throw std::runtime_error("Cannot read the free disk space.");
        }
        if (*free < needed)
        {
            throw std::runtime_error("Not enough disk space for this update: it needs " +
                                     FormatMegabytes(needed) + " free on " + VolumeRootOf(where).string() +
                                     " and " + FormatMegabytes(*free) + " are free. Nothing was changed.");
        }
    };
    const platform::PathIdentity storeId = platform::QueryPathIdentity(store);
    const platform::PathIdentity installId = platform::QueryPathIdentity(install);
    // When either folder cannot be identified the two count as separate volumes, and each is
    // checked for its own share.
    const bool oneVolume = storeId.result == platform::PathIdentityResult::Found &&
                           installId.result == platform::PathIdentityResult::Found &&
                           storeId.identity.volumeSerialNumber == installId.identity.volumeSerialNumber;
    if (oneVolume)
    {
        // The needs are added because they draw on the same space: two needs of 3 GB each would
        // pass separate checks with 4 GB free, though 6 GB are required.
        check(store, storeBytes + installBytes);
        return;
    }
    check(store, storeBytes);
    check(install, installBytes);
}

} // namespace updater
