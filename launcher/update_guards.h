#pragma once
// Guards the patcher applies before it creates, replaces or deletes anything in a folder that
// a player, another program or an attacker may have prepared: containment without links,
// plain single-link files, the backup name, the saved pause of a download and the free-space
// check.

#include "launcher/patch_records.h"

#include "platform/file_times.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{
class File;
}

namespace launcher
{

// path lies below base after lexical normalisation, and check holds for base and for each
// prefix of path below it. False when either path is empty.
bool IsInsideFolder(const std::filesystem::path& base, const std::filesystem::path& path,
                    const std::function<bool(const std::filesystem::path&)>& check);
// The link test: inside base, and base and every prefix down to path are missing or no link.
bool IsSafeUpdatePath(const std::filesystem::path& base, const std::filesystem::path& path);
// What the target's link test saw of its part file and backup (each missing or a plain entry).
struct UpdateCompanions
{
    bool part = false;
    bool backup = false;
};
// The link test for the target, and its part file and backup are missing or no link; seen
// (when given) tells which of the two exist.
bool IsSafeUpdateTarget(const std::filesystem::path& base, const std::filesystem::path& target,
                        UpdateCompanions* seen = nullptr);
// IsSafeUpdateTarget for every file of one pass over a folder tree, with fewer system calls:
// each folder on the way is tested once and its entries listed once (which part files and
// backups it holds), and each target is asked one statx that gives both its link test and its
// times. A target whose folder holds a part file or backup of its name, or whose folder cannot
// be listed, gets IsSafeUpdateTarget itself.
class UpdateTargetPass
{
  public:
    explicit UpdateTargetPass(std::filesystem::path base) : base_(std::move(base)) {}

    // IsSafeUpdateTarget(base, target, &seen); times are the target's own facts (nullopt when
    // it is missing or cannot be asked), taken by the same call as its link test.
    bool check(const std::filesystem::path& target, UpdateCompanions& seen,
               std::optional<platform::FileTimes>& times);
    // Every folder the pass tested is still missing or no link. A folder is tested when the pass
    // first meets it, so this closes the pass: false when one became a link meanwhile.
    bool foldersStillSafe() const;

  private:
    struct Folder
    {
        bool listed = false; // withCompanions names every file with a part file or backup in it
        std::set<std::string, std::less<>> withCompanions;
    };
    const Folder* folder(std::string_view path);

    std::filesystem::path base_;
    std::map<std::string, Folder, std::less<>> folders_; // by the folder's path as written
};

// An open regular file with exactly one link.
bool IsPlainWritableFile(const platform::File& file);

// path + ".lumaris-old"
std::filesystem::path OldCompanionPath(const std::filesystem::path& path);

// "transfer-<staging key>.hold" in the launcher's cache folder.
std::filesystem::path TransferHoldPath(std::string_view siteAddress, const std::filesystem::path& gameFolder,
                                       std::string_view channel);
// True only when a hold file existed and was removed.
bool ClearTransferHold(std::string_view siteAddress, const std::filesystem::path& gameFolder, std::string_view channel);

// Lets the update service read the staging folder it is asked to install from: read and
// search for its owner throughout and no write for anyone else (the service runs as root and
// accepts only a folder of its caller's that nobody else may change). False when any step
// failed; the folder's modes are then as they were.
bool GrantServiceAccess(const std::filesystem::path& folder);

// The bytes still to be written plus a 64 MiB reserve must be free next to the game; false
// with the message set when they are not. A volume that cannot be asked passes.
bool CheckFreeDiskSpace(const std::filesystem::path& folder, const std::vector<PatchWork>& work, std::string& message);
// The same rule with the free bytes given (nullopt: unknown).
bool CheckFreeDiskSpaceWith(std::optional<std::uint64_t> freeBytes, const std::vector<PatchWork>& work,
                            std::string& message);

} // namespace launcher
