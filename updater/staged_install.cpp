#include "updater/staged_install.h"

#include "platform/crypto.h"
#include "platform/fs.h"
#include "platform/fs_beneath.h"
#include "platform/fs_move.h"
#include "platform/ipc.h"
#include "shared/built_in_keys.h"
#include "shared/patch_list.h"
#include "updater/store_layout.h"
#include "updater/update_sources.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace updater
{
namespace
{

constexpr std::uint64_t kStagedListLimit = 16777216;
constexpr std::uint64_t kStagedSignatureLimit = 65536;
constexpr std::uint64_t kUpdateStateLimit = 65536;

std::optional<std::string>& StagedKeysOverride()
{
    static std::optional<std::string> keys;
    return keys;
}

// A file of the staging folder: a plain file of the caller's own, read beneath the folder.
platform::File OpenStagedFile(const std::filesystem::path& staging, const std::filesystem::path& relative)
{
    return OpenCallerFile(staging, relative);
}

std::optional<std::string> ReadStagedBounded(platform::File& file, std::uint64_t limit)
{
    std::string bytes;
    char block[65536];
    for (;;)
    {
        const std::optional<std::size_t> got = file.read(block, sizeof block);
        if (!got)
        {
            return std::nullopt;
        }
        if (*got == 0)
        {
            return bytes;
        }
        bytes.append(block, *got);
        if (bytes.size() > limit)
        {
            return std::nullopt;
        }
    }
}

std::string ReadStagedRecord(const std::filesystem::path& staging, const char* relative, std::uint64_t limit)
{
    platform::File file = OpenStagedFile(staging, relative);
    std::optional<std::string> bytes = file.valid() ? ReadStagedBounded(file, limit) : std::nullopt;
    if (!bytes)
    {
        throw std::runtime_error("The staged update has no signed patch list. Nothing was changed.");
    }
    return std::move(*bytes);
}

std::filesystem::path StagedListPath(std::string_view path)
{
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
}

std::filesystem::path StagedUpdateStatePath(const std::filesystem::path& gameFolder)
{
    return gameFolder.parent_path() / "State" / "update-state";
}

// The version line of the update-state file: "version=" at the start of a line other than the
// first, read up to the first non-digit; 0 without one.
std::int32_t InstalledListVersion(const std::filesystem::path& gameFolder)
{
    platform::File file =
        platform::OpenNoFollow(StagedUpdateStatePath(gameFolder), platform::File::Access::Read,
                               platform::File::Disposition::OpenExisting);
    const std::optional<std::string> text =
        file.valid() && file.isRegularFile() ? ReadStagedBounded(file, kUpdateStateLimit) : std::nullopt;
    const std::size_t at = text ? text->find("\nversion=") : std::string::npos;
    if (at == std::string::npos)
    {
        return 0;
    }
    std::int64_t value = 0;
    for (std::size_t i = at + 9;
         i < text->size() && (*text)[i] >= '0' && (*text)[i] <= '9' && value < 2147483647; ++i)
    {
        value = value * 10 + ((*text)[i] - '0');
    }
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, 2147483647));
}

void WriteUpdateState(const std::filesystem::path& gameFolder, std::string_view phase, std::int32_t version)
{
    WriteFileAtomically(StagedUpdateStatePath(gameFolder),
                        "lumaris.update-state/1\nphase=" + std::string(phase) +
                            "\nversion=" + std::to_string(version) + "\n");
}

// The hash of the installed file, or empty when it is not a plain file beneath the game folder.
std::string InstalledFileHash(const std::filesystem::path& gameFolder, const std::filesystem::path& relative,
                              std::uint64_t size)
{
    platform::File file = platform::OpenBeneath(gameFolder, relative, platform::File::Access::Read,
                                                platform::File::Disposition::OpenExisting);
    if (!file.valid() || !file.isRegularFile())
    {
        return {};
    }
    platform::Sha256Hasher hasher;
    std::uint64_t total = 0;
    std::vector<char> block(1048576);
    for (;;)
    {
        const std::optional<std::size_t> got = file.read(block.data(), block.size());
        if (!got)
        {
            return {};
        }
        if (*got == 0)
        {
            break;
        }
        total += *got;
        if (total > size)
        {
            return {};
        }
        hasher.update(std::string_view(block.data(), *got));
    }
    const platform::Sha256Digest digest = hasher.finish();
    return platform::HexLower(digest);
}

// Copies the staged file to a working file beside its target while hashing it, never more than
// one byte past the listed size: true when the copy is exactly the listed file.
bool CopyStagedFile(platform::File& staged, const std::filesystem::path& gameFolder,
                    const std::filesystem::path& working, const launcher::PatchFile& file)
{
    std::error_code ignored;
    std::filesystem::remove(gameFolder / working, ignored); // a leftover, a link itself, never followed
    platform::File out = platform::OpenBeneath(gameFolder, working, platform::File::Access::Write,
                                               platform::File::Disposition::CreateNew);
    if (!out.valid())
    {
        throw std::runtime_error("Cannot write " + (gameFolder / working).string() +
                                 ". Nothing was changed.");
    }
    platform::Sha256Hasher hasher;
    std::uint64_t total = 0;
    std::vector<char> block(1048576);
    while (total <= file.size)
    {
        const std::optional<std::size_t> got = staged.read(block.data(), block.size());
        if (!got)
        {
            return false;
        }
        if (*got == 0)
        {
            break;
        }
        total += *got;
        hasher.update(std::string_view(block.data(), *got));
        if (!out.write(block.data(), *got))
        {
            throw std::runtime_error("Cannot write " + (gameFolder / working).string() +
                                     ". Nothing was changed.");
        }
    }
    if (!out.flush())
    {
        throw std::runtime_error("Cannot write " + (gameFolder / working).string() +
                                 ". Nothing was changed.");
    }
    const platform::Sha256Digest digest = hasher.finish();
    return total == file.size && platform::HexLower(digest) == file.sha256;
}

struct StagedCopy
{
    std::filesystem::path working;
    std::filesystem::path target;
    bool backedUp = false; // the installed file moved to its backup
    bool placed = false;   // the new file moved into its place
};

std::string& SwapFailureForTesting()
{
    static std::string path;
    return path;
}

std::filesystem::path BackupPath(const std::filesystem::path& target)
{
    std::filesystem::path backup = target;
    backup += ".lumaris-old";
    return backup;
}

// Moves each installed file to its backup and the new one into its place, in list order;
// the relative path of the file that could not be swapped, empty when all were.
std::string SwapStagedFiles(const std::filesystem::path& gameFolder, std::vector<StagedCopy>& copies)
{
    for (StagedCopy& copy : copies)
    {
        const std::filesystem::path target = gameFolder / copy.target;
        std::error_code ignored;
        std::filesystem::remove(BackupPath(target), ignored); // a stale one; a link itself, never followed
        bool swapped = SwapFailureForTesting() != copy.target.generic_string();
        if (swapped && platform::QueryLinkState(target) != platform::LinkState::Missing)
        {
            swapped = copy.backedUp = platform::MoveFileWriteThrough(target, BackupPath(target));
        }
        swapped = swapped && platform::MoveFileWriteThrough(gameFolder / copy.working, target);
        copy.placed = swapped;
        if (!swapped)
        {
            return copy.target.generic_string();
        }
    }
    return {};
}

// Puts back what the swap changed, newest first: true when every file is as it was before.
bool UndoSwap(const std::filesystem::path& gameFolder, std::vector<StagedCopy>& copies)
{
    bool undone = true;
    for (auto copy = copies.rbegin(); copy != copies.rend(); ++copy)
    {
        const std::filesystem::path target = gameFolder / copy->target;
        if (copy->placed)
        {
            copy->placed = !platform::ReplaceFileWriteThrough(target, gameFolder / copy->working);
        }
        if (!copy->placed && copy->backedUp)
        {
            copy->backedUp = !platform::MoveFileWriteThrough(BackupPath(target), target);
        }
        undone = undone && !copy->placed && !copy->backedUp;
    }
    return undone;
}

void RemoveWorkingFiles(const std::filesystem::path& gameFolder, const std::vector<StagedCopy>& copies)
{
    for (const StagedCopy& copy : copies)
    {
        std::error_code ignored;
        std::filesystem::remove(gameFolder / copy.working, ignored);
    }
}

} // namespace

void SetStagedSwapFailureForTesting(std::string relativePath)
{
    SwapFailureForTesting() = std::move(relativePath);
}

void SetStagedPatchKeysForTesting(std::optional<std::string> keys)
{
    StagedKeysOverride() = std::move(keys);
}

std::string HelperPatchListKeys()
{
    return StagedKeysOverride().value_or(std::string(launcher::BuiltInPatchListKeys()));
}

int InstallStagedPatch(const std::filesystem::path& gameFolder, const std::filesystem::path& staging,
                       std::string_view verb, std::string& out)
{
    const std::filesystem::path install = gameFolder.parent_path();
    CreateFoldersUnder(install, "State");
    const std::unique_ptr<StoreLock> lock = LockStore(install, verb);

    const std::string listText = ReadStagedRecord(staging, "launcher/manifest.txt", kStagedListLimit);
    const std::string signature = ReadStagedRecord(staging, "launcher/manifest.sig", kStagedSignatureLimit);
    const std::string keys = HelperPatchListKeys();
    if (!launcher::VerifyDetachedSignature(listText, signature, keys))
    {
        throw std::runtime_error("The staged patch list is not signed by Lumaris. Nothing was changed.");
    }
    launcher::PatchList list;
    std::string message;
    if (!launcher::ParsePatchList(listText, list, message))
    {
        throw std::runtime_error(message);
    }
    const std::int32_t installed = InstalledListVersion(gameFolder);
    if (verb == "apply" && list.version < installed)
    {
        throw std::runtime_error("Refused an older patch list. Nothing was changed.");
    }
    if (verb == "repair" && list.version != installed)
    {
        throw std::runtime_error("The staged patch list is not the installed one. Nothing was changed.");
    }

    CreateFoldersUnder(install, gameFolder.filename());
    // Every file is copied and checked before the first one replaces anything.
    std::vector<StagedCopy> copies;
    try
    {
        for (const launcher::PatchFile& file : list.files)
        {
            if (launcher::IsProtectedPath(file.path) || !launcher::IsSafeRelativePath(file.path))
            {
                continue;
            }
            const std::filesystem::path relative = StagedListPath(file.path);
            if (file.keep && platform::QueryLinkState(gameFolder / relative) != platform::LinkState::Missing)
            {
                continue;
            }
            platform::File staged =
                OpenStagedFile(staging, std::filesystem::path("launcher") / "files" / relative);
            if (!staged.valid())
            {
                if (InstalledFileHash(gameFolder, relative, file.size) == file.sha256)
                {
                    continue;
                }
                throw std::runtime_error("The staged update lacks " + file.path + ". Nothing was changed.");
            }
            if (relative.has_parent_path())
            {
                CreateFoldersUnder(gameFolder, relative.parent_path());
            }
            std::filesystem::path working = relative;
            working += ".lumaris-part";
            copies.push_back({working, relative});
            if (!CopyStagedFile(staged, gameFolder, working, file))
            {
                throw std::runtime_error("The staged file " + file.path +
                                         " does not match the signed patch list. Nothing was changed.");
            }
        }
    }
    catch (...)
    {
        RemoveWorkingFiles(gameFolder, copies);
        throw;
    }

    // "phase=applying" holds the game back while files move. Each installed file keeps a
    // backup until the new version is recorded, so a swap that fails anywhere (the new version
    // not recorded included) is undone, and the state again names the version the folder holds.
    WriteUpdateState(gameFolder, "applying", installed);
    std::string failed = SwapStagedFiles(gameFolder, copies);
    if (failed.empty())
    {
        try
        {
            WriteUpdateState(gameFolder, "done", list.version);
        }
        catch (const std::exception&)
        {
            failed = "the installed version";
        }
    }
    if (!failed.empty())
    {
        bool undone = UndoSwap(gameFolder, copies);
        RemoveWorkingFiles(gameFolder, copies);
        try
        {
            if (undone)
            {
                WriteUpdateState(gameFolder, "done", installed);
            }
        }
        catch (const std::exception&)
        {
            undone = false;
        }
        // Left undone, "phase=applying" stays: the folder holds parts of both versions, and the
        // launcher's repair through the service finishes it.
        throw std::runtime_error(
            "Cannot install " + failed + "." +
            (undone ? " The previous version was kept." : " Repair the game to finish it."));
    }
    for (const StagedCopy& copy : copies)
    {
        std::error_code ignored;
        std::filesystem::remove(BackupPath(gameFolder / copy.target), ignored);
    }
    out += "installed " + std::to_string(list.version) + " files " + std::to_string(copies.size()) + "\n";
    return 0;
}

} // namespace updater
